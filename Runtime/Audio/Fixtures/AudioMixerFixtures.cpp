/*
 * Builds mixer descriptions in memory and writes each as a mixer object followed by its groups and
 * snapshots. MakeStoredAudioMixer fills the names, parents and constant in step,
 * AddStoredMixerEffect extends the constant, and AddStoredAudioMixer turns the result into objects
 * that refer to each other by local ID. A parameter index is shared by all snapshots, so their
 * value arrays must keep equal lengths.
 */
#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Local ID 0 means no reference and has to stay instance ID 0, so it bypasses FixtureReference.
int MixerReference(int64_t localID) { return localID != 0 ? FixtureReference(0, localID) : 0; }

class AudioMixerStandIn : public StandIn<AudioMixerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // The master is whichever group sits at groupBase, so group 0 must be the root.
        PPtr<AudioMixerGroup> output(MixerReference(data->outputGroup)), master(MixerReference(data->groupBase));
        std::vector<PPtr<AudioMixerSnapshot>> snapshots;
        // Uses the numbering AddStoredAudioMixer gives the snapshot objects: 200, 201 and 202 by
        // default. The two must stay in step.
        for (size_t i = 0; i < data->snapshotNames.size(); ++i)
            snapshots.emplace_back(MixerReference(data->snapshotBase + int64_t(i)));
        // The first snapshot is the start one; with no snapshots the reference is null.
        PPtr<AudioMixerSnapshot> start(snapshots.empty() ? 0 : snapshots[0].GetInstanceID());
        transfer.Transfer(output, "m_OutputGroup");
        transfer.Transfer(master, "m_MasterGroup");
        transfer.Transfer(snapshots, "m_Snapshots");
        transfer.Transfer(start, "m_StartSnapshot");
        float threshold = data->suspendThreshold;
        bool enable = data->enableSuspend;
        transfer.Transfer(threshold, "m_SuspendThreshold");
        transfer.Transfer(enable, "m_EnableSuspend");
        transfer.Align();
        StoredAudioMixerConstant constant = data->constant;
        transfer.Transfer(constant, "m_MixerConstant");
        transfer.Align();
    }
    VelkaStr name;
    const StoredAudioMixer* data = nullptr;
};

// Serves groups (273) and snapshots (272). The two layouts agree up to the GUID, whose field name
// differs, and only a group goes on to list children.
class AudioMixerPartStandIn : public StandIn<AudioMixerPartStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        PPtr<AudioMixer> mixer(MixerReference(mixerID));
        transfer.Transfer(mixer, "m_AudioMixer");
        transfer.Transfer(id, classID == 273 ? "m_GroupID" : "m_SnapshotID");
        if (classID == 273)
        {
            std::vector<PPtr<AudioMixerGroup>> children;
            for (int64_t child : childIDs)
                children.emplace_back(MixerReference(child));
            transfer.Transfer(children, "m_Children");
        }
    }
    VelkaStr name;
    int64_t mixerID = 0;
    StoredGUID id;
    std::vector<int64_t> childIDs;
};

// Names lie end to end, each closed by a zero byte: "Master" and "Music" take 7 + 6 = 13 bytes.
void AppendName(std::vector<char>& buffer, const std::string& name)
{
    buffer.insert(buffer.end(), name.begin(), name.end());
    buffer.push_back('\0');
}
} // namespace

// Hashes the characters alone, without the closing zero that the name buffers add.
uint32_t StoredMixerNameHash(const std::string& name) { return CRC32(name.data(), name.size()); }

StoredAudioMixer MakeStoredAudioMixer(int groups, uint32_t seed)
{
    StoredAudioMixer mixer;
    StoredAudioMixerConstant& c = mixer.constant;
    for (int g = 0; g < groups; ++g)
    {
        const std::string name = g == 0 ? "Master" : g == 1 ? "Music" : g == 2 ? "SFX" : "G" + std::to_string(g);
        mixer.groupNames.push_back(name);
        // Groups 1 and 2 hang under 0, 3 and 4 under 1. A parent comes before its children, and -1
        // marks the root.
        mixer.groupParents.push_back(g == 0 ? -1 : (g - 1) / 2);
        StoredGroupConstant group;
        group.parentConstantIndex = mixer.groupParents.back();
        // Group g owns values 2g and 2g + 1, so group 3 has its volume at 6 and its pitch at 7.
        // The snapshot loop below pushes values in this same order.
        group.volumeIndex = uint32_t(g) * kMixerFixtureParametersPerGroup;
        group.pitchIndex = group.volumeIndex + 1;
        c.groups.push_back(group);
        c.groupGUIDs.push_back(StoredGUID{{seed, 0x100u + uint32_t(g), 0xABCDu, 0x1234u}});
        AppendName(c.groupNameBuffer, name);
        // Every group has its fader.
        StoredEffectConstant fader;
        fader.type = kMixerEffectEmbeddedFader;
        fader.groupConstantIndex = uint32_t(g);
        c.effects.push_back(fader);
        // The size is read after the push, so this word starts at 0x201. It stays below the
        // snapshots' 0x300 for up to 255 groups.
        c.effectGUIDs.push_back(StoredGUID{{seed, 0x200u + uint32_t(c.effects.size()), 0u, 0u}});
    }
    const char* names[] = {"Snapshot", "Quiet", "Loud"};
    for (int s = 0; s < 3; ++s)
    {
        mixer.snapshotNames.push_back(names[s]);
        StoredSnapshotConstant snapshot;
        snapshot.nameHash = StoredMixerNameHash(names[s]);
        for (int g = 0; g < groups; ++g)
        {
            snapshot.values.push_back(s == 1 ? -6.0f : 0.0f);
            snapshot.values.push_back(1.0f);
        }
        c.snapshots.push_back(snapshot);
        c.snapshotGUIDs.push_back(StoredGUID{{seed, 0x300u + uint32_t(s), 0u, 0u}});
        AppendName(c.snapshotNameBuffer, names[s]);
    }
    // Index 2 is the first value of group 1, its volume. A lone master has no such group, so
    // nothing is exposed.
    if (groups > 1)
    {
        c.exposedParameterNames.push_back(StoredMixerNameHash("MusicVolume"));
        c.exposedParameterIndices.push_back(kMixerFixtureParametersPerGroup);
    }
    return mixer;
}

