#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/ImageReference.h"

IMPLEMENT_REGISTER_CLASS(Texture3D)
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

namespace
{
bool IsPowerOfTwoVolumeSide(int x) { return x > 0 && (x & (x - 1)) == 0; }

uint8_t* AllocateVolume(uint32_t size, TextureFormat format)
{
    return static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemTexture, size_t(size) + size_t(GetBytesFromTextureFormat(format)), 32));
}
} // namespace

int64_t CalculateTexture3DSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    const int64_t bpp = GetBytesFromTextureFormat(format);
    int64_t total = 0;
    for (int m = 0; m < mipCount; ++m)
        total += bpp * std::max(width >> m, 1) * std::max(height >> m, 1) * std::max(depth >> m, 1);
    return total;
}

Texture3D::~Texture3D() { FreeData(); }

void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        VELKA_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::DeleteGfxTexture()
{
    if (!m_TextureUploaded)
        return;
    GetGfxDevice().DeleteTexture(m_TexID);
    m_TextureUploaded = false;
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmap)
{
    if (!IsPowerOfTwoVolumeSide(width) || !IsPowerOfTwoVolumeSide(height) || !IsPowerOfTwoVolumeSide(depth))
    {
        VELKA_ERROR_OBJECT_RETURN("Texture3D has non-power of two size", GetInstanceID(), false);
    }
    if (format >= kTexFormatDXT1 || !IsValidTextureFormat(format))
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid texture format for Texture3D", GetInstanceID(), false);
    }
    if (width > kMaxTexture3DSide || height > kMaxTexture3DSide || depth > kMaxTexture3DSide)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture3D has out of range width / height / depth", GetInstanceID(), false);
    }
    const int mipCount = mipmap ? CalculateMipMapCount3D(width, height, depth) : 1;
    const int64_t size = CalculateTexture3DSize(width, height, depth, format, mipCount);
    if (size >= (int64_t(1) << 31))
    {
        VELKA_ERROR_OBJECT_RETURN("Texture3D is too large", GetInstanceID(), false);
    }
    uint8_t* data = AllocateVolume(uint32_t(size), format);
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, size_t(size) + size_t(GetBytesFromTextureFormat(format)));
    FreeData();
    DeleteGfxTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = uint32_t(size);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

bool Texture3D::CheckLevel(const void* pointer, int mip, uint8_t*& level, int& w, int& rows) const
{
    if (pointer == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture has no data", GetInstanceID(), false);
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid mip level", GetInstanceID(), false);
    }
    level = m_Data + CalculateTexture3DSize(m_Width, m_Height, m_Depth, m_Format, mip);
    w = std::max(m_Width >> mip, 1);
    rows = std::max(m_Height >> mip, 1) * std::max(m_Depth >> mip, 1);
    return true;
}

void Texture3D::GetPixels(ColorRGBAf* out, int mip) const
{
    uint8_t* level;
    int w, rows;
    if (CheckLevel(out, mip, level, w, rows))
        GetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, out);
}

void Texture3D::GetPixels32(ColorRGBA32* out, int mip) const
{
    uint8_t* level;
    int w, rows;
    if (CheckLevel(out, mip, level, w, rows))
        GetImagePixels32(level, w, rows, m_Format, 0, 0, w, rows, out);
}

void Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mip)
{
    if (count == 0)
        return;
    uint8_t* level;
    int w, rows;
    if (CheckLevel(colors, mip, level, w, rows))
        SetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, count, colors);
}

void Texture3D::SetPixels32(int count, const ColorRGBA32* colors, int mip)
{
    uint8_t* level;
    int w, rows;
    if (!CheckLevel(colors, mip, level, w, rows))
        return;
    if (int64_t(count) != int64_t(w) * rows)
    {
        VELKA_ERROR_OBJECT_RETURN("SetPixels32 called with invalid number of pixels in the array", GetInstanceID(), );
    }
    ImageReference destination(w, rows, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, level);
    const ImageReference source(w, rows, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    destination.BlitImage(source, 0);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        VELKA_ERROR_OBJECT_RETURN("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID(), );
    }
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::UploadTexture(bool force)
{
    if (!gGraphicsCaps.has3DTexture)
        return;
    const uint32_t flags = (force || !m_TextureUploaded) ? 2u : 0u;
    GetGfxDevice().UploadTexture3D(m_TexID, m_Data, int(m_DataSize), m_Width, m_Height, m_Depth, m_Format, CountMipmaps(), flags);
    InsertTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_TextureUploaded = true;
}

bool Texture3D::ExtractImage(ImageReference& image, int) const
{
    if (m_Data == nullptr)
        return false;
    const ImageReference slice(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data);
    image.BlitImage(slice, 2);
    return true;
}

void Texture3D::UnloadFromGfxDevice(bool) { DeleteGfxTexture(); }

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Data != nullptr || (int(mode) != 0 && int(mode) != 4))
        UploadTexture(false);
}

void Texture3D::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int format = int(m_Format);
    int mipCount = m_MipCount;
    transfer.Transfer(m_Width, "m_Width", TransferMetaFlags(0x10));
    transfer.Transfer(m_Height, "m_Height", TransferMetaFlags(0x10));
    transfer.Transfer(m_Depth, "m_Depth", TransferMetaFlags(0x10));
    transfer.Transfer(format, "m_Format");
    if (transfer.IsOldVersion(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount =
            StoredBoolValue(mipMap) && m_Width > 0 && m_Height > 0 && m_Depth > 0 ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(0x10));
    transfer.Align();
    unsigned dataSize = m_DataSize;
    transfer.Transfer(dataSize, "m_DataSize", TransferMetaFlags(0x10));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");

    unsigned typeless = transfer.IsReading() ? 0 : m_DataSize;
    transfer.TransferTypeless(&typeless, "image data", TransferMetaFlags(kHideInEditorMask));
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(typeless, m_Data);
        return;
    }
    FreeData();
    DeleteGfxTexture();
    m_Format = TextureFormat(format);
    m_MipCount = mipCount;
    // The stored sizes must agree with each other before anything is read
    // into a block of that size.
    const bool sane = m_Width > 0 && m_Height > 0 && m_Depth > 0 && m_Width <= kMaxTexture3DSide && m_Height <= kMaxTexture3DSide &&
                      m_Depth <= kMaxTexture3DSide && format < kTexFormatDXT1 && IsValidTextureFormat(format) && mipCount >= 1 &&
                      mipCount <= CalculateMipMapCount3D(m_Width, m_Height, m_Depth) && typeless == dataSize &&
                      int64_t(dataSize) == CalculateTexture3DSize(m_Width, m_Height, m_Depth, m_Format, mipCount);
    if (!sane)
    {
        if (typeless != 0)
            ErrorStringObject("Texture3D data does not match its size and format", GetInstanceID());
        m_DataSize = 0;
        m_MipCount = 1;
        transfer.TransferTypelessData(typeless, nullptr);
        return;
    }
    m_Data = AllocateVolume(dataSize, m_Format);
    m_DataSize = m_Data != nullptr ? dataSize : 0;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    transfer.TransferTypelessData(typeless, m_Data);
}
