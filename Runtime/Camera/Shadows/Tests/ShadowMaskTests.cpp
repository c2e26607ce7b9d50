// Shadow keywords, the screen-space shadow collection and the per-camera
// shadow-map cache on the shader test device: the keyword sets of lit and
// collection passes, the collection's target, clear, light events, sub-shader
// choice and releases, the collection quad, and which temporary maps the
// cache gives back to the pool.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Shadows/ShadowMask.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace shadowmasktest
{
// Each name begins with the eight characters "SHADOWS_", which ShadowKeywordsOf cuts off by
// position, so a name with another prefix would come out garbled. The table order is also the word
// order of the expected strings in the tests: SCREEN comes before SOFT, and SOFT before
// SPLIT_SPHERES. Moving an entry breaks those comparisons even when the same keywords are on.
const char* const kShadowKeywordNames[] = {"SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
                                           "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE"};

// The enabled shadow keywords without their "SHADOWS_" prefix, in table order.
std::string ShadowKeywordsOf(const Corvex::ShaderPassContext& context)
{
    std::string out;
    // A space goes in front of every word but the first. With SHADOWS_SCREEN and SHADOWS_SOFT on,
    // the result is "SCREEN SOFT"; with none on it is the empty string.
    for (const char* name : kShadowKeywordNames)
        if (context.keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex(name)))
            out += (out.empty() ? "" : " ") + std::string(name + 8);
    return out;
}

// Starts a context with all the table's keywords on, so that a function under test has to turn off
// what does not belong as well as turn on what does. A keyword it never touches then shows up in
// ShadowKeywordsOf.
void EnableAll(Corvex::ShaderPassContext& context)
{
    for (const char* name : kShadowKeywordNames)
        context.keywords.Enable(ShaderKeywordMap::GetOrCreateIndex(name));
}

// Light command buffers by light: the test's lights are plain addresses.
CommandBufferEventLists* g_LightEvents = nullptr;
// SetUp installs this as the hook that runs a light's command buffers. It ignores which light it
// is given and plays the lists in g_LightEvents, which lets a test pass an address that is no real
// Light.
void RunLightEventsOf(Light&, int event, Corvex::ShaderPassContext& context)
{
    // Tests that set no lists leave the pointer null, and the hook then does nothing.
    if (g_LightEvents != nullptr)
        ExecuteCommandBuffersForEvent(*g_LightEvents, event, context);
}
} // namespace shadowmasktest

