// Tests of the shadow-map set-up: the size table, the formats, the memory
// budget, the caster passes, the cube, spot and cascade matrices of a light
// prepared for a real camera, the silent refusals, and the cascade shader
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Caps with every limit out of the way, unless a case sets one.
struct ScopedShadowCaps
{
    // A default member initialiser runs before the constructor body, so the copy holds the caps as
    // they were before the lines below overwrite them. The whole struct is saved and restored, so
    // a case may change further fields without putting them back itself.
    GraphicsCaps saved = gGraphicsCaps;
    ScopedShadowCaps()
    {
        gGraphicsCaps.videoMemoryMB = 1024.0f;
        gGraphicsCaps.maxRenderTextureSize = 16384;
        gGraphicsCaps.maxCubeMapSize = 16384;
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.hasNativeShadowMap = true;
        gGraphicsCaps.needs8BitCubeShadowMaps = false;
        gGraphicsCaps.usedTextureMemoryBytes = 0;
        gGraphicsCaps.usedRenderTextureMemoryBytes = 0;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
    }
    ~ScopedShadowCaps() { gGraphicsCaps = saved; }
};

// Zero stays 0, an exact power of two is returned unchanged, and other values round up, so 513
// gives 1024. The last case is the largest power of two that 32 unsigned bits can hold.
TEST(ShadowMapSize, NextPowerOfTwo)
{
    const uint32_t cases[][2] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {512, 512}, {513, 1024}, {7296, 8192}, {0x80000000u, 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

// Calls the size function directly, with no camera or job, so a light type, a screen rect and a
// pixel size are enough. The rows show the order of the steps: scale the larger side, round up to
// a power of two, shift right, then clamp. The tiny directional light gives 3.8 x 4 = 15.2 -> 16
// >> 3 = 2, which the lower bound lifts to 32.
TEST(ShadowMapSize, TableOfLightTypesResolutionsAndLimits)
{
    struct Case
    {
        const char* name;
        int lightType;
        Rectf screenRect;
        float pixelWidth, pixelHeight;
        // Right shift applied to the rounded size: 0 keeps full resolution, 3 divides it by eight.
        int shift;
        // Picks the upper bound for each light type. Between the 512 and 256 rows it halves: 4096
        // to 2048 for directional, 2048 to 1024 for spot. The point row at 256 stops at 512,
        // although 1000 pixels would round up to 1024.
        float memoryMB;
        // Separate device limits: the directional row is cut to 1024 by the first, the point row
        // to 256 by the second.
        int maxRenderTexture, maxCube;
        int expected;
    };
    // The rows with bad input matter as much as the ordinary ones. A NaN rect has to end at the
    // lower bound of 16 and a rect of 1e30 at the upper bound of 2048, so neither may reach the
    // integer conversion unchecked.
    const Case cases[] = {
        // 3.8 x 1920 = 7296 -> 8192, clamped by the memory class.
        {"very high directional, large memory", kShadowLightDirectional, Rectf(0, 0, 1, 1), 1920, 1080, 0, 512, 16384, 16384, 4096},
        {"very high directional, small memory", kShadowLightDirectional, Rectf(0, 0, 1, 1), 1920, 1080, 0, 256, 16384, 16384, 2048},
        {"directional above the render-texture limit", kShadowLightDirectional, Rectf(0, 0, 1, 1), 1920, 1080, 0, 512, 1024, 16384, 1024},
        {"directional, truncated pixel size", kShadowLightDirectional, Rectf(0, 0, 1, 1), 100.9f, 10, 0, 512, 16384, 16384, 512},
        {"tiny directional", kShadowLightDirectional, Rectf(0, 0, 1, 1), 4, 4, 3, 512, 16384, 16384, 32},
        // Low resolution: 300 -> 512 >> 3.
        {"low point over 300 x 200", kShadowLightPoint, Rectf(0, 0, 0.3f, 0.2f), 1000, 1000, 3, 512, 16384, 16384, 64},
        {"point above the cube limit", kShadowLightPoint, Rectf(0, 0, 1, 1), 1000, 1000, 0, 512, 16384, 256, 256},
        {"point, small memory", kShadowLightPoint, Rectf(0, 0, 1, 1), 1000, 1000, 0, 256, 16384, 16384, 512},
        {"tiny point", kShadowLightPoint, Rectf(0, 0, 0.001f, 0.001f), 100, 100, 0, 512, 16384, 16384, 16},
        // Spot: twice the larger side, 2 x 100 = 200 -> 256.
        {"spot over 100 x 50", kShadowLightSpot, Rectf(0, 0, 0.1f, 0.05f), 1000, 1000, 0, 512, 16384, 16384, 256},
        {"spot, small memory", kShadowLightSpot, Rectf(0, 0, 1, 1), 1000, 1000, 0, 256, 16384, 16384, 1024},
        {"tiny spot", kShadowLightSpot, Rectf(0, 0, 0, 0), 100, 100, 0, 512, 16384, 16384, 16},
        {"NaN screen rect", kShadowLightSpot, Rectf(0, 0, std::nanf(""), std::nanf("")), 100, 100, 0, 512, 16384, 16384, 16},
        {"huge screen rect", kShadowLightSpot, Rectf(0, 0, 1e30f, 1e30f), 100, 100, 0, 512, 16384, 16384, 2048},
        {"area light", 3, Rectf(0, 0, 1, 1), 1000, 1000, 0, 512, 16384, 16384, 128},
    };
    for (const Case& c : cases)
    {
        // Built inside the loop, so each row starts from the same generous caps and the limits of
        // one row can't leak into the next.
        ScopedShadowCaps caps;
        gGraphicsCaps.videoMemoryMB = c.memoryMB;
        gGraphicsCaps.maxRenderTextureSize = c.maxRenderTexture;
        gGraphicsCaps.maxCubeMapSize = c.maxCube;
        ActiveLight light;
        light.lightType = c.lightType;
        light.screenRect = c.screenRect;
        ShadowCullContext context;
        context.cameraPixelWidth = c.pixelWidth;
        context.cameraPixelHeight = c.pixelHeight;
        EXPECT_EQ(CalculateShadowMapSize(light, c.shift, context), c.expected) << c.name;
    }
}

// The members are built in the order they are declared, and data takes results and light in its
// constructor, so it has to stay last. It lets a test call one step of the set-up by itself, with
// no camera and no job.
struct JobDataFixture
{
    CullResults results;
    ActiveLight light;
    ShadowMapJobData data{results, light, nullptr};
};

// The order of preference is RFloat, RGFloat, then RHalf; ARGB32 is taken just when 8-bit cube
// maps are asked for. There is no fall back between the two groups: with 8-bit asked and format 14
// alone renderable, the light gets no map.
TEST(ShadowMapFormat, PointLightsTakeTheFirstRenderableFloatFormat)
{
    struct Case
    {
        const char* name;
        bool cubeTargets, eightBit;
        // Indices into supportsRenderTextureFormat; formats left out of the list count as not
        // renderable.
        std::vector<int> renderable;
        int expected; // -1: no shadow map
    };
    const Case cases[] = {
        {"all renderable", true, false, {0, 12, 14, 15}, kRTFmtRFloat},
        {"no one-channel float", true, false, {0, 12, 15}, kRTFmtRGFloat},
        {"16-bit float only", true, false, {15}, kRTFmtRHalf},
        {"none of the three", true, false, {0, 2}, -1},
        {"8-bit cube maps asked", true, true, {0, 14}, kRTFmtARGB32},
        {"8-bit asked, not renderable", true, true, {14}, -1},
        {"no cube targets", false, false, {14}, -1},
    };
    for (const Case& c : cases)
    {
        ScopedShadowCaps caps;
        // ScopedShadowCaps has just switched on all formats, so they are cleared here before the
        // row's own list is switched on.
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = false;
        for (int f : c.renderable)
            gGraphicsCaps.supportsRenderTextureFormat[f] = true;
        gGraphicsCaps.hasRenderToCubemap = c.cubeTargets;
        gGraphicsCaps.needs8BitCubeShadowMaps = c.eightBit;
        JobDataFixture f;
        f.data.lightType = kShadowLightPoint;
        f.data.width = f.data.height = 256;
        // The return value tells whether a format was found. On a refusal the fields of the data
        // are left unchecked, so a caller should not rely on them.
        EXPECT_EQ(ChooseShadowMapFormat(f.data), c.expected >= 0) << c.name;
        if (c.expected >= 0)
        {
            EXPECT_EQ(f.data.format, c.expected) << c.name;
            EXPECT_TRUE(f.data.isCubeMap) << c.name;
            EXPECT_EQ(f.data.height, 256) << c.name;
        }
    }
}

// With two cascades the map becomes twice as wide as it is high, 1024 x 512. One or four cascades
// keep the square, and the width doesn't change in either case. The native row of the caps decides
// between the ShadowMap and the Depth format.
TEST(ShadowMapFormat, OtherLightsUseDepthAndTwoCascadesHalveTheHeight)
{
    struct Case
    {
        int lightType, cascades;
        bool native;
        int format, height;
    };
    const Case cases[] = {
        {kShadowLightDirectional, 2, true, kRTFmtShadowMap, 512},
        {kShadowLightDirectional, 4, true, kRTFmtShadowMap, 1024},
        {kShadowLightDirectional, 1, false, kRTFmtDepth, 1024},
        {kShadowLightSpot, 1, true, kRTFmtShadowMap, 1024},
    };
    for (const Case& c : cases)
    {
        ScopedShadowCaps caps;
        gGraphicsCaps.hasNativeShadowMap = c.native;
        JobDataFixture f;
        f.data.lightType = c.lightType;
        f.data.cascadeCount = c.cascades;
        f.data.width = f.data.height = 1024;
        ASSERT_TRUE(ChooseShadowMapFormat(f.data));
        EXPECT_EQ(f.data.format, c.format) << c.lightType << " " << c.cascades;
        EXPECT_EQ(f.data.width, 1024);
        EXPECT_EQ(f.data.height, c.height) << c.lightType << " " << c.cascades;
        EXPECT_FALSE(f.data.isCubeMap);
    }
}

// The budget is 30 % of the total less the used memory, and both sides are halved until the map
// fits. With 20 of 32 MB used, 12288 KB are free and 3686 KB may be spent: 2048 x 2048 needs 8192
// KB and fails, 1024 x 1024 needs 2048 KB and fits. With 1 MB the budget is 307 KB, so 512 x 512
// at 512 KB still fails and 256 x 256 at 128 KB is taken.
TEST(ShadowMapBudget, HalvesUntilThirtyPercentOfTheFreeMemoryHolds)
{
    struct Case
    {
        const char* name;
        float memoryMB;
        int64_t usedBytes;
        int format;
        bool cube;
        int width, height;
        // A width of 0 marks a row where the function must return false. Halving ends once a side
        // gets too small, so a budget of zero or NaN leads to a refusal and not to an endless
        // loop.
        int expectedWidth, expectedHeight; // 0: gives up
    };
    // A native shadow map costs 2 bytes of depth per texel: 2048 x 2048 is
    // 8192 KB; 32 MB leave a budget of 9830 KB.
    const Case cases[] = {
        {"fits at once", 32, 0, kRTFmtShadowMap, false, 2048, 2048, 2048, 2048},
        {"used memory halves once", 32, 20 * 1048576, kRTFmtShadowMap, false, 2048, 2048, 1024, 1024},
        {"a little memory halves three times", 1, 0, kRTFmtShadowMap, false, 2048, 2048, 256, 256},
        {"colour bytes count without native maps", 32, 0, kRTFmtDepth, false, 2048, 2048, 1024, 1024},
        // 1024 x 1024 x (6 x 4 + 2) bytes = 26624 KB; as a 2-D map it would fit (6144 KB).
        {"cube faces count six times", 32, 0, kRTFmtRFloat, true, 1024, 1024, 512, 512},
        {"the same map in 2-D", 32, 0, kRTFmtRFloat, false, 1024, 1024, 1024, 1024},
        {"no memory: below 5 texels wide", 0, 0, kRTFmtShadowMap, false, 64, 64, 0, 0},
        {"used beyond the total", 32, 64 * 1048576, kRTFmtShadowMap, false, 64, 64, 0, 0},
        {"NaN graphics memory", std::nanf(""), 0, kRTFmtShadowMap, false, 64, 64, 0, 0},
        {"height at 4 stops the halving, then gives up", 0, 0, kRTFmtShadowMap, false, 16, 8, 0, 0},
    };
    for (const Case& c : cases)
    {
        ScopedShadowCaps caps;
        gGraphicsCaps.videoMemoryMB = c.memoryMB;
        // The used bytes are spread over the two counters, since the budget subtracts their sum.
        // The second takes the remainder, so an odd number of bytes would lose nothing.
        gGraphicsCaps.usedTextureMemoryBytes = c.usedBytes / 2;
        gGraphicsCaps.usedRenderTextureMemoryBytes = c.usedBytes - c.usedBytes / 2;
        JobDataFixture f;
        f.data.format = c.format;
        f.data.isCubeMap = c.cube;
        f.data.width = c.width;
        f.data.height = c.height;
        const bool fits = FitShadowMapToMemoryBudget(f.data);
        EXPECT_EQ(fits, c.expectedWidth != 0) << c.name;
        if (fits)
        {
            EXPECT_EQ(f.data.width, c.expectedWidth) << c.name;
            EXPECT_EQ(f.data.height, c.expectedHeight) << c.name;
        }
    }
}

// The demo's directional light on the Mesa device: the demo's 1024 x 768
// screen and its quality level (resolution 1, two cascades), with the memory
// the device detects, still gets a 1024 map.
class ShadowMapMesaBudget : public MesaCameraTest
{
};

// Runs the steps in the order cascades, size, format, budget, each reading what the earlier ones
// left in the data. The size comes from 3.8 x 1024 = 3891 -> 4096, which a shift of 2 brings down
// to 1024.
TEST_F(ShadowMapMesaBudget, TheDemosDirectionalLightKeepsA1024Map)
{
    ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses})) << "EGL with Mesa must start for this test";
    EXPECT_GE(gGraphicsCaps.videoMemoryMB, 32.0f);
    // A default-constructed level stands for the demo's settings, so a changed default in
    // StoredQualityLevel changes the input of this test.
    const StoredQualityLevel demoLevel;
    // The list copies the detected value before the body changes the caps. The first pass uses
    // that value, the second the 32 MB that the check above sets as the least expected.
    for (const float memoryMB : {gGraphicsCaps.videoMemoryMB, 32.0f})
    {
        SCOPED_TRACE(memoryMB);
        const float detected = gGraphicsCaps.videoMemoryMB;
        gGraphicsCaps.videoMemoryMB = memoryMB;
        JobDataFixture f;
        // The light is described twice: f.light goes to CalculateShadowMapSize, while f.data.light
        // carries the state with the shadow resolution. Both need the same type.
        f.light.lightType = kShadowLightDirectional;
        f.data.light.lightType = kShadowLightDirectional;
        f.data.light.shadowResolution = demoLevel.shadowResolution;
        f.data.camera.nearClip = 0.3f;
        f.data.cullContext.shadowDistance = demoLevel.shadowDistance;
        f.data.cullContext.cameraPixelWidth = 1024;
        f.data.cullContext.cameraPixelHeight = 768;
        QualitySetting quality;
        quality.shadowCascades = demoLevel.shadowCascades;
        // Has to come before the size and the format: CalculateShadowMapSize is handed
        // resolutionShift from this data, and ChooseShadowMapFormat halves the height according to
        // cascadeCount.
        SetupShadowCascades(f.data, quality, gGraphicsCaps.hasScreenSpaceShadowCollection);
        f.data.width = f.data.height = CalculateShadowMapSize(f.light, f.data.resolutionShift, f.data.cullContext);
        EXPECT_EQ(f.data.width, 1024);
        ASSERT_TRUE(ChooseShadowMapFormat(f.data));
        ASSERT_TRUE(FitShadowMapToMemoryBudget(f.data));
        EXPECT_EQ(f.data.width, 1024);
        // The number of cascades depends on whether the device can collect shadows in screen
        // space, so both outcomes are allowed: two cascades give 1024 x 512, otherwise the square
        // stays.
        EXPECT_EQ(f.data.height, f.data.cascadeCount == 2 ? 512 : 1024);
        gGraphicsCaps.videoMemoryMB = detected;
    }
    ResetScene();
    StopMesaCamera();
}

