/*
 * Answers the AudioSettings internal calls from the audio manager. The four functions look the
 * manager up anew and fall back to a neutral answer when there is none, so scripts may call them
 * at any time. The registration at the end ties them to their managed names.
 */
#include "Runtime/Audio/Module/AudioSettingsBindings.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/InternalCalls.h"

// A named namespace: the unity build joins this file with the module's others.
namespace audiosettingsbindings
{
double AudioSettings_GetDSPTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int AudioSettings_GetOutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetConfiguration().sampleRate : 0;
}

// The structure comes back through a pointer supplied by the caller. It is always written, with
// zeros if there is no manager.
void AudioSettings_GetConfiguration(AudioConfiguration* out)
{
    AudioManager* manager = GetAudioManagerPtr();
    *out = manager != nullptr ? manager->GetConfiguration() : AudioConfiguration{};
}

bool AudioSettings_Reset(AudioConfiguration* config)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The && keeps config from being read when there is no manager; otherwise the result is the
    // manager's own verdict.
    return manager != nullptr && manager->SetConfiguration(*config);
}
} // namespace audiosettingsbindings

void RegisterAudioSettingsInternalCalls()
{
    using namespace audiosettingsbindings;
    RegisterInternalCall("VelkaEngine.AudioSettings::get_dspTime", &AudioSettings_GetDSPTime);
    RegisterInternalCall("VelkaEngine.AudioSettings::get_outputSampleRate", &AudioSettings_GetOutputSampleRate);
    RegisterInternalCall("VelkaEngine.AudioSettings::INTERNAL_CALL_GetConfiguration", &AudioSettings_GetConfiguration);
    RegisterInternalCall("VelkaEngine.AudioSettings::INTERNAL_CALL_Reset", &AudioSettings_Reset);
}
