// The skeleton binding of an animator that keeps its hierarchy, over a
// humanoid built at run time: which transforms it binds, the pose it reads,
// the pose it writes back, and a bound transform destroyed under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace animatorbindingtests
{
class SkeletonBindingTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // NewAvatar produces its object by class ID, so the Avatar class has to be in the object
        // model before a test body runs. It is added once the base fixture has started the scene.
        AddObjectModelClasses({&RegisterClass_Avatar});
    }

    // Adds the transform before attaching and sets the position last, so the position counts as an
    // offset from the parent already attached. A null parent leaves the node a root of its own.
    GameObject* Node(const std::string& name, GameObject* parent, const Vector3f& position)
    {
        GameObject* go = NewGameObject(name.c_str());
        Add<Transform>(*go, CLASS_ID(Transform));
        if (parent != nullptr)
            Attach(*go, *parent);
        go->QueryComponentTransform()->SetLocalPosition(position);
        return go;
    }

    // "Root" / "Armature" / the 24 body bones, with a "Prop" below the
    // left hand that is no human bone.
    GameObject* MakeHumanoid(std::vector<GameObject*>& bones)
    {
        GameObject* root = Node("Root", nullptr, Vector3f(0, 0, 0));
        GameObject* armature = Node("Armature", root, Vector3f(0, 0.01f, 0));
        bones.assign(human::kLastBone, nullptr);
        for (int b = 0; b < human::kLastBone; ++b)
        {
            // The tree is built in one pass, so a bone's parent must have a lower index than the
            // bone: bones[parent] is read as soon as the child is made, and a parent not yet built
            // would still be null and leave the child a root. A negative parent marks the top of
            // the body, which hangs below Armature.
            const int parent = human::BodyBoneParent(b);
            bones[b] = Node(human::kBodyBoneName[b], parent < 0 ? armature : bones[parent], FixtureBodyBoneOffset(b));
        }
        Node("Prop", bones[human::kLeftHand], Vector3f(0.1f, 0, 0));
        return root;
    }

    // Maps each human bone to the transform of the same name. The match works because MakeHumanoid
    // names its nodes from the same kBodyBoneName table.
    static HumanDescription Describe()
    {
        HumanDescription d;
        for (int b = 0; b < human::kLastBone; ++b)
        {
            HumanBoneMapping m;
            m.m_HumanBoneName = human::kBodyBoneName[b];
            m.m_TransformName = human::kBodyBoneName[b];
            d.m_HumanBoneMappings.push_back(m);
        }
        return d;
    }

    static Avatar* NewAvatar() { return static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked)); }
};

