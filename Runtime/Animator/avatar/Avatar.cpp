/*
 * Keeps one animation description in blob storage that is freed as a whole, and answers questions
 * about human bones from it. A constant arrives in two ways: SetAsset packs a given one into a
 * single block, and a load reads one in place and drops it again when a check fails. Both replace
 * the previous constant, so a pointer from GetAsset or BoneAxes lasts no longer than the next of
 * either. Queries about a bone's axes go through BoneAxes, which checks the indices first, and the
 * setters write straight into the stored constant without telling the users.
 */
#include "Runtime/Animator/avatar/Avatar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Avatar, &Avatar::InitializeClass, nullptr, nullptr)

// The byte-swapping write is not a form avatars are stored in.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(Avatar)

namespace
{
math::float4 Load(const Quaternionf& q) { return math::float4(q.x, q.y, q.z, q.w); }
Quaternionf Store(const math::float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Answers 0 when the position is at or past the end, since the unsigned subtraction would
// otherwise wrap to a huge size.
template<class TransferFunction>
size_t BytesLeft(TransferFunction& transfer)
{
    CachedReader& cache = transfer.GetCachedReader();
    const size_t end = cache.GetRangeEnd();
    const size_t at = cache.GetPosition();
    return end > at ? end - at : 0;
}

float TanHalf(float a)
{
    // The limit lies just below pi/2, so the tangent stays finite and keeps its sign: an angle of
    // 4 gives 2, is cut to 1.5707954, and yields a tangent of about a million instead of the
    // negative tan(2).
    const float h = std::clamp(a * 0.5f, -1.5707954f, 1.5707954f);
    return std::tan(h);
}

// A sign of 0 counts as positive, and w passes through unchanged.
math::float4 Flip(const math::float4& v, const math::float4& sgn)
{
    return math::float4(sgn.x < 0 ? -v.x : v.x, sgn.y < 0 ? -v.y : v.y, sgn.z < 0 ? -v.z : v.z, v.w);
}
} // namespace

UInt32 AddToTOS(TOSVector& tos, const VelkaStr& path)
{
    const UInt32 key = ComputeCRC32(path.c_str());
    // emplace does not overwrite: if two paths hash alike, the first string stays and both callers
    // get the same key.
    tos.emplace(key, path);
    return key;
}

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

Avatar::~Avatar()
{
    m_UserList.Clear();
    m_TOS.clear();
    ClearConstant();
}

void Avatar::InitializeClass() { RegisterAvatarConstantRenames(); }

void Avatar::SendDidModifyAvatar() { m_UserList.SendMessage(kDidModifyAvatar); }

void Avatar::MainThreadCleanup()
{
    // Sent before the base class cleans up, while the constant and the path table still exist for
    // any user that reads them in response.
    SendDidModifyAvatar();
    Super::MainThreadCleanup();
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Sent after a refused constant as well, so a user has to test IsValid() before it rebinds.
    SendDidModifyAvatar();
}

// The constant lives inside the blob storage, so the pointer has to go together with it.
// m_AvatarSize is left alone because the read path still uses it as a reserve hint right after
// this call.
void Avatar::ClearConstant()
{
    m_Avatar = nullptr;
    m_BlobStorage.Reset();
}

// Does not release an earlier constant, so callers clear first or have none. Reserving before the
// allocation lets the constant and the arrays that follow share the space; 0 skips the
// reservation.
void Avatar::NewDefaultConstant(size_t reserve)
{
    if (reserve != 0)
        m_BlobStorage.Reserve(reserve);
    m_Avatar = new (m_BlobStorage.Allocate(sizeof(AvatarConstant), 16)) AvatarConstant();
}

// The constant is flattened into one byte image, copied into a 16-byte aligned block and used
// there directly, which requires that the image holds no absolute addresses. A null constant
// leaves the avatar invalid with size 0, but the table is still taken and the users are still
// told.
void Avatar::SetAsset(const AvatarConstant* constant, const TOSVector& tos)
{
    // Packed before the storage is freed: the constant may be this avatar's own.
    SerializeByteArray packed;
    if (constant != nullptr)
    {
        BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
        blob.SetReduceCopy(false);
        blob.TransferRoot(const_cast<AvatarConstant&>(*constant));
    }
    ClearConstant();
    m_AvatarSize = 0;
    if (constant != nullptr)
    {
        void* block = m_BlobStorage.Allocate(packed.size(), 16);
        std::memcpy(block, packed.data(), packed.size());
        m_Avatar = static_cast<AvatarConstant*>(block);
        m_AvatarSize = UInt32(packed.size());
    }
    if (&tos != &m_TOS)
        m_TOS = tos;
    SendDidModifyAvatar();
}

// Handles three kinds of transfer. Proxy and remap passes visit a temporary default constant and
// leave the stored one alone, reads build a new one, and the remaining kinds pass the live
// constant, making a default if there is none. The blob storage is the transfer's user data
// meanwhile, and the previous value is put back at the end.
template<class TransferFunction>
void Avatar::TransferConstant(TransferFunction& transfer)
{
    void* previous = transfer.GetUserData();
    transfer.SetUserData(&m_BlobStorage);
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer> || std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        AvatarConstant layout;
        transfer.Transfer(layout, "m_Avatar");
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead> || std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                       std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
    {
        // A read replaces the whole constant; the stored size is only a hint
        // and never reserves more than the data holds.
        ClearConstant();
        NewDefaultConstant(std::min<size_t>(m_AvatarSize, BytesLeft(transfer)));
        transfer.Transfer(*m_Avatar, "m_Avatar");
        std::string error;
        // The constant is checked before its skeletons, and every later step tests valid first, so
        // nothing behind a failed check is dereferenced and error keeps the first failure.
        bool valid = ValidateAvatarConstant(*m_Avatar, error);
        for (const OffsetPtr<Skeleton>* skeleton : {&m_Avatar->m_AvatarSkeleton, &m_Avatar->m_RootMotionSkeleton})
            if (valid && !skeleton->IsNull())
                valid = ValidateSkeleton(**skeleton, error);
        if (valid && !m_Avatar->m_Human.IsNull() && !m_Avatar->m_Human->m_Skeleton.IsNull())
            valid = ValidateSkeleton(*m_Avatar->m_Human->m_Skeleton, error);
        if (!valid)
        {
            ErrorStringObject(Format("Avatar '%s' is damaged: %s", GetName(), error.c_str()).c_str(), GetInstanceID());
            ClearConstant();
        }
    }
    else
    {
        if (m_Avatar == nullptr)
            NewDefaultConstant(m_AvatarSize);
        transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    transfer.SetUserData(previous);
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The size goes before the constant because a read uses it as the reserve hint. The table
    // follows even when the constant was refused, which keeps the read order the same in both
    // cases.
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    TransferConstant(transfer);
    transfer.Transfer(m_TOS, "m_TOS");
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsHuman())
        return;
    const Skeleton& human = *m_Avatar->m_Human->m_Skeleton;
    // Equal counts are taken to mean that the map is already there; it is rebuilt only when they
    // differ.
    if (m_Avatar->m_HumanSkeletonIndexCount == human.m_Count)
        return;
    m_Avatar->m_HumanSkeletonIndexCount = human.m_Count;
    // Taken from the blob storage, so the map is freed together with the constant that points to
    // it. Without an avatar skeleton every entry is -1.
    auto* indices = static_cast<SInt32*>(m_BlobStorage.Allocate(sizeof(SInt32) * human.m_Count, 4));
    if (m_Avatar->m_AvatarSkeleton.IsNull())
        std::fill(indices, indices + human.m_Count, -1);
    else
        BuildSkeletonIndexMap(indices, human, *m_Avatar->m_AvatarSkeleton);
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);
}

