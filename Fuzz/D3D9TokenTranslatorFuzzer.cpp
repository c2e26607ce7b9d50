// Shader token streams from fuzzed bytes through the Direct3D 9 layer's
// translation to GLSL: the stream is read no further than its bytes, and a
// stream it accepts names its own end and a source with its entry point.
// Seeded with the assembler's streams of the assembly seeds, and cut forms
// of them.
// Built with VELKA_D3D9_TRANSLATOR_SEEDS it is instead the seed writer:
//   VelkaD3D9TokenTranslatorSeeds <dir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/D3D9/D3D9ShaderTranslator.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_D3D9_TRANSLATOR_SEEDS
#include "External/D3DX9/D3DX9.h"
#include "External/D3DX9/Fixtures/D3D9ShaderSamples.h"

static void WriteSeeds(SeedCorpus& corpus)
{
    for (const D3D9ShaderSample& seed : kD3D9ShaderSamples)
    {
        ID3DXBuffer* shader = nullptr;
        if (FAILED(D3DXAssembleShader(seed.text, UINT(std::strlen(seed.text)), nullptr, nullptr, 0, &shader, nullptr)))
        {
            corpus.Fail();
            continue;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(shader->GetBufferPointer());
        const std::vector<uint8_t> stream(bytes, bytes + shader->GetBufferSize());
        shader->Release();
        corpus.Write(seed.name, stream);
        corpus.Write(std::string(seed.name) + "_cut", std::vector<uint8_t>(stream.begin(), stream.begin() + stream.size() / 8 * 4));
    }
}

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {}, WriteSeeds);
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Whole tokens, in a block of exactly their size.
    std::vector<uint32_t> tokens(size / 4);
    if (tokens.empty())
        return 0;
    std::memcpy(tokens.data(), data, tokens.size() * 4);
    d3d9shader::TranslatedShader translated;
    std::string error;
    if (d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error))
    {
        if (translated.tokenCount == 0 || translated.tokenCount > tokens.size() || tokens[translated.tokenCount - 1] != 0x0000FFFFu ||
            translated.source.find("void main()") == std::string::npos)
            abort();
        if (!translated.pixel)
            d3d9shader::CompleteVertexSource(translated, &d3d9shader::DiffusePixelShader());
    }
    else if (error.empty())
        abort();
    return 0;
}
#endif
