#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "TestSupport/HookOverride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

GfxBlendState OpaqueBlend()
{
    GfxBlendState b;
    std::memset(&b, 0, sizeof(b));
    b.renderTargetWriteMask = kColorWriteAll;
    b.srcBlend = kBlendOne;
    b.dstBlend = kBlendZero;
    b.srcBlendAlpha = kBlendOne;
    b.dstBlendAlpha = kBlendZero;
    return b;
}

// The immediate-mode calls of the log, without the buffer traffic they cause.
Lines ImmediateLines(const RecordingGfxDevice& device)
{
    Lines out;
    for (const std::string& line : device.Lines())
        if (line.rfind("Immediate", 0) == 0)
            out.push_back(line);
    return out;
}

// The vertices the last immediate primitive wrote into its vertex buffer.
std::vector<ImmediateVertex> WrittenImmediateVertices(RecordingGfxDevice& device)
{
    const auto* vb =
        static_cast<const RecordingVertexBuffer*>(static_cast<const GfxBuffer*>(device.GetImmediateModeData().GetVertexBuffer()));
    if (vb == nullptr)
        return {};
    std::vector<ImmediateVertex> out(vb->m_LastWrite.size() / sizeof(ImmediateVertex));
    std::memcpy(out.data(), vb->m_LastWrite.data(), out.size() * sizeof(ImmediateVertex));
    return out;
}

Matrix4x4f Numbered()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    return m;
}
}

TEST(GfxDeviceStates, EqualDescriptionsShareOneObjectAndAnyChangedFieldMakesAnother)
{
    RecordingGfxDevice device;
    const DeviceBlendState* opaque = device.CreateBlendState(OpaqueBlend());
    EXPECT_EQ(device.CreateBlendState(OpaqueBlend()), opaque);
    EXPECT_TRUE(opaque->sourceState.IsBlendingDisabled());

    const struct
    {
        const char* what;
        void (*change)(GfxBlendState&);
    } variants[] = {
        {"alphaToMask alone", [](GfxBlendState& b) { b.alphaToMask = true; }},
        {"write mask", [](GfxBlendState& b) { b.renderTargetWriteMask = kColorWriteR; }},
        {"alpha blend",
         [](GfxBlendState& b) {
             b.srcBlend = kBlendSrcAlpha;
             b.dstBlend = kBlendOneMinusSrcAlpha;
         }},
        {"alpha op", [](GfxBlendState& b) { b.blendOpAlpha = kBlendOpMax; }},
    };
    std::vector<const DeviceBlendState*> made = {opaque};
    for (const auto& v : variants)
    {
        GfxBlendState b = OpaqueBlend();
        v.change(b);
        const DeviceBlendState* state = device.CreateBlendState(b);
        for (const DeviceBlendState* earlier : made)
            EXPECT_NE(state, earlier) << v.what;
        EXPECT_EQ(device.CreateBlendState(b), state) << v.what;
        EXPECT_EQ(std::memcmp(&state->sourceState, &b, sizeof(b)), 0) << v.what;
        made.push_back(state);
    }
    EXPECT_EQ(device.GetBlendStateCount(), 5u);

    // A disabled stencil still carries its functions: it is interned like any other.
    GfxStencilState off;
    std::memset(&off, 0, sizeof(off));
    GfxStencilState offWithFuncs = off;
    offWithFuncs.stencilFuncFront = kFuncAlways;
    offWithFuncs.stencilPassOpBack = kStencilOpReplace;
    EXPECT_NE(device.CreateStencilState(off), device.CreateStencilState(offWithFuncs));
    EXPECT_EQ(device.CreateStencilState(offWithFuncs), device.CreateStencilState(offWithFuncs));

    const GfxDepthState lessWrite = {true, kFuncLEqual};
    const GfxDepthState lessNoWrite = {false, kFuncLEqual};
    EXPECT_NE(device.CreateDepthState(lessWrite), device.CreateDepthState(lessNoWrite));
    const GfxRasterState back = {kCullBack, 0, 0.0f};
    const GfxRasterState biased = {kCullBack, 1, 0.0f};
    EXPECT_NE(device.CreateRasterState(back), device.CreateRasterState(biased));
    EXPECT_EQ(device.CreateRasterState(back), device.CreateRasterState(back));
}

