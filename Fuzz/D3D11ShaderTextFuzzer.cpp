// Direct3D 11 sub-program texts from fuzzed bytes: the decoder at both
// feature-level groups with and without partial-precision stripping (held
// without slack past its NUL; the output never more than half the text),
// the stripping again on what was decoded (the bytes outside the "Aon9"
// chunk and the checksum unchanged, the size kept), and input-signature
// interning (equal bytes give one record, holding the signature chunk
// byte for byte). Seeded with the encoder's texts of assembled programs,
// their level-9 forms, cut and odd ones, and containers with "Aon9" chunks
// whose start offset and tokens point past the chunk.
// Built with VELKA_D3D11_SHADER_TEXT_SEEDS it is instead the seed writer:
//   VelkaD3D11ShaderTextSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

#ifdef VELKA_D3D11_SHADER_TEXT_SEEDS
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// The program's chunks with an "Aon9" chunk of the words appended.
std::vector<uint8_t> WithAon9(const std::vector<uint8_t>& container, const std::vector<uint32_t>& words)
{
    std::vector<const DXBCChunkHeader*> chunks;
    uint32_t count = 0;
    std::memcpy(&count, container.data() + 28, 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = 0;
        std::memcpy(&offset, container.data() + 32 + 4 * i, 4);
        chunks.push_back(reinterpret_cast<const DXBCChunkHeader*>(container.data() + offset));
    }
    std::vector<uint32_t> aon9(2 + words.size());
    aon9[0] = MakeDXBCFourCC('A', 'o', 'n', '9');
    aon9[1] = uint32_t(words.size() * 4);
    std::memcpy(aon9.data() + 2, words.data(), words.size() * 4);
    chunks.push_back(reinterpret_cast<const DXBCChunkHeader*>(aon9.data()));
    dynamic_array<uint8_t> out;
    BuildDXBCContainerIntoArray(chunks.data(), uint32_t(chunks.size()), out);
    return std::vector<uint8_t>(out.begin(), out.end());
}
} // namespace

static void WriteSeeds(SeedCorpus& corpus)
{
    const struct
    {
        const char* name;
        const char* source;
    } programs[] = {
        {"vertex", "vs_4_0\ninput POSITION 0 NONE float v0 xyzw\ninput NORMAL 0 NONE float v1 xyz\n"
                   "output SV_Position 0 POSITION float o0 xyzw\ndcl_constantbuffer cb0[4], immediateIndexed\n"
                   "dcl_input v0.xyzw\ndcl_input v1.xyz\ndcl_output_siv o0.xyzw, position\ndcl_temps 1\n"
                   "mul r0.xyzw, v0.yyyy, cb0[1].xyzw\nmad o0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\nret\n"},
        {"pixel", "ps_4_0\ninput TEXCOORD 0 NONE float v0 xy\noutput SV_Target 0 TARGET float o0 xyzw\n"
                  "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
                  "dcl_input_ps linear v0.xy\ndcl_output o0.xyzw\nsample o0.xyzw, v0.xyxx, t0.xyzw, s0\nret\n"},
    };
    // An instruction token: opcode, then operand tokens counted in bits 24-27.
    auto instruction = [](uint32_t opcode, uint32_t length) { return opcode | (length << 24); };
    const uint32_t bit21 = 1u << 21;
    for (const auto& program : programs)
    {
        AssembledD3DShader assembled;
        std::string error;
        if (!AssembleD3DShader(program.source, assembled, error))
        {
            fprintf(stderr, "%s: %s\n", program.name, error.c_str());
            corpus.Fail();
            return;
        }
        const std::string name = program.name;
        const std::string text = EncodeD3DShaderText(assembled);
        const std::string tail = text.substr(text.find(' '));
        corpus.Write(name, text);
        corpus.Write(name + "_odd", text.substr(0, text.size() - 1));
        corpus.Write(name + "_cut", text.substr(0, text.size() / 2));
        corpus.Write(name + "_dx11", std::string(1, assembled.stageLetter) + "s_dx11" + tail);
        const std::vector<uint8_t>& c = assembled.container;
        const struct
        {
            const char* suffix;
            std::vector<uint32_t> words;
        } aon9[] = {
            // Header words, the walk's start (offset from data + 4) in word 3.
            {"_aon9", {0, 0, 0, 12, instruction(31, 2), bit21, bit21, instruction(5, 2), bit21, bit21}},
            {"_aon9_start_past_end", {0, 0, 0, 4000, instruction(5, 2), bit21}},
            {"_aon9_token_past_end", {0, 0, 0, 12, instruction(5, 15), bit21}},
            {"_aon9_short", {0, 0, 0}},
        };
        for (const auto& a : aon9)
        {
            const std::vector<uint8_t> withAon9 = WithAon9(c, a.words);
            corpus.Write(name + a.suffix + "_level_9_3",
                         EncodeD3DShaderText(assembled.stageLetter, "s_4_0_level_9_3", assembled.counts, withAon9.data(), withAon9.size()));
            corpus.Write(name + a.suffix + "_level_9_1",
                         EncodeD3DShaderText(assembled.stageLetter, "s_4_0_level_9_1", assembled.counts, withAon9.data(), withAon9.size()));
        }
    }
}

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {}, WriteSeeds);
}
#else
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No slack past the NUL: a read beyond the text is a read beyond the block.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const size_t length = strlen(text.data());

    dynamic_array<uint8_t> plain;
    dynamic_array<uint8_t> stripped;
    for (bool level10 : {false, true})
    {
        const int kind = DecodeD3DShaderText(text.data(), level10, false, plain);
        const int strippedKind = DecodeD3DShaderText(text.data(), level10, true, stripped);
        if ((kind != 0 && kind != 2 && kind != 4 && kind != 6) || kind != strippedKind || plain.size() > length / 2 ||
            stripped.size() != plain.size())
            abort();
        // Kinds from 4 up are never stripped.
        if (kind >= 4 && (plain.size() != 0 && memcmp(plain.data(), stripped.data(), plain.size()) != 0))
            abort();
        // Stripping what was stripped changes nothing more.
        dynamic_array<uint8_t> again;
        again.assign(stripped.begin(), stripped.end());
        if (kind < 4 && RemovePartialPrecision(again))
            abort();
    }

    const D3D11InputSignature* first = InternD3D11InputSignature(plain.data(), plain.size());
    const D3D11InputSignature* second = InternD3D11InputSignature(plain.data(), plain.size());
    if (first != second)
        abort();
    if (first != nullptr)
    {
        const DXBCChunkHeader* chunk = FindDXBCChunk(plain.data(), plain.size(), MakeDXBCFourCC('I', 'S', 'G', 'N'));
        if (chunk == nullptr)
            chunk = FindDXBCChunk(plain.data(), plain.size(), MakeDXBCFourCC('I', 'S', 'G', '1'));
        const DXBCChunkHeader* kept = FindDXBCChunk(first->container.data(), first->container.size(), chunk->fourCC);
        if (kept == nullptr || kept->size != chunk->size || memcmp(kept + 1, chunk + 1, chunk->size) != 0)
            abort();
    }
    // The interned set lives for the run; keep it from growing with the corpus.
    if (GetD3D11InputSignatureCount() > 4096)
        ReleaseD3D11InputSignatures();
    return 0;
}
#endif
