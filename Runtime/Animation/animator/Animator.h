#pragma once
// Animator (class 95, a DirectorPlayer): animates its game object and the
// hierarchy below it from a RuntimeAnimatorController, played through its own
// controller playable, or from any playable a script plays into it. It binds
// the controller's clips to the hierarchy (skeleton, transforms, properties),
// joins the director in the phases of its update mode (0 and 2: phases 3 and
// 4; 1: phases 0 and 1), evaluates there in one job per animator, applies root
// motion, and writes the pose back on the main thread. With culling it
// follows the visibility of the renderers below it.
//
// Threading: main thread, except the evaluation jobs, which touch only their
// own animator's blobs and are waited for before the main thread goes on.
// The parameter calls may come from another thread while the jobs run: they
// reach the controller playables through a list the main thread replaces
// whole, and each playable locks its own values.
// ClearObject waits for the animator's pending job first.
// Ownership: the animator owns its run-time blobs (one allocator, freed in
// ClearObject) and its controller playable's graph.
// Errors: missing avatar, controller or renderers are not errors: there is
// less to bind or nothing to evaluate. An avatar without a constant (one
// refused at load) binds nothing: one warning, and the transforms stay as
// they are until the avatar gets a constant. Script callbacks run with immediate
// destruction disabled and the animator checks that it is still initialized
// after each of them.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"
#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/UserList.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class AnimationClip;
class AnimationSetClipSampler;
struct AnimationEvent;
class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;
struct AnimatorValueBinding;
struct AnimationSetMemory;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct HumanPose;
struct ControllerBindingSet;
struct SkeletonBinding;
struct SkeletonNodeValueSlots;
struct SkeletonPose;
struct Skeleton;
struct ValueArray;
class RuntimeAllocator;
namespace director
{
struct PlayerBindingEntry;
}

enum AnimatorCullingMode : int
{
    kAnimatorAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

enum AnimatorUpdateMode : int
{
    kAnimatorNormal = 0,
    kAnimatorAnimatePhysics = 1,
    kAnimatorUnscaledTime = 2,
};

class Animator final : public DirectorPlayer
{
    REGISTER_DERIVED_CLASS(Animator, DirectorPlayer)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Flags word bits.
    enum
    {
        kInRootMotion = 1 << 1,
        kInIKPass = 1 << 2,
    };

