// Decodes fuzzed DXT blocks whole and by region, blits fuzzed pixels between
// fuzzed formats, sizes and modes, reads pixels and rectangles, and unpacks
// fuzzed crunch containers through the stored-level back end. Every buffer
// is exactly as large as the call may use, so a read or write outside it is
// caught by the sanitizers. The first byte chooses the operation, the next
// eight its parameters; the rest is the data. Built with VELKA_IMAGE_SEEDS it
// is instead the seed writer: VelkaImageSeeds <dir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "External/Crunch/TestSupport/StoredCrunchBackend.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureCompression.h"

namespace
{
enum Operation : uint8_t
{
    kDecodeImage,
    kDecodeRegion,
    kBlit,
    kCrunch,
    kOperationCount
};

// Formats the blits pick from: every uncompressed one, and a few without pixels.
[[maybe_unused]] const TextureFormat kBlitFormats[] = {
    kTexFormatAlpha8,  kTexFormatARGB4444,  kTexFormatRGB24,  kTexFormatRGBA32,   kTexFormatARGB32, kTexFormatARGBFloat, kTexFormatRGB565,
    kTexFormatBGR24,   kTexFormatRGBA4444,  kTexFormatBGRA32, kTexFormatRHalf,    kTexFormatRGHalf, kTexFormatRGBAHalf,  kTexFormatRFloat,
    kTexFormatRGFloat, kTexFormatRGBAFloat, kTexFormatGR16,   kTexFormatRGBFloat, kTexFormatABGR32, kTexFormatR16,       kTexFormatDXT1};

[[maybe_unused]] const TextureFormat kDXTFormats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5};

[[maybe_unused]] std::string Seed(uint8_t op, std::initializer_list<uint8_t> params, const std::vector<uint8_t>& data)
{
    std::string s(1, char(op));
    for (uint8_t p : params)
        s.push_back(char(p));
    s.resize(9, '\0');
    s.append(reinterpret_cast<const char*>(data.data()), data.size());
    return s;
}
} // namespace

