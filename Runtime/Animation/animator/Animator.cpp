/*
 * Keeps one animator's bindings in step with its avatar, its controller or a script's playable
 * graph, and the transforms below its game object. Rebind leads to Initialize, which releases the
 * old data, creates the avatar data, binds the clips to value slots and hands the resulting
 * m_Context down the graph. That context holds raw pointers into the bindings, so whoever rebuilds
 * them must fill it and pass it on again. ClearObject is the common way back to the unbound state,
 * and asset-change messages lead there. Renderer events separately maintain m_Visible for the
 * culling modes.
 */
#include "Runtime/Animation/animator/Animator.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/animator/AnimatorTransforms.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimationSetClipSampler.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/Runtime/MotionOutput.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Animator/controller/ControllerRenames.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Animator, &Animator::InitializeClass, nullptr, &Animator::CleanupClass)
// The byte-swapping write is not a form this player stores components in.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(Animator)

namespace animatorcomponent
{
constexpr int kAnimatorOverrideControllerClassID = 221;
// The object event that tells listeners the animator let go of its bindings.
constexpr int kClearedEventCode = 3;

// Packs world position, rotation and lossy scale into one xform. The fourth component is 0 for
// translation and 1 for scale; OnTransformChanged pads the same way, so a partial update yields
// the same value as a full one.
math::xform TransformX(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    const Vector3f scale = transform.GetWorldScaleLossy();
    math::xform x;
    x.t = math::float4(position.x, position.y, position.z, 0);
    x.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    x.s = math::float4(scale.x, scale.y, scale.z, 1);
    return x;
}

// The local pose is updated first because the global pose is computed from it. With a null
// humanReverseIndex the local pose is used exactly as passed in, and neither the values nor the
// slots are read.
void HumanLocalPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                            const SkeletonNodeValueSlots* slots, const int32_t* humanReverseIndex, SkeletonPose& local,
                            SkeletonPose& global)
{
    // The root stays the avatar's placement the human steps put there;
    // without the human nodes known the values would overwrite them.
    if (humanReverseIndex != nullptr)
        ValueArrayToSkeletonPose(skeleton, fallback, values, slots, local, humanReverseIndex, true);
    SkeletonPoseComputeGlobal(skeleton, local, global);
}
} // namespace animatorcomponent

// The working data made in this class comes from m_Allocator, so each matching Destroy or
// Deallocate call has to be given that same allocator.
Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_Allocator(MemLabelId(MemLabelIdentifier::kMemAnimation)), m_UserList(this)
{
}

// The bindings, avatar data and controller playable are not released here. MainThreadCleanup does
// that, while the playables can still be reached.
Animator::~Animator() { FreeRecorder(); }

// ------------------------------------------------------------ class set-up

void Animator::InitializeClass()
{
    // The message payload is an int holding the change bits, which OnMessage passes on as the
    // mask.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Animator), kTransformChanged, &Animator::OnMessage, kMessageDataInt);
    // A change to a controller, motion or avatar can invalidate pointers held by the bindings, so
    // these messages share one handler that drops everything.
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion, &kDidModifyAvatar})
        Velka::GameObject::RegisterMessageHandler(CLASS_ID(Animator), *message, &Animator::OnModified, 0);
    // The payload is registered as a Component, which is what allows OnAddComponent to cast the
    // raw data back to an object pointer.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Animator), kDidAddComponent, &Animator::OnAddComponent, CLASS_ID(Component));
    RegisterControllerConstantRenames();
    RegisterAvatarConstantRenames();
    RegisterStateConstantRename();
    InitializeHumanTraitNames();
    AnimationClip::SetFireAnimationEventFunction(&Animator::FireClipEvent);
}

void Animator::CleanupClass()
{
    // Takes back the hook set in InitializeClass, so clips no longer call into this class after
    // its clean-up.
    AnimationClip::SetFireAnimationEventFunction(nullptr);
    CleanupHumanTraitNames();
}

void Animator::OnMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(int(data.m_Data));
}

// Releases the bound data without rebuilding it; making it again is left to Initialize.
void Animator::OnModified(Object* receiver, int, MessageData&) { static_cast<Animator*>(receiver)->ClearObject(); }

// Reacts to renderers alone, as they decide visibility. The list is built anew rather than
// appended to, so m_Visible is recomputed along with it. An inactive animator can skip this
// because Rebind tracks renderers once it is active.
void Animator::OnAddComponent(Object* receiver, int, MessageData& data)
{
    auto* animator = static_cast<Animator*>(receiver);
    auto* component = reinterpret_cast<Object*>(data.m_Data);
    if (component != nullptr && component->IsDerivedFrom(CLASS_ID(Renderer)) && animator->IsActive())
        animator->TrackRenderers();
}

// ------------------------------------------------------------ settings

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller; }
Avatar* Animator::GetAvatar() const { return m_Avatar; }

