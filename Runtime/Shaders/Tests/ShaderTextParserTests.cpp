// The parse driver: golden dumps of the fixture texts, the byte-order mark,
// the platform filter, the tag table, the message list, deep nesting and
// large program texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTextParserTestSupport.h"

namespace
{
// Runs shader texts through ParserTest::Parse and checks the dump, the messages or the parsed tree
// that comes back. The tests on this fixture start from reset property names, keywords and tag ids
// and from fixed device capabilities, because the platform filter depends on the global
// gGraphicsCaps. TearDown puts back the capabilities alone; names, keywords and tags stay as the
// test left them, which is why SetUp resets them each time. The plain tests at the end build and
// clear the tag map, or the whole shader system, themselves.
class ShaderTextParser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderTest::ResetPropertyNames();
        ShaderTest::ResetShaderKeywords();
        Corvex::InitShaderTagMap();
        m_SavedGL = gGraphicsCaps.gl;
        m_SavedD3D11 = gGraphicsCaps.d3d11;
        // The trailing space is part of the name: PlatformFilterByRenderer expects "glcore " to be
        // kept for renderer 17 and "glcore" to be skipped.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNames[1] = "gles ";
        gGraphicsCaps.gl.shaderRendererNameCount = 2;
        gGraphicsCaps.d3d11.featureLevel = 4;
    }
    void TearDown() override
    {
        gGraphicsCaps.gl = m_SavedGL;
        gGraphicsCaps.d3d11 = m_SavedD3D11;
    }

private:
    // Whole structs are saved, so a test may change any field of these two and need not undo it.
    GraphicsCapsGL m_SavedGL;
    GraphicsCapsD3D11 m_SavedD3D11;
};

std::string GoldenPath(const char* name) { return std::string(VELKA_SHADER_GOLDEN_DIR) + "/" + name + ".txt"; }

// Reads in binary so that line ends are compared byte for byte. A file that can't be opened gives
// an empty string, which never equals a golden text, since those start with "messages: ".
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The golden text: the messages, then the dump (or "null").
std::string GoldenText(const ParserTest::ParseOutcome& o)
{
    // A failed parse still has a golden text: its messages, then "null" in place of the dump.
    return "messages: " + o.messages + "\n" + (o.shader ? o.dump : std::string("null\n"));
}
} // namespace

TEST_F(ShaderTextParser, FixturesMatchTheirGoldenDumps)
{
    // VELKA_UPDATE_GOLDEN=1 rewrites the files after a deliberate change.
    const bool update = std::getenv("VELKA_UPDATE_GOLDEN") != nullptr;
    // The variable's presence alone turns rewriting on, so even VELKA_UPDATE_GOLDEN=0 does it.
    for (const CorvexFixture& f : GetCorvexFixtures())
    {
        std::string actual = GoldenText(ParserTest::Parse(f.text, f.renderer));
        if (update)
            std::ofstream(GoldenPath(f.name), std::ios::binary) << actual;
        // In an update run the temporary stream above is destroyed, and so flushed and closed, at
        // the end of its statement. This read therefore already sees the new file.
        EXPECT_EQ(actual, ReadFile(GoldenPath(f.name))) << f.name;
    }
}

TEST_F(ShaderTextParser, ByteOrderMarkIsSkipped)
{
    for (const CorvexFixture& f : GetCorvexFixtures())
    {
        std::string plain = GoldenText(ParserTest::Parse(f.text, f.renderer));
        // The whole golden text is compared, so the mark may change neither the tree nor the line
        // numbers in the messages.
        std::string marked = GoldenText(ParserTest::Parse("\xEF\xBB\xBF" + f.text, f.renderer));
        EXPECT_EQ(marked, plain) << f.name;
    }
    // Two bytes are too short to carry the mark: they are the text.
    EXPECT_EQ(ParserTest::Parse("\xEF\xBB", 17).messages, "1 E Parse error: syntax error");
}

TEST_F(ShaderTextParser, CurrentShaderNameStaysSetAfterTheParse)
{
    ParserTest::Parse("Shader \"Named/One\" { SubShader { Pass { } } }", 17);
    EXPECT_STREQ(gCurrentShaderName.c_str(), "Named/One");
    // ZWrite has no value here, yet the name must be the new one: it may not depend on the rest of
    // the text being well formed.
    ParserTest::Parse("Shader \"Named/Two\" { SubShader { ZWrite } }", 17);
    EXPECT_STREQ(gCurrentShaderName.c_str(), "Named/Two");
}

