#pragma once
// The audio mixer's description: groups, effects, snapshots and exposed
// parameters, kept as arrays inside blocks of the mixer's own allocator and
// reached through relative offsets. A blob array is a 32-bit count in the
// owning structure and an offset pointer to its first element; arrays that
// share a count are stored with the count once in memory and written with it
// again each. Reading fills a fresh constant from any transfer kind and
// rejects data whose shared counts differ or whose indices point outside
// their arrays, so the runtime never indexes past an array.
// Threading: main thread. Ownership: everything belongs to the allocator
// handed in; ReleaseAudioMixerConstant frees it as a whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

// Allocates the blocks of one mixer (constant and runtime), 4-byte aligned or
// better, and frees them all at once.
class AudioMixerBlobAllocator
{
public:
    AudioMixerBlobAllocator() = default;
    AudioMixerBlobAllocator(const AudioMixerBlobAllocator&) = delete;
    AudioMixerBlobAllocator& operator=(const AudioMixerBlobAllocator&) = delete;
    ~AudioMixerBlobAllocator() { FreeAll(); }
    // Zeroed storage; null for zero bytes.
    void* Allocate(size_t bytes);
    void FreeAll();
    size_t GetAllocatedBytes() const { return m_Bytes; }

private:
    std::vector<void*> m_Blocks;
    size_t m_Bytes = 0;
};

// The effect kinds of EffectConstant::type below 0 (other negative values are
// plain mixing units); 1 … 999 are the layer's built-in units, 1000 and above
// native plug-in effects.
enum AudioMixerEffectType : int32_t
{
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectSend = -3,
    kMixerEffectReceive = -4,
    kMixerEffectDuckVolume = -5,
    kMixerEffectPluginFirst = 1000,
};

inline constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t numParameters = 0;
    OffsetPtr<uint32_t> parameterIndices;
};

enum AudioMixerTransitionType : uint32_t
{
    kMixerTransitionLinear = 0,
    kMixerTransitionSmoothstep = 1,
    kMixerTransitionSquared = 2,
    kMixerTransitionSquareRoot = 3,
    kMixerTransitionBrickwallStart = 4,
    kMixerTransitionBrickwallEnd = 5,
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    uint32_t transitionType = kMixerTransitionLinear; // not stored
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    // P: the values of snapshot 0 (0 without snapshots).
    uint32_t GetParameterCount() const { return snapshotCount != 0 ? snapshots.Get()[0].valueCount : 0; }
    // Entry n of a zero-separated name buffer; "" past its end.
    static const char* NameAt(const char* buffer, uint32_t size, uint32_t n);
};

// The stored form of the constant: plain vectors in stream order, what every
// transfer kind reads and writes. Shared counts are written once per array.
struct StoredGUID
{
    static const char* GetTypeString() { return "GUID"; }
    uint32_t data[4] = {};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

struct StoredGroupConstant
{
    static const char* GetTypeString() { return "GroupConstant"; }
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        transfer.Align();
    }
};

struct StoredEffectConstant
{
    static const char* GetTypeString() { return "EffectConstant"; }
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameterIndices;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        transfer.Align();
        transfer.Transfer(parameterIndices, "parameterIndices");
    }
};

struct StoredSnapshotConstant
{
    static const char* GetTypeString() { return "SnapshotConstant"; }
    uint32_t nameHash = 0;
    std::vector<float> values;
    std::vector<uint32_t> transitionTypes;
    std::vector<uint32_t> transitionIndices;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(values, "values");
        transfer.Transfer(transitionTypes, "transitionTypes");
        transfer.Transfer(transitionIndices, "transitionIndices");
    }
};

struct StoredAudioMixerConstant
{
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    std::vector<StoredGroupConstant> groups;
    std::vector<StoredGUID> groupGUIDs;
    std::vector<StoredEffectConstant> effects;
    std::vector<StoredGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    std::vector<StoredSnapshotConstant> snapshots;
    std::vector<StoredGUID> snapshotGUIDs;
    std::vector<char> groupNameBuffer;
    std::vector<char> snapshotNameBuffer;
    std::vector<char> pluginEffectNameBuffer;
    std::vector<uint32_t> exposedParameterNames;
    std::vector<uint32_t> exposedParameterIndices;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(groups, "groups");
        transfer.Transfer(groupGUIDs, "groupGUIDs");
        transfer.Transfer(effects, "effects");
        transfer.Transfer(effectGUIDs, "effectGUIDs");
        transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
        transfer.Transfer(snapshots, "snapshots");
        transfer.Transfer(snapshotGUIDs, "snapshotGUIDs");
        transfer.Transfer(groupNameBuffer, "groupNameBuffer");
        transfer.Align();
        transfer.Transfer(snapshotNameBuffer, "snapshotNameBuffer");
        transfer.Align();
        transfer.Transfer(pluginEffectNameBuffer, "pluginEffectNameBuffer");
        transfer.Align();
        transfer.Transfer(exposedParameterNames, "exposedParameterNames");
        transfer.Transfer(exposedParameterIndices, "exposedParameterIndices");
    }
};

// A constant built from the stored form in the allocator's storage, or null
// with the reason when arrays that share a count differ, an index points
// outside its array, snapshots hold different value counts or the group tree
// is not ordered parent before child (the runtime walks it without cycles).
AudioMixerConstant* BuildAudioMixerConstant(const StoredAudioMixerConstant& stored, AudioMixerBlobAllocator& allocator,
                                            const char** reason);
// The stored form of a constant (all empty for null).
StoredAudioMixerConstant StoreAudioMixerConstant(const AudioMixerConstant* constant);
// Frees the constant's storage: every block of the allocator.
void ReleaseAudioMixerConstant(AudioMixerConstant* constant, AudioMixerBlobAllocator& allocator);
