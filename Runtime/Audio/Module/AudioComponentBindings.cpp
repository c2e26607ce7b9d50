/*
 * Connects script properties of the listener, the filters and the reverb zone to native code, with
 * a getter and a setter for each, and registers them by name. An instance call first resolves the
 * wrapper to its native object and only then looks at the value. Float setters pass through Finite
 * before anything is stored, so NaN and infinity stop here. Plain float fields of the filters
 * share two templates that write the field and call Update; the low-pass filter, the presets and
 * the zone go through the component's own setters.
 */
#include "Runtime/Audio/Module/AudioComponentBindings.h"

#include <cmath>

#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the module's others.
namespace audiocomponentbindings
{
// Gate for the float setters: false means the error has been logged and the caller must return
// without writing. Only finiteness is tested, so negative and very large values pass; a range
// limit has to come from the code behind the gate.
bool Finite(float value, int instanceID)
{
    if (std::isfinite(value))
        return true;
    ErrorStringObject("An audio property was given a value that is not a finite number; the previous value is kept.", instanceID);
    return false;
}

// The pointer to member is a template argument, not a parameter, so each property gets its own
// function taking just the wrapper, whose address can be registered directly. The result is the
// stored field, not a value read back from the effect.
template<class T, float T::*Field>
float GetFilterFloat(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self)->*Field;
}

// Writes the field first and calls Update second, so that Update sees the new value. It suits
// float fields that are stored as given; Echo_SetDelay shows the case that needs a conversion.
template<class T, float T::*Field>
void SetFilterFloat(MonoObject* self, float value)
{
    // Resolved before the check because a refusal needs the instance ID for its error. A destroyed
    // filter therefore raises even when the value is bad as well.
    T* filter = Scripting::GetNativeOrRaise<T>(self);
    if (!Finite(value, filter->GetInstanceID()))
        return;
    filter->*Field = value;
    filter->Update();
}

float Listener_GetVolume() { return AudioListener::GetVolume(); }
void Listener_SetVolume(float value)
{
    // The volume is static, shared by all listeners, so there is no wrapper to resolve and the
    // error is logged with ID 0.
    if (Finite(value, 0))
        AudioListener::SetVolume(value);
}
bool Listener_GetPause() { return AudioListener::GetPause(); }
void Listener_SetPause(bool value) { AudioListener::SetPause(value); }

// Cutoff and resonance of the low-pass filter use the filter's own accessors instead of the shared
// templates. No Update is called from here; whatever must follow a change is left to those
// setters.
float LowPass_GetCutoff(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioLowPassFilter>(self)->GetCutoffFrequencyFromScript(); }
void LowPass_SetCutoff(MonoObject* self, float value)
{
    AudioLowPassFilter* filter = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self);
    if (Finite(value, filter->GetInstanceID()))
        filter->SetCutoffFrequencyFromScript(value);
}
float LowPass_GetResonance(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioLowPassFilter>(self)->GetLowpassResonanceQ(); }
void LowPass_SetResonance(MonoObject* self, float value)
{
    AudioLowPassFilter* filter = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self);
    if (Finite(value, filter->GetInstanceID()))
        filter->SetLowpassResonanceQ(value);
}

// The whole-number delay is exact as a float up to 16777216; above that a script may read a
// rounded value. The top value 0xFFFFFFFF reads back as 4294967296.
float Echo_GetDelay(MonoObject* self) { return float(Scripting::GetNativeOrRaise<AudioEchoFilter>(self)->m_Delay); }
void Echo_SetDelay(MonoObject* self, float value)
{
    AudioEchoFilter* filter = Scripting::GetNativeOrRaise<AudioEchoFilter>(self);
    if (!Finite(value, filter->GetInstanceID()))
        return;
    // Casting a float outside the unsigned range is undefined, so both ends are clamped first: -5
    // gives 0, 250.7 gives 250 and 5e9 gives 0xFFFFFFFF. 4294967040 is the largest float below
    // 2^32, so any finite float above it would overflow the cast. NaN would fail both comparisons
    // and reach the cast, which is why Finite has to run before this line.
    filter->m_Delay = value <= 0.0f ? 0u : value >= 4294967040.0f ? 0xFFFFFFFFu : unsigned(value);
    filter->Update();
}

int ReverbFilter_GetPreset(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioReverbFilter>(self)->m_ReverbPreset; }
void ReverbFilter_SetPreset(MonoObject* self, int value) { Scripting::GetNativeOrRaise<AudioReverbFilter>(self)->SetReverbPreset(value); }

// Looks the zone up anew on each call and keeps nothing, so the float setters below resolve it
// twice. For a destroyed zone the first lookup raises, before Finite or the setter runs.
AudioReverbZone* Zone(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioReverbZone>(self); }
float Zone_GetMin(MonoObject* self) { return Zone(self)->m_MinDistance; }
void Zone_SetMin(MonoObject* self, float value)
{
    if (Finite(value, Zone(self)->GetInstanceID()))
        Zone(self)->SetMinDistance(value);
}
float Zone_GetMax(MonoObject* self) { return Zone(self)->m_MaxDistance; }
void Zone_SetMax(MonoObject* self, float value)
{
    if (Finite(value, Zone(self)->GetInstanceID()))
        Zone(self)->SetMaxDistance(value);
}
int Zone_GetPreset(MonoObject* self) { return Zone(self)->m_ReverbPreset; }
void Zone_SetPreset(MonoObject* self, int value) { Zone(self)->SetReverbPreset(value); }
int Zone_GetRoom(MonoObject* self) { return Zone(self)->m_Room; }
// SetField takes a pointer to member, so one zone method serves room, reverb and decay time, with
// the field named at the call. Room and reverb are ints and need no finiteness check; decay time
// is a float and does.
void Zone_SetRoom(MonoObject* self, int value) { Zone(self)->SetField(&AudioReverbZone::m_Room, value); }
int Zone_GetReverb(MonoObject* self) { return Zone(self)->m_Reverb; }
void Zone_SetReverb(MonoObject* self, int value) { Zone(self)->SetField(&AudioReverbZone::m_Reverb, value); }
float Zone_GetDecayTime(MonoObject* self) { return Zone(self)->m_DecayTime; }
void Zone_SetDecayTime(MonoObject* self, float value)
{
    if (Finite(value, Zone(self)->GetInstanceID()))
        Zone(self)->SetField(&AudioReverbZone::m_DecayTime, value);
}
} // namespace audiocomponentbindings

