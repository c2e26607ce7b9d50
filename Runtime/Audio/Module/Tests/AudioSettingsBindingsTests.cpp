// VelkaEngine.AudioSettings on the real runtime: the DSP clock a script
// reads over rendered frames (standing still while paused), the
// configuration it reads, and a Reset that restarts the sound system and
// raises OnAudioConfigurationChanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Calls static script methods by name and compares the strings they return with what the engine's
// audio manager holds. The internal calls and IAudio are set up first and the manager later, so
// the same script calls are seen with an empty slot and then with a running system. Time moves by
// the frames the test renders itself, which allows exact clock values to be expected.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
double Clock() { return std::stod(MonoTestRuntime::CallStaticString("AudioSettingsProbe", "Clock", nullptr)); }

TEST(AudioSettingsBindings, ScriptsReadTheClockAndConfigurationAndResetTheSystem)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioSettingsBindings.ScriptsReadTheClockAndConfigurationAndResetTheSystem");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager});
    ASSERT_TRUE(MonoTestRuntime::Start());
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
    ModuleManager::Get().InvokeSetup();
    ASSERT_NE(GetIAudio(), nullptr);

    // Before any manager exists the answers are neutral.
    EXPECT_EQ(Clock(), 0.0);
    // IAudio is already installed at this point; it is the empty manager slot that makes all six
    // fields 0.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioSettingsProbe", "Configuration", nullptr), "0|0|0|0|0|0");

    AudioManager::SetPreferLoopbackOutput(true);
    AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    manager->m_SampleRate = 48000;
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    GetIAudio()->AwakeAudioManager();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);

    const AudioConfiguration config = manager->GetConfiguration();
    // The buffer size is read from the manager, so the check holds for whatever size the system
    // started with; the other five fields are fixed.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioSettingsProbe", "Configuration", nullptr),
              "2|" + std::to_string(config.dspBufferSize) + "|48000|32|512|48000");

    // The clock over frames: a pause holds it.
    std::vector<float> out(4800 * 2);
    const double start = Clock();
    manager->GetFMODSystem()->renderLoopback(out.data(), 4800);
    // 4800 frames at 48000 Hz are 0.1 seconds. The next 4800 are rendered while paused and add
    // nothing, and the last 2400 add 0.05, which gives 0.15.
    EXPECT_DOUBLE_EQ(Clock() - start, 0.1);
    GetIAudio()->SetListenerPause(true);
    manager->GetFMODSystem()->renderLoopback(out.data(), 4800);
    EXPECT_DOUBLE_EQ(Clock() - start, 0.1);
    GetIAudio()->SetListenerPause(false);
    manager->GetFMODSystem()->renderLoopback(out.data(), 2400);
    EXPECT_DOUBLE_EQ(Clock() - start, 0.15);

    LogCapture log;
    // The handler has to be in place before the reset. Its "restart;" is already in the string the
    // reset call returns, so the event is raised before that call comes back.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioSettingsProbe", "Subscribe", nullptr), "done");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioSettingsProbe", "ResetWithSixteenVoices", nullptr), "True|16|restart;");
    // The same manager object is still in use after the restart and now carries the voice count
    // the script asked for.
    EXPECT_EQ(manager->m_RealVoiceCount, 16);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    ModuleManager::Get().InvokeCleanupAllModules();
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    AudioManager::SetPreferLoopbackOutput(false);
    AudioManager::ResetLoopbackTimeSource();
    FinishNewTestProcess();
}
} // namespace
