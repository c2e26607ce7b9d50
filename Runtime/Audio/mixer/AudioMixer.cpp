/*
 * Loads a mixer's stored description, turns it into a constant, and drives a runtime made from
 * that constant when an operation first needs it. Parameter, snapshot, routing and update calls go
 * through EnsureInitialized, which builds the runtime or reports failure. The constant must
 * outlive the runtime, so each path that frees or replaces it releases the runtime first. The
 * audio manager reaches a mixer through its registry node, whose callback leads to Update. Routing
 * follows output groups from mixer to mixer, and because stored references can form loops, those
 * walks are bounded by the number of listed mixers.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AudioMixer)
IMPLEMENT_REGISTER_CLASS(AudioMixerSnapshot)
IMPLEMENT_REGISTER_CLASS(AudioMixerGroup)

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the layout of the stored data, so fields can't be reordered
    // without breaking existing files.
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    // The description travels in its stored form: filled from m_Constant before the transfer when
    // writing, turned back into a constant after it when reading.
    StoredAudioMixerConstant stored;
    if (transfer.IsWriting())
    {
        if (m_Constant == nullptr)
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Unable to generate valid runtime data for serialization of AudioMixer: %s.",
                          GetName());
            ErrorStringObject(message, GetInstanceID());
        }
        stored = StoreAudioMixerConstant(m_Constant);
    }
    transfer.Transfer(stored, "m_MixerConstant");
    transfer.Align();
    if (transfer.IsReading())
    {
        // The runtime was created from the old constant and has to go before it. Nothing is
        // rebuilt here; the next EnsureInitialized makes a runtime from the new constant.
        ReleaseRuntime();
        ReleaseAudioMixerConstant(m_Constant, m_Allocator);
        const char* reason = nullptr;
        m_Constant = BuildAudioMixerConstant(stored, m_Allocator, &reason);
        if (m_Constant == nullptr)
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Unable to generate valid runtime data for serialization of AudioMixer: %s.",
                          GetName());
            ErrorStringObject(message, GetInstanceID());
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

namespace
{
void UpdateMixer(void* owner)
{
    // Without a time manager the mixer is still updated, with a step of zero.
    float delta = 0.0f;
    if (const TimeManager* time = GetTimeManagerPtr())
        delta = time->GetDeltaTime();
    // The node carries the owner untyped, so this cast relies on the constructor having stored an
    // AudioMixer there.
    static_cast<AudioMixer*>(owner)->Update(delta);
}
const AudioRegistryNode::Callbacks kMixerCallbacks = {&UpdateMixer, nullptr, nullptr, nullptr, nullptr};

// Objects made by code (not loaded) get identifiers of their own.
constexpr int kAwakeCreatedFromCode = 4;
} // namespace

// ---- snapshots and groups ----

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The mode is tested as a bit mask. Loaded objects skip this and keep the ID that Transfer
    // read; a new one would break whatever refers to the snapshot by ID.
    if ((int(mode) & kAwakeCreatedFromCode) != 0)
        m_SnapshotID.Init();
}
AudioMixer* AudioMixerSnapshot::GetAudioMixer() const { return PPtr<AudioMixer>(m_AudioMixer); }
// The mixer is held as an instance ID, with 0 for none, and looked up again on each GetAudioMixer
// call, so no pointer is kept here.
void AudioMixerSnapshot::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer != nullptr ? mixer->GetInstanceID() : 0; }
void AudioMixerSnapshot::TransitionTo(float timeToReach)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(this, timeToReach);
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int(mode) & kAwakeCreatedFromCode) != 0)
        m_GroupID.Init();
}
AudioMixer* AudioMixerGroup::GetAudioMixer() const { return PPtr<AudioMixer>(m_AudioMixer); }
void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer != nullptr ? mixer->GetInstanceID() : 0; }

// ---- the mixer ----

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The registry sees just this node: owner leads back to the mixer and callbacks tells the
    // manager what to call on it.
    m_Node.owner = this;
    m_Node.callbacks = &kMixerCallbacks;
}

AudioMixer::~AudioMixer()
{
    ReleaseRuntime();
    ReleaseAudioMixerConstant(m_Constant, m_Allocator);
}

bool AudioMixer::AudioDisabled()
{
    // Sound counts as disabled both when there is no manager and when the manager has no FMOD
    // system. Most operations then return quietly, without the "not initialized" error.
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->GetFMODSystem() == nullptr;
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Listing the node is enough for updates to arrive. The runtime is not built here but on first
    // use.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioMixer(m_Node);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start reference that no longer resolves falls back to the first snapshot. With no
    // snapshots it stays null, which GetSnapshotIndex maps to index 0.
    if (static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::MainThreadCleanup()
{
    // The runtime and constant are released while the node is still listed; then the node is
    // unlinked, so the registry keeps no pointer into an object about to go away.
    Cleanup();
    m_Node.Unlink();
    Super::MainThreadCleanup();
}

bool AudioMixer::SetConstant(const StoredAudioMixerConstant& stored)
{
    ReleaseRuntime();
    ReleaseAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = BuildAudioMixerConstant(stored, m_Allocator, nullptr);
    return m_Constant != nullptr;
}

void AudioMixer::LogNotInitialized() const { ErrorStringObject("Mixer is not initialized", GetInstanceID()); }

// Returns true only when m_Runtime exists. That also guarantees m_Constant, since the constant is
// never freed while a runtime lives, so callers dereference both without further checks. A failed
// attempt leaves m_Runtime null and the next call tries again.
bool AudioMixer::EnsureInitialized()
{
    if (AudioDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
        return false; // the player generates no constant from authoring data
    // The runtime starts in the start snapshot. m_EnableSuspend is handed over at creation, and
    // GetSuspendPowerThreshold reads it again on each update.
    m_Runtime = AudioMixerRuntime::Create(*m_Constant, GetAudioManager().GetFMODSystem(), GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // Listed, so the manager releases the runtime with the sound system.
    if (!m_Node.IsListed())
        GetAudioManager().AddAudioMixer(m_Node);
    // m_Runtime must already be set here, because ApplyMuteSolo writes to it. Any nested
    // EnsureInitialized call on this mixer now returns early instead of building a second runtime.
    ApplyMuteSolo();
    m_Runtime->UpdateBypass();
    return true;
}

// One solo anywhere switches the whole mixer to solo rules, and mute flags are then ignored. A
// group counts as flagged if it or any ancestor carries the flag in force. Example: root 0, child
// 1 with solo, and 2 under 1: groups 1 and 2 are unmuted and 0 is muted. With no solo and mute on
// 1, groups 1 and 2 are muted and 0 is not.
void AudioMixer::ApplyMuteSolo()
{
    const AudioMixerConstant& c = *m_Constant;
    const GroupConstant* groups = c.groups.Get();
    bool anySolo = false;
    for (uint32_t g = 0; g < c.groupCount; ++g)
        anySolo = anySolo || groups[g].solo;
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // Parents precede children in a loaded constant, so the walk up ends at the root.
        bool flagged = false;
        for (int32_t at = int32_t(g); at >= 0 && !flagged; at = groups[at].parentConstantIndex)
            flagged = anySolo ? groups[at].solo : groups[at].mute;
        m_Runtime->SetGroupMuted(g, anySolo ? !flagged : flagged);
    }
    if (!AudioDisabled())
        GetAudioManager().ReapplyOutputGroups();
}

// Index 0 is also the fallback. A null snapshot or missing constant gives it silently, an unknown
// name gives it after an error, so TransitionToSnapshot still moves to the first snapshot in those
// cases.
int AudioMixer::GetSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr || snapshot == nullptr)
        return 0;
    const int index = AudioMixerRuntime::FindSnapshotIndex(*m_Constant, snapshot->GetName());
    if (index >= 0)
        return index;
    char message[512];
    std::snprintf(message, sizeof(message), "Snapshot name does not exist: %s", snapshot->GetName());
    ErrorStringObject(message, GetInstanceID());
    return 0;
}

int AudioMixer::GetStartSnapshotIndex() { return GetSnapshotIndex(m_StartSnapshot); }

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    // Compares full names in list order and skips references that resolve to nothing; with
    // duplicate names the first one wins.
    for (const PPtr<AudioMixerSnapshot>& reference : m_Snapshots)
        if (AudioMixerSnapshot* snapshot = reference)
            if (std::string(snapshot->GetName()) == name)
                return snapshot;
    return nullptr;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    // False has three sources: sound disabled (silent), no runtime (error) and an unknown name
    // (warning). ClearFloat follows the same pattern.
    if (AudioDisabled())
        return false;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return false;
    }
    const int index = AudioMixerRuntime::FindExposedParameterIndex(*m_Constant, name);
    if (index < 0)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Exposed name does not exist: %s", name);
        WarningStringObject(message, GetInstanceID());
        return false;
    }
    m_Runtime->SetExposedParameter(index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (AudioDisabled())
        return false;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return false;
    }
    const int index = AudioMixerRuntime::FindExposedParameterIndex(*m_Constant, name);
    if (index < 0)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Exposed name does not exist: %s", name);
        WarningStringObject(message, GetInstanceID());
        return false;
    }
    m_Runtime->ClearExposedParameter(index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (AudioDisabled() || value == nullptr)
        return false;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return false;
    }
    const int index = AudioMixerRuntime::FindExposedParameterIndex(*m_Constant, name);
    if (index < 0)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Exposed name does not exist: %s", name);
        WarningStringObject(message, GetInstanceID());
        return false;
    }
    // The override when set, else the value the last update computed.
    const float current = m_Runtime->GetExposedParameterValue(index);
    // Negative infinity marks a parameter with no value to report; the caller's variable is then
    // left untouched.
    if (current == -INFINITY)
        return false;
    *value = current;
    return true;
}

void AudioMixer::ClearAllFloats()
{
    // With no runtime there are no overrides to drop, so none is built just for this.
    if (m_Runtime != nullptr)
        m_Runtime->ClearExposedParameters();
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach)
{
    if (AudioDisabled())
        return;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return;
    }
    m_Runtime->TransitionToSnapshot(uint32_t(GetSnapshotIndex(snapshot)), timeToReach);
}

void AudioMixer::SetCurrentSnapshot(AudioMixerSnapshot* snapshot) { TransitionToSnapshot(snapshot, 0.0f); }

void AudioMixer::TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, int count, float timeToReach)
{
    if (AudioDisabled())
        return;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return;
    }
    // All names are resolved before the runtime is touched. One unknown name abandons the whole
    // transition, unlike the single-snapshot call, which falls back to index 0. The indices keep
    // the caller's order, so indices[i] pairs with weights[i].
    std::vector<uint32_t> indices;
    for (int i = 0; i < count; ++i)
    {
        const char* name = snapshots[i] != nullptr ? snapshots[i]->GetName() : "";
        const int index = AudioMixerRuntime::FindSnapshotIndex(*m_Constant, name);
        if (index < 0)
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Snapshot name does not exist: %s", name);
            ErrorStringObject(message, GetInstanceID());
            return;
        }
        indices.push_back(uint32_t(index));
    }
    m_Runtime->TransitionToWeightedSnapshots(indices.data(), weights, uint32_t(count), timeToReach);
}

void AudioMixer::ResetToStartSnapshot()
{
    if (m_Runtime != nullptr)
        m_Runtime->ClearExposedParameters();
    // Overrides are cleared first, then the mixer jumps with a transition time of zero. This call
    // also builds the runtime if there was none.
    SetCurrentSnapshot(m_StartSnapshot);
}

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(const char* subPath)
{
    std::vector<AudioMixerGroup*> result;
    if (!EnsureInitialized())
        return result;
    // The constant yields matching IDs only; the walk below maps them back to group objects. A
    // group that can't be reached from the master is not returned, even if its ID matches.
    std::vector<GUID> ids;
    AudioMixerRuntime::FindGroupsMatchingSubPath(*m_Constant, subPath, ids);
    // Depth-first over the group objects; the visited set stops on stored loops.
    std::vector<AudioMixerGroup*> stack, visited;
    if (AudioMixerGroup* master = m_MasterGroup)
        stack.push_back(master);
    while (!stack.empty())
    {
        AudioMixerGroup* group = stack.back();
        stack.pop_back();
        if (std::find(visited.begin(), visited.end(), group) != visited.end())
            continue;
        visited.push_back(group);
        if (std::find(ids.begin(), ids.end(), group->GetGroupID()) != ids.end())
            result.push_back(group);
        // Children are pushed in reverse so that they pop in stored order. For a master with
        // children A and B, and A1 under A, the visiting order is master, A, A1, B.
        const auto& children = group->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (AudioMixerGroup* child = *it)
                stack.push_back(child);
    }
    return result;
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (!EnsureInitialized())
        return nullptr;
    return m_Runtime->GetGroupChannelGroup(group);
}

bool AudioMixer::WouldCreateCycle(AudioMixerGroup* group) const
{
    // Stored data may already loop through other mixers: the walk takes at most one step per mixer.
    AudioManager* manager = GetAudioManagerPtr();
    // With three listed mixers the walk may take five steps, enough to pass each of them before it
    // is taken for a loop.
    size_t limit = 2;
    if (manager != nullptr)
        for (AudioRegistryNode* node = manager->GetMixers().First(); node != nullptr; node = AudioRegistry::Next(*node))
            ++limit;
    for (size_t step = 0; group != nullptr && step < limit; ++step)
    {
        AudioMixer* mixer = group->GetAudioMixer();
        // A group without a mixer ends the chain, so nothing can lead back here. A null group
        // never enters the loop and gives false as well.
        if (mixer == nullptr)
            return false;
        if (mixer == this)
            return true;
        group = mixer->m_OutputGroup;
    }
    return group != nullptr; // still going after every mixer: a loop that does not pass here
}

void AudioMixer::SetOutputGroup(AudioMixerGroup* group)
{
    if (AudioDisabled() || group == static_cast<AudioMixerGroup*>(m_OutputGroup))
        return;
    if (WouldCreateCycle(group))
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        ErrorStringObject(message, GetInstanceID());
        return;
    }
    // The choice is stored before routing, so it stays even if UpdateOutputRouting can't build the
    // runtime. A null group is valid and routes to the manager's own channel group.
    m_OutputGroup = group;
    UpdateOutputRouting();
}

void AudioMixer::UpdateOutputRouting()
{
    if (AudioDisabled())
        return;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return;
    }
    // This is the default target, kept when no output group is set or when the chosen one yields
    // no channel group. Asking the other mixer for its group may build that mixer's runtime.
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = m_OutputGroup)
    {
        AudioMixer* mixer = output->GetAudioMixer();
        // A stored loop through this mixer counts as a group that gives no channel group.
        FMOD::ChannelGroup* group =
            mixer != nullptr && mixer != this && !WouldCreateCycle(output) ? mixer->GetGroupChannelGroup(output->GetGroupID()) : nullptr;
        if (group != nullptr)
            target = group;
        else
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                          GetName());
            ErrorStringObject(message, GetInstanceID());
        }
    }
    m_Runtime->ConnectOutput(target);
}

// Clears suspension on this mixer and then on each mixer its output passes through, since a
// suspended one further along would also affect the sound. The step limit ends the walk on looped
// data, and the first mixer that can't be initialized stops it.
void AudioMixer::WakeUpChain()
{
    AudioManager* manager = GetAudioManagerPtr();
    size_t limit = 1;
    if (manager != nullptr)
        for (AudioRegistryNode* node = manager->GetMixers().First(); node != nullptr; node = AudioRegistry::Next(*node))
            ++limit;
    AudioMixer* mixer = this;
    for (size_t step = 0; mixer != nullptr && step < limit; ++step)
    {
        if (AudioDisabled())
            return;
        if (!mixer->EnsureInitialized())
        {
            mixer->LogNotInitialized();
            return;
        }
        mixer->m_Runtime->SetSuspended(false);
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

// Converts decibels to a power ratio, 10^(dB/10), written as a power of two with 3.322996 standing
// in for log2(10). For -80 the exponent is about -26.6, giving roughly 1e-8.
float AudioMixer::GetSuspendPowerThreshold() const { return m_EnableSuspend ? MixerFastExp2(m_SuspendThreshold * 0.1f * 3.322996f) : 0.0f; }

void AudioMixer::Update(float deltaTime)
{
    if (AudioDisabled())
        return;
    if (!EnsureInitialized())
    {
        LogNotInitialized();
        return;
    }
    m_Runtime->Update(deltaTime, GetSuspendPowerThreshold());
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    // The release runs even when the manager is already gone, with a null system in that case.
    AudioMixerRuntime::Release(m_Runtime, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Runtime = nullptr;
}

void AudioMixer::Cleanup()
{
    ReleaseRuntime();
    ReleaseAudioMixerConstant(m_Constant, m_Allocator);
    // Clearing the pointer makes later EnsureInitialized calls fail instead of building from freed
    // data, and keeps the destructor from releasing the same constant twice.
    m_Constant = nullptr;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->CleanupMixersRoutedInto(*this);
}