// ---------------------------------------------------------------- PrepareShadowMap

LightShadowState g_LightState;
// Set to false to make the hook report that it has no state for the light.
bool g_LightStateAnswers = true;
// A light pointer is the address of the state the double answers for it.
bool LightStateDouble(const Light& light, LightShadowState& out)
{
    // No Light object exists in these tests; the reference is a LightShadowState in disguise, put
    // there by AddShadowedLight. The double must not be given a real Light. As each light carries
    // its own address, several lights can have different states at once.
    out = *reinterpret_cast<const LightShadowState*>(&light);
    // The state is copied even when the answer is false, so a refusal in that case comes from the
    // return value and not from a blank state.
    return g_LightStateAnswers;
}
int g_CullingOutputCalls = 0;
int g_CullingOutputCasters = 0;
// Adds up the entries of all visible lists of one call. The callback is a plain function without
// user data, which is why it counts in globals.
void CountCullingOutput(const IndexList* lists, const RendererCullData*)
{
    ++g_CullingOutputCalls;
    for (int i = 0; i < kVisibleListCount; ++i)
        g_CullingOutputCasters += lists[i].size;
}

// A camera at (0, 0, -10) looking along +z over a 100 x 100 screen, with
// renderers on the dynamic list in front of it.
class ShadowMapSetupTest : public rendertest::RenderLoopTest
{
protected:
    // The base comes first, because the objects and shaders made below need what it sets up. The
    // caps are replaced before any test body runs, so the limits in force are those of
    // ScopedShadowCaps and not the device's.
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_Caps = std::make_unique<ScopedShadowCaps>();
        // The test supplies its own quality manager, reset to default values and registered in the
        // manager context, so the set-up finds settings that don't depend on a project.
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        // The hooks are read, changed in one place and written back, so the others keep the values
        // that the base installed.
        CameraHooks hooks = GetCameraHooks();
        hooks.shadows.getLightShadowState = &LightStateDouble;
        SetCameraHooks(hooks);
        // These globals outlive a single test, so each test starts by clearing what the one before
        // left in them.
        g_LightState = LightShadowState();
        g_LightStateAnswers = true;
        g_CullingOutputCalls = g_CullingOutputCasters = 0;
        GlobalCallbacks::Get().cullingOutputReady.Register(&CountCullingOutput);
        m_Camera = NewCamera();
        // Two passes, of which just the second has the ShadowCaster light mode. A material with
        // this shader must therefore yield one caster pass, not two.
        m_CasterShader = MakeShader("Shader \"caster\" { SubShader { " + rendertest::Pass("base", rendertest::LightMode("ForwardBase")) +
                                    rendertest::Pass("caster", rendertest::LightMode("ShadowCaster")) + "} }");
        // Holds the same two passes as the shader above, so the tag alone is the reason why its
        // materials cast no shadow.
        m_NoShadowShader = MakeShader("Shader \"none\" { SubShader { Tags { \"ForceNoShadowCasting\"=\"True\" } " +
                                      rendertest::Pass("base", rendertest::LightMode("ForwardBase")) +
                                      rendertest::Pass("caster", rendertest::LightMode("ShadowCaster")) + "} }");
    }
    void TearDown() override
    {
        // Goes roughly backwards through SetUp. The callback is removed so that it doesn't count
        // for later tests, and the results go while the camera they point at still exists. The
        // real caps are back before the base tears down.
        GlobalCallbacks::Get().cullingOutputReady.Unregister(&CountCullingOutput);
        m_Results.reset();
        m_Caps.reset();
        RenderLoopTest::TearDown();
    }

    // Renderer i of the dynamic list, a unit box at centre.
    void AddCaster(const std::string& name, std::vector<Velka::Material*> materials, const Vector3f& centre)
    {
        // The renderers are held by unique_ptr so that their addresses survive a growing vector;
        // the scene node keeps a raw pointer. The three vectors grow together, so index i names
        // the same caster in each of them.
        m_Casters.push_back(std::make_unique<rendertest::LoggingRenderer>(name, std::move(materials)));
        SceneNode node;
        node.renderer = m_Casters.back().get();
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
    }

    // The camera's results with its shadow context and one light whose
    // caster list holds every renderer added.
    ActiveLight& MakeResults(int lightType, float shadowDistance = 50.0f)
    {
        // Call this after the last AddCaster: FillShadowContext stores raw pointers into m_Bounds
        // and m_Nodes, which a later push_back could move. The fields of g_LightState may still be
        // set afterwards, as the hook reads them when the map is prepared.
        m_Results = std::make_unique<CullResults>();
        FillShadowContext(*m_Results, shadowDistance);
        g_LightState.lightType = lightType;
        return AddShadowedLight(*m_Results, lightType, g_LightState);
    }
    void FillShadowContext(CullResults& results, float shadowDistance)
    {
        // The arrays are shared with the fixture, not owned by these results, and the count is
        // fixed here.
        results.sceneCullingParameters.renderers[kDynamicRenderers] =
            RendererCullData(m_Bounds.data(), m_Nodes.data(), int(m_Nodes.size()));
        auto* context = VELKA_NEW(ShadowCullContext, kMemTempAlloc)();
        results.shadowCullContext = context;
        context->camera = m_Camera;
        context->worldToClip = m_Camera->GetWorldToClipMatrix();
        Matrix4x4f::Invert_Full(context->worldToClip, context->clipToWorld);
        context->eyePosition = m_Camera->GetPosition();
        context->viewDirection = Vector3f(0, 0, 1);
        context->cameraPixelWidth = 100;
        context->cameraPixelHeight = 100;
        ExtractProjectionPlanes(context->worldToClip, context->cameraFrustumPlanes);
        ExtractProjectionPlanes(context->worldToClip, context->shadowFrustumPlanes);
        // Replaces the far plane of the camera by one at the shadow distance. With the camera at z
        // = -10 and a distance of 50 the plane is -z + 40 = 0: a point at z = 30 gives 10 and is
        // inside, one at z = 45 gives -5 and is outside.
        context->shadowFrustumPlanes[5] = Plane(Vector3f(0, 0, -1), -10.0f + shadowDistance);
        context->shadowDistance = shadowDistance;
        context->projectionNear = m_Camera->GetNear();
        context->projectionFar = m_Camera->GetFar();
        // Records and lights point at each other: no reallocation afterwards.
        results.shadowCullData.reserve(8);
        // Eight is thus the most lights that one result may get from AddShadowedLight. A ninth
        // would move the vectors and leave the references and record pointers handed out before
        // dangling.
        results.activeLights.lights.reserve(8);
    }
    static ActiveLight& AddShadowedLight(CullResults& results, int lightType, LightShadowState& state)
    {
        // Stands in for the culling of casters: the index lists are allocated for the renderer
        // counts, so FillShadowContext must have run, and the dynamic list is then filled with 0
        // to n - 1. Every renderer thus counts as a visible caster, wherever it is.
        ShadowCasterCullData& record = results.shadowCullData.emplace_back();
        AllocateIndexLists(results.sceneCullingParameters.renderers, record.visibleCasters);
        IndexList& dynamic = record.visibleCasters[kDynamicRenderers];
        for (int i = 0; i < results.sceneCullingParameters.renderers[kDynamicRenderers].rendererCount; ++i)
            dynamic[dynamic.size++] = i;
        ActiveLight& light = results.activeLights.lights.emplace_back();
        // The state must outlive the preparation of the map, since its address is what the hook
        // dereferences.
        light.light = reinterpret_cast<Light*>(&state); // answered by the hook double
        light.shadowCasterData = &record;
        light.lightType = lightType;
        light.screenRect = Rectf(0, 0, 1, 1);
        state.lightType = lightType;
        return light;
    }

    // Waits before returning, so a test can read the matrices and casters the job writes. The
    // caller has to Release the data when it isn't null.
    ShadowMapJobData* Prepare(const ActiveLight& light)
    {
        ShadowMapJobData* data = PrepareShadowMap(*m_Results, light, m_Receivers);
        Wait(data);
        return data;
    }
    static void Wait(ShadowMapJobData* data)
    {
        // Null data means a refusal, and a null job group means there is nothing to wait for; both
        // are passed over.
        if (data != nullptr && !data->setupJob.IsNull())
            GetJobQueue()->WaitForJobGroup(data->setupJob, true);
    }

    std::unique_ptr<ScopedShadowCaps> m_Caps;
    QualitySettings* m_Quality = nullptr;
    Camera* m_Camera = nullptr;
    Shader* m_CasterShader = nullptr;
    Shader* m_NoShadowShader = nullptr;
    std::vector<std::unique_ptr<rendertest::LoggingRenderer>> m_Casters;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::unique_ptr<CullResults> m_Results;
    // Corners of the box that receives shadows. In z it runs from 5 to 40 units in front of the
    // camera, well within the default shadow distance of 50.
    MinMaxAABB m_Receivers{Vector3f(-20, -20, -5), Vector3f(20, 20, 30)};
};

