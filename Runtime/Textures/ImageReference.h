#pragma once
// ImageReference: a typed, strided view of pixel memory (row 0 first, the
// bottom row of the picture); Image: the same view owning its buffer. The
// pixel pointer is kept only when IsUncompressedImageFormat holds for the
// view, and every operation treats a view without pixels as a request to do
// nothing. Plain values: a thread may use any view it was handed; the views
// themselves do no locking. Owned buffers live under kMemNewDelete.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Textures/TextureFormat.h"

struct BlitterBitmap;

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + static_cast<ptrdiff_t>(y) * m_RowBytes; }
    bool HasPixels() const { return m_Image != nullptr; }

    ImageReference ClipImage(int x, int y, int width, int height) const;
    void FlipImageY();
    // Called on the destination. Modes 0, 1, 2 go to the blitter; any other
    // value resamples through the high-quality filter.
    void BlitImage(const ImageReference& source, int blitMode = 0);
    // Copies source with its pixel (0, 0) at (x, y), clipped, unscaled.
    void BlitImageAt(int x, int y, const ImageReference& source);

    BlitterBitmap ToBitmap() const;

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Contents are not kept; see the measure rule in the source.
    void ReformatImage(int width, int height, TextureFormat format, bool exact = false);
    void SetImage(const ImageReference& source, bool exact = false);
    void ResizeImage(int width, int height, TextureFormat format, int blitMode);
    // Flag bit 0 writes colour, bit 1 alpha. Float and half formats are refused.
    void ClearImage(const ColorRGBA32& color, int flags = 3);

private:
    void Allocate();
    void Free();
};

// Converts count pixels between two formats; equal formats copy.
void ConvertPixelRow(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int count);
// Fills levels 1 .. n-1 of a contiguous mip chain after level 0.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
// Fills the part outside the used usedWidth x usedHeight corner by edge replication.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroFill);
// Returns the destination's bytes per block row.
int BlitCopyDXT1IntoDXT5Image(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);
void DecodeRGBMImage(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int factor);
