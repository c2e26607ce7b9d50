// The head-mounted device over a scripted headset of the run-time layer:
// the frame's calls against the layer's record, head tracking applied to
// cameras and put back, the eyes' matrices from the poses, the render
// scale handed over clamped, NaN poses, and unplugging.
#include <cmath>
#include <limits>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/Tests/VRTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace vrtest
{
namespace
{
// Returns the lines that start with none of the prefixes, in their old order. Tests use it to drop
// calls whose number or place they leave open and then compare the rest exactly, so a prefix that
// is too short hides calls the test should see.
std::vector<std::string> Without(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
    {
        bool drop = false;
        // rfind with position 0 can match only at the start of the line: "GetEye" drops
        // "GetEyePose 0" and "GetEyeFrustum 0" but keeps "RecreateEyeTexture". An empty prefix
        // would drop each line.
        for (const std::string& prefix : prefixes)
            drop = drop || line.rfind(prefix, 0) == 0;
        if (!drop)
            kept.push_back(line);
    }
    return kept;
}

// Returns the live component, so a call after a tracking step reads the new pose. There is no null
// check: the camera's object must have a Transform.
Transform& TransformOf(Camera* camera) { return *camera->GetGameObject().QueryComponentTransform(); }
} // namespace

class VRHeadset : public VRLayerTest
{
};

// Plays one whole frame by hand and compares the unfiltered record, so an extra, missing or
// reordered call fails the test.
TEST_F(VRHeadset, AFrameRunsTheRunTimesCallsInTheLayersOrder)
{
    VRModuleSetup();
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    // An ASSERT, as the following lines dereference the device; going on with null would crash
    // instead of failing.
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    for (PlayerLoopSlot slot :
         {PlayerLoopSlot::VRBeginFrame, PlayerLoopSlot::VRUpdateTracking, PlayerLoopSlot::VREndFrame, PlayerLoopSlot::VRFrameStart})
        EXPECT_TRUE(SlotSet(slot)) << PlayerLoopSlotName(slot);
    Camera* camera = NewCamera(Vector3f(0, 1, -5));
    // Starting the headset has already written to the record. Without this the expected list would
    // have to begin with the start-up calls.
    ClearRecord();

    // What the player loop and Camera::RenderStereo call, in their order.
    RunSlot(PlayerLoopSlot::VRFrameStart);
    RunSlot(PlayerLoopSlot::VRBeginFrame);
    RunSlot(PlayerLoopSlot::VRUpdateTracking);
    device->SetCamera(camera);
    Matrix4x4f view, projection;
    float separation = 0;
    device->GetCullingParameters(view, projection, separation);
    // Between the two EndEye lines the expected record holds no read, so the parameters of eye 1
    // must come from poses already held.
    for (int eye = 0; eye < 2; ++eye)
    {
        device->SetActiveEye(eye);
        StereoEyeParameters parameters;
        device->GetEyeParameters(parameters, eye);
        device->EndEyeRender(eye);
    }
    device->SetActiveEye(0);
    device->FinishStereo();
    RunSlot(PlayerLoopSlot::VREndFrame);

    // BeginFrame, both Updates and EndFrame carry the same index, 1: the poses are predicted for
    // the frame that is being drawn.
    const std::vector<std::string> expected = {
        "BeginFrame 1",
        // hook 40, then again when the camera starts its stereo render
        "GetEyeFrustum 0",
        "Update 1",
        "GetEyePose 0",
        "GetEyePose 1",
        "GetEyeFrustum 0",
        "Update 1",
        "GetEyePose 0",
        "GetEyePose 1",
        "EndEye 0",
        "EndEye 1",
        "EndFrame 1",
    };
    EXPECT_EQ(Record(), expected);
    // Ending the frame leaves the index at 1. It is the next frame's begin, or an update before
    // it, that works with 2.
    EXPECT_EQ(device->GetFrameIndex(), 1);
    // The distance between the scripted eyes: 0.032 - (-0.032) = 0.064.
    EXPECT_FLOAT_EQ(separation, 0.064f);
}

TEST_F(VRHeadset, StartingInitialisesTheRunTimeOnTheDeviceThreadWithOpenGLCapsAndTheEyeTextureRing)
{
    OvrpScript script = PresentHeadset();
    script.caps = 0x7ff;
    script.bufferCount = 3;
    // Only eye 1 gets a size of its own here; eye 0 keeps the 64 by 48 checked below. Different
    // sizes make swapped eyes visible.
    script.eyeTextureSize[1] = {40, 30};
    VRDeviceOculus* device = StartHeadset(script);
    ASSERT_NE(device, nullptr);
    // The texture and frustum calls are left out here; their results are checked through the
    // device further down.
    const std::vector<std::string> start = Without(Record(), {"GetEyeTextureSize", "RecreateEyeTexture", "GetEyeFrustum"});
    const std::vector<std::string> expected = {
        "PreInitialize",
        "Initialize 1",
        "SetFloat 12 1",
        "GetCaps",
        "SetCaps 0x0",
        "Update -1",
        "SetupDistortionWindow",
        "GetBufferCount",
        "GetCaps",
        // sRGB off in gamma space, 0x200 cleared
        "SetCaps 0x0",
    };
    EXPECT_EQ(start, expected);
    EXPECT_EQ(m_Device.GetMaxBufferedFrames(), 0);
    ASSERT_EQ(device->GetBufferCount(), 3);
    // Two eyes with three buffers each give six textures.
    for (int i = 0; i < 6; ++i)
    {
        RenderTexture* texture = device->GetEyeTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        // The ring is laid out eye by eye, index = eye * 3 + buffer. Index 4 is the second texture
        // of eye 1, so 40 by 30.
        EXPECT_EQ(texture->GetWidth(), i < 3 ? 64 : 40) << i;
        EXPECT_EQ(texture->GetHeight(), i < 3 ? 48 : 30) << i;
    }
    // 90 degrees both ways from the scripted frustum.
    EXPECT_NEAR(device->GetFieldOfView(), 90.0f, 1e-3f);
    // The aspect follows the frustum, not the texture: 64 by 48 would give 1.33.
    EXPECT_NEAR(device->GetAspect(), 1.0f, 1e-5f);
    EXPECT_EQ(device->GetModel(), "Scripted Headset");
}

TEST_F(VRHeadset, TrackingBeforeTheFramesBeginPredictsTheNextFrame)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    ClearRecord();
    device->UpdateTracking();
    device->BeginFrame();
    device->UpdateTracking();
    device->EndFrame();
    device->UpdateTracking();
    const std::vector<std::string> updates = Without(Record(), {"GetEye", "BeginFrame", "EndFrame"});
    // Before the frame begins the update asks for frame 1, inside frame 1 it still asks for 1, and
    // after its end it asks for 2.
    EXPECT_EQ(updates, (std::vector<std::string>{"Update 1", "Update 1", "Update 2"}));
}

