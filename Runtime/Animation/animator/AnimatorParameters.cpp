// The animator's script-facing controller calls: parameters with their
// status, layers and states, statistics, and the recorder.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanPose.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace animatorparameters
{
// Upper limit on the bytes one recorder may hold, 512 << 20 = 536,870,912 to begin with. All
// animators share the setting, but RecordFrame compares it with the bytes of its own recorder, not
// with a sum over all of them. Being atomic, it can be changed while another thread records.
std::atomic<size_t> s_RecorderByteBudget{size_t(512) << 20};

// An untyped block and its size. It has no destructor, so copying one copies just the pointer;
// whoever drops the last copy has to hand the memory back to the allocator it came from.
struct Blob
{
    void* memory = nullptr;
    size_t size = 0;
};
} // namespace animatorparameters

// Holds recorded snapshots either in a ring of fixed size or in a list that grows. There is no
// destructor to release the blocks, so FreeAll must run before the recorder is deleted, as
// FreeRecorder does.
struct Animator::Recorder
{
    // One snapshot: a cloned AvatarMemory, a cloned ControllerMemory (left null when there was
    // none to copy) and the time on the recording's own clock, which starts at 0.
    struct Frame
    {
        animatorparameters::Blob avatar;
        animatorparameters::Blob controller;
        float time = 0;
    };
    std::vector<Frame> frames;
    // -1 means StartRecording has not set the recorder up, 0 means the list grows without a frame
    // limit, and a positive value is the number of slots in the ring.
    int capacity = -1;
    // Slot of the oldest frame, or -1 while nothing is recorded. Once the ring is full it moves on
    // by one with each new frame.
    int startIndex = -1;
    int stopIndex = -1;
    // The frame recorded last or, after a seek, the frame that was found. RecordFrame continues
    // from this slot and takes its time as the base for the next one.
    int currentIndex = -1;
    // Sum of the blob sizes held in frames. Free and RecordFrame keep it in step, and the budget
    // test depends on it.
    size_t bytes = 0;
    // Limits the dropped-frame warning to once per recording; StartRecording clears it.
    bool reportedFailure = false;
    // Snapshots are allocated and released here, while the animator's live memory uses
    // m_Allocator. A block must go back to the allocator that made it, which is why frames are
    // cloned and not handed over.
    RuntimeAllocator allocator{MemLabelId(MemLabelIdentifier::kMemAnimation)};

    // Releases both blocks and takes their sizes off the total. A slot never filled has sizes of
    // zero and leaves the total as it is.
    void Free(Frame& frame)
    {
        allocator.Deallocate(frame.avatar.memory);
        allocator.Deallocate(frame.controller.memory);
        bytes -= frame.avatar.size + frame.controller.size;
        // Clearing the slot keeps a later Free or FreeAll from releasing the same blocks, and
        // subtracting the same bytes, a second time.
        frame = Frame();
    }
    // Leaves capacity and the indices alone, so they point at slots that are gone until
    // StartRecording resets them.
    void FreeAll()
    {
        for (Frame& frame : frames)
            Free(frame);
        frames.clear();
    }
    // Number of frames that hold data, which in a ring can be fewer than frames.size().
    int Count() const
    {
        if (startIndex < 0)
            return 0;
        if (capacity <= 0)
            return int(frames.size());
        // Adding capacity keeps the left side of the remainder from going negative once the ring
        // has wrapped. With capacity 5, start 3 and stop 2 this gives (2 - 3 + 5) % 5 + 1 = 5, a
        // full ring; start 0 and stop 2 give 3.
        return (stopIndex - startIndex + capacity) % capacity + 1;
    }
};

// A null name hashes to 0, so the string calls below accept null and then look up id 0.
UInt32 Animator::StringToHash(const char* name) { return name == nullptr ? 0 : ComputeCRC32(name); }

// Lowering the budget throws away no frames already recorded; it only makes RecordFrame refuse new
// ones.
void Animator::SetRecorderByteBudget(size_t bytes) { animatorparameters::s_RecorderByteBudget = bytes; }

// ------------------------------------------------------------ parameters

AnimatorControllerPlayable* Animator::FirstControllerPlayable()
{
    // The first playable in the list answers for the whole animator in nearly all the getters
    // here, while most setters write to every playable.
    const ControllerPlayableList playables = ControllerPlayables();
    return playables.empty() ? nullptr : playables[0];
}

namespace animatorparameters
{
// Calls set on every playable, even after one has failed, and ORs the results. The returned status
// can therefore carry several flags from different playables; an empty list gives 0.
template<class Value, class Playables, class Set>
int SetOnAll(const Playables& playables, Set set)
{
    int status = 0;
    for (AnimatorControllerPlayable* playable : playables)
        status |= set(*playable);
    return status;
}
} // namespace animatorparameters

