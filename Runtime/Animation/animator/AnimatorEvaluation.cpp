// The animator's two evaluation passes over a director phase's batch: the
// first evaluates every animator's graph in one job each and applies root
// motion on the main thread; the second computes the human pose with its IK
// passes, writes the pose in jobs and the remaining values on the main thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorTransforms.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/controller/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Animator/Runtime/MotionOutput.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"
#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RootMotionData.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace animatorevaluation
{
// Script callbacks may not destroy objects at once.
class DeferDestruction
{
public:
    DeferDestruction() : m_WasDisabled(GetDisableImmediateDestruction()) { SetDisableImmediateDestruction(true); }
    ~DeferDestruction()
    {
        if (!m_WasDisabled)
            SetDisableImmediateDestruction(false);
    }
    DeferDestruction(const DeferDestruction&) = delete;
    DeferDestruction& operator=(const DeferDestruction&) = delete;

private:
    bool m_WasDisabled;
};

// A step that is not a finite number counts as no time.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

Vector3f ToVector3(const math::float4& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf ToQuaternion(const math::float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

Vector3f Rotate(const math::float4& q, const Vector3f& v) { return RotateVectorByQuat(ToQuaternion(q), v); }

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0) || !std::isfinite(length))
        return Quaternionf::identity();
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Fetches ahead what a job will read, stage jobs before it runs: from the
// animator's own fields at the highest stage down to what the records they
// point to name at stage 1. Each stage reads only what a stage before
// fetched, so none waits on memory; a prefetch never changes what a job
// computes.
using JobPrefetchFunc = void (*)(const JobDescription& job, int stage);
constexpr int kPrefetchStages = 4;

// Consecutive animators' jobs run as one item on one thread: a handed-out
// item costs more than a small animator's work, and within the group the
// next animators' memory arrives while the current one runs.
constexpr unsigned kJobsPerGroup = 16;

struct JobGroups
{
    const std::vector<JobDescription>* jobs;
    JobPrefetchFunc prefetch;
    size_t size;
};

void RunJobGroup(const JobGroups& groups, size_t begin, size_t end)
{
    const std::vector<JobDescription>& jobs = *groups.jobs;
    for (size_t i = begin; i < end; ++i)
    {
        if (groups.prefetch != nullptr)
            for (int stage = kPrefetchStages; stage >= 1; --stage)
                if (i + size_t(stage) < end)
                    groups.prefetch(jobs[i + size_t(stage)], stage);
        jobs[i].function(jobs[i].userData);
    }
}

// Runs the jobs on the queue and waits for them; inline without a queue.
void RunJobs(std::vector<JobDescription>& jobs, JobPrefetchFunc prefetch = nullptr)
{
    if (jobs.empty())
        return;
    if (GetJobQueue() == nullptr)
    {
        RunJobGroup(JobGroups{&jobs, prefetch, jobs.size()}, 0, jobs.size());
        return;
    }
    // A few groups a thread at least, so that a few heavy animators still
    // spread over the threads.
    const size_t threads = size_t(GetJobQueue()->GetThreadCount()) + 1;
    const JobGroups groups{&jobs, prefetch, std::clamp<size_t>(jobs.size() / (threads * 4), 1, kJobsPerGroup)};
    // Runs of groups, each animator still evaluated by itself in order.
    JobFence fence;
    JobRuns runs;
    const unsigned groupCount = unsigned((jobs.size() + groups.size - 1) / groups.size);
    ScheduleJobForEachInRunsWithFence(
        fence, runs,
        [](void* userData, unsigned index) {
            const JobGroups& g = *static_cast<const JobGroups*>(userData);
            const size_t begin = size_t(index) * g.size;
            RunJobGroup(g, begin, std::min(g.jobs->size(), begin + g.size));
        },
        const_cast<JobGroups*>(&groups), int(groupCount));
    SyncFence(fence);
}

bool LayerHasIKPass(const AnimatorControllerPlayable& playable, int layer)
{
    const RuntimeAnimatorController* controller = playable.GetAnimatorController();
    const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    return constant != nullptr && playable.IsInitialized() && layer < int(constant->m_LayerArray.size()) &&
           constant->m_LayerArray[layer]->m_IKPass;
}

// Every entry of the animator's batches carries the animator it was
// registered for (Animator::GetBatchCallbacks).
Animator* AnimatorOf(const director::PlayerBindingEntry& entry) { return static_cast<Animator*>(entry.owner); }
} // namespace animatorevaluation

struct AnimatorEvaluation
{
    struct Item
    {
        Animator* animator;
        director::DirectorPlayerState* state;
        Playable* playable;
    };

    // Which passes run over a batch. force (Animator.Update, becoming
    // visible) evaluates disabled animators too, on the calling thread.
    struct Passes
    {
        bool firstPass;
        bool secondPass;
        bool force;
        float deltaTime;
    };

