// Shader-model 2 and 3 assembly text from fuzzed bytes through the D3DX9
// assembler, with and without validation: it answers with a shader or an
// error buffer, never both, and a shader it writes starts with a version
// token and ends with the end token. Seeded with programs of both models
// covering declarations, definitions, modifiers, relative addressing,
// predication and flow control, and cut forms of them.
// Built with VELKA_D3D9_ASSEMBLER_SEEDS it is instead the seed writer:
//   VelkaD3D9AssemblerSeeds <dir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "External/D3DX9/D3DX9.h"
#include "External/D3DX9/Fixtures/D3D9ShaderSamples.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_D3D9_ASSEMBLER_SEEDS
static void WriteSeeds(SeedCorpus& corpus)
{
    for (const D3D9ShaderSample& seed : kD3D9ShaderSamples)
    {
        const std::string text = seed.text;
        corpus.Write(seed.name, text);
        corpus.Write(std::string(seed.name) + "_cut", text.substr(0, text.size() / 2));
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
    // The first byte picks validation; the text after it is not NUL-ended.
    if (size == 0)
        return 0;
    const DWORD flags = (data[0] & 1) ? D3DXSHADER_SKIPVALIDATION : 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text, UINT(size - 1), nullptr, nullptr, flags, &shader, &errors);
    if (SUCCEEDED(hr))
    {
        if (shader == nullptr || errors != nullptr || shader->GetBufferSize() < 8)
            abort();
        const uint32_t* tokens = static_cast<const uint32_t*>(shader->GetBufferPointer());
        const size_t count = shader->GetBufferSize() / 4;
        if ((tokens[0] & 0xFFFE0000u) != 0xFFFE0000u || tokens[count - 1] != 0x0000FFFFu)
            abort();
        shader->Release();
    }
    else
    {
        if (shader != nullptr || errors == nullptr)
            abort();
        const char* message = static_cast<const char*>(errors->GetBufferPointer());
        if (errors->GetBufferSize() == 0 || message[errors->GetBufferSize() - 1] != 0 || message[0] != '(')
            abort();
        errors->Release();
    }
    return 0;
}
#endif
