#pragma once
// Script tests of the audio bindings: the script test game with the audio
// classes real (so engine objects handed to scripts get wrappers of their
// own class), the module's internal calls and set-up, and an audio manager
// on the loopback output, or with audio disabled by the project setting.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();
void RegisterClass_AudioSource();

// Null (with a failure) when the game or the manager cannot start; with
// disabled the project setting keeps the sound system from starting.
inline AudioManager* StartAudioScripts(bool disabled = false)
{
    if (!ScriptComponentTest::SetUp({&RegisterClass_AudioManager, &RegisterClass_SampleClip, &RegisterClass_AudioClip,
                                     &RegisterClass_AudioBehaviour, &RegisterClass_AudioListener, &RegisterClass_AudioFilter,
                                     &RegisterClass_AudioLowPassFilter, &RegisterClass_AudioHighPassFilter, &RegisterClass_AudioEchoFilter,
                                     &RegisterClass_AudioChorusFilter, &RegisterClass_AudioDistortionFilter,
                                     &RegisterClass_AudioReverbFilter, &RegisterClass_AudioReverbZone, &RegisterClass_AudioMixer,
                                     &RegisterClass_AudioMixerSnapshot, &RegisterClass_AudioMixerGroup, &RegisterClass_AudioSource}))
        return nullptr;
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
    ModuleManager::Get().InvokeSetup();
    AudioManager::SetPreferLoopbackOutput(true);
    AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    manager->m_SampleRate = 48000;
    manager->m_DisableAudio = disabled;
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    GetIAudio()->AwakeAudioManager();
    EXPECT_EQ(manager->GetFMODSystem() != nullptr, !disabled);
    return manager;
}

inline void StopAudioScripts()
{
    ModuleManager::Get().InvokeCleanupAllModules();
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    AudioManager::SetPreferLoopbackOutput(false);
    AudioManager::ResetLoopbackTimeSource();
}

// The engine object behind what a script returned; null for null.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper))) : nullptr;
}