    Animator(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void GetProcessingCallbacks(std::vector<ProcessingCallback>& out) override;
    void GetBatchCallbacks(std::vector<BatchCallback>& out) override;
    void OnGraphChanged(DirectorFrameData& frameData, Playable* root, int outputIndex) override;
    bool CanPrepareGraphInJob(const Playable* root) const override;
    bool PreparesGraphItself(const Playable* root) const override { return CanPrepareGraphInJob(root); }
    int GetTimeUpdateMode() const override { return m_UpdateMode == kAnimatorUnscaledTime ? 2 : 1; }
    void SetTimeUpdateMode(int) override {}
    void ApplyUpdatePhase() override;
    // Own virtuals, after DirectorPlayer's.
    virtual void OnTransformChanged(int mask);

    // Serialized settings.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }

    // Life cycle.
    void Rebind();
    void ClearObject();
    bool IsInitialized() const { return m_AvatarOutput != nullptr && m_ValueBinding != nullptr; }
    bool IsVisible() const { return m_Visible; }
    int GetFlags() const { return m_Flags; }

    // Evaluation (AnimatorEvaluation.cpp).
    static void FirstPassBatch(const std::vector<director::PlayerBindingEntry>& entries);
    static void SecondPassBatch(const std::vector<director::PlayerBindingEntry>& entries);
    // Evaluates at once, even when disabled; NaN and infinite steps count as 0.
    using DirectorPlayer::Update;
    void Update(float deltaTime);
    void ApplyBuiltinRootMotion();
    // Hands a clip event the clip's walk finds to the scripts of target (an
    // animator) with the state-info and clip-info records.
    static void FireClipEvent(AnimationEvent& event, Object* target, void* stateInfo, void* clipInfo);

    // The avatar's answers; without one: false, false, false, 1, 0, 0.
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetFeetBottomHeight(bool left) const;
    // The transform the avatar's skeleton fits best at or below the
    // animator's; the animator's own without a skeleton or a match.
    Transform* GetAvatarRoot() const;
    // The transform bound to a human bone; null when not initialized, not
    // human, or the bone is out of range or not mapped.
    Transform* GetBoneTransform(int humanBone) const;
    // Whether transform is one of the transforms bound to the avatar's skeleton.
    bool IsBoneTransform(const Transform* transform) const;
    // Poses the hierarchy from clip at time (seconds of the clip) outside the
    // director, through bindings made for this call alone: a humanoid's
    // muscles through its avatar onto the bones (the root stays); an
    // optimised hierarchy's skeleton pose (its exposed transforms, and the
    // skinning until the next evaluation). False, with nothing written, for
    // a legacy clip, without a controller, and for what this sampling leaves
    // to the evaluation (a clip without a muscle clip, an optimised humanoid).
    bool SampleClipPose(AnimationClip& clip, float time);

    // The root (m_AvatarX) and the avatar input's switches; each ignored, or
    // zero or identity, when not initialized.
    Vector3f GetRootPosition() const;
    Quaternionf GetRootRotation() const;
    void SetRootPosition(const Vector3f& position);
    void SetRootRotation(const Quaternionf& rotation);
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    void SetFeetPivotActive(float value);
    void SetStabilizeFeet(bool value);
    void SetLayersAffectMassCenter(bool value);

    // Root-motion results of the last evaluation.
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);

    // Parameters (AnimatorParameters.cpp): the controller playables' status
    // bits ORed, kNoRootPlayable without a root playable, 0 for a setter with
    // no controller playable under it. The String forms hash the name and
    // report a failure by name, the ID forms by "Hash <id>".
    static constexpr int kNoRootPlayable = 64;
    static UInt32 StringToHash(const char* name);
    int SetFloatID(UInt32 id, float value);
    int SetIntegerID(UInt32 id, SInt32 value);
    int SetBoolID(UInt32 id, bool value);
    int SetTriggerID(UInt32 id);
    int ResetTriggerID(UInt32 id);
    int GetFloatID(UInt32 id, float& value);
    int GetIntegerID(UInt32 id, SInt32& value);
    int GetBoolID(UInt32 id, bool& value);
    int SetFloatIDDamp(UInt32 id, float value, float dampTime, float deltaTime);
    // -1 for the ID forms.
    void ReportParameterStatus(int status, const char* name, UInt32 id) const;
    void SetFloatString(const char* name, float value);
    void SetIntegerString(const char* name, SInt32 value);
    void SetBoolString(const char* name, bool value);
    void SetTriggerString(const char* name);
    void ResetTriggerString(const char* name);
    void SetFloatStringDamp(const char* name, float value, float dampTime, float deltaTime);
    float GetFloatString(const char* name);
    SInt32 GetIntegerString(const char* name);
    bool GetBoolString(const char* name);
    bool IsParameterControlledByCurveString(const char* name);
    // name null: reported by "Hash <id>".
    bool IsParameterControlledByCurve(UInt32 id, const char* name);
    std::vector<AnimatorControllerParameter> GetParameters();