float Avatar::GetHumanScale() const { return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f; }

// The result is a node of the human skeleton, not of the avatar skeleton. Body bones come first,
// then the left hand, then the right: kLastBone + 3 reads left-hand entry 3, and kLastBone +
// kBoneCount + 3 reads right-hand entry 3.
int Avatar::GetHumanBoneSkeletonIndex(int bone) const
{
    if (bone < 0 || !IsHuman())
        return -1;
    const Human& human = *m_Avatar->m_Human;
    if (bone < human::kLastBone)
        return human.m_HumanBoneIndex[bone];
    const int fingerBones = hand::kBoneCount;
    if (bone < human::kLastBone + fingerBones)
        return human.m_HasLeftHand && !human.m_LeftHand.IsNull() ? human.m_LeftHand->m_HandBoneIndex[bone - human::kLastBone] : -1;
    if (bone < human::kLastBone + 2 * fingerBones)
        return human.m_HasRightHand && !human.m_RightHand.IsNull()
                   ? human.m_RightHand->m_HandBoneIndex[bone - human::kLastBone - fingerBones]
                   : -1;
    return -1;
}

// The node and axes indices are both compared with their counts before use. The result points into
// the constant, which is how the setters change it in place.
const Axes* Avatar::BoneAxes(int bone) const
{
    const int node = GetHumanBoneSkeletonIndex(bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (UInt32(node) >= skeleton.m_Count)
        return nullptr;
    const SInt32 axes = skeleton.m_Node.Get()[node].m_AxesId;
    if (axes < 0 || UInt32(axes) >= skeleton.m_AxesCount)
        return nullptr;
    return &skeleton.m_AxesArray.Get()[axes];
}

float Avatar::GetFeetBottomHeight(bool left) const
{
    const Axes* axes = BoneAxes(left ? human::kLeftFoot : human::kRightFoot);
    return axes == nullptr ? 0.0f : axes->m_Length;
}

float Avatar::GetAxisLength(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes == nullptr ? 0.0f : axes->m_Length;
}

Quaternionf Avatar::GetPreRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes == nullptr ? Quaternionf() : Store(math::QuatNormalize(axes->m_PreQ));
}