TEST_F(VRHeadset, TrackingMovesTrackedCamerasByTheHeadAndRestoringPutsThemBackExactly)
{
    OvrpScript script = PresentHeadset();
    // Both eyes 0.5 up and 0.25 forward (the run-time's z points back).
    script.eyePose[0] = {0, 0, 0, 1, -0.03f, 0.5f, -0.25f};
    // The eyes lie at -0.03 and 0.03, so their sideways offsets cancel in the head's position,
    // leaving 0.5 up and 0.25 forward.
    script.eyePose[1] = {0, 0, 0, 1, 0.03f, 0.5f, -0.25f};
    VRDeviceOculus* device = StartHeadset(script);
    ASSERT_NE(device, nullptr);
    // A quarter turn about y carries +z onto +x. The camera at (1, 2, 3) therefore ends at (1 +
    // 0.25, 2 + 0.5, 3).
    const Quaternionf turned = EulerToQuaternion(Vector3f(0, float(M_PI) / 2, 0));
    Camera* tracked = NewCamera(Vector3f(1, 2, 3), turned);
    Camera* gone = NewCamera(Vector3f(-4, 0, 0));
    Camera* untracked = NewCamera(Vector3f(7, 7, 7));
    // This choice of target eye keeps the camera out of head tracking, which is why its position
    // is compared exactly below.
    untracked->SetTargetEye(0);
    // Taken before the first tracking and compared with EXPECT_EQ after the reset, so the device
    // must put back the stored pose. Subtracting the head offset again could leave a rounding
    // error.
    const Vector3f trackedPosition = TransformOf(tracked).GetLocalPosition();
    const Quaternionf trackedRotation = TransformOf(tracked).GetLocalRotation();

    device->UpdateTracking();
    // The head offset turned by the camera's own rotation: forward becomes +x.
    const Vector3f moved = TransformOf(tracked).GetLocalPosition();
    EXPECT_NEAR(moved.x, 1.25f, 1e-5f);
    EXPECT_NEAR(moved.y, 2.5f, 1e-5f);
    EXPECT_NEAR(moved.z, 3.0f, 1e-5f);
    // Shows that this camera really is tracked, so that destroying it below leaves the tracker
    // with an entry whose camera is gone.
    EXPECT_NEAR(TransformOf(gone).GetLocalPosition().y, 0.5f, 1e-5f);
    EXPECT_EQ(TransformOf(untracked).GetLocalPosition(), Vector3f(7, 7, 7));
    // Tracked again: the origin stays the pose from before tracking.
    device->UpdateTracking();
    // Building on the already moved pose would give 1.5 here instead of 1.25, and the camera would
    // drift further with each update.
    EXPECT_NEAR(TransformOf(tracked).GetLocalPosition().x, 1.25f, 1e-5f);

    // Destroyed between tracking and reset: restoring must skip this camera and still put the
    // other one back.
    DestroyObjectHighLevel(&gone->GetGameObject(), true);
    device->ResetForScene();
    EXPECT_EQ(TransformOf(tracked).GetLocalPosition(), trackedPosition);
    EXPECT_EQ(TransformOf(tracked).GetLocalRotation(), trackedRotation);
    EXPECT_EQ(device->GetTracker()->GetTrackedCount(), 0u);
}

