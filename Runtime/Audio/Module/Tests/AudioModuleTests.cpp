// The "Audio" module: its registration installs IAudio and the clean-up
// removes it; the player's steps reach the audio manager in slot 3 through
// it, and do nothing without it.
#include <gtest/gtest.h>

#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

// Drives the module through its registration function and the ModuleManager, with a fixture that
// builds a small class table and hands each test an empty audio manager slot. Installing the
// interface, filling the slot and waking the manager are separate steps, and the tests take them
// one at a time to show what each brings. The sound system exists once a manager is in the slot
// and IAudio has awakened it. All of this state is global to the process, so the fixture's
// tear-down has to put it back for the next test.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
class AudioModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The loopback settings are static and are chosen here, ahead of AwakeAudioManager,
        // because that call is what starts the sound system.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager});
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is deleted, so that the table does not point at a
        // destroyed object while the modules are cleaned up.
        SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
        // Stays null in a test that does not call StartManager, such as the class registration
        // one.
        if (manager != nullptr)
            DeleteObjectUnlocked(manager);
        // Two of the tests have already cleaned up by themselves, so this is a second clean-up for
        // them and has to be harmless.
        ModuleManager::Get().InvokeCleanupAllModules();
        ModuleManager::Destroy();
        // A registration left behind would break the tests that begin without the module: one
        // expects the steps to do nothing, another expects AudioClip to have no class yet.
        SetModuleRegistrationFunction(kModuleAudio, nullptr);
        AudioManager::SetPreferLoopbackOutput(false);
        AudioManager::ResetLoopbackTimeSource();
        ResetObjectModel();
        ClearManagerTable();
    }
    // Produces a manager and puts it in the context slot, but does not start sound:
    // GetSoundManager stays null until AwakeAudioManager runs. The rate is written after Reset so
    // that it is 48000 whatever Reset puts there.
    void StartManager()
    {
        manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->m_SampleRate = 48000;
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        ASSERT_EQ(GetAudioManagerPtr(), manager);
    }
    AudioManager* manager = nullptr;
};

TEST_F(AudioModuleTest, TheSetUpInstallsIAudioAndTheStepsReachTheManagerThroughIt)
{
    StartManager();
    AudioModuleSetPause(true); // no module yet: nothing happens
    AudioModuleUpdate();
    EXPECT_FALSE(manager->IsPaused(false));
    EXPECT_EQ(manager->GetSoundManager(), nullptr);

    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeSetup();
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);

    audio->AwakeAudioManager(); // slot 17 starts the system
    ASSERT_NE(manager->GetSoundManager(), nullptr);
    AudioModuleSetPause(true);
    EXPECT_TRUE(manager->IsPaused(true)); // the player's pause is the application pause
    AudioModuleSetPause(false);
    // The two pauses are separate states: IsPaused(false) answers for the listener's pause and
    // IsPaused(true) for the application's. The application pause was lifted just above, so here
    // the first is true and the second false.
    audio->SetListenerPause(true);
    EXPECT_TRUE(manager->IsPaused(false));
    EXPECT_FALSE(manager->IsPaused(true));
    audio->SetListenerPause(false);

    // The frame step runs the sound manager's update: a released sound is destroyed.
    FMOD_CREATESOUNDEXINFO exinfo{};
    // The length is in bytes: 4800 mono frames of 2 bytes each make 9600, which is 0.1 seconds at
    // 48000 Hz.
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = 4800 * 2;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 48000;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    SoundHandle handle;
    ASSERT_EQ(manager->GetSoundManager()->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &exinfo, handle, 0, 1), FMOD_OK);
    handle.Release();
    // Releasing the last handle queues the sound instead of destroying it, so the count is 1 until
    // the next update brings it back to 0.
    EXPECT_EQ(manager->GetSoundManager()->DisposedCount(), 1);
    AudioModuleUpdate();
    EXPECT_EQ(manager->GetSoundManager()->DisposedCount(), 0);
    AudioModuleFixedUpdate();
    AudioModuleOnApplicationQuit();
    AudioModuleSceneChange();
    EXPECT_FALSE(AudioModuleApplicationKeepsAudioPaused());

    ModuleManager::Get().InvokeCleanupAllModules();
    EXPECT_EQ(GetIAudio(), nullptr);
}

TEST_F(AudioModuleTest, TheModuleRegistersTheClipClasses)
{
    EXPECT_EQ(Object::ClassIDToRTTI(CLASS_ID(AudioClip)), nullptr);
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    // The module's classes come in through this callback and not through the list in SetUp, which
    // is why AudioClip is unknown before it and known after it.
    AddObjectModelClasses({[] {
        ModuleManager::Get().Load();
        ClassRegistrationContext context;
        ModuleManager::Get().InvokeRegisterClasses(context);
    }});
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(AudioManager)), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(SampleClip)), nullptr);
    ASSERT_NE(Object::ClassIDToRTTI(CLASS_ID(AudioClip)), nullptr);
    Object* clip = Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsDerivedFrom(CLASS_ID(SampleClip)));
    DeleteObjectUnlocked(clip);
}

TEST_F(AudioModuleTest, DownloadClipsAreMadeThroughIAudioOrRefusedAndDestroyed)
{
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    AddObjectModelClasses({[] {
        ModuleManager::Get().Load();
        ClassRegistrationContext context;
        ModuleManager::Get().InvokeRegisterClasses(context);
    }});
    StartManager();
    ModuleManager::Get().InvokeSetup();
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);
    audio->AwakeAudioManager();
    ASSERT_NE(manager->GetSoundManager(), nullptr);

    EXPECT_TRUE(audio->IsAudioTypeSupportedForStreams("ogg"));
    EXPECT_FALSE(audio->IsAudioTypeSupportedForStreams("mp3"));
    // The type is matched by case, so callers have to pass the extension in lower case.
    EXPECT_FALSE(audio->IsAudioTypeSupportedForStreams("OGG"));

    InProcessWWW* refused = InProcessWWW::Create("http://host/song.mp3", 0);
    {
        LogCapture log;
        // Counted before the attempt: an equal count afterwards shows that no clip object is left
        // behind by the refusal.
        const int objects = Object::GetLoadedObjectCount();
        EXPECT_EQ(audio->CreateAudioClipFromStream(refused, false, false, 0), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        EXPECT_EQ(Object::GetLoadedObjectCount(), objects) << "the refused clip is destroyed";
    }
    // The one reference left is the test's own, so a refused clip must not keep a hold on the
    // download.
    EXPECT_EQ(refused->GetRefCount(), 1);
    refused->Release();

    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(4800, 1, 48000), 1, 48000, 16);
    // All bytes are fed and the download is finished before the clip is made, so the clip can be
    // ready at once. The 4800 frames of the sine come back as 4800 script samples.
    InProcessWWW* download = InProcessWWW::Create("http://host/tone.wav", wav.size());
    download->Feed(wav.data(), wav.size());
    download->Finish();
    AudioClip* clip = audio->CreateAudioClipFromStream(download, false, true, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(download->GetAudioClip(), clip);
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetScriptSamples(), 4800);
    DeleteObjectUnlocked(clip);
    // Deleting the clip has to give back any reference it took on the download; a leaked one would
    // show here as a count above 1.
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
    ModuleManager::Get().InvokeCleanupAllModules();
}
} // namespace
