/*
 * Holds the clip's curves, the baked muscle clip that lives in the clip's own blob storage, and
 * the time range and statistics derived from them. Transfer reads and writes the stored form:
 * rotation curves go through a compressed or a plain branch, the muscle clip is read into
 * m_BlobStorage and validated, and older layouts are converted on the way. An edit or a load ends
 * in a message to the motion's users, a reset of the cached range and a callback for the legacy
 * animation states. That state list is guarded by one recursive mutex shared by the clips, while
 * the range cache is filled lazily by GetRange. Playback enters through FireAnimationEvents, which
 * picks the events a time step crosses and hands them to a registered function.
 */
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/GenericValues.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AnimationClip, &AnimationClip::InitializeClass, nullptr, nullptr)

// The byte-swapping write is not a form this player stores clips in.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(AnimationClip)

namespace animationclip
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kAnimatorClassID = 95;
constexpr int kTransformClassID = 4;

// These hooks are shared by the whole process and stay null until set; the code below tests each
// one before calling it.
ClipModifiedCallback s_ClipModified = nullptr;
FireAnimationEventFunction s_FireEvent = nullptr;
RotationCurveCodec s_Codec;

// Gives a box the stored type name AABB with m_Center and m_Extent as its children. It holds a
// reference, so a read writes straight into the caller's box, which must outlive the wrapper.
struct AABBField
{
    AABB& box;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField center{box.m_Center};
        Vector3fField extent{box.m_Extent};
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

// Only ever grows the range. Starting from {+infinity, -infinity}, the first call sets both ends,
// which is why GetRange can use that pair as its empty value.
void Widen(std::pair<float, float>& range, float start, float stop)
{
    range.first = std::min(range.first, start);
    range.second = std::max(range.second, stop);
}

// Both slopes of key i from its neighbours; steps not above 1e-5 give 0.
void SmoothQuaternionTangent(AnimationCurveQuat& curve, int i)
{
    // A single key has no neighbour to take a slope from, so its stored slopes stay as they are.
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    auto slope = [&curve](int a, int b) {
        const auto& ka = curve.GetKey(a);
        const auto& kb = curve.GetKey(b);
        const float dt = kb.time - ka.time;
        // The negated comparison also catches a NaN step, which then gives a zero slope as a tiny
        // step does.
        if (!(std::fabs(dt) > 1e-5f))
            return Quaternionf(0, 0, 0, 0);
        return Quaternionf((kb.value.x - ka.value.x) / dt, (kb.value.y - ka.value.y) / dt, (kb.value.z - ka.value.z) / dt,
                           (kb.value.w - ka.value.w) / dt);
    };
    Quaternionf result;
    if (i == 0)
        result = slope(0, 1);
    else if (i == count - 1)
        result = slope(i - 1, i);
    else
    {
        // An inner key takes the mean of the slopes on its two sides. With x values 0, 1, 4 at
        // times 0, 1, 2 the side slopes are 1 and 3, so the middle key gets 2 for both its in and
        // out slope. The end keys use their one side only.
        const Quaternionf previous = slope(i - 1, i);
        const Quaternionf next = slope(i, i + 1);
        result = Quaternionf(0.5f * next.x + 0.5f * previous.x, 0.5f * next.y + 0.5f * previous.y, 0.5f * next.z + 0.5f * previous.z,
                             0.5f * next.w + 0.5f * previous.w);
    }
    curve.GetKey(i).inSlope = result;
    curve.GetKey(i).outSlope = result;
}

// Makes neighbouring keys lie in the same half of quaternion space, then recomputes the tangents.
// q and -q are the same rotation, but interpolating component by component between opposite signs
// would swing the long way round.
void EnsureCurveContinuity(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    // The first key is compared with the last one, as it stood before the loop, so the sign choice
    // starts from the value a looping curve arrives from.
    Quaternionf previous = curve.GetKey(count - 1).value;
    for (int i = 0; i < count; ++i)
    {
        Quaternionf& value = curve.GetKey(i).value;
        const double dot =
            double(previous.x) * value.x + double(previous.y) * value.y + double(previous.z) * value.z + double(previous.w) * value.w;
        if (float(dot) < 0)
            value = Quaternionf(-value.x, -value.y, -value.z, -value.w);
        // Taken after the possible flip, so each key is compared with its neighbour's final sign
        // and a flip carries on along the curve.
        previous = value;
    }
    // The slopes need a second pass: a key's slope reads the key after it, whose sign is settled
    // only once the first loop has ended.
    for (int i = 0; i < count; ++i)
        SmoothQuaternionTangent(curve, i);
    // The keys were changed in place through references, so whatever the curve cached from the old
    // values must go.
    curve.InvalidateCache();
}
} // namespace animationclip

