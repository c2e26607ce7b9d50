/*
 * Exercises the human and hand data in two ways. The blob tests write a Human or Hand to bytes,
 * sometimes edit those bytes by hand, and read them back to check defaults, layout and array
 * counts. The body tests build a small skeleton with HumanTestBody and check masses, axes,
 * reference points, colliders and index validation against numbers worked out from its node
 * positions. Throughout, -1 marks a bone, muscle or collider that does not exist. The body tests
 * rely on bone b being node b + 1, and on the axes being set up before anything reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
using math::float4;

void ExpectDefaultHuman(const Human& human)
{
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(human.m_HumanBoneIndex[i], -1) << i;
        EXPECT_EQ(human.m_ColliderIndex[i], -1) << i;
    }
    // Masses are stored as shares of a total of 82.5, so the hips' 12 becomes 0.1455. Eyes and jaw
    // carry none.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[human::kHips], 12.0f / 82.5f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[human::kChest], 24.0f / 82.5f);
    EXPECT_EQ(human.m_HumanBoneMass[human::kLeftEye], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[human::kJaw], 0.0f);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_EQ(human.m_ArmTwist, 0.5f);
    EXPECT_EQ(human.m_LegTwist, 0.5f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_EQ(human.m_LegStretch, 0.05f);
    EXPECT_FALSE(human.m_HasTDoF);
}

// Where the stream keeps m_HumanBoneIndex's count for a human with empty
// skeletons, no handles and no colliders: xform, skeleton, pose, two hands,
// two counts.
constexpr size_t kBoneIndexCountOffset = 48 + 12 + 4 + 2 * (4 + 60) + 4 + 4;

// Bytes go in as they lie in memory and everything after them moves back by four. No count is
// adjusted, so the caller has to change the matching one.
void InsertWord(SerializeByteArray& out, size_t at, UInt32 value)
{
    const auto* bytes = reinterpret_cast<const UInt8*>(&value);
    out.insert(out.begin() + std::ptrdiff_t(at), bytes, bytes + 4);
}

TEST(HumanBlob, DefaultHumanRoundTripsInEveryFlavour)
{
    Human source;
    ExpectDefaultHuman(source);
    float sum = 0;
    for (float mass : source.m_HumanBoneMass)
        sum += mass;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);

    SerializeByteArray plain;
    WriteToBytes(source, plain);
    // Both empty hands are written as fifteen -1 entries; the flags are
    // followed by one byte of padding.
    EXPECT_EQ(plain.size(), kBoneIndexCountOffset + 3 * (4 + 96) + 32 + 4);
    // The parts add up to 200 + 300 + 32 + 4 = 536 bytes: the offset of the first count, three
    // arrays of 24 words with their counts, eight floats, and three flags with their padding.
    EXPECT_EQ(plain.size() % 4, 0u);

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        SerializedFixture fixture;
        MakeFixture(source, fixture, swap);
        // Declared before the humans that are read with it, so it is destroyed after them.
        ChainedBlobAllocator store;
        Human streamed;
        // A value that differs from the default shows that the read really overwrites the field.
        streamed.m_Scale = 7.0f;
        if (swap)
            ReadFromBytes(streamed, fixture.data, true, 0, 0, size_t(-1), &store);
        else
            ReadFromBytes(streamed, fixture.data, false, 0, 0, size_t(-1), &store);
        ExpectDefaultHuman(streamed);
        // The stored -1 entries come back as actual hands, so a non-null hand does not mean that
        // any finger is mapped.
        ASSERT_FALSE(streamed.m_LeftHand.IsNull());
        ASSERT_FALSE(streamed.m_RightHand.IsNull());
        EXPECT_EQ(streamed.m_RightHand->m_HandBoneIndex[14], -1);

        Human tolerant;
        // Same idea as above for the second reader, which gets the same fixture.
        tolerant.m_ArmTwist = 3.0f;
        SafeReadFixture(tolerant, fixture, nullptr, &store);
        ExpectDefaultHuman(tolerant);
        ASSERT_FALSE(tolerant.m_LeftHand.IsNull());
        EXPECT_EQ(tolerant.m_LeftHand->m_HandBoneIndex[0], -1);
    }
}

TEST(HumanBlob, TypeTreeNamesTheFieldsWithoutCounts)
{
    Human human;
    TypeTree tree;
    GenerateTypeTree(human, tree);
    std::vector<std::string> names, types;
    // Only the direct children are gathered, in stream order, so the positions checked below match
    // the list of names: 3 is m_LeftHand and 20 is m_HasTDoF.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        types.push_back(child.Type());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_RootX",      "m_Skeleton",      "m_SkeletonPose",   "m_LeftHand",      "m_RightHand",
                                               "m_Handles",    "m_ColliderArray", "m_HumanBoneIndex", "m_HumanBoneMass", "m_ColliderIndex",
                                               "m_Scale",      "m_ArmTwist",      "m_ForeArmTwist",   "m_UpperLegTwist", "m_LegTwist",
                                               "m_ArmStretch", "m_LegStretch",    "m_FeetSpacing",    "m_HasLeftHand",   "m_HasRightHand",
                                               "m_HasTDoF"}));
    EXPECT_EQ(types[0], "xform");
    EXPECT_EQ(types[3], "OffsetPtr");
    EXPECT_EQ(types[5], "vector");
    EXPECT_EQ(types[7], "staticvector");
    EXPECT_EQ(types[20], "bool");
    // Three steps along the siblings reach m_LeftHand, whose first child describes the Hand it
    // points to.
    EXPECT_STREQ(tree.Root().Children().Next().Next().Next().Children().Type(), "Hand");
}

TEST(HumanBlob, LongStoredArraysKeepTheirCapacityAndTheStreamStaysInStep)
{
    // One count is just past the capacity of 24 and one is far past it, so both a small and a
    // large surplus have to be skipped.
    for (UInt32 storedCount : {26u, 1000u})
    {
        SCOPED_TRACE(storedCount);
        Human source;
        for (int i = 0; i < 24; ++i)
            source.m_HumanBoneIndex[i] = i;
        // The fields set from here on follow the bone indices in the stream. If the reader stopped
        // after 24 values, it would take 0x7777 for the next count and these would come back
        // wrong.
        source.m_HumanBoneMass[0] = 0.25f;
        source.m_ColliderIndex[3] = 5;
        source.m_FeetSpacing = 0.125f;
        source.m_HasTDoF = true;
        SerializeByteArray bytes;
        WriteToBytes(source, bytes);
        // A writer of a longer array: the count says storedCount and the
        // surplus values follow the 24 kept ones.
        UInt32 count;
        memcpy(&count, bytes.data() + kBoneIndexCountOffset, 4);
        // Confirms that the computed offset really points at the count before it is overwritten.
        ASSERT_EQ(count, 24u);
        memcpy(bytes.data() + kBoneIndexCountOffset, &storedCount, 4);
        // All surplus words hold the same value, so they can go in at one fixed place, right
        // behind the 96 bytes of kept entries. A count of 26 adds two words.
        for (UInt32 extra = 24; extra < storedCount; ++extra)
            InsertWord(bytes, kBoneIndexCountOffset + 4 + 96, 0x7777);

        ChainedBlobAllocator store;
        Human read;
        ReadFromBytes(read, bytes, false, 0, 0, size_t(-1), &store);
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(read.m_HumanBoneIndex[i], i);
        EXPECT_EQ(read.m_HumanBoneMass[0], 0.25f);
        EXPECT_EQ(read.m_ColliderIndex[3], 5);
        EXPECT_EQ(read.m_FeetSpacing, 0.125f);
        EXPECT_TRUE(read.m_HasTDoF);
    }
}

TEST(HumanBlob, ShortStoredHandKeepsTheRestAtMinusOne)
{
    Hand source;
    for (int i = 0; i < 15; ++i)
        source.m_HandBoneIndex[i] = 40 + i;
    SerializeByteArray bytes;
    WriteToBytes(source, bytes);
    // One count and fifteen indices make 4 + 60 = 64 bytes.
    ASSERT_EQ(bytes.size(), 64u);
    const UInt32 shortCount = 3;
    memcpy(bytes.data(), &shortCount, 4);
    // The stream now ends right after the third entry. Entry 2 reads as 40 + 2 = 42, while entry 3
    // must be -1 and not the 43 that the source held.
    bytes.resize(4 + 3 * 4);
    Hand read;
    ChainedBlobAllocator store;
    ReadFromBytes(read, bytes, false, 0, 0, size_t(-1), &store);
    EXPECT_EQ(read.m_HandBoneIndex[2], 42);
    EXPECT_EQ(read.m_HandBoneIndex[3], -1);
    EXPECT_EQ(read.m_HandBoneIndex[14], -1);
}

// A humanoid skeleton: node 0 the root, then one node per human bone with
// the parent of the bone table, placed like a person standing along +y
// facing +z.
struct HumanTestBody
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    Human* human = nullptr;

    // Without eyes and jaw the last three bones, 21 to 23, get no node and keep the index -1.
    explicit HumanTestBody(bool withEyesAndJaw = true)
    {
        const float4 positions[24] = {float4(0, 1, 0, 0),
                                      float4(0.1f, 0.95f, 0, 0),
                                      float4(-0.1f, 0.95f, 0, 0),
                                      float4(0.1f, 0.5f, 0, 0),
                                      float4(-0.1f, 0.5f, 0, 0),
                                      float4(0.1f, 0.1f, 0, 0),
                                      float4(-0.1f, 0.1f, 0, 0),
                                      float4(0, 1.1f, 0, 0),
                                      float4(0, 1.3f, 0, 0),
                                      float4(0, 1.5f, 0, 0),
                                      float4(0, 1.6f, 0, 0),
                                      float4(0.05f, 1.45f, 0, 0),
                                      float4(-0.05f, 1.45f, 0, 0),
                                      float4(0.2f, 1.45f, 0, 0),
                                      float4(-0.2f, 1.45f, 0, 0),
                                      float4(0.45f, 1.45f, 0, 0),
                                      float4(-0.45f, 1.45f, 0, 0),
                                      float4(0.7f, 1.45f, 0, 0),
                                      float4(-0.7f, 1.45f, 0, 0),
                                      float4(0.1f, 0.02f, 0.1f, 0),
                                      float4(-0.1f, 0.02f, 0.1f, 0),
                                      float4(0.03f, 1.7f, 0.08f, 0),
                                      float4(-0.03f, 1.7f, 0.08f, 0),
                                      float4(0, 1.6f, 0.05f, 0)};
        const int bones = withEyesAndJaw ? 24 : 21;
        // One node more than bones, for the root, but one set of axes per bone, since the root has
        // none.
        skeleton = CreateSkeleton(UInt32(bones + 1), UInt32(bones), allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        human = CreateHuman(skeleton, local, 0, UInt32(bones), allocator);
        for (int bone = 0; bone < bones; ++bone)
        {
            // Node 0 is the root, so numbers shift by one: bone 23 sits at node 24. A bone without
            // a parent hangs from the root.
            const int node = bone + 1;
            const int parent = HumanTrait::GetParentBone(bone);
            skeleton->m_Node.Get()[node].m_ParentId = parent < 0 ? 0 : parent + 1;
            // Axes are numbered like the bones, not like the nodes, so tests can index m_AxesArray
            // by bone.
            skeleton->m_Node.Get()[node].m_AxesId = bone;
            // Only the global positions are filled in; a test that needs the local pose has to
            // compute it.
            global->m_X.Get()[node].t = positions[bone];
            human->m_HumanBoneIndex[bone] = node;
        }
    }
    ~HumanTestBody()
    {
        // The human refers to the skeleton, so it goes first and the skeleton last.
        DestroyHuman(human, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
    }
};

TEST(HumanBody, CreateHumanTakesTheDefaultsAndPacksWithBlobWrite)
{
    HumanTestBody body;
    Human& human = *body.human;
    EXPECT_EQ(human.m_ColliderCount, 24u);
    EXPECT_EQ(human.m_ColliderArray.Get()[5].m_Type, 1u);
    EXPECT_EQ(human.m_HandlesCount, 0u);
    EXPECT_TRUE(human.m_Handles.IsNull());
    // The human has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&human) % 16, 0u);
    EXPECT_EQ(human.m_ArmTwist, 0.5f);

    // Changed before the copy, so the packed human shows that it takes current values and not
    // defaults.
    human.m_FeetSpacing = 0.5f;
    ChainedBlobAllocator store;
    Human* packed = CopyBlob(human, store);
    // 25 nodes are the root and 24 bones, which puts the last bone at node 24.
    EXPECT_EQ(packed->m_Skeleton->m_Count, 25u);
    EXPECT_EQ(packed->m_HumanBoneIndex[23], 24);
    EXPECT_EQ(packed->m_ColliderCount, 24u);
    EXPECT_EQ(packed->m_FeetSpacing, 0.5f);
    EXPECT_FLOAT_EQ(packed->m_HumanBoneMass[0], 12.0f / 82.5f);
}

TEST(HumanBody, TraitLookupsOfTheBody)
{
    // The -1 cases cover an axis of a real bone that has no muscle, a bone one past the last, and
    // a muscle one past the last of the 52 body muscles.
    EXPECT_EQ(human::BodyMuscleFromBoneDoF(human::kLeftLowerLeg, 1), -1);
    EXPECT_EQ(human::BodyMuscleFromBoneDoF(human::kHips, 2), -1);
    EXPECT_EQ(human::BodyMuscleFromBoneDoF(24, 0), -1);
    EXPECT_EQ(human::BodyBoneFromMuscle(52), -1);
    EXPECT_EQ(HumanTDoFBone(3), human::kLeftUpperLeg);
    EXPECT_EQ(HumanTDoFBone(7), -1);
    EXPECT_EQ(human::DefaultBoneAxes(human::kJaw).axisRule, 3);
    EXPECT_EQ(human::DefaultBoneAxes(human::kRightUpperArm).preQ.z, -0.364f);
}

TEST(HumanBody, MissingBonesFoldTheirMassAndSpineAimsAtTheHead)
{
    HumanTestBody body;
    Human& human = *body.human;
    // The bones are unmapped before any other call, because folding, reference points and axes all
    // depend on which bones are mapped.
    for (int bone : {human::kChest, human::kNeck, human::kLeftShoulder, human::kRightShoulder, human::kLeftToes})
        human.m_HumanBoneIndex[bone] = -1;
    // Read before folding, which adds to it.
    const float spine = human.m_HumanBoneMass[human::kSpine];
    FoldMissingBoneMass(human);
    // Mass moves up to the nearest mapped ancestor. Neck and shoulders hang from the missing
    // chest, so their 1, 0.5 and 0.5 reach the spine together with the chest's 24, adding 26 /
    // 82.5 = 0.315.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[human::kSpine], spine + (24 + 1 + 0.5f + 0.5f) / 82.5f);
    EXPECT_EQ(human.m_HumanBoneMass[human::kChest], 0.0f);
    // The left foot takes over the 0.2 of its missing toes, while the right foot keeps its own
    // 0.8.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[human::kLeftFoot], 1.0f / 82.5f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[human::kRightFoot], 0.8f / 82.5f);

    // Spine's point without Chest: 0.45 of the upper arms plus 0.1 of the spine.
    const float4 spinePoint = GetHumanReferencePoint(human, *body.global, human::kSpine);
    // That is 0.45 * 2.9 + 0.1 * 1.1 = 1.415, with both upper arms at 1.45 and the spine at 1.1.
    EXPECT_NEAR(spinePoint.y, 0.45f * (1.45f + 1.45f) + 0.1f * 1.1f, 1e-5f);

    SetupHumanAxes(human, *body.global);
    // The spine's axis aims at the head: its length is the distance there.
    EXPECT_NEAR(GetHumanBoneAxes(human, human::kSpine).m_Length, 0.5f, 1e-4f);
    // Both feet of the body stand at y = 0.1, which is the height expected here.
    EXPECT_NEAR(GetFootBottomHeight(human, true), 0.1f, 1e-5f);
    // An unmapped bone has no node to take axes from, so the caller gets neutral ones of length 1,
    // which can be divided by.
    const Axes neutral = GetHumanBoneAxes(human, human::kChest);
    EXPECT_EQ(neutral.m_Type, 3u);
    EXPECT_EQ(neutral.m_Length, 1.0f);
    EXPECT_GT(human.m_Scale, 0.5f);
}

TEST(HumanBody, ReferencePointsCenterOfMassAndOrientation)
{
    HumanTestBody body;
    Human& human = *body.human;
    // The chest's point is the mean of chest, neck and both upper arms: 5.7 / 4 = 1.425. That of
    // the hips is the mean of the upper legs and the spine: 3.0 / 3 = 1.
    const float4 chest = GetHumanReferencePoint(human, *body.global, human::kChest);
    EXPECT_NEAR(chest.y, (1.3f + 1.5f + 1.45f + 1.45f) * 0.25f, 1e-5f);
    const float4 hips = GetHumanReferencePoint(human, *body.global, human::kHips);
    EXPECT_NEAR(hips.y, (0.95f + 0.95f + 1.1f) * 0.33333334f, 1e-5f);

    // The left point is at x = (0.7 + 0.2) / 2 = 0.45 and the right one at -(0.7 + 0.45) / 2 =
    // -0.575. The other pairs cancel, so with 1.5 of the mass on each lower arm the centre is at
    // about -0.0023.
    const float4 center = ComputeCenterOfMass(human, *body.global);
    // The left lower arm's point lies between hand and upper arm, the
    // right one's between hand and lower arm: the centre leans right.
    EXPECT_NEAR(center.x, 1.5f / 82.5f * (0.45f - 0.575f), 1e-5f);
    EXPECT_GT(center.y, 0.8f);
    EXPECT_LT(center.y, 1.4f);
    // Standing along +y with the right side on -x faces -z: half a turn about y.
    const float4 q = ComputeBodyOrientation(human, *body.global);
    // The sign is dropped because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.y), 1.0f, 1e-4f);

    // A bone the data leaves unmapped stands at the origin, never outside the pose.
    human.m_HumanBoneIndex[human::kSpine] = -1;
    // The missing spine adds zero but the divisor stays at three, so the point drops from 1 to 1.9
    // / 3 = 0.633.
    EXPECT_NEAR(GetHumanReferencePoint(human, *body.global, human::kHips).y, (0.95f + 0.95f) * 0.33333334f, 1e-5f);
    // Mapped again by the body's rule of bone + 1, since the checks below use the same human.
    human.m_HumanBoneIndex[human::kSpine] = human::kSpine + 1;

    // With no mass at all the weighted mean would be 0 / 0, so a defined point is expected
    // instead.
    for (float& mass : human.m_HumanBoneMass)
        mass = 0.0f;
    const float4 zero = ComputeCenterOfMass(human, *body.global);
    EXPECT_EQ(zero.y, 1.0f);
    // NaN makes every ordered comparison false and spreads through sums, so it must end in the
    // same fallback as a zero total.
    human.m_HumanBoneMass[3] = std::nanf("");
    const float4 notNumber = ComputeCenterOfMass(human, *body.global);
    EXPECT_EQ(notNumber.x, 0.0f);
    EXPECT_EQ(notNumber.y, 1.0f);
}

TEST(HumanBody, PostRotationTurnsAndTurnsBack)
{
    HumanTestBody body;
    Human& human = *body.human;
    SetupHumanAxes(human, *body.global);
    const int node = human.m_HumanBoneIndex[human::kLeftUpperArm];
    // Taken after SetupHumanAxes, which fills in the axes. The bone serves as the index because
    // the body gives axes the number of their bone.
    const float4 postQ = body.skeleton->m_AxesArray.Get()[human::kLeftUpperArm].m_PostQ;
    const float4 q = math::QuatNormalize(float4(0.1f, 0.2f, 0.3f, 0.9f));
    const float4 turned = RotateWithPostQ(human, node, q);
    const float4 expected = math::QuatNormalize(math::QuatMul(q, postQ));
    EXPECT_NEAR(turned.x, expected.x, 1e-6f);
    EXPECT_NEAR(turned.w, expected.w, 1e-6f);
    // The inverse gets the result of the first call, so the two must cancel and return q with its
    // sign.
    const float4 back = RotateWithInversePostQ(human, node, turned);
    EXPECT_NEAR(back.x, q.x, 1e-5f);
    EXPECT_NEAR(back.y, q.y, 1e-5f);
    EXPECT_NEAR(back.z, q.z, 1e-5f);
    EXPECT_NEAR(back.w, q.w, 1e-5f);
    // The root node has no axes: the rotation passes through.
    EXPECT_EQ(RotateWithPostQ(human, 0, q).x, q.x);
}

TEST(HumanBody, CollidersNumberTheMappedBones)
{
    HumanTestBody body(false);
    Human& human = *body.human;
    SetupHumanAxes(human, *body.global);
    SetupHumanColliders(human, *body.global);
    // With the first 21 bones mapped, each one's collider has the bone's own number; the three
    // unmapped bones get -1.
    for (int bone = 0; bone < 21; ++bone)
        EXPECT_EQ(human.m_ColliderIndex[bone], bone);
    for (int bone = 21; bone < 24; ++bone)
        EXPECT_EQ(human.m_ColliderIndex[bone], -1);
    const HumanCollider& upperLeg = human.m_ColliderArray.Get()[human::kLeftUpperLeg];
    EXPECT_EQ(upperLeg.m_Type, 4u);
    EXPECT_EQ(upperLeg.m_MinLimitX, -70.0f);
    // The upper leg runs from y = 0.95 to 0.5, so its collider is 0.45 long. Its centre lies
    // halfway along at 0.225, and its thickness is 0.175 of the length.
    EXPECT_NEAR(upperLeg.m_X.s.x, 0.45f, 1e-4f);
    EXPECT_NEAR(upperLeg.m_X.t.x, 0.225f, 1e-4f);
    EXPECT_NEAR(upperLeg.m_X.s.y, 0.175f * 0.45f, 1e-4f);
    const HumanCollider& hips = human.m_ColliderArray.Get()[human::kHips];
    // Unlike the leg's collider, the one of the hips is not moved along x.
    EXPECT_EQ(hips.m_X.t.x, 0.0f);
    EXPECT_NEAR(hips.m_X.s.y, 0.2f, 1e-5f);
    EXPECT_NEAR(hips.m_X.s.z, 0.3f, 1e-5f);
}

TEST(HumanBody, IndicesFromDataOutsideTheSkeletonBecomeMinusOneWithOneWarning)
{
    HumanTestBody body;
    Human& human = *body.human;
    RuntimeAllocator& allocator = body.allocator;
    Hand* left = CreateHand(allocator);
    human.m_LeftHand.Set(left);
    // A valid index that has to survive both validations.
    left->m_HandBoneIndex[2] = 3;
    {
        LogCapture log;
        // The other finger entries are still -1, so this also shows that -1 counts as valid and
        // causes no warning.
        EXPECT_TRUE(ValidateHumanIndices(human));
        EXPECT_TRUE(log.Messages().empty());
    }
    // The bad values cover far too large, negative and one past the end: 24 colliders end at 23,
    // and 25 nodes end at 24.
    human.m_HumanBoneIndex[4] = 99;
    human.m_HumanBoneIndex[5] = -7;
    human.m_ColliderIndex[1] = 24;
    left->m_HandBoneIndex[1] = 25;
    {
        LogCapture log;
        EXPECT_FALSE(ValidateHumanIndices(human));
        // Four bad indices give a single warning, not one each.
        EXPECT_EQ(log.Messages(LogType_Warning).size(), 1u);
    }
    EXPECT_EQ(human.m_HumanBoneIndex[4], -1);
    EXPECT_EQ(human.m_HumanBoneIndex[5], -1);
    // The neighbours of a bad entry stay as they were: bone 6 is still at node 7.
    EXPECT_EQ(human.m_HumanBoneIndex[6], 7);
    EXPECT_EQ(human.m_ColliderIndex[1], -1);
    EXPECT_EQ(left->m_HandBoneIndex[1], -1);
    EXPECT_EQ(left->m_HandBoneIndex[2], 3);
    // The hand is detached before it is destroyed, so the body's destructor does not find a
    // pointer to freed memory.
    human.m_LeftHand.Set(nullptr);
    DestroyHand(left, allocator);
}

TEST(HandModel, FingerMusclesAndAxes)
{
    // Each row holds bone, axis and expected muscle. A finger has three bones and four muscles:
    // two on its first bone and one on each of the others. Bone 14 is the last bone of finger 4,
    // which gives 4 * 4 + 3 = 19.
    const int muscleCases[][3] = {{0, 1, 1}, {3, 2, 4}, {1, 1, -1}, {14, 2, 19}, {0, 0, -1}, {1, 2, 2}};
    for (const auto& c : muscleCases)
        EXPECT_EQ(hand::HandMuscleFromBoneDoF(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    EXPECT_EQ(hand::HandBoneFromMuscle(5), 3);
    EXPECT_EQ(hand::HandBoneFromMuscle(19), 14);
    EXPECT_EQ(hand::HandBoneFromMuscle(2), 1);
    EXPECT_EQ(hand::DefaultFingerAxes(9).signs.y, 1.0f);
    EXPECT_EQ(hand::DefaultFingerAxes(9).signs.w, -1.0f);

    RuntimeAllocator allocator;
    Hand* hand = CreateHand(allocator);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(hand->m_HandBoneIndex[i], -1);
    // A thumb of three phalanges along +x from a hand at the origin.
    Skeleton* skeleton = CreateSkeleton(4, 3, allocator);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    // Node i hangs from node i - 1 and uses axes i - 1, since the root has none. The phalanges end
    // up at x = 0.03, 0.06 and 0.09, and the other twelve finger entries stay at -1.
    for (int i = 1; i < 4; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        skeleton->m_Node.Get()[i].m_AxesId = i - 1;
        global->m_X.Get()[i].t = float4(0.03f * float(i), 0, 0, 0);
        hand->m_HandBoneIndex[i - 1] = i;
    }
    SetupHandAxes(*hand, *global, *skeleton, true);
    // The distal phalanx has no next bone and aims back at three quarters.
    EXPECT_NEAR(skeleton->m_AxesArray.Get()[2].m_Length, 0.75f * 0.03f, 1e-4f);
    // The first phalanx reaches the next one, 0.03 away, while the last gets 0.0225.
    EXPECT_NEAR(skeleton->m_AxesArray.Get()[0].m_Length, 0.03f, 1e-4f);

    HandPose pose;
    // Fills the local pose from the global one first; the hand pose then sets the finger rotations
    // in it.
    SkeletonPoseComputeLocal(*skeleton, *global, *local);
    HandPoseToSkeletonPose(*hand, *skeleton, pose, *local);
    for (int i = 1; i < 4; ++i)
    {
        // The hand pose is left at its defaults, so each finger should stand where zero muscles
        // put it for its own axes.
        const float4 expected = math::MusclesToRotation(skeleton->m_AxesArray.Get()[i - 1], float4(0, 0, 0, 0));
        const float4 q = local->m_X.Get()[i].q;
        // A dot product of 1 or -1 between unit quaternions means the same rotation, so its size
        // is compared and not the components.
        const float dot = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << i;
    }
    DestroySkeletonPose(local, allocator);
    DestroySkeletonPose(global, allocator);
    DestroySkeleton(skeleton, allocator);
    DestroyHand(hand, allocator);
}
} // namespace