TEST(GfxDeviceProjection, DeviceProjectionFlipsAndRemapsDepthUnlessOpenGLConventions)
{
    RecordingGfxDevice device;
    const Matrix4x4f in = Numbered();
    Matrix4x4f expectedRemap = in;
    for (int c = 0; c < 4; ++c)
        expectedRemap[2 + 4 * c] = 0.5f * in[2 + 4 * c] + 0.5f * in[3 + 4 * c];
    Matrix4x4f expectedFlipped = expectedRemap;
    for (int i : {1, 5, 9, 13})
        expectedFlipped[i] = -in[i];
    const struct
    {
        bool openGL, invertY;
        const Matrix4x4f& expected;
    } cases[] = {
        {true, false, in},
        {true, true, in},
        {false, false, expectedRemap},
        {false, true, expectedFlipped},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f m = in;
        device.CalculateDeviceProjectionMatrix(m, c.openGL, c.invertY);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m[i], c.expected[i]) << "openGL " << c.openGL << " invertY " << c.invertY << " element " << i;
    }
}

TEST(GfxDeviceProjection, InvertingNegatesTheDeviceProjectionOnlyOnChange)
{
    RecordingGfxDevice device;
    device.SetProjectionMatrix(Numbered());
    const Matrix4x4f set = device.GetDeviceProjectionMatrix();
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    EXPECT_EQ(params.GetMatrix(kShaderMatProj)[0], set[0]); // the built-in is the device projection

    const struct
    {
        bool invert;
        float sign;       // of elements 5 and 13 against the matrix as set
        float projParamX; // _ProjectionParams.x
    } steps[] = {{true, -1.0f, -1.0f}, {true, -1.0f, -1.0f}, {false, 1.0f, 1.0f}, {false, 1.0f, 1.0f}, {true, -1.0f, -1.0f}};
    for (const auto& s : steps)
    {
        device.SetInvertProjectionMatrix(s.invert);
        const Matrix4x4f& now = device.GetDeviceProjectionMatrix();
        EXPECT_EQ(now[5], s.sign * set[5]) << s.invert;
        EXPECT_EQ(now[13], s.sign * set[13]) << s.invert;
        EXPECT_EQ(now[1], set[1]) << s.invert;
        EXPECT_EQ(params.GetVector(kShaderVecProjectionParams).x, s.projParamX) << s.invert;
        EXPECT_EQ(device.GetInvertProjectionMatrix(), s.invert);
    }
}

