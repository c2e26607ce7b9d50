/*
 * Renders short bursts through a loopback FMOD::System and measures time windows of the output to
 * see whether an effect is heard when, and only when, it should be. The fixture gives each test
 * its own system; PlayBurst starts a 440 Hz tone and RenderFrames then pulls the mixed stereo
 * output. Effects and zones have to be set up before the burst is rendered, and each pass releases
 * its own so that nothing rings into the next. Other checks cover parameter limits and a custom
 * unit that fails to be created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"

namespace
{
// 48 frames make a millisecond, so the 50 ms burst is 2400 frames.
const int kEffectRate = 48000;

class SoundEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system = StartLoopbackSystem(kEffectRate);
        // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }

    // A 440 Hz burst of `frames` that plays once, then silence.
    FMOD::Channel* PlayBurst(uint32_t frames, FMOD::ChannelGroup* group)
    {
        // These bytes are gone when the function returns, while the burst has yet to be rendered.
        // The sound therefore has to hold its own samples by then; it is created blocking, as a
        // decoded sample.
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(frames, 1, kEffectRate, 440.0, 0.5), 1, kEffectRate, 16);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(CreateFromMemory(system, wav, FMOD_LOOP_OFF | FMOD_2D | FMOD_CREATESAMPLE, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused so that the channel joins its group before a frame is played; otherwise
        // the start could miss the group's effects.
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        if (group != nullptr)
        {
            EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
        }
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        return channel;
    }

    // Output is interleaved stereo, two floats a frame. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::vector<float> RenderFrames(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    FMOD::System* system = nullptr;
};

// A value out of range is accepted and stored as the nearest limit, while an index out of range is
// refused. The echo's 3 is raised to 10, the chorus's 150 is lowered to 100, and the reverb's -500
// lies within its range and is kept.
TEST_F(SoundEffectTest, BuiltInEffectsAreMadeWithTheirParametersAndClampThem)
{
    struct Case
    {
        FMOD_DSP_TYPE type;
        int parameters;
        int index;
        float set;
        float stored;
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_ECHO, 5, 0, 3.0f, 10.0f},
        {FMOD_DSP_TYPE_CHORUS, 8, 4, 150.0f, 100.0f},
        {FMOD_DSP_TYPE_DISTORTION, 1, 0, 2.0f, 1.0f},
        {FMOD_DSP_TYPE_SFXREVERB, 14, 13, 5000.0f, 1000.0f},
        {FMOD_DSP_TYPE_SFXREVERB, 14, 1, -500.0f, -500.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " parameter " + std::to_string(c.index));
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(system->createDSPByType(c.type, &dsp), FMOD_OK);
        int count = 0;
        ASSERT_EQ(dsp->getNumParameters(&count), FMOD_OK);
        EXPECT_EQ(count, c.parameters);
        FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
        ASSERT_EQ(dsp->getType(&type), FMOD_OK);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(dsp->setParameter(c.index, c.set), FMOD_OK);
        float value = 0.0f;
        ASSERT_EQ(dsp->getParameter(c.index, &value, nullptr, 0), FMOD_OK);
        EXPECT_EQ(value, c.stored);
        // Indices start at 0, so the parameter count is itself the first invalid index.
        EXPECT_EQ(dsp->setParameter(c.parameters, 0.0f), FMOD_ERR_INVALID_PARAM);
        ASSERT_EQ(dsp->release(), FMOD_OK);
    }
}

// A 50 ms burst through an echo of 100 ms: the window 110–140 ms after the
// start holds only the echo.
TEST_F(SoundEffectTest, EchoIsHeardAfterTheBurstOnlyWhileTheUnitIsNotBypassed)
{
    struct Case
    {
        bool bypass;
        double minRMS, maxRMS;
    };
    // The lower limit is 0.125: a burst of amplitude 0.5 at a gain of 0.7071 has an rms of 0.25,
    // and half of that is asked for. When bypassed, both limits are 0, so the window must be
    // exactly silent.
    const Case cases[] = {{false, 0.5 * 0.7071 / std::sqrt(2.0) * 0.5, 1.0}, {true, 0.0, 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bypass ? "bypassed" : "processing");
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("echoed", &group), FMOD_OK);
        FMOD::DSP* echo = nullptr;
        ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo), FMOD_OK);
        ASSERT_EQ(echo->setParameter(0, 100.0f), FMOD_OK);
        ASSERT_EQ(echo->setParameter(1, 0.5f), FMOD_OK);
        ASSERT_EQ(echo->setBypass(c.bypass), FMOD_OK);
        ASSERT_EQ(group->addDSP(echo, nullptr), FMOD_OK);
        PlayBurst(kEffectRate / 20, group);
        const std::vector<float> out = RenderFrames(kEffectRate / 5);
        const SignalMeasure during = Measure(out.data(), 2, 0, 480, 2400, kEffectRate);
        // Frames 5280 to 6720. The echo of the burst lasts from 100 to 150 ms, so the window keeps
        // 10 ms away from both its edges.
        const SignalMeasure echoWindow = Measure(out.data(), 2, 0, kEffectRate * 110 / 1000, kEffectRate * 140 / 1000, kEffectRate);
        EXPECT_GT(during.rms, 0.2) << "the dry burst plays either way";
        EXPECT_GE(echoWindow.rms, c.minRMS);
        EXPECT_LE(echoWindow.rms, c.maxRMS);
        if (!c.bypass)
        {
            EXPECT_NEAR(echoWindow.frequency, 440.0, 8.8);
        }
        // Both go before the next pass, which is the bypassed one: a single repeat left over would
        // break its demand for silence.
        ASSERT_EQ(echo->release(), FMOD_OK);
        ASSERT_EQ(group->release(), FMOD_OK);
    }
}

// A burst of 100 ms with a zone around the origin: its tail rings after the
// burst while the listener stands inside the zone's reach.
TEST_F(SoundEffectTest, ReverbZoneTailIsHeardWithinItsMaxDistanceOnly)
{
    struct Case
    {
        const char* name;
        FMOD_VECTOR listener;
        bool active;
        bool tail;
    };
    // The zone reaches full strength within 10 units and ends at 15, so listeners at 2, 12 and 16
    // fall inside, between and beyond. The last row shows that distance alone is not enough.
    const Case cases[] = {
        {"inside the minimum", {0, 0, 2}, true, true},
        {"between the distances", {0, 0, 12}, true, true},
        {"beyond the maximum", {0, 0, 16}, true, false},
        {"inside but inactive", {0, 0, 2}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::Reverb* zone = nullptr;
        ASSERT_EQ(system->createReverb(&zone), FMOD_OK);
        ASSERT_NE(zone, nullptr);
        const FMOD_VECTOR origin{0, 0, 0};
        ASSERT_EQ(zone->set3DAttributes(&origin, 10.0f, 15.0f), FMOD_OK);
        FMOD_REVERB_PROPERTIES hall{0,      0,   1.0f,   -1000, -100, 0,       1.49f,  0.83f,  1.0f,   -2602,
                                    0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
        ASSERT_EQ(zone->setProperties(&hall), FMOD_OK);
        ASSERT_EQ(zone->setActive(c.active), FMOD_OK);
        const FMOD_VECTOR still{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &c.listener, &still, &forward, &up), FMOD_OK);
        // The burst is a 2D sound, so moving the listener changes the zone's reverb but not the
        // burst itself.
        PlayBurst(kEffectRate / 10, nullptr);
        const std::vector<float> out = RenderFrames(kEffectRate * 3 / 10);
        // From 120 to 300 ms, starting 20 ms after the burst has ended, so whatever is heard there
        // is reverb.
        const double tail = Measure(out.data(), 2, 0, kEffectRate * 12 / 100, kEffectRate * 3 / 10, kEffectRate).rms;
        if (c.tail)
        {
            EXPECT_GT(tail, 0.005);
        }
        else
        {
            EXPECT_EQ(tail, 0.0);
        }
        // Also ends the tail of this pass; the row beyond the maximum follows one that rings and
        // expects exactly 0.
        ASSERT_EQ(zone->release(), FMOD_OK);
    }
}

// Fails with a code that createDSP has to hand on unchanged.
FMOD_RESULT RefusingCreate(FMOD_DSP_STATE*) { return FMOD_ERR_UNSUPPORTED; }

TEST_F(SoundEffectTest, CustomUnitWhoseCreateFailsIsNotMadeAndAnswersTheCallbacksResult)
{
    // The braces zero the remaining fields, so the create callback is the only one set.
    FMOD_DSP_DESCRIPTION description{};
    description.create = RefusingCreate;
    // Any non-null address serves here: the call must replace it with null when it fails.
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(&description);
    EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(dsp, nullptr);
}
} // namespace