Quaternionf Avatar::GetPostRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes == nullptr ? Quaternionf() : Store(math::QuatNormalize(axes->m_PostQ));
}

Vector3f Avatar::GetLimitSign(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes == nullptr ? Vector3f(1, 1, 1) : Vector3f(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z);
}

Quaternionf Avatar::GetZYRoll(int bone, const Vector3f& uvw) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Quaternionf();
    const math::float4 angles = math::ScaleByLimit(axes->m_Limit, math::float4(uvw.x, uvw.y, uvw.z, 0));
    // The limits hold radians, and SwingTwistToQuat is given signed tangents of half angles: an
    // angle of 1 on an axis with a negative sign becomes -tan(0.5), about -0.546.
    const math::float4 v = Flip(math::float4(TanHalf(angles.x), TanHalf(angles.y), TanHalf(angles.z), 0), axes->m_Sgn);
    return Store(math::QuatNormalize(math::SwingTwistToQuat(v)));
}

// Brings q into the parent's frame, splits it into the bone's three muscle angles, drops the x
// component and rebuilds the rotation from the other two. The result is back in the frame of
// parent and q, with the post rotation applied last.
Quaternionf Avatar::GetZYPostQ(int bone, const Quaternionf& parent, const Quaternionf& q) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Quaternionf();
    const math::float4 p = Load(parent);
    const math::float4 local = math::QuatNormalize(math::QuatMul(math::QuatConjugate(p), Load(q)));
    math::float4 v = math::RotationToMuscles(*axes, local);
    v.x = 0;
    const math::float4 r = math::MusclesToRotation(*axes, v);
    return Store(math::QuatNormalize(math::QuatMul(math::QuatMul(p, r), axes->m_PostQ)));
}

void Avatar::SetMuscleMinMax(int muscle, float min, float max)
{
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return;
    constexpr float kDegToRad = 0.01745329238474369f;
    float* mins[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* maxs[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    // Finds which of the bone's three axes this muscle drives and changes that one alone: a
    // maximum of 90 degrees is stored as about 1.5708. If no axis matches, nothing is written.
    for (int axis = 0; axis < 3; ++axis)
        if (HumanTrait::MuscleFromBone(bone, axis) == muscle)
        {
            *mins[axis] = min * kDegToRad;
            *maxs[axis] = max * kDegToRad;
            return;
        }
}

void Avatar::SetParameter(int parameter, float value)
{
    if (!IsHuman())
        return;
    Human& h = *m_Avatar->m_Human;
    // The order of this array is the public parameter numbering, so 4 sets m_ArmStretch; a change
    // of order would silently redirect callers. Numbers outside 0 to 6 are ignored.
    float* fields[] = {&h.m_ArmTwist,   &h.m_ForeArmTwist, &h.m_UpperLegTwist, &h.m_LegTwist,
                       &h.m_ArmStretch, &h.m_LegStretch,   &h.m_FeetSpacing};
    if (parameter >= 0 && parameter < 7)
        *fields[parameter] = value;
}

bool Avatar::HasCollider(int bone) const
{
    // Collider indices are looked up for body bones alone, so finger bones answer false.
    if (bone < 0 || bone >= human::kLastBone || !IsHuman())
        return false;
    return m_Avatar->m_Human->m_ColliderIndex[bone] != -1;
}
