/*
 * Runs plug-in audio effects as FMOD units. A plug-in definition becomes a registry entry whose
 * description holds the FMOD callbacks; creating an instance hands that description to FMOD, which
 * calls the wrappers here, and they forward to the plug-in with the instance's state. The instance
 * travels in the description's userdata and is read back as plugindata. Entry and instances share
 * the description by reference count, and tracked instances sit in a list on their entry, through
 * which a unit is matched to its instance. Spatializer values reach the mixer thread through a
 * locked pending copy.
 */
#include "Runtime/Audio/AudioEffectHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/Audio/AudioManager.h"

// The description of one definition, shared by its registry entry and its
// instances and freed with the last of them.
struct AudioEffectDescription
{
    // Its parameter pointers lead into layerParameters and texts below, so those must not grow
    // once it is built.
    FMOD_DSP_DESCRIPTION dsp{};
    VelkaAudioEffectDefinition definition{};
    std::vector<VelkaAudioEffectParameterDefinition> parameters;
    std::vector<FMOD_DSP_PARAMETERDESC> layerParameters;
    std::vector<std::string> texts;
    // Starts at 1 for the registry entry; each instance adds one.
    std::atomic<int> references{1};
};

// The host's side of one plug-in effect unit. CreateInstance allocates it and Free deletes it,
// normally from ReleaseWrapper when FMOD releases the unit.
struct AudioEffectInstance
{
    VelkaAudioEffectState state{}; // first: what the plug-in sees
    VelkaAudioEffectPublishedBlock published{};
    AudioEffectRegistryEntry* entry = nullptr;
    AudioEffectInstance* previous = nullptr;
    AudioEffectInstance* next = nullptr;
    AudioEffectDescription* description = nullptr;
    // Stays null until createDSP has returned, so the create callback runs without it.
    FMOD::DSP* dsp = nullptr;
    // The source's latest spatializer block, copied into the plug-in's on the mixer thread.
    std::mutex pendingLock;
    // Guarded by pendingLock; its callback field is never copied to the plug-in.
    VelkaAudioSpatializerData pending{};
    std::atomic<bool> hasPending{false};
};

namespace effecthost
{
AudioEffectPluginSource s_Source;
std::vector<AudioEffectRegistryEntry*> s_Entries;

// A missing manager counts as enabled, so definitions are still refreshed without one.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->m_DisableAudio;
}

std::vector<AudioEffectRegistryEntry*>& Entries()
{
    if (s_Entries.capacity() < 1024)
        s_Entries.reserve(1024); // registration never reallocates
    return s_Entries;
}

// Relaxed order is enough because the entry already holds a reference while an instance is being
// made.
void Acquire(AudioEffectDescription* description) { description->references.fetch_add(1, std::memory_order_relaxed); }
void Drop(AudioEffectDescription* description)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' writes visible before the delete.
    if (description != nullptr && description->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete description;
}

void Identity(float* m)
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// Pushes the instance at the head of its entry's list. Untracked instances stay out of the list,
// so HostInstance cannot find them.
void Link(AudioEffectInstance* instance)
{
    AudioEffectRegistryEntry* entry = instance->entry;
    if (entry == nullptr || !entry->tracksInstances)
        return;
    instance->next = entry->instances;
    if (entry->instances != nullptr)
        entry->instances->previous = instance;
    entry->instances = instance;
}

// An instance that was never linked has no neighbours and is not the head, so only its entry
// pointer is cleared.
void Unlink(AudioEffectInstance* instance)
{
    AudioEffectRegistryEntry* entry = instance->entry;
    if (entry == nullptr)
        return;
    if (instance->previous != nullptr)
        instance->previous->next = instance->next;
    else if (entry->instances == instance)
        entry->instances = instance->next;
    if (instance->next != nullptr)
        instance->next->previous = instance->previous;
    instance->previous = instance->next = nullptr;
    instance->entry = nullptr;
}

// Drop may delete the description, so callers must not touch the instance or its definition
// afterwards.
void Free(AudioEffectInstance* instance)
{
    delete instance->state.spatializerData;
    instance->state.spatializerData = nullptr;
    Unlink(instance);
    Drop(instance->description);
    delete instance;
}