// Fixture for the tests that need a device, scene classes, quality settings and a temporary-buffer
// pool. SetUp replaces some of the process-wide texture and camera hooks and TearDown puts the
// saved ones back, so a test may install further hooks without undoing them itself.
class ShadowMaskTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // The shader globals are taken down here and brought up again by InitializeShaderGlobals
        // below, once the capabilities are written and the classes are registered.
        CleanupShaderGlobals();
        // Tests overwrite some of these capabilities and do not restore them. Writing them all
        // again before each test keeps one test's device limits out of the next.
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        gGraphicsCaps.hasNativeShadowMap = true;
        gGraphicsCaps.hasScreenSpaceShadowCollection = true;
        gGraphicsCaps.shaderCaps = 30;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        StartObjectModel({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                          &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_RenderTexture,
                          &RegisterClass_QualitySettings});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        // The settings object is made by hand and published as the quality manager. This has to
        // come after StartObjectModel, which registers its class, and before SetQuality, which
        // writes through m_Quality.
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        SetQuality(2, 1);
        // The current hooks are saved, and a copy with one member replaced is installed, so the
        // other texture hooks go on working as before.
        m_SavedTextureHooks = GetTexturesHooks();
        TexturesHooks textures = m_SavedTextureHooks;
        // The camera's pixel rectangle and the screen size hook below agree on 64 x 32, the size
        // the collection tests expect of the mask. A change to one needs the same change to the
        // other and to those tests.
        textures.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, 64, 32);
            return true;
        };
        SetTexturesHooks(textures);
        m_SavedCameraHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.shadows.executeLightCommandBuffers = &shadowmasktest::RunLightEventsOf;
        hooks.getScreenSize = [](int* width, int* height) {
            *width = 64;
            *height = 32;
        };
        SetCameraHooks(hooks);
        CreateRenderBufferManager();
        // The list of recorded plugin events is global, so events from an earlier test would
        // otherwise add to the exact sequence one of the tests compares.
        g_PluginEvents.clear();
        // Cleared last, so that device calls made during set-up do not count as calls of the test.
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // The pointer refers to a local variable of the test that set it, which is gone by now.
        // Resetting it here also covers a test that left early through a failed ASSERT.
        shadowmasktest::g_LightEvents = nullptr;
        SetCameraHooks(m_SavedCameraHooks);
        DestroyRenderBufferManager();
        SetTexturesHooks(m_SavedTextureHooks);
        // Withdraws the settings object from the manager context before the base class tears down,
        // so that the context does not keep a pointer to it.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        RenderTexture::ClearActiveTable();
        ShaderRuntimeTest::TearDown();
        Texture::CleanupClass();
    }

    // shadows: 1 hard only, 2 soft allowed; projection: 0 close fit, 1 stable fit.
    void SetQuality(int shadows, int projection)
    {
        // Writes straight into the current quality level. The shadow distance is the same on each
        // call, so two rows of a test differ in nothing but the two arguments.
        QualitySetting& q = QualitySettingsTestAccess::Current(*m_Quality);
        q.shadows = shadows;
        q.shadowDistance = 50.0f;
        q.shadowProjection = projection;
    }
    // Each successful call raises the pool's in-use count by one, which the tests use to tell who
    // still holds a map. All calls ask for the same format, and by default the same size, so a map
    // given back can be handed out again by a later call.
    static RenderTexture* TakeTemp(int size = 16)
    {
        return GetRenderBufferManager().GetTempBuffer(size, size, kDepthFormat16, kRTFmtDepth, 0, kRTReadWriteDefault);
    }
    Camera* NewCamera(const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        // If the component cannot be added, the result is null and the error text is reported.
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a pointer; a caller would go on with the null camera.
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        return camera;
    }
    // The collection shader under its resource name: sub-shader 0 and a
    // "PCF_5x5" one, each with fragment variants labelled by the keywords
    // they are chosen for.
    void MapCollectionShader()
    {
        // Builds one pass whose program labels carry the prefix, so a label in the device log
        // names both the sub-shader and the keyword variant. "PCF" with SHADOWS_DEPTH, for
        // instance, is labelled "PCFDepth".
        auto pass = [](const std::string& prefix) {
            using ShaderTest::GlcoreSubProgram;
            return "Pass { Program \"vp\" { " + GlcoreSubProgram(prefix + "V") + "} Program \"fp\" { " +
                   GlcoreSubProgram(prefix + "Plain") + GlcoreSubProgram(prefix + "Depth", "SHADOWS_DEPTH") +
                   GlcoreSubProgram(prefix + "DepthSpheres", "SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES") +
                   GlcoreSubProgram(prefix + "DepthSoft", "SHADOWS_DEPTH SHADOWS_SOFT") +
                   GlcoreSubProgram(prefix + "Screen", "SHADOWS_SCREEN") + "} } ";
        };
        // The untagged sub-shader gets the "Hard" labels and the tagged one the "PCF" labels.
        // CollectedWith searches for exactly these names, so a new prefix or variant has to be
        // added there too.
        const std::string text = "Shader \"Hidden/Internal-PrePassCollectShadows\" { SubShader { " + pass("Hard") +
                                 "} SubShader { Tags { \"ShadowmapFilter\"=\"PCF_5x5\" } " + pass("PCF") + "} }";
        Shader* shader = MakeShader(text);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        MakeMapper()->AddShader(*shader);
    }
    // The fragment label of the pass the collection set, from the device log.
    std::string CollectedWith() const
    {
        // Returns the first label found in the first SetShaders line that has one, so the log must
        // be cleared before the collection of interest. Longer labels have to come before their
        // own beginnings: a line with " HardDepthSpheres" also contains " HardDepth", and the
        // shorter one tested first would win. The leading space keeps a label from matching in the
        // middle of a word.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("SetShaders", 0) == 0)
                for (const char* label : {"HardDepthSpheres", "HardDepthSoft", "HardDepth", "HardScreen", "HardPlain", "PCFDepthSpheres",
                                          "PCFDepthSoft", "PCFDepth", "PCFScreen", "PCFPlain"})
                    if (line.find(std::string(" ") + label) != std::string::npos)
                        return label;
        return "none";
    }
    // Picks the log lines that start with the prefix, in log order. "Immediate" therefore collects
    // the begin, attribute, vertex and end lines of a quad together.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match at the very start and nowhere else, which
        // makes this a starts-with test.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    QualitySettings* m_Quality = nullptr;
    TexturesHooks m_SavedTextureHooks;
    CameraHooks m_SavedCameraHooks;
    // GoogleTest builds a new fixture object for each test, so this context starts fresh. Tests
    // that use it without EnableAll see just the keywords the code under test turned on.
    Corvex::ShaderPassContext m_Context;
};

// ---------------------------------------------------------------- keywords