    // Layers and states of the first controller playable (defaults without one).
    int GetLayerCount();
    VelkaStr GetLayerName(int layer);
    int GetLayerIndex(const char* name);
    float GetLayerWeight(int layer);
    void SetLayerWeight(int layer, float weight);
    bool GetCurrentAnimatorStateInfo(int layer, AnimatorStateInfo& info);
    bool GetNextAnimatorStateInfo(int layer, AnimatorStateInfo& info);
    bool IsInTransition(int layer);
    bool HasState(int layer, UInt32 stateID);
    VelkaStr ResolveHash(UInt32 hash) const;
    using DirectorPlayer::Play;
    void Play(UInt32 stateHash, int layer, float normalizedTime);
    void CrossFade(UInt32 stateHash, float transitionDuration, int layer, float normalizedTime);
    void PlayInFixedTime(UInt32 stateHash, int layer, float fixedTime);
    void CrossFadeInFixedTime(UInt32 stateHash, float transitionDuration, int layer, float fixedTime);
    // "Not initialized", else the summed clip statistics in three lines.
    VelkaStr GetStats();

    // IK goals 0-3 (feet, hands) of a humanoid, only inside "OnAnimatorIK"
    // (flags bit 2): elsewhere the setters are ignored and the getters answer
    // zero or identity. Rotations are kept relative to the goal's reference.
    bool CheckIfInIKPass() const { return (m_Flags & kInIKPass) != 0; }
    // The rest orientation of IK goal 0-3.
    static Quaternionf GetGoalReferenceRotation(int goal);
    Vector3f GetIKPosition(int goal) const;
    void SetIKPosition(int goal, const Vector3f& position);
    Quaternionf GetIKRotation(int goal) const;
    void SetIKRotation(int goal, const Quaternionf& rotation);
    float GetIKPositionWeight(int goal) const;
    void SetIKPositionWeight(int goal, float weight);
    float GetIKRotationWeight(int goal) const;
    void SetIKRotationWeight(int goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeight(float weight, float body, float head, float eyes);
    // Hints 0-3 (knees, elbows) of the same goals, under the same rule.
    Vector3f GetIKHintPosition(int hint) const;
    void SetIKHintPosition(int hint, const Vector3f& position);
    float GetIKHintPositionWeight(int hint) const;
    void SetIKHintPositionWeight(int hint, float weight);
    // The human pose's body; zero or identity (or ignored) unless an
    // initialized humanoid.
    Vector3f GetBodyPosition() const;
    Quaternionf GetBodyRotation() const;
    void SetBodyPosition(const Vector3f& position);
    void SetBodyRotation(const Quaternionf& rotation);
    // The local rotation of a human bone's skeleton node in the workspace's
    // human pose; a bone without a node, or a generic avatar, is ignored.
    void SetBoneLocalRotation(int humanBone, const Quaternionf& rotation);

    // The first controller playable's transition and the clips its layer
    // plays now or next (instance ID, weight); false or empty without one.
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info);
    void GetAnimatorClipInfo(int layer, bool current, std::vector<std::pair<int, float>>& clips);
    // The state machine behaviours whose managed class is type or derives
    // from it, over all controller playables in order.
    MonoBehaviour* GetBehaviour(MonoClass* type);
    std::vector<int> GetBehaviours(MonoClass* type);

    // Target matching (humanoids): moves the root motion so that target
    // 0-5 (root, body, feet, hands) reaches position and rotation, by the
    // weights, between the two normalized times of layer 0's current state.
    // Ignored while a match is active, not initialized, or in transition.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target, const Vector3f& positionWeight,
                     float rotationWeight, float startNormalizedTime, float targetNormalizedTime);
    // complete: the next evaluation ends the match at its target; else it is dropped now.
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0; }
    float GetMatchStartTime() const { return m_MatchStartTime; }
    void SetTarget(int target, float normalizedTime);
    // The evaluated target of the last frame (humanoids).
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const { return m_TargetRotation; }

    // Recorder: recorderMode 0 offline, 1 playback, 2 record.
    static constexpr int kMaxRecordedFrames = 10000;
    void StartRecording(int frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    int GetRecorderMode() const { return m_RecorderMode; }
    float GetPlaybackTime() const { return m_RecorderMode == 1 ? m_PlaybackTime : -1.0f; }
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    int GetRecordedFrameCount() const;
    size_t GetRecordedBytes() const;
    // The bytes all recorded frames of one animator may hold; a frame past
    // it is not recorded (reported once per recording).
    static void SetRecorderByteBudget(size_t bytes);

    // What the animator plays and binds (tests and the playables read them).
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    director::AnimationPlayable* GetRootPlayable() const { return m_RootPlayable; }
    const director::AnimationEvaluationContext& GetEvaluationContext() const { return m_Context; }
    const ControllerBindingSet* GetBindingSet() const { return m_BindingSet; }
    AnimationSetMemory* GetAnimationSetMemory() const { return m_AnimationSetMemory; }
    const AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    const AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    const AvatarOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    const AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarWorkspace; }
    const AvatarInput* GetAvatarInput() const { return m_AvatarInput; }
    const std::vector<Renderer*>& GetTrackedRenderers() const { return m_Renderers; }

