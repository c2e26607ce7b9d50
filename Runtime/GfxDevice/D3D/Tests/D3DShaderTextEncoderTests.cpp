// The fixture writer's sub-program texts read back by both device decoders:
// seeded random containers for every stage and profile, and every count
// value in every position.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// Builds a container with sound framing and meaningless contents: tags may repeat and the chunk
// data is random words. It draws only from the caller's generator, so a fixed seed gives the same
// containers on every run.
std::vector<uint8_t> RandomContainer(std::mt19937& random)
{
    const uint32_t tags[] = {MakeDXBCFourCC('I', 'S', 'G', 'N'), MakeDXBCFourCC('O', 'S', 'G', 'N'), MakeDXBCFourCC('S', 'H', 'E', 'X'),
                             MakeDXBCFourCC('S', 'T', 'A', 'T')};
    std::vector<std::vector<uint32_t>> chunks(random() % 5);
    std::vector<const DXBCChunkHeader*> headers;
    for (std::vector<uint32_t>& chunk : chunks)
    {
        const uint32_t words = random() % 150;
        chunk.push_back(tags[random() % 4]);
        // The size field counts the data bytes alone, without the tag and size words: 3 words give
        // 12.
        chunk.push_back(words * 4);
        for (uint32_t i = 0; i < words; ++i)
            chunk.push_back(uint32_t(random()));
        // The pointer is taken after the last push_back of this chunk. Taken earlier, it would
        // dangle once the vector grew.
        headers.push_back(reinterpret_cast<const DXBCChunkHeader*>(chunk.data()));
    }
    dynamic_array<uint8_t> out;
    BuildDXBCContainerIntoArray(headers.data(), uint32_t(headers.size()), out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The four counts in the order in which the text stores them, so one comparison covers and prints
// them all.
std::vector<int> CountList(const D3DBindingCounts& c) { return {c.srvs, c.cbvs, c.samplers, c.uavs}; }
} // namespace

TEST(D3DShaderTextEncoder, WritesTheStageProfileRootHeaderAndLetterPairs)
{
    D3DBindingCounts counts;
    counts.srvs = 3;
    counts.cbvs = 2;
    counts.samplers = 1;
    counts.uavs = 0x4F;
    const uint8_t bytes[] = {0x44, 0x58, 0x00, 0xFF};
    // A byte is its high nibble and then its low nibble, counted from 'a': 3, 2, 1 and 0x4F give
    // "ad", "ac", "ab" and "ep", and 0x58 gives "fi".
    EXPECT_EQ(EncodeD3DShaderText('p', "s_5_0", counts, bytes, sizeof(bytes)), "ps_5_0 root12:adacabep eefiaapp");
    // With no bytes the text still ends in the separator after the counts; a null pointer goes
    // with size 0.
    EXPECT_EQ(EncodeD3DShaderText('c', "s_4_0", D3DBindingCounts(), nullptr, 0), "cs_4_0 root12:aaaaaaaa ");
}

TEST(D3DShaderTextEncoder, RandomContainersComeBackExactlyThroughBothDecoders)
{
    std::mt19937 random(0xD3Du);
    for (int round = 0; round < 60; ++round)
        for (const char* profile : {"s_4_0", "s_5_0"})
            for (char stage : {'v', 'p', 'g', 'h', 'd', 'c'})
            {
                const std::vector<uint8_t> container = RandomContainer(random);
                D3DBindingCounts counts;
                counts.srvs = uint8_t(random());
                counts.cbvs = uint8_t(random());
                counts.samplers = uint8_t(random());
                counts.uavs = uint8_t(random());
                const std::string text = EncodeD3DShaderText(stage, profile, counts, container.data(), container.size());
                // 24 characters reach one letter into the data: 6 for the profile, a space, 7 for
                // "root12:", 8 count letters, a space. A failure then names profile and counts
                // without the whole container.
                SCOPED_TRACE(text.substr(0, 24));
                // Index 2 is the model digit, since the profile here has no stage letter.
                const int expectedKind = profile[2] == '5' ? kD3DProfileModel5 : kD3DProfileModel4;

                int kind = -1;
                dynamic_array<uint8_t> bytes;
                D3DBindingCounts decoded;
                ASSERT_TRUE(DecodeD3D12ShaderText(text.c_str(), kind, bytes, decoded));
                EXPECT_EQ(kind, expectedKind);
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), container);
                EXPECT_EQ(CountList(decoded), CountList(counts));

                dynamic_array<uint8_t> bytes11;
                // Stripping is requested, yet the bytes must be unchanged: it applies to the
                // level-9 kinds, and these are models 4 and 5. The counts header must be skipped
                // as well.
                EXPECT_EQ(DecodeD3DShaderText(text.c_str(), true, true, bytes11), expectedKind);
                EXPECT_EQ(std::vector<uint8_t>(bytes11.begin(), bytes11.end()), container);
            }
}

