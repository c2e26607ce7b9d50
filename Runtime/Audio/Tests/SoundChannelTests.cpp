// Sound channels over the loopback output: parameters buffered until FMOD
// gives the channel and sent before it is unpaused, the ranges FMOD gets,
// the weak handles at the end of a channel, and what a bound channel renders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/Tests/LeftSideTone.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "TestSupport/LogCapture.h"

namespace
{
const int kRate = 48000;
const double kAmplitude = 0.5;
const double kCentreGain = 0.70710678; // a centred mono channel on each side

// Gives each test its own FMOD system, on which time passes only as far as Render asks. Tests own
// the instances they create and must have each one deleted, by Stop, by the end callback or by
// hand, before TearDown counts them.
class SoundChannelTest : public ::testing::Test
{
protected:
    // Output type and software format have to be set before init, since FMOD refuses them
    // afterwards.
    void SetUp() override
    {
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
        system->setLoopbackTimeSource(nullptr, nullptr);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    // The sound goes before the system that made it. The live count is read last, so an instance
    // that a test left behind fails that test.
    void TearDown() override
    {
        if (sound != nullptr)
            sound->release();
        system->release();
        EXPECT_EQ(SoundChannelInstance::LiveCount(), 0);
    }

    void MakeSine(uint32_t frames, FMOD_MODE mode)
    {
        // The member hides the fixture function of the same name, hence the leading colons. The
        // buffer may die on return because FMOD has loaded the sample by the time this blocking
        // createSound ends.
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(frames, 1, kRate, 440.0, kAmplitude), 1, kRate, 16);
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(wav.size());
        ASSERT_EQ(
            system->createSound(reinterpret_cast<const char*>(wav.data()), mode | FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &exinfo, &sound),
            FMOD_OK);
    }

    // Starts paused, so no frame is mixed before the test has bound the channel or set it up.
    FMOD::Channel* PlayPaused()
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        return channel;
    }

    // Returns interleaved stereo, two floats a frame, and moves the DSP clock on by the frames
    // rendered.
    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    uint64_t DSPClock()
    {
        unsigned hi = 0, lo = 0;
        system->getDSPClock(&hi, &lo);
        // FMOD splits its 64-bit clock into two words: hi 1 and lo 5 give 4294967301. The shift
        // binds tighter than the or.
        return uint64_t(hi) << 32 | lo;
    }

    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
};

