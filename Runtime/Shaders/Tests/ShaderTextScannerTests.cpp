// The shader text scanner on its own: tokens, values, states and lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderTextParseContext.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
// Scans a text from the start with CorvexDescribeTokens and joins the token descriptions with " |
// ", so that a whole scan compares as one string. The tests run tables of texts through it: one
// checks tokens and values, one the line reached at the end, one the reported messages, which
// Messages turns into a string as well. The end line and the errors are handed out on request
// through the two optional pointers. Many words change meaning with the scanner state, so a case
// often starts with the word that enters the state it is about.
std::string Tokens(const std::string& text, int* endLine = nullptr, Corvex::ShaderErrors* errorsOut = nullptr)
{
    Corvex::ShaderErrors errors;
    int line = 0;
    std::vector<VelkaStr> tokens = CorvexDescribeTokens(text.data(), text.size(), errors, line);
    if (endLine)
        *endLine = line;
    if (errorsOut)
        *errorsOut = errors;
    std::string out;
    for (const VelkaStr& t : tokens)
    {
        if (!out.empty())
            out += " | ";
        out += t.c_str();
    }
    return out;
}

// Gives the same form as ParserTest::JoinMessages, for example "2 W careful now".
std::string Messages(const Corvex::ShaderErrors& errors)
{
    std::string out;
    for (const auto& e : errors.GetErrors())
    {
        if (!out.empty())
            out += " / ";
        out += std::to_string(e.line) + (e.warning ? " W " : " E ") + e.message.c_str();
    }
    return out;
}

struct TokenCase
{
    const char* text;
    // Each token is its name, followed by its value if it has one, in the order scanned.
    const char* tokens;
};

// Order and spacing inside a text are part of the case. After SetTexture, "previous alpha" with
// one space is the single source 4, but "texture  alpha" with two is source 1 and then an
// identifier. "1e3" splits into the number 1 and the identifier e3, as there are no exponents. In
// ColorMask, RGB is 14 and A is 1, which together give the 15 of rgba. A repeated word, as in
// "ZTest LEqual LEqual", shows that the state ends after its first value.
const TokenCase kTokenCases[] = {
    // Keywords without case; a longer word is an identifier.
    {"SubShader SUBSHADER subshader", "SUBSHADER | SUBSHADER | SUBSHADER"},
    // Sub is a blend operation wherever Initial's keywords apply.
    {"Sub Shader SubShaders", "BLENDOPERATION 1 | SHADER | IDENTIFIER SubShaders"},
    {"Pass Passes", "PASS | IDENTIFIER Passes"},
    {"#line12 _a#b", "IDENTIFIER #line12 | IDENTIFIER _a#b"},
    // Numbers: no exponent, no plus, accumulated and rounded to float.
    {"-.5 1. 1e3 +2 0.125 -3", "NUMBER -0.5 | NUMBER 1 | NUMBER 1 | IDENTIFIER e3 | '+' | NUMBER 2 | NUMBER 0.125 | NUMBER -3"},
    {"- 1", "'-' | NUMBER 1"},
    // Bracketed names in both forms; a digit first is no name.
    {"[_MainTex] [Toggle(_A, b.c)] [1x]", "BRACKETNAME _MainTex | BRACKETNAME Toggle(_A, b.c) | '[' | NUMBER 1 | IDENTIFIER x | ']'"},
    {"\"a b\" \"\"", "STRING a b | STRING "},
    {"\"open", "'\"' | IDENTIFIER open"},
    // Texture dimensions enter TextureSetup, where Color is not a keyword.
    {"2D Color }", "TEXDIM 2 | IDENTIFIER Color | '}'"},
    {"2d 3D Cube Rect Any", "TEXDIM 2 | TEXDIM 3 | TEXDIM 4 | TEXDIM 2 | TEXDIM 5"},
    {"Float Int", "FLOAT | FLOAT"},
    {"On True Off False Front Back", "ON | ON | OFF | OFF | CULLMODE 1 | CULLMODE 2"},
    // ColorMask.
    {"ColorMask RGB", "COLORMASK | COLORMASKBITS 14"},
    {"ColorMask 0", "COLORMASK | COLORMASKBITS 0"},
    {"ColorMask rgba", "COLORMASK | COLORMASKBITS 15"},
    {"ColorMask A", "COLORMASK | COLORMASKBITS 1"},
    {"ColorMask [_M] RGB Blend RGB", "COLORMASK | BRACKETNAME _M | COLORMASKBITS 14 | BLEND | IDENTIFIER RGB"},
    // Compare functions; CompareFunction is inclusive.
    {"ZTest LEqual LEqual", "ZTEST | COMPAREFUNC 4 | IDENTIFIER LEqual"},
    {"ZTest Off", "ZTEST | OFF"},
    {"AlphaTest Always", "ALPHATEST | COMPAREFUNC 8"},
    {"ZTest [_Z] SetTexture", "ZTEST | BRACKETNAME _Z | IDENTIFIER SetTexture"},
    // Texture stages.
    {"SetTexture [_T] { combine previous alpha * texture  alpha, one - constant double quad }",
     "SETTEXTURE | BRACKETNAME _T | '{' | COMBINE | COMBINESOURCE 4 | '*' | COMBINESOURCE 1 | IDENTIFIER alpha | ',' | "
     "STAGEONE | '-' | COMBINESOURCE 2 | DOUBLE | QUAD | '}'"},
    {"SetTexture previous  alpha", "SETTEXTURE | COMBINESOURCE 0 | IDENTIFIER alpha"},
    {"SetTexture TexGen SphereMap Bind", "SETTEXTURE | TEXGEN | TEXGENMODE 0 | BIND"},
    {"SetTexture constantColor lerp dot3 dot3rgba LightmapMode Matrix",
     "SETTEXTURE | STAGECONSTANTCOLOR | LERP | DOT3 | DOT3RGBA | LIGHTMAPMODE | MATRIX"},
    // Blend words.
    {"Blend One Zero SrcAlpha OneMinusSrcAlpha ConstantColor OneMinusConstantAlpha",
     "BLEND | BLENDFACTOR 1 | BLENDFACTOR 0 | BLENDFACTOR 5 | BLENDFACTOR 10 | BLENDFACTOR 1 | BLENDFACTOR 0"},
    {"BlendOp Add RevSub LogicalXor HSLLuminosity",
     "BLENDOP | BLENDOPERATION 0 | BLENDOPERATION 2 | BLENDOPERATION 15 | BLENDOPERATION 35"},
    // Channels.
    {"Bind \"v\", vertex Color", "BIND | STRING v | ',' | CHANNEL 0 | COLOR"},
    {"Bind color", "BIND | CHANNEL 1"},
    {"Bind texcoord7", "BIND | CHANNEL 11"},
    {"Bind ATTR15", "BIND | CHANNEL 27"},
    {"Bind Normal", "BIND | CHANNEL 2"},
    // Fog and stencil blocks.
    {"Fog { Mode Off Color Density Range Exp2 Global } Off",
     "FOG | '{' | MODE | FOGMODE 0 | COLOR | DENSITY | RANGE | FOGMODE 3 | FOGMODE -1 | '}' | OFF"},
    {"Stencil { Ref Pass Zero Replace NotEqual CompBack ZFailFront Lighting } Pass",
     "STENCIL | '{' | REF | STENCILPASS | STENCILOP 1 | STENCILOP 2 | COMPAREFUNC 6 | COMPBACK | ZFAILFRONT | "
     "IDENTIFIER Lighting | '}' | PASS"},
    // ColorMaterial skips anything up to its mode word.
    {"ColorMaterial ) junk\n\n AmbientAndDiffuse Lod", "COLORMATERIAL | COLORMATERIALMODE 2 | LOD"},
    {"ColorMaterial Emission", "COLORMATERIAL | COLORMATERIALMODE 1"},
    // Comments.
    {"a // b\nc", "IDENTIFIER a | IDENTIFIER c"},
    {"a /* x /* y */ z */ b", "IDENTIFIER a | IDENTIFIER b"},
    {"a /***/ b", "IDENTIFIER a | IDENTIFIER b"},
};
} // namespace

