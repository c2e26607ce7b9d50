#pragma once
// Animation (class 111): the legacy animation component. It keeps a default
// clip and a clip list, makes one AnimationState per legacy clip, plays,
// cross-fades, blends and queues those states by name, advances them once a
// frame (or once a fixed step with m_AnimatePhysics) through the process-wide
// AnimationManager, samples their blend into the hierarchy below it and
// fires the clips' events to the scripts of its game object. With culling
// type 1 it leaves the manager's lists while no renderer below it is visible.
//
// Threading: main thread only.
// Ownership: the component owns its states; queued clones share their
// source's curve array. States removed while the component updates (from an
// event method) stay alive until the update ends.
// Errors: bad names, foreign states and non-legacy clips are logged for the
// component (the legacy warning for the clip) and the call does nothing.
#include <set>
#include <vector>

#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"

class Renderer;

// Play modes: bit 4 stops the states of every layer, else only those of the
// played state's layer; Play and PlayDefaultAnimation queue on 1.
enum AnimationPlayMode : int
{
    kStopSameLayer = 0,
    kPlayQueuedMode = 1,
    kStopAll = 4,
};

enum AnimationCullingType : int
{
    kCullingAlwaysAnimate = 0,
    kCullingBasedOnRenderers = 1,
};

class Animation final : public Behaviour
{
    REGISTER_DERIVED_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    using States = std::vector<AnimationState*>;
    static constexpr int kMaxActiveStates = 32;

    struct QueuedAnimation
    {
        int playMode = 0;
        float fadeLength = 0;
        AnimationState* state = nullptr;
    };
    struct ManagerLink : ListElement
    {
        Animation* owner = nullptr;
    };

    Animation(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override {}
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Serialized settings.
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);

    // Playback.
    void BuildAnimationStates();
    AnimationState* GetState(const char* name);
    AnimationState* GetState(const VelkaStr& name) { return GetState(name.c_str()); }
    const States& GetStates() const { return m_States; }
    bool Play(const char* name, int mode);
    void CrossFade(const char* name, float fadeLength, int mode);
    void Blend(const char* name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueued(const char* name, float fadeLength, int queueMode, int playMode);
    void CrossFadeState(AnimationState& state, float fadeLength, int playMode, bool clearQueue);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode);
    void Stop();
    void Stop(const char* name);
    void Rewind();
    void Rewind(const char* name);
    void Sample();
    bool IsPlaying();
    bool IsPlaying(const char* name);
    bool PlayDefaultAnimation(int mode);
    void AddClip(AnimationClip& clip, const VelkaStr& newName, int firstFrame, int lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const char* name);
    void SyncLayer(int layer) { m_SyncedLayers.insert(layer); }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }

    // Advances, fires events and samples; the manager's step.
    void UpdateAnimation(double time);
    // A state for which FireEvents must stop: removed or its owner going.
    bool IsStateGone(const AnimationState& state) const { return !m_RemovedStates.empty() && IsStateRemoved(state); }

    // Culling.
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetRenderers() const { return m_Renderers; }
    bool IsInManagerList() const { return m_ManagerLink.IsInList(); }
    bool IsInPhysicsList() const;

    // What the sampler keeps (legacy/AnimationSampling.cpp).
    CurveTargetArray& GetBoundCurves() { return m_BoundCurves; }
    std::vector<Transform*>& GetAffectedRoots() { return m_AffectedRoots; }
    uint32_t& GetTransformChangedMask() { return m_TransformChangedMask; }
    AnimationState** GetActiveStates() { return m_ActiveStates; }
    int& GetActiveStateCount() { return m_ActiveStateCount; }
    int& GetDirty() { return m_Dirty; }
    States& GetStatesForSampling() { return m_States; }

    static void UpdateAll();

protected:
    ~Animation() override;

private:
    static AnimationClip* ValidateLegacyClip(AnimationClip* clip, const Animation& owner);
    AnimationState* AppendState(const VelkaStr& name, AnimationClip* clip, bool isClone);
    AnimationState* CreateQueuedClone(AnimationState& source);
    void DeleteState(size_t index);
    void DeleteAllStates();
    void DropQueueEntriesOf(const AnimationState& state);
    void ProcessQueue(bool& needsSampling);
    void GetRemainingTimes(int layer, float& allRemaining, float& layerRemaining) const;
    void SyncLayers();
    bool HasStateInArray(const AnimationState& state) const;
    bool IsStateRemoved(const AnimationState& state) const;
    bool AnyStateNeedsSampling() const;
    void FoldStateDirtyBits();
    double CurrentTime() const;

    void CollectRenderers(Transform& transform);
    void ClearRendererListeners();
    void CheckVisibility();
    void AfterVisibilityChanged();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);

    // What every update reads comes first and together, so that an update
    // touches few cache lines of the component.
    States m_States;
    int m_Dirty = 0;
    int m_ActiveStateCount = 0;
    // While UpdateAnimation runs, removed states wait in m_RemovedStates.
    int m_UpdateDepth = 0;
    uint32_t m_TransformChangedMask = 0;
    CurveTargetArray m_BoundCurves;
    std::vector<Transform*> m_AffectedRoots;
    std::set<int> m_SyncedLayers;
    std::vector<QueuedAnimation> m_Queue;
    std::vector<AnimationState*> m_RemovedStates;
    bool m_AnimatePhysics = false;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};

    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    int m_CullingType = 0;

    bool m_Visible = false;
    std::vector<Renderer*> m_Renderers;
    ManagerLink m_ManagerLink;
};

void RegisterClass_Animation();

// Version 3 and its reads: culling types 2 and 3 are read as 1; version-2
// data keeps the bool "m_AnimateOnlyIfVisible" (a later "m_CullingType"
// overrides it).
template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if (transfer.IsOldVersion(2))
    {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
    }
    transfer.Transfer(m_Animation, "m_Animation", TransferMetaFlags(0x800));
    transfer.Transfer(m_Animations, "m_Animations", TransferMetaFlags(0x800));
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", TransferMetaFlags(0x800));
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kCullingBasedOnRenderers;
}

// The sampling step (legacy/AnimationSampling.cpp).
void SampleAnimation(Animation& animation);
// Layer-aware normalised weights of the states that take part (mask bit l,
// or for the general path: clip, enabled, weight > 0.0001, slot i, blend 0).
void CalculateMaskWeights(AnimationState* const* states, int count, float* weights, uint32_t mask);
void CalculateCurveWeights(AnimationState* const* states, int count, int targetIndex, float* weights);

// "VelkaEngine.Animation::…".
void RegisterAnimationInternalCalls();