// Gives each parameter a value that differs from a fresh channel's, binds, then reads every one
// back from FMOD itself. A setter that was buffered but not sent therefore shows up as a mismatch.
TEST_F(SoundChannelTest, ParametersGivenBeforeBindingAreSentBeforeItIsUnpaused)
{
    MakeSine(kRate, FMOD_3D | FMOD_LOOP_OFF);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("group", &group), FMOD_OK);

    SoundChannelInstance* instance = new SoundChannelInstance(false);
    const FMOD_VECTOR pos{1, 2, 3}, vel{4, 5, 6}, orientation{0, 0, 1};
    const FMOD_REVERB_CHANNELPROPERTIES reverb{-100, -200, 1, nullptr};
    // Unbound: every setter answers FMOD_OK and only buffers.
    EXPECT_EQ(instance->setMute(true), FMOD_OK);
    EXPECT_EQ(instance->SetLoop(true), FMOD_OK);
    EXPECT_EQ(instance->SetPositionPCM(1234), FMOD_OK);
    EXPECT_EQ(instance->setChannelGroup(group), FMOD_OK);
    EXPECT_EQ(instance->setPriority(77), FMOD_OK);
    EXPECT_EQ(instance->setReverbProperties(&reverb), FMOD_OK);
    EXPECT_EQ(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1000), FMOD_OK);
    // The high word 1 puts the end at clock 4294969296, far beyond what is rendered here, so it
    // cannot cut the channel off.
    EXPECT_EQ(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 1, 2000), FMOD_OK);
    EXPECT_EQ(instance->setPan(-0.5f), FMOD_OK);
    EXPECT_EQ(instance->set3DAttributes(&pos, &vel), FMOD_OK);
    EXPECT_EQ(instance->set3DConeOrientation(orientation), FMOD_OK);
    EXPECT_EQ(instance->set3DDopplerLevel(0.25f), FMOD_OK);
    // This pair and the next two values lie outside FMOD's ranges on purpose: a maximum below the
    // minimum, a negative pan level and a spread above 360 degrees.
    EXPECT_EQ(instance->set3DMinMaxDistance(5.0f, 2.0f), FMOD_OK);
    EXPECT_EQ(instance->set3DPanLevel(-1.0f), FMOD_OK);
    EXPECT_EQ(instance->set3DSpread(400.0f), FMOD_OK);
    instance->SetVolume(0.5f);
    instance->SetFadeVolume(0.5f);
    instance->SetOneShotVolume(true, 2.0f);
    instance->SetPitch(1.5f);
    EXPECT_FALSE(instance->isPlaying());
    // The unbound channel answers what was last given.
    EXPECT_EQ(instance->GetPositionPCM(), 1234u);
    // Start at 9, so that the expected 1 and 2000 can only come from getDelay.
    unsigned hi = 9, lo = 9;
    EXPECT_EQ(instance->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(lo, 2000u);

    FMOD::Channel* channel = PlayPaused();
    ASSERT_NE(channel, nullptr);
    LogCapture log;
    // Binding sends everything buffered and then unpauses, because the instance was made with
    // false. The buffered mask must read 0 afterwards.
    instance->SetFMODChannel(channel);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(instance->GetParameters().buffered, 0u);

    bool paused = true, mute = false;
    channel->getPaused(&paused);
    channel->getMute(&mute);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(mute);
    FMOD_MODE mode = 0;
    channel->getMode(&mode);
    EXPECT_TRUE(mode & FMOD_LOOP_NORMAL);
    // The position counts from the one given once the delayed start has passed
    // (480 frames at pitch 1.5 after it).
    Render(1480);
    // Rendering 1480 frames with a start at clock 1000 plays 480 of them, which at pitch 1.5 is
    // 720 source frames. The position should be near 1234 + 720 = 1954, and the bounds allow 120
    // frames either way.
    unsigned position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_GE(position, 1234u + 600u);
    EXPECT_LE(position, 1234u + 840u);
    FMOD::ChannelGroup* channelGroup = nullptr;
    channel->getChannelGroup(&channelGroup);
    EXPECT_EQ(channelGroup, group);
    int priority = 0;
    channel->getPriority(&priority);
    EXPECT_EQ(priority, 77);
    FMOD_REVERB_CHANNELPROPERTIES reverbSent{};
    channel->getReverbProperties(&reverbSent);
    EXPECT_EQ(reverbSent.Direct, -100);
    EXPECT_EQ(reverbSent.Room, -200);
    for (const auto& delay : {std::make_pair(FMOD_DELAYTYPE_DSPCLOCK_START, std::make_pair(0u, 1000u)),
                              std::make_pair(FMOD_DELAYTYPE_DSPCLOCK_END, std::make_pair(1u, 2000u))})
    {
        channel->getDelay(delay.first, &hi, &lo);
        EXPECT_EQ(hi, delay.second.first);
        EXPECT_EQ(lo, delay.second.second);
    }
    // The pan level starts at 9 because 0 is its expected value: a getter that wrote nothing would
    // otherwise pass.
    float pan = 0, doppler = 0, minDist = 0, maxDist = 0, panLevel = 9, spread = 0, volume = 0, frequency = 0;
    channel->getPan(&pan);
    EXPECT_FLOAT_EQ(pan, -0.5f);
    FMOD_VECTOR posSent{}, velSent{}, orientationSent{};
    channel->get3DAttributes(&posSent, &velSent);
    EXPECT_EQ(posSent.z, 3.0f);
    EXPECT_EQ(velSent.x, 4.0f);
    channel->get3DConeOrientation(&orientationSent);
    EXPECT_EQ(orientationSent.z, 1.0f);
    channel->get3DDopplerLevel(&doppler);
    EXPECT_FLOAT_EQ(doppler, 0.25f);
    // The ranges FMOD takes, while the buffer keeps what was given.
    channel->get3DMinMaxDistance(&minDist, &maxDist);
    EXPECT_FLOAT_EQ(minDist, 5.0f);
    EXPECT_FLOAT_EQ(maxDist, 5.0f);
    // Clamping happens on the way to FMOD, so the maximum of 2 is still what the instance
    // remembers.
    EXPECT_FLOAT_EQ(instance->GetParameters().maxDist, 2.0f);
    channel->get3DPanLevel(&panLevel);
    EXPECT_FLOAT_EQ(panLevel, 0.0f);
    channel->get3DSpread(&spread);
    EXPECT_FLOAT_EQ(spread, 360.0f);
    channel->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f); // 0.5 × 0.5 × the one-shot scale 2
    channel->getFrequency(&frequency);
    // FMOD has no pitch on a channel here, only a frequency: 1.5 * 48000 = 72000.
    EXPECT_FLOAT_EQ(frequency, 1.5f * kRate);

    // After FMOD has the channel, the delays read back are still the ones given.
    EXPECT_EQ(instance->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_EQ(lo, 1000u);
    // Stop also deletes the instance, so the pointer must not be used after it. The group is
    // released once its channel is gone.
    instance->Stop();
    group->release();
}