// The published values as the audio manager last wrote them.
void Refresh(AudioEffectInstance& instance)
{
    VelkaAudioEffectPublishedBlock& block = instance.published;
    block.dspTick = gAudioDSPTick.load(std::memory_order_acquire);
    block.flags = gAudioEffectStateFlags.load(std::memory_order_relaxed);
    block.sampleRate = uint32_t(gAudioOutputSampleRate.load(std::memory_order_relaxed));
    block.dspBufferSize = uint32_t(gAudioDSPBufferSize.load(std::memory_order_relaxed));
    VelkaAudioEffectState& state = instance.state;
    // Only the two low bits come from the manager; the others survive. State flags 6 with
    // published flags 1 give (6 & ~3) | 1 = 5.
    state.flags = (state.flags & ~3u) | (block.flags & 3u);
    state.currentDSPTick = block.dspTick;
    state.sampleRate = block.sampleRate;
    state.dspBufferSize = block.dspBufferSize;
}

AudioEffectInstance* InstanceOf(FMOD_DSP_STATE* state)
{
    return state != nullptr ? static_cast<AudioEffectInstance*>(state->plugindata) : nullptr;
}

// Plug-ins return 0 for success; any other code becomes FMOD_ERR_UNSUPPORTED.
FMOD_RESULT Result(int32_t pluginResult) { return pluginResult == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

// Runs inside the createDSP call of CreateInstance. Published values and the spatializer block are
// filled in first, so the plug-in's create function already sees them.
FMOD_RESULT CreateWrapper(FMOD_DSP_STATE* dspState)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    Refresh(*instance);
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    if ((definition.flags & kVelkaAudioEffectFlagSpatializer) != 0)
    {
        auto* data = new VelkaAudioSpatializerData();
        Identity(data->listenerMatrix);
        Identity(data->sourceMatrix);
        instance->state.spatializerData = data;
    }
    const FMOD_RESULT result = definition.create != nullptr ? Result(definition.create(&instance->state)) : FMOD_OK;
    dspState->plugindata = instance;
    return result;
}

FMOD_RESULT ReleaseWrapper(FMOD_DSP_STATE* dspState)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Clears the unit's pointer to the instance that is about to be freed, so a lookup through
    // getUserData finds null.
    if (instance->dsp != nullptr)
        instance->dsp->setUserData(nullptr);
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    // The plug-in is released while its state and definition still exist, and the result is saved
    // because Free deletes the instance.
    const FMOD_RESULT result = definition.release != nullptr ? Result(definition.release(&instance->state)) : FMOD_OK;
    Free(instance);
    return result;
}

FMOD_RESULT ResetWrapper(FMOD_DSP_STATE* dspState)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    // Like create and release, reset is optional: a missing function counts as success.
    return definition.reset != nullptr ? Result(definition.reset(&instance->state)) : FMOD_OK;
}

// The source's latest block into the plug-in's, keeping the plug-in's own callback.
void TakePendingSpatializerData(AudioEffectInstance& instance)
{
    VelkaAudioSpatializerData* data = instance.state.spatializerData;
    // The flag is checked before the lock, so a block with nothing new does not wait on the
    // publishing thread.
    if (data == nullptr || !instance.hasPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(instance.pendingLock);
    // Copied field by field, since a whole-struct copy would overwrite
    // distanceAttenuationCallback.
    std::memcpy(data->listenerMatrix, instance.pending.listenerMatrix, sizeof(data->listenerMatrix));
    std::memcpy(data->sourceMatrix, instance.pending.sourceMatrix, sizeof(data->sourceMatrix));
    data->spatialBlend = instance.pending.spatialBlend;
    data->reverbZoneMix = instance.pending.reverbZoneMix;
    data->spread = instance.pending.spread;
    data->stereoPan = instance.pending.stereoPan;
    // Cleared while still locked; after unlocking, this could wipe the mark of a block published
    // in between.
    instance.hasPending.store(false, std::memory_order_relaxed);
}

FMOD_RESULT ReadWrapper(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    Refresh(*instance);
    TakePendingSpatializerData(*instance);
    VelkaAudioEffectState& state = instance->state;
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    const bool sideChain = state.sideChainBuffer != nullptr && (state.flags & kVelkaAudioEffectStateIsSideChainTarget) != 0;
    // True when this block directly follows the last one. With length 1024 and a previous tick of
    // 4096, tick 5120 is consecutive. Tick 8192 means a gap, so the side-chain buffer is emptied
    // before processing instead of after, and samples left from before the gap do not reach the
    // plug-in.
    const bool clearAfter = state.currentDSPTick - state.previousDSPTick == length;
    // Counts samples over all input channels: 1024 stereo frames are 2048 values. The side-chain
    // buffer must hold at least that many.
    const size_t values = size_t(length) * size_t(inChannels);
    if (sideChain && !clearAfter)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + values, 0.0f);
    FMOD_RESULT result = FMOD_OK;
    if (definition.process != nullptr)
        result = Result(definition.process(&state, in, out, length, inChannels, outChannels));
    else
        std::copy(in, in + values, out);
    if (sideChain && clearAfter)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + values, 0.0f);
    state.previousDSPTick = state.currentDSPTick;
    return result;
}