bool Animator::IsActiveAndEnabled() const { return GetEnabled() && IsActive(); }

// Has four outcomes: the same controller does nothing, an override without a base is refused, an
// override sharing the old controller constant is swapped in place, and anything else, null
// included, goes through a full Rebind.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    RuntimeAnimatorController* old = m_Controller;
    if (controller == old)
        return;
    const bool isOverride = controller != nullptr && controller->IsDerivedFrom(animatorcomponent::kAnimatorOverrideControllerClassID);
    // Checked before m_Controller is assigned, so a refused override leaves the current controller
    // and its playback untouched.
    if (isOverride && controller->GetControllerConstant() == nullptr)
    {
        ErrorStringObject(Format("Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no "
                                 "AnimatorController to override.",
                                 controller->GetName())
                              .c_str(),
                          GetInstanceID());
        return;
    }
    // Assigned ahead of both paths below, since BindClips and Initialize read the controller from
    // this member.
    m_Controller = controller;
    // An override over the controller already played keeps the playable and its state.
    if (isOverride && old != nullptr && m_ControllerPlayable != nullptr && IsInitialized() &&
        old->GetControllerConstant() == controller->GetControllerConstant())
    {
        m_ControllerPlayable->ReplaceController(controller);
        if (Transform* root = GetGameObject().QueryComponentTransform())
        {
            // BindClips subscribes to the new controller but removes no earlier subscription.
            // Clearing the list first drops the old controller, and the avatar must then be added
            // back because the clear removed it too.
            m_UserList.Clear();
            if (Avatar* avatar = m_Avatar)
                avatar->GetUserList().AddUser(m_UserList);
            BindClips(*root);
        }
        // The layer infos hold mask pointers taken from the binding set that BindClips has just
        // replaced, so they are refreshed before the graph is evaluated again.
        CopyLayerData();
        FillContext();
        // The nodes still carry the earlier context, whose value and sampler pointers went with
        // the old bindings.
        if (m_RootPlayable != nullptr)
            director::SetEvaluationContextRecursive(m_RootPlayable, m_Context);
        return;
    }
    Rebind();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if (avatar == GetAvatar())
        return;
    m_Avatar = avatar;
    // The invalid-avatar warning is given once per assigned avatar, so a new one gets its own
    // chance to be reported.
    m_InvalidAvatarLogged = false;
    Rebind();
}

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    // Entering or leaving the always-animate mode changes whether renderers are listened to at
    // all. An inactive animator just stores the mode, and Rebind applies it later.
    if (IsActive())
        TrackRenderers();
}

void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    // Stored before the restart, because GetBatchCallbacks and ApplyUpdatePhase read this member
    // to choose their phases.
    m_UpdateMode = mode;
    // The phases and the time mode are taken when the graph starts.
    if (IsWorldPlaying() && IsActiveAndEnabled() && m_RootPlayable != nullptr)
    {
        director::AnimationPlayable* root = m_RootPlayable;
        Stop();
        Play(root, nullptr);
    }
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    // The skeleton and value bindings come from different creation functions depending on this
    // flag, so those made under the old setting cannot be kept.
    ClearObject();
}

// ------------------------------------------------------------ avatar and root

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsValid();
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman();
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->HasRootMotion();
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = m_Avatar;
    // Without an avatar the scale is 1, which leaves a length multiplied by it unchanged.
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetFeetBottomHeight(bool left) const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetFeetBottomHeight(left) : 0.0f;
}

// Reads the animator's own root placement in m_AvatarX, not the Transform. Before initialisation
// there is no such memory and the origin is returned.
Vector3f Animator::GetRootPosition() const
{
    if (!IsInitialized())
        return Vector3f(0, 0, 0);
    const math::float4& t = m_AvatarMemory->m_AvatarX.t;
    return Vector3f(t.x, t.y, t.z);
}

Quaternionf Animator::GetRootRotation() const
{
    if (!IsInitialized())
        return Quaternionf::identity();
    const math::float4& q = m_AvatarMemory->m_AvatarX.q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Changes the stored placement and leaves the Transform alone. Before initialisation the value is
// dropped, and CreateAvatarData later takes the placement from the Transform.
void Animator::SetRootPosition(const Vector3f& position)
{
    if (IsInitialized())
        m_AvatarMemory->m_AvatarX.t = math::float4(position.x, position.y, position.z, 0);
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsInitialized())
        m_AvatarMemory->m_AvatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

float Animator::GetGravityWeight() const
{
    // The motion output is tested separately because an avatar output may come without one; the
    // weight is then 0.
    return IsInitialized() && m_AvatarOutput->m_MotionOutput != nullptr ? m_AvatarOutput->m_MotionOutput->m_GravityWeight : 0.0f;
}

float Animator::GetPivotWeight() const { return IsInitialized() ? m_AvatarMemory->m_PivotWeight : 0.0f; }

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    // An index of -1 means that no value slot is bound for that root channel. One bound channel is
    // enough for a true result.
    return IsInitialized() && (m_ValueBinding->m_RootPositionIndex != -1 || m_ValueBinding->m_RootRotationIndex != -1);
}

