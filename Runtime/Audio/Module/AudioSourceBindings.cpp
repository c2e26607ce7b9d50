/*
 * Implements the AudioSource internal calls as thin functions over the native source. A call first
 * turns the managed object into its AudioSource through SourceOf, which raises a managed exception
 * when there is no native object, and then forwards to one method. Simple properties come from a
 * macro that writes a getter and setter pair, and a second macro registers the same pairs by name.
 * Clips, sample arrays and curves have hand-written functions because their managed form must be
 * converted first.
 */
#include "Runtime/Audio/Module/AudioSourceBindings.h"

#include <algorithm>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the module's others.
namespace audiosourcebindings
{
// Raising skips destructors: the calls keep only plain values and raw pointers.
AudioSource* SourceOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioSource>(self); }

// Answers the clip's managed wrapper rather than the native pointer, which managed code could not
// use.
MonoObject* AudioSource_GetClip(MonoObject* self)
{
    AudioClip* clip = SourceOf(self)->GetClip();
    return Scripting::ScriptingWrapperFor(clip);
}
// Only the clip's instance ID is handed on, inside a PPtr, so the clip need not be resolved here.
// A null clip becomes ID 0, the empty reference, which clears the source's clip.
void AudioSource_SetClip(MonoObject* self, MonoObject* clip)
{
    SourceOf(self)->SetClip(PPtr<AudioClip>(clip != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(clip) : 0));
}

// Expands to two functions per property. For volume these are AudioSource_Get_volume, calling
// GetVolume, and AudioSource_Set_volume, calling SetVolume. The getter's result is converted with
// Type(), which lets an enum travel as an int; the setter passes the value unchanged, so range
// checks belong to AudioSource.
#define VELKA_SOURCE_PROPERTY(Type, name, Getter, Setter)                                    \
    Type AudioSource_Get_##name(MonoObject* self) { return Type(SourceOf(self)->Getter()); } \
    void AudioSource_Set_##name(MonoObject* self, Type value) { SourceOf(self)->Setter(value); }
