#pragma once
// What the movie tests share: the object model with the video classes, a
// recording device, a clock the test advances, and readers of the image
// buffer (bottom-up rows, ARGB bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"
#include "Runtime/Video/MovieTexture.h"

struct TestMovieClock
{
    static inline double now = 0.0;
    static inline int captureFramerate = 0;
    static double Realtime() { return now; }
    static double FrameTime() { return now; }
    static int CaptureFramerate() { return captureFramerate; }
    static const MoviePlayback::Clock* Get()
    {
        static const MoviePlayback::Clock clock{&Realtime, &FrameTime, &CaptureFramerate};
        return &clock;
    }
};

class MovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture});
        Object::CallInitializeClass();
        TestMovieClock::now = 0.0;
        TestMovieClock::captureFramerate = 0;
        MoviePlayback::SetClockForTests(TestMovieClock::Get());
    }
    void TearDown() override
    {
        MoviePlayback::SetClockForTests(nullptr);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    MovieTexture* Make(const std::vector<uint8_t>& movie, bool loop = false)
    {
        MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->SetMovieData(movie.data(), movie.size());
        t->SetLoop(loop);
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        return t;
    }
    // Advances the clock by step and runs the frame's video update; the
    // texture's frame number after it (-1 when it did not upload one).
    int Step(MovieTexture& t, double step)
    {
        TestMovieClock::now += step;
        BaseVideoTexture::UpdateVideoTextures();
        return t.DidUpdateThisFrame() ? FrameShown(t) : -1;
    }
    // Plays from the start: the clock starts with the first update, and the
    // steps that follow fall between frame times (frame n is due at its end
    // time, (n + 1) / 25 s, and is decoded by the update before).
    void Start(MovieTexture& t)
    {
        t.Play();
        EXPECT_EQ(Step(t, 0.0), -1);
        EXPECT_EQ(Step(t, 0.005), -1);
    }
    // Updates every 10 ms until a frame is shown: its number, or -1.
    int NextFrame(MovieTexture& t, int maxSteps = 50)
    {
        for (int i = 0; i < maxSteps; ++i)
            if (const int frame = Step(t, 0.01); frame >= 0)
                return frame;
        return -1;
    }
    static uint32_t Pixel(const MovieTexture& t, int x, int y)
    {
        return t.GetImageBuffer()[size_t(t.GetDataHeight() - 1 - y) * t.GetDataWidth() + x];
    }
    static MovieFixtureRGB RGB(uint32_t p) { return {int(p >> 8 & 255), int(p >> 16 & 255), int(p >> 24 & 255)}; }
    // The frame number coded in the top rows' grey.
    static int FrameShown(const MovieTexture& t)
    {
        const int grey = RGB(Pixel(t, 0, 0)).g;
        return (grey - 40 + 6) / 12;
    }
    // Pixels differing from frame n's pattern by more than the tolerance in a
    // channel. The encoder is lossy even at its best quality (its error
    // reaches about 15 near block edges); a wrong row, column, plane or
    // frame is off by 100 or more.
    static constexpr int kTolerance = 20;
    static int WrongPixels(const MovieTexture& t, int frame, std::string& first)
    {
        int wrong = 0;
        const int w = t.GetDataWidth() & ~1; // an odd last column keeps its initial value
        for (int y = 0; y < t.GetDataHeight(); ++y)
            for (int x = 0; x < w; ++x)
            {
                const MovieFixtureRGB got = RGB(Pixel(t, x, y));
                const MovieFixtureRGB want = MovieFixturePixel(x, y, frame);
                if (std::abs(got.r - want.r) > kTolerance || std::abs(got.g - want.g) > kTolerance || std::abs(got.b - want.b) > kTolerance)
                {
                    if (wrong++ == 0)
                        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(got.r) + "," +
                                std::to_string(got.g) + "," + std::to_string(got.b) + " want " + std::to_string(want.r) + "," +
                                std::to_string(want.g) + "," + std::to_string(want.b);
                }
            }
        return wrong;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};
