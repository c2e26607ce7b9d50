#include "Runtime/Textures/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2DTransfer.h"
#include "Runtime/Textures/TextureCompression.h"

IMPLEMENT_REGISTER_CLASS(Cubemap)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
constexpr int kCubeFaceCount = 6;

bool IsPowerOfTwoFace(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kCubeFaceCount) {}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount, intptr_t nativeTexture)
{
    if (!IsPowerOfTwoFace(width) || !IsPowerOfTwoFace(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kCubeFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool force)
{
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != kCubeFaceCount)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    UnshareTextureData();
    const uint8_t* data = m_TexData != nullptr ? m_TexData->GetData() : nullptr;
    TextureFormat format = GetTextureFormat();
    int faceSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    int totalSize = faceSize * kCubeFaceCount;
    uint8_t* unpacked = nullptr;
    if (IsCompressedCrunchTextureFormat(format))
    {
        unpacked = data != nullptr ? DecompressCrunchedTexture(data, totalSize, format, m_MipCount, GetGLWidth(), GetGLHeight(), kCubeFaceCount)
                                   : nullptr;
        if (unpacked == nullptr)
        {
            ErrorStringObject("Decrunching failed.", GetInstanceID());
            return;
        }
        data = unpacked;
        faceSize = totalSize / kCubeFaceCount;
    }
    SharedTextureData* deviceReference = AcquireSharedTextureData();
    const uint32_t flags = (force || !m_TextureUploaded) ? (kUploadTextureDefault | kUploadTextureCreate) : kUploadTextureDefault;
    GetGfxDevice().UploadTextureCube(m_TexID, data, totalSize, faceSize, GetGLWidth(), format, m_MipCount, flags,
                                     GetActiveTextureColorSpace());
    if (deviceReference != nullptr)
        GetGfxDevice().ReleaseTextureData(deviceReference);
    InsertTextureID(m_TexID, this);
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
    if (unpacked != nullptr)
        VELKA_FREE(kMemTempAlloc, unpacked);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsAnyCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kCubeFaceCount)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    for (int face = 0; face < kCubeFaceCount; ++face)
        CreateMipMap(m_TexData->GetImageData(face), m_Width, m_Width, 1, m_TexData->GetFormat());
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}
