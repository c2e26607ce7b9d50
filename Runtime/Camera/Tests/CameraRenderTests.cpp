// A camera's render on the recording device: call sequences of the forward,
// vertex-lit and depth passes, the camera's built-in values, the path, HDR
// and validity decisions, the queue entries and the callbacks.
#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "TestSupport/LogCapture.h"

namespace rendertest
{
namespace
{
// Prefixes handed to Filtered by the whole-frame tests. They match the start of a logged line, so
// Draw also lets DrawMultiple through; the lines kept for SetShaders show up in the expected lists
// as Pass and the pass name. The result keeps the order of the log, not the order given here.
const std::vector<std::string> kDrawLines = {"SetRenderTargets", "SetViewport", "Clear", "SetScissorRect", "DisableScissor", "Event",
                                             "SetShaders",       "Draw",        "Lights"};

// Reads a built-in by shader name from the values the device holds at this moment. An unknown name
// fails the test and gives a default vector, so the values are never indexed with -1.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? device.GetBuiltinParamValues().GetVector(index) : Vector4f();
}

TEST_F(RenderLoopTest, ForwardCameraDrawsBasePassesAndOneAddPassForThePointLight)
{
    Camera* camera = NewCamera();
    // Two lighting passes in one sub-shader: the base pass runs once per object with the main
    // light, the add pass once more for each additional light that reaches it.
    Shader* lit =
        MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + Pass("add", LightMode("ForwardAdd")) + "} }");
    Velka::Material* opaque = MakeMaterial(lit);
    // Queue 3000 puts this material among the transparent draws; the one above, with no queue
    // given, is drawn as opaque.
    Velka::Material* glass = MakeMaterial(lit, 3000);
    CullResults results;
    MakeValid(results, 1);
    AddLight(results, 1);                                  // the sun, main light
    // The rectangle is in fractions of the 100 by 100 viewport, so the add pass is scissored to 50
    // 50 25 25.
    AddLight(results, 2, Rectf(0.5f, 0.5f, 0.25f, 0.25f)); // a point light in one corner
    // Added first, yet drawn last: the queue decides, not the order of the renderers.
    AddRenderer(results, "glass", {glass}, Vector3f(0, 0, 0));
    AddRenderer(results, "cube", {opaque}, Vector3f(0, 0, 5));
    g_Lights.mainLight = 0;
    // The index is the renderer's place in visibleRenderers: glass is 0 and the cube 1. The 1
    // inside the list is the light's index, with the sun at 0.
    g_Lights.additiveLights[1] = {1}; // the point light reaches the cube only
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    const std::vector<std::string> expected = {
        "SetRenderTargets backbuffer-color backbuffer-depth count=1 mip=0 face=-1",
        "SetViewport 0 0 100 100",
        "SetScissorRect 0 0 100 100",
        "Clear flags=7 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
        "DisableScissor",
        "Event 10",
        "Lights base main=sun",
        "Pass base",
        "Draw cube sub=0",
        "Lights add point fade=100",
        "SetScissorRect 50 50 25 25",
        "Pass add",
        "Draw cube sub=0",
        "DisableScissor",
        "DisableScissor",
        "Event 11",
        "Event 12",
        "Event 13",
        "Event 16",
        "Lights base main=sun",
        "Pass base",
        "Draw glass sub=0",
        "DisableScissor",
        "Event 17",
        "Event 18",
        "Event 19",
        "Event 20",
    };
    EXPECT_EQ(Filtered(kDrawLines), expected);
}