// A property added here also needs a line in the registration list below, under the same name, or
// scripts cannot reach it.
VELKA_SOURCE_PROPERTY(float, volume, GetVolume, SetVolume)
VELKA_SOURCE_PROPERTY(float, pitch, GetPitch, SetPitch)
VELKA_SOURCE_PROPERTY(float, time, GetTime, SetTime)
VELKA_SOURCE_PROPERTY(bool, loop, GetLoop, SetLoop)
VELKA_SOURCE_PROPERTY(bool, mute, GetMute, SetMute)
VELKA_SOURCE_PROPERTY(bool, playOnAwake, GetPlayOnAwake, SetPlayOnAwake)
VELKA_SOURCE_PROPERTY(int, priority, GetPriority, SetPriority)
VELKA_SOURCE_PROPERTY(float, dopplerLevel, GetDopplerLevel, SetDopplerLevel)
VELKA_SOURCE_PROPERTY(float, minDistance, GetMinDistance, SetMinDistance)
VELKA_SOURCE_PROPERTY(float, maxDistance, GetMaxDistance, SetMaxDistance)
VELKA_SOURCE_PROPERTY(float, panStereo, GetPan, SetPan)
VELKA_SOURCE_PROPERTY(float, spatialBlend, GetSpatialBlend, SetSpatialBlend)
VELKA_SOURCE_PROPERTY(float, spread, GetSpread, SetSpread)
VELKA_SOURCE_PROPERTY(float, reverbZoneMix, GetReverbZoneMix, SetReverbZoneMix)
VELKA_SOURCE_PROPERTY(int, rolloffMode, GetRolloffMode, SetRolloffMode)
VELKA_SOURCE_PROPERTY(bool, bypassEffects, GetBypassEffects, SetBypassEffects)
VELKA_SOURCE_PROPERTY(bool, bypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
VELKA_SOURCE_PROPERTY(bool, bypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
VELKA_SOURCE_PROPERTY(bool, ignoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
VELKA_SOURCE_PROPERTY(bool, ignoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
VELKA_SOURCE_PROPERTY(bool, spatialize, GetSpatialize, SetSpatialize)
VELKA_SOURCE_PROPERTY(int, velocityUpdateMode, GetVelocityUpdateMode, SetVelocityUpdateMode)
#undef VELKA_SOURCE_PROPERTY

int AudioSource_GetTimeSamples(MonoObject* self) { return int(SourceOf(self)->GetTimeSamples()); }
// Negative positions become 0 before the conversion. Without the clamp, -5 would turn into
// 4294967291 as a 32-bit unsigned value.
void AudioSource_SetTimeSamples(MonoObject* self, int samples) { SourceOf(self)->SetTimeSamples(unsigned(std::max(samples, 0))); }
bool AudioSource_GetIsPlaying(MonoObject* self) { return SourceOf(self)->IsPlaying(); }

// The time is a double and the delay below a 64-bit count. Such parameter types have to agree with
// the managed declaration, since Mono calls through a plain function pointer.
void AudioSource_PlayTime(MonoObject* self, double time) { SourceOf(self)->Play(time); }
void AudioSource_PlaySampleDelay(MonoObject* self, uint64_t delay) { SourceOf(self)->PlayWithSampleDelay(delay); }
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // The source is resolved before the clip is tested, so a destroyed source raises even when the
    // clip is null. With a live source, a null clip is simply ignored.
    AudioSource* source = SourceOf(self);
    if (clip == nullptr)
        return;
    // A clip that is not null but has lost its native object raises here, before anything is
    // played.
    source->PlayOneShot(*Scripting::GetNativeOrRaise<AudioClip>(clip), volumeScale);
}
void AudioSource_SetScheduledStartTime(MonoObject* self, double time) { SourceOf(self)->SetScheduledStartTime(time); }
void AudioSource_SetScheduledEndTime(MonoObject* self, double time) { SourceOf(self)->SetScheduledEndTime(time); }
void AudioSource_Stop(MonoObject* self) { SourceOf(self)->Stop(true); }
void AudioSource_Pause(MonoObject* self) { SourceOf(self)->Pause(); }
void AudioSource_UnPause(MonoObject* self) { SourceOf(self)->UnPause(); }

void AudioSource_GetOutputData(MonoObject* self, MonoArray* samples, int channel)
{
    AudioSource* source = SourceOf(self);
    // The managed array fixes how many samples are asked for. Element 0 is addressed only when the
    // length is above zero, because an empty array has no such element.
    const int length = scripting_array_length_safe(samples);
    if (length > 0)
        source->GetOutputData(reinterpret_cast<float*>(scripting_array_element_ptr(samples, 0, int(sizeof(float)))), length, channel);
}
void AudioSource_GetSpectrumData(MonoObject* self, MonoArray* samples, int channel, int window)
{
    // Works like GetOutputData: the native side writes straight into the managed array, so no copy
    // back is needed. The window number is passed on unchecked.
    AudioSource* source = SourceOf(self);
    const int length = scripting_array_length_safe(samples);
    if (length > 0)
        source->GetSpectrumData(reinterpret_cast<float*>(scripting_array_element_ptr(samples, 0, int(sizeof(float)))), length, channel,
                                window);
}

void AudioSource_SetCustomCurve(MonoObject* self, int type, MonoObject* curve)
{
    // As in PlayOneShot, the source is resolved first, so a dead source raises before the curve is
    // looked at. A curve object without a native value leaves the source unchanged.
    AudioSource* source = SourceOf(self);
    if (const AnimationCurve* value = WrapperNativeValue<AnimationCurve>(curve))
        source->SetCustomCurve(type, *value);
}
void AudioSource_GetCustomCurve(MonoObject* self, int type, MonoObject* curve)
{
    AudioSource* source = SourceOf(self);
    // The result is assigned into the native curve that the caller's object already holds. The
    // managed object stays the same and only its contents change.
    if (AnimationCurve* value = WrapperNativeValue<AnimationCurve>(curve))
        *value = source->GetCustomCurve(type);
}
} // namespace audiosourcebindings

// The strings must match the managed class and method names exactly, as they are the only link
// between the two sides.
void RegisterAudioSourceInternalCalls()
{
    using namespace audiosourcebindings;
    RegisterInternalCall("VelkaEngine.AudioSource::get_clip", &AudioSource_GetClip);
    RegisterInternalCall("VelkaEngine.AudioSource::set_clip", &AudioSource_SetClip);
// The # operator builds the managed name and ## the function name. The entry for loop therefore
// registers get_loop with AudioSource_Get_loop and set_loop with AudioSource_Set_loop.
#define VELKA_SOURCE_PROPERTY_CALLS(name)                                                 \
    RegisterInternalCall("VelkaEngine.AudioSource::get_" #name, &AudioSource_Get_##name); \
    RegisterInternalCall("VelkaEngine.AudioSource::set_" #name, &AudioSource_Set_##name);
    // The list holds the same 22 names as the definitions above, giving 44 registered calls. A
    // misspelt name fails to compile, because no such function exists.
    VELKA_SOURCE_PROPERTY_CALLS(volume)
    VELKA_SOURCE_PROPERTY_CALLS(pitch)
    VELKA_SOURCE_PROPERTY_CALLS(time)
    VELKA_SOURCE_PROPERTY_CALLS(loop)
    VELKA_SOURCE_PROPERTY_CALLS(mute)
    VELKA_SOURCE_PROPERTY_CALLS(playOnAwake)
    VELKA_SOURCE_PROPERTY_CALLS(priority)
    VELKA_SOURCE_PROPERTY_CALLS(dopplerLevel)
    VELKA_SOURCE_PROPERTY_CALLS(minDistance)
    VELKA_SOURCE_PROPERTY_CALLS(maxDistance)
    VELKA_SOURCE_PROPERTY_CALLS(panStereo)
    VELKA_SOURCE_PROPERTY_CALLS(spatialBlend)
    VELKA_SOURCE_PROPERTY_CALLS(spread)
    VELKA_SOURCE_PROPERTY_CALLS(reverbZoneMix)
    VELKA_SOURCE_PROPERTY_CALLS(rolloffMode)
    VELKA_SOURCE_PROPERTY_CALLS(bypassEffects)
    VELKA_SOURCE_PROPERTY_CALLS(bypassListenerEffects)
    VELKA_SOURCE_PROPERTY_CALLS(bypassReverbZones)
    VELKA_SOURCE_PROPERTY_CALLS(ignoreListenerVolume)
    VELKA_SOURCE_PROPERTY_CALLS(ignoreListenerPause)
    VELKA_SOURCE_PROPERTY_CALLS(spatialize)
    VELKA_SOURCE_PROPERTY_CALLS(velocityUpdateMode)
#undef VELKA_SOURCE_PROPERTY_CALLS
    RegisterInternalCall("VelkaEngine.AudioSource::get_timeSamples", &AudioSource_GetTimeSamples);
    // Time in samples stays outside the macro because its setter clamps and its getter narrows an
    // unsigned value.
    RegisterInternalCall("VelkaEngine.AudioSource::set_timeSamples", &AudioSource_SetTimeSamples);
    RegisterInternalCall("VelkaEngine.AudioSource::get_isPlaying", &AudioSource_GetIsPlaying);
    RegisterInternalCall("VelkaEngine.AudioSource::PlayTime", &AudioSource_PlayTime);
    RegisterInternalCall("VelkaEngine.AudioSource::PlaySampleDelay", &AudioSource_PlaySampleDelay);
    RegisterInternalCall("VelkaEngine.AudioSource::PlayOneShot", &AudioSource_PlayOneShot);
    RegisterInternalCall("VelkaEngine.AudioSource::SetScheduledStartTime", &AudioSource_SetScheduledStartTime);
    RegisterInternalCall("VelkaEngine.AudioSource::SetScheduledEndTime", &AudioSource_SetScheduledEndTime);
    RegisterInternalCall("VelkaEngine.AudioSource::Stop", &AudioSource_Stop);
    RegisterInternalCall("VelkaEngine.AudioSource::Pause", &AudioSource_Pause);
    RegisterInternalCall("VelkaEngine.AudioSource::UnPause", &AudioSource_UnPause);
    // The managed names of these two end in Helper, unlike the native functions. The managed name
    // is the one that counts here.
    RegisterInternalCall("VelkaEngine.AudioSource::GetOutputDataHelper", &AudioSource_GetOutputData);
    RegisterInternalCall("VelkaEngine.AudioSource::GetSpectrumDataHelper", &AudioSource_GetSpectrumData);
    RegisterInternalCall("VelkaEngine.AudioSource::INTERNAL_SetCustomCurve", &AudioSource_SetCustomCurve);
    RegisterInternalCall("VelkaEngine.AudioSource::INTERNAL_GetCustomCurve", &AudioSource_GetCustomCurve);
}
