// The Direct3D programs of the built-in and demo shaders: each text
// assembles, its binding counts agree with the bindings its sub-program
// declares, and its sub-program text decodes back to the container; the
// internal blit containers made at build time carry a valid checksum and
// the signature elements the device's input layout and blit draw name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/Blit/D3DBlitShaders.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/Vkd3dShaderCompile.h"

namespace
{
// The stored checksum is bytes 4 to 19, after the four-byte "DXBC" tag, and covers the bytes from
// 20 to the end. Sizes under 32 are turned away first, so size - 20 cannot wrap around.
bool ChecksumHolds(const uint8_t* bytes, size_t size)
{
    if (size < 32)
        return false;
    uint8_t sum[16];
    ComputeDXBCChecksum(bytes + 20, size - 20, sum);
    return std::memcmp(sum, bytes + 4, 16) == 0;
}

// Copies the four bytes because a byte pointer into a container need not be aligned for a
// uint32_t; the value is in the host's byte order.
uint32_t Word(const uint8_t* at)
{
    uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
}

// "NAME index register" of each element of a signature chunk.
std::vector<std::string> SignatureElements(const uint8_t* container, size_t size, uint32_t fourCC)
{
    std::vector<std::string> out;
    const DXBCChunkHeader* chunk = FindDXBCChunk(container, size, fourCC);
    // A signature's data opens with eight bytes, the first word of them the element count, so a
    // shorter chunk has no list to read and gives an empty result.
    if (chunk == nullptr || chunk->size < 8)
        return out;
    // Steps over the chunk header. Name offsets count from this point, not from the start of the
    // container.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(chunk + 1);
    const uint32_t count = Word(data);
    // Elements are 24 bytes and start at byte 8. The stored count is not enough on its own: with a
    // chunk size of 56, elements 0 and 1 end at 32 and 56 and are read, while a third would end at
    // 80 and stops the loop.
    for (uint32_t i = 0; i < count && 8 + 24 * (i + 1) <= chunk->size; ++i)
    {
        const uint8_t* element = data + 8 + 24 * i;
        const uint32_t name = Word(element);
        // A name offset outside the chunk ends the list; the elements gathered before it are still
        // returned.
        if (name >= chunk->size)
            break;
        const char* text = reinterpret_cast<const char*>(data + name);
        // strnlen keeps an unterminated name within the chunk. Word 4 is the semantic index and
        // word 16 the register, so texture coordinate 0 in register 1 reads "TEXCOORD 0 1".
        out.push_back(std::string(text, strnlen(text, chunk->size - name)) + " " + std::to_string(Word(element + 4)) + " " +
                      std::to_string(Word(element + 16)));
    }
    return out;
}

const uint32_t kInputSignature = MakeDXBCFourCC('I', 'S', 'G', 'N');
const uint32_t kOutputSignature = MakeDXBCFourCC('O', 'S', 'G', 'N');
} // namespace

TEST(BuiltinD3DShaders, EveryProgramAssemblesWithTheBindingsItsSubProgramDeclares)
{
    const std::vector<NamedD3DProgram> programs = AllBuiltinD3DPrograms();
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(programs.empty());
    for (const NamedD3DProgram& p : programs)
    {
        AssembledD3DShader shader;
        std::string error;
        // Fatal, as the checks below need a filled container, and a failed assembly leaves the
        // shader at its defaults.
        ASSERT_TRUE(AssembleD3DShader(p.program.assembly, shader, error)) << p.name << ": " << error << "\n" << p.program.assembly;
        EXPECT_TRUE(ChecksumHolds(shader.container.data(), shader.container.size())) << p.name;
        // One buffer when the program reads values; a texture and its
        // sampler share a slot.
        EXPECT_EQ(shader.counts.cbvs, p.program.GlobalsSize() > 0 ? 1 : 0) << p.name;
        EXPECT_EQ(shader.counts.srvs, p.program.TextureCount()) << p.name;
        EXPECT_EQ(shader.counts.samplers, p.program.TextureCount()) << p.name;
        EXPECT_EQ(shader.counts.uavs, 0) << p.name;
        // The assembly text has to open with its profile, since its first character is taken as
        // the stage: 'v' for "vs_4_0", 'p' for "ps_4_0".
        EXPECT_EQ(shader.stageLetter, p.program.assembly[0]) << p.name;
        // A second opinion from outside the engine: the checksum above is computed by the engine's
        // own code, whereas here a separate parser has to accept the whole container.
        const Vkd3dCompileResult compiled = CompileDXBCWithVkd3d(shader.container.data(), shader.container.size());
        EXPECT_EQ(compiled.result, 0) << p.name << ": " << compiled.messages;
        EXPECT_GT(compiled.spirvSize, 0u) << p.name;
    }
}

// Every program has its "d3d9" form, of its own stage: one left out is a
// shader that draws nothing on Direct3D 9 (as the terrain's billboards did).
TEST(BuiltinD3DShaders, EveryProgramHasAShaderModel3FormOfItsStage)
{
    for (const NamedD3DProgram& p : AllBuiltinD3DPrograms())
    {
        ASSERT_FALSE(p.program.sm3.empty()) << p.name;
        // Anything that is not a vertex program is expected to be a pixel program, so a program of
        // another stage added to the list would fail here.
        EXPECT_EQ(p.program.sm3.substr(0, 6), std::string(p.program.assembly[0] == 'v' ? "vs_3_0" : "ps_3_0")) << p.name;
    }
}

