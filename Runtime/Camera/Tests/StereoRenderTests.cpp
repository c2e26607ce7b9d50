// A camera's stereo render through a recording VR device: the order of the
// device calls around the eyes' renders, which eyes keep the one-frame
// renderers, the shadow cache between eyes, and the camera's state after.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace rendertest
{
namespace
{
// Logs every stereo call into the device log, and hands out two eyes of
// its own field of view and aspect.
class RecordingVRDevice : public IVRDevice
{
public:
    void SetCamera(Camera*) override { Log("VR SetCamera"); }
    // The one cull gets a view and projection of its own: 100 degrees and an aspect of 1.5, which
    // neither eye uses. A camera that kept the cull's values would therefore fail the later checks
    // for 80 and 0.9 or 70 and 1.25.
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override
    {
        Log("VR GetCullingParameters");
        view.SetTranslate(Vector3f(0, 0, 10));
        projection.SetPerspective(100.0f, 1.5f, 0.3f, 1000.0f);
        separation = 0.064f;
    }
    void SetActiveEye(int eye) override { Log("VR SetActiveEye " + std::to_string(eye)); }
    // Eye 0 gets 80 degrees and 0.9, the other eye 70 degrees and 1.25, so the values left on the
    // camera tell which eye was applied last. The x offsets of 0.032 and -0.032 lie 0.064 apart,
    // the separation given for the cull.
    void GetEyeParameters(StereoEyeParameters& out, int eye) override
    {
        Log("VR GetEyeParameters " + std::to_string(eye));
        out.worldToEye.SetTranslate(Vector3f(eye == 0 ? 0.032f : -0.032f, 0, 10));
        out.projection.SetPerspective(eye == 0 ? 80.0f : 70.0f, eye == 0 ? 0.9f : 1.25f, 0.3f, 1000.0f);
        out.fieldOfView = eye == 0 ? 80.0f : 70.0f;
        out.aspect = eye == 0 ? 0.9f : 1.25f;
    }
    void EndEyeRender(int eye) override { Log("VR EndEyeRender " + std::to_string(eye)); }
    void FinishStereo() override { Log("VR FinishStereo"); }
    bool IsActive() override { return true; }
};

void LogClearIntermediate(Camera&) { Log("ClearIntermediateRenderers"); }
// Each eye's render sees the cache as the eye before left it, and adds a map.
void LogAndFillShadowCache(Camera& camera)
{
    Log("FireOnPreRender cache=" + std::to_string(camera.GetShadowCache().size()));
    // The number passed with the map is the size plus one: 1 into the empty cache, 2 when the
    // first eye's map is still there. The two eyes thus never insert under the same number while
    // the cache is kept between them.
    camera.GetShadowCache().Insert(CachedShadowMap(), int(camera.GetShadowCache().size()) + 1);
}

class StereoRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Starts from the hooks the base fixture installed and replaces two of them; filling a
        // fresh CameraHooks instead would drop the rest.
        CameraHooks hooks = GetCameraHooks();
        hooks.renderLoop.clearIntermediateRenderers = &LogClearIntermediate;
        hooks.renderLoop.fireOnPreRender = &LogAndFillShadowCache;
        SetCameraHooks(hooks);
        SetIVRDevice(&m_VR);
    }
    // The device is a member of the fixture and dies with it, so it is unregistered here;
    // otherwise the global pointer would dangle into the next test.
    void TearDown() override
    {
        SetIVRDevice(nullptr);
        RenderLoopTest::TearDown();
    }
    std::vector<std::string> StereoLines() const { return Filtered({"VR", "FireOnPreRender", "ClearIntermediateRenderers"}); }

    RecordingVRDevice m_VR;
};

TEST_F(StereoRenderTest, OneCullThenEveryEyeBetweenItsDeviceCalls)
{
    Camera* camera = NewCamera();
    // The expected list holds only for a camera that renders both eyes, which is what 3 stands for
    // here; the next test uses 1 for eye 0 alone. The assert stops the test before a long and
    // misleading list mismatch.
    ASSERT_EQ(camera->GetTargetEye(), 3);
    m_Device.ClearLog();
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    const std::vector<std::string> expected = {
        "VR SetCamera",
        "VR GetCullingParameters",
        "VR SetActiveEye 0",
        "VR GetEyeParameters 0",
        "FireOnPreRender cache=0",
        "VR EndEyeRender 0",
        "VR SetActiveEye 1",
        "VR GetEyeParameters 1",
        // The second eye finds the first eye's map still cached.
        "FireOnPreRender cache=1",
        // Only the last eye lets the one-frame renderers go.
        "ClearIntermediateRenderers",
        "VR EndEyeRender 1",
        "VR SetActiveEye 0",
        "VR FinishStereo",
    };
    // Comparing whole lists checks the order and the number of calls at once: an extra or repeated
    // device call fails as surely as a missing one.
    EXPECT_EQ(StereoLines(), expected);
    // The hook inserted one map per eye, so the cache is empty only if the stereo render clears it
    // after the last eye.
    EXPECT_TRUE(camera->GetShadowCache().empty());
}