TEST_F(RenderLoopTest, VertexLitCameraDrawsVertexPassesWithTheFirstEightLights)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"VL\" { SubShader { " + Pass("unlit", LightMode("Always")) + Pass("vertex", LightMode("Vertex")) +
                                Pass("base", LightMode("ForwardBase")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    CullResults results;
    // Path 0 is vertex-lit; other tests pass 1 for forward and 3 for deferred.
    MakeValid(results, 0);
    for (int i = 0; i < 10; ++i)
        AddLight(results, 2);
    AddRenderer(results, "cube", {material}, Vector3f(0, 0, 5));
    // The renderer's light list starts at entry 0 of forwardLights and names the ten lights in
    // order, two more than a vertex pass takes.
    results.forwardLightOffsets.push_back(0);
    for (int i = 0; i < 10; ++i)
        results.forwardLights.push_back({i, 1.0f});
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    // Two qualifying passes: no batching, one pass set-up each; the
    // FORWARDBASE pass is not drawn on this path.
    const std::vector<std::string> expected = {
        "SetRenderTargets backbuffer-color backbuffer-depth count=1 mip=0 face=-1",
        "SetViewport 0 0 100 100",
        "SetScissorRect 0 0 100 100",
        "Clear flags=7 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
        "DisableScissor",
        "Event 10",
        "Lights vertex count=8",
        "Pass unlit",
        "Draw cube sub=0",
        "Lights vertex count=8",
        "Pass vertex",
        "Draw cube sub=0",
        "Event 11",
        "Event 12",
        "Event 13",
        "Event 16",
        "Event 17",
        "Event 18",
        "Event 19",
        "Event 20",
    };
    EXPECT_EQ(Filtered(kDrawLines), expected);

    VertexLightRecord record;
    // The log gives the count only, so the record is built here directly to see which lights were
    // kept: entries 0 to 7, in list order, pointing into the active lights rather than at copies.
    BuildVertexLightRecord(results, 0, record);
    ASSERT_EQ(record.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(record.lights[i], &results.activeLights.lights[size_t(i)]) << i;
}

// A renderer that logs the lightmap scale-offset it is drawn with.
class LightmapLoggingRenderer : public LoggingRenderer
{
public:
    using LoggingRenderer::LoggingRenderer;
    // Reads the scale-offset from the device just before drawing, so it logs what the render loop
    // had set for this draw and not what the renderer itself holds. x is a scale and w an offset,
    // which is enough to tell a renderer's own values from the default 1 and 0.
    void Render(int subset, const ChannelAssigns& channels) override
    {
        const Vector4f st = BuiltinVector(*g_Device, "velka_LightmapST");
        Log("ST " + m_Name + " " + std::to_string(st.x) + " " + std::to_string(st.w));
        LoggingRenderer::Render(subset, channels);
    }
};

void DoubleSetupLightmaps(uint16_t baked, uint16_t realtime, Corvex::ShaderPassContext&)
{
    Log("Lightmaps " + std::to_string(baked) + " " + std::to_string(realtime));
}
// Index 2 is therefore lightmapped, while 0xFFFE and 0xFFFF, logged as 65534 and 65535, are not
// and fall back to the plain vertex pass.
bool DoubleHasLightmap(int index) { return index < 3; }
void DoubleDecodeValues(Vector4f& staticDecode, Vector4f&) { staticDecode = Vector4f(2, 0.5f, 0, 0); }

TEST_F(RenderLoopTest, VertexLitCameraBindsTheLightmapsOfLightmappedRenderers)
{
    CameraHooks hooks = GetCameraHooks();
    hooks.renderLoopLights.hasLightmap = &DoubleHasLightmap;
    hooks.renderLoopLights.setupLightmaps = &DoubleSetupLightmaps;
    hooks.getLightmapDecodeValues = &DoubleDecodeValues;
    SetCameraHooks(hooks);
    Camera* camera = NewCamera();
    // Three passes, of which a renderer gets the one that suits its lightmap: only lm and vertex
    // appear in the expected lines, and rgbm is never chosen here.
    Shader* shader = MakeShader("Shader \"VL\" { SubShader { " + Pass("vertex", LightMode("Vertex")) + Pass("lm", LightMode("VertexLM")) +
                                Pass("rgbm", LightMode("VertexLMRGBM")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    CullResults results;
    MakeValid(results, 0);
    struct Placed
    {
        const char* name;
        uint16_t baked, realtime;
        float stScale;
        float z;
    };
    // Opaque draws go by baked index: the lightmapped plane, the reserved
    // index, then the realtime-only box before the plain cube (nearer).
    const Placed placed[] = {
        {"plane", 2, 0xFFFF, 0.5f, 2},
        {"box", 0xFFFF, 1, 0.25f, 3},
        {"reserved", 0xFFFE, 0xFFFF, 0.75f, 4},
        {"cube", 0xFFFF, 0xFFFF, 0.125f, 5},
    };
    for (const Placed& p : placed)
    {
        // Built by hand instead of through AddRenderer, because the test needs the logging
        // subclass. m_Renderers owns the object; the cull results hold a bare pointer to it.
        m_Renderers.push_back(std::make_unique<LightmapLoggingRenderer>(p.name, std::vector<Velka::Material*>{material}));
        LoggingRenderer* renderer = m_Renderers.back().get();
        LightmapIndices indices;
        indices.Set(p.baked, p.realtime);
        renderer->SetLightmapIndices(indices);
        // Each renderer gets a scale-offset of its own, also those without a baked lightmap. If
        // theirs were applied by mistake, the log would show values such as 0.25 or 0.75 where 1
        // and 0 are expected.
        renderer->SetLightmapSTNoDirty(Vector4f(p.stScale, p.stScale, 0, p.stScale), kStaticLightmap);
        VisibleRenderer v;
        v.renderer = renderer;
        v.transformInfo.worldAABB = AABB(Vector3f(0, 0, p.z), Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldMatrix.SetTranslate(Vector3f(0, 0, p.z));
        results.visibleRenderers.push_back(v);
    }
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    // The plane draws its lightmap pass with its own scale-offset after its
    // indices were bound; the others keep the defaults and the vertex pass.
    std::vector<std::string> drawn;
    for (const std::string& line : Filtered({"Lightmaps", "SetShaders", "ST"}))
        drawn.push_back(line);
    // The baked index rises: 2, 65534, 65535, 65535. For each renderer the indices are bound
    // first, then comes the pass, then the scale-offset read at the draw.
    const std::vector<std::string> expected = {
        "Lightmaps 2 65535",     "Pass lm",     "ST plane 0.500000 0.500000",
        "Lightmaps 65534 65535", "Pass vertex", "ST reserved 1.000000 0.000000",
        "Lightmaps 65535 1",     "Pass vertex", "ST box 1.000000 0.000000",
        "Lightmaps 65535 65535", "Pass vertex", "ST cube 1.000000 0.000000",
    };
    EXPECT_EQ(drawn, expected);
    Corvex::PropertyLocation where;
    // The decode values set by the hook are found among the pass context's properties after the
    // frame, under the name shaders use.
    EXPECT_EQ(
        Corvex::ResolveVectorProperty(nullptr, &GetDefaultPassContext().properties, Corvex::FastPropertyName("velka_Lightmap_HDR"), where),
        Vector4f(2, 0.5f, 0, 0));
}

// Temporary textures handed out by the pool double: opaque handles.
struct FakeTexture
{
    int id;
};
FakeTexture g_Textures[4] = {{0}, {1}, {2}, {3}};
// Both counters outlive a test, so the tests that use the pool double set them to 0 before they
// render.
int g_NextTexture = 0;
int g_Released = 0;
// Hands out the four handles in turn; the fifth request gets the first one again. The pointer may
// be passed on to the other doubles but must never be read as a RenderTexture.
RenderTexture* DoubleGetTemp(const TempRenderTextureDesc& desc)
{
    Log("GetTemp depth=" + std::to_string(desc.depthBits) + " format=" + std::to_string(desc.colorFormat));
    return reinterpret_cast<RenderTexture*>(&g_Textures[g_NextTexture++ % 4]);
}
void DoubleRelease(RenderTexture*) { ++g_Released; }
// Turns the pointer back into a FakeTexture, so it accepts null or a handle from DoubleGetTemp and
// nothing else.
void DoubleSetActive(RenderTexture* texture)
{
    Log(texture == nullptr ? "SetActive none" : "SetActive rt" + std::to_string(reinterpret_cast<FakeTexture*>(texture)->id));
}
// The texture arrives by reference but is not touched, since there is no RenderTexture behind it.
void DoublePrepare(RenderTexture&, const char* name) { Log(std::string("Prepare ") + name); }
void DoubleSetGlobal(Corvex::ShaderPassContext&, const char* name, RenderTexture&) { Log(std::string("SetGlobalTexture ") + name); }
bool DoubleEnabled() { return true; }

TEST_F(RenderLoopTest, DepthTextureDrawsOpaqueShadowCastersIntoAClearedTemporary)
{
    // Takes a copy of the whole group, changes some entries and puts it back, so the entries not
    // named here keep the fixture's doubles.
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    services.getTempBuffer = &DoubleGetTemp;
    services.releaseTempBuffer = &DoubleRelease;
    services.setActiveRenderTexture = &DoubleSetActive;
    services.prepareDepthTexture = &DoublePrepare;
    services.setGlobalTexture = &DoubleSetGlobal;
    services.renderTexturesEnabled = &DoubleEnabled;
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    g_NextTexture = g_Released = 0;

    Camera* camera = NewCamera();
    camera->SetDepthTextureMode(1);
    // The shader has a base pass too, which must not show up: the depth texture is drawn with the
    // ShadowCaster pass.
    Shader* caster = MakeShader("Shader \"Caster\" { SubShader { " + Pass("base", LightMode("ForwardBase")) +
                                Pass("caster", LightMode("ShadowCaster")) + "} }");
    CullResults results;
    MakeValid(results, 1);
    AddRenderer(results, "cube", {MakeMaterial(caster)}, Vector3f(0, 0, 5));
    // Queue 3000 is transparent, which keeps this renderer out of the depth texture even though
    // its shader has a caster pass.
    AddRenderer(results, "glass", {MakeMaterial(caster, 3000)}, Vector3f(0, 0, 2));
    AddRenderer(results, "shadow only", {MakeMaterial(caster)}, Vector3f(0, 0, 3))->SetShadowCasting(kShadowCastingShadowsOnly);
    // UpdateDepthTextures is called on its own here, without Render, so the test makes the camera
    // current itself.
    GetRenderManager().SetCurrentCamera(camera);
    m_Device.ClearLog();

    camera->UpdateDepthTextures(results);

    // Only the opaque, not-shadows-only renderer reaches the depth texture;
    // OpenGL reactivates the camera's target afterwards.
    const std::vector<std::string> expected = {
        "GetTemp depth=24 format=1",
        "Prepare Camera DepthTexture",
        "SetActive rt0",
        "Clear flags=7 color=(1,1,1,1) depth=1 stencil=0",
        "Event 0",
        "Pass caster",
        "Draw cube sub=0",
        "SetGlobalTexture _CameraDepthTexture",
        "Event 1",
        "SetActive none",
    };
    EXPECT_EQ(Filtered({"GetTemp", "Prepare", "SetActive", "Clear", "Event", "SetShaders", "Draw", "SetGlobalTexture"}), expected);
    EXPECT_NE(camera->GetDepthTexture(), nullptr);
    // The depth texture lives until the clean-up: GetDepthTexture returns it before and null
    // after, and the pool double counts exactly one return.
    camera->CleanupAfterRendering(&results);
    EXPECT_EQ(camera->GetDepthTexture(), nullptr);
    EXPECT_EQ(g_Released, 1) << "the temporary went back to the pool";
}

TEST_F(RenderLoopTest, ReplacementShaderWithoutTheMaterialsTagDrawsNothing)
{
    Camera* camera = NewCamera();
    Shader* own =
        MakeShader("Shader \"Own\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " + Pass("own", LightMode("ForwardBase")) + "} }");
    // The tag name is the same but the value differs, Transparent against Opaque, so no sub-shader
    // of the replacement fits this material.
    Shader* replacement = MakeShader("Shader \"Repl\" { SubShader { Tags { \"RenderType\"=\"Transparent\" } " +
                                     Pass("repl", LightMode("ForwardBase")) + "} }");
    CullResults results;
    MakeValid(results, 1);
    results.replacementShader = replacement;
    results.replacementTag = Corvex::ShaderTagToID("RenderType");
    AddRenderer(results, "cube", {MakeMaterial(own)}, Vector3f(0, 0, 5));
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), 0);

    EXPECT_TRUE(Filtered({"Draw", "SetShaders"}).empty());
    // The renderer is dropped when the queue is built, not at draw time: neither list has an entry
    // for it.
    EXPECT_TRUE(camera->GetRenderLoop().opaqueList.empty());
    EXPECT_TRUE(camera->GetRenderLoop().transparentList.empty());
}

TEST_F(RenderLoopTest, EmptyMaterialSlotsDrawWithTheDefaultMaterial)
{
    Camera* camera = NewCamera();
    CullResults results;
    MakeValid(results, 1);
    // Two empty slots, so the renderer still counts two subsets and each gets its own entry and
    // draw.
    AddRenderer(results, "cube", {nullptr, nullptr}, Vector3f(0, 0, 5));
    // The embedded error shader behind the default material is parsed
    // without the analysis that finds each path's sub-shader; run it here.
    Velka::Material::GetDefault()->GetShader()->GetParsedShader()->Analyze();
    m_Device.ClearLog();
    LogCapture log;

    camera->Render(results, GetDefaultPassContext(), 0);

    ASSERT_EQ(camera->GetRenderLoop().opaqueList.size(), 2u);
    for (const RenderQueueEntry& e : camera->GetRenderLoop().opaqueList)
        EXPECT_EQ(e.material, Velka::Material::GetDefault());
    const std::vector<std::string> draws = Filtered({"Draw"});
    EXPECT_EQ(draws, (std::vector<std::string>{"Draw cube sub=0", "Draw cube sub=1"}));
    EXPECT_TRUE(log.Messages().empty()) << "nothing logged per frame";
}

TEST_F(RenderLoopTest, QueueSplitAndShadowsOnlyRenderers)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"Q\" { SubShader { " + Pass("p") + "} }");
    struct Case
    {
        // The border lies between 2500, the last opaque queue, and 2501, the first transparent
        // one. A renderer that only casts shadows goes into neither list.
        int queue;
        ShadowCastingMode mode;
        size_t opaque, transparent;
    } cases[] = {
        {2500, kShadowCastingOn, 1, 0},       {2501, kShadowCastingOn, 0, 1},          {1000, kShadowCastingOff, 1, 0},
        {4000, kShadowCastingTwoSided, 0, 1}, {2000, kShadowCastingShadowsOnly, 0, 0},
    };
    for (const Case& c : cases)
    {
        CullResults results;
        MakeValid(results, 1);
        AddRenderer(results, "r", {MakeMaterial(shader, c.queue)}, Vector3f(0, 0, 5))->SetShadowCasting(c.mode);
        RenderLoop& loop = camera->GetRenderLoop();
        // Every case expects exact counts from the same loop object, so these two calls together
        // have to start from empty lists.
        PrepareRenderLoop(loop, false);
        BuildRenderQueueEntries(loop, results);
        EXPECT_EQ(loop.opaqueList.size(), c.opaque) << c.queue;
        EXPECT_EQ(loop.transparentList.size(), c.transparent) << c.queue;
        for (const RenderQueueEntry& e : loop.opaqueList)
            EXPECT_EQ(e.queue, c.queue);
    }
}

