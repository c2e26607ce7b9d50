/*
 * Fills textures from PNG or JPEG bytes, compressing them to DXT on request, and puts a built-in
 * picture in place of data that can't be decoded. The first byte selects the decoder, which writes
 * either straight into the texture's top mip level or into a temporary RGBA32 buffer that is then
 * compressed level by level. Loading touches only the texture's memory; the upload is a separate
 * step, done directly for an existing texture and through a main thread job for a new one.
 */
#include "Runtime/Textures/ImageLoading.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCompression.h"

namespace
{
// Tells whether a texture asks for compression. DXT1 and DXT3 only select the mode: a compressing
// load always requests DXT5.
bool IsDXTFormat(TextureFormat format) { return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5; }

// One decode into the texture; on success a compressing load leaves its
// RGBA32 pixels (with room for the mip chain) in rgba.
bool TryDecode(ImageDecoder& decoder, const uint8_t* data, size_t size, Texture2D& texture, TextureFormat target, bool compress,
               TextureFormat decodeFormat, uint8_t*& rgba)
{
    // The header is read first, so data with a bad header fails before the texture is changed.
    if (!decoder.SetSource(data, size))
        return false;
    const int w = decoder.GetWidth(), h = decoder.GetHeight();
    // Storage that already has the right size and format is reused, as the decode overwrites level
    // 0 completely.
    if (texture.GetDataWidth() != w || texture.GetDataHeight() != h || texture.GetTextureFormat() != target ||
        texture.GetSharedTextureData() == nullptr)
    {
        const int flags = kTextureCreateDontInitialize | (texture.HasMipMap() ? kTextureCreateMipChain : 0);
        if (!texture.InitTexture(w, h, target, flags, 1))
            return false;
    }
    if (compress)
    {
        const int levels = texture.HasMipMap() ? texture.CountDataMipmaps() : 1;
        // The size is computed in 64 bits and compared with the limit before it is narrowed to
        // size_t.
        const int64_t bytes = CalculateImageMipMapSize64(w, h, kTexFormatRGBA32, levels);
        if (bytes <= 0 || bytes > kMaxImageAllocationBytes)
            return false;
        rgba = static_cast<uint8_t*>(VELKA_MALLOC_NULL(kMemTempAlloc, size_t(bytes)));
        if (rgba == nullptr)
            return false;
        // Rows are w * 4 bytes, without padding. On false rgba is null again; on true the caller
        // owns the buffer and has to free it.
        if (!decoder.Decode(rgba, w * 4, true, kTexFormatRGBA32))
        {
            VELKA_FREE(kMemTempAlloc, rgba);
            rgba = nullptr;
            return false;
        }
        return true;
    }
    ImageReference level0;
    if (!texture.GetWriteImageReference(level0, 0))
        return false;
    // Flipped because the files start with the top row and textures with the bottom one.
    return decoder.Decode(level0.GetImageData(), level0.GetRowBytes(), true, decodeFormat);
}
} // namespace