TEST_F(SkeletonBindingTest, AHumanoidBindsItsBonesAndTheChainAboveThemAndWritesThemBack)
{
    std::vector<GameObject*> bones;
    GameObject* root = MakeHumanoid(bones);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, Describe(), kHumanoid, true, false), "");
    const AvatarConstant& c = *avatar->GetAsset();
    Transform& rootTransform = *root->QueryComponentTransform();
    RuntimeAllocator allocator;
    SkeletonBinding* binding = CreateSkeletonBinding(rootTransform, c, allocator);
    ASSERT_EQ(binding->m_NodeCount, c.m_AvatarSkeleton->m_Count);
    // Both low bits are set for a humanoid; the generic avatar's test expects 0 here, together
    // with nodes that are all unbound.
    EXPECT_EQ(binding->m_BoundFlags, 3u);

    // Expected: the human bones' transforms, and Root and Armature above the
    // hips; "Prop" is bound to nothing.
    std::vector<Transform*> expected(binding->m_NodeCount, nullptr);
    const SInt32* human = c.m_HumanSkeletonIndexArray.Get();
    for (int b = 0; b < human::kLastBone; ++b)
    {
        const SInt32 humanNode = c.m_Human->m_HumanBoneIndex[b];
        ASSERT_GE(humanNode, 0) << b;
        // Two lookups lead from a bone to its slot: m_HumanBoneIndex gives the node in the human
        // skeleton, and m_HumanSkeletonIndexArray turns that into the node of the avatar skeleton,
        // which is how m_NodeTransforms and the pose are indexed.
        expected[human[humanNode]] = bones[b]->QueryComponentTransform();
    }
    // Climbs by parent index, starting above the human root so that the root itself is not counted
    // as an ancestor, until a negative parent ends the walk.
    for (SInt32 at = c.m_AvatarSkeleton->m_Node.Get()[human[0]].m_ParentId; at >= 0; at = c.m_AvatarSkeleton->m_Node.Get()[at].m_ParentId)
        EXPECT_NE(binding->m_NodeTransforms[at], nullptr) << "an ancestor of the human root: " << at;
    EXPECT_EQ(binding->m_NodeTransforms[0], &rootTransform);
    int bound = 0;
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
    {
        if (expected[i] != nullptr)
        {
            EXPECT_EQ(binding->m_NodeTransforms[i], expected[i]) << i;
        }
        // The count is needed because the comparison above looks only at slots with an expected
        // transform: a node bound in error, such as Prop, would show up only as 27 in place of 26.
        bound += binding->m_NodeTransforms[i] != nullptr;
    }
    EXPECT_EQ(bound, human::kLastBone + 2) << "the 24 bones, Armature and Root; never Prop";

    // The bind-time pose holds the local positions.
    Transform& leftHand = *bones[human::kLeftHand]->QueryComponentTransform();
    SInt32 handNode = -1;
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        if (binding->m_NodeTransforms[i] == &leftHand)
            handNode = SInt32(i);
    ASSERT_GE(handNode, 0);
    EXPECT_FLOAT_EQ(binding->m_Pose->m_X.Get()[handNode].t.x, leftHand.GetLocalPosition().x);

    // Written back without notifications, the root skipped; one pass from
    // the root clears what is pending.
    RuntimeAllocator poses;
    SkeletonPose* pose = CreateSkeletonPose(*c.m_AvatarSkeleton, poses);
    // Nines at the root make the third argument of the write visible: with true the root stays at
    // zero, and the later write with false moves it to (9, 9, 9).
    pose->m_X.Get()[0].t = math::float4(9, 9, 9, 0);
    pose->m_X.Get()[handNode].t = math::float4(0, 0.5f, 0, 0);
    // A quaternion of length 2, so the write has to scale it: z = 2 / 2 = 1 is what the transform
    // reads back.
    pose->m_X.Get()[handNode].q = math::float4(0, 0, 2, 0);
    WriteSkeletonPose(*binding, *pose, true);
    EXPECT_EQ(rootTransform.GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(leftHand.GetLocalPosition(), Vector3f(0, 0.5f, 0));
    EXPECT_NEAR(leftHand.GetLocalRotation().z, 1.0f, 1e-5f) << "rotations are normalised";
    EXPECT_NE(leftHand.GetPendingChangeMask(), 0);
    SendTransformChanged(rootTransform);
    EXPECT_EQ(leftHand.GetPendingChangeMask(), 0);

    // A bound transform destroyed under the binding leaves it.
    DestroyObjectHighLevel(bones[human::kLeftHand]);
    // The slot becomes null when the transform is destroyed, so the next write passes over that
    // node and still reaches the root.
    EXPECT_EQ(binding->m_NodeTransforms[handNode], nullptr);
    WriteSkeletonPose(*binding, *pose, false);
    EXPECT_EQ(rootTransform.GetLocalPosition(), Vector3f(9, 9, 9));

    DestroySkeletonPose(pose, poses);
    DestroySkeletonBinding(binding, allocator);
    DestroySingleObject(avatar);
}

TEST_F(SkeletonBindingTest, AGenericAvatarBindsNoNodeThroughTheSkeleton)
{
    GameObject* top = Node("Top", nullptr, Vector3f(0, 0, 0));
    Node("A", top, Vector3f(1, 0, 0));
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *top, HumanDescription(), kGeneric, true, false), "");
    RuntimeAllocator allocator;
    SkeletonBinding* binding = CreateSkeletonBinding(*top->QueryComponentTransform(), *avatar->GetAsset(), allocator);
    ASSERT_EQ(binding->m_NodeCount, 2u);
    EXPECT_EQ(binding->m_BoundFlags, 0u);
    EXPECT_EQ(binding->m_NodeTransforms[0], nullptr);
    EXPECT_EQ(binding->m_NodeTransforms[1], nullptr);
    DestroySkeletonBinding(binding, allocator);
    // A null binding is accepted, so a caller may release without testing for one first.
    DestroySkeletonBinding(nullptr, allocator);
    DestroySingleObject(avatar);
}
} // namespace animatorbindingtests