// The status codes returned by the ID calls are not logged here; the String versions pass them to
// ReportParameterStatus.
int Animator::SetFloatID(UInt32 id, float value)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    return animatorparameters::SetOnAll<float>(ControllerPlayables(), [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

int Animator::SetIntegerID(UInt32 id, SInt32 value)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    return animatorparameters::SetOnAll<SInt32>(ControllerPlayables(),
                                                [&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); });
}

int Animator::SetBoolID(UInt32 id, bool value)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    return animatorparameters::SetOnAll<bool>(ControllerPlayables(), [&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

// Unlike the float, integer and bool setters, triggers are set and reset on the first playable
// only. With a root but no controller playable the result is 0, not kNoRootPlayable.
int Animator::SetTriggerID(UInt32 id)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->SetTrigger(id) : 0;
}

int Animator::ResetTriggerID(UInt32 id)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->ResetTrigger(id) : 0;
}

int Animator::GetFloatID(UInt32 id, float& value)
{
    // Cleared first, so the caller has a defined value when there is no playable to ask. In that
    // case the getter returns kNoRootPlayable even if a root exists.
    value = 0;
    AnimatorControllerPlayable* playable = m_RootPlayable != nullptr ? FirstControllerPlayable() : nullptr;
    return playable != nullptr ? playable->GetFloat(id, value) : kNoRootPlayable;
}

int Animator::GetIntegerID(UInt32 id, SInt32& value)
{
    value = 0;
    AnimatorControllerPlayable* playable = m_RootPlayable != nullptr ? FirstControllerPlayable() : nullptr;
    return playable != nullptr ? playable->GetInteger(id, value) : kNoRootPlayable;
}

int Animator::GetBoolID(UInt32 id, bool& value)
{
    value = false;
    AnimatorControllerPlayable* playable = m_RootPlayable != nullptr ? FirstControllerPlayable() : nullptr;
    return playable != nullptr ? playable->GetBool(id, value) : kNoRootPlayable;
}

// Moves the parameter part of the way towards value instead of setting it outright. With dampTime
// of zero or less it acts just like SetFloatID.
int Animator::SetFloatIDDamp(UInt32 id, float value, float dampTime, float deltaTime)
{
    if (m_RootPlayable == nullptr)
        return kNoRootPlayable;
    const ControllerPlayableList playables = ControllerPlayables();
    if (dampTime > 0)
    {
        // Starts at the target, so with no playable to read from there is no distance to damp.
        // Each playable may overwrite it, so with several the last one read supplies the starting
        // point, and all of them then receive the same result.
        float current = value;
        for (AnimatorControllerPlayable* playable : playables)
            playable->GetFloat(id, current);
        // The absolute value keeps the divisor below above zero, since dampTime is positive here;
        // a negative deltaTime damps like a positive one.
        const double step = std::fabs(double(deltaTime));
        // Covers the share step / (step + dampTime) of the distance. From 0 towards 10 with
        // dampTime 0.1 and deltaTime 0.1 the share is one half and the result 5; a deltaTime of 0
        // leaves the parameter where it was. The result approaches the target without overshooting
        // it.
        value = float(double(current) + (double(value) - double(current)) * step / (step + double(dampTime)));
    }
    return animatorparameters::SetOnAll<float>(playables, [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

// Turns a status into at most one warning. Statuses with none of the three tested flags are passed
// over silently.
void Animator::ReportParameterStatus(int status, const char* name, UInt32 id) const
{
    if (status == kParameterDone)
        return;
    // Without a name the hash is printed as a signed number, so ids above 0x7FFFFFFF show as
    // negative: 0xFFFFFFFF becomes "Hash -1".
    const VelkaStr label = name != nullptr ? VelkaStr(name) : Format("Hash %d", int(id));
    // The order decides which message wins when SetOnAll has combined flags: a type mismatch hides
    // a missing parameter, and that hides curve control.
    const char* text = (status & kParameterMismatchType) != 0        ? "Parameter type '%s' does not match."
                       : (status & kParameterNotFound) != 0          ? "Parameter '%s' does not exist."
                       : (status & kParameterControlledByCurve) != 0 ? "Parameter '%s' is controlled by a curve."
                                                                     : nullptr;
    if (text != nullptr)
        WarningStringObject(Format(text, label.c_str()).c_str(), GetInstanceID());
}

// The String calls pass id 0 to the report because the name serves as the label. A null name is
// labelled "Hash 0", which matches the id StringToHash gave it.
void Animator::SetFloatString(const char* name, float value) { ReportParameterStatus(SetFloatID(StringToHash(name), value), name, 0); }
void Animator::SetIntegerString(const char* name, SInt32 value) { ReportParameterStatus(SetIntegerID(StringToHash(name), value), name, 0); }
void Animator::SetBoolString(const char* name, bool value) { ReportParameterStatus(SetBoolID(StringToHash(name), value), name, 0); }
void Animator::SetTriggerString(const char* name) { ReportParameterStatus(SetTriggerID(StringToHash(name)), name, 0); }
void Animator::ResetTriggerString(const char* name) { ReportParameterStatus(ResetTriggerID(StringToHash(name)), name, 0); }

void Animator::SetFloatStringDamp(const char* name, float value, float dampTime, float deltaTime)
{
    ReportParameterStatus(SetFloatIDDamp(StringToHash(name), value, dampTime, deltaTime), name, 0);
}

// A failed lookup logs a warning, but the caller still gets a value and cannot tell it from a real
// 0.
float Animator::GetFloatString(const char* name)
{
    float value = 0;
    ReportParameterStatus(GetFloatID(StringToHash(name), value), name, 0);
    return value;
}

SInt32 Animator::GetIntegerString(const char* name)
{
    SInt32 value = 0;
    ReportParameterStatus(GetIntegerID(StringToHash(name), value), name, 0);
    return value;
}

bool Animator::GetBoolString(const char* name)
{
    bool value = false;
    ReportParameterStatus(GetBoolID(StringToHash(name), value), name, 0);
    return value;
}

bool Animator::IsParameterControlledByCurveString(const char* name) { return IsParameterControlledByCurve(StringToHash(name), name); }

// The name is used only as the label of a warning and may be null; the id is then shown in its
// place.
bool Animator::IsParameterControlledByCurve(UInt32 id, const char* name)
{
    AnimatorControllerPlayable* playable = m_RootPlayable != nullptr ? FirstControllerPlayable() : nullptr;
    const int status = playable != nullptr ? playable->IsParameterControlledByCurve(id) : kNoRootPlayable;
    // Here the curve status is the answer and not an error, so it must be caught before the
    // report, which would log it as a warning.
    if (status == kParameterControlledByCurve)
        return true;
    ReportParameterStatus(status, name, id);
    return false;
}

std::vector<AnimatorControllerParameter> Animator::GetParameters()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetParameters() : std::vector<AnimatorControllerParameter>();
}

// ------------------------------------------------------------ layers and states

int Animator::GetLayerCount()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

VelkaStr Animator::GetLayerName(int layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerName(layer) : VelkaStr();
}

int Animator::GetLayerIndex(const char* name)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerIndex(name) : -1;
}

// Without a controller the result is -1, which a caller can tell apart from a layer whose weight
// is 0.
float Animator::GetLayerWeight(int layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int layer, float weight)
{
    for (AnimatorControllerPlayable* playable : ControllerPlayables())
        playable->SetLayerWeight(layer, weight);
}

// Index 0 asks for the state now playing and index 1, in the next method, for the one being
// blended to. With no controller playable the result is false and info is not written.
bool Animator::GetCurrentAnimatorStateInfo(int layer, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, 0, info);
}