TEST_F(ShaderTextParser, PlatformFilterByRenderer)
{
    struct FilterCase
    {
        // The renderer and feature level together decide: "d3d11 " is skipped for renderer 2 at
        // level 1 but kept at level 4, while "d3d11_9x " is kept at both.
        int renderer;
        int featureLevel;
        const char* platform;
        bool skipped;
    };
    const FilterCase cases[] = {
        {0, 4, "opengl ", false},  {1, 4, "opengl ", true},    {1, 4, "d3d9 ", false},     {2, 4, "d3d11 ", false},
        {2, 1, "d3d11 ", true},    {2, 1, "d3d11_9x ", false}, {2, 4, "d3d11_9x ", false}, {0, 4, "OpenGL", true},
        {17, 4, "glcore ", false}, {17, 4, "glcore", true},    {17, 4, "gles ", false},    {17, 4, "gles3 ", true},
        {8, 4, "d3d9", true},      {4, 4, "anything", false},  {18, 4, "opengl", false},   {13, 4, "ps4", false},
        {14, 4, "ps4", true},      {17, 4, "d3d11 ", true},    {18, 4, "d3d11 ", false},   {18, 4, "glcore ", false},
        {18, 4, "d3d9 ", false},
    };
    for (const FilterCase& c : cases)
    {
        // The level isn't a parameter of the filter, so it must be set in the global before each
        // call.
        gGraphicsCaps.d3d11.featureLevel = c.featureLevel;
        EXPECT_EQ(IsSubProgramForOtherPlatform(c.renderer, c.platform), c.skipped)
            << c.renderer << " level " << c.featureLevel << " '" << c.platform << "'";
    }
    // The names are still in the array; with a count of 0 they must no longer match.
    gGraphicsCaps.gl.shaderRendererNameCount = 0;
    EXPECT_TRUE(IsSubProgramForOtherPlatform(17, "glcore "));
}

TEST_F(ShaderTextParser, DeepNestingExhaustsTheStack)
{
    std::string text = "Shader \"Deep\" { ";
    for (int i = 0; i < 10000; ++i)
        text += "Category { ";
    text += "SubShader { Pass { } } ";
    for (int i = 0; i < 10000; ++i)
        text += "} ";
    text += "}";
    ParserTest::ParseOutcome o = ParserTest::Parse(text, 17);
    EXPECT_EQ(o.shader, nullptr);
    EXPECT_EQ(o.messages, "1 E Parse error: memory exhausted");
    // The driver leaves nothing on the context stack (the sanitizer build checks the frees).
    EXPECT_EQ(Corvex::GetParseContextStack()->Size(), 0u);
}

TEST_F(ShaderTextParser, LargeProgramTextsSurviveWhole)
{
    std::string glsl(200000, 'x');
    // 200000 / 64 gives 3125 line breaks, the first at offset 0. The text holds no quote, which
    // would end the string early.
    for (size_t i = 0; i < glsl.size(); i += 64)
        glsl[i] = '\n';
    std::string text =
        "Shader \"Big\" { SubShader { Pass { Program \"vp\" { SubProgram { \"" + glsl + "\" } SubProgram { \"" + glsl + "\" } } } } }";
    ParserTest::ParseOutcome o = ParserTest::Parse(text, 17);
    ASSERT_NE(o.shader, nullptr) << o.messages;
    // The cast is unchecked and relies on the text above declaring a plain Pass.
    const ParsedPass& pass = static_cast<const ParsedPass&>(*o.shader->subShaders[0]->passes[0]);
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 2u);
    EXPECT_EQ(pass.programs[1]->subPrograms[1]->source.size(), glsl.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 200000-character texts.
    EXPECT_TRUE(pass.programs[1]->subPrograms[1]->source == glsl.c_str());
}

TEST_F(ShaderTextParser, ManyTextsExceedTheTemporaryBlock)
{
    // Far more identifier and string bytes than the 32 KiB block holds, all live at once
    // inside one tag list.
    std::string text = "Shader \"Tags\" { SubShader { Pass { Tags { ";
    // The number makes each name unique, so the tag count must reach 3000. Names take 82890 bytes
    // and values 25890, together 108780, over three times the 32768 of the block.
    for (int i = 0; i < 3000; ++i)
        text += "\"name" + std::to_string(i) + std::string(20, 'n') + "\" = \"value" + std::to_string(i) + "\" ";
    text += "} } } }";
    ParserTest::ParseOutcome o = ParserTest::Parse(text, 17);
    ASSERT_NE(o.shader, nullptr) << o.messages;
    EXPECT_EQ(static_cast<const ParsedPass&>(*o.shader->subShaders[0]->passes[0]).state.tags.size(), 3000u);
}