void Animator::SetFeetPivotActive(float value)
{
    // The input block lives from CreateAvatarData to ClearObject. A value set before
    // initialisation is therefore ignored, and one set afterwards does not survive a rebind. The
    // two setters below follow the same rule.
    if (IsInitialized())
        m_AvatarInput->m_FeetPivotActive = value;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (IsInitialized())
        m_AvatarInput->m_StabilizeFeet = value;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (IsInitialized())
        m_AvatarInput->m_LayersAffectMassCenter = value;
}

// ------------------------------------------------------------ director

void Animator::GetProcessingCallbacks(std::vector<ProcessingCallback>&)
{
    // The animator evaluates by batch (GetBatchCallbacks); DirectorPlayer's
    // own process pass is not for it.
}

// Registers two passes in ascending phases: 0 and 1 when animating with physics, 3 and 4
// otherwise. The second pass has to keep the higher number so that it follows the first.
void Animator::GetBatchCallbacks(std::vector<BatchCallback>& out)
{
    const bool physics = m_UpdateMode == kAnimatorAnimatePhysics;
    // The batches find each animator through its entry's owner.
    void* owner = static_cast<Animator*>(this);
    out.push_back(BatchCallback{&Animator::FirstPassBatch, physics ? 0 : 3, owner});
    out.push_back(BatchCallback{&Animator::SecondPassBatch, physics ? 1 : 4, owner});
}

// The first two tests together prove m_ControllerPlayable non-null before it is dereferenced.
// Comparing m_RootPlayable as well rules out the case where the controller's playable exists but
// another graph is the one being played.
bool Animator::CanPrepareGraphInJob(const Playable* root) const
{
    // Only its own controller's graph: a script's graph may hold script
    // playables, and a controller with behaviours calls them in its step.
    return root != nullptr && root == m_ControllerPlayable && m_RootPlayable == m_ControllerPlayable &&
           m_ControllerPlayable->PreparesOnItsOwn();
}

void Animator::ApplyUpdatePhase()
{
    // Uses the same phase as the first pass in GetBatchCallbacks, 0 for physics and 3 otherwise.
    // The two places have to be changed together.
    if (PlayerGraph* graph = GetPlayerGraph())
        graph->SetPhase(m_UpdateMode == kAnimatorAnimatePhysics ? 0 : 3);
}

void Animator::OnGraphChanged(DirectorFrameData&, Playable*, int)
{
    if ((m_ControllerPlayable != nullptr && !m_ControllerPlayable->IsInitialized()) || m_RootPlayable == nullptr)
        return;
    // The controller rewires its own states as they change; its clips, and so
    // the bindings, stay the controller's. Only a script's graph is rebound.
    if (m_RootPlayable != m_ControllerPlayable && m_RootPlayable->HasGraphChanged())
    {
        if (Transform* root = GetGameObject().QueryComponentTransform())
        {
            // Evaluation data is released while the old bindings still exist. This call also
            // detaches the controller from its playable, which is why it is attached again after
            // BindClips.
            ReleaseRootPlayable();
            DestroyAnimatorValueBinding(m_ValueBinding, m_Allocator);
            // Set to null because BindClips runs DestroyBindings, which would otherwise destroy
            // the same binding a second time.
            m_ValueBinding = nullptr;
            BindClips(*root);
            if (m_ControllerPlayable != nullptr && m_Controller.GetInstanceID() != 0)
                m_ControllerPlayable->SetAnimatorController(m_Controller);
            CopyLayerData();
            FillContext();
        }
    }
    else if (!IsInitialized())
        Initialize();
    // Runs for the rebound, freshly initialised and unchanged cases alike, so nodes added since
    // the last call also receive the context.
    if (m_RootPlayable != nullptr)
        director::SetEvaluationContextRecursive(m_RootPlayable, m_Context);
}

// ------------------------------------------------------------ life cycle

void Animator::Reset()
{
    Super::Reset();
    // Sets the defaults without touching any bindings. AwakeFromLoad is where loaded settings lead
    // to a rebind.
    m_CullingMode = kAnimatorAlwaysAnimate;
    m_UpdateMode = kAnimatorNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind();
}

void Animator::AddToManager()
{
    // Restarts the animator's own controller graph and no other. A script's graph is not played
    // from here, though it is still given the context below.
    if (IsActiveAndEnabled() && m_ControllerPlayable != nullptr && m_RootPlayable == m_ControllerPlayable)
        Play(m_ControllerPlayable, nullptr);
    if (m_RootPlayable != nullptr)
        director::SetEvaluationContextRecursive(m_RootPlayable, m_Context);
}

