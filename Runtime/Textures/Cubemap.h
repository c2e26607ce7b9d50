#pragma once
// Cubemap (class 89): a Texture2D whose pixel data holds six square faces of
// a power-of-two side (image index = face), uploaded as one cube texture.
// The source textures it was made from are kept and serialized only.
// Threading: main thread, as Texture2D.
// Errors: shape errors at creation log and return false.
#include <vector>

#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_DERIVED_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);

    TextureDimension GetDimension() const override { return kTexDimCube; }
    void UploadTexture(bool force) override;
    // The image count is always 6.
    bool InitTexture(int width, int height, TextureFormat format, int flags = kTextureCreateMipChain, int imageCount = 6, int mipCount = -1,
                     intptr_t nativeTexture = 0) override;
    void RebuildMipMap() override;
    // Averages the texels that meet at the cube's corners and edges on every
    // mip level, blending `width` texels inward, in the stored colour space's
    // linear form. Needs readable, uncompressed data; uploads nothing.
    void SmoothEdges(int width);

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

void RegisterClass_Cubemap();