void SetClipModifiedCallback(ClipModifiedCallback callback) { animationclip::s_ClipModified = callback; }

void SetRotationCurveCodec(const RotationCurveCodec& codec) { animationclip::s_Codec = codec; }
const RotationCurveCodec& GetRotationCurveCodec() { return animationclip::s_Codec; }

// Packs one rotation curve into its stored record. A registered compress function replaces the
// built-in packing completely; otherwise CompressedAnimationCurve does the work and its fields are
// copied over one by one.
void CompressRotationCurve(const QuaternionCurve& curve, StoredCompressedRotationCurve& record)
{
    if (animationclip::s_Codec.compress != nullptr)
    {
        animationclip::s_Codec.compress(curve, record);
        return;
    }
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve(curve.curve, curve.path);
    record.m_Path = packed.m_Path;
    record.m_Times = packed.m_Times;
    record.m_Values = packed.m_Values;
    record.m_Slopes = packed.m_Slopes;
    record.m_PreInfinity = packed.m_PreInfinity;
    record.m_PostInfinity = packed.m_PostInfinity;
}

void DecompressRotationCurve(const StoredCompressedRotationCurve& record, QuaternionCurve& curve)
{
    // Tested apart from compress, so a codec that sets only one of the two is mixed with the
    // built-in packing in the other direction. Both must then agree on the contents of the record.
    if (animationclip::s_Codec.decompress != nullptr)
    {
        animationclip::s_Codec.decompress(record, curve);
        return;
    }
    CompressedAnimationCurve packed;
    packed.m_Path = record.m_Path;
    packed.m_Times = record.m_Times;
    packed.m_Values = record.m_Values;
    packed.m_Slopes = record.m_Slopes;
    packed.m_PreInfinity = record.m_PreInfinity;
    packed.m_PostInfinity = record.m_PostInfinity;
    // A damaged record is logged there and leaves a curve without keys.
    packed.DecompressQuatCurve(curve.curve, curve.path);
}

// Looks for a field among the direct children of the type tree node being read, not deeper. It
// tells a field that is absent from the data apart from one that is stored empty.
bool StoredFieldExists(const SafeBinaryRead& transfer, const char* name)
{
    for (TypeTreeIterator child = transfer.GetActiveOldTypeTreeIterator().Children(); !child.IsNull(); child = child.Next())
        if (strcmp(child.Name(), name) == 0)
            return true;
    return false;
}

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode) : Motion(label, mode) {}

AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
    m_BlobStorage.Reset();
}

void AnimationClip::InitializeClass()
{
    // Data that still uses the earlier field names is matched to the current ones when it is read
    // by name.
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::SendDidModifyMotion() { m_UserList.SendMessage(kDidModifyMotion); }

// One mutex serves all clips and is created on first use. It must be recursive: MainThreadCleanup
// holds it while CallClipModified locks it again.
std::recursive_mutex& AnimationClip::GetAnimationStateListMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Runs the registered callback on the clip's state list with the lock held. The argument is what
// the states should now refer to: the clip itself after a change, null when the clip is going
// away.
void AnimationClip::CallClipModified(AnimationClip* clip)
{
    std::lock_guard<std::recursive_mutex> lock(GetAnimationStateListMutex());
    if (animationclip::s_ClipModified != nullptr)
        animationclip::s_ClipModified(clip, m_AnimationStates);
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SendDidModifyMotion();
    // The inverted infinite pair marks the range as not computed. It is set before the callback,
    // so a range asked for in there comes from the newly loaded curves.
    m_CachedRange = {animationclip::kInfinity, -animationclip::kInfinity};
    CallClipModified(this);
}

void AnimationClip::MainThreadCleanup()
{
    // Each legacy state drops its clip while it is still in the list.
    {
        std::lock_guard<std::recursive_mutex> lock(GetAnimationStateListMutex());
        CallClipModified(nullptr);
        // Each call unlinks the front state, so the list shrinks until the loop ends. Holding an
        // iterator across the removal would leave it pointing at an unlinked node.
        while (!m_AnimationStates.empty())
            m_AnimationStates.begin()->RemoveFromList();
    }
    // The users must be told before the list is cleared, as clearing first would leave nobody to
    // receive the message.
    m_UserList.SendMessage(kDidDeleteMotion);
    m_UserList.Clear();
    Super::MainThreadCleanup();
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the new name, since afterwards the two would be equal.
    // Setting the same name again sends no message.
    const bool same = strcmp(GetName(), name) == 0;
    Super::SetName(name);
    if (!same)
        SendDidModifyMotion();
}

// Drops the baked clip along with its bindings. The constant is placed inside m_BlobStorage, so
// the pointer must be nulled whenever the storage is reset or it would dangle.
void AnimationClip::ClearMuscleClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlobStorage.Reset();
    m_ClipBindingConstant.Clear();
}