// Multiplies and divides by w. Directional matrices would do without the divide, but spot and
// cube-face projections need it. The result of the call is dropped, so use it for points in front
// of the projection.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(p, out);
    return out;
}

// Follows one light through the whole preparation. Three renderers enter; a mixes casting,
// non-casting and null materials, b has no casting one, and c has one that casts.
TEST_F(ShadowMapSetupTest, DirectionalLightOfACameraGetsFittedCascadesAndItsCasterPasses)
{
    Velka::Material* casting = MakeMaterial(m_CasterShader);
    Velka::Material* notCasting = MakeMaterial(m_NoShadowShader);
    AddCaster("a", {casting, notCasting, nullptr, casting}, Vector3f(0, 0, 5));
    AddCaster("b", {notCasting}, Vector3f(3, 0, 8));
    AddCaster("c", {casting}, Vector3f(-4, 1, 12));
    ActiveLight& light = MakeResults(kShadowLightDirectional);
    g_LightState.rotation = EulerToQuaternion(Vector3f(0.87f, -0.52f, 0.0f));
    g_LightState.shadowResolution = 2;
    g_LightState.shadowType = 2;
    g_LightState.shadowBias = 0.07f;

    ShadowMapJobData* data = Prepare(light);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(g_CullingOutputCalls, 1);
    // The callback counts three although b casts nothing: it sees the visible lists before
    // materials are looked at. The caster passes are sorted out later, in the set-up job.
    EXPECT_EQ(g_CullingOutputCasters, 3);
    // 3.8 x 100 = 380 -> 512 >> 1.
    EXPECT_EQ(data->width, 256);
    EXPECT_EQ(data->resolutionShift, 1);
    EXPECT_EQ(data->format, kRTFmtShadowMap);
    EXPECT_EQ(data->cascadeCount, 1) << "no screen-space collection on this device";
    EXPECT_EQ(data->shadowType, 2);
    EXPECT_FLOAT_EQ(data->shadowBias, 0.07f);
    // Renderer b has no casting material; a keeps its slots 0 and 3.
    ASSERT_EQ(data->casterRenderers.size(), 3u);
    // casterRenderers keeps all three visible renderers, while casters holds just those with a
    // caster pass. Their sizes differ, so an index into one is no index into the other.
    ASSERT_EQ(data->casters.size(), 2u);
    // Each caster owns the range from passBegin up to, but not including, passEnd in the shared
    // casterPasses array. The null and the non-casting slot of a leave no entry, yet subMeshIndex
    // still counts them.
    EXPECT_EQ(data->casters[0].passEnd - data->casters[0].passBegin, 2);
    EXPECT_EQ(data->casterPasses[0].subMeshIndex, 0);
    EXPECT_EQ(data->casterPasses[1].subMeshIndex, 3);
    EXPECT_EQ(data->casterPasses[0].shader, m_CasterShader);
    // The index refers to the full renderer list, so c keeps 2 although it is the second caster.
    EXPECT_EQ(data->casters[1].rendererIndex, 2);
    EXPECT_EQ(data->casters[0].lodFade, 0.0f) << "no LOD group";
    EXPECT_EQ(data->casters[0].visibilityMask, 1u);
    // The casters' union, all inside the camera frustum.
    EXPECT_EQ(data->casterBounds.m_Min.x, -4.5f);
    // The box of c supplies both checked values: its centre (-4, 1, 12) less or plus half a unit
    // gives x = -4.5 and z = 12.5.
    EXPECT_EQ(data->casterBounds.m_Max.z, 12.5f);
    // Every caster lands inside the shadow map.
    ASSERT_TRUE(data->cascades[0].enabled);
    for (const ShadowCasterInfo& caster : data->casters)
    {
        const Vector3f p = Project(data->worldToShadow[0], caster.worldAABB->GetCenter());
        // worldToShadow leads straight to texture space, so x, y and depth lie between 0 and 1 and
        // not between -1 and 1. Just the centres of the casters are tested.
        for (float v : {p.x, p.y, p.z})
        {
            EXPECT_GT(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
    }
    for (int i = 1; i < 4; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(data->worldToShadow[i][e], data->worldToShadow[0][e]) << "unused slots repeat cascade 0";
    // The data must be the sole holder of its property block; a higher count would mean that a
    // reference is left over from the preparation.
    EXPECT_EQ(data->passContext.properties.GetRefCount(), 1);
    data->Release();
}

// Checks each face by points on its axis, at a known distance from the light. Unlike
// worldToShadow, the face matrices give clip depth, from -1 at the near plane to 1 at the far
// plane.
TEST_F(ShadowMapSetupTest, PointLightGetsSixCubeFaces)
{
    AddCaster("a", {MakeMaterial(m_CasterShader)}, Vector3f(0, 0, 5));
    ActiveLight& light = MakeResults(kShadowLightPoint);
    light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
    g_LightState.position = Vector3f(1, 2, 3);
    g_LightState.range = 20.0f;
    ShadowMapJobData* data = Prepare(light);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isCubeMap);
    EXPECT_EQ(data->format, kRTFmtRFloat);
    const Vector3f directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        EXPECT_EQ(data->cubeFaceDirection[f], directions[f]);
        // The view has to stand on the right, as it is applied to the point first.
        const Matrix4x4f viewProjection = data->cubeFaceProjection[f] * data->cubeFaceView[f];
        // On the face's axis: the middle of the face, in depth from the
        // near plane (0.01) to 1.01 x range.
        const Vector3f centre = Project(viewProjection, g_LightState.position + directions[f] * 10.0f);
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        EXPECT_GT(centre.z, -1.0f);
        // The far plane is at 1.01 x 20 = 20.2, so 20.1 must fall just inside and 20.3 just
        // outside. The next two lines enclose the near plane at 0.01 in the same way.
        EXPECT_LT(Project(viewProjection, g_LightState.position + directions[f] * 20.1f).z, 1.0f);
        EXPECT_GT(Project(viewProjection, g_LightState.position + directions[f] * 20.3f).z, 1.0f);
        EXPECT_LT(Project(viewProjection, g_LightState.position + directions[f] * 0.0099f).z, -1.0f);
        EXPECT_GT(Project(viewProjection, g_LightState.position + directions[f] * 0.0101f).z, -1.0f);
        // A face's view looks down -z along its direction.
        EXPECT_LT(data->cubeFaceView[f].MultiplyPoint3(g_LightState.position + directions[f]).z, 0.0f);
    }
    data->Release();
}

// With the light 5 units up and turned straight down, the expected texture coordinates can be
// worked out by hand. The axis has to hit the middle of the map, (0.5, 0.5).
TEST_F(ShadowMapSetupTest, SpotLightProjectsItsConeIntoTheTexture)
{
    AddCaster("a", {MakeMaterial(m_CasterShader)}, Vector3f(0, 0, 5));
    ActiveLight& light = MakeResults(kShadowLightSpot);
    g_LightState.position = Vector3f(0, 5, 0);
    g_LightState.rotation = EulerToQuaternion(Vector3f(1.57079633f, 0.0f, 0.0f)); // shining down -y
    g_LightState.range = 10.0f;
    g_LightState.cotanHalfSpotAngle = 1.0f; // 90 degrees
    ShadowMapJobData* data = Prepare(light);
    ASSERT_NE(data, nullptr);
    const Vector3f forward = RotateVectorByQuat(g_LightState.rotation, Vector3f(0, 0, 1));
    // Confirms the rotation first: a quarter turn about x takes +z to -y. If this failed, the
    // checks below would say nothing about the projection.
    ASSERT_NEAR(forward.y, -1.0f, 1e-5f);
    const Vector3f onAxis = Project(data->worldToShadow[0], g_LightState.position + forward * 5.0f);
    EXPECT_NEAR(onAxis.x, 0.5f, 1e-5f);
    EXPECT_NEAR(onAxis.y, 0.5f, 1e-5f);
    // Depth 0..1 from 0.04 x range to the range.
    EXPECT_NEAR(Project(data->worldToShadow[0], g_LightState.position + forward * 0.4f).z, 0.0f, 1e-4f);
    // Range 10 puts the near plane at 0.04 x 10 = 0.4, which maps to depth 0, and the far plane at
    // 10, which maps to 1.
    EXPECT_NEAR(Project(data->worldToShadow[0], g_LightState.position + forward * 10.0f).z, 1.0f, 1e-4f);
    // The cone's edge at 45 degrees is the texture's edge.
    const Vector3f right = RotateVectorByQuat(g_LightState.rotation, Vector3f(1, 0, 0));
    // The point is 3 units ahead and 3 to the side. With a cotangent of 1 its offset divided by
    // its depth is 1, the outer edge, which the texture mapping turns into x = 1.
    EXPECT_NEAR(Project(data->worldToShadow[0], g_LightState.position + (forward + right) * 3.0f).x, 1.0f, 1e-4f);
    data->Release();
}

// Both materials have a caster pass of their own, so what separates them is the value of the
// RenderType tag. The replacement has a subshader for Opaque and none for Other, so the second
// material must drop out.
TEST_F(ShadowMapSetupTest, ReplacementShaderDrawsOnlyMaterialsWithItsTag)
{
    const std::string replacementText = "Shader \"replacement\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                        rendertest::Pass("r", rendertest::LightMode("ShadowCaster")) + "} }";
    Shader* replacement = MakeShader(replacementText);
    Shader* opaque = MakeShader("Shader \"opaque\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                rendertest::Pass("o", rendertest::LightMode("ShadowCaster")) + "} }");
    Shader* other = MakeShader("Shader \"other\" { SubShader { Tags { \"RenderType\"=\"Other\" } " +
                               rendertest::Pass("x", rendertest::LightMode("ShadowCaster")) + "} }");
    AddCaster("a", {MakeMaterial(opaque), MakeMaterial(other)}, Vector3f(0, 0, 5));
    ActiveLight& light = MakeResults(kShadowLightDirectional);
    // Set after MakeResults, because that call creates the context.
    m_Results->shadowCullContext->replacementShader = replacement;
    m_Results->shadowCullContext->replacementTag = Corvex::ShaderTagToID("RenderType");
    ShadowMapJobData* data = Prepare(light);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->casterPasses.size(), 1u);
    // The pass comes from the replacement shader, while subMeshIndex still tells which material
    // slot of the renderer it stands for.
    EXPECT_EQ(data->casterPasses[0].shader, replacement);
    EXPECT_EQ(data->casterPasses[0].subMeshIndex, 0);
    data->Release();
}

