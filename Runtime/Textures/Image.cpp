/*
 * Copies, scales, reformats and clears images, builds mip chains, and rearranges raw block and
 * RGBM data. ImageReference is a view that owns nothing: it checks its format when built, and a
 * null m_Image then makes its drawing operations do nothing. Image adds an owned buffer to that
 * view and replaces it when size or format call for it. Blits in the three plain modes go to the
 * blitter through ToBitmap; other modes are filtered by stb in a working format, with temporary
 * images for conversion. The free functions at the end work on buffers the caller provides.
 */
#include "Runtime/Textures/ImageReference.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Blitter.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) ((void)(context), malloc_internal((size), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__))
#define STBIR_FREE(ptr, context) ((void)(context), free_alloc_internal((ptr), kMemTempAlloc))
#include <stb/stb_image_resize.h>
#undef STBIR_FREE
#undef STBIR_MALLOC
#undef STB_IMAGE_RESIZE_STATIC
#undef STB_IMAGE_RESIZE_IMPLEMENTATION

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    m_Image = IsUncompressedImageFormat(width, height, format) ? static_cast<uint8_t*>(pixels) : nullptr;
}

BlitterBitmap ImageReference::ToBitmap() const
{
    return BlitterBitmap{static_cast<uint32_t>(std::max(m_Width, 0)), static_cast<uint32_t>(std::max(m_Height, 0)), m_RowBytes,
                         GetBlitterFormat(m_Format), m_Image};
}

// The result shares this image's pixels and row bytes, so it is valid only as long as they are.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (!m_Image)
    {
        ImageReference empty;
        empty.m_Format = m_Format;
        return empty;
    }
    // Sums are taken in 64 bits so x + width cannot overflow. In a 10 pixel wide image, x = -2 and
    // width = 5 give cx = 0 and w = 3; x = 12 gives cx = 10 and w = 0.
    const int64_t cx = x < 0 ? 0 : std::min(x, m_Width);
    const int64_t cy = y < 0 ? 0 : std::min(y, m_Height);
    const int64_t w = std::max<int64_t>(0, std::min<int64_t>(int64_t(x) + width, m_Width) - cx);
    const int64_t h = std::max<int64_t>(0, std::min<int64_t>(int64_t(y) + height, m_Height) - cy);
    return ImageReference(static_cast<int>(w), static_cast<int>(h), m_RowBytes, m_Format,
                          m_Image + cx * GetBytesFromTextureFormat(m_Format) + cy * m_RowBytes);
}

void ImageReference::FlipImageY()
{
    if (m_Image)
        FlipBitmapY(ToBitmap());
}

