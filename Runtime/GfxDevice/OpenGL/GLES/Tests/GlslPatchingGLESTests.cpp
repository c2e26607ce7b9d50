// Stage splitting and the text rules applied before compiling, on the
// recording GL: the texts the driver is handed and the messages.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

using GlslPatchingGLES = FakeApiGLESTest;

TEST(GlslStageSplit, CommonTextAndStageBodies)
{
    // Stages are listed in the order vertex, fragment, geometry, hull, domain, as the row with the
    // last three shows by its results.
    struct Case
    {
        const char* what;
        const char* program;
        const char* stages[kGlslStageCount];
    };
    // The blank lines can be counted. The common text keeps its own newline, each removed block
    // leaves one, and one more goes before the body: with two blocks that is 1 + 2 + 1 = 4, with
    // three it is 5. The ends of each result are trimmed, so a stage without a body shows just the
    // common text. In the nested row the inner #endif must not close the block, or "v;" would be
    // lost.
    const Case cases[] = {
        {"vertex and fragment with common text",
         "uniform vec4 c;\n#ifdef VERTEX\nvoid main(){gl_Position=c;}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n",
         {"uniform vec4 c;\n\n\n\nvoid main(){gl_Position=c;}", "uniform vec4 c;\n\n\n\nvoid main(){}", "", "", ""}},
        {"no vertex block gives the common text alone",
         "  common;\n#ifdef FRAGMENT\nf;\n#endif\n",
         {"common;", "common;\n\n\nf;", "", "", ""}},
        {"short hull body gets no common text and trims to nothing", "c;\n#ifdef HULL\n\n#endif\n", {"c;", "c;", "", "", ""}},
        {"longer geometry, hull and domain bodies get the common text",
         "c;\n#ifdef GEOMETRY\ngeo;\n#endif\n#ifdef HULL\nhul;\n#endif\n#ifdef DOMAIN\ndom;\n#endif\n",
         {"c;", "c;", "c;\n\n\n\n\ngeo;", "c;\n\n\n\n\nhul;", "c;\n\n\n\n\ndom;"}},
        {"nested #if stays inside the block", "#ifdef VERTEX\n#if A\na;\n#endif\nv;\n#endif\n", {"#if A\na;\n#endif\nv;", "", "", "", ""}},
        {"empty program", "", {"", "", "", "", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VelkaStr stages[kGlslStageCount];
        SplitGlslStagesGLES(c.program, stages);
        for (int i = 0; i < kGlslStageCount; ++i)
            EXPECT_EQ(std::string(stages[i].c_str()), c.stages[i]) << "stage " << i;
    }
}

// Blank space and lines starting with # belong to the preamble, which ends at the first other
// character. Even the indentation of that first code line stays in the preamble, so in each row
// preamble and body joined give back the text exactly.
TEST(GlslPreamble, SplitsBeforeTheFirstCodeLine)
{
    struct Case
    {
        const char* text;
        const char* preamble;
        const char* body;
    };
    const Case cases[] = {
        {"", "", ""},
        {"#version 100\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvoid main(){}",
         "#version 100\n#extension GL_OES_standard_derivatives : enable\n", "precision mediump float;\nvoid main(){}"},
        {" \t\r\n#a\r#b", " \t\r\n#a\r#b", ""},
        {"\v\f  code # not a directive", "\v\f  ", "code # not a directive"},
        {"#only", "#only", ""},
    };
    for (const Case& c : cases)
    {
        // Both start with old content, so the empty rows also prove that the outputs are
        // overwritten and not appended to or left alone.
        VelkaStr preamble = "old", body = "old";
        SplitPreprocessorPreamble(c.text, preamble, body);
        EXPECT_EQ(std::string(preamble.c_str()), c.preamble) << c.text;
        EXPECT_EQ(std::string(body.c_str()), c.body) << c.text;
    }
}

TEST(GlslVersionRule, OnlyESTextsWithoutAVersionLine)
{
    struct Case
    {
        int level;
        const char* text;
        const char* expected;
    };
    // Levels 1, 2 and 4 get the line, 6 and 13 do not. The search is for the word anywhere in the
    // text, so a mention inside a comment is enough to leave the text unchanged, while an empty
    // text still receives the line.
    const Case cases[] = {
        {2, "void main(){}", "#version 100\nvoid main(){}"},
        {1, "void main(){}", "#version 100\nvoid main(){}"},
        {4, "", "#version 100\n"},
        {2, "#version 300 es\nvoid main(){}", "#version 300 es\nvoid main(){}"},
        {2, "// uses #version later", "// uses #version later"},
        {6, "void main(){}", "void main(){}"},
        {13, "void main(){}", "void main(){}"},
    };
    for (const Case& c : cases)
    {
        // The rule edits its argument in place, so each case works on its own copy.
        VelkaStr text = c.text;
        ApplyGlslVersionRuleGLES(c.level, text);
        EXPECT_EQ(std::string(text.c_str()), c.expected) << c.level << " " << c.text;
    }
}

TEST(GlslCubeLodRewrite, KeepsLengthAndPrintsThreeLines)
{
    // The Lod name loses its three-letter suffix and gets three spaces instead, 14 + 3 = 17
    // characters as before. The Grad name swaps EXT for ARB, which is the same length already.
    VelkaStr text = "textureCubeLodEXT(s,d,0.0); textureCubeGradEXT(s,d,a,b);";
    const size_t length = text.size();
    // The notice goes to the console and not to the log, so the capture has to be running before
    // the call.
    ConsoleCapture console;
    PatchTextureCubeLodEXT(text);
    const std::string printed = console.Finish();
    EXPECT_EQ(std::string(text.c_str()), "textureCubeLod   (s,d,0.0); textureCubeGradARB(s,d,a,b);");
    EXPECT_EQ(text.size(), length);
    EXPECT_NE(printed.find("textureCubeLodEXT or textureCubeGradEXT usage detected.\n"
                           "GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n"
                           "replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a "
                           "workaround.\n"),
              std::string::npos)
        << printed;

    // Other textureCube spellings and a name cut off at the end stay as they are.
    const char* unchanged[] = {"textureCube(s,d); textureCubeLod(s,d,1.0);", "textureCubeGradEXT", "x textureCubeLodEX"};
    // Entry 1 does change: the whole name is there and ends exactly where the text ends, so it is
    // still replaced. Entry 2 lacks its last letter and is left alone.
    const char* after[] = {"textureCube(s,d); textureCubeLod(s,d,1.0);", "textureCubeGradARB", "x textureCubeLodEX"};
    for (size_t i = 0; i < 3; ++i)
    {
        VelkaStr t = unchanged[i];
        ConsoleCapture quiet;
        PatchTextureCubeLodEXT(t);
        const std::string out = quiet.Finish();
        EXPECT_EQ(std::string(t.c_str()), after[i]);
        // The notice is printed only when something was replaced, which here is entry 1.
        EXPECT_EQ(out.empty(), i != 1) << out;
    }
}

TEST_F(GlslPatchingGLES, FragmentPrecisionOnlyOnES2)
{
    Start();
    struct Case
    {
        int level;
        bool highp;
        const char* text;
        const char* compiled;
    };
    // At level 1 the precision line goes between the preamble and the body, highp or mediump by
    // the flag. The shader's own precision statement stays after it and, by the GLSL rules,
    // overrides it from there on. A text with no directive at the top gets no line even at level
    // 1, and levels 2 and 13 leave the text as it is.
    const Case cases[] = {
        {1, true, "#extension GL_EXT_shader_texture_lod : enable\nprecision mediump float;\nvoid main(){}",
         "#extension GL_EXT_shader_texture_lod : enable\nprecision highp float;\nprecision mediump float;\nvoid main(){}"},
        {1, false, "#extension GL_X : enable\nprecision highp float;\nvoid main(){}",
         "#extension GL_X : enable\nprecision mediump float;\nprecision highp float;\nvoid main(){}"},
        {1, true, "void main(){}", "void main(){}"},
        {2, true, "precision mediump float;\nvoid main(){}", "precision mediump float;\nvoid main(){}"},
        {13, true, "precision mediump float;\nvoid main(){}", "precision mediump float;\nvoid main(){}"},
    };
    for (const Case& c : cases)
    {
        GlslProgramCapsGLES programCaps;
        programCaps.level = c.level;
        programCaps.hasHighpFragment = c.highp;
        const GLuint shader = CompileFragmentShaderGLES(api, programCaps, c.text, false);
        // Stops the test here, because a shader name of 0 would make the lookups below
        // meaningless.
        ASSERT_NE(shader, 0u);
        EXPECT_EQ(fake.shaders[shader].type, static_cast<GLenum>(GL_FRAGMENT_SHADER));
        EXPECT_EQ(fake.shaders[shader].source, c.compiled) << c.level;
    }

    // A text without a preamble gets no precision line, so the only difference left to see is the
    // cube lookup rewrite, requested by the last argument.
    GlslProgramCapsGLES programCaps;
    programCaps.level = 1;
    // Keeps the rewrite's notice out of the test output.
    ConsoleCapture console;
    const GLuint rewritten = CompileFragmentShaderGLES(api, programCaps, "c = textureCubeLodEXT(s,d,0.0);", true);
    console.Finish();
    EXPECT_EQ(fake.shaders[rewritten].source, "c = textureCubeLod   (s,d,0.0);");
}

TEST_F(GlslPatchingGLES, VertexTexturesRefusedWithoutVertexUnits)
{
    Start();
    struct Case
    {
        bool hasVertexTextures;
        const char* text;
        bool refused;
    };
    // Both spellings of the lookup, texture2D and tex2D, are refused when the capability is
    // missing. The last two rows show that it takes both conditions: no lookup, or a capable
    // driver, and the shader compiles.
    const Case cases[] = {
        {false, "void main(){gl_Position=texture2D(t,uv);}", true},
        {false, "void main(){gl_Position=tex2D(t,uv);}", true},
        {false, "void main(){gl_Position=vec4(0.0);}", false},
        {true, "void main(){gl_Position=texture2D(t,uv);}", false},
    };
    for (const Case& c : cases)
    {
        GlslProgramCapsGLES programCaps;
        programCaps.hasVertexTextures = c.hasVertexTextures;
        // The fake is shared by the cases, so the calls are cleared to make the glCreateShader
        // count below belong to this one.
        fake.ClearCalls();
        LogCapture log;
        const GLuint shader = CompileVertexShaderGLES(api, programCaps, c.text);
        EXPECT_EQ(shader == 0, c.refused) << c.text;
        // The refusal comes before any shader object is created, so there is nothing to delete
        // when 0 is returned.
        EXPECT_EQ(fake.CountOf("glCreateShader"), c.refused ? 0u : 1u);
        EXPECT_EQ(log.Messages(LogType_Error),
                  c.refused ? std::vector<std::string>{"GLES20: vprog textures are used, but not supported."} : std::vector<std::string>{});
        // A refused text has no shader to look up; an accepted one must reach the driver
        // unchanged.
        if (!c.refused)
        {
            EXPECT_EQ(fake.shaders[shader].type, static_cast<GLenum>(GL_VERTEX_SHADER));
            EXPECT_EQ(fake.shaders[shader].source, c.text);
        }
    }
}