// The index follows the order of the definition's parameters, as MakeDescription lists them to
// FMOD.
FMOD_RESULT SetParameterWrapper(FMOD_DSP_STATE* dspState, int index, float value)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    return definition.setFloatParameter != nullptr ? Result(definition.setFloatParameter(&instance->state, index, value)) : FMOD_OK;
}

// Without a getter, value and valueText are left untouched and the call still succeeds.
FMOD_RESULT GetParameterWrapper(FMOD_DSP_STATE* dspState, int index, float* value, char* valueText)
{
    AudioEffectInstance* instance = InstanceOf(dspState);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const VelkaAudioEffectDefinition& definition = instance->description->definition;
    return definition.getFloatParameter != nullptr ? Result(definition.getFloatParameter(&instance->state, index, value, valueText))
                                                   : FMOD_OK;
}

// Compares the unit's user data with the listed instances and never dereferences it. User data
// alone proves nothing, since script filters store their own pointer there.
AudioEffectInstance* HostInstance(FMOD::DSP* dsp)
{
    void* user = nullptr;
    if (dsp == nullptr || dsp->getUserData(&user) != FMOD_OK || user == nullptr)
        return nullptr;
    for (AudioEffectRegistryEntry* entry : s_Entries)
        for (AudioEffectInstance* instance = entry->instances; instance != nullptr; instance = instance->next)
            if (instance == user)
                return instance;
    return nullptr;
}
} // namespace effecthost

const char* AudioEffectRegistryEntry::GetName() const { return description != nullptr ? description->definition.name : ""; }
const VelkaAudioEffectDefinition* AudioEffectRegistryEntry::GetDefinition() const
{
    return description != nullptr ? &description->definition : nullptr;
}
bool AudioEffectRegistryEntry::IsSpatializer() const
{
    return description != nullptr && (description->definition.flags & kVelkaAudioEffectFlagSpatializer) != 0;
}
int AudioEffectRegistryEntry::GetInstanceCount() const
{
    int count = 0;
    // Walks the list, so instances of an untracked entry are not counted.
    for (const AudioEffectInstance* instance = instances; instance != nullptr; instance = instance->next)
        ++count;
    return count;
}

