/*
 * Checks the path from a shader program's text to a created program, and the parameter record that
 * goes with it. The text's prefix gives its source kind, the renderer and the graphics caps decide
 * whether that kind is supported, and the hook table supplies the creator to call. The fixture
 * swaps the creators for recording ones and saves the global device and caps; its tests share
 * g_CreatorCalls and call Configure before asking for support or a program. The other tests work
 * without it on text helpers and on GpuProgramParameters.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

namespace
{
// What the installed creators were asked to make.
struct CreatorCall
{
    // kind is the slot in gpuProgramCreators that was called, stage the number the device handed
    // over, and text a copy, so it can be checked after the call has returned.
    int kind;
    int stage;
    std::string text;
};
// A table test has to clear this for each row, or its check for exactly one call fails from the
// second program on.
std::vector<CreatorCall> g_CreatorCalls;

class TestProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// The slot number is a template argument, so each slot gets a function of its own that knows its
// number without captured state. The new program belongs to the caller, which hands it to
// DestroyGpuProgram.
template<int kKind>
GpuProgram* RecordCreator(GpuProgramSource, const VelkaStr& text, int stage, CreateGpuProgramOutput&)
{
    g_CreatorCalls.push_back({kKind, stage, std::string(text.c_str())});
    return VELKA_NEW(TestProgram, kMemGfxDevice)();
}

class GpuProgramSourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        g_CreatorCalls.clear();
        m_Hooks.Edit([](GfxDeviceHooks& h) {
            h.gpuProgramCreators[kGpuProgramCreatorLegacyGLSL] = RecordCreator<kGpuProgramCreatorLegacyGLSL>;
            h.gpuProgramCreators[kGpuProgramCreatorGLES] = RecordCreator<kGpuProgramCreatorGLES>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D9Vertex] = RecordCreator<kGpuProgramCreatorD3D9Vertex>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D9Pixel] = RecordCreator<kGpuProgramCreatorD3D9Pixel>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D11Vertex] = RecordCreator<kGpuProgramCreatorD3D11Vertex>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D11Pixel] = RecordCreator<kGpuProgramCreatorD3D11Pixel>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D11Geometry] = RecordCreator<kGpuProgramCreatorD3D11Geometry>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D11Hull] = RecordCreator<kGpuProgramCreatorD3D11Hull>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D11Domain] = RecordCreator<kGpuProgramCreatorD3D11Domain>;
            h.gpuProgramCreators[kGpuProgramCreatorD3D12] = RecordCreator<kGpuProgramCreatorD3D12>;
        });
    }
    void TearDown() override
    {
        m_Hooks.Restore();
        // m_Device is a member that dies with the fixture, so the global pointer must leave it
        // here.
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }
    // Sets what selects a back end, but not the GL flags hasExtensionPack and isES3Compatible; a
    // test that depends on those assigns them itself.
    void Configure(int renderer, int glLevel, int featureLevel)
    {
        m_Device.SetRenderer(GfxDeviceRenderer(renderer));
        m_Device.SetOpenGLLevel(glLevel);
        gGraphicsCaps.d3d11.featureLevel = featureLevel;
    }

    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks;
    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
};
} // namespace

// Several prefixes begin with a shorter one, so the order of comparison matters: "!!GLES31AEP"
// also starts with "!!GLES31", "!!GLES3" and "!!GLES", and must still give 11 characters. The
// level 9 prefix ends after the 9, so "vs_4_0_level_9_1 body" gives 14 and not 16. The error
// marker counts only when nothing follows it.
TEST(GpuProgramSources, PrefixesAreRecognisedLongestFirstAndErrorOnlyAsWholeText)
{
    const struct
    {
        const char* text;
        GpuProgramSource source;
        size_t prefixLength;
    } rows[] = {
        {"!!GLES31AEP#version 310 es", kGpuProgramSourceGLES31AEP, 11},
        {"!!GLES31#version 310 es", kGpuProgramSourceGLES31, 8},
        {"!!GLES3#version 300 es", kGpuProgramSourceGLES3, 7},
        {"!!GLES #ifdef VERTEX", kGpuProgramSourceGLES, 6},
        {"!!GLSL", kGpuProgramSourceGLSL, 6},
        {"!!GL4x", kGpuProgramSourceGL4x, 6},
        {"vs_4_0_level_9_1 body", kGpuProgramSourceD3D11VertexLevel9, 14},
        {"vs_4_0 body", kGpuProgramSourceD3D11Vertex40, 6},
        {"ps_dx11", kGpuProgramSourceD3D11PixelDX11, 7},
        {"3.0-!!ARBfp1.0", kGpuProgramSourceARBFragment30, 14},
        {"!!error", kGpuProgramSourceError, 7},
        {"!!error and more", kGpuProgramSourceUnknown, 0},
        {"vs_4", kGpuProgramSourceUnknown, 0},
        {"", kGpuProgramSourceUnknown, 0},
    };
    for (const auto& row : rows)
    {
        // Starts at a value no row expects, so the unknown rows prove that 0 is written and not
        // just left alone.
        size_t prefix = 99;
        EXPECT_EQ(GetGpuProgramSource(row.text, std::strlen(row.text), &prefix), row.source) << row.text;
        EXPECT_EQ(prefix, row.prefixLength) << row.text;
    }
    EXPECT_EQ(GetGpuProgramSource(nullptr, 0, nullptr), kGpuProgramSourceUnknown);
}

// Paired rows show a limit from both sides: "!!GL3x" is refused at GL level 5 and taken at 6,
// "vs_4_0" on renderer 2 is refused at feature level 2 and taken at 3. The renderer is a gate of
// its own: "!!GLES31" on renderer 2 is refused even at GL level 4 with the extension pack.
// Unknown, empty and error texts are not called unsupported; it is creation that turns them down.
TEST_F(GpuProgramSourcesTest, SupportFollowsRendererGLLevelFeatureLevelAndCapabilityFlags)
{
    // A row names at most one flag, and the loop derives both caps fields from it, so one row's
    // flag cannot carry over to the next.
    enum Flag
    {
        kNone,
        kAEP,
        kES3,
    };
    const struct
    {
        int renderer, glLevel, featureLevel;
        Flag flag;
        const char* text;
        bool unsupported;
    } rows[] = {
        {4, 0, 0, kNone, "vs_2_0", false},
        {4, 0, 0, kNone, "metal_vs", false},
        {17, 13, 0, kNone, "!!GLES31AEP", true},
        {17, 13, 0, kAEP, "!!GLES31AEP", false},
        {17, 4, 0, kNone, "!!GLES31AEP", false},
        {17, 3, 0, kNone, "!!GLES31AEP", true},
        {17, 3, 0, kNone, "!!GLES31", false},
        {2, 4, 0, kAEP, "!!GLES31", true},
        {11, 5, 0, kNone, "!!GLES3", true},
        {11, 5, 0, kES3, "!!GLES3", false},
        {8, 1, 0, kNone, "!!GLES", false},
        {17, 5, 0, kNone, "!!GL3x", true},
        {17, 6, 0, kNone, "!!GL3x", false},
        {17, 10, 0, kNone, "!!GL4x", true},
        {0, 0, 0, kNone, "!!GLSL", false},
        {17, 13, 0, kNone, "!!GLSL", true},
        {1, 0, 0, kNone, "ps_3_0", false},
        {2, 0, 5, kNone, "vs_3_0", true},
        {2, 0, 3, kNone, "vs_4_0_level_9_1", true},
        {2, 0, 2, kNone, "vs_4_0_level_9_3", false},
        {18, 0, 5, kNone, "ps_4_0_level_9_1", false},
        {14, 0, 0, kNone, "vs_4_0_level_9_1", true},
        {2, 0, 2, kNone, "vs_4_0", true},
        {2, 0, 3, kNone, "vs_4_0", false},
        {14, 0, 0, kNone, "ps_5_0", false},
        {1, 0, 0, kNone, "vs_5_0", true},
        {2, 0, 3, kNone, "gs_5_0", false},
        {2, 0, 2, kNone, "hs_5_0", true},
        {17, 13, 0, kNone, "ds_5_0", true},
        {0, 0, 0, kNone, "!!ARBvp1.0", true},
        {0, 0, 0, kNone, "3.0-!!ARBfp1.0", true},
        {2, 0, 5, kNone, "agal_vs", false},
        {2, 0, 5, kNone, "abcdefghijkl", false},
        {2, 0, 5, kNone, "", false},
        {2, 0, 5, kNone, "!!error", false},
    };
    for (const auto& row : rows)
    {
        Configure(row.renderer, row.glLevel, row.featureLevel);
        gGraphicsCaps.gl.hasExtensionPack = row.flag == kAEP;
        gGraphicsCaps.gl.isES3Compatible = row.flag == kES3;
        EXPECT_EQ(IsGpuProgramUnsupportedOnRenderer(row.text), row.unsupported)
            << row.text << " on r=" << row.renderer << " L=" << row.glLevel << " F=" << row.featureLevel << " flag=" << row.flag;
    }
}

// The Direct3D 9 and 11 slots are split by stage, so their creators get stage 0; the single
// Direct3D 12 slot gets the stage as a number, 1 for vertex, 2 for pixel, 3 for geometry and 4 for
// hull. GL creators get the text behind the prefix, as in "!!GL4xcode" giving "code".
TEST_F(GpuProgramSourcesTest, CreationPicksTheKindAndPassesWholeTextToDirect3DOnly)
{
    // Below the range of array slots, so it cannot equal a real creator kind.
    const int kNoProgram = -1;
    const struct
    {
        int renderer, glLevel, featureLevel;
        bool extensionPack;
        const char* text;
        int kind, stage;
        const char* passed;
    } rows[] = {
        {17, 13, 0, false, "!!GLES31AEP body", kNoProgram, 0, ""},
        {17, 13, 0, true, "!!GLES31AEP body", kGpuProgramCreatorGLES, 0, " body"},
        {11, 3, 0, false, "!!GLES31x", kGpuProgramCreatorGLES, 0, "x"},
        {11, 5, 0, false, "!!GLES3 x", kNoProgram, 0, ""},
        {8, 2, 0, false, "!!GLES3 x", kGpuProgramCreatorGLES, 0, " x"},
        {17, 13, 0, false, "!!GL4xcode", kGpuProgramCreatorGLES, 0, "code"},
        {2, 0, 5, false, "!!GL4xcode", kNoProgram, 0, ""},
        {0, 0, 0, false, "!!GLSL abc", kGpuProgramCreatorLegacyGLSL, 0, " abc"},
        {17, 13, 0, false, "!!GLSL abc", kNoProgram, 0, ""},
        {1, 0, 0, false, "vs_3_0 dcl", kGpuProgramCreatorD3D9Vertex, 0, "vs_3_0 dcl"},
        {1, 0, 0, false, "ps_2_0 dcl", kGpuProgramCreatorD3D9Pixel, 0, "ps_2_0 dcl"},
        {2, 0, 3, false, "vs_4_0_level_9_1 x", kNoProgram, 0, ""},
        {2, 0, 2, false, "vs_4_0_level_9_1 x", kGpuProgramCreatorD3D11Vertex, 0, "vs_4_0_level_9_1 x"},
        {14, 0, 0, false, "ps_4_0_level_9_1 x", kGpuProgramCreatorD3D11Pixel, 0, "ps_4_0_level_9_1 x"},
        {18, 0, 0, false, "ps_4_0_level_9_1 x", kGpuProgramCreatorD3D12, 2, "ps_4_0_level_9_1 x"},
        {2, 0, 2, false, "ps_4_0 x", kNoProgram, 0, ""},
        {2, 0, 3, false, "ps_4_0 x", kGpuProgramCreatorD3D11Pixel, 0, "ps_4_0 x"},
        {18, 0, 0, false, "vs_dx11 x", kGpuProgramCreatorD3D12, 1, "vs_dx11 x"},
        {2, 0, 0, false, "gs_5_0 x", kGpuProgramCreatorD3D11Geometry, 0, "gs_5_0 x"},
        {18, 0, 0, false, "gs_4_0 x", kGpuProgramCreatorD3D12, 3, "gs_4_0 x"},
        {18, 0, 0, false, "hs_5_0 x", kGpuProgramCreatorD3D12, 4, "hs_5_0 x"},
        {14, 0, 0, false, "ds_5_0 x", kGpuProgramCreatorD3D11Domain, 0, "ds_5_0 x"},
        {17, 13, 0, false, "ds_5_0 x", kNoProgram, 0, ""},
        {2, 0, 5, false, "agal_vs x", kNoProgram, 0, ""},
        {2, 0, 5, false, "metal_fs x", kNoProgram, 0, ""},
    };
    for (const auto& row : rows)
    {
        Configure(row.renderer, row.glLevel, row.featureLevel);
        gGraphicsCaps.gl.hasExtensionPack = row.extensionPack;
        g_CreatorCalls.clear();
        // Both captures open before the program is asked for: a text that the renderer does not
        // support is turned down without a message, just as a success is quiet.
        LogCapture log;
        ConsoleCapture console;
        CreateGpuProgramOutput output;
        GpuProgram* program = m_Device.CreateGpuProgram(row.text, output);
        EXPECT_EQ(console.Finish(), "") << row.text;
        EXPECT_TRUE(log.Messages().empty()) << row.text;
        if (row.kind == kNoProgram)
        {
            EXPECT_EQ(program, nullptr) << row.text << " on r=" << row.renderer;
            EXPECT_TRUE(g_CreatorCalls.empty()) << row.text;
            continue;
        }
        ASSERT_NE(program, nullptr) << row.text << " on r=" << row.renderer;
        // Fatal, because the checks below read entry 0.
        ASSERT_EQ(g_CreatorCalls.size(), 1u) << row.text;
        EXPECT_EQ(g_CreatorCalls[0].kind, row.kind) << row.text;
        EXPECT_EQ(g_CreatorCalls[0].stage, row.stage) << row.text;
        EXPECT_EQ(g_CreatorCalls[0].text, row.passed) << row.text;
        m_Device.DestroyGpuProgram(program);
    }
}

// A warning quotes at most the first ten characters: "abcdefghijkl" appears as 'abcdefghij', and
// "abc" whole. The empty text has its own warning, the error marker goes to the console without a
// log entry, and "agal_ps" leaves no trace in either.
TEST_F(GpuProgramSourcesTest, RefusedTextsSayWhyAndMissingCreatorsStayQuiet)
{
    Configure(2, 0, 5);
    const struct
    {
        const char* text;
        const char* warning; // null: no log entry
        const char* console; // null: a warning, which the log also echoes there
    } rows[] = {
        {"abcdefghijkl",
         "Failed to create a shader variant (starts with 'abcdefghij'). You probably have precompiled shader asset from an old "
         "Velka version.",
         nullptr},
        {"abc",
         "Failed to create a shader variant (starts with 'abc'). You probably have precompiled shader asset from an old Velka version.",
         nullptr},
        {"3.0-!!ARBvp1.0",
         "Failed to create a shader variant (starts with '3.0-!!ARBv'). You probably have precompiled shader asset from an old "
         "Velka version.",
         nullptr},
        {"", "GpuProgram creation error: empty shader string", nullptr},
        {"!!error", nullptr, "Shader had programs with errors, disabling subshader\n"},
        {"agal_ps", nullptr, ""},
    };
    for (const auto& row : rows)
    {
        LogCapture log;
        ConsoleCapture console;
        CreateGpuProgramOutput output;
        EXPECT_EQ(m_Device.CreateGpuProgram(row.text, output), nullptr) << row.text;
        const std::string printed = console.Finish();
        // A null here means that the console text is not compared; the warning itself is checked
        // through the log.
        if (row.console != nullptr)
        {
            EXPECT_EQ(printed, row.console) << row.text;
        }
        if (row.warning == nullptr)
        {
            EXPECT_TRUE(log.Messages().empty()) << row.text;
            continue;
        }
        ASSERT_EQ(log.Messages(LogType_Warning).size(), 1u) << row.text;
        EXPECT_EQ(log.Messages(LogType_Warning)[0], row.warning);
    }

    // A supported text whose back end has not installed its creator: null, no message.
    m_Hooks.Edit([](GfxDeviceHooks& h) { h.gpuProgramCreators[kGpuProgramCreatorD3D11Vertex] = nullptr; });
    LogCapture log;
    CreateGpuProgramOutput output;
    EXPECT_EQ(m_Device.CreateGpuProgram("vs_5_0 x", output), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

// The two devices disagree: the fixture's is renderer 2, the real one renderer 1. Getting the
// Direct3D 9 vertex creator shows that the renderer was read from the real device, although the
// call was made on m_Device.
TEST_F(GpuProgramSourcesTest, CreationAsksTheRealDeviceBehindTheGlobalOne)
{
    RecordingGfxDevice real;
    real.SetRenderer(GfxDeviceRenderer(1));
    Configure(2, 0, 5);
    SetRealGfxDevice(&real);
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device.CreateGpuProgram("vs_2_0 x", output);
    // Cleared before the assertions, because a failed ASSERT returns at once and would leave the
    // global pointer on a local that is gone.
    SetRealGfxDevice(nullptr);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(g_CreatorCalls.size(), 1u);
    EXPECT_EQ(g_CreatorCalls[0].kind, kGpuProgramCreatorD3D9Vertex);
    m_Device.DestroyGpuProgram(program);
}

// A null from a getter means that the part has not been made. Repeated create calls return the
// same object, so an earlier reference still names it.
TEST(GpuProgramSources, OutputMakesItsPartsOnceOnDemand)
{
    CreateGpuProgramOutput output;
    EXPECT_EQ(output.GetParams(), nullptr);
    EXPECT_EQ(output.GetChannelAssigns(), nullptr);
    GpuProgramParameters& params = output.CreateParams();
    EXPECT_EQ(&output.CreateParams(), &params);
    EXPECT_EQ(output.GetParams(), &params);
    ChannelAssigns& channels = output.CreateChannelAssigns();
    EXPECT_EQ(&output.CreateChannelAssigns(), &channels);
    EXPECT_TRUE(channels.IsEmpty());
}

// The keyword matches when white space follows it, so the VERTEXX block stays in the rest. Inner
// conditionals raise the depth, which makes the first #endif after "f" close FOO and the one after
// "v2" close the block. The white space after the keyword belongs to the block, and blocks are
// joined with nothing between them: the second adds " x".
TEST(GpuProgramSources, ExtractIfdefBlocksKeepsNestingAndSkipsLongerKeywords)
{
    const VelkaStr source = "A\n#ifdef VERTEXX\nno\n#endif\n#ifdef VERTEX\nv1\n#if FOO\nf\n#endif\nv2\n#endif\nB\n#ifdef VERTEX x#endif C";
    VelkaStr rest = "stale";
    EXPECT_EQ(ExtractIfdefBlocks("VERTEX", source, &rest), "\nv1\n#if FOO\nf\n#endif\nv2\n x");
    EXPECT_EQ(rest, "A\n#ifdef VERTEXX\nno\n#endif\n\nB\n C");

    const struct
    {
        const char* source;
        const char* blocks;
        const char* rest;
    } rows[] = {
        {"no blocks at all", "", "no blocks at all"},
        {"x#ifdef VERTEX", "", "x#ifdef VERTEX"},                          // nothing after the keyword
        {"a#ifdef VERTEX\tb#endif", "\tb", "a"},                           // a tab counts as white space
        {"a#ifdef VERTEX\nb#if c\n", "\nb#if c\n", "a"},                   // never closed: runs to the end
        {"#ifdef VERTEX\n#ifdef X\n#endif\n", "\n#ifdef X\n#endif\n", ""}, // never closed at the outer level
    };
    for (const auto& row : rows)
    {
        VelkaStr out;
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", row.source, &out), row.blocks) << row.source;
        EXPECT_EQ(out, row.rest) << row.source;
    }
    EXPECT_EQ(ExtractIfdefBlocks("FRAGMENT", "#ifdef FRAGMENT\nf\n#endif", nullptr), "\nf\n");
}

// A name counts as an array when it ends in "[0]" with something before it, or when the size says
// so, as 4 does for "_Colors". A bare "[0]" of size 1 has no name in front and fails both ways.
TEST(GpuProgramSources, ArrayUniformNames)
{
    const struct
    {
        const char* name;
        int arraySize;
        bool result;
        bool endsWithIndex0;
    } rows[] = {
        {"_Colors[0]", 1, true, true}, {"_Colors", 4, true, false}, {"_Color", 1, false, false},
        {"[0]", 1, false, false},      {"a[0]", 1, true, true},
    };
    for (const auto& row : rows)
    {
        // Starts as the opposite of the expected value, so the output has to be written in the
        // false cases too.
        bool index0 = !row.endsWithIndex0;
        EXPECT_EQ(IsArrayUniformName(row.name, unsigned(std::strlen(row.name)), row.arraySize, &index0), row.result) << row.name;
        EXPECT_EQ(index0, row.endsWithIndex0) << row.name;
    }
}

// The packed size is a sum over entries: 16 for a vector, 68 for a matrix (a 4-byte count and 16
// floats), 12 for a texture and 4 for a buffer, here 100. Adding a parameter puts even a prepared
// record back into the changed state.
TEST(GpuProgramParameters, SizesStatusAndBuiltinMatrices)
{
    InitBuiltinShaderParamNames();
    GpuProgramParameters p;
    EXPECT_EQ(p.GetStatus(), GpuProgramParameters::kStatusEmpty);
    EXPECT_EQ(p.GetValuesSize(), 0);
    p.PrepareValues();
    EXPECT_EQ(p.GetNameIndex().size(), 0u);

    p.AddVectorParam(10, 0, 0, 4, -1, nullptr);
    EXPECT_EQ(p.GetStatus(), GpuProgramParameters::kStatusChanged);
    p.AddMatrixParam("_MyMatrix", 11, 0, 1, 4, 4, -1, nullptr);
    p.AddTextureParam(12, 0, -1, TextureDimension(2), nullptr);
    p.AddBufferParam(2, 0, 13, 0, 0, nullptr);
    EXPECT_EQ(p.GetValuesSize(), 16 + 68 + 12 + 4);
    EXPECT_TRUE(p.GetValues()[1].isMatrix);

    p.EnsurePrepared();
    EXPECT_EQ(p.GetStatus(), GpuProgramParameters::kStatusPrepared);
    // The model-view-projection matrix lands only in the built-in slots.
    const char* mvp = GetBuiltinPerObjectMatrixName(kShaderInstanceMatMVP);
    const int cb = p.AddConstantBuffer(0x55, 3, 256);
    p.AddMatrixParam(mvp, 14, 0, 64, 4, 4, cb, nullptr);
    // Still 100: the constant buffer's 256 declared bytes are not counted, since a buffer adds
    // just the values it holds, and the matrix did not become one of them.
    EXPECT_EQ(p.GetValuesSize(), 100);
    EXPECT_EQ(p.GetConstantBuffers()[0].values.size(), 0u);
    EXPECT_EQ(p.GetStatus(), GpuProgramParameters::kStatusChanged);
    const BuiltinMatrixParamSlots::Entry& slot = p.GetBuiltinMatrices().entries[kShaderInstanceMatMVP];
    EXPECT_EQ(slot.location, 64);
    // The slot packs both numbers given to AddConstantBuffer, 3 in the upper half and 0x55 in the
    // lower, which makes 0x30055.
    EXPECT_EQ(slot.constantBuffer, (3 << 16) | 0x55);
    EXPECT_EQ(p.FindValueParam(14, nullptr), nullptr);
}

// The name index covers the record's own values and those of its constant buffer together, five in
// all, in rising name order. The value list is sorted too, and equal names keep the order of
// adding: names 50, 30, 50 at registers 0, 1, 2 become 30, 50, 50 at registers 1, 0, 2.
TEST(GpuProgramParameters, PreparationSortsStablyAndFindsConstantBufferValues)
{
    GpuProgramParameters p;
    p.AddVectorParam(50, 0, 0, 4, -1, nullptr);
    p.AddVectorParam(30, 0, 1, 4, -1, nullptr);
    p.AddVectorParam(50, 0, 2, 4, -1, nullptr); // same name: keeps its place after register 0
    const int cb = p.AddConstantBuffer(7, 1, 64);
    p.AddVectorParam(40, 0, 16, 1, cb, nullptr);
    p.AddVectorParam(20, 0, 0, 4, cb, nullptr);
    p.PrepareValues();

    const auto& index = p.GetNameIndex();
    ASSERT_EQ(index.size(), 5u);
    const int names[] = {20, 30, 40, 50, 50};
    for (size_t i = 0; i < index.size(); ++i)
        EXPECT_EQ(index[i].name, names[i]) << i;
    EXPECT_EQ(p.GetValues()[1].index, 0);
    EXPECT_EQ(p.GetValues()[2].index, 2);

    // The look-up's second output is the constant buffer's index, or -1 for a value outside any;
    // 99 is neither.
    int found = 99;
    ValueParameter* v = p.FindValueParam(40, &found);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(found, cb);
    EXPECT_EQ(v->index, 16);
    EXPECT_EQ(v->colCount, 1);
    v = p.FindValueParam(30, &found);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(v->index, 1);
    EXPECT_EQ(p.FindValueParam(99, &found), nullptr);
    // Added after preparation: found once the record prepares again.
    p.AddVectorParam(99, 0, 5, 4, -1, nullptr);
    // PrepareValues is not called again here, so the look-up has to bring the index up to date
    // itself.
    EXPECT_NE(p.FindValueParam(99, &found), nullptr);
}

// With 17 as first argument, the GL case, the list position is the bind index. Binding 3 first
// makes four entries, of which 0 to 2 are placeholders, and binding 1 later fills its place
// without growing the list. With 2 the list has no gaps and is kept in bind order: 5, 1, 3 is
// stored as 1, 3, 5.
TEST(GpuProgramParameters, BuffersOnGLAreIndexedByBindIndexElseSorted)
{
    GpuProgramParameters gl;
    gl.AddBufferParam(17, 3, 9, 1, 2, nullptr);
    ASSERT_EQ(gl.GetBuffers().size(), 4u);
    for (int i = 0; i < 3; ++i)
    {
        const BufferParameter& b = gl.GetBuffers()[i];
        EXPECT_EQ(b.name, -1);
        EXPECT_EQ(b.bindIndex, 0);
        EXPECT_EQ(b.value0, -1);
        EXPECT_EQ(b.value1, -1);
    }
    EXPECT_EQ(gl.GetBuffers()[3].name, 9);
    gl.AddBufferParam(17, 1, 8, 0, 0, nullptr);
    EXPECT_EQ(gl.GetBuffers().size(), 4u);
    EXPECT_EQ(gl.GetBuffers()[1].name, 8);
    // Placeholders take no packed space: two real buffers at 4 bytes each.
    EXPECT_EQ(gl.GetValuesSize(), 8);

    GpuProgramParameters d3d;
    for (int bind : {5, 1, 3})
        d3d.AddBufferParam(2, bind, 100 + bind, 0, 0, nullptr);
    ASSERT_EQ(d3d.GetBuffers().size(), 3u);
    EXPECT_EQ(d3d.GetBuffers()[0].bindIndex, 1);
    EXPECT_EQ(d3d.GetBuffers()[1].bindIndex, 3);
    EXPECT_EQ(d3d.GetBuffers()[2].bindIndex, 5);
}

// A used name is recorded once, whatever its kind: 21 comes first as a texture and again as a
// vector, and adds bytes just the first time. The built-in vector is not recorded at all, so the
// total is 2 * 12 = 24.
TEST(GpuProgramParameters, TexturesApplyInOneCallAndNamesAreRecordedOnce)
{
    RecordingGfxDevice device;
    GpuProgramParameters p;
    GpuProgramUsedNames used;
    p.AddTextureParam(21, 0, -1, TextureDimension(2), &used);
    p.AddTextureParam(22, 3, 1, TextureDimension(4), &used);
    p.AddVectorParam(21, 0, 0, 4, -1, &used);                                   // already recorded
    p.AddVectorParam(int32_t(kBuiltinParamVectorBits | 5), 0, 1, 4, -1, &used); // a built-in
    EXPECT_EQ(std::vector<int32_t>(used.names.begin(), used.names.end()), (std::vector<int32_t>{21, 22}));
    EXPECT_EQ(used.byteTotal, 24);

    // A texture is found by name and dimension together; the right name with another dimension
    // gives null.
    EXPECT_NE(p.FindTextureParam(22, TextureDimension(4)), nullptr);
    EXPECT_EQ(p.FindTextureParam(22, TextureDimension(2)), nullptr);

    // Two packed texture records of 12 bytes each, so the pointer returned below is 24 bytes on,
    // where the next part would start.
    GfxTextureParam packed[2] = {{0, -1, TextureID(7)}, {3, 1, TextureID(9)}};
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(packed);
    device.ClearLog();
    EXPECT_EQ(p.ApplyTextures(buffer, device, kShaderFragment), buffer + 24);
    EXPECT_EQ(device.Lines(), (std::vector<std::string>{"SetTextures stage=2 0:-1:7 3:1:9"}));

    // Without textures the device gets no call and the pointer comes back where it was.
    GpuProgramParameters none;
    device.ClearLog();
    EXPECT_EQ(none.ApplyTextures(buffer, device, kShaderVertex), buffer);
    EXPECT_TRUE(device.Lines().empty());
}
