#pragma once
// SharedTextureData: the processor-side pixels of a 2D texture or cubemap,
// all images one after another, each with its mip chain, shared by
// reference count between the texture, the device and jobs. Writers make
// the texture's copy private first (Texture2D::UnshareTextureData).
// Threading: the count changes atomically; the bytes are read from any
// thread that holds a reference and written only by a sole owner.
// Ownership: the record lives under kMemTexture; the last holder frees it
// (GfxDevice::ReleaseTextureData for the device's references).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureFormat.h"

// Bytes past the images: one pixel, none for block formats.
int GetTextureDataAllocationPadding(TextureFormat format);

class SharedTextureData : public ThreadSharedObject
{
public:
    // Owned storage of imageSize x imageCount bytes plus the padding, filled
    // with 0xCD when initialize is set. A size that cannot be allocated
    // leaves the block empty (GetData null).
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize, int imageCount, int mipCount,
                      bool initialize);
    // Duplicates the bytes under the source's label.
    SharedTextureData(const SharedTextureData& other);
    ~SharedTextureData() override;

    uint8_t* GetData() const { return m_Data; }
    size_t GetDataSize() const { return m_DataSize; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    uint8_t* GetImageData(int image) const { return m_Data + size_t(image) * size_t(m_ImageSize); }

    // An image reference on one level; false for empty data or block formats.
    bool GetImageReference(ImageReference& out, int image, int mip) const;
    // Converts into destination, scaling (bilinear) or copying and padding.
    bool ExtractImage(ImageReference& destination, bool scale, int image) const;
    // Copies the chosen level's blocks into a larger block grid, zero-filled.
    void ExtractCompressedMip(uint8_t* destination, int destinationWidth, int destinationHeight, int image) const;
    // Fills one image and level of destination from this data.
    void ExtractMipLevel(SharedTextureData& destination, int image, int mip, bool pad, bool scale) const;

private:
    MemLabelId m_Label;
    uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    int m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

// max(0, L(source) - L(requested)) over both sides, L = log2 of the next power of two.
int CalculateMipLevelForExtract(int sourceWidth, int sourceHeight, int requestedWidth, int requestedHeight);

// Drops one reference, freeing the block under kMemTexture at 0.
void ReleaseSharedTextureData(SharedTextureData* data);
