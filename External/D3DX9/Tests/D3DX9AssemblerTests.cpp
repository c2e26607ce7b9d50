// The shader assembler: assembly text to tokens, and the error rows with
// their line numbers.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3DX9/D3DX9.h"

namespace
{
// Runs D3DXAssembleShader on short texts and checks the tokens, result codes and error text it
// gives back. Most checks go through Assemble, which copies both output buffers into an Assembled
// value and releases them, so a test compares plain vectors and strings and owns no COM object.
// Two tests walk tables of rows, one for accepted text and one for refused text. The others vary
// the flags or call the function directly, where the macro list, the output pointers or the exact
// length matter.
struct Assembled
{
    HRESULT result = S_OK;
    std::vector<uint32_t> tokens;
    std::string errors;
    // Kept apart from tokens because an empty vector alone can't tell a missing buffer from one
    // with no content.
    bool shaderBufferMade = false;
};

// Passes the length without the terminating null. Either output buffer may stay null; its fields
// then keep their defaults, so a test can read errors without checking first.
Assembled Assemble(const std::string& text, DWORD flags = 0)
{
    Assembled out;
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    out.result = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, flags, &shader, &errors);
    if (shader != nullptr)
    {
        out.shaderBufferMade = true;
        const uint32_t* tokens = static_cast<const uint32_t*>(shader->GetBufferPointer());
        // The size is in bytes and a token takes four. The copy must come before Release, which
        // ends the life of the memory behind the pointer.
        out.tokens.assign(tokens, tokens + shader->GetBufferSize() / 4);
        // Release returns the references left, so zero shows that the caller held the only one.
        EXPECT_EQ(shader->Release(), 0u);
    }
    if (errors != nullptr)
    {
        // Read as a C string, so the text ends at the first null, whatever size the buffer
        // reports.
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_EQ(errors->Release(), 0u);
    }
    return out;
}

