/*
 * Serves the script calls of the audio mixer, its snapshots and its groups. A function resolves
 * the object it is called on, converts script strings and arrays, calls the native object and
 * wraps any object that comes back. The object called on must exist or the call raises, while
 * objects passed as arguments are looked up softly and may come out null. TransitionToSnapshots
 * works in two steps, checking all arguments before it builds native lists. The tables at the end
 * tie the functions to their script names.
 */
#include "Runtime/Audio/Module/AudioModuleBindings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioModuleBindings.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the module's others.
namespace audiomixerbindings
{
// Raising skips destructors: objects are resolved before any string is converted.
AudioMixer* MixerOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioMixer>(self); }

// The soft counterpart of GetNativeOrRaise: a null wrapper, an ID with no object behind it and an
// object of another class all give null, and the caller decides what that means. The class test
// must come before the static_cast, which checks nothing itself.
template<class T>
T* OptionalNative(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

MonoObject* AudioMixer_GetOutputGroup(MonoObject* self) { return Scripting::ScriptingWrapperFor(MixerOf(self)->GetOutputGroup()); }
void AudioMixer_SetOutputGroup(MonoObject* self, MonoObject* group)
{
    AudioMixer* mixer = MixerOf(self);
    // A null, destroyed or wrongly typed group reaches the mixer as null, without an exception.
    mixer->SetOutputGroup(OptionalNative<AudioMixerGroup>(group));
}

MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, ICallString subPath)
{
    AudioMixer* mixer = MixerOf(self);
    MonoClass* klass = Scripting::ClassIDToScriptingClass(CLASS_ID(AudioMixerGroup));
    // Without the class table (no scripting manager yet) the class is found by name.
    if (klass == nullptr && GetScriptingEngineImage() != nullptr)
        klass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine.Audio", "AudioMixerGroup");
    if (klass == nullptr)
        return nullptr;
    // A null path searches as an empty one. The converted string is a temporary that lives until
    // the end of this statement, so its pointer is valid during the search but must not be kept.
    const std::vector<AudioMixerGroup*> groups = mixer->FindMatchingGroups(subPath.IsNull() ? "" : subPath.AsUTF8().c_str());
    dynamic_array<PPtr<AudioMixerGroup>> references;
    for (AudioMixerGroup* group : groups)
        references.push_back(PPtr<AudioMixerGroup>(group));
    // The elements are object references, hence the pointer size. No match gives an empty array;
    // null is returned only when the group class cannot be found.
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(references.size()));
    PPtrArrayToScriptingArray(array, references, 0);
    return array;
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, ICallString name)
{
    AudioMixer* mixer = MixerOf(self);
    return Scripting::ScriptingWrapperFor(mixer->FindSnapshot(name.IsNull() ? "" : name.AsUTF8().c_str()));
}

// Every entry is checked before anything changes; nothing on this frame
// needs destroying when one of the checks raises.
void CheckTransitionArguments(const AudioMixer* mixer, MonoArray* snapshots, MonoArray* weights)
{
    // The mixer may be null here, since the caller looks it up softly; the empty name keeps the
    // messages printable.
    const char* mixerName = mixer != nullptr ? mixer->GetName() : "";
    const int count = scripting_array_length_safe(snapshots);
    for (int i = 0; i < count; ++i)
    {
        const AudioMixerSnapshot* snapshot = OptionalNative<AudioMixerSnapshot>(scripting_array_get_object(snapshots, i));
        // The code below uses the snapshot without another test, so it relies on the raise not
        // returning.
        if (snapshot == nullptr)
            Scripting::RaiseArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixerName);
        // With no mixer, any snapshot is refused as foreign. Empty lists get past this loop, and
        // the missing mixer is then raised by MixerOf in the caller.
        if (mixer == nullptr || snapshot->GetAudioMixer() != mixer)
            Scripting::RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'", snapshot->GetName(),
                mixerName);
    }
    if (scripting_array_length_safe(weights) != count)
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
}

// Relies on CheckTransitionArguments having run: weights must hold at least as many elements as
// snapshots, because both are read with the same index.
void TransitionToWeightedSnapshots(AudioMixer& mixer, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    const int count = scripting_array_length_safe(snapshots);
    // A mix of no snapshots would set every parameter to 0.
    if (count == 0)
        return;
    // Heap-backed lists are built only now, after the raising checks are over, so no exception can
    // skip their destructors.
    std::vector<AudioMixerSnapshot*> objects(size_t(count), nullptr);
    std::vector<float> values(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i)
    {
        objects[size_t(i)] = OptionalNative<AudioMixerSnapshot>(scripting_array_get_object(snapshots, i));
        values[size_t(i)] = *reinterpret_cast<const float*>(scripting_array_element_ptr(weights, i, int(sizeof(float))));
        // One such weight would make every blended value NaN.
        if (!std::isfinite(values[size_t(i)]))
        {
            WarningStringObject("Attempt to transition to snapshots with a non-finite weight from script ignored!", mixer.GetInstanceID());
            // One bad weight drops the whole transition. The mixer is called once, after the loop,
            // so nothing has been applied at this point.
            return;
        }
    }
    mixer.TransitionToSnapshots(objects.data(), values.data(), count, timeToReach);
}