    static void Run(const std::vector<Item>& batch, const Passes& passes);
    static void FirstPass(const std::vector<Item>& batch, bool force, float dt);
    static void SecondPass(const std::vector<Item>& batch, bool force, float dt);
    // An animator of the first pass's jobs and what its job left for the
    // main thread.
    struct Evaluated
    {
        Animator* animator;
        uint8_t after;
    };
    enum AfterEvaluation : uint8_t
    {
        kAfterEvents = 1,
        kAfterBehaviours = 2,
        kAfterRootMotion = 4,
        kAfterWrite = 8,
        // Given to a write job: the frame has a step, so it ends the first evaluation.
        kStepped = 16,
        // Given to an evaluation job: the frame's step is the pass's.
        kSetUpInJob = 32,
    };
    static void EvaluateJob(void* userData);
    // The jobs' prefetch stages (animatorevaluation::JobPrefetchFunc).
    static void PrefetchEvaluation(const JobDescription& job, int stage);
    static void PrefetchWrite(const JobDescription& job, int stage);
    // Before its evaluation, on whichever thread runs it.
    static void SetUpEvaluation(Animator& animator)
    {
        animator.m_AvatarInput->m_LinearVelocityBlending = animator.m_LinearVelocityBlending;
        animator.m_AvatarMemory->m_SkeletonPoseOutputReady = false;
    }
    static uint8_t FinishEvaluation(Animator& animator);
    static bool ReadsRootBackOnly(Animator& animator);
    static void HumanPoseJob(void* userData);
    static void IKJob(void* userData);
    // Writes the evaluated pose; the root transform it wrote below, if any.
    static Transform* WritePose(Animator& animator);
    static void WritePoseJob(void* userData) { WritePose(*static_cast<Animator*>(userData)); }
    // A generic animator's write: it decides here, off the main thread,
    // whether it wrote transforms only and needs nothing more this frame.
    static void WriteGenericPoseJob(void* userData);
    // The recorder's modes: playing frames back (forward or in reverse), or
    // recording them as the frames pass.
    static bool PlaysBack(const Animator& a) { return a.m_RecorderMode == 1 || (a.m_RecorderMode == 2 && a.m_Speed < 0); }
    static bool RecordsFrames(const Animator& a)
    {
        return a.m_RecorderMode == 2 && a.m_Speed >= 0 && a.m_ControllerPlayable != nullptr && !a.m_Controller.IsNull();
    }
    static void ApplyRootMotion(Animator& animator);
    static void FireAnimationEvents(Animator& animator);
    static void FindControllerPlayables(const Animator& animator, std::vector<AnimatorControllerPlayable*>& found);
    // Main thread: a new list only when the graph's controllers changed.
    static void RefreshControllerPlayables(Animator& animator);
    static bool SendBehaviourMessages(Animator& animator, int mask);
    // Whether its list is its own controller alone (checked this frame).
    static bool ListsOwnControllerOnly(const Animator& animator)
    {
        return animator.m_ControllerPlayable != nullptr && animator.m_RootPlayable == animator.m_ControllerPlayable &&
               animator.m_ListedController == animator.m_ControllerPlayable;
    }
    static bool HasBehaviours(Animator& animator);
    static void ResetRootMotion(Animator& animator);
    // The controller's preparation the director left to the pass, if any.
    static bool PrepareLeftFrame(Animator& animator)
    {
        director::FrameData* frame = std::exchange(animator.m_LeftToPrepare, nullptr);
        if (frame == nullptr || animator.m_ControllerPlayable == nullptr)
            return false;
        animator.m_ControllerPlayable->PrepareFrame(*frame, nullptr);
        return true;
    }
    // The state machines' step the graph's preparation left, on this thread;
    // true when a step may have rewired the states.
    static bool RunDeferredStep(Animator& animator)
    {
        const bool prepared = PrepareLeftFrame(animator);
        return (animator.m_ControllerPlayable != nullptr && animator.m_ControllerPlayable->RunDeferredStep()) || prepared;
    }
    static void MatchTargetStep(Animator& animator, MotionOutput& motion, float humanScale);
};

void AnimatorEvaluation::Run(const std::vector<Item>& batch, const Passes& passes)
{
    if (passes.firstPass)
        FirstPass(batch, passes.force, passes.deltaTime);
    if (passes.secondPass)
        SecondPass(batch, passes.force, passes.deltaTime);
}

void AnimatorEvaluation::ResetRootMotion(Animator& a)
{
    a.m_DeltaPosition = Vector3f(0, 0, 0);
    a.m_Velocity = Vector3f(0, 0, 0);
    a.m_AngularVelocity = Vector3f(0, 0, 0);
    a.m_DeltaRotation = Quaternionf::identity();
}

void AnimatorEvaluation::FindControllerPlayables(const Animator& a, std::vector<AnimatorControllerPlayable*>& found)
{
    found.clear();
    if (a.m_RootPlayable == nullptr)
        return;
    // Run every frame: a graph that is one controller needs no walk, and the
    // walk's stack is kept per thread, so neither takes the heap's lock.
    if (auto* controller = dynamic_cast<AnimatorControllerPlayable*>(a.m_RootPlayable))
    {
        found.push_back(controller);
        return;
    }
    thread_local std::vector<director::AnimationPlayable*> pending;
    pending.assign(1, a.m_RootPlayable);
    while (!pending.empty())
    {
        director::AnimationPlayable* node = pending.back();
        pending.pop_back();
        if (auto* controller = dynamic_cast<AnimatorControllerPlayable*>(node))
        {
            // A controller's own layer graph holds no further controllers.
            found.push_back(controller);
            continue;
        }
        for (int i = node->GetInputCount() - 1; i >= 0; --i)
            if (director::AnimationPlayable* input = node->GetAnimationInput(i))
                pending.push_back(input);
    }
}

void AnimatorEvaluation::RefreshControllerPlayables(Animator& a)
{
    // Its own controller is listed alone; once stored, the list stays until
    // the animator drops it.
    const bool own = a.m_ControllerPlayable != nullptr && a.m_RootPlayable == a.m_ControllerPlayable;
    if (own && a.m_ListedController == a.m_ControllerPlayable)
        return;
    a.m_ListedController = own ? a.m_ControllerPlayable : nullptr;
    thread_local std::vector<AnimatorControllerPlayable*> found;
    FindControllerPlayables(a, found);
    const std::shared_ptr<const Animator::ControllerPlayableList::Items> current = a.m_ControllerPlayables.load();
    if (current == nullptr || *current != found)
        a.m_ControllerPlayables.store(std::make_shared<const Animator::ControllerPlayableList::Items>(found));
}

bool AnimatorEvaluation::HasBehaviours(Animator& a)
{
    if (a.m_RootPlayable == nullptr)
        return false;
    if (ListsOwnControllerOnly(a))
        return a.m_ControllerPlayable->HasBehaviourInstances();
    const Animator::ControllerPlayableList playables = a.ControllerPlayables();
    return std::any_of(playables.begin(), playables.end(),
                       [](const AnimatorControllerPlayable* playable) { return playable->HasBehaviourInstances(); });
}

bool AnimatorEvaluation::SendBehaviourMessages(Animator& a, int mask)
{
    // Most animators have no behaviours at all: nothing to send.
    if (!HasBehaviours(a))
        return false;
    // Held for the walk: a behaviour may change the graph, which replaces the list.
    const Animator::ControllerPlayableList playables = a.ControllerPlayables();
    bool result = false;
    for (AnimatorControllerPlayable* playable : playables)
    {
        if (!a.IsInitialized())
            break;
        result |= SendControllerBehaviourMessages(
            *playable, mask, [](const void* owner) { return static_cast<const Animator*>(owner)->IsInitialized(); }, &a);
    }
    return result;
}