TEST(ShaderTextScanner, TokensAndValuesByState)
{
    ShaderTest::ResetPropertyNames();
    // The text is printed on failure, since the table rows have no names.
    for (const TokenCase& c : kTokenCases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(ShaderTextScanner, LineEndsAndDirectivesSetTheLine)
{
    struct LineCase
    {
        const char* text;
        // The line the scanner stands on once the whole text is read, counted from 1.
        int endLine;
    };
    const LineCase cases[] = {
        {"a\n\r\r\rb", 4},        // LFCR, CR, CR
        {"a\r\nb\n\rc\rd\ne", 5}, // each pair is one line
        {"\"x\ny\nz\"", 3},       // a string over three lines
        {"/* a\r\rb\nc */", 4},
        {"x\n#line 100\ny", 100}, // the character after the digits is consumed
        {"#line 12x", 12},
        {"#line", 1}, // reported below
        {"#line 99999999999999999999 a", 2147483647},
        // Line ends after the largest line stay there, in every form.
        {"#line 2147483646\n\n\n\r\r\"x\ny\" /* \n\n */ a", 2147483647},
        {"ColorMaterial\n\n\nEmission", 1},
    };
    for (const LineCase& c : cases)
    {
        int line = 0;
        // The tokens are ignored here; just the end line matters.
        Tokens(c.text, &line);
        EXPECT_EQ(line, c.endLine) << c.text;
    }
}

TEST(ShaderTextScanner, DirectiveAndCommentReports)
{
    struct ReportCase
    {
        const char* text;
        const char* tokens;
        const char* messages;
    };
    const ReportCase cases[] = {
        {"a\n#warning careful now\nb", "IDENTIFIER a | IDENTIFIER b", "2 W careful now"},
        {"#error  boom\nb", "IDENTIFIER b", "1 E boom"},
        {"#WARNING \n b", "", "1 E Parse error: #warning not terminated"},
        {"#error text at the end", "", "1 E Parse error: #error not terminated"},
        {"a /* open", "IDENTIFIER a", "1 E Parse error: Block comment not closed (EOF in comment)"},
        {"a /* x /* y */ b", "IDENTIFIER a", "1 E Parse error: Block comment not closed (EOF in comment)"},
        {"#line 5", "", "1 E Parse error: EOF in #LINE directive"},
    };
    for (const ReportCase& c : cases)
    {
        // A fresh list for each case keeps the reports of one text out of the next.
        Corvex::ShaderErrors errors;
        EXPECT_EQ(Tokens(c.text, nullptr, &errors), c.tokens) << c.text;
        EXPECT_EQ(Messages(errors), c.messages) << c.text;
    }
}

TEST(ShaderTextScanner, ZeroByteEndsTheText)
{
    // A char array puts the zero in the middle with a known size. All four bytes are passed as the
    // length, yet b must not be scanned.
    const char text[] = {'a', ' ', 0, 'b'};
    int line = 0;
    Corvex::ShaderErrors errors;
    std::vector<VelkaStr> tokens = CorvexDescribeTokens(text, sizeof(text), errors, line);
    // Must stop the test on a mismatch, since the next check reads tokens[0].
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::string(tokens[0].c_str()), "IDENTIFIER a");
}