// Sets the values after binding, when they go straight to FMOD and nothing stays buffered.
TEST_F(SoundChannelTest, BoundChannelGetsValuesInFMODsRanges)
{
    MakeSine(kRate, FMOD_3D | FMOD_LOOP_NORMAL);
    // In the first row the maximum 2 is raised to the minimum 5. In the second, negative distances
    // become 0, pan level 2 becomes 1 and spread -10 becomes 0. The third is within range and
    // passes unchanged.
    const struct
    {
        float minIn, maxIn, minOut, maxOut, panIn, panOut, spreadIn, spreadOut;
    } cases[] = {
        {5, 2, 5, 5, -1, 0, 400, 360},
        {-3, -4, 0, 0, 2, 1, -10, 0},
        {1, 50, 1, 50, 0.25f, 0.25f, 90, 90},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minIn << "," << c.maxIn);
        // Made with true, the instance leaves its channel paused after binding, which the end of
        // the loop checks.
        SoundChannelInstance* instance = new SoundChannelInstance(true);
        FMOD::Channel* channel = PlayPaused();
        instance->SetFMODChannel(channel);
        LogCapture log;
        EXPECT_EQ(instance->set3DMinMaxDistance(c.minIn, c.maxIn), FMOD_OK);
        EXPECT_EQ(instance->set3DPanLevel(c.panIn), FMOD_OK);
        EXPECT_EQ(instance->set3DSpread(c.spreadIn), FMOD_OK);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        // No case expects -1, so a getter that fails to write is noticed.
        float minDist = -1, maxDist = -1, panLevel = -1, spread = -1;
        channel->get3DMinMaxDistance(&minDist, &maxDist);
        channel->get3DPanLevel(&panLevel);
        channel->get3DSpread(&spread);
        EXPECT_FLOAT_EQ(minDist, c.minOut);
        EXPECT_FLOAT_EQ(maxDist, c.maxOut);
        EXPECT_FLOAT_EQ(panLevel, c.panOut);
        EXPECT_FLOAT_EQ(spread, c.spreadOut);
        EXPECT_FLOAT_EQ(instance->GetParameters().spread, c.spreadIn);
        EXPECT_EQ(instance->GetParameters().buffered, 0u);
        bool paused = false;
        channel->getPaused(&paused);
        EXPECT_TRUE(paused);
        instance->Stop();
    }
}

// Covers three ends of an instance: stopped while bound, played to its end, and stopped before it
// was ever bound. Handles are weak, so each has to turn null by itself when the instance is
// deleted.
TEST_F(SoundChannelTest, HandlesReadNullOnceTheChannelEnds)
{
    MakeSine(kRate / 10, FMOD_2D | FMOD_LOOP_OFF);
    // Stopped: deleted inside Stop, without an update.
    SoundChannelInstance* stopped = new SoundChannelInstance(false);
    SoundChannel stoppedHandle = stopped->GetHandle();
    SoundChannel copy = stoppedHandle;
    stopped->SetFMODChannel(PlayPaused());
    ASSERT_TRUE(copy.IsValid());
    // Called through the copy, yet the first handle turns null as well: both follow the same
    // instance.
    copy->Stop();
    EXPECT_FALSE(stoppedHandle.IsValid());
    EXPECT_EQ(copy.operator->(), nullptr);

    // Finished by itself: deleted by the end callback inside System::update.
    SoundChannelInstance* finished = new SoundChannelInstance(false);
    SoundChannel finishedHandle = finished->GetHandle();
    finished->SetFMODChannel(PlayPaused());
    ASSERT_TRUE(finishedHandle->isPlaying());
    // Renders 9600 frames, twice the sound's 4800, so it has surely ended. The handle stays valid
    // even so, because the end callback is delivered by System::update.
    Render(kRate / 5);
    EXPECT_TRUE(finishedHandle.IsValid());
    system->update();
    EXPECT_TRUE(finishedHandle.IsNull());
    EXPECT_EQ(SoundChannelInstance::LiveCount(), 0);

    // Stopped while waiting for its sound: kept for its sound to delete, its source told at once.
    struct Source
    {
        int ended = 0;
        SoundChannelRecord* record = nullptr;
    } source;
    SoundChannelInstance* waiting = new SoundChannelInstance(false);
    SoundChannel waitingHandle = waiting->GetHandle();
    // The lambda captures nothing, so it converts to a plain function pointer. The source reaches
    // it through the void pointer registered with it.
    waiting->SetSource(&source, [](void* s, SoundChannelRecord* record) {
        static_cast<Source*>(s)->ended++;
        static_cast<Source*>(s)->record = record;
    });
    waiting->Stop();
    EXPECT_TRUE(waiting->IsStoppedBeforeStart());
    EXPECT_EQ(source.ended, 1);
    EXPECT_NE(source.record, nullptr);
    EXPECT_TRUE(waitingHandle.IsValid());
    // With no sound to do it, the test deletes the instance itself. The source was told in Stop
    // and must not be told a second time.
    delete waiting;
    EXPECT_EQ(source.ended, 1);
    EXPECT_TRUE(waitingHandle.IsNull());
}