TEST(D3DX9Assembler, TextBecomesTheTokenStream)
{
    struct Row
    {
        const char* text;
        std::vector<uint32_t> tokens; // between the version and the end token
    };
    // In the first row, 0x02000001 holds opcode 1 (mov) in the low 16 bits and the count of
    // following tokens, 2, in bits 24 to 27. 0x800F0000 is r0 with all four write mask bits set,
    // and 0xA0E40001 is c1 with the identity swizzle E4. Extra operands raise the count: c[a0.x +
    // 4] adds an address token, so that mov starts with 0x03. def stores floats as IEEE bits, 1 as
    // 0x3F800000, while defi stores plain integers.
    const Row rows[] = {
        {"vs_2_0\nmov r0, c1", {0x02000001, 0x800F0000, 0xA0E40001}},
        {"ps_2_0\nadd_sat r1.xy, -r2.x, c3_abs", {0x03000002, 0x80130001, 0x81000002, 0xABE40003}},
        {"vs_2_0\ndef c0, 1, 0.5, -2, 0", {0x05000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0xC0000000, 0x00000000}},
        {"vs_3_0\ndefi i2, 3, -1, 2, 0", {0x05000030, 0xF00F0002, 3, 0xFFFFFFFF, 2, 0}},
        // Integers beyond 32 bits saturate.
        {"vs_3_0\ndefi i0, 77777777777777777777, -9999999999, 2147483647, -2147483648",
         {0x05000030, 0xF00F0000, 0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0x80000000}},
        {"vs_3_0\ndefb b1, true", {0x0200002F, 0xE00F0801, 1}},
        {"vs_2_0\ndcl_texcoord1 v2", {0x0200001F, 0x80010005, 0x900F0002}},
        {"vs_3_0\ndcl_position o0\ndcl_color1 o3.xy", {0x0200001F, 0x80000000, 0xE00F0000, 0x0200001F, 0x8001000A, 0xE0030003}},
        {"ps_3_0\ndcl_texcoord0_centroid v1.xy", {0x0200001F, 0x80000005, 0x90430001}},
        {"ps_2_0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2",
         {0x0200001F, 0x90000000, 0xA00F0800, 0x0200001F, 0x98000000, 0xA00F0801, 0x0200001F, 0xA0000000, 0xA00F0802}},
        {"ps_2_0\ndcl t0.xy\ntexld r0, t0, s0", {0x0200001F, 0x80000000, 0xB0030000, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
        {"ps_2_0\ntexldp r0, t0, s0\ntexldb_pp r1, t1, s2",
         {0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03020042, 0x802F0001, 0xB0E40001, 0xA0E40802}},
        {"ps_3_0\ntexldl r0, v0, s1", {0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40801}},
        {"ps_2_0\ntexkill r3", {0x01000041, 0x800F0003}},
        {"vs_3_0\nif_lt r0.x, c0.y\nelse\nendif", {0x02040029, 0x80000000, 0xA0550000, 0x0000002A, 0x0000002B}},
        {"vs_3_0\nloop aL, i0\nbreak_ne r0.w, -r1.z\nendloop",
         {0x0200001B, 0xF0E40800, 0xF0E40000, 0x0205002D, 0x80FF0000, 0x81AA0001, 0x0000001D}},
        {"vs_2_0\nmov r0, c[a0.x + 4]", {0x03000001, 0x800F0000, 0xA0E42004, 0xB0000000}},
        {"vs_2_0\nmov r0, c12[a0.w]", {0x03000001, 0x800F0000, 0xA0E4200C, 0xB0FF0000}},
        {"vs_3_0\n(p0.y) mov r0.x, r1", {0x13000001, 0x80010000, 0xB0551000, 0x80E40001}},
        {"vs_3_0\nsetp_ge p0.xz, r0, c1", {0x0303005E, 0xB0051000, 0x80E40000, 0xA0E40001}},
        {"vs_2_0\nmov oPos, v0\nmov oD1.w, r0\nmov oT7, r0",
         {0x02000001, 0xC00F0000, 0x90E40000, 0x02000001, 0xD0080001, 0x80E40000, 0x02000001, 0xE00F0007, 0x80E40000}},
        {"ps_3_0\nmov oC0, -r0_abs\nmov oDepth, 1 - r1.x", {0x02000001, 0x800F0800, 0x8CE40000, 0x02000001, 0x900F0800, 0x86000001}},
        {"ps_3_0\nmov r0, vPos.xyyy\nmov r1, vFace", {0x02000001, 0x800F0000, 0x90540000 | 0x1000, 0x02000001, 0x800F0001, 0x90E41001}},
        {"vs_2_0\nsincos r0.xy, r1.w, c0, c1", {0x04000025, 0x80030000, 0x80FF0001, 0xA0E40000, 0xA0E40001}},
        {"vs_3_0\nsincos r0.xy, r1.w", {0x02000025, 0x80030000, 0x80FF0001}},
        {"vs_3_0\ncall l2\nret\nlabel l2\nret", {0x01000019, 0xA0E41002, 0x0000001C, 0x0100001E, 0xA0E41002, 0x0000001C}},
        {"ps_2_0 // comment\n\n; another\nmul_x2 r0, r1.xyz, t0_bx2", {0x03000005, 0x810F0000, 0x80A40001, 0x84E40000 | 0x30000000}},
        {"vs_3_0\nrep i1\nendrep\nmova a0.x, r0", {0x01000026, 0xF0E40001, 0x00000027, 0x0200002E, 0xB0010000, 0x80E40000}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const Assembled out = Assemble(row.text);
        // A failed ASSERT leaves the whole test, so later rows don't run; the assembler's message
        // is printed with it.
        ASSERT_EQ(out.result, S_OK) << out.errors;
        // Guards the code below: with fewer than two tokens, front and back could not be separate
        // version and end tokens, and the body range would be invalid.
        ASSERT_GE(out.tokens.size(), 2u);
        const std::string text = row.text;
        const uint32_t version = text.compare(0, 2, "vs") == 0 ? 0xFFFE0000u : 0xFFFF0000u;
        // The shift binds tighter than the OR. For vs_2_0, text[3] is '2', giving 0xFFFE0200. The
        // minor digit is not read, so a row with a minor version other than 0 would need more
        // here.
        EXPECT_EQ(out.tokens.front(), version | uint32_t(text[3] - '0') << 8);
        EXPECT_EQ(out.tokens.back(), 0x0000FFFFu);
        const std::vector<uint32_t> body(out.tokens.begin() + 1, out.tokens.end() - 1);
        EXPECT_EQ(body, row.tokens);
    }
}

TEST(D3DX9Assembler, ErrorsNameTheirLineAndWriteNoShader)
{
    struct Row
    {
        std::string text;
        const char* error; // the first line of the error buffer
    };
    std::string deep = "vs_3_0\n";
    for (int i = 0; i < 65; ++i)
        deep += "if b0\n";
    const Row rows[] = {
        {"", "(1): error: missing shader version"},
        {"vs_4_0", "(1): error: unknown shader version 'vs_4_0'"},
        {"ps_2_0\n\nfoo r0, r1", "(3): error: unknown instruction 'foo'"},
        {"vs_2_0\nmov r0", "(2): error: expected ','"},
        {"vs_2_0\nmov r0, x1", "(2): error: unknown register 'x'"},
        {"vs_2_0\nmov r0.yx, r1", "(2): error: invalid write mask 'yx'"},
        {"vs_2_0\nmov r0, r1.xq", "(2): error: invalid swizzle 'xq'"},
        {"vs_2_0\nmov c0, r1", "(2): error: register cannot be written"},
        {"vs_2_0\nmov r0, oPos", "(2): error: output register cannot be read"},
        {"vs_2_0\nmov r0, t0", "(2): error: register 't' does not exist in this shader model"},
        {"ps_3_0\nmov r0, v0 extra", "(2): error: unexpected 'extra'"},
        {"vs_3_0\nif b0\nmov r0, c0", "(3): error: flow control block not closed"},
        {"vs_3_0\nendif", "(2): error: 'endif' without its opening instruction"},
        {"vs_3_0\nloop aL, i0\nendrep", "(3): error: 'endrep' without its opening instruction"},
        {"vs_3_0\nbreak", "(2): error: break outside a loop"},
        {"ps_2_0\ntexldl r0, t0, s0", "(2): error: instruction 'texldl' does not exist in this shader model"},
        {"ps_2_0\nif b0\nendif", "(2): error: instruction 'if' does not exist in this shader model"},
        {"vs_2_0\nmov_foo r0, r1", "(2): error: unknown instruction modifier '_foo' on 'mov_foo'"},
        {"vs_2_0\nmov r0, r1_wrong", "(2): error: invalid source modifier '_wrong'"},
        {"vs_2_0\ndef c0, 1, 2, 3", "(2): error: expected ','"},
        {"vs_2_0\ndcl_foo v0", "(2): error: unknown declaration usage 'foo'"},
        {"vs_3_0\ndcl v0", "(2): error: invalid declaration"},
        {"ps_2_0\nmov r0, c40", "(2): error: register c40 out of range"},
        {"vs_2_0\nmov r0, c[r0.x]", "(2): error: relative addressing takes a0 or aL"},
        {deep, "(66): error: flow control nested too deep"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const Assembled out = Assemble(row.text);
        // Failing HRESULTs are negative, so the row checks failure without tying itself to one
        // code.
        EXPECT_LT(out.result, 0);
        EXPECT_FALSE(out.shaderBufferMade);
        // Only the first line is compared, so further messages don't matter. Without a newline,
        // find returns npos and substr takes the whole text.
        EXPECT_EQ(out.errors.substr(0, out.errors.find('\n')), row.error) << out.errors;
    }
}

TEST(D3DX9Assembler, SkipValidationLiftsTheModelLimits)
{
    // Register and instruction-count limits of ps_2_0; structure errors stay.
    std::string longShader = "ps_2_0\n";
    // ps_2_0 allows 64 arithmetic instructions, so 100 adds go over the limit.
    for (int i = 0; i < 100; ++i)
        longShader += "add r0, r0, c0\n";
    // The explicit std::string gives both list elements one type, which the loop needs to deduce
    // its list.
    for (const std::string& text : {std::string("ps_2_0\nmov r0, c40"), longShader})
    {
        EXPECT_LT(Assemble(text).result, 0);
        EXPECT_EQ(Assemble(text, D3DXSHADER_SKIPVALIDATION).result, S_OK);
    }
    EXPECT_NE(Assemble(longShader).errors.find("too many instructions"), std::string::npos);
    // An unknown instruction has no opcode to write, so the flag doesn't let it through.
    EXPECT_LT(Assemble("ps_2_0\nfoo r0", D3DXSHADER_SKIPVALIDATION).result, 0);
}

TEST(D3DX9Assembler, RefusesWhatItDoesNotOffer)
{
    const char text[] = "vs_2_0\nmov oPos, v0\n";
    ID3DXBuffer* shader = nullptr;
    const D3DXMACRO defines[] = {{"A", "1"}, {nullptr, nullptr}};
    // One real define is enough for refusal. The error pointer is null here, so the call must also
    // cope with a caller who wants no messages.
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, defines, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    // A list holding just its terminator defines nothing and is accepted like a null pointer.
    const D3DXMACRO none[] = {{nullptr, nullptr}};
    ASSERT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, none, nullptr, 0, &shader, nullptr), S_OK);
    shader->Release();
    // Longer than the bound: refused before it is read.
    const std::string huge(2u << 20, ' ');
    ID3DXBuffer* errors = nullptr;
    // The text is 2 << 20 = 2097152 spaces, twice the 1 MiB named in the message.
    EXPECT_LT(D3DXAssembleShader(huge.c_str(), UINT(huge.size()), nullptr, nullptr, 0, &shader, &errors), 0);
    ASSERT_NE(errors, nullptr);
    // Compares the entire buffer, so this must be the sole message, and its closing newline counts
    // too.
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "(1): error: shader text longer than 1 MiB\n");
    errors->Release();
}
} // namespace