void AnimatorEvaluation::MatchTargetStep(Animator& a, MotionOutput& motion, float humanScale)
{
    AnimatorControllerPlayable* playable = a.m_ControllerPlayable;
    AnimatorStateInfo info;
    const bool hasState = playable != nullptr && playable->GetAnimatorStateInfo(0, 0, info);
    if (a.IsMatchingTarget() && (!hasState || playable->IsInTransition(0) || info.fullPathHash != a.m_MatchState))
        a.m_MatchCompleted = true;
    if (!a.IsInitialized() || !a.IsMatchingTarget())
        return;
    const float t = hasState ? info.normalizedTime : 0.0f;
    const float length = hasState && info.length > 0 ? info.length : 1.0f;
    if (t < a.m_MatchStartTime && !a.m_MatchCompleted)
        return;

    // The root after this frame's motion.
    const math::xform& avatarX = a.m_AvatarMemory->m_AvatarX;
    const math::xform delta = MotionOutputRootDelta(motion);
    const Quaternionf rootQ = animatorevaluation::ToQuaternion(avatarX.q);
    const Vector3f rootS = animatorevaluation::ToVector3(avatarX.s);
    const Vector3f deltaT = animatorevaluation::ToVector3(delta.t) * humanScale;
    const Quaternionf deltaQ = animatorevaluation::NormalizedOrIdentity(animatorevaluation::ToQuaternion(delta.q));
    const Vector3f afterT = animatorevaluation::ToVector3(avatarX.t) +
                            RotateVectorByQuat(rootQ, Vector3f(deltaT.x * rootS.x, deltaT.y * rootS.y, deltaT.z * rootS.z));
    const Quaternionf afterQ = Normalize(rootQ * deltaQ);

    float progress = 1.0f;
    if (!a.m_MatchCompleted)
    {
        const float remaining = std::max(a.m_AvatarInput->m_TargetNormalizedTime - t, 0.0f);
        const float step = animatorevaluation::FiniteOrZero(a.m_AvatarInput->m_DeltaTime) / length;
        progress = remaining > 0 ? std::clamp(step / remaining, 0.0f, 1.0f) : 1.0f;
    }

    // The goal where the evaluation puts it at the target time, or now.
    Vector3f goalT(0, 0, 0);
    Quaternionf goalQ = Quaternionf::identity();
    const int target = a.m_MatchTarget;
    const HumanPose* pose = a.m_AvatarOutput->m_HumanPose;
    if (!a.m_MatchCompleted)
    {
        goalT = animatorevaluation::ToVector3(motion.m_TargetX.t);
        goalQ = animatorevaluation::ToQuaternion(motion.m_TargetX.q);
    }
    else if (target == 1 && pose != nullptr)
    {
        goalT = animatorevaluation::ToVector3(pose->m_RootX.t) * humanScale;
        goalQ = animatorevaluation::ToQuaternion(pose->m_RootX.q);
    }
    else if (target >= 2 && pose != nullptr)
    {
        goalT = animatorevaluation::ToVector3(pose->m_GoalArray[target - 2].m_X.t) * humanScale;
        goalQ = animatorevaluation::ToQuaternion(pose->m_GoalArray[target - 2].m_X.q);
    }
    if (target >= 2)
        goalQ = animatorevaluation::NormalizedOrIdentity(goalQ * Animator::GetGoalReferenceRotation(target - 2));

    // The request in the space of the moved root.
    const Quaternionf inverseQ = Inverse(afterQ);
    const Vector3f local = RotateVectorByQuat(inverseQ, a.m_MatchPosition - afterT);
    const Vector3f requestT(local.x / rootS.x, local.y / rootS.y, local.z / rootS.z);
    const Quaternionf requestQ = Normalize(inverseQ * a.m_MatchRotation);

    const Vector3f& w = a.m_MatchPositionWeight;
    const Vector3f gap = requestT - goalT;
    const Vector3f correctionT(w.x * progress * gap.x / (rootS.x * humanScale), w.y * progress * gap.y / (rootS.y * humanScale),
                               w.z * progress * gap.z / (rootS.z * humanScale));
    const Quaternionf correctionQ = animatorevaluation::NormalizedOrIdentity(
        Slerp(Quaternionf::identity(), requestQ * Conjugate(goalQ), a.m_MatchRotationWeight * progress));

    // The correction follows the frame's motion.
    math::xform corrected = delta;
    const Vector3f movedT = animatorevaluation::ToVector3(delta.t) + RotateVectorByQuat(deltaQ, correctionT);
    const Quaternionf movedQ = Normalize(deltaQ * correctionQ);
    corrected.t = math::float4(movedT.x, movedT.y, movedT.z, 0);
    corrected.q = math::float4(movedQ.x, movedQ.y, movedQ.z, movedQ.w);
    SetDeltaX(motion, corrected);
    if (progress >= 1.0f)
    {
        a.m_MatchStartTime = -1;
        a.m_MatchState = -1;
        a.m_MatchCompleted = false;
    }
}

void AnimatorEvaluation::PrefetchEvaluation(const JobDescription& job, int stage)
{
    const Animator& a = *static_cast<const Evaluated*>(job.userData)->animator;
    if (stage == 4)
        return;
    if (stage == 3)
    {
        __builtin_prefetch(&a.m_ControllerPlayable);
        __builtin_prefetch(&a.m_AvatarInput);
        return;
    }
    const AnimatorControllerPlayable* playable = a.m_ControllerPlayable;
    if (playable == nullptr)
        return;
    const director::MemoryLines& lines = playable->GetFrameMemory();
    if (stage == 2)
    {
        const char* start = reinterpret_cast<const char*>(&lines);
        for (size_t at = 0; at < sizeof(lines); at += 64)
            __builtin_prefetch(start + at);
        __builtin_prefetch(start + sizeof(lines) - 1);
        return;
    }
    lines.Prefetch();
}