#ifdef VELKA_IMAGE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // Pixels and blocks from the engine's own encoder.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 7 + (i >> 6));
    std::vector<uint8_t> dxt1(16 * 8), dxt5(16 * 16);
    CompressImageDXT(16, 16, rgba.data(), dxt1.data(), false, false);
    CompressImageDXT(16, 16, rgba.data(), dxt5.data(), true, true);

    // Crunch containers of stored levels.
    std::vector<std::vector<std::vector<uint8_t>>> levels(3);
    for (uint32_t l = 0; l < 3; ++l)
        for (uint32_t f = 0; f < 2; ++f)
            levels[l].push_back(std::vector<uint8_t>(StoredCrunchLevelBytes(0, 4, 4, l), uint8_t(l * 16 + f)));
    const std::vector<uint8_t> crunch = WriteStoredCrunchContainer(0, 4, 4, levels);
    std::vector<std::vector<std::vector<uint8_t>>> level5(1);
    level5[0].push_back(std::vector<uint8_t>(StoredCrunchLevelBytes(2, 8, 8, 0), 0x5A));
    const std::vector<uint8_t> crunch5 = WriteStoredCrunchContainer(2, 8, 8, level5);

    const std::vector<std::string> seeds = {
        Seed(kDecodeImage, {0, 15, 15, 2}, dxt1),
        Seed(kDecodeImage, {2, 15, 15, 0}, dxt5),
        Seed(kDecodeImage, {1, 4, 2, 3}, dxt5),
        Seed(kDecodeRegion, {0, 15, 15, 5, 6, 1, 1}, dxt1),
        Seed(kDecodeRegion, {2, 15, 15, 3, 3, 9, 2}, dxt5),
        Seed(kBlit, {3, 15, 15, 9, 23, 17, 1}, rgba),
        Seed(kBlit, {6, 7, 7, 3, 31, 31, 2}, rgba),
        Seed(kBlit, {15, 3, 3, 18, 5, 5, 3}, rgba),
        Seed(kBlit, {3, 15, 15, 3, 7, 7, 4}, rgba),
        Seed(kBlit, {12, 3, 3, 5, 4, 4, 2}, rgba),
        Seed(kCrunch, {3, 3, 3, 2}, crunch),
        Seed(kCrunch, {1, 7, 7, 1}, crunch5),
        Seed(kCrunch, {5, 3, 3, 2}, crunch),
    };
    bool ok = true;
    int n = 0;
    for (const std::string& seed : seeds)
        ok &= WriteSeedFile(argv[1], "image-" + std::to_string(n++), seed);
    return ok ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (SetCrunchBackend(&GetStoredCrunchBackend()), true);
    (void)installed;
    if (size < 9)
        return 0;
    const uint8_t op = data[0] % kOperationCount;
    const uint8_t* p = data + 1;
    const uint8_t* body = data + 9;
    const size_t bodySize = size - 9;

    if (op == kDecodeImage || op == kDecodeRegion)
    {
        const TextureFormat format = kDXTFormats[p[0] % 3];
        const int w = 1 + p[1] % 64, h = 1 + p[2] % 64;
        // The blocks, exactly as many bytes as the image holds.
        std::vector<uint8_t> blocks(static_cast<size_t>(CalculateImageSize(w, h, format)));
        std::memcpy(blocks.data(), body, std::min(blocks.size(), bodySize));
        if (op == kDecodeImage)
        {
            const int rowLength = (w + 3) / 4 * 4 + p[3] % 4;
            std::vector<uint32_t> out(size_t(rowLength) * ((h + 3) / 4 * 4));
            DecompressDXTImage(format, w, h, blocks.data(), rowLength, h, out.data());
            return 0;
        }
        const int x = p[3] % w, y = p[4] % h;
        const int rw = 1 + p[5] % (w - x), rh = 1 + p[6] % (h - y);
        DXTRegion region;
        if (DecompressDXTRegion(blocks.data(), w, h, format, x, y, rw, rh, region))
            FreeDXTRegion(region);
        std::vector<ColorRGBA32> rect(size_t(rw) * rh);
        GetImagePixels32(blocks.data(), w, h, format, x, y, rw, rh, rect.data());
        GetImagePixelBilinear(blocks.data(), w, h, format, p[7] & 1, (p[7] - 128) / 50.0f, (p[6] - 128) / 50.0f);
        GetImagePixel(blocks.data(), w, h, format, p[7] & 1, int(p[3]) - 128, int(p[4]) - 128);
        return 0;
    }
    if (op == kBlit)
    {
        const TextureFormat sf = kBlitFormats[p[0] % std::size(kBlitFormats)];
        const TextureFormat df = kBlitFormats[p[3] % std::size(kBlitFormats)];
        const int sw = 1 + p[1] % 48, sh = 1 + p[2] % 48, dw = 1 + p[4] % 48, dh = 1 + p[5] % 48;
        const int mode = p[6] % 5;
        const int sbpp = std::max(GetBytesFromTextureFormat(sf), 1), dbpp = std::max(GetBytesFromTextureFormat(df), 1);
        // Block formats get the bytes their blocks need (the pixel reads decode them).
        std::vector<uint8_t> src(size_t(sw) * sh * sbpp);
        std::vector<uint8_t> dst(std::max<size_t>(size_t(dw) * dh * dbpp, size_t(CalculateImageSize(dw, dh, df))));
        std::memcpy(src.data(), body, std::min(src.size(), bodySize));
        ImageReference s(sw, sh, sw * sbpp, sf, src.data());
        ImageReference d(dw, dh, dw * dbpp, df, dst.data());
        if (p[7] & 1)
            d.BlitImageAt(int(p[7]) / 2 - 64, int(p[6]) - 128, s);
        else
            d.BlitImage(s, mode);
        if (p[7] & 2)
        {
            std::vector<ColorRGBAf> rect(size_t(dw) * dh);
            GetImagePixels(dst.data(), dw, dh, df, 0, 0, dw, dh, rect.data());
            SetImagePixels(dst.data(), dw, dh, df, 0, 0, dw, dh, int(rect.size()), rect.data());
        }
        return 0;
    }
    // Crunch: the glue asked for fuzzed sides and counts over a fuzzed container.
    const int mipCount = p[0] % 18, width = 1 + p[1] % 64, height = 1 + p[2] % 64, images = 1 + p[3] % 6;
    std::vector<uint8_t> container(body, body + bodySize);
    int bytes = int(container.size());
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* out = DecompressCrunchedTexture(container.data(), bytes, format, mipCount, width, height, images);
    if (out)
    {
        // Touch every byte the result claims.
        volatile uint8_t sum = 0;
        for (int i = 0; i < bytes; ++i)
            sum = uint8_t(sum + out[i]);
        free_alloc_internal(out, kMemTempAlloc);
    }
    return 0;
}
#endif