namespace
{
struct ResampleLayout
{
    stbir_datatype type;
    int channels;
    // stb weights the other channels by this one while filtering, so the colour of clear pixels
    // does not bleed into their neighbours.
    int alphaChannel;
    int pixelBytes;
};

bool GetResampleLayout(TextureFormat format, ResampleLayout& out)
{
    switch (format)
    {
    case kTexFormatAlpha8: out = {STBIR_TYPE_UINT8, 1, 0, 1}; return true;
    case kTexFormatRGB24:
    case kTexFormatBGR24: out = {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 3}; return true;
    case kTexFormatRGBFloat: out = {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE, 12}; return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32: out = {STBIR_TYPE_UINT8, 4, 3, 4}; return true;
    case kTexFormatRGBAFloat: out = {STBIR_TYPE_FLOAT, 4, 3, 16}; return true;
    case kTexFormatARGB32: out = {STBIR_TYPE_UINT8, 4, 0, 4}; return true;
    case kTexFormatARGBFloat: out = {STBIR_TYPE_FLOAT, 4, 0, 16}; return true;
    default: return false;
    }
}

// Returns the first format in kOrder that either side has, whichever side that is, so at most one
// conversion is needed then. RGBA32 and Alpha8 meet in Alpha8, and only that channel is filtered;
// RGB24 and RGBAFloat meet in RGB24.
TextureFormat ChooseWorkingFormat(TextureFormat s, TextureFormat d)
{
    static constexpr TextureFormat kOrder[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                               kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                               kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (TextureFormat f : kOrder)
        if (f == s || f == d)
            return f;
    // Reached when neither side is in the list. A 4-bit format is widened to the 8-bit one with
    // the same channel order, and both sides then need a conversion.
    if (s == kTexFormatARGB4444 || d == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (s == kTexFormatRGBA4444 || d == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (s == kTexFormatRGB565 || d == kTexFormatRGB565)
        return kTexFormatRGB565;
    return kTexFormatNone;
}

void Resample(const ImageReference& dst, const ImageReference& src, const ResampleLayout& layout)
{
    // Each axis picks its own filter: 100 x 50 into 50 x 80 uses Mitchell across and the cubic
    // B-spline down. An unchanged side takes the B-spline too.
    const stbir_filter fh = dst.GetWidth() < src.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter fv = dst.GetHeight() < src.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    stbir_resize(src.GetImageData(), src.GetWidth(), src.GetHeight(), src.GetRowBytes(), dst.GetImageData(), dst.GetWidth(),
                 dst.GetHeight(), dst.GetRowBytes(), layout.type, layout.channels, layout.alphaChannel, 0, STBIR_EDGE_CLAMP,
                 STBIR_EDGE_CLAMP, fh, fv, STBIR_COLORSPACE_LINEAR, nullptr);
}

void BlitHighQuality(ImageReference& dst, const ImageReference& src)
{
    const TextureFormat w = ChooseWorkingFormat(src.GetFormat(), dst.GetFormat());
    ResampleLayout layout;
    if (!GetResampleLayout(w, layout))
        return;
    const bool srcIsW = src.GetFormat() == w, dstIsW = dst.GetFormat() == w;
    if (srcIsW && dstIsW)
        Resample(dst, src, layout);
    else if (dstIsW)
    {
        Image temp(src.GetWidth(), src.GetHeight(), w);
        temp.BlitImage(src, 0);
        Resample(dst, temp, layout);
    }
    else if (srcIsW)
    {
        Image temp(dst.GetWidth(), dst.GetHeight(), w);
        Resample(temp, src, layout);
        dst.BlitImage(temp, 0);
    }
    else
    {
        Image in(src.GetWidth(), src.GetHeight(), w);
        in.BlitImage(src, 0);
        Image out(dst.GetWidth(), dst.GetHeight(), w);
        Resample(out, in, layout);
        dst.BlitImage(out, 0);
    }
}
} // namespace

void ImageReference::BlitImage(const ImageReference& source, int blitMode)
{
    if (!m_Image || !source.m_Image)
        return;
    if (blitMode == kBlitModeCopy || blitMode == kBlitModePoint || blitMode == kBlitModeBilinear)
        Blit(ToBitmap(), source.ToBitmap(), blitMode);
    else
        BlitHighQuality(*this, source);
}

void ImageReference::BlitImageAt(int x, int y, const ImageReference& source)
{
    if (!m_Image || !source.m_Image)
        return;
    BlitBitmapAt(ToBitmap(), x, y, source.ToBitmap());
}

Image::Image(int width, int height, TextureFormat format)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    Allocate();
}

Image::~Image() { Free(); }

// Overwrites m_Image without freeing it, so a held buffer has to go through Free first. After a
// failure the pointer is null while the sizes and format stay as asked.
void Image::Allocate()
{
    m_Image = nullptr;
    if (m_Format == kTexFormatNone || !IsUncompressedImageFormat(m_Width, m_Height, m_Format))
        return;
    size_t bytes = 0;
    if (!CheckedImageBytes("Image", m_Height, GetBytesFromTextureFormat(m_Format), m_Width, 1, bytes))
        return;
    m_Image = static_cast<uint8_t*>(
        malloc_internal(bytes + GetImageAllocationPadding(m_Format), 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
}

void Image::Free()
{
    free_alloc_internal(m_Image, kMemNewDelete);
    m_Image = nullptr;
}

// The pixels are not converted or cleared: a kept buffer still holds the old bytes. With exact, a
// buffer is reused only for an equal measure, otherwise also for a smaller one.
void Image::ReformatImage(int width, int height, TextureFormat format, bool exact)
{
    // The measure of a buffer: rows x row bytes + one pixel, in 64 bits so
    // large stored sides cannot wrap into a match.
    const int64_t oldMeasure = int64_t(m_Height) * m_RowBytes + GetBytesFromTextureFormat(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newMeasure = int64_t(height) * (int64_t(width) * GetBytesFromTextureFormat(format)) + GetBytesFromTextureFormat(format);
    // With tightly packed RGBA32, 64 x 64 measures 64 x 256 + 4 = 16388 and 32 x 32 measures 4100,
    // so that shrink keeps the buffer unless exact is set. The old measure comes from the current
    // fields, so growing back to 64 x 64 then allocates again.
    const bool keep = m_Image && (exact ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    if (keep)
    {
        // A buffer can be large enough and still not suit the new format or size; freeing it keeps
        // the rule that a null pointer marks unusable pixels.
        if (!IsUncompressedImageFormat(width, height, format))
            Free();
        return;
    }
    Free();
    Allocate();
}

void Image::SetImage(const ImageReference& source, bool exact)
{
    if (&source == this)
        return;
    // This may free the old buffer, so source must not be a view into this image's own pixels.
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    if (m_Image && source.HasPixels())
        BlitImage(source, 0);
}

void Image::ResizeImage(int width, int height, TextureFormat format, int blitMode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    Image resized(width, height, format);
    resized.BlitImage(*this, blitMode);
    // The old pixels are needed until the blit is done, so Free comes after it. If the new
    // allocation failed, this image still takes the new size and ends without pixels.
    Free();
    m_Width = resized.m_Width;
    m_Height = resized.m_Height;
    m_Format = resized.m_Format;
    m_RowBytes = resized.m_RowBytes;
    m_Image = resized.m_Image;
    // The buffer has changed owner; without this the destructor of resized would free it.
    resized.m_Image = nullptr;
}

void Image::ClearImage(const ColorRGBA32& color, int flags)
{
    if (!m_Image)
        return;
    ClearBitmap(ToBitmap(), color.r, color.g, color.b, color.a, flags);
}

void ConvertPixelRow(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int count)
{
    if (!IsUncompressedImageFormat(count, 1, sourceFormat) || !IsUncompressedImageFormat(count, 1, destinationFormat))
        return;
    if (sourceFormat == destinationFormat)
    {
        if (source != destination)
            std::memcpy(destination, source, static_cast<size_t>(count) * GetBytesFromTextureFormat(sourceFormat));
        return;
    }
    const ImageReference src(count, 1, 0, sourceFormat, const_cast<void*>(source));
    ImageReference dst(count, 1, 0, destinationFormat, destination);
    dst.BlitImage(src, 0);
}

// pixels must hold the whole chain, level after level without gaps: for 8 x 4 RGBA32, level 1
// starts at byte 128 and level 2 at byte 160. Each level is made from the one before it, so the
// order matters.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    const int levels = CalculateMipMapCount3D(width, height, depth);
    const int bpp = GetBytesFromTextureFormat(format);
    uint8_t* scratch = nullptr;
    size_t scratchBytes = 0;
    int w = width, h = height, d = depth;
    uint8_t* previous = pixels;
    for (int level = 1; level < levels; ++level)
    {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        uint8_t* next = previous + int64_t(w) * h * std::max(d, 1) * bpp;
        if (IsUncompressedImageFormat(w, h, format) && IsUncompressedImageFormat(nw, nh, format))
        {
            if (d < 2)
            {
                ImageReference dst(nw, nh, nw * bpp, format, next);
                dst.BlitImage(ImageReference(w, h, w * bpp, format, previous), 2);
            }
            else
            {
                const int64_t oldSlice = int64_t(w) * h * bpp, newSlice = int64_t(nw) * nh * bpp;
                if (!scratch)
                {
                    // One scratch slice for the whole chain, sized for level 1 (the largest).
                    if (!CheckedImageBytes("CreateMipMap", newSlice + bpp, 1, 1, 1, scratchBytes))
                        return;
                    scratch =
                        static_cast<uint8_t*>(malloc_internal(scratchBytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
                }
                // Each new slice is the average of two old ones, both scaled first. With d = 5, nd
                // is 2: slices 0 and 1 are merged, then 2 and 3, and slice 4 adds nothing.
                for (int k = 0; k < nd; ++k)
                {
                    uint8_t* slice = next + k * newSlice;
                    ImageReference dst(nw, nh, nw * bpp, format, slice);
                    dst.BlitImage(ImageReference(w, h, w * bpp, format, previous + (2 * k) * oldSlice), 2);
                    if (2 * k + 1 < d)
                    {
                        ImageReference tmp(nw, nh, nw * bpp, format, scratch);
                        tmp.BlitImage(ImageReference(w, h, w * bpp, format, previous + (2 * k + 1) * oldSlice), 2);
                    }
                    else
                        std::memcpy(scratch, slice, static_cast<size_t>(newSlice));
                    for (int64_t i = 0; i < newSlice; ++i)
                        slice[i] = static_cast<uint8_t>((slice[i] + scratch[i]) / 2);
                }
            }
        }
        previous = next;
        w = nw;
        h = nh;
        d = nd;
    }
    free_alloc_internal(scratch, kMemTempAlloc);
}

// Repeats the last used column to the right and the last used row downwards. With 5 x 3 used in 8
// x 4, columns 5 to 7 copy column 4 and row 3 copies row 2, its right end included.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    uint8_t* base = image.GetImageData();
    const int width = image.GetWidth(), height = image.GetHeight();
    if (!base || usedWidth < 1 || usedHeight < 1 || usedWidth > width || usedHeight > height)
        return;
    const int b = GetBytesFromTextureFormat(image.GetFormat());
    if (b == 0)
        return;
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * b, row + (usedWidth - 1) * b, b);
    }
    const uint8_t* last = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, last, static_cast<size_t>(usedWidth) * b);
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * b, last + (usedWidth - 1) * b, b);
    }
}

// Copies whole rows of 4 x 4 blocks. The row count is not checked, so destination must have room
// for (sourceHeight + 3) / 4 block rows. Without zeroFill the blocks outside the source keep their
// bytes.
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroFill)
{
    int blockBytes = 16;
    switch (format)
    {
    case 10:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
    case 60: blockBytes = 8; break;
    default: break;
    }
    const size_t srcRow = size_t(blockBytes) * ((sourceWidth + 3) / 4);
    const size_t dstRow = size_t(blockBytes) * ((destinationWidth + 3) / 4);
    if (srcRow > dstRow)
        return; // the destination grid must be at least as wide
    const int srcRows = (sourceHeight + 3) / 4, dstRows = (destinationHeight + 3) / 4;
    for (int r = 0; r < srcRows; ++r)
    {
        std::memcpy(destination + r * dstRow, source + r * srcRow, srcRow);
        if (zeroFill)
            std::memset(destination + r * dstRow + srcRow, 0, dstRow - srcRow);
    }
    if (zeroFill && dstRows > srcRows)
        std::memset(destination + size_t(srcRows) * dstRow, 0, size_t(dstRows - srcRows) * dstRow);
}

