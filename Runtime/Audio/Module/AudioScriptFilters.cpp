/*
 * Runs a script's audio callback as a DSP filter. Each filter is kept in a map under its
 * component's instance ID and owns an OwnerState, which the mixer hands back to Invoke. Invoke
 * copies the block into one shared managed array, calls the script and copies the result back. The
 * enabled flag takes another path: RefreshScriptFilterStates turns it into the DSP's bypass.
 * Filters must be made through CreateScriptFilterFor, since it also fetches the domain without
 * which Invoke refuses to run.
 */
#include "Runtime/Audio/Module/AudioScriptFilters.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace scriptfilters
{
// The filters by their component's instance ID (an entry whose component
// went is dropped at the next lookup).
std::map<int, AudioCustomFilter*> s_Filters;
// The one managed array all filters share (the read callbacks take turns
// on the filter lock), its GC handle and length; made on the first block
// and again only when the block size changes.
uint32_t s_ArrayHandle = 0;
// Counts floats over all channels, not frames. It is 0 whenever there is no array.
unsigned int s_ArrayLength = 0;
MonoDomain* s_Domain = nullptr;

// The opaque owner pointer given to AudioCustomFilter. It is allocated with the filter and deleted
// beside it in each of the three places that delete a filter. The ID is stored so that an
// exception can be reported without asking the component.
struct OwnerState
{
    MonoBehaviour* behaviour;
    int instanceID;
};

// Answers only whether there is an owner. A disabled component is silenced through the DSP bypass
// instead, so the mixer thread need not read the component's state here.
bool IsEnabled(void* owner) { return static_cast<OwnerState*>(owner) != nullptr; }

MonoArray* SharedArray(unsigned int count)
{
    // Reuse needs both the same length and a handle that still resolves. A block going from 2048
    // to 1024 floats frees the old handle and makes a new array.
    if (s_ArrayHandle != 0 && s_ArrayLength == count)
        if (MonoObject* array = scripting_gchandle_get_target(s_ArrayHandle))
            return reinterpret_cast<MonoArray*>(array);
    if (s_ArrayHandle != 0)
        scripting_gchandle_free(s_ArrayHandle);
    MonoArray* array = scripting_array_new(monoapi::mono_get_single_class(), int(sizeof(float)), int(count));
    // The handle keeps the array alive between blocks, when no managed code refers to it. If the
    // allocation failed, handle and length both become 0 and the next block tries again.
    s_ArrayHandle = array != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(array)) : 0;
    s_ArrayLength = array != nullptr ? count : 0;
    return array;
}

bool Invoke(void* owner, float* data, unsigned int count, int channels)
{
    auto* state = static_cast<OwnerState*>(owner);
    if (state == nullptr || s_Domain == nullptr)
        return false;
    // The mixer calls from its own thread, and Mono requires a thread to be attached to a domain
    // before it touches managed objects.
    if (!Thread::CurrentThreadIsMainThread())
        scripting_thread_attach(s_Domain);
    MonoBehaviour& behaviour = *state->behaviour;
    MonoObject* instance = behaviour.GetInstance();
    const ScriptingMethodMono method = behaviour.GetMethod(kAudioFilterRead);
    if (instance == nullptr || method.IsNull())
        return false;
    MonoArray* array = SharedArray(count);
    if (array == nullptr)
        return false;
    float* managed = reinterpret_cast<float*>(scripting_array_element_ptr(array, 0, int(sizeof(float))));
    // The script edits the managed copy, so data stays untouched until the call has succeeded.
    std::copy(data, data + count, managed);
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = state->instanceID;
    invocation.AddArray(array);
    invocation.AddInt(channels);
    MonoObject* thrown = nullptr;
    invocation.Invoke(&thrown);
    // Returning before the copy back drops whatever the script wrote before it threw.
    if (thrown != nullptr)
        return false;
    std::copy(managed, managed + count, data);
    return true;
}

const ScriptFilterBridge kBridge = {&IsEnabled, &Invoke};