TEST(GfxDeviceBuiltins, LODFadeStoresTheFadeAndItsSixteenthStep)
{
    RecordingGfxDevice device;
    const struct
    {
        float fade, q;
    } cases[] = {{1.0f, 0.9375f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.99f, 0.9375f}, {0.0624f, 0.0f}, {0.0625f, 0.0625f}, {3.0f, 0.9375f}};
    for (const auto& c : cases)
    {
        device.SetLODFade(c.fade);
        const Vector4f& v = device.GetBuiltinParamValues().GetVector(kShaderVecLODFade);
        EXPECT_EQ(v.x, c.fade);
        EXPECT_EQ(v.y, c.q) << c.fade;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
}

namespace
{
RecordingGfxDevice* g_EventDevice = nullptr;
void LoggingRenderEvent(int eventId) { g_EventDevice->Logf("plugin A %d", eventId); }
void OtherRenderEvent(int eventId) { g_EventDevice->Logf("plugin B %d", eventId); }
int TwoPlugins(GfxRenderEventFunc* out, int capacity)
{
    if (capacity >= 2)
    {
        out[0] = LoggingRenderEvent;
        out[1] = OtherRenderEvent;
    }
    return 2;
}
}

TEST(GfxDevicePluginEvents, StateIsInvalidatedAroundTheCallbackSoItIsSentAgainAfter)
{
    RecordingGfxDevice device;
    g_EventDevice = &device;
    const DeviceBlendState* blend = device.CreateBlendState(OpaqueBlend());
    device.SetBlendState(blend);
    device.SetForceCullMode(kCullFront);
    device.SetUserBackfaceMode(true);
    device.ClearLog();

    device.SetBlendState(blend); // already bound: costs nothing
    device.IssuePluginEvent(LoggingRenderEvent, 7);
    device.SetBlendState(blend);
    EXPECT_EQ(device.Lines(), (Lines{"InvalidateState", "plugin A 7", "InvalidateState", "SetBlendState #0"}));
    EXPECT_EQ(device.GetForceCullMode(), kCullUnknown);
    EXPECT_FALSE(device.GetUserBackfaceMode());

    // Without a plug-in list nothing is called; with one each plug-in gets its own pair.
    device.ClearLog();
    device.IssuePluginEventToAllPlugins(3);
    EXPECT_TRUE(device.Lines().empty());
    {
        HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks([](GfxDeviceHooks& h) { h.pluginRenderEvents = &TwoPlugins; });
        device.IssuePluginEventToAllPlugins(3);
    }
    EXPECT_EQ(device.Lines(),
              (Lines{"InvalidateState", "plugin A 3", "InvalidateState", "InvalidateState", "plugin B 3", "InvalidateState"}));
    g_EventDevice = nullptr;
}

TEST(GfxDeviceDefaultStreams, StreamGrowsToAPowerOfTwoAndIsNotRefilledForFewer)
{
    RecordingGfxDevice device;
    VertexStreamSource s = device.GetDefaultVertexStream(0, 5);
    EXPECT_EQ(s.stride, 8u);
    ASSERT_NE(s.buffer, nullptr);
    EXPECT_EQ(device.Lines(), (Lines{"CreateVertexBuffer vb1", "UpdateVertexBuffer vb1 mode=0 usage=0 size=64 data=true flags=0"}));
    const auto* vb = static_cast<const RecordingVertexBuffer*>(s.buffer);
    ASSERT_EQ(vb->m_Data.size(), 64u);
    for (int v = 0; v < 8; ++v)
    {
        uint32_t words[2];
        std::memcpy(words, vb->m_Data.data() + 8 * v, 8);
        EXPECT_EQ(words[0], 0xFFFFFFFFu) << v;
        EXPECT_EQ(words[1], 0u) << v;
    }

    device.ClearLog();
    EXPECT_EQ(device.GetDefaultVertexStream(0, 3).buffer, s.buffer);
    EXPECT_EQ(device.GetDefaultVertexStream(0, 8).buffer, s.buffer);
    EXPECT_TRUE(device.Lines().empty());
    device.GetDefaultVertexStream(0, 9);
    EXPECT_EQ(device.Lines(), (Lines{"UpdateVertexBuffer vb1 mode=0 usage=0 size=128 data=true flags=0"}));

    // Type 1 (normals, tangents) has its own stream; BGRA devices get the words exchanged.
    for (bool bgra : {false, true})
    {
        RecordingGfxDevice other;
        gGraphicsCaps.needsToSwizzleVertexColors = bgra;
        VertexStreamSource n = other.GetDefaultVertexStream(1, 0);
        gGraphicsCaps.needsToSwizzleVertexColors = false;
        const auto* nb = static_cast<const RecordingVertexBuffer*>(n.buffer);
        ASSERT_EQ(nb->m_Data.size(), 8u) << "at least one vertex";
        uint32_t words[2];
        std::memcpy(words, nb->m_Data.data(), 8);
        EXPECT_EQ(words[0], bgra ? 0x000000FFu : 0x00FF0000u);
        EXPECT_EQ(words[1], bgra ? 0x00FF0000u : 0x000000FFu);
    }

    device.ClearLog();
    device.CleanupSharedBuffers();
    EXPECT_EQ(device.Lines(), (Lines{"DeleteVertexBuffer vb1"}));
}

TEST(GfxDeviceImmediate, CubeIsTwentyFourQuadVerticesAroundTheCentre)
{
    RecordingGfxDevice device;
    device.ImmediateShape(1.0f, 2.0f, 3.0f, 0.5f, kImmediateShapeCube);
    const Lines lines = ImmediateLines(device);
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "ImmediateBegin 2");
    EXPECT_EQ(lines[1], "ImmediateNormal 0 0 0");
    EXPECT_EQ(lines[26], "ImmediateEnd vertices=24");
    const std::vector<ImmediateVertex> vertices = WrittenImmediateVertices(device);
    ASSERT_EQ(vertices.size(), 24u);
    for (size_t face = 0; face < 6; ++face)
    {
        // Every corner is centre ± half-size; a face's four share one coordinate.
        int shared = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float centre = axis == 0 ? 1.0f : axis == 1 ? 2.0f : 3.0f;
            bool same = true;
            for (size_t k = 0; k < 4; ++k)
            {
                const Vector3f& p = vertices[face * 4 + k].vertex;
                const float value = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                EXPECT_EQ(std::fabs(value - centre), 0.5f);
                same = same && value == (axis == 0   ? vertices[face * 4].vertex.x
                                         : axis == 1 ? vertices[face * 4].vertex.y
                                                     : vertices[face * 4].vertex.z);
            }
            shared += same;
        }
        EXPECT_EQ(shared, 1) << "face " << face;
    }
}

