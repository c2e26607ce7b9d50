// The native effect host over the test plug-in (loaded with dlopen) on a
// loopback system: the registry kept by name across refreshes, spatializer
// blocks and their attenuation, a refused create, the gain effect on the
// mix, and the wrappers on a mixing thread while the main thread changes
// parameters and publishes spatializer blocks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioEffectHost.h"

namespace
{
// Used for the mix, the sine and the render lengths alike, so frames turn directly into time:
// kHostRate / 10 is 4800 frames or 0.1 s.
const int kHostRate = 48000;

// The test plug-in's library and the entry points found in it. One instance serves all tests and
// stays loaded between them, so state inside the plug-in outlives a test.
struct TestPlugin
{
    void* handle = nullptr;
    int32_t(VELKA_INTERFACE_API* definitions)(VelkaAudioEffectDefinition***) = nullptr;
    void (*setCount)(int) = nullptr;
    // Fills four counts through its pointers. The accessors below pass all four and return one:
    // the first counts creates, the second releases, and the fourth the creates that found
    // identity matrices.
    void (*counters)(int*, int*, int*, int*) = nullptr;
    float (*lastBlend)() = nullptr;
    size_t (*lastProcessThread)() = nullptr;

    // RTLD_NOW makes unresolved symbols fail here and not at a first call on the mixing thread;
    // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of other libraries.
    // A missing entry point counts as a failed load.
    bool Load()
    {
        handle = dlopen(VELKA_TEST_AUDIO_EFFECT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        definitions = reinterpret_cast<decltype(definitions)>(dlsym(handle, "VelkaGetAudioEffectDefinitions"));
        setCount = reinterpret_cast<decltype(setCount)>(dlsym(handle, "VelkaTestAudioPluginSetDefinitionCount"));
        counters = reinterpret_cast<decltype(counters)>(dlsym(handle, "VelkaTestAudioPluginCounters"));
        lastBlend = reinterpret_cast<decltype(lastBlend)>(dlsym(handle, "VelkaTestAudioPluginLastSpatialBlend"));
        lastProcessThread = reinterpret_cast<decltype(lastProcessThread)>(dlsym(handle, "VelkaTestAudioPluginLastProcessThread"));
        return definitions != nullptr && setCount != nullptr && counters != nullptr && lastBlend != nullptr && lastProcessThread != nullptr;
    }
    // Nothing here resets the counts, so tests take a value first and compare the difference.
    int Creates() const
    {
        int c = 0, r = 0, p = 0, i = 0;
        counters(&c, &r, &p, &i);
        return c;
    }
    int Releases() const
    {
        int c = 0, r = 0, p = 0, i = 0;
        counters(&c, &r, &p, &i);
        return r;
    }
    int IdentityAtCreate() const
    {
        int c = 0, r = 0, p = 0, i = 0;
        counters(&c, &r, &p, &i);
        return i;
    }
};

TestPlugin s_Plugin;
// The host reads plug-ins through these two functions. They carry no state of their own and reach
// the plug-in through s_Plugin; there is just one, so the index goes unused.
int PluginCount() { return 1; }
int PluginDefinitions(int, VelkaAudioEffectDefinition*** table) { return s_Plugin.definitions(table); }

// Gives each test the full set of plug-in definitions and a new system whose output is pulled by
// renderLoopback, without a sound device.
class AudioEffectHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Plugin.handle != nullptr || s_Plugin.Load()) << dlerror();
        // Set each time, because an earlier test may have left the plug-in with fewer definitions.
        s_Plugin.setCount(3);
        AudioEffectHost::SetPluginSource({&PluginCount, &PluginDefinitions});
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setSoftwareFormat(kHostRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
        system->setLoopbackTimeSource(nullptr, nullptr);
        ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        // Has to come before the system's release: dropping the definitions releases their
        // instances, which are DSPs of that system.
        AudioEffectHost::ReleaseAllDefinitions();
        AudioEffectHost::SetPluginSource({});
        // TearDown also runs when an ASSERT in SetUp has failed, and then there may be no system.
        if (system != nullptr)
            system->release();
    }
    // Compares whole names and gives null if there is no match. The entry still belongs to the
    // host and goes when a refresh no longer finds its name.
    AudioEffectRegistryEntry* Find(const char* name)
    {
        for (AudioEffectRegistryEntry* entry : AudioEffectHost::GetDefinitions())
            if (std::strcmp(entry->GetName(), name) == 0)
                return entry;
        return nullptr;
    }
    // A looping 440 Hz channel into a group carrying dsp; the RMS of the left side over 0.1 s.
    double RenderThrough(FMOD::DSP* dsp)
    {
        // With a null dsp the group has no effect on it, and the result is the dry level the
        // others are compared with.
        FMOD::ChannelGroup* group = nullptr;
        EXPECT_EQ(system->createChannelGroup("effected", &group), FMOD_OK);
        if (dsp != nullptr)
        {
            EXPECT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
        }
        // One second of 440 Hz holds a whole number of periods, so the loop joins without a jump
        // that would disturb the level.
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(kHostRate, 1, kHostRate, 440.0, 0.25), 1, kHostRate, 16);
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(
            system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_LOOP_NORMAL | FMOD_2D | FMOD_OPENMEMORY, &exinfo, &sound),
            FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused, so that no part of it is mixed before the channel has been moved into
        // the group with the effect.
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        // Interleaved stereo: 9600 frames, two floats each.
        std::vector<float> out(size_t(kHostRate / 5) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), kHostRate / 5), FMOD_OK);
        double sum = 0.0;
        // Measures frames 4800 to 9599 and leaves out the first 0.1 s, so the start of the sound
        // does not weigh on the level. Index i * 2 is the left side.
        for (size_t i = kHostRate / 10; i < size_t(kHostRate / 5); ++i)
            sum += double(out[i * 2]) * out[i * 2];
        channel->stop();
        // Only taken out of the group and not released, so the caller can render through the same
        // effect again.
        if (dsp != nullptr)
            dsp->remove();
        group->release();
        sound->release();
        return std::sqrt(sum / (kHostRate / 10));
    }

    FMOD::System* system = nullptr;
};