// Finds or makes the filter of a component. Anything but a MonoBehaviour, or one whose script
// lacks the read method, answers null.
AudioCustomFilter* Lookup(Velka::Component& component)
{
    if (component.GetClassID() != CLASS_ID(MonoBehaviour))
        return nullptr;
    auto& behaviour = static_cast<MonoBehaviour&>(component);
    for (auto it = s_Filters.begin(); it != s_Filters.end();)
    {
        // The sweep covers the whole map, not just the requested entry. An ID that no longer
        // resolves means the component is gone, so its owner and filter are freed; erase returns
        // the next iterator, which keeps the loop valid.
        if (Object::IDToPointer(it->first) == nullptr)
        {
            delete static_cast<OwnerState*>(it->second->GetOwner());
            delete it->second;
            it = s_Filters.erase(it);
        }
        else
            ++it;
    }
    auto found = s_Filters.find(behaviour.GetInstanceID());
    if (found != s_Filters.end())
        return found->second;
    if (behaviour.GetMethod(kAudioFilterRead).IsNull())
        return nullptr;
    return CreateScriptFilterFor(&behaviour);
}
} // namespace scriptfilters

void InstallScriptFilterBridge()
{
    SetScriptFilterBridge(&scriptfilters::kBridge);
    SetScriptFilterLookup(&scriptfilters::Lookup);
}

void RemoveScriptFilterBridge()
{
    // The bridge and lookup are withdrawn before the filters are deleted, so no new filter can be
    // requested through them meanwhile.
    SetScriptFilterBridge(nullptr);
    SetScriptFilterLookup(nullptr);
    for (auto& [id, filter] : scriptfilters::s_Filters)
    {
        delete static_cast<scriptfilters::OwnerState*>(filter->GetOwner());
        delete filter;
    }
    scriptfilters::s_Filters.clear();
    if (scriptfilters::s_ArrayHandle != 0)
        scripting_gchandle_free(scriptfilters::s_ArrayHandle);
    scriptfilters::s_ArrayHandle = 0;
    scriptfilters::s_ArrayLength = 0;
    scriptfilters::s_Domain = nullptr;
}

void RefreshScriptFilterStates()
{
    // The ID must still resolve to the very same pointer before GetEnabled is called, because a
    // destroyed component stays in the map until the next lookup.
    for (auto& [id, filter] : scriptfilters::s_Filters)
        if (FMOD::DSP* dsp = filter->GetDSP())
            if (Behaviour* behaviour = filter->GetBehaviour(); behaviour != nullptr && Object::IDToPointer(id) == behaviour)
                dsp->setBypass(!behaviour->GetEnabled());
}

AudioCustomFilter* CreateScriptFilterFor(MonoBehaviour* behaviour)
{
    if (behaviour == nullptr)
        return nullptr;
    // A second request for the same component returns the existing filter, so a component never
    // has two entries.
    auto found = scriptfilters::s_Filters.find(behaviour->GetInstanceID());
    if (found != scriptfilters::s_Filters.end())
        return found->second;
    if (scriptfilters::s_Domain == nullptr)
        scriptfilters::s_Domain = scripting_domain_get(); // a script component means a running domain
    auto* owner = new scriptfilters::OwnerState{behaviour, behaviour->GetInstanceID()};
    auto* filter = new AudioCustomFilter(owner, behaviour);
    scriptfilters::s_Filters[behaviour->GetInstanceID()] = filter;
    // Sets the bypass at once, so a component that is disabled from the start does not wait for
    // the next refresh.
    if (FMOD::DSP* dsp = filter->GetOrCreateDSP())
        dsp->setBypass(!behaviour->GetEnabled());
    return filter;
}

void DestroyScriptFilterOf(AudioCustomFilter* filter)
{
    if (filter == nullptr)
        return;
    // The map is keyed by component, so the filter has to be searched for by value. The entry is
    // erased before the delete, leaving no dangling pointer for a later refresh or lookup.
    for (auto it = scriptfilters::s_Filters.begin(); it != scriptfilters::s_Filters.end(); ++it)
        if (it->second == filter)
        {
            scriptfilters::s_Filters.erase(it);
            break;
        }
    delete static_cast<scriptfilters::OwnerState*>(filter->GetOwner());
    delete filter;
}