// Each row spoils one input and keeps the rest usable, so a null result can be put down to that
// input. NaN and infinity have to be caught before matrices are built from them.
TEST_F(ShadowMapSetupTest, RefusalsAreSilentAndAnswerNull)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int lightType;
        bool withCasters, castingMaterial, emptyReceivers, cubeTargets, hookAnswers;
        float memoryMB;
        Vector3f position;
        Quaternionf rotation;
        float range;
    };
    const Quaternionf id = Quaternionf::identity();
    const Case cases[] = {
        {"empty receiver box", kShadowLightDirectional, true, true, true, true, true, 1024, {}, id, 10},
        {"no casters", kShadowLightDirectional, false, true, false, true, true, 1024, {}, id, 10},
        {"casters without a caster pass", kShadowLightDirectional, true, false, false, true, true, 1024, {}, id, 10},
        {"point light without cube targets", kShadowLightPoint, true, true, false, false, true, 1024, {}, id, 10},
        {"no memory for a map", kShadowLightDirectional, true, true, false, true, true, 0, {}, id, 10},
        {"no light state", kShadowLightDirectional, true, true, false, true, false, 1024, {}, id, 10},
        {"NaN position", kShadowLightSpot, true, true, false, true, true, 1024, {nan, 0, 0}, id, 10},
        {"NaN rotation", kShadowLightDirectional, true, true, false, true, true, 1024, {}, Quaternionf(nan, 0, 0, 1), 10},
        {"infinite range", kShadowLightPoint, true, true, false, true, true, 1024, {}, id, inf},
        {"NaN range", kShadowLightSpot, true, true, false, true, true, 1024, {}, id, nan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The three vectors are emptied together to keep their indices in step. MakeResults then
        // builds new results over the new arrays.
        m_Casters.clear();
        m_Nodes.clear();
        m_Bounds.clear();
        if (c.withCasters)
            AddCaster("a", {MakeMaterial(c.castingMaterial ? m_CasterShader : m_NoShadowShader)}, Vector3f(0, 0, 5));
        ActiveLight& light = MakeResults(c.lightType);
        // The caps and the light state are changed after MakeResults and before Prepare, which is
        // when they are read.
        gGraphicsCaps.hasRenderToCubemap = c.cubeTargets;
        gGraphicsCaps.videoMemoryMB = c.memoryMB;
        g_LightStateAnswers = c.hookAnswers;
        g_LightState.position = c.position;
        g_LightState.rotation = c.rotation;
        g_LightState.range = c.range;
        const MinMaxAABB receivers = m_Receivers;
        // A default-constructed MinMaxAABB is the empty box. The member is put back right after
        // the call, so the next row gets the usual receivers.
        if (c.emptyReceivers)
            m_Receivers = MinMaxAABB();
        // Starts just before the call, so messages from making materials and results don't count
        // against the refusal.
        LogCapture log;
        ShadowMapJobData* data = Prepare(light);
        m_Receivers = receivers;
        // A caster without a pass still gets its data: the job finds no pass.
        if (!c.castingMaterial)
        {
            ASSERT_NE(data, nullptr);
            EXPECT_TRUE(data->casters.empty());
            // With no casters there is nothing to fit a cascade to, so it stays disabled. Callers
            // therefore have to check enabled as well as the pointer.
            EXPECT_FALSE(data->cascades[0].enabled);
            data->Release();
        }
        else
            EXPECT_EQ(data, nullptr);
        EXPECT_TRUE(log.Messages().empty());
        // The caps object lives as long as the whole test here, not as long as one row, so the
        // changed fields are put back by hand. A failed ASSERT above skips this, but it also ends
        // the test.
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.videoMemoryMB = 1024;
        g_LightStateAnswers = true;
        g_LightState = LightShadowState();
    }
}