TEST_F(StereoRenderTest, ACameraForTheLeftEyeOnlyRendersOnceAsTheLastEye)
{
    Camera* camera = NewCamera();
    // With one eye the first render is also the last, so ClearIntermediateRenderers already comes
    // between eye 0's pre-render and its EndEyeRender. "VR SetActiveEye 0" still appears twice:
    // once for the render and once just before FinishStereo.
    camera->SetTargetEye(1);
    m_Device.ClearLog();
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    const std::vector<std::string> expected = {
        "VR SetCamera",          "VR GetCullingParameters", "VR SetActiveEye 0",
        "VR GetEyeParameters 0", "FireOnPreRender cache=0", "ClearIntermediateRenderers",
        "VR EndEyeRender 0",     "VR SetActiveEye 0",       "VR FinishStereo",
    };
    EXPECT_EQ(StereoLines(), expected);
    EXPECT_FLOAT_EQ(camera->GetFov(), 80.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.9f);
}

TEST_F(StereoRenderTest, TheCameraEndsOnTheBackBufferWithTheLastEyesFieldOfViewAndAnExplicitAspect)
{
    Camera* camera = NewCamera();
    camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    // Taken before the render and compared element by element afterwards: the eyes' own views,
    // moved by 10 along z, must not remain on the camera.
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    ASSERT_TRUE(camera->IsImplicitAspect());
    camera->RenderStereo(kRenderFlagSetRenderTarget);

    EXPECT_FALSE(camera->IsRenderingStereo());
    EXPECT_FLOAT_EQ(camera->GetFov(), 70.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.25f);
    EXPECT_FALSE(camera->IsImplicitAspect());
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_TRUE(camera->IsImplicitProjectionMatrix());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix().GetPtr()[i], view.GetPtr()[i]) << i;
    // The implicit projection again, from the last eye's field of view and aspect.
    const float cotangent = 1.0f / std::tan(35.0f * 3.14159265f / 180.0f);
    // Half of the last eye's 70 degrees is 35, and 1 / tan(35°) is about 1.428. Element (1, 1)
    // holds that value and element (0, 0) the same divided by the aspect: 1.428 / 1.25, about
    // 1.143.
    EXPECT_NEAR(camera->GetProjectionMatrix().Get(1, 1), cotangent, 1e-5f);
    EXPECT_NEAR(camera->GetProjectionMatrix().Get(0, 0), cotangent / 1.25f, 1e-5f);
    RenderSurfaceHandle backColor, backDepth;
    m_Device.GetBackBufferColorSurface(&backColor);
    m_Device.GetBackBufferDepthSurface(&backDepth);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    EXPECT_TRUE(camera->GetTargetColorBuffer() == backColor);
    EXPECT_TRUE(camera->GetTargetDepthBuffer() == backDepth);
    // The aspect stays the eye's until it is reset.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 0.5f));
    // The new viewport is twice as wide as high in normalized units, yet the explicit 1.25 wins.
    // Only after ResetAspect does the aspect follow the viewport: 1 / 0.5 = 2.0.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.25f);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
}

TEST_F(StereoRenderTest, WithoutAVRDeviceNothingIsRendered)
{
    // Undoes the registration made in SetUp, so RenderStereo finds no device at all.
    SetIVRDevice(nullptr);
    Camera* camera = NewCamera();
    const float fov = camera->GetFov();
    m_Device.ClearLog();
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    EXPECT_TRUE(StereoLines().empty());
    // Also rules out a fallback to an ordinary render: no target is bound, nothing is cleared and
    // no shader is set.
    EXPECT_TRUE(Filtered({"SetRenderTargets", "Clear", "SetShaders"}).empty());
    EXPECT_FLOAT_EQ(camera->GetFov(), fov);
    EXPECT_TRUE(camera->IsImplicitAspect());
    EXPECT_FALSE(camera->IsRenderingStereo());
}
} // namespace
} // namespace rendertest
