// The assembler's output word by word: instruction and declaration tokens
// derived by hand from the token format, the signature chunks byte by byte,
// the container around them (chunk order, checksum, version and length
// tokens), the binding counts and the error lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

// Named, so that the build that joins test sources keeps these names apart.
namespace DXBCAssemblerTokens
{
namespace
{
// Returns the chunk's data as words, or nothing when the chunk is absent, so a missing chunk fails
// as a mismatch and not as a crash. A size that is no multiple of 4 loses its last bytes.
std::vector<uint32_t> ChunkWords(const std::vector<uint8_t>& container, uint32_t fourCC)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(container.data(), container.size(), fourCC);
    if (chunk == nullptr)
        return {};
    std::vector<uint32_t> words(chunk->size / 4);
    // chunk + 1 is the first byte after the 8-byte tag and size. The copy makes no demand on the
    // data's alignment.
    std::memcpy(words.data(), chunk + 1, words.size() * 4);
    return words;
}

// The same lookup byte for byte, for the signature chunks, whose names and masks are not whole
// words.
std::vector<uint8_t> ChunkBytes(const std::vector<uint8_t>& container, uint32_t fourCC)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(container.data(), container.size(), fourCC);
    if (chunk == nullptr)
        return {};
    const uint8_t* data = reinterpret_cast<const uint8_t*>(chunk + 1);
    return std::vector<uint8_t>(data, data + chunk->size);
}

// Model 4 programs are stored under this tag and model 5 programs under the next.
constexpr uint32_t kSHDR = MakeDXBCFourCC('S', 'H', 'D', 'R');
constexpr uint32_t kSHEX = MakeDXBCFourCC('S', 'H', 'E', 'X');
constexpr uint32_t kISGN = MakeDXBCFourCC('I', 'S', 'G', 'N');
constexpr uint32_t kOSGN = MakeDXBCFourCC('O', 'S', 'G', 'N');

// One statement and the tokens it must become. In the first row 0x05000036 is opcode 0x36 (mov)
// with the length 5 in bits 24 to 30, counting itself. 0x001000F2 is a temp written with mask 0xF
// (bits 4 to 7), and the 0 after it is the register. 0x00101E46 is an input read with swizzle 0xE4
// in bits 4 to 11, two bits per component: x = 0, y = 1, z = 2, w = 3.
struct TokenRow
{
    const char* profile;
    // Plain integers follow what the instruction reads: 3 is 0x40400000 in a mul and 3 in an itof.
    // A mov fixes no type, so l(1) stays 1, but beside 0.5 the 2 of l(2, 0.5, 0, 0) becomes
    // 0x40000000. A hexadecimal value is kept as bits even in a mul.
    const char* statement;
    // Bit 31 of an operand token announces a modifier word: 0x41 negates, 0x81 takes the absolute
    // value and 0xC1 does both. The length has to include that word. In the opcode token _sat sets
    // 0x2000 and _nz sets 0x40000; _z leaves it clear.
    std::vector<uint32_t> tokens;
};