bool Animator::GetNextAnimatorStateInfo(int layer, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, 1, info);
}

bool Animator::IsInTransition(int layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::HasState(int layer, UInt32 stateID)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->HasState(layer, stateID);
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorTransitionInfo(layer, info);
}

void Animator::GetAnimatorClipInfo(int layer, bool current, std::vector<std::pair<int, float>>& clips)
{
    // Emptied up front, so results of an earlier call do not survive when there is no playable.
    clips.clear();
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable())
        playable->GetAnimatorClipInfo(layer, current, clips);
}

// The order of the playables decides: the first one that has a match ends the search.
MonoBehaviour* Animator::GetBehaviour(MonoClass* type)
{
    for (AnimatorControllerPlayable* playable : ControllerPlayables())
        if (MonoBehaviour* found = playable->GetBehaviour(type))
            return found;
    return nullptr;
}

// Joins the results in playable order and does not remove duplicates.
std::vector<int> Animator::GetBehaviours(MonoClass* type)
{
    std::vector<int> all;
    for (AnimatorControllerPlayable* playable : ControllerPlayables())
    {
        const std::vector<int> found = playable->GetBehaviours(type);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

// Asks the controller asset and not a playable, so it does not depend on the animator being
// initialized.
VelkaStr Animator::ResolveHash(UInt32 hash) const
{
    const RuntimeAnimatorController* controller = m_Controller;
    return controller != nullptr ? controller->StringFromID(hash) : VelkaStr();
}

// Play is a cross-fade with a duration of 0, so it has the same guard and also reaches every
// playable.
void Animator::Play(UInt32 stateHash, int layer, float normalizedTime) { CrossFade(stateHash, 0, layer, normalizedTime); }

void Animator::CrossFade(UInt32 stateHash, float transitionDuration, int layer, float normalizedTime)
{
    // Both the controller asset and the animator's own controller playable must exist, although
    // the loop then goes through the whole list. Otherwise the request is dropped without a
    // warning.
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : ControllerPlayables())
        playable->GotoStateNormalized(layer, stateHash, normalizedTime, transitionDuration, 0);
}

void Animator::PlayInFixedTime(UInt32 stateHash, int layer, float fixedTime) { CrossFadeInFixedTime(stateHash, 0, layer, fixedTime); }

// Differs from CrossFade in going through GotoStateFixed, which takes a fixed time where the other
// takes a normalized one.
void Animator::CrossFadeInFixedTime(UInt32 stateHash, float transitionDuration, int layer, float fixedTime)
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : ControllerPlayables())
        playable->GotoStateFixed(layer, stateHash, fixedTime, transitionDuration, 0);
}