void Animator::RemoveFromManager()
{
    // Being removed while still active and enabled does not end playback.
    if (!IsActiveAndEnabled())
        Stop();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    ClearObject();
    ClearRenderers();
}

void Animator::MainThreadCleanup()
{
    // Unsubscribing comes first so that the teardown below is not entered again through a change
    // message.
    m_UserList.Clear();
    ClearObject();
    ClearRenderers();
    if (m_ControllerPlayable != nullptr)
    {
        // The member is set to null before the graph is destroyed, so nothing reached during the
        // release finds a playable that is going away. ClearObject has to run earlier, as it still
        // works through this pointer.
        AnimatorControllerPlayable* playable = m_ControllerPlayable;
        m_ControllerPlayable = nullptr;
        if (m_RootPlayable == playable)
            m_RootPlayable = nullptr;
        director::ReleaseGraphRecursive(playable);
        playable->DestroyGraph(m_Allocator);
    }
    // A script's graph is not destroyed here; the animator just lets go of its pointer.
    m_RootPlayable = nullptr;
    FreeRecorder();
    Super::MainThreadCleanup();
}

void Animator::Rebind()
{
    // Recorded frames belong to the bindings they were made with.
    FreeRecorder();
    m_RecorderMode = 0;
    // Playback returns to the controller's playable, so a graph a script had put in is no longer
    // the root. This is null until Initialize has created that playable.
    m_RootPlayable = m_ControllerPlayable;
    Initialize();
    if (IsActive())
        TrackRenderers();
}

// Detaches the controller and frees evaluation data but keeps both playable pointers, so the
// caller can attach a controller again without building a new playable.
void Animator::ReleaseRootPlayable()
{
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->ReleaseScriptHandle();
        m_ControllerPlayable->SetAnimatorController(nullptr);
    }
    if (m_RootPlayable != nullptr)
        m_RootPlayable->ReleaseEvaluation();
}

// Returns the animator to its unbound state. Each pointer is set to null after its release, so
// repeated calls do no harm and Initialize can start with it every time. The playables themselves
// stay alive.
void Animator::ClearObject()
{
    // Sent before anything is freed, so listeners run while the bindings still exist.
    InvokeEvent(animatorcomponent::kClearedEventCode);
    // Waits for jobs behind the fence, which may still be using the memory released below.
    SyncFence(m_Fence);
    // The clip nodes release their bindings through the sampler, before the set goes.
    ReleaseRootPlayable();
    // Found afresh: the cached list may predate a script's graph change.
    m_ControllerPlayables.store(nullptr);
    m_ListedController = nullptr;
    if (m_RootPlayable != nullptr)
        for (AnimatorControllerPlayable* playable : ControllerPlayables())
            playable->DestroyStateMachineBehaviours();
    DestroyBindings();
    DestroySkeletonBinding(m_SkeletonBinding, m_Allocator);
    m_SkeletonBinding = nullptr;
    DestroySkeletonPose(m_LocalSkeletonPose, m_Allocator);
    m_LocalSkeletonPose = nullptr;
    m_NodeSlots.clear();
    DestroyAvatarOutput(m_AvatarOutput, m_Allocator);
    m_AvatarOutput = nullptr;
    DestroyAvatarWorkspace(m_AvatarWorkspace, m_Allocator);
    m_AvatarWorkspace = nullptr;
    // A non-zero size marks avatar memory held as one block, which is given back in one call.
    // Otherwise its parts were made by CreateAvatarMemory and need the matching destroy function.
    // The size is reset afterwards so the next memory is released the right way.
    if (m_AvatarMemoryBlockSize != 0)
        m_Allocator.Deallocate(m_AvatarMemory);
    else
        DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    m_AvatarMemory = nullptr;
    m_AvatarMemoryBlockSize = 0;
    DestroyAvatarInput(m_AvatarInput, m_Allocator);
    m_AvatarInput = nullptr;
    // m_AvatarConstant may point to this object or into the avatar asset. Just the one the
    // animator made itself is destroyed; the other pointer is merely dropped.
    DestroyAvatarConstant(m_OwnAvatarConstant, m_Allocator);
    m_OwnAvatarConstant = nullptr;
    m_AvatarConstant = nullptr;
    m_Context = director::AnimationEvaluationContext();
    // The loop over ControllerPlayables() may have filled the cached list again, so it is reset a
    // second time.
    m_ControllerPlayables.store(nullptr);
    m_ListedController = nullptr;
    // An enabled animator keeps its graph playing through a clear, so that Initialize can rebuild
    // underneath it.
    if (!IsActiveAndEnabled())
        Stop();
    m_UserList.Clear();
}

