// Dynamic cube-map outputs; see GICubemapOutput.h.
#include "Runtime/GI/Enlighten/GICubemapOutput.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Engine-made objects are hidden and never saved.
constexpr int kGITextureHideFlags = 61;
// Used for the cube maps only; CreateGITexture2D takes its usage mode from the caller.
constexpr int kGITextureUsageMode = 2;

// Builds the cube map in full or gives null. Once the object exists, each failing step destroys it
// before returning, so no half-made texture is left behind.
Cubemap* CreateGICubemap(int faceSize)
{
    if (faceSize <= 0 || faceSize > kMaxTextureSide)
        return nullptr;
    Object* object = Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked);
    auto* cubemap = dynamic_cast<Cubemap*>(object);
    // Null here means either that no object was produced or that it has another type; only the
    // second leaves something to destroy.
    if (cubemap == nullptr)
    {
        if (object != nullptr)
            DestroySingleObject(object);
        return nullptr;
    }
    cubemap->Reset();
    cubemap->AwakeFromLoad(AwakeFromLoadMode(4));
    // Six images, one for each face.
    if (!cubemap->InitTexture(faceSize, faceSize, kTexFormatRGBA32, kTextureCreateMipChain, 6, -1))
    {
        DestroySingleObject(cubemap);
        return nullptr;
    }
    cubemap->SetHideFlags(kGITextureHideFlags);
    cubemap->SetName("Velka GI cubemap");
    cubemap->SetUsageModeNoDirtyNoApply(TextureUsageMode(kGITextureUsageMode));
    cubemap->SetFilterMode(kTexFilterTrilinear);
    // Clears each face, so texels the runtime has not written yet read as zero.
    for (int face = 0; face < 6; ++face)
        if (uint8_t* texels = cubemap->GetWritableImageData(face))
            std::memset(texels, 0, size_t(cubemap->GetRawImageDataSize()));
    return cubemap;
}
} // namespace

// The cube map is held by instance ID, so one that was already destroyed elsewhere is looked up as
// null and not destroyed twice.
GICubemapOutput::~GICubemapOutput()
{
    if (Object* texture = Object::IDToPointer(m_Texture))
        DestroySingleObject(texture);
}

void GICubemapOutput::Upload()
{
    if (auto* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(m_Texture)))
        texture->Apply(false, false);
}

Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, TextureUsageMode usageMode, const char* name)
{
    Object* object = Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked);
    auto* texture = dynamic_cast<Texture2D*>(object);
    if (texture == nullptr)
    {
        if (object != nullptr)
            DestroySingleObject(object);
        return nullptr;
    }
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, format, 0, 1, -1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name != nullptr ? name : "");
    texture->SetUsageModeNoDirtyNoApply(usageMode);
    // Must come before the writable pointer is taken, so that the clearing goes to this texture's
    // own data.
    texture->UnshareTextureData();
    if (uint8_t* texels = texture->GetWritableImageData(0))
        std::memset(texels, 0, size_t(texture->GetRawImageDataSize()));
    texture->Apply(false, false);
    return texture;
}

Enlighten::ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void* owner)
{
    Cubemap* cubemap = CreateGICubemap(faceSize);
    if (cubemap == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    auto* output = new GICubemapOutput(cubemap->GetInstanceID(), owner);
    // The faces lie one after another in a single block: if one image takes 1000 bytes, face 2
    // starts at byte 2000. The pointers are kept in the output, so they hold only while that block
    // stays in place. A face without data stays null.
    for (int face = 0; face < 6; ++face)
    {
        auto* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(output->m_Texture));
        if (texture == nullptr)
            break;
        texture->UnshareTextureData();
        uint8_t* data = texture->GetWritableImageData(0);
        output->m_Faces[face] = data != nullptr ? data + size_t(face) * size_t(texture->GetRawImageDataSize()) : nullptr;
    }
    // The format of the pixel data wins when there is any, then the texture's own format unless it
    // is negative, and 5 is the last resort. The row pitch below depends on this choice.
    const int format = cubemap->GetSharedTextureData() != nullptr ? int(cubemap->GetDataFormat())
                       : int(cubemap->GetTextureFormat()) >= 0    ? int(cubemap->GetTextureFormat())
                                                                  : 5;
    output->m_RowPitch = GetRowBytesFromWidthAndFormat(cubemap->GetDataWidth(), format);
    output->m_MipCount = cubemap->CountDataMipmaps();
    return new GICubemapOutputHandle(output);
}