TEST_F(AudioEffectHostTest, RefreshKeepsEntriesByNameAndDropsVanishedOnesWithTheirInstances)
{
    ASSERT_EQ(AudioEffectHost::RefreshDefinitions().size(), 3u);
    AudioEffectRegistryEntry* gain = Find("Velka Test Gain");
    AudioEffectRegistryEntry* spatializer = Find("Velka Test Spatializer");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(gain->GetDefinition()->numParameters, 1u);
    EXPECT_STREQ(gain->GetDefinition()->parameters[0].name, "Gain");
    // One instance of each effect, so the release count below shows whose instance went.
    ASSERT_NE(AudioEffectHost::CreateInstance(*gain, system, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(AudioEffectHost::CreateInstance(*spatializer, system, nullptr, nullptr, nullptr), nullptr);

    ASSERT_EQ(AudioEffectHost::RefreshDefinitions().size(), 3u);
    EXPECT_EQ(Find("Velka Test Gain"), gain) << "found again by name: the same entry";
    EXPECT_EQ(gain->GetInstanceCount(), 1);

    // Taken just before the list shrinks: dropping the spatializer must add exactly one release,
    // and dropping the gain effect one more.
    const int releases = s_Plugin.Releases();
    s_Plugin.setCount(1); // only the gain effect is left
    ASSERT_EQ(AudioEffectHost::RefreshDefinitions().size(), 1u);
    EXPECT_EQ(Find("Velka Test Gain"), gain);
    EXPECT_EQ(Find("Velka Test Spatializer"), nullptr);
    EXPECT_EQ(s_Plugin.Releases(), releases + 1) << "the spatializer's instance went with its entry";
    EXPECT_EQ(gain->GetInstanceCount(), 1);

    s_Plugin.setCount(0);
    EXPECT_TRUE(AudioEffectHost::RefreshDefinitions().empty());
    EXPECT_EQ(s_Plugin.Releases(), releases + 2);
}

TEST_F(AudioEffectHostTest, SpatializerDataHasIdentityMatricesBeforeCreateAndThePluginAttenuates)
{
    // No refresh comes before these lookups, so they must find the definitions without one.
    EXPECT_EQ(AudioEffectHost::GetSpatializerDefinition("Velka Test Gain"), nullptr) << "no spatializer flag";
    EXPECT_EQ(AudioEffectHost::GetSpatializerDefinition("Velka Test"), nullptr) << "names compare whole";
    AudioEffectRegistryEntry* spatializer = AudioEffectHost::GetSpatializerDefinition("Velka Test Spatializer");
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(AudioEffectHost::GetSpatializerDefinitions().size(), 1u);

    const int identities = s_Plugin.IdentityAtCreate();
    VelkaAudioSpatializerData* data = nullptr;
    // The last argument receives the block the plug-in itself reads; the state below must hold the
    // same pointer.
    FMOD::DSP* dsp = AudioEffectHost::CreateInstance(*spatializer, system, nullptr, nullptr, &data);
    ASSERT_NE(dsp, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(s_Plugin.IdentityAtCreate(), identities + 1);
    VelkaAudioEffectState* state = AudioEffectHost::GetEffectState(dsp);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spatializerData, data);
    EXPECT_EQ(state->hostAPIVersion, kVelkaAudioEffectHostAPIVersion);
    EXPECT_EQ(state->structSize, sizeof(VelkaAudioEffectState));

    float attenuation = 0.0f;
    // 0.8 goes in and 0.4 comes out, so the answer is the plug-in's and not the value passed in.
    ASSERT_TRUE(AudioEffectHost::CallDistanceAttenuation(dsp, 5.0f, 0.8f, &attenuation));
    EXPECT_FLOAT_EQ(attenuation, 0.4f);

    // A published block reaches the plug-in with the next block it processes.
    VelkaAudioSpatializerData published = *data;
    published.spatialBlend = 0.5f;
    AudioEffectHost::PublishSpatializerData(dsp, published);
    EXPECT_NE(data->spatialBlend, 0.5f) << "not before the mixer takes it";
    // The dry render does not pass through dsp. The second one does, and it takes the published
    // block: a blend of 0.5 must halve the level, within one percent, and show in data afterwards.
    const double full = RenderThrough(nullptr);
    const double blended = RenderThrough(dsp);
    EXPECT_NEAR(blended, full * 0.5, full * 0.01);
    EXPECT_EQ(data->spatialBlend, 0.5f);
    EXPECT_EQ(data->distanceAttenuationCallback != nullptr, true) << "the plug-in's own field is kept";
}

TEST_F(AudioEffectHostTest, AFailedCreateGivesNoEffectAndFreesTheState)
{
    AudioEffectHost::RefreshDefinitions();
    AudioEffectRegistryEntry* refusing = Find("Velka Test Refusing");
    ASSERT_NE(refusing, nullptr);
    // Both counts are needed: one create more shows that the plug-in was asked, and an equal
    // release count that the failed instance is not handed back to it.
    const int creates = s_Plugin.Creates();
    const int releases = s_Plugin.Releases();
    EXPECT_EQ(AudioEffectHost::CreateInstance(*refusing, system, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(s_Plugin.Creates(), creates + 1) << "its create ran";
    EXPECT_EQ(s_Plugin.Releases(), releases) << "and no release follows a failed create";
    EXPECT_EQ(refusing->GetInstanceCount(), 0);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_UNSUPPORTED),
                 "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. ");
}

TEST_F(AudioEffectHostTest, GainEffectScalesTheMixOnTheLoopback)
{
    AudioEffectHost::RefreshDefinitions();
    AudioEffectRegistryEntry* gain = Find("Velka Test Gain");
    ASSERT_NE(gain, nullptr);
    FMOD::DSP* dsp = AudioEffectHost::CreateInstance(*gain, system, nullptr, nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    const double dry = RenderThrough(nullptr);
    // Without a signal the comparisons below would hold for any gain, since zero times any ratio
    // is zero.
    ASSERT_GT(dry, 0.05);
    struct Case
    {
        float gain;
        double ratio;
    };
    // The last case asks for 9 and expects a ratio of 4, the top of the plug-in's range.
    for (const Case& c : {Case{1.0f, 1.0}, Case{2.0f, 2.0}, Case{0.5f, 0.5}, Case{9.0f, 4.0}})
    {
        SCOPED_TRACE(c.gain);
        ASSERT_EQ(dsp->setParameter(0, c.gain), FMOD_OK);
        EXPECT_NEAR(RenderThrough(dsp), dry * c.ratio, dry * c.ratio * 0.01);
    }
    float value = 0.0f;
    ASSERT_EQ(dsp->getParameter(0, &value, nullptr, 0), FMOD_OK);
    EXPECT_EQ(value, 4.0f) << "clamped into the plug-in's range by the layer";
    // The effect has one parameter, so index 1 is the first invalid one.
    EXPECT_EQ(dsp->setParameter(1, 1.0f), FMOD_ERR_INVALID_PARAM);
}

// Uses no fixture, so it sets up the plug-in source and the system itself and must undo both at
// its end. No level is measured here, so the mix format is left at its default.
TEST(AudioEffectHostThreads, ThePluginProcessesOnTheMixingThreadWhileTheMainThreadPublishes)
{
    ASSERT_TRUE(s_Plugin.handle != nullptr || s_Plugin.Load()) << dlerror();
    s_Plugin.setCount(3);
    AudioEffectHost::SetPluginSource({&PluginCount, &PluginDefinitions});
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setLoopbackTimeSource(nullptr, nullptr);
    ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    AudioEffectRegistryEntry* gain = nullptr;
    for (AudioEffectRegistryEntry* entry : AudioEffectHost::RefreshDefinitions())
        if (std::strcmp(entry->GetName(), "Velka Test Gain") == 0)
            gain = entry;
    AudioEffectRegistryEntry* spatializer = AudioEffectHost::GetSpatializerDefinition("Velka Test Spatializer");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(spatializer, nullptr);
    FMOD::DSP* gainDSP = AudioEffectHost::CreateInstance(*gain, system, nullptr, nullptr, nullptr);
    VelkaAudioSpatializerData* data = nullptr;
    FMOD::DSP* spatialDSP = AudioEffectHost::CreateInstance(*spatializer, system, nullptr, nullptr, &data);
    ASSERT_NE(gainDSP, nullptr);
    ASSERT_NE(spatialDSP, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    // Both effects sit on the master group, so the blocks pass through them though no sound plays.
    ASSERT_EQ(master->addDSP(gainDSP, nullptr), FMOD_OK);
    ASSERT_EQ(master->addDSP(spatialDSP, nullptr), FMOD_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Stands in for the audio thread: it mixes blocks of 256 frames until told to stop, and counts
    // them for the loop below.
    std::thread mixer([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load())
        {
            system->renderLoopback(out.data(), 256);
            blocks.fetch_add(1);
        }
    });
    VelkaAudioSpatializerData published{};
    // Runs for at least 200 rounds and then on until 20 blocks are mixed. Without the second
    // condition the loop could end before the mixer had started, and the two threads would not
    // overlap.
    for (int i = 0; i < 200 || blocks.load() < 20; ++i)
    {
        // Gains run through 0 to 3 and blends through 0.0 to 0.9, so successive rounds differ.
        gainDSP->setParameter(0, float(i % 4));
        published.spatialBlend = float(i % 10) / 10.0f;
        AudioEffectHost::PublishSpatializerData(spatialDSP, published);
        std::this_thread::yield();
    }
    stop.store(true);
    // The mixer has to be gone before the last block is published, or it could take that block
    // itself and the thread check below would name the wrong thread.
    mixer.join();
    // Not one of the tenths published in the loop, so finding it in the plug-in proves that this
    // last block arrived.
    published.spatialBlend = 0.25f;
    AudioEffectHost::PublishSpatializerData(spatialDSP, published);
    std::vector<float> out(256 * 2);
    size_t lastMixer = 0;
    // A new thread mixes a single block, so the plug-in's last process call must be this one. The
    // thread id is hashed to a size_t, the form in which the plug-in reports its own. The join
    // makes lastMixer readable without an atomic.
    std::thread last([&] {
        system->renderLoopback(out.data(), 256);
        lastMixer = std::hash<std::thread::id>{}(std::this_thread::get_id());
    });
    last.join();
    EXPECT_EQ(s_Plugin.lastBlend(), 0.25f) << "the last published block reached the plug-in";
    EXPECT_EQ(s_Plugin.lastProcessThread(), lastMixer) << "the process callback ran on the mixing thread";

    // The same order as in the fixture's TearDown: the instances go while their system still
    // exists.
    AudioEffectHost::ReleaseAllDefinitions();
    AudioEffectHost::SetPluginSource({});
    system->release();
}
} // namespace
