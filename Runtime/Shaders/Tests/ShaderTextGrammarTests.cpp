// The grammar's constructs and traps, as (text, renderer) -> dump lines and
// messages; a null result shows as an empty dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTextParserTestSupport.h"

namespace
{
// A table of shader texts is run through the parser one row at a time, and each outcome is held
// against three things: whether a shader came back, the complete message text, and chosen lines of
// the dump. New grammar is covered by adding a row; the loop in the test stays as it is. Parsing
// reads and fills process-wide maps of property names, keywords and tags and depends on the
// graphics caps, so the fixture puts the maps in a known state before the test and restores the
// caps after it.
class ShaderTextGrammar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderTest::ResetPropertyNames();
        ShaderTest::ResetShaderKeywords();
        // The tag map has to be ready before the first row is parsed, since many rows set tags and
        // read them back by name.
        Corvex::InitShaderTagMap();
        // The caps are saved before the test body changes the feature level. Both structures are
        // copied whole, so a row or test may change any field of them without its own restoring
        // code.
        m_SavedGL = gGraphicsCaps.gl;
        m_SavedD3D11 = gGraphicsCaps.d3d11;
    }
    void TearDown() override
    {
        // Runs after a failed test too, so a changed feature level does not reach the tests that
        // follow.
        gGraphicsCaps.gl = m_SavedGL;
        gGraphicsCaps.d3d11 = m_SavedD3D11;
    }

private:
    GraphicsCapsGL m_SavedGL;
    GraphicsCapsD3D11 m_SavedD3D11;
};

// One row of the table. The fields are filled by position, so a new one has to go at the end or be
// added to all rows.
struct GrammarCase
{
    const char* name;
    // A string and not a character pointer, because many rows build their text with InPass and the
    // result has to live as long as the table.
    std::string text;
    // The renderer number given to the parser. The row with the "d3d11 " sub-program uses 2 and
    // the others 17; the row with a "d3d9 " sub-program on 17 shows that a body which is skipped
    // must still be grammatical.
    int renderer;
    // The prefix tells the level: "sub." for the sub-shader, "sub.pass." for a pass,
    // "sub.pass.sub." for a sub-program. A value is followed by the property that drives it or by
    // a dash, so "zTest 4 -" is a fixed 4 and "zWrite 0 _ZW" is read from _ZW. Floats print with
    // nine digits, which is why 0.7 is expected as 0.699999988.
    std::vector<std::string> lines; // each a whole dump line; empty with a failed parse
    std::string messages;
    // Independent of the messages: an unknown program stage or a second program for one stage
    // reports an error and still gives a shader, while a syntax error or a number out of range
    // gives none.
    bool parses;
};

