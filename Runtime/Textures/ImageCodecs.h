#pragma once
// PNG and JPEG bytes to and from images, over libpng and libjpeg-turbo (API
// 62). Images are stored bottom row first and both file formats top row
// first: the encoders write the image's last row first and the decoders,
// when asked to flip, write the first decoded row into the last image row.
// Threading: no shared state; any thread may encode or decode.
// Ownership: encoders append to the caller's array; a decoder owns the
// library state between SetSource and its destruction.
// Errors: library errors never escape. Each library step runs in a C-style
// frame of its own (the libraries leave through longjmp), a failure sets the
// decoder's error flag, zeroes its size and makes later calls do nothing.
// Headers promising more than kMaxDecodedImageSide per side or
// kMaxDecodedImagePixels in all are refused before any buffer is made.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/ImageReference.h"

inline constexpr int kMaxDecodedImageSide = 16384;
inline constexpr int64_t kMaxDecodedImagePixels = int64_t(8192) * 8192;

// Working format RGBA32 when the image's format has alpha, else RGB24;
// compression level 1, no chunk besides the image's own. True when bytes
// were produced.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output);
// RGB24, quality passed on unchanged; true when bytes were produced.
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality);
// EncodeImageToPNG, then the whole file written at path; false when nothing
// was encoded or the write failed.
bool SaveImageToPNGFile(const ImageReference& image, const char* path);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() {}
    // Stores the source and reads the header; false on failure.
    virtual bool SetSource(const uint8_t* data, size_t size) = 0;
    // Writes the whole image into destination, whose width and height are
    // the header's. Formats other than the decoder's own list fail.
    virtual bool Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

protected:
    void Fail()
    {
        m_Error = true;
        m_Width = 0;
        m_Height = 0;
    }
    bool HeaderFits() const;

    bool m_Error = false;
    int m_Width = 0;
    int m_Height = 0;
    const uint8_t* m_Source = nullptr;
    size_t m_SourceSize = 0;
    size_t m_SourcePosition = 0;
};

// Decodes into RGBA32, ARGB32 or BGRA32 (alpha 255 where the file has none);
// 16-bit, palette, grey and interlaced files come out as 8-bit colour.
class PNGImageDecoder : public ImageDecoder
{
public:
    PNGImageDecoder();
    ~PNGImageDecoder() override;
    bool SetSource(const uint8_t* data, size_t size) override;
    bool Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) override;

    // Chunk CRC errors fail the decode while set; texture loading never sets it.
    bool m_StrictCRC = false;

    struct State;

private:
    void Release();
    State* m_State;
};

// Decodes into RGB24, RGBA32, ARGB32, BGR24 or BGRA32 (alpha 255). Data that
// stops early decodes what arrived: the source supplies end-of-image markers.
class JPEGImageDecoder : public ImageDecoder
{
public:
    JPEGImageDecoder();
    ~JPEGImageDecoder() override;
    bool SetSource(const uint8_t* data, size_t size) override;
    bool Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) override;

    struct State;

private:
    void Release();
    State* m_State;
};

// The picture put into a texture when its bytes cannot be decoded: 8 x 8
// RGB24, white with red pixels; row 0 first, 24 bytes a row.
const uint8_t* GetFallbackImageRGB24();
inline constexpr int kFallbackImageSize = 8;
