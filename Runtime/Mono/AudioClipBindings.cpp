#include "Runtime/Mono/AudioClipBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace audioclipbindings
{
AudioClip* ClipOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioClip>(self); }

float AudioClip_GetLength(MonoObject* self) { return ClipOf(self)->GetScriptLength(); }
int AudioClip_GetSamples(MonoObject* self) { return ClipOf(self)->GetScriptSamples(); }
int AudioClip_GetChannels(MonoObject* self) { return ClipOf(self)->GetScriptChannels(); }
int AudioClip_GetFrequency(MonoObject* self) { return ClipOf(self)->GetScriptFrequency(); }
int AudioClip_GetLoadState(MonoObject* self) { return ClipOf(self)->GetScriptLoadState(); }
bool AudioClip_LoadAudioData(MonoObject* self) { return ClipOf(self)->LoadAudioData(); }
bool AudioClip_UnloadAudioData(MonoObject* self) { return ClipOf(self)->UnloadAudioData(); }

// The array holds whole sample frames of every channel.
bool ExchangeData(MonoObject* self, MonoArray* data, int offsetSamples, bool set)
{
    AudioClip* clip = ClipOf(self);
    const int length = scripting_array_length_safe(data);
    const int channels = clip->GetScriptChannels();
    if (length <= 0 || channels <= 0 || offsetSamples < 0)
        return false;
    float* values = reinterpret_cast<float*>(scripting_array_element_ptr(data, 0, int(sizeof(float))));
    const unsigned frames = unsigned(length / channels);
    return set ? clip->SetData(values, frames, unsigned(offsetSamples)) : clip->GetData(values, frames, unsigned(offsetSamples));
}
bool AudioClip_GetData(MonoObject* self, MonoArray* data, int offsetSamples) { return ExchangeData(self, data, offsetSamples, false); }
bool AudioClip_SetData(MonoObject* self, MonoArray* data, int offsetSamples) { return ExchangeData(self, data, offsetSamples, true); }
} // namespace audioclipbindings

void RegisterAudioClipInternalCalls()
{
    using namespace audioclipbindings;
    RegisterInternalCall("VelkaEngine.AudioClip::get_length", &AudioClip_GetLength);
    RegisterInternalCall("VelkaEngine.AudioClip::get_samples", &AudioClip_GetSamples);
    RegisterInternalCall("VelkaEngine.AudioClip::get_channels", &AudioClip_GetChannels);
    RegisterInternalCall("VelkaEngine.AudioClip::get_frequency", &AudioClip_GetFrequency);
    RegisterInternalCall("VelkaEngine.AudioClip::get_loadState", &AudioClip_GetLoadState);
    RegisterInternalCall("VelkaEngine.AudioClip::LoadAudioData", &AudioClip_LoadAudioData);
    RegisterInternalCall("VelkaEngine.AudioClip::UnloadAudioData", &AudioClip_UnloadAudioData);
    RegisterInternalCall("VelkaEngine.AudioClip::GetData", &AudioClip_GetData);
    RegisterInternalCall("VelkaEngine.AudioClip::SetData", &AudioClip_SetData);
}