TEST(GfxDeviceImmediate, DodecahedronIsThirtySixOutwardTrianglesWithFacesAtTheSize)
{
    RecordingGfxDevice device;
    const Vector3f centre(-1.0f, 0.5f, 2.0f);
    const float size = 2.0f;
    device.ImmediateShape(centre.x, centre.y, centre.z, size, kImmediateShapeDodecahedron);
    const Lines lines = ImmediateLines(device);
    ASSERT_EQ(lines.size(), 110u);
    EXPECT_EQ(lines.front(), "ImmediateBegin 0");
    EXPECT_EQ(lines.back(), "ImmediateEnd vertices=108");
    const std::vector<ImmediateVertex> v = WrittenImmediateVertices(device);
    ASSERT_EQ(v.size(), 108u);
    for (size_t t = 0; t < 36; ++t)
    {
        const Vector3f a = v[3 * t].vertex - centre, b = v[3 * t + 1].vertex - centre, c = v[3 * t + 2].vertex - centre;
        Vector3f n = Cross(b - a, c - a);
        const float length = std::sqrt(Dot(n, n));
        ASSERT_GT(length, 0.0f) << "triangle " << t;
        n = Vector3f(n.x / length, n.y / length, n.z / length);
        // The plane's distance from the centre is the inradius, which the scale makes the size.
        EXPECT_NEAR(Dot(n, a), size, 0.01f * size) << "triangle " << t;
        for (const Vector3f& p : {a, b, c})
            EXPECT_NEAR(std::sqrt(Dot(p, p)), size * 1.2584079504013062f, 0.01f * size) << "triangle " << t;
    }
}

TEST(GfxDeviceImmediate, UnknownShapeLogsAndDrawsNothing)
{
    RecordingGfxDevice device;
    LogCapture log;
    device.ImmediateShape(0.0f, 0.0f, 0.0f, 1.0f, static_cast<ImmediateShapeType>(2));
    EXPECT_TRUE(device.Lines().empty());
    EXPECT_EQ(log.Messages(LogType_Error), (Lines{"Unknown ImmediateShape"}));
}

TEST(GfxDeviceBuffers, ResetMarksDynamicAndStreamingBuffersOrAllAndListsKeepOrder)
{
    RecordingGfxDevice device;
    VertexBuffer* staticVB = device.CreateVertexBuffer();
    VertexBuffer* dynamicVB = device.CreateVertexBuffer();
    IndexBuffer* streamingIB = device.CreateIndexBuffer();
    IndexBuffer* stagingIB = device.CreateIndexBuffer();
    device.UpdateVertexBuffer(staticVB, kGfxBufferModeStatic, 0, 16, nullptr, 0);
    device.UpdateVertexBuffer(dynamicVB, kGfxBufferModeDynamic, 0, 16, nullptr, 0);
    device.UpdateIndexBuffer(streamingIB, kGfxBufferModeStreaming, 0, 16, nullptr, 0);
    device.UpdateIndexBuffer(stagingIB, kGfxBufferModeStreamOut, 0, 16, nullptr, 0);

    auto names = [](GfxBuffer* first) {
        std::string s;
        for (GfxBuffer* b = first; b != nullptr; b = b->m_Next)
            s += RecordingGfxDevice::NameOf(b) + " ";
        return s;
    };
    // Newest first; registering again moves a buffer to the front.
    EXPECT_EQ(names(device.GetFirstVertexBuffer()), "vb2 vb1 ");
    device.RegisterVertexBuffer(staticVB);
    device.RegisterVertexBuffer(staticVB);
    EXPECT_EQ(names(device.GetFirstVertexBuffer()), "vb1 vb2 ");
    EXPECT_EQ(names(device.GetFirstIndexBuffer()), "ib2 ib1 ");

    device.ReleaseBuffersForReset();
    EXPECT_FALSE(staticVB->IsLost());
    EXPECT_TRUE(dynamicVB->IsLost());
    EXPECT_TRUE(streamingIB->IsLost());
    EXPECT_FALSE(stagingIB->IsLost());
    device.ReleaseAllBuffersForReset();
    for (GfxBuffer* b : std::initializer_list<GfxBuffer*>{staticVB, dynamicVB, streamingIB, stagingIB})
        EXPECT_TRUE(b->IsLost()) << RecordingGfxDevice::NameOf(b);

    device.DeleteVertexBuffer(staticVB);
    device.DeleteIndexBuffer(stagingIB);
    EXPECT_EQ(names(device.GetFirstVertexBuffer()), "vb2 ");
    EXPECT_EQ(names(device.GetFirstIndexBuffer()), "ib1 ");
}