// Resolves a bone in three steps: human bone to human skeleton node, that node to avatar skeleton
// node, and that to a transform. If bone 3 maps to human node 7 and entry 7 of the index array is
// 12, the result is m_NodeTransforms[12]. A negative index at either step means there is no
// mapping and gives null.
Transform* Animator::GetBoneTransform(int humanBone) const
{
    if (!IsInitialized() || !m_IsHuman || m_SkeletonBinding == nullptr || humanBone < 0 || humanBone >= human::kLastBone)
        return nullptr;
    const AvatarConstant& constant = *m_AvatarConstant;
    const SInt32 humanNode = constant.m_Human->m_HumanBoneIndex[humanBone];
    if (humanNode < 0 || UInt32(humanNode) >= constant.m_HumanSkeletonIndexCount)
        return nullptr;
    const SInt32 node = constant.m_HumanSkeletonIndexArray.Get()[humanNode];
    return node >= 0 && UInt32(node) < m_SkeletonBinding->m_NodeCount ? m_SkeletonBinding->m_NodeTransforms[node] : nullptr;
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    if (transform == nullptr || !IsInitialized() || m_SkeletonBinding == nullptr)
        return false;
    // Compares against the bound skeleton nodes, so a child transform that is not part of the
    // skeleton yields false.
    for (UInt32 i = 0; i < m_SkeletonBinding->m_NodeCount; ++i)
        if (m_SkeletonBinding->m_NodeTransforms[i] == transform)
            return true;
    return false;
}

// Finds the transform where the avatar's skeleton starts, which can differ from the animator's
// own. Without a skeleton, or when no names match, it falls back to the animator's own transform;
// null is left for a missing game object or transform.
Transform* Animator::GetAvatarRoot() const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    Transform* own = GetGameObject().QueryComponentTransform();
    const Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (own == nullptr || skeleton == nullptr || skeleton->m_Count == 0)
        return own;
    // An optimised hierarchy keeps only names, flattened below the root.
    // A name table shorter than the skeleton is not read past its end.
    const UInt32* names = constant->m_SkeletonNameIDCount >= skeleton->m_Count ? constant->m_SkeletonNameIDArray.Get() : nullptr;
    Transform* found = FindAvatarRootByNames(*skeleton, names, *own, m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

void Animator::Initialize()
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    // The creation functions below overwrite the member pointers, so whatever they hold has to be
    // released first.
    ClearObject();
    // An avatar refused at load holds no constant: nothing is bound, so the
    // transforms stay as they are; the animator still hears when it gets one.
    if (Avatar* avatar = m_Avatar; avatar != nullptr && !avatar->IsValid())
    {
        avatar->GetUserList().AddUser(m_UserList);
        if (!m_InvalidAvatarLogged)
        {
            m_InvalidAvatarLogged = true;
            WarningStringObject(
                Format("The Animator on '%s' does not play: its Avatar '%s' is not valid.", GetName(), avatar->GetName()).c_str(),
                GetInstanceID());
        }
        return;
    }
    Transform* root = GetAvatarRoot();
    if (root == nullptr)
        return;
    if (Avatar* avatar = m_Avatar)
        avatar->GetUserList().AddUser(m_UserList);
    // Must precede BindClips, which gives up after clearing when there is no avatar output and
    // reads the avatar constant and skeleton binding.
    CreateAvatarData(*root);
    BindClips(*root);
    if (RuntimeAnimatorController* controller = m_Controller)
    {
        // The playable is created once and reused across rebinds, with just its controller being
        // set again. MainThreadCleanup and DropOwnController are where it is destroyed.
        if (m_ControllerPlayable == nullptr)
        {
            m_ControllerPlayable = director::AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
            // Its state machines step in this animator's evaluation job.
            m_ControllerPlayable->SetStepDeferred(true);
        }
        m_ControllerPlayable->SetAnimatorController(controller);
        if (IsActiveAndEnabled())
            Play(m_ControllerPlayable, nullptr);
        CopyLayerData();
        // Set whether or not Play ran, so a disabled animator's graph also receives its behaviours
        // and context below.
        m_RootPlayable = m_ControllerPlayable;
    }
    FillContext();
    if (m_RootPlayable != nullptr)
    {
        for (AnimatorControllerPlayable* playable : ControllerPlayables())
            playable->CreateStateMachineBehaviours(this);
        director::SetEvaluationContextRecursive(m_RootPlayable, m_Context);
    }
}

void Animator::CreateAvatarData(Transform& root)
{
    const Avatar* avatar = m_Avatar;
    m_AvatarConstant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // An animator without an avatar gets an empty constant of its own, so later code can
    // dereference m_AvatarConstant. It is remembered separately because the animator has to
    // destroy this one.
    if (m_AvatarConstant == nullptr)
    {
        m_OwnAvatarConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), m_Allocator);
        m_AvatarConstant = m_OwnAvatarConstant;
    }
    m_AvatarInput = CreateAvatarInput(m_Allocator);
    m_AvatarMemory = CreateAvatarMemory(m_Allocator);
    m_AvatarWorkspace = CreateAvatarWorkspace(*m_AvatarConstant, m_Allocator);
    m_AvatarOutput = CreateAvatarOutput(*m_AvatarConstant, m_HasTransformHierarchy, m_ApplyRootMotion, m_Allocator);
    m_SkeletonBinding = m_HasTransformHierarchy ? CreateSkeletonBinding(root, *m_AvatarConstant, m_Allocator)
                                                : CreateExposedSkeletonBinding(root, *m_AvatarConstant, m_Allocator);
    // Taken from the animator's own transform and not from root, which may be a transform further
    // down.
    m_AvatarMemory->m_AvatarX = animatorcomponent::TransformX(*GetGameObject().QueryComponentTransform());
}

