// A script's render of a camera on the recording device: the callbacks it
// runs (none of the script's with a replacement shader), the device frame it
// opens and closes, and the render state it puts back unless told to keep
// what the render left.
#include <cstring>

#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace rendertest
{
namespace
{
// Plain pointers that are compared and never followed; the list is emptied before each test and
// each case.
std::vector<const Camera*> g_StandaloneCallbackCameras;
void RecordStandaloneCallback(const Camera& camera) { g_StandaloneCallbackCameras.push_back(&camera); }

class CameraStandaloneRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        g_StandaloneCallbackCameras.clear();
        // Goes on a global list, so TearDown removes it before the base fixture is taken down.
        GlobalCallbacks::Get().beforeStandaloneCameraRender.Register(&RecordStandaloneCallback);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().beforeStandaloneCameraRender.Unregister(&RecordStandaloneCallback);
        RenderLoopTest::TearDown();
    }
};

TEST_F(CameraStandaloneRenderTest, AReplacementShaderTurnsTheScriptCallbacksOff)
{
    Camera* camera = NewCamera();
    Shader* replacement = MakeShader("Shader \"R\" { SubShader { " + Pass("r") + "} }");
    // Parts of log lines: "FireOn" catches both the pre-render and the post-render call.
    const std::vector<std::string> callbacks = {"FireOn", "GUILayer"};
    struct Case
    {
        const char* what;
        Shader* shader;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"own shaders", nullptr, {"FireOnPreRender", "FireOnPostRender", "GUILayer"}},
        {"replacement shader", replacement, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied per case, so the check below finds exactly one call for this render.
        g_StandaloneCallbackCameras.clear();
        m_Device.ClearLog();
        camera->StandaloneRender(0, c.shader, VelkaStr("RenderType"));
        EXPECT_EQ(Filtered(callbacks), c.expected);
        EXPECT_EQ(g_StandaloneCallbackCameras, std::vector<const Camera*>{camera});
        EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr) << "the camera current before comes back";
    }
}

TEST_F(CameraStandaloneRenderTest, TheFrameItOpensIsClosedAndTheStateIsPutBackUnlessKept)
{
    Camera* camera = NewCamera();
    // The upper half of each axis: the expected 50, 50, 50, 50 follows from a target of 100 by
    // 100.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "flag 8 keeps the render's state" : "state put back");
        // Odd values that the render would not set itself, so finding them afterwards means they
        // were put back.
        m_Device.SetViewport(RectT<int>(1, 2, 3, 4));
        Matrix4x4f view;
        view.SetTranslate(Vector3f(7, 8, 9));
        m_Device.SetViewMatrix(view);
        // Starting outside a frame is what makes the render open one of its own.
        ASSERT_FALSE(m_Device.IsInsideFrame());
        m_Device.ClearLog();

        camera->StandaloneRender(kRenderFlagSetRenderTarget | (keep ? kRenderFlagStandalone : 0), nullptr, VelkaStr());

        EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame it began is ended";
        EXPECT_FALSE(Filtered({"Event 20"}).empty()) << "the camera rendered";
        RectT<int> viewport;
        m_Device.GetViewport(&viewport);
        EXPECT_EQ(viewport, keep ? RectT<int>(50, 50, 50, 50) : RectT<int>(1, 2, 3, 4));
        // Compares the bits of all 16 floats, so a restored matrix has to be the very one set, not
        // one computed anew.
        const bool viewBack = std::memcmp(m_Device.GetViewMatrix().GetPtr(), view.GetPtr(), sizeof(float) * 16) == 0;
        EXPECT_EQ(viewBack, !keep);
    }
}
} // namespace
} // namespace rendertest