TEST(BuiltinD3DShaders, SubProgramTextsDecodeToTheAssembledContainer)
{
    const D3DProgramText program = D3DLitForwardPixelProgram(true);
    const std::string text = D3D11SubProgramText(program, "Keywords { \"SHADOWS_SCREEN\" } ");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix; the encoded program after "root12:" is left out of the comparison.
    EXPECT_EQ(
        text.rfind("SubProgram \"d3d11 \" { Keywords { \"SHADOWS_SCREEN\" } ConstBuffer \"$Globals\" 64 Vector 0 [_WorldSpaceLightPos0] "
                   "Vector 16 [_LightColor0] Vector 32 [velka_AmbientSky] Vector 48 [_ScreenParams] BindCB \"$Globals\" 0 "
                   "SetTexture 0 [_MainTex] 2D 0 SetTexture 1 [_ShadowMapTexture] 2D 1 \"ps_4_0 root12:",
                   0),
        0u)
        << text;
    // Cuts out what stands between the program's quotes: open is the quote before ps_4_0, close
    // the next one, and the length close - open - 1 leaves both out.
    const size_t open = text.find("\"ps_4_0");
    const size_t close = text.find('"', open + 1);
    const std::string encoded = text.substr(open + 1, close - open - 1);
    // Its shader-model 3 sibling follows under the same keywords, its values
    // at their registers.
    EXPECT_EQ(text.substr(close + 1), " } SubProgram \"d3d9 \" { Keywords { \"SHADOWS_SCREEN\" } Vector 0 [_WorldSpaceLightPos0] "
                                      "Vector 1 [_LightColor0] Vector 2 [velka_AmbientSky] SetTexture 0 [_MainTex] 2D 0 "
                                      "Vector 3 [_ScreenParams] SetTexture 1 [_ShadowMapTexture] 2D 1 \"" +
                                          program.sm3 + "\" } ");
    const AssembledD3DShader& shader = AssembleBuiltinD3DProgram(program.assembly);
    dynamic_array<uint8_t> bytes;
    EXPECT_EQ(DecodeD3DShaderText(encoded.c_str(), true, false, bytes), 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), shader.container);
    int kind = 0;
    D3DBindingCounts counts;
    dynamic_array<uint8_t> bytes12;
    // The same encoded text must serve the Direct3D 12 decoder too, which also gives back the
    // binding counts: two textures with their samplers, and one buffer for "$Globals".
    ASSERT_TRUE(DecodeD3D12ShaderText(encoded.c_str(), kind, bytes12, counts));
    EXPECT_EQ(counts.srvs, 2);
    EXPECT_EQ(counts.samplers, 2);
    EXPECT_EQ(counts.cbvs, 1);
    // Assembled once: the cache hands out the same program.
    EXPECT_EQ(&AssembleBuiltinD3DProgram(program.assembly), &shader);
}

// Only the Bind statements are kept, each followed by one space. The third case shows that a
// leading space is dropped and that BindCB, though it starts with the same letters, is not taken
// for a Bind.
TEST(BuiltinD3DShaders, ChannelBindsAreCopiedFromTheGLSLBindings)
{
    const struct
    {
        const char* bindings;
        const char* channels;
    } cases[] = {
        {"Bind \"vertex\" Vertex Bind \"color\" Color Matrix 0 [glstate_matrix_mvp]", "Bind \"vertex\" Vertex Bind \"color\" Color "},
        {"Vector 0 [_Color] SetTexture 0 [_MainTex] 2D 0", ""},
        {" Bind \"texcoord\" TexCoord0 ConstBuffer \"$Globals\" 16 BindCB \"$Globals\" 0", "Bind \"texcoord\" TexCoord0 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelBindsOf(c.bindings), c.channels) << c.bindings;
}

TEST(D3DBlitShaders, BuildTimeContainersHoldTheBlitSignatures)
{
    const struct
    {
        const char* what;
        const uint8_t* bytes;
        size_t size;
        std::vector<std::string> inputs, outputs;
    } cases[] = {
        {"vertex", kD3DBlitVertexShader, kD3DBlitVertexShaderSize, {"POSITION 0 0", "TEXCOORD 0 1"}, {"TEXCOORD 0 0", "SV_POSITION 0 1"}},
        {"pixel", kD3DBlitPixelShader, kD3DBlitPixelShaderSize, {"TEXCOORD 0 0", "SV_POSITION 0 1"}, {"SV_Target 0 0"}},
    };
    for (const auto& c : cases)
    {
        // Fatal, because the checks below read the tag and the size word at byte 24 without a
        // bounds check of their own.
        ASSERT_GT(c.size, 32u) << c.what;
        EXPECT_EQ(std::memcmp(c.bytes, "DXBC", 4), 0) << c.what;
        EXPECT_TRUE(ChecksumHolds(c.bytes, c.size)) << c.what;
        // The header's word at byte 24 holds the size of the whole container, so an array cut
        // short or padded shows here.
        EXPECT_EQ(Word(c.bytes + 24), c.size) << c.what;
        // The vertex outputs and the pixel inputs in the cases are the same list, registers
        // included, as the two stages have to agree on them.
        EXPECT_EQ(SignatureElements(c.bytes, c.size, kInputSignature), c.inputs) << c.what;
        EXPECT_EQ(SignatureElements(c.bytes, c.size, kOutputSignature), c.outputs) << c.what;
    }
    // The arrays are the texts' assembly, not a stale copy of them.
    EXPECT_EQ(std::vector<uint8_t>(kD3DBlitVertexShader, kD3DBlitVertexShader + kD3DBlitVertexShaderSize),
              AssembleBuiltinD3DProgram(D3DBlitVertexText()).container);
    EXPECT_EQ(std::vector<uint8_t>(kD3DBlitPixelShader, kD3DBlitPixelShader + kD3DBlitPixelShaderSize),
              AssembleBuiltinD3DProgram(D3DBlitPixelText()).container);
}