namespace AudioEffectHost
{
// Takes effect at the next RefreshDefinitions; existing entries are not touched here.
void SetPluginSource(const AudioEffectPluginSource& source) { effecthost::s_Source = source; }

std::vector<AudioEffectRegistryEntry*>& GetDefinitions() { return effecthost::Entries(); }

// Copies the definition and its parameters, but the function pointers still lead into the plug-in,
// which must stay loaded while instances run. The new entry is not registered here; the caller
// does that.
AudioEffectRegistryEntry* MakeDescription(const VelkaAudioEffectDefinition& definition, bool trackInstances)
{
    auto* description = new AudioEffectDescription();
    description->definition = definition;
    description->definition.name[sizeof(description->definition.name) - 1] = '\0';
    // A null table counts as no parameters, whatever numParameters says.
    const uint32_t count = definition.parameters != nullptr ? definition.numParameters : 0;
    description->parameters.assign(definition.parameters, definition.parameters + count);
    description->definition.parameters = description->parameters.data();
    // Reserved up front because c_str pointers into these strings are stored below; a reallocation
    // could move short strings and leave those pointers dangling.
    description->texts.reserve(count);
    FMOD_DSP_DESCRIPTION& dsp = description->dsp;
    std::memcpy(dsp.name, description->definition.name, sizeof(dsp.name));
    dsp.numparameters = int(count);
    for (const VelkaAudioEffectParameterDefinition& parameter : description->parameters)
    {
        FMOD_DSP_PARAMETERDESC layer{};
        layer.min = parameter.min;
        layer.max = parameter.max;
        layer.defaultval = parameter.defaultValue;
        std::memcpy(layer.name, parameter.name, sizeof(layer.name));
        layer.name[sizeof(layer.name) - 1] = '\0';
        std::memcpy(layer.label, parameter.unit, sizeof(layer.label));
        layer.label[sizeof(layer.label) - 1] = '\0';
        description->texts.emplace_back(parameter.description != nullptr ? parameter.description : "");
        layer.description = description->texts.back().c_str();
        description->layerParameters.push_back(layer);
    }
    // Taken after the loop, because push_back may move the array while it grows.
    dsp.paramdesc = description->layerParameters.data();
    dsp.create = effecthost::CreateWrapper;
    dsp.release = effecthost::ReleaseWrapper;
    dsp.reset = effecthost::ResetWrapper;
    dsp.read = effecthost::ReadWrapper;
    dsp.setparameter = effecthost::SetParameterWrapper;
    dsp.getparameter = effecthost::GetParameterWrapper;
    auto* entry = new AudioEffectRegistryEntry();
    entry->description = description;
    entry->tracksInstances = trackInstances;
    return entry;
}

// Brings the registry in line with the plug-ins: marks what is still offered, adds new names, then
// releases the rest with their tracked units. Entry pointers from before a call may therefore be
// gone after it.
std::vector<AudioEffectRegistryEntry*>& RefreshDefinitions()
{
    std::vector<AudioEffectRegistryEntry*>& entries = effecthost::Entries();
    if (effecthost::AudioDisabled())
    {
        // A separate empty list, so the registered entries survive while audio is off.
        static std::vector<AudioEffectRegistryEntry*> none;
        none.clear();
        return none;
    }
    // Built-in entries come from no plug-in table, so they are kept from the start.
    for (AudioEffectRegistryEntry* entry : entries)
        entry->keep = entry->builtInType != FMOD_DSP_TYPE_UNKNOWN;
    const int plugins = effecthost::s_Source.pluginCount != nullptr ? effecthost::s_Source.pluginCount() : 0;
    for (int plugin = 0; plugin < plugins && effecthost::s_Source.definitions != nullptr; ++plugin)
    {
        VelkaAudioEffectDefinition** table = nullptr;
        const int count = effecthost::s_Source.definitions(plugin, &table);
        for (int i = 0; i < count && table != nullptr; ++i)
        {
            const VelkaAudioEffectDefinition* definition = table[i];
            if (definition == nullptr)
                continue;
            // Matching is by name only: when two plug-ins offer the same name, the first one's
            // entry serves both, and a known entry keeps its old description.
            auto found = std::find_if(entries.begin(), entries.end(), [&](const AudioEffectRegistryEntry* entry) {
                return std::strncmp(entry->GetName(), definition->name, sizeof(definition->name)) == 0;
            });
            if (found != entries.end())
                (*found)->keep = true;
            else
            {
                AudioEffectRegistryEntry* entry = MakeDescription(*definition, true);
                entry->keep = true;
                entries.push_back(entry);
            }
        }
    }
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i]->keep)
        {
            ++i;
            continue;
        }
        ReleaseEntry(entries[i]);
        // The last entry fills the hole and i stays put, so that entry is checked next. Removing A
        // from [A, B, C] gives [C, B]; order is not kept.
        entries[i] = entries.back();
        entries.pop_back();
    }
    return entries;
}

std::vector<AudioEffectRegistryEntry*> GetSpatializerDefinitions()
{
    std::vector<AudioEffectRegistryEntry*> out;
    for (AudioEffectRegistryEntry* entry : RefreshDefinitions())
        if (entry->IsSpatializer())
            out.push_back(entry);
    return out;
}

// Refreshes the registry on each call with a real name. Names are compared over at most 32
// characters, and no match gives null.
AudioEffectRegistryEntry* GetSpatializerDefinition(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (AudioEffectRegistryEntry* entry : GetSpatializerDefinitions())
        if (std::strncmp(entry->GetName(), name, 32) == 0)
            return entry;
    return nullptr;
}

