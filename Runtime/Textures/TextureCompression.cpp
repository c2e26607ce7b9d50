/*
 * Unpacks crunched textures into plain DXT mip chains and encodes RGBA32 images into DXT blocks.
 * For unpacking, the crunch header picks the output format, the size helpers in TextureFormat give
 * the bytes of one image's chain, and a single buffer takes the chains of the images one after
 * another while the loop unpacks one level of all images per call. Encoding walks the image in 4x4
 * tiles, fills up the tiles that hang over the right or bottom edge and hands each to stb_dxt. The
 * two paths share no state; the once flag and the counter belong to the encoder.
 */
#include "Runtime/Textures/TextureCompression.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "External/Crunch/CrunchDecompressor.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>
#undef STB_DXT_STATIC
#undef STB_DXT_IMPLEMENTATION

namespace
{
std::once_flag gDXTEncoderOnce;
std::atomic<int> gDXTEncoderSetups{0};

// stb_dxt of this version keeps its tables as constant data; the set-up is
// where an encoder with run-time tables builds them, once, under a lock,
// rather than behind an unlocked process-wide flag.
void SetUpDXTEncoder() { gDXTEncoderSetups.fetch_add(1, std::memory_order_relaxed); }

TextureFormat FormatFromCrunch(uint32_t crunchFormat, TextureFormat current)
{
    switch (crunchFormat)
    {
    case 0: return kTexFormatDXT1;
    case 1: return kTexFormatDXT3;
    case 2: return kTexFormatDXT5;
    default: return current;
    }
}
} // namespace

int GetDXTEncoderSetupCount() { return gDXTEncoderSetups.load(); }

uint8_t* DecompressCrunchedTexture(const uint8_t* data, int& byteCount, TextureFormat& format, int mipCount, int width, int height,
                                   int imageCount)
{
    const uint32_t dataSize = byteCount > 0 ? static_cast<uint32_t>(byteCount) : 0;
    // The context is opened before the header is checked, so the early returns have to close it if
    // it exists. A null context is not refused here: the level loop, or the check after it,
    // reports it through fail.
    CrunchUnpackContext context = CrunchUnpackBegin(data, dataSize);
    CrunchTextureInfo info = {};
    info.m_StructSize = sizeof(info);
    if (!CrunchGetTextureInfo(data, dataSize, &info))
    {
        if (context)
            CrunchUnpackEnd(context);
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    const TextureFormat unpacked = FormatFromCrunch(info.m_Format, format);
    format = unpacked;

    // The chain size and the buffer in 64 bits: stored sides and counts must
    // not wrap into a small buffer that the level loop then overruns.
    const int64_t imageSize = CalculateImageMipMapSize64(width, height, unpacked, CalculateMipMapCount3D(width, height, 1));
    size_t bufferBytes = 0;
    // The sides are tested here as well because CheckedImageBytes accepts a zero factor and gives
    // a size of 0.
    if (width < 1 || height < 1 || imageCount < 1 ||
        !CheckedImageBytes("DecompressCrunchedTexture", imageSize, imageCount, 1, 1, bufferBytes))
    {
        if (context)
            CrunchUnpackEnd(context);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    byteCount = static_cast<int>(bufferBytes);
    uint8_t* buffer = static_cast<uint8_t*>(malloc_internal(bufferBytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));

    const uint32_t bytesPerBlock = CrunchGetBytesPerDXTBlock(info.m_Format);
    void* stackDestinations[16];
    void** destinations = imageCount <= 16 ? stackDestinations
                                           : static_cast<void**>(malloc_internal(sizeof(void*) * size_t(imageCount), 16, kMemTempAlloc,
                                                                                 kAllocateOptionNone, __FILE__, __LINE__));
    // Meant for use once both allocations exist: it frees the pointer list only if that came from
    // the allocator, then the buffer, and closes the context.
    auto fail = [&](const char* message) -> uint8_t* {
        if (destinations != stackDestinations)
            free_alloc_internal(destinations, kMemTempAlloc);
        free_alloc_internal(buffer, kMemTempAlloc);
        if (context)
            CrunchUnpackEnd(context);
        ErrorString(message);
        return nullptr;
    };

    int w = width, h = height;
    int64_t levelOffset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const int64_t levelBytes = CalculateImageSize64(w, h, unpacked);
        // A level past the end of the chain has no room in the buffer.
        if (!context || level >= static_cast<int>(kCrunchMaxLevels) || levelOffset + levelBytes > imageSize)
            return fail("Failed unpacking crunch mip level.");
        // One call fills the same level of each image. In the 8x8 DXT1 case, level 1 of image 1
        // starts at 56 + 32 = 88.
        for (int j = 0; j < imageCount; ++j)
            destinations[j] = buffer + j * imageSize + levelOffset;
        // The pitch covers a row of blocks, not of pixels: a level 10 pixels wide has 3 blocks,
        // which is 24 bytes at 8 per block.
        const uint32_t rowPitch = static_cast<uint32_t>((w + 3) / 4) * bytesPerBlock;
        if (!CrunchUnpackLevel(context, destinations, static_cast<uint32_t>(imageCount), static_cast<uint32_t>(levelBytes), rowPitch,
                               static_cast<uint32_t>(level)))
            return fail("Failed unpacking crunch mip level.");
        levelOffset += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    // Reached with a null context only when mipCount is below 1, since the loop itself refuses
    // one.
    if (!context)
        return fail("Failed crunch end.");
    if (destinations != stackDestinations)
        free_alloc_internal(destinations, kMemTempAlloc);
    CrunchUnpackEnd(context);
    return buffer;
}

// Writes blocks from left to right, then downwards, so destination must hold one block for each
// started tile: 10 x 6 pixels make 3 x 2 = 6 blocks, 48 bytes as DXT1 or 96 as DXT5.
void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither)
{
    if (width <= 0 || height <= 0)
        return;
    std::call_once(gDXTEncoderOnce, &SetUpDXTEncoder);
    const int64_t rowBytes = int64_t(width) * 4;
    uint32_t block[16];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = std::min(4, height - y);
        for (int x = 0; x < width; x += 4)
        {
            const int cols = std::min(4, width - x);
            for (int r = 0; r < rows; ++r)
            {
                std::memcpy(block + r * 4, source + (y + r) * rowBytes + int64_t(x) * 4, size_t(cols) * 4);
                // Missing columns: 1 column repeats column 0; 2 repeat 0 and 1; 3 repeat column 1.
                if (cols == 1)
                    block[r * 4 + 1] = block[r * 4 + 2] = block[r * 4 + 3] = block[r * 4];
                else if (cols == 2)
                {
                    block[r * 4 + 2] = block[r * 4];
                    block[r * 4 + 3] = block[r * 4 + 1];
                }
                else if (cols == 3)
                    block[r * 4 + 3] = block[r * 4 + 1];
            }
            // Missing rows repeat those already filled: with 3 rows, row 3 copies row 0; with 2,
            // rows 2 and 3 copy 0 and 1; with 1, each row copies the one before it, so the upward
            // order matters.
            for (int r = rows; r < 4; ++r)
                std::memcpy(block + r * 4, block + (r - rows) * 4, 16);
            stb_compress_dxt_block(destination, reinterpret_cast<const unsigned char*>(block), alpha ? 1 : 0,
                                   dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
            destination += alpha ? 16 : 8;
        }
    }
}
