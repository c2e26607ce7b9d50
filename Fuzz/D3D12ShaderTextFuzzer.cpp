// Direct3D 12 sub-program texts from fuzzed bytes: the decoder (held without
// slack past its NUL, so a read past it is caught; the output never more
// than half the text; nothing decoded and zero counts when it fails) and
// program creation on the decoded bytecode, which scans its registers
// (counts never below the header's, the code record matching the program)
// and checks the binding tier. Seeded with the encoder's texts of assembled
// programs, cut and re-headed.
// Built with VELKA_D3D12_SHADER_TEXT_SEEDS it is instead the seed writer:
//   VelkaD3D12ShaderTextSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"

#ifdef VELKA_D3D12_SHADER_TEXT_SEEDS
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

static void WriteSeeds(SeedCorpus& corpus)
{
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
                  "dcl_constantbuffer cb1[1], immediateIndexed\ndcl_sampler s0, mode_default\n"
                  "dcl_resource_texture2d (float,float,float,float) t0\ndcl_resource_texture2d (float,float,float,float) t2\n"
                  "dcl_uav_raw u1\ndcl_input_ps linear v0.xy\ndcl_output o0.xyzw\ndcl_temps 1\n"
                  "sample r0.xyzw, v0.xyxx, t0.xyzw, s0\nmul o0.xyzw, r0.xyzw, cb1[0].xyzw\nret\n"},
    };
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
        const std::vector<uint8_t>& c = assembled.container;
        corpus.Write(name, text);
        // A header that gives fewer slots than the program declares.
        corpus.Write(name + "_short_header",
                     EncodeD3DShaderText(assembled.stageLetter, assembled.profile, D3DBindingCounts(), c.data(), c.size()));
        D3DBindingCounts most;
        most.srvs = most.cbvs = most.samplers = most.uavs = 255;
        corpus.Write(name + "_counts_255", EncodeD3DShaderText(assembled.stageLetter, assembled.profile, most, c.data(), c.size()));
        // An odd length: the last letter has no partner.
        corpus.Write(name + "_odd", text.substr(0, text.size() - 1));
        corpus.Write(name + "_cut", text.substr(0, text.size() / 2));
        // Without the header, and on the level-9 profiles.
        corpus.Write(name + "_no_header", text.substr(0, 7) + text.substr(24));
        corpus.Write(name + "_level_9_3", std::string(1, assembled.stageLetter) + "s_4_0_level_9_3" + text.substr(6));
    }
}

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {}, WriteSeeds);
}
#else
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Shaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No slack past the NUL: a read beyond the text is a read beyond the block.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const size_t length = strlen(text.data());

    int kind = -1;
    dynamic_array<uint8_t> bytes;
    D3DBindingCounts counts;
    const bool decoded = DecodeD3D12ShaderText(text.data(), kind, bytes, counts);
    if (bytes.size() > length / 2 || (kind != 0 && kind != 2 && kind != 4 && kind != 6))
        abort();
    if (!decoded && (!bytes.empty() || counts.srvs != 0 || counts.cbvs != 0 || counts.samplers != 0 || counts.uavs != 0))
        abort();

    const ShaderType stage = static_cast<ShaderType>(kShaderVertex + (size % 5));
    GpuProgramD3D12* program = CreateGpuProgramD3D12(stage, text.data(), 1 + int(size % 3));
    const D3DBindingCounts& got = program->GetCounts();
    const D3D12ProgramCode& code = program->GetCode();
    if (program->GetStage() != stage || program->GetProfileKind() != kind || program->GetBytecode().size() != bytes.size() ||
        (bytes.size() != 0 && memcmp(program->GetBytecode().data(), bytes.data(), bytes.size()) != 0))
        abort();
    if (got.srvs < counts.srvs || got.cbvs < counts.cbvs || got.samplers < counts.samplers || got.uavs < counts.uavs)
        abort();
    if (decoded && (code.bytecode.BytecodeLength != bytes.size() || code.srvCount != got.srvs || code.cbvCount != got.cbvs ||
                    code.samplerCount != got.samplers || code.uavCount != got.uavs))
        abort();
    VELKA_DELETE(program, kMemGfxDevice);
    return 0;
}
#endif
