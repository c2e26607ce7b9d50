// The desktop devices' texture upload helpers on fuzzed input: the upload
// path choice, DXT decompression of one level and the conversion into an
// uploadable layout, with format, size, mip level, usage, colour space and
// the caps flags taken from the input and the rest as the pixel bytes. The
// pixels are copied into an exact-size buffer, so the sanitizers see any
// read past them.
// Input: 12 header bytes, then the pixel data.
//   0 format, 1-2 width, 3-4 height, 5 mip level, 6 usage mode,
//   7 colour space, 8 flags (bit 0 DXT caps, bit 1 RGBM flag, bit 2 few
//   texture units), 9 destination format, 10 blit mode, 11 unused.
// Built with VELKA_TEXTURE_UPLOAD_HELPERS_SEEDS it is instead the seed writer:
//   VelkaTextureUploadHelpersSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/TextureFormat.h"

#ifdef VELKA_TEXTURE_UPLOAD_HELPERS_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    struct Seed
    {
        const char* name;
        int format, width, height, usage, colorSpace, flags, destination;
    };
    const Seed seeds[] = {
        {"dxt5_16", kTexFormatDXT5, 16, 16, 0, 0, 1, kTexFormatRGBA32},
        {"dxt1_2x2_rgbm", kTexFormatDXT1, 2, 2, 2, 0, 1, kTexFormatRGBA32},
        {"dxt3_odd", kTexFormatDXT3, 6, 5, 0, 2, 0, kTexFormatRGBA32},
        {"rgba32_rgbm", kTexFormatRGBA32, 4, 4, 2, 0, 4, kTexFormatBGRA32},
        {"argb32_srgb", kTexFormatARGB32, 8, 2, 0, 2, 0, kTexFormatARGB32},
        {"etc_always", kTexFormatETC_RGB4, 8, 8, 0, 0, 3, kTexFormatRGBA32},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes = {uint8_t(seed.format),
                                      uint8_t(seed.width),
                                      uint8_t(seed.width >> 8),
                                      uint8_t(seed.height),
                                      uint8_t(seed.height >> 8),
                                      0,
                                      uint8_t(seed.usage),
                                      uint8_t(seed.colorSpace),
                                      uint8_t(seed.flags),
                                      uint8_t(seed.destination),
                                      0,
                                      0};
        const int64_t size = CalculateImageSize64(seed.width, seed.height, seed.format);
        for (int64_t i = 0; i < size; ++i)
            bytes.push_back(TextureFixtureByte(static_cast<size_t>(i)));
        if (!WriteSeedFile(argv[1], seed.name, bytes))
            return 1;
    }
    return 0;
}
#else
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const TextureFormat format = static_cast<TextureFormat>(data[0]);
    // Sides up to 1023 keep one run small; the helpers refuse larger ones themselves.
    const int width = (data[1] | data[2] << 8) & 0x3FF;
    const int height = (data[3] | data[4] << 8) & 0x3FF;
    gGraphicsCaps.supportsDXTFormats = (data[8] & 1) != 0;
    gGraphicsCaps.hasRGBMLightmaps = (data[8] & 2) != 0;
    gGraphicsCaps.maxTexUnits = (data[8] & 4) != 0 ? 2 : 8;
    int usage = data[6];
    bool compressed = false, decompress = false;
    ChooseTextureUploadPath(format, usage, data[7], compressed, decompress);
    const std::vector<uint8_t> pixels(data + 12, data + size);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    int rowBytes = 0;
    DecompressDXTForUpload(width, height, format, pixels.empty() ? nullptr : pixels.data(), pixels.size(), buffer, rowBytes, usage, data[7],
                           data[5]);
    // The conversion reads a source image only as large as the bytes given.
    const TextureFormat destinationFormat = static_cast<TextureFormat>(data[9] % 24);
    const int sourceRow = width > 0 ? CalculateImageSize(width, 1, format) : 0;
    if (width > 0 && height > 0 && sourceRow > 0 && IsUncompressedImageFormat(width, height, format) &&
        static_cast<int64_t>(sourceRow) * height <= static_cast<int64_t>(pixels.size()))
    {
        ImageReference source(width, height, sourceRow, format, const_cast<uint8_t*>(pixels.data()));
        const int destinationRow = CalculateImageSize(width, 1, destinationFormat);
        if (destinationRow > 0)
        {
            std::vector<uint8_t> destination(static_cast<size_t>(destinationRow) * height);
            dynamic_array<uint8_t> temporary(kMemTempAlloc);
            ConvertImageForUpload(source, data[10] % 3, destinationFormat, usage, data[7], width, height, destination.data(),
                                  destinationRow, temporary, rowBytes);
        }
    }
    return 0;
}
#endif