TEST_F(RenderLoopTest, SortDistanceFollowsTheTransparencySortMode)
{
    // The camera stands at z = -10 and looks along +z, so a centre's view depth is its z plus 10.
    Camera* camera = NewCamera(Vector3f(0, 0, -10));
    RenderLoop& loop = camera->GetRenderLoop();
    struct Case
    {
        int sortMode;
        bool orthographic;
        Vector3f center;
        // Sort distances are negative, so a farther object has the smaller value. By squared
        // distance, (3, 4, -10) is (3, 4, 0) away from the camera: 9 + 16 = 25, hence -25 with a
        // view depth of 0. By view depth, (9, 9, 10) gives -20, and its x and y do not count.
        float sortDistance, viewDepth;
    } cases[] = {
        {0, false, Vector3f(3, 4, -10), -25, 0}, // squared distance on a perspective camera
        {2, false, Vector3f(3, 4, 0), -10, 10},  // orthographic sort mode: view depth
        {1, true, Vector3f(0, 0, -5), -25, 5},   // perspective sort mode on an orthographic camera
        {0, true, Vector3f(9, 9, 10), -20, 20},  // default on an orthographic camera: view depth
    };
    for (const Case& c : cases)
    {
        camera->SetTransparencySortMode(c.sortMode);
        camera->SetOrthographic(c.orthographic);
        // Called again for each case, after the mode and the projection have been set, so that the
        // loop takes them over.
        PrepareRenderLoop(loop, false);
        float sortDistance = 0, viewDepth = 0;
        CalculateEntryDistances(loop, c.center, sortDistance, viewDepth);
        EXPECT_FLOAT_EQ(sortDistance, c.sortDistance) << c.sortMode << " " << c.orthographic;
        EXPECT_FLOAT_EQ(viewDepth, c.viewDepth) << c.sortMode << " " << c.orthographic;
    }
}

TEST_F(RenderLoopTest, CameraShaderValues)
{
    Camera* camera = NewCamera(Vector3f(1, 2, -10));
    camera->SetNear(0.3f);
    camera->SetFar(1000);
    camera->SetupRender(GetDefaultPassContext(), 2);
    GfxDevice& device = GetGfxDevice();
    // With f / n = 1000 / 0.3 = 3333.33, x is 1 - f / n, y is f / n, and z and w are those two
    // divided by f: -3332.33 / 1000 = -3.33233 and 3333.33 / 1000 = 3.33333.
    const Vector4f z = BuiltinVector(device, "_ZBufferParams");
    EXPECT_NEAR(z.x, -3332.3333f, 0.01f);
    EXPECT_NEAR(z.y, 3333.3333f, 0.01f);
    EXPECT_NEAR(z.z, -3.3323333f, 1e-5f);
    EXPECT_NEAR(z.w, 3.3333333f, 1e-5f);
    // y and z are the near and far planes, and w is 1 / far = 1 / 1000.
    const Vector4f p = BuiltinVector(device, "_ProjectionParams");
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.3f);
    EXPECT_FLOAT_EQ(p.z, 1000.0f);
    EXPECT_FLOAT_EQ(p.w, 0.001f);
    const Vector4f screen = BuiltinVector(device, "_ScreenParams");
    EXPECT_EQ(screen, Vector4f(100, 100, 1.01f, 1.01f));
    EXPECT_EQ(BuiltinVector(device, "_WorldSpaceCameraPos"), Vector4f(1, 2, -10, 0));
    EXPECT_EQ(BuiltinVector(device, "velka_OrthoParams").w, 0.0f) << "perspective";
    int slot = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("_CameraToWorld", slot));
    const Matrix4x4f& cameraToWorld = device.GetBuiltinParamValues().GetMatrix(slot);
    EXPECT_FLOAT_EQ(cameraToWorld.Get(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(cameraToWorld.Get(1, 3), 2.0f);
    EXPECT_FLOAT_EQ(cameraToWorld.Get(2, 3), -10.0f);
    // The camera looks down +z in the world; its z axis is flipped for shaders.
    ASSERT_TRUE(IsBuiltinMatrixParam("_WorldToCamera", slot));
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().GetMatrix(slot).Get(2, 2), 1.0f);
    camera->SetOrthographic(true);
    camera->SetupRender(GetDefaultPassContext(), 0);
    // Half the width and half the height of the view, equal here because the screen is square, and
    // w = 1 for orthographic where the check above had 0.
    EXPECT_EQ(BuiltinVector(device, "velka_OrthoParams"), Vector4f(5, 5, 0, 1));
}

