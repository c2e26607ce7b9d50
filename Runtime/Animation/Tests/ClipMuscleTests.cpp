/*
 * Builds small muscle clips from a description, writes them to bytes and checks that what comes
 * back is equal, whether it is read straight, byte-swapped, converted through a type tree or
 * copied to another allocator. Most tests start from one shared description and change a single
 * thing, so the expected numbers in the sampling tests follow from its curves. Arrays and clips
 * that are read in come from a blob allocator, which therefore has to outlive the constant using
 * it. Sampling of streamed curves also carries a cache from call to call, so there the order of
 * sampled times matters. The later tests feed cut, resized or damaged data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{

// Two streamed curves, two dense curves over three frames, one constant.
FixtureMuscleClip FullDescription()
{
    // Curves are numbered across the three kinds in order: 0 and 1 are streamed, 2 and 3 dense, 4
    // constant. That numbering is what the index array refers to and what the sampled output
    // follows, so changing a count here shifts the expected values in other tests.
    FixtureMuscleClip d;
    // Each key is a curve number followed by cubic coefficients, highest power first, with u
    // counted from the time of its frame. So {0, 0, 0, 2, 1} is 2u + 1 and {1, 0, 1, 0, 0} is u
    // squared. The frame at infinity has no keys and is never reached, which gives the decoder a
    // frame to stop before.
    d.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 2, 1}, {1, 0, 1, 0, 0}}}, {1.0f, {{0, 0, 0, 0, 5}}}, {kInf, {}}});
    d.streamedCurveCount = 2;
    d.denseFrameCount = 3;
    d.denseCurveCount = 2;
    d.denseSampleRate = 2;
    d.denseBeginTime = 0;
    // Samples are stored frame by frame, not curve by curve: (0, 10), (1, 20), (2, 30). The length
    // must equal frames times curves, here 3 * 2 = 6, or validation refuses the clip.
    d.denseSamples = {0, 10, 1, 20, 2, 30};
    d.constants = {7.5f};
    d.bindingValues = {{11, 22, 3, 0}, {33, 44, 5, 1}};
    d.startTime = 0.25f;
    d.stopTime = 1.25f;
    d.averageSpeed = math::float4(3, 0, 4, 0);
    d.averageAngularSpeed = 2;
    // The two loop flags differ on purpose to the test: a reader that took one for the other would
    // give a different m_LoopTime.
    d.loopTime = true;
    d.loopBlend = false;
    d.mirror = true;
    // Pairs of slot and curve number. Slot 154 is the last of the 155, so a read that stops short
    // of the end shows up; curve 4 is the highest number the five curves allow.
    d.indices = {{0, 4}, {154, 1}};
    // One start and stop pair for each of the five curves.
    d.deltas = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    d.deltaPoseDoF0 = 0.5f;
    d.leftHandDoF19 = -0.75f;
    return d;
}

// Compares chosen fields from every part of the blob, with exact float equality because reading
// and copying must not change a bit of the value. Size and null checks use ASSERT so that the
// loops after them never index past the shorter array. A failed ASSERT leaves only this helper;
// the calling test goes on.
void ExpectMusclesEqual(const ClipMuscleConstant& a, const ClipMuscleConstant& b)
{
    EXPECT_EQ(a.m_StartTime, b.m_StartTime);
    EXPECT_EQ(a.m_StopTime, b.m_StopTime);
    EXPECT_EQ(a.m_AverageSpeed.z, b.m_AverageSpeed.z);
    EXPECT_EQ(a.m_AverageAngularSpeed, b.m_AverageAngularSpeed);
    EXPECT_EQ(a.m_LoopTime, b.m_LoopTime);
    EXPECT_EQ(a.m_Mirror, b.m_Mirror);
    EXPECT_EQ(a.m_KeepOriginalPositionY, b.m_KeepOriginalPositionY);
    EXPECT_EQ(a.m_DeltaPose.m_DoFArray[0], b.m_DeltaPose.m_DoFArray[0]);
    EXPECT_EQ(a.m_DeltaPose.m_LeftHandPose.m_DoFArray[19], b.m_DeltaPose.m_LeftHandPose.m_DoFArray[19]);
    EXPECT_EQ(a.m_DeltaPose.m_GoalArray[3].m_X.q.w, b.m_DeltaPose.m_GoalArray[3].m_X.q.w);
    for (int i = 0; i < kGenericValueCount; ++i)
        EXPECT_EQ(a.m_IndexArray[size_t(i)], b.m_IndexArray[size_t(i)]) << i;
    ASSERT_EQ(a.m_ValueArrayDelta.size(), b.m_ValueArrayDelta.size());
    for (UInt32 i = 0; i < a.m_ValueArrayDelta.size(); ++i)
        EXPECT_EQ(a.m_ValueArrayDelta[i].m_Stop, b.m_ValueArrayDelta[i].m_Stop);
    // From here on the comparison follows the pointers, so it also shows that the clip and its
    // binding were rebuilt and not left null.
    ASSERT_FALSE(a.m_Clip.IsNull());
    ASSERT_FALSE(b.m_Clip.IsNull());
    const Clip& ca = *a.m_Clip;
    const Clip& cb = *b.m_Clip;
    ASSERT_EQ(ca.m_StreamedClip.data.size(), cb.m_StreamedClip.data.size());
    for (UInt32 i = 0; i < ca.m_StreamedClip.data.size(); ++i)
        EXPECT_EQ(ca.m_StreamedClip.data[i], cb.m_StreamedClip.data[i]) << i;
    EXPECT_EQ(ca.m_StreamedClip.curveCount, cb.m_StreamedClip.curveCount);
    EXPECT_EQ(ca.m_DenseClip.m_FrameCount, cb.m_DenseClip.m_FrameCount);
    EXPECT_EQ(ca.m_DenseClip.m_SampleRate, cb.m_DenseClip.m_SampleRate);
    ASSERT_EQ(ca.m_DenseClip.m_SampleArray.size(), cb.m_DenseClip.m_SampleArray.size());
    for (UInt32 i = 0; i < ca.m_DenseClip.m_SampleArray.size(); ++i)
        EXPECT_EQ(ca.m_DenseClip.m_SampleArray[i], cb.m_DenseClip.m_SampleArray[i]);
    ASSERT_EQ(ca.m_ConstantClip.data.size(), cb.m_ConstantClip.data.size());
    ASSERT_FALSE(ca.m_Binding.IsNull());
    ASSERT_FALSE(cb.m_Binding.IsNull());
    ASSERT_EQ(ca.m_Binding->m_ValueArray.size(), cb.m_Binding->m_ValueArray.size());
    for (UInt32 i = 0; i < ca.m_Binding->m_ValueArray.size(); ++i)
    {
        EXPECT_EQ(ca.m_Binding->m_ValueArray[i].m_ID, cb.m_Binding->m_ValueArray[i].m_ID);
        EXPECT_EQ(ca.m_Binding->m_ValueArray[i].m_Type, cb.m_Binding->m_ValueArray[i].m_Type);
    }
}

// Reads without a type tree, so the bytes must have exactly the layout the current code writes.
// kSwap has to match the byte order used when writing. Whatever the value points to afterwards
// belongs to the allocator passed in.
template<bool kSwap>
void StreamRead(ClipMuscleConstant& value, const SerializeByteArray& data, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(0);
    // The transfer takes memory for pointed-to data and arrays from this user data, so it must be
    // set before TransferRoot runs.
    reader.SetUserData(&allocator);
    cache.Open(source, 0, data.size());
    TransferRoot(reader, value);
    cache.Close();
}

// Reads by matching the stored layout in the tree against the current one, which lets a test
// change the tree, for instance its version, and see the conversion. The byte order is a run-time
// flag here and not a template argument.
void SafeRead(ClipMuscleConstant& value, const TypeTree& tree, const SerializeByteArray& data, bool swapped, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(data.data(), data.size());
    SafeBinaryRead reader;
    CachedReader& cache =
        reader.Init(tree.Root(), 0, data.size(), swapped ? UInt32(kTransferSwapBytes) : 0u, MemLabelId(MemLabelIdentifier::kMemDefault));
    reader.SetUserData(&allocator);
    cache.Open(source, 0, data.size());
    TransferRoot(reader, value);
    cache.Close();
}


// Samples all curves at one time, in the order streamed, dense, constant. The memory must be sized
// for the clip's streamed curves and may be passed again to continue from the last time.
std::vector<float> Sample(const Clip& clip, StreamedClipMemory& memory, float time)
{
    std::vector<float> out(clip.GetCurveCount());
    SampleClip(clip, memory, time, out.data());
    return out;
}
} // namespace

TEST(ClipMuscle, DefaultsOfANewConstant)
{
    ClipMuscleConstant m;
    EXPECT_TRUE(m.m_Clip.IsNull());
    EXPECT_EQ(m.m_StartTime, 0.0f);
    EXPECT_EQ(m.m_StopTime, 1.0f);
    EXPECT_EQ(m.m_StartX.q.w, 1.0f);
    EXPECT_EQ(m.m_StartX.s.x, 1.0f);
    EXPECT_EQ(m.m_DeltaPose.m_GoalArray[0].m_X.q.w, 1.0f);
    EXPECT_EQ(m.m_DeltaPose.m_LeftHandPose.m_GrabX.s.y, 1.0f);
    // -1 marks a slot that no curve drives; 0 could not serve, since it is a valid curve number.
    for (SInt32 index : m.m_IndexArray)
        ASSERT_EQ(index, -1);
    EXPECT_TRUE(m.m_ValueArrayDelta.empty());
    EXPECT_TRUE(m.m_KeepOriginalPositionY);
    EXPECT_FALSE(m.m_LoopTime || m.m_LoopBlend || m.m_Mirror || m.m_KeepOriginalOrientation || m.m_HeightFromFeet);
    // The transform needs 16-byte alignment inside the constant, wherever the constant itself is
    // placed.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&m.m_StartX) % 16, 0u);
}

TEST(ClipMuscle, TypeTreeNamesVersionAndIndexArrayWriteOf155)
{
    ClipMuscleConstant m;
    TypeTree tree;
    GenerateTypeTree(m, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().Type(), "ClipMuscleConstant");
    struct Row
    {
        const char* field;
        const char* type;
    };
    const Row rows[] = {
        {"m_DeltaPose", "HumanPose"},     {"m_StartX", "xform"},           {"m_AverageSpeed", "float4"}, {"m_Clip", "OffsetPtr"},
        {"m_IndexArray", "staticvector"}, {"m_ValueArrayDelta", "vector"}, {"m_HeightFromFeet", "bool"}};
    for (const Row& row : rows)
    {
        // A missing field gives a null iterator, so it is checked before the type is read from it.
        TypeTreeIterator node = Child(tree.Root(), row.field);
        ASSERT_FALSE(node.IsNull()) << row.field;
        EXPECT_STREQ(node.Type(), row.type) << row.field;
    }
    // A pointer field appears in the tree as a node with one level below it, named "data", that
    // carries the type pointed to. Both m_Clip and m_Binding need this extra step down.
    TypeTreeIterator clip = Child(tree.Root(), "m_Clip").Children();
    EXPECT_STREQ(clip.Name(), "data");
    EXPECT_STREQ(clip.Type(), "Clip");
    TypeTreeIterator binding = Child(clip, "m_Binding").Children();
    EXPECT_STREQ(binding.Type(), "ValueArrayConstant");
    EXPECT_STREQ(Child(Child(clip, "m_DenseClip"), "m_FrameCount").Type(), "int");

    GenericBinding g;
    TypeTree bindingTree;
    GenerateTypeTree(g, bindingTree);
    EXPECT_STREQ(Child(bindingTree.Root(), "classID").Type(), "UInt16");
    EXPECT_STREQ(Child(bindingTree.Root(), "customType").Type(), "UInt8");
    EXPECT_STREQ(Child(bindingTree.Root(), "script").Type(), "PPtr<Object>");
    SerializeByteArray bindingBytes;
    WriteToBytes(g, bindingBytes);
    // 24 bytes with no padding between or after the fields; the 2, 1 and 1 at the end make up a
    // full word.
    EXPECT_EQ(bindingBytes.size(), 4u + 4 + 12 + 2 + 1 + 1);

    // The default constant writes the full index array and a default Clip.
    SerializeByteArray bytes;
    WriteToBytes(m, bytes);
    ChainedBlobAllocator store;
    ClipMuscleConstant read;
    StreamRead<false>(read, bytes, store);
    EXPECT_EQ(read.m_StoredIndexCount, 155u);
    // The new constant had a null clip, yet the clip read back is not null: a null pointer is
    // written as a default object with no curves. It still validates, because every index is -1
    // and so none points outside the zero curves.
    ASSERT_FALSE(read.m_Clip.IsNull());
    EXPECT_EQ(read.m_Clip->GetCurveCount(), 0u);
    EXPECT_TRUE(ValidateClipMuscleConstant(read, "clip", 0));
}

TEST(ClipMuscle, RoundTripsThroughEveryReaderAndBothByteOrders)
{
    ChainedBlobAllocator sourceStore;
    ClipMuscleConstant* source = BuildFixtureMuscleClip(FullDescription(), sourceStore);
    TypeTree tree;
    // The tree describes field layout and not byte order, so one tree serves both passes.
    GenerateTypeTree(*source, tree);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        SerializeByteArray bytes;
        WriteToBytes(*source, bytes, swap);
        ChainedBlobAllocator store;
        ClipMuscleConstant streamed;
        if (swap)
            StreamRead<true>(streamed, bytes, store);
        else
            StreamRead<false>(streamed, bytes, store);
        ExpectMusclesEqual(streamed, *source);
        ClipMuscleConstant converted;
        SafeRead(converted, tree, bytes, swap, store);
        ExpectMusclesEqual(converted, *source);
        EXPECT_TRUE(ValidateClipMuscleConstant(streamed, "clip", 0));
    }
}

// The source's allocator dies at the end of the inner block. A pointer still leading into it would
// then read freed memory, so the comparison uses a second clip built from the same description.
TEST(ClipMuscle, PackedCopyReadsEqualAfterTheSourceIsFreed)
{
    ChainedBlobAllocator expectedStore;
    const ClipMuscleConstant* expected = BuildFixtureMuscleClip(FullDescription(), expectedStore);
    ChainedBlobAllocator copyStore;
    const ClipMuscleConstant* copy;
    {
        ChainedBlobAllocator sourceStore;
        ClipMuscleConstant* source = BuildFixtureMuscleClip(FullDescription(), sourceStore);
        copy = CopyBlob(*source, copyStore);
        EXPECT_NE(static_cast<const void*>(copy->m_Clip.Get()), static_cast<const void*>(source->m_Clip.Get()));
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    ExpectMusclesEqual(*copy, *expected);
    StreamedClipMemory memory(2);
    // At 0.5 the streamed curves give 2 * 0.5 + 1 = 2 and 0.5 * 0.5 = 0.25, the dense ones land
    // exactly on frame 1 with 1 and 20, and the constant is 7.5.
    EXPECT_EQ(Sample(*copy->m_Clip, memory, 0.5f), (std::vector<float>{2.0f, 0.25f, 1.0f, 20.0f, 7.5f}));
}

TEST(ClipMuscle, ByteSwappedStreamReadsLikeTheNativeOne)
{
    ChainedBlobAllocator sourceStore;
    ClipMuscleConstant* source = BuildFixtureMuscleClip(FullDescription(), sourceStore);
    SerializeByteArray native, swapped;
    WriteToBytes(*source, native, false);
    WriteToBytes(*source, swapped, true);
    // Swapping reorders bytes within each value and never changes how many there are. The buffers
    // must still differ, or the comparison below would prove nothing about swapping.
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_NE(native, swapped);
    ChainedBlobAllocator store;
    ClipMuscleConstant a, b;
    StreamRead<false>(a, native, store);
    StreamRead<true>(b, swapped, store);
    ExpectMusclesEqual(a, b);
}

TEST(ClipMuscle, StoredVersionOneTakesLoopTimeFromLoopBlend)
{
    struct Case
    {
        bool loopTime, loopBlend, expected;
    };
    // With version 1 the stored loopTime is ignored and loopBlend decides: {true, false} reads as
    // false and {false, true} as true. With version 2 each flag keeps its own stored value.
    const Case cases[] = {{false, true, true}, {true, false, false}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases)
        for (int version : {1, 2})
        {
            FixtureMuscleClip d = FullDescription();
            d.loopTime = c.loopTime;
            d.loopBlend = c.loopBlend;
            ChainedBlobAllocator sourceStore;
            ClipMuscleConstant* source = BuildFixtureMuscleClip(d, sourceStore);
            TypeTree tree;
            GenerateTypeTree(*source, tree);
            // Only the version in the root node changes; the bytes are the same for both versions,
            // so a different result can only come from the conversion.
            tree.GetNode(0).m_Version = SInt16(version);
            SerializeByteArray bytes;
            WriteToBytes(*source, bytes);
            ChainedBlobAllocator store;
            ClipMuscleConstant read;
            SafeRead(read, tree, bytes, false, store);
            EXPECT_EQ(read.m_LoopTime, version == 1 ? c.expected : c.loopTime) << version << " " << c.loopTime << c.loopBlend;
            EXPECT_EQ(read.m_LoopBlend, c.loopBlend);
        }
}

TEST(ClipMuscle, ShortHandDegreesOfFreedomFillOnlyTheStoredCount)
{
    HandPose source;
    for (size_t i = 0; i < 20; ++i)
        source.m_DoFArray[i] = float(i + 1);
    source.m_Grab = 9;
    SerializeByteArray full;
    // The first 48 bytes come before the count, the count takes bytes 48 to 51, and the 20 floats
    // start at 52. The new buffer holds the head, a count of 12, 12 floats and then everything
    // after the old array.
    WriteToBytes(source, full);
    // Rewrite the stored count as 12 and drop elements 12..19.
    SerializeByteArray shortened(full.begin(), full.begin() + 48);
    const UInt32 count = 12;
    const auto* countBytes = reinterpret_cast<const UInt8*>(&count);
    shortened.insert(shortened.end(), countBytes, countBytes + 4);
    shortened.insert(shortened.end(), full.begin() + 52, full.begin() + 52 + 12 * 4);
    shortened.insert(shortened.end(), full.begin() + 52 + 20 * 4, full.end());
    HandPose read;
    // Fills the array with a value that is not stored, so untouched elements can be told from ones
    // that were read or cleared.
    for (float& v : read.m_DoFArray)
        v = -1;
    ReadFromBytes(read, shortened);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(read.m_DoFArray[i], i < 12 ? float(i + 1) : -1.0f) << i;
    // The field after the array is right only if the reader moved on by the stored 12 elements and
    // not by the array's own 20.
    EXPECT_EQ(read.m_Grab, 9.0f);
}

TEST(ClipMuscle, StreamedCurvesDecodeSegmentsForwardAndBackward)
{
    ChainedBlobAllocator store;
    ClipMuscleConstant* m = BuildFixtureMuscleClip(FullDescription(), store);
    const StreamedClip& streamed = m->m_Clip->m_StreamedClip;
    struct Step
    {
        float time;
        float curve0, curve1;
    };
    // Curve 0: 2u + 1 from 0, then 5 from 1.0 (u from 1.0); curve 1: u^2 from 0.
    const Step steps[] = {{0.5f, 2.0f, 0.25f}, {0.75f, 2.5f, 0.5625f}, {1.0f, 5.0f, 1.0f},
                          {1.5f, 5.0f, 2.25f}, {0.5f, 2.0f, 0.25f},    {1.25f, 5.0f, 1.5625f}};
    StreamedClipMemory memory(streamed.curveCount);
    for (const Step& s : steps)
    {
        float out[2];
        SampleStreamedClip(streamed, memory, s.time, out);
        EXPECT_FLOAT_EQ(out[0], s.curve0) << s.time;
        EXPECT_FLOAT_EQ(out[1], s.curve1) << s.time;
    }

    // A fresh cache before the first key gives 0; backwards keeps a curve's
    // segment when the frames decoded again carry no key for it.
    std::vector<UInt32> late = MakeStreamedWords({{0.0f, {{0, 0, 0, 0, 4}}}, {2.0f, {{1, 0, 0, 0, 9}}}, {kInf, {}}});
    StreamedClip lateClip;
    lateClip.data.Set(late.data(), UInt32(late.size()));
    lateClip.curveCount = 2;
    StreamedClipMemory fresh(2);
    float out[2];
    SampleStreamedClip(lateClip, fresh, 1.0f, out);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 0.0f);
    SampleStreamedClip(lateClip, fresh, 3.0f, out);
    EXPECT_EQ(out[1], 9.0f);
    SampleStreamedClip(lateClip, fresh, 1.0f, out);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 9.0f) << "curve 1 keeps the segment it had";
}

TEST(ClipMuscle, StreamThatEndsEarlyKeepsTheLastSegments)
{
    // No frame beyond the sampled times, and a last frame cut inside its keys.
    std::vector<UInt32> words = MakeStreamedWords({{0.0f, {{0, 0, 0, 1, 0}}}, {1.0f, {{0, 0, 0, 0, 3}, {0, 0, 0, 0, 8}}}});
    // The whole stream, a cut within the last key, and a single word that is less than a frame
    // header.
    for (size_t cut : {words.size(), words.size() - 3, size_t(1)})
    {
        StreamedClip clip;
        clip.data.Set(words.data(), UInt32(cut));
        clip.curveCount = 1;
        StreamedClipMemory memory(1);
        float out = -1;
        SampleStreamedClip(clip, memory, 5.0f, &out);
        // Complete, the second frame applies and its later key for the same curve wins, giving 8.
        // With the frame cut, none of its keys apply, not even the whole one with 3, so the first
        // segment u runs on to 5. With one word nothing is decoded and the output is 0.
        const float expected = cut == words.size() ? 8.0f : cut == 1 ? 0.0f : 5.0f;
        EXPECT_EQ(out, expected) << cut;
        // The position may never pass the end of the data, and a second call at a later time must
        // not push it there either.
        EXPECT_LE(memory.readPosition, cut);
        SampleStreamedClip(clip, memory, 6.0f, &out);
        EXPECT_LE(memory.readPosition, cut);
    }
}

TEST(ClipMuscle, DenseFramesInterpolateAndClamp)
{
    ChainedBlobAllocator store;
    ClipMuscleConstant* m = BuildFixtureMuscleClip(FullDescription(), store);
    const DenseClip& dense = m->m_Clip->m_DenseClip;
    struct Case
    {
        float time, curve0, curve1;
    };
    // Two frames per second: frames at 0, 0.5, 1.0.
    const Case cases[] = {{0, 0, 10}, {0.25f, 0.5f, 15}, {0.75f, 1.5f, 25}, {1.0f, 2, 30}, {3.0f, 2, 30}, {-1.0f, 0, 10}};
    for (const Case& c : cases)
    {
        float out[2];
        SampleDenseClip(dense, c.time, out);
        EXPECT_FLOAT_EQ(out[0], c.curve0) << c.time;
        EXPECT_FLOAT_EQ(out[1], c.curve1) << c.time;
    }
    // With a single frame there is no next one to blend with, so any time must give that frame
    // without reading past the two samples.
    float samples[] = {4, 6};
    DenseClip one;
    one.m_FrameCount = 1;
    one.m_CurveCount = 2;
    one.m_SampleRate = 30;
    one.m_SampleArray.Set(samples, 2);
    for (float t : {-2.0f, 0.0f, 0.4f, 100.0f})
    {
        float out[2];
        SampleDenseClip(one, t, out);
        EXPECT_EQ(out[0], 4.0f) << t;
        EXPECT_EQ(out[1], 6.0f) << t;
    }
}

TEST(ClipMuscle, DamagedBlobsAreRefusedWithAnError)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the stream words as an
        // argument. Words 1 and 2 are the first frame's key count and its first key's curve
        // number.
        void (*damage)(ClipMuscleConstant&, std::vector<UInt32>&);
    };
    const Case cases[] = {
        {"index array length", [](ClipMuscleConstant& m, std::vector<UInt32>&) { m.m_StoredIndexCount = 154; }},
        {"streamed key count",
         [](ClipMuscleConstant& m, std::vector<UInt32>& w) {
             w[1] = 0x10000000;
             m.m_Clip->m_StreamedClip.data.Set(w.data(), UInt32(w.size()));
         }},
        {"streamed curve index",
         [](ClipMuscleConstant& m, std::vector<UInt32>& w) {
             w[2] = 7;
             m.m_Clip->m_StreamedClip.data.Set(w.data(), UInt32(w.size()));
         }},
        {"dense sample count",
         [](ClipMuscleConstant& m, std::vector<UInt32>&) {
             // The true product is 0x100010000, which no longer fits in 32 bits and would be cut
             // to 0x10000, so the size check has to hold for products this large.
             m.m_Clip->m_DenseClip.m_FrameCount = 0x10000;
             m.m_Clip->m_DenseClip.m_CurveCount = 0x10001;
         }},
        {"dense sample count", [](ClipMuscleConstant& m, std::vector<UInt32>&) { m.m_Clip->m_DenseClip.m_FrameCount = 4; }},
        {"dense sample count",
         [](ClipMuscleConstant& m, std::vector<UInt32>&) {
             // Zero frames make the product 0 whatever the curve count, while six samples are
             // stored.
             m.m_Clip->m_DenseClip.m_FrameCount = 0;
             m.m_Clip->m_DenseClip.m_CurveCount = 0xF0000000u;
         }},
        {"streamed curve count", [](ClipMuscleConstant& m, std::vector<UInt32>&) { m.m_Clip->m_StreamedClip.curveCount = 0xF0000000u; }},
        {"curve index", [](ClipMuscleConstant& m, std::vector<UInt32>&) { m.m_IndexArray[3] = 5; }},
    };
    for (const Case& c : cases)
    {
        ChainedBlobAllocator store;
        ClipMuscleConstant* m = BuildFixtureMuscleClip(FullDescription(), store);
        std::vector<UInt32> words(m->m_Clip->m_StreamedClip.data.begin(), m->m_Clip->m_StreamedClip.data.end());
        c.damage(*m, words);
        LogCapture log;
        EXPECT_FALSE(ValidateClipMuscleConstant(*m, "Walk", 0)) << c.name;
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        // One damage gives exactly one error, which must name both the clip and the part that is
        // wrong.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find("'Walk'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.name), std::string::npos) << errors[0];
    }
}

TEST(ClipMuscle, StoredIndexArrayOfAnotherLengthIsSeenOnRead)
{
    ClipMuscleConstant source;
    SerializeByteArray bytes;
    WriteToBytes(source, bytes);
    TypeTree tree;
    GenerateTypeTree(source, tree);
    // Find the stored 155 count (the first such word after the fixed fields) and make it 160.
    size_t at = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        UInt32 word;
        memcpy(&word, bytes.data() + i, 4);
        if (word == 155)
        {
            at = i;
            break;
        }
    }
    // Zero means not found; the count itself cannot be there, since other fields are written
    // before it.
    ASSERT_NE(at, 0u);
    const UInt32 bigger = 160;
    memcpy(bytes.data() + at, &bigger, 4);
    const SInt32 extra = -1;
    // Adds five -1 entries right behind the 155 stored ones, so that the data matches the new
    // count of 160 and the following fields move by 20 bytes.
    for (int i = 0; i < 5; ++i)
        bytes.insert(bytes.begin() + long(at + 4 + 155 * 4), reinterpret_cast<const UInt8*>(&extra),
                     reinterpret_cast<const UInt8*>(&extra) + 4);
    ChainedBlobAllocator store;
    ClipMuscleConstant read;
    StreamRead<false>(read, bytes, store);
    // The stored count is remembered although the array in memory keeps its fixed length. That is
    // how validation can refuse the constant later, after a read that itself ran through.
    EXPECT_EQ(read.m_StoredIndexCount, 160u);
    EXPECT_TRUE(read.m_KeepOriginalPositionY) << "the fields after the surplus are read where they were written";
    LogCapture log;
    EXPECT_FALSE(ValidateClipMuscleConstant(read, "clip", 0));
}