void AnimatorEvaluation::PrefetchWrite(const JobDescription& job, int stage)
{
    const Animator& a = job.function == &AnimatorEvaluation::WriteGenericPoseJob ? *static_cast<const Evaluated*>(job.userData)->animator
                                                                                 : *static_cast<const Animator*>(job.userData);
    if (stage == 4)
    {
        __builtin_prefetch(&a);
        __builtin_prefetch(&a.m_ValueBinding);
        __builtin_prefetch(&a.m_AvatarOutput);
        __builtin_prefetch(&a.m_AvatarWorkspace);
        return;
    }
    const AnimatorValueBinding* binding = a.m_ValueBinding;
    if (binding == nullptr)
        return;
    if (stage == 3)
    {
        __builtin_prefetch(binding);
        __builtin_prefetch(a.GetGameObjectPtr());
        if (a.m_AvatarWorkspace != nullptr)
            __builtin_prefetch(a.m_AvatarWorkspace);
        if (a.m_AvatarOutput != nullptr)
            __builtin_prefetch(a.m_AvatarOutput);
        return;
    }
    if (stage == 2)
    {
        const char* start = reinterpret_cast<const char*>(binding->m_Transforms);
        const size_t bytes = binding->m_TransformCount * sizeof(GenericBoundValue);
        for (size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(start + at);
        if (bytes != 0)
            __builtin_prefetch(start + bytes - 1);
        return;
    }
    // The transforms the pose writes.
    for (UInt32 i = 0; i < binding->m_TransformCount; ++i)
        if (const Object* target = binding->m_Transforms[i].targetObject)
            __builtin_prefetch(target, 1);
}

void AnimatorEvaluation::EvaluateJob(void* userData)
{
    Evaluated& evaluated = *static_cast<Evaluated*>(userData);
    Animator& a = *evaluated.animator;
    if ((evaluated.after & kSetUpInJob) != 0)
    {
        a.m_AvatarInput->m_DeltaTime = a.m_PassDelta;
        SetUpEvaluation(a);
    }
    // A step that rewired the states' nodes leaves new ones to set up
    // before they evaluate, as a graph change seen in the preparation would.
    if (RunDeferredStep(a) && a.m_RootPlayable != nullptr && a.m_RootPlayable->HasGraphChanged())
        director::SetEvaluationContextRecursive(a.m_RootPlayable, a.m_Context);
    ResetRootMotion(a);
    a.m_AvatarInput->m_FootGoalsEnabled = false;
    director::AnimationPlayable* driving = a.m_ControllerPlayable != nullptr ? a.m_ControllerPlayable : a.m_RootPlayable;
    director::AnimationNodeOutput output{a.m_AvatarOutput->m_Values, a.m_AvatarOutput->m_ValueMask};
    if (driving != nullptr && output.values != nullptr)
    {
        // The graph writes the avatar's motion and human poses straight into
        // its output records: every layer's pose, and unless the layers
        // affect the mass centre, the base layer's as the evaluated pose.
        a.m_Context.layersAffectMassCenter = a.LayersAffectMassCenter();
        if (a.m_Context.HasMotion())
            output.motion = a.m_AvatarOutput->m_MotionOutput;
        if (a.m_Context.isHuman)
        {
            output.humanPose = a.m_AvatarOutput->m_HumanPose;
            if (!a.m_Context.layersAffectMassCenter)
                output.humanPoseSecond = a.m_AvatarOutput->m_EvaluatedHumanPose;
        }
        director::AnimationEvaluationInput input;
        input.deltaTime = a.m_AvatarInput->m_DeltaTime;
        input.linearVelocityBlending = a.m_AvatarInput->m_LinearVelocityBlending;
        driving->PrepareEvaluation(a.m_Context, output);
        director::ClearNodeOutput(a.m_Context, output);
        driving->Evaluate(a.m_Context, input, output);
        director::FinishNodeOutput(a.m_Context, input, output);
    }
    AvatarFeetPivot(*a.m_AvatarConstant, *a.m_AvatarInput, *a.m_AvatarMemory, *a.m_AvatarWorkspace, *a.m_AvatarOutput);

    // Root motion in the root's space: rotated by the root, scaled per axis.
    MotionOutput* motion = a.m_AvatarOutput->m_MotionOutput;
    if (motion != nullptr && (a.m_IsHuman || a.m_HasRootMotion))
    {
        const math::xform& root = a.m_AvatarMemory->m_AvatarX;
        const float humanScale = a.m_IsHuman && !a.m_AvatarConstant->m_Human.IsNull() ? a.m_AvatarConstant->m_Human->m_Scale : 1.0f;
        if (a.m_IsHuman)
        {
            motion->m_TargetX.t = motion->m_TargetX.t * humanScale;
            motion->m_TargetX.t.w = 0;
            MatchTargetStep(a, *motion, humanScale);
        }
        const math::xform delta = MotionOutputRootDelta(*motion);
        const Vector3f scale(root.s.x * humanScale, root.s.y * humanScale, root.s.z * humanScale);
        const Vector3f t = animatorevaluation::ToVector3(delta.t);
        a.m_DeltaPosition = animatorevaluation::Rotate(root.q, Vector3f(t.x * scale.x, t.y * scale.y, t.z * scale.z));
        a.m_DeltaRotation = animatorevaluation::NormalizedOrIdentity(animatorevaluation::ToQuaternion(delta.q));
        const Vector3f v = animatorevaluation::ToVector3(motion->m_Velocity);
        a.m_Velocity = animatorevaluation::Rotate(root.q, Vector3f(v.x * scale.x, v.y * scale.y, v.z * scale.z));
        a.m_AngularVelocity = animatorevaluation::Rotate(root.q, animatorevaluation::ToVector3(motion->m_AngularVelocity));
        AvatarApplyRootMotion(*a.m_AvatarConstant, *a.m_AvatarInput, *a.m_AvatarOutput, *a.m_AvatarMemory, *a.m_AvatarWorkspace);
        if (a.m_IsHuman)
        {
            const math::xform& moved = a.m_AvatarMemory->m_AvatarX;
            const math::xform& target = motion->m_TargetX;
            const Vector3f scaled(target.t.x * moved.s.x, target.t.y * moved.s.y, target.t.z * moved.s.z);
            a.m_TargetPosition = animatorevaluation::Rotate(moved.q, scaled) + animatorevaluation::ToVector3(moved.t);
            a.m_TargetRotation = animatorevaluation::NormalizedOrIdentity(animatorevaluation::ToQuaternion(moved.q) *
                                                                          animatorevaluation::ToQuaternion(target.q));
        }
    }
    a.m_Events.clear();
    if (a.m_RootPlayable != nullptr)
        a.m_RootPlayable->CollectAnimationEvents(1.0f, a.m_Events);
    evaluated.after = FinishEvaluation(a);
}

bool AnimatorEvaluation::ReadsRootBackOnly(Animator& a)
{
    Velka::GameObject& go = a.GetGameObject();
    return a.IsInitialized() && !PlaysBack(a) && go.QueryComponentTransform() != nullptr && !go.WillHandleMessage(kAnimatorMove) &&
           !a.m_ApplyRootMotion && !HasRootTransformValues(*a.m_ValueBinding, false);
}

uint8_t AnimatorEvaluation::FinishEvaluation(Animator& a)
{
    uint8_t after = a.m_Events.empty() ? 0 : kAfterEvents;
    const bool behaviours = a.IsInitialized() && HasBehaviours(a);
    if (behaviours)
        after |= kAfterBehaviours;
    // Most animators' root motion only reads the root back: here, while no
    // script can move it; the main thread reads it again if one ran since.
    if (!behaviours && ReadsRootBackOnly(a))
        a.OnTransformChanged(kPositionChanged | kRotationChanged);
    else
        after |= kAfterRootMotion;
    return after;
}

void AnimatorEvaluation::HumanPoseJob(void* userData)
{
    Animator& a = *static_cast<Animator*>(userData);
    // With the layers affecting the mass centre the pose of every layer is
    // the evaluated one; else the mass centre comes from the base layer's.
    const bool massCentre =
        a.m_AvatarInput->m_LayersAffectMassCenter || a.m_ControllerPlayable == nullptr || a.m_ControllerPlayable->GetLayerCount() == 1;
    AvatarPrepareHumanPose(*a.m_AvatarConstant, *a.m_AvatarInput, *a.m_AvatarOutput, *a.m_AvatarMemory, *a.m_AvatarWorkspace, massCentre);
}

void AnimatorEvaluation::IKJob(void* userData)
{
    Animator& a = *static_cast<Animator*>(userData);
    if (!a.m_AvatarWorkspace->m_IKRequested)
        return;
    AvatarSolveIK(*a.m_AvatarConstant, *a.m_AvatarInput, *a.m_AvatarOutput, *a.m_AvatarMemory, *a.m_AvatarWorkspace,
                  a.m_AvatarWorkspace->m_IKFirstPass);
    AvatarHumanToSkeletonPose(*a.m_AvatarConstant, *a.m_AvatarInput, *a.m_AvatarOutput, *a.m_AvatarMemory, *a.m_AvatarWorkspace);
}

Transform* AnimatorEvaluation::WritePose(Animator& a)
{
    if (!a.m_AvatarWorkspace->m_PoseToWrite)
        return nullptr;
    a.m_AvatarWorkspace->m_PoseToWrite = false;
    if (!a.m_HasTransformHierarchy)
    {
        // The skeleton pose the skinning and the exposed transforms read.
        const Skeleton* skeleton = a.m_AvatarConstant->m_AvatarSkeleton.Get();
        const SkeletonPose* fallback = a.m_AvatarConstant->m_AvatarSkeletonPose.Get();
        SkeletonPose* global = a.m_AvatarOutput->m_SkeletonPose;
        if (skeleton == nullptr || fallback == nullptr || global == nullptr || a.m_LocalSkeletonPose == nullptr)
            return nullptr;
        if (a.m_IsHuman)
        {
            // The human steps left the local pose here; the next pass rebuilds it.
            CopyPose(*global, *a.m_LocalSkeletonPose);
            animatorcomponent::HumanLocalPoseToGlobal(*skeleton, *fallback, *a.m_AvatarOutput->m_Values, a.m_NodeSlots.data(),
                                                      a.m_AvatarConstant->m_HumanSkeletonReverseIndexArray.Get(), *a.m_LocalSkeletonPose,
                                                      *global);
            a.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
            return nullptr;
        }
        ValueArrayToSkeletonPose(*skeleton, *fallback, *a.m_AvatarOutput->m_Values, a.m_NodeSlots.data(), *a.m_LocalSkeletonPose, nullptr,
                                 false);
        a.m_LocalSkeletonPose->m_X.Get()[0] = a.m_AvatarMemory->m_AvatarX;
        SkeletonPoseComputeGlobal(*skeleton, *a.m_LocalSkeletonPose, *global);
        a.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
        return nullptr;
    }
    Transform* root = a.GetGameObject().QueryComponentTransform();
    if (a.m_IsHuman && a.m_AvatarOutput->m_SkeletonPose != nullptr)
        WriteSkeletonPose(*a.m_SkeletonBinding, *a.m_AvatarOutput->m_SkeletonPose, true);
    WriteTransformValues(*a.m_ValueBinding, *a.m_AvatarOutput->m_Values, root);
    if (a.m_TellDescendantsInJob && root != nullptr)
        a.m_DescendantsToldInJob = root->TellModifiedDescendantsQuietly();
    return root;
}

void AnimatorEvaluation::WriteGenericPoseJob(void* userData)
{
    Evaluated& e = *static_cast<Evaluated*>(userData);
    Animator& a = *e.animator;
    // Values written after the pose may still change what the hierarchy hears.
    a.m_TellDescendantsInJob = a.IsActive() && a.m_ValueBinding->m_FloatCount == 0 && a.m_ValueBinding->m_ObjectReferenceCount == 0;
    a.m_DescendantsToldInJob = false;
    a.m_AvatarWorkspace->m_PoseToWrite = true;
    Transform* root = WritePose(a);
    // Nothing but transforms the job already told about: the frame is done
    // with it, as the main thread's pass would have ended it.
    if (a.m_DescendantsToldInJob && root->GetPendingChangeMask() == 0 && !RecordsFrames(a))
    {
        if ((e.after & kStepped) != 0)
            a.m_AvatarMemory->m_FirstEval = false;
        e.after = 0;
    }
}

void AnimatorEvaluation::FireAnimationEvents(Animator& a)
{
    // Taken out first: a method may rebind the animator, which collects anew.
    std::vector<director::AnimationClipEventRecord> records;
    records.swap(a.m_Events);
    if (!a.m_FireEvents || a.m_RootPlayable == nullptr)
        return;
    for (const director::AnimationClipEventRecord& record : records)
    {
        if (!a.IsInitialized())
            return;
        // The clip may have gone with an earlier event's method.
        if (record.clip == nullptr || Object::IDToPointer(record.clipInstanceID) != record.clip)
            continue;
        AnimatorStateInfoRecord stateInfo;
        static_assert(sizeof(stateInfo.words) == sizeof(record.stateInfo));
        std::memcpy(stateInfo.words, &record.stateInfo, sizeof(stateInfo.words));
        AnimatorClipInfoRecord clipInfo;
        clipInfo.clipInstanceID = record.clipInstanceID;
        clipInfo.weight = record.weight;
        record.clip->FireAnimationEvents(record.previousTime, record.time, &a, &stateInfo, &clipInfo, std::signbit(record.speed));
    }
}

void Animator::FireClipEvent(AnimationEvent& event, Object* target, void* stateInfo, void* clipInfo)
{
    if (target == nullptr || !target->IsDerivedFrom(CLASS_ID(Component)))
        return;
    ::FireAnimationEvent(event, *static_cast<Velka::Component*>(target), nullptr, static_cast<const AnimatorStateInfoRecord*>(stateInfo),
                         static_cast<const AnimatorClipInfoRecord*>(clipInfo));
}

void AnimatorEvaluation::ApplyRootMotion(Animator& a)
{
    Transform* transform = a.GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    a.m_Flags |= Animator::kInRootMotion;
    bool handled = false;
    if (PlaysBack(a))
    {
        // Playback: the recorded root, no script moves it.
        if (a.m_ApplyRootMotion)
        {
            const math::xform& x = a.m_AvatarMemory->m_AvatarX;
            transform->SetPositionAndRotation(animatorevaluation::ToVector3(x.t), animatorevaluation::ToQuaternion(x.q));
        }
        if (HasRootTransformValues(*a.m_ValueBinding, a.m_ApplyRootMotion))
            WriteRootTransformValues(*a.m_ValueBinding, *a.m_AvatarOutput->m_Values, *transform, a.m_ApplyRootMotion);
        a.m_Flags &= ~Animator::kInRootMotion;
        return;
    }
    // Most animators have no script to ask: they only read the root back.
    Velka::GameObject& go = a.GetGameObject();
    const bool scripted = go.WillHandleMessage(kAnimatorMove);
    if (scripted || HasBehaviours(a))
    {
        animatorevaluation::DeferDestruction defer;
        if (scripted)
        {
            MessageData data;
            go.SendMessageAny(kAnimatorMove, data);
            handled = true;
        }
        // A behaviour's OnStateMove moves the root as a script's OnAnimatorMove would.
        if (a.IsInitialized() && SendBehaviourMessages(a, kOnStateMove))
            handled = true;
    }
    // The script may have rebound or deactivated the animator.
    if (a.IsInitialized() && !handled)
    {
        if (a.m_ApplyRootMotion)
            a.ApplyBuiltinRootMotion();
        if (a.IsInitialized() && HasRootTransformValues(*a.m_ValueBinding, a.m_ApplyRootMotion))
            WriteRootTransformValues(*a.m_ValueBinding, *a.m_AvatarOutput->m_Values, *transform, a.m_ApplyRootMotion);
    }
    if (a.IsInitialized())
        a.OnTransformChanged(kPositionChanged | kRotationChanged);
    a.m_Flags &= ~Animator::kInRootMotion;
}

void Animator::ApplyBuiltinRootMotion()
{
    if ((m_Flags & kInRootMotion) == 0)
        return;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    data.deltaRotation = IsInitialized()
                             ? animatorevaluation::NormalizedOrIdentity(animatorevaluation::ToQuaternion(m_AvatarMemory->m_AvatarX.q))
                             : Quaternionf::identity();
    data.gravityWeight =
        IsInitialized() && m_AvatarOutput->m_MotionOutput != nullptr ? m_AvatarOutput->m_MotionOutput->m_GravityWeight : 0.0f;
    MessageData message;
    message.SetPointer(&data, kMessageDataRootMotion);
    {
        animatorevaluation::DeferDestruction defer;
        GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, message);
    }
    if (data.didApply || !IsInitialized())
        return;
    if (m_ValueBinding->m_UsesRectTransform && m_Velocity == Vector3f(0, 0, 0) && m_AngularVelocity == Vector3f(0, 0, 0))
        return;
    const math::xform& x = m_AvatarMemory->m_AvatarX;
    GetGameObject().QueryComponentTransform()->SetPositionAndRotation(animatorevaluation::ToVector3(x.t),
                                                                      animatorevaluation::ToQuaternion(x.q));
}

