// Program-binary cache files of the GLES device (any length, any bytes):
// the file split and the load through the recording GL, which links only
// binaries it handed out itself. The channels stay untouched on a refusal.
// Built with VELKA_PROGRAM_CACHE_FILE_SEEDS it is instead the seed writer:
//   VelkaProgramCacheFileSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fuzz/SeedFiles.h"

namespace
{
// What the recording GL hands out for its first program.
const char kFirstBinary[] = "binary of 1";
} // namespace

#ifdef VELKA_PROGRAM_CACHE_FILE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::string good = std::string("\x5F\x87\x00\x00", 4) + kFirstBinary;
    std::string flipped = good;
    flipped[6] ^= 0x20;
    const std::string seeds[] = {
        good, flipped, good.substr(0, 3), std::string("\x5F\x87\x00\x00", 4), std::string(), std::string(64, '\xFF')};
    int n = 0;
    for (const std::string& seed : seeds)
        if (!WriteSeedFile(argv[1], "seed" + std::to_string(n++), seed))
            return 1;
    return 0;
}
#else
#include "Fuzz/FuzzGLES.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzGLES gles = [] {
        FuzzGLES made = MakeFuzzGLES();
        // Hands out the first program's binary, so the seeds can link.
        GLint length = 0;
        char binary[32];
        GLenum format = 0;
        made.api->gl.glGetProgramBinary(1, sizeof(binary), &length, &format, binary);
        return made;
    }();
    FakeGL* fake = gles.fake;
    ApiGLES* api = gles.api;
    GlslProgramCapsGLES caps;
    const VelkaStr vertex = "in vec4 in_POSITION0; in vec4 in_TEXCOORD0;";

    ProgramCacheEntryGLES entry;
    if (ParseProgramCacheFile(data, size, entry))
    {
        if (size < 4 || entry.length != size - 4 || entry.binary != data + 4)
            abort();
    }
    else if (size >= 4)
        abort();

    ChannelAssigns channels;
    const ChannelAssigns before = channels;
    const GLuint program = LoadProgramBinaryGLES(*api, caps, data, size, vertex, channels);
    const bool handedOut = size == 4 + std::strlen(kFirstBinary) && data[0] == 0x5F && data[1] == 0x87 && data[2] == 0 && data[3] == 0 &&
                           std::memcmp(data + 4, kFirstBinary, size - 4) == 0;
    if ((program != 0) != handedOut)
        abort();
    if (program == 0 && !(channels == before))
        abort();
    fake->ClearCalls();
    fake->programs.clear();
    return 0;
}
#endif