// Each statement follows "dcl_temps 4" (two words) in its program.
const TokenRow kTokenRows[] = {
    // Arithmetic, selection, masks, modifiers.
    {"vs_4_0", "mov r0.xyzw, v0.xyzw", {0x05000036, 0x001000F2, 0, 0x00101E46, 0}},
    {"vs_4_0", "mov r1, v2", {0x05000036, 0x001000F2, 1, 0x00101E46, 2}},
    {"vs_4_0", "add r0.xy, r1.xyxx, -r2.zwzz", {0x08000000, 0x00100032, 0, 0x00100046, 1, 0x80100AE6, 0x00000041, 2}},
    {"vs_4_0",
     "mad_sat r0.xyzw, |r1.xyzw|, cb0[2].xyzw, l(1.0, 0.5, 0, 1)",
     {0x0E002032, 0x001000F2, 0, 0x80100E46, 0x00000081, 1, 0x00208E46, 0, 2, 0x00004002, 0x3F800000, 0x3F000000, 0, 0x3F800000}},
    {"vs_4_0", "mul r0.x, -|r1.y|, r2.w", {0x08000038, 0x00100012, 0, 0x8010001A, 0x000000C1, 1, 0x0010003A, 2}},
    {"vs_4_0", "dp3 r0.x, r1.xyzx, r2.xyz", {0x07000010, 0x00100012, 0, 0x00100246, 1, 0x00100A46, 2}},
    {"vs_4_0", "mul r0.xyzw, v0.xxxx, cb0[r1.x + 4].xyzw", {0x0A000038, 0x001000F2, 0, 0x00101006, 0, 0x06208E46, 0, 4, 0x0010000A, 1}},
    {"vs_4_0", "mov r0.xyzw, cb3[r1.w].xyzw", {0x07000036, 0x001000F2, 0, 0x04208E46, 3, 0x0010003A, 1}},
    {"vs_4_0", "sincos null, r0.x, r1.x", {0x0600004D, 0x0000D000, 0x00100012, 0, 0x0010000A, 1}},
    {"vs_4_0", "imul null, r0.xy, r1.xyxx, r2.xyxx", {0x08000026, 0x0000D000, 0x00100032, 0, 0x00100046, 1, 0x00100046, 2}},
    // Immediates: plain integers follow the operand's type.
    {"vs_4_0", "mul r0.x, r0.x, l(3)", {0x07000038, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x40400000}},
    {"vs_4_0", "itof r0.x, l(3)", {0x0500002B, 0x00100012, 0, 0x00004001, 3}},
    {"vs_4_0", "iadd r0.x, r0.x, l(-1)", {0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0xFFFFFFFF}},
    {"vs_4_0", "and r0.x, r0.x, l(0x7fffffff)", {0x07000001, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x7FFFFFFF}},
    {"vs_4_0", "mov r0.x, l(1)", {0x05000036, 0x00100012, 0, 0x00004001, 1}},
    {"vs_4_0", "mov r0.xy, l(2, 0.5, 0, 0)", {0x08000036, 0x00100032, 0, 0x00004002, 0x40000000, 0x3F000000, 0, 0}},
    {"vs_4_0", "mul r0.x, r0.x, l(0x3f800000)", {0x07000038, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x3F800000}},
    {"vs_4_0",
     "movc r0.x, r1.x, l(1.5), l(-2.0)",
     {0x09000037, 0x00100012, 0, 0x0010000A, 1, 0x00004001, 0x3FC00000, 0x00004001, 0xC0000000}},
    {"vs_5_0", "rcp r0.xy, r0.xyxx", {0x05000081, 0x00100032, 0, 0x00100046, 0}},
    {"vs_4_0", "mul r0.x, r0.x, l(1e-3)", {0x07000038, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x3A83126F}},
    // Tabs, a carriage return and a trailing comment around the statement.
    {"vs_4_0", "\tmov\tr0.x,\tr1.y  // the rest is a comment\r", {0x05000036, 0x00100012, 0, 0x0010001A, 1}},
    // Flow control: the test bit for _nz.
    {"ps_4_0", "if_nz r0.x", {0x0304001F, 0x0010000A, 0}},
    {"ps_4_0", "if_z r0.y", {0x0300001F, 0x0010001A, 0}},
    {"ps_4_0", "else", {0x01000012}},
    {"ps_4_0", "endif", {0x01000015}},
    {"ps_4_0", "loop", {0x01000030}},
    {"ps_4_0", "breakc_nz r1.z", {0x03040003, 0x0010002A, 1}},
    {"ps_4_0", "breakc_z r1.z", {0x03000003, 0x0010002A, 1}},
    {"ps_4_0", "break", {0x01000002}},
    {"ps_4_0", "endloop", {0x01000016}},
    {"ps_4_0", "discard_z r0.w", {0x0300000D, 0x0010003A, 0}},
    {"ps_4_0", "discard_nz v1.x", {0x0304000D, 0x0010100A, 1}},
    {"ps_4_0", "ret", {0x0100003E}},
    // Sampling and loads.
    {"ps_4_0", "sample r0.xyzw, v1.xyxx, t0.xyzw, s0", {0x09000045, 0x001000F2, 0, 0x00101046, 1, 0x00107E46, 0, 0x00106000, 0}},
    {"ps_4_0",
     "sample_c_lz r0.x, v1.xyxx, t1.xxxx, s2, v2.z",
     {0x0B000047, 0x00100012, 0, 0x00101046, 1, 0x00107006, 1, 0x00106000, 2, 0x0010102A, 2}},
    {"ps_4_0",
     "sample_l r0.xyzw, v1.xyzx, t3.xyzw, s0, l(2.0)",
     {0x0B000048, 0x001000F2, 0, 0x00101246, 1, 0x00107E46, 3, 0x00106000, 0, 0x00004001, 0x40000000}},
    {"ps_4_0", "ld r0.xyzw, r1.xyzw, t0.xyzw", {0x0700002D, 0x001000F2, 0, 0x00100E46, 1, 0x00107E46, 0}},
    {"ps_4_0", "resinfo_uint r0.xyzw, l(0), t0.xyzw", {0x0700103D, 0x001000F2, 0, 0x00004001, 0, 0x00107E46, 0}},
    // Declarations.
    {"vs_4_0", "dcl_input v0.xyzw", {0x0300005F, 0x001010F2, 0}},
    {"vs_4_0", "dcl_input_sgv v3.x, vertex_id", {0x04000060, 0x00101012, 3, 6}},
    {"vs_4_0", "dcl_input_sgv v4.x, instance_id", {0x04000060, 0x00101012, 4, 8}},
    {"vs_4_0", "dcl_output o1.xy", {0x03000065, 0x00102032, 1}},
    {"vs_4_0", "dcl_output_siv o0.xyzw, position", {0x04000067, 0x001020F2, 0, 1}},
    {"vs_4_0", "dcl_constantbuffer cb1[16], dynamicIndexed", {0x04000859, 0x00208E46, 1, 16}},
    {"vs_4_0", "dcl_constantbuffer cb0[4], immediateIndexed", {0x04000059, 0x00208E46, 0, 4}},
    {"vs_4_0", "dcl_globalFlags refactoringAllowed", {0x0100086A}},
    {"cs_5_0", "dcl_globalFlags refactoringAllowed | enableRawAndStructuredBuffers", {0x0100486A}},
    {"ps_4_0", "dcl_input_ps linear v1.xy", {0x03001062, 0x00101032, 1}},
    {"ps_4_0", "dcl_input_ps linear centroid v1.xy", {0x03001862, 0x00101032, 1}},
    {"ps_4_0", "dcl_input_ps constant v2.x", {0x03000862, 0x00101012, 2}},
    {"ps_4_0", "dcl_input_ps linear noperspective v3.xyzw", {0x03002062, 0x001010F2, 3}},
    {"ps_4_0", "dcl_input_ps_siv linear noperspective v0.xy, position", {0x04002064, 0x00101032, 0, 1}},
    {"ps_4_0", "dcl_input_ps_sgv constant v5.x, is_front_face", {0x04000863, 0x00101012, 5, 9}},
    {"ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0", {0x04001858, 0x00107000, 0, 0x00005555}},
    {"ps_4_0", "dcl_resource_texturecube (float,float,float,float) t2", {0x04003058, 0x00107000, 2, 0x00005555}},
    {"ps_4_0", "dcl_resource_texture3d (unorm,unorm,unorm,unorm) t1", {0x04002858, 0x00107000, 1, 0x00001111}},
    {"ps_4_0", "dcl_resource_texture2darray (uint,uint,uint,uint) t3", {0x04004058, 0x00107000, 3, 0x00004444}},
    {"ps_4_0", "dcl_sampler s0, mode_default", {0x0300005A, 0x00106000, 0}},
    {"ps_4_0", "dcl_sampler s1, mode_comparison", {0x0300085A, 0x00106000, 1}},
    {"ps_4_0", "dcl_output o0.xyzw", {0x03000065, 0x001020F2, 0}},
    {"ps_4_0", "dcl_indexableTemp x0[6], 4", {0x04000069, 0, 6, 4}},
    // Compute.
    {"cs_5_0", "dcl_thread_group 8, 4, 1", {0x0400009B, 8, 4, 1}},
    {"cs_5_0", "dcl_input vThreadID.xyz", {0x0200005F, 0x00020072}},
    {"cs_5_0", "dcl_input vThreadIDInGroupFlattened", {0x0200005F, 0x00024001}},
    {"cs_5_0", "dcl_uav_raw u0", {0x0300009D, 0x0011E000, 0}},
    {"cs_5_0", "dcl_uav_structured u1, 16", {0x0400009E, 0x0011E000, 1, 16}},
    {"cs_5_0", "dcl_uav_typed_texture2d (float,float,float,float) u0", {0x0400189C, 0x0011E000, 0, 0x00005555}},
    {"cs_5_0", "dcl_uav_typed_buffer (uint,uint,uint,uint) u2", {0x0400089C, 0x0011E000, 2, 0x00004444}},
    {"cs_5_0", "dcl_resource_raw t0", {0x030000A1, 0x00107000, 0}},
    {"cs_5_0", "dcl_resource_structured t1, 32", {0x040000A2, 0x00107000, 1, 32}},
    {"cs_5_0", "ld_raw r0.xyzw, r1.x, t0.xyzw", {0x070000A5, 0x001000F2, 0, 0x0010000A, 1, 0x00107E46, 0}},
    {"cs_5_0",
     "ld_structured r0.xyzw, vThreadID.x, l(16), t1.xyzw",
     {0x080000A7, 0x001000F2, 0, 0x0002000A, 0x00004001, 16, 0x00107E46, 1}},
    {"cs_5_0", "store_raw u0.xy, r0.x, r1.xyxx", {0x070000A6, 0x0011E032, 0, 0x0010000A, 0, 0x00100046, 1}},
    {"cs_5_0",
     "store_structured u1.xyzw, vThreadID.x, l(0), r2.xyzw",
     {0x080000A8, 0x0011E0F2, 1, 0x0002000A, 0x00004001, 0, 0x00100E46, 2}},
    {"cs_5_0", "store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw", {0x060000A4, 0x0011E0F2, 0, 0x00020546, 0x00100E46, 0}},
    {"cs_5_0", "ld_uav_typed r0.xyzw, vThreadID.xxxx, u2.xyzw", {0x060000A3, 0x001000F2, 0, 0x00020006, 0x0011EE46, 2}},
    {"cs_5_0", "iadd r0.x, vThreadIDInGroupFlattened.x, vThreadGroupID.y", {0x0500001E, 0x00100012, 0, 0x00024001, 0x0002101A}},
    {"cs_5_0", "sync_g_t", {0x010018BE}},
};