namespace animatorbindingtests
{
TEST_F(SkeletonBindingTest, BonesTheHierarchyLacksStayUnbound)
{
    std::vector<GameObject*> built;
    GameObject* model = MakeHumanoid(built);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *model, Describe(), kHumanoid, true, false), "");
    const AvatarConstant& c = *avatar->GetAsset();

    // Another copy of the model whose jaw has another name and whose left
    // hand is gone: their nodes find no transform, the rest bind.
    std::vector<GameObject*> bones;
    GameObject* other = MakeHumanoid(bones);
    // Both changes come before the binding is created, since the lookup by name happens there. The
    // avatar was built from the other model, so its skeleton still has nodes for both bones.
    bones[human::kJaw]->SetName("Chin");
    DestroyObjectHighLevel(bones[human::kLeftHand]);
    RuntimeAllocator allocator;
    SkeletonBinding* binding = CreateSkeletonBinding(*other->QueryComponentTransform(), c, allocator);
    const SInt32* human = c.m_HumanSkeletonIndexArray.Get();
    const SInt32 jawNode = human[c.m_Human->m_HumanBoneIndex[human::kJaw]];
    const SInt32 handNode = human[c.m_Human->m_HumanBoneIndex[human::kLeftHand]];
    EXPECT_EQ(binding->m_NodeTransforms[jawNode], nullptr);
    EXPECT_EQ(binding->m_NodeTransforms[handNode], nullptr);
    EXPECT_EQ(binding->m_NodeTransforms[human[c.m_Human->m_HumanBoneIndex[human::kHead]]], bones[human::kHead]->QueryComponentTransform());
    int bound = 0;
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        bound += binding->m_NodeTransforms[i] != nullptr;
    // 24 bones plus Root and Armature make 26; the jaw and the left hand drop out, which leaves
    // 24.
    EXPECT_EQ(bound, human::kLastBone + 2 - 2);
    RuntimeAllocator poses;
    SkeletonPose* pose = CreateSkeletonPose(*c.m_AvatarSkeleton, poses);
    WriteSkeletonPose(*binding, *pose, false);
    DestroySkeletonPose(pose, poses);
    DestroySkeletonBinding(binding, allocator);
    DestroySingleObject(avatar);
}
// The animator's bone queries over the same binding.
class AnimatorBoneTest : public SkeletonBindingTest
{
protected:
    void SetUp() override
    {
        SkeletonBindingTest::SetUp();
        // The tests add an Animator by class ID, so its class must be registered too. The parent's
        // set-up runs first and has already brought in the scene classes and Avatar.
        AddObjectModelClasses({&RegisterClass_RuntimeAnimatorController, &RegisterClass_Animator});
    }
};

TEST_F(AnimatorBoneTest, HumanBonesAnswerWithTheirBoundTransformsAndOnlyBoundTransformsAreBones)
{
    std::vector<GameObject*> bones;
    GameObject* root = MakeHumanoid(bones);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, Describe(), kHumanoid, true, false), "");
    // The avatar was built with the old name, so the animator, which binds when it is given the
    // avatar, finds no transform for the jaw.
    bones[human::kJaw]->SetName("Chin");
    auto* animator = Add<Animator>(*root, CLASS_ID(Animator));
    ASSERT_NE(animator, nullptr);
    // Not initialized: no bones.
    EXPECT_EQ(animator->GetBoneTransform(human::kHead), nullptr);
    EXPECT_FALSE(animator->IsBoneTransform(bones[human::kHead]->QueryComponentTransform()));

    animator->SetAvatar(avatar);
    ASSERT_TRUE(animator->IsInitialized());
    for (int b = 0; b < human::kLastBone; ++b)
    {
        Transform* expected = b == human::kJaw ? nullptr : bones[b]->QueryComponentTransform();
        EXPECT_EQ(animator->GetBoneTransform(b), expected) << human::kBodyBoneName[b];
        EXPECT_EQ(animator->IsBoneTransform(bones[b]->QueryComponentTransform()), b != human::kJaw) << human::kBodyBoneName[b];
    }
    // One below the range, the first past it and one far outside: each must answer null and not
    // read beyond the bones.
    for (int outside : {-1, int(human::kLastBone), 1 << 20})
        EXPECT_EQ(animator->GetBoneTransform(outside), nullptr) << outside;
    // The root and the chain above the hips are bound; the prop below the
    // hand is not, nor is a transform elsewhere or none.
    EXPECT_TRUE(animator->IsBoneTransform(root->QueryComponentTransform()));
    // Child 0 is Prop as long as no body bone has the left hand for its parent.
    Transform& prop = bones[human::kLeftHand]->QueryComponentTransform()->GetChild(0);
    EXPECT_FALSE(animator->IsBoneTransform(&prop));
    GameObject* elsewhere = Node("Elsewhere", nullptr, Vector3f(0, 0, 0));
    EXPECT_FALSE(animator->IsBoneTransform(elsewhere->QueryComponentTransform()));
    EXPECT_FALSE(animator->IsBoneTransform(nullptr));

    DestroyObjectHighLevel(elsewhere, true);
    DestroyObjectHighLevel(root, true);
    DestroySingleObject(avatar);
}
} // namespace animatorbindingtests
