// Shader bytecode containers and Direct3D sub-program texts from fuzzed
// bytes: the chunk lookup for every tag the offset table reaches (each
// chunk found must lie inside the input and carry its tag), both device
// decoders on the input as text (held without slack past its NUL, so a
// read past it is caught; the output never more than half the text), and
// the partial-precision stripping on the input as a container (the size
// kept, the bytes outside the "Aon9" chunk's data untouched but for the
// checksum, which is valid whenever a flag was cleared). Seeded with
// built and assembled containers and their texts.
// Built with VELKA_DXBC_CONTAINER_SEEDS it is instead the seed writer:
//   VelkaDxbcContainerSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

#ifdef VELKA_DXBC_CONTAINER_SEEDS
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
std::vector<uint32_t> Chunk(uint32_t fourCC, const std::vector<uint32_t>& words)
{
    std::vector<uint32_t> chunk = {fourCC, uint32_t(words.size() * 4)};
    chunk.insert(chunk.end(), words.begin(), words.end());
    return chunk;
}

std::vector<uint8_t> Container(const std::vector<std::vector<uint32_t>>& chunks)
{
    std::vector<const DXBCChunkHeader*> headers;
    for (const std::vector<uint32_t>& chunk : chunks)
        headers.push_back(reinterpret_cast<const DXBCChunkHeader*>(chunk.data()));
    dynamic_array<uint8_t> out;
    BuildDXBCContainerIntoArray(headers.data(), uint32_t(headers.size()), out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

std::string Letters(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
    {
        text += char('a' + (b >> 4));
        text += char('a' + (b & 15));
    }
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    constexpr uint32_t kBit = 1u << 21;
    const auto instruction = [](uint32_t opcode, uint32_t length) { return opcode | length << 24; };
    // An input signature of one element, an empty output signature, a
    // program of a version token, a length token and "ret".
    const std::vector<uint32_t> isgn =
        Chunk(MakeDXBCFourCC('I', 'S', 'G', 'N'), {1, 8, 0x20, 0, 0, 3, 0, 0x0F0F, 0x49534F50, 0x4E4F4954, 0});
    const std::vector<uint32_t> osgn = Chunk(MakeDXBCFourCC('O', 'S', 'G', 'N'), {0, 8});
    const std::vector<uint32_t> shdr = Chunk(MakeDXBCFourCC('S', 'H', 'D', 'R'), {0x00010040, 3, 0x0100003E});
    const std::vector<uint32_t> aon9 =
        Chunk(MakeDXBCFourCC('A', 'o', 'n', '9'), {0, 0, 0, 12, instruction(31, 2), kBit | 1, kBit | 2, instruction(1, 3), kBit | 3, kBit,
                                                   kBit, instruction(26, 2), kBit, kBit, instruction(2, 1), kBit});
    const std::vector<uint8_t> shader = Container({isgn, osgn, shdr});
    const std::vector<uint8_t> level9 = Container({aon9, isgn, shdr});
    D3DBindingCounts counts;
    counts.srvs = 1;
    counts.cbvs = 2;
    counts.samplers = 1;
    bool ok = true;
    ok &= WriteSeedFile(argv[1], "shader", shader);
    ok &= WriteSeedFile(argv[1], "level9", level9);
    ok &= WriteSeedFile(argv[1], "empty_container", Container({}));
    ok &= WriteSeedFile(argv[1], "text_vs_4_0", EncodeD3DShaderText('v', "s_4_0", counts, shader.data(), shader.size()));
    ok &= WriteSeedFile(argv[1], "text_ps_5_0", EncodeD3DShaderText('p', "s_5_0", D3DBindingCounts(), level9.data(), level9.size()));
    ok &= WriteSeedFile(argv[1], "text_level_9_1", "vs_4_0_level_9_1 " + Letters(level9));
    ok &= WriteSeedFile(argv[1], "text_dx11", "ps_dx11\n" + Letters(shader));
    // Programs of the fixtures' assembler, as containers and as texts.
    const struct
    {
        const char* name;
        const char* source;
    } programs[] = {
        {"vertex", "vs_4_0\ninput POSITION 0 NONE float v0 xyzw\noutput SV_Position 0 POSITION float o0 xyzw\n"
                   "dcl_constantbuffer cb0[4], immediateIndexed\ndcl_input v0.xyzw\ndcl_output_siv o0.xyzw, position\n"
                   "dcl_temps 1\nmul r0.xyzw, v0.yyyy, cb0[1].xyzw\nmad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
                   "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\nmad o0.xyzw, cb0[3].xyzw, v0.wwww, r0.xyzw\nret\n"},
        {"pixel", "ps_5_0\ninput TEXCOORD 0 NONE float v0 xy\noutput SV_Target 0 TARGET float o0 xyzw\n"
                  "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
                  "dcl_input_ps linear v0.xy\ndcl_output o0.xyzw\nsample o0.xyzw, v0.xyxx, t0.xyzw, s0\nret\n"},
    };
    for (const auto& program : programs)
    {
        AssembledD3DShader assembled;
        std::string error;
        if (!AssembleD3DShader(program.source, assembled, error))
        {
            fprintf(stderr, "%s: %s\n", program.name, error.c_str());
            return 1;
        }
        ok &= WriteSeedFile(argv[1], std::string("assembled_") + program.name, assembled.container);
        ok &= WriteSeedFile(argv[1], std::string("assembled_text_") + program.name, EncodeD3DShaderText(assembled));
    }
    return ok ? 0 : 1;
}
#else
namespace
{
void CheckChunk(const uint8_t* data, size_t size, uint32_t fourCC)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(data, size, fourCC);
    if (chunk == nullptr)
        return;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(chunk);
    if (at < data || size_t(at - data) > size - sizeof(DXBCChunkHeader) || chunk->fourCC != fourCC ||
        chunk->size > size - size_t(at - data) - sizeof(DXBCChunkHeader))
        abort();
    // Every data byte of a chunk found is inside the input.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < chunk->size; ++i)
        sum = uint8_t(sum + at[sizeof(DXBCChunkHeader) + i]);
    (void)sum;
}

void CheckContainer(const uint8_t* data, size_t size)
{
    CheckChunk(data, size, MakeDXBCFourCC('S', 'H', 'D', 'R'));
    CheckChunk(data, size, MakeDXBCFourCC('A', 'o', 'n', '9'));
    if (size < kDXBCHeaderSize)
        return;
    uint32_t count;
    memcpy(&count, data + 28, 4);
    for (size_t i = 0; i < count && kDXBCHeaderSize + 4 * i + 4 <= size; ++i)
    {
        uint32_t offset;
        memcpy(&offset, data + kDXBCHeaderSize + 4 * i, 4);
        if (offset <= size && size - offset >= 4)
        {
            uint32_t fourCC;
            memcpy(&fourCC, data + offset, 4);
            CheckChunk(data, size, fourCC);
        }
    }
}

void CheckTexts(const uint8_t* data, size_t size)
{
    // No slack past the NUL: a read beyond the text is a read beyond the block.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const size_t length = strlen(text.data());
    dynamic_array<uint8_t> bytes;
    for (bool level10 : {false, true})
        for (bool strip : {false, true})
        {
            const int kind = DecodeD3DShaderText(text.data(), level10, strip, bytes);
            if ((kind != 0 && kind != 2 && kind != 4 && kind != 6) || bytes.size() > length / 2)
                abort();
        }
    int kind = -1;
    D3DBindingCounts counts;
    const bool decoded = DecodeD3D12ShaderText(text.data(), kind, bytes, counts);
    if (bytes.size() > length / 2 || (kind != 0 && kind != 2 && kind != 4 && kind != 6))
        abort();
    if (!decoded && (!bytes.empty() || counts.srvs != 0 || counts.cbvs != 0 || counts.samplers != 0 || counts.uavs != 0))
        abort();
}

void CheckStripping(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> container;
    container.assign(data, data + size);
    const DXBCChunkHeader* chunk = FindDXBCChunk(container.data(), container.size(), MakeDXBCFourCC('A', 'o', 'n', '9'));
    const size_t begin =
        chunk == nullptr ? 0 : size_t(reinterpret_cast<const uint8_t*>(chunk) - container.data()) + sizeof(DXBCChunkHeader);
    const size_t end = chunk == nullptr ? 0 : begin + chunk->size;
    const bool cleared = RemovePartialPrecision(container);
    if (container.size() != size || (cleared && chunk == nullptr))
        abort();
    for (size_t i = 0; i < size; ++i)
    {
        const bool checksum = cleared && i >= kDXBCChecksumOffset && i < kDXBCChecksumOffset + kDXBCChecksumSize;
        if (!checksum && (i < begin || i >= end) && container[i] != data[i])
            abort();
    }
    if (cleared)
    {
        uint8_t expected[16];
        ComputeDXBCChecksum(container.data() + kDXBCChecksummedOffset, size - kDXBCChecksummedOffset, expected);
        if (memcmp(expected, container.data() + kDXBCChecksumOffset, 16) != 0)
            abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckContainer(data, size);
    CheckTexts(data, size);
    CheckStripping(data, size);
    return 0;
}
#endif