TEST(D3DShaderTextEncoder, EveryCountValueComesBackInEveryPosition)
{
    // The decoders take the data as plain bytes, so four of them without a real container are
    // enough here.
    const uint8_t container[] = {'D', 'X', 'B', 'C'};
    for (int v = 0; v < 256; ++v)
    {
        // Each position runs through all 256 values, in a different order.
        D3DBindingCounts counts;
        counts.srvs = uint8_t(v);
        counts.cbvs = uint8_t(255 - v);
        counts.samplers = uint8_t(v ^ 0x5A);
        // 7 is odd, so v * 7 modulo 256 hits each value once; v = 37 gives 259, stored as 3.
        counts.uavs = uint8_t(v * 7);
        const std::string text = EncodeD3DShaderText('v', "s_5_0", counts, container, sizeof(container));
        int kind = -1;
        dynamic_array<uint8_t> bytes;
        D3DBindingCounts decoded;
        ASSERT_TRUE(DecodeD3D12ShaderText(text.c_str(), kind, bytes, decoded)) << v;
        EXPECT_EQ(CountList(decoded), CountList(counts)) << v;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(container, container + 4)) << v;
    }
}

TEST(D3DShaderTextEncoder, AnAssembledProgramComesBackWithItsProfileAndCounts)
{
    const char* source = "ps_5_0\n"
                         "input SV_Position 0 POSITION float v0 xyzw\n"
                         "input TEXCOORD 0 NONE float v1 xy\n"
                         "output SV_Target 0 TARGET float o0 xyzw\n"
                         "dcl_constantbuffer cb0[1], immediateIndexed\n"
                         "dcl_sampler s0, mode_default\n"
                         "dcl_resource_texture2d (float,float,float,float) t1\n"
                         "dcl_input_ps linear v1.xy\n"
                         "dcl_output o0.xyzw\n"
                         "dcl_temps 1\n"
                         "sample r0.xyzw, v1.xyxx, t1.xyzw, s0\n"
                         "mul o0.xyzw, r0.xyzw, cb0[0].xyzw\n"
                         "ret\n";
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    const std::string text = EncodeD3DShaderText(shader);
    // t1 alone makes 2 resources, because a count is the highest slot plus one; cb0 and s0 make 1
    // each. The 23 characters end at the separator before the data.
    EXPECT_EQ(text.substr(0, 23), "ps_5_0 root12:acabab" + std::string("aa "));

    int kind = -1;
    dynamic_array<uint8_t> bytes;
    D3DBindingCounts counts;
    ASSERT_TRUE(DecodeD3D12ShaderText(text.c_str(), kind, bytes, counts));
    EXPECT_EQ(kind, kD3DProfileModel5);
    EXPECT_EQ(CountList(counts), (std::vector<int>{2, 1, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), shader.container);
    EXPECT_NE(FindDXBCChunk(bytes.data(), bytes.size(), MakeDXBCFourCC('S', 'H', 'E', 'X')), nullptr);
}