void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    // The soft lookup lets bad arguments be reported first, even for a destroyed mixer; MixerOf on
    // the next line raises for the mixer itself. That happens before the callee creates its
    // vectors.
    CheckTransitionArguments(OptionalNative<AudioMixer>(self), snapshots, weights);
    TransitionToWeightedSnapshots(*MixerOf(self), snapshots, weights, timeToReach);
}

bool AudioMixer_SetFloat(MonoObject* self, ICallString name, float value)
{
    AudioMixer* mixer = MixerOf(self);
    // Kept in a local because both the warning and the call below need the text. It is created
    // after MixerOf, which may raise.
    const VelkaStr text = name.IsNull() ? VelkaStr() : name.AsUTF8();
    if (!std::isfinite(value))
    {
        // The text tells NaN from infinity, and both signs of infinity read as infinite. The
        // script gets false, the same answer as when the mixer itself declines.
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, mixer->GetInstanceID(),
                                   "Attempt to set exposed parameter %s to %s value from script ignored!", text.c_str(),
                                   std::isnan(value) ? "NaN" : "infinite");
        return false;
    }
    return mixer->SetFloat(text.c_str(), value);
}
bool AudioMixer_ClearFloat(MonoObject* self, ICallString name)
{
    AudioMixer* mixer = MixerOf(self);
    return mixer->ClearFloat(name.IsNull() ? "" : name.AsUTF8().c_str());
}
// A false answer leaves the caller's value as it was.
bool AudioMixer_GetFloat(MonoObject* self, ICallString name, float* value)
{
    AudioMixer* mixer = MixerOf(self);
    // The mixer writes straight through the caller's pointer; no copy is made in between.
    return mixer->GetFloat(name.IsNull() ? "" : name.AsUTF8().c_str(), value);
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

} // namespace audiomixerbindings

// Each row pairs a script method name with the function that serves it, and the table macro below
// expands the list. A new mixer call needs its row here, or the registrar will not bind it.
#define VELKA_AUDIO_MIXER_ICALLS(X)                                                                                \
    X("VelkaEngine.Audio.AudioMixer::get_outputAudioMixerGroup", audiomixerbindings::AudioMixer_GetOutputGroup)    \
    X("VelkaEngine.Audio.AudioMixer::set_outputAudioMixerGroup", audiomixerbindings::AudioMixer_SetOutputGroup)    \
    X("VelkaEngine.Audio.AudioMixer::FindMatchingGroups", audiomixerbindings::AudioMixer_FindMatchingGroups)       \
    X("VelkaEngine.Audio.AudioMixer::FindSnapshot", audiomixerbindings::AudioMixer_FindSnapshot)                   \
    X("VelkaEngine.Audio.AudioMixer::TransitionToSnapshots", audiomixerbindings::AudioMixer_TransitionToSnapshots) \
    X("VelkaEngine.Audio.AudioMixer::SetFloat", audiomixerbindings::AudioMixer_SetFloat)                           \
    X("VelkaEngine.Audio.AudioMixer::ClearFloat", audiomixerbindings::AudioMixer_ClearFloat)                       \
    X("VelkaEngine.Audio.AudioMixer::GetFloat", audiomixerbindings::AudioMixer_GetFloat)
VELKA_INTERNAL_CALL_TABLE(kAudioMixerInternalCalls, VELKA_AUDIO_MIXER_ICALLS)
#undef VELKA_AUDIO_MIXER_ICALLS

#define VELKA_AUDIO_MIXER_SNAPSHOT_ICALLS(X)                                                                   \
    X("VelkaEngine.Audio.AudioMixerSnapshot::get_audioMixer", audiomixerbindings::AudioMixerSnapshot_GetMixer) \
    X("VelkaEngine.Audio.AudioMixerSnapshot::TransitionTo", audiomixerbindings::AudioMixerSnapshot_TransitionTo)
VELKA_INTERNAL_CALL_TABLE(kAudioMixerSnapshotInternalCalls, VELKA_AUDIO_MIXER_SNAPSHOT_ICALLS)
#undef VELKA_AUDIO_MIXER_SNAPSHOT_ICALLS

#define VELKA_AUDIO_MIXER_GROUP_ICALLS(X) \
    X("VelkaEngine.Audio.AudioMixerGroup::get_audioMixer", audiomixerbindings::AudioMixerGroup_GetMixer)
VELKA_INTERNAL_CALL_TABLE(kAudioMixerGroupInternalCalls, VELKA_AUDIO_MIXER_GROUP_ICALLS)
#undef VELKA_AUDIO_MIXER_GROUP_ICALLS

void RegisterAudioMixerBindings() { RegisterInternalCallTable(kAudioMixerInternalCalls); }
// Snapshots and groups have tables and registrars of their own, so registering the mixer alone
// does not bind their calls.
void RegisterAudioMixerSnapshotBindings() { RegisterInternalCallTable(kAudioMixerSnapshotInternalCalls); }
void RegisterAudioMixerGroupBindings() { RegisterInternalCallTable(kAudioMixerGroupInternalCalls); }