TEST_F(RenderLoopTest, ClearMasksFollowTheClearFlags)
{
    Camera* camera = NewCamera();
    struct Case
    {
        unsigned flags;
        // Keeping the depth takes depth and stencil out of the mask: 7 becomes 1, and 6 becomes
        // nothing at all, so no clear is sent.
        bool keepDepth;
        const char* clear; // null: no clear
    } cases[] = {
        {Camera::kSkybox, false, "Clear flags=7"}, // no usable skybox
        {Camera::kSolidColor, false, "Clear flags=7"}, {Camera::kDepthOnly, false, "Clear flags=6"}, {Camera::kDontClear, false, nullptr},
        {Camera::kSolidColor, true, "Clear flags=1"},  {Camera::kDepthOnly, true, nullptr},
    };
    for (const Case& c : cases)
    {
        camera->SetClearFlags(c.flags);
        m_Device.ClearLog();
        camera->ClearNoSkybox(c.keepDepth);
        const std::vector<std::string> lines = Filtered({"Clear"});
        if (c.clear == nullptr)
            EXPECT_TRUE(lines.empty()) << c.flags;
        else
        {
            ASSERT_EQ(lines.size(), 1u) << c.flags;
            // Only the mask is compared here; the colour, depth and stencil values behind it are
            // checked further down.
            EXPECT_EQ(lines[0].substr(0, std::string(c.clear).size()), c.clear) << c.flags;
        }
    }
    camera->SetClearFlags(Camera::kDepthOnly);
    m_Device.ClearLog();
    camera->Clear();
    EXPECT_EQ(Filtered({"Clear"}), (std::vector<std::string>{"Clear flags=6 color=(0.25,0.5,0.75,1) depth=1 stencil=0"}));
    {
        ShaderTest::ScopedColorSpace linear(true);
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        m_Device.ClearLog();
        camera->ClearNoSkybox(false);
        const std::vector<std::string> lines = Filtered({"Clear"});
        ASSERT_EQ(lines.size(), 1u);
        // By the sRGB curve, ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.214041. Alpha is not a colour and
        // stays 0.5.
        EXPECT_EQ(lines[0], "Clear flags=7 color=(0.214041,0.214041,0.214041,0.5) depth=1 stencil=0") << "converted to linear, alpha kept";
    }
}

TEST_F(RenderLoopTest, ValidityLimits)
{
    Camera* camera = NewCamera();
    struct Case
    {
        const char* what;
        void (*change)(Camera&);
        // Near 0 is refused only for a perspective camera, and a viewport needs just some overlap
        // with the screen: x from -0.5 to 0.5 and y from 0.5 to 1.5 still show a quarter of it.
        // Ordered comparisons with NaN are false, so a limit written as a refusal of values that
        // are too small would let NaN pass; the NaN rows guard against that.
        bool valid;
    } cases[] = {
        {"defaults", [](Camera&) {}, true},
        {"zero width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 0.000001f, 1)); }, false},
        {"right of the screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(1, 0, 1, 1)); }, false},
        {"below the screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, -1, 1, 1)); }, false},
        {"partly on screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(-0.5f, 0.5f, 1, 1)); }, true},
        {"near beyond far", [](Camera& c) { c.SetNear(10), c.SetFar(5); }, false},
        {"perspective near 0", [](Camera& c) { c.SetNear(0); }, false},
        {"orthographic near 0", [](Camera& c) { c.SetNear(0), c.SetOrthographic(true); }, true},
        {"no field of view", [](Camera& c) { c.SetFov(0); }, false},
        {"no orthographic size", [](Camera& c) { c.SetOrthographic(true), c.SetOrthographicSize(0); }, false},
        // What a damaged file can hold: NaN never passes a limit.
        {"NaN viewport width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, std::nanf(""), 1)); }, false},
        {"NaN viewport x", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(std::nanf(""), 0, 1, 1)); }, false},
        {"NaN far, orthographic", [](Camera& c) { c.SetFar(std::nanf("")), c.SetOrthographic(true); }, false},
        {"NaN near, orthographic", [](Camera& c) { c.SetNear(std::nanf("")), c.SetOrthographic(true); }, false},
        {"NaN field of view", [](Camera& c) { c.SetFov(std::nanf("")); }, false},
        {"NaN orthographic size", [](Camera& c) { c.SetOrthographic(true), c.SetOrthographicSize(std::nanf("")); }, false},
    };
    for (const Case& c : cases)
    {
        // Back to the defaults before each row, so that a bad value from one row cannot make the
        // next one invalid.
        camera->Reset();
        c.change(*camera);
        EXPECT_EQ(camera->IsValidToRender(), c.valid) << c.what;
    }
}

TEST_F(RenderLoopTest, RestoringTheRenderStatePutsBackTheCameraTargetViewportAndMatrices)
{
    Camera* camera = NewCamera(Vector3f(1, 2, 3));
    GetRenderManager().SetCurrentCamera(camera);
    Matrix4x4f view, world, projection;
    // Three different matrices, so a pair that is swapped on restoring shows up.
    view.SetTranslate(Vector3f(1, 0, 0));
    world.SetTranslate(Vector3f(0, 2, 0));
    projection.SetOrtho(-1, 1, -1, 1, 0, 10);
    m_Device.SetViewport(RectT<int>(1, 2, 30, 40));
    m_Device.SetSRGBWrite(true);
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    m_Device.SetProjectionMatrix(projection);
    RenderStateSnapshot saved;
    SaveRenderState(m_Device, saved);
    // The snapshot keeps the camera's instance ID rather than relying on a pointer, which lets
    // RestoreRenderState notice a camera that has been destroyed in between.
    EXPECT_EQ(saved.currentCameraID, camera->GetInstanceID());
    EXPECT_EQ(saved.activeTextureID, 0);

    struct Case
    {
        const char* what;
        bool destroyCamera;
    };
    // One snapshot serves both rows. The destroyed row has to come last, because the camera cannot
    // come back.
    for (const Case& c : {Case{"camera alive", false}, Case{"camera destroyed", true}})
    {
        // Destroying the game object takes the camera component with it. From here on the test
        // must not follow the camera pointer; the checks below use null in its place.
        if (c.destroyCamera)
            DestroyObjectHighLevel(&camera->GetGameObject());
        // What the out-of-frame render left behind.
        GetRenderManager().SetCurrentCamera(nullptr);
        m_Device.SetViewport(RectT<int>(0, 0, 7, 7));
        m_Device.SetSRGBWrite(false);
        m_Device.SetViewMatrix(Matrix4x4f::identity);
        m_Device.SetWorldMatrix(Matrix4x4f::identity);
        m_Device.SetProjectionMatrix(Matrix4x4f::identity);
        int position = -1;
        ASSERT_TRUE(IsBuiltinVectorParam("_WorldSpaceCameraPos", position));
        // GetVector returns a reference into the device's values. Zeroing the camera position
        // leaves a mark that a new camera set-up overwrites with (1, 2, 3).
        m_Device.GetBuiltinParamValues().GetVector(position) = Vector4f(0, 0, 0, 0);
        m_Device.ClearLog();

        RestoreRenderState(m_Device, saved, GetDefaultPassContext());

        Camera* current = GetRenderManager().GetCurrentCamera();
        EXPECT_EQ(current, c.destroyCamera ? nullptr : camera) << c.what;
        // A living camera set itself up again; a destroyed one did not.
        EXPECT_EQ(BuiltinVector(m_Device, "_WorldSpaceCameraPos"), c.destroyCamera ? Vector4f(0, 0, 0, 0) : Vector4f(1, 2, 3, 0)) << c.what;
        EXPECT_FALSE(Filtered({"SetRenderTargets backbuffer-color"}).empty()) << c.what;
        RectT<int> viewport;
        m_Device.GetViewport(&viewport);
        // This is not the camera's own viewport, so for the living camera it also shows that the
        // saved values win over those of the camera's set-up.
        EXPECT_EQ(viewport, RectT<int>(1, 2, 30, 40)) << c.what;
        EXPECT_TRUE(m_Device.GetSRGBWrite()) << c.what;
        // Compares bit for bit, without tolerance: the matrices should be carried through
        // unchanged, not computed again.
        const auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) {
            return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
        };
        EXPECT_TRUE(same(m_Device.GetViewMatrix(), view)) << c.what;
        EXPECT_TRUE(same(m_Device.GetWorldMatrix(), world)) << c.what;
        EXPECT_TRUE(same(m_Device.GetProjectionMatrix(), projection)) << c.what;
    }
}

bool g_ShadowsOn = false;
// Answers true only when the caller asks for the distance check as well, so a true result below
// also proves what the camera passes.
bool DoubleShadowsEnabled(bool requireDistance) { return g_ShadowsOn && requireDistance; }

TEST_F(RenderLoopTest, ShadowsNeedTheShadowLibraryAndAStraightNearPlane)
{
    Camera* camera = NewCamera();
    EXPECT_FALSE(camera->CalculateCanDoShadows()); // no shadow library
    CameraHooks hooks = GetCameraHooks();
    hooks.areShadowsEnabled = &DoubleShadowsEnabled;
    SetCameraHooks(hooks);
    g_ShadowsOn = false;
    EXPECT_FALSE(camera->CalculateCanDoShadows());
    g_ShadowsOn = true;
    EXPECT_TRUE(camera->CalculateCanDoShadows()); // asked with the distance required
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // A nonzero x or y entry in the third row of the projection tilts the near plane, and shadows
    // are then refused until the custom matrix is dropped.
    oblique.Get(2, 1) = 0.25f;
    camera->SetProjectionMatrix(oblique);
    EXPECT_FALSE(camera->CalculateCanDoShadows());
    camera->ResetProjectionMatrix();
    EXPECT_TRUE(camera->CalculateCanDoShadows());
}

TEST_F(RenderLoopTest, RenderingPathAndHDRDecisions)
{
    Camera* camera = NewCamera();
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    services.renderTexturesEnabled = &DoubleEnabled;
    // Stand-ins: a path is only taken when its loop is there.
    services.renderDeferredLoop = [](RenderLoop&, dynamic_array<RenderQueueEntry>&, dynamic_array<RenderQueueEntry>&, RenderTexture**,
                                     RenderTexture**, bool*) {};
    services.renderPrePassLoop = services.renderDeferredLoop;
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    // The capability and the loop are both needed; the test takes each of them away in turn
    // further down.
    gGraphicsCaps.hasDeferredRenderLoop = true;
    gGraphicsCaps.hasPrePassRenderLoop = true;
    struct Case
    {
        int requested;
        bool orthographic;
        // Paths 2 and 3 need a perspective camera and fall back to 1 on an orthographic one; path
        // 0 stays as asked.
        int expected;
    } cases[] = {{3, false, 3}, {3, true, 1}, {2, false, 2}, {2, true, 1}, {0, true, 0}, {1, false, 1}};
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.requested);
        camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(camera->CalculateRenderingPath(), c.expected) << c.requested << " " << c.orthographic;
    }
    camera->SetOrthographic(false);
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // The x entry of the third row, where the shadow test uses y: either one makes the near plane
    // oblique.
    oblique.Get(2, 0) = 0.1f;
    camera->SetProjectionMatrix(oblique);
    camera->SetRenderingPath(3);
    EXPECT_EQ(camera->CalculateRenderingPath(), 1) << "oblique near plane";
    camera->ResetProjectionMatrix();
    gGraphicsCaps.hasDeferredRenderLoop = false;
    EXPECT_EQ(camera->CalculateRenderingPath(), 1) << "no deferred support";
    // Put back, so that below only the missing loop can be the reason for the fallback.
    gGraphicsCaps.hasDeferredRenderLoop = true;

    // Without their loops both paths are forward, silently.
    services.renderDeferredLoop = nullptr;
    services.renderPrePassLoop = nullptr;
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    LogCapture log;
    // Each path comes up twice, so that neither a first nor a repeated fallback may log something.
    // Without its loop, a path also no longer asks for an intermediate render texture.
    for (int path : {3, 2, 3, 2})
    {
        camera->SetRenderingPath(path);
        EXPECT_EQ(camera->CalculateRenderingPath(), 1) << path << " without its loop";
        EXPECT_FALSE(camera->CalculateNeedsToRenderIntoRT()) << path << " without its loop";
    }
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(RenderLoopTest, NoScriptCallbacksAndTheRecursiveRenderError)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    MakeValid(results, 1);
    AddRenderer(results, "cube", {MakeMaterial(shader)}, Vector3f(0, 0, 5));
    const std::vector<std::string> callbacks = {"FireOn", "GUILayer"};

    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), kRenderFlagNoScriptCallbacks);
    EXPECT_TRUE(Filtered(callbacks).empty());
    EXPECT_EQ(Filtered({"Draw"}).size(), 1u) << "the frame is still drawn";

    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), 0);
    EXPECT_EQ(Filtered(callbacks), (std::vector<std::string>{"FireOnPreRender", "FireOnPostRender", "GUILayer"}));

    // A pre-render callback that renders the same camera again.
    static Camera* s_Camera;
    // The lambda below captures nothing, so it reaches the camera and the results through statics.
    static CullResults* s_Results;
    s_Camera = camera;
    s_Results = &results;
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    // Runs in the middle of the outer Render, when the camera is already marked as rendering. The
    // inner call logs the error and returns before it could call this hook again, so there is no
    // endless recursion.
    services.fireOnPreRender = [](Camera&) { s_Camera->Render(*s_Results, GetDefaultPassContext(), 0); };
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    LogCapture log;
    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), 0);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Attempting to render from a camera that is currently rendering. Create a copy of "
                                                        "the camera (Camera.CopyFrom) if you wish to do this."}));
    EXPECT_EQ(Filtered({"Draw"}).size(), 1u) << "only the outer render draws";
    EXPECT_FALSE(camera->IsCurrentlyRendering());

    // Results that are not valid draw nothing and call nothing.
    results.isValid = false;
    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), 0);
    EXPECT_TRUE(m_Device.Lines().empty());
}