TEST_F(ShadowMaskTest, LitPassKeywordsFollowLightTypeMaskSoftnessAndFit)
{
    constexpr int kDirectional = 1, kSpot = 0, kPoint = 2;
    // Two rules show when rows are compared. Soft filtering needs both shadow type 2 and
    // softAllowed, so type 2 with softAllowed false gives no SOFT. SPLIT_SPHERES follows the
    // stable fit, projection 1, on directional lights alone: the soft row with projection 0 has
    // SOFT without it. NATIVE goes away when a mask is used on a device that can collect, and
    // comes back for the mask on a device that cannot.
    const struct
    {
        const char* what;
        int lightType, shadowType;
        bool screen, softAllowed;
        int projection;
        bool native, collects;
        const char* expected; // SINGLE_CASCADE is not this function's: it stays as it was (on)
    } rows[] = {
        {"hard directional through the mask", kDirectional, 1, true, true, 1, true, true, "SCREEN SPLIT_SPHERES SINGLE_CASCADE"},
        {"soft not allowed", kDirectional, 2, true, false, 1, true, true, "SCREEN SPLIT_SPHERES SINGLE_CASCADE"},
        {"soft, close fit", kDirectional, 2, true, true, 0, true, true, "SCREEN SOFT SINGLE_CASCADE"},
        {"mask on a device without collection", kDirectional, 1, true, true, 1, true, false, "SCREEN SPLIT_SPHERES NATIVE SINGLE_CASCADE"},
        {"directional without the mask", kDirectional, 1, false, true, 1, true, true, "DEPTH SPLIT_SPHERES NATIVE SINGLE_CASCADE"},
        {"soft point light", kPoint, 2, false, true, 1, true, true, "CUBE SOFT SINGLE_CASCADE"},
        {"spot with native maps", kSpot, 1, false, true, 1, true, true, "DEPTH NATIVE SINGLE_CASCADE"},
        {"spot without native maps", kSpot, 1, false, true, 1, false, true, "DEPTH SINGLE_CASCADE"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Quality allows soft shadows in every row; the row's own softAllowed goes to
        // SetShadowKeywords as an argument, so the two are not mixed up.
        SetQuality(2, row.projection);
        gGraphicsCaps.hasNativeShadowMap = row.native;
        gGraphicsCaps.hasScreenSpaceShadowCollection = row.collects;
        Corvex::ShaderPassContext context;
        // Everything is on beforehand, so a missing disable shows as an extra word in the result.
        shadowmasktest::EnableAll(context);
        SetShadowKeywords(context, row.lightType, row.shadowType, row.screen, row.softAllowed);
        EXPECT_EQ(shadowmasktest::ShadowKeywordsOf(context), row.expected);
    }
}

TEST_F(ShadowMaskTest, NoShadowKeywordsLeaveOnlyOffAndTouchNothingElse)
{
    Corvex::ShaderPassContext context;
    shadowmasktest::EnableAll(context);
    // A keyword outside the shadow table, switched on to show that turning shadows off leaves
    // unrelated keywords as they were.
    const int directional = ShaderKeywordMap::GetOrCreateIndex("DIRECTIONAL");
    context.keywords.Enable(directional);
    SetNoShadowKeywords(context);
    EXPECT_EQ(shadowmasktest::ShadowKeywordsOf(context), "OFF");
    EXPECT_TRUE(context.keywords.IsEnabled(directional));
}

// ---------------------------------------------------------------- collection

TEST_F(ShadowMaskTest, CollectionDrawsTheMaskAndLeavesTheLitKeywords)
{
    MapCollectionShader();
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    // Each row separates two results: the variant the collection was drawn with and the keywords
    // left for the lit passes afterwards. In "soft not allowed" the collection uses the hard
    // sub-shader, yet SOFT stays in the lit keywords. In "soft, close fit" the label is PCFDepth
    // and not PCFDepthSoft, so the softness comes from the sub-shader while the SOFT keyword is
    // off during the draw.
    const struct
    {
        const char* what;
        int shadowType;
        int qualityShadows; // 2: soft allowed
        int projection;
        int shaderLevel;
        const char* collectedWith;
        const char* litKeywords;
    } rows[] = {
        {"hard", 1, 2, 1, 30, "HardDepthSpheres", "SCREEN SPLIT_SPHERES"},
        {"soft not allowed", 2, 1, 1, 30, "HardDepthSpheres", "SCREEN SOFT SPLIT_SPHERES"},
        {"soft, close fit", 2, 2, 0, 30, "PCFDepth", "SCREEN SOFT"},
        {"soft on a level-20 device", 2, 2, 1, 20, "HardDepthSpheres", "SCREEN SOFT SPLIT_SPHERES"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        SetQuality(row.qualityShadows, row.projection);
        gGraphicsCaps.shaderCaps = row.shaderLevel;
        // The map is handed over to the collection, which returns it to the pool. The test must
        // not release it again.
        RenderTexture* shadowMap = TakeTemp();
        ASSERT_NE(shadowMap, nullptr);
        Corvex::ShaderPassContext context;
        shadowmasktest::EnableAll(context);
        // Needed for each row: CollectedWith stops at the first match and would otherwise report
        // an earlier row's variant.
        m_Device.ClearLog();
        RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, shadowMap, row.shadowType, context);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->GetName(), std::string("Screenspace ShadowMap"));
        EXPECT_EQ(mask->GetWidth(), 64);
        EXPECT_EQ(mask->GetHeight(), 32);
        EXPECT_EQ(int(mask->GetColorFormat()), 0);
        EXPECT_EQ(int(mask->GetDepthFormat()), int(kDepthFormatNone));
        // The whole list is compared, so a second clear fails the test just as a wrong colour or
        // flag does.
        EXPECT_EQ(Lines("Clear"), std::vector<std::string>{"Clear flags=1 color=(1,0,1,0) depth=1 stencil=0"});
        EXPECT_EQ(CollectedWith(), row.collectedWith);
        // SINGLE_CASCADE is the cascade set-up's, left on here.
        EXPECT_EQ(shadowmasktest::ShadowKeywordsOf(context), std::string(row.litKeywords) + " SINGLE_CASCADE");
        // The map is back in the pool at once; the mask is the caller's.
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
        // Brings the in-use count back to zero. Without it the next row would count 2 where it
        // expects 1.
        GetRenderBufferManager().ReleaseTempBuffer(mask);
    }
}

TEST_F(ShadowMaskTest, CollectionWithoutItsShaderStillHandsBackTheMaskAndTheMap)
{
    MakeMapper(); // names no collection shader
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    m_Device.ClearLog();
    // The map is taken inside the call and the test keeps no pointer to it, so the collection is
    // the one place that can give it back, even when it finds no shader to draw with.
    RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, TakeTemp(), 1, m_Context);
    ASSERT_NE(mask, nullptr);
    // Nothing drawn over the clear: the mask reads fully lit, never the error shader's colour.
    EXPECT_EQ(Lines("Clear").size(), 1u);
    // The collection quad is drawn in immediate mode, so the absence of such lines means that no
    // quad was drawn.
    EXPECT_TRUE(Lines("Immediate").empty());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    // The lit keywords are set even though nothing was drawn. SINGLE_CASCADE is missing here,
    // unlike in the test above, because m_Context started without it.
    EXPECT_EQ(shadowmasktest::ShadowKeywordsOf(m_Context), "SCREEN SPLIT_SPHERES");
    GetRenderBufferManager().ReleaseTempBuffer(mask);
}

