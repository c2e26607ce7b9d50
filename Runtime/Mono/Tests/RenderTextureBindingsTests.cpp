// Render textures on the real runtime: described and created by scripts with
// the refusals of created textures, the temporary pool, and binding render
// targets with load and store actions, including buffers kept past their
// texture's release. Each test runs in a process of its own, where the
// texture classes are the object model's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::vector<std::string> SplitAnswer(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

size_t CountDeviceLines(const RecordingGfxDevice& device, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& line : device.Lines())
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

bool StartRenderTextureScripting(RecordingGfxDevice& device)
{
    SetRenderTextureTestCaps();
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture});
    Object::CallInitializeClass();
    CreateRenderBufferManager();
    return MonoTestRuntime::Start();
}

// No scripting manager maps class IDs here, so wrappers are bound by hand, as
// ScriptingWrapperFor binds one it makes.
MonoObject* BindWrapper(RenderTexture& texture)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "RenderTexture");
    EXPECT_NE(klass, nullptr);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &texture) : nullptr;
}

int g_ProbeColorSpace = 0;
bool ProbeColorSpace(int& out)
{
    out = g_ProbeColorSpace;
    return true;
}
bool ProbeDeviceSupportsSRGB() { return true; }

RenderTexture* RenderTextureOf(const std::string& instanceID)
{
    Object* object = Object::IDToPointer(std::stoi(instanceID));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}
} // namespace

TEST(RenderTextureBindings, ScriptsDescribeCreateAndPoolRenderTextures)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderTextureBindings.ScriptsDescribeCreateAndPoolRenderTextures");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartRenderTextureScripting(device));
    {
        LogCapture log;
        const std::vector<std::string> seen =
            SplitAnswer(MonoTestRuntime::CallStaticString("RenderTextureProbe", "CreateAndRefuse", nullptr));
        ASSERT_EQ(seen.size(), 8u);
        // Described first (not created, 16 depth bits, half-float colour), then created.
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
                  (std::vector<std::string>{"False", "64x32", "16", "2", "True", "True", "1"}));
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Setting anti-aliasing of already created render texture is not supported!"});
        RenderTexture* t = RenderTextureOf(seen[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->GetCreatedFromScript());
        EXPECT_EQ(t->GetDepthFormat(), kDepthFormat16);
        EXPECT_EQ(t->GetColorFormat(), kRTFmtARGBHalf);
        EXPECT_TRUE(t->IsCreated());
        EXPECT_EQ(CountDeviceLines(device, "CreateRenderColorSurface tex=" + std::to_string(t->GetTextureID()) + " 64x32 "), 1u);
    }

    // Two free textures in the pool, released x first, that the script's
    // requests match.
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* x = pool.GetTempBuffer(32, 16, kDepthFormatWithStencil, kRTFmtARGB32, 0, kRTReadWriteDefault);
    RenderTexture* y = pool.GetTempBuffer(32, 16, kDepthFormatWithStencil, kRTFmtARGB32, 0, kRTReadWriteDefault);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(BindWrapper(*x), nullptr);
    ASSERT_NE(BindWrapper(*y), nullptr);
    pool.ReleaseTempBuffer(x);
    pool.ReleaseTempBuffer(y);
    {
        LogCapture log;
        const std::vector<std::string> temps = SplitAnswer(MonoTestRuntime::CallStaticString("RenderTextureProbe", "Temporaries", nullptr));
        ASSERT_EQ(temps.size(), 5u) << temps[0];
        // Handed out in release order; released, the first comes back to the
        // next request; anti-aliasing 3 is refused.
        EXPECT_EQ(temps[0], std::to_string(x->GetInstanceID()));
        EXPECT_EQ(temps[1], std::to_string(y->GetInstanceID()));
        EXPECT_EQ(temps[2], temps[0]);
        EXPECT_EQ(temps[3], "True");
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Attempting to release RenderTexture that were not gotten as a temp buffer"});
        // Taken by a script: marked so.
        EXPECT_TRUE(x->GetCreatedFromScript());
        EXPECT_EQ(pool.GetInUseCount(), 0);
        EXPECT_EQ(pool.GetFreeCount(), 2);
        // The script's own texture is not the pool's and stays.
        EXPECT_NE(RenderTextureOf(temps[4]), nullptr);
    }
    GetRenderBufferManager().Cleanup();
    FinishNewTestProcess();
}