// -1: no job queue, the set-up runs inline.
class ShadowMapSetupJobs : public ShadowMapSetupTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ShadowMapSetupTest::SetUp();
        // The queue is made after the base fixture and destroyed before it, so no worker is left
        // running while the objects its jobs use are torn down. The parameter is the number of
        // workers.
        if (GetParam() >= 0)
            CreateJobQueue(GetParam());
    }
    void TearDown() override
    {
        if (GetParam() >= 0)
            DestroyJobQueue();
        ShadowMapSetupTest::TearDown();
    }
};

// Three lights' set-up jobs run side by side; each one's matrices equal
// what the job computes again on the main thread afterwards.
TEST_P(ShadowMapSetupJobs, ParallelSetUpsMatchTheirInlineResult)
{
    Velka::Material* casting = MakeMaterial(m_CasterShader);
    // Lays out a grid of 8 columns and 5 rows, at depths from 4 to 8. Renderer 11, for example,
    // sits at x = 3 - 4 = -1, y = 1 - 2 = -1 and z = 4 + 1 = 5. Two casting materials each make
    // the 80 passes expected below.
    for (int i = 0; i < 40; ++i)
        AddCaster("r" + std::to_string(i), {casting, casting}, Vector3f(float(i % 8) - 4.0f, float(i / 8) - 2.0f, 4.0f + float(i % 5)));
    // MakeResults isn't used, since it adds one light bound to g_LightState. Three lights at once
    // need a state each, and the array must stay in place until the jobs are done.
    m_Results = std::make_unique<CullResults>();
    FillShadowContext(*m_Results, 50.0f);
    LightShadowState states[3];
    states[0].rotation = EulerToQuaternion(Vector3f(0.87f, -0.52f, 0.0f));
    states[1].position = Vector3f(0, 6, 2);
    states[1].rotation = EulerToQuaternion(Vector3f(1.2f, 0.1f, 0.0f));
    states[1].range = 15.0f;
    states[2].position = Vector3f(1, 1, 1);
    states[2].range = 12.0f;
    const int types[3] = {kShadowLightDirectional, kShadowLightSpot, kShadowLightPoint};
    ShadowMapJobData* data[3];
    // All three are started before the loop below waits for the first, which is what lets the jobs
    // overlap when there are workers.
    for (int i = 0; i < 3; ++i)
        data[i] = PrepareShadowMap(*m_Results, AddShadowedLight(*m_Results, types[i], states[i]), m_Receivers);
    for (ShadowMapJobData* d : data)
    {
        ASSERT_NE(d, nullptr);
        Wait(d);
        EXPECT_EQ(d->casters.size(), 40u);
        EXPECT_EQ(d->casterPasses.size(), 80u);
    }
    // Compares exactly, without a tolerance: the same input must give the same values on any
    // thread. A NaN element never equals itself, so it fails the test too.
    auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) {
        for (int e = 0; e < 16; ++e)
            if (a[e] != b[e])
                return false;
        return true;
    };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(types[i]);
        ShadowMapJobData& d = *data[i];
        Matrix4x4f worldToShadow[4], faces[6];
        // The first results are copied out because the second run writes into the same data.
        std::copy(std::begin(d.worldToShadow), std::end(d.worldToShadow), worldToShadow);
        std::copy(std::begin(d.cubeFaceView), std::end(d.cubeFaceView), faces);
        // The caster lists and bounds are emptied so that the second run starts as the first did.
        // Otherwise the 40 casters of the first run would still be there.
        d.casters.clear();
        d.casterPasses.clear();
        d.casterBounds = MinMaxAABB();
        // Called as a plain function on this thread, after Wait has made sure that the scheduled
        // run is over.
        ShadowMapSetupJob(&d);
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(same(worldToShadow[c], d.worldToShadow[c])) << c;
        for (int f = 0; f < 6; ++f)
            EXPECT_TRUE(same(faces[f], d.cubeFaceView[f])) << f;
        d.Release();
    }
}