TEST_F(RenderLoopTest, BatchRendererQueuesSameChannelDrawsAndFlushesOnAChange)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    for (const char* name : {"a", "b", "c"})
        AddRenderer(results, name, {MakeMaterial(shader)}, Vector3f(0, 0, 5), true);
    AddRenderer(results, "single", {MakeMaterial(shader)}, Vector3f(0, 0, 5), false);
    // The two bind different channels; draws can share a batch only when their channels match.
    ChannelAssigns position, normal;
    position.Bind(kShaderChannelVertex, 0);
    normal.Bind(kShaderChannelNormal, 1);
    BatchRenderer batch;
    batch.Start(m_Device);
    m_Device.ClearLog();
    // Start gives the batch its device and comes before the first Add. The first two draws agree
    // in channels and both allow batching, so they wait in the queue.
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &position);
    batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &position);
    EXPECT_EQ(batch.GetQueuedCount(), 2);
    EXPECT_TRUE(Filtered({"Draw"}).empty()) << "queued, not drawn";
    batch.Add(results.visibleRenderers[2].renderer, results.visibleRenderers[2], 0, &normal);   // other channels: flush first
    batch.Add(results.visibleRenderers[3].renderer, results.visibleRenderers[3], 2, &position); // no batching: flush, draw at once
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, nullptr);   // no channels: nothing
    batch.Flush();
    // A run of two goes out as one multi-draw. c has no partner with its channels and uses its own
    // Render, as does the renderer that refuses batching, with its subset 2.
    EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{"DrawMultiple count=2 apart", "Draw c sub=0", "Draw single sub=2"}));
    EXPECT_EQ(batch.GetQueuedCount(), 0);
}