FMOD::DSP* CreateInstance(AudioEffectRegistryEntry& entry, FMOD::System* system, void* effectData, float* sideChainBuffer,
                          VelkaAudioSpatializerData** outSpatializerData)
{
    if (outSpatializerData != nullptr)
        *outSpatializerData = nullptr;
    if (system == nullptr)
        return nullptr;
    // Built-in types become plain FMOD units without an instance, so the lookups by unit below
    // find nothing for them.
    if (entry.builtInType != FMOD_DSP_TYPE_UNKNOWN)
    {
        FMOD::DSP* dsp = nullptr;
        return system->createDSPByType(entry.builtInType, &dsp) == FMOD_OK ? dsp : nullptr;
    }
    auto* instance = new AudioEffectInstance();
    VelkaAudioEffectState& state = instance->state;
    state.structSize = sizeof(VelkaAudioEffectState);
    state.effectData = effectData;
    state.sideChainBuffer = sideChainBuffer;
    state.published = &instance->published;
    state.hostAPIVersion = kVelkaAudioEffectHostAPIVersion;
    if ((entry.description->definition.flags & kVelkaAudioEffectFlagSideChainTarget) != 0)
        state.flags |= kVelkaAudioEffectStateIsSideChainTarget;
    instance->entry = &entry;
    instance->description = entry.description;
    // The reference and the link are taken before createDSP, so Free can undo both if creation
    // fails.
    effecthost::Acquire(entry.description);
    effecthost::Link(instance);
    // The instance reaches CreateWrapper through the shared description, so creations from one
    // entry must run one at a time.
    entry.description->dsp.userdata = instance;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = system->createDSP(&entry.description->dsp, &dsp);
    entry.description->dsp.userdata = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
    {
        effecthost::Free(instance); // the layer made no unit: nothing else holds the state
        return nullptr;
    }
    instance->dsp = dsp;
    // CreateWrapper made this block during createDSP. It is null for other effects and lives until
    // the unit is released.
    if (outSpatializerData != nullptr)
        *outSpatializerData = state.spatializerData;
    return dsp;
}

void ReleaseEntry(AudioEffectRegistryEntry* entry)
{
    if (entry == nullptr)
        return;
    // Takes the head each time, because releasing an instance changes the list.
    while (entry->instances != nullptr)
    {
        AudioEffectInstance* instance = entry->instances;
        if (instance->dsp != nullptr)
            instance->dsp->release(); // its release wrapper unlinks and frees it
        else
            effecthost::Free(instance);
    }
    effecthost::Drop(entry->description);
    delete entry;
}

// Unlike RefreshDefinitions, this drops built-in entries too.
void ReleaseAllDefinitions()
{
    for (AudioEffectRegistryEntry* entry : effecthost::s_Entries)
        ReleaseEntry(entry);
    effecthost::s_Entries.clear();
}

// A second publish before the mixer's next block replaces the first, so only the latest values are
// used. Units that are not tracked spatializers are ignored.
void PublishSpatializerData(FMOD::DSP* dsp, const VelkaAudioSpatializerData& data)
{
    AudioEffectInstance* instance = effecthost::HostInstance(dsp);
    if (instance == nullptr || instance->state.spatializerData == nullptr)
        return;
    std::lock_guard<std::mutex> lock(instance->pendingLock);
    instance->pending = data;
    instance->hasPending.store(true, std::memory_order_release);
}

// True only when the plug-in's callback returned 0; without a callback, out is left untouched.
bool CallDistanceAttenuation(FMOD::DSP* dsp, float distance, float attenuationIn, float* out)
{
    AudioEffectInstance* instance = effecthost::HostInstance(dsp);
    VelkaAudioSpatializerData* data = instance != nullptr ? instance->state.spatializerData : nullptr;
    if (data == nullptr || data->distanceAttenuationCallback == nullptr || out == nullptr)
        return false;
    return data->distanceAttenuationCallback(&instance->state, distance, attenuationIn, out) == 0;
}

// The result points into the instance, so it must not be used after the unit is released.
VelkaAudioEffectState* GetEffectState(FMOD::DSP* dsp)
{
    AudioEffectInstance* instance = effecthost::HostInstance(dsp);
    return instance != nullptr ? &instance->state : nullptr;
}
} // namespace AudioEffectHost