TEST_F(SoundChannelTest, EndCallbackIgnoresOtherUserData)
{
    MakeSine(kRate / 10, FMOD_2D | FMOD_LOOP_OFF);
    FMOD::Channel* channel = PlayPaused();
    SoundChannelUserData foreign;
    // Any tag but the instance's own marks the data as foreign. The object is a plain int, so a
    // callback that skipped the tag check would treat it as a channel instance.
    foreign.tag = SoundChannelInstance::UserDataTag() + 1;
    int object = 0;
    foreign.object = &object;
    channel->setUserData(&foreign);
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(channel), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr,
                                                        nullptr),
              FMOD_OK);
    void* still = nullptr;
    channel->getUserData(&still);
    EXPECT_EQ(still, &foreign);
    // Stopped while foreign is still in scope, since the channel holds a pointer to it.
    channel->stop();
}

TEST_F(SoundChannelTest, BoundChannelRendersTheSineAtItsVolumeFromItsStartSample)
{
    MakeSine(kRate, FMOD_2D | FMOD_LOOP_NORMAL);
    // 9600 frames are 0.2 s, exactly 88 periods of 440 Hz, so no partial period skews the RMS.
    const unsigned frames = 9600;
    double fullRms = 0.0;
    // Full volume has to come first: the second pass divides by the RMS it stored.
    for (const float volume : {1.0f, 0.5f})
    {
        SCOPED_TRACE(volume);
        SoundChannelInstance* instance = new SoundChannelInstance(false);
        instance->SetVolume(volume);
        instance->SetFMODChannel(PlayPaused());
        const std::vector<float> out = Render(frames);
        const LeftSideTone s = MeasureLeftSide(out, 0, frames, kRate);
        EXPECT_NEAR(s.frequency, 440.0, 440.0 * 0.01);
        // A sine's RMS is its amplitude over the square root of 2: 0.5 / 1.4142 * 0.7071 gives
        // 0.25 at full volume and 0.125 at half.
        const double expected = kAmplitude / std::sqrt(2.0) * kCentreGain * volume;
        EXPECT_NEAR(s.rms, expected, expected * 0.01);
        if (volume == 1.0f)
            fullRms = s.rms;
        else
            EXPECT_NEAR(s.rms / fullRms, 0.5, 0.005);
        instance->Stop();
    }

    // A start delay given before binding: silence up to exactly that DSP clock.
    const uint64_t start = DSPClock() + 1000;
    SoundChannelInstance* delayed = new SoundChannelInstance(false);
    // The clock goes in as its high and low 32-bit words, the reverse of DSPClock.
    delayed->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start));
    delayed->SetFMODChannel(PlayPaused());
    // Frame 1000 of this buffer carries the sine's first sample, which is 0 itself, so frame 1001
    // is the first that can be heard.
    const std::vector<float> out = Render(2000);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(out[i * 2], 0.0f) << i;
    // The sine starts at its first sample (0) and rises.
    EXPECT_GT(out[1001 * 2], 0.0f);
    // One step into the sine: 0.5 * 0.7071 * sin(0.0576) is about 0.0204.
    EXPECT_NEAR(out[1001 * 2], kAmplitude * kCentreGain * std::sin(2.0 * M_PI * 440.0 / kRate), 1e-3);
    delayed->Stop();
}
} // namespace