// The queue entries' static batch indices reach the multi-draw: only a run
// whose every entry said 0 is drawn as free of static batches; an index the
// caller does not know counts as one.
TEST_F(RenderLoopTest, BatchRendererTellsTheMultiDrawWhetherARunMayHoldStaticBatches)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    for (const char* name : {"a", "b", "c"})
        AddRenderer(results, name, {MakeMaterial(shader)}, Vector3f(0, 0, 5), true);
    ChannelAssigns position;
    position.Bind(kShaderChannelVertex, 0);
    const struct
    {
        const char* what;
        std::vector<int> indices; // -1: not given
        bool mayHaveStaticBatches;
    } rows[] = {
        {"every entry outside a static batch", {0, 0, 0}, false},
        {"one entry in a static batch", {0, 4021, 0}, true},
        {"one entry of unknown batch", {0, 0, -1}, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        BatchRenderer batch;
        batch.Start(m_Device);
        // The multi-draw is made through the first renderer of the run, so that is the one that
        // records the flag.
        auto* first = static_cast<LoggingRenderer*>(results.visibleRenderers[0].renderer);
        // Starts out as the opposite of what the row expects, so a multi-draw that reported
        // nothing would fail.
        first->m_LastMayHaveStaticBatches = !row.mayHaveStaticBatches;
        m_Device.ClearLog();
        for (size_t i = 0; i < row.indices.size(); ++i)
        {
            const VisibleRenderer& visible = results.visibleRenderers[i];
            // A negative index stands for leaving the argument out, which is how a caller that
            // does not know the batch calls Add.
            if (row.indices[i] < 0)
                batch.Add(visible.renderer, visible, 0, &position);
            else
                batch.Add(visible.renderer, visible, 0, &position, row.indices[i]);
        }
        batch.Flush();
        // Static batch indices do not split a run: 0, 4021, 0 still goes out as one multi-draw of
        // three, only with the flag raised.
        EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{"DrawMultiple count=3 apart"}));
        EXPECT_EQ(first->m_LastMayHaveStaticBatches, row.mayHaveStaticBatches);
    }
    // What the last run said is not carried into the next one.
    BatchRenderer batch;
    batch.Start(m_Device);
    // Two draws in batch 7 raise the flag. After Flush, two draws with 0 must lower it again on
    // the same BatchRenderer.
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &position, 7);
    batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &position, 7);
    batch.Flush();
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &position, 0);
    batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &position, 0);
    batch.Flush();
    EXPECT_FALSE(static_cast<LoggingRenderer*>(results.visibleRenderers[0].renderer)->m_LastMayHaveStaticBatches);
}

// The queue entry takes the renderer's batching answer when it is made; the
// batch given that answer draws as the batch that asks the renderer itself,
// in random runs of batching and non-batching renderers, channels and types.
TEST_F(RenderLoopTest, BatchRendererGivenTheEntrysBatchingAnswerDrawsAsWhenItAsks)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    std::mt19937 random(1013u);
    // About two in three renderers allow batching and about one in four is a sprite, so runs break
    // for either reason.
    for (int i = 0; i < 16; ++i)
        AddRenderer(results, "r" + std::to_string(i), {MakeMaterial(shader)}, Vector3f(0, 0, 5), random() % 3 != 0,
                    random() % 4 == 0 ? kRendererSprite : kRendererMesh);

    Camera* camera = NewCamera();
    RenderLoop& loop = camera->GetRenderLoop();
    PrepareRenderLoop(loop, false);
    BuildRenderQueueEntries(loop, results);
    // All sixteen have to be in the opaque list, as the draws below pick their entries from it.
    ASSERT_EQ(loop.opaqueList.size(), results.visibleRenderers.size());
    for (const RenderQueueEntry& entry : loop.opaqueList)
        EXPECT_EQ(entry.allowsBatching, entry.visibleRenderer->renderer->AllowsBatching() ? 1 : 0);

    ChannelAssigns position, normal, colourOnly;
    position.Bind(kShaderChannelVertex, 0);
    normal.Bind(kShaderChannelVertex, 0);
    normal.Bind(kShaderChannelNormal, 1);
    colourOnly.Bind(kShaderChannelColor, 2);
    // position is listed twice, so about half the draws share it and longer runs come up; normal
    // adds a second channel to it, and colourOnly has no positions and cannot be batched.
    const ChannelAssigns* const bindings[] = {&position, &position, &normal, &colourOnly};
    for (int run = 0; run < 6; ++run)
    {
        SCOPED_TRACE(run);
        // The draws are chosen once and then replayed both ways; drawing random numbers inside
        // drawAll would give each way its own list.
        std::vector<std::pair<size_t, const ChannelAssigns*>> draws;
        for (int d = 0; d < 40; ++d)
            draws.emplace_back(random() % loop.opaqueList.size(), bindings[random() % 4]);
        const auto drawAll = [&](bool given) {
            BatchRenderer batch;
            batch.Start(m_Device);
            m_Device.ClearLog();
            for (const auto& [index, channels] : draws)
            {
                const RenderQueueEntry& entry = loop.opaqueList[index];
                const VisibleRenderer& visible = *entry.visibleRenderer;
                // -1 means the answer is not given, and the batch then asks the renderer.
                batch.Add(visible.renderer, visible, 0, channels, entry.staticBatchIndex, given ? entry.allowsBatching : -1);
            }
            batch.Flush();
            return m_Device.Lines();
        };
        const std::vector<std::string> asked = drawAll(false);
        EXPECT_EQ(drawAll(true), asked);
        EXPECT_FALSE(asked.empty());
    }
}

TEST_F(RenderLoopTest, BatchRendererDrawsBindingsWithoutPositionsAlone)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    for (const char* name : {"a", "b", "c", "d"})
        AddRenderer(results, name, {MakeMaterial(shader)}, Vector3f(0, 0, 5), true);
    ChannelAssigns position, colourOnly;
    position.Bind(kShaderChannelVertex, 0);
    colourOnly.Bind(kShaderChannelColor, 2);
    BatchRenderer batch;
    batch.Start(m_Device);
    m_Device.ClearLog();
    // Batchable renderers whose pass reads no positions cannot be merged: each is drawn at once.
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &colourOnly);
    batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &colourOnly);
    // Both allow batching and share their channels, so only the missing vertex channel can have
    // kept them out of the queue.
    EXPECT_EQ(batch.GetQueuedCount(), 0);
    batch.Add(results.visibleRenderers[2].renderer, results.visibleRenderers[2], 0, &position);
    batch.Add(results.visibleRenderers[3].renderer, results.visibleRenderers[3], 0, &position);
    batch.Flush();
    // The same batch goes back to queueing as soon as the channels include positions.
    EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{"Draw a sub=0", "Draw b sub=0", "DrawMultiple count=2 apart"}));
}

// Runs break on another renderer type; the multi-draw merges only when the
// batch and the build settings both allow it, and is used either way.
TEST_F(RenderLoopTest, BatchRendererRunsOfOneTypeReachTheMultiDrawToldWhetherToMerge)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    for (const char* name : {"a", "b"})
        AddRenderer(results, name, {MakeMaterial(shader)}, Vector3f(0, 0, 5), true);
    AddRenderer(results, "sprite", {MakeMaterial(shader)}, Vector3f(0, 0, 5), true, kRendererSprite);
    ChannelAssigns position;
    position.Bind(kShaderChannelVertex, 0);
    auto* settings = static_cast<BuildSettings*>(Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked));
    struct Case
    {
        bool hasSettings;
        bool settingAllows;
        bool batchAllows;
        const char* multiDraw;
    };
    // Merging needs all three: a settings object, its dynamic batching flag and the batch's own
    // permission. Missing settings count as no. The run is still sent as one multi-draw in each
    // row; just the last word changes.
    const Case cases[] = {
        {true, true, true, "DrawMultiple count=2 merged"},
        {true, true, false, "DrawMultiple count=2 apart"},
        {true, false, true, "DrawMultiple count=2 apart"},
        {false, true, true, "DrawMultiple count=2 apart"},
    };
    for (const Case& c : cases)
    {
        settings->m_Flags[BuildSettings::kEnableDynamicBatching] = c.settingAllows ? 1 : 0;
        // Null takes the settings away for the last row, which also leaves the context without
        // them after the loop.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, c.hasSettings ? settings : nullptr);
        BatchRenderer batch;
        EXPECT_TRUE(batch.IsBatchingAllowed()) << "allowed from the start";
        batch.SetBatchingAllowed(c.batchAllows);
        batch.Start(m_Device);
        m_Device.ClearLog();
        batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &position);
        batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &position);
        batch.Add(results.visibleRenderers[2].renderer, results.visibleRenderers[2], 1, &position); // another type: a,b go first
        // Checked before Flush: the sprite's Add alone has sent a and b. The log is not cleared
        // afterwards, so the next check sees both draws.
        EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{c.multiDraw})) << c.multiDraw;
        batch.Flush();
        EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{c.multiDraw, "Draw sprite sub=1"})) << "one left: its own Render";
    }
}

