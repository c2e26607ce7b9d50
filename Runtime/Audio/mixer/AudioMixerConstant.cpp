/*
 * Converts a mixer description between its stored form, made of plain vectors, and a blob of
 * arrays reached through offset pointers. BuildAudioMixerConstant first runs MixerValidate, so
 * nothing is allocated for bad data, and then fills blocks taken from the caller's allocator.
 * StoreAudioMixerConstant goes the other way and copies every array back into vectors. The later
 * runtime indexes these arrays without checks of its own, so a new index field needs a matching
 * test in MixerValidate. Blocks are never freed singly: the allocator keeps a list and drops them
 * together.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstdlib>
#include <cstring>

void* AudioMixerBlobAllocator::Allocate(size_t bytes)
{
    // Empty arrays cost no block and come out as null, which is why readers must look at the count
    // before the pointer.
    if (bytes == 0)
        return nullptr;
    void* block = std::calloc(1, bytes);
    if (block == nullptr)
        return nullptr;
    // Blocks are separate and never move, so pointers handed out earlier stay valid when more is
    // allocated.
    m_Blocks.push_back(block);
    m_Bytes += bytes;
    return block;
}

void AudioMixerBlobAllocator::FreeAll()
{
    for (void* block : m_Blocks)
        std::free(block);
    // Clearing the list makes a second call, such as the destructor's after an explicit release,
    // find nothing to free, and leaves the allocator ready for use again.
    m_Blocks.clear();
    m_Bytes = 0;
}

// Walks n terminators from the start, so the cost grows with n. With "Master", "SFX" and their
// terminators in 11 bytes, n = 1 steps over 6 + 1 bytes and returns the text at 7; n = 2 reaches
// 11 and gives "". The result points into the buffer and lives no longer than it.
const char* AudioMixerConstant::NameAt(const char* buffer, uint32_t size, uint32_t n)
{
    uint32_t at = 0;
    // strnlen stops at the buffer's end, so an entry without a terminator moves the position past
    // size and ends the loop.
    for (uint32_t i = 0; i < n && at < size; ++i)
        at += uint32_t(strnlen(buffer + at, size - at)) + 1;
    return at < size ? buffer + at : "";
}

namespace
{
template<class T>
T* MixerAllocateArray(AudioMixerBlobAllocator& allocator, size_t count)
{
    T* elements = static_cast<T*>(allocator.Allocate(count * sizeof(T)));
    // Zeroed memory is not enough: the structures have defaults such as -1 and kMixerNoIndex, so
    // each element is constructed in place. No destructor is ever run on them, so T must not own
    // anything.
    if (elements != nullptr)
        for (size_t i = 0; i < count; ++i)
            new (elements + i) T();
    return elements;
}

// Copies bytes, so S and T must have the same size and layout, and T must not hold an OffsetPtr,
// whose relative offset would be wrong at a new address. An empty vector gives count 0 and a null
// pointer.
template<class T, class S>
void MixerCopyArray(AudioMixerBlobAllocator& allocator, const std::vector<S>& from, uint32_t& count, OffsetPtr<T>& to)
{
    count = uint32_t(from.size());
    T* elements = MixerAllocateArray<T>(allocator, from.size());
    if (elements != nullptr)
        std::memcpy(elements, from.data(), from.size() * sizeof(T));
    to.Set(elements);
}

// Writes no count, because GUID arrays share the count of the groups, effects or snapshots they
// belong to. MixerValidate has already made sure that both lengths agree.
void MixerCopyGUIDs(AudioMixerBlobAllocator& allocator, const std::vector<StoredGUID>& from, OffsetPtr<GUID>& to)
{
    GUID* elements = MixerAllocateArray<GUID>(allocator, from.size());
    for (size_t i = 0; i < from.size(); ++i)
        elements[i] = GUID(from[i].data[0], from[i].data[1], from[i].data[2], from[i].data[3]);
    to.Set(elements);
}

// Names in a buffer: the count of zero-terminated entries.
size_t MixerNameCount(const std::vector<char>& buffer)
{
    size_t count = 0;
    for (char c : buffer)
        count += c == '\0' ? 1 : 0;
    return count;
}

bool MixerInRange(uint32_t index, size_t count) { return index < count; }
bool MixerInRangeOrNone(uint32_t index, size_t count) { return index == kMixerNoIndex || index < count; }

// Returns the text of the first broken rule, or null when all hold. Order matters: the emptiness
// tests come before the first snapshot is read, and the parameter count taken from it is the bound
// for the index tests that follow.
const char* MixerValidate(const StoredAudioMixerConstant& s)
{
    if (s.groups.size() != s.groupGUIDs.size())
        return "groups and groupGUIDs differ in count";
    if (s.effects.size() != s.effectGUIDs.size())
        return "effects and effectGUIDs differ in count";
    if (s.snapshots.size() != s.snapshotGUIDs.size())
        return "snapshots and snapshotGUIDs differ in count";
    if (s.exposedParameterNames.size() != s.exposedParameterIndices.size())
        return "exposedParameterNames and exposedParameterIndices differ in count";
    if (s.groups.empty())
        return "no groups";
    if (s.snapshots.empty())
        return "no snapshots";
    // Snapshot 0 sets the number of parameters, and every other snapshot must match it, since one
    // parameter index is used on all of them.
    const size_t parameters = s.snapshots[0].values.size();
    for (const StoredSnapshotConstant& snapshot : s.snapshots)
    {
        if (snapshot.values.size() != parameters)
            return "snapshots differ in value count";
        if (snapshot.transitionTypes.size() != snapshot.transitionIndices.size())
            return "transitionTypes and transitionIndices differ in count";
        for (uint32_t index : snapshot.transitionIndices)
            if (!MixerInRange(index, parameters))
                return "transition index out of range";
    }
    // Names are found by group number, so there must be at least one per group; extra names are
    // accepted.
    if (MixerNameCount(s.groupNameBuffer) < s.groups.size())
        return "groupNameBuffer holds too few names";
    for (size_t g = 0; g < s.groups.size(); ++g)
    {
        const StoredGroupConstant& group = s.groups[g];
        // Parents come first, so walks up the tree always end.
        if (g == 0 ? group.parentConstantIndex != -1 : (group.parentConstantIndex < 0 || size_t(group.parentConstantIndex) >= g))
            return "group tree out of order";
        if (!MixerInRange(group.volumeIndex, parameters) || !MixerInRange(group.pitchIndex, parameters))
            return "group parameter index out of range";
    }
    for (const StoredEffectConstant& effect : s.effects)
    {
        if (!MixerInRange(effect.groupConstantIndex, s.groups.size()))
            return "effect group index out of range";
        // These links are optional, so kMixerNoIndex passes here, while the group index above must
        // always be real.
        if (!MixerInRangeOrNone(effect.sendTargetEffectIndex, s.effects.size()) ||
            !MixerInRangeOrNone(effect.prevEffectIndex, s.effects.size()))
            return "effect index out of range";
        if (!MixerInRangeOrNone(effect.wetMixLevelIndex, parameters))
            return "wet level index out of range";
        for (uint32_t index : effect.parameterIndices)
            if (!MixerInRange(index, parameters))
                return "effect parameter index out of range";
        // Plug-in types carry their name's position: type 1002 means entry 2, so the name buffer
        // must hold at least three terminated names.
        if (effect.type >= kMixerEffectPluginFirst &&
            size_t(effect.type - kMixerEffectPluginFirst) >= MixerNameCount(s.pluginEffectNameBuffer))
            return "plug-in effect name out of range";
    }
    for (uint32_t index : s.exposedParameterIndices)
        if (!MixerInRange(index, parameters))
            return "exposed parameter index out of range";
    return nullptr;
}
} // namespace

// Each structure is filled where it will stay, through a reference into its array, because an
// offset pointer is relative to its own address and would not survive a byte copy elsewhere.
AudioMixerConstant* BuildAudioMixerConstant(const StoredAudioMixerConstant& s, AudioMixerBlobAllocator& allocator, const char** reason)
{
    const char* invalid = MixerValidate(s);
    // Written on success too, as null, so a caller may test the reason alone.
    if (reason != nullptr)
        *reason = invalid;
    if (invalid != nullptr)
        return nullptr;
    AudioMixerConstant* c = MixerAllocateArray<AudioMixerConstant>(allocator, 1);
    c->groupCount = uint32_t(s.groups.size());
    GroupConstant* groups = MixerAllocateArray<GroupConstant>(allocator, s.groups.size());
    for (size_t i = 0; i < s.groups.size(); ++i)
    {
        const StoredGroupConstant& from = s.groups[i];
        groups[i].parentConstantIndex = from.parentConstantIndex;
        groups[i].volumeIndex = from.volumeIndex;
        groups[i].pitchIndex = from.pitchIndex;
        groups[i].mute = from.mute;
        groups[i].solo = from.solo;
        groups[i].bypassEffects = from.bypassEffects;
    }
    c->groups.Set(groups);
    MixerCopyGUIDs(allocator, s.groupGUIDs, c->groupGUIDs);

    c->effectCount = uint32_t(s.effects.size());
    EffectConstant* effects = MixerAllocateArray<EffectConstant>(allocator, s.effects.size());
    for (size_t i = 0; i < s.effects.size(); ++i)
    {
        const StoredEffectConstant& from = s.effects[i];
        EffectConstant& to = effects[i];
        to.type = from.type;
        to.groupConstantIndex = from.groupConstantIndex;
        to.sendTargetEffectIndex = from.sendTargetEffectIndex;
        to.wetMixLevelIndex = from.wetMixLevelIndex;
        to.prevEffectIndex = from.prevEffectIndex;
        to.bypass = from.bypass;
        MixerCopyArray(allocator, from.parameterIndices, to.numParameters, to.parameterIndices);
    }
    c->effects.Set(effects);
    MixerCopyGUIDs(allocator, s.effectGUIDs, c->effectGUIDs);
    c->numSideChainBuffers = s.numSideChainBuffers;

    c->snapshotCount = uint32_t(s.snapshots.size());
    SnapshotConstant* snapshots = MixerAllocateArray<SnapshotConstant>(allocator, s.snapshots.size());
    for (size_t i = 0; i < s.snapshots.size(); ++i)
    {
        const StoredSnapshotConstant& from = s.snapshots[i];
        SnapshotConstant& to = snapshots[i];
        // The snapshot's transitionType is left at its constructed default, linear, since the
        // stored form has no field for it.
        to.nameHash = from.nameHash;
        MixerCopyArray(allocator, from.values, to.valueCount, to.values);
        // Both calls write transitionCount; validation made the two lengths equal, so the second
        // write changes nothing. The exposed parameter arrays below share exposedCount in the same
        // way.
        MixerCopyArray(allocator, from.transitionTypes, to.transitionCount, to.transitionTypes);
        MixerCopyArray(allocator, from.transitionIndices, to.transitionCount, to.transitionIndices);
    }
    c->snapshots.Set(snapshots);
    MixerCopyGUIDs(allocator, s.snapshotGUIDs, c->snapshotGUIDs);
    MixerCopyArray(allocator, s.groupNameBuffer, c->groupNameBufferSize, c->groupNameBuffer);
    MixerCopyArray(allocator, s.snapshotNameBuffer, c->snapshotNameBufferSize, c->snapshotNameBuffer);
    MixerCopyArray(allocator, s.pluginEffectNameBuffer, c->pluginEffectNameBufferSize, c->pluginEffectNameBuffer);
    MixerCopyArray(allocator, s.exposedParameterNames, c->exposedCount, c->exposedParameterNames);
    MixerCopyArray(allocator, s.exposedParameterIndices, c->exposedCount, c->exposedParameterIndices);
    return c;
}

namespace
{
// A null pointer gives an empty vector whatever the count says.
template<class T>
std::vector<T> MixerToVector(const T* from, uint32_t count)
{
    return from != nullptr ? std::vector<T>(from, from + count) : std::vector<T>();
}
std::vector<StoredGUID> MixerGUIDsToVector(const GUID* from, uint32_t count)
{
    std::vector<StoredGUID> out(from != nullptr ? count : 0);
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(out[i].data, from[i].data, sizeof(out[i].data));
    return out;
}
} // namespace

// The result holds copies only, so it outlives the constant and its allocator. A null constant
// gives an empty form, which BuildAudioMixerConstant would refuse for having no groups.
StoredAudioMixerConstant StoreAudioMixerConstant(const AudioMixerConstant* c)
{
    StoredAudioMixerConstant s;
    if (c == nullptr)
        return s;
    for (uint32_t i = 0; i < c->groupCount; ++i)
    {
        const GroupConstant& from = c->groups.Get()[i];
        StoredGroupConstant to;
        to.parentConstantIndex = from.parentConstantIndex;
        to.volumeIndex = from.volumeIndex;
        to.pitchIndex = from.pitchIndex;
        to.mute = from.mute;
        to.solo = from.solo;
        to.bypassEffects = from.bypassEffects;
        s.groups.push_back(to);
    }
    s.groupGUIDs = MixerGUIDsToVector(c->groupGUIDs.Get(), c->groupCount);
    for (uint32_t i = 0; i < c->effectCount; ++i)
    {
        const EffectConstant& from = c->effects.Get()[i];
        StoredEffectConstant to;
        to.type = from.type;
        to.groupConstantIndex = from.groupConstantIndex;
        to.sendTargetEffectIndex = from.sendTargetEffectIndex;
        to.wetMixLevelIndex = from.wetMixLevelIndex;
        to.prevEffectIndex = from.prevEffectIndex;
        to.bypass = from.bypass;
        to.parameterIndices = MixerToVector(from.parameterIndices.Get(), from.numParameters);
        s.effects.push_back(std::move(to));
    }
    s.effectGUIDs = MixerGUIDsToVector(c->effectGUIDs.Get(), c->effectCount);
    s.numSideChainBuffers = c->numSideChainBuffers;
    for (uint32_t i = 0; i < c->snapshotCount; ++i)
    {
        const SnapshotConstant& from = c->snapshots.Get()[i];
        StoredSnapshotConstant to;
        to.nameHash = from.nameHash;
        to.values = MixerToVector(from.values.Get(), from.valueCount);
        to.transitionTypes = MixerToVector(from.transitionTypes.Get(), from.transitionCount);
        to.transitionIndices = MixerToVector(from.transitionIndices.Get(), from.transitionCount);
        s.snapshots.push_back(std::move(to));
    }
    s.snapshotGUIDs = MixerGUIDsToVector(c->snapshotGUIDs.Get(), c->snapshotCount);
    s.groupNameBuffer = MixerToVector(c->groupNameBuffer.Get(), c->groupNameBufferSize);
    s.snapshotNameBuffer = MixerToVector(c->snapshotNameBuffer.Get(), c->snapshotNameBufferSize);
    s.pluginEffectNameBuffer = MixerToVector(c->pluginEffectNameBuffer.Get(), c->pluginEffectNameBufferSize);
    s.exposedParameterNames = MixerToVector(c->exposedParameterNames.Get(), c->exposedCount);
    s.exposedParameterIndices = MixerToVector(c->exposedParameterIndices.Get(), c->exposedCount);
    return s;
}

// The constant itself is not looked at, so anything else taken from the same allocator goes with
// it.
void ReleaseAudioMixerConstant(AudioMixerConstant*, AudioMixerBlobAllocator& allocator) { allocator.FreeAll(); }