// ------------------------------------------------------------ statistics

VelkaStr Animator::GetStats()
{
    // A statistics request may initialize the animator as a side effect. The second test catches
    // an Initialize that did not succeed.
    if (!IsInitialized())
        Initialize();
    if (!IsInitialized())
        return "Not initialized";
    std::vector<AnimationClip*> clips;
    // The controller's clip list comes first; the playable graph is searched only when no
    // controller is assigned.
    if (RuntimeAnimatorController* controller = m_Controller)
    {
        for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
            clips.push_back(reference);
    }
    else if (m_RootPlayable != nullptr)
        m_RootPlayable->CollectAnimationClips(clips);
    AnimationClipStats sum;
    int count = 0;
    for (AnimationClip* clip : clips)
    {
        // Null entries are left out of both the count and the sums. A clip that is listed twice is
        // counted twice.
        if (clip == nullptr)
            continue;
        ++count;
        const AnimationClipStats s = clip->GetStats();
        sum.size += s.size;
        sum.positionCurves += s.positionCurves;
        sum.rotationCurves += s.rotationCurves;
        sum.scaleCurves += s.scaleCurves;
        sum.muscleCurves += s.muscleCurves;
        sum.genericCurves += s.genericCurves;
        sum.pptrCurves += s.pptrCurves;
        sum.totalCurves += s.totalCurves;
        sum.constantCurves += s.constantCurves;
        sum.denseCurves += s.denseCurves;
        sum.streamedCurves += s.streamedCurves;
    }
    // The test avoids dividing by zero when there are no clips or no curves. 3 curves out of 12
    // give 25.0.
    const auto percent = [&](int n) { return sum.totalCurves > 0 ? float(n) / float(sum.totalCurves) * 100.0f : 0.0f; };
    VelkaStr text = Format("Clip Count: %d\n", count);
    text += Format("Curves Pos: %d Rot: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", sum.positionCurves, sum.rotationCurves,
                   sum.scaleCurves, sum.muscleCurves, sum.genericCurves, sum.pptrCurves);
    text += Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", sum.totalCurves, sum.constantCurves,
                   double(percent(sum.constantCurves)), sum.denseCurves, double(percent(sum.denseCurves)), sum.streamedCurves,
                   double(percent(sum.streamedCurves)));
    return text;
}

// ------------------------------------------------------------ IK

namespace animatorparameters
{
// The rest orientation of each IK goal (feet, then hands).
Quaternionf GoalReferenceRotation(int goal)
{
    constexpr UInt32 kHalfSqrt2Bits = 0x3F3504F7u;
    float c;
    // Copying the bits gives exactly this float, with no rounding from a decimal literal and
    // without the aliasing rules a pointer cast would break.
    std::memcpy(&c, &kHalfSqrt2Bits, sizeof(c));
    switch (goal)
    {
    case 0:
    // Both feet share one rotation, while each hand has its own. All of them have unit length,
    // here 4 * 0.25 = 1, so Inverse undoes them exactly apart from rounding.
    case 1: return Quaternionf(0.5f, -0.5f, 0.5f, 0.5f);
    case 2: return Quaternionf(c, 0, c, 0);
    // Also the answer for any index outside the four goals, since GetGoalReferenceRotation passes
    // its argument on unchecked.
    default: return Quaternionf(0, c, 0, c);
    }
}

// Guards each m_GoalArray access below, for the hints as well, because a hint lies in the same
// entry as its goal.
bool ValidGoal(int goal) { return goal >= 0 && goal < human::kLastGoal; }
} // namespace animatorparameters

Quaternionf Animator::GetGoalReferenceRotation(int goal) { return animatorparameters::GoalReferenceRotation(goal); }

// Gives the pose only for an initialized human avatar while kInIKPass is set. Outside that pass
// the IK and look-at getters return their defaults and the setters do nothing, all without a
// warning.
HumanPose* Animator::IKPose() const
{
    if (!IsInitialized() || !m_IsHuman || (m_Flags & kInIKPass) == 0)
        return nullptr;
    return m_AvatarOutput->m_HumanPose;
}

Vector3f Animator::GetIKPosition(int goal) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr || !animatorparameters::ValidGoal(goal))
        return Vector3f(0, 0, 0);
    const math::float4& t = pose->m_GoalArray[goal].m_X.t;
    return Vector3f(t.x, t.y, t.z);
}

void Animator::SetIKPosition(int goal, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && animatorparameters::ValidGoal(goal))
        pose->m_GoalArray[goal].m_X.t = math::float4(position.x, position.y, position.z, 0);
}