// Names are matched as text, so a renamed script method must be renamed here too; the compiler
// cannot notice a mismatch. Argument and return types must likewise agree with the script
// declarations.
void RegisterAudioComponentInternalCalls()
{
    using namespace audiocomponentbindings;
    RegisterInternalCall("VelkaEngine.AudioListener::get_volume", &Listener_GetVolume);
    RegisterInternalCall("VelkaEngine.AudioListener::set_volume", &Listener_SetVolume);
    RegisterInternalCall("VelkaEngine.AudioListener::get_pause", &Listener_GetPause);
    RegisterInternalCall("VelkaEngine.AudioListener::set_pause", &Listener_SetPause);

    RegisterInternalCall("VelkaEngine.AudioLowPassFilter::get_cutoffFrequency", &LowPass_GetCutoff);
    RegisterInternalCall("VelkaEngine.AudioLowPassFilter::set_cutoffFrequency", &LowPass_SetCutoff);
    RegisterInternalCall("VelkaEngine.AudioLowPassFilter::get_lowpassResonanceQ", &LowPass_GetResonance);
    RegisterInternalCall("VelkaEngine.AudioLowPassFilter::set_lowpassResonanceQ", &LowPass_SetResonance);

    // In the template rows a getter and its setter must name the same field. Two different float
    // fields of one class would still compile, and a script would then write one property and read
    // another.
    RegisterInternalCall("VelkaEngine.AudioHighPassFilter::get_cutoffFrequency",
                         &GetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_CutoffFrequency>);
    RegisterInternalCall("VelkaEngine.AudioHighPassFilter::set_cutoffFrequency",
                         &SetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_CutoffFrequency>);
    RegisterInternalCall("VelkaEngine.AudioHighPassFilter::get_highpassResonanceQ",
                         &GetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_HighpassResonanceQ>);
    RegisterInternalCall("VelkaEngine.AudioHighPassFilter::set_highpassResonanceQ",
                         &SetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_HighpassResonanceQ>);

    RegisterInternalCall("VelkaEngine.AudioEchoFilter::get_delay", &Echo_GetDelay);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::set_delay", &Echo_SetDelay);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::get_decayRatio", &GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DecayRatio>);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::set_decayRatio", &SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DecayRatio>);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::get_dryMix", &GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DryMix>);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::set_dryMix", &SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DryMix>);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::get_wetMix", &GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_WetMix>);
    RegisterInternalCall("VelkaEngine.AudioEchoFilter::set_wetMix", &SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_WetMix>);

    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_dryMix", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_DryMix>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_dryMix", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_DryMix>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_wetMix1", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix1>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_wetMix1", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix1>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_wetMix2", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix2>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_wetMix2", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix2>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_wetMix3", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix3>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_wetMix3", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix3>);
    // Unlike the echo's delay, this one is a float field, so 12.5 is stored as 12.5 and the shared
    // templates are enough.
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_delay", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Delay>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_delay", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Delay>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_rate", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Rate>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_rate", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Rate>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::get_depth", &GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Depth>);
    RegisterInternalCall("VelkaEngine.AudioChorusFilter::set_depth", &SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Depth>);

    RegisterInternalCall("VelkaEngine.AudioDistortionFilter::get_distortionLevel",
                         &GetFilterFloat<AudioDistortionFilter, &AudioDistortionFilter::m_DistortionLevel>);
    RegisterInternalCall("VelkaEngine.AudioDistortionFilter::set_distortionLevel",
                         &SetFilterFloat<AudioDistortionFilter, &AudioDistortionFilter::m_DistortionLevel>);

    // Only the preset needs functions of its own here. Each float setter below calls Update by
    // itself, so a script that sets all four values causes four updates.
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::get_reverbPreset", &ReverbFilter_GetPreset);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::set_reverbPreset", &ReverbFilter_SetPreset);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::get_dryLevel", &GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DryLevel>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::set_dryLevel", &SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DryLevel>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::get_room", &GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Room>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::set_room", &SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Room>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::get_decayTime",
                         &GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayTime>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::set_decayTime",
                         &SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayTime>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::get_reverbLevel",
                         &GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbLevel>);
    RegisterInternalCall("VelkaEngine.AudioReverbFilter::set_reverbLevel",
                         &SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbLevel>);

    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_minDistance", &Zone_GetMin);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_minDistance", &Zone_SetMin);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_maxDistance", &Zone_GetMax);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_maxDistance", &Zone_SetMax);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_reverbPreset", &Zone_GetPreset);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_reverbPreset", &Zone_SetPreset);
    // Room is an int on the zone but a float on the reverb filter above, so the two properties
    // cannot share a function.
    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_room", &Zone_GetRoom);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_room", &Zone_SetRoom);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_reverb", &Zone_GetReverb);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_reverb", &Zone_SetReverb);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::get_decayTime", &Zone_GetDecayTime);
    RegisterInternalCall("VelkaEngine.AudioReverbZone::set_decayTime", &Zone_SetDecayTime);
}
