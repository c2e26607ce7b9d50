/*
 * Checks the skeleton and pose blobs: creation, copying, streaming, validation, and conversion
 * between local and global transforms. Nodes are stored parents first and a parent of -1 marks a
 * root, so one forward pass can build a global pose. Blobs from the Create functions belong to a
 * RuntimeAllocator and are handed back through the Destroy functions, while blobs that are read or
 * packed keep their arrays in a ChainedBlobAllocator. Helpers supply a fixed three-node chain, and
 * larger random trees whose round trips are compared within a tolerance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
using math::float4;
using math::xform;

// Appends the four bytes in the machine's own order, so a stream built this way has to be read
// without swapping.
void AppendWord(SerializeByteArray& out, UInt32 value)
{
    const auto* bytes = reinterpret_cast<const UInt8*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

void ExpectNear4(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

void ExpectXFormNear(const xform& a, const xform& b, float tolerance)
{
    ExpectNear4(a.t, b.t, tolerance);
    // q and -q are the same rotation.
    const float dot = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w;
    // If the dot product is negative the two quaternions lie in opposite hemispheres, and a is
    // negated before its components are compared.
    ExpectNear4(dot < 0 ? -a.q : a.q, b.q, tolerance);
    ExpectNear4(a.s, b.s, tolerance);
}

// Three nodes (root, child, grandchild), two with axes, distinct values throughout.
Skeleton* MakeChain(RuntimeAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(3, 2, allocator);
    for (UInt32 i = 0; i < 3; ++i)
    {
        // Gives parents -1, 0 and 1. The cast comes before the subtraction so that the root's -1
        // is computed in signed arithmetic.
        skeleton->m_Node.Get()[i].m_ParentId = SInt32(i) - 1;
        skeleton->m_ID.Get()[i] = 100 + i;
    }
    skeleton->m_Node.Get()[1].m_AxesId = 0;
    skeleton->m_Node.Get()[2].m_AxesId = 1;
    // Only the second Axes is filled in; the first keeps its defaults, so a comparison covers both
    // kinds. The caller owns the skeleton and must destroy it with the same allocator.
    Axes& axes = skeleton->m_AxesArray.Get()[1];
    axes.m_PreQ = float4(0.5f, 0.5f, 0.5f, 0.5f);
    axes.m_Sgn = float4(-1, 1, -1, 1);
    axes.m_Limit.m_Min = float4(-0.5f, -0.25f, -1, 0);
    axes.m_Limit.m_Max = float4(0.5f, 0.25f, 1, 0);
    axes.m_Length = 0.75f;
    axes.m_Type = 1;
    return skeleton;
}

void ExpectSkeletonsEqual(const Skeleton& a, const Skeleton& b)
{
    // Different counts end the helper here, before the loops could index past the shorter array.
    // The calling test still carries on.
    ASSERT_EQ(a.m_Count, b.m_Count);
    ASSERT_EQ(a.m_AxesCount, b.m_AxesCount);
    for (UInt32 i = 0; i < a.m_Count; ++i)
    {
        EXPECT_EQ(a.m_Node.Get()[i].m_ParentId, b.m_Node.Get()[i].m_ParentId) << i;
        EXPECT_EQ(a.m_Node.Get()[i].m_AxesId, b.m_Node.Get()[i].m_AxesId) << i;
        EXPECT_EQ(a.m_ID.Get()[i], b.m_ID.Get()[i]) << i;
    }
    for (UInt32 i = 0; i < a.m_AxesCount; ++i)
    {
        const Axes& x = a.m_AxesArray.Get()[i];
        const Axes& y = b.m_AxesArray.Get()[i];
        // A tolerance of 0 asks for exact equality, since copying and streaming do no arithmetic
        // on the values.
        ExpectNear4(x.m_PreQ, y.m_PreQ, 0);
        ExpectNear4(x.m_PostQ, y.m_PostQ, 0);
        ExpectNear4(x.m_Sgn, y.m_Sgn, 0);
        ExpectNear4(x.m_Limit.m_Min, y.m_Limit.m_Min, 0);
        ExpectNear4(x.m_Limit.m_Max, y.m_Limit.m_Max, 0);
        EXPECT_EQ(x.m_Length, y.m_Length);
        EXPECT_EQ(x.m_Type, y.m_Type);
    }
}

// A random skeleton stored parents first, with a random local pose.
struct RandomSkeleton
{
    RuntimeAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    explicit RandomSkeleton(UInt32 count, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Scales stay well away from zero, because going from global back to local has to divide
        // by the parent's scale.
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        skeleton = CreateSkeleton(count, 0, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (UInt32 i = 0; i < count; ++i)
        {
            // The remainder picks a parent with a smaller index, which keeps parents first. Node 0
            // is handled apart, as it has no earlier node and the remainder by 0 is undefined.
            skeleton->m_Node.Get()[i].m_ParentId = i == 0 ? -1 : SInt32(random() % i);
            skeleton->m_ID.Get()[i] = 1000 + i;
            xform& x = local->m_X.Get()[i];
            x.t = float4(unit(random), unit(random), unit(random), 0);
            x.q = math::QuatNormalize(float4(unit(random), unit(random), unit(random), unit(random)));
            x.s = float4(scale(random), scale(random), scale(random), 1);
        }
    }
    ~RandomSkeleton()
    {
        // The poses and the skeleton came from this object's allocator, so they are released here,
        // before that member goes away.
        DestroySkeletonPose(local, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeleton(skeleton, allocator);
    }
};
} // namespace

TEST(Skeleton, CreateFillsDefaults)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(2, 1, allocator);
    EXPECT_EQ(skeleton->m_Count, 2u);
    // New nodes are unconnected roots without axes until the caller links them.
    EXPECT_EQ(skeleton->m_Node.Get()[1].m_ParentId, -1);
    EXPECT_EQ(skeleton->m_Node.Get()[1].m_AxesId, -1);
    EXPECT_EQ(skeleton->m_ID.Get()[1], 0u);
    const Axes& axes = skeleton->m_AxesArray.Get()[0];
    // Axes must start on a 16-byte boundary; the streaming test asks the same of arrays read into
    // a store.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&axes) % 16, 0u);
    ExpectNear4(axes.m_PreQ, float4(0, 0, 0, 1), 0);
    ExpectNear4(axes.m_PostQ, float4(0, 0, 0, 1), 0);
    ExpectNear4(axes.m_Sgn, float4(1, 1, 1, 1), 0);
    // The default minimum is +1 and the maximum -1, the opposite of the expected signs. Limits
    // like these let angles through unscaled, so fresh axes don't restrict a rotation.
    ExpectNear4(axes.m_Limit.m_Min, float4(1, 1, 1, 1), 0);
    ExpectNear4(axes.m_Limit.m_Max, float4(-1, -1, -1, -1), 0);
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);

    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    ASSERT_EQ(pose->m_Count, 2u);
    ExpectXFormNear(pose->m_X.Get()[1], xform(), 0);

    Skeleton* empty = CreateSkeleton(0, 0, allocator);
    // A count of zero leaves the array pointers null rather than pointing at an empty block.
    EXPECT_TRUE(empty->m_Node.IsNull());
    EXPECT_TRUE(empty->m_AxesArray.IsNull());
    SkeletonPose* emptyPose = CreateSkeletonPose(*empty, allocator);
    EXPECT_TRUE(emptyPose->m_X.IsNull());

    // CopySkeleton fills an existing skeleton, so the target is created with the same counts as
    // the chain: three nodes and two axes.
    Skeleton* copy = CreateSkeleton(3, 2, allocator);
    Skeleton* chain = MakeChain(allocator);
    CopySkeleton(*chain, *copy);
    ExpectSkeletonsEqual(*copy, *chain);

    DestroySkeletonPose(pose, allocator);
    DestroySkeletonPose(emptyPose, allocator);
    // Null must be accepted here, and by DestroySkeleton below, so callers can clean up without
    // testing first.
    DestroySkeletonPose(nullptr, allocator);
    DestroySkeleton(skeleton, allocator);
    DestroySkeleton(empty, allocator);
    DestroySkeleton(copy, allocator);
    DestroySkeleton(chain, allocator);
    DestroySkeleton(nullptr, allocator);
}

TEST(Skeleton, EmptyBlobsStreamAsZeroCounts)
{
    Skeleton skeleton;
    SerializeByteArray bytes;
    WriteToBytes(skeleton, bytes);
    // Twelve zero bytes are three 4-byte counts: nodes, IDs and axes. The empty arrays add
    // nothing.
    EXPECT_EQ(bytes, SerializeByteArray(12, 0));
    SkeletonPose pose;
    SerializeByteArray poseBytes;
    WriteToBytes(pose, poseBytes);
    // A pose has a single array and therefore a single count.
    EXPECT_EQ(poseBytes, SerializeByteArray(4, 0));
}

TEST(Skeleton, StreamsRoundTripInBothByteOrdersAndPackWithBlobWrite)
{
    RuntimeAllocator allocator;
    Skeleton* source = MakeChain(allocator);
    SkeletonPose* pose = CreateSkeletonPose(*source, allocator);
    // Node 2 gets values unlike the defaults, so a pose that was never actually read can't pass
    // the later comparisons.
    pose->m_X.Get()[2].t = float4(1, 2, 3, 0);
    pose->m_X.Get()[2].s = float4(2, 2, 2, 1);

    SerializeByteArray plain;
    WriteToBytes(*source, plain);
    // Node count and nodes, node count and IDs, axes count and axes.
    EXPECT_EQ(plain.size(), size_t(4 + 3 * 8 + 4 + 3 * 4 + 4 + 2 * (5 * 16 + 8)));

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        SerializedFixture fixture;
        MakeFixture(*source, fixture, swap);
        // The arrays of the blobs read below live in this store, so it is declared before them and
        // outlives them. They are not passed to the Destroy functions.
        ChainedBlobAllocator store;
        Skeleton streamed;
        if (swap)
            ReadFromBytes(streamed, fixture.data, true, 0, 0, size_t(-1), &store);
        else
            ReadFromBytes(streamed, fixture.data, false, 0, 0, size_t(-1), &store);
        ExpectSkeletonsEqual(streamed, *source);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(streamed.m_AxesArray.Get()) % 16, 0u);
        Skeleton tolerant;
        // The same data goes through the second way of reading and must give an equal skeleton in
        // both byte orders.
        SafeReadFixture(tolerant, fixture, nullptr, &store);
        ExpectSkeletonsEqual(tolerant, *source);

        SerializedFixture poseFixture;
        MakeFixture(*pose, poseFixture, swap);
        SkeletonPose readPose;
        SafeReadFixture(readPose, poseFixture, nullptr, &store);
        ASSERT_EQ(readPose.m_Count, 3u);
        ExpectXFormNear(readPose.m_X.Get()[2], pose->m_X.Get()[2], 0);
    }

    ChainedBlobAllocator packedStore;
    Skeleton* packed = CopyBlob(*source, packedStore);
    SkeletonPose* packedPose = CopyBlob(*pose, packedStore);
    // The original is destroyed and an equal one built for the comparison. A packed copy that
    // still pointed into the old arrays would now be reading freed memory.
    DestroySkeleton(source, allocator);
    source = MakeChain(allocator);
    ExpectSkeletonsEqual(*packed, *source);
    ASSERT_EQ(packedPose->m_Count, 3u);
    ExpectNear4(packedPose->m_X.Get()[2].t, float4(1, 2, 3, 0), 0);
    DestroySkeletonPose(pose, allocator);
    DestroySkeleton(source, allocator);
}

TEST(Skeleton, TypeTreeNamesTheArraysWithoutTheirCounts)
{
    Skeleton skeleton;
    TypeTree tree;
    GenerateTypeTree(skeleton, tree);
    std::vector<std::string> names;
    // Walks the direct children of the root. The counts are written to the stream as part of the
    // arrays, so m_Count and m_AxesCount must not turn up as fields of their own.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        EXPECT_STREQ(child.Type(), "vector") << child.Name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_Node", "m_ID", "m_AxesArray"}));
    // Two steps of Next reach the third field, m_AxesArray. Its child is the array node, whose
    // first child is the size and whose second is the element type.
    TypeTreeIterator axes = tree.Root().Children().Next().Next().Children().Children().Next();
    EXPECT_STREQ(axes.Type(), "Axes");
    std::vector<std::string> axesFields;
    for (TypeTreeIterator child = axes.Children(); !child.IsNull(); child = child.Next())
        axesFields.push_back(child.Name());
    EXPECT_EQ(axesFields, (std::vector<std::string>{"m_PreQ", "m_PostQ", "m_Sgn", "m_Limit", "m_Length", "m_Type"}));
}

TEST(Skeleton, DifferingIdentifierCountKeepsTheSmallerCount)
{
    for (UInt32 idCount : {1u, 5u})
    {
        SCOPED_TRACE(idCount);
        SerializeByteArray bytes;
        // The stream is built by hand in the order the reader expects: node count, nodes, ID
        // count, IDs, axes count.
        AppendWord(bytes, 2);
        for (int i = 0; i < 2; ++i)
        {
            // Parents are -1 and 0, and the next word, -1, means no axes.
            AppendWord(bytes, UInt32(i - 1));
            AppendWord(bytes, UInt32(-1));
        }
        AppendWord(bytes, idCount);
        for (UInt32 i = 0; i < idCount; ++i)
            AppendWord(bytes, 7 + i);
        // This zero is found only if the reader has consumed every ID. With five IDs, a reader
        // that stopped after two would take the third, 9, for the axes count.
        AppendWord(bytes, 0);
        ChainedBlobAllocator store;
        Skeleton skeleton;
        ReadFromBytes(skeleton, bytes, false, 0, 0, size_t(-1), &store);
        // Two nodes with one ID give a count of 1; two nodes with five IDs give 2. Neither array
        // is then indexed past what was stored.
        EXPECT_EQ(skeleton.m_Count, std::min(2u, idCount));
        EXPECT_EQ(skeleton.m_ID.Get()[0], 7u);
        EXPECT_EQ(skeleton.m_AxesCount, 0u);
    }
}

TEST(Skeleton, ValidationRefusesNodesOutOfOrderOrAxesOutOfRange)
{
    RuntimeAllocator allocator;
    struct Case
    {
        SInt32 node;
        SInt32 parent;
        SInt32 axes;
        bool valid;
    };
    // A parent must be -1 or a smaller index than the node, and an axes index must be -1 or below
    // the axes count of 2. The refused rows are a node as its own parent, a parent stored later, a
    // root that is its own parent, a parent of -2, an axes index equal to the count, and one of
    // -3.
    const Case cases[] = {
        {2, 1, 1, true},   {2, 0, -1, true},  {2, 2, 1, false}, {1, 2, 0, false},
        {0, 0, -1, false}, {2, -2, 1, false}, {2, 1, 2, false}, {1, 0, -3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.node << " " << c.parent << " " << c.axes);
        Skeleton* skeleton = MakeChain(allocator);
        skeleton->m_Node.Get()[c.node].m_ParentId = c.parent;
        skeleton->m_Node.Get()[c.node].m_AxesId = c.axes;
        std::string error;
        EXPECT_EQ(ValidateSkeleton(*skeleton, error), c.valid);
        // The message is filled exactly when validation fails.
        EXPECT_EQ(error.empty(), c.valid) << error;
        DestroySkeleton(skeleton, allocator);
    }

    for (int component = 0; component < 6; ++component)
    {
        SCOPED_TRACE(component);
        Skeleton* skeleton = MakeChain(allocator);
        Limit& limit = skeleton->m_AxesArray.Get()[1].m_Limit;
        // The x, y and z of both limits are tried one at a time, so a check that skipped one of
        // them would be noticed.
        float* fields[] = {&limit.m_Min.x, &limit.m_Min.y, &limit.m_Min.z, &limit.m_Max.x, &limit.m_Max.y, &limit.m_Max.z};
        *fields[component] = std::numeric_limits<float>::quiet_NaN();
        std::string error;
        EXPECT_FALSE(ValidateSkeleton(*skeleton, error));
        // The message has to name the index of the broken entry, here the second one.
        EXPECT_NE(error.find("axes 1"), std::string::npos) << error;
        DestroySkeleton(skeleton, allocator);
    }
}

TEST(SkeletonPose, GlobalIsParentTimesLocal)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(2, 0, allocator);
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    global->m_X.Get()[0].s = float4(2, 2, 2, 1);
    global->m_X.Get()[1].t = float4(2, 0, 0, 0);
    SkeletonPoseComputeLocal(*skeleton, *global, *local);
    // The child sits 2 from a root whose scale is 2, so its local offset is 2 / 2 = 1.
    ExpectNear4(local->m_X.Get()[1].t, float4(1, 0, 0, 0), 1e-6f);

    // 90 degrees about z at the root turns the child's x offset onto y.
    local->m_X.Get()[0].q = float4(0, 0, 0.70710678f, 0.70710678f);
    // The root's local scale is still 2 from the conversion above. The child's offset (1, 0, 0) is
    // scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (0, 2, 5).
    local->m_X.Get()[0].t = float4(0, 0, 5, 0);
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    ExpectNear4(global->m_X.Get()[1].t, float4(0, 2, 5, 0), 1e-5f);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    DestroySkeleton(skeleton, allocator);

    // A later node without parent is a root of its own: global = local.
    Skeleton* forest = CreateSkeleton(3, 0, allocator);
    // Node 2 keeps its default parent of -1, so it is a second root stored after a child.
    forest->m_Node.Get()[1].m_ParentId = 0;
    SkeletonPose* forestLocal = CreateSkeletonPose(*forest, allocator);
    SkeletonPose* forestGlobal = CreateSkeletonPose(*forest, allocator);
    for (UInt32 i = 0; i < 3; ++i)
        forestLocal->m_X.Get()[i].t = float4(1, float(i), 0, 0);
    forestLocal->m_X.Get()[0].s = float4(2, 2, 2, 1);
    SkeletonPoseComputeGlobal(*forest, *forestLocal, *forestGlobal);
    // The root's offset (1, 0, 0) plus twice the child's (1, 1, 0) gives (3, 2, 0). Node 2 must
    // stay untouched by the root's scale.
    ExpectNear4(forestGlobal->m_X.Get()[1].t, float4(3, 2, 0, 0), 1e-6f);
    ExpectXFormNear(forestGlobal->m_X.Get()[2], forestLocal->m_X.Get()[2], 0);
    forestGlobal->m_X.Get()[2].t = float4(7, 8, 9, 0);
    SkeletonPoseComputeLocal(*forest, *forestGlobal, *forestLocal);
    ExpectNear4(forestLocal->m_X.Get()[2].t, float4(7, 8, 9, 0), 0);
    // The way back recovers the first child: (3 - 1) / 2 = 1 and 2 / 2 = 1.
    ExpectNear4(forestLocal->m_X.Get()[1].t, float4(1, 1, 0, 0), 1e-6f);
    DestroySkeletonPose(forestGlobal, allocator);
    DestroySkeletonPose(forestLocal, allocator);
    DestroySkeleton(forest, allocator);

    // An empty skeleton, as an empty stored blob reads, converts nothing.
    Skeleton* empty = CreateSkeleton(0, 0, allocator);
    SkeletonPose* emptyLocal = CreateSkeletonPose(*empty, allocator);
    SkeletonPose* emptyGlobal = CreateSkeletonPose(*empty, allocator);
    // The transform arrays are null here, so neither direction may touch element 0 before looking
    // at the count.
    SkeletonPoseComputeGlobal(*empty, *emptyLocal, *emptyGlobal);
    SkeletonPoseComputeLocal(*empty, *emptyGlobal, *emptyLocal);
    EXPECT_EQ(emptyGlobal->m_Count, 0u);
    DestroySkeletonPose(emptyGlobal, allocator);
    DestroySkeletonPose(emptyLocal, allocator);
    DestroySkeleton(empty, allocator);
}

TEST(SkeletonPose, RandomSkeletonsRoundTripBetweenLocalAndGlobal)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        RandomSkeleton random(50, seed);
        SkeletonPose* back = CreateSkeletonPose(*random.skeleton, random.allocator);
        SkeletonPoseComputeGlobal(*random.skeleton, *random.local, *random.global);
        // The local pose is rebuilt into a separate blob, leaving the original for comparison.
        // Running it forward again then shows whether the errors stay small down the tree.
        SkeletonPoseComputeLocal(*random.skeleton, *random.global, *back);
        SkeletonPose* again = CreateSkeletonPose(*random.skeleton, random.allocator);
        SkeletonPoseComputeGlobal(*random.skeleton, *back, *again);
        for (UInt32 i = 0; i < 50; ++i)
        {
            ExpectXFormNear(back->m_X.Get()[i], random.local->m_X.Get()[i], 1e-5f);
            ExpectXFormNear(again->m_X.Get()[i], random.global->m_X.Get()[i], 1e-5f);
        }
        DestroySkeletonPose(back, random.allocator);
        DestroySkeletonPose(again, random.allocator);
    }
}

TEST(SkeletonPose, ChainsMatchTheWholePoseAndStopWhereAsked)
{
    RandomSkeleton random(30, 7);
    const Skeleton& skeleton = *random.skeleton;
    SkeletonPoseComputeGlobal(skeleton, *random.local, *random.global);
    const SInt32 leaf = 29;
    std::vector<SInt32> path;
    // Lists the nodes from the leaf up to the root, so path[0] is the leaf and path[1] its parent.
    for (SInt32 node = leaf; node != -1; node = skeleton.m_Node.Get()[node].m_ParentId)
        path.push_back(node);
    // The lines below read path[1], so a shorter path has to end the test here.
    ASSERT_GE(path.size(), 2u);

    // Whole chain to the root from an untouched pose.
    SkeletonPose* chain = CreateSkeletonPose(skeleton, random.allocator);
    // The last argument is the node to stop at, and it is included: stopping at 0 computes the
    // root as well.
    ComputeGlobalChain(skeleton, *random.local, *chain, leaf, 0);
    for (SInt32 node : path)
        ExpectXFormNear(chain->m_X.Get()[node], random.global->m_X.Get()[node], 1e-5f);

    // Stopping at the leaf's parent uses the existing global above it.
    SkeletonPose* partial = CreateSkeletonPose(skeleton, random.allocator);
    CopyPose(*random.global, *partial);
    // The parent's correct global is replaced by the identity, so the call has to work it out
    // again from the local pose and the globals above it. The nodes higher up keep the values just
    // copied.
    partial->m_X.Get()[path[1]] = xform();
    const SInt32 stop = path[1];
    ComputeGlobalChain(skeleton, *random.local, *partial, leaf, stop);
    ExpectXFormNear(partial->m_X.Get()[stop], random.global->m_X.Get()[stop], 1e-5f);
    ExpectXFormNear(partial->m_X.Get()[leaf], random.global->m_X.Get()[leaf], 1e-5f);

    SkeletonPose* rotations = CreateSkeletonPose(skeleton, random.allocator);
    // The rotation version needs no translations or scales, since a global rotation is the product
    // of the local ones alone.
    ComputeGlobalRotationChain(skeleton, *random.local, *rotations, leaf, 0);
    for (SInt32 node : path)
    {
        // Wrapping the bare rotations in transforms with equal translation and scale reuses the
        // comparison that ignores a quaternion's sign.
        ExpectXFormNear(xform{float4(), rotations->m_X.Get()[node].q, float4(1, 1, 1, 1)},
                        xform{float4(), random.global->m_X.Get()[node].q, float4(1, 1, 1, 1)}, 1e-5f);
        // Translations keep the zero they were created with, as only the rotations are written.
        ExpectNear4(rotations->m_X.Get()[node].t, float4(0, 0, 0, 0), 0);
    }

    // Local chain: only the path up to stop is written.
    SkeletonPose* local = CreateSkeletonPose(skeleton, random.allocator);
    // A local transform needs the global of the node and of its parent, so the complete global
    // pose is passed in, though only the leaf and its parent are written.
    ComputeLocalChain(skeleton, *random.global, *local, leaf, stop);
    ExpectXFormNear(local->m_X.Get()[leaf], random.local->m_X.Get()[leaf], 1e-5f);
    ExpectXFormNear(local->m_X.Get()[stop], random.local->m_X.Get()[stop], 1e-5f);
    // The leaf's grandparent exists only on a path of three or more nodes. It must still be the
    // identity, which shows the walk went no further than stop.
    if (path.size() > 2)
        ExpectXFormNear(local->m_X.Get()[path[2]], xform(), 0);
    SkeletonPose* localRotations = CreateSkeletonPose(skeleton, random.allocator);
    ComputeLocalRotationChain(skeleton, *random.global, *localRotations, leaf, 0);
    for (SInt32 node : path)
        ExpectXFormNear(xform{float4(), localRotations->m_X.Get()[node].q, float4(1, 1, 1, 1)},
                        xform{float4(), random.local->m_X.Get()[node].q, float4(1, 1, 1, 1)}, 1e-5f);

    for (SkeletonPose* pose : {chain, partial, rotations, local, localRotations})
        DestroySkeletonPose(pose, random.allocator);
}

TEST(SkeletonPose, CopiesAndNodeMatching)
{
    RuntimeAllocator allocator;
    Skeleton* big = CreateSkeleton(10, 0, allocator);
    Skeleton* small = CreateSkeleton(6, 0, allocator);
    SkeletonPose* src = CreateSkeletonPose(*big, allocator);
    SkeletonPose* dst = CreateSkeletonPose(*small, allocator);
    for (UInt32 i = 0; i < 10; ++i)
    {
        // The x of a translation holds the node's index, so a value found in another pose tells
        // which node it came from.
        src->m_X.Get()[i].t = float4(float(i), 0, 0, 0);
        big->m_ID.Get()[i] = 50 + i;
    }
    for (UInt32 i = 0; i < 6; ++i)
        small->m_ID.Get()[i] = 59 - i; // 59 ... 54: matches big nodes 9 ... 4
    small->m_ID.Get()[5] = 59;         // a second node with ID 59 is never chosen
    CopyPose(*src, *dst);
    // The pose of ten is copied into one of six: the smaller count wins and the target's count
    // doesn't change.
    EXPECT_EQ(dst->m_X.Get()[5].t.x, 5.0f);
    EXPECT_EQ(dst->m_Count, 6u);

    // Nodes 0 and 5 both carry ID 59, and the first match is returned. An ID that is absent gives
    // -1.
    EXPECT_EQ(FindSkeletonNode(*small, 59), 0);
    EXPECT_EQ(FindSkeletonNode(*small, 7), -1);
    // The map has one entry for each node of the first skeleton, holding the matching index in the
    // second, or -1.
    SInt32 map[10];
    BuildSkeletonIndexMap(map, *big, *small);
    // Big node 4 has ID 54, which the duplicate 59 pushed out of the small skeleton, so it has no
    // match. Node 5, with ID 55, maps to 4, and node 9, with ID 59, maps to 0.
    const SInt32 expectedMap[10] = {-1, -1, -1, -1, -1, 4, 3, 2, 1, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(map[i], expectedMap[i]) << i;
    SInt32 reverse[6];
    BuildReverseIndexMap(reverse, map, 10, 6);
    // Small node 0 comes from big node 9, and node 4 from big node 5. Node 5 appears nowhere in
    // the map, so it stays at -1.
    const SInt32 expectedReverse[6] = {9, 8, 7, 6, 5, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reverse[i], expectedReverse[i]) << i;

    SkeletonPose* byID = CreateSkeletonPose(*small, allocator);
    CopyPoseByID(*big, *src, *small, *byID);
    EXPECT_EQ(byID->m_X.Get()[0].t.x, 9.0f);
    EXPECT_EQ(byID->m_X.Get()[4].t.x, 5.0f);
    // The duplicate receives nothing and keeps the default translation of its new pose.
    EXPECT_EQ(byID->m_X.Get()[5].t.x, 0.0f);

    const SInt32 indices[2] = {3, 1};
    SkeletonPose* scattered = CreateSkeletonPose(*small, allocator);
    // Node 0 held 0, the same as an untouched target, so it is given a value that can be
    // recognised.
    src->m_X.Get()[0].t = float4(42, 0, 0, 0);
    ScatterPose(*src, *scattered, 2, indices);
    // The indices name places in the target: source 0 goes to node 3 and source 1 to node 1. Nodes
    // that aren't listed keep what they had.
    EXPECT_EQ(scattered->m_X.Get()[3].t.x, 42.0f);
    EXPECT_EQ(scattered->m_X.Get()[1].t.x, 1.0f);
    EXPECT_EQ(scattered->m_X.Get()[0].t.x, 0.0f);

    for (SkeletonPose* pose : {src, dst, byID, scattered})
        DestroySkeletonPose(pose, allocator);
    DestroySkeleton(big, allocator);
    DestroySkeleton(small, allocator);
}
