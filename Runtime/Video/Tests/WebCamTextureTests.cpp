// Webcam textures over a scripted capture source: the choice of format, the
// frame rate asked for, unique device names, frames reaching the texture,
// the restart of a stalled device and the end of one that is gone, and what
// a player without any camera says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/DirectShow/TestSupport/ScriptedCaptureSource.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Video/Tests/MovieTestSupport.h"
#include "Runtime/Video/WebCamCapture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
CaptureCapability Fixed(int w, int h, int64_t minInterval = 166666, int64_t maxInterval = 1000000)
{
    CaptureCapability c;
    c.minWidth = c.maxWidth = w;
    c.minHeight = c.maxHeight = h;
    c.minFrameInterval = minInterval;
    c.maxFrameInterval = maxInterval;
    return c;
}

class WebCamTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_WebCamTexture});
        Object::CallInitializeClass();
        GetUserAuthorizationManager().ResetForTests(kUserAuthorizationWebCam);
    }
    void TearDown() override
    {
        ResetObjectModel();
        WebCamTexture::CleanupClass();
        Texture::CleanupClass();
        SetCaptureSource(nullptr);
        GetUserAuthorizationManager().ResetForTests(0);
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    void Use(ScriptedCaptureSource& source)
    {
        SetCaptureSource(&source);
        std::vector<WebCamDevice> devices;
        WebCamTexture::GetWebCamDeviceList(devices, true);
    }
    WebCamTexture* Make(const std::string& device = "", int w = 0, int h = 0, float fps = 0.0f)
    {
        WebCamTexture* t = static_cast<WebCamTexture*>(Object::Produce(CLASS_ID(WebCamTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->SetDevice(device);
        t->SetRequestedWidth(w);
        t->SetRequestedHeight(h);
        t->SetRequestedFPS(fps);
        return t;
    }
    // Runs frame updates until the texture took a new picture.
    static bool UpdateUntilNewPicture(WebCamTexture& t)
    {
        return WaitUntil([&] {
            BaseVideoTexture::UpdateVideoTextures();
            return t.DidUpdateThisFrame();
        });
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(WebCamTextureTest, TheClosestCapabilityWins)
{
    CaptureCapability ranged;
    ranged.minWidth = 160;
    ranged.maxWidth = 640;
    ranged.minHeight = 120;
    ranged.maxHeight = 480;
    ranged.granularityX = 160;
    ranged.granularityY = 120;
    CaptureCapability broken = Fixed(640, 480);
    broken.granularityX = 0;
    struct Case
    {
        const char* what;
        std::vector<CaptureCapability> caps;
        int w, h;
        int wantW, wantH;
    };
    const Case cases[] = {
        {"closest by the sum of differences", {Fixed(320, 240), Fixed(1280, 720)}, 640, 480, 320, 240},
        {"an exact match", {Fixed(320, 240), Fixed(640, 480)}, 640, 480, 640, 480},
        {"the earlier wins a tie", {Fixed(600, 480), Fixed(680, 480)}, 640, 480, 600, 480},
        {"0 x 0: the first capability's largest", {ranged, Fixed(1280, 720)}, 0, 0, 640, 480},
        {"a range in steps", {ranged}, 500, 250, 480, 240},
        {"a capability without granularity is skipped", {broken, Fixed(1280, 720)}, 640, 480, 1280, 720},
        {"nothing usable", {broken}, 640, 480, -1, -1},
    };
    for (const Case& c : cases)
    {
        const WebCamFormatChoice choice = FindClosestFormat(c.caps, c.w, c.h, -1);
        EXPECT_EQ(choice.width, c.wantW) << c.what;
        EXPECT_EQ(choice.height, c.wantH) << c.what;
    }
    // The ideal interval is clamped to the chosen capability's range.
    EXPECT_EQ(FindClosestFormat({Fixed(320, 240, 333333, 666666)}, 320, 240, 100000).frameInterval, 333333);
    EXPECT_EQ(FindClosestFormat({Fixed(320, 240, 333333, 666666)}, 320, 240, 5000000).frameInterval, 666666);
    EXPECT_EQ(FindClosestFormat({Fixed(320, 240, 333333, 666666)}, 320, 240, 400000).frameInterval, 400000);
}

TEST_F(WebCamTextureTest, TheRequestedFrameRateBecomesAnIntervalOfWholeUnits)
{
    ScriptedCaptureSource source({{"Cam", {Fixed(32, 16, 100000, 10000000)}}});
    Use(source);
    struct Case
    {
        float fps;
        int64_t interval; // 0: the device's own
    };
    for (const Case& c : {Case{30.0f, 333333}, Case{0.5f, 0}, Case{0.0f, 0}, Case{7.9f, 1428571}})
    {
        WebCamTexture* t = Make("", 32, 16, c.fps);
        t->Play();
        ASSERT_TRUE(t->IsCreated()) << c.fps;
        EXPECT_EQ(source.lastFormat.frameInterval, c.interval) << c.fps;
        t->Stop();
        DestroySingleObject(t);
    }
}

TEST_F(WebCamTextureTest, DevicesOfTheSameNameAreToldApart)
{
    ScriptedCaptureSource source(
        {{"N", {Fixed(8, 8)}}, {"N", {Fixed(8, 8)}}, {"M", {Fixed(8, 8)}}, {"N", {Fixed(8, 8)}}, {"N 1", {Fixed(8, 8)}}});
    Use(source);
    std::vector<WebCamDevice> devices;
    WebCamTexture::GetWebCamDeviceList(devices, false);
    std::vector<std::string> names;
    for (const WebCamDevice& d : devices)
    {
        names.push_back(d.name);
        EXPECT_TRUE(d.isFrontFacing);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"N", "N 1", "M", "N 1 2", "N 1 1"}));
}

TEST_F(WebCamTextureTest, FramesReachTheTextureAsScripted)
{
    ScriptedCaptureSource source({{"Other", {Fixed(4, 4)}}, {"Front Cam", {Fixed(320, 240), Fixed(8, 6)}}});
    Use(source);
    WebCamTexture* t = Make("Front Cam", 8, 4);
    EXPECT_EQ(t->GetDeviceName(), "Front Cam");
    t->Play();
    ASSERT_TRUE(t->IsCreated());
    EXPECT_TRUE(t->IsPlaying());
    EXPECT_EQ(t->GetDeviceIndex(), 1);
    ASSERT_EQ(t->GetDataWidth(), 8);
    ASSERT_EQ(t->GetDataHeight(), 6);
    for (int picture = 0; picture < 3; ++picture)
    {
        ASSERT_TRUE(UpdateUntilNewPicture(*t));
        const uint32_t* image = t->GetImageBuffer();
        const int n = int(image[0] >> 8 & 255); // red carries the frame number
        int wrong = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const uint32_t bgrx = ScriptedCaptureSource::PatternPixel(x, y, n);
                const uint32_t want = 0xFFu | (bgrx >> 16 & 255) << 8 | (bgrx >> 8 & 255) << 16 | (bgrx & 255) << 24;
                wrong += image[y * 8 + x] != want ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << "picture " << picture << " (frame " << n << ")";
    }
    t->Pause();
    EXPECT_FALSE(t->IsPlaying());
    EXPECT_TRUE(t->IsCreated()) << "paused, the device keeps capturing";
    t->Stop();
    EXPECT_FALSE(t->IsCreated());
    EXPECT_EQ(t->GetImageBuffer(), nullptr);
    DestroySingleObject(t);
}

TEST_F(WebCamTextureTest, AStalledDeviceIsRestartedAndGoesOn)
{
    ScriptedCaptureSource source({{"Cam", {Fixed(4, 4)}}});
    Use(source);
    WebCamTexture* t = Make();
    LogCapture log;
    t->Play();
    ASSERT_TRUE(t->IsCreated());
    // The stall check starts after 400 polls.
    for (int i = 0; i <= WebCamCapture::kPollsBeforeStallCheck; ++i)
        BaseVideoTexture::UpdateVideoTextures();
    source.stalled.store(true);
    const int delivered = source.framesDelivered.load();
    ASSERT_TRUE(WaitUntil([&] { return source.framesDelivered.load() == delivered; }));
    // A frame still on its way resets the count: poll until the restart.
    ASSERT_TRUE(WaitUntil([&] {
        BaseVideoTexture::UpdateVideoTextures();
        return source.opens.load() == 2;
    }));
    source.stalled.store(false);
    EXPECT_TRUE(UpdateUntilNewPicture(*t));
    EXPECT_TRUE(t->IsPlaying());
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});
    DestroySingleObject(t);
}

TEST_F(WebCamTextureTest, ADeviceThatIsGoneStopsTheTextureOnce)
{
    ScriptedCaptureSource source({{"Cam", {Fixed(4, 4)}}});
    Use(source);
    WebCamTexture* t = Make();
    t->Play();
    ASSERT_TRUE(t->IsCreated());
    LogCapture log;
    source.gone.store(true);
    ASSERT_TRUE(WaitUntil([&] {
        BaseVideoTexture::UpdateVideoTextures();
        return !t->IsPlaying();
    }));
    for (int i = 0; i < 100; ++i)
        BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(t->IsCreated());
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Error capturing camera feed. Maybe the camera has been disconnected?");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), errors.back()), 1);
    EXPECT_EQ(source.opens.load(), 1) << "the restart found the device gone";
    DestroySingleObject(t);
}

TEST_F(WebCamTextureTest, FramesOfTheWrongSizeAreDropped)
{
    ScriptedCaptureSource source({{"Cam", {Fixed(4, 4)}}});
    source.wrongSize.store(true);
    Use(source);
    WebCamTexture* t = Make();
    LogCapture log;
    t->Play();
    ASSERT_TRUE(WaitUntil([&] { return !log.Messages(LogType_Error).empty(); }));
    t->Stop();
    EXPECT_EQ(log.Messages(LogType_Error).front(), "SampleCB() - buffer sizes do not match");
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(t->DidUpdateThisFrame());
    DestroySingleObject(t);
}

TEST_F(WebCamTextureTest, WithoutACameraTheListIsEmptyAndPlaySaysSoOnce)
{
    ScriptedCaptureSource none({});
    Use(none);
    std::vector<WebCamDevice> devices;
    WebCamTexture::GetWebCamDeviceList(devices, true);
    EXPECT_TRUE(devices.empty());
    WebCamTexture* t = Make();
    EXPECT_EQ(t->GetDeviceName(), "no camera available.");
    LogCapture log;
    t->Play();
    for (int i = 0; i < 30; ++i)
        BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(
        log.Messages(LogType_Error),
        std::vector<std::string>{"No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                                 "applications (like Skype)."});
    EXPECT_FALSE(t->IsPlaying());
    DestroySingleObject(t);
}

TEST_F(WebCamTextureTest, UnknownNamesAndMissingAuthorizationAreRefused)
{
    ScriptedCaptureSource source({{"Cam", {Fixed(4, 4)}}});
    Use(source);
    struct Case
    {
        const char* device;
        bool authorized;
        const char* error;
    };
    const Case cases[] = {
        {"cam", true, "Cannot find webcam device cam."},
        {"Cam", false, "Cannot use web cam, since the user has not authorized this!"},
    };
    for (const Case& c : cases)
    {
        GetUserAuthorizationManager().ResetForTests(c.authorized ? kUserAuthorizationWebCam : 0);
        WebCamTexture* t = Make(c.device);
        LogCapture log;
        t->Play();
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.error}) << c.device;
        EXPECT_FALSE(t->IsCreated()) << c.device;
        EXPECT_EQ(source.opens.load(), 0) << c.device;
        DestroySingleObject(t);
    }
}
} // namespace