private:
    friend struct AnimatorEvaluation;
    struct Recorder;
    struct HumanSample;
    // humanLocal: a humanoid's local pose from the human steps, else null.
    void PoseSampledSkeleton(const Skeleton& skeleton, const SkeletonPose& fallback, const AnimatorValueBinding& binding,
                             const SkeletonBinding& skeletonBinding, const ValueArray& values, const SkeletonPose* humanLocal,
                             RuntimeAllocator& allocator);
    void PoseSkeletonFromCurves(AnimationClip& clip, float time);
    // The skinning reads the evaluated pose; a sample stands in for it
    // until the next evaluation.
    void KeepSampledPose(const SkeletonPose& local, const SkeletonPose& global);
    HumanPose* IKPose() const;
    void FreeRecorder();
    void TakePrivateMemories();
    void RecordFrame(float duration);
    void SeekRecorder(float time);
    float GetCurrentRecordedTime() const;
    // The controller playables under the root playable, found on first use;
    // what a caller holds stays as it was when the graph changes.
    class ControllerPlayableList
    {
    public:
        using Items = std::vector<AnimatorControllerPlayable*>;
        explicit ControllerPlayableList(std::shared_ptr<const Items> items) : m_Items(std::move(items)) {}
        Items::const_iterator begin() const { return m_Items->begin(); }
        Items::const_iterator end() const { return m_Items->end(); }
        bool empty() const { return m_Items->empty(); }
        size_t size() const { return m_Items->size(); }
        AnimatorControllerPlayable* operator[](size_t i) const { return (*m_Items)[i]; }

    private:
        std::shared_ptr<const Items> m_Items;
    };
    ControllerPlayableList ControllerPlayables();
    AnimatorControllerPlayable* FirstControllerPlayable();
    ~Animator() override;

    void Initialize();
    void CreateAvatarData(Transform& root);
    void BindClips(Transform& root);
    void CopyLayerData();
    void FillContext();
    // Whether the human pose of every layer places the mass centre (else
    // the graph keeps a second pose of the base layer for it).
    bool LayersAffectMassCenter() const;
    void DestroyBindings();
    void ReleaseRootPlayable();
    bool IsActiveAndEnabled() const;
    void DropOwnController();

    // Culling.
    void TrackRenderers();
    void ClearRenderers();
    void CollectRenderers(Transform& transform);
    void RecomputeVisible();
    void OnBecameVisible();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    static void OnMessage(Object* receiver, int messageID, MessageData& data);
    static void OnModified(Object* receiver, int messageID, MessageData& data);
    static void OnAddComponent(Object* receiver, int messageID, MessageData& data);

    // Serialized.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int m_CullingMode = kAnimatorAlwaysAnimate;
    int m_UpdateMode = kAnimatorNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Run time.
    bool m_Visible = true;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    // The avatar set has no constant and that was said; once per avatar set.
    bool m_InvalidAvatarLogged = false;
    int m_Flags = 0;
    float m_Speed = 1.0f;
    RuntimeAllocator m_Allocator;
    JobFence m_Fence;
    AvatarConstant* m_OwnAvatarConstant = nullptr;
    const AvatarConstant* m_AvatarConstant = nullptr;
    AvatarInput* m_AvatarInput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    AvatarOutput* m_AvatarOutput = nullptr;
    SkeletonBinding* m_SkeletonBinding = nullptr;
    ControllerBindingSet* m_BindingSet = nullptr;
    AnimatorValueBinding* m_ValueBinding = nullptr;
    AnimationSetMemory* m_AnimationSetMemory = nullptr;
    // Samples the binding set's clips for the graph's clip nodes; lives as
    // long as the set, and the nodes release their bindings before both go.
    AnimationSetClipSampler* m_ClipSampler = nullptr;
    director::AnimationEvaluationContext m_Context;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;

    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf::identity();
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);

    std::vector<Renderer*> m_Renderers;
    UserList m_UserList;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    director::AnimationPlayable* m_RootPlayable = nullptr;
    // Null until found. Only the main thread replaces it (when the graph's
    // controllers change), never the jobs; another thread finding it null
    // may fill it.
    std::atomic<std::shared_ptr<const ControllerPlayableList::Items>> m_ControllerPlayables;
    // The own controller playable the list above holds alone, as the main
    // thread last stored it; null when it must look again.
    AnimatorControllerPlayable* m_ListedController = nullptr;
    // The pose write may tell the hierarchy's changes below the root itself
    // (nothing the main thread writes after it can change them); and did.
    bool m_TellDescendantsInJob = false;
    bool m_DescendantsToldInJob = false;
    // The director's frame whose preparation of the own controller it left
    // to this pass (run with the step, in the job); null once run.
    director::FrameData* m_LeftToPrepare = nullptr;
    // The clip events of the last evaluation, fired and emptied after it.
    std::vector<director::AnimationClipEventRecord> m_Events;
    // Frame delta of the pass in progress (for the job).
    float m_PassDelta = 0;
    Recorder* m_Recorder = nullptr;
    int m_RecorderMode = 0;
    float m_PlaybackTime = 0;
    float m_PlaybackDelta = 0;
    // Optimised hierarchy: the local pose the values give, and each skeleton
    // node's value slots (position, rotation, scale).
    SkeletonPose* m_LocalSkeletonPose = nullptr;
    std::vector<SkeletonNodeValueSlots> m_NodeSlots;
    // The active match request (start time -1: none).
    float m_MatchStartTime = -1;
    SInt32 m_MatchState = -1;
    int m_MatchTarget = 0;
    Vector3f m_MatchPosition = Vector3f(0, 0, 0);
    Quaternionf m_MatchRotation = Quaternionf::identity();
    Vector3f m_MatchPositionWeight = Vector3f(1, 1, 1);
    float m_MatchRotationWeight = 0;
    bool m_MatchCompleted = false;
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf::identity();
    // m_AvatarMemory is one block of this size (a recorder's private copy).
    size_t m_AvatarMemoryBlockSize = 0;
};

// The state machine behaviours' messages of the animator's controller
// playables, masked (enter, exit and update after the events; move in the
// root motion; IK in each IK pass). True when some behaviour's method ran to
// its end. Stops once the animator is no longer initialized. Main thread;
// immediate destruction stays disabled while it runs.
bool SendAnimatorBehaviourMessages(Animator& animator, int mask);

void RegisterClass_Animator();
// The scripts' Animator, AnimatorUtility and AnimationClip.SampleAnimation.
void RegisterAnimatorInternalCalls();

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", TransferMetaFlags(0x800000));
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", TransferMetaFlags(0x800000));
    // Up to version 2 the update mode was one bool.
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics", TransferMetaFlags(0x800000));
        m_UpdateMode = animatePhysics ? kAnimatorAnimatePhysics : kAnimatorNormal;
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", TransferMetaFlags(0x800000));
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", TransferMetaFlags(0x800000));
    transfer.Align();
}