// Goals are stored without their reference rotation. The getter multiplies it back in and the
// setter takes it off, so a rotation that was set reads back unchanged apart from scale and
// rounding. Both sides must use the same table and the same order of multiplication.
Quaternionf Animator::GetIKRotation(int goal) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr || !animatorparameters::ValidGoal(goal))
        return Quaternionf::identity();
    const math::float4& q = pose->m_GoalArray[goal].m_X.q;
    return Normalize(Quaternionf(q.x, q.y, q.z, q.w) * animatorparameters::GoalReferenceRotation(goal));
}

void Animator::SetIKRotation(int goal, const Quaternionf& rotation)
{
    HumanPose* pose = IKPose();
    // Normalizing a rotation of zero length would divide by zero. Written as a negated "greater
    // than", the test also turns away NaN, for which every ordered comparison is false.
    if (pose == nullptr || !animatorparameters::ValidGoal(goal) || !(SqrMagnitude(rotation) > 0))
        return;
    // With r as the reference this stores rotation * inverse(r); the getter computes stored * r,
    // which is rotation again.
    const Quaternionf stored = Normalize(rotation * Inverse(animatorparameters::GoalReferenceRotation(goal)));
    pose->m_GoalArray[goal].m_X.q = math::float4(stored.x, stored.y, stored.z, stored.w);
}

float Animator::GetIKPositionWeight(int goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && animatorparameters::ValidGoal(goal) ? pose->m_GoalArray[goal].m_WeightT : 0.0f;
}

// The weight is stored as given, with no clamping to a range; the other weight setters do the
// same.
void Animator::SetIKPositionWeight(int goal, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && animatorparameters::ValidGoal(goal))
        pose->m_GoalArray[goal].m_WeightT = weight;
}

float Animator::GetIKRotationWeight(int goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && animatorparameters::ValidGoal(goal) ? pose->m_GoalArray[goal].m_WeightR : 0.0f;
}

void Animator::SetIKRotationWeight(int goal, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && animatorparameters::ValidGoal(goal))
        pose->m_GoalArray[goal].m_WeightR = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = IKPose())
        pose->m_LookAtPosition = math::float4(position.x, position.y, position.z, 0);
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes)
{
    // The four weights share one vector: x is the overall weight, y the body, z the head and w the
    // eyes.
    if (HumanPose* pose = IKPose())
        pose->m_LookAtWeight = math::float4(weight, body, head, eyes);
}

Vector3f Animator::GetIKHintPosition(int hint) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr || !animatorparameters::ValidGoal(hint))
        return Vector3f(0, 0, 0);
    const math::float4& t = pose->m_GoalArray[hint].m_HintT;
    return Vector3f(t.x, t.y, t.z);
}

void Animator::SetIKHintPosition(int hint, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && animatorparameters::ValidGoal(hint))
        pose->m_GoalArray[hint].m_HintT = math::float4(position.x, position.y, position.z, 0);
}

float Animator::GetIKHintPositionWeight(int hint) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && animatorparameters::ValidGoal(hint) ? pose->m_GoalArray[hint].m_HintWeightT : 0.0f;
}

void Animator::SetIKHintPositionWeight(int hint, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && animatorparameters::ValidGoal(hint))
        pose->m_GoalArray[hint].m_HintWeightT = weight;
}

// ------------------------------------------------------------ body and bones

namespace animatorparameters
{
// The looser counterpart of IKPose: the IK pass flag is not needed, so the body transform can also
// be read and written outside the pass.
HumanPose* BodyPose(bool initialized, bool human, const AvatarOutput* output)
{
    return initialized && human && output != nullptr ? output->m_HumanPose : nullptr;
}
} // namespace animatorparameters

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = animatorparameters::BodyPose(IsInitialized(), m_IsHuman, m_AvatarOutput);
    if (pose == nullptr)
        return Vector3f(0, 0, 0);
    return Vector3f(pose->m_RootX.t.x, pose->m_RootX.t.y, pose->m_RootX.t.z);
}

Quaternionf Animator::GetBodyRotation() const
{
    const HumanPose* pose = animatorparameters::BodyPose(IsInitialized(), m_IsHuman, m_AvatarOutput);
    if (pose == nullptr)
        return Quaternionf::identity();
    const math::float4& q = pose->m_RootX.q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = animatorparameters::BodyPose(IsInitialized(), m_IsHuman, m_AvatarOutput))
        pose->m_RootX.t = math::float4(position.x, position.y, position.z, 0);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    HumanPose* pose = animatorparameters::BodyPose(IsInitialized(), m_IsHuman, m_AvatarOutput);
    // A rotation of no length would turn the body into nothing.
    if (pose == nullptr || !(SqrMagnitude(rotation) > 0))
        return;
    const Quaternionf q = Normalize(rotation);
    pose->m_RootX.q = math::float4(q.x, q.y, q.z, q.w);
}