std::string InPass(const std::string& body) { return "Shader \"T\" { SubShader { Pass { " + body + " } } }"; }

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Several rows come in pairs that differ in one detail: a texture without an option block
// may be followed by a Float but not by a Color, and adding an empty block makes the Color parse.
// When the grammar changes, such neighbours should be read together, as one of them may have to
// move from failing to parsing.
const std::vector<GrammarCase>& GrammarCases()
{
    // Masks in the lines can be worked out from the text. Keywords DIRECTIONAL and SHADOWS_SCREEN
    // are bits 1 and 7, so word 0 is 0x02 + 0x80 = 0x82. With two Keywords blocks the last one
    // counts: SPOT, bit 0, is absent from 0x12. For channels, targets 0, 1, 7 and 13 give 0x2083
    // and sources 0, 2, 4 and 7 give 0x95; the refused binding of source 1 to target 1 leaves no
    // bit, and target 1 goes to the later color binding.
    static const std::vector<GrammarCase> cases = {
        {"empty text", "", 17, {}, "1 E Parse error: syntax error", false},
        {"minimal",
         "Shader \"T\" { SubShader { Pass { } } }",
         17,
         {"shader \"T\"", "subshader 0 lod 0 passes 1", "sub.pass.pass ", "sub.pass.zTest 4 -", "sub.pass.cull 2 -",
          "sub.pass.colorMask 15 -", "sub.pass.stencilCompBack 8 -", "sub.pass.stencilReadMask 255 -", "sub.pass.fogStart 0 velka_FogStart",
          "sub.pass.fogColor (0 -, 0 -, 0 -, 0 -) velka_FogColor", "sub.pass.color (0 -, 0 -, 0 -, 1.10000002 -) -", "sub.pass.fogMode -1",
          "sub.pass.gpuProgramID -1"},
         "",
         true},
        {"transparent sub-shader with a geometry pass",
         "Shader \"T\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Tags { \"Queue\" = \"Geometry\" } "
         "Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Cull Front ColorMask RGB Offset 1, 2 } } }",
         17,
         {"sub.tag QUEUE = Transparent", "sub.pass.tag QUEUE = Transparent", "sub.pass.blendSource 5 -", "sub.pass.blendDestination 10 -",
          "sub.pass.blendSourceAlpha 5 -", "sub.pass.blendDestinationAlpha 10 -", "sub.pass.colorMask 14 -", "sub.pass.offsetFactor 1 -",
          "sub.pass.offsetUnits 2 -", "sub.pass.zWrite 0 -", "sub.pass.cull 1 -"},
         "",
         true},
        {"sub-shader tags exclude the pass's",
         "Shader \"T\" { SubShader { Pass { Tags { RenderType = Opaque } } } }",
         17,
         {"sub.pass.tag RenderType = Opaque"},
         "",
         true},
        {"later pair wins within one list, earlier block wins across blocks",
         InPass("Tags { \"A\" = \"1\" \"a\" = \"2\" } Tags { \"A\" = \"3\" \"B\" = \"4\" }"),
         17,
         {"sub.pass.tag A = 2", "sub.pass.tag B = 4"},
         "",
         true},
        {"category state and fallbacks",
         "Shader \"T\" { Category { Cull Off Tags { Q = R } SubShader { LOD 150.9 Pass { } } Fallback \"X\", 3 } "
         "Fallback Off Fallback \"Y\" CustomEditor \"Ed\" Dependency \"a\" = \"b\" }",
         17,
         {"sub.pass.cull 0 -", "sub.tag Q = R", "subshader 0 lod 150 passes 1", "fallback \"Y\"", "fallbackOff 1", "customEditor \"Ed\"",
          "dependency \"a\" = \"b\""},
         "",
         true},
        {"Properties after a sub-shader",
         "Shader \"T\" { SubShader { Pass { } } Properties { } }",
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"second Properties",
         "Shader \"T\" { Properties { } Properties { } SubShader { Pass { } } }",
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"sub-shader without a pass", "Shader \"T\" { SubShader { ZWrite Off } }", 17, {}, "1 E Parse error: syntax error", false},
        {"state after the last pass", "Shader \"T\" { SubShader { Pass { } ZWrite Off } }", 17, {}, "1 E Parse error: syntax error", false},
        {"property named with a keyword",
         "Shader \"T\" { Properties { Color (\"c\", Color) = (1,1,1,1) } }",
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"texture without options then a Float",
         "Shader \"T\" { Properties { _T (\"t\", 2D) = \"white\" _F (\"f\", Float) = 1 } SubShader { Pass { } } }",
         17,
         {"property _T \"t\" type 4 flags 0 dim 2 default (0, 0, 0, 0) texture \"white\"",
          "property _F \"f\" type 2 flags 0 dim 5 default (1, 0, 0, 0) texture \"\""},
         "",
         true},
        {"texture without options then a Color",
         "Shader \"T\" { Properties { _T (\"t\", 2D) = \"white\" _C (\"c\", Color) = (1,1,1,1) } SubShader { Pass { } } }",
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"texture with options then a Color",
         "Shader \"T\" { Properties { _T (\"t\", 2D) = \"white\" {} _C (\"c\", Color) = (1,0,1) } SubShader { Pass { } } }",
         17,
         {"property _C \"c\" type 0 flags 0 dim 5 default (1, 0, 1, 1) texture \"\""},
         "",
         true},
        {"range and attributes",
         "Shader \"T\" { Properties { [Toggle] [HIDEININSPECTOR] [srgb] [Enum(A,1)] _R (\"r\", Range(0, 1)) = 0.5 } "
         "SubShader { Pass { } } }",
         17,
         {"property _R \"r\" type 3 flags 33 dim 5 default (0.5, 0, 1, 0) texture \"\"", "attribute Toggle", "attribute Enum(A,1)"},
         "",
         true},
        {"ZTest with a property then SetTexture", InPass("ZTest [_Z] SetTexture [_T]"), 17, {}, "1 E Parse error: syntax error", false},
        {"ZTest on and off, cull off, blend off",
         InPass("ZTest Off Cull Off Blend One One Blend Off BlendOp Max AlphaTest Greater 0.5"),
         17,
         {"sub.pass.zTest 0 -", "sub.pass.cull 0 -", "sub.pass.blendSource 1 -", "sub.pass.blendDestinationAlpha 0 -",
          "sub.pass.blendOperation 4 -", "sub.pass.blendOperationAlpha 4 -", "sub.pass.alphaTestFunction 5",
          "sub.pass.alphaTestReference 0.5 -"},
         "",
         true},
        {"ZTest On",
         InPass("ZTest On AlphaTest On [_Cut]"),
         17,
         {"sub.pass.zTest 4 -", "sub.pass.alphaTestFunction 4", "sub.pass.alphaTestReference 0 _Cut"},
         "",
         true},
        {"property values",
         InPass("ZWrite [_ZW] Cull [_Cull] Blend [_Src] [_Dst], One Zero BlendOp [_Op], Sub"),
         17,
         {"sub.pass.zWrite 0 _ZW", "sub.pass.cull 0 _Cull", "sub.pass.blendSource 0 _Src", "sub.pass.blendDestination 0 _Dst",
          "sub.pass.blendSourceAlpha 1 -", "sub.pass.blendOperation 0 _Op", "sub.pass.blendOperationAlpha 1 -"},
         "",
         true},
        {"name upper-cases ASCII",
         InPass("Name \"Base\xc3\xa9z\" LOD -2.7 GpuProgramID 7.9"),
         17,
         {"sub.pass.name \"BASE\xc3\xa9Z\"", "sub.pass.lod -2", "sub.pass.gpuProgramID 7"},
         "",
         true},
        {"three-component colour", InPass("Color (1, [_G], 0.5)"), 17, {"sub.pass.color (1 -, 0 _G, 0.5 -, 1 -) -"}, "", true},
        {"material and fog blocks copy their fields only",
         InPass("Material { Diffuse [_D] Shininess 0.7 } Fog { Mode Linear Density 2 Range 3, 4 Color (1,1,1,1) }"),
         17,
         {"sub.pass.materialDiffuse (0 -, 0 -, 0 -, 0 -) _D", "sub.pass.shininess 0.699999988 -", "sub.pass.fogMode 1",
          "sub.pass.fogDensity 2 -", "sub.pass.fogStart 3 -", "sub.pass.fogEnd 4 -", "sub.pass.fogColor (1 -, 1 -, 1 -, 1 -) -"},
         "",
         true},
        {"stencil block",
         InPass("Stencil { Ref [_Ref] Comp NotEqual Pass IncrSat ZFailBack Invert CompFront Never ReadMask 3 }"),
         17,
         {"sub.pass.stencilRef 0 _Ref", "sub.pass.stencilComp 6 -", "sub.pass.stencilPass 3 -", "sub.pass.stencilZFailBack 5 -",
          "sub.pass.stencilCompFront 1 -", "sub.pass.stencilReadMask 3 -", "sub.pass.stencilWriteMask 255 -"},
         "",
         true},
        {"channel bindings and their check",
         InPass("BindChannels { Bind \"vertex\", vertex Bind \"normal\", color Bind \"texcoord1\", texcoord3 "
                "Bind \"tangent\", ATTR1 Bind \"color\", color }"),
         17,
         {"sub.pass.channels targets 0x00002083 sources 0x00000095", "sub.pass.channel 0 <- 0", "sub.pass.channel 1 <- 2",
          "sub.pass.channel 7 <- 4", "sub.pass.channel 13 <- 7"},
         "0 E Invalid channel binding (1 to 1)",
         true},
        {"combiners",
         InPass("SetTexture [_A] { combine texture * previous double } SetTexture [_B] { combine texture * previous, texture } "
                "SetTexture [_C] { combine texture lerp(texture) previous } SetTexture [_D] { combine one - texture }"),
         17,
         {"sub.pass.stage texture _A color 0x02010100 alpha 0x02010100 constant 0 lightmap 0",
          "sub.pass.stage texture _B color 0x01010100 alpha 0x01050004 constant 0 lightmap 0",
          "sub.pass.stage texture _C color 0x01018100 alpha 0x01018100 constant 0 lightmap 0",
          "sub.pass.stage texture _D color 0x01090000 alpha 0x01090000 constant 0 lightmap 0"},
         "",
         true},
        {"removed combiner forms warn and still encode",
         InPass("SetTexture [_A] { combine texture * previous + - primary, texture + - previous quad } "
                "SetTexture [_B] { combine texture * constant - primary, texture dot3 previous } "
                "SetTexture [_C] { combine texture dot3rgba previous matrix [_M] matrix [velka_LightmapMatrix] }"),
         17,
         {"sub.pass.stage texture _A color 0x0101a003 alpha 0x04050204 constant 0 lightmap 0",
          "sub.pass.stage texture _B color 0x0101a203 alpha 0x01050204 constant 0 lightmap 0",
          "sub.pass.stage texture _C color 0x01010200 alpha 0x01010200 constant 0 lightmap 1"},
         "1 W Fixed function texture matrix '_M' used; they don't do anything now / "
         "1 W Support for SetTexture combiner *+- has been removed / 1 W Support for SetTexture combiner *- has been removed / "
         "1 W Support for SetTexture combiner +- has been removed / 1 W Support for SetTexture combiner dot3 has been removed / "
         "1 W Support for SetTexture combiner dot3rgba has been removed",
         true},
        {"grab pass and use pass",
         "Shader \"T\" { SubShader { GrabPass { Name \"grab\" \"_Tex\" Tags { A = B } Tags { A = C } } UsePass \"X/Y\" } }",
         17,
         {"sub.pass.name \"GRAB\"", "sub.pass.textureName \"_Tex\"", "sub.pass.tag A = B", "sub.pass.usepass \"X/Y\""},
         "",
         true},
        {"program block keywords and constant buffer",
         InPass("Program \"vp\" { SubProgram \"d3d11 \" { Keywords { \"SPOT\" } Keywords { \"DIRECTIONAL\" \"POINT_COOKIE\" } "
                "ConstBuffer \"$Globals\" 20 Vector 0 [_Tint] Matrix 4 [_M] 3 BindCB \"$Globals\" 0 Vector 16 [_V] \"vs_4_0\" } }"),
         2,
         {"sub.pass.program 1 subprograms 1", "sub.pass.sub.keywords 00000012 00000000 00000000 00000000",
          "sub.pass.sub.cbuffer $Globals size 20", "sub.pass.sub.cb.value _Tint type 0 index 0 count 4",
          "sub.pass.sub.cb.value _V type 0 index 16 count 4", "sub.pass.sub.cb.matrix _M type 0 index 4 rows 3",
          "sub.pass.sub.bindcb $Globals index 0", "sub.pass.sub.source \"vs_4_0\""},
         "",
         true},
        {"program keywords word 0 = 0x82",
         InPass("Program \"fp\" { SubProgram { Keywords { \"DIRECTIONAL\" \"SHADOWS_SCREEN\" } } }"),
         17,
         {"sub.pass.program 2 subprograms 1", "sub.pass.sub.keywords 00000082 00000000 00000000 00000000"},
         "",
         true},
        {"textures numbered by themselves and channels without a comma",
         InPass("Program \"fp\" { SubProgram { SetTexture [_A] 2D SetTexture [_B] Rect SetTexture 5 [_C] Cube 7 "
                "SetTexture 2 [_D] 3D } } Program \"vp\" { SubProgram { Bind \"normal\" Normal Bind \"texcoord\" ATTR2 } }"),
         17,
         {"sub.pass.sub.texture _A index 0 sampler 0 dim 2", "sub.pass.sub.texture _B index 1 sampler 1 dim 2",
          "sub.pass.sub.texture _C index 5 sampler 7 dim 4", "sub.pass.sub.texture _D index 2 sampler 2 dim 3",
          "sub.pass.sub.channels targets 0x00004004 sources 0x0000000a"},
         "",
         true},
        {"BIND after SETTEXTURE in a body",
         InPass("Program \"vp\" { SubProgram { SetTexture [_A] 2D Bind \"v\" Vertex } }"),
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"two programs for one stage keep the second",
         InPass("Program \"vp\" { SubProgram { \"first\" } } Program \"vp\" { SubProgram { \"second\" } }"),
         17,
         {"sub.pass.sub.source \"second\""},
         "1 E Shader program of type 'vp' already exists",
         true},
        {"unknown stage", InPass("Program \"VP\" { SubProgram { \"x\" } }"), 17, {"sub.pass.pass "}, "1 E Shader program had errors", true},
        {"a program outside a pass is dropped",
         "Shader \"T\" { SubShader { Program \"vp\" { SubProgram { \"lost\" } } Pass { } } }",
         17,
         {"sub.pass.pass "},
         "",
         true},
        {"a program with no pass after it is freed at the end",
         "Shader \"T\" { Category { Program \"vp\" { SubProgram { \"lost\" } } } }",
         17,
         {"shader \"T\""},
         "",
         true},
        {"skipped bodies are still parsed",
         InPass("Program \"vp\" { SubProgram \"d3d9 \" { Vector [_X] } }"),
         17,
         {},
         "1 E Parse error: syntax error",
         false},
        {"error directive after a line directive",
         "Shader \"T\" {\n#line 40\n#warning w\n\n#error boom\nSubShader { Pass { } } }",
         17,
         {"subshader 0 lod 0 passes 1"},
         "41 E boom / 40 W w",
         true},
        {"line ends count once each", "\n\r\r\r!", 17, {}, "4 E Parse error: syntax error", false},
        {"out-of-range numbers fail the parse",
         InPass("Program \"vp\" { SubProgram { Vector 4096 [_X] } }"),
         17,
         {},
         "1 E Parse error: number out of range",
         false},
        {"LOD beyond an int fails the parse", InPass("LOD 99999999999"), 17, {}, "1 E Parse error: number out of range", false},
        {"GPU program id beyond an int fails the parse",
         InPass("GpuProgramID -3000000000"),
         17,
         {},
         "1 E Parse error: number out of range",
         false},
        {"rows beyond 4 fail the parse",
         InPass("Program \"vp\" { SubProgram { Matrix 0 [_M] 5 } }"),
         17,
         {},
         "1 E Parse error: number out of range",
         false},
        {"buffer over 64 KiB fails the parse",
         InPass("Program \"vp\" { SubProgram { ConstBuffer \"b\" 65537 } }"),
         17,
         {},
         "1 E Parse error: number out of range",
         false},
        {"sampler beyond 4095 fails the parse",
         InPass("Program \"fp\" { SubProgram { SetTexture 0 [_T] 2D 4096 } }"),
         17,
         {},
         "1 E Parse error: number out of range",
         false},
    };
    // Some rules the rows above fix: fractions are cut toward zero, so LOD 150.9 is 150 and -2.7
    // is -2; a colour with three components gets 1 as its fourth; a texture without a number takes
    // the next index, and one without a sampler uses its index as the sampler. In tags the later
    // pair wins inside one block but the earlier block wins over a later one, so A ends as 2 and
    // not 3. The limit rows sit one past the edge: 65537 bytes, 5 rows, sampler 4096.
    return cases;
}
} // namespace