TEST(RenderTextureBindings, ScriptsBindTargetsWithActionsAndStaleBuffersBindAsNull)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderTextureBindings.ScriptsBindTargetsWithActionsAndStaleBuffersBindAsNull");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartRenderTextureScripting(device));

    const std::vector<std::string> ids =
        SplitAnswer(MonoTestRuntime::CallStaticString("RenderTextureProbe", "BindWithPendingActions", nullptr));
    ASSERT_EQ(ids.size(), 3u);
    RenderTexture* a = RenderTextureOf(ids[0]);
    RenderTexture* b = RenderTextureOf(ids[1]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ids[2], "A");
    const GfxRenderTargetSetup& last = device.GetLastRenderTargetSetup();
    // The pending actions set by the script apply to that one binding.
    EXPECT_TRUE(last.color[0] == a->GetColorSurfaceHandle());
    EXPECT_TRUE(last.depth == a->GetDepthSurfaceHandle());
    EXPECT_EQ(last.colorLoadAction[0], 2);
    EXPECT_EQ(last.colorStoreAction[0], 1);
    MonoTestRuntime::CallStatic("RenderTextureProbe", "BindAAgain", nullptr);
    EXPECT_EQ(last.colorLoadAction[0], 0);
    EXPECT_EQ(last.colorStoreAction[0], 0);

    // Both colour buffers with the actions given.
    MonoTestRuntime::CallStatic("RenderTextureProbe", "BindBothWithActions", nullptr);
    EXPECT_EQ(last.colorCount, 2);
    EXPECT_TRUE(last.color[0] == a->GetColorSurfaceHandle());
    EXPECT_TRUE(last.color[1] == b->GetColorSurfaceHandle());
    EXPECT_EQ(last.colorLoadAction[0], 1);
    EXPECT_EQ(last.colorLoadAction[1], 0);
    EXPECT_EQ(last.colorStoreAction[0], 0);
    EXPECT_EQ(last.colorStoreAction[1], 2);
    EXPECT_EQ(last.depthLoadAction, 1);
    EXPECT_EQ(last.depthStoreAction, 2);
    EXPECT_EQ(RenderTexture::GetActive(1), b);
    const size_t bindings = CountDeviceLines(device, "SetRenderTargets ");

    // Too few actions, or no colour buffers: an argument exception and no binding.
    EXPECT_EQ(SplitAnswer(MonoTestRuntime::CallStaticString("RenderTextureProbe", "ShortActionsAndEmptyColors", nullptr)),
              (std::vector<std::string>{"colorLoadActions must have an element for each colour buffer", "colorBuffers must not be empty"}));
    EXPECT_EQ(CountDeviceLines(device, "SetRenderTargets "), bindings);

    {
        LogCapture log;
        const size_t before = CountDeviceLines(device, "SetRenderTargets ");
        EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "MixWithTheScreen", nullptr), "A");
        const std::string mix = "SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set ";
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{mix + "depth buffer from the screen.", mix + "color buffer from the screen.",
                                            mix + "depth buffer from the screen."}));
        EXPECT_EQ(CountDeviceLines(device, "SetRenderTargets "), before);
    }

    // B released: its old colour buffer takes no action and binds as null,
    // and named first it leaves the back buffer bound.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "ReleaseBAndBindBoth", nullptr), "A");
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(last.colorCount, 2);
    EXPECT_TRUE(last.color[0] == a->GetColorSurfaceHandle());
    EXPECT_FALSE(last.color[1].IsValid());
    EXPECT_EQ(RenderTexture::GetActive(1), nullptr);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "BindStaleFirst", nullptr), "True");
    EXPECT_TRUE(last.color[0].object->backBuffer);
    EXPECT_EQ(last.colorLoadAction[0], 0);
    FinishNewTestProcess();
}

TEST(RenderTextureBindings, DescriptorSettingsReadBackAsTheScriptSetThem)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderTextureBindings.DescriptorSettingsReadBackAsTheScriptSetThem");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartRenderTextureScripting(device));
    gGraphicsCaps.needsHalfTexelOffset = false;
    gGraphicsCaps.hasRenderTargetMips = true;
    {
        LogCapture log;
        const std::vector<std::string> seen = SplitAnswer(MonoTestRuntime::CallStaticString("RenderTextureProbe", "Descriptors", nullptr));
        // sRGB asked for reads false in gamma space, as the engine keeps it;
        // manual mip generation is refused with a depth buffer.
        // Depth bits: up to 16 the 16-bit buffer, above it 24; 0 or less none.
        // A zero side counts as a power of two. Reading the colour buffer
        // creates the surfaces; no half-texel device, no offset.
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
                  (std::vector<std::string>{"False", "8>16", "17>24", "0>0", "-3>0", "16>16", "24>24", "0x0>True", "640x512>False",
                                            "256x128>True", "1x3>False", "cube>True,False", "volume>False,True", "flat>False,False",
                                            "5,True,True,True,15", "False>True,True,True", "0,0"}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"Mipmapped RenderTextures with manual mip generation can't have depth buffer"});
        RenderTexture* t = RenderTextureOf(seen[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetDimension(), kTexDim2D);
        EXPECT_EQ(t->GetDepthFormat(), kDepthFormatWithStencil);
        EXPECT_TRUE(t->GetMipMap());
        EXPECT_TRUE(t->GetEnableRandomWrite());
        EXPECT_TRUE(t->GetCreatedFromScript());
        EXPECT_EQ(CountDeviceLines(device, "CreateRenderColorSurface tex=" + std::to_string(t->GetTextureID()) + " 32x16 "), 1u);

        // A half-texel device: half of the texel size.
        gGraphicsCaps.needsHalfTexelOffset = true;
        void* arguments[] = {BindWrapper(*t)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "TexelOffset", arguments), "0.015625,0.03125");
        gGraphicsCaps.needsHalfTexelOffset = false;
    }
    {
        LogCapture log;
        // Buffers of a destroyed texture are {0, 0}; the pool, the stencil
        // query and the active target take null; the accessors raise.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "Missing", nullptr),
                  "0,True,0|False|True|False|NullReferenceException|NullReferenceException|NullReferenceException");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    }
    {
        // Default is sRGB exactly when the project renders in linear space.
        MathHooks hooks;
        hooks.playerSettingsColorSpace = &ProbeColorSpace;
        hooks.deviceSupportsSRGB = &ProbeDeviceSupportsSRGB;
        SetMathHooks(hooks);
        const struct
        {
            int colorSpace;
            const char* answer;
        } spaces[] = {{1, "True,False,True"}, {0, "False,False,False"}};
        for (const auto& row : spaces)
        {
            g_ProbeColorSpace = row.colorSpace;
            EXPECT_EQ(MonoTestRuntime::CallStaticString("RenderTextureProbe", "ReadWriteModes", nullptr), row.answer) << row.colorSpace;
        }
        SetMathHooks(MathHooks());
    }
    GetRenderBufferManager().Cleanup();
    FinishNewTestProcess();
}