// Writes straight into the human local pose of the workspace, leaving the bone's position and
// scale alone. A missing avatar, workspace or pose makes the call do nothing.
void Animator::SetBoneLocalRotation(int humanBone, const Quaternionf& rotation)
{
    const Avatar* avatar = m_Avatar;
    if (!IsInitialized() || !m_IsHuman || avatar == nullptr || m_AvatarWorkspace == nullptr ||
        m_AvatarWorkspace->m_HumanLocalPose == nullptr)
        return;
    const int node = avatar->GetHumanBoneSkeletonIndex(humanBone);
    SkeletonPose& pose = *m_AvatarWorkspace->m_HumanLocalPose;
    // A negative index means the bone has no node in the skeleton; the upper bound keeps the write
    // inside the pose array.
    if (node < 0 || UInt32(node) >= pose.m_Count)
        return;
    pose.m_X.Get()[node].q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// ------------------------------------------------------------ target matching

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target, const Vector3f& positionWeight,
                           float rotationWeight, float startNormalizedTime, float targetNormalizedTime)
{
    // A running match is not replaced: it has to finish or be interrupted before a new one is
    // accepted. Targets run from 0 to 5, the same range as in SetTarget.
    if (target < 0 || target > 5 || IsMatchingTarget() || !IsInitialized())
        return;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    AnimatorStateInfo info;
    if (playable == nullptr || playable->IsInTransition(0) || !playable->GetAnimatorStateInfo(0, 0, info))
        return;
    // Times that are not numbers would never start nor end the match.
    if (!std::isfinite(startNormalizedTime) || !std::isfinite(targetNormalizedTime) || !std::isfinite(info.normalizedTime))
        return;
    // normalizedTime counts loops in its whole part, while the caller's window is relative to a
    // single loop. At 2.3 the whole part is 2 and the fraction 0.3; the examples below use this
    // time.
    const float whole = std::floor(info.normalizedTime);
    const float fraction = info.normalizedTime - whole;
    float start, end;
    if (startNormalizedTime >= fraction)
    {
        // The window is still ahead in this loop: 0.5 to 0.8 becomes 2.5 to 2.8.
        start = whole + startNormalizedTime;
        end = whole + targetNormalizedTime;
    }
    else if (targetNormalizedTime > fraction)
    {
        // The window is already open, so matching starts at the present moment: 0.1 to 0.8 becomes
        // 2.3 to 2.8.
        start = whole + fraction;
        end = whole + targetNormalizedTime;
    }
    else
    {
        // The window has passed in this loop: the next one.
        start = whole + startNormalizedTime + 1;
        // For a window of 0.1 to 0.2 the times become 3.1 and 3.2.
        end = whole + targetNormalizedTime + 1;
    }
    // A state that does not loop has no next pass. At 0.5, a window of 0.1 to 0.2 gets start 1.1,
    // and 0.2 < 1.1 refuses the match.
    if (info.loop == 0 && targetNormalizedTime < start)
        return;
    m_MatchState = info.fullPathHash;
    m_MatchStartTime = start;
    m_MatchTarget = target;
    m_MatchPosition = position;
    // A rotation without length cannot be normalized, so identity stands in for it and the
    // position is still matched.
    m_MatchRotation = SqrMagnitude(rotation) > 0 ? Normalize(rotation) : Quaternionf::identity();
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchCompleted = false;
    m_AvatarInput->m_TargetIndex = target;
    // A window whose end lies before its start runs over the loop boundary. At 2.3, a window of
    // 0.9 to 0.2 gives start 2.9 and end 2.2, so the end moves on to 3.2.
    m_AvatarInput->m_TargetNormalizedTime = start > end ? end + 1 : end;
}

// Completing only raises the flag and keeps the state and start time; cancelling resets them to
// -1. Neither touches the target in m_AvatarInput.
void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
    {
        m_MatchCompleted = true;
        return;
    }
    m_MatchStartTime = -1;
    m_MatchState = -1;
    m_MatchCompleted = false;
}

// Writes the same two inputs as MatchTarget, so the later of the two calls decides the target
// index and time.
void Animator::SetTarget(int target, float normalizedTime)
{
    if (!IsInitialized() || target < 0 || target > 5)
        return;
    m_AvatarInput->m_TargetIndex = target;
    m_AvatarInput->m_TargetNormalizedTime = normalizedTime;
}

// ------------------------------------------------------------ speed

void Animator::SetSpeed(float speed)
{
    // A negative speed plays a recording backwards; elsewhere it means stopped.
    m_Speed = m_RecorderMode == 0 && speed < 0 ? 0.0f : speed;
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr && m_ControllerPlayable->IsInitialized())
        m_ControllerPlayable->SetInPlayback(m_RecorderMode == 2 && m_Speed < 0);
}

// ------------------------------------------------------------ recorder

void Animator::FreeRecorder()
{
    // The blocks must be released before the delete, because the recorder does not free them
    // itself. Calling this again is harmless, since the pointer is cleared.
    if (m_Recorder == nullptr)
        return;
    m_Recorder->FreeAll();
    delete m_Recorder;
    m_Recorder = nullptr;
}