// One test runs the whole table, so the fixture's reset happens once and not for each row. Names
// met in one row are still known in the next; the keyword rows use built-in keywords only, whose
// bits do not depend on what was parsed before.
TEST_F(ShaderTextGrammar, ConstructsGiveTheirRecordsAndMessages)
{
    // Set before any row is parsed, so that the row for renderer 2 does not depend on the caps the
    // process started with. TearDown puts the old value back.
    gGraphicsCaps.d3d11.featureLevel = 4;
    for (const GrammarCase& c : GrammarCases())
    {
        // The outcome belongs to one turn of the loop, so a row's shader, dump and messages are
        // gone before the next text is parsed.
        ParserTest::ParseOutcome o = ParserTest::Parse(c.text, c.renderer);
        // Expectations, not assertions, so a failing row does not hide the rows after it. The
        // row's name is the only sign of which one failed, so names should stay distinct; the
        // messages are added because they tell why a parse was refused.
        EXPECT_EQ(o.shader != nullptr, c.parses) << c.name << "\n" << o.messages;
        // The whole text is compared, so an extra warning fails a row just as an absent one does,
        // and a row with an empty string demands a silent parse.
        EXPECT_EQ(o.messages, c.messages) << c.name;
        // Looks only for the lines the row lists and ignores the rest of the dump, so a row names
        // just the fields it is about and a new field in the dump breaks no old row. Rows that
        // fail to parse list nothing, and the loop does no work for them.
        for (const std::string& line : c.lines)
            EXPECT_TRUE(ParserTest::HasLine(o.dump, line)) << c.name << ": missing \"" << line << "\" in\n" << o.dump;
    }
}