// The block goes to the device once, with the next draw, and is emptied:
// values set while draws are queued wait until those draws are out.
TEST_F(RenderLoopTest, BatchRendererSendsItsPropertyBlockOnceWithTheNextDraw)
{
    Shader* shader = MakeShader("Shader \"U\" { SubShader { " + Pass("p") + "} }");
    CullResults results;
    for (const char* name : {"a", "b", "c"})
        AddRenderer(results, name, {MakeMaterial(shader)}, Vector3f(0, 0, 5), true);
    AddRenderer(results, "single", {MakeMaterial(shader)}, Vector3f(0, 0, 5), false);
    ChannelAssigns position;
    position.Bind(kShaderChannelVertex, 0);
    m_Device.m_LogPropertyValues = true;
    const Corvex::FastPropertyName tint("_Tint");
    BatchRenderer batch;
    batch.Start(m_Device);
    m_Device.ClearLog();
    batch.GetProperties().AddPropertyVector(tint, Vector4f(1, 2, 3, 4));
    batch.Add(results.visibleRenderers[0].renderer, results.visibleRenderers[0], 0, &position);
    // The first Add has already taken the block over, although nothing is drawn yet. Its hash has
    // to go back to that of an empty block too.
    EXPECT_TRUE(batch.GetProperties().IsEmpty());
    EXPECT_EQ(batch.GetProperties().GetHash(), MaterialPropertyBlock::s_ZeroHash);
    batch.Add(results.visibleRenderers[1].renderer, results.visibleRenderers[1], 0, &position);
    batch.GetProperties().AddPropertyVector(tint, Vector4f(5, 6, 7, 8));
    // Same type and same channels as the queued two, but c cannot join them, because they were
    // queued with other values: a and b go out first, and then 5,6,7,8 is sent for c.
    batch.Add(results.visibleRenderers[2].renderer, results.visibleRenderers[2], 0, &position);
    batch.GetProperties().AddPropertyFloat(Corvex::FastPropertyName("_Level"), 9);
    // RenderSingle does not queue. It first lets c out with its own values, then sends _Level and
    // draws at once.
    batch.RenderSingle(results.visibleRenderers[3].renderer, results.visibleRenderers[3], 0, &position);
    // The block is empty by now, so the second draw has no SetShaderProperties line in front of
    // it.
    batch.RenderSingle(results.visibleRenderers[3].renderer, results.visibleRenderers[3], 1, &position);
    batch.Flush();
    EXPECT_EQ(
        Filtered({"Draw", "SetShaderProperties"}),
        (std::vector<std::string>{"SetShaderProperties _Tint=1,2,3,4", "DrawMultiple count=2 apart", "SetShaderProperties _Tint=5,6,7,8",
                                  "Draw c sub=0", "SetShaderProperties _Level=9", "Draw single sub=0", "Draw single sub=1"}));
}

TEST_F(RenderLoopTest, BatchRendererObjectSignAndScaleKeywords)
{
    // Goes to negative, back and to negative again, so neither sign can stick.
    for (const bool negative : {true, false, true})
    {
        BatchRenderer::SetObjectSign(m_Device, negative);
        EXPECT_EQ(RenderLoopBuiltinVector(m_Device, "velka_WorldTransformParams").w, negative ? -1.0f : 1.0f);
    }
    struct Case
    {
        float scale;
        bool negativeKeyword;
        bool positiveKeyword;
    };
    // Zero chooses neither keyword, and -0.0 counts as zero, since it compares equal to 0; going
    // by the sign bit would wrongly pick the negative one.
    const Case cases[] = {{-2.0f, true, false}, {3.0f, false, true}, {0.0f, false, false}, {-0.0f, false, false}};
    for (const Case& c : cases)
    {
        Corvex::ShaderPassContext context;
        // Both set and their neighbours too: only the two are chosen between.
        for (int k : {60, BatchRenderer::kNegativeScaleKeyword, BatchRenderer::kPositiveScaleKeyword, 63})
            context.keywords.Enable(k);
        // Setting the one keyword is not enough: with both on beforehand, the call also has to
        // switch the other off, and for zero both.
        BatchRenderer::SetObjectScale(context, c.scale);
        EXPECT_EQ(context.keywords.IsEnabled(BatchRenderer::kNegativeScaleKeyword), c.negativeKeyword) << c.scale;
        EXPECT_EQ(context.keywords.IsEnabled(BatchRenderer::kPositiveScaleKeyword), c.positiveKeyword) << c.scale;
        EXPECT_TRUE(context.keywords.IsEnabled(60) && context.keywords.IsEnabled(63)) << c.scale;
    }
}

TEST_F(RenderLoopTest, HDRNeedsItsFormatAndNoForwardAntiAliasing)
{
    Camera* camera = NewCamera();
    camera->SetHDR(true);
    camera->SetRenderingPath(1);
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    // Asked from the device, because the supported-format table is indexed by this number.
    const int hdrFormat = int(GetGfxDevice().GetDefaultHDRRTFormat());
    const char* const kForwardAA = "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
                                   "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
    const char* const kNoFormat =
        "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    struct Case
    {
        int antiAliasing;
        bool formatSupported;
        bool usingHDR;
        // Both reasons are reported when both apply, anti-aliasing before the format. The first
        // row has no obstacle and turns the keyword on, so the later ones also show that it is
        // turned off again.
        std::vector<std::string> warnings;
    } cases[] = {
        {0, true, true, {}},
        {4, true, false, {kForwardAA}},
        {0, false, false, {kNoFormat}},
        {4, false, false, {kForwardAA, kNoFormat}},
    };
    for (const Case& c : cases)
    {
        QualitySettingsTestAccess::Current(*quality).antiAliasing = c.antiAliasing;
        gGraphicsCaps.supportsRenderTextureFormat[hdrFormat] = c.formatSupported;
        EXPECT_EQ(camera->CalculateUsingHDR(), c.usingHDR) << c.antiAliasing << " " << c.formatSupported;
        const std::vector<const char*> warnings = camera->GetHDRWarnings();
        EXPECT_EQ(std::vector<std::string>(warnings.begin(), warnings.end()), c.warnings) << c.antiAliasing << " " << c.formatSupported;
        // SetupRender passes the decision on to shaders through a keyword, which has to follow the
        // result checked above.
        camera->SetupRender(GetDefaultPassContext(), 0);
        EXPECT_EQ(GetDefaultPassContext().keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex("VELKA_HDR_ON")), c.usingHDR);
    }
    // Taken out of the context before the object is destroyed, so the context never points at
    // freed settings.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    DestroySingleObject(quality);
}