void AnimatorEvaluation::FirstPass(const std::vector<Item>& batch, bool force, float dt)
{
    std::vector<Animator*> active;
    for (const Item& item : batch)
    {
        Animator& a = *item.animator;
        a.m_LeftToPrepare = nullptr;
        if (item.state != nullptr && (item.state->frame.flags & director::kFramePreparedByPlayer) != 0)
        {
            // Left to this pass: with the step when it is still the own
            // controller's graph, else walked here as the director would have.
            if (item.playable == a.m_ControllerPlayable && a.m_ControllerPlayable != nullptr)
                a.m_LeftToPrepare = &item.state->frame;
            else if (item.playable != nullptr)
                director::PrepareGraph(item.state->frame, item.playable);
        }
        if (item.playable != a.m_RootPlayable)
        {
            if (a.m_ControllerPlayable != nullptr && a.m_RootPlayable == a.m_ControllerPlayable)
                a.DropOwnController();
            else if (a.IsInitialized())
                a.ClearObject(); // bound for the graph that played before
            a.m_RootPlayable = dynamic_cast<director::AnimationPlayable*>(item.playable);
        }
        if (a.GetEnabled() || force)
        {
            if (!a.IsInitialized())
                a.Initialize();
            if (a.IsInitialized() && (a.m_CullingMode != kAnimatorCullCompletely || a.m_AvatarMemory->m_FirstEval || a.m_Visible))
            {
                active.push_back(&a);
                continue;
            }
        }
        // Not evaluated: its state machines step all the same, here.
        RunDeferredStep(a);
    }
    // Here, not in the jobs: a script thread may be reading the list.
    for (const Item& item : batch)
        RefreshControllerPlayables(*item.animator);
    const TimeManager* time = GetTimeManagerPtr();
    const float unscaled = time != nullptr ? float(time->GetUnscaledDeltaTime()) : dt;
    std::vector<JobDescription> jobs;
    // Every active animator, in order; those without a job leave nothing.
    std::vector<Evaluated> evaluated;
    evaluated.reserve(active.size());
    for (size_t i = 0; i < active.size(); ++i)
    {
        Animator& a = *active[i];
        const float delta = a.m_UpdateMode == kAnimatorUnscaledTime && IsWorldPlaying() ? unscaled : dt;
        a.m_PassDelta = animatorevaluation::FiniteOrZero(delta);
        const bool playback = PlaysBack(a);
        const bool reverse = playback && a.m_RecorderMode == 2;
        if (!force && !playback && a.IsInitialized())
        {
            // The usual frame: its job sets up the avatar's input itself.
            SyncFence(a.m_Fence);
            evaluated.push_back(Evaluated{&a, kSetUpInJob});
            jobs.push_back(JobDescription{&AnimatorEvaluation::EvaluateJob, &evaluated.back()});
            continue;
        }
        if (reverse)
            a.SeekRecorder(a.GetCurrentRecordedTime() + a.m_PassDelta * a.m_Speed);
        evaluated.push_back(Evaluated{&a, 0});
        // A script an earlier animator's preparation ran may have cleared it.
        if (!a.IsInitialized())
        {
            RunDeferredStep(a);
            continue;
        }
        a.m_AvatarInput->m_DeltaTime = playback ? a.m_PlaybackDelta : a.m_PassDelta;
        if (playback)
            a.m_PlaybackDelta = 0;
        SyncFence(a.m_Fence);
        SetUpEvaluation(a);
        if ((force || playback) && a.m_ControllerPlayable != nullptr)
        {
            PrepareLeftFrame(a);
            director::FrameData frame;
            frame.updateId = UInt32(director::GenerateUniqueId());
            frame.previousTime.seconds = 0;
            frame.time.seconds = a.m_AvatarInput->m_DeltaTime;
            a.m_ControllerPlayable->PrepareFrame(frame, nullptr);
            director::SetEvaluationContextRecursive(a.m_RootPlayable, a.m_Context);
        }
        jobs.push_back(JobDescription{&AnimatorEvaluation::EvaluateJob, &evaluated.back()});
    }
    animatorevaluation::RunJobs(jobs, &AnimatorEvaluation::PrefetchEvaluation);
    // What the jobs found holds until the first script runs: from then on
    // each animator is looked at afresh.
    bool scripted = false;
    {
        animatorevaluation::DeferDestruction defer;
        for (const Evaluated& e : evaluated)
        {
            if (!scripted && (e.after & (kAfterEvents | kAfterBehaviours)) == 0)
                continue;
            scripted = true;
            Animator* a = e.animator;
            if (a->IsInitialized() && !a->m_Events.empty())
                FireAnimationEvents(*a);
            if (a->IsInitialized())
                SendBehaviourMessages(*a, kOnStateEnter | kOnStateExit | kOnStateUpdate);
        }
    }
    // Main thread: root motion, which may call scripts; each animator is
    // checked again after them. One whose job read its root back needs
    // nothing more unless something may have moved it since.
    for (const Evaluated& e : evaluated)
    {
        if (!scripted && (e.after & kAfterRootMotion) == 0)
            continue;
        if (e.animator->IsInitialized())
        {
            ApplyRootMotion(*e.animator);
            scripted = true;
        }
    }
}