TEST_F(ShadowMaskTest, CollectionRunsOnlyTheMaskEventsOfTheLight)
{
    MapCollectionShader();
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    CommandBufferEventLists events;
    events.Init(4);
    std::vector<BufferRef> buffers(4);
    for (int event = 0; event < 4; ++event)
    {
        // The recorded number tells which event ran: event 2 records 102 and event 3 records 103.
        buffers[size_t(event)]->AddIssuePluginEvent(&RecordPluginEvent, 100 + event);
        events.Add(event, buffers[size_t(event)].buffer);
    }
    shadowmasktest::g_LightEvents = &events;
    // An int stands where a Light is expected, so the cast pointer may be passed along but not
    // read through. Code that starts reading the light during collection would need a real one
    // here.
    int lightStandIn = 0; // the hooks never look inside the light
    RenderTexture* mask = CollectScreenSpaceShadows(*camera, reinterpret_cast<Light*>(&lightStandIn), TakeTemp(), 1, m_Context);
    // Compares the sequence as a whole: events 0 and 1 must not run, and 2 must run once before 3.
    EXPECT_EQ(g_PluginEvents, (std::vector<int>{102, 103}));
    GetRenderBufferManager().ReleaseTempBuffer(mask);
    // Lets go of the command buffers while the objects in the vector that hold them still exist;
    // at the end of the scope the vector would be destroyed before the lists.
    events.Clear();
}

// The receivers' rectangle on the 64 x 32 mask, for a camera at z -10
// looking along +z: it holds the screen position of every point of the box
// in front of the near plane and is no more than two pixels wider than they
// are on each side; a box beyond the screen or behind the near plane gives
// an empty rectangle.
TEST_F(ShadowMaskTest, ReceiverRectangleHoldsTheBoxsVisiblePartOnTheMask)
{
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    // With the camera at z -10 the near plane lies at z -9.5. The box that ends at z -9.6 is
    // therefore wholly behind it, while the one from -20 to 5 is cut by it.
    camera->SetNear(0.5f);
    camera->SetFar(100.0f);
    const struct
    {
        const char* what;
        Vector3f min, max;
        bool empty;
    } rows[] = {
        {"in front", Vector3f(-1, -1, -1), Vector3f(1, 1, 1), false},
        {"off centre", Vector3f(2, -3, 5), Vector3f(6, -1, 9), false},
        {"across the near plane", Vector3f(-0.5f, -4, -20), Vector3f(3, -2, 5), false},
        {"around the camera", Vector3f(-30, -30, -30), Vector3f(30, 30, 30), false},
        {"behind the near plane", Vector3f(-1, -1, -12), Vector3f(1, 1, -9.6f), true},
        {"beyond the right edge", Vector3f(60, -1, 0), Vector3f(62, 1, 2), true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Starts from values no correct answer has. If the function returned true without writing
        // the rectangle, the width and height of -1 would fail the empty rows and the bounds of
        // the others.
        RectT<int> rect(-1, -1, -1, -1);
        ASSERT_TRUE(ScreenSpaceShadowReceiverRect(*camera, MinMaxAABB(row.min, row.max), 64, 32, rect));
        if (row.empty)
        {
            EXPECT_TRUE(rect.width == 0 || rect.height == 0) << rect.x << " " << rect.y << " " << rect.width << " " << rect.height;
            continue;
        }
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.x + rect.width, 64);
        EXPECT_LE(rect.y + rect.height, 32);
        // The visible points on a grid through the box, on the screen.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        int outside = 0;
        // Thirteen samples per axis, 2197 in all. Steps 0 and 12 fall on the box's faces, so its
        // corners are among them.
        constexpr int kSteps = 12;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j)
                for (int k = 0; k <= kSteps; ++k)
                {
                    const Vector3f t(float(i) / kSteps, float(j) / kSteps, float(k) / kSteps);
                    // Points behind the near plane move onto it: the box's cut there.
                    const Vector3f p(row.min.x + (row.max.x - row.min.x) * t.x, row.min.y + (row.max.y - row.min.y) * t.y,
                                     std::max(row.min.z + (row.max.z - row.min.z) * t.z, -10.0f + 0.5f + 1e-4f));
                    // The small offset in the clamp above keeps a moved point just in front of the
                    // near plane, so every sample should project and a false result here is an
                    // error.
                    bool ok = false;
                    const Vector3f screen = camera->WorldToScreenPoint(p, &ok);
                    ASSERT_TRUE(ok);
                    // A point off the screen is moved to the nearest edge and still has to be
                    // held. A box that runs past the right side thus forces the rectangle to reach
                    // x 64.
                    const float x = std::clamp(screen.x, 0.0f, 64.0f), y = std::clamp(screen.y, 0.0f, 32.0f);
                    lo[0] = std::min(lo[0], x);
                    lo[1] = std::min(lo[1], y);
                    hi[0] = std::max(hi[0], x);
                    hi[1] = std::max(hi[1], y);
                    // Misses are counted and checked once after the loops, which gives one failure
                    // per row instead of one per point.
                    outside +=
                        x < float(rect.x) || x > float(rect.x + rect.width) || y < float(rect.y) || y > float(rect.y + rect.height) ? 1 : 0;
                }
        EXPECT_EQ(outside, 0);
        // The rectangle may start at most two pixels before the first visible point. If the lowest
        // x is 10.4, the limit is 8.4, so whole pixels 9 and 10 pass and 8 does not. For a lowest
        // x of 1.5 the limit is held at 0, the edge of the mask.
        EXPECT_GE(float(rect.x), std::max(0.0f, lo[0] - 2.0f));
        EXPECT_GE(float(rect.y), std::max(0.0f, lo[1] - 2.0f));
        EXPECT_LE(float(rect.x + rect.width), std::min(64.0f, hi[0] + 2.0f));
        EXPECT_LE(float(rect.y + rect.height), std::min(32.0f, hi[1] + 2.0f));
    }
    // No box: nothing to resolve.
    RectT<int> rect(-1, -1, -1, -1);
    // A box with no extent still counts as success, with an empty rectangle. The starting values
    // multiply to 1, so an unwritten rectangle would fail the next check.
    EXPECT_TRUE(ScreenSpaceShadowReceiverRect(*camera, MinMaxAABB(), 64, 32, rect));
    EXPECT_EQ(rect.width * rect.height, 0);
}

