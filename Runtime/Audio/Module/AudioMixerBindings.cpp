#include "Runtime/Audio/Module/AudioMixerBindings.h"

#include <algorithm>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the module's others.
namespace audiomixerbindings
{
// Raising skips destructors: objects are resolved before any string is converted.
AudioMixer* MixerOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioMixer>(self); }

template<class T>
T* OptionalNative(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper))) : nullptr;
}

MonoObject* AudioMixer_GetOutputGroup(MonoObject* self) { return Scripting::ScriptingWrapperFor(MixerOf(self)->GetOutputGroup()); }
void AudioMixer_SetOutputGroup(MonoObject* self, MonoObject* group)
{
    AudioMixer* mixer = MixerOf(self);
    mixer->SetOutputGroup(OptionalNative<AudioMixerGroup>(group));
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, ICallString name)
{
    AudioMixer* mixer = MixerOf(self);
    return Scripting::ScriptingWrapperFor(mixer->FindSnapshot(name.AsUTF8().c_str()));
}

MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, ICallString subPath)
{
    AudioMixer* mixer = MixerOf(self);
    const std::vector<AudioMixerGroup*> groups = mixer->FindMatchingGroups(subPath.AsUTF8().c_str());
    MonoArray* array =
        scripting_array_new(Scripting::ClassIDToScriptingClass(CLASS_ID(AudioMixerGroup)), int(sizeof(MonoObject*)), int(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperFor(groups[i]));
    return array;
}

void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    AudioMixer* mixer = MixerOf(self);
    const int count = std::min(scripting_array_length_safe(snapshots), scripting_array_length_safe(weights));
    std::vector<AudioMixerSnapshot*> objects(size_t(std::max(count, 0)));
    std::vector<float> values(objects.size());
    for (int i = 0; i < count; ++i)
    {
        objects[size_t(i)] = OptionalNative<AudioMixerSnapshot>(scripting_array_get_object(snapshots, i));
        values[size_t(i)] = *reinterpret_cast<float*>(scripting_array_element_ptr(weights, i, int(sizeof(float))));
    }
    mixer->TransitionToSnapshots(objects.data(), values.data(), count, timeToReach);
}

bool AudioMixer_SetFloat(MonoObject* self, ICallString name, float value)
{
    AudioMixer* mixer = MixerOf(self);
    return mixer->SetFloat(name.AsUTF8().c_str(), value);
}
bool AudioMixer_ClearFloat(MonoObject* self, ICallString name)
{
    AudioMixer* mixer = MixerOf(self);
    return mixer->ClearFloat(name.AsUTF8().c_str());
}
bool AudioMixer_GetFloat(MonoObject* self, ICallString name, float* value)
{
    AudioMixer* mixer = MixerOf(self);
    *value = 0.0f;
    return mixer->GetFloat(name.AsUTF8().c_str(), value);
}

MonoObject* AudioMixerSnapshot_GetMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Scripting::GetNativeOrRaise<AudioMixerSnapshot>(self)->GetAudioMixer());
}
void AudioMixerSnapshot_TransitionTo(MonoObject* self, float timeToReach)
{
    Scripting::GetNativeOrRaise<AudioMixerSnapshot>(self)->TransitionTo(timeToReach);
}
MonoObject* AudioMixerGroup_GetMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Scripting::GetNativeOrRaise<AudioMixerGroup>(self)->GetAudioMixer());
}

MonoObject* AudioSource_GetOutputGroup(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Scripting::GetNativeOrRaise<AudioSource>(self)->GetOutputAudioMixerGroup());
}
void AudioSource_SetOutputGroup(MonoObject* self, MonoObject* group)
{
    AudioSource* source = Scripting::GetNativeOrRaise<AudioSource>(self);
    source->SetOutputAudioMixerGroup(OptionalNative<AudioMixerGroup>(group));
}

// ---- Microphone ----

int DeviceID(AudioManager& manager, ICallString name) { return manager.GetMicrophoneDeviceIDFromName(name.AsUTF8()); }

MonoArray* Microphone_GetDevices()
{
    std::vector<VelkaStr> names;
    if (AudioManager* manager = GetAudioManagerPtr())
        names = manager->GetRecordDevices();
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    MonoClass* stringClass = classes != nullptr && classes->String != nullptr ? classes->String : monoapi::mono_get_string_class();
    MonoArray* array = scripting_array_new(stringClass, int(sizeof(MonoString*)), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_from_engine_string(names[i])));
    return array;
}

MonoObject* Microphone_Start(ICallString name, bool loop, int lengthSeconds, int frequency)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const int clip = manager->StartRecord(DeviceID(*manager, name), loop, lengthSeconds, frequency);
    return clip != 0 ? Scripting::ScriptingWrapperForInstanceID(clip) : nullptr;
}
void Microphone_End(ICallString name)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->EndRecord(DeviceID(*manager, name));
}
bool Microphone_IsRecording(ICallString name)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsRecording(DeviceID(*manager, name));
}
int Microphone_GetPosition(ICallString name)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? int(manager->GetRecordPosition(DeviceID(*manager, name))) : 0;
}
void Microphone_GetDeviceCaps(ICallString name, int* minFrequency, int* maxFrequency)
{
    *minFrequency = 0;
    *maxFrequency = 0;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetRecordDeviceCaps(DeviceID(*manager, name), minFrequency, maxFrequency);
}
} // namespace audiomixerbindings

void RegisterAudioMixerInternalCalls()
{
    using namespace audiomixerbindings;
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::get_outputAudioMixerGroup", &AudioMixer_GetOutputGroup);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::set_outputAudioMixerGroup", &AudioMixer_SetOutputGroup);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::FindSnapshot", &AudioMixer_FindSnapshot);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::FindMatchingGroups", &AudioMixer_FindMatchingGroups);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::Internal_TransitionToSnapshots", &AudioMixer_TransitionToSnapshots);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::SetFloat", &AudioMixer_SetFloat);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::ClearFloat", &AudioMixer_ClearFloat);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixer::GetFloat", &AudioMixer_GetFloat);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixerSnapshot::get_audioMixer", &AudioMixerSnapshot_GetMixer);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixerSnapshot::TransitionTo", &AudioMixerSnapshot_TransitionTo);
    RegisterInternalCall("VelkaEngine.Audio.AudioMixerGroup::get_audioMixer", &AudioMixerGroup_GetMixer);
    RegisterInternalCall("VelkaEngine.AudioSource::get_outputAudioMixerGroup", &AudioSource_GetOutputGroup);
    RegisterInternalCall("VelkaEngine.AudioSource::set_outputAudioMixerGroup", &AudioSource_SetOutputGroup);
    RegisterInternalCall("VelkaEngine.Microphone::get_devices", &Microphone_GetDevices);
    RegisterInternalCall("VelkaEngine.Microphone::Start", &Microphone_Start);
    RegisterInternalCall("VelkaEngine.Microphone::End", &Microphone_End);
    RegisterInternalCall("VelkaEngine.Microphone::IsRecording", &Microphone_IsRecording);
    RegisterInternalCall("VelkaEngine.Microphone::GetPosition", &Microphone_GetPosition);
    RegisterInternalCall("VelkaEngine.Microphone::GetDeviceCaps", &Microphone_GetDeviceCaps);
}
