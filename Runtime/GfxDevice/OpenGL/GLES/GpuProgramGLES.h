#pragma once
// The GPU program of the GLES/core device: one linked GL program made from
// the GLSL text of one pass. Construction splits and patches the text,
// compiles the present stages, binds attribute locations by the names the
// text uses, links (or loads the linked binary from the program-binary
// cache) and records what the device needs of the stages.
//
// Threading: main thread, with the API object's context current.
// Ownership: the program owns its GL shaders and program and deletes them
// through the API object it was made with, which must outlive it.
// Errors: compile, link and attribute-count failures are logged; the
// program then stays not supported for its whole life.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"

class ApiGLES;
class GfxDevice;
class GfxDeviceGLES;
struct ChannelAssigns;

class GpuProgramGLES : public GpuProgram
{
public:
    // name: the shader's name for messages, null for "<unknown>".
    GpuProgramGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, CreateGpuProgramOutput& output, const char* name);
    ~GpuProgramGLES() override;
    GpuProgramGLES(const GpuProgramGLES&) = delete;
    GpuProgramGLES& operator=(const GpuProgramGLES&) = delete;

    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;

    bool Create(const VelkaStr& text, ChannelAssigns& channels);
    // Reflects the linked program into params (the program is made current)
    // and registers its uniform blocks with the real device, when there is one.
    void SetupParameters(GpuProgramParameters& params);
    void BuildUniformValueCache(const GpuProgramParameters& params);
    // Uploads the packed values; textures go to device when given.
    void ApplyParameters(const GpuProgramParameters& params, const uint8_t* buffer, GfxDeviceGLES* device = nullptr);
    void MakeCurrent();
    bool CompileAndLink(const VelkaStr stages[kGlslStageCount], ChannelAssigns& channels);

    GLuint GetProgram() const { return m_Program; }
    GLuint GetShader(int slot) const { return m_Shaders[slot]; }
    bool HasGeometry() const { return m_HasGeometry; }
    bool HasHull() const { return m_HasHull; }
    bool HasDomain() const { return m_HasDomain; }
    bool LoadedFromCache() const { return m_LoadedFromCache; }
    GfxPrimitiveType GetGeometryInputPrimitive() const { return m_GeometryInput; }
    int GetPatchVertexCount() const { return m_PatchVertexCount; }

    // The uniform value cache (16-byte entries).
    uint8_t* m_UniformCache = nullptr;
    uint32_t m_UniformCacheEntries = 0;

private:
    // name: the program's file in the open cache folder.
    bool LoadFromBinaryCache(const char* name, const VelkaStr& vertex, ChannelAssigns& channels);
    void StoreInBinaryCache(const char* name);

    ApiGLES& m_Api;
    GlslProgramCapsGLES m_Caps;
    GLuint m_Shaders[6] = {}; // slot 0 unused; vertex, fragment, geometry, hull, domain
    bool m_HasVertex = false;
    bool m_HasFragment = false;
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    bool m_LoadedFromCache = false;
    GLuint m_Program = 0;
    GfxPrimitiveType m_GeometryInput = kPrimitiveTriangles;
    int m_PatchVertexCount = 0;
};

// Binds the attribute locations and the channels the vertex text uses;
// false when it needs more attributes than the device has.
bool BindVertexAttributeLocations(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, ChannelAssigns& channels,
                                  GLuint program);

// A program linked from the bytes of a cache file with the vertex text's
// attribute locations; 0 (and channels unchanged) when the bytes are short
// or the driver refuses them.
GLuint LoadProgramBinaryGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const uint8_t* bytes, size_t size, const VelkaStr& vertex,
                             ChannelAssigns& channels);

// The device's CreateGpuProgram for the GLSL kinds: a new program (deleted
// with delete by the device), supported or not.
GpuProgram* CreateGpuProgramGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, CreateGpuProgramOutput& output,
                                 const char* name);