TEST(GfxDeviceStats, ScreenBytesAreSixtyFourBitAndCountersCountOnlyWhileOn)
{
    RecordingGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.GetScreen().screenBytes, 49152);
    const struct
    {
        int width, height, single, color, depth, samples;
        int64_t bytes;
    } cases[] = {
        {64, 64, -1, -1, -1, -1, 49152},
        {100, 50, 4, 4, 4, 4, 100LL * 50 * (8 * 4 + 4)},
        {100, 50, -1, -1, -1, 0, 100LL * 50 * (8 + 4)}, // samples 0 counts as 1; the byte counts stay
        {16384, 16384, 4, 8, 4, 8, 16384LL * 16384 * (12 * 8 + 4)},
    };
    for (const auto& c : cases)
    {
        stats.SetScreenParams(c.width, c.height, c.single, c.color, c.depth, c.samples);
        EXPECT_EQ(stats.GetScreen().screenBytes, c.bytes) << c.width << "x" << c.height;
    }
    EXPECT_GT(stats.GetScreen().screenBytes, int64_t(UINT32_MAX));

    device.AddBatchingStats(10, 30, 2);
    device.AddSetPassCallStat();
    EXPECT_EQ(stats.GetStaticBatchStats().batches, 0);
    EXPECT_EQ(stats.GetSetPassCalls(), 1);
    device.BeginFrameStats();
    device.AddBatchingStats(10, 30, 2);
    device.AddDynamicBatchingStats(4, 12, 3);
    device.SaveDrawStats();
    device.AddBatchingStats(1, 3, 1);
    device.EndFrameStats();
    device.AddBatchingStats(10, 30, 2);
    EXPECT_EQ(stats.GetStaticBatchStats().batches, 2);
    EXPECT_EQ(stats.GetStaticBatchStats().vertices, 33);
    EXPECT_EQ(stats.GetDynamicBatchStats().batchedMeshes, 3);
    device.RestoreDrawStats();
    EXPECT_EQ(stats.GetStaticBatchStats().batches, 1);
    EXPECT_EQ(stats.GetStaticBatchStats().batchedCalls, 2);
    device.ResetFrameStats();
    EXPECT_EQ(stats.GetStaticBatchStats().batches, 0);
    EXPECT_EQ(stats.GetSetPassCalls(), 0);
    EXPECT_EQ(stats.GetScreen().width, 16384) << "the screen parameters survive a reset";
}

namespace
{
// Records what reaches the device thread.
class FakeVRDevice : public IVRDevice
{
public:
    void RenderThreadEvent(int eventId) override { calls.push_back("event " + std::to_string(eventId)); }
    void RenderThreadEndEye(int eye) override { calls.push_back("end eye " + std::to_string(eye)); }
    void RenderThreadEndFrame(int frameIndex) override { calls.push_back("end frame " + std::to_string(frameIndex)); }
    std::vector<std::string> calls;
};
}