// For changes to the curves themselves: the baked muscle clip no longer matches them and is thrown
// away. The closing GetRange fills the cache again at once.
void AnimationClip::ClipWasModified()
{
    ClearMuscleClip();
    SendDidModifyMotion();
    m_CachedRange = {animationclip::kInfinity, -animationclip::kInfinity};
    CallClipModified(this);
    GetRange();
}

// Like ClipWasModified, but keeps the muscle clip and leaves the range to be computed when it is
// next asked for.
void AnimationClip::MotionWasModified()
{
    SendDidModifyMotion();
    m_CachedRange = {animationclip::kInfinity, -animationclip::kInfinity};
    CallClipModified(this);
}

// The cached range stays valid here, because only key values and slopes change, not key times.
void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& curve : m_RotationCurves)
        animationclip::EnsureCurveContinuity(curve.curve);
    CallClipModified(this);
}

void AnimationClip::ReserveMuscleClip(size_t bytesLeft)
{
    // The stored size is a hint: it never reserves more than the data holds.
    m_BlobStorage.Reserve(std::min<size_t>(m_MuscleClipSize, bytesLeft));
}

// Builds the constant in the blob storage by placement new, so it is released with the storage and
// must not be deleted on its own.
void AnimationClip::CreateDefaultMuscleClip()
{
    void* memory = m_BlobStorage.Allocate(sizeof(ClipMuscleConstant), 16);
    m_MuscleClip = new (memory) ClipMuscleConstant();
}

// A constant that fails validation is dropped as a whole. Transfer reads m_ClipBindingConstant
// after this, so a rejected clip can still end up with bindings; GetStats and IsHumanMotion
// therefore test m_MuscleClip before using them.
void AnimationClip::AfterMuscleClipRead()
{
    if (m_MuscleClip != nullptr && !ValidateClipMuscleConstant(*m_MuscleClip, GetName(), GetInstanceID()))
        ClearMuscleClip();
}

void AnimationClip::CompressRotationCurves(std::vector<StoredCompressedRotationCurve>& records)
{
    records.clear();
    records.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        // Reported once per clip, however many curves are affected. Only the first key is looked
        // at, and times down to -1e-5 pass as rounding noise.
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -1e-5f)
        {
            reported = true;
            DebugStringToFile(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                                     "negative time keys are not supported in compressed animation clips!",
                                     GetName())
                                  .c_str(),
                              0, __FILE__, __LINE__, kLog, GetInstanceID());
        }
        CompressRotationCurve(m_RotationCurves[i], records[i]);
    }
}

// Replaces the rotation curves entirely, so an empty record list leaves the clip with none.
void AnimationClip::DecompressRotationCurves(const std::vector<StoredCompressedRotationCurve>& records)
{
    m_RotationCurves.clear();
    m_RotationCurves.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        DecompressRotationCurve(records[i], m_RotationCurves[i]);
}

template<class TransferFunction>
size_t BytesLeftInTransfer(TransferFunction& transfer)
{
    CachedReader& cache = transfer.GetCachedReader();
    const size_t end = cache.GetRangeEnd();
    const size_t at = cache.GetPosition();
    // Both values are unsigned: without the test, a position past the end would wrap to a huge
    // count instead of giving 0.
    return end > at ? end - at : 0;
}