void Animator::DestroyBindings()
{
    // The value binding, memory and sampler were all built from the binding set, so the set is
    // destroyed last.
    DestroyAnimatorValueBinding(m_ValueBinding, m_Allocator);
    m_ValueBinding = nullptr;
    DestroyAnimationSetMemory(m_AnimationSetMemory, m_Allocator);
    m_AnimationSetMemory = nullptr;
    if (m_ClipSampler != nullptr)
    {
        // The sampler was constructed with placement new in allocator memory, so its destructor is
        // called by hand before the memory is returned.
        m_ClipSampler->~AnimationSetClipSampler();
        m_Allocator.Deallocate(m_ClipSampler);
        m_ClipSampler = nullptr;
    }
    // A set the animator made for a script's playable; a controller's is the animator's too.
    DestroyControllerBindingSet(m_BindingSet, m_Allocator);
    m_BindingSet = nullptr;
}

// Rebuilds everything that depends on the set of clips. They come from the controller if there is
// one, otherwise from whatever the root playable collects; with neither, an empty set is still
// built. The caller must already have created the avatar data.
void Animator::BindClips(Transform& root)
{
    // Bindings made from the old set go with it; the caller hands the graph
    // the new context.
    if (m_RootPlayable != nullptr)
        m_RootPlayable->ReleaseEvaluation();
    DestroyBindings();
    if (m_AvatarOutput == nullptr)
        return;
    const ControllerConstant* controllerConstant = nullptr;
    std::vector<BindingSetClip> clips;
    if (RuntimeAnimatorController* controller = m_Controller)
    {
        controllerConstant = controller->GetControllerConstant();
        controller->GetDependents().AddUser(m_UserList);
        for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
        {
            const AnimationClip* clip = reference;
            // A missing clip still takes up an entry, so the ones after it keep their index. With
            // three references and the second one null, the third clip stays at index 2.
            clips.push_back(clip != nullptr ? BindingSetClipOf(*clip) : BindingSetClip());
        }
        if (controllerConstant != nullptr)
            m_BindingSet = CreateControllerBindingSetForController(*controllerConstant, clips.data(), UInt32(clips.size()), m_Allocator);
    }
    else if (m_RootPlayable != nullptr)
    {
        std::vector<AnimationClip*> played;
        m_RootPlayable->CollectAnimationClips(played);
        for (AnimationClip* clip : played)
        {
            clips.push_back(clip != nullptr ? BindingSetClipOf(*clip) : BindingSetClip());
            // Script-played clips are subscribed to one by one, whereas the controller path
            // subscribes through the controller's dependents.
            if (clip != nullptr)
                clip->GetUserList().AddUser(m_UserList);
        }
    }
    // Reached when there is no controller constant to supply layers and states. It also covers an
    // empty clip list, so the code below can rely on having a set.
    if (m_BindingSet == nullptr)
        m_BindingSet = CreateClipBindingSet(clips.data(), UInt32(clips.size()), m_Allocator);
    m_ValueBinding = m_HasTransformHierarchy
                         ? CreateAnimatorValueBinding(*m_BindingSet, root, m_AvatarConstant, controllerConstant,
                                                      m_AllowConstantClipSamplingOptimization, m_Allocator)
                         : CreateExposedAnimatorValueBinding(*m_BindingSet, root, *m_AvatarConstant, controllerConstant, *m_SkeletonBinding,
                                                             m_AllowConstantClipSamplingOptimization, m_Allocator);
    m_AnimationSetMemory = CreateAnimationSetMemory(*m_BindingSet->m_AnimationSet, true, m_Allocator);
    m_ClipSampler = new (m_Allocator.Allocate(sizeof(AnimationSetClipSampler), alignof(AnimationSetClipSampler)))
        AnimationSetClipSampler(*m_BindingSet->m_AnimationSet, true);
    // Needs the default values, hence the value binding is created before the sampler is set up.
    m_ClipSampler->SetRootMotionAvatar(m_AvatarConstant, m_ValueBinding->m_Defaults);
    const ValueArrayConstant& layout = *m_ValueBinding->m_Defaults->m_ValueArrayConstant;
    // The arrays must match the layout of the new binding, whose slots may differ in number and
    // order, so the old ones are replaced and not reused.
    if (m_AvatarOutput->m_Values != nullptr)
        DestroyValueArray(m_AvatarOutput->m_Values, m_Allocator);
    if (m_AvatarOutput->m_ValueMask != nullptr)
        DestroyValueArrayMask(m_AvatarOutput->m_ValueMask, m_Allocator);
    m_AvatarOutput->m_Values = CreateValueArray(layout, m_Allocator);
    m_AvatarOutput->m_ValueMask = CreateValueArrayMask(layout, m_Allocator);
    // Starts the output from the defaults, so a slot that no clip writes holds a defined value.
    ValueArrayCopy(*m_ValueBinding->m_Defaults->m_Values, *m_AvatarOutput->m_Values);
    // The optimised hierarchy's pose is made from the values node by node.
    m_NodeSlots.clear();
    DestroySkeletonPose(m_LocalSkeletonPose, m_Allocator);
    m_LocalSkeletonPose = nullptr;
    const Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const AnimatorDefaultValues& defaults = *m_ValueBinding->m_Defaults;
    // The slot index arrays are read by skeleton node, so the counts must agree. If they differ,
    // no local pose is made and m_NodeSlots stays empty.
    if (!m_HasTransformHierarchy && skeleton != nullptr && skeleton->m_Count > 0 && defaults.m_SkeletonNodeCount == skeleton->m_Count)
    {
        m_LocalSkeletonPose = CreateSkeletonPose(*skeleton, m_Allocator);
        for (UInt32 i = 0; i < skeleton->m_Count; ++i)
        {
            SkeletonNodeValueSlots slots;
            slots.m_Position = defaults.m_NodePositionIndex[i];
            slots.m_Rotation = defaults.m_NodeRotationIndex[i];
            slots.m_Scale = defaults.m_NodeScaleIndex[i];
            m_NodeSlots.push_back(slots);
        }
    }
    m_IsHuman = m_AvatarConstant->IsHuman();
    // Reserved for non-human avatars. Either a root motion bone or root motion in the clips
    // suffices: with bone index -1 and a set that reports root motion, the result is true.
    m_HasRootMotion = !m_IsHuman && (m_AvatarConstant->m_RootMotionBoneIndex != -1 || m_BindingSet->m_AnimationSet->m_HasRootMotion);
    FillContext();
}