TEST(DXBCAssembler, WritesTheTokensOfEachInstructionForm)
{
    for (const TokenRow& row : kTokenRows)
    {
        SCOPED_TRACE(row.statement);
        // Four temps cover r0 to r3, and a use beyond the declared ones is an error. Inputs,
        // constant buffers and resources are used in the rows without being declared, which the
        // assembler accepts. The leading lines have the same form for each row, so the row's
        // tokens start at one place.
        std::string source = std::string(row.profile) + "\ndcl_temps 4\n" + row.statement + "\n";
        AssembledD3DShader shader;
        std::string error;
        ASSERT_TRUE(AssembleD3DShader(source, shader, error)) << error;
        // Index 3 of "vs_4_0" is the model digit; index 0 is the stage.
        bool model5 = row.profile[3] == '5';
        std::vector<uint32_t> program = ChunkWords(shader.container, model5 ? kSHEX : kSHDR);
        // Four words come first: version, length, the dcl_temps token and its count. The size is
        // asserted before the words are indexed, because an absent chunk gives an empty vector.
        ASSERT_EQ(program.size(), 4 + row.tokens.size());
        EXPECT_EQ(program[1], program.size()); // the length token counts the whole program
        // dcl_temps is opcode 0x68 with length 2: the token and the count.
        EXPECT_EQ(program[2], 0x02000068u);
        EXPECT_EQ(program[3], 4u);
        EXPECT_EQ(std::vector<uint32_t>(program.begin() + 4, program.end()), row.tokens);
    }
}

