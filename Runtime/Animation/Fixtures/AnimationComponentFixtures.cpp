#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace animationcomponentfixtures
{
// The reference templates take the address of these pointers, so they must stay objects at
// namespace scope. The text tells apart two reference types that are otherwise built alike.
const char* const kClipReference = "PPtr<AnimationClip>";
const char* const kGameObjectReference = "PPtr<GameObject>";
using LocalReference = LocalReferenceOf<&kClipReference>;
using GameObjectReference = LocalReferenceOf<&kGameObjectReference>;

class AnimationComponentStandIn : public StandIn<AnimationComponentStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredAnimationComponent& d = data;
        GameObjectReference owner{d.gameObject};
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = d.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.SetVersion(d.version);
        // Tests for exactly 2. m_CullingType below has its own flag, so a version 2 component can
        // hold both fields.
        if (d.version == 2)
            transfer.Transfer(d.animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        LocalReference clip{d.defaultClip};
        transfer.Transfer(clip, "m_Animation", TransferMetaFlags(0x800));
        // Wraps each plain local ID so that it is written as a clip reference, in the given order.
        std::vector<LocalReference> clips;
        for (SInt64 id : d.clips)
            clips.push_back(LocalReference{id});
        transfer.Transfer(clips, "m_Animations", TransferMetaFlags(0x800));
        transfer.Transfer(d.wrapMode, "m_WrapMode");
        transfer.Transfer(d.playAutomatically, "m_PlayAutomatically", TransferMetaFlags(0x800));
        transfer.Transfer(d.animatePhysics, "m_AnimatePhysics");
        transfer.Align();
        if (d.writeCullingType)
            transfer.Transfer(d.cullingType, "m_CullingType");
    }
    StoredAnimationComponent data;
};
} // namespace animationcomponentfixtures

void AddAnimationComponentToDescription(SerializedFileDescription& description, const StoredAnimationComponent& component, SInt64 localID)
{
    auto* object = MakeStandIn<animationcomponentfixtures::AnimationComponentStandIn>(111);
    object->data = component;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
