// VelkaEngine.Microphone on the real runtime: the devices a script lists,
// their caps, and a recording it starts and ends (that test has no class
// table for engine wrappers, so the clip Start returns reads null there);
// and the starts refused, with their messages, and the failing caps query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Audio/Module/Tests/AudioScriptTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

// Puts scripted recording drivers in place of real microphones and checks what scripts see of them
// through their static methods. The driver table is global: each test sets it after the sound
// system has started and clears it before it ends. Recording also depends on the user's grant,
// which the tests switch on and off directly. The first test builds its manager by hand, while the
// second uses the shared audio script set-up; both run in a process of their own.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
// Fills the buffer with one zero per frame and reports it as full: asked for 480 frames, it writes
// 480 zeros and returns 480. It therefore never runs short of data.
unsigned SilentMicrophone(void*, float* out, unsigned maxFrames, int)
{
    for (unsigned i = 0; i < maxFrames; ++i)
        out[i] = 0.0f;
    return maxFrames;
}

TEST(MicrophoneBindings, ScriptsListMicrophonesAndRecordFromThem)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MicrophoneBindings.ScriptsListMicrophonesAndRecordFromThem");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager, &RegisterClass_SampleClip,
                       &RegisterClass_AudioClip});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The grant has to be given before the script starts recording, since a start without it is
    // refused silently.
    GetUserAuthorizationManager().ResetForTests(kUserAuthorizationMicrophone);
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
    ModuleManager::Get().InvokeSetup();
    AudioManager::SetPreferLoopbackOutput(true);
    AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    GetIAudio()->AwakeAudioManager();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);

    LogCapture log;
    // Both drivers carry the same name on purpose, with different rate ranges to tell them apart.
    // The script sees the second as "Mic 1", and the 11025-22050 in its answer is the second
    // driver's range, so the altered name leads back to the right driver.
    const FMOD_RECORD_SCRIPT drivers[] = {{"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, &SilentMicrophone, nullptr},
                                          {"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 11025, 22050, &SilentMicrophone, nullptr}};
    FMOD_SetRecordScript(drivers, 2);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MicrophoneProbe", "Microphones", nullptr), "Mic,Mic 1|11025-22050|True|False|0");
    FMOD_SetRecordScript(nullptr, 0);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    ModuleManager::Get().InvokeCleanupAllModules();
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    AudioManager::SetPreferLoopbackOutput(false);
    AudioManager::ResetLoopbackTimeSource();
    FinishNewTestProcess();
}

TEST(MicrophoneBindings, StartsAreCheckedAndNeedTheUsersGrant)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MicrophoneBindings.StartsAreCheckedAndNeedTheUsersGrant");
    ASSERT_NE(StartAudioScripts(), nullptr);
    GetUserAuthorizationManager().ResetForTests(kUserAuthorizationMicrophone);
    const FMOD_RECORD_SCRIPT drivers[] = {{"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, &SilentMicrophone, nullptr}};
    FMOD_SetRecordScript(drivers, 1);

    LogCapture log;
    // Three starts with bad arguments give one error each, and the list is compared in order, so a
    // changed check order or an extra message fails here.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "RefusedMicrophones", nullptr), "True,True,True");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Length of the recording must be greater than zero (0)", "Frequency must be greater than zero (0)",
                                        "Length of the recording must be greater than zero (0)"}));

    // Without the user's grant (bit 2) nothing starts and nothing is said.
    log.Clear();
    // The calls are the same three with the same bad arguments, yet no message comes, so the grant
    // is checked before the length and the frequency.
    GetUserAuthorizationManager().ResetForTests(0);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "RefusedMicrophones", nullptr), "True,True,True");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    GetUserAuthorizationManager().ResetForTests(kUserAuthorizationMicrophone);

    void* mic[] = {scripting_string_new("Mic")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "MicrophoneCaps", mic), "8000-48000");
    // With the driver gone the caps query fails and says so.
    FMOD_SetRecordScript(drivers, 0);
    // The script still gets an answer, 0-0, when the query fails; the error in the log is what
    // tells this apart from a real range.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "MicrophoneCaps", mic), "0-0");
    // The log was last cleared before the starts without a grant, so a single entry also shows
    // that the successful caps query logged nothing.
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(errors[0].rfind("Failed to get record driver caps", 0), 0u) << errors[0];
    FMOD_SetRecordScript(nullptr, 0);
    StopAudioScripts();
    FinishNewTestProcess();
}
} // namespace