// The rows of the box's outline on a 256 x 128 mask, within the box's own
// rectangle: each lies in the rectangle, and every point of the box in
// front of the near plane that lands on the mask lands in one of them; a
// box seen end-on from aside, a diagonal streak on screen, needs well under
// its rectangle. A box outside the rectangle, or an empty rectangle, needs
// none.
TEST_F(ShadowMaskTest, BandsHoldTheBoxsOutlineWithinTheRectangle)
{
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    camera->SetNear(0.5f);
    camera->SetFar(100.0f);
    constexpr int kWidth = 256, kHeight = 128;
    const struct
    {
        const char* what;
        // maxShare of 1.0 asks no saving of the rows. The last box is half a unit wide and runs
        // from z -8 to 60, so its image slants across its rectangle, and there the rows may cover
        // at most 0.6 of the area.
        Vector3f min, max;
        float maxShare; // of the rectangle the rows may cover
    } rows[] = {
        {"in front", Vector3f(-1, -1, -1), Vector3f(1, 1, 1), 1.0f},
        {"off centre", Vector3f(2, -3, 5), Vector3f(6, -1, 9), 1.0f},
        {"across the near plane", Vector3f(-0.5f, -4, -20), Vector3f(3, -2, 5), 1.0f},
        {"a streak into the distance", Vector3f(2, 1, -8), Vector3f(2.5f, 1.5f, 60), 0.6f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const MinMaxAABB box(row.min, row.max);
        RectT<int> rect;
        ASSERT_TRUE(ScreenSpaceShadowReceiverRect(*camera, box, kWidth, kHeight, rect));
        // The rows are checked against this rectangle and the share is taken of its area, so an
        // empty one would make the rest meaningless.
        ASSERT_GT(rect.width * rect.height, 0);
        RectT<int> bands[kScreenSpaceShadowMaxBands];
        const int count = ScreenSpaceShadowBands(*camera, box, kWidth, kHeight, rect, bands);
        ASSERT_GT(count, 0);
        ASSERT_LE(count, kScreenSpaceShadowMaxBands);
        int area = 0;
        for (int i = 0; i < count; ++i)
        {
            const RectT<int>& b = bands[i];
            EXPECT_GT(b.width, 0);
            EXPECT_GT(b.height, 0);
            EXPECT_GE(b.x, rect.x);
            EXPECT_LE(b.x + b.width, rect.x + rect.width);
            // Each row starts no earlier than the one before it ends. The rows are therefore
            // sorted by y and do not overlap, so the summed area counts no pixel twice.
            EXPECT_GE(b.y, i == 0 ? rect.y : bands[i - 1].y + bands[i - 1].height);
            EXPECT_LE(b.y + b.height, rect.y + rect.height);
            area += b.width * b.height;
        }
        EXPECT_LE(float(area), row.maxShare * float(rect.width * rect.height));
        int outside = 0, probed = 0;
        constexpr int kSteps = 24;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j)
                for (int k = 0; k <= kSteps; ++k)
                {
                    const Vector3f t(float(i) / kSteps, float(j) / kSteps, float(k) / kSteps);
                    const Vector3f p(row.min.x + (row.max.x - row.min.x) * t.x, row.min.y + (row.max.y - row.min.y) * t.y,
                                     std::max(row.min.z + (row.max.z - row.min.z) * t.z, -10.0f + 0.5f + 1e-4f));
                    // In front of the near plane: always on the viewport's plane.
                    const Vector3f viewport = camera->WorldToViewportPoint(p);
                    // Viewport coordinates run from 0 to 1 and are scaled by the mask's own size.
                    // The camera's screen is 64 x 32 in this fixture, so its screen coordinates
                    // would not fit a 256 x 128 mask; the viewport's middle, 0.5, becomes x 128.
                    const Vector3f screen(viewport.x * kWidth, viewport.y * kHeight, 0.0f);
                    // Points off the mask are skipped, not moved to the edge as in the rectangle
                    // test: the rows follow the outline, and a moved point need not lie within it.
                    if (screen.x < 0.0f || screen.x > float(kWidth) || screen.y < 0.0f || screen.y > float(kHeight))
                        continue;
                    ++probed;
                    bool held = false;
                    // A point on the shared edge of two rows counts as held by either, since both
                    // ends are inclusive.
                    for (int b = 0; b < count && !held; ++b)
                        held = screen.x >= float(bands[b].x) && screen.x <= float(bands[b].x + bands[b].width) &&
                               screen.y >= float(bands[b].y) && screen.y <= float(bands[b].y + bands[b].height);
                    outside += held ? 0 : 1;
                }
        // Guards against a pass with nothing tested, should a change to the camera or a box send
        // nearly all samples off the mask.
        EXPECT_GT(probed, 100);
        EXPECT_EQ(outside, 0);
    }
    RectT<int> bands[kScreenSpaceShadowMaxBands];
    const MinMaxAABB box(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    // The box is centred on the view axis, so its image lies around (128, 64), well away from this
    // corner rectangle. The next call has a rectangle of zero width.
    EXPECT_EQ(ScreenSpaceShadowBands(*camera, box, kWidth, kHeight, RectT<int>(0, 0, 20, 20), bands), 0);
    EXPECT_EQ(ScreenSpaceShadowBands(*camera, box, kWidth, kHeight, RectT<int>(100, 50, 0, 10), bands), 0);
}

// With a caster's sweep ends, the rows follow the sweep's hull: every
// point of the caster moved along the light within the region lands in one
// of them, and a slanted sweep needs well under the rows of its box. A
// sweep reaching behind the near plane gives the box's rows.
TEST_F(ShadowMaskTest, BandsFollowTheSweepsHullWhenItLiesBeforeTheNearPlane)
{
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    camera->SetNear(0.5f);
    camera->SetFar(100.0f);
    constexpr int kWidth = 256, kHeight = 128;
    // The region crosses the near plane at z -9.5, which makes room for the second row's caster:
    // it reaches from z -12 to -9.8 and so starts out behind the plane.
    const MinMaxAABB region(Vector3f(-20, -6, -12), Vector3f(20, 3, 40));
    const struct
    {
        const char* what;
        Vector3f min, max, light;
        // True where the rows must follow the sweep closely, false where they must equal those
        // computed from the box alone.
        bool hull;
    } rows[] = {
        {"a slanted sweep", Vector3f(3, 1, 5), Vector3f(4, 2, 6), Vector3f(-1.0f, -1.0f, 0.6f), true},
        {"a sweep from behind the near plane", Vector3f(-1, 1, -12), Vector3f(1, 2, -9.8f), Vector3f(0.2f, -0.3f, 1.0f), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const MinMaxAABB caster(row.min, row.max);
        const Vector3f light = Normalize(row.light);
        ScreenSpaceShadowSweep sweep;
        ASSERT_TRUE(DirectionalShadowSweepEnds(region, caster, light, sweep));
        // The part of the region the caster's shadow can reach. The rectangle and both sets of
        // rows are computed from this box, so any difference between the sets comes from passing
        // the sweep.
        const MinMaxAABB box = DirectionalShadowOnReceivers(region, caster, light);
        RectT<int> rect;
        ASSERT_TRUE(ScreenSpaceShadowReceiverRect(*camera, box, kWidth, kHeight, rect));
        ASSERT_GT(rect.width * rect.height, 0);
        RectT<int> boxBands[kScreenSpaceShadowMaxBands], bands[kScreenSpaceShadowMaxBands];
        const int boxCount = ScreenSpaceShadowBands(*camera, box, kWidth, kHeight, rect, boxBands);
        const int count = ScreenSpaceShadowBands(*camera, box, kWidth, kHeight, rect, bands, &sweep, 1);
        // Sums the covered pixels of a set of rows, for comparing the two sets.
        const auto area = [](const RectT<int>* b, int n) {
            int sum = 0;
            for (int i = 0; i < n; ++i)
                sum += b[i].width * b[i].height;
            return sum;
        };
        // The rows with the sweep have to cover less than 0.7 of what the box's rows cover. This
        // makes sure the sweep is really used, since rows that ignored it would still hold every
        // sampled point.
        if (row.hull)
            EXPECT_LT(float(area(bands, count)), 0.7f * float(area(boxBands, boxCount)));
        else
        {
            // The counts must match before the rows are compared one by one, or the loop would
            // read entries that were never filled.
            ASSERT_EQ(count, boxCount);
            for (int i = 0; i < count; ++i)
                EXPECT_TRUE(bands[i].x == boxBands[i].x && bands[i].y == boxBands[i].y && bands[i].width == boxBands[i].width &&
                            bands[i].height == boxBands[i].height);
        }
        // Points of the caster along the light, kept where they lie within
        // the region and before the near plane.
        const Vector3f step = sweep.to.GetMin() - sweep.from.GetMin();
        int outside = 0, probed = 0;
        // 11 samples per axis of the caster times 61 positions along the travel, both ends
        // included, gives 81191 candidate points before the filters below.
        constexpr int kSteps = 10, kAlong = 60;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j)
                for (int k = 0; k <= kSteps; ++k)
                    for (int s = 0; s <= kAlong; ++s)
                    {
                        const Vector3f t(float(i) / kSteps, float(j) / kSteps, float(k) / kSteps);
                        // Picks a point in the starting box by its fraction along each axis, then
                        // moves it by s/60 of the travel; s 30 is halfway.
                        const Vector3f p =
                            sweep.from.GetMin() + Scale(sweep.from.GetMax() - sweep.from.GetMin(), t) + step * (float(s) / kAlong);
                        // Points outside the receivers' part are no concern of the rows, and
                        // points at or behind the near plane have no usable projection. The small
                        // margin keeps samples off the plane itself.
                        if (!(p.x >= box.GetMin().x && p.y >= box.GetMin().y && p.z >= box.GetMin().z && p.x <= box.GetMax().x &&
                              p.y <= box.GetMax().y && p.z <= box.GetMax().z) ||
                            p.z < -10.0f + 0.5f + 1e-3f)
                            continue;
                        const Vector3f viewport = camera->WorldToViewportPoint(p);
                        const Vector3f screen(viewport.x * kWidth, viewport.y * kHeight, 0.0f);
                        if (screen.x < 0.0f || screen.x > float(kWidth) || screen.y < 0.0f || screen.y > float(kHeight))
                            continue;
                        ++probed;
                        bool held = false;
                        for (int b = 0; b < count && !held; ++b)
                            held = screen.x >= float(bands[b].x) && screen.x <= float(bands[b].x + bands[b].width) &&
                                   screen.y >= float(bands[b].y) && screen.y <= float(bands[b].y + bands[b].height);
                        outside += held ? 0 : 1;
                    }
        // More than a thousand samples must survive the filters, so that zero misses says
        // something about the rows.
        EXPECT_GT(probed, 1000);
        EXPECT_EQ(outside, 0);
    }
}

// The swept caster's part of the receivers holds every point of the
// receivers that a point of the caster reaches along the light (marched in
// small steps), and misses the receivers when the sweep does.
TEST(ShadowMaskSweepTest, ShadowOnReceiversHoldsEveryPointTheCasterReachesAlongTheLight)
{
    // The expected answers come from marching points in small steps, not from a second copy of the
    // sweep's formula. Two rows are empty for different reasons: the level caster stays at y 1 to
    // 3 above a ground that ends at 0.1, and the last one starts beyond x 20 and moves further
    // away.
    const struct
    {
        const char* what;
        Vector3f casterMin, casterMax, direction;
        bool empty;
    } rows[] = {
        {"straight down onto the ground", Vector3f(-1, 1, -1), Vector3f(1, 3, 1), Vector3f(0, -1, 0), false},
        {"slanting onto the ground", Vector3f(-1, 1, -1), Vector3f(1, 3, 1), Vector3f(0.5f, -0.7f, 0.5f), false},
        {"upwards, away from the ground", Vector3f(-1, 1, -1), Vector3f(1, 3, 1), Vector3f(0, 1, 0), true},
        {"level, beside the ground", Vector3f(-1, 1, -1), Vector3f(1, 3, 1), Vector3f(1, 0, 0), true},
        {"within the ground", Vector3f(-1, -0.05f, -1), Vector3f(1, 0.05f, 1), Vector3f(1, 0, 0), false},
        {"past the ground's edge", Vector3f(30, 1, -1), Vector3f(32, 3, 1), Vector3f(0.3f, -0.9f, 0), true},
    };
    const MinMaxAABB ground(Vector3f(-20, -0.1f, -20), Vector3f(20, 0.1f, 20));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const MinMaxAABB caster(row.casterMin, row.casterMax);
        const MinMaxAABB part = DirectionalShadowOnReceivers(ground, caster, row.direction);
        // An empty result is recognised by a minimum above the maximum. The negated form also
        // treats a NaN as empty.
        const bool empty = !(part.GetMin().x <= part.GetMax().x);
        EXPECT_EQ(empty, row.empty);
        int reached = 0;
        for (int corner = 0; corner < 27; ++corner)
        {
            // Reads the counter as three base-3 digits, each choosing the low end, middle or high
            // end of an axis. Number 14 gives 2, 1, 1 and so the fractions 1, 0.5, 0.5; for the
            // first caster that is the point (1, 2, 0).
            const float f[3] = {float(corner % 3) * 0.5f, float(corner / 3 % 3) * 0.5f, float(corner / 9) * 0.5f};
            Vector3f p;
            for (int a = 0; a < 3; ++a)
                p[a] = row.casterMin[a] + (row.casterMax[a] - row.casterMin[a]) * f[a];
            // Marches almost 80 times the direction's length, starting at the point itself so that
            // a caster already within the ground counts. Steps of 0.02 are small against the
            // ground's thickness of 0.2, so a point falling straight through is sampled several
            // times inside it.
            for (int step = 0; step < 4000; ++step)
            {
                const Vector3f q = p + row.direction * (float(step) * 0.02f);
                bool inGround = true, inPart = true;
                for (int a = 0; a < 3; ++a)
                {
                    inGround &= q[a] >= ground.GetMin()[a] && q[a] <= ground.GetMax()[a];
                    // The slack absorbs float rounding along the march; the ground test above has
                    // none.
                    inPart &= q[a] >= part.GetMin()[a] - 1e-4f && q[a] <= part.GetMax()[a] + 1e-4f;
                }
                if (!inGround)
                    continue;
                ++reached;
                ASSERT_TRUE(inPart) << "step " << step << " of corner " << corner;
            }
        }
        // The march has to agree with the row as well, which checks the table independently of the
        // function's answer.
        EXPECT_EQ(reached == 0, row.empty);
        // The part must also stay within the receivers, so returning an overly large box would not
        // pass.
        if (!empty)
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_GE(part.GetMin()[a], ground.GetMin()[a]);
                EXPECT_LE(part.GetMax()[a], ground.GetMax()[a]);
            }
    }
    // Straight down, the part is the caster's footprint on the ground.
    const MinMaxAABB down = DirectionalShadowOnReceivers(ground, MinMaxAABB(Vector3f(-1, 1, -2), Vector3f(1, 3, 2)), Vector3f(0, -1, 0));
    // In x and z this is the caster's own extent, -1 to 1 and -2 to 2. In y it is the ground's
    // full thickness, from -0.1 to 0.1.
    EXPECT_EQ(down.GetMin(), Vector3f(-1, -0.1f, -2));
    EXPECT_EQ(down.GetMax(), Vector3f(1, 0.1f, 2));
}