// Transfers both rotation fields in either branch, so the layout does not depend on m_Compressed;
// the field not in use is written empty, and on reading its content is thrown away. m_Compressed
// must already have been transferred, since it selects the branch.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    constexpr bool kConverting = std::is_same_v<TransferFunction, SafeBinaryRead>;
    if (m_Compressed)
    {
        QuaternionCurves dropped;
        transfer.Transfer(dropped, "m_RotationCurves", kHideInEditorMask);
        // Leaves before the compressed field is touched, so on a read m_RotationCurves keeps what
        // it had.
        if ((transfer.GetFlags() & kTransferSkipCompressedRotationCurves) != 0)
            return;
        std::vector<StoredCompressedRotationCurve> records;
        if (transfer.IsWriting())
            CompressRotationCurves(records);
        bool stored = true;
        // Only the converting reader has a stored type tree to ask. If the field is absent,
        // records stays empty, and decompressing it would wipe the curves already in the clip.
        if constexpr (kConverting)
            stored = StoredFieldExists(transfer, "m_CompressedRotationCurves");
        transfer.Transfer(records, "m_CompressedRotationCurves", kHideInEditorMask);
        if (transfer.IsReading() && stored)
            DecompressRotationCurves(records);
    }
    else
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        std::vector<StoredCompressedRotationCurve> dropped;
        transfer.Transfer(dropped, "m_CompressedRotationCurves", kHideInEditorMask);
    }
}

// Transfers the muscle clip with the clip's blob allocator set as the transfer's user data, so
// that nested blob data can be placed in m_BlobStorage next to the constant. The previous user
// data is put back at the end for the enclosing transfer.
template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    void* previous = transfer.GetUserData();
    transfer.SetUserData(static_cast<BlobAllocator*>(&m_BlobStorage));
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if (transfer.IsReading() || transfer.IsWriting())
    {
        if (m_MuscleClip == nullptr)
        {
            size_t reserve = m_MuscleClipSize;
            // A transfer with a cached reader can say how much data is really left. For others the
            // stored size is the only bound.
            if constexpr (requires { transfer.GetCachedReader(); })
                reserve = BytesLeftInTransfer(transfer);
            ReserveMuscleClip(reserve);
            CreateDefaultMuscleClip();
        }
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        if (transfer.IsReading())
            AfterMuscleClipRead();
    }
    else
    {
        // Type trees and reference walks see a default constant.
        ClipMuscleConstant standIn;
        transfer.Transfer(standIn, "m_MuscleClip");
    }
    transfer.SetUserData(previous);
}

// The order of the calls is the stored layout, so moving one breaks existing data. The conversion
// steps run only in the SafeBinaryRead instance and depend on the fields read just before them.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    constexpr bool kConverting = std::is_same_v<TransferFunction, SafeBinaryRead>;
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    if constexpr (kConverting)
    {
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Up to version 5 the clip stored an animation type instead of the legacy flag, with 1
            // meaning legacy. The initial 1 makes a clip that lacks the field legacy too.
            int animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    transfer.Transfer(m_Compressed, "m_Compressed", TransferMetaFlags(16));
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", TransferMetaFlags(16));
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    if constexpr (kConverting)
    {
        // Must follow m_FloatCurves, since both the human motion test and the renaming work on the
        // curves just read.
        if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
            RenameMotionCurvesToRoot();
    }
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    animationclip::AABBField bounds{m_Bounds};
    transfer.Transfer(bounds, "m_Bounds");
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (kConverting)
        AppendBindingsFromClipBinding();
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
}

std::vector<PPtr<AnimationClip>> AnimationClip::GetAnimationClips() { return {PPtr<AnimationClip>(this)}; }

float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? float(double(m_MuscleClip->m_StopTime) - double(m_MuscleClip->m_StartTime)) : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() { return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f; }

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    return Vector3f(m_MuscleClip->m_AverageSpeed.x, m_MuscleClip->m_AverageSpeed.y, m_MuscleClip->m_AverageSpeed.z);
}

// Scales the linear speed by 1 + (angular speed / 2) squared, so turning raises the result. A
// speed of (3, 0, 4) with an angular speed of 2 gives 5 * (1 + 1) = 10. A clip that only turns on
// the spot still gives 0.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float turn = GetAverageAngularSpeed() * 0.5f;
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + turn * turn);
}