void AnimatorEvaluation::SecondPass(const std::vector<Item>& batch, bool force, float dt)
{
    std::vector<Evaluated> writes;
    std::vector<Animator*> humans;
    for (const Item& item : batch)
    {
        Animator& a = *item.animator;
        if (!a.GetEnabled() && !force)
            continue;
        if (!a.IsInitialized() && a.IsActive())
            a.Initialize();
        if (!a.IsInitialized())
            continue;
        if (!a.m_Visible)
        {
            // Culled: its first evaluation is behind it all the same.
            if (dt != 0)
                a.m_AvatarMemory->m_FirstEval = false;
            continue;
        }
        writes.push_back(Evaluated{&a, uint8_t(kAfterWrite | (dt != 0 ? kStepped : 0))});
        if (a.m_IsHuman)
        {
            // Its IK callbacks may still change what the hierarchy hears.
            a.m_TellDescendantsInJob = false;
            a.m_DescendantsToldInJob = false;
            humans.push_back(&a);
            a.m_AvatarWorkspace->m_IKFirstPass = true;
            a.m_AvatarWorkspace->m_IKRequested = true;
            a.m_AvatarWorkspace->m_PoseToWrite = true;
        }
    }
    std::vector<JobDescription> jobs;
    for (Animator* a : humans)
        jobs.push_back(JobDescription{&AnimatorEvaluation::HumanPoseJob, a});
    animatorevaluation::RunJobs(jobs);
    // One IK pass per layer that asks for it; the callbacks run on the main thread.
    int layerCount = 0;
    for (Animator* a : humans)
        for (AnimatorControllerPlayable* playable : a->ControllerPlayables())
            layerCount = std::max(layerCount, playable->GetLayerCount());
    for (int layer = 0; layer < layerCount; ++layer)
    {
        jobs.clear();
        for (Animator* a : humans)
        {
            if (!a->IsInitialized())
                continue;
            bool hasPass = false;
            for (AnimatorControllerPlayable* playable : a->ControllerPlayables())
                hasPass |= animatorevaluation::LayerHasIKPass(*playable, layer);
            if (hasPass)
            {
                a->m_Flags |= Animator::kInIKPass;
                {
                    animatorevaluation::DeferDestruction defer;
                    if (a->GetGameObject().WillHandleMessage(kAnimatorIK))
                    {
                        MessageData data;
                        data.SetInt(layer);
                        a->GetGameObject().SendMessageAny(kAnimatorIK, data);
                    }
                    if (a->IsInitialized())
                        SendBehaviourMessages(*a, kOnStateIK);
                }
                a->m_Flags &= ~Animator::kInIKPass;
            }
            if (!a->IsInitialized())
                continue;
            a->m_AvatarWorkspace->m_IKFirstPass = false;
            a->m_AvatarWorkspace->m_IKRequested = hasPass;
            a->m_AvatarWorkspace->m_PoseToWrite = hasPass;
            jobs.push_back(JobDescription{&AnimatorEvaluation::IKJob, a});
        }
        animatorevaluation::RunJobs(jobs);
        for (JobDescription& job : jobs)
            job.function = &AnimatorEvaluation::WritePoseJob;
        animatorevaluation::RunJobs(jobs);
    }
    jobs.clear();
    for (Evaluated& e : writes)
    {
        if (!e.animator->IsInitialized())
            continue;
        if (e.animator->m_IsHuman)
            jobs.push_back(JobDescription{&AnimatorEvaluation::WritePoseJob, e.animator});
        else
            jobs.push_back(JobDescription{&AnimatorEvaluation::WriteGenericPoseJob, &e});
    }
    animatorevaluation::RunJobs(jobs, &AnimatorEvaluation::PrefetchWrite);

    // What the jobs found holds until the main thread first does more than
    // skip: from then on each animator is looked at afresh.
    bool looked = false;
    animatorevaluation::DeferDestruction defer;
    for (const Evaluated& e : writes)
    {
        if (!looked && (e.after & kAfterWrite) == 0)
            continue;
        looked = true;
        Animator* a = e.animator;
        if (!a->IsInitialized() || !a->IsActive())
            continue;
        // Most animators bind only transforms.
        if (a->m_ValueBinding->m_FloatCount != 0)
            WriteFloatValues(*a->m_ValueBinding, *a->m_AvatarOutput->m_Values);
        if (!a->IsInitialized())
            continue;
        if (a->m_ValueBinding->m_ObjectReferenceCount != 0)
            WriteObjectReferenceValues(*a->m_ValueBinding, *a->m_AvatarOutput->m_Values);
        if (a->m_HasTransformHierarchy)
        {
            Transform& root = *a->GetGameObject().QueryComponentTransform();
            if (!a->m_DescendantsToldInJob || root.GetPendingChangeMask() != 0)
                SendTransformChanged(root);
        }
        else if (a->m_AvatarMemory->m_SkeletonPoseOutputReady && a->m_SkeletonBinding != nullptr)
            WriteExposedTransforms(*a->m_SkeletonBinding, a->m_ValueBinding, *a->m_AvatarOutput->m_SkeletonPose);
        if (RecordsFrames(*a))
            a->RecordFrame(animatorevaluation::FiniteOrZero(a->m_Speed * a->m_PassDelta));
        if (dt != 0 && a->IsInitialized())
            a->m_AvatarMemory->m_FirstEval = false;
    }
}

