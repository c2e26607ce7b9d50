/*
 * Exercises avatar constants three ways: built directly from skeletons, read from serialized
 * streams of several versions and byte orders, and checked by ValidateAvatarConstant after
 * deliberate damage. Stream tests go through ReadAvatarStream, which picks the reader and reports
 * whether the bytes sufficed; the value is then compared by writing it out again. Constants made
 * with a RuntimeAllocator are destroyed by hand, together with the skeletons they refer to. Those
 * read from a stream keep their data in a ChainedBlobAllocator, which is declared before the value
 * so that it outlives it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Copies the array into a vector so that a mismatch compares as a whole list. A null array gives
// an empty vector whatever count says, so a count without an array shows up as a difference rather
// than a crash.
std::vector<SInt32> Indices(const OffsetPtr<SInt32>& data, UInt32 count)
{
    return data.IsNull() ? std::vector<SInt32>() : std::vector<SInt32>(data.Get(), data.Get() + count);
}

// Reads stream through its tree or with the streamed reader of its byte
// order; false when the read ran past the bytes.
bool ReadAvatarStream(const AvatarBlobStream& stream, const SerializeByteArray& data, AvatarConstant& value, BlobAllocator& allocator,
                      const AllowNameConversions* renames = nullptr)
{
    ByteArrayCacheReader source(data.data(), data.size());
    // Generic because the three readers are unrelated types that share these calls. The allocator
    // has to be set before TransferRoot, since the arrays being read need somewhere to live.
    auto finish = [&](auto& reader, CachedReader& cache) {
        reader.SetUserData(&allocator);
        cache.Open(source, 0, data.size());
        TransferRoot(reader, value);
        // Asked before Close, while the cache still describes this read.
        const bool whole = !cache.IsOutOfBounds();
        cache.Close();
        return whole;
    };
    // SafeBinaryRead takes the byte order as a run-time flag, while the streamed reader has it as
    // a template argument, which is why two streamed branches follow.
    if (stream.withTypeTree)
    {
        SafeBinaryRead reader;
        CachedReader& cache =
            reader.Init(stream.fixture.tree.Root(), 0, data.size(), stream.fixture.swapped ? UInt32(kTransferSwapBytes) : 0u,
                        MemLabelId(MemLabelIdentifier::kMemDefault));
        // Renames reach the tree reader alone; a call for a stream without a type tree ignores
        // them.
        reader.SetAllowNameConversions(renames);
        return finish(reader, cache);
    }
    if (stream.fixture.swapped)
    {
        StreamedBinaryRead<true> reader;
        return finish(reader, reader.Init(0));
    }
    StreamedBinaryRead<false> reader;
    return finish(reader, reader.Init(0));
}

// Cuts the variant suffix: "AvatarV1Generic-native-tree" gives "AvatarV1Generic". Without a dash,
// find answers npos and the whole name is kept.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('-')); }

// Answers a reference into streams, so the vector must outlive its use. An unknown name records a
// failure and yields the first stream, letting the test carry on; the list must therefore not be
// empty.
const AvatarBlobStream& Find(const std::vector<AvatarBlobStream>& streams, const std::string& name)
{
    for (const AvatarBlobStream& s : streams)
        if (s.name == name)
            return s;
    ADD_FAILURE() << name;
    return streams.front();
}
} // namespace

// Every input may be null and the root-motion bone -1: the result is still a valid constant with
// zero counts and null arrays.
TEST(AvatarConstant, EmptyConstantHasNoArrays)
{
    RuntimeAllocator allocator;
    AvatarConstant* c = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    EXPECT_TRUE(c->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(c->m_Human.IsNull());
    EXPECT_FALSE(c->IsHuman());
    // Adding the three counts checks them in one line.
    EXPECT_EQ(c->m_HumanSkeletonIndexCount + c->m_HumanSkeletonReverseIndexCount + c->m_RootMotionSkeletonIndexCount, 0u);
    EXPECT_TRUE(c->m_HumanSkeletonIndexArray.IsNull());
    EXPECT_TRUE(c->m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_EQ(c->m_RootMotionBoneIndex, -1);
    // The constant holds SIMD-style math types, so its address must be a multiple of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    std::string error;
    EXPECT_TRUE(ValidateAvatarConstant(*c, error)) << error;
    DestroyAvatarConstant(c, allocator);
    // Destroying null must be accepted.
    DestroyAvatarConstant(nullptr, allocator);
}

// The forward map holds an avatar node for each human node, the reverse map a human node for each
// avatar node, with -1 for none. Human nodes 1 and 2 both find avatar node 1, giving {0, 1, 1}. In
// the reverse map node 2 overwrites node 1 at that place, giving {0, 2, -1, -1}.
TEST(AvatarConstant, HumanIndexMapsFollowTheIDsAndTheLaterHumanNodeWins)
{
    RuntimeAllocator allocator;
    Skeleton* avatar = MakeFixtureSkeleton(4, allocator);
    Skeleton* humanSkeleton = MakeFixtureSkeleton(3, allocator);
    // Human nodes 1 and 2 both carry the ID of avatar node 1; avatar nodes 2
    // and 3 are mapped by no human node.
    humanSkeleton->m_ID.Get()[2] = 101;
    // Lives on the stack and borrows humanSkeleton. The constant borrows in turn, so the skeletons
    // are destroyed separately at the end, after the constant.
    Human human;
    human.m_Skeleton.Set(humanSkeleton);
    // The avatar skeleton is passed twice, yet it is one object and is destroyed once below.
    AvatarConstant* c = CreateAvatarConstant(avatar, nullptr, nullptr, &human, avatar, 2, math::xform(), allocator);
    EXPECT_TRUE(c->IsHuman());
    EXPECT_EQ(Indices(c->m_HumanSkeletonIndexArray, c->m_HumanSkeletonIndexCount), (std::vector<SInt32>{0, 1, 1}));
    EXPECT_EQ(Indices(c->m_HumanSkeletonReverseIndexArray, c->m_HumanSkeletonReverseIndexCount), (std::vector<SInt32>{0, 2, -1, -1}));
    // A human constant makes no root-motion index even with a bone set.
    EXPECT_EQ(c->m_RootMotionSkeletonIndexCount, 0u);
    EXPECT_TRUE(c->m_RootMotionSkeletonIndexArray.IsNull());
    DestroyAvatarConstant(c, allocator);
    DestroySkeleton(humanSkeleton, allocator);
    DestroySkeleton(avatar, allocator);
}

// The generic fixture uses one skeleton for both roles, so its root-motion index is the identity
// over 7 nodes. In the human fixture the human skeleton starts one node below the avatar root.
TEST(AvatarConstant, FixtureAvatarsMapTheirSkeletons)
{
    RuntimeAllocator allocator;
    AvatarFixture rooted = MakeFixtureGenericAvatar(2, allocator);
    EXPECT_EQ(Indices(rooted.constant->m_RootMotionSkeletonIndexArray, rooted.constant->m_RootMotionSkeletonIndexCount),
              (std::vector<SInt32>{0, 1, 2, 3, 4, 5, 6}));
    AvatarFixture human = MakeFixtureHumanAvatar(true, allocator);
    const AvatarConstant& c = *human.constant;
    ASSERT_EQ(c.m_HumanSkeletonIndexCount, kHumanoidFixtureNodeCount);
    // The avatar skeleton has two nodes more than the human one: the root before it and one after
    // it. Both have no human counterpart and must hold -1.
    ASSERT_EQ(c.m_HumanSkeletonReverseIndexCount, kHumanoidFixtureNodeCount + 2);
    for (UInt32 i = 0; i < kHumanoidFixtureNodeCount; ++i)
    {
        // Human node i is avatar node i + 1, so the two maps undo each other: human 0 maps to
        // avatar 1, and avatar 1 back to human 0.
        EXPECT_EQ(c.m_HumanSkeletonIndexArray.Get()[i], SInt32(i + 1));
        EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray.Get()[i + 1], SInt32(i));
    }
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray.Get()[0], -1);
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray.Get()[kHumanoidFixtureNodeCount + 1], -1);
    std::string error;
    EXPECT_TRUE(ValidateAvatarConstant(c, error)) << error;
    DestroyFixtureAvatar(human, allocator);
    DestroyFixtureAvatar(rooted, allocator);
}

TEST(AvatarConstant, CurrentStreamsReadBackAsTheirNativeBytes)
{
    const std::vector<AvatarBlobStream> streams = MakeAvatarBlobStreams();
    // Reference bytes by base name, taken from the native streams without a type tree. The other
    // variants of the same avatar must produce exactly these when written out again.
    std::map<std::string, SerializeByteArray> native;
    for (const AvatarBlobStream& s : streams)
        if (!s.fixture.swapped && !s.withTypeTree)
            native[BaseName(s.name)] = s.fixture.data;
    // Pins the number of references; were some missing, the loop below would skip their streams
    // silently.
    ASSERT_EQ(native.size(), 5u);
    for (const AvatarBlobStream& s : streams)
    {
        // Streams of another version, or without a native counterpart, have nothing to be compared
        // with here.
        if (s.version != 3 || native.count(BaseName(s.name)) == 0)
            continue;
        SCOPED_TRACE(s.name);
        ChainedBlobAllocator store;
        AvatarConstant value;
        EXPECT_TRUE(ReadAvatarStream(s, s.fixture.data, value, store));
        SerializeByteArray out;
        WriteToBytes(value, out);
        // A swapped stream must also come out as native bytes, so a field whose bytes were not
        // swapped on reading shows up here.
        EXPECT_EQ(out, native[BaseName(s.name)]);
        EXPECT_EQ(value.IsHuman(), s.human);
        std::string error;
        EXPECT_TRUE(ValidateAvatarConstant(value, error)) << error;

        // The packed form is one self-contained block that reads the same.
        SerializeByteArray packed;
        BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
        blob.SetReduceCopy(false);
        blob.TransferRoot(value);
        // A byte vector promises no particular alignment, so the block is made of max_align_t
        // elements. The extra one covers the remainder of the division: with 16-byte elements, 100
        // bytes take 6 + 1 elements, or 112 bytes.
        std::vector<std::max_align_t> block(packed.size() / sizeof(std::max_align_t) + 1);
        // The blob is used at another address than the one it was packed at, so its inner links
        // must not depend on where it lies.
        memcpy(block.data(), packed.data(), packed.size());
        SerializeByteArray repacked;
        // The block is used directly as a constant, with no reading step in between.
        WriteToBytes(*reinterpret_cast<AvatarConstant*>(block.data()), repacked);
        EXPECT_EQ(repacked, native[BaseName(s.name)]);
    }
}

// Reads older layouts in both byte orders. The streams used here carry a type tree, as their
// suffix says, and the tree is what tells the reader which fields an old stream has.
TEST(AvatarConstant, OldStreamsAreConverted)
{
    const std::vector<AvatarBlobStream> streams = MakeAvatarBlobStreams();
    for (bool swapped : {false, true})
    {
        const std::string suffix = swapped ? "-swapped-tree" : "-native-tree";
        SCOPED_TRACE(suffix);
        {
            // Version 1 with a root-motion bone: the avatar skeleton serves as the root-motion one.
            ChainedBlobAllocator store;
            AvatarConstant c;
            EXPECT_TRUE(ReadAvatarStream(Find(streams, "AvatarV1RootMotion" + suffix),
                                         Find(streams, "AvatarV1RootMotion" + suffix).fixture.data, c, store));
            ASSERT_FALSE(c.m_RootMotionSkeleton.IsNull());
            EXPECT_EQ(c.m_RootMotionBoneIndex, 2);
            // The skeletons are compared by their written form, which covers their arrays as well
            // and does not depend on where each one is stored.
            SerializeByteArray a, b;
            WriteToBytes(*c.m_RootMotionSkeleton, a);
            WriteToBytes(*c.m_AvatarSkeleton, b);
            EXPECT_EQ(a, b);
            ASSERT_FALSE(c.m_RootMotionSkeletonPose.IsNull());
            SerializeByteArray pa, pb;
            WriteToBytes(*c.m_RootMotionSkeletonPose, pa);
            WriteToBytes(*c.m_AvatarSkeletonPose, pb);
            EXPECT_EQ(pa, pb);
            EXPECT_EQ(Indices(c.m_RootMotionSkeletonIndexArray, c.m_RootMotionSkeletonIndexCount),
                      (std::vector<SInt32>{0, 1, 2, 3, 4, 5, 6}));
        }
        {
            ChainedBlobAllocator store;
            AvatarConstant c;
            EXPECT_TRUE(ReadAvatarStream(Find(streams, "AvatarV1Generic" + suffix), Find(streams, "AvatarV1Generic" + suffix).fixture.data,
                                         c, store));
            // With no root-motion bone in the old stream the conversion must not invent a
            // root-motion skeleton.
            EXPECT_TRUE(c.m_RootMotionSkeleton.IsNull());
            EXPECT_EQ(c.m_RootMotionSkeletonIndexCount, 0u);
        }
        {
            // Version 2 with a human: the reverse index is rebuilt as the current form stores it.
            ChainedBlobAllocator store;
            // Both constants share one store, which keeps their arrays alive until the comparison
            // is done.
            AvatarConstant old, current;
            EXPECT_TRUE(ReadAvatarStream(Find(streams, "AvatarV2Human" + suffix), Find(streams, "AvatarV2Human" + suffix).fixture.data, old,
                                         store));
            EXPECT_TRUE(ReadAvatarStream(Find(streams, "AvatarHumanHands" + suffix),
                                         Find(streams, "AvatarHumanHands" + suffix).fixture.data, current, store));
            EXPECT_EQ(old.m_HumanSkeletonReverseIndexCount, kHumanoidFixtureNodeCount + 2);
            EXPECT_EQ(Indices(old.m_HumanSkeletonReverseIndexArray, old.m_HumanSkeletonReverseIndexCount),
                      Indices(current.m_HumanSkeletonReverseIndexArray, current.m_HumanSkeletonReverseIndexCount));
        }
        {
            // The reader is handed a pointer to this table, so it has to stay alive during the
            // read.
            AllowNameConversions table;
            RegisterAvatarConstantRenames(table);
            ChainedBlobAllocator store;
            AvatarConstant c;
            const AvatarBlobStream& s = Find(streams, "AvatarOldNames" + suffix);
            EXPECT_TRUE(ReadAvatarStream(s, s.fixture.data, c, store, &table));
            ASSERT_FALSE(c.m_AvatarSkeleton.IsNull());
            EXPECT_EQ(c.m_AvatarSkeleton->m_Count, 7u);
            ASSERT_FALSE(c.m_AvatarSkeletonPose.IsNull());
            EXPECT_EQ(c.m_AvatarSkeletonPose->m_Count, 7u);
            // Without the registration the old fields are skipped.
            ChainedBlobAllocator store2;
            AvatarConstant plain;
            // The answer is ignored, because what matters is that no skeleton arrives. A null
            // pointer and a skeleton without nodes both count as that.
            ReadAvatarStream(s, s.fixture.data, plain, store2);
            EXPECT_TRUE(plain.m_AvatarSkeleton.IsNull() || plain.m_AvatarSkeleton->m_Count == 0);
        }
    }
}

// Each case breaks one value in a fresh, valid human avatar, and validation must refuse it with a
// message.
TEST(AvatarConstant, StoredIndicesOutsideTheirSkeletonAreRefused)
{
    RuntimeAllocator allocator;
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*damage)(AvatarConstant&);
    };
    // The values sit just outside the allowed range. The avatar has kHumanoidFixtureNodeCount + 2
    // nodes, so that number is the first bad avatar index; the human has
    // kHumanoidFixtureNodeCount, so that is the first bad reverse entry. -1 is legal and means no
    // node, which makes -2 the first bad negative. The reverse map must have as many entries as
    // the avatar has nodes.
    const Case cases[] = {
        {"human index", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray.Get()[3] = SInt32(kHumanoidFixtureNodeCount + 2); }},
        {"negative human index", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray.Get()[0] = -2; }},
        {"reverse index", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray.Get()[5] = SInt32(kHumanoidFixtureNodeCount); }},
        {"reverse count", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexCount -= 1; }},
        {"root motion bone", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = SInt32(kHumanoidFixtureNodeCount + 2); }},
    };
    for (const Case& k : cases)
    {
        AvatarFixture f = MakeFixtureHumanAvatar(false, allocator);
        k.damage(*f.constant);
        std::string error;
        EXPECT_FALSE(ValidateAvatarConstant(*f.constant, error)) << k.name;
        EXPECT_FALSE(error.empty()) << k.name;
        DestroyFixtureAvatar(f, allocator);
    }
    AvatarFixture rooted = MakeFixtureGenericAvatar(2, allocator);
    // The skeleton has 7 nodes, so 6 is the last index allowed and 7 the first refused.
    rooted.constant->m_RootMotionSkeletonIndexArray.Get()[6] = 7;
    std::string error;
    EXPECT_FALSE(ValidateAvatarConstant(*rooted.constant, error));
    DestroyFixtureAvatar(rooted, allocator);
}

// A stream that ends early must be reported through the out-of-bounds flag of the cache, both when
// just the tail is gone and when half of it is.
TEST(AvatarConstant, ShortStreamsFailWithoutOverrun)
{
    for (const AvatarBlobStream& s : MakeAvatarBlobStreams())
    {
        if (s.name.find("Empty") != std::string::npos)
            continue;
        SCOPED_TRACE(s.name);
        // For a stream of 200 bytes these cuts keep 196 and 100 bytes.
        for (size_t cut : {size_t(4), s.fixture.data.size() / 2})
        {
            SerializeByteArray data(s.fixture.data.begin(), s.fixture.data.end() - cut);
            LogCapture log;
            ChainedBlobAllocator store;
            AvatarConstant c;
            EXPECT_FALSE(ReadAvatarStream(s, data, c, store));
        }
    }
}

// Both the skeleton pose and the default pose must hold exactly as many transforms as the skeleton
// has nodes; more is refused as well as fewer.
TEST(AvatarConstant, PosesThatDoNotCoverTheSkeletonAreRefused)
{
    RuntimeAllocator allocator;
    struct Case
    {
        const char* name;
        void (*damage)(AvatarConstant&);
        const char* error;
    };
    // A missing pose and a pose without a transform array are both reported as holding 0
    // transforms, whatever count is stored.
    const Case cases[] = {
        {"skeleton pose short", [](AvatarConstant& c) { c.m_AvatarSkeletonPose->m_Count = 3; },
         "the skeleton pose holds 3 transforms for 7 skeleton nodes"},
        {"skeleton pose missing", [](AvatarConstant& c) { c.m_AvatarSkeletonPose.Set(nullptr); },
         "the skeleton pose holds 0 transforms for 7 skeleton nodes"},
        {"skeleton pose without transforms", [](AvatarConstant& c) { c.m_AvatarSkeletonPose->m_X.Set(nullptr); },
         "the skeleton pose holds 0 transforms for 7 skeleton nodes"},
        {"default pose empty", [](AvatarConstant& c) { c.m_DefaultPose->m_Count = 0; },
         "the default pose holds 0 transforms for 7 skeleton nodes"},
        {"default pose long", [](AvatarConstant& c) { c.m_DefaultPose->m_Count = 8; },
         "the default pose holds 8 transforms for 7 skeleton nodes"},
        {"default pose missing", [](AvatarConstant& c) { c.m_DefaultPose.Set(nullptr); },
         "the default pose holds 0 transforms for 7 skeleton nodes"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        AvatarFixture f = MakeFixtureGenericAvatar(-1, allocator);
        // A default pose of its own, so that each pose is damaged alone.
        SkeletonPose* defaults = MakeFixturePose(*f.skeleton, allocator);
        f.constant->m_DefaultPose.Set(defaults);
        std::string error;
        // Checked before the damage, so that the refusal below can come from nothing else.
        EXPECT_TRUE(ValidateAvatarConstant(*f.constant, error)) << error;
        k.damage(*f.constant);
        EXPECT_FALSE(ValidateAvatarConstant(*f.constant, error));
        EXPECT_EQ(error, k.error);
        // Two cases change this count, so it is put back before the pose is destroyed.
        defaults->m_Count = 7;
        // Freed through the local pointer, which still works in the case that set m_DefaultPose to
        // null.
        DestroySkeletonPose(defaults, allocator);
        DestroyFixtureAvatar(f, allocator);
    }
    // Without a skeleton no pose is needed.
    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    std::string error;
    EXPECT_TRUE(ValidateAvatarConstant(*empty, error)) << error;
    DestroyAvatarConstant(empty, allocator);
}

TEST(AvatarConstant, CutAndResizedStreamsLeavePosesThatAreRefused)
{
    const std::vector<AvatarBlobStream> streams = MakeDamagedAvatarBlobStreams();
    // Pins the number of streams, so that an empty list cannot pass the loop unnoticed.
    ASSERT_EQ(streams.size(), 24u);
    for (const AvatarBlobStream& s : streams)
    {
        SCOPED_TRACE(s.name);
        LogCapture log;
        ChainedBlobAllocator store;
        AvatarConstant c;
        // Whole or not, what was read is what a loaded avatar holds.
        ReadAvatarStream(s, s.fixture.data, c, store);
        // The damage must leave the skeleton whole; otherwise the refusal below could have another
        // cause than the pose.
        ASSERT_FALSE(c.m_AvatarSkeleton.IsNull());
        EXPECT_EQ(c.m_AvatarSkeleton->m_Count, 7u);
        std::string error;
        EXPECT_FALSE(ValidateAvatarConstant(c, error));
        // This part of the message is common to the skeleton pose and the default pose, so either
        // refusal is accepted.
        EXPECT_NE(error.find(" pose holds "), std::string::npos) << error;
    }
}