bool AnimationClip::IsLooping() { return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime; }

// Decides from the curves first: an Animator float curve counts when its hashed attribute has an
// index from kFirstGoalGenericValue on. With a muscle clip present, a single Animator binding is
// enough.
bool AnimationClip::IsHumanMotion()
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != animationclip::kAnimatorClassID)
            continue;
        const int index = FindGenericValueIndex(ComputeCRC32(curve.attribute.c_str(), curve.attribute.size()));
        if (index >= kFirstGoalGenericValue)
            return true;
    }
    if (m_MuscleClip != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == animationclip::kAnimatorClassID)
                return true;
    return false;
}

std::pair<float, float> AnimationClip::GetRange()
{
    using animationclip::kInfinity;
    if (!(m_CachedRange.first == kInfinity && m_CachedRange.second == -kInfinity))
        return m_CachedRange;
    std::pair<float, float> range{kInfinity, -kInfinity};
    auto widenCurve = [&range](const auto& curve) {
        if (curve.GetKeyCount() > 0)
        {
            const std::pair<float, float> keys = curve.GetRange();
            animationclip::Widen(range, keys.first, keys.second);
        }
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widenCurve(c.curve);
    for (const Vector3Curve& c : m_PositionCurves)
        widenCurve(c.curve);
    for (const Vector3Curve& c : m_ScaleCurves)
        widenCurve(c.curve);
    for (const FloatCurve& c : m_FloatCurves)
        widenCurve(c.curve);
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
            animationclip::Widen(range, c.curve.front().time, c.curve.back().time + 1.0f / m_SampleRate);
    if (!m_Events.empty())
        animationclip::Widen(range, m_Events.front().time, m_Events.back().time);
    // A clip with no keys and no events gets one second. This also keeps the cache from holding
    // the pair that means not computed.
    if (range.first == kInfinity && range.second == -kInfinity)
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

// The muscle clip gives stop minus start, but the curve range gives its end time alone: legacy
// curves from 0.5 to 2 have length 2, not 1.5.
float AnimationClip::GetLength()
{
    if (!IsLegacy() && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    return GetRange().second;
}

// Counts bindings by kind, while totalCurves counts single float channels. One position, one
// rotation and one plain float binding give a total of 3 + 4 + 1 = 8. Without baked data only the
// size is filled in.
AnimationClipStats AnimationClip::GetStats()
{
    AnimationClipStats stats;
    stats.size = int(m_MuscleClipSize);
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return stats;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // Transform bindings are sorted out first, by attribute: 1 position, 2 rotation, 3 scale.
        // Other attribute values add nothing to any count.
        if (binding.classID == animationclip::kTransformClassID)
        {
            switch (binding.attribute)
            {
            case 1:
                stats.positionCurves++;
                stats.totalCurves += 3;
                break;
            case 2:
                stats.rotationCurves++;
                stats.totalCurves += 4;
                break;
            case 3:
                stats.scaleCurves++;
                stats.totalCurves += 3;
                break;
            default: break;
            }
        }
        else if (binding.isPPtrCurve != 0)
        {
            stats.pptrCurves++;
            stats.totalCurves++;
        }
        else if (binding.classID == animationclip::kAnimatorClassID && binding.customType == 8)
        {
            stats.muscleCurves++;
            stats.totalCurves++;
        }
        else
        {
            stats.genericCurves++;
            stats.totalCurves++;
        }
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = int(clip->m_ConstantClip.data.size());
        stats.denseCurves = int(clip->m_DenseClip.m_CurveCount);
        stats.streamedCurves = int(clip->m_StreamedClip.curveCount);
    }
    return stats;
}

void AnimationClip::SetFireAnimationEventFunction(FireAnimationEventFunction function) { animationclip::s_FireEvent = function; }

// Fires the events passed when time moves from one point to another. The direction must be given,
// since from > to alone could be a forward step over the loop end or a plain backward step. A step
// of zero length fires nothing.
void AnimationClip::FireAnimationEvents(float from, float to, Object* target, void* state, void* info, bool backwards)
{
    if (from == to || animationclip::s_FireEvent == nullptr)
        return;
    auto fire = [&](AnimationEvent& event) { animationclip::s_FireEvent(event, target, state, info); };
    // A fired event's method may change the list: walk by index.
    if (!backwards)
    {
        if (from < to)
        {
            // Takes events after from, up to and including to, so steps 0.2 to 0.5 and 0.5 to 0.8
            // fire an event at 0.5 once. The break relies on the events being sorted by time.
            for (size_t i = 0; i < m_Events.size(); ++i)
            {
                if (m_Events[i].time > to)
                    break;
                if (m_Events[i].time > from)
                    fire(m_Events[i]);
            }
        }
        else
        {
            // The step passed the loop end: from 0.9 to 0.1 the tail after 0.9 fires first, then
            // the start before 0.1, in playing order.
            for (size_t i = 0; i < m_Events.size(); ++i)
                if (m_Events[i].time > from)
                    fire(m_Events[i]);
            for (size_t i = 0; i < m_Events.size(); ++i)
                if (m_Events[i].time < to)
                    fire(m_Events[i]);
        }
        return;
    }
    if (from > to)
    {
        // The mirrored interval: to is included, from is not. The decrement inside the test lets
        // the unsigned index reach 0 without wrapping, and an empty list runs no step.
        for (size_t i = m_Events.size(); i-- > 0;)
        {
            if (m_Events[i].time < to)
                break;
            if (m_Events[i].time < from)
                fire(m_Events[i]);
        }
    }
    else
    {
        // Backwards over the loop start: from 0.1 to 0.9 the events below 0.1 fire in descending
        // order, then those above 0.9, also descending.
        for (size_t i = m_Events.size(); i-- > 0;)
            if (m_Events[i].time < from)
                fire(m_Events[i]);
        for (size_t i = m_Events.size(); i-- > 0;)
            if (m_Events[i].time > to)
                fire(m_Events[i]);
    }
}

// Changes the attribute name only; the keys stay as they are. Curves of other classes may use the
// same names and are left alone.
void AnimationClip::RenameMotionCurvesToRoot()
{
    static const char* const kRenames[][2] = {{"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"},
                                              {"MotionQ.x", "RootQ.x"}, {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"},
                                              {"MotionQ.w", "RootQ.w"}};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != animationclip::kAnimatorClassID)
            continue;
        for (const auto& rename : kRenames)
            if (curve.attribute == rename[0])
            {
                curve.attribute = rename[1];
                break;
            }
    }
}

// Turns the value array stored inside the muscle clip into generic bindings, added behind those
// already read. Does nothing when the clip, its data or that array's holder is absent.
void AnimationClip::AppendBindingsFromClipBinding()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull() || m_MuscleClip->m_Clip->m_Binding.IsNull())
        return;
    static const UInt32 kPosition = ComputeCRC32("PositionX");
    static const UInt32 kRotation = ComputeCRC32("QuaternionX");
    static const UInt32 kScale = ComputeCRC32("ScaleX");
    const BlobArray<ValueConstant>& values = m_MuscleClip->m_Clip->m_Binding->m_ValueArray;
    for (UInt32 i = 0; i < values.size(); ++i)
    {
        const ValueConstant& value = values[i];
        GenericBinding binding;
        // Only the hash of the first component is tested, so the components of one transform value
        // must lie next to each other in the array.
        if (value.m_TypeID == kPosition || value.m_TypeID == kRotation || value.m_TypeID == kScale)
        {
            binding.path = value.m_ID;
            binding.classID = animationclip::kTransformClassID;
            binding.attribute = value.m_TypeID == kPosition ? 1 : value.m_TypeID == kRotation ? 2 : 3;
            // Skips the remaining components, with the loop's own increment making up the last
            // step: a rotation at index 3 moves i to 6, and the next value looked at is 7.
            i += value.m_TypeID == kRotation ? 3 : 2;
        }
        else
        {
            // Any other value is bound to the Animator itself: no path, and the value's ID serves
            // as the attribute hash.
            binding.path = 0;
            binding.attribute = value.m_ID;
            binding.classID = animationclip::kAnimatorClassID;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

// Callers that name the swapping write directly (not through the object's
// redirect) still get the stored layout.
template void AnimationClip::Transfer(StreamedBinaryWrite<true>& transfer);
