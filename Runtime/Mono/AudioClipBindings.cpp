/*
 * Connects native audio clips to the sample callbacks of their managed wrappers. Installing hands
 * two functions to AudioClip: one has the script fill a managed float array and copies it to the
 * native buffer, the other passes on a new position. Both find the method on the clip's cached
 * wrapper and log a script exception against the clip instead of letting it travel further. The
 * arrays are shared by all clips and kept by length in a map.
 */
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
// The managed arrays handed to PCM readers, one per piece length (pieces are
// at most 4096 floats, so there are few), kept alive between reads.
std::map<unsigned, uint32_t> gPCMArrays;

MonoArray* PCMArray(unsigned count)
{
    // A hit needs both an entry and a live target. A first read of 1024 floats allocates and
    // stores an array under 1024; later reads of that length, from any clip, reuse it.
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
    // The 1 is the parameter count, so an overload with another count is not taken. Without a
    // wrapper the method is null, which both callers test.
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
    // The array still holds the samples of an earlier read. Clearing it means a reader that writes
    // only 100 of 1024 floats leaves 924 zeros, not old sound.
    std::memset(values, 0, size_t(count) * sizeof(float));
    // An array is a reference type, so the invoke call takes the object pointer itself.
    void* arguments[] = {array};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, wrapper, arguments, &exception);
    // Returning here leaves the caller's buffer untouched, because the copy comes only after a
    // clean call.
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
    // An int is a value type, so its address is passed, unlike the array in ReadPCM.
    void* arguments[] = {&position};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, wrapper, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, clip.GetInstanceID(), VelkaStr());
}
} // namespace audioclipbindings

void InstallAudioClipScriptCallbacks()
{
    AudioClip::ScriptCallbacks callbacks;
    callbacks.read = &audioclipbindings::ReadPCM;
    callbacks.setPosition = &audioclipbindings::SetPCMPosition;
    AudioClip::SetScriptCallbacks(callbacks);
}

// Replaces the callbacks with a default set, so AudioClip no longer holds the two functions above.
void UninstallAudioClipScriptCallbacks() { AudioClip::SetScriptCallbacks({}); }