TEST_F(ShaderTextParser, ParsesRunOneAfterAnother)
{
    // A failed parse leaves no scanner state behind: the next text starts at line 1 in Initial.
    ParserTest::Parse("Shader \"A\" { SubShader { Pass { SetTexture [_T] { combine\n\n\n", 17);
    ParserTest::ParseOutcome o = ParserTest::Parse("Shader \"B\" { SubShader { Pass { Color (1,1,1,1) } } } x", 17);
    EXPECT_EQ(o.messages, "1 E Parse error: syntax error");
    ParserTest::ParseOutcome ok = ParserTest::Parse("Shader \"B\" { SubShader { Pass { Color (1,1,1,1) } } }", 17);
    EXPECT_NE(ok.shader, nullptr);
}

TEST(ShaderTags, FixedIdsCaseAndUnknown)
{
    Corvex::CleanupShaderTagMap();
    Corvex::InitShaderTagMap();
    // The position in this table is the expected id, so the order matters.
    const char* const fixed[] = {"LIGHTMODE",       "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex",         "VertexLM",
                                 "VertexLMRGBM",    "true",         "QUEUE",           "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
                                 "IGNOREPROJECTOR", "SHADOWSUPPORT"};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(Corvex::ShaderTagToID(fixed[i]), i);
        EXPECT_STREQ(Corvex::ShaderTagIDToString(i), fixed[i]);
    }
    EXPECT_EQ(Corvex::ShaderTagToID("queue"), 7);
    // The first tag that isn't fixed takes the next id, 12. Lookup ignores case, and the spelling
    // that came first is the one read back.
    int id = Corvex::ShaderTagToID("RenderType");
    EXPECT_EQ(id, 12);
    EXPECT_EQ(Corvex::ShaderTagToID("RENDERTYPE"), 12);
    EXPECT_STREQ(Corvex::ShaderTagIDToString(12), "RenderType");
    EXPECT_STREQ(Corvex::ShaderTagIDToString(13), "<unknown tag>");
    EXPECT_STREQ(Corvex::ShaderTagIDToString(-1), "<unknown tag>");
    Corvex::CleanupShaderTagMap();
    // Reading an id back doesn't rebuild a cleared map, whereas looking up a text does.
    EXPECT_STREQ(Corvex::ShaderTagIDToString(0), "<unknown tag>");
    // Made again on demand with the fixed ids first.
    EXPECT_EQ(Corvex::ShaderTagToID("Other"), 12);
}

TEST(ShaderErrors, OrderAndDuplicates)
{
    Corvex::ShaderErrors errors;
    EXPECT_FALSE(errors.HasErrors());
    // A warning alone doesn't count as an error.
    errors.AddShaderError("warn b", 3, true);
    EXPECT_FALSE(errors.HasErrors());
    errors.AddShaderError("z", 5, false);
    errors.AddShaderError("a", 5, false);
    errors.AddShaderError("late", 9, false);
    errors.AddShaderError("early", 1, false);
    errors.AddShaderError("a", 5, false);
    EXPECT_TRUE(errors.HasErrors());
    EXPECT_EQ(ParserTest::JoinMessages(errors), "1 E early / 5 E a / 5 E z / 9 E late / 3 W warn b");
    errors.Clear();
    EXPECT_EQ(errors.GetErrors().size(), 0u);
}

TEST(ShaderSystem, StartUpMakesKeywordsTagsAndStack)
{
    // Clears whatever earlier tests left, so that the counts below come from this start alone.
    Corvex::CleanupShaderSystem();
    Corvex::InitializeShaderSystem();
    EXPECT_EQ(ShaderKeywordMap::Count(), 31);
    EXPECT_STREQ(Corvex::ShaderTagIDToString(11), "SHADOWSUPPORT");
    EXPECT_EQ(Corvex::GetParseContextStack()->Size(), 0u);
    Corvex::CleanupShaderSystem();
    EXPECT_STREQ(Corvex::ShaderTagIDToString(0), "<unknown tag>");
    // Leaves the system started for whatever runs next in the process.
    Corvex::InitializeShaderSystem();
}