TEST_F(RenderLoopTest, DeferredPathsWithoutTheirLoopDrawForwardSilently)
{
    Camera* camera = NewCamera();
    Shader* lit = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    CullResults results;
    // Path 3 asks for deferred, but no renderDeferredLoop is installed, so the ForwardBase pass is
    // drawn instead.
    MakeValid(results, 3);
    AddRenderer(results, "cube", {MakeMaterial(lit)}, Vector3f(0, 0, 5));
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Device.ClearLog();
        camera->Render(results, GetDefaultPassContext(), 0);
        EXPECT_EQ(Filtered({"Draw"}), (std::vector<std::string>{"Draw cube sub=0"})) << frame;
    }
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(RenderLoopTest, QueueRenderersRunOnceEachAsTheirQueuesPass)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    // The range is inclusive at both ends. Static storage for the list lets the lambda stay free
    // of captures.
    services.callQueueRenderers = [](int from, int to, CullResults&, Corvex::ShaderPassContext&) {
        s_Calls.push_back(std::to_string(from) + ".." + std::to_string(to));
        Log("Queue " + std::to_string(from) + ".." + std::to_string(to));
    };
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    Camera* camera = NewCamera();
    Shader* lit = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    CullResults results;
    MakeValid(results, 1);
    // Three queues split the frame: each draw is preceded by the range that ends at its queue, and
    // the next range starts one higher, 0..2000 and then 2001..2450. No queue up to 4999 is called
    // twice or left out.
    AddRenderer(results, "geometry", {MakeMaterial(lit, 2000)}, Vector3f(0, 0, 5));
    AddRenderer(results, "alpha test", {MakeMaterial(lit, 2450)}, Vector3f(0, 0, 6));
    AddRenderer(results, "overlay", {MakeMaterial(lit, 4000)}, Vector3f(0, 0, 7));
    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), 0);
    // The opaque pass ends with the queue renderers up to 2500; the
    // transparent one starts after it.
    EXPECT_EQ(Filtered({"Queue", "Draw"}),
              (std::vector<std::string>{"Queue 0..2000", "Draw geometry sub=0", "Queue 2001..2450", "Draw alpha test sub=0",
                                        "Queue 2451..2500", "Queue 2501..4000", "Draw overlay sub=0", "Queue 4001..4999"}));
}

TEST_F(RenderLoopTest, PlayerServicesCallTheRenderManagersQueueRenderersAtTheirQueues)
{
    struct Recorder : Renderable
    {
        std::string name;
        void RenderRenderable(const CullResults&) override { Log("Renderable " + name); }
    };
    // Puts the player's services over the fixture's hooks; UninstallHookRows at the end takes them
    // out, and the last check sees a null entry.
    InstallHookRows(RenderLoopPlayerServiceRows());
    Recorder geometry, overlay;
    geometry.name = "2000";
    overlay.name = "3000";
    // The render manager is given the address of a local, so both renderables must be removed
    // before the test returns.
    GetRenderManager().AddRenderable(2000, &geometry);
    GetRenderManager().AddRenderable(3000, &overlay);
    Camera* camera = NewCamera();
    Shader* lit = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    CullResults results;
    MakeValid(results, 1);
    AddRenderer(results, "opaque", {MakeMaterial(lit, 2000)}, Vector3f(0, 0, 5));
    AddRenderer(results, "transparent", {MakeMaterial(lit, 3000)}, Vector3f(0, 0, 6));
    m_Device.ClearLog();
    camera->Render(results, GetDefaultPassContext(), 0);
    // Each renderable once, as its queue passes: before the draws at that queue.
    EXPECT_EQ(Filtered({"Renderable", "Draw"}),
              (std::vector<std::string>{"Renderable 2000", "Draw opaque sub=0", "Renderable 3000", "Draw transparent sub=0"}));
    GetRenderManager().RemoveRenderable(&geometry);
    GetRenderManager().RemoveRenderable(&overlay);
    UninstallHookRows(RenderLoopPlayerServiceRows());
    EXPECT_EQ(GetCameraHooks().renderLoop.callQueueRenderers, nullptr);
}

// Each buffer below holds one plugin event that calls this function with its event number, which
// puts the buffer's replay into the same log as the draws.
void LogBufferEvent(int event) { Log("Buffer " + std::to_string(event)); }
Velka::Material* g_SkyboxMaterial = nullptr;
Velka::Material* DoubleSkyboxMaterial(Camera&) { return g_SkyboxMaterial; }

TEST_F(RenderLoopTest, PlayerServicesReplayTheCamerasCommandBuffersAtItsEvents)
{
    // The player's command-buffer entries over the fixture's doubles: the
    // depth texture's pool and targets are doubles, and the skybox has a
    // material but nothing that draws it.
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    // The fixture's group was copied before this line. Installing replaces hooks, two of the
    // player's entries are then picked out, and the mixed group goes in further down. Copying
    // after the install would lose doubles.
    InstallHookRows(RenderLoopPlayerServiceRows());
    services.executeCommandBuffers = GetCameraHooks().renderLoop.executeCommandBuffers;
    services.finishCommandBuffers = GetCameraHooks().renderLoop.finishCommandBuffers;
    // Makes sure the install really replaced the fixture's event double; otherwise the test would
    // go on with that double.
    ASSERT_NE(services.executeCommandBuffers, &DoubleEvent);
    ASSERT_NE(services.finishCommandBuffers, nullptr);
    services.getTempBuffer = &DoubleGetTemp;
    services.releaseTempBuffer = &DoubleRelease;
    services.setActiveRenderTexture = &DoubleSetActive;
    services.renderTexturesEnabled = &DoubleEnabled;
    services.getSkyboxMaterial = &DoubleSkyboxMaterial;
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    g_NextTexture = g_Released = 0;

    Camera* camera = NewCamera();
    camera->SetClearFlags(Camera::kSkybox);
    camera->SetDepthTextureMode(1);
    Shader* lit = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) +
                             Pass("caster", LightMode("ShadowCaster")) + "} }");
    g_SkyboxMaterial = MakeMaterial(lit);
    CullResults results;
    MakeValid(results, 1);
    AddRenderer(results, "cube", {MakeMaterial(lit)}, Vector3f(0, 0, 5));
    AddRenderer(results, "glass", {MakeMaterial(lit, 3000)}, Vector3f(0, 0, 2));

    // One buffer per event that names its event; event 16's twice.
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event = 0; event < kRenderCameraEventCount; ++event)
    {
        // A new buffer has one reference, held by the test as a script would hold it.
        // AddCommandBuffer takes another for each entry.
        auto* buffer = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        buffer->AddIssuePluginEvent(&LogBufferEvent, event);
        camera->AddCommandBuffer(event, buffer);
        buffers.push_back(buffer);
    }
    // The same buffer twice at one event counts as two entries, so it runs twice and has two
    // references from the camera.
    camera->AddCommandBuffer(16, buffers[16]);
    EXPECT_EQ(camera->GetCommandBufferCount(), kRenderCameraEventCount + 1);
    m_Device.ClearLog();

    GetRenderManager().SetCurrentCamera(camera);
    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    // The depth texture's pair, forward opaque, the skybox's pair before the
    // opaque image effects, forward transparent, the final image effects,
    // after everything; the deferred-only and depth-normals events stay silent.
    const std::vector<std::string> expected = {
        "Buffer 0",         "Draw cube sub=0", "Buffer 1",  "Buffer 10", "Draw cube sub=0", "Buffer 11",
        "Buffer 14",        "Buffer 15",       "Buffer 12", "Buffer 13", "Buffer 16",       "Buffer 16",
        "Draw glass sub=0", "Buffer 17",       "Buffer 18", "Buffer 19", "Buffer 20",
    };
    // The numbers are not in time order: 14 and 15 run before 12 and 13. Events 2 to 9 have
    // buffers as well but never come up on the forward path.
    EXPECT_EQ(Filtered({"Buffer", "Draw"}), expected);

    // The script's references go; the camera's entries keep the buffers
    // until they are removed, and one remove takes both of event 16's.
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    // It had three: the test's and one for each of its two entries.
    EXPECT_EQ(buffers[16]->GetRefCount(), 2);
    camera->RemoveCommandBuffer(16, buffers[16]);
    EXPECT_EQ(camera->GetCommandBuffers(16).size(), 0u);
    EXPECT_EQ(camera->GetCommandBufferCount(), kRenderCameraEventCount - 1);
    camera->RemoveCommandBuffers(20);
    EXPECT_EQ(camera->GetCommandBufferCount(), kRenderCameraEventCount - 2);
    camera->RemoveAllCommandBuffers();
    EXPECT_EQ(camera->GetCommandBufferCount(), 0);
    // The material belongs to this test, so the global must not carry it into another one.
    g_SkyboxMaterial = nullptr;
}
} // namespace
} // namespace rendertest
