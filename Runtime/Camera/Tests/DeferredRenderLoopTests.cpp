/*
 * Runs the deferred render loop on a device that logs its calls and compares that log, line by
 * line, with a written transcript. The fixture supplies a 100 by 100 camera target, settings with
 * small named shaders, and a loop built for the camera. A test first chooses clear flags and HDR
 * if it needs them, then calls Run, which executes the loop and notes the textures left in its
 * built-in slots. Calls and SlotName read what Run left behind, so they have to come after it and
 * before the slots are released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/PrePassRenderLoop.h"
#include "Runtime/Camera/Tests/RenderLoopTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace rendertest
{

class DeferredLoopTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // These classes must be known before Object::Produce is asked for the settings and the
        // textures below. GraphicsSettings has no single registration function to pass, so a
        // lambda wraps its callback registration.
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_RenderTexture, &RegisterClass_Mesh, [] {
                                   RegisterInitializeClassCallback(CLASS_ID(GraphicsSettings), &GraphicsSettings::RegisterClass, nullptr,
                                                                   nullptr, nullptr);
                               }});
        // The whole hook table is saved and one entry is changed in a copy, so the other hooks
        // keep answering and TearDown can put the old table back.
        m_SavedTextureHooks = GetTexturesHooks();
        TexturesHooks textures = m_SavedTextureHooks;
        // The rectangle has the same size as the textures from MakeRenderTexture. Calls also looks
        // for depth surfaces by the literal text 100x100, so the three sizes have to change
        // together.
        textures.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, 100, 100);
            return true;
        };
        SetTexturesHooks(textures);
        CreateRenderBufferManager();
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.hasDeferredRenderLoop = true;
        gGraphicsCaps.hasPrePassRenderLoop = true;
        for (int format : {kRTFmtARGB32, kRTFmtDepth, kRTFmtARGBHalf, kRTFmtARGB2101010})
            gGraphicsCaps.supportsRenderTextureFormat[format] = true;
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationLocked));
        // TearDown clears the same index, 6, so that nothing reaches m_Settings through the
        // context after the fixture has gone.
        SetManagerPtrInContext(6, m_Settings);
        // The pass names show up in the log as "Pass light", "Pass probe" and so on, and the
        // transcripts match on them. Renaming a pass here means changing the expected lists too.
        m_Settings->GetDeferred().m_Shader = MakeShader("Shader \"Hidden/Internal-DeferredShading\" { SubShader { " + Pass("light") +
                                                        Pass("final") + "} }");
        m_Settings->GetDeferredReflections().m_Shader =
            MakeShader("Shader \"Hidden/Internal-DeferredReflections\" { SubShader { " + Pass("probe") + Pass("combine") + "} }");
        m_Settings->GetLegacyDeferred().m_Shader =
            MakeShader("Shader \"Hidden/Internal-PrePassLighting\" { SubShader { " + Pass("ldr") + Pass("hdr") + "} }");
        m_Deferred = MakeShader("Shader \"D\" { SubShader { " + Pass("gbuffer", LightMode("Deferred")) + "} }");
        m_PrePass = MakeShader("Shader \"P\" { SubShader { " + Pass("base", LightMode("PrePassBase")) +
                               Pass("final", LightMode("PrePassFinal")) + "} }");
        m_Forward = MakeShader("Shader \"F\" { SubShader { " + Pass("fwd", LightMode("ForwardBase")) + "} }");
        m_Camera = NewCamera();
        m_Target = MakeRenderTexture("Camera Target");
        m_Camera->SetCurrentTargetTexture(m_Target);
        m_Loop = CreateRenderLoop(*m_Camera);
    }
    void TearDown() override
    {
        // Teardown runs roughly backwards through SetUp: the loop goes first, then the state
        // shared between loops, then the buffer manager, and the base fixture last.
        DeleteRenderLoop(m_Loop);
        ResetDeferredRenderLoops();
        ResetPrePassRenderLoop();
        SetManagerPtrInContext(6, nullptr);
        DestroyRenderBufferManager();
        SetTexturesHooks(m_SavedTextureHooks);
        RenderTexture::ClearActiveTable();
        RenderLoopTest::TearDown();
    }
    static RenderTexture* MakeRenderTexture(const char* name)
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        // Name and size are written after Reset and before AwakeFromLoad, so the texture wakes
        // with its final size.
        rt->Reset();
        rt->SetName(name);
        rt->SetWidth(100);
        rt->SetHeight(100);
        rt->AwakeFromLoad(kDefaultAwakeFromLoad);
        return rt;
    }
    // The camera's HDR decision as its render makes it, on the path.
    void UseHDR(bool hdr, int path)
    {
        // SetupRender makes the HDR decision, so both loops and render texture support have to be
        // in the hooks before it is called. Working on a copy leaves the other render loop hooks
        // as they were.
        CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
        services.renderDeferredLoop = &DoDeferredShadingRenderLoop;
        services.renderPrePassLoop = &DoPrePassRenderLoop;
        services.renderTexturesEnabled = [] { return true; };
        SetCameraHookGroup(&CameraHooks::renderLoop, services);
        gGraphicsCaps.hasMixedBitDepthMRT = true;
        m_Camera->SetRenderingPath(path);
        m_Camera->SetHDR(hdr);
        m_Camera->SetupRender(GetDefaultPassContext(), 0);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_EQ(m_Camera->GetUsingHDR(), hdr);
        // Set again after SetupRender, so that the loop draws to the texture Calls writes as
        // "target".
        m_Camera->SetCurrentTargetTexture(m_Target);
    }
    // Runs the loop of the path on the results' opaque entries.
    void Run(CullResults& results, int path)
    {
        m_Results = &results;
        // The loop must point at the results before it is prepared and its queue entries are built
        // from them.
        m_Loop->cullResults = &results;
        PrepareRenderLoop(*m_Loop, false);
        BuildRenderQueueEntries(*m_Loop, results);
        m_Leftovers.resize_uninitialized(0);
        // Cleared after the preparation, so the transcript begins with the first call of the loop
        // itself.
        m_Device.ClearLog();
        m_Made.clear();
        (path == 3 ? DoDeferredShadingRenderLoop : DoPrePassRenderLoop)(*m_Loop, m_Loop->opaqueList, m_Leftovers, &m_DepthOut,
                                                                      &m_DepthNormalsOut, &m_DepthReady);
        // The log identifies surfaces by texture id, so renaming after the run is early enough:
        // Calls translates ids to names later. Slots 10 to 13 become GBuffer0 to GBuffer3; slot
        // 12, for instance, is GBuffer2.
        for (int slot = 0; slot < kBuiltinRenderTextureTypeCount; ++slot)
            if (RenderTexture* t = GetBuiltinTexture(*m_Loop, slot))
            {
                if (slot >= 10 && slot <= 13)
                    t->SetName(("GBuffer" + std::to_string(slot - 10)).c_str());
                m_Made.push_back(t);
            }
    }
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        // The cast holds as long as the renderers put into the results are LoggingRenderers.
        for (const RenderQueueEntry& e : m_Leftovers)
            names.push_back(static_cast<const LoggingRenderer*>(e.visibleRenderer->renderer)->m_Name);
        return names;
    }
    // The names of the loop's built-in slots.
    std::string SlotName(int slot) const
    {
        RenderTexture* t = GetBuiltinTexture(*m_Loop, slot);
        return t != nullptr ? std::string(t->GetName()) : std::string("-");
    }
    // The filtered lines with each known texture's colour surface written
    // as its name: the camera target, then the loop's slots.
    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const
    {
        // Pairs of logged surface text and readable name, such as "color-tex7-100x100" and
        // "GBuffer0". The dash after the id keeps texture 7 from matching inside the text of
        // texture 70.
        std::vector<std::pair<std::string, std::string>> names;
        const auto add = [&](RenderTexture* t, const std::string& name) {
            if (t != nullptr)
                names.push_back({"color-tex" + std::to_string(t->GetTextureID()) + "-" + std::to_string(t->GetWidth()) + "x" +
                                     std::to_string(t->GetHeight()),
                                 name});
        };
        // The target is entered first. Should a slot hold that same texture, the line still reads
        // "target", because the later pair finds nothing left to replace.
        add(m_Target, "target");
        for (RenderTexture* t : m_Made)
            add(t, t->GetName());
        std::vector<std::string> out = Filtered(prefixes);
        for (std::string& line : out)
        {
            for (const auto& [surface, name] : names)
                if (const size_t at = line.find(surface); at != std::string::npos)
                    line.replace(at, surface.size(), name);
            // The details of a buffer draw are cut off, so transcripts check that a draw happens
            // and where, not its geometry.
            if (line.rfind("DrawBuffers", 0) == 0)
                line = "DrawBuffers";
            // Depth surfaces all read "depth-tex0": only their presence counts.
            if (const size_t at = line.find(" depth-tex0-100x100"); at != std::string::npos)
                line.replace(at, 19, " depth");
        }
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
    dynamic_array<RenderQueueEntry> m_Leftovers{kMemTempAlloc};
    RenderTexture* m_DepthOut = nullptr;
    RenderTexture* m_DepthNormalsOut = nullptr;
    bool m_DepthReady = false;
    // Borrowed from the loop's slots and not owned here. Run rebuilds the list, so pointers from
    // an earlier run don't linger in it.
    std::vector<RenderTexture*> m_Made;
};



// "Draw" without a trailing space also lets DrawBuffers lines through, while "Draw " in the next
// list does not. Lines selected by "SetShaders" come out as "Pass" and the pass name.
const std::vector<std::string> kTargetsEventsPasses = {"SetRenderTargets", "Clear", "Event", "SetShaders", "Draw", "SetStencilState"};
// What the geometry pass draws, with its stencil references.
const std::vector<std::string> kGeometryCalls = {"SetShaders", "Draw ", "SetStencilState", "Event 4", "Event 5"};

TEST_F(DeferredLoopTest, AnEmptyListStillClearsTheGBufferAndRunsEveryPass)
{
    CullResults results;
    MakeValid(results, 3);
    Run(results, 3);
    // Reflections are gathered in a cleared texture of their own and then combined into GBuffer3,
    // which holds the light when HDR is off. The target gets the camera's clear colour before
    // event 8, and "Pass final" then draws to it. The last line shows the target bound again for
    // whatever follows. The lists must match exactly, so an extra clear or target switch fails the
    // test as surely as a missing one.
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
    // The depth handed out is the very texture in slot 5, not a copy.
    EXPECT_EQ(m_DepthOut, GetBuiltinTexture(*m_Loop, 5));
    EXPECT_TRUE(m_DepthReady);
    EXPECT_EQ(SlotName(14), "Deferred Reflections");
    // The flag is global, so leaving it off would affect whatever draws next.
    EXPECT_FALSE(gPassStencilAllowed == false) << "pass stencil back on after the loop";
}

TEST_F(DeferredLoopTest, GBufferClearFollowsTheCameraAndHDRSkipsTheFinalPass)
{
    // In the HDR case the camera target is the fourth G-buffer attachment. It is cleared by itself
    // first, then the other three are cleared with count=3, and only then are four bound together.
    // Clearing with all four bound would wipe the camera's colour to zero.
    struct Case
    {
        const char* what;
        unsigned clearFlags;
        bool hdr;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing cleared keeps depth",
         4,
         false,
         {"SetRenderTargets GBuffer0 depth count=4 mip=0 face=-1", "Clear flags=1 color=(0,0,0,0) depth=1 stencil=0", "Event 4", "Event 5"}},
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
        m_Camera->SetClearFlags(c.clearFlags);
        UseHDR(c.hdr, 3);
        CullResults results;
        MakeValid(results, 3);
        Run(results, 3);
        std::vector<std::string> calls = Calls({"SetRenderTargets", "Clear", "Event"});
        // Event 5 ends the geometry pass. The comparison stops there, with the event itself
        // included by last + 1; the check for end() keeps that addition valid.
        const auto last = std::find(calls.begin(), calls.end(), "Event 5");
        ASSERT_NE(last, calls.end());
        EXPECT_EQ(std::vector<std::string>(calls.begin(), last + 1), c.expected);
        // With HDR the light is already in the camera target, so no pass stands between events 8
        // and 9. Without it, "Pass final" has to move the light from GBuffer3.
        const std::vector<std::string> tail = Calls({"Event", "SetShaders"});
        const auto eight = std::find(tail.begin(), tail.end(), "Event 8");
        ASSERT_NE(eight, tail.end());
        if (c.hdr)
        {
            EXPECT_EQ(std::vector<std::string>(eight, tail.end()), (std::vector<std::string>{"Event 8", "Event 9"}));
            EXPECT_EQ(GetBuiltinTexture(*m_Loop, 13), nullptr) << "no temporary light buffer";
        }
        else
            EXPECT_EQ(std::vector<std::string>(eight, tail.end()), (std::vector<std::string>{"Event 8", "Pass final", "Event 9"}));
        // Without this, slot 13 could still hold the first case's light buffer when the HDR case
        // checks that it is null.
        ReleaseBuiltinTextures(*m_Loop);
    }
}
} // namespace rendertest