void Animator::CopyLayerData()
{
    if (m_ControllerPlayable == nullptr || m_ValueBinding == nullptr || m_BindingSet == nullptr)
        return;
    director::AnimationLayerMixerPlayable* mixer = m_ControllerPlayable->GetLayerMixer();
    if (mixer == nullptr)
        return;
    const AnimatorDefaultValues& defaults = *m_ValueBinding->m_Defaults;
    const AnimationSet& set = *m_BindingSet->m_AnimationSet;
    // The mixer may have more inputs than the bindings describe. With three inputs and two layers
    // bound, input 2 gets no mask and does not affect root motion, because both bounds checks
    // fail.
    for (int i = 0; i < mixer->GetInputCount(); ++i)
        if (director::AnimationLayerInfo* info = mixer->GetLayerInfo(i))
        {
            info->affectsRootMotion = UInt32(i) < defaults.m_LayerCount && defaults.m_LayerPassesRootMotion[i];
            const ValueArrayMask* mask = UInt32(i) < set.m_LayerCount && set.m_LayerMasks != nullptr ? set.m_LayerMasks[i] : nullptr;
            // A mask that keeps every value of the outputs' layout (a layer
            // without an avatar mask) is not applied each frame.
            const ValueArrayMask* shape = m_AvatarOutput != nullptr ? m_AvatarOutput->m_ValueMask : nullptr;
            info->valueMask = mask != nullptr && shape != nullptr && ValueArrayMaskAndKeepsAll(*mask, *shape) ? nullptr : mask;
        }
}

// Starts from an empty context so nothing from earlier bindings remains, and leaves it empty when
// nothing is bound. The pointers are borrowed, and this does not hand the context to the graph;
// the callers do.
void Animator::FillContext()
{
    m_Context = director::AnimationEvaluationContext();
    if (m_ValueBinding == nullptr)
        return;
    m_Context.valueConstant = m_ValueBinding->m_Defaults->m_ValueArrayConstant;
    m_Context.defaultValues = m_ValueBinding->m_Defaults->m_Values;
    m_Context.clipSampler = m_ClipSampler;
    m_Context.hasRootMotion = m_HasRootMotion;
    m_Context.isHuman = m_IsHuman;
    m_Context.rootMotionBoneIndex = m_AvatarConstant != nullptr ? m_AvatarConstant->m_RootMotionBoneIndex : -1;
    // The hand flags come from the human part of the constant, so they keep their defaults for a
    // generic avatar.
    if (m_IsHuman && m_AvatarConstant != nullptr && !m_AvatarConstant->m_Human.IsNull())
    {
        m_Context.hasLeftHand = m_AvatarConstant->m_Human->m_HasLeftHand;
        m_Context.hasRightHand = m_AvatarConstant->m_Human->m_HasRightHand;
    }
    m_Context.layersAffectMassCenter = LayersAffectMassCenter();
}

