// The head-mounted device's render-thread events through the threaded
// client device: initialisation, the distortion window, and every frame's
// begin, eyes and end reach the run-time on the render thread in the order
// the main thread issued them, at most one frame in flight.
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/VR/Tests/VRTestSupport.h"

namespace vrtest
{
namespace
{
// Creates the device that sits behind the threaded client. It comes from the kMemGfxDevice heap
// rather than the fixture, and carries the requested renderer number.
GfxDevice* MakeRecordingDevice(int renderer, bool)
{
    auto* device = VELKA_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetRenderer(static_cast<GfxDeviceRenderer>(renderer));
    return device;
}
} // namespace

// Runs the VR layer with a threaded client in place of the fixture's direct device, so device
// calls are queued for a render thread.
class VRThreadedDevice : public VRLayerTest
{
protected:
    void SetUp() override
    {
        VRLayerTest::SetUp();
        // The override is in force only while the client is created; clearing it straight after
        // keeps later device creation unaffected.
        SetRealGfxDeviceMakerForTests(&MakeRecordingDevice);
        m_Client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(17, uint32_t(kGfxCreateThreaded)));
        SetRealGfxDeviceMakerForTests(nullptr);
        ASSERT_NE(m_Client, nullptr);
        SetGfxDevice(m_Client);
    }
    void TearDown() override
    {
        // The order matters. The VR device goes while the client is still current, queued work is
        // then finished, and the global device is pointed back at m_Device before the client is
        // deleted, so it never dangles. The null check covers a SetUp that failed, because
        // TearDown runs even then.
        DestroyVRDevice();
        if (m_Client != nullptr)
        {
            m_Client->FinishRendering();
            SetGfxDevice(&m_Device);
            VELKA_DELETE(m_Client, kMemGfxDevice);
        }
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        VRLayerTest::TearDown();
    }
    GfxDeviceClient* m_Client = nullptr;
};

TEST_F(VRThreadedDevice, RenderThreadEventsReachTheRunTimeInFrameOrder)
{
    // Has to come before the frames: it installs the loop callbacks, and RunSlot does nothing for
    // an empty slot.
    VRModuleSetup();
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    Camera* camera = NewCamera(Vector3f(0, 0, -3));
    constexpr int kFrames = 12;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        RunSlot(PlayerLoopSlot::VRFrameStart);
        RunSlot(PlayerLoopSlot::VRBeginFrame);
        RunSlot(PlayerLoopSlot::VRUpdateTracking);
        device->SetCamera(camera);
        for (int eye = 0; eye < 2; ++eye)
        {
            device->SetActiveEye(eye);
            device->EndEyeRender(eye);
        }
        device->SetActiveEye(0);
        device->FinishStereo();
        RunSlot(PlayerLoopSlot::VREndFrame);
    }
    // Waits for the render thread to work through its queue; without it the record could be read
    // before the last frames arrive.
    m_Client->FinishRendering();
    std::vector<std::string> frames;
    // Keeps only lines that start with one of these five names, so other run-time calls do not
    // affect the comparison.
    for (const std::string& line : Record())
        if (line.rfind("BeginFrame", 0) == 0 || line.rfind("EndEye", 0) == 0 || line.rfind("EndFrame", 0) == 0 ||
            line.rfind("Initialize", 0) == 0 || line.rfind("SetupDistortionWindow", 0) == 0)
            frames.push_back(line);
    // Start-up gives two lines and each frame four, numbered from 1: "BeginFrame 1", "EndEye 0",
    // "EndEye 1", "EndFrame 1". Twelve frames therefore make 50 lines in all.
    std::vector<std::string> expected = {"Initialize 1", "SetupDistortionWindow"};
    for (int frame = 1; frame <= kFrames; ++frame)
        for (const std::string& line :
             {"BeginFrame " + std::to_string(frame), std::string("EndEye 0"), std::string("EndEye 1"), "EndFrame " + std::to_string(frame)})
            expected.push_back(line);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(device->GetFrameIndex(), kFrames);
}
} // namespace vrtest