int BlitCopyDXT1IntoDXT5Image(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    const int dstRow = ((destinationWidth + 3) / 4) * 16;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
    {
        uint8_t* out = destination + int64_t(by) * dstRow;
        for (int bx = 0; bx < blocksX; ++bx, source += 8, out += 16)
        {
            // Both alpha endpoints become 255 and each 3-bit index 7, which DXT5 decodes as 255
            // when the first endpoint is not above the second: the block is opaque.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
    return dstRow;
}

void DecodeRGBMImage(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int factor)
{
    const PixelFormatDescriptor& desc = GetPixelFormatDescriptor(GetBlitterFormat(format));
    if (desc.bitsPerPixel != 32 || !(desc.kind & kBlitterKindInteger) || !pixels)
        return;
    // Taking the shifts from the masks lets one loop serve each channel order. A zero mask is
    // tested because __builtin_ctz(0) is undefined.
    int shifts[4];
    for (int c = 0; c < 4; ++c)
        shifts[c] = desc.masks[c] ? __builtin_ctz(desc.masks[c]) : 0;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, p += 4)
        {
            uint32_t w;
            std::memcpy(&w, p, 4);
            // Alpha is the multiplier. With factor = 8 and alpha 128, m is 1024: a value of 100
            // becomes 102400 / 510 = 200, and 200 becomes 401, cut to 255. Alpha itself is written
            // back as 255.
            const int m = factor * static_cast<int>((w >> shifts[3]) & 0xFF);
            uint32_t out = 0xFFu << shifts[3];
            for (int c = 0; c < 3; ++c)
            {
                const int v = static_cast<int>((w >> shifts[c]) & 0xFF);
                out |= static_cast<uint32_t>(std::min(255, v * m / 510)) << shifts[c];
            }
            std::memcpy(p, &out, 4);
        }
    }
}