TEST_F(VRHeadset, EachEyeSeesFromItsPoseAndTheCullingFrustumHoldsBoth)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    Camera* camera = NewCamera(Vector3f(0, 0, 0));
    device->SetCamera(camera);
    StereoEyeParameters eyes[2];
    device->GetEyeParameters(eyes[0], 0);
    device->GetEyeParameters(eyes[1], 1);
    // The scripted eyes are 0.032 left and right of the head.
    EXPECT_NEAR(eyes[0].position.x, -0.032f, 1e-5f);
    EXPECT_NEAR(eyes[1].position.x, 0.032f, 1e-5f);
    EXPECT_NEAR(eyes[0].fieldOfView, 90.0f, 1e-3f);
    EXPECT_NEAR(eyes[0].projection.Get(1, 1), 1.0f, 1e-4f) << "cot(45 degrees)";
    Matrix4x4f view, projection;
    float separation = 0;
    // One frustum has to hold both eyes, so its apex moves back by 0.032 / tan(45 degrees) =
    // 0.032. The view looks along negative z, hence the minus sign in the element checked below.
    device->GetCullingParameters(view, projection, separation);
    EXPECT_NEAR(separation, 0.064f, 1e-6f);
    // Pulled back by half the separation over tan(45 degrees).
    EXPECT_NEAR(view.Get(2, 3), -0.032f, 1e-5f);
}

TEST_F(VRHeadset, ANaNPoseLeavesTheLastPoseForThatFrame)
{
    OvrpScript script = PresentHeadset();
    script.eyePose[0].positionY = script.eyePose[1].positionY = 1.0f;
    VRDeviceOculus* device = StartHeadset(script);
    ASSERT_NE(device, nullptr);
    Camera* camera = NewCamera(Vector3f(0, 0, 0));
    device->UpdateTracking();
    EXPECT_NEAR(TransformOf(camera).GetLocalPosition().y, 1.0f, 1e-6f);
    // Each eye is bad in a different part, one in position and one in orientation, so looking at a
    // single eye or only at positions would let a NaN through.
    script.eyePose[1].positionY = std::numeric_limits<float>::quiet_NaN();
    script.eyePose[0].orientationW = std::numeric_limits<float>::quiet_NaN();
    Script(script);
    device->UpdateTracking();
    const Vector3f kept = TransformOf(camera).GetLocalPosition();
    EXPECT_NEAR(kept.y, 1.0f, 1e-6f);
    EXPECT_FALSE(std::isnan(TransformOf(camera).GetLocalRotation().w));
    // The device's own answer for the head has to keep the last pose too, not just the camera's
    // transform.
    Vector3f head;
    device->GetLocalPosition(head, kVRNodeHead);
    EXPECT_NEAR(head.y, 1.0f, 1e-6f);
}