void Animator::TakePrivateMemories()
{
    if (!IsInitialized())
        return;
    // A block size of 0 marks avatar memory that has not yet been replaced by a clone, so repeated
    // calls clone it once.
    if (m_AvatarMemoryBlockSize == 0)
    {
        size_t size = 0;
        AvatarMemory* copy = CloneAvatarMemory(*m_AvatarMemory, m_Allocator, size);
        if (copy != nullptr)
        {
            // The old memory is destroyed only after the clone has succeeded; on failure the
            // animator keeps what it had, and the size of 0 lets the next call try again.
            DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
            m_AvatarMemory = copy;
            m_AvatarMemoryBlockSize = size;
        }
    }
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->PackControllerMemory(m_Allocator);
}

// Starts an empty recording. A frameCount below 1 asks for a list bounded only by the byte budget;
// otherwise the newest frameCount frames are kept.
void Animator::StartRecording(int frameCount)
{
    if (!IsInitialized())
        return;
    TakePrivateMemories();
    // Mode 1 is playback, which still reads the stored frames, so they must not be freed now. Mode
    // 2 is recording and mode 0 neither; a call during recording starts over.
    if (m_RecorderMode == 1)
        return;
    if (m_Recorder == nullptr)
        m_Recorder = new Recorder();
    Recorder& r = *m_Recorder;
    r.FreeAll();
    r.reportedFailure = false;
    if (frameCount < 1)
        r.capacity = 0;
    else
    {
        if (frameCount > kMaxRecordedFrames)
        {
            WarningStringObject("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.",
                                GetInstanceID());
            frameCount = kMaxRecordedFrames;
        }
        // FreeAll has emptied the vector, so every slot made here is blank and can be passed to
        // Free before its first use.
        r.frames.resize(size_t(frameCount));
        r.capacity = frameCount;
    }
    r.startIndex = r.stopIndex = r.currentIndex = -1;
    m_RecorderMode = 2;
}

// The frames stay in the recorder, so playback can follow.
void Animator::StopRecording() { m_RecorderMode = 0; }

void Animator::StartPlayback()
{
    // Recording must be stopped first; until then the call has no effect.
    if (m_RecorderMode == 2)
        return;
    m_RecorderMode = 1;
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr && m_ControllerPlayable->IsInitialized())
        m_ControllerPlayable->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = 0;
    // Mode 0 allows no negative speed, as in SetSpeed, so one left over from playing backwards
    // becomes 0.
    if (m_Speed < 0)
        m_Speed = 0;
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr && m_ControllerPlayable->IsInitialized())
        m_ControllerPlayable->SetInPlayback(false);
}

// Has an effect only between StartPlayback and StopPlayback.
void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode == 1)
        SeekRecorder(time);
}

// Returns -1 when nothing is recorded, since 0 is a real time: that of a recording's first frame.
// GetCurrentRecordedTime returns 0 in that case instead.
float Animator::GetRecorderStartTime() const
{
    if (m_Recorder == nullptr || m_Recorder->currentIndex < 0 || m_Recorder->startIndex < 0)
        return -1.0f;
    return m_Recorder->frames[size_t(m_Recorder->startIndex)].time;
}

float Animator::GetRecorderStopTime() const
{
    if (m_Recorder == nullptr || m_Recorder->currentIndex < 0 || m_Recorder->stopIndex < 0)
        return -1.0f;
    return m_Recorder->frames[size_t(m_Recorder->stopIndex)].time;
}

float Animator::GetCurrentRecordedTime() const
{
    if (m_Recorder == nullptr || m_Recorder->currentIndex < 0)
        return 0.0f;
    return m_Recorder->frames[size_t(m_Recorder->currentIndex)].time;
}

int Animator::GetRecordedFrameCount() const { return m_Recorder != nullptr ? m_Recorder->Count() : 0; }
size_t Animator::GetRecordedBytes() const { return m_Recorder != nullptr ? m_Recorder->bytes : 0; }

