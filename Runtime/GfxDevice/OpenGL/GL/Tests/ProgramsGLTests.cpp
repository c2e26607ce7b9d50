/*
 * Turns one GLSL text into a linked two-stage program and checks the source given to each stage,
 * the parameters and channel assignments read back from it, and the GL calls made when it is
 * applied or bound. A fake GL stands in for the driver: tests first load it with uniforms,
 * attributes, locations or failures, then call Make, because compilation and reflection happen
 * while the program is created. Results come from the fixture's program and output and from the
 * list of recorded calls. Tests that count later calls clear that list after creation.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GL/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

// GLSL allows only comments and white space before #version, so the defines have to follow that
// line when there is one. The third row shows a comment ahead of it. The precision words are
// defined as empty so that text using them still compiles as desktop GLSL, and the last define
// selects the stage.
TEST(GLSLTextGL, DefinesGoAfterTheVersionLineOrAtTheStart)
{
    struct Row
    {
        const char* text;
        const char* vertex;
        const char* fragment;
    };
    const Row rows[] = {
        {"#version 120\nvoid main(){}\n", "#version 120\n#define highp\n#define mediump\n#define lowp\n#define VERTEX\nvoid main(){}\n",
         "#version 120\n#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\nvoid main(){}\n"},
        {"void main(){}\n", "#define highp\n#define mediump\n#define lowp\n#define VERTEX\nvoid main(){}\n",
         "#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\nvoid main(){}\n"},
        {"// x\n#version 110\nA", "// x\n#version 110\n#define highp\n#define mediump\n#define lowp\n#define VERTEX\nA",
         "// x\n#version 110\n#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\nA"},
        // A version line without its newline: the defines go first.
        {"#version 120", "#define highp\n#define mediump\n#define lowp\n#define VERTEX\n#version 120",
         "#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\n#version 120"},
    };
    for (const Row& row : rows)
    {
        VelkaStr vertex, fragment;
        PrepareGLSLStageTexts(row.text, std::strlen(row.text), vertex, fragment);
        EXPECT_STREQ(row.vertex, vertex.c_str());
        EXPECT_STREQ(row.fragment, fragment.c_str());
    }
}

// Property names are set up before the device, and the program is destroyed before the base class
// tears the device down.
class ProgramsGL : public FakeDeviceGLTest
{
protected:
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        FakeDeviceGLTest::SetUp();
    }
    void TearDown() override
    {
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        FakeDeviceGLTest::TearDown();
    }
    // Anything the fake GL should report must be set before this call. A program that fails to
    // compile is still returned as an object, so tests ask IsSupported rather than test for null.
    // A failed assertion here leaves only Make, not the calling test.
    void Make(const char* text = "!!GLSLvoid main(){}")
    {
        program = device->CreateGpuProgram(text, output);
        ASSERT_NE(nullptr, program);
    }
    // Looks a value up by property index and returns null when it is absent, which some tests
    // expect. The pointer refers into output and holds only while those parameters are unchanged.
    const ValueParameter* Value(const char* name) const
    {
        for (const ValueParameter& v : output.GetParams()->GetValues())
            if (v.name == Corvex::PropertyNameToIndex(name))
                return &v;
        return nullptr;
    }
    GpuProgram* program = nullptr;
    CreateGpuProgramOutput output;
};

TEST_F(ProgramsGL, CompilesBothStagesFromOneTextAndLinks)
{
    Make("!!GLSL#version 120\nvoid main(){}\n");
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(kGpuProgramKindLegacyGLSL, program->m_ImplementationID);
    EXPECT_EQ(2, program->m_Reserved);
    ASSERT_EQ(2u, gl.CallsOf("glCreateShaderObjectARB").size());
    // 0x8B31 is the vertex stage and 0x8B30 the fragment stage. This order decides the object
    // names, on which the compile-failure test depends.
    EXPECT_EQ("glCreateShaderObjectARB(0x8B31)", gl.CallsOf("glCreateShaderObjectARB")[0]);
    EXPECT_EQ("glCreateShaderObjectARB(0x8B30)", gl.CallsOf("glCreateShaderObjectARB")[1]);
    const GpuProgramGLSL* glsl = static_cast<const GpuProgramGLSL*>(program);
    // The leading !!GLSL marker is gone from the source that reaches GL, and the stage define sits
    // below the version line.
    EXPECT_EQ("#version 120\n#define highp\n#define mediump\n#define lowp\n#define VERTEX\nvoid main(){}\n",
              gl.shaders[glsl->GetVertexShader()].source);
    EXPECT_EQ(1u, gl.CountOf("glLinkProgramARB"));
}

TEST_F(ProgramsGL, CompileFailureWarnsWithTheLogAndDeletesTheShader)
{
    // The fragment shader is the second name the recorder hands out.
    gl.shaders[2].compileStatus = 0;
    gl.shaders[2].log = "0:3: syntax error";
    LogCapture log;
    Make();
    EXPECT_FALSE(program->IsSupported());
    ASSERT_EQ(1u, log.Messages(LogType_Warning).size());
    EXPECT_EQ("GLSL shader load error (stage 2 shader 2):\n0:3: syntax error", log.Messages(LogType_Warning)[0]);
    // Only the failed fragment shader is deleted at this point, and its stored name drops to zero,
    // so the program keeps no reference to a deleted object.
    EXPECT_EQ((Lines{"glDeleteObjectARB(2)"}), gl.CallsOf("glDeleteObjectARB"));
    EXPECT_EQ(0u, static_cast<const GpuProgramGLSL*>(program)->GetFragmentShader());
}

TEST_F(ProgramsGL, UniformNamesArraysAndSamplers)
{
    // Covers the naming cases: a trailing [0] becomes a plain 0, an array of three gives arr0 to
    // arr2, built-in gl_ names are passed over, and a 3x3 matrix yields no parameter.
    gl.activeUniforms = {{"weights[0]", 1, GL_FLOAT_VEC4_ARB},   {"arr", 3, GL_FLOAT},
                         {"bones[0]", 120, GL_FLOAT_MAT4_ARB},   {"gl_ModelViewMatrix", 1, GL_FLOAT_MAT4_ARB},
                         {"_Samplers[0]", 4, GL_SAMPLER_2D_ARB}, {"_Cube", 1, GL_SAMPLER_CUBE_ARB},
                         {"flags", 1, GL_BOOL_VEC2_ARB},         {"odd", 1, GL_FLOAT_MAT3_ARB}};
    gl.uniformLocations = {{"weights[0]", 1},   {"arr", 2},   {"arr[0]", 2}, {"arr[1]", 3}, {"arr[2]", 4},
                           {"_Samplers[0]", 5}, {"_Cube", 6}, {"flags", 7},  {"odd", 8}};
    // Element i sits at location 100 + i. Only 99 of the 120 elements are kept, so the last is
    // bones98 at location 198, which fixes the cache size checked at the end: 198 * 4 + 16 = 808
    // floats.
    for (int i = 0; i < 120; ++i)
        gl.uniformLocations["bones[" + std::to_string(i) + "]"] = 100 + i;
    LogCapture log;
    Make();
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ((std::vector<std::string>{"GLSL: array sizes larger than 99 not supported"}), log.Messages(LogType_Error));
    ASSERT_NE(nullptr, Value("weights0"));
    EXPECT_EQ(1, Value("weights0")->index);
    EXPECT_EQ(nullptr, Value("weights"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(nullptr, Value(("arr" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(4, Value("arr2")->index);
    EXPECT_NE(nullptr, Value("bones98"));
    EXPECT_EQ(nullptr, Value("bones99"));
    EXPECT_EQ(2, Value("flags")->type);
    EXPECT_EQ(2, Value("flags")->colCount);
    EXPECT_EQ(nullptr, Value("odd"));
    const auto& textures = output.GetParams()->GetTextures();
    // The sampler array of four adds a single texture, _Samplers0. Units are given out in the
    // order the samplers are listed, independent of their locations 5 and 6.
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(Corvex::PropertyNameToIndex("_Samplers0"), textures[0].name);
    EXPECT_EQ(0, textures[0].unit);
    EXPECT_EQ(1, textures[1].unit);
    EXPECT_EQ(kTexDimCube, textures[1].dimension);
    // Each sampler is told its unit once, during creation.
    EXPECT_EQ((Lines{"glUniform1iARB(5, 0)", "glUniform1iARB(6, 1)"}), gl.CallsOf("glUniform1iARB"));
    // Highest location 198 (bones98), times four, plus 16.
    EXPECT_EQ(198u * 4 + 16, static_cast<const GpuProgramGLSL*>(program)->GetCacheFloats());
}

TEST_F(ProgramsGL, AttributesBindChannelsToComponents)
{
    // Built-in attributes have no location of their own, hence -1, and are recognised by name;
    // TANGENT has location 2 and ends up at target 14.
    gl.activeAttributes = {{"TANGENT", 2}, {"gl_Vertex", -1}, {"gl_MultiTexCoord0", -1}, {"gl_MultiTexCoord5", -1}, {"gl_Mystery", -1}};
    LogCapture log;
    Make();
    const ChannelAssigns& channels = *output.GetChannelAssigns();
    EXPECT_EQ(kShaderChannelTangent, channels.GetSourceForTarget(14));
    EXPECT_EQ(kShaderChannelVertex, channels.GetSourceForTarget(0));
    EXPECT_EQ(kShaderChannelTexCoord0, channels.GetSourceForTarget(4));
    // Texture coordinate 0 maps to target 4, which would put coordinate 5 at bit 9. It is left
    // unbound without an error, while the unknown gl_Mystery is reported.
    EXPECT_EQ(0u, channels.targetMap & (1u << 9));
    EXPECT_EQ((1u << 0) | (1u << 4) | (1u << 14), channels.targetMap);
    EXPECT_EQ((std::vector<std::string>{"Unrecognized vertex attribute: gl_Mystery"}), log.Messages(LogType_Error));
}

// Two samplers against a limit of one unit: the object is still created, but IsSupported returns
// false.
TEST_F(ProgramsGL, TooManySamplersForTheHardwareAreNotSupported)
{
    gGraphicsCaps.maxTexImageUnits = 1;
    gl.activeUniforms = {{"_A", 1, GL_SAMPLER_2D_ARB}, {"_B", 1, GL_SAMPLER_2D_ARB}};
    Make();
    EXPECT_FALSE(program->IsSupported());
}

TEST_F(ProgramsGL, OnlyATIComparesValuesWithTheCache)
{
    gl.activeUniforms = {{"_Color", 1, GL_FLOAT_VEC4_ARB}, {"_M", 1, GL_FLOAT_MAT4_ARB}};
    gl.uniformLocations = {{"_Color", 3}, {"_M", 4}};
    Make();
    // Layout of the parameter buffer: the vec4 takes bytes 0 to 15, then the matrix has a 4-byte
    // count of 16 floats followed by its 64 bytes of data, 68 in all.
    uint8_t packed[16 + 68] = {};
    const float color[4] = {1, 2, 3, 4};
    std::memcpy(packed, color, 16);
    const int32_t floats = 16;
    std::memcpy(packed + 16, &floats, 4);
    struct Row
    {
        bool ati;
        size_t vectorSends, matrixSends;
    };
    // The same bytes are applied twice. Without the ATI flag both applications send each uniform;
    // with it the second finds equal values and sends nothing. The first must still send the
    // all-zero matrix, so an unfilled cache does not count as a match.
    for (const Row& row : {Row{false, 2, 2}, Row{true, 1, 1}})
    {
        gGraphicsCaps.legacyGL.isATI = row.ati;
        CreateGpuProgramOutput fresh;
        // Each row gets its own program, because values cached in one program would hide the first
        // send of the next row.
        GpuProgram* p = device->CreateGpuProgram("!!GLSLvoid main(){}", fresh);
        gl.ClearCalls();
        p->ApplyGpuProgram(*fresh.GetParams(), packed);
        p->ApplyGpuProgram(*fresh.GetParams(), packed);
        EXPECT_EQ(row.vectorSends, gl.CountOf("glUniform4fvARB")) << row.ati;
        EXPECT_EQ(row.matrixSends, gl.CountOf("glUniformMatrix4fvARB")) << row.ati;
        device->DestroyGpuProgram(p);
    }
}

TEST_F(ProgramsGL, BindingSkipsTheBoundProgramAndNoProgramUnbindsOnce)
{
    Make();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.GetParams();
    gl.ClearCalls();
    // The second call finds the program already bound and skips the bind. The fragment stage
    // counts as active although only the vertex slot was filled, since the one program covers
    // both.
    device->SetShadersThreadable(programs, params, buffers);
    device->SetShadersThreadable(programs, params, buffers);
    EXPECT_EQ(1u, gl.CountOf("glUseProgramObjectARB"));
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(device->IsShaderActive(kShaderGeometry));
    const GpuProgram* none[kShaderTypeCount] = {};
    device->SetShadersThreadable(const_cast<GpuProgram* const*>(none), params, buffers);
    // Repeated on purpose: program 0 is bound by the first call without a program and not again by
    // the second.
    device->SetShadersThreadable(const_cast<GpuProgram* const*>(none), params, buffers);
    EXPECT_EQ((Lines{"glUseProgramObjectARB(" + std::to_string(static_cast<GpuProgramGLSL*>(program)->GetProgram()) + ")",
                     "glUseProgramObjectARB(0)"}),
              gl.CallsOf("glUseProgramObjectARB"));
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
}

TEST_F(ProgramsGL, MissingShaderEntryPointsMakeTheProgramUnsupported)
{
    // A second fake GL that lacks one entry point takes over from the fixture's, so the calls made
    // by Make are counted on it. Creation must stop before a program object is requested.
    FakeLegacyGL missing({"glCreateShaderObjectARB"});
    Make();
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(0u, missing.CountOf("glCreateProgramObjectARB"));
}
} // namespace