TEST(DXBCAssembler, VersionTokenNamesTheProgramTypeAndModel)
{
    struct Row
    {
        const char* profile;
        char stage;
        // The text profile drops the minor version: "vs_4_1" is reported as "s_4_0", while the
        // version token keeps the 1.
        const char* outProfile;
        uint32_t fourCC;
        uint32_t version;
    };
    // The upper half of the version is the program type, 0 for pixel up to 5 for compute. The
    // lowest byte has the major model in its high nibble and the minor in its low one: 0x00010041
    // is a vertex program of model 4.1.
    const Row rows[] = {
        {"ps_4_0", 'p', "s_4_0", kSHDR, 0x00000040}, {"vs_4_0", 'v', "s_4_0", kSHDR, 0x00010040},
        {"vs_4_1", 'v', "s_4_0", kSHDR, 0x00010041}, {"gs_4_0", 'g', "s_4_0", kSHDR, 0x00020040},
        {"ps_5_0", 'p', "s_5_0", kSHEX, 0x00000050}, {"vs_5_0", 'v', "s_5_0", kSHEX, 0x00010050},
        {"hs_5_0", 'h', "s_5_0", kSHEX, 0x00030050}, {"ds_5_0", 'd', "s_5_0", kSHEX, 0x00040050},
        {"cs_5_0", 'c', "s_5_0", kSHEX, 0x00050050},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.profile);
        AssembledD3DShader shader;
        std::string error;
        // The profile need not be on the first line: comments, blank lines and indentation before
        // it are passed over, and both // and ; start a comment.
        ASSERT_TRUE(AssembleD3DShader(std::string("// a comment first\n\n  ") + row.profile + "  ; and one after\nret\n", shader, error))
            << error;
        EXPECT_EQ(shader.stageLetter, row.stage);
        EXPECT_EQ(shader.profile, row.outProfile);
        // The smallest program is three words: version, length 3, and ret, which is opcode 0x3E
        // with length 1.
        EXPECT_EQ(ChunkWords(shader.container, row.fourCC), (std::vector<uint32_t>{row.version, 3, 0x0100003E}));
    }
}