namespace animatorevaluation
{
std::vector<AnimatorEvaluation::Item> Items(const std::vector<director::PlayerBindingEntry>& entries)
{
    std::vector<AnimatorEvaluation::Item> items;
    items.reserve(entries.size());
    for (const director::PlayerBindingEntry& entry : entries)
        if (Animator* animator = AnimatorOf(entry))
            items.push_back(AnimatorEvaluation::Item{animator, entry.state, entry.playable});
    return items;
}

float BatchDelta(const std::vector<director::PlayerBindingEntry>& entries)
{
    if (entries.empty() || entries[0].state == nullptr)
        return 0;
    const director::FrameData& frame = entries[0].state->frame;
    return FiniteOrZero(float(frame.time.seconds - frame.previousTime.seconds));
}
} // namespace animatorevaluation

Animator::ControllerPlayableList Animator::ControllerPlayables()
{
    std::shared_ptr<const ControllerPlayableList::Items> items = m_ControllerPlayables.load();
    if (items == nullptr)
    {
        auto found = std::make_shared<ControllerPlayableList::Items>();
        AnimatorEvaluation::FindControllerPlayables(*this, *found);
        std::shared_ptr<const ControllerPlayableList::Items> fresh = std::move(found);
        // The main thread's list wins over one found here meanwhile.
        if (!m_ControllerPlayables.compare_exchange_strong(items, fresh))
            return ControllerPlayableList(std::move(items));
        items = std::move(fresh);
    }
    return ControllerPlayableList(std::move(items));
}

