// Texture uploads and storage allocation of the GLES device on the recording
// GL (no driver), with the format, dimension, sizes, mip count, face size and
// data length taken from the input. The recording GL copies every pixel
// block it is handed, so the sanitizers see any read past the data.
// Input: 16 header bytes, then the pixel data.
//   0 format, 1 dimension, 2-3 width, 4-5 height, 6 depth, 7 mip count,
//   8 flags (bit 0 sRGB, 1 no texture storage, 2 format unsupported,
//   3 texture already immutable, 4 sub-image), 9 swizzle mode,
//   10-13 face size, 14-15 sub-image x and y.
// Built with VELKA_TEXTURE_UPLOAD_SEEDS it is instead the seed writer:
//   VelkaTextureUploadSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/TextureFormat.h"

#ifdef VELKA_TEXTURE_UPLOAD_SEEDS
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
        int format, dimension, width, height, depth, mips, flags;
    };
    // The shapes of the texture fixtures, with their pixel bytes.
    const Seed seeds[] = {
        {"rgba32_mips", kTexFormatRGBA32, 2, 8, 8, 1, 4, 0},
        {"argb32", kTexFormatARGB32, 2, 4, 4, 1, 1, 0},
        {"dxt1_unsupported", kTexFormatDXT1, 2, 8, 8, 1, 4, 4},
        {"dxt5_unsupported_odd", kTexFormatDXT5, 2, 6, 5, 1, 3, 4},
        {"pvrtc_storage", kTexFormatPVRTC_RGBA4, 2, 64, 64, 1, 7, 0},
        {"rgb24_cube", kTexFormatRGB24, 4, 4, 4, 1, 3, 0},
        {"alpha8_3d", kTexFormatAlpha8, 3, 4, 4, 4, 3, 0},
        {"bgr24_sub", kTexFormatBGR24, 2, 4, 2, 1, 1, 16},
    };
    for (const Seed& seed : seeds)
    {
        int64_t chain = 0;
        for (int level = 0; level < seed.mips; ++level)
        {
            const int w = seed.width >> level > 0 ? seed.width >> level : 1;
            const int h = seed.height >> level > 0 ? seed.height >> level : 1;
            const int d = seed.dimension == 3 && seed.depth >> level > 0 ? seed.depth >> level : 1;
            chain += CalculateImageSize64(w, h, seed.format) * d;
        }
        const int faces = seed.dimension == 4 ? 6 : 1;
        std::vector<uint8_t> bytes(16);
        bytes[0] = uint8_t(seed.format);
        bytes[1] = uint8_t(seed.dimension);
        bytes[2] = uint8_t(seed.width);
        bytes[3] = uint8_t(seed.width >> 8);
        bytes[4] = uint8_t(seed.height);
        bytes[5] = uint8_t(seed.height >> 8);
        bytes[6] = uint8_t(seed.depth);
        bytes[7] = uint8_t(seed.mips);
        bytes[8] = uint8_t(seed.flags);
        bytes[9] = 2;
        for (int i = 0; i < 4; ++i)
            bytes[10 + i] = uint8_t(chain >> (8 * i));
        for (size_t i = 0; i < size_t(chain) * faces; ++i)
            bytes.push_back(TextureFixtureByte(i));
        if (!WriteSeedFile(argv[1], seed.name, bytes))
            return 1;
    }
    return 0;
}
#else
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeGL* fake = new FakeGL;
    if (size < 16)
        return 0;
    const int format = data[0] % kTexFormatTableCount;
    const TextureDimension dimension = static_cast<TextureDimension>(data[1] % 6);
    const int width = data[2] | (data[3] << 8);
    const int height = data[4] | (data[5] << 8);
    const int depth = data[6];
    const int mips = data[7];
    const uint8_t flags = data[8];
    int32_t faceSize = 0;
    for (int i = 0; i < 4; ++i)
        faceSize |= int32_t(uint32_t(data[10 + i]) << (8 * i));

    GraphicsCapsGLES caps;
    caps.level = 13;
    caps.has3DTextures = true;
    caps.hasTextureStorage = (flags & 2) == 0;
    caps.hasMaxLevel = true;
    caps.swizzleMode = data[9] % 3;
    ApiGLES api;
    api.InitWithCaps(caps);
    gGraphicsCaps.supportsTextureFormat[format] = (flags & 4) == 0;
    fake->textureImmutableFormat = (flags & 8) != 0;
    fake->ClearCalls();
    fake->uploadedPixels.clear();

    const uint8_t* pixels = data + 16;
    const size_t length = size - 16;
    if (flags & 16)
    {
        UploadTextureSubImageGLES(api, 5, static_cast<TextureFormat>(format), pixels, length, mips % 16, data[14], data[15], width % 512,
                                  height % 512, (flags & 1) != 0);
    }
    else
    {
        const int64_t consumed = UploadTextureGLES(api, 5, dimension, static_cast<TextureFormat>(format), pixels, length, faceSize, width,
                                                   height, depth, mips, (flags & 1) != 0);
        if (consumed < 0 || static_cast<uint64_t>(consumed) > length)
            abort();
        AllocateTextureStorageGLES(api, dimension, 0x8058, width, height, depth, mips);
    }
    gGraphicsCaps.supportsTextureFormat[format] = true;
    return 0;
}
#endif
