/*
 * Writes assembled shader text as a C++ byte array, and runs a generator's write callback on a
 * temporary file that takes the final name last.
 */
#include "Runtime/GfxDevice/D3D/Fixtures/ShaderSourceWriter.h"

#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

bool WriteAssembledShaderArray(std::FILE* out, const std::string& name, const std::string& source, std::string& error)
{
    AssembledD3DShader shader;
    // Assembly precedes the first print, so a program that fails adds nothing to the stream.
    if (!AssembleD3DShader(source, shader, error))
        return false;
    std::fprintf(out, "const uint8_t %s[] = {", name.c_str());
    for (size_t i = 0; i < shader.container.size(); ++i)
        std::fprintf(out, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", shader.container[i]);
    std::fprintf(out, "\n};\n");
    return true;
}

int WriteShaderSourceFile(int argc, char** argv, const std::function<bool(std::FILE*)>& write)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    // Written beside and renamed, so that a failed run leaves no half file.
    const std::string path = argv[1], temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }
    const bool written = write(out);
    // The close runs first, whatever write returned, so the stream is shut before the rename or
    // the remove; buffered data may also fail only here.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