// The name function is needed because gtest allows no minus sign in a test name, so -1 is called
// Inline.
INSTANTIATE_TEST_SUITE_P(Workers, ShadowMapSetupJobs, ::testing::Values(-1, 1, 2, 8), [](const ::testing::TestParamInfo<int>& workers) {
    return workers.param < 0 ? std::string("Inline") : std::to_string(workers.param) + "Workers";
});

// Each matrix, split and sphere has its own value, so a swapped index or component shows up as a
// wrong number.
TEST_F(ShadowMapSetupTest, CascadeShaderValuesReachTheDevice)
{
    Matrix4x4f w2s[4];
    for (int i = 0; i < 4; ++i)
    {
        w2s[i].SetIdentity();
        w2s[i].Get(0, 0) = float(i + 1); // first column length i + 1
    }
    // Five borders serve four cascades: cascade i runs from splits[i] to splits[i + 1]. The last
    // one thus has 51 as its near and 101 as its far border.
    const float splits[5] = {1, 11, 26, 51, 101};
    const Vector4f spheres[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    Corvex::ShaderPassContext context;
    const int single = ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SINGLE_CASCADE");

    SetCascadedShadowParams(w2s, 4, splits, spheres, context);
    // Taken by reference, after the call that sets the values.
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Looks up the index by name. An unknown name fails the expectation and leaves -1, and the
    // default value is returned so that no invalid index is used.
    auto vec = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? values.GetVector(index) : Vector4f();
    };
    auto mat = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrixParam(name, index)) << name;
        return index >= 0 ? values.GetMatrix(index) : Matrix4x4f();
    };
    EXPECT_EQ(mat("velka_World2Shadow1").Get(0, 0), 2.0f);
    EXPECT_EQ(mat("velka_World2Shadow2").Get(0, 0), 3.0f);
    EXPECT_EQ(mat("velka_World2Shadow3").Get(0, 0), 4.0f);
    const Vector4f nearSplits = vec("_LightSplitsNear"), farSplits = vec("_LightSplitsFar");
    EXPECT_EQ(nearSplits.x, 1.0f);
    EXPECT_EQ(nearSplits.w, 51.0f);
    EXPECT_EQ(farSplits.x, 11.0f);
    EXPECT_EQ(farSplits.w, 101.0f);
    EXPECT_EQ(vec("velka_ShadowSplitSpheres0").x, 1.0f);
    EXPECT_EQ(vec("velka_ShadowSplitSpheres2").z, 11.0f);
    EXPECT_EQ(vec("velka_ShadowSplitSpheres3").w, 16.0f);
    // The fourth component of each sphere is passed on as it is, 4 for the first and 16 for the
    // last; nothing is squared on the way.
    const Vector4f radii = vec("velka_ShadowSplitSqRadii");
    EXPECT_EQ(radii.x, 4.0f);
    EXPECT_EQ(radii.w, 16.0f);
    const Vector4f scales = vec("velka_ShadowCascadeScales");
    EXPECT_EQ(scales.x, 1.0f);
    // A cascade's scale is the first column length of cascade 0 divided by its own, with 1e-6
    // added to both so that a zero length can't divide by zero. Lengths 1 and 2 give about 0.5,
    // lengths 1 and 4 about 0.25.
    EXPECT_FLOAT_EQ(scales.y, (1.0f + 1e-6f) / (2.0f + 1e-6f));
    EXPECT_FLOAT_EQ(scales.w, (1.0f + 1e-6f) / (4.0f + 1e-6f));
    EXPECT_FALSE(context.keywords.IsEnabled(single));

    // The same context goes through 4, 1 and 2 cascades. The last call shows that the keyword is
    // also switched off again, and not just left unset in a new context.
    SetCascadedShadowParams(w2s, 1, splits, spheres, context);
    EXPECT_TRUE(context.keywords.IsEnabled(single));
    SetCascadedShadowParams(w2s, 2, splits, spheres, context);
    EXPECT_FALSE(context.keywords.IsEnabled(single));
}
} // namespace
