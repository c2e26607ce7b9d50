/*
 * Exercises an Avatar from creation through packing, parameter edits, storage and damaged input,
 * inside a SceneTest scene. Fixture constants come from a RuntimeAllocator held by the test
 * object, and SetAsset packs a separate copy of them into the avatar. Contents are compared as
 * serialized bytes. AvatarRoot sends the avatar's own transfer through the stream helpers, while
 * StoredAvatar writes the same fields by hand, so a test can store what an avatar would not write
 * itself: swapped data, repeated keys or indices out of range.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
int g_Messages = 0;
// Counts in a global because the registered handler is a plain function with no test object to
// write to; SetUp resets it, so counts do not carry over between tests.
void CountAvatarMessage(Object*, int, MessageData&) { ++g_Messages; }

// The avatar's object transfer as a root of the fixture helpers.
struct AvatarRoot
{
    Avatar& avatar;
    static const char* GetTypeString() { return "Avatar"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading through this root fills the referenced avatar in place, so the avatar must
        // outlive the root.
        avatar.VirtualRedirectTransfer(transfer);
    }
};

// An avatar's stored form with a table that may repeat a key.
struct StoredAvatar
{
    std::string name;
    UInt32 size = 0;
    // Held by reference because AvatarConstant cannot be copied; the constant it refers to must
    // live until the write is done.
    AvatarConstant& constant;
    // A plain vector is written in the order given, duplicates included, whereas the avatar's
    // table keeps one path per key.
    std::vector<std::pair<UInt32, VelkaStr>> tos;
    static const char* GetTypeString() { return "Avatar"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Order and names both matter: a streamed read takes the fields by position, and the safe
        // read finds them through the type tree. Both must match what Avatar transfers;
        // StoredAvatarsReadBackInEveryForm checks the order byte for byte.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(size, "m_AvatarSize");
        transfer.Transfer(constant, "m_Avatar");
        transfer.Transfer(tos, "m_TOS");
    }
};

// AvatarConstant declares no comparison and reaches its skeletons and arrays through pointers, so
// equal content has to be compared as written out. The cast is needed because Transfer is one
// non-const method that serves reads and writes alike.
SerializeByteArray ConstantBytes(const AvatarConstant& c)
{
    SerializeByteArray out;
    WriteToBytes(const_cast<AvatarConstant&>(c), out);
    return out;
}
} // namespace

class AvatarTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Avatar});
        g_Messages = 0;
    }
    void TearDown() override
    {
        // Fixture memory is released by this explicit call, not by emptying the vector. Avatars
        // are not handled here: a test destroys those it made with DestroySingleObject.
        for (AvatarFixture& f : fixtures)
            DestroyFixtureAvatar(f, allocator);
        SceneTest::TearDown();
    }
    void RegisterMessageHandlers() override
    {
        // The message is counted at a MeshFilter, so a test that wants to see it needs a component
        // of that class among the avatar's users.
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyAvatar, &CountAvatarMessage, 0);
    }
    static Avatar* NewAvatar() { return static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked)); }
    const AvatarConstant& Human(bool hands)
    {
        // Keeping the fixture here leaves its constant alive until TearDown, so the caller may
        // hold the returned reference and must not free it.
        fixtures.push_back(MakeFixtureHumanAvatar(hands, allocator));
        return *fixtures.back().constant;
    }
    const AvatarConstant& Generic()
    {
        fixtures.push_back(MakeFixtureGenericAvatar(2, allocator));
        return *fixtures.back().constant;
    }

    RuntimeAllocator allocator;
    std::vector<AvatarFixture> fixtures;
};

TEST_F(AvatarTest, NewAvatarAnswersTheDefaults)
{
    Avatar* avatar = NewAvatar();
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_FLOAT_EQ(avatar->GetHumanScale(), 1.0f);
    EXPECT_EQ(avatar->GetAvatarSize(), 0u);
    // The list includes -1 and 54, the indices just outside the bone range 0 to 53. Without a
    // constant, valid and invalid bones alike get the neutral answers: index -1, length 0,
    // identity rotation and sign (1, 1, 1).
    for (int bone : {-1, 0, int(human::kLeftUpperLeg), 30, 54})
    {
        EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(bone), -1);
        EXPECT_FLOAT_EQ(avatar->GetAxisLength(bone), 0.0f);
        const Quaternionf pre = avatar->GetPreRotation(bone);
        EXPECT_FLOAT_EQ(pre.w, 1.0f);
        const Vector3f sign = avatar->GetLimitSign(bone);
        EXPECT_EQ(sign, Vector3f(1, 1, 1));
        EXPECT_FALSE(avatar->HasCollider(bone));
    }
    // With no constant to write to, the setters must do nothing; in particular they must not
    // create one, which is why validity is checked again.
    avatar->SetParameter(0, 3.0f);
    avatar->SetMuscleMinMax(18, -45, 45);
    EXPECT_FALSE(avatar->IsValid());
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, SetAssetPacksTheConstantAndTellsTheUsers)
{
    Avatar* avatar = NewAvatar();
    Component* user = Add(*NewGameObject("go"), CLASS_ID(MeshFilter), "user");
    UserList users(user);
    // Entering the component in the avatar's user list is what makes g_Messages move; without it
    // the counts below would stay at 0.
    avatar->GetUserList().AddUser(users);
    TOSVector tos;
    const UInt32 key = AddToTOS(tos, "Hips/Spine");
    EXPECT_EQ(key, ComputeCRC32("Hips/Spine"));
    // Adding a path that is already there gives back the same CRC key and leaves the table at one
    // entry.
    EXPECT_EQ(AddToTOS(tos, "Hips/Spine"), key);
    EXPECT_EQ(tos.size(), 1u);

    const AvatarConstant& human = Human(true);
    avatar->SetAsset(&human, tos);
    EXPECT_EQ(g_Messages, 1);
    ASSERT_TRUE(avatar->IsValid());
    EXPECT_TRUE(avatar->IsHuman());
    EXPECT_TRUE(avatar->HasRootMotion());
    // A different address with equal bytes shows that the avatar holds its own packed copy. Its
    // size exceeds the bare struct because the skeletons, poses and index arrays are packed along
    // with it.
    EXPECT_NE(avatar->GetAsset(), &human);
    EXPECT_EQ(ConstantBytes(*avatar->GetAsset()), ConstantBytes(human));
    EXPECT_GT(avatar->GetAvatarSize(), sizeof(AvatarConstant));
    EXPECT_EQ(avatar->GetTOS().at(key), "Hips/Spine");
    // The human fixture's bone b sits on node b + 1 of the human skeleton.
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(human::kLeftUpperLeg), human::kLeftUpperLeg + 1);
    // 24 and 53 are the first and last hand bones; 54 is one past the end and must answer -1
    // instead of reading beyond the map.
    EXPECT_GE(avatar->GetHumanBoneSkeletonIndex(24), 0);
    EXPECT_GE(avatar->GetHumanBoneSkeletonIndex(53), 0);
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(54), -1);

    // The avatar's own table is kept as it is.
    avatar->SetAsset(avatar->GetAsset(), avatar->GetTOS());
    // The call above passes the avatar's own constant and table back in. If SetAsset emptied the
    // table before reading its argument, the size here would be 0.
    EXPECT_EQ(avatar->GetTOS().size(), 1u);
    EXPECT_EQ(g_Messages, 2);
    avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(g_Messages, 3);

    // A generic constant: valid, not human, and parameters change nothing.
    avatar->SetAsset(&Generic(), TOSVector());
    EXPECT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_TRUE(avatar->GetTOS().empty());
    const SerializeByteArray before = ConstantBytes(*avatar->GetAsset());
    avatar->SetParameter(6, 0.3f);
    EXPECT_EQ(ConstantBytes(*avatar->GetAsset()), before);
    DestroySingleObject(avatar);
    // The total is three SetAsset calls, one AwakeFromLoad and the destruction of the avatar.
    // SetParameter on the generic constant adds nothing.
    EXPECT_EQ(g_Messages, 5);
}

TEST_F(AvatarTest, MissingHandBonesAreUnmapped)
{
    Avatar* avatar = NewAvatar();
    avatar->SetAsset(&Human(false), TOSVector());
    ASSERT_TRUE(avatar->IsHuman());
    for (int bone = 24; bone < 54; ++bone)
        EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(bone), -1) << bone;
    // Body bones keep their mapping when the hands are absent, so the -1 answers above concern
    // just the 30 hand bones.
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(human::kHips), human::kHips + 1);
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, MuscleLimitsAndParametersWriteTheHuman)
{
    Avatar* avatar = NewAvatar();
    avatar->SetAsset(&Human(true), TOSVector());
    const AvatarConstant& c = *avatar->GetAsset();
    const Skeleton& skeleton = *c.m_Human->m_Skeleton;
    // Reaching a bone's limits takes two lookups, bone to skeleton node and node to axes. Either
    // index may be negative, hence an assert before each is used.
    const SInt32 node = avatar->GetHumanBoneSkeletonIndex(human::kLeftUpperLeg);
    ASSERT_GE(node, 0);
    const SInt32 axesIndex = skeleton.m_Node.Get()[node].m_AxesId;
    ASSERT_GE(axesIndex, 0);
    const Axes& axes = skeleton.m_AxesArray.Get()[axesIndex];
    // A copy, because axes refers into the avatar's own constant and changes with the setter call
    // below.
    const Limit before = axes.m_Limit;
    avatar->SetMuscleMinMax(18, -45, 45);
    // Muscle 18 is the z axis of the left upper leg. Limits go in as degrees and are kept in
    // radians: 45 * pi / 180 = 0.7853982. The x and y limits must stay as they were.
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Min.z, -0.7853982f);
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Max.z, 0.7853982f);
    EXPECT_EQ(axes.m_Limit.m_Min.x, before.m_Min.x);
    EXPECT_EQ(axes.m_Limit.m_Max.y, before.m_Max.y);
    EXPECT_FLOAT_EQ(avatar->GetAxisLength(human::kLeftUpperLeg), axes.m_Length);
    // Taken after the valid change, so a difference below can come from nothing but the two
    // out-of-range muscles, -1 and 92.
    const SerializeByteArray bytes = ConstantBytes(c);
    avatar->SetMuscleMinMax(-1, -10, 10);
    avatar->SetMuscleMinMax(92, -10, 10);
    EXPECT_EQ(ConstantBytes(c), bytes);

    avatar->SetParameter(6, 0.25f);
    EXPECT_FLOAT_EQ(c.m_Human->m_FeetSpacing, 0.25f);
    avatar->SetParameter(0, 0.75f);
    EXPECT_FLOAT_EQ(c.m_Human->m_ArmTwist, 0.75f);
    const SerializeByteArray afterParameters = ConstantBytes(c);
    // Parameters 7 and -1 lie on either side of the accepted range and must leave every stored
    // byte alone.
    avatar->SetParameter(7, 9.0f);
    avatar->SetParameter(-1, 9.0f);
    EXPECT_EQ(ConstantBytes(c), afterParameters);

    // With identity pre- and post-rotations an identity pair stays the identity.
    Axes& mutableAxes = const_cast<Axes&>(axes);
    // Written straight into the avatar's constant. A rotation left over from the fixture's axes
    // would otherwise show up in the result.
    mutableAxes.m_PreQ = math::float4(0, 0, 0, 1);
    mutableAxes.m_PostQ = math::float4(0, 0, 0, 1);
    const Quaternionf q = avatar->GetZYPostQ(human::kLeftUpperLeg, Quaternionf(), Quaternionf());
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // A squared length within 1e-10 holds x, y and z each to about 1e-5, whatever their signs.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 0.0f, 1e-10f);
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, StoredAvatarsReadBackInEveryForm)
{
    Avatar* source = NewAvatar();
    TOSVector tos;
    AddToTOS(tos, "Root");
    AddToTOS(tos, "Root/Hips");
    source->SetAsset(&Human(true), tos);
    // The avatar writes only the native order; the stored form of either
    // order comes from the same fields written apart.
    AvatarRoot root{*source};
    SerializeByteArray native;
    WriteToBytes(root, native);
    StoredAvatar stored{"", source->GetAvatarSize(), const_cast<AvatarConstant&>(*source->GetAsset()), {}};
    // Entries are taken in the table's own iteration order; another order would break the byte
    // comparison with the avatar's output.
    for (const auto& entry : source->GetTOS())
        stored.tos.push_back(entry);
    SerializeByteArray same;
    WriteToBytes(stored, same);
    EXPECT_EQ(same, native);
    SerializeByteArray none;
    WriteToBytes(root, none, true);
    EXPECT_TRUE(none.empty());
    for (bool swap : {false, true})
        for (bool safe : {false, true})
        {
            SCOPED_TRACE(std::string(swap ? "swapped" : "native") + (safe ? " safe" : " streamed"));
            Avatar* copy = NewAvatar();
            AvatarRoot target{*copy};
            SerializedFixture f;
            MakeFixture(stored, f, swap);
            // The stored table is a "map" in the avatar's own tree.
            f.tree = TypeTree();
            // The tree comes from AvatarRoot while the data stays as StoredAvatar wrote it. That
            // works because a table and a vector of pairs have the same bytes and differ in their
            // described type.
            GenerateTypeTree(root, f.tree);
            if (safe)
                SafeReadFixture(target, f);
            else
                ReadFromBytes(target, f.data, swap);
            ASSERT_TRUE(copy->IsValid());
            EXPECT_TRUE(copy->IsHuman());
            EXPECT_EQ(ConstantBytes(*copy->GetAsset()), ConstantBytes(*source->GetAsset()));
            EXPECT_EQ(copy->GetTOS(), source->GetTOS());
            EXPECT_EQ(copy->GetAvatarSize(), source->GetAvatarSize());
            DestroySingleObject(copy);
        }
    DestroySingleObject(source);
}

TEST_F(AvatarTest, WritingAnEmptyAvatarLeavesItADefaultConstant)
{
    Avatar* avatar = NewAvatar();
    AvatarRoot root{*avatar};
    SerializeByteArray bytes;
    // The write itself gives the avatar its constant: a new avatar is not valid, yet it is after
    // this call, with no SetAsset in between.
    WriteToBytes(root, bytes);
    EXPECT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    Avatar* copy = NewAvatar();
    AvatarRoot target{*copy};
    ReadFromBytes(target, bytes);
    EXPECT_TRUE(copy->IsValid());
    EXPECT_TRUE(copy->GetTOS().empty());
    EXPECT_EQ(copy->GetAvatarSize(), 0u);
    DestroySingleObject(copy);
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, RepeatedTableKeysKeepTheFirstPath)
{
    AvatarConstant empty;
    // Three entries go in and two come out: key 5 with "first" and key 7 with "other".
    StoredAvatar stored{"a", 0, empty, {{5, "first"}, {5, "second"}, {7, "other"}}};
    SerializeByteArray bytes;
    WriteToBytes(stored, bytes);
    Avatar* avatar = NewAvatar();
    AvatarRoot target{*avatar};
    ReadFromBytes(target, bytes);
    ASSERT_EQ(avatar->GetTOS().size(), 2u);
    EXPECT_EQ(avatar->GetTOS().at(5), "first");
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, StoredIndicesOutsideTheSkeletonAreRefused)
{
    struct Case
    {
        const char* name;
        void (*damage)(AvatarConstant&);
    };
    const Case cases[] = {
        {"human index", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray.Get()[2] = 1000; }},
        {"reverse index", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray.Get()[2] = 1000; }},
        {"root motion bone", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 1000; }},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Built anew for each case, since the damage stays in the constant. It is not kept in
        // fixtures, so the loop frees it itself.
        AvatarFixture f = MakeFixtureHumanAvatar(true, allocator);
        k.damage(*f.constant);
        StoredAvatar stored{"bad", 0, *f.constant, {}};
        SerializeByteArray bytes;
        WriteToBytes(stored, bytes);
        Avatar* avatar = NewAvatar();
        AvatarRoot target{*avatar};
        {
            // The capture spans the read alone, so messages from creating or destroying the avatar
            // cannot change the count of one error.
            LogCapture log;
            ReadFromBytes(target, bytes);
            EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        }
        EXPECT_FALSE(avatar->IsValid());
        // After the refusal the avatar answers like a new one.
        EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(human::kHips), -1);
        DestroySingleObject(avatar);
        DestroyFixtureAvatar(f, allocator);
    }
}

TEST_F(AvatarTest, CheckConsistencyRebuildsAShortHumanIndex)
{
    Avatar* avatar = NewAvatar();
    const AvatarConstant& human = Human(true);
    avatar->SetAsset(&human, TOSVector());
    AvatarConstant& c = const_cast<AvatarConstant&>(*avatar->GetAsset());
    // Copied out first, because the rebuild may overwrite or replace the array it came from.
    const std::vector<SInt32> expected(c.m_HumanSkeletonIndexArray.Get(), c.m_HumanSkeletonIndexArray.Get() + c.m_HumanSkeletonIndexCount);
    c.m_HumanSkeletonIndexCount = 3;
    avatar->CheckConsistency();
    ASSERT_EQ(c.m_HumanSkeletonIndexCount, expected.size());
    EXPECT_EQ(std::vector<SInt32>(c.m_HumanSkeletonIndexArray.Get(), c.m_HumanSkeletonIndexArray.Get() + c.m_HumanSkeletonIndexCount),
              expected);
    DestroySingleObject(avatar);
}

TEST_F(AvatarTest, DamagedStreamsNeverCrash)
{
    Avatar* source = NewAvatar();
    source->SetAsset(&Human(true), TOSVector());
    AvatarRoot root{*source};
    SerializeByteArray bytes;
    WriteToBytes(root, bytes);
    // Cuts fall near the start, a third of the way in and just before the end; for 300 bytes they
    // keep 8, 100 and 296. Destroying each copy afterwards also covers the state a failed read
    // leaves behind.
    for (size_t cut : {size_t(8), bytes.size() / 3, bytes.size() - 4})
    {
        SerializeByteArray part(bytes.begin(), bytes.begin() + cut);
        Avatar* copy = NewAvatar();
        AvatarRoot target{*copy};
        LogCapture log;
        ReadFromBytes(target, part);
        EXPECT_FALSE(log.Messages(LogType_Error).empty()) << cut;
        DestroySingleObject(copy);
    }
    DestroySingleObject(source);
}
