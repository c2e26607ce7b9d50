// GLSL program texts through the stage split, the preamble split, the
// version rule, both compile patchers and the cube LOD rewrite, on the
// recording GL (no driver). The first byte chooses the device level and the
// capability answers; the rest is the program text. Every patched text may
// grow only by the fixed insertions.
// Built with VELKA_GLSL_PATCHING_SEEDS it is instead the seed writer:
//   VelkaGlslPatchingSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fuzz/SeedFiles.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/GlslFixturesGLES.h"

#ifdef VELKA_GLSL_PATCHING_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const GlslFixtureGLES& fixture : kGlslFixturesGLES)
    {
        // Level byte: the fixture's own level, and ES 2.0 without vertex textures.
        const uint8_t selectors[] = {static_cast<uint8_t>(fixture.level), static_cast<uint8_t>(0x80 | 1)};
        for (uint8_t selector : selectors)
        {
            std::string bytes(1, static_cast<char>(selector));
            bytes += fixture.text;
            if (!WriteSeedFile(argv[1], std::string(fixture.name) + "_" + std::to_string(n++), bytes))
                return 1;
        }
    }
    return 0;
}
#else
#include "Fuzz/FuzzGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzGLES gles = MakeFuzzGLES();
    FakeGL* fake = gles.fake;
    ApiGLES* api = gles.api;
    if (size < 1)
        return 0;
    GlslProgramCapsGLES caps;
    caps.level = (data[0] & 0x0F) % 14;
    caps.hasVertexTextures = (data[0] & 0x80) == 0;
    caps.hasHighpFragment = (data[0] & 0x40) == 0;
    const bool rewrite = (data[0] & 0x20) != 0;
    const VelkaStr program(reinterpret_cast<const char*>(data + 1), size - 1);

    VelkaStr stages[kGlslStageCount];
    SplitGlslStagesGLES(program, stages);
    for (const VelkaStr& stage : stages)
    {
        // A stage is the common text and its own blocks: disjoint pieces of the program.
        if (stage.size() > program.size())
            abort();
        VelkaStr preamble, body;
        SplitPreprocessorPreamble(stage, preamble, body);
        if (preamble + body != stage)
            abort();
        VelkaStr patched = stage;
        PatchTextureCubeLodEXT(patched);
        if (patched.size() != stage.size())
            abort();
        const VelkaStr precise = ApplyFragmentPrecisionGLES(stage, caps.hasHighpFragment);
        if (precise.size() > stage.size() + sizeof("precision mediump float;\n"))
            abort();
    }
    VelkaStr vertex = stages[kGlslVertex], fragment = stages[kGlslFragment];
    ApplyGlslVersionRuleGLES(caps.level, vertex);
    ApplyGlslVersionRuleGLES(caps.level, fragment);
    if (vertex.size() > stages[kGlslVertex].size() + sizeof("#version 100\n"))
        abort();
    CompileVertexShaderGLES(*api, caps, vertex);
    CompileFragmentShaderGLES(*api, caps, fragment, rewrite);
    fake->ClearCalls();
    fake->shaders.clear();
    return 0;
}
#endif