// The return value tells whether the data was decoded. On false the texture normally holds the 8 x
// 8 fallback picture in RGB24 without mips, whatever its size and format were before.
bool LoadImageIntoTexture(const uint8_t* data, size_t size, Texture2D& texture, ImageLoadCompression compression, bool markNonReadable)
{
    // Without DXT support the request becomes an uncompressed load, so even a DXT texture ends up
    // as RGB24 or ARGB32.
    if (!gGraphicsCaps.supportsDXTFormats)
        compression = kImageLoadUncompressed;
    texture.UnshareTextureData();

    const bool compress = compression != kImageLoadUncompressed;
    uint8_t* rgba = nullptr;
    bool decoded = false;
    if (data != nullptr && size > 0)
    {
        // A JPEG starts with the byte 0xFF and a PNG with 0x89. Other data, like empty data, goes
        // straight to the fallback.
        if (data[0] == 0xFF)
        {
            JPEGImageDecoder jpeg;
            decoded = TryDecode(jpeg, data, size, texture, compress ? kTexFormatDXT5 : kTexFormatRGB24, compress, kTexFormatRGB24, rgba);
        }
        if (!decoded && data[0] == 0x89)
        {
            PNGImageDecoder png;
            decoded = TryDecode(png, data, size, texture, compress ? kTexFormatDXT5 : kTexFormatARGB32, compress, kTexFormatARGB32, rgba);
        }
    }
    if (!decoded)
    {
        if (rgba != nullptr)
            VELKA_FREE(kMemTempAlloc, rgba);
        rgba = nullptr;
        if (!texture.InitTexture(kFallbackImageSize, kFallbackImageSize, kTexFormatRGB24, 0, 1))
            return false;
        std::memcpy(texture.GetWritableImageData(), GetFallbackImageRGB24(), size_t(kFallbackImageSize) * kFallbackImageSize * 3);
        ErrorStringObject("Could not decode the image data; the texture holds the fallback picture", texture.GetInstanceID());
    }

    // Read back from the texture, because the load or the fallback may have changed it.
    const TextureFormat format = texture.GetTextureFormat();
    if (decoded && rgba != nullptr && IsDXTFormat(format))
    {
        const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
        uint8_t* destination = texture.GetWritableImageData();
        const bool alpha = format == kTexFormatDXT5;
        const bool dither = compression == kImageLoadCompressedDithered;
        CompressImageDXT(w, h, rgba, destination, alpha, dither);
        if (texture.HasMipMap())
        {
            // Builds the smaller levels behind level 0, in the room TryDecode reserved, so each
            // one is compressed from uncompressed pixels.
            CreateMipMap(rgba, w, h, 1, kTexFormatRGBA32);
            for (int i = 1; i < texture.CountDataMipmaps(); ++i)
                CompressImageDXT(std::max(w >> i, 1), std::max(h >> i, 1), rgba + CalculateImageMipMapSize(w, h, kTexFormatRGBA32, i),
                                 destination + CalculateImageMipMapSize(w, h, format, i), alpha, dither);
        }
    }
    if (rgba != nullptr)
        VELKA_FREE(kMemTempAlloc, rgba);
    // Comes after the last pixel write and applies to the fallback picture as well.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return decoded;
}

namespace
{
// A DXT texture has all its levels filled by the load, so they must be left alone; any other
// texture has only level 0 written.
void UploadLoadedImage(Texture2D& texture)
{
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
}

// Runs on the main thread: the texture joins the object model and the device.
void PublishDecodedTexture(void* userData)
{
    Texture2D* texture = static_cast<Texture2D*>(userData);
    Object::AllocateAndAssignInstanceID(texture);
    UploadLoadedImage(*texture);
    texture->AwakeFromLoad(AwakeFromLoadMode(2));
}
} // namespace

// Decodes on the calling thread, then blocks until the main thread has published the texture.
// Returns null when no object could be made or the data can't be decoded.
Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable)
{
    Texture2D* texture = static_cast<Texture2D*>(ObjectProducer<Texture2D>::Produce(kMemBaseObject, kObjectCreationLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    const ImageLoadCompression mode = IsDXTFormat(texture->GetTextureFormat()) ? kImageLoadCompressedDithered : kImageLoadUncompressed;
    // Undecodable bytes give no texture rather than one holding the fallback picture.
    if (!LoadImageIntoTexture(data, size, *texture, mode, markNonReadable))
    {
        PrepareObjectForDeletion(texture);
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    JobFence fence;
    ScheduleJobWithFence(fence, &PublishDecodedTexture, texture, JobQueue::kMainThreadPriority);
    // Without this wait the caller could receive a texture that has no instance ID and isn't
    // uploaded yet.
    SyncFence(fence);
    return texture;
}

bool LoadImageIntoTextureAndUpload(const uint8_t* data, size_t size, Texture2D& texture, bool markNonReadable)
{
    // The mode comes from the format before the load, which may replace it; the upload below looks
    // at the new one.
    const TextureFormat format = texture.GetTextureFormat();
    const ImageLoadCompression mode = IsDXTFormat(format) ? kImageLoadCompressedDithered : kImageLoadUncompressed;
    const bool decoded = LoadImageIntoTexture(data, size, texture, mode, markNonReadable);
    // The fallback picture is uploaded too, so the texture shows it.
    UploadLoadedImage(texture);
    return decoded;
}
