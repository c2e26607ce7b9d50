#pragma once
// RuntimeAnimatorController (class 93, abstract) is what animators and
// playables play; AnimatorController (class 91) is the stored asset: the
// compiled ControllerConstant in blob storage of its own, the clips the
// program names by index, the names behind its hashes (m_TOS) and the state
// machine behaviours attached to states. Users linked to the dependents list
// hear kDidModifyAnimatorController when a used clip changes or goes and at
// cleanup. A stored controller whose constant is damaged, whose table
// repeats a hash, or whose clip or behaviour indices leave their lists is
// refused at load (one error; it then has no constant). Main thread only;
// evaluation jobs read the constant and the clip table.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/BlendTree.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/UserList.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class AnimationClip;
class MonoBehaviour;
class Transform;
struct Skeleton;

using AnimationClipVector = std::vector<PPtr<AnimationClip>>;
using StateMachineBehaviourVector = std::vector<PPtr<MonoBehaviour>>;

struct StateKey
{
    UInt32 m_StateID = 0;
    SInt32 m_LayerIndex = -1;

    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const { return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex; }
};

struct StateRange
{
    UInt32 m_StartIndex = 0;
    UInt32 m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StateMachineBehaviourVectorDescription
{
    // Sorted by key; stored as a "map".
    std::vector<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges;
    std::vector<UInt32> m_StateMachineBehaviourIndices;

    // The range of the first entry not less than key when its key is key, else (0, 0).
    StateRange Find(const StateKey& key) const;
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class RuntimeAnimatorController : public NamedObject
{
    REGISTER_DERIVED_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);

    virtual const ControllerConstant* GetControllerConstant() const = 0;
    // Changes whenever the constant is replaced or dropped: a new constant
    // may reuse the old one's address.
    virtual UInt32 GetControllerConstantVersion() const = 0;
    // What the evaluation plays, one entry per clip of GetAnimationClips.
    virtual ControllerClipTable GetClipTable() const = 0;
    virtual const AnimationClipVector& GetAnimationClips() const = 0;
    virtual VelkaStr StringFromID(UInt32 id) const = 0;
    virtual const StateMachineBehaviourVector& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const = 0;
    // The override controller's replacements; plain controllers have none.
    virtual const void* GetClipOverrides() const { return nullptr; }
    virtual std::vector<int> GetDependencyClips() const = 0;
    // Links the dependency list to the user list of every clip that resolves.
    virtual void RebuildDependencies();

    void MainThreadCleanup() override;

    UserList& GetDependents() { return m_Dependents; }
    UserList& GetDependencies() { return m_Dependencies; }

protected:
    ~RuntimeAnimatorController() override = default;

    UserList m_Dependents;
    UserList m_Dependencies;
};

class AnimatorController final : public RuntimeAnimatorController
{
    REGISTER_DERIVED_CLASS(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    using TOS = std::map<UInt32, VelkaStr>;

    AnimatorController(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    UInt32 GetControllerConstantVersion() const override { return m_ConstantVersion; }
    ControllerClipTable GetClipTable() const override;
    const AnimationClipVector& GetAnimationClips() const override { return m_AnimationClips; }
    VelkaStr StringFromID(UInt32 id) const override;
    const StateMachineBehaviourVector& GetBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    std::vector<int> GetDependencyClips() const override;

    const TOS& GetTOS() const { return m_TOS; }
    UInt32 GetControllerSize() const { return m_ControllerSize; }
    // Whether AwakeFromLoad has built the clip table.
    bool HasClipTable() const { return m_ClipTableBuilt; }

protected:
    ~AnimatorController() override;

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferTOS(TransferFunction& transfer);
    // The first reason the loaded data cannot be played, or empty.
    std::string CheckLoadedData() const;
    void ClearConstant();

    ChainedBlobAllocator m_BlobStorage;
    ControllerConstant* m_Controller = nullptr;
    UInt32 m_ControllerSize = 0;
    TOS m_TOS;
    AnimationClipVector m_AnimationClips;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourVector m_StateMachineBehaviours;
    // Built at load from the clip list, in the blob storage.
    ControllerClipEntry* m_ClipEntries = nullptr;
    UInt32 m_ClipEntryCount = 0;
    bool m_ClipTableBuilt = false;
    bool m_DuplicateTOS = false;
    UInt32 m_ConstantVersion = 0;
};

// The clip table entry of a loaded clip (its muscle clip's times and looping).
void FillControllerClipEntry(AnimationClip& clip, ControllerClipEntry& entry);

// Continues an uninverted CRC-32 state with one path element ("/" first
// unless the state is the initial one); the path's ID is ~state.
void AppendPathCRC32(UInt32& state, const char* name);

// The child of parent (searched from start index, wrapping) whose path from
// parentState hashes to wanted; its continued state goes to childState.
Transform* FindChildByPathHash(Transform& parent, UInt32 parentState, UInt32 wanted, UInt32& childState, int startIndex);

// How many of the skeleton's nodes below node match transforms below root.
int CountMatchingSkeletonNodes(Transform& root, const Skeleton& skeleton, int node, UInt32 state);

void RegisterClass_RuntimeAnimatorController();
void RegisterClass_AnimatorController();
void RegisterRuntimeAnimatorControllerInternalCalls();