// Returns the index of the new effect. In a fresh mixer of three groups the faders hold 0 to 2, so
// the first effect added is 3.
uint32_t AddStoredMixerEffect(StoredAudioMixer& mixer, uint32_t group, int32_t type, std::vector<float> parameterValues, bool wetMix)
{
    StoredAudioMixerConstant& c = mixer.constant;
    StoredEffectConstant effect;
    effect.type = type;
    effect.groupConstantIndex = group;
    auto addParameter = [&](float value) {
        // The length before the push is the new parameter's index: 6 after three groups. At least
        // one snapshot must exist, as the first one is read here.
        const uint32_t index = uint32_t(c.snapshots[0].values.size());
        for (StoredSnapshotConstant& snapshot : c.snapshots)
            snapshot.values.push_back(value);
        return index;
    };
    for (float value : parameterValues)
        effect.parameterIndices.push_back(addParameter(value));
    // The wet level takes the slot after the effect's own parameters, at 0. Otherwise
    // wetMixLevelIndex keeps its default.
    if (wetMix)
        effect.wetMixLevelIndex = addParameter(0.0f);
    c.effects.push_back(effect);
    c.effectGUIDs.push_back(StoredGUID{{0x77u, uint32_t(c.effects.size()), 0u, 0u}});
    return uint32_t(c.effects.size() - 1);
}

// The caller keeps local IDs apart. With the default bases, 101 groups would reach the first
// snapshot's ID, and several mixers in one file each need their own ranges.
void AddStoredAudioMixer(SerializedFileDescription& description, const StoredAudioMixer& mixer)
{
    AudioMixerStandIn* object = MakeStandIn<AudioMixerStandIn>(240);
    object->name = mixer.name.c_str();
    object->data = &mixer;
    AddObjectToDescription(description, *object, mixer.mixerID);
    DeleteObjectUnlocked(object);
    for (size_t g = 0; g < mixer.groupNames.size(); ++g)
    {
        AudioMixerPartStandIn* group = MakeStandIn<AudioMixerPartStandIn>(273);
        group->name = mixer.groupNames[g].c_str();
        group->mixerID = mixer.mixerID;
        // The GUID list may be shorter than the names; the rest get a default GUID.
        group->id = g < mixer.constant.groupGUIDs.size() ? mixer.constant.groupGUIDs[g] : StoredGUID{};
        // Child lists are derived from the parents: of five groups, group 1 gets 3 and 4, local
        // IDs 103 and 104 by default.
        for (size_t child = 0; child < mixer.groupParents.size(); ++child)
            if (mixer.groupParents[child] == int(g))
                group->childIDs.push_back(mixer.groupBase + int64_t(child));
        AddObjectToDescription(description, *group, mixer.groupBase + int64_t(g));
        DeleteObjectUnlocked(group);
    }
    for (size_t s = 0; s < mixer.snapshotNames.size(); ++s)
    {
        AudioMixerPartStandIn* snapshot = MakeStandIn<AudioMixerPartStandIn>(272);
        snapshot->name = mixer.snapshotNames[s].c_str();
        snapshot->mixerID = mixer.mixerID;
        snapshot->id = s < mixer.constant.snapshotGUIDs.size() ? mixer.constant.snapshotGUIDs[s] : StoredGUID{};
        AddObjectToDescription(description, *snapshot, mixer.snapshotBase + int64_t(s));
        DeleteObjectUnlocked(snapshot);
    }
}

// All mixers share one file, so the outputGroup of one can name a group of another.
SerializedFileDescription MakeAudioMixerFile(const std::vector<StoredAudioMixer>& mixers, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    for (const StoredAudioMixer& mixer : mixers)
        AddStoredAudioMixer(description, mixer);
    return description;
}
