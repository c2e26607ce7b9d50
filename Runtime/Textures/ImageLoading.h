#pragma once
// Filling a Texture2D from PNG or JPEG bytes: JPEG is tried when the first
// byte is 0xFF, PNG when it is 0x89; a texture in a DXT format, or any
// texture when compression is asked for, is filled through DXT compression.
// Threading: main thread, like the texture; CreateTextureFromImageData may
// be called from any thread (see there).
// Errors: bytes that do not decode leave the 8 x 8 fallback picture in the
// texture, log an error and return false, so callers can tell the fallback
// from a decoded image.
#include <cstddef>
#include <cstdint>

class Texture2D;

enum ImageLoadCompression : int
{
    kImageLoadUncompressed = 0,
    kImageLoadCompressed = 1,
    kImageLoadCompressedDithered = 2,
};

bool LoadImageIntoTexture(const uint8_t* data, size_t size, Texture2D& texture, ImageLoadCompression compression, bool markNonReadable);
// LoadImageIntoTexture, then the upload; the script call's compression mode.
bool LoadImageIntoTextureAndUpload(const uint8_t* data, size_t size, Texture2D& texture, bool markNonReadable = false);

// A new Texture2D decoded from the bytes (downloaded images), or null when
// they do not decode. The decode runs on the calling thread on a texture no
// one else sees yet; the instance ID, the upload and the wake-up run as a job
// of main-thread priority, waited for here (run inline on the main thread).
Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable);
