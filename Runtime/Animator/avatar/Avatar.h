#pragma once
// Avatar (class 90, base NamedObject): the compiled description of a
// model's hierarchy for animation (one AvatarConstant in blob storage of
// its own) and the table of strings that turns the skeleton's path IDs back
// into transform paths. Its users hear kDidModifyAvatar on every load, every
// SetAsset and its cleanup, and rebind. A stored constant whose indices
// leave their skeletons, or whose poses do not hold a transform per
// skeleton node, is refused at load (one error, the avatar stays invalid). Queries on a missing constant, a generic avatar, an unmapped
// bone or a node without axes answer the defaults and setters do nothing.
// Main thread only; evaluation jobs read the constant.
#include <map>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/UserList.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

using TOSVector = std::map<UInt32, VelkaStr>;

// Adds (CRC-32 of path, path) unless the key is there; returns the key.
UInt32 AddToTOS(TOSVector& tos, const VelkaStr& path);

class Avatar final : public NamedObject
{
    REGISTER_DERIVED_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // Packs constant into the avatar's own storage (the old one is gone),
    // copies tos unless it is the avatar's own and tells the users.
    void SetAsset(const AvatarConstant* constant, const TOSVector& tos);
    const AvatarConstant* GetAsset() const { return m_Avatar; }
    const TOSVector& GetTOS() const { return m_TOS; }
    UInt32 GetAvatarSize() const { return m_AvatarSize; }

    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const { return m_Avatar != nullptr && m_Avatar->IsHuman(); }
    bool HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }
    float GetHumanScale() const;
    float GetFeetBottomHeight(bool left) const;
    int GetHumanBoneSkeletonIndex(int bone) const;
    float GetAxisLength(int bone) const;
    Quaternionf GetPreRotation(int bone) const;
    Quaternionf GetPostRotation(int bone) const;
    Vector3f GetLimitSign(int bone) const;
    Quaternionf GetZYRoll(int bone, const Vector3f& uvw) const;
    Quaternionf GetZYPostQ(int bone, const Quaternionf& parent, const Quaternionf& q) const;
    // Degrees; writes the limit of the muscle's axis in place, tells nobody.
    void SetMuscleMinMax(int muscle, float min, float max);
    // 0-6: arm, forearm, upper-leg and leg twist, arm and leg stretch, feet spacing.
    void SetParameter(int parameter, float value);
    bool HasCollider(int bone) const;

    UserList& GetUserList() { return m_UserList; }

    static void InitializeClass();

protected:
    ~Avatar() override;

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    void NewDefaultConstant(size_t reserve);
    // Frees the constant and its storage.
    void ClearConstant();
    // The human bone's axes, or null.
    const Axes* BoneAxes(int bone) const;
    Axes* BoneAxes(int bone) { return const_cast<Axes*>(static_cast<const Avatar*>(this)->BoneAxes(bone)); }
    void SendDidModifyAvatar();

    ChainedBlobAllocator m_BlobStorage;
    AvatarConstant* m_Avatar = nullptr;
    TOSVector m_TOS;
    UInt32 m_AvatarSize = 0;
    UserList m_UserList;
};

void RegisterClass_Avatar();
