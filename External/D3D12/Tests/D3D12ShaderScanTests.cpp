// The register scan of shader bytecode: what assembled programs declare, and
// damaged or foreign bytes refused with the scanner's result code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// Puts the counts in the order SRVs, CBVs, samplers, UAVs, which the expected vectors must follow.
// As vectors they compare in one step.
std::vector<uint32_t> Counts(const D3D12ShaderRegisterCounts& c) { return {c.srvs, c.cbvs, c.samplers, c.uavs}; }

// A source that does not assemble marks the test as failed with the assembler's message.
std::vector<uint8_t> Assemble(const std::string& source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    return shader.container;
}

// Opens the test sources; the declarations under test follow it, so it must end with a line break.
const char* const kPixelHeader = "ps_5_0\noutput SV_Target 0 TARGET float o0 xyzw\n";
} // namespace

// The count is the highest slot plus one, not the number of declarations: t5 alone gives 6, cb3
// gives 4 and u1 gives 2. The size in brackets, as in cb3[4], does not enter.
TEST(D3D12ShaderScan, DeclaredRegistersGiveTheHighestSlotPlusOnePerKind)
{
    struct Case
    {
        const char* name;
        std::string declarations;
        std::vector<uint32_t> counts; // SRVs, CBVs, samplers, UAVs
    };
    const Case cases[] = {
        {"nothing declared", "", {0, 0, 0, 0}},
        {"one of each in slot 0",
         "dcl_constantbuffer cb0[1], immediateIndexed\ndcl_sampler s0, mode_default\n"
         "dcl_resource_texture2d (float,float,float,float) t0\ndcl_uav_raw u1\n",
         {1, 1, 1, 2}},
        {"gaps count up to the highest slot",
         "dcl_constantbuffer cb3[4], immediateIndexed\ndcl_resource_texture2d (float,float,float,float) t5\n"
         "dcl_sampler s2, mode_comparison\n",
         {6, 4, 3, 0}},
        {"several of a kind",
         "dcl_constantbuffer cb0[2], immediateIndexed\ndcl_constantbuffer cb1[2], immediateIndexed\n"
         "dcl_resource_texture2d (float,float,float,float) t0\ndcl_resource_texture2d (float,float,float,float) t1\n"
         "dcl_resource_structured t2, 16\n",
         {3, 2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> container =
            Assemble(std::string(kPixelHeader) + c.declarations + "dcl_output o0.xyzw\nmov o0.xyzw, l(1.0, 0.0, 0.0, 1.0)\nret\n");
        ASSERT_FALSE(container.empty());
        D3D12ShaderRegisterCounts counts;
        EXPECT_EQ(D3D12LayerScanShaderRegisters(container.data(), container.size(), counts), 0);
        EXPECT_EQ(Counts(counts), c.counts);
    }
}

TEST(D3D12ShaderScan, BytesTheScannerRefusesAnswerItsResultCodeAndNoCounts)
{
    const std::vector<uint8_t> good =
        Assemble(std::string(kPixelHeader) + "dcl_constantbuffer cb0[1], immediateIndexed\ndcl_output o0.xyzw\n"
                                             "mov o0.xyzw, cb0[0].xyzw\nret\n");
    // Makes sure the bytes changed at 32 and 33 and the first 20 bytes copied below exist.
    ASSERT_GT(good.size(), 40u);
    std::vector<uint8_t> badMagic = good;
    // A container begins with the letters DXBC.
    badMagic[0] = 'X';
    std::vector<uint8_t> chunkBeyondEnd = good;
    // The first chunk offset (after the 32-byte header) pointing past the end.
    chunkBeyondEnd[32] = 0xF0;
    // The offset is little-endian, so these two bytes make it at least 0xFFF0 = 65520, far beyond
    // this small container.
    chunkBeyondEnd[33] = 0xFF;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"foreign bytes", std::vector<uint8_t>(64, 0x5A)},
        {"wrong magic", badMagic},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"a chunk offset beyond the end", chunkBeyondEnd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3D12ShaderRegisterCounts counts;
        // Set beforehand so that a refusal which leaves the caller's old counts in place is
        // noticed.
        counts.cbvs = 7;
        EXPECT_LT(D3D12LayerScanShaderRegisters(c.bytes.data(), c.bytes.size(), counts), 0);
        EXPECT_EQ(Counts(counts), (std::vector<uint32_t>{0, 0, 0, 0}));
    }
    D3D12ShaderRegisterCounts counts;
    // No bytes at all must also be refused, without reading through the null pointer.
    EXPECT_LT(D3D12LayerScanShaderRegisters(nullptr, 0, counts), 0);
}
