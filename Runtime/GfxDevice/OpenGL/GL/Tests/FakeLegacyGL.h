#pragma once
// The legacy device's dispatch table on the call recorder: while it lives,
// every entry of gGL is a logging stub (unless hidden) that records its call
// through FakeGL and answers its scripted queries; the ARB shader-object
// queries answer from the recorder's shader and program scripts.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyDispatch.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

class FakeLegacyGL : public FakeGL
{
public:
    // hidden: entries left null, as a driver that lists an extension without exporting it.
    explicit FakeLegacyGL(const std::set<std::string>& hidden = {});
    ~FakeLegacyGL();

    struct Attribute
    {
        std::string name;
        GLint location;
    };
    std::vector<Attribute> activeAttributes;
    std::vector<GLint> compressedFormats; // GL_COMPRESSED_TEXTURE_FORMATS
    std::vector<GLenum> errors;           // glGetError answers, first to last, then GL_NO_ERROR
    // glGetInternalformativ GL_VIRTUAL_PAGE_SIZE_X/Y_ARB and glGetTexParameteriv
    // GL_NUM_SPARSE_LEVELS_ARB; empty leaves the caller's value alone.
    std::optional<GLint> pageSizeX, pageSizeY, sparseLevels;

private:
    GLLegacyDispatch m_Saved;
};
