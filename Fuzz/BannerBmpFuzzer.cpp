// Runs the banner picture's BMP reader over fuzzed file bytes: header sizes,
// offsets, depths and row orders are all outside data. A file whose headers
// pass its end must be refused; a bitmap that is made must have the pixels
// its size says, every one readable.
// Built with VELKA_BANNER_BMP_SEEDS it is instead the seed writer, which
// writes BMP files with the data-folder writer:  VelkaBannerBmpSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "External/Win32/Dialog.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_BANNER_BMP_SEEDS
#include "Platform/Windows/Fixtures/DataFolderWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    int n = 0;
    const struct
    {
        int width, height, bits;
        bool topDown;
    } seeds[] = {{1, 1, 24, false}, {3, 2, 24, true}, {5, 3, 32, false}, {4, 4, 32, true}, {17, 9, 24, false}};
    for (const auto& seed : seeds)
        ok &=
            WriteSeedFile(argv[1], "banner" + std::to_string(n++) + ".bmp", MakeBmpFile(seed.width, seed.height, seed.bits, seed.topDown));
    return ok ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HBITMAP bitmap = Win32CreateBitmapFromBmp(data, size);
    if (bitmap == nullptr)
        return 0;
    int width = 0;
    int height = 0;
    const uint32_t* pixels = Win32BitmapPixels(bitmap, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0)
        abort();
    uint32_t sum = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        sum += pixels[i];
    if ((pixels[0] >> 24) != 0xFF)
        abort();
    DeleteObject(bitmap);
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
#endif
