#include "Runtime/Animation/Fixtures/AnimatorFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace animatorfixtures
{
// LocalReferenceOf takes the address of these pointers as its template argument, because a string
// literal cannot be one itself.
const char* const kGameObjectReference = "PPtr<GameObject>";
const char* const kAvatarReference = "PPtr<Avatar>";
const char* const kControllerReference = "PPtr<RuntimeAnimatorController>";
constexpr TransferMetaFlags kBoolFlags = TransferMetaFlags(0x800000);

class AnimatorStandIn : public StandIn<AnimatorStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredAnimator& d = data;
        LocalReferenceOf<&kGameObjectReference> owner{d.gameObject};
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = d.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.SetVersion(d.version);
        LocalReferenceOf<&kAvatarReference> avatar{d.avatar};
        transfer.Transfer(avatar, "m_Avatar");
        LocalReferenceOf<&kControllerReference> controller{d.controller};
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(d.cullingMode, "m_CullingMode");
        // This test and the one for m_AnimatePhysics exclude each other, so a version writes
        // exactly one of the two fields: version 3 gives m_UpdateMode here, version 2 gives the
        // bool further down.
        if (d.version >= 3)
            transfer.Transfer(d.updateMode, "m_UpdateMode");
        transfer.Transfer(d.applyRootMotion, "m_ApplyRootMotion", kBoolFlags);
        transfer.Transfer(d.linearVelocityBlending, "m_LinearVelocityBlending", kBoolFlags);
        if (d.version <= 2)
            transfer.Transfer(d.animatePhysics, "m_AnimatePhysics", kBoolFlags);
        // Two bools precede this at version 3 and three at version 2, so the alignment evens out
        // the differing lengths.
        transfer.Align();
        transfer.Transfer(d.hasTransformHierarchy, "m_HasTransformHierarchy", kBoolFlags);
        transfer.Transfer(d.allowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", kBoolFlags);
        transfer.Align();
    }
    StoredAnimator data;
};
} // namespace animatorfixtures

void AddAnimatorToDescription(SerializedFileDescription& description, const StoredAnimator& animator, SInt64 localID)
{
    auto* object = MakeStandIn<animatorfixtures::AnimatorStandIn>(95);
    object->data = animator;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