TEST_F(ShadowMaskTest, CollectionQuadRunsThroughTheViewportCornersWithFarPlaneRays)
{
    // Placed off the origin, so that rays which wrongly included the camera's position would miss
    // the expected values.
    Camera* camera = NewCamera(Vector3f(3, -2, -10));
    camera->SetFov(60.0f);
    camera->SetAspect(2.0f);
    camera->SetNear(0.5f);
    camera->SetFar(40.0f);
    m_Device.ClearLog();
    DrawScreenSpaceShadowQuad(m_Device, *camera, nullptr);
    const std::vector<std::string> lines = Lines("Immediate");
    // One begin line, three lines for each of the four corners, and one end line. Fixing the count
    // first keeps the indexing below within the list.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines.front(), "ImmediateBegin 2");
    EXPECT_EQ(lines.back(), "ImmediateEnd vertices=4");
    // Camera space with z forward: the far plane's corners of a 60 degree,
    // 2:1 frustum, whatever the camera's position.
    const float halfHeight = 40.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float x = corners[i][0], y = corners[i][1];
        char expected[64];
        std::snprintf(expected, sizeof(expected), "ImmediateTexCoord 0 %g %g 0", x, y);
        EXPECT_EQ(lines[size_t(1 + i * 3)], expected);
        float nx = 0, ny = 0, nz = 0;
        // The far-plane ray travels in the normal. It is parsed and compared with a tolerance
        // because its values are rounded, while the 0 and 1 coordinates can be compared as text.
        ASSERT_EQ(std::sscanf(lines[size_t(2 + i * 3)].c_str(), "ImmediateNormal %f %f %f", &nx, &ny, &nz), 3);
        EXPECT_NEAR(nx, (2 * x - 1) * halfHeight * 2.0f, 1e-3f);
        EXPECT_NEAR(ny, (2 * y - 1) * halfHeight, 1e-3f);
        EXPECT_NEAR(nz, 40.0f, 1e-3f);
        std::snprintf(expected, sizeof(expected), "ImmediateVertex %g %g 0.1", x, y);
        EXPECT_EQ(lines[size_t(3 + i * 3)], expected);
    }
}