bool SendAnimatorBehaviourMessages(Animator& animator, int mask)
{
    animatorevaluation::DeferDestruction defer;
    return AnimatorEvaluation::SendBehaviourMessages(animator, mask);
}

void Animator::FirstPassBatch(const std::vector<director::PlayerBindingEntry>& entries)
{
    AnimatorEvaluation::Run(animatorevaluation::Items(entries),
                            {.firstPass = true, .secondPass = false, .force = false, .deltaTime = animatorevaluation::BatchDelta(entries)});
}

void Animator::SecondPassBatch(const std::vector<director::PlayerBindingEntry>& entries)
{
    AnimatorEvaluation::Run(animatorevaluation::Items(entries),
                            {.firstPass = false, .secondPass = true, .force = false, .deltaTime = animatorevaluation::BatchDelta(entries)});
}

void Animator::Update(float deltaTime)
{
    if (!IsInitialized())
        Initialize();
    const float dt = animatorevaluation::FiniteOrZero(deltaTime);
    director::DirectorPlayerState state;
    state.frame.previousTime.seconds = 0;
    state.frame.time.seconds = dt;
    AnimatorEvaluation::Run({AnimatorEvaluation::Item{this, &state, m_RootPlayable}},
                            {.firstPass = true, .secondPass = true, .force = true, .deltaTime = dt});
}

void Animator::OnBecameVisible()
{
    if (!IsWorldPlaying() || !IsActive())
        return;
    if (!IsInitialized())
        Initialize();
    if (!IsInitialized())
        return;
    const bool wasFirst = m_AvatarMemory->m_FirstEval;
    m_AvatarMemory->m_FirstEval = true;
    m_AvatarMemory->m_SkeletonPoseOutputReady = false;
    if (m_ControllerPlayable == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? animatorevaluation::FiniteOrZero(float(time->GetDeltaTime())) : 0.0f;
    if (dt == 0)
        return;
    director::DirectorPlayerState state;
    state.frame.time.seconds = dt;
    const bool first = m_CullingMode == kAnimatorCullCompletely || wasFirst;
    AnimatorEvaluation::Run({AnimatorEvaluation::Item{this, &state, m_RootPlayable}},
                            {.firstPass = first, .secondPass = true, .force = true, .deltaTime = dt});
}