bool Animator::LayersAffectMassCenter() const
{
    // One layer, or none, has no other layers to keep out of the mass centre.
    return (m_AvatarInput != nullptr && m_AvatarInput->m_LayersAffectMassCenter) || m_ControllerPlayable == nullptr ||
           m_ControllerPlayable->GetLayerCount() == 1;
}

// Copies the changed parts of the world transform into m_AvatarX. A mask holding just the rotation
// bit rewrites q and leaves t and s as they were. Before initialisation it can be skipped, as
// CreateAvatarData reads the whole transform.
void Animator::OnTransformChanged(int mask)
{
    if (!IsInitialized())
        return;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    math::xform& x = m_AvatarMemory->m_AvatarX;
    // When both bits are set, one combined call fetches the pair instead of two separate reads.
    if ((mask & (kPositionChanged | kRotationChanged)) == (kPositionChanged | kRotationChanged))
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        x.t = math::float4(position.x, position.y, position.z, 0);
        x.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
    else if ((mask & kPositionChanged) != 0)
    {
        const Vector3f position = transform.GetPosition();
        x.t = math::float4(position.x, position.y, position.z, 0);
    }
    else if ((mask & kRotationChanged) != 0)
    {
        const Quaternionf rotation = transform.GetRotation();
        x.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
    if ((mask & kScaleChanged) != 0)
    {
        const Vector3f scale = transform.GetWorldScaleLossy();
        x.s = math::float4(scale.x, scale.y, scale.z, 1);
    }
}

void Animator::DropOwnController()
{
    // A script played its own graph in: the controller goes.
    m_Controller = nullptr;
    // Runs while the controller playable still exists, because it detaches the controller and
    // destroys the state machine behaviours through it. The playable is destroyed afterwards.
    ClearObject();
    if (m_ControllerPlayable != nullptr)
    {
        AnimatorControllerPlayable* playable = m_ControllerPlayable;
        m_ControllerPlayable = nullptr;
        director::ReleaseGraphRecursive(playable);
        playable->DestroyGraph(m_Allocator);
    }
}

// ------------------------------------------------------------ culling

void Animator::ClearRenderers()
{
    // The callback was registered with this animator as its user data, so it is removed before the
    // pointers are forgotten. Destroyed renderers have already left the list through their own
    // event.
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_Renderers.clear();
}

// Walks the given transform and its descendants depth first. Each renderer found is listed, and
// the HasEvent check keeps the callback from being registered twice for the same one.
void Animator::CollectRenderers(Transform& transform)
{
    if (Velka::GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Velka::Component& component = go->GetComponentAtIndex(i);
            if (!component.IsDerivedFrom(CLASS_ID(Renderer)))
                continue;
            auto* renderer = static_cast<Renderer*>(&component);
            m_Renderers.push_back(renderer);
            if (!renderer->HasEvent(&Animator::OnRendererEvent, this))
                renderer->AddEvent(&Animator::OnRendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

// Rebuilds the list and the visibility from scratch. The always-animate mode needs no listeners
// and counts as visible; in the other modes an animator with no renderers ends up not visible.
// OnBecameVisible is not called from here.
void Animator::TrackRenderers()
{
    ClearRenderers();
    if (m_CullingMode == kAnimatorAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryComponentTransform())
        CollectRenderers(*transform);
    m_Visible = false;
    for (Renderer* renderer : m_Renderers)
        m_Visible |= renderer->IsVisibleInScene();
}

// One visible renderer is enough. The mode is included because in always-animate mode the list is
// empty and would otherwise give false.
void Animator::RecomputeVisible()
{
    bool visible = m_CullingMode == kAnimatorAlwaysAnimate;
    for (Renderer* renderer : m_Renderers)
        visible |= renderer->IsVisibleInScene();
    m_Visible = visible;
}

// Appearing settles the answer at once, but disappearing needs a full recount: with two renderers
// in view and one leaving, the animator remains visible.
void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    auto& self = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case kRendererBecameVisibleEvent:
        // Only the change from hidden to visible calls OnBecameVisible; further renderers coming
        // into view do not repeat it.
        if (!self.m_Visible)
        {
            self.m_Visible = true;
            self.OnBecameVisible();
        }
        break;
    case kRendererBecameInvisibleEvent: self.RecomputeVisible(); break;
    case kWillDestroyEvent:
        // Erased before the recount, so the renderer being destroyed is not asked for its
        // visibility and ClearRenderers will not touch it later.
        self.m_Renderers.erase(std::remove(self.m_Renderers.begin(), self.m_Renderers.end(), static_cast<Renderer*>(sender)),
                               self.m_Renderers.end());
        self.RecomputeVisible();
        break;
    default: break;
    }
}