// Clones the live memories into a new frame, checks the budget and only then changes the ring, so
// a frame that is dropped leaves the recording as it was.
void Animator::RecordFrame(float duration)
{
    if (m_Recorder == nullptr || m_Recorder->capacity == -1)
    {
        WarningStringObject("Could not record Animator. Frame allocation has failed.", GetInstanceID());
        return;
    }
    Recorder& r = *m_Recorder;
    // Times add up from the current frame, and the first one is 0 whatever its duration. Three
    // calls of 0.5 record 0, 0.5 and 1.0.
    const float time = r.startIndex != -1 && r.currentIndex != -1 ? r.frames[size_t(r.currentIndex)].time + duration : 0.0f;

    // The copies; past the budget (or when a copy cannot be made) the frame is dropped.
    Recorder::Frame frame;
    frame.time = time;
    size_t avatarSize = 0;
    AvatarMemory* avatar = CloneAvatarMemory(*m_AvatarMemory, r.allocator, avatarSize);
    frame.avatar = {avatar, avatar != nullptr ? avatarSize : 0};
    const ControllerMemory* memory = m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerMemory() : nullptr;
    bool ok = avatar != nullptr;
    // Having no controller memory is not a failure; the frame is then kept with the avatar part
    // alone. A clone that was attempted and failed does drop the frame.
    if (ok && memory != nullptr)
    {
        size_t size = 0;
        ControllerMemory* copy = CloneControllerMemory(*memory, r.allocator, size);
        frame.controller = {copy, copy != nullptr ? size : 0};
        ok = copy != nullptr;
    }
    // The slot this frame replaces gives its bytes back first.
    const int next = r.capacity > 0 ? (r.currentIndex + 1) % r.capacity : r.currentIndex + 1;
    // True when the ring is full and the next slot holds the oldest frame. With capacity 3, start
    // 0 and current 2, next is 0: that frame is replaced and start moves to 1.
    const bool overwrites = r.capacity > 0 && r.startIndex != -1 && (next == r.startIndex);
    const size_t freed = overwrites ? r.frames[size_t(next)].avatar.size + r.frames[size_t(next)].controller.size : 0;
    const size_t added = frame.avatar.size + frame.controller.size;
    // The freed bytes are part of the total, so the unsigned subtraction does not wrap. With 100
    // bytes held, 30 freed and 40 added, 110 is compared with the budget.
    if (!ok || r.bytes - freed + added > animatorparameters::s_RecorderByteBudget.load())
    {
        // The frame is not in the list yet, so its clones must be released here or they would
        // leak.
        r.allocator.Deallocate(frame.avatar.memory);
        r.allocator.Deallocate(frame.controller.memory);
        if (!r.reportedFailure)
            WarningStringObject("Could not record Animator. Frame allocation has failed.", GetInstanceID());
        r.reportedFailure = true;
        return;
    }
    r.currentIndex = next;
    if (r.startIndex == -1)
        r.startIndex = 0;
    else if (overwrites)
        r.startIndex = r.capacity > 0 ? (r.startIndex + 1) % r.capacity : r.startIndex + 1;
    r.stopIndex = r.currentIndex;
    // A growing list gets a new slot, while a ring slot is emptied first, because the assignment
    // below would otherwise lose the pointers of the old blocks.
    if (r.capacity == 0)
        r.frames.push_back(Recorder::Frame());
    else
        r.Free(r.frames[size_t(r.currentIndex)]);
    r.frames[size_t(r.currentIndex)] = frame;
    r.bytes += added;
}

// Restores the animator from the newest frame that is not later than the given time and stores how
// far the time lies beyond it. When that cannot be done, playback time and delta are both set to
// 0.
void Animator::SeekRecorder(float time)
{
    if (m_Recorder == nullptr || m_Recorder->startIndex == -1)
    {
        m_PlaybackTime = m_PlaybackDelta = 0;
        return;
    }
    Recorder& r = *m_Recorder;
    const int count = r.Count();
    int found = r.startIndex;
    for (int k = 0; k < count; ++k)
    {
        const int index = r.capacity > 0 ? (r.startIndex + k) % r.capacity : r.startIndex + k;
        // The frames are visited from oldest to newest, so the search can stop at the first later
        // one. With times 0, 0.5 and 1.0, a request for 0.7 finds 0.5; a time before the oldest
        // frame finds that oldest frame.
        if (r.frames[size_t(index)].time > time)
            break;
        found = index;
    }
    r.currentIndex = found;
    TakePrivateMemories();
    const Recorder::Frame& frame = r.frames[size_t(found)];
    if (!IsInitialized() || frame.avatar.memory == nullptr)
    {
        m_PlaybackTime = m_PlaybackDelta = 0;
        return;
    }
    const auto& stored = *static_cast<const AvatarMemory*>(frame.avatar.memory);
    size_t size = 0;
    // The recorded block is cloned and not lent out, so the recording can be sought again. The
    // clone is made before the live memory is released, and a failure leaves the animator with its
    // present state.
    AvatarMemory* copy = CloneAvatarMemory(stored, m_Allocator, size);
    if (copy == nullptr)
    {
        m_PlaybackTime = m_PlaybackDelta = 0;
        return;
    }
    m_Allocator.Deallocate(m_AvatarMemory);
    m_AvatarMemory = copy;
    m_AvatarMemoryBlockSize = size;
    m_PlaybackTime = time;
    // What remains after the snapshot: a request for 0.7 that found 0.5 leaves 0.2. It is negative
    // when the time lies before the oldest frame.
    m_PlaybackDelta = time - frame.time;
    // A frame recorded without controller memory restores the avatar alone and leaves the
    // controller's state as it is.
    if (m_ControllerPlayable != nullptr && frame.controller.memory != nullptr)
        m_ControllerPlayable->SetControllerMemory(*static_cast<const ControllerMemory*>(frame.controller.memory), m_Allocator);
}
