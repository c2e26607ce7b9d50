// VelkaEngine.Microphone on the real runtime: the devices a script lists,
// their caps, and a recording it starts and ends. (These tests have no class
// table for engine wrappers, so the clip Start returns reads null here.)
#include <gtest/gtest.h>

#include <string>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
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
} // namespace
