/*
 * Runs the deferred shading loop and the light pre-pass loop against a logging device and compares
 * the recorded calls, the objects handed back and the textures left in the loop's built-in slots.
 * The fixture builds the settings, shaders, camera, target and loop once per test. A test fills a
 * CullResults, may call UseHDR first, and then calls Run, which queues the entries and starts the
 * loop of the given path: 3 for deferred, any other value for pre-pass. Calls, SlotName and
 * Leftovers read what the last Run left behind, so they come after it and before
 * ReleaseBuiltinTextures. Some tests skip Run and call single steps, such as the geometry or
 * reflections pass, directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"

namespace rendertest
{

// A logging renderer on a layer, with a distance-sort priority.
class LayeredRenderer : public LoggingRenderer
{
public:
    LayeredRenderer(std::string name, std::vector<Velka::Material*> materials, int layer, uint16_t priority)
        : LoggingRenderer(std::move(name), std::move(materials)), m_Layer(layer), m_Priority(priority)
    {
    }
    int GetLayer() const override { return m_Layer; }
    uint16_t GetDistanceSortPriority() const override { return m_Priority; }
    // Writes the inherited flag, so a test can still change an object after AddLayered has put it
    // in the results.
    void SetReceives(bool receives) { m_ReceiveShadows = receives; }

private:
    int m_Layer;
    // Breaks ties only: with equal material and distance the larger value draws first, so 3 comes
    // before 1.
    uint16_t m_Priority;
};

// Holds the state the tests share. SetUp creates everything through global services (hooks, caps,
// the manager slot), so TearDown has to put these back or the next test would start from changed
// globals.
class DeferredLoopTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // The class IDs must be registered before Object::Produce is asked for them further down.
        // GraphicsSettings goes through its own callback because it is registered by a static
        // member function rather than a RegisterClass_ function.
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_RenderTexture, &RegisterClass_Mesh, [] {
                                   RegisterInitializeClassCallback(CLASS_ID(GraphicsSettings), &GraphicsSettings::RegisterClass, nullptr,
                                                                   nullptr, nullptr);
                               }});
        // The whole hook table is saved and only one entry of a copy is replaced, so the other
        // texture hooks keep working and TearDown can restore the table in one call.
        m_SavedTextureHooks = GetTexturesHooks();
        TexturesHooks textures = m_SavedTextureHooks;
        // A fixed 100 x 100 rectangle matches the size of the camera target. The expected lines
        // rely on it, since Calls shortens only depth surfaces of exactly that size.
        textures.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, 100, 100);
            return true;
        };
        SetTexturesHooks(textures);
        CreateRenderBufferManager();
        // The caps are a global that the loops consult, so the features and formats needed here
        // are switched on explicitly instead of depending on the device's defaults.
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.hasDeferredRenderLoop = true;
        gGraphicsCaps.hasPrePassRenderLoop = true;
        for (int format : {kRTFmtARGB32, kRTFmtDepth, kRTFmtARGBHalf, kRTFmtARGB2101010})
            gGraphicsCaps.supportsRenderTextureFormat[format] = true;
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationLocked));
        // The settings object is reached through this manager slot, and TearDown clears the same
        // slot so that it does not keep pointing at this test's object.
        SetManagerPtrInContext(6, m_Settings);
        // Pass order matters: the lights' pass comes first and the copy to the camera target
        // second. The loop refuses a shading shader with fewer than two passes. The pass names are
        // what later appear in the log as "Pass final" and so on.
        m_Settings->GetDeferred().m_Shader =
            MakeShader("Shader \"Hidden/Internal-DeferredShading\" { SubShader { " + Pass("light") + Pass("final") + "} }");
        // The first pass draws the sky and the probes into the reflections texture, the second
        // adds that texture to the light buffer.
        m_Settings->GetDeferredReflections().m_Shader =
            MakeShader("Shader \"Hidden/Internal-DeferredReflections\" { SubShader { " + Pass("probe") + Pass("combine") + "} }");
        m_Settings->GetLegacyDeferred().m_Shader =
            MakeShader("Shader \"Hidden/Internal-PrePassLighting\" { SubShader { " + Pass("ldr") + Pass("hdr") + "} }");
        // The LightMode tags decide which loop can draw an object. This shader is drawn by the
        // deferred loop; the next one has a base and a final pass, so the pre-pass loop draws its
        // objects twice; the forward one has neither tag and its objects come back as leftovers.
        m_Deferred = MakeShader("Shader \"D\" { SubShader { " + Pass("gbuffer", LightMode("Deferred")) + "} }");
        m_PrePass = MakeShader("Shader \"P\" { SubShader { " + Pass("base", LightMode("PrePassBase")) +
                               Pass("final", LightMode("PrePassFinal")) + "} }");
        m_Forward = MakeShader("Shader \"F\" { SubShader { " + Pass("fwd", LightMode("ForwardBase")) + "} }");
        m_Camera = NewCamera();
        m_Target = MakeRenderTexture("Camera Target");
        // The target is set before the loop is created from the camera, and it is the texture that
        // Calls reports as "target".
        m_Camera->SetCurrentTargetTexture(m_Target);
        m_Loop = CreateRenderLoop(*m_Camera);
    }
    void TearDown() override
    {
        // The loop is deleted first, while the buffer manager, the texture hooks and the settings
        // slot are still in place. The base tear-down runs last, mirroring its place at the start
        // of SetUp.
        DeleteRenderLoop(m_Loop);
        ResetDeferredRenderLoops();
        ResetPrePassRenderLoop();
        SetManagerPtrInContext(6, nullptr);
        DestroyRenderBufferManager();
        SetTexturesHooks(m_SavedTextureHooks);
        RenderTexture::ClearActiveTable();
        RenderLoopTest::TearDown();
    }
    // Makes a 100 x 100 texture. Name and size are set between Reset, which would overwrite them,
    // and AwakeFromLoad, so that the texture wakes with its final values.
    static RenderTexture* MakeRenderTexture(const char* name)
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        rt->Reset();
        rt->SetName(name);
        rt->SetWidth(100);
        rt->SetHeight(100);
        rt->AwakeFromLoad(kDefaultAwakeFromLoad);
        return rt;
    }
    // Adds a one-material object with a box reaching 0.5 to each side of its centre, so a centre
    // at z 4 covers 3.5 to 4.5. The returned pointer lets a test adjust the object before the run.
    LayeredRenderer* AddLayered(CullResults& results, const std::string& name, Velka::Material* material, const Vector3f& center,
                                int layer = 0, uint16_t priority = 0)
    {
        // m_Renderers owns the object, while the results hold only a raw pointer to it. The object
        // therefore outlives any CullResults that a test declares locally.
        m_Renderers.push_back(std::make_unique<LayeredRenderer>(name, std::vector<Velka::Material*>{material}, layer, priority));
        VisibleRenderer v;
        v.renderer = m_Renderers.back().get();
        v.transformInfo.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldMatrix.SetTranslate(center);
        results.visibleRenderers.push_back(v);
        // The cast is valid because the last element is the LayeredRenderer pushed a few lines
        // above.
        return static_cast<LayeredRenderer*>(m_Renderers.back().get());
    }
    // The camera's HDR decision as its render makes it, on the path.
    void UseHDR(bool hdr, int path)
    {
        // Starts from the current group, so hooks that a test or the base fixture has already set
        // survive. A test that wants its own hooks in this group must set them after this call, as
        // the final copy test does.
        CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
        services.renderDeferredLoop = &DoDeferredShadingRenderLoop;
        services.renderPrePassLoop = &DoPrePassRenderLoop;
        services.renderTexturesEnabled = [] { return true; };
        SetCameraHookGroup(&CameraHooks::renderLoop, services);
        gGraphicsCaps.hasMixedBitDepthMRT = true;
        m_Camera->SetRenderingPath(path);
        m_Camera->SetHDR(hdr);
        // SetupRender is what decides on HDR; the setters above only state the wish. The check
        // below guards that decision, but a failed ASSERT leaves only this helper and the calling
        // test goes on.
        m_Camera->SetupRender(GetDefaultPassContext(), 0);
        ASSERT_EQ(m_Camera->GetUsingHDR(), hdr);
        // Set again after SetupRender, so that the loop draws into the texture that Calls knows as
        // "target" whatever the set-up selected.
        m_Camera->SetCurrentTargetTexture(m_Target);
    }
    // Runs the loop of the path on the results' opaque entries.
    void Run(CullResults& results, int path)
    {
        // The loop keeps pointers to the results and their shadow context after this function
        // returns. The results must stay alive while the leftovers are read, because the entries
        // point into them.
        m_Results = &results;
        m_Loop->cullResults = &results;
        m_Loop->shadowCullData = results.shadowCullContext;
        // Prepares the loop for its camera before the entries are built, since the queue is filled
        // through the prepared loop.
        PrepareRenderLoop(*m_Loop, false);
        BuildRenderQueueEntries(*m_Loop, results);
        // Emptied here so that Leftovers reports this run alone, even when a test runs the loop
        // several times.
        m_Leftovers.resize_uninitialized(0);
        // Cleared only after the preparation, so the log starts with the first call made by the
        // loop itself.
        m_Device.ClearLog();
        m_Made.clear();
        (path == 3 ? DoDeferredShadingRenderLoop : DoPrePassRenderLoop)(*m_Loop, m_Loop->opaqueList, m_Leftovers, &m_DepthOut,
                                                                        &m_DepthNormalsOut, &m_DepthReady);
        for (int slot = 0; slot < kBuiltinRenderTextureTypeCount; ++slot)
            if (RenderTexture* t = GetBuiltinTexture(*m_Loop, slot))
            {
                // Slots 10 to 13 are the G-buffer textures and get short names for the expected
                // lines: slot 12 becomes "GBuffer2". Renaming after the run is early enough,
                // because the log identifies surfaces by texture ID and Calls translates them
                // later.
                if (slot >= 10 && slot <= 13)
                    t->SetName(("GBuffer" + std::to_string(slot - 10)).c_str());
                m_Made.push_back(t);
            }
    }
    // Lists the handed-back objects in the order the loop left them, which makes the order itself
    // testable. The cast needs every object in the results to derive from LoggingRenderer.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const RenderQueueEntry& e : m_Leftovers)
            names.push_back(static_cast<const LoggingRenderer*>(e.visibleRenderer->renderer)->m_Name);
        return names;
    }
    // The names of the loop's built-in slots.
    std::string SlotName(int slot) const
    {
        // An empty slot reads "-", so a test can state that a texture was not made without
        // handling null.
        RenderTexture* t = GetBuiltinTexture(*m_Loop, slot);
        return t != nullptr ? std::string(t->GetName()) : std::string("-");
    }
    // The filtered lines with each known texture's colour surface written
    // as its name: the camera target, then the loop's slots.
    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const
    {
        // Pairs the device's text for a surface with a readable name. A 100 x 100 target with
        // texture ID 12 is logged as "color-tex12-100x100" and becomes "target". The IDs depend on
        // creation order, so the expected lists could not contain them.
        std::vector<std::pair<std::string, std::string>> names;
        const auto add = [&](RenderTexture* t, const std::string& name) {
            if (t != nullptr)
                names.push_back({"color-tex" + std::to_string(t->GetTextureID()) + "-" + std::to_string(t->GetWidth()) + "x" +
                                     std::to_string(t->GetHeight()),
                                 name});
        };
        // The target comes first: if a slot holds the same texture, its text has already been
        // replaced and the slot's name finds nothing to match.
        add(m_Target, "target");
        for (RenderTexture* t : m_Made)
            add(t, t->GetName());
        std::vector<std::string> out = Filtered(prefixes);
        for (std::string& line : out)
        {
            for (const auto& [surface, name] : names)
                if (const size_t at = line.find(surface); at != std::string::npos)
                    line.replace(at, surface.size(), name);
            // Everything after the word is dropped, so the expected lists state that geometry was
            // submitted directly but not its arguments.
            if (line.rfind("DrawBuffers", 0) == 0)
                line = "DrawBuffers";
            // Depth surfaces all read "depth-tex0": only their presence counts.
            if (const size_t at = line.find(" depth-tex0-100x100"); at != std::string::npos)
                line.replace(at, 19, " depth");
        }
        // The shortened depth text is 19 characters long and includes the 100 x 100 size. A depth
        // surface of another size stays spelled out, as in the expected "depth-tex0-16x16" of the
        // fake light buffer.
        return out;
    }

    TexturesHooks m_SavedTextureHooks;
    GraphicsSettings* m_Settings = nullptr;
    Shader* m_Deferred = nullptr;
    Shader* m_PrePass = nullptr;
    Shader* m_Forward = nullptr;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    RenderLoop* m_Loop = nullptr;
    CullResults* m_Results = nullptr;
    // Holds entries that point into the results of the last run, not copies of the objects.
    dynamic_array<RenderQueueEntry> m_Leftovers{kMemTempAlloc};
    // This pointer and the two members after it are outputs that the loop writes through the
    // addresses Run passes. Run does not clear them itself. When the loop gives up early, the
    // depth texture is expected to be null.
    RenderTexture* m_DepthOut = nullptr;
    RenderTexture* m_DepthNormalsOut = nullptr;
    bool m_DepthReady = false;
    // The textures found in the slots after the last run, in slot order. The pointers are
    // borrowed, so Calls has to be used before the slots are released.
    std::vector<RenderTexture*> m_Made;
};


// These are prefixes. "SetShaders" selects the lines that read "Pass <name>" in the expected
// lists. "Draw" also lets "DrawBuffers" through, while "Draw " with a space, used elsewhere, keeps
// only the draws of objects.
const std::vector<std::string> kTargetsEventsPasses = {"SetRenderTargets", "Clear", "Event", "SetShaders", "Draw", "SetStencilState"};
// What the geometry pass draws, with its stencil references.
const std::vector<std::string> kGeometryCalls = {"SetShaders", "Draw ", "SetStencilState", "Event 4", "Event 5"};

// With nothing to draw, the G-buffer must still be cleared, since the reflections and the final
// pass run regardless and would otherwise read old contents.
TEST_F(DeferredLoopTest, AnEmptyListStillClearsTheGBufferAndRunsEveryPass)
{
    CullResults results;
    MakeValid(results, 3);
    Run(results, 3);
    // The exact sequence without HDR. Lighting gathers in GBuffer3, a temporary texture: the
    // reflections are drawn into their own texture, "combine" brings them into GBuffer3, and
    // "final" brings the result to the camera target, which is cleared just before.
    EXPECT_EQ(Calls(kTargetsEventsPasses), (std::vector<std::string>{
                                               "SetRenderTargets GBuffer0 depth count=4 mip=0 face=-1",
                                               "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0",
                                               "Event 4",
                                               "Event 5",
                                               "SetRenderTargets Deferred Reflections depth count=1 mip=0 face=-1",
                                               "Clear flags=1 color=(0,0,0,0) depth=1 stencil=0",
                                               "Event 21",
                                               "SetStencilState #0 ref=0",
                                               "Pass probe", // the sky, as a quad
                                               "DrawBuffers",
                                               "Event 22",
                                               "SetRenderTargets GBuffer3 depth count=1 mip=0 face=-1",
                                               "Pass combine",
                                               "DrawBuffers",
                                               "Event 6",
                                               "Event 7",
                                               "SetRenderTargets target depth count=1 mip=0 face=-1",
                                               "Clear flags=1 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
                                               "Event 8",
                                               "SetRenderTargets target depth count=1 mip=0 face=-1",
                                               "Pass final",
                                               "DrawBuffers",
                                               "Event 9",
                                               "SetRenderTargets target depth count=1 mip=0 face=-1",
                                           }));
    EXPECT_TRUE(m_Leftovers.empty());
    // The renderer resolves depth: "Deferred Depth" stands for the depth texture.
    EXPECT_EQ(SlotName(5), "Deferred Depth");
    // The depth output is the same texture as the slot's, not a second one.
    EXPECT_EQ(m_DepthOut, GetBuiltinTexture(*m_Loop, 5));
    EXPECT_TRUE(m_DepthReady);
    EXPECT_EQ(SlotName(14), "Deferred Reflections");
    EXPECT_FALSE(gPassStencilAllowed == false) << "pass stencil back on after the loop";
}

// Checks two decisions: how much of the G-buffer is cleared, and whether a separate light buffer
// exists. Only the calls up to the end of the geometry pass and those from Event 8 on are
// compared, because the middle is covered by the test above.
TEST_F(DeferredLoopTest, GBufferClearFollowsTheCameraAndHDRSkipsTheFinalPass)
{
    struct Case
    {
        const char* what;
        // The camera's own setting, which is not the number in the logged clear. The value 4
        // clears nothing, so the G-buffer clear is limited to colour (flags=1) and existing depth
        // survives; the value 2 leads to the full clear (flags=7).
        unsigned clearFlags;
        bool hdr;
        // In the HDR case the target serves as the fourth G-buffer texture. It is cleared to the
        // camera's colour first, then three textures are cleared without it, and only then are all
        // four bound. Clearing all four together would wipe the camera's colour.
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing cleared keeps depth",
         4,
         false,
         {"SetRenderTargets GBuffer0 depth count=4 mip=0 face=-1", "Clear flags=1 color=(0,0,0,0) depth=1 stencil=0", "Event 4",
          "Event 5"}},
        {"HDR: the camera target is light buffer and cleared by the camera alone",
         2,
         true,
         {"SetRenderTargets target depth count=1 mip=0 face=-1", "Clear flags=1 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
          "SetRenderTargets GBuffer0 depth count=3 mip=0 face=-1", "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0",
          "SetRenderTargets GBuffer0 depth count=4 mip=0 face=-1", "Event 4", "Event 5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flags are set before UseHDR, whose SetupRender then sees them.
        m_Camera->SetClearFlags(c.clearFlags);
        UseHDR(c.hdr, 3);
        CullResults results;
        MakeValid(results, 3);
        Run(results, 3);
        std::vector<std::string> calls = Calls({"SetRenderTargets", "Clear", "Event"});
        // Event 5 closes the geometry pass. It is included in the compared range, hence the end at
        // last + 1.
        const auto last = std::find(calls.begin(), calls.end(), "Event 5");
        ASSERT_NE(last, calls.end());
        EXPECT_EQ(std::vector<std::string>(calls.begin(), last + 1), c.expected);
        const std::vector<std::string> tail = Calls({"Event", "SetShaders"});
        const auto eight = std::find(tail.begin(), tail.end(), "Event 8");
        ASSERT_NE(eight, tail.end());
        if (c.hdr)
        {
            // With HDR the light already lies in the camera target, so nothing is drawn between
            // the two events. Without HDR the "final" pass has to copy it there.
            EXPECT_EQ(std::vector<std::string>(eight, tail.end()), (std::vector<std::string>{"Event 8", "Event 9"}));
            EXPECT_EQ(GetBuiltinTexture(*m_Loop, 13), nullptr) << "no temporary light buffer";
        }
        else
            EXPECT_EQ(std::vector<std::string>(eight, tail.end()), (std::vector<std::string>{"Event 8", "Pass final", "Event 9"}));
        // The same loop is used for the next case, so its slots are emptied to keep textures of
        // one HDR setting out of the other.
        ReleaseBuiltinTextures(*m_Loop);
    }
}

// The first part runs the whole loop, the second calls the geometry pass alone, because the
// receiver bounds and the flag are fields of the pass that a full run does not expose.
TEST_F(DeferredLoopTest, ForwardOnlyObjectsComeBackSortedAndOnlyReceiversWithinTheShadowDistanceCount)
{
    Velka::Material* forward = MakeMaterial(m_Forward);
    CullResults results;
    MakeValid(results, 3);
    // The objects are added out of distance order, far (z 8) before near (z 2), so the expected
    // order can only come from sorting.
    AddRenderer(results, "far", {forward}, Vector3f(0, 0, 8));
    AddRenderer(results, "lit", {MakeMaterial(m_Deferred)}, Vector3f(0, 0, 4));
    AddRenderer(results, "near", {forward}, Vector3f(0, 0, 2));
    Run(results, 3);
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"near", "far"})) << "nearer first, as the loop sorted them";
    EXPECT_EQ(Calls({"Draw "}), std::vector<std::string>{"Draw lit sub=0"});

    // The geometry pass alone: receivers inside the shadow distance grow the
    // bounds and set the flag; one wholly beyond it does neither.
    ShadowCullContext shadow;
    // The camera stands at z -10. An object at z 5 is about 15 away and inside this distance; one
    // at z 40 is about 50 away and its whole box lies beyond.
    shadow.shadowDistance = 20.0f;
    struct Case
    {
        const char* what;
        float z;
        bool receives;
        bool flag;
    } cases[] = {{"forward receiver", 5, true, true}, {"beyond the distance", 40, true, false}, {"no receiver", 5, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CullResults one;
        MakeValid(one, 3);
        AddLayered(one, "f", forward, Vector3f(0, 0, c.z))->SetReceives(c.receives);
        m_Loop->cullResults = &one;
        PrepareRenderLoop(*m_Loop, false);
        BuildRenderQueueEntries(*m_Loop, one);
        // Attached after the queue is built, so only the geometry pass sees this shadow distance.
        m_Loop->shadowCullData = &shadow;
        dynamic_array<RenderQueueEntry> leftovers(kMemTempAlloc);
        // The pass takes its input and the list for forward objects as fields, and writes the flag
        // and the bounds back into the same struct.
        DeferredGeometryPass pass;
        pass.loop = m_Loop;
        pass.entries = &m_Loop->opaqueList;
        pass.forward = &leftovers;
        DrawDeferredGeometry(pass);
        // The context is a local of this test while the loop lives until TearDown, so the pointer
        // is taken back as soon as the pass is done.
        m_Loop->shadowCullData = nullptr;
        // The object is handed back in each case. Receiving shadows or lying within the distance
        // affects only the bounds and the flag.
        EXPECT_EQ(leftovers.size(), 1u);
        EXPECT_EQ(pass.forwardReceivers, c.flag);
        // A default-constructed MinMaxAABB stands for empty bounds, so comparing with it shows
        // whether anything was added.
        EXPECT_EQ(!(pass.receiverBounds == MinMaxAABB()), c.flag);
        if (c.flag)
        {
            // For z 5 the bounds are exactly the object's box, 4.5 to 5.5 in z. Widening then
            // moves the far side to 5.51.
            EXPECT_EQ(pass.receiverBounds.GetMin(), Vector3f(-0.5f, -0.5f, c.z - 0.5f));
            EXPECT_EQ(pass.receiverBounds.GetMax(), Vector3f(0.5f, 0.5f, c.z + 0.5f));
        }
        // Empty bounds stay empty; others grow by 0.01.
        const MinMaxAABB widened = WidenDeferredReceiverBounds(pass.receiverBounds);
        if (c.flag)
            EXPECT_FLOAT_EQ(widened.GetMax().z, c.z + 0.51f);
        else
            EXPECT_TRUE(widened == MinMaxAABB());
    }
}

// The first part checks the arithmetic of the reference value alone, the second that the loop
// feeds it the right inputs and sorts the draws to match.
TEST_F(DeferredLoopTest, StencilReferencesFollowLightmapsShadowDistanceAndExcludedLayers)
{
    struct Row
    {
        // Two 16-bit indices packed into one value. The low half decides here: 0xFFFF and 0xFFFE
        // both count as not lightmapped, while 3 does not.
        uint32_t lightmaps;
        bool probeLit, beyond;
        // The reference is a sum: 128 for each object, 64 if it is neither lightmapped nor
        // probe-lit, 32 if beyond the shadow distance, and 1 shifted by layerBit. So 192 + 32
        // gives 224, bit 3 on a distant lightmapped object gives 128 + 32 + 8 = 168, and bit 0
        // gives 192 + 1 = 193. A layerBit of -1 adds nothing.
        int layerBit, expected;
    } rows[] = {
        {0xFFFFFFFFu, false, false, -1, 192}, {0xFFFFFFFEu, false, false, -1, 192}, {0xFFFF0003u, false, false, -1, 128},
        {0xFFFFFFFFu, true, false, -1, 128},  {0xFFFFFFFFu, false, true, -1, 224},  {0x00000000u, false, true, 3, 128 + 32 + 8},
        {0xFFFFFFFFu, false, false, 0, 193},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CalculateDeferredStencilBase(r.lightmaps, r.probeLit, r.beyond, r.layerBit), r.expected) << std::hex << r.lightmaps;

    // In the loop: the layer a light excludes gets bit 3, a lightmapped object
    // 128, one beyond the shadow distance 32 more; the write mask is 0xEF.
    CameraHooks hooks = GetCameraHooks();
    // All layers except layer 5 are lit by every light. The object on layer 5 therefore needs a
    // mark of its own, and 192 + 8 gives the 200 expected below.
    hooks.deferredLights.getCombinedLightCullingMask = [] { return ~(1u << 5); };
    SetCameraHooks(hooks);
    ShadowCullContext shadow;
    shadow.shadowDistance = 20.0f;
    Velka::Material* a = MakeMaterial(m_Deferred);
    Velka::Material* b = MakeMaterial(m_Deferred);
    CullResults results;
    MakeValid(results, 3);
    AddLayered(results, "plain", a, Vector3f(0, 0, 2));
    AddLayered(results, "excluded", a, Vector3f(0, 0, 3), 5);
    LayeredRenderer* baked = AddLayered(results, "baked", b, Vector3f(0, 0, 4));
    LightmapIndices indices;
    // Only the first index is set; 0xFFFF leaves the second one unused. That is enough to drop the
    // 64 and give 128.
    indices.Set(2, 0xFFFF);
    baked->SetLightmapIndices(indices);
    // Far outside the shadow distance of 20, so its reference is 192 + 32 = 224.
    AddLayered(results, "distant", a, Vector3f(0, 0, 60));
    // Run copies this pointer into the loop, so the context is attached to the results and not to
    // the loop.
    results.shadowCullContext = &shadow;
    Run(results, 3);
    // The lightmapped entry sorts first (lower lightmap indices).
    const std::vector<std::string> calls = Calls({"SetStencilState", "Draw "});
    const auto first = std::find(calls.begin(), calls.end(), "SetStencilState #1 ref=128");
    ASSERT_LE(first + 8, calls.end());
    // Four pairs of state and draw. Each object needs a different reference, so the state is set
    // again before each draw.
    EXPECT_EQ(std::vector<std::string>(first, first + 8), (std::vector<std::string>{
                                                              "SetStencilState #1 ref=128",
                                                              "Draw baked sub=0",
                                                              "SetStencilState #1 ref=192",
                                                              "Draw plain sub=0",
                                                              "SetStencilState #1 ref=200",
                                                              "Draw excluded sub=0",
                                                              "SetStencilState #1 ref=224",
                                                              "Draw distant sub=0",
                                                          }));
}

// Both loops give their passes the scene's flat ambient colour as
// "velka_Ambient", as the ambient set-up of this frame leaves it.
TEST_F(DeferredLoopTest, BothLoopsSetTheFlatAmbientColourOfThisFrame)
{
    // Static because the hook below captures nothing and still has to see the value of the current
    // row.
    static Vector4f s_Ambient;
    CameraHooks hooks = GetCameraHooks();
    // The hook writes only the sky colour. The loop has to copy it to "velka_Ambient" after
    // calling the hook, which is what the test checks.
    hooks.renderLoopLights.setupAmbient = [] { RenderLoopBuiltinVector(GetGfxDevice(), "velka_AmbientSky") = s_Ambient; };
    SetCameraHooks(hooks);
    const struct
    {
        int path;
        Vector4f ambient;
    } rows[] = {{3, Vector4f(0.1f, 0.2f, 0.3f, 1.0f)}, {2, Vector4f(0.4f, 0.5f, 0.6f, 1.0f)}};
    for (const auto& row : rows)
    {
        CullResults results;
        MakeValid(results, row.path);
        AddRenderer(results, "lit", {MakeMaterial(row.path == 3 ? m_Deferred : m_PrePass)}, Vector3f(0, 0, 4));
        // A value that no row expects, so a loop that left the parameter untouched would fail.
        RenderLoopBuiltinVector(m_Device, "velka_Ambient") = Vector4f(9, 9, 9, 9);
        // Changed just before the run and different in each row, so a colour kept from the earlier
        // run would show up.
        s_Ambient = row.ambient;
        Run(results, row.path);
        EXPECT_EQ(RenderLoopBuiltinVector(m_Device, "velka_Ambient"), row.ambient) << "path " << row.path;
    }
}

// The loop must give up before it touches the device: no target is set, no event is logged, and no
// object is drawn or handed back.
TEST_F(DeferredLoopTest, AShadingShaderWithOnePassIsRefusedAndNothingIsDrawn)
{
    m_Settings->GetDeferred().m_Shader = MakeShader("Shader \"Hidden/One\" { SubShader { " + Pass("only") + "} }");
    CullResults results;
    MakeValid(results, 3);
    AddRenderer(results, "lit", {MakeMaterial(m_Deferred)}, Vector3f(0, 0, 4));
    AddRenderer(results, "fwd", {MakeMaterial(m_Forward)}, Vector3f(0, 0, 5));
    // Declared right before the run, so it gathers the messages of the loop and not those of the
    // set-up.
    LogCapture log;
    Run(results, 3);
    std::vector<std::string> errors;
    // Filtered by a part of the text, so unrelated errors do not disturb the comparison, while a
    // repeated message would still be noticed.
    for (const std::string& m : log.Messages(LogType_Error))
        if (m.find("custom render path") != std::string::npos)
            errors.push_back(m);
    EXPECT_EQ(errors, std::vector<std::string>{"This custom render path shader needs to have at least 2 passes."});
    EXPECT_EQ(Calls(kTargetsEventsPasses), std::vector<std::string>{});
    // The forward object does not come back either: a refused loop leaves the list empty instead
    // of passing on everything.
    EXPECT_TRUE(m_Leftovers.empty());
    EXPECT_EQ(m_DepthOut, nullptr);
}

// Covers both loops with both reasons for having no texture. Each combination must end in the same
// way: one message, no device calls and pass stencil allowed again.
TEST_F(DeferredLoopTest, NoPixelsOrNoTemporaryTextureSkipsTheLoopWithTheMessage)
{
    for (int path : {3, 2})
        for (bool noPixels : {true, false})
        {
            SCOPED_TRACE(std::string(path == 3 ? "deferred" : "pre-pass") + (noPixels ? ", 0 x 0 camera" : ", no surface"));
            // Written in each round, so the full rectangle also undoes the empty one of the round
            // before. Exactly one of the two failure reasons is active at a time.
            m_Camera->SetNormalizedViewportRect(noPixels ? Rectf(0, 0, 0, 0) : Rectf(0, 0, 1, 1));
            m_Device.m_FailColorSurfaces = !noPixels;
            CullResults results;
            MakeValid(results, path);
            AddRenderer(results, "lit", {MakeMaterial(path == 3 ? m_Deferred : m_PrePass)}, Vector3f(0, 0, 4));
            LogCapture log;
            Run(results, path);
            // Switched off right after the run, so that the device creates surfaces normally
            // again.
            m_Device.m_FailColorSurfaces = false;
            std::vector<std::string> ours;
            for (const std::string& m : log.Messages(LogType_Error))
                if (m.rfind("Failed to create RenderTexture with format", 0) == 0)
                    ours.push_back(m);
            // The comparison covers the whole list, so the loop must stop at its first failed
            // texture and not report one failure per texture.
            EXPECT_EQ(ours, std::vector<std::string>{"Failed to create RenderTexture with format 0"});
            EXPECT_EQ(Calls({"SetRenderTargets", "Draw", "Event", "Clear"}), std::vector<std::string>{});
            EXPECT_EQ(m_DepthOut, nullptr);
            EXPECT_TRUE(gPassStencilAllowed);
            ReleaseBuiltinTextures(*m_Loop);
        }
}

// Without lights no real light buffer is drawn, but the final pass still reads one. A small
// cleared texture takes its place: ones without HDR, zeros with it.
TEST_F(DeferredLoopTest, PrePassWithoutLightsReadsAFakeLightBufferOfOnesOrZeros)
{
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        UseHDR(hdr, 2);
        CullResults results;
        MakeValid(results, 2);
        AddRenderer(results, "lit", {MakeMaterial(m_PrePass)}, Vector3f(0, 0, 4));
        AddRenderer(results, "fwd", {MakeMaterial(m_Forward)}, Vector3f(0, 0, 5));
        Run(results, 2);
        EXPECT_EQ(SlotName(8), "Fake Light Buffer");
        ASSERT_NE(GetBuiltinTexture(*m_Loop, 8), nullptr);
        // Only 16 wide although the camera covers 100 x 100. The texture holds a single colour, so
        // its size does not affect what is read from it.
        EXPECT_EQ(GetBuiltinTexture(*m_Loop, 8)->GetWidth(), 16);
        const std::string clear =
            hdr ? "Clear flags=1 color=(0,0,0,0) depth=1 stencil=0" : "Clear flags=1 color=(1,1,1,1) depth=1 stencil=0";
        // The object is drawn twice: with "base" into the normals texture before Event 5, and with
        // "final" into the camera target after Event 8. Its reference 192 belongs to an object
        // that is neither lightmapped nor beyond the shadow distance. No light is drawn between
        // Event 6 and Event 7.
        EXPECT_EQ(Calls(kTargetsEventsPasses), (std::vector<std::string>{
                                                   "SetRenderTargets Deferred NormalsSpec depth count=1 mip=0 face=-1",
                                                   "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0",
                                                   "Event 4",
                                                   "Pass base",
                                                   "SetStencilState #1 ref=192",
                                                   "Draw lit sub=0",
                                                   "Event 5",
                                                   "Event 6",
                                                   "SetStencilState #0 ref=0",
                                                   "Event 7",
                                                   "SetRenderTargets Fake Light Buffer depth-tex0-16x16 count=1 mip=0 face=-1",
                                                   clear,
                                                   "SetRenderTargets target depth count=1 mip=0 face=-1",
                                                   "Clear flags=1 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
                                                   "Event 8",
                                                   "Pass final",
                                                   "Draw lit sub=0",
                                                   "Event 9",
                                               }));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{"fwd"});
        EXPECT_EQ(SlotName(7), "Deferred NormalsSpec");
        EXPECT_EQ(SlotName(5), "Deferred Depth");
        EXPECT_EQ(m_DepthOut, GetBuiltinTexture(*m_Loop, 5));
        ReleaseBuiltinTextures(*m_Loop);
    }
}

// On this renderer the base pass runs twice, once for the normals and once for a depth texture of
// its own, so one object gives three draws. The depth output then comes from slot 6 and slot 5
// stays empty.
TEST_F(DeferredLoopTest, PrePassOnRendererEightDrawsItsOwnBasePassDepth)
{
    m_Device.SetRenderer(GfxDeviceRenderer(8));
    CullResults results;
    MakeValid(results, 2);
    AddRenderer(results, "lit", {MakeMaterial(m_PrePass)}, Vector3f(0, 0, 4));
    Run(results, 2);
    EXPECT_EQ(Calls({"SetShaders", "Draw "}),
              (std::vector<std::string>{"Pass base", "Draw lit sub=0", "Pass base", "Draw lit sub=0", "Pass final", "Draw lit sub=0"}));
    EXPECT_EQ(SlotName(6), "Deferred BasePassDepth");
    EXPECT_EQ(SlotName(5), "-") << "no Deferred Depth beside it";
    EXPECT_EQ(m_DepthOut, GetBuiltinTexture(*m_Loop, 6));
    EXPECT_TRUE(m_DepthReady);
}

TEST_F(DeferredLoopTest, OrderOfTheDrawsFollowsDepthSortingAndPriorityTies)
{
    // Two materials: the one with the lower ID comes first by material; the
    // other is nearer, in a lower distance bucket.
    Velka::Material* first = MakeMaterial(m_PrePass);
    Velka::Material* second = MakeMaterial(m_PrePass);
    // Instance IDs need not rise in creation order, so the two are swapped if necessary to make
    // "first" the one that sorts first by material.
    if (second->GetInstanceID() < first->GetInstanceID())
        std::swap(first, second);
    for (bool depthSorting : {false, true})
    {
        SCOPED_TRACE(depthSorting ? "depth sorting" : "material order");
        // Mode 1 sorts by depth and mode 2 leaves the material order in charge.
        m_Camera->SetOpaqueSortMode(depthSorting ? 1 : 2);
        CullResults results;
        MakeValid(results, 2);
        // The two orders are made to disagree: the lower material ID is on the object at z 40, the
        // higher one on the object at z 1.
        AddLayered(results, "far", first, Vector3f(0, 0, 40));
        AddLayered(results, "near", second, Vector3f(0, 0, 1));
        Run(results, 2);
        const std::vector<std::string> draws = Calls({"Draw "});
        // Two objects drawn in the base pass and again in the final pass. Index 2 is therefore the
        // first draw of the final pass.
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_EQ(draws[2], depthSorting ? "Draw near sub=0" : "Draw far sub=0");
        ReleaseBuiltinTextures(*m_Loop);
    }
    // Same material and distance: the larger priority first.
    m_Camera->SetOpaqueSortMode(2);
    CullResults results;
    MakeValid(results, 2);
    // Added before the object with the larger priority, so insertion order alone would give the
    // wrong result. The expected list repeats the order for both passes.
    AddLayered(results, "low", first, Vector3f(0, 0, 5), 0, 1);
    AddLayered(results, "high", first, Vector3f(0, 0, 5), 0, 3);
    Run(results, 2);
    EXPECT_EQ(Calls({"Draw "}), (std::vector<std::string>{"Draw high sub=0", "Draw low sub=0", "Draw high sub=0", "Draw low sub=0"}));
}

// Classifies four probes by whether their boxes cross the near or the far plane, then draws them
// and reads the stencil references to see which way each was drawn.
TEST_F(DeferredLoopTest, ReflectionProbesDrawByThePlanesTheyReach)
{
    // The camera at z -10 looks down +z; near 0.3, far 1000.
    m_Camera->SetNear(0.3f);
    m_Camera->SetFar(1000.0f);
    const Vector3f axis(0, 0, 1);
    // Makes the distance along the view equal to z + 10, because the camera stands at z -10 and
    // the axis is +z.
    const float offset = -Dot(axis, m_Camera->GetPosition());
    // The planes lie slightly inside the clip range, at 0.3003 and 999, so that geometry placed on
    // them is not clipped away.
    const float quad = 0.3f * 1.001f, far = 1000.0f * 0.999f;
    // In distance from the camera, marked covers 19 to 21 and touches neither plane. nearOnly
    // covers -0.5 to 1.5 and crosses 0.3003. farOnly covers 998 to 1000 before its blend distance
    // and crosses 999. both covers -90 to 1110 and crosses the two.
    DeferredReflectionProbe marked, nearOnly, farOnly, both;
    marked.center = Vector3f(0, 0, 10);
    marked.extents = Vector3f(1, 1, 1);
    marked.importance = 0;
    nearOnly.center = Vector3f(0, 0, -9.5f);
    nearOnly.extents = Vector3f(1, 1, 1);
    nearOnly.importance = 1;
    farOnly.center = Vector3f(0, 0, 989);
    farOnly.extents = Vector3f(1, 1, 1);
    farOnly.blendDistance = 0.5f;
    farOnly.importance = 2;
    both.center = Vector3f(0, 0, 500);
    both.extents = Vector3f(600, 600, 600);
    both.importance = 3;
    EXPECT_EQ(ClassifyDeferredProbe(marked, axis, offset, quad, far), kDeferredProbeMarked);
    EXPECT_EQ(ClassifyDeferredProbe(nearOnly, axis, offset, quad, far), kDeferredProbeNearOnly);
    EXPECT_EQ(ClassifyDeferredProbe(farOnly, axis, offset, quad, far), kDeferredProbeFarOnly);
    EXPECT_EQ(ClassifyDeferredProbe(both, axis, offset, quad, far), kDeferredProbeQuad);

    // Given in reverse importance, drawn lowest first: the marked box with
    // the light-volume marking and reference 144, near and far with 128
    // (near with front culling and depth greater), the spanning box as a quad.
    const DeferredReflectionProbe probes[] = {both, farOnly, nearOnly, marked};
    // The reflections pass is called on its own here, without a culled scene, but the loop still
    // has to be prepared for its camera.
    m_Loop->cullResults = nullptr;
    PrepareRenderLoop(*m_Loop, false);
    m_Device.ClearLog();
    // As inside the loop: material passes leave the stencil to it.
    gPassStencilAllowed = false;
    RenderTexture* buffer = RenderDeferredReflections(*m_Loop, m_Target, probes, 4);
    // Restored before the first ASSERT, which could leave the test early and keep the global
    // switched off.
    gPassStencilAllowed = true;
    ASSERT_NE(buffer, nullptr);
    std::vector<std::string> stencil;
    // Cuts each line down to the call and its reference: "SetStencilState #1 ref=144" becomes
    // "SetStencilState ref=144". State numbers depend on the order in which states were created
    // and are not checked.
    for (const std::string& line : Calls({"SetStencilState", "SetRasterState", "SetDepthState", "Event"}))
        stencil.push_back(line.substr(0, line.find(" #")) + (line.find("ref=") != std::string::npos ? line.substr(line.find(" ref")) : ""));
    const auto start = std::find(stencil.begin(), stencil.end(), "Event 21");
    ASSERT_NE(start, stencil.end());
    // Keeps the references and events from Event 21 on. Raster and depth state lines carry no
    // reference and drop out here.
    const std::vector<std::string> refs = [&] {
        std::vector<std::string> out;
        for (auto it = start; it != stencil.end(); ++it)
            if (it->find("ref=") != std::string::npos || it->rfind("Event", 0) == 0)
                out.push_back(*it);
        return out;
    }();
    // Near and far share one state, which the device sets once.
    EXPECT_EQ(refs, (std::vector<std::string>{"Event 21", "SetStencilState ref=0", "SetStencilState ref=128", "SetStencilState ref=144",
                                              "SetStencilState ref=128", "SetStencilState ref=0", "Event 22"}))
        << "the sky, then the marked box's mark pass (reference base 128) and its shading pass, near and far";
}

// A deferred camera draws into a texture of its own; without image filters
// the final run of the filter service is still what copies it to the target.
TEST_F(DeferredLoopTest, ADeferredCameraWithoutFiltersStillRunsTheFinalCopy)
{
    // The hook captures nothing, so the list is static. It outlives the test and is therefore
    // cleared before use.
    static std::vector<std::string> s_Runs;
    s_Runs.clear();
    UseHDR(false, 3);
    // Read after UseHDR, which sets this same group. Taking the copy earlier would undo its hooks
    // when the group is written back.
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    services.hasImageFilters = [](RenderLoop&) { return false; };
    services.runImageFilters = [](RenderLoop&, RenderTexture*, bool needsRT, bool opaqueOnly, bool, bool) {
        s_Runs.push_back(std::string(opaqueOnly ? "opaque" : "final") + (needsRT ? " into texture" : ""));
    };
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    // The precondition of the test: a camera that draws straight into its target would need no
    // copy.
    ASSERT_TRUE(m_Camera->CalculateNeedsToRenderIntoRT());
    // The first call is for filters after the opaque objects and must do nothing without filters.
    // The second, at the end of the frame, must reach the service all the same.
    RenderImageEffects(*m_Loop, nullptr, true);
    RenderImageEffects(*m_Loop, nullptr, false);
    EXPECT_EQ(s_Runs, std::vector<std::string>{"final into texture"});
}

} // namespace rendertest

namespace rendertest
{
namespace
{
// Global because the probe hook captures nothing. The keys are addresses of renderers that live
// for one round, so the map is cleared in each round before an address can be used again.
std::map<const BaseRenderer*, float> g_DeferredProbeBlend;

// Logs the blend of the reflection probes bound when it draws.
class DeferredProbeRenderer : public LayeredRenderer
{
public:
    DeferredProbeRenderer(std::string name, Velka::Material* material) : LayeredRenderer(std::move(name), {material}, 0, 0) {}
    // Reads the parameter at the moment of drawing, so the log shows what was bound for this very
    // object. An EXPECT does not stop the function, so an unknown name is also caught by the index
    // check and logged as -1.
    void Render(int, const ChannelAssigns&) override
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam("velka_SpecCube0_BoxMin", index));
        const float blend = index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVector(index).w : -1.0f;
        Log("Draw " + m_Name + " blend=" + std::to_string(blend));
    }
};
} // namespace

// Each G-buffer draw, and each pre-pass final draw, binds its object's
// lightmaps (by its two indices) as its pass is set, and sees its own
// renderer's reflection probes.
TEST_F(DeferredLoopTest, GBufferAndFinalDrawsBindTheirLightmapsAndTheirRenderersProbes)
{
    CameraHooks hooks = GetCameraHooks();
    // Logs both indices in the same log as the draws, so the order of binding and drawing can be
    // compared directly.
    hooks.renderLoopLights.setupLightmaps = [](uint16_t baked, uint16_t realtime, Corvex::ShaderPassContext&) {
        Log("Lightmaps " + std::to_string(baked) + " " + std::to_string(realtime));
    };
    hooks.renderLoopLights.getRendererReflectionProbeData = [](const BaseRenderer& renderer, const AABB&,
                                                               ReflectionProbeShaderValues& out) {
        // Reset first, so that nothing but the blend can differ between objects.
        out = ReflectionProbeShaderValues{};
        out.blend = g_DeferredProbeBlend[&renderer];
    };
    SetCameraHooks(hooks);
    for (const int path : {3, 2})
    {
        SCOPED_TRACE(path == 3 ? "deferred shading" : "light pre-pass");
        g_DeferredProbeBlend.clear();
        Velka::Material* material = MakeMaterial(path == 3 ? m_Deferred : m_PrePass);
        CullResults results;
        MakeValid(results, 3);
        // Owned by this round and not by m_Renderers. The results point to these objects, so both
        // must stay alive through Run and the checks.
        std::vector<std::unique_ptr<DeferredProbeRenderer>> renderers;
        const auto add = [&](const char* name, float z, uint16_t baked, uint16_t realtime, float blend) {
            renderers.push_back(std::make_unique<DeferredProbeRenderer>(name, material));
            LightmapIndices indices;
            indices.Set(baked, realtime);
            renderers.back()->SetLightmapIndices(indices);
            g_DeferredProbeBlend[renderers.back().get()] = blend;
            VisibleRenderer v;
            v.renderer = renderers.back().get();
            v.transformInfo.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
            v.transformInfo.worldMatrix.SetTranslate(Vector3f(0, 0, z));
            results.visibleRenderers.push_back(v);
        };
        // One material: the lightmap indices order the draws.
        add("baked", 4, 1, 0xFFFF, 0.25f);
        add("plain", 2, 0xFFFF, 0xFFFF, 0.75f);
        add("realtime", 3, 0xFFFF, 3, 0.5f);
        // Packed with the second index in the high half, the three values are 0xFFFF0001 for
        // "baked", 0xFFFFFFFF for "plain" and 0x0003FFFF for "realtime". In rising order that
        // gives realtime, baked, plain, although "plain" is the nearest.
        Run(results, path);
        // The pre-pass base pass draws first; its draws are not asked about here.
        std::vector<std::string> calls = Calls({"Lightmaps", "Draw baked", "Draw plain", "Draw realtime", "Event 8"});
        if (path == 2)
        {
            // Everything up to and including Event 8 is removed, which leaves only the draws of
            // the final pass. In the deferred loop the draws come before that event, so there only
            // the marker itself is taken out.
            const auto final = std::find(calls.begin(), calls.end(), "Event 8");
            ASSERT_NE(final, calls.end());
            calls.erase(calls.begin(), final + 1);
        }
        else
            calls.erase(std::remove(calls.begin(), calls.end(), "Event 8"), calls.end());
        // The packed indices sort the realtime index above the baked one.
        EXPECT_EQ(calls, (std::vector<std::string>{"Lightmaps 65535 3", "Draw realtime blend=0.500000", "Lightmaps 1 65535",
                                                   "Draw baked blend=0.250000", "Lightmaps 65535 65535", "Draw plain blend=0.750000"}));
    }
}

// The reflections pass draws the probes the lighting hooks give, and its sky
// takes their default reflection's decode values.
TEST_F(DeferredLoopTest, TheReflectionsPassDrawsTheProbesOfTheLightingHooks)
{
    // Static because the hook captures nothing; the loop below switches it between rounds.
    static bool withProbe = false;
    CameraHooks hooks = GetCameraHooks();
    hooks.renderLoopLights.getDeferredReflectionProbes = [](std::vector<DeferredReflectionProbe>& probes, DeferredReflectionProbe& sky) {
        // The sky is filled in whether or not there is a probe. Its decode values are chosen to be
        // easy to recognise in the parameter checked at the end.
        sky.texture = 77;
        sky.decode = Vector4f(2, 3, 0, 0);
        if (!withProbe)
            return;
        // Touching neither plane: the stencil-marked volume.
        DeferredReflectionProbe probe;
        probe.center = Vector3f(0, 0, 10);
        probe.extents = Vector3f(1, 1, 1);
        probes.push_back(probe);
    };
    SetCameraHooks(hooks);
    // The same planes as in the classification test. A probe covering 19 to 21 from the camera
    // stays clear of both, so it takes the path that marks the stencil first.
    m_Camera->SetNear(0.3f);
    m_Camera->SetFar(1000.0f);
    for (const bool probe : {false, true})
    {
        SCOPED_TRACE(probe ? "one probe" : "no probes");
        withProbe = probe;
        CullResults results;
        MakeValid(results, 3);
        Run(results, 3);
        std::vector<std::string> refs;
        // True between Event 21 and Event 22, so references set by the geometry pass or by later
        // passes are ignored.
        bool inside = false;
        for (const std::string& line : Calls({"SetStencilState", "Event 21", "Event 22"}))
        {
            if (line == "Event 21" || line == "Event 22")
                inside = line == "Event 21";
            else if (inside)
                refs.push_back(line.substr(line.find("ref=")));
        }
        // The probe's marking (base 128) and shading (144) passes, then the
        // disabled state; without it only the disabled state.
        EXPECT_EQ(refs, probe ? (std::vector<std::string>{"ref=128", "ref=144", "ref=0"}) : (std::vector<std::string>{"ref=0"}));
        // Checked only without a probe, when the sky is the only thing the reflections pass draws
        // and no probe's own values can replace its decode values.
        if (!probe)
        {
            int index = -1;
            ASSERT_TRUE(IsBuiltinVectorParam("velka_SpecCube0_HDR", index));
            EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVector(index), Vector4f(2, 3, 0, 0));
        }
    }
}
} // namespace rendertest
