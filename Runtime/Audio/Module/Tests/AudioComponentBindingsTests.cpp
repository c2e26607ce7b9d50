// VelkaEngine.AudioListener's statics on the real runtime: the volume and
// pause a script sets reach the audio manager, and a non-finite volume is
// refused with the previous one kept.
#include <gtest/gtest.h>

#include <string>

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

// Brings up just the manager classes, the script runtime and the audio module, then lets one
// script probe drive the listener and checks the native manager afterwards. The order matters: the
// module's calls are registered before a script uses them, and the manager is placed in the
// context before it is awakened through the audio interface. Teardown undoes the context entry and
// the static loopback settings.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
TEST(AudioComponentBindings, ScriptsSetTheListenersVolumeAndPauseAndANonFiniteVolumeIsRefused)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioComponentBindings.ScriptsSetTheListenersVolumeAndPauseAndANonFiniteVolumeIsRefused");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Has to come before InvokeRegisterICalls, which runs the registration functions the modules
    // were given.
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
    ModuleManager::Get().InvokeSetup();
    // Both loopback settings are static and are chosen before the manager wakes and opens its
    // output.
    AudioManager::SetPreferLoopbackOutput(true);
    AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    // Set after Reset, which would otherwise be free to put a default back.
    manager->m_SampleRate = 48000;
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    GetIAudio()->AwakeAudioManager();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);

    LogCapture log;
    // The last 0.5 is the volume read after NaN was refused: the value set before it still stands.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioComponentProbe", "Listener", nullptr), "0.5|True|0.5");
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u) << "the NaN volume";
    EXPECT_EQ(manager->GetVolume(), 1.0f) << "the probe put the volume back";
    EXPECT_FALSE(manager->GetPause());

    ModuleManager::Get().InvokeCleanupAllModules();
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    AudioManager::SetPreferLoopbackOutput(false);
    AudioManager::ResetLoopbackTimeSource();
    FinishNewTestProcess();
}
} // namespace
