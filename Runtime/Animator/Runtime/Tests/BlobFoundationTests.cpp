/*
 * Tests the groundwork of animation blobs: name hashing, the two allocators, packed copies, and
 * how blob arrays, offset pointers and fixed arrays travel through streams and type trees. Most
 * blob tests start from BuildRoot, pass the root through a copy or a stream, and compare the
 * outcome with ExpectRootsEqual. Storage belongs to the allocator handed in, so each store must
 * outlive the roots that point into it. Other tests build streams by hand to reach counts that a
 * writer would not produce.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/StaticVector.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/BlobArray.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Has to stay an aggregate, since BuildRoot fills it with braces. In a stream it takes 8 bytes,
// value first.
struct BlobLeaf
{
    float value = 0;
    SInt32 index = 0;
    static const char* GetTypeString() { return "BlobLeaf"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(value);
        TRANSFER(index);
    }
};

// Mixes inline members with members whose data lies elsewhere in the blob. The one-byte tag ahead
// of wider members brings alignment into play, and after comes last so that a reader which took
// too many or too few bytes gets a wrong number there.
struct BlobRoot
{
    BlobRoot() = default;
    BlobRoot(const BlobRoot&) = delete;
    BlobRoot& operator=(const BlobRoot&) = delete;

    UInt8 tag = 0;
    BlobArray<float> values;
    OffsetPtr<BlobLeaf> leaf;
    BlobArray<BlobLeaf> leaves;
    staticvector<float, 3> fixed;
    SInt32 after = 0;

    static const char* GetTypeString() { return "BlobRoot"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(tag);
        TRANSFER(values);
        TRANSFER(leaf);
        TRANSFER(leaves);
        TRANSFER(fixed);
        TRANSFER(after);
    }
};

// A root with every kind of member filled from the allocator.
BlobRoot* BuildRoot(BlobAllocator& allocator)
{
    // The root and its parts are constructed in the allocator's memory and never deleted one by
    // one; they are gone once the allocator is reset or destroyed.
    BlobRoot* root = new (allocator.Allocate(sizeof(BlobRoot), alignof(BlobRoot))) BlobRoot();
    root->tag = 7;
    float* values = static_cast<float*>(allocator.Allocate(sizeof(float) * 4, alignof(float)));
    for (int i = 0; i < 4; ++i)
        values[i] = 1.5f * float(i + 1);
    root->values.Set(values, 4);
    BlobLeaf* leaf = new (allocator.Allocate(sizeof(BlobLeaf), alignof(BlobLeaf))) BlobLeaf{-2.25f, 11};
    root->leaf.Set(leaf);
    BlobLeaf* leaves = static_cast<BlobLeaf*>(allocator.Allocate(sizeof(BlobLeaf) * 2, alignof(BlobLeaf)));
    new (leaves) BlobLeaf{3.0f, 1};
    new (leaves + 1) BlobLeaf{4.0f, 2};
    root->leaves.Set(leaves, 2);
    for (int i = 0; i < 3; ++i)
        root->fixed[i] = 10.0f + float(i);
    // Four different bytes make a missed swap visible: it would read as 0x04030201.
    root->after = 0x01020304;
    return root;
}

void ExpectRootsEqual(const BlobRoot& actual, const BlobRoot& expected)
{
    EXPECT_EQ(actual.tag, expected.tag);
    // The size checks are ASSERTs because the loops index both arrays by the expected size. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (UInt32 i = 0; i < expected.values.size(); ++i)
        EXPECT_EQ(actual.values[i], expected.values[i]) << i;
    ASSERT_FALSE(actual.leaf.IsNull());
    EXPECT_EQ(actual.leaf->value, expected.leaf->value);
    EXPECT_EQ(actual.leaf->index, expected.leaf->index);
    ASSERT_EQ(actual.leaves.size(), expected.leaves.size());
    for (UInt32 i = 0; i < expected.leaves.size(); ++i)
    {
        EXPECT_EQ(actual.leaves[i].value, expected.leaves[i].value) << i;
        EXPECT_EQ(actual.leaves[i].index, expected.leaves[i].index) << i;
    }
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(actual.fixed[i], expected.fixed[i]) << i;
    EXPECT_EQ(actual.after, expected.after);
}

// Reads with the streamed reader, which has no tree and relies on the data following the order of
// Transfer. The arrays of value end up in allocator, which must therefore outlive it.
template<bool kSwap, class T>
void ReadBlobStream(T& value, const SerializeByteArray& data, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(0);
    reader.SetUserData(&allocator);
    cache.Open(source, 0, data.size());
    TransferRoot(reader, value);
    cache.Close();
}

// Reads the same data guided by the fixture's type tree. Here the byte order is a runtime flag, so
// one instantiation serves both orders.
template<class T>
void SafeReadBlob(T& value, const SerializedFixture& fixture, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(fixture.data.data(), fixture.data.size());
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(fixture.tree.Root(), 0, fixture.data.size(), fixture.swapped ? UInt32(kTransferSwapBytes) : 0u,
                                      MemLabelId(MemLabelIdentifier::kMemDefault));
    reader.SetUserData(&allocator);
    cache.Open(source, 0, fixture.data.size());
    TransferRoot(reader, value);
    cache.Close();
}

// Looks at direct children only and returns the first match, or a null iterator when there is
// none, so callers check IsNull before going deeper.
TypeTreeIterator FindChild(TypeTreeIterator parent, const std::string& name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (name == child.Name())
            return child;
    return TypeTreeIterator();
}

// Appends the bytes in the machine's own order, which suits only the readers that do not swap.
void AppendUInt32(SerializeByteArray& out, UInt32 value)
{
    const auto* bytes = reinterpret_cast<const UInt8*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendFloat(SerializeByteArray& out, float value)
{
    // Copies the bit pattern instead of converting the number: 1.0f is appended as 0x3F800000,
    // where a cast would give 1.
    UInt32 bits;
    memcpy(&bits, &value, 4);
    AppendUInt32(out, bits);
}

// The field after the array shows whether the array consumed exactly its stored elements.
struct FixedHolder
{
    staticvector<float, 3> fixed;
    SInt32 after = 0;
    static const char* GetTypeString() { return "FixedHolder"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(fixed);
        TRANSFER(after);
    }
};

// A lone array, so a block in the store or an error in the log can only come from reading it.
struct ArrayHolder
{
    BlobArray<float> values;
    static const char* GetTypeString() { return "ArrayHolder"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(values);
    }
};
} // namespace

TEST(BlobFoundation, ComputeCRC32OfNames)
{
    struct Case
    {
        const char* name;
        uint32_t crc;
    };
    // The empty name hashes to 0, and 0xCBF43926 is the well-known check value of the standard
    // CRC-32.
    const Case cases[] = {{"", 0u}, {"123456789", 0xCBF43926u}, {"a", 0xE8B7BE43u}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeCRC32(c.name), c.crc) << c.name;
    // With a length given, only the first nine characters count, so the trailing xyz must not
    // change the result.
    EXPECT_EQ(ComputeCRC32("123456789xyz", 9), 0xCBF43926u);
}

TEST(BlobFoundation, ChainedAllocatorCarvesAlignedPiecesFromBlocks)
{
    ChainedBlobAllocator allocator;
    std::vector<UInt8*> pieces;
    // 100 pieces of 100 bytes fill about 2.5 blocks of 4,096 bytes.
    for (int i = 0; i < 100; ++i)
    {
        auto* p = static_cast<UInt8*>(allocator.Allocate(100, 16));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // Each piece is filled with its own index, which fits a byte for all 100. The check waits
        // until every piece is written, so a later piece running over an earlier one is caught.
        memset(p, i, 100);
        pieces.push_back(p);
    }
    // With 16-byte alignment the pieces start 112 bytes apart, so at most 36 fit in a block and
    // 100 pieces need three: 36, 36 and 28.
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(pieces[size_t(i)][99], UInt8(i)) << "pieces overlap at " << i;

    struct Case
    {
        size_t size;
        size_t alignment;
    };
    // Covers alignments above 16 and two sizes that are larger than a whole 4,096-byte block.
    const Case cases[] = {{1, 1}, {3, 4}, {8, 8}, {24, 64}, {16, 256}, {10000, 16}, {5000, 128}};
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.size, c.alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.size << " " << c.alignment;
        memset(p, 0xAB, c.size);
    }
    // Invalidates every piece handed out above, so it comes after the last use of them.
    allocator.Reset();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // Usable again after a reset.
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}

TEST(BlobFoundation, ReserveMakesOneBlockOfTheExactSizeFirst)
{
    ChainedBlobAllocator allocator;
    // Reserving nothing must not leave an empty block behind.
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    allocator.Reserve(10000);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // A blob of the reserved size fits the one block, pieces back to back.
    auto* first = static_cast<UInt8*>(allocator.Allocate(9000, 16));
    // 9000 is divisible by 4, so no padding is needed and the two pieces fill the 10,000 bytes
    // exactly. With an alignment of 16 the second would start at 9008 and no longer fit.
    auto* second = static_cast<UInt8*>(allocator.Allocate(1000, 4));
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(second, first + 9000);
    // Writes across both pieces through the first pointer, which is valid only because they lie
    // back to back in one block.
    memset(first, 1, 10000);
    // Past the reservation the chain grows again.
    allocator.Allocate(16, 16);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
}

TEST(BlobFoundation, RuntimeAllocatorGivesAlignedBlocksFreedOneByOne)
{
    RuntimeAllocator allocator;
    for (size_t alignment : {size_t(4), size_t(16), size_t(64)})
    {
        void* p = allocator.Allocate(40, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        memset(p, 1, 40);
        // Each block is given back on its own, unlike the chained allocator, which drops all its
        // blocks at once.
        allocator.Deallocate(p);
    }
    // Null must be accepted, so callers need no check of their own.
    allocator.Deallocate(nullptr);
}

TEST(BlobFoundation, PackedCopyReadsEqualAfterTheSourceIsFreed)
{
    ChainedBlobAllocator expectedStore;
    // A second, identical root to compare with, because the source is already freed when the
    // comparison runs.
    const BlobRoot* expected = BuildRoot(expectedStore);

    ChainedBlobAllocator copyStore;
    // Declared outside the inner scope because it has to outlive sourceStore. The closing brace
    // frees the source, so an offset still leading there would make the comparison read freed
    // memory.
    const BlobRoot* copy;
    {
        ChainedBlobAllocator sourceStore;
        BlobRoot* source = BuildRoot(sourceStore);
        copy = CopyBlob(*source, copyStore);
        EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(source));
        // The copy's offsets lead into the copy, not back to the source.
        EXPECT_NE(static_cast<const void*>(copy->leaf.Get()), static_cast<const void*>(source->leaf.Get()));
        EXPECT_NE(static_cast<const void*>(copy->values.begin()), static_cast<const void*>(source->values.begin()));
    }
    ExpectRootsEqual(*copy, *expected);
    const auto* begin = reinterpret_cast<const UInt8*>(copy);
    const auto* leaf = reinterpret_cast<const UInt8*>(copy->leaf.Get());
    // The leaf has to lie behind the root and within one block size of it, as expected of a blob
    // packed into a single piece of memory.
    EXPECT_GT(leaf, begin);
    EXPECT_LT(leaf, begin + ChainedBlobAllocator::kBlockSize);
}

TEST(BlobFoundation, StreamsRoundTripInBothByteOrders)
{
    ChainedBlobAllocator sourceStore;
    BlobRoot* source = BuildRoot(sourceStore);
    for (bool swap : {false, true})
    {
        SerializedFixture fixture;
        MakeFixture(*source, fixture, swap);

        // Serves both reads below and is declared before both roots, so it is destroyed after
        // them.
        ChainedBlobAllocator readStore;
        BlobRoot streamed;
        if (swap)
            ReadBlobStream<true>(streamed, fixture.data, readStore);
        else
            ReadBlobStream<false>(streamed, fixture.data, readStore);
        ExpectRootsEqual(streamed, *source);

        BlobRoot tolerant;
        SafeReadBlob(tolerant, fixture, readStore);
        ExpectRootsEqual(tolerant, *source);
    }
}

TEST(BlobFoundation, TypeTreeHasOffsetPtrWithOneDataChildAndArraysAsVectors)
{
    // Left empty on purpose: the tree has to describe the pointer's target and the array elements
    // from their types, even with a null leaf and no values.
    BlobRoot root;
    TypeTree tree;
    GenerateTypeTree(root, tree);

    TypeTreeIterator leaf = FindChild(tree.Root(), "leaf");
    ASSERT_FALSE(leaf.IsNull());
    EXPECT_STREQ(leaf.Type(), "OffsetPtr");
    TypeTreeIterator data = leaf.Children();
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.Name(), "data");
    EXPECT_STREQ(data.Type(), "BlobLeaf");
    // The target is the only child, so the stream has no separate mark for a null pointer.
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_FALSE(FindChild(data, "index").IsNull());

    // Both containers share one inner layout, an Array node holding size and then data, and differ
    // only in the type name of the outer node.
    const std::pair<const char*, const char*> arrays[] = {{"values", "vector"}, {"fixed", "staticvector"}};
    for (const auto& [name, type] : arrays)
    {
        TypeTreeIterator array = FindChild(tree.Root(), name);
        ASSERT_FALSE(array.IsNull()) << name;
        EXPECT_STREQ(array.Type(), type) << name;
        TypeTreeIterator inner = array.Children();
        ASSERT_FALSE(inner.IsNull()) << name;
        EXPECT_STREQ(inner.Name(), "Array") << name;
        TypeTreeIterator size = inner.Children();
        ASSERT_FALSE(size.IsNull()) << name;
        EXPECT_STREQ(size.Name(), "size") << name;
        EXPECT_STREQ(size.Next().Name(), "data") << name;
        EXPECT_STREQ(size.Next().Type(), "float") << name;
    }
}

// A null pointer does not survive a round trip: a default BlobLeaf is written in its place, and
// the reader gets a real target holding zeros. The value in after shows that the following fields
// still line up.
TEST(BlobFoundation, EmptyOffsetPtrIsWrittenAsDefaultTarget)
{
    BlobRoot root;
    root.after = 5;
    SerializeByteArray bytes;
    WriteToBytes(root, bytes);
    ChainedBlobAllocator store;
    BlobRoot read;
    ReadBlobStream<false>(read, bytes, store);
    ASSERT_FALSE(read.leaf.IsNull());
    EXPECT_EQ(read.leaf->value, 0.0f);
    EXPECT_EQ(read.leaf->index, 0);
    EXPECT_TRUE(read.values.empty());
    EXPECT_EQ(read.after, 5);
}

TEST(BlobFoundation, StaticVectorKeepsItsCapacityFromAnyStoredCount)
{
    struct Case
    {
        UInt32 storedCount;
        std::vector<float> expected;
    };
    // Elements a shorter count leaves out keep their earlier values (-1).
    const Case cases[] = {
        {3, {0, 1, 2}},
        {3 + 5, {0, 1, 2}},
        {2, {0, 1, -1}},
        {0, {-1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        // Lays out the count, the elements and a marker. At count 8 the reader has to pass 32
        // bytes of floats to reach the marker; stopping after three would put 0x40400000, the bits
        // of 3.0f, into after.
        SerializeByteArray bytes;
        AppendUInt32(bytes, c.storedCount);
        for (UInt32 i = 0; i < c.storedCount; ++i)
            AppendFloat(bytes, float(i));
        AppendUInt32(bytes, 0x5A5A5A5Au);

        FixedHolder holder;
        for (float& v : holder.fixed)
            v = -1;
        // No blob allocator is needed here, since the elements lie inside the holder itself.
        ReadFromBytes(holder, bytes);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(holder.fixed[i], c.expected[i]) << c.storedCount << " " << i;
        EXPECT_EQ(holder.after, 0x5A5A5A5A) << "the surplus was not consumed at count " << c.storedCount;
    }

    FixedHolder written;
    SerializeByteArray out;
    WriteToBytes(written, out);
    UInt32 count;
    memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 3u);
    // The count, three floats and after make 20 bytes. The written count is the capacity, even
    // though no element was ever set.
    EXPECT_EQ(out.size(), 4u + 3 * 4 + 4);
}

TEST(BlobFoundation, ArrayCountBeyondTheBytesLeftReadsEmptyWithAnError)
{
    SerializeByteArray bytes;
    // This many floats would take 4 GiB, a byte size that wraps to 0 in 32 bits, while only four
    // bytes follow. The count therefore has to be checked without a 32-bit product.
    AppendUInt32(bytes, 0x40000000u);
    AppendFloat(bytes, 1.0f);
    LogCapture log;
    ChainedBlobAllocator store;
    ArrayHolder holder;
    ReadBlobStream<false>(holder, bytes, store);
    EXPECT_TRUE(holder.values.empty());
    // No block may exist, which shows that the count is rejected before memory is requested for
    // it.
    EXPECT_EQ(store.GetBlockCount(), 0u);
    EXPECT_FALSE(log.Messages(LogType_Error).empty());
}

TEST(BlobFoundation, ReadWithoutAllocatorFailsClearly)
{
    SerializeByteArray bytes;
    // The stream is complete and its count is right, so the absent allocator is the only reason
    // for the read to fail.
    AppendUInt32(bytes, 2);
    AppendFloat(bytes, 1.0f);
    AppendFloat(bytes, 2.0f);
    LogCapture log;
    ArrayHolder holder;
    ReadFromBytes(holder, bytes);
    EXPECT_TRUE(holder.values.empty());
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    // Stops the test here when nothing was logged, because errors[0] below needs at least one
    // entry.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("blob allocator"), std::string::npos) << errors[0];
}
