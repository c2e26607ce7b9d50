/*
 * Keeps texture pixels in one allocation and converts its levels to other sizes and formats. An
 * image starts at its index times m_ImageSize, and a level at the further offset
 * CalculateImageMipMapSize gives. A failed allocation leaves m_Data null and m_DataSize 0.
 * ExtractMipLevel fills a level of another object, through ExtractCompressedMip for padded block
 * formats and ExtractImage otherwise; both choose their source level with
 * CalculateMipLevelForExtract.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Textures/DXTDecompression.h"

int GetTextureDataAllocationPadding(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize, int imageCount,
                                     int mipCount, bool initialize)
    : m_Label(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_MipCount(mipCount)
{
    if (imageSize < 0 || imageCount < 0)
        return;
    // Multiplied as size_t because the product can exceed an int: 8 images of 300,000,000 bytes
    // make 2,400,000,000.
    const size_t bytes = size_t(imageSize) * size_t(imageCount) + size_t(GetTextureDataAllocationPadding(format));
    if (bytes == 0)
        return;
    m_Data = static_cast<uint8_t*>(VELKA_MALLOC_NULL(m_Label, bytes));
    if (m_Data == nullptr)
        return;
    m_DataSize = bytes;
    if (initialize)
        std::memset(m_Data, 0xCD, bytes);
}

// The base is default-constructed, so the copy starts with a reference count of its own instead of
// the source's. If the allocation fails, the sizes are copied but the data stays empty.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject()
    , m_Label(other.m_Label)
    , m_Width(other.m_Width)
    , m_Height(other.m_Height)
    , m_Format(other.m_Format)
    , m_ImageSize(other.m_ImageSize)
    , m_ImageCount(other.m_ImageCount)
    , m_MipCount(other.m_MipCount)
{
    if (other.m_DataSize == 0)
        return;
    m_Data = static_cast<uint8_t*>(VELKA_MALLOC_NULL(m_Label, other.m_DataSize));
    if (m_Data == nullptr)
        return;
    m_DataSize = other.m_DataSize;
    std::memcpy(m_Data, other.m_Data, m_DataSize);
}

SharedTextureData::~SharedTextureData()
{
    if (m_Data != nullptr)
        VELKA_FREE(m_Label, m_Data);
}

bool SharedTextureData::GetImageReference(ImageReference& out, int image, int mip) const
{
    if (m_Data == nullptr || IsAnyCompressedTextureFormat(m_Format))
        return false;
    // A side stops at 1 while the other still shrinks: 256 x 4 at level 4 is 16 x 1, as 4 >> 4 is
    // 0.
    const int w = std::max(m_Width >> mip, 1);
    const int h = std::max(m_Height >> mip, 1);
    uint8_t* level = GetImageData(image) + CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
    out = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, level);
    return true;
}

namespace
{
int Log2NextPowerOfTwo(int x)
{
    int l = 0;
    // 300 gives 9 (512), 256 gives 8, and 1 or less gives 0. The limit of 30 keeps the shift
    // within an int.
    while ((1 << l) < x && l < 30)
        ++l;
    return l;
}
} // namespace

int CalculateMipLevelForExtract(int sourceWidth, int sourceHeight, int requestedWidth, int requestedHeight)
{
    const int dw = Log2NextPowerOfTwo(sourceWidth) - Log2NextPowerOfTwo(requestedWidth);
    const int dh = Log2NextPowerOfTwo(sourceHeight) - Log2NextPowerOfTwo(requestedHeight);
    // The side that shrinks more decides: 256 x 64 to 64 x 64 gives dw = 8 - 6 = 2 and dh = 0, so
    // level 2. Enlarging gives negative differences and stays at level 0.
    return std::max(0, std::max(dw, dh));
}

bool SharedTextureData::ExtractImage(ImageReference& destination, bool scale, int image) const
{
    if (m_Data == nullptr || m_Width <= 0 || m_Height <= 0)
        return false;
    // Held to the last level there is: without a mip chain, 256 to 64 asks for level 2 but reads
    // level 0.
    const int mip =
        std::min(CalculateMipLevelForExtract(m_Width, m_Height, destination.GetWidth(), destination.GetHeight()), m_MipCount - 1);
    const int w = std::max(m_Width >> mip, 1);
    const int h = std::max(m_Height >> mip, 1);
    const uint8_t* level = GetImageData(image) + CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        // Blocks are decoded whole, so the sides round up to multiples of 4 (10 x 6 becomes 12 x
        // 8); the clip below takes the extra pixels off again.
        const int rw = (w + 3) / 4 * 4, rh = (h + 3) / 4 * 4;
        Image decoded(rw, rh, kTexFormatRGBA32);
        if (!DecompressDXTImage(m_Format, w, h, level, rw, rh, reinterpret_cast<uint32_t*>(decoded.GetImageData())))
            return false;
        const ImageReference clipped = decoded.ClipImage(0, 0, w, h);
        destination.BlitImage(clipped, scale ? 2 : 0);
        if (!scale)
            PadImageBorder(destination, w, h);
        return true;
    }
    const ImageReference source(w, h, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, const_cast<uint8_t*>(level));
    destination.BlitImage(source, scale ? 2 : 0);
    if (!scale)
        PadImageBorder(destination, w, h);
    return true;
}

void SharedTextureData::ExtractCompressedMip(uint8_t* destination, int destinationWidth, int destinationHeight, int image) const
{
    const int mip = std::min(CalculateMipLevelForExtract(m_Width, m_Height, destinationWidth, destinationHeight), m_MipCount - 1);
    const int w = std::max(m_Width >> mip, 1);
    const int h = std::max(m_Height >> mip, 1);
    const uint8_t* level = GetImageData(image) + CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
    BlitCopyCompressedImage(m_Format, level, w, h, destination, destinationWidth, destinationHeight, true);
}

void SharedTextureData::ExtractMipLevel(SharedTextureData& destination, int image, int mip, bool pad, bool scale) const
{
    if (m_Width == 0 || m_Height == 0 || destination.m_Data == nullptr)
        return;
    // mip counts the destination's levels, and the source level follows from the size: level 1 of
    // a 128 wide destination is 64 wide, which a 256 wide source serves from its level 2.
    const int w = std::max(destination.m_Width >> mip, 1);
    const int h = std::max(destination.m_Height >> mip, 1);
    uint8_t* level =
        destination.GetImageData(image) + CalculateImageMipMapSize(destination.m_Width, destination.m_Height, destination.m_Format, mip);
    if (pad && IsAnyCompressedTextureFormat(destination.m_Format))
    {
        ExtractCompressedMip(level, w, h, image);
        return;
    }
    ImageReference target(w, h, GetRowBytesFromWidthAndFormat(w, destination.m_Format), destination.m_Format, level);
    ExtractImage(target, scale, image);
}

// Null is accepted. The caller must not use data afterwards, as its reference may have been the
// last.
void ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr && data->DropReference())
        VELKA_DELETE(data, kMemTexture);
}
