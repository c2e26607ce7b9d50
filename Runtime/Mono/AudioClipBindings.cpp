#include "Runtime/Mono/AudioClipBindings.h"

#include <cstring>
#include <map>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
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

// VelkaEngine.AudioClip.Create
void AudioClip_Internal_Create(MonoObject* self)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, clip);
}
bool AudioClip_Init_Internal(MonoObject* self, ICallString name, int lengthSamples, int channels, int frequency, bool stream)
{
    return ClipOf(self)->CreateUserSound(name.AsUTF8().c_str(), lengthSamples, channels, frequency, stream);
}

// The managed arrays handed to PCM readers, one per piece length (pieces are
// at most 4096 floats, so there are few), kept alive between reads.
std::map<unsigned, uint32_t> gPCMArrays;

MonoArray* PCMArray(unsigned count)
{
    auto found = gPCMArrays.find(count);
    if (found != gPCMArrays.end())
        if (MonoObject* array = scripting_gchandle_get_target(found->second))
            return reinterpret_cast<MonoArray*>(array);
    MonoArray* array = scripting_array_new(monoapi::mono_get_single_class(), int(sizeof(float)), int(count));
    if (array != nullptr)
        gPCMArrays[count] = scripting_gchandle_new(reinterpret_cast<MonoObject*>(array));
    return array;
}

ScriptingMethodMono ClipMethod(MonoObject* wrapper, const char* name)
{
    return wrapper != nullptr ? scripting_method_from_class(scripting_object_get_class(wrapper), name, 1) : ScriptingMethodMono();
}

// The clip's managed reader fills count floats; false when it threw (logged against the clip).
bool ReadPCM(AudioClip& clip, float* data, unsigned count)
{
    MonoObject* wrapper = clip.GetCachedScriptingObject();
    ScriptingMethodMono method = ClipMethod(wrapper, "InvokePCMReaderCallback_Internal");
    MonoArray* array = !method.IsNull() ? PCMArray(count) : nullptr;
    if (array == nullptr)
        return false;
    float* values = reinterpret_cast<float*>(scripting_array_element_ptr(array, 0, int(sizeof(float))));
    std::memset(values, 0, size_t(count) * sizeof(float));
    void* arguments[] = {array};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, wrapper, arguments, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, clip.GetInstanceID(), VelkaStr());
        return false;
    }
    std::memcpy(data, values, size_t(count) * sizeof(float));
    return true;
}

void SetPCMPosition(AudioClip& clip, int position)
{
    MonoObject* wrapper = clip.GetCachedScriptingObject();
    ScriptingMethodMono method = ClipMethod(wrapper, "InvokePCMSetPositionCallback_Internal");
    if (method.IsNull())
        return;
    void* arguments[] = {&position};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, wrapper, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, clip.GetInstanceID(), VelkaStr());
}
} // namespace audioclipbindings

#define VELKA_AUDIO_CLIP_BINDINGS_LIST(X)                                                     \
    X("VelkaEngine.AudioClip::get_length", audioclipbindings::AudioClip_GetLength)            \
    X("VelkaEngine.AudioClip::get_samples", audioclipbindings::AudioClip_GetSamples)          \
    X("VelkaEngine.AudioClip::get_channels", audioclipbindings::AudioClip_GetChannels)        \
    X("VelkaEngine.AudioClip::get_frequency", audioclipbindings::AudioClip_GetFrequency)      \
    X("VelkaEngine.AudioClip::get_loadState", audioclipbindings::AudioClip_GetLoadState)      \
    X("VelkaEngine.AudioClip::LoadAudioData", audioclipbindings::AudioClip_LoadAudioData)     \
    X("VelkaEngine.AudioClip::UnloadAudioData", audioclipbindings::AudioClip_UnloadAudioData) \
    X("VelkaEngine.AudioClip::GetData", audioclipbindings::AudioClip_GetData)                 \
    X("VelkaEngine.AudioClip::SetData", audioclipbindings::AudioClip_SetData)                 \
    X("VelkaEngine.AudioClip::Internal_Create", audioclipbindings::AudioClip_Internal_Create) \
    X("VelkaEngine.AudioClip::Init_Internal", audioclipbindings::AudioClip_Init_Internal)
VELKA_INTERNAL_CALL_TABLE(kAudioClipBindings, VELKA_AUDIO_CLIP_BINDINGS_LIST)
#undef VELKA_AUDIO_CLIP_BINDINGS_LIST

void InstallAudioClipScriptCallbacks()
{
    AudioClip::ScriptCallbacks callbacks;
    callbacks.read = &audioclipbindings::ReadPCM;
    callbacks.setPosition = &audioclipbindings::SetPCMPosition;
    AudioClip::SetScriptCallbacks(callbacks);
}

void UninstallAudioClipScriptCallbacks() { AudioClip::SetScriptCallbacks({}); }
