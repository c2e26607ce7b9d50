// Program texts of shader assets: prefix recognition, the support test and
// creation on the null and recording devices under every renderer type and
// level the first bytes pick, and the "#ifdef" block extraction. The first
// three bytes choose renderer, OpenGL level and feature level; the rest is
// the text (the keyword is the part before the first zero byte, when any).
// Built with VELKA_GPU_PROGRAM_SOURCE_SEEDS it is instead the seed writer:
//   VelkaGpuProgramSourceSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_GPU_PROGRAM_SOURCE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // One text of every kind, each after the three selector bytes.
    const char* texts[] = {
        "!!GLSL\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n",
        "!!GLES31AEP\n#ifdef VERTEX\n#if X\n#endif\n#endif\n",
        "!!GLES31\n#ifdef VERTEXX\n#endif\n",
        "!!GLES3\n#ifdef VERTEX\n#ifdef A\n#if B\n#endif\n#endif\n#endif\n",
        "!!GLES\n#ifdef VERTEX\nunterminated\n#if",
        "!!GL3x\n#ifdef FRAGMENT\tx#endif",
        "!!GL4x",
        "vs_2_0\ndcl_position v0\n",
        "vs_3_0",
        "ps_2_0",
        "ps_3_0",
        "vs_4_0_level_9_1 bytes",
        "ps_4_0_level_9_3 bytes",
        "vs_dx11",
        "vs_4_0",
        "vs_5_0",
        "ps_dx11",
        "ps_4_0",
        "ps_5_0",
        "gs_4_0",
        "gs_5_0",
        "hs_5_0",
        "ds_5_0",
        "agal_vs",
        "agal_ps",
        "metal_vs",
        "metal_fs",
        "!!ARBvp1.0",
        "3.0-!!ARBvp1.0",
        "!!ARBfp1.0",
        "3.0-!!ARBfp1.0",
        "!!error",
        "abcdefghijkl",
        "",
    };
    const uint8_t selectors[][3] = {{0, 0, 0}, {17, 13, 0}, {11, 3, 0}, {8, 1, 0},  {1, 0, 0},
                                    {2, 0, 2}, {2, 0, 5},   {14, 0, 0}, {18, 0, 0}, {4, 0, 0}};
    int n = 0;
    for (const char* text : texts)
    {
        const uint8_t* s = selectors[n % (sizeof(selectors) / sizeof(selectors[0]))];
        std::string bytes(reinterpret_cast<const char*>(s), 3);
        if (n % 3 == 0)
            bytes += std::string("VERTEX") + '\0';
        bytes += text;
        if (!WriteSeedFile(argv[1], "seed" + std::to_string(n++), bytes))
            return 1;
    }
    return 0;
}
#else
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingGfxDevice* recording = new RecordingGfxDevice;
    static GfxDeviceNull* null = new GfxDeviceNull;
    if (size < 3)
        return 0;
    recording->SetRenderer(GfxDeviceRenderer(data[0] % 24));
    recording->SetOpenGLLevel(data[1] % 16);
    gGraphicsCaps.d3d11.featureLevel = data[2] % 6;
    gGraphicsCaps.gl.hasExtensionPack = (data[1] & 0x80) != 0;
    gGraphicsCaps.gl.isES3Compatible = (data[1] & 0x40) != 0;
    gGraphicsCaps.gl.isES2Compatible = (data[1] & 0x20) != 0;
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    const size_t length = size - 3;
    const VelkaStr text(bytes, length);

    size_t prefix = 0;
    const GpuProgramSource source = GetGpuProgramSource(bytes, length, &prefix);
    if (prefix > length || source < 0 || source >= kGpuProgramSourceCount)
        __builtin_trap();

    SetGfxDevice(recording);
    // The support test reads a terminated text: cut at the first zero byte.
    (void)IsGpuProgramUnsupportedOnRenderer(text.c_str());
    {
        CreateGpuProgramOutput output;
        recording->DestroyGpuProgram(recording->CreateGpuProgram(text, output));
    }
    SetGfxDevice(null);
    {
        CreateGpuProgramOutput output;
        null->DestroyGpuProgram(null->CreateGpuProgram(text, output));
    }
    SetGfxDevice(nullptr);

    const size_t zero = text.find('\0');
    const std::string keyword = zero == VelkaStr::npos ? std::string("VERTEX") : std::string(bytes, zero);
    VelkaStr rest;
    const VelkaStr blocks = ExtractIfdefBlocks(keyword.c_str(), text, &rest);
    // Blocks and the rest are pieces of the source: never longer together.
    if (blocks.size() + rest.size() > text.size())
        __builtin_trap();
    recording->ClearLog();
    return 0;
}
#endif
