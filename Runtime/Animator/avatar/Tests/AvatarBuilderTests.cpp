/*
 * Builds transform hierarchies in a test scene, runs AvatarBuilder::BuildAvatar on them and checks
 * the returned message and the AvatarConstant it leaves in the avatar. The fixture supplies the
 * pieces: Node makes one transform, MakeHumanoid a body skeleton, Describe a matching description
 * and NewAvatar an empty target. The tests then vary the description or the root. Many
 * expectations are node indices, so they rest on the builder's depth-first order and on the order
 * in which the fixture attaches children.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// Gives each test its own scene plus helpers that agree with one another: MakeHumanoid names its
// transforms from the same list that Describe uses for its mappings, so the two together make a
// description that builds without further edits. A test that needs a failure starts from that pair
// and changes one thing.
class AvatarBuilderTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // NewAvatar produces its object by class ID, so the Avatar class is registered here,
        // before a test body runs.
        AddObjectModelClasses({&RegisterClass_Avatar});
    }

    // Makes a game object with a transform and hangs it under the parent; a null parent leaves it
    // at the top of its own hierarchy. Children end up in call order, which the tests' expected
    // node indices depend on.
    GameObject* Node(const std::string& name, GameObject* parent, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* go = NewGameObject(name.c_str());
        Add<Transform>(*go, CLASS_ID(Transform));
        if (parent != nullptr)
            Attach(*go, *parent);
        // Set after attaching, so the local position ends up as the given value relative to the
        // new parent.
        go->QueryComponentTransform()->SetLocalPosition(position);
        return go;
    }

    // "Root" / "Armature" / the 24 body bones named by the bone list,
    // children in bone order. bones[b] is bone b's object.
    GameObject* MakeHumanoid(std::vector<GameObject*>& bones)
    {
        GameObject* root = Node("Root", nullptr);
        GameObject* armature = Node("Armature", root);
        // Sized up front because the loop stores by bone number and reads parents back from the
        // same array.
        bones.assign(human::kLastBone, nullptr);
        for (int b = 0; b < human::kLastBone; ++b)
        {
            // Relies on a parent having a lower bone number than its children: bones[parent] must
            // already be filled, or Node would get null and start a separate hierarchy. A negative
            // parent marks the topmost bone, which goes under Armature.
            const int parent = human::BodyBoneParent(b);
            bones[b] = Node(human::kBodyBoneName[b], parent < 0 ? armature : bones[parent], FixtureBodyBoneOffset(b));
        }
        return root;
    }

    // Maps each body bone to the transform of the same name. Skeleton poses, limits and the root
    // motion name keep their defaults, so a test adds only what it is about.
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

    // The caller owns the result and ends its life with DestroySingleObject, after the last use of
    // any reference obtained through GetAsset.
    static Avatar* NewAvatar() { return static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked)); }
};

// Works out the expected node order, paths and parents independently of the builder, then compares
// the avatar skeleton, the human skeleton and the two index arrays that link them.
TEST_F(AvatarBuilderTest, HumanoidConstantMatchesTheHierarchy)
{
    std::vector<GameObject*> bones;
    GameObject* root = MakeHumanoid(bones);
    Avatar* avatar = NewAvatar();
    HumanDescription d = Describe();
    // Both values differ from the description's defaults (0 and false), so finding them in the
    // result shows they were carried over. 0.125 is also exact in binary floating point.
    d.m_FeetSpacing = 0.125f;
    d.m_HasTDoF = true;
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, d, kHumanoid, true, false), "");
    ASSERT_TRUE(avatar->IsHuman());
    const AvatarConstant& c = *avatar->GetAsset();

    // The expected order: depth first from Root, children in bone order.
    std::vector<std::string> paths = {"", "Armature"};
    // Runs parallel to paths and parentOfNode, one entry per avatar node. Root and Armature are
    // not human bones, hence -1; the recursion below appends to all three together.
    std::vector<int> boneOfNode = {-1, -1};
    std::vector<int> parentOfNode = {-1, 0};
    // A std::function rather than an auto lambda, because the body has to call itself by name.
    std::function<void(int, const std::string&, int)> visit = [&](int bone, const std::string& parentPath, int parentNode) {
        const std::string path = parentPath + "/" + human::kBodyBoneName[bone];
        // Taken before the push, so a bone's index is assigned ahead of its descendants'
        // (pre-order). The hips get node 2 with parent 1 and path "Armature/Hips".
        const int node = int(paths.size());
        paths.push_back(path);
        boneOfNode.push_back(bone);
        parentOfNode.push_back(parentNode);
        for (int child = 0; child < human::kLastBone; ++child)
            if (human::BodyBoneParent(child) == bone)
                visit(child, path, node);
    };
    visit(human::kHips, "Armature", 1);
    const Skeleton& skeleton = *c.m_AvatarSkeleton;
    // An ASSERT, since the loop below indexes the skeleton's arrays with positions from paths.
    ASSERT_EQ(skeleton.m_Count, paths.size());
    for (size_t k = 0; k < paths.size(); ++k)
    {
        SCOPED_TRACE(paths[k]);
        EXPECT_EQ(skeleton.m_ID.Get()[k], ComputeCRC32(paths[k].c_str()));
        EXPECT_EQ(skeleton.m_Node.Get()[k].m_ParentId, parentOfNode[k]);
        EXPECT_EQ(avatar->GetTOS().at(skeleton.m_ID.Get()[k]), VelkaStr(paths[k].c_str()));
        // The part after the last slash, or the whole string when there is none: "Armature/Hips"
        // gives "Hips", "Armature" stays as it is. Path IDs and name IDs are thus checked
        // separately.
        const std::string leaf = paths[k].substr(paths[k].rfind('/') == std::string::npos ? 0 : paths[k].rfind('/') + 1);
        EXPECT_EQ(c.m_SkeletonNameIDArray.Get()[k], ComputeCRC32(leaf.c_str()));
    }
    // The top transform has the empty path, whose CRC-32 is 0.
    EXPECT_EQ(skeleton.m_ID.Get()[0], 0u);

    // The human skeleton: the hips' parent, then the 24 bones in avatar order.
    const Human& human = *c.m_Human;
    const Skeleton& hs = *human.m_Skeleton;
    ASSERT_EQ(hs.m_Count, 25u);
    EXPECT_EQ(hs.m_AxesCount, 24u);
    EXPECT_EQ(hs.m_ID.Get()[0], ComputeCRC32("Armature"));
    // Armature is in the human skeleton only as the hips' parent, so it has no axes. That is why
    // there are 25 nodes but 24 axes.
    EXPECT_EQ(hs.m_Node.Get()[0].m_AxesId, -1);
    ASSERT_EQ(c.m_HumanSkeletonIndexCount, 25u);
    ASSERT_EQ(c.m_HumanSkeletonReverseIndexCount, skeleton.m_Count);
    for (UInt32 i = 0; i < hs.m_Count; ++i)
    {
        // Root is the only avatar node outside the human skeleton and it comes first, so the two
        // numberings differ by exactly one.
        const SInt32 avatarNode = SInt32(i) + 1;
        EXPECT_EQ(hs.m_ID.Get()[i], skeleton.m_ID.Get()[avatarNode]) << i;
        EXPECT_EQ(c.m_HumanSkeletonIndexArray.Get()[i], avatarNode) << i;
        EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray.Get()[avatarNode], SInt32(i)) << i;
        if (i > 0)
        {
            // Parent indices shift by the same one. For the hips, i is 1 and avatarNode is 2,
            // whose parent is avatar node 1, so human node 0 is expected.
            EXPECT_EQ(hs.m_Node.Get()[i].m_ParentId, parentOfNode[avatarNode] - 1) << i;
            EXPECT_EQ(hs.m_Node.Get()[i].m_AxesId, SInt32(i) - 1) << i;
            // boneOfNode turns the avatar node back into a bone number, since depth-first node
            // order need not equal bone order.
            EXPECT_EQ(human.m_HumanBoneIndex[boneOfNode[avatarNode]], SInt32(i)) << i;
        }
    }
    // Root has no counterpart in the human skeleton, which the reverse array marks with -1.
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray.Get()[0], -1);
    // The description maps body bones only, so no hand is built.
    EXPECT_FALSE(human.m_HasLeftHand);
    EXPECT_TRUE(human.m_LeftHand.IsNull());
    EXPECT_FLOAT_EQ(human.m_FeetSpacing, 0.125f);
    EXPECT_TRUE(human.m_HasTDoF);
    EXPECT_EQ(c.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(c.m_RootMotionSkeletonIndexCount, 0u);
    std::string error;
    EXPECT_TRUE(ValidateAvatarConstant(c, error)) << error;
    EXPECT_TRUE(ValidateSkeleton(hs, error)) << error;
    DestroySingleObject(avatar);
}

// Runs a table of descriptions, each spoiled in one way, and compares the complete message, prefix
// included. Changing the wording or the order of the builder's checks can therefore fail cases
// here.
TEST_F(AvatarBuilderTest, EveryDescriptionProblemIsReportedExactly)
{
    std::vector<GameObject*> bones;
    // The hierarchy is shared by all the cases; only the description and the avatar are made
    // afresh for each.
    GameObject* root = MakeHumanoid(bones);
    // Extra transforms for the failures that need them.
    GameObject* l1 = Node("L1", bones[human::kLeftLowerArm]);
    Node("L2", bones[human::kLeftLowerArm]);
    Node("Stray", bones[human::kRightUpperLeg]);
    (void)l1;
    struct Case
    {
        const char* name;
        std::function<void(HumanDescription&)> change;
        AvatarType type;
        bool filter;
        const char* message;
    };
    // Finds the first mapping for a bone, or appends one with an empty transform name. The
    // reference points into the vector, so it must not be used after another push_back.
    auto mapping = [](HumanDescription& d, const char* bone) -> HumanBoneMapping& {
        for (HumanBoneMapping& m : d.m_HumanBoneMappings)
            if (m.m_HumanBoneName == bone)
                return m;
        d.m_HumanBoneMappings.push_back(HumanBoneMapping());
        d.m_HumanBoneMappings.back().m_HumanBoneName = bone;
        return d.m_HumanBoneMappings.back();
    };
    auto drop = [](HumanDescription& d, const char* bone) {
        std::erase_if(d.m_HumanBoneMappings, [&](const HumanBoneMapping& m) { return m.m_HumanBoneName == bone; });
    };
    const Case cases[] = {
        {"no spine", [&](HumanDescription& d) { drop(d, "Spine"); }, kHumanoid, false, "Required human bone 'Spine' not found"},
        {"two left hands",
         [&](HumanDescription& d) {
             // L1 and L2 both exist under the left lower arm, so the repeated bone is the only
             // problem. The message names the later mapping's transform first.
             mapping(d, "LeftHand").m_TransformName = "L1";
             HumanBoneMapping second;
             second.m_HumanBoneName = "LeftHand";
             second.m_TransformName = "L2";
             d.m_HumanBoneMappings.push_back(second);
         },
         kHumanoid, false, "Found duplicate human bone 'LeftHand' with transform 'L2' and 'L1'"},
        {"one transform, two bones",
         [&](HumanDescription& d) {
             // No transform called T is made here, yet the duplicate is what gets reported:
             // mappings are compared with each other before their names are looked up in the
             // hierarchy.
             mapping(d, "LeftHand").m_TransformName = "T";
             mapping(d, "RightHand").m_TransformName = "T";
         },
         kHumanoid, false, "Found duplicate transform 'T' for human bone 'RightHand' and 'LeftHand'"},
        {"hips transform missing", [&](HumanDescription& d) { mapping(d, "Hips").m_TransformName = "Nowhere"; }, kHumanoid, false,
         "Transform 'Nowhere' for human bone 'Hips' not found"},
        {"required transform missing", [&](HumanDescription& d) { mapping(d, "Head").m_TransformName = "Nowhere"; }, kHumanoid, false,
         "Transform 'Nowhere' for human bone 'Head' not found"},
        {"hips on the root", [&](HumanDescription& d) { mapping(d, "Hips").m_TransformName = "Root"; }, kHumanoid, false,
         "Hips bone 'Root' must have a parent"},
        {"lower arm not below upper arm", [&](HumanDescription& d) { mapping(d, "LeftLowerArm").m_TransformName = "Stray"; }, kHumanoid,
         false, "Transform 'LeftUpperArm' is not an ancestor of 'Stray'"},
        {"parent filtered out",
         [&](HumanDescription& d) {
             // With the filter on, only named transforms are collected, so everything needed is
             // listed and just Chest is left out. Neck is then collected without its parent.
             for (const char* name : {"Root", "Armature"})
             {
                 SkeletonTransformPose p;
                 p.m_TransformName = name;
                 d.m_SkeletonPoses.push_back(p);
             }
             for (int b = 0; b < human::kLastBone; ++b)
                 if (b != human::kChest)
                 {
                     SkeletonTransformPose p;
                     p.m_TransformName = human::kBodyBoneName[b];
                     d.m_SkeletonPoses.push_back(p);
                 }
             // The mapping has to go as well, or the case would also hold a bone mapped to a
             // transform that was not collected.
             drop(d, "Chest");
         },
         kHumanoid, true, "Transform 'Neck' parent 'Chest' must be included in the HumanDescription Skeleton"},
        {"root motion missing", [&](HumanDescription& d) { d.m_RootMotionTransformName = "Nowhere"; }, kGeneric, false,
         "Cannot find root motion transform 'Nowhere'"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // A generic case starts from an empty description, as it needs no bone mappings.
        HumanDescription d = k.type == kHumanoid ? Describe() : HumanDescription();
        k.change(d);
        Avatar* avatar = NewAvatar();
        const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *root, d, k.type, false, k.filter);
        EXPECT_EQ(std::string(error.c_str()), std::string("AvatarBuilder 'Root': ") + k.message);
        // The avatar is new for each case, so an invalid one here means the failed build stored
        // nothing usable in it.
        EXPECT_FALSE(avatar->IsValid());
        DestroySingleObject(avatar);
    }

    // Hips on a root that has a parent: the parent is never collected.
    GameObject* armature = &bones[human::kHips]->QueryComponentTransform()->GetParent()->GetGameObject();
    HumanDescription d = Describe();
    for (HumanBoneMapping& m : d.m_HumanBoneMappings)
        if (m.m_HumanBoneName == "Hips")
            m.m_TransformName = "Armature";
    Avatar* avatar = NewAvatar();
    // Differs from the "must have a parent" case: Armature does have a parent, Root, but it lies
    // above the transform the build starts from.
    EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*avatar, *armature, d, kHumanoid, false, false).c_str()),
              "AvatarBuilder 'Armature': Hips bone parent 'Root' must be included in the HumanDescription Skeleton");
    // Without Chest the description is still complete.
    HumanDescription noChest = Describe();
    std::erase_if(noChest.m_HumanBoneMappings, [](const HumanBoneMapping& m) { return m.m_HumanBoneName == "Chest"; });
    // Reuses the avatar from the failed build above, which also shows that a failure does not
    // prevent a later success.
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, noChest, kHumanoid, false, false), "");
    EXPECT_TRUE(avatar->IsHuman());
    DestroySingleObject(avatar);
}

// Checks a generic avatar built at the top of a hierarchy, then builds the same transforms again
// beneath a holder to show which IDs depend on the position in the hierarchy and which only on the
// name.
TEST_F(AvatarBuilderTest, GenericIDsArePathsFromTheTopAndRootMotionIsAChain)
{
    GameObject* top = Node("Top", nullptr);
    GameObject* a = Node("A", top, Vector3f(1, 0, 0));
    GameObject* b = Node("B", a, Vector3f(0, 2, 0));
    Node("C", b);
    Node("D", a);
    Avatar* avatar = NewAvatar();
    HumanDescription d;
    d.m_RootMotionTransformName = "B";
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *top, d, kGeneric, true, false), "");
    const AvatarConstant& c = *avatar->GetAsset();
    // Depth first: B's child C comes before A's second child D.
    const std::vector<std::string> paths = {"", "A", "A/B", "A/B/C", "A/D"};
    ASSERT_EQ(c.m_AvatarSkeleton->m_Count, paths.size());
    for (size_t k = 0; k < paths.size(); ++k)
        EXPECT_EQ(c.m_AvatarSkeleton->m_ID.Get()[k], ComputeCRC32(paths[k].c_str())) << k;
    EXPECT_EQ(c.m_RootMotionBoneIndex, 2);
    // B's position relative to Top, not to its parent: A's (1, 0, 0) plus B's (0, 2, 0), with no
    // rotation between them.
    EXPECT_FLOAT_EQ(c.m_RootMotionBoneX.t.x, 1.0f);
    EXPECT_FLOAT_EQ(c.m_RootMotionBoneX.t.y, 2.0f);
    const Skeleton& chain = *c.m_RootMotionSkeleton;
    ASSERT_EQ(chain.m_Count, 3u);
    for (UInt32 i = 0; i < 3; ++i)
    {
        // The chain runs Top, A, B. These happen to be the first three avatar nodes, so the same
        // index serves both skeletons; a sibling placed before A or B would break that.
        EXPECT_EQ(chain.m_ID.Get()[i], c.m_AvatarSkeleton->m_ID.Get()[i]);
        EXPECT_EQ(chain.m_Node.Get()[i].m_ParentId, SInt32(i) - 1);
    }
    EXPECT_EQ(c.m_RootMotionSkeletonIndexCount, 3u);

    // The same hierarchy one level down: other IDs, the same name IDs but the root's.
    GameObject* holder = Node("Holder", nullptr);
    Attach(*top, *holder);
    Avatar* moved = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*moved, *top, HumanDescription(), kGeneric, false, false), "");
    const AvatarConstant& m = *moved->GetAsset();
    // Holder now has the empty path, so Top gains a name in its own path and in those below it:
    // "A/B" becomes "Top/A/B".
    EXPECT_EQ(m.m_AvatarSkeleton->m_ID.Get()[0], ComputeCRC32("Top"));
    EXPECT_EQ(m.m_AvatarSkeleton->m_ID.Get()[2], ComputeCRC32("Top/A/B"));
    EXPECT_EQ(c.m_SkeletonNameIDArray.Get()[0], 0u);
    EXPECT_EQ(m.m_SkeletonNameIDArray.Get()[0], ComputeCRC32("Top"));
    // Node 3 is C in both avatars. Its name ID is unchanged although its path ID is not.
    EXPECT_EQ(m.m_SkeletonNameIDArray.Get()[3], c.m_SkeletonNameIDArray.Get()[3]);
    EXPECT_EQ(m.m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(m.m_RootMotionSkeleton.IsNull());
    DestroySingleObject(moved);
    // Destroyed last because c, which refers to its asset, is still compared with the second
    // avatar above.
    DestroySingleObject(avatar);
}

// Separates three sources of values: poses from the description, the transforms' own pose, and
// bone limits with some components left as NaN.
TEST_F(AvatarBuilderTest, DescriptionPosesAndLimitsApply)
{
    std::vector<GameObject*> bones;
    GameObject* root = MakeHumanoid(bones);
    HumanDescription d = Describe();
    SkeletonTransformPose rootPose;
    rootPose.m_TransformName = "Root";
    rootPose.m_Position = Vector3f(5, 0, 0);
    SkeletonTransformPose spinePose;
    spinePose.m_TransformName = "Spine";
    spinePose.m_Position = Vector3f(0, 0.3f, 0);
    SkeletonTransformPose unknown;
    unknown.m_TransformName = "Nowhere";
    // The root's pose has to come first. The entry naming no transform is ignored rather than
    // reported.
    d.m_SkeletonPoses = {rootPose, spinePose, unknown};
    const float nan = std::nanf("");
    for (HumanBoneMapping& m : d.m_HumanBoneMappings)
        if (m.m_HumanBoneName == "LeftUpperLeg")
        {
            m.m_Limit.m_CustomLimit = true;
            // Each bound gets one NaN in a different component, so y keeps only its default
            // minimum and z only its default maximum, while x is replaced on both sides.
            m.m_Limit.m_Min = Vector3f(-10, nan, -30);
            m.m_Limit.m_Max = Vector3f(10, 20, nan);
        }
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, d, kHumanoid, false, false), "");
    const AvatarConstant& c = *avatar->GetAsset();
    EXPECT_FLOAT_EQ(c.m_AvatarSkeletonPose->m_X.Get()[0].t.x, 5.0f);
    // Gives 11: nodes 0 to 2 are Root, Armature and Hips, and the legs take 3 to 10 because they
    // precede the spine in bone order.
    const SInt32 spine = 2 + 1 + 2 * 4; // Root, Armature, Hips, two legs of four
    EXPECT_EQ(c.m_AvatarSkeleton->m_ID.Get()[spine], ComputeCRC32("Armature/Hips/Spine"));
    EXPECT_FLOAT_EQ(c.m_AvatarSkeletonPose->m_X.Get()[spine].t.y, 0.3f);
    // The default pose is the transforms' own.
    EXPECT_FLOAT_EQ(c.m_DefaultPose->m_X.Get()[spine].t.y, 0.15f);
    const Skeleton& hs = *c.m_Human->m_Skeleton;
    // Follows the links from bone number to human skeleton node, from there to its axes entry, and
    // so to the limit.
    const Limit& limit = hs.m_AxesArray.Get()[hs.m_Node.Get()[c.m_Human->m_HumanBoneIndex[human::kLeftUpperLeg]].m_AxesId].m_Limit;
    // Limits are given in degrees and stored in radians, so -10 becomes about -0.1745.
    EXPECT_FLOAT_EQ(limit.m_Min.x, -10 * 0.017453292f);
    EXPECT_FLOAT_EQ(limit.m_Min.z, -30 * 0.017453292f);
    EXPECT_FLOAT_EQ(limit.m_Max.y, 20 * 0.017453292f);
    // A NaN keeps the bone's default.
    EXPECT_FALSE(std::isnan(limit.m_Min.y));
    EXPECT_FALSE(std::isnan(limit.m_Max.z));
    DestroySingleObject(avatar);
}

// Builds at a size where work growing faster than the hierarchy would be noticeable, and checks
// that the resulting skeleton still validates.
TEST_F(AvatarBuilderTest, LargeHierarchyBuildsGenerically)
{
    // 100,000 transforms: 10 branches, each a chain of 10 holding 1,000 leaves at its end... kept wide so paths stay short.
    GameObject* top = Node("Top", nullptr);
    // Starts at 1 for Top. A full branch adds 1,000 (itself and 999 leaves), so 99 of them reach
    // 99,001 and the last one stops at 998 leaves to land on 100,000.
    UInt32 count = 1;
    for (int branch = 0; branch < 100 && count < 100000; ++branch)
    {
        GameObject* b = Node("B" + std::to_string(branch), top);
        ++count;
        // Leaf names repeat from branch to branch; only the paths differ, as in "B0/L0" and
        // "B1/L0".
        for (int leaf = 0; leaf < 999 && count < 100000; ++leaf, ++count)
            Node("L" + std::to_string(leaf), b);
    }
    ASSERT_EQ(count, 100000u);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *top, HumanDescription(), kGeneric, false, false), "");
    EXPECT_EQ(avatar->GetAsset()->m_AvatarSkeleton->m_Count, 100000u);
    std::string error;
    EXPECT_TRUE(ValidateSkeleton(*avatar->GetAsset()->m_AvatarSkeleton, error)) << error;
    DestroySingleObject(avatar);
}
