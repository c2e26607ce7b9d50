/*
 * Checks that an animator blob reads back to the same value from native or swapped bytes, with or
 * without a type tree. Each stream is read into a fresh blob and written again natively without a
 * tree, so one byte comparison covers the whole value, whatever its type. The expected bytes come
 * from the native, treeless stream with the same base name. A second test cuts four bytes off the
 * end and expects the read to notice.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Reads stream into value: through its tree when it has one, else with the
// streamed reader of its byte order. False when the read ran past the bytes.
template<class T>
bool ReadStream(const AnimatorBlobStream& stream, const SerializeByteArray& data, T& value, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(data.data(), data.size());
    if (stream.withTypeTree)
    {
        SafeBinaryRead reader;
        CachedReader& cache =
            reader.Init(stream.fixture.tree.Root(), 0, data.size(), stream.fixture.swapped ? UInt32(kTransferSwapBytes) : 0u,
                        MemLabelId(MemLabelIdentifier::kMemDefault));
        // Has to be set before the transfer, because the blob's arrays take their memory from this
        // allocator.
        reader.SetUserData(&allocator);
        cache.Open(source, 0, data.size());
        TransferRoot(reader, value);
        const bool whole = !cache.IsOutOfBounds();
        cache.Close();
        return whole;
    }
    // Generic because the two streamed readers are different types: byte order is a template
    // argument there, while the tree reader above takes it as a flag.
    auto read = [&](auto& reader) {
        CachedReader& cache = reader.Init(0);
        reader.SetUserData(&allocator);
        cache.Open(source, 0, data.size());
        TransferRoot(reader, value);
        const bool whole = !cache.IsOutOfBounds();
        cache.Close();
        return whole;
    };
    if (stream.fixture.swapped)
    {
        StreamedBinaryRead<true> reader;
        return read(reader);
    }
    StreamedBinaryRead<false> reader;
    return read(reader);
}

// The blob read from stream, written again natively without tree.
SerializeByteArray ReadAndRewrite(const AnimatorBlobStream& stream, const SerializeByteArray& data, bool& whole)
{
    // Holds the arrays of the value read below, so it has to live until WriteToBytes is done; out
    // owns its bytes and may leave the function.
    ChainedBlobAllocator store;
    SerializeByteArray out;
    switch (stream.kind)
    {
    case kAnimatorBlobSkeleton:
    {
        Skeleton value;
        whole = ReadStream(stream, data, value, store);
        WriteToBytes(value, out);
        break;
    }
    case kAnimatorBlobSkeletonPose:
    {
        SkeletonPose value;
        whole = ReadStream(stream, data, value, store);
        WriteToBytes(value, out);
        break;
    }
    // A kind without a case of its own is read as a ValueArrayConstant, so a new kind needs its
    // own case.
    default:
    {
        ValueArrayConstant value;
        whole = ReadStream(stream, data, value, store);
        WriteToBytes(value, out);
        break;
    }
    }
    return out;
}

std::string BaseName(const std::string& name) { return name.substr(0, name.find('-')); }
} // namespace

TEST(AnimatorBlobStreams, EveryRowReadsBackAsItsNativeBytes)
{
    const std::vector<AnimatorBlobStream> streams = MakeAnimatorBlobStreams();
    ASSERT_EQ(streams.size(), 8u * 4u);
    // Filled in a pass of its own, so the comparison below does not depend on the order of the
    // streams.
    std::map<std::string, SerializeByteArray> native;
    for (const AnimatorBlobStream& s : streams)
        if (!s.fixture.swapped && !s.withTypeTree)
            native[BaseName(s.name)] = s.fixture.data;
    // Indexing the map with an absent name yields an empty array, so these sizes also prove that
    // the three names exist.
    EXPECT_EQ(native["SkeletonEmpty"].size(), 12u);
    EXPECT_EQ(native["SkeletonPoseEmpty"].size(), 4u);
    EXPECT_EQ(native["ValueArrayConstantAllKinds"].size(), 4u + 8 * 16);

    for (const AnimatorBlobStream& s : streams)
    {
        SCOPED_TRACE(s.name);
        bool whole = false;
        EXPECT_EQ(ReadAndRewrite(s, s.fixture.data, whole), native[BaseName(s.name)]);
        // Checked after the comparison because ReadAndRewrite sets the flag there.
        EXPECT_TRUE(whole);
    }
}

TEST(AnimatorBlobStreams, FixtureSkeletonsAreValidAndShortStreamsFail)
{
    RuntimeAllocator allocator;
    for (UInt32 count : {1u, 3u, 12u, 50u})
    {
        Skeleton* skeleton = MakeFixtureSkeleton(count, allocator);
        std::string error;
        EXPECT_TRUE(ValidateSkeleton(*skeleton, error)) << count << error;
        DestroySkeleton(skeleton, allocator);
    }

    for (const AnimatorBlobStream& s : MakeAnimatorBlobStreams())
    {
        // The size test keeps end() - 4 below from reaching before the start of the data.
        if (s.fixture.data.size() <= 4 || s.name.find("Empty") != std::string::npos)
            continue;
        SCOPED_TRACE(s.name);
        SerializeByteArray cut(s.fixture.data.begin(), s.fixture.data.end() - 4);
        LogCapture log;
        // Starts as true so that only the read itself can make the check below pass.
        bool whole = true;
        ReadAndRewrite(s, cut, whole);
        EXPECT_FALSE(whole);
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
    }
}
