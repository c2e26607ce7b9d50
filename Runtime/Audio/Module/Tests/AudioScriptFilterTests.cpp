// Script filters on the real runtime: a script component of the test game
// whose OnAudioFilterRead doubles its samples doubles the RMS of a group's
// sine on the loopback; one that throws is logged once per block and its
// blocks pass through as they came; disabling a component bypasses its
// filter at once, enabling it lets the filter process again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

namespace
{
const int kScriptFilterRate = 48000;
const unsigned kBlock = 1024; // the layer's DSP block

// A looping 440 Hz channel through a group carrying dsp (when given): the
// left side's RMS over `blocks` whole blocks after a settling block.
double GroupRMS(FMOD::System* system, FMOD::DSP* dsp, unsigned blocks)
{
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(system->createChannelGroup("scripted", &group), FMOD_OK);
    if (dsp != nullptr)
    {
        EXPECT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    }
    const std::vector<uint8_t> wav =
        WriteWAVFile(::MakeSine(kScriptFilterRate, 1, kScriptFilterRate, 440.0, 0.25), 1, kScriptFilterRate, 16);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_LOOP_NORMAL | FMOD_2D | FMOD_OPENMEMORY, &exinfo, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> settle(size_t(kBlock) * 2);
    EXPECT_EQ(system->renderLoopback(settle.data(), kBlock), FMOD_OK);
    std::vector<float> out(size_t(kBlock) * blocks * 2);
    EXPECT_EQ(system->renderLoopback(out.data(), kBlock * blocks), FMOD_OK);
    double sum = 0.0;
    for (size_t i = 0; i < size_t(kBlock) * blocks; ++i)
        sum += double(out[i * 2]) * out[i * 2];
    channel->stop();
    if (dsp != nullptr)
        dsp->remove();
    group->release();
    sound->release();
    return std::sqrt(sum / double(size_t(kBlock) * blocks));
}

TEST(AudioScriptFilters, ADoublingScriptDoublesTheRMSAndAThrowingOnePassesBlocksThrough)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioScriptFilters.ADoublingScriptDoublesTheRMSAndAThrowingOnePassesBlocksThrough");
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeSetup();
    ASSERT_NE(GetIAudio(), nullptr);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setSoftwareFormat(kScriptFilterRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setLoopbackTimeSource(nullptr, nullptr);
    ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    SetScriptFilterSystemForTests(system);
    const double dry = GroupRMS(system, nullptr, 4);
    ASSERT_GT(dry, 0.05);

    struct Case
    {
        const char* script;
        double ratio;
        bool throws;
    };
    for (const Case& c : {Case{"AudioDoubler", 2.0, false}, Case{"AudioThrower", 1.0, true}})
    {
        SCOPED_TRACE(c.script);
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(c.script);
        MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, c.script);
        ASSERT_NE(behaviour, nullptr);
        AudioCustomFilter* filter = GetIAudio()->CreateScriptFilter(behaviour);
        ASSERT_NE(filter, nullptr);
        FMOD::DSP* dsp = GetIAudio()->GetOrCreateFilterDSP(filter);
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(GetIAudio()->GetFilterDSP(filter), dsp);
        EXPECT_EQ(AudioCustomFilter::FromDSP(dsp), filter);
        bool bypass = true;
        ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
        EXPECT_FALSE(bypass) << "an enabled component's filter processes";

        LogCapture log;
        EXPECT_NEAR(GroupRMS(system, dsp, 4), dry * c.ratio, dry * c.ratio * 0.01);
        const size_t exceptions = log.Entries(LogType_Exception).size();
        if (c.throws)
        {
            EXPECT_EQ(exceptions, 5u) << "one per block, the settling block included";
        }
        else
        {
            EXPECT_EQ(exceptions, 0u);
        }

        // Disabling and enabling the component switch the bypass at once,
        // before the audio module's next frame.
        behaviour->SetEnabled(false);
        ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
        EXPECT_TRUE(bypass) << "a disabled component's filter is bypassed at once";
        behaviour->SetEnabled(true);
        ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
        EXPECT_FALSE(bypass) << "an enabled component's filter processes at once";

        // Disabled: the script sees no block.
        behaviour->SetEnabled(false);
        GetIAudio()->Update();
        LogCapture quiet;
        EXPECT_NEAR(GroupRMS(system, dsp, 2), dry, dry * 0.01);
        EXPECT_TRUE(quiet.Entries(LogType_Exception).empty());
        GetIAudio()->DestroyScriptFilter(filter);
    }

    SetScriptFilterSystemForTests(nullptr);
    system->release();
    ModuleManager::Get().InvokeCleanupAllModules();
    FinishNewTestProcess();
}
} // namespace