// ---------------------------------------------------------------- cache

TEST_F(ShadowMaskTest, DuplicateInsertKeepsTheFirstRecordAndReturnsTheSecondMap)
{
    CameraShadowCache cache;
    RenderTexture* first = TakeTemp();
    RenderTexture* second = TakeTemp();
    CachedShadowMap a;
    a.shadowMap = first;
    // The cascade counts differ so that the lookup shows which whole record was kept, not just
    // which map.
    a.cascadeCount = 4;
    CachedShadowMap b;
    b.shadowMap = second;
    b.cascadeCount = 2;
    EXPECT_TRUE(cache.Insert(a, 7));
    // A refused insert takes charge of the new map and gives it back to the pool, so the in-use
    // count falls from 2 to 1 although the test releases nothing.
    EXPECT_FALSE(cache.Insert(b, 7));
    const CachedShadowMap* kept = cache.Find(7);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->shadowMap, first);
    EXPECT_EQ(kept->cascadeCount, 4);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    // The same map again is the stored one: it stays out.
    EXPECT_FALSE(cache.Insert(a, 7));
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    EXPECT_EQ(cache.Find(8), nullptr);
    // Key 0 stands for no light.
    EXPECT_EQ(CameraShadowCache::KeyOf(nullptr), 0);
}