TEST(DXBCAssembler, WritesTheSignatureChunks)
{
    // The last output line has two masks: the components the register holds, xyzw, and those the
    // program writes, xy. With one mask the two are the same.
    const char* source = "vs_4_0\n"
                         "input POSITION 0 NONE float v0 xyzw\n"
                         "input TEXCOORD 0 NONE float v1 xy\n"
                         "output SV_Position 0 POSITION float o0 xyzw\n"
                         "output TEXCOORD 3 NONE uint o1 xyzw xy\n"
                         "ret\n";
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    // count, offset of the records; per record: name offset, semantic index,
    // system value, component type, register, mask + read/write mask; then
    // the names, padded to 4 bytes.
    const std::vector<uint8_t> inputs = {
        2,   0,   0,   0,   8,   0,   0,   0,                                                                         //
        56,  0,   0,   0,   0,   0,   0,   0,   0, 0,   0,   0,   3,   0,   0,   0,   0,   0, 0, 0, 0x0F, 0x0F, 0, 0, //
        65,  0,   0,   0,   0,   0,   0,   0,   0, 0,   0,   0,   3,   0,   0,   0,   1,   0, 0, 0, 0x03, 0x03, 0, 0, //
        'P', 'O', 'S', 'I', 'T', 'I', 'O', 'N', 0, 'T', 'E', 'X', 'C', 'O', 'O', 'R', 'D', 0, 0, 0,
    };
    // An output stores the components it never writes.
    const std::vector<uint8_t> outputs = {
        2,   0,   0,   0,   8,   0,   0,   0,                                                                               //
        56,  0,   0,   0,   0,   0,   0,   0,   1,   0,   0,   0, 3,   0,   0,   0,   0,   0,   0,   0,   0x0F, 0x00, 0, 0, //
        68,  0,   0,   0,   3,   0,   0,   0,   0,   0,   0,   0, 1,   0,   0,   0,   1,   0,   0,   0,   0x0F, 0x0C, 0, 0, //
        'S', 'V', '_', 'P', 'o', 's', 'i', 't', 'i', 'o', 'n', 0, 'T', 'E', 'X', 'C', 'O', 'O', 'R', 'D', 0,    0,    0, 0,
    };
    // Offsets count from the start of the chunk's data. The 8 bytes of count and offset and two
    // records of 24 bytes put the first name at 56; "POSITION" and its NUL take 9, so the second
    // is at 65. The names end at 74 and are padded to 76.
    EXPECT_EQ(ChunkBytes(shader.container, kISGN), inputs);
    // "SV_Position" and its NUL take 12 bytes, so the second name is at 68. The last mask byte of
    // an output is what it never writes: 0x0F without 0x03 is 0x0C, and 0 where everything is
    // written.
    EXPECT_EQ(ChunkBytes(shader.container, kOSGN), outputs);
}