TEST(GfxDeviceVR, OperationsForwardToTheInstalledDeviceAndDoNothingWithoutOne)
{
    RecordingGfxDevice device;
    ASSERT_EQ(GetIVRDevice(), nullptr);
    device.IssueVRDeviceEvent(4);
    device.IssueVRDeviceEndEye(1);
    device.IssueVRDeviceEndFrame(4);
    FakeVRDevice vr;
    SetIVRDevice(&vr);
    device.IssueVRDeviceEvent(-3);
    device.IssueVRDeviceEndEye(1);
    device.IssueVRDeviceEndFrame(7);
    EXPECT_EQ(vr.calls, (std::vector<std::string>{"event -3", "end eye 1", "end frame 7"}));
    SetIVRDevice(nullptr);
}

namespace
{
std::string g_Reloads;
}

TEST(GfxDeviceReload, HooksRunForTheirBitsWithRenderTexturesLast)
{
    ReloadGfxResources(7); // no hooks: nothing happens
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks([](GfxDeviceHooks& h) {
        h.reloadTextures = [] { g_Reloads += "textures "; };
        h.rebuildShaders = [] { g_Reloads += "shaders "; };
        h.releaseRenderTextures = [] { g_Reloads += "render-textures "; };
    });
    const struct
    {
        uint32_t flags;
        const char* runs;
    } cases[] = {{7, "textures shaders render-textures "},
                 {1, "render-textures "},
                 {2, "shaders "},
                 {4, "textures "},
                 {5, "textures render-textures "},
                 {0, ""}};
    for (const auto& c : cases)
    {
        g_Reloads.clear();
        ReloadGfxResources(c.flags);
        EXPECT_EQ(g_Reloads, c.runs) << c.flags;
    }
}

TEST(GfxDeviceBase, BaseBodiesAnswerAsTheInterfaceSays)
{
    RecordingGfxDevice device;
    LogCapture log;
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    Corvex::ShaderPassContext context;
    device.SetShadersMainThread(programs, nullptr, context);
    EXPECT_EQ(log.Messages(LogType_Error), (Lines{"Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"}));
    EXPECT_TRUE(device.IsThreadable());

    const int limit = gGraphicsCaps.maxRenderTextureSize;
    const RenderTextureFormat anyFormat = static_cast<RenderTextureFormat>(0);
    const DepthBufferFormat anyDepth = static_cast<DepthBufferFormat>(0);
    EXPECT_TRUE(device.IsTextureSizeSupported(limit, limit, anyFormat, anyDepth));
    EXPECT_FALSE(device.IsTextureSizeSupported(limit + 1, 1, anyFormat, anyDepth));
    EXPECT_FALSE(device.IsTextureSizeSupported(1, limit + 1, anyFormat, anyDepth));

    SparseTextureInfo tile = {7, 7};
    device.CreateSparseTexture(&tile, 0, static_cast<TextureFormat>(0), 256, 256, 1, static_cast<TextureColorSpace>(0));
    EXPECT_EQ(tile.tileWidth, 1);
    EXPECT_EQ(tile.tileHeight, 1);
    ComputeProgramHandle program(&tile);
    device.CreateComputeProgram(&program, nullptr, 0);
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_EQ(device.GetGPUCount(), 1);

    TextureID id;
    device.AllocTextureID(&id);
    device.RegisterNativeTexture(id, 0x1234, static_cast<TextureDimension>(2));
    EXPECT_EQ(device.QueryRegisteredNativeTexture(id), 0x1234);
    device.UnregisterNativeTexture(id);
    EXPECT_EQ(device.QueryRegisteredNativeTexture(id), 0);
}

TEST(GfxDeviceBase, BackBufferSurfacesKeepTheirIdentityWhenSet)
{
    RecordingGfxDevice device;
    RenderSurfaceHandle color;
    device.GetBackBufferColorSurface(&color);
    ASSERT_TRUE(color.IsValid());
    RenderSurfaceBase replacement = *color.object;
    replacement.width = 320;
    replacement.height = 200;
    device.SetBackBufferColorSurface(&replacement);
    RenderSurfaceHandle after;
    device.GetBackBufferColorSurface(&after);
    EXPECT_EQ(after.object, color.object);
    EXPECT_EQ(after.object->width, 320);
    EXPECT_EQ(device.GetCurrentTargetWidth(), 320);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 200);
}