TEST_F(ShadowMaskTest, ClearReleasesMapsInKeyOrderSkipsNullAndEmpties)
{
    CameraShadowCache cache;
    // Maps are inserted under keys 9, 0 and -3, so insertion order and key order are opposites and
    // the order of release can tell them apart.
    RenderTexture* high = TakeTemp();
    RenderTexture* low = TakeTemp();
    // Never put into the cache. It accounts for the one map still in use after Clear and shows
    // that Clear leaves other maps of the pool alone.
    RenderTexture* outside = TakeTemp();
    CachedShadowMap record;
    record.shadowMap = high;
    cache.Insert(record, 9);
    record.shadowMap = nullptr;
    cache.Insert(record, 0);
    record.shadowMap = low;
    cache.Insert(record, -3);
    cache.Clear();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.Find(0), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    // The pool hands back the first texture returned: key -3's.
    EXPECT_EQ(TakeTemp(), low);
    GetRenderBufferManager().ReleaseTempBuffer(outside);
}

TEST_F(ShadowMaskTest, PoolIsEmptyAfterACameraRendersAndWhenItIsDestroyed)
{
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    CachedShadowMap record;
    record.shadowMap = TakeTemp();
    camera->GetShadowCache().Insert(record, 5);
    // The camera's clean-up after rendering has to empty the cache and give its maps back.
    // Dropping the records alone would leave the map counted as in use.
    camera->CleanupAfterRendering(nullptr);
    EXPECT_TRUE(camera->GetShadowCache().empty());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);

    // A camera destroyed mid-frame, and a cache destroyed with its entries.
    record.shadowMap = TakeTemp();
    camera->GetShadowCache().Insert(record, 5);
    // Destroying the game object takes the camera with it, so the camera pointer must not be used
    // from here on.
    DestroyObjectHighLevel(camera->GetGameObjectPtr());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    CameraShadowCache* cache = CameraShadowCache::Create();
    record.shadowMap = TakeTemp();
    cache->Insert(record, 1);
    // The cache still holds an entry here; Destroy has to return the map without a call to Clear
    // by the test.
    CameraShadowCache::Destroy(cache);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

TEST_F(ShadowMaskTest, PoolIsEmptyAfterAFullCameraRenderThatCachedMaps)
{
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    // Maps cached while the camera renders, one of them by a duplicate insert.
    CameraHooks hooks = GetCameraHooks();
    hooks.renderLoop.fireOnPreRender = [](Camera& rendering) {
        // Three maps are taken, each while the earlier ones are still held, so the pool has to
        // make three textures. The second insert under key 4 is refused and returns its map at
        // once; the other two stay cached until the render ends.
        for (int key : {4, 2, 4})
        {
            CachedShadowMap record;
            record.shadowMap = TakeTemp();
            rendering.GetShadowCache().Insert(record, key);
        }
    };
    SetCameraHooks(hooks);
    // The culling result is filled in by hand and marked valid; this test runs no culling of its
    // own.
    CullResults results;
    results.isValid = true;
    results.sceneCullingParameters.renderPath = 1;
    camera->Render(results, GetDefaultPassContext(), 0);
    EXPECT_TRUE(camera->GetShadowCache().empty());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    // All three maps are back, the refused one included, and the render left no further temporary
    // texture in the pool.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 3);
    ReleaseRenderManager();
}