TEST(DXBCAssembler, ContainerHoldsBothSignaturesAndTheProgramUnderItsChecksum)
{
    // One program of each model, so both program tags are met. The first has no signature lines at
    // all and serves again after the loop.
    const char* sources[] = {
        "cs_5_0\ndcl_thread_group 1, 1, 1\nret\n",
        "ps_4_0\ninput TEXCOORD 0 NONE float v0 xy\noutput SV_Target 0 TARGET float o0 xyzw\noutput SV_Target 1 TARGET float o1 xyzw\n"
        "dcl_input_ps linear v0.xy\ndcl_output o0.xyzw\ndcl_output o1.xyzw\nmov o0.xyzw, v0.xyxy\nmov o1.xyzw, l(0, 0, 0, 1.0)\nret\n",
    };
    for (const char* source : sources)
    {
        SCOPED_TRACE(source);
        AssembledD3DShader shader;
        std::string error;
        ASSERT_TRUE(AssembleD3DShader(source, shader, error)) << error;
        const std::vector<uint8_t>& bytes = shader.container;
        // 32 bytes of header and three chunk offsets of 4 bytes: the copies of both below read
        // this much.
        ASSERT_GE(bytes.size(), 44u);
        uint32_t header[8];
        std::memcpy(header, bytes.data(), sizeof(header));
        EXPECT_EQ(header[0], MakeDXBCFourCC('D', 'X', 'B', 'C'));
        // Words 1 to 4 are the checksum, compared at the end of the loop. Word 5 is the fixed 1,
        // word 6 the size of the whole container, word 7 the number of chunks.
        EXPECT_EQ(header[5], 1u);
        EXPECT_EQ(header[6], bytes.size());
        EXPECT_EQ(header[7], 3u);
        uint32_t offsets[3];
        std::memcpy(offsets, bytes.data() + 32, sizeof(offsets));
        // The order is fixed: input signature, output signature, program. Of the two sources only
        // the compute one is model 5, so its first letter picks the tag.
        const uint32_t tags[3] = {kISGN, kOSGN, source[0] == 'c' ? kSHEX : kSHDR};
        for (int i = 0; i < 3; ++i)
        {
            uint32_t tag;
            // Chunk offsets count from the start of the container.
            std::memcpy(&tag, bytes.data() + offsets[i], 4);
            EXPECT_EQ(tag, tags[i]);
        }
        uint8_t checksum[16];
        // The sum leaves out the tag and its own 16 bytes, so it starts at byte 20.
        ComputeDXBCChecksum(bytes.data() + 20, bytes.size() - 20, checksum);
        EXPECT_EQ(std::memcmp(checksum, bytes.data() + 4, 16), 0);
    }
    // A compute program's signatures are there, and empty.
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(sources[0], shader, error)) << error;
    // No records, and 8 as the offset where they would start.
    EXPECT_EQ(ChunkWords(shader.container, kISGN), (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(ChunkWords(shader.container, kOSGN), (std::vector<uint32_t>{0, 8}));
}

TEST(DXBCAssembler, CountsTheHighestDeclaredSlotOfEachKind)
{
    struct Row
    {
        const char* source;
        // Filled in the order srvs, cbvs, samplers, uavs.
        D3DBindingCounts counts;
    };
    // A count is the highest declared slot plus one, not the number of declarations, and gaps
    // count: t3 and t0 give 4, cb2 alone gives 3, s1 gives 2. Raw and typed UAVs share one range,
    // so u1 and u6 give 7. The order of the declarations does not matter.
    const Row rows[] = {
        {"ps_4_0\nret\n", {0, 0, 0, 0}},
        {"ps_4_0\ndcl_constantbuffer cb2[1], immediateIndexed\ndcl_sampler s1, mode_default\n"
         "dcl_resource_texture2d (float,float,float,float) t3\ndcl_resource_texture2d (float,float,float,float) t0\nret\n",
         {4, 3, 2, 0}},
        {"cs_5_0\ndcl_resource_structured t5, 16\ndcl_uav_raw u1\ndcl_uav_typed_texture2d (float,float,float,float) u6\n"
         "dcl_constantbuffer cb13[1], immediateIndexed\ndcl_thread_group 1, 1, 1\nret\n",
         {6, 14, 0, 7}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        AssembledD3DShader shader;
        std::string error;
        ASSERT_TRUE(AssembleD3DShader(row.source, shader, error)) << error;
        EXPECT_EQ(shader.counts.srvs, row.counts.srvs);
        EXPECT_EQ(shader.counts.cbvs, row.counts.cbvs);
        EXPECT_EQ(shader.counts.samplers, row.counts.samplers);
        EXPECT_EQ(shader.counts.uavs, row.counts.uavs);
    }
}

TEST(DXBCAssembler, ReportsTheFirstErrorWithItsLineAndLeavesTheOutputAlone)
{
    struct Row
    {
        const char* source;
        // The full message, compared to the letter: a change of wording in the assembler needs the
        // same change here.
        const char* error;
    };
    const Row rows[] = {
        {"", "line 1: missing profile"},
        {"// nothing\n\n", "line 2: missing profile"},
        {"xs_4_0\n", "line 1: unknown profile 'xs_4_0'"},
        {"hs_4_0\n", "line 1: unknown profile 'hs_4_0'"},
        {"vs_4_0\ndcl_temps 2\nfoo r0.x, r1.x\n", "line 3: unknown instruction 'foo'"},
        {"vs_4_0\ndcl_temps 2\nmov r0.xyzwx, r1.x\n", "line 3: malformed operand 'r0.xyzwx'"},
        {"vs_4_0\ndcl_temps 2\nmov r0.yx, r1.x\n", "line 3: malformed operand 'r0.yx'"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x, r1.q\n", "line 3: malformed operand 'r1.q'"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x, cb0[\n", "line 3: malformed operand 'cb0['"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x, cb0[r1 + 2].x\n", "line 3: malformed operand 'cb0[r1 + 2].x'"},
        {"vs_4_0\ndcl_temps 2\n\nmov r5.x, r1.x\n", "line 4: r5 is beyond the 2 declared temps"},
        {"vs_4_0\nmov r0.x, v0.x\n", "line 2: r0 is beyond the 0 declared temps"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x\n", "line 3: 'mov' takes 2 operands, found 1"},
        {"vs_4_0\ndcl_temps 2\nadd r0.x, r1.x,\n", "line 3: missing operand"},
        {"vs_4_0\ndcl_temps 2\nadd r0.x, r1.x, r1.y, r1.z\n", "line 3: 'add' takes 3 operands, found 4"},
        {"vs_4_0\ndcl_temps 2\nif_nz\n", "line 3: 'if_nz' takes 1 operand, found 0"},
        {"vs_4_0\ndcl_temps\n", "line 2: 'dcl_temps' takes 1 operand, found 0"},
        {"vs_4_0\ndcl_temps 2\nret r0.x\n", "line 3: 'ret' takes 0 operands, found 1"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x, l(1, 2)\n", "line 3: an immediate takes 1 or 4 values: 'l(1, 2)'"},
        {"vs_4_0\ndcl_temps 2\nmov r0.x, l(1.0.0)\n", "line 3: malformed immediate value '1.0.0'"},
        {"vs_4_0\ndcl_temps 2\nmov l(1), r0.x\n", "line 3: malformed operand 'l(1)'"},
        {"vs_4_0\ndcl_temps 1\niadd_sat r0.x, r0.x, r0.x\n", "line 3: 'iadd' takes no _sat"},
        {"vs_4_0\ndcl_temps 1\nif r0.x\n", "line 3: 'if' needs _nz or _z"},
        {"vs_4_0\ndcl_temps 1\nrcp r0.x, r0.x\n", "line 3: 'rcp' needs shader model 5"},
        {"ps_4_0\ndcl_temps 1\nsample r0, r0, s0, t0\n", "line 3: malformed operand 's0': not a resource"},
        {"ps_4_0\ndcl_resource_texture2d (float,float,float,float) t128\n", "line 2: slot 't128' is beyond the 128 resource slots"},
        {"ps_4_0\ndcl_sampler s16, mode_default\n", "line 2: slot 's16' is beyond the 16 sampler slots"},
        {"ps_4_0\ndcl_constantbuffer cb14[1], immediateIndexed\n", "line 2: slot 'cb14' is beyond the 14 constant buffer slots"},
        {"ps_4_0\ndcl_temps 1\nmov r0, cb14[0]\n", "line 3: slot 'cb14[0]' is beyond the 14 constant buffer slots"},
        {"cs_5_0\ndcl_uav_raw u64\n", "line 2: slot 'u64' is beyond the 64 UAV slots"},
        {"ps_4_0\ndcl_resource_texture2d (float,float,float) t0\n", "line 2: malformed return type '(float,float,float)'"},
        {"ps_4_0\ndcl_sampler s0, mode_fast\n", "line 2: unknown sampler mode 'mode_fast'"},
        {"ps_4_0\ndcl_input_ps smooth v0.xy\n", "line 2: unknown interpolation mode 'smooth'"},
        {"vs_4_0\ndcl_output_siv o0.xyzw, place\n", "line 2: unknown system value 'place'"},
        {"vs_4_0\nret\ninput POSITION 0 NONE float v0 xyzw\n", "line 3: signature lines come before the declarations"},
        {"vs_4_0\ninput POSITION 0 NONE floaty v0 xyzw\n", "line 2: unknown component type 'floaty'"},
        {"vs_4_0\ninput POSITION 0 SOMEWHERE float v0 xyzw\n", "line 2: unknown system value 'SOMEWHERE'"},
        {"vs_4_0\noutput TEXCOORD 0 NONE float o1 xy xyz\n", "line 2: bad signature used mask 'xyz'"},
        {"vs_4_0\ninput POSITION 0 NONE float v0\n",
         "line 2: a signature line needs a name, index, system value, component type, register and mask"},
        {"vs_4_0\ndcl_temps 1\nmov x0[0].x, r0.x\n", "line 3: x0 is not declared"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        AssembledD3DShader shader;
        // Marks set in advance. On failure all of them must still be there, so the assembler may
        // write its output only once the whole source has been accepted.
        shader.stageLetter = 'q';
        shader.profile = "kept";
        shader.counts.srvs = 9;
        shader.container = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(AssembleD3DShader(row.source, shader, error));
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(shader.stageLetter, 'q');
        EXPECT_EQ(shader.profile, "kept");
        EXPECT_EQ(shader.counts.srvs, 9);
        EXPECT_EQ(shader.container, (std::vector<uint8_t>{1, 2, 3}));
    }
}
// The input layout path rebuilds a container of a vertex program's input
// signature alone: the chunk travels byte for byte under a fresh checksum.
TEST(DXBCAssembler, AContainerRebuiltFromTheInputSignatureKeepsItsBytesUnderAValidChecksum)
{
    // Three inputs, an output and a program, so the source container has chunks that the rebuilt
    // one must leave out.
    const char* source = "vs_4_0\n"
                         "input POSITION 0 NONE float v0 xyzw\n"
                         "input NORMAL 0 NONE float v1 xyz\n"
                         "input TEXCOORD 0 NONE float v2 xy\n"
                         "output SV_Position 0 POSITION float o0 xyzw\n"
                         "dcl_input v0.xyzw\ndcl_output_siv o0.xyzw, position\nmov o0.xyzw, v0.xyzw\nret\n";
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    // The pointer leads into shader.container, which must stay unchanged while the chunk is used.
    const DXBCChunkHeader* input = FindDXBCChunk(shader.container.data(), shader.container.size(), kISGN);
    ASSERT_NE(input, nullptr);

    dynamic_array<uint8_t> rebuilt;
    // The builder takes an array of chunk pointers; the address of one pointer serves as an array
    // of one. The chunk's own header gives its size.
    BuildDXBCContainerIntoArray(&input, 1, rebuilt);
    // Header, one chunk offset, the chunk's tag and size, and its data, with nothing after them.
    ASSERT_EQ(rebuilt.size(), 32u + 4u + 8u + input->size);
    const DXBCChunkHeader* copy = FindDXBCChunk(rebuilt.data(), rebuilt.size(), kISGN);
    ASSERT_NE(copy, nullptr);
    // With a single offset in the table the chunk starts at 32 + 4 = 36.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copy) - rebuilt.data(), 36);
    // Equal sizes first: the comparison below reads input->size bytes from both chunks.
    ASSERT_EQ(copy->size, input->size);
    EXPECT_EQ(std::memcmp(copy + 1, input + 1, input->size), 0);
    // The program stays behind, although the source container has one.
    EXPECT_EQ(FindDXBCChunk(rebuilt.data(), rebuilt.size(), kSHDR), nullptr);

    uint8_t checksum[16];
    // Computed afresh over the rebuilt bytes from byte 20 on and compared with the stored sum.
    ComputeDXBCChecksum(rebuilt.data() + 20, rebuilt.size() - 20, checksum);
    EXPECT_EQ(std::memcmp(checksum, rebuilt.data() + 4, 16), 0);
    // A different chunk set gives a different checksum: it is not carried over.
    EXPECT_NE(std::memcmp(rebuilt.data() + 4, shader.container.data() + 4, 16), 0);
}

} // namespace
} // namespace DXBCAssemblerTokens