TEST_F(VRHeadset, TheRenderScaleReachesTheRunTimeClampedWhileTheSettingKeepsItsValue)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    // The limits handed over are 0.01 and 4. Each scale differs from the one before it, as an
    // unchanged setting sends nothing and the expected lines would be missing.
    const struct
    {
        float scale;
        const char* handed;
    } cases[] = {{10.0f, "SetFloat 12 4"}, {0.001f, "SetFloat 12 0.01"}, {2.0f, "SetFloat 12 2"}, {4.0f, "SetFloat 12 4"}};
    for (const auto& c : cases)
    {
        ClearRecord();
        device->SetRenderScale(c.scale);
        const std::vector<std::string> floats = Without(Record(), {"Get", "Set Caps", "SetCaps", "Recreate"});
        EXPECT_EQ(floats, (std::vector<std::string>{"SetFloat 13 1", c.handed})) << c.scale;
        // The getter gives the asked value, for example 10, although the layer was handed 4.
        EXPECT_FLOAT_EQ(device->GetRenderScale(), c.scale);
    }
    ClearRecord();
    device->SetRenderScale(4.0000001f);
    EXPECT_TRUE(Record().empty()) << "within 0.000001 of the setting";
    // The next initialisation hands the stored value over as it is.
    device->SetRenderScale(10.0f);
    // Stopping and starting again forces a new initialisation. The record is cleared in between,
    // so the line found below comes from the start.
    device->StopForScene();
    ClearRecord();
    device->StartForScene();
    const std::vector<std::string> start = Record();
    EXPECT_NE(std::find(start.begin(), start.end(), "SetFloat 12 10"), start.end());
}

TEST_F(VRHeadset, UnpluggingStopsStereoAndPluggingBackRecreatesTheDeviceAtTheNextFrameStart)
{
    VRModuleSetup();
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    OvrpScript script = PresentHeadset();
    script.present = false;
    Script(script);
    // A full frame runs with the headset gone, giving the device its chance to notice.
    RunSlot(PlayerLoopSlot::VRFrameStart);
    RunSlot(PlayerLoopSlot::VRBeginFrame);
    RunSlot(PlayerLoopSlot::VRUpdateTracking);
    RunSlot(PlayerLoopSlot::VREndFrame);
    EXPECT_FALSE(device->IsActive());
    ClearRecord();
    RunSlot(PlayerLoopSlot::VRBeginFrame);
    RunSlot(PlayerLoopSlot::VREndFrame);
    EXPECT_TRUE(Without(Record(), {"GetEye"}).empty()) << "no frame without a headset";
    // Losing the headset alone asks for no new device; the request comes with its return.
    EXPECT_FALSE(IsVRDeviceChangePending());

    Script(PresentHeadset());
    // The tracking update is what notices the headset again. It only files a request, and the
    // device is replaced at the next frame start, outside the frame's own calls.
    RunSlot(PlayerLoopSlot::VRUpdateTracking);
    EXPECT_TRUE(IsVRDeviceChangePending());
    RunSlot(PlayerLoopSlot::VRFrameStart);
    EXPECT_FALSE(IsVRDeviceChangePending());
    // Fetched anew, since the old pointer must not be used once the device has been recreated.
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceOculus);
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

TEST_F(VRHeadset, FailuresOfTheRunTimeTurnVROffWithTheirMessage)
{
    const struct
    {
        bool initializeFails, setCapsFails;
        const char* warning;
    } cases[] = {
        {true, false, "Bad config or LibOVR not found. VR disabled."},
        {false, true, "Could not set Oculus caps. VR disabled."},
    };
    for (const auto& c : cases)
    {
        OvrpScript script = PresentHeadset();
        script.initializeFails = c.initializeFails;
        script.setCapsFails = c.setCapsFails;
        LogCapture log;
        VRDeviceOculus* device = StartHeadset(script);
        ASSERT_NE(device, nullptr);
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        ASSERT_FALSE(warnings.empty()) << c.warning;
        // Only the first warning is compared; later ones may follow it.
        EXPECT_EQ(warnings[0], c.warning);
        EXPECT_FALSE(device->IsActive()) << c.warning;
        // Each case needs a device that starts from nothing, so the failed one goes before the
        // next is made.
        DestroyVRDevice();
    }
}
} // namespace vrtest
