#pragma once
// AudioMixer (class 240), AudioMixerSnapshot (272) and AudioMixerGroup
// (273): the mixer asset, its snapshots and its groups. The mixer holds its
// description (AudioMixerConstant) in a blob allocator of its own and builds
// its runtime on first use; the audio manager updates and routes every
// awake mixer. Names are looked up by their CRC-32 in the constant.
// Threading: main thread. Errors: bad stored data leaves the mixer without
// a constant (logged once at load); operations that need the runtime then
// log "Mixer is not initialized" and give their failure value, and sources
// routed into it play through the audio manager's "FX_UseVol" group.
#include <memory>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class AudioMixer;
class AudioMixerRuntime;
namespace FMOD
{
class ChannelGroup;
}

// GUIDs stream as their four words.
template<class TransferFunction>
void TransferMixerGUID(GUID& guid, const char* name, TransferFunction& transfer)
{
    StoredGUID stored;
    std::copy(guid.data, guid.data + 4, stored.data);
    transfer.Transfer(stored, name);
    guid = GUID(stored.data[0], stored.data[1], stored.data[2], stored.data[3]);
}

class AudioMixerSnapshot : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioMixerSnapshot, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    AudioMixer* GetAudioMixer() const;
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetSnapshotID() const { return m_SnapshotID; }
    void SetSnapshotID(const GUID& id) { m_SnapshotID = id; }
    // AudioMixerSnapshot.TransitionTo.
    void TransitionTo(float timeToReach);

private:
    int m_AudioMixer = 0;
    GUID m_SnapshotID;
};

class AudioMixerGroup : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioMixerGroup, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    AudioMixer* GetAudioMixer() const;
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetGroupID() const { return m_GroupID; }
    void SetGroupID(const GUID& id) { m_GroupID = id; }
    const std::vector<PPtr<AudioMixerGroup>>& GetChildren() const { return m_Children; }
    std::vector<PPtr<AudioMixerGroup>>& GetChildren() { return m_Children; }

private:
    int m_AudioMixer = 0;
    GUID m_GroupID;
    std::vector<PPtr<AudioMixerGroup>> m_Children;
};

class AudioMixer : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioMixer, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    bool EnsureInitialized();
    bool SetFloat(const char* name, float value);
    bool GetFloat(const char* name, float* value);
    bool ClearFloat(const char* name);
    void ClearAllFloats();
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach);
    void SetCurrentSnapshot(AudioMixerSnapshot* snapshot);
    void TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, int count, float timeToReach);
    void ResetToStartSnapshot();
    int GetSnapshotIndex(AudioMixerSnapshot* snapshot);
    int GetStartSnapshotIndex();
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    std::vector<AudioMixerGroup*> FindMatchingGroups(const char* subPath);
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    void SetOutputGroup(AudioMixerGroup* group);
    AudioMixerGroup* GetOutputGroup() const { return m_OutputGroup; }
    bool WouldCreateCycle(AudioMixerGroup* group) const;
    void UpdateOutputRouting();
    void WakeUpChain();
    void Update(float deltaTime);
    void ReleaseRuntime();
    void Cleanup();

    AudioMixerGroup* GetMasterGroup() const { return m_MasterGroup; }
    void SetMasterGroup(AudioMixerGroup* group) { m_MasterGroup = group; }
    std::vector<PPtr<AudioMixerSnapshot>>& GetSnapshots() { return m_Snapshots; }
    AudioMixerSnapshot* GetStartSnapshot() const { return m_StartSnapshot; }
    void SetStartSnapshot(AudioMixerSnapshot* snapshot) { m_StartSnapshot = snapshot; }
    float GetSuspendThreshold() const { return m_SuspendThreshold; }
    bool GetEnableSuspend() const { return m_EnableSuspend; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    // The power ratio the update compares the master's level with (0 without suspension).
    float GetSuspendPowerThreshold() const;

    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    // Takes a description built in code (tools and tests); null clears it.
    bool SetConstant(const StoredAudioMixerConstant& stored);

private:
    void ApplyMuteSolo();
    void LogNotInitialized() const;
    static bool AudioDisabled();

    AudioMixerBlobAllocator m_Allocator;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    AudioRegistryNode m_Node;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
};

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<AudioMixer> mixer(m_AudioMixer);
    transfer.Transfer(mixer, "m_AudioMixer");
    m_AudioMixer = mixer.GetInstanceID();
    TransferMixerGUID(m_SnapshotID, "m_SnapshotID", transfer);
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<AudioMixer> mixer(m_AudioMixer);
    transfer.Transfer(mixer, "m_AudioMixer");
    m_AudioMixer = mixer.GetInstanceID();
    TransferMixerGUID(m_GroupID, "m_GroupID", transfer);
    transfer.Transfer(m_Children, "m_Children");
}

void RegisterClass_AudioMixer();
void RegisterClass_AudioMixerSnapshot();
void RegisterClass_AudioMixerGroup();
