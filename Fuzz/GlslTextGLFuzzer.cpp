// The legacy OpenGL device's stage texts on fuzzed program text: the
// insertion after the first version line that CompileAndLinkGLSL makes for
// both stages, without a driver. Each stage text must hold the whole input
// and the defines once.
// Built with VELKA_GLSL_TEXT_GL_SEEDS it is instead the seed writer:
//   VelkaGlslTextGLSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_GLSL_TEXT_GL_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const struct
    {
        const char* name;
        const char* text;
    } seeds[] = {
        {"version_first",
         "#version 120\n#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\n"
         "void main() { gl_FragColor = _Color; }\n#endif\n"},
        {"no_version", "#ifdef VERTEX\nvoid main(){}\n#endif\n"},
        {"version_last", "// comment\n#version 110"},
        {"empty", ""},
    };
    for (const auto& seed : seeds)
        if (!WriteSeedFile(argv[1], seed.name, std::string(seed.text)))
            return 1;
    return 0;
}
#else
#include "Runtime/GfxDevice/OpenGL/GL/GpuProgramGLSL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VelkaStr vertex, fragment;
    PrepareGLSLStageTexts(text.data(), text.size(), vertex, fragment);
    static const size_t kAdded = std::string("#define highp\n#define mediump\n#define lowp\n#define VERTEX\n").size();
    if (vertex.size() != size + kAdded || fragment.size() != size + kAdded + 2)
        abort();
    return 0;
}
#endif
