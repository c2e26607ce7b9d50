// PNG and JPEG bytes through the texture-loading decoders: JPEG when the
// first byte is 0xFF, PNG when it is 0x89, into a buffer exactly as large as
// the header's size, so a write past it is caught by the sanitizers. The
// decoders refuse headers above their size limit before any buffer is made.
// Built with VELKA_IMAGE_FILE_SEEDS it is instead the seed writer:
// VelkaImageFileSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Textures/ImageCodecs.h"

#ifdef VELKA_IMAGE_FILE_SEEDS
#include <png.h>

#include "Runtime/Textures/Fixtures/ImageFileWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> seeds;
    PNGFixture rgb;
    rgb.width = 5;
    rgb.height = 3;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 5 * 3 * 3; ++i)
        rgb.rows.push_back(uint8_t(i * 11));
    seeds.push_back(WritePNGFixture(rgb));
    PNGFixture interlaced = rgb;
    interlaced.interlaced = true;
    interlaced.gamma = 0.45;
    seeds.push_back(WritePNGFixture(interlaced));
    PNGFixture rgba = rgb;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows.resize(5 * 3 * 4, 0x40);
    seeds.push_back(WritePNGFixture(rgba));
    PNGFixture palette = rgb;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.transparency = {0, 128};
    palette.rows = {0x01, 0x20, 0x10, 0x12, 0x00, 0x20, 0x21, 0x10, 0x00};
    seeds.push_back(WritePNGFixture(palette));
    PNGFixture grey16 = rgb;
    grey16.colorType = PNG_COLOR_TYPE_GRAY;
    grey16.bitDepth = 16;
    grey16.rows.assign(5 * 3 * 2, 0x9C);
    seeds.push_back(WritePNGFixture(grey16));

    std::vector<uint8_t> pixels(24 * 16 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 5 + (i >> 5));
    const std::vector<uint8_t> jpeg = WriteJPEGFixture(24, 16, 3, pixels, 75);
    seeds.push_back(jpeg);
    seeds.push_back(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 3 / 4)));
    seeds.push_back(WriteJPEGFixture(24, 16, 1, std::vector<uint8_t>(24 * 16, 77), 50, true));
    // Four-component files take the CMYK path: Adobe CMYK and YCCK.
    std::vector<uint8_t> cmyk(24 * 16 * 4);
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = uint8_t(i * 3 + (i >> 6));
    seeds.push_back(WriteCMYKJPEGFixture(24, 16, cmyk, 75, false, true));
    seeds.push_back(WriteCMYKJPEGFixture(24, 16, cmyk, 75, true, true));

    bool ok = true;
    int n = 0;
    for (const std::vector<uint8_t>& seed : seeds)
        ok &= !seed.empty() && WriteSeedFile(argv[1], "imagefile-" + std::to_string(n++), seed);
    return ok ? 0 : 1;
}
#else
namespace
{
void DecodeWith(ImageDecoder& decoder, const uint8_t* data, size_t size, TextureFormat format, int pixelBytes)
{
    if (!decoder.SetSource(data, size))
        return;
    std::vector<uint8_t> image(size_t(decoder.GetWidth()) * size_t(decoder.GetHeight()) * size_t(pixelBytes));
    decoder.Decode(image.data(), decoder.GetWidth() * pixelBytes, true, format);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] == 0xFF)
    {
        JPEGImageDecoder jpeg;
        DecodeWith(jpeg, data, size, kTexFormatRGB24, 3);
    }
    else if (data[0] == 0x89)
    {
        PNGImageDecoder png;
        DecodeWith(png, data, size, kTexFormatARGB32, 4);
    }
    return 0;
}
#endif
