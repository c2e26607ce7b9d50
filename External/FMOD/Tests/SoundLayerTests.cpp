/*
 * Plays known sine waves through the sound layer and compares the rendered mix, positions, clock,
 * callbacks, log messages and memory use with values worked out beforehand. Tests on the shared
 * fixture get a fresh loopback system each; a typical one plays a sound, sets it up, renders and
 * measures. The output tests start their own systems, because the capture path and the device are
 * settled as a system starts. Static members and globals link the C-style callbacks with the tests
 * that install them. Two tests run their bodies in a new process, since a file size limit and the
 * OpenAL back end hold for a whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundDecoders.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// The system and the test sounds share this rate, so a channel at its natural speed uses one
// source frame per mixed frame and positions can be compared with rendered frame counts. One
// second also holds exactly 440 periods of the test tone, so a looped second has no jump at its
// seam.
const int kMixRate = 48000;
// Half scale leaves headroom: a centred sine peaks at 0.354 on each side, so doubling it in a DSP
// unit, or adding a second one, still stays below 1.
const double kMixAmplitude = 0.5;
// A centred mono channel reaches each side at cos(π/4) (constant power).
const double kCentreGain = 0.70710678;

class SoundLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // the pointer before it releases the system.
        system = StartLoopbackSystem(kMixRate);
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }

    FMOD::Sound* MakeSine(FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_2D, uint32_t frames = kMixRate, int channels = 1)
    {
        FMOD::Sound* sound = nullptr;
        // The :: is needed because this method hides the free function that generates the samples.
        // The WAV bytes are gone when the method returns, so the sound is made as a sample and
        // must not depend on them later.
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(frames, channels, kMixRate, 440.0, kMixAmplitude), channels, kMixRate, 16);
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that gives
        // a value. On failure the caller can get null, so a test that goes on to use the sound may
        // check it first.
        EXPECT_EQ(CreateFromMemory(system, wav, mode | FMOD_CREATESAMPLE, &sound), FMOD_OK);
        return sound;
    }

    // Pulls the mix forward by the given number of frames and returns them as left and right
    // pairs: frame i is at out[2 * i] and out[2 * i + 1]. The clock and the playing channels
    // advance too, so tests also call it just to let time pass.
    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    FMOD::System* system = nullptr;
};

// One looping sound serves all the cases; only the channel settings change. Each row gives the
// gain expected on each side relative to the source, so a fault in volume, speed or pan shows up
// on its own.
TEST_F(SoundLayerTest, PlayedSineRendersAtItsFrequencyAndLevel)
{
    struct Case
    {
        const char* name;
        float volume;
        float frequencyScale;
        float pan;
        double leftGain, rightGain; // of the sine's RMS
        double frequency;
    };
    const Case cases[] = {
        {"plain", 1.0f, 1.0f, 0.0f, kCentreGain, kCentreGain, 440.0},
        {"half volume", 0.5f, 1.0f, 0.0f, 0.5 * kCentreGain, 0.5 * kCentreGain, 440.0},
        {"double frequency", 1.0f, 2.0f, 0.0f, kCentreGain, kCentreGain, 880.0},
        {"hard left", 1.0f, 1.0f, -1.0f, 1.0, 0.0, 440.0},
        {"hard right", 1.0f, 1.0f, 1.0f, 0.0, 1.0, 440.0},
    };
    FMOD::Sound* sound = MakeSine();
    ASSERT_NE(sound, nullptr);
    // The RMS of a sine is its amplitude over the square root of two: 0.5 gives 0.3536, and 0.25
    // on each side once the centre gain is applied.
    const double sineRms = kMixAmplitude / std::sqrt(2.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::Channel* channel = nullptr;
        // The channel starts paused so that the first frame it mixes already has the volume, rate
        // and pan of the case.
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setVolume(c.volume), FMOD_OK);
        // The channel's frequency is a playback rate, not a pitch: at 96000 source frames per
        // second the 440 Hz sine is read twice as fast and sounds at 880 Hz.
        ASSERT_EQ(channel->setFrequency(kMixRate * c.frequencyScale), FMOD_OK);
        ASSERT_EQ(channel->setPan(c.pan), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Render(kMixRate / 2);
        for (int side = 0; side < 2; ++side)
        {
            // The first 50 ms are left out, so a short ramp at the start does not count. Frames
            // 2400 to 24000 are 0.45 s, which is 198 whole periods of 440 Hz, so no partial period
            // skews the RMS.
            const SignalMeasure m = Measure(out.data(), 2, side, 2400, kMixRate / 2, kMixRate);
            const double wantRms = sineRms * (side == 0 ? c.leftGain : c.rightGain);
            // A silent side has no pitch, and a tolerance relative to zero would allow nothing at
            // all, so it gets an absolute limit and skips the other checks.
            if (wantRms == 0.0)
            {
                EXPECT_LT(m.rms, 1e-4) << "side " << side;
                continue;
            }
            EXPECT_NEAR(m.rms, wantRms, wantRms * 0.01) << "side " << side;
            EXPECT_NEAR(m.frequency, c.frequency, c.frequency * 0.01) << "side " << side;
        }
        // Without the stop this looping channel would be added to the mix of the next case.
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
}

// Where each channel of a file of 1 to 8 channels reaches the stereo mix:
// front left and right to their side, centres to both at constant power,
// surrounds to their side at the same level, the low-frequency channel not at all.
enum Speaker
{
    kLeft,
    kRight,
    kCentre,
    kSurroundLeft,
    kSurroundRight,
    kLowFrequency,
};

TEST_F(SoundLayerTest, EveryChannelCountPlaysMixedDownToStereoAsSampleAndAsStream)
{
    // A row's length is the file's channel count and an entry's place is the channel number.
    // Speakers may repeat: channel 4 of the seven-channel row is expected at the centre just like
    // channel 2, and the last four channels of the eight-channel row are two surround pairs.
    const std::vector<Speaker> layouts[] = {
        {kCentre},
        {kLeft, kRight},
        {kLeft, kRight, kCentre},
        {kLeft, kRight, kSurroundLeft, kSurroundRight},
        {kLeft, kRight, kCentre, kSurroundLeft, kSurroundRight},
        {kLeft, kRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight},
        {kLeft, kRight, kCentre, kLowFrequency, kCentre, kSurroundLeft, kSurroundRight},
        {kLeft, kRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight, kSurroundLeft, kSurroundRight},
    };
    const uint32_t frames = kMixRate / 4;
    const std::vector<float> sine = ::MakeSine(frames, 1, kMixRate, 440.0, kMixAmplitude);
    const double sineRms = kMixAmplitude / std::sqrt(2.0);
    for (const std::vector<Speaker>& layout : layouts)
    {
        const int channels = int(layout.size());
        for (int speaker = 0; speaker < channels; ++speaker)
        {
            // All channels but one stay silent, so whatever is heard must come from the channel
            // under test and a wrong route cannot be hidden by a neighbour.
            std::vector<float> samples(size_t(frames) * size_t(channels), 0.0f);
            for (uint32_t i = 0; i < frames; ++i)
                samples[size_t(i) * size_t(channels) + size_t(speaker)] = sine[i];
            const std::vector<uint8_t> wav = WriteWAVFile(samples, channels, kMixRate, 16);
            const Speaker where = layout[size_t(speaker)];
            // For example, channel 3 of a four-channel file is the right surround: left gets 0 and
            // right 0.7071, so the expected RMS is 0 and 0.3536 * 0.7071 = 0.25. The low-frequency
            // channel falls through to 0 on both sides.
            const double left = where == kLeft ? 1.0 : where == kCentre || where == kSurroundLeft ? kCentreGain : 0.0;
            const double right = where == kRight ? 1.0 : where == kCentre || where == kSurroundRight ? kCentreGain : 0.0;
            // The same bytes go through both ways of loading, so the mixdown of decoded samples
            // and that of streamed blocks are held to the same gains.
            for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
            {
                SCOPED_TRACE(::testing::Message() << channels << " channels, channel " << speaker
                                                  << (mode == FMOD_CREATESAMPLE ? " as a sample" : " as a stream"));
                FMOD::Sound* sound = nullptr;
                ASSERT_EQ(CreateFromMemory(system, wav, mode | FMOD_2D, &sound), FMOD_OK);
                int reported = 0;
                ASSERT_EQ(sound->getFormat(nullptr, nullptr, &reported, nullptr), FMOD_OK);
                EXPECT_EQ(reported, channels);
                FMOD::Channel* channel = nullptr;
                ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
                const std::vector<float> out = Render(frames);
                for (int side = 0; side < 2; ++side)
                {
                    // The sound is exactly as long as the render, so both ends are left out.
                    // Frames 2400 to 9600 are 66 whole periods.
                    const SignalMeasure m = Measure(out.data(), 2, side, frames / 5, frames * 4 / 5, kMixRate);
                    const double wantRms = sineRms * (side == 0 ? left : right);
                    if (wantRms == 0.0)
                    {
                        EXPECT_LT(m.rms, 1e-4) << "side " << side;
                        continue;
                    }
                    EXPECT_NEAR(m.rms, wantRms, wantRms * 0.02) << "side " << side;
                    EXPECT_NEAR(m.frequency, 440.0, 4.4) << "side " << side;
                }
                // The eight layouts have 36 channels in total and two modes each, so 72 sounds are
                // made in this test. Each is released before the next one plays, which keeps the
                // mix to a single sound.
                ASSERT_EQ(sound->release(), FMOD_OK);
            }
        }
    }
}

// The channel sits two levels down, in a group inside a group. Settings made on the outer group
// must therefore pass through the inner one to reach it.
TEST_F(SoundLayerTest, GroupVolumeMuteAndPauseReachTheirChannels)
{
    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    ASSERT_EQ(system->createChannelGroup("outer", &outer), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup("inner", &inner), FMOD_OK);
    ASSERT_EQ(outer->addGroup(inner), FMOD_OK);
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(inner->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, outer);
    // The outer group already is the parent. Letting it become a child as well would give a parent
    // chain without an end.
    EXPECT_EQ(inner->addGroup(outer), FMOD_ERR_INVALID_PARAM) << "a cycle";

    FMOD::Sound* sound = MakeSine();
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(inner), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    const double full = kMixAmplitude / std::sqrt(2.0) * kCentreGain;

    ASSERT_EQ(outer->setVolume(0.5f), FMOD_OK);
    std::vector<float> out = Render(9600);
    // 0.25 is halved to 0.125 although neither the channel nor its own group was changed.
    EXPECT_NEAR(Measure(out.data(), 2, 0, 2400, 9600, kMixRate).rms, full * 0.5, full * 0.005);

    ASSERT_EQ(inner->setMute(true), FMOD_OK);
    out = Render(9600);
    EXPECT_LT(Measure(out.data(), 2, 0, 2400, 9600, kMixRate).rms, 1e-4);
    ASSERT_EQ(inner->setMute(false), FMOD_OK);

    unsigned before = 0, after = 0;
    ASSERT_EQ(outer->setPaused(true), FMOD_OK);
    // This short render comes before the first reading, so that a block finished or faded out
    // because of the pause is not mistaken for movement during it.
    Render(256);
    ASSERT_EQ(channel->getPosition(&before, FMOD_TIMEUNIT_PCM), FMOD_OK);
    out = Render(9600);
    ASSERT_EQ(channel->getPosition(&after, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(before, after);
    EXPECT_LT(Measure(out.data(), 2, 0, 0, 9600, kMixRate).rms, 1e-4);
}

// A pause stops the channel and not the mixer. The test reads both the channel position and the
// DSP clock around a pause, because delayed starts are set against the clock and need it to keep
// counting.
TEST_F(SoundLayerTest, PausedChannelHoldsItsPositionWhileTheClockRuns)
{
    FMOD::Sound* sound = MakeSine();
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    Render(4800);
    unsigned playedTo = 0;
    ASSERT_EQ(channel->getPosition(&playedTo, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Playback at the natural rate moves the position by one per rendered frame. The whole test
    // covers 9600 of the 48000 source frames, so the loop never wraps the numbers.
    EXPECT_EQ(playedTo, 4800u);

    ASSERT_EQ(channel->setPaused(true), FMOD_OK);
    const uint64_t clockAtPause = DSPClock(system);
    const std::vector<float> out = Render(4800);
    unsigned heldAt = 0;
    ASSERT_EQ(channel->getPosition(&heldAt, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(heldAt, playedTo);
    EXPECT_EQ(DSPClock(system), clockAtPause + 4800) << "the mix clock runs on";
    // The first 256 frames are left out to allow for a short fade after the pause.
    EXPECT_LT(Measure(out.data(), 2, 0, 256, 4800, kMixRate).rms, 1e-4);

    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    Render(4800);
    ASSERT_EQ(channel->getPosition(&heldAt, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(heldAt, playedTo + 4800);
}

TEST_F(SoundLayerTest, DelayedStartBeginsAtTheExactFrame)
{
    FMOD::Sound* sound = MakeSine();
    // The smallest delay and two that are no multiple of a power-of-two block size, so the start
    // has to fall inside a block and cannot just be rounded to its edge. The longest still leaves
    // room for the 20 checked frames within the 4096 rendered.
    for (const uint64_t delay : {uint64_t(1), uint64_t(1000), uint64_t(3001)})
    {
        SCOPED_TRACE(delay);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        // The delay is an absolute clock value and the clock keeps running from case to case.
        // After the first 4096 frames the second case starts at 4096 + 1000 = 5096.
        const uint64_t start = DSPClock(system) + delay;
        // The clock value travels as two 32-bit halves. The cast of the whole value keeps its low
        // half.
        ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start)), FMOD_OK);
        unsigned hi = 0, lo = 0;
        ASSERT_EQ(channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
        EXPECT_EQ(uint64_t(hi) << 32 | lo, start);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Render(4096);
        // Compared with exactly zero: even a faint interpolated or faded sample before the start
        // counts as an early start. The first source sample is zero itself, so the frame at the
        // delay proves nothing and the next loop begins one later.
        for (size_t i = 0; i < delay; ++i)
            ASSERT_EQ(out[i * 2], 0.0f) << "frame " << i;
        // The sine starts at 0 and rises: its first quarter period follows at once.
        for (size_t i = 1; i < 20; ++i)
        {
            const double want = kMixAmplitude * kCentreGain * std::sin(2.0 * M_PI * 440.0 * double(i) / kMixRate);
            // A quarter period is about 27 frames, so all of these lie on the rising slope. The
            // first steps are about 0.0203 each, just above the tolerance, so a start one frame
            // early or late already fails at i = 1.
            ASSERT_NEAR(out[(delay + i) * 2], want, 0.02) << "frame " << delay + i;
        }
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
}

TEST_F(SoundLayerTest, EndDelayStopsTheChannelAtItsFrame)
{
    FMOD::Sound* sound = MakeSine();
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The channel is already unpaused, but nothing has been rendered since it started, so the end
    // falls 2000 frames into its sound.
    const uint64_t end = DSPClock(system) + 2000;
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(end >> 32), unsigned(end)), FMOD_OK);
    const std::vector<float> out = Render(4000);
    // The limit of 0.1 only has to tell sound, at about 0.25, from silence. The quiet window
    // starts 100 frames after the end, which leaves room for a fade.
    EXPECT_GT(Measure(out.data(), 2, 0, 1000, 2000, kMixRate).rms, 0.1);
    EXPECT_LT(Measure(out.data(), 2, 0, 2100, 4000, kMixRate).rms, 1e-4);
    ASSERT_EQ(system->update(), FMOD_OK);
    bool playing = true;
    // After update has collected the ended channel its handle is dead, so the call answers with an
    // error and not with OK and false.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

// The answer of FixedRolloff, set per case by the test. The callback gets no user pointer, so it
// has to go through a global.
float s_RolloffGain = 1.0f;
// The last distance the layer asked about. -1 stands for no call, since a real distance cannot be
// negative.
float s_RolloffDistance = -1.0f;
float FixedRolloff(FMOD_CHANNEL*, float distance)
{
    s_RolloffDistance = distance;
    return s_RolloffGain;
}

TEST_F(SoundLayerTest, ThreeDChannelsTakeTheirSideDistanceGainAndDopplerShift)
{
    struct Case
    {
        const char* name;
        FMOD_VECTOR position, velocity;
        float panLevel, rolloff;
        double leftGain, rightGain, frequency;
    };
    // The pan range from -1 to 1 is spread over a quarter circle: 0.5 lies three quarters of the
    // way, at 67.5 degrees. That gives 0.924 on the near side and 0.383 on the far one, and their
    // squares add up to 1.
    const double side = std::sin(0.75 * M_PI / 2.0); // constant power at pan 0.5, the louder side
    const double other = std::cos(0.75 * M_PI / 2.0);
    // With a still listener the pitch is divided by 1 minus the approach speed over the speed of
    // sound: 440 / 0.9 is about 489 Hz coming closer, and 440 / 1.1 is 400 Hz going away. The row
    // at pan level 0 has a rolloff of 0.25 yet expects full centre gain, because such a channel
    // ignores its place in space.
    const Case cases[] = {
        {"ahead, quarter gain", {0, 0, 10}, {0, 0, 0}, 1.0f, 0.25f, 0.25 * kCentreGain, 0.25 * kCentreGain, 440.0},
        {"on the right", {10, 0, 0}, {0, 0, 0}, 1.0f, 1.0f, 0.0, 1.0, 440.0},
        {"on the left", {-3, 0, 0}, {0, 0, 0}, 1.0f, 1.0f, 1.0, 0.0, 440.0},
        {"on the right at pan level 0.5", {10, 0, 0}, {0, 0, 0}, 0.5f, 1.0f, other, side, 440.0},
        {"on the right at pan level 0", {10, 0, 0}, {0, 0, 0}, 0.0f, 0.25f, kCentreGain, kCentreGain, 440.0},
        {"coming closer at a tenth of sound's speed", {0, 0, 10}, {0, 0, -34.33f}, 1.0f, 1.0f, kCentreGain, kCentreGain, 440.0 / 0.9},
        {"going away at a tenth of sound's speed", {0, 0, 10}, {0, 0, 34.33f}, 1.0f, 1.0f, kCentreGain, kCentreGain, 440.0 / 1.1},
    };
    ASSERT_EQ(system->set3DRolloffCallback(FixedRolloff), FMOD_OK);
    // Doppler scale, distance factor and rolloff scale are all 1, so speeds count as metres per
    // second and the figures in the table hold unscaled.
    ASSERT_EQ(system->set3DSettings(1.0f, 1.0f, 1.0f), FMOD_OK);
    // Looking along +z with +y up puts +x on the right, as the rows with x = 10 and x = -3 expect.
    const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, &forward, &up), FMOD_OK);
    FMOD::Sound* sound = MakeSine(FMOD_LOOP_NORMAL | FMOD_3D);
    const double sineRms = kMixAmplitude / std::sqrt(2.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_RolloffGain = c.rolloff;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->set3DPanLevel(c.panLevel), FMOD_OK);
        // Reset only now, after playSound and set3DPanLevel, so that just a call made from
        // set3DAttributes is seen. The pan level has to be set first, as it decides whether the
        // callback is asked at all.
        s_RolloffDistance = -1.0f;
        ASSERT_EQ(channel->set3DAttributes(&c.position, &c.velocity), FMOD_OK);
        if (c.panLevel > 0.0f)
            EXPECT_FLOAT_EQ(s_RolloffDistance, std::sqrt(c.position.x * c.position.x + c.position.z * c.position.z));
        else
            EXPECT_EQ(s_RolloffDistance, -1.0f) << "a channel at pan level 0 is not attenuated by distance";
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Render(kMixRate / 2);
        for (int s = 0; s < 2; ++s)
        {
            const SignalMeasure m = Measure(out.data(), 2, s, 2400, kMixRate / 2, kMixRate);
            const double want = sineRms * (s == 0 ? c.leftGain : c.rightGain);
            if (want == 0.0)
            {
                EXPECT_LT(m.rms, 1e-4) << "side " << s;
                continue;
            }
            EXPECT_NEAR(m.rms, want, want * 0.01) << "side " << s;
            EXPECT_NEAR(m.frequency, c.frequency, c.frequency * 0.01) << "side " << s;
        }
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
}

// Collects the channels whose end was reported, in order of arrival. Other kinds of channel
// callback are ignored, so the size of the list is the number of ends.
struct EndRecord
{
    static inline std::vector<FMOD::Channel*> ended;
    static FMOD_RESULT Callback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
    {
        if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
            ended.push_back(reinterpret_cast<FMOD::Channel*>(channel));
        return FMOD_OK;
    }
};

TEST_F(SoundLayerTest, EndCallbackRunsInUpdateForAFinishedSoundAndInsideStop)
{
    // The list is static and would still hold entries if the test ran twice in one process.
    EndRecord::ended.clear();
    // Its 1000 frames run out well inside the 4000 rendered below, while the looping sound can
    // only end by being stopped.
    FMOD::Sound* shortSound = MakeSine(FMOD_LOOP_OFF | FMOD_2D, 1000);
    FMOD::Sound* looping = MakeSine();
    FMOD::Channel* finishing = nullptr;
    FMOD::Channel* stopped = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, shortSound, false, &finishing), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, looping, false, &stopped), FMOD_OK);
    // Both callbacks are set before anything is rendered, so an end cannot slip by before they are
    // in place.
    ASSERT_EQ(finishing->setCallback(EndRecord::Callback), FMOD_OK);
    ASSERT_EQ(stopped->setCallback(EndRecord::Callback), FMOD_OK);

    Render(4000);
    // The mixer may reach the end of a sound at any point of a render, but the callback is held
    // back until update, so game code runs in the thread that calls update and at a time it chose.
    EXPECT_TRUE(EndRecord::ended.empty()) << "end callbacks wait for update";
    ASSERT_EQ(system->update(), FMOD_OK);
    ASSERT_EQ(EndRecord::ended.size(), 1u);
    EXPECT_EQ(EndRecord::ended[0], finishing);
    float volume = 0;
    EXPECT_EQ(finishing->getVolume(&volume), FMOD_ERR_INVALID_HANDLE);

    // An explicit stop does not wait: the callback has already run when stop returns, with no
    // update in between. Code called from it must expect to run in the middle of the caller's
    // stop.
    ASSERT_EQ(stopped->stop(), FMOD_OK);
    ASSERT_EQ(EndRecord::ended.size(), 2u);
    EXPECT_EQ(EndRecord::ended[1], stopped);
    EXPECT_EQ(stopped->stop(), FMOD_ERR_INVALID_HANDLE);
    int playing = -1;
    ASSERT_EQ(system->getChannelsPlaying(&playing), FMOD_OK);
    EXPECT_EQ(playing, 0);
}

// A pass-through DSP unit that records what it is given and scales what it hands on. The test owns
// it and passes its address as the unit's user data, so it has to live as long as the unit may be
// called.
struct MasterTap
{
    // Relaxed counting keeps this number right but orders nothing else. The plain sums beside it
    // may be read or reset only while no render runs, as the tests do.
    std::atomic<uint64_t> frames{0};
    double inputSum = 0.0;
    uint64_t inputValues = 0;
    float scale = 2.0f;

    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
    {
        // The callback is a plain function, so it finds its record by way of the unit: the state
        // names the DSP, and the DSP gives back the pointer set in the description.
        FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(state->instance);
        void* user = nullptr;
        dsp->getUserData(&user);
        MasterTap& tap = *static_cast<MasterTap*>(user);
        // The length counts frames and the buffer is interleaved: 256 frames of stereo are 512
        // values.
        for (unsigned i = 0; i < length * unsigned(inchannels); ++i)
        {
            tap.inputSum += double(in[i]) * in[i];
            out[i] = in[i] * tap.scale;
        }
        tap.inputValues += length * unsigned(inchannels);
        tap.frames.fetch_add(length, std::memory_order_relaxed);
        // The loop fills as many output values as it read, which is right only if both sides have
        // the same channel count. A different layout is answered with an error.
        return outchannels == inchannels ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    }
};

TEST_F(SoundLayerTest, MasterDSPReadCallbackSeesAndChangesTheMix)
{
    // The unit keeps a pointer to this local record, so the unit is released before the test ends.
    MasterTap tap;
    FMOD_DSP_DESCRIPTION description{};
    std::snprintf(description.name, sizeof(description.name), "MasterDSP");
    description.read = MasterTap::Read;
    description.userdata = &tap;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);

    FMOD::Sound* sound = MakeSine();
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const uint64_t clockBefore = DSPClock(system);
    const std::vector<float> out = Render(kMixRate / 4);
    const double mixRms = kMixAmplitude / std::sqrt(2.0) * kCentreGain;
    // Both the callback and the clock must count exactly 12000 frames: a block handed over twice,
    // or left out, would show here.
    EXPECT_EQ(tap.frames.load(), uint64_t(kMixRate / 4));
    EXPECT_EQ(DSPClock(system) - clockBefore, uint64_t(kMixRate / 4));
    // The sum covers both sides from the very first frame, so the tolerance is wider than for the
    // output below. The two sides are equal, so their common RMS is that of one side, 0.25.
    EXPECT_NEAR(std::sqrt(tap.inputSum / double(tap.inputValues)), mixRms, mixRms * 0.02) << "the callback reads the mix";
    // The scale of 2 turns 0.25 into 0.5, with a peak of 0.71 that is still below full scale.
    EXPECT_NEAR(Measure(out.data(), 2, 0, 2400, kMixRate / 4, kMixRate).rms, 2.0 * mixRms, 2.0 * mixRms * 0.01)
        << "and its output is played";

    ASSERT_EQ(dsp->setBypass(true), FMOD_OK);
    const std::vector<float> bypassed = Render(4800);
    // A bypassed unit is not called at all, so its count stands still while the mix goes through
    // at its old level.
    EXPECT_EQ(tap.frames.load(), uint64_t(kMixRate / 4));
    EXPECT_NEAR(Measure(bypassed.data(), 2, 0, 0, 4800, kMixRate).rms, mixRms, mixRms * 0.02);

    ASSERT_EQ(dsp->release(), FMOD_OK);
}

TEST_F(SoundLayerTest, GroupDSPProcessesOnlyItsOwnChannelsBeforeTheParentMix)
{
    // The unit goes on a group that has no channels of its own, only a child group with one. It
    // must therefore receive the sub-mix of everything below it, and nothing from the channel
    // outside.
    MasterTap groupTap;
    groupTap.scale = 0.0f; // silences what it is given
    FMOD_DSP_DESCRIPTION description{};
    description.read = MasterTap::Read;
    description.userdata = &groupTap;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    FMOD::ChannelGroup* filtered = nullptr;
    FMOD::ChannelGroup* below = nullptr;
    ASSERT_EQ(system->createChannelGroup("filtered", &filtered), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup("below", &below), FMOD_OK);
    ASSERT_EQ(filtered->addGroup(below), FMOD_OK);

    // A 440 Hz channel below the filtered group, and an 880 Hz one beside it.
    FMOD::Sound* sound = MakeSine();
    FMOD::Channel* inside = nullptr;
    FMOD::Channel* outside = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &inside), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &outside), FMOD_OK);
    ASSERT_EQ(inside->setChannelGroup(below), FMOD_OK);
    // The other channel runs at double speed so that the two can be told apart by pitch: once the
    // 440 Hz one is silenced, 880 Hz must remain.
    ASSERT_EQ(outside->setFrequency(2.0f * kMixRate), FMOD_OK);
    ASSERT_EQ(inside->setPaused(false), FMOD_OK);
    ASSERT_EQ(outside->setPaused(false), FMOD_OK);
    const double one = kMixAmplitude / std::sqrt(2.0) * kCentreGain;
    // Both play in the main mix: two sines of equal level.
    std::vector<float> out = Render(9600);
    // The powers of sines with different frequencies add up: the root of 0.25² + 0.25² is 0.354,
    // not 0.5.
    EXPECT_NEAR(Measure(out.data(), 2, 0, 2400, 9600, kMixRate).rms, one * std::sqrt(2.0), one * 0.02);

    unsigned positionBefore = 0, positionAfter = 0;
    ASSERT_EQ(inside->getPosition(&positionBefore, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(filtered->addDSP(dsp, nullptr), FMOD_OK);
    // The moved source fades in over its first block; the unit is measured after it.
    Render(1024);
    // Cleared between two renders, when the callback cannot be running, so that the counts below
    // cover the next 9600 frames and not the fade.
    groupTap.frames = 0;
    groupTap.inputSum = 0.0;
    groupTap.inputValues = 0;
    out = Render(9600);
    EXPECT_EQ(groupTap.frames.load(), 9600u);
    EXPECT_NEAR(std::sqrt(groupTap.inputSum / double(groupTap.inputValues)), one, one * 0.02) << "the unit reads its group's channel alone";
    SignalMeasure m = Measure(out.data(), 2, 0, 256, 9600, kMixRate);
    EXPECT_NEAR(m.rms, one, one * 0.01) << "and its silence replaces that channel in the mix";
    EXPECT_NEAR(m.frequency, 880.0, 8.8);
    ASSERT_EQ(inside->getPosition(&positionAfter, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Moving the channel from the main mix into a sub-mix must neither restart it nor skip: 9600 +
    // 1024 + 9600 gives 20224. The remainder covers a wrap of the one-second loop.
    EXPECT_EQ(positionAfter, (positionBefore + 1024 + 9600) % kMixRate) << "the channel moved on without a jump";

    ASSERT_EQ(dsp->remove(), FMOD_OK);
    out = Render(9600);
    // The count still shows the earlier 9600, so the removed unit was not called again. It stays
    // alive until its release and could be added elsewhere.
    EXPECT_EQ(groupTap.frames.load(), 9600u);
    EXPECT_NEAR(Measure(out.data(), 2, 0, 256, 9600, kMixRate).rms, one * std::sqrt(2.0), one * 0.02) << "back in the main mix";
    // Units are taken by groups only; a single channel refuses one.
    EXPECT_EQ(inside->addDSP(dsp, nullptr), FMOD_ERR_UNSUPPORTED);
    ASSERT_EQ(dsp->release(), FMOD_OK);
}

// A unit that halves its block, for the wet/dry paths.
FMOD_RESULT HalveRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int)
{
    // Writes one output value per input value, so it relies on the unit having the same channel
    // count on both sides.
    for (size_t i = 0; i < size_t(length) * size_t(inChannels); ++i)
        out[i] = in[i] * 0.5f;
    return FMOD_OK;
}

TEST_F(SoundLayerTest, AGroupsHeadSwitchesItsSubMixAndADryPathMixesAroundItsUnit)
{
    FMOD_DSP_DESCRIPTION description{};
    description.read = &HalveRead;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("group", &group), FMOD_OK);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, MakeSine(), true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // Lets the start settle, so the windows below can begin at frame 0.
    Render(1024);
    const double one = kMixAmplitude / std::sqrt(2.0) * kCentreGain;
    // The temporary vector lives until the end of this whole statement, so its data may be handed
    // straight to Measure. The unit halves 0.25 to 0.125.
    EXPECT_NEAR(Measure(Render(9600).data(), 2, 0, 0, 9600, kMixRate).rms, one * 0.5, one * 0.01);

    // Wet 0.25 of the halved block plus dry 0.5 of the input: 0.625 of it.
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    // The output connection carries the unit's processed signal and its mix is the wet gain. The
    // dry path is a second connection around the unit with a gain of its own.
    ASSERT_EQ(dsp->getOutputConnection(&wet), FMOD_OK);
    ASSERT_EQ(dsp->addDryPath(&dry), FMOD_OK);
    float mix = -1.0f;
    ASSERT_EQ(dry->getMix(&mix), FMOD_OK);
    // A new dry path is silent, so adding it alone does not change what is heard until its mix is
    // raised.
    EXPECT_EQ(mix, 0.0f);
    ASSERT_EQ(wet->setMix(0.5f), FMOD_OK);
    ASSERT_EQ(dry->setMix(0.5f), FMOD_OK);
    // Half of the halved block gives 0.25 of the input and the dry path adds 0.5 of it, so 0.75 of
    // 0.25 is expected: 0.1875.
    EXPECT_NEAR(Measure(Render(9600).data(), 2, 0, 0, 9600, kMixRate).rms, one * 0.75, one * 0.01);

    FMOD::DSP* head = nullptr;
    FMOD::DSP* again = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(group->getDSPHead(&again), FMOD_OK);
    // Asking twice must give the same unit, so a caller can fetch the head again later and still
    // switch the same sub-mix.
    EXPECT_EQ(head, again);
    ASSERT_EQ(head->setActive(false), FMOD_OK);
    // Exactly zero from the first frame: an inactive head drops the whole sub-mix, the dry path
    // included.
    EXPECT_EQ(Measure(Render(4800).data(), 2, 0, 0, 4800, kMixRate).rms, 0.0);
    ASSERT_EQ(head->setActive(true), FMOD_OK);
    // The wet and dry gains survive the switch, so the level returns to what it was.
    EXPECT_NEAR(Measure(Render(9600).data(), 2, 0, 0, 9600, kMixRate).rms, one * 0.75, one * 0.01);
    ASSERT_EQ(dsp->release(), FMOD_OK);
    ASSERT_EQ(group->release(), FMOD_OK);
}

// A scripted record driver giving a ramp, 100 frames per update.
unsigned RampRead(void* user, float* out, unsigned maxFrames, int)
{
    // The counter belongs to the test and goes on across calls, so the ramp continues from one
    // update to the next.
    unsigned& next = *static_cast<unsigned*>(user);
    // The limit makes progress predictable: however much the layer asks for, one call moves the
    // record position by at most 100 frames.
    const unsigned count = std::min(maxFrames, 100u);
    // The ramp climbs from -0.5 to 0.495 in 200 steps and starts over. A frame's value therefore
    // tells where in the recording it came from.
    for (unsigned i = 0; i < count; ++i)
        out[i] = float(next++ % 200) / 200.0f - 0.5f;
    return count;
}

TEST_F(SoundLayerTest, RecordDriversFillAUserSound)
{
    unsigned next = 0;
    const FMOD_RECORD_SCRIPT drivers[] = {{"Ramp", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, &RampRead, &next}};
    ASSERT_EQ(FMOD_SetRecordScript(drivers, 1), FMOD_OK);
    int count = -1;
    ASSERT_EQ(system->getRecordNumDrivers(&count), FMOD_OK);
    EXPECT_EQ(count, 1);
    char name[16] = {};
    ASSERT_EQ(system->getRecordDriverInfo(0, name, 16, nullptr), FMOD_OK);
    EXPECT_STREQ(name, "Ramp");
    EXPECT_EQ(system->getRecordDriverInfo(1, name, 16, nullptr), FMOD_ERR_INVALID_PARAM);

    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    // The length is in bytes: 250 frames of 16-bit mono make 500. 250 is no multiple of the 100
    // frames per update, so the wrap falls inside one block.
    exinfo.length = 250 * 2;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 8000;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE, &exinfo, &sound), FMOD_OK);
    // The last argument asks for a loop, so recording goes on at the start of the sound once it is
    // full.
    ASSERT_EQ(system->recordStart(0, sound, true), FMOD_OK);
    unsigned position = 0;
    bool recording = false;
    for (unsigned update = 1; update <= 3; ++update)
    {
        ASSERT_EQ(system->update(), FMOD_OK);
        system->getRecordPosition(0, &position);
        // The positions are 100, 200 and then 300 % 250 = 50. The third block is split: 50 frames
        // end the sound and 50 overwrite its beginning.
        EXPECT_EQ(position, (update * 100) % 250) << "a loop wraps at the sound's end";
    }
    ASSERT_EQ(system->isRecording(0, &recording), FMOD_OK);
    EXPECT_TRUE(recording);
    ASSERT_EQ(system->recordStop(0), FMOD_OK);
    ASSERT_EQ(system->isRecording(0, &recording), FMOD_OK);
    EXPECT_FALSE(recording);
    void* data = nullptr;
    unsigned length = 0;
    ASSERT_EQ(sound->lock(0, 500, &data, nullptr, &length, nullptr), FMOD_OK);
    const int16_t* samples = static_cast<const int16_t*>(data);
    // Frames 0…49 were written twice (250…299 of the ramp), 50…249 once.
    EXPECT_EQ(samples[10], int16_t(std::lround((float(260 % 200) / 200.0f - 0.5f) * 32767.0)));
    EXPECT_EQ(samples[100], int16_t(std::lround((float(100) / 200.0f - 0.5f) * 32767.0)));
    ASSERT_EQ(sound->unlock(data, nullptr, length, 0), FMOD_OK);
    ASSERT_EQ(sound->release(), FMOD_OK);
    // The script points to locals of this test, so it is taken away before they go out of scope.
    // Tests that ask for the real driver list also rely on this.
    ASSERT_EQ(FMOD_SetRecordScript(nullptr, 0), FMOD_OK);
}

// Each case puts one tone through one filter on a group and compares its level with the filter's
// theoretical gain. Low-pass and high-pass are given the same two tones at the same cut-off, so
// mixed-up types would fail.
TEST_F(SoundLayerTest, BuiltInFiltersPassAndStopTheFrequenciesOfTheirKind)
{
    struct Case
    {
        FMOD_DSP_TYPE type;
        float cutoff;
        double frequency;
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 1000.0f, 440.0},   {FMOD_DSP_TYPE_LOWPASS, 1000.0f, 4400.0}, {FMOD_DSP_TYPE_HIGHPASS, 1000.0f, 440.0},
        {FMOD_DSP_TYPE_HIGHPASS, 1000.0f, 4400.0}, {FMOD_DSP_TYPE_LOWPASS, 8000.0f, 4400.0},
    };
    FMOD::DSP* unsupported = nullptr;
    EXPECT_EQ(system->createDSPByType(FMOD_DSP_TYPE_UNKNOWN, &unsupported), FMOD_ERR_UNSUPPORTED);
    // A refused type leaves the caller's pointer as it was, so it is still null.
    EXPECT_EQ(unsupported, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.cutoff) + " given " + std::to_string(c.frequency));
        FMOD::DSP* filter = nullptr;
        ASSERT_EQ(system->createDSPByType(c.type, &filter), FMOD_OK);
        // Parameter 0 is the cut-off for both kinds of filter. Reading it back shows that the
        // value was stored unrounded.
        ASSERT_EQ(filter->setParameter(0, c.cutoff), FMOD_OK);
        float cutoff = 0.0f;
        ASSERT_EQ(filter->getParameter(0, &cutoff, nullptr, 0), FMOD_OK);
        EXPECT_EQ(cutoff, c.cutoff);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("filtered", &group), FMOD_OK);
        ASSERT_EQ(group->addDSP(filter, nullptr), FMOD_OK);
        // The tone is made at the frequency under test and played at its natural speed. Both
        // frequencies are whole numbers of hertz, so the one-second loop has no click whose extra
        // frequencies would pass the filter.
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(kMixRate, 1, kMixRate, c.frequency, kMixAmplitude), 1, kMixRate, 16);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(CreateFromMemory(system, wav, FMOD_LOOP_NORMAL | FMOD_2D | FMOD_CREATESAMPLE, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Render(kMixRate / 4);
        // A second-order Butterworth through the bilinear transform: |H| = 1 / sqrt(1 + r^4), r the
        // warped frequency tan(πf/fs) over the warped cut-off (its inverse for high-pass).
        const double warped = std::tan(M_PI * c.frequency / kMixRate) / std::tan(M_PI * c.cutoff / kMixRate);
        // Low-pass at 1000 Hz given 4400 Hz: r = 0.2962 / 0.0655 = 4.52, the gain is 1 / sqrt(1 +
        // 417) = 0.049, and 0.25 falls to about 0.0122. High-pass at 1000 Hz given 440 Hz: r =
        // 2.28, and about 0.047 is left.
        const double r = c.type == FMOD_DSP_TYPE_LOWPASS ? warped : 1.0 / warped;
        const double want = kMixAmplitude / std::sqrt(2.0) * kCentreGain / std::sqrt(1.0 + r * r * r * r);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 2400, kMixRate / 4, kMixRate).rms, want, want * 0.01);
        // Everything made for the case goes, so the next filter works on a mix of its own tone
        // alone.
        sound->release();
        filter->release();
        group->release();
    }
}

TEST_F(SoundLayerTest, LockedSampleDataIsPlayedAfterUnlock)
{
    FMOD::Sound* sound = MakeSine(FMOD_LOOP_NORMAL | FMOD_2D, 4800);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0, bits = 0;
    ASSERT_EQ(sound->getFormat(nullptr, &format, &channels, &bits), FMOD_OK);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    // Offsets and lengths are in bytes. A lock can come back in two parts when it wraps round the
    // end of the sound. This one starts at 0 and covers the whole sound, so the first part must
    // hold all 9600 bytes.
    ASSERT_EQ(sound->lock(0, 4800 * 2, &p1, &p2, &l1, &l2), FMOD_OK);
    ASSERT_EQ(l1, 4800u * 2);
    int16_t* samples = static_cast<int16_t*>(p1);
    for (unsigned i = 0; i < 4800; ++i)
        samples[i] = 16384; // a constant half scale
    // The same pointers and lengths go back to unlock, which hands the changed samples over to the
    // layer. They are no longer to be written after this.
    ASSERT_EQ(sound->unlock(p1, p2, l1, l2), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> out = Render(2400);
    // A constant shows the gain in one sample, with no need to measure a period: 16384 is 0.5 of
    // full scale and the centre gain makes it 0.354. Frame 1200 is far from any ramp at the start.
    EXPECT_NEAR(out[1200 * 2], 0.5 * kCentreGain, 0.005);
}

struct UserSine
{
    static FMOD_RESULT Read(FMOD_SOUND*, void* data, unsigned length)
    {
        // The count lasts across calls, so the sine keeps its phase however the layer divides the
        // sound into blocks. It is not reset between tests, so a test may check level and pitch
        // but not phase.
        static unsigned frame = 0;
        float* values = static_cast<float*>(data);
        // The length is in bytes and each float takes four.
        for (unsigned i = 0; i < length / 4; ++i, ++frame)
            values[i] = float(kMixAmplitude * std::sin(2.0 * M_PI * 440.0 * frame / kMixRate));
        return FMOD_OK;
    }
};

TEST_F(SoundLayerTest, UserSoundIsFilledByItsReadCallback)
{
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    // One second of 32-bit float mono: 48000 * 4 = 192000 bytes, which getLength must report as
    // 48000 frames.
    exinfo.length = kMixRate * 4;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kMixRate;
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    exinfo.pcmreadcallback = UserSine::Read;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound("script clip", FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D, &exinfo, &sound), FMOD_OK);
    unsigned length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, unsigned(kMixRate));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> out = Render(kMixRate / 2);
    // The right side is measured here; a mono sound must reach it as strongly as the left.
    const SignalMeasure m = Measure(out.data(), 2, 1, 2400, kMixRate / 2, kMixRate);
    EXPECT_NEAR(m.frequency, 440.0, 4.4);
    EXPECT_NEAR(m.rms, kMixAmplitude / std::sqrt(2.0) * kCentreGain, 0.005);
}

// An endless stream: 16-bit blocks of a 440 Hz tone made as they are asked for.
struct StreamSine
{
    // The running frame number, which keeps the tone continuous from block to block. Like the
    // other statics it stays set after a test, so the test sets all three at its start.
    static inline unsigned frame = 0;
    static inline int calls = 0;
    static inline bool silent = false;
    static FMOD_RESULT Read(FMOD_SOUND*, void* data, unsigned length)
    {
        ++calls;
        int16_t* values = static_cast<int16_t*>(data);
        // The frame count moves on during silence as well, so the tone returns in step with the
        // time that passed. At half amplitude the values stay within ±16384.
        for (unsigned i = 0; i < length / 2; ++i, ++frame)
            values[i] = silent ? 0 : int16_t(32767.0 * kMixAmplitude * std::sin(2.0 * M_PI * 440.0 * frame / kMixRate));
        return FMOD_OK;
    }
};

TEST_F(SoundLayerTest, EndlessUserStreamPullsItsReadCallbackAsItPlays)
{
    StreamSine::frame = 0;
    StreamSine::calls = 0;
    StreamSine::silent = false;
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    // The largest length stands for a sound without an end. getLength must give the same value
    // back and not turn it into frames.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.decodebuffersize = 4096;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kMixRate;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    exinfo.pcmreadcallback = nullptr;
    EXPECT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &exinfo, &sound), FMOD_ERR_INVALID_PARAM)
        << "a stream with nothing to pull from";
    // The description refused above is used again with only the callback added, so the missing
    // callback is shown to be the one reason for the refusal.
    exinfo.pcmreadcallback = StreamSine::Read;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &exinfo, &sound), FMOD_OK);
    EXPECT_EQ(StreamSine::calls, 0) << "nothing is read before it plays";
    unsigned length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, 0xFFFFFFFFu);

    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Starting the channel already fills its queue, before anything is rendered. The count is kept
    // so that later pulls can be told from these.
    const int queued = StreamSine::calls;
    EXPECT_GT(queued, 0);
    EXPECT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_OK) << "staying at the start";
    // Two seconds is far more than the blocks queued at the start: the tone
    // goes on only if the callback is pulled as the blocks play.
    const std::vector<float> out = Render(kMixRate * 2);
    // Two seconds are 96000 frames, or 23 full blocks of 4096. One fewer is accepted, because the
    // last block may still be playing.
    EXPECT_GE(StreamSine::calls, queued + kMixRate * 2 / 4096 - 1);
    // Only the last half second is measured, long after the blocks queued at the start have run
    // out.
    const SignalMeasure late = Measure(out.data(), 2, 0, kMixRate * 3 / 2, kMixRate * 2, kMixRate);
    EXPECT_NEAR(late.frequency, 440.0, 4.4);
    EXPECT_NEAR(late.rms, kMixAmplitude / std::sqrt(2.0) * kCentreGain, 0.01);
    ASSERT_EQ(system->update(), FMOD_OK);
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing) << "an endless stream does not end by itself";
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_GT(position, unsigned(kMixRate)) << "the position counts the blocks played";
    // Blocks already played cannot be asked of the callback again, so going back is refused. The
    // same call was accepted earlier only because the stream had not moved.
    EXPECT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_ERR_UNSUPPORTED);

    // After a silent stretch the tone comes back with the next blocks.
    StreamSine::silent = true;
    Render(kMixRate);
    StreamSine::silent = false;
    // Silent blocks are still queued when the switch goes back, so they are heard first. The
    // measurement therefore covers only the second half of this render.
    const std::vector<float> again = Render(kMixRate);
    const SignalMeasure back = Measure(again.data(), 2, 0, kMixRate / 2, kMixRate, kMixRate);
    EXPECT_NEAR(back.frequency, 440.0, 4.4);

    ASSERT_EQ(channel->stop(), FMOD_OK);
    // The count is taken after stop returns: from then on not even blocks to refill the queue may
    // be asked for.
    const int stoppedAt = StreamSine::calls;
    Render(kMixRate / 2);
    EXPECT_EQ(StreamSine::calls, stoppedAt) << "a stopped channel pulls nothing";
    EXPECT_EQ(sound->release(), FMOD_OK);
}

// The time in seconds that the system reads through FakeSeconds. It moves only when a test changes
// it, so the paced mix can be checked to the frame.
double s_FakeSeconds = 0.0;
double FakeSeconds(void*) { return s_FakeSeconds; }

TEST(SoundLayerOutput, LoopbackRendersTheElapsedTimeAtUpdateAndCapturesIt)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string capture = folder.PathOf("capture.wav");
    // The variable is set just for the start of this system, which is when the capture path is
    // taken, and cleared straight after so that later systems in the process write no file.
    setenv("VELKA_AUDIO_CAPTURE", capture.c_str(), 1);
    FMOD::System* system = StartLoopbackSystem(kMixRate);
    unsetenv("VELKA_AUDIO_CAPTURE");
    ASSERT_NE(system, nullptr);
    bool loopback = false;
    ASSERT_EQ(system->isLoopbackOutput(&loopback), FMOD_OK);
    EXPECT_TRUE(loopback);
    // Set before the source is handed over and not at zero: only time passed since then may be
    // mixed. Counting from zero would render 480000 frames at the first update.
    s_FakeSeconds = 10.0;
    ASSERT_EQ(system->setLoopbackTimeSource(FakeSeconds, nullptr), FMOD_OK);
    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(kMixRate, 1, kMixRate, 440.0, kMixAmplitude), 1, kMixRate, 16);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(CreateFromMemory(system, wav, FMOD_LOOP_NORMAL | FMOD_2D, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Three frames of a 60 Hz game clock: 800 mixed frames each.
    for (int frame = 0; frame < 3; ++frame)
    {
        // 48000 / 60 = 800 frames a step. 1/60 has no exact binary form, so the layer must not
        // lose a frame to rounding when it turns the difference into frames.
        s_FakeSeconds += 1.0 / 60.0;
        ASSERT_EQ(system->update(), FMOD_OK);
        EXPECT_EQ(DSPClock(system), uint64_t(800 * (frame + 1)));
    }
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(DSPClock(system), 2400u) << "no time, no mix";
    // The release finishes the capture file, so it has to come before the file is read.
    ASSERT_EQ(system->release(), FMOD_OK);

    std::ifstream file(capture, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    DecodedSound captured;
    ASSERT_EQ(ReadWAV(bytes.data(), bytes.size(), captured), FMOD_OK);
    EXPECT_EQ(captured.format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(captured.channels, 2);
    EXPECT_EQ(captured.rate, kMixRate);
    // Three steps of 800 frames. The update without elapsed time must not have added any either.
    ASSERT_EQ(captured.frames, 2400u);
    std::vector<float> values(captured.frames * 2u);
    // The index counts single values and not frames, so 2400 stereo frames are 4800 steps.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = SampleAsFloat(captured, i);
    EXPECT_NEAR(Measure(values.data(), 2, 0, 240, 2400, kMixRate).rms, kMixAmplitude / std::sqrt(2.0) * kCentreGain, 0.01);
}

TEST(SoundLayerOutput, WithoutASoundDeviceTheDefaultOutputSaysSoOnceAndMixesIntoTheLoopback)
{
    // Must exist before the system starts, because the notice is logged during init.
    LogCapture log;
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    // No output type is chosen, unlike in StartLoopbackSystem, so this takes the path of a game on
    // a machine without sound: init still succeeds.
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // The tests' OpenAL tries no back end, so no device opens on any machine.
    bool loopback = false;
    ASSERT_EQ(system->isLoopbackOutput(&loopback), FMOD_OK);
    EXPECT_TRUE(loopback);
    std::vector<std::string> notices;
    // Only messages with this phrase are counted, so other log lines do not disturb the test while
    // a repeated notice does.
    for (const std::string& message : log.Messages())
        if (message.find("No sound output device") != std::string::npos)
            notices.push_back(message);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "No sound output device could be opened: audio is mixed into the loopback device, paced by the frame time.");
    std::vector<float> out(256 * 2);
    // The fallback is a full loopback output: it can be rendered by hand and its clock counts.
    EXPECT_EQ(system->renderLoopback(out.data(), 256), FMOD_OK);
    EXPECT_EQ(DSPClock(system), 256u);
    system->release();
}

// The file names of the shared libraries mapped into this process.
std::set<std::string> MappedLibraries()
{
    // A library is mapped in several segments and shows up on several lines; the set keeps one
    // name for them.
    std::set<std::string> names;
    std::ifstream maps("/proc/self/maps");
    // The name is what follows the last slash, and ".so" is looked for only after it, so a folder
    // with such a name does not count. "/usr/lib/libc.so.6" gives "libc.so.6".
    for (std::string line; std::getline(maps, line);)
        if (const size_t slash = line.rfind('/'); slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            names.insert(line.substr(slash + 1));
    return names;
}

TEST(SoundLayerOutput, TheTestsMixIntoTheLoopbackWithoutTheMachinesSoundClients)
{
    FMOD::System* system = StartLoopbackSystem(kMixRate);
    ASSERT_NE(system, nullptr);
    // A desktop's sound server, client libraries and capture devices stay
    // out of the tests: OpenAL Soft tried none of its back ends.
    int recordDrivers = -1;
    ASSERT_EQ(system->getRecordNumDrivers(&recordDrivers), FMOD_OK);
    EXPECT_EQ(recordDrivers, 0) << "a capture device of the machine is listed";
    const std::set<std::string> libraries = MappedLibraries();
    // An empty set would let the loop below pass without checking anything, so the list itself has
    // to be shown to work first.
    ASSERT_FALSE(libraries.empty());
    // A search limited to position 0 is a test for a prefix, so "libpulse.so.0" and other names
    // that begin with "libpulse" are caught alike.
    for (const std::string& library : libraries)
        for (const char* client : {"libpulse", "libjack", "libpipewire"})
            EXPECT_NE(library.rfind(client, 0), 0u) << library << " is loaded";
    system->release();
}

DecodedSound ReadCapture(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    DecodedSound captured;
    // A capture that cannot be read fails the test here but still returns, so callers check the
    // frame count before they rely on the samples.
    EXPECT_EQ(ReadWAV(bytes.data(), bytes.size(), captured), FMOD_OK);
    return captured;
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which then fails a comparison with
    // known text.
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The capture file is named from outside: only a regular file (or a new
// one) is written, a link is not followed, and nothing in its place holds
// the start. The log says once where the sound went or why it went nowhere.
TEST(SoundLayerOutput, TheCaptureFileIsARegularFileAndTheLogSaysWhatWasRecordedWhere)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string outside = folder.PathOf("outside.txt");
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // link points to it.
        std::ofstream(outside) << "keep me";
    }
    ASSERT_EQ(symlink(outside.c_str(), folder.PathOf("link.wav").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.PathOf("pipe.wav").c_str(), 0600), 0);
    // A reader on the pipe, so that a writer opening it would not wait but
    // would pour the sound into it.
    const int reader = open(folder.PathOf("pipe.wav").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(mkdir(folder.PathOf("folder.wav").c_str(), 0700), 0);
    {
        // Much longer than the capture that replaces it: 480 frames of two 32-bit floats are 3840
        // bytes plus the header. The old content must not survive behind it.
        std::ofstream(folder.PathOf("old.wav")) << std::string(100000, 'x');
    }
    const std::string notCaptured = "The sound is not captured to '";
    const struct
    {
        const char* what;
        std::string path;
        std::string error; // empty: captured
    } cases[] = {
        {"a new file", folder.PathOf("new.wav"), ""},
        {"an older capture", folder.PathOf("old.wav"), ""},
        {"a named pipe", folder.PathOf("pipe.wav"), notCaptured + folder.PathOf("pipe.wav") + "': it is a named pipe, not a regular file."},
        {"a link", folder.PathOf("link.wav"), notCaptured + folder.PathOf("link.wav") + "': it is a link."},
        {"a folder", folder.PathOf("folder.wav"), notCaptured + folder.PathOf("folder.wav") + "': it is a folder."},
        {"a missing folder", folder.PathOf("missing/new.wav"),
         notCaptured + folder.PathOf("missing/new.wav") + "': it cannot be written (No such file or directory)."},
        {"a full device", "/dev/full", notCaptured + "/dev/full': it is a character device, not a regular file."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        setenv("VELKA_AUDIO_CAPTURE", c.path.c_str(), 1);
        FMOD::System* system = StartLoopbackSystem(kMixRate);
        unsetenv("VELKA_AUDIO_CAPTURE");
        // A refused capture path does not stop the system: it starts and renders as usual, and
        // only the recording is dropped.
        ASSERT_NE(system, nullptr);
        std::vector<float> out(480 * 2);
        ASSERT_EQ(system->renderLoopback(out.data(), 480), FMOD_OK);
        // The success message names the number of frames, which is known only at the end, so the
        // log is read after the release.
        ASSERT_EQ(system->release(), FMOD_OK);
        std::vector<std::string> said;
        for (const std::string& message : log.Messages())
            if (message.find("captured") != std::string::npos)
                said.push_back(message);
        if (!c.error.empty())
        {
            // The whole list is compared, so the message must be word for word right and appear
            // exactly once.
            EXPECT_EQ(said, std::vector<std::string>{c.error});
            continue;
        }
        EXPECT_EQ(said, std::vector<std::string>{"The sound was captured to '" + c.path + "': 480 frames of 32-bit float stereo at " +
                                                 std::to_string(kMixRate) + " Hz."});
        EXPECT_EQ(ReadCapture(c.path).frames, 480u);
        struct stat info;
        ASSERT_EQ(stat(c.path.c_str(), &info), 0);
        // The mask leaves only the permission bits of the mode. The new file and the replaced one
        // must both end up readable by others.
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
    char drained[64];
    // The pipe was opened without blocking, so this returns at once: 0 when no writer has it open,
    // -1 when there is nothing to read yet. Only a positive count would mean that sound went in.
    EXPECT_LE(read(reader, drained, sizeof(drained)), 0) << "nothing was poured into the pipe";
    close(reader);
    EXPECT_EQ(ReadWholeFile(outside), "keep me") << "a link's target is left alone";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The list also shows that the absent folder was not created.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.wav", "link.wav", "new.wav", "old.wav", "outside.txt", "pipe.wav"}))
        << "no temporary file is left";
}

// A capture that the disk stops taking part-way (here a file size limit, in
// a process of its own) says so at the end instead of claiming what it holds.
TEST(SoundLayerOutput, ACaptureThatCannotBeWrittenWholeSaysSo)
{
    // The test runs twice. The first pass prepares the path, starts this same test by name in a
    // new process and judges its exit status; the second pass, inside that process, does the work
    // below. The name passed on must match the test's own. The temporary folder belongs to the
    // first pass, so it outlives the child.
    if (!IsInNewTestProcess())
    {
        TemporaryFolder folder;
        ASSERT_TRUE(folder.IsValid());
        setenv("VELKA_AUDIO_CAPTURE", folder.PathOf("capture.wav").c_str(), 1);
        const ChildProcessResult child = RunTestInNewProcess("SoundLayerOutput.ACaptureThatCannotBeWrittenWholeSaysSo");
        unsetenv("VELKA_AUDIO_CAPTURE");
        EXPECT_EQ(child.exitStatus, kNewTestProcessPassed) << child.output;
        return;
    }
    // By default this signal ends a process that writes past its size limit. Ignored, the write
    // fails with an error instead, which is what the layer has to report.
    signal(SIGXFSZ, SIG_IGN);
    // 4800 frames of 8 bytes are 38400, far above the 4096 allowed, so the capture is cut off
    // part-way. The hard limit is lowered too and an ordinary process cannot raise it again, hence
    // the process of its own.
    const rlimit limit{4096, 4096};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The path comes from the first pass through the inherited environment.
    const std::string capture = getenv("VELKA_AUDIO_CAPTURE");
    LogCapture log;
    FMOD::System* system = StartLoopbackSystem(kMixRate);
    ASSERT_NE(system, nullptr);
    std::vector<float> out(4800 * 2);
    ASSERT_EQ(system->renderLoopback(out.data(), 4800), FMOD_OK);
    ASSERT_EQ(system->release(), FMOD_OK);
    std::vector<std::string> said;
    for (const std::string& message : log.Messages())
        if (message.find("captured") != std::string::npos)
            said.push_back(message);
    // Comparing the full list also rules out a success message next to this one.
    EXPECT_EQ(said,
              std::vector<std::string>{"The sound captured to '" + capture + "' is incomplete: it could not be written (File too large)."});
    // Reached only if none of the fatal assertions above returned early; the first pass waits for
    // the status this gives.
    FinishNewTestProcess();
}

TEST(SoundLayerOutput, OnAnOutputDeviceTheMixerThreadPlaysTheMix)
{
    // A fresh process, so that OpenAL Soft starts on its silent device.
    if (!IsInNewTestProcess())
    {
        TemporaryFolder folder;
        ASSERT_TRUE(folder.IsValid());
        const std::string capture = folder.PathOf("device.wav");
        setenv("VELKA_AUDIO_CAPTURE", capture.c_str(), 1);
        const ChildProcessResult child = RunTestInNewProcess("SoundLayerOutput.OnAnOutputDeviceTheMixerThreadPlaysTheMix");
        unsetenv("VELKA_AUDIO_CAPTURE");
        ASSERT_EQ(child.exitStatus, kNewTestProcessPassed) << child.output;
        // Read only after the child has ended, so the file is complete and no mixer thread is
        // still adding to it.
        const DecodedSound captured = ReadCapture(capture);
        ASSERT_GE(captured.frames, 9600u);
        std::vector<float> values(size_t(captured.frames) * 2);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = SampleAsFloat(captured, i);
        // Only the last 0.1 s is measured. The mixer thread was running before the sound was
        // loaded, so the capture may begin with silence of unknown length.
        const SignalMeasure m = Measure(values.data(), 2, 0, captured.frames - 4800, captured.frames, kMixRate);
        EXPECT_NEAR(m.rms, kMixAmplitude / std::sqrt(2.0) * kCentreGain, 0.0025);
        EXPECT_NEAR(m.frequency, 440.0, 4.4);
        return;
    }
    // Set before the system is created, because OpenAL Soft picks its back end when it starts. The
    // null back end opens a device that consumes sound at its normal pace without any hardware, so
    // the real mixer thread runs.
    setenv("ALSOFT_DRIVERS", "null", 1);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(kMixRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    bool loopback = true;
    ASSERT_EQ(system->isLoopbackOutput(&loopback), FMOD_OK);
    EXPECT_FALSE(loopback);
    std::vector<float> out(256 * 2);
    EXPECT_EQ(system->renderLoopback(out.data(), 256), FMOD_ERR_UNSUPPORTED) << "the mixer thread drives the device";
    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(kMixRate, 1, kMixRate, 440.0, kMixAmplitude), 1, kMixRate, 16);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(CreateFromMemory(system, wav, FMOD_LOOP_NORMAL | FMOD_2D | FMOD_CREATESAMPLE, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The mixer thread moves the clock by itself, so time is counted from here and not from zero.
    const uint64_t startedAt = DSPClock(system);
    EXPECT_TRUE(WaitUntil([&] {
        system->update();
        // 2 * 48000 / 10 = 9600 frames, the least the first pass expects in the file. They arrive
        // in real time, so the test has to wait for them and cannot render them itself.
        return DSPClock(system) >= startedAt + 2 * kMixRate / 10;
    }));
    // Ends the mixer thread and completes the capture before the process finishes.
    system->release();
    FinishNewTestProcess();
}

// Walks a system through its whole life: created, initialised, closed, released. It checks that
// calls made in the wrong state are answered with an error and leave the system usable for the
// next step.
TEST(SoundLayerOutput, CallsBeforeInitAnswerUninitialized)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(system->createSound("x", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->getMasterChannelGroup(&group), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    int drivers = -1;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    // The number of drivers can be asked before init, and the silent output has none to list.
    EXPECT_EQ(drivers, 0);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
    // The mix format is fixed once init has run; to change it the system would have to be closed
    // first.
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_ERR_INITIALIZED);
    // Closing goes back to the state before init but keeps the object, so it still has to be
    // released.
    ASSERT_EQ(system->close(), FMOD_OK);
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(SoundLayerErrors, EveryCodeTheLayerReturnsHasItsOwnText)
{
    const FMOD_RESULT codes[] = {FMOD_OK,
                                 FMOD_ERR_CHANNEL_ALLOC,
                                 FMOD_ERR_FILE_BAD,
                                 FMOD_ERR_FILE_COULDNOTSEEK,
                                 FMOD_ERR_FILE_EOF,
                                 FMOD_ERR_FILE_NOTFOUND,
                                 FMOD_ERR_FORMAT,
                                 FMOD_ERR_INITIALIZED,
                                 FMOD_ERR_INTERNAL,
                                 FMOD_ERR_INVALID_HANDLE,
                                 FMOD_ERR_INVALID_PARAM,
                                 FMOD_ERR_MEMORY,
                                 FMOD_ERR_NOTREADY,
                                 FMOD_ERR_OUTPUT_FORMAT,
                                 FMOD_ERR_OUTPUT_INIT,
                                 FMOD_ERR_SUBSOUNDS,
                                 FMOD_ERR_UNINITIALIZED,
                                 FMOD_ERR_UNSUPPORTED};
    std::vector<std::string> seen;
    for (FMOD_RESULT code : codes)
    {
        const std::string text = FMOD_ErrorString(code);
        EXPECT_NE(text, "Unknown error.") << code;
        // Two codes with one text could not be told apart in a log, so each new text is searched
        // among those already seen.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << code;
        seen.push_back(text);
    }
    // A code without a text of its own gets the fallback, the very text that the loop above
    // forbids for the listed codes.
    EXPECT_STREQ(FMOD_ErrorString(FMOD_RESULT(96)), "Unknown error.");
}
} // namespace

namespace
{
struct CountedMemory
{
    // Blocks given out and not yet returned. The tests compare it with an earlier reading and not
    // with zero, so blocks that the layer keeps do not matter.
    static inline std::atomic<int> live{0};
    // A running total of the sample memory asked for; Free does not lower it.
    static inline std::atomic<size_t> sampleBytes{0};
    static void* Alloc(unsigned size, FMOD_MEMORY_TYPE type, const char*)
    {
        ++live;
        if (type == FMOD_MEMORY_SAMPLEDATA)
            sampleBytes += size;
        return std::malloc(size);
    }
    // A resized block is still one block, so the live count does not change.
    static void* Realloc(void* p, unsigned size, FMOD_MEMORY_TYPE, const char*) { return std::realloc(p, size); }
    static void Free(void* p, FMOD_MEMORY_TYPE, const char*)
    {
        --live;
        std::free(p);
    }
};
} // namespace

TEST_F(SoundLayerTest, SampleDataComesFromTheMemoryCallbacksAndGoesBackToThem)
{
    // A sound made before the callbacks keeps freeing the way it was made.
    FMOD::Sound* before = MakeSine();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CountedMemory::Alloc, &CountedMemory::Realloc, &CountedMemory::Free, FMOD_MEMORY_ALL),
              FMOD_OK);
    // Read after the callbacks are installed and before a sound is made with them, so the
    // difference is that sound's own memory.
    const int liveBefore = CountedMemory::live;
    FMOD::Sound* sound = MakeSine(FMOD_LOOP_NORMAL | FMOD_2D, kMixRate);
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(CountedMemory::live, liveBefore);
    EXPECT_GE(CountedMemory::sampleBytes.load(), size_t(kMixRate) * 2); // one second of 16-bit mono
    // This sound's memory came from the default allocator. Had its release gone through the
    // counting Free, the live count would drop for a block that was never counted.
    before->release();
    EXPECT_GT(CountedMemory::live, liveBefore);
    // Taken away again: what they gave still goes back to them.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
    // The callbacks are no longer installed, so each block must remember where it came from:
    // freeing it by the current setting would leave the live count too high.
    sound->release();
    EXPECT_EQ(CountedMemory::live, liveBefore);
}

namespace
{
// A file of any size through the file callbacks: the payload at its offset,
// zeros elsewhere, and a count of the bytes handed out.
struct VastFile
{
    static inline std::vector<uint8_t> payload;
    static inline unsigned payloadAt = 0;
    static inline unsigned size = 0;
    // All bytes handed out since the test last cleared it. This is how the test tells reading a
    // sound from reading the entire range.
    static inline uint64_t served = 0;
    // The one read position, shared by all handles, so only one file can be in use at a time. It
    // is 64-bit so that adding to an offset near 4 GiB does not wrap.
    static inline uint64_t position = 0;

    // Opens under any name. The handle is the address of the position, just to have something that
    // is not null; the other callbacks ignore it.
    static FMOD_RESULT Open(const char*, int, unsigned* fileSize, void** handle, void**)
    {
        *fileSize = size;
        *handle = &position;
        position = 0;
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void*, void*) { return FMOD_OK; }
    static FMOD_RESULT Read(void*, void* buffer, unsigned count, unsigned* read, void*)
    {
        // Clipped to what is left, and 0 at or past the end, where the subtraction would wrap.
        // With 10 bytes left, a request for 20 gives 10.
        const unsigned available = position < size ? unsigned(std::min<uint64_t>(count, size - position)) : 0;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (unsigned i = 0; i < available; ++i)
        {
            const uint64_t at = position + i;
            // Works out each byte from its offset, so a file of several gigabytes needs no memory
            // beyond the payload. With the payload at 7, a read of 8 bytes from the start gives
            // seven zeros and then the first payload byte.
            out[i] = at >= payloadAt && at - payloadAt < payload.size() ? payload[size_t(at - payloadAt)] : 0;
        }
        position += available;
        served += available;
        *read = available;
        // A short read reports the end of the file together with the bytes it did deliver, so a
        // caller has to look at the count as well as at the result.
        return available < count ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static FMOD_RESULT Seek(void*, unsigned to, void*)
    {
        position = to;
        return FMOD_OK;
    }
};
} // namespace

// A stored range far larger than the sound in it (a damaged size): only
// the sound the header describes is read, not the range.
TEST(SoundLayerSounds, ARangeLargerThanItsSoundReadsOnlyWhatTheHeaderSays)
{
    // 3 GiB, or 3221225472: it fits an unsigned 32-bit number, even with the offset of 7 added,
    // but not a signed one, so a size held as int would turn negative.
    const unsigned kRange = 3u << 30;
    const std::vector<float> second = MakeSine(kMixRate, 1, kMixRate);
    const std::vector<uint8_t> wav = WriteWAVFile(second, 1, kMixRate, 16);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        unsigned frames; // of the sound, or of its first subsound
        int subsounds;
        // Rows that name no mode are loaded as samples.
        FMOD_MODE mode = FMOD_CREATESAMPLE;
    } cases[] = {
        {"WAV", wav, unsigned(kMixRate), 0},
        {"WAV streamed", wav, unsigned(kMixRate), 0, FMOD_CREATESTREAM},
        {"AIFF", WriteAIFFFile(second, 1, kMixRate, 16), unsigned(kMixRate), 0},
        {"bank",
         WriteSoundBankFile({{kSoundBankCodecWAV, wav}, {kSoundBankCodecAIFF, WriteAIFFFile(MakeSine(480, 1, kMixRate), 1, kMixRate, 16)}}),
         unsigned(kMixRate), 2},
    };
    FMOD::System* system = StartLoopbackSystem(kMixRate);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->setFileSystem(&VastFile::Open, &VastFile::Close, &VastFile::Read, &VastFile::Seek, nullptr, nullptr, -1), FMOD_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VastFile::payload = c.bytes;
        // An odd offset, so code that assumes aligned data or a sound at the start of the file
        // would find no header.
        VastFile::payloadAt = 7;
        VastFile::size = kRange + 7;
        VastFile::served = 0;
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.fileoffset = 7;
        exinfo.length = kRange;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound("vast.resS", FMOD_2D | c.mode, &exinfo, &sound), FMOD_OK);
        // The sound is about 96 KB in a range of 3 GiB. The 4096 bytes on top leave room for
        // reading a little ahead, but not for scanning the range.
        EXPECT_LE(VastFile::served, c.bytes.size() + 4096) << "the range was read";
        int subsounds = -1;
        ASSERT_EQ(sound->getNumSubSounds(&subsounds), FMOD_OK);
        EXPECT_EQ(subsounds, c.subsounds);
        FMOD::Sound* played = sound;
        if (c.subsounds > 0)
        {
            // A bank is only a container, so the length has to be asked of the subsound.
            ASSERT_EQ(sound->getSubSound(0, &played), FMOD_OK);
        }
        unsigned frames = 0;
        ASSERT_EQ(played->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(sound->release(), FMOD_OK);
    }
    // A bank whose table or subsounds reach past the range is refused
    // without the range being read.
    std::vector<uint8_t> damaged = WriteSoundBankFile({{kSoundBankCodecWAV, wav}});
    const uint32_t vastSize = 0xF0000000u;
    // Writes a size of 4026531840, larger than the 3 GiB range, into the first entry after the
    // bank's header. The copy works at any alignment.
    std::memcpy(damaged.data() + kSoundBankHeaderSize + 4, &vastSize, 4);
    VastFile::payload = damaged;
    VastFile::served = 0;
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.fileoffset = 7;
    exinfo.length = kRange;
    FMOD::Sound* sound = nullptr;
    // Any error will do; what matters is that the refusal comes from the header and the table
    // alone, as the next check shows.
    EXPECT_NE(system->createSound("vast.resS", FMOD_2D | FMOD_CREATESAMPLE, &exinfo, &sound), FMOD_OK);
    EXPECT_LE(VastFile::served, damaged.size() + 4096) << "the range was read";
    system->release();

    // The same through the layer's own file reads, on a sparse file of the range's size.
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("vast.resS");
    {
        std::ofstream file(path, std::ios::binary);
        // Leaves seven bytes in front of the sound, the same offset that the description still
        // names.
        file.seekp(7);
        file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    // Growing the file this way leaves a hole that reads as zeros, so it takes hardly any disk
    // space. The stream is closed by the block above, so its data is written first.
    ASSERT_EQ(truncate(path.c_str(), off_t(kRange) + 7), 0);
    FMOD::System* plain = StartLoopbackSystem(kMixRate);
    ASSERT_NE(plain, nullptr);
    // Uses the description from the bank case again, with the offset of 7 and the 3 GiB length.
    // This system has no file callbacks, so the layer opens the path itself.
    ASSERT_EQ(plain->createSound(path.c_str(), FMOD_2D | FMOD_CREATESAMPLE, &exinfo, &sound), FMOD_OK);
    unsigned frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, unsigned(kMixRate));
    plain->release();
}

// A clip file named by stored data and read by the layer itself: a named
// pipe in its place is refused at once, sample or stream, instead of holding
// the open until a writer comes.
TEST(SoundLayerSounds, ANamedPipeInAClipFilesPlaceIsRefusedWithoutWaiting)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string pipe = folder.PathOf("clip.resS");
    // Nobody ever opens this pipe for writing, so a plain blocking open would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    FMOD::System* system = StartLoopbackSystem(kMixRate);
    ASSERT_NE(system, nullptr);
    for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(mode);
        FMOD::Sound* sound = nullptr;
        // The path exists, so the answer is a bad file and not one that was not found. Both modes
        // are tried because a stream keeps its file open while a sample is read at once.
        EXPECT_EQ(system->createSound(pipe.c_str(), FMOD_2D | mode, nullptr, &sound), FMOD_ERR_FILE_BAD);
        EXPECT_EQ(sound, nullptr);
    }
    system->release();
}
