/*
 * Checks how BlobWrite lays data out as one block that can be used in place, with pointers stored
 * as offsets from their own position. Some tests drive the steps by hand: the pointer is written
 * with TransferPtrImpl, its target is pushed, filled and popped, and ReduceCopyImpl then tries to
 * replace the target with an equal earlier copy. Another sends a whole structure through
 * TransferRoot and reads the bytes back as that structure.
 */
#include "Runtime/Serialize/Transfer/BlobWrite.h"

#include <gtest/gtest.h>

namespace
{
struct Leaf
{
    float a = 0;
    SInt32 b = 0;
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

struct Holder
{
    OffsetPtr<Leaf> leaf;
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(leaf);
    }
};

// With 8-byte offset pointers the tag sits at 0, padding follows, and the pointers are at 8, 16
// and 24.
struct Root
{
    UInt8 tag = 0;
    OffsetPtr<Leaf> leaf;
    OffsetPtr<Holder> holder;
    OffsetPtr<Leaf> none;
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(tag);
        TRANSFER(leaf);
        TRANSFER(holder);
        TRANSFER(none);
    }
};

// Copies the value out, so at needs no alignment; the bytes are read in the host's order.
SInt64 Read64(const SerializeByteArray& b, size_t at)
{
    SInt64 v;
    memcpy(&v, b.data() + at, 8);
    return v;
}
} // namespace

TEST(BlobWrite, PointerTargetIsAlignedAndGapZeroed)
{
    SerializeByteArray out;
    BlobWrite blob(out, 0, 5);
    blob.Push(20, nullptr, 4);
    for (size_t i = 0; i < 20; ++i)
        out[i] = 0xEE;
    SInt32 a = 1, b = 2;
    blob.TransferBasicData(a);
    blob.TransferBasicData(b);
    BlobWrite::ReduceCopyData reduce;
    // The pointer lies at 8, after the two integers. The block ends at 20, which rounds up to 32
    // for an alignment of 16, so the stored offset is 32 - 8 = 24.
    blob.TransferPtrImpl(true, &reduce, 16);
    EXPECT_EQ(blob.GetActiveOffset(), 12u);
    UInt8 payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    blob.Push(12, payload, 16);
    ASSERT_EQ(out.size(), 44u);
    UInt32 offset;
    memcpy(&offset, out.data() + 8, 4);
    EXPECT_EQ(offset, 24u);
    for (size_t i = 20; i < 32; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(blob.GetActiveOffset(), 32u);
    EXPECT_EQ(reduce.ptrPosition, 8u);
    EXPECT_EQ(reduce.targetPosition, 32u);
    EXPECT_EQ(reduce.blobSize, 20u);
}

TEST(BlobWrite, OffsetPointerWidthAndByteOrderPerTarget)
{
    struct Case
    {
        BuildTargetPlatform target;
        UInt32 flags;
        size_t ptrSize;
        SerializeByteArray expected;
    } cases[] = {
        {-2, 0, 8, {24, 0, 0, 0, 0, 0, 0, 0}},
        {19, 0, 8, {24, 0, 0, 0, 0, 0, 0, 0}},
        {19, kTransferSwapBytes, 8, {0, 0, 0, 0, 0, 0, 0, 24}},
        {5, 0, 4, {24, 0, 0, 0}},
        {5, kTransferSwapBytes, 4, {0, 0, 0, 24}},
    };
    for (const Case& c : cases)
    {
        SerializeByteArray out;
        BlobWrite blob(out, c.flags, c.target);
        EXPECT_EQ(blob.GetOffsetPtrSize(), c.ptrSize) << c.target;
        EXPECT_EQ(blob.AllowDataLayoutValidation(), c.ptrSize == 8);
        blob.Push(32, nullptr, 4);
        blob.WritePtrValueAtLocation(0, 24);
        // Compares just the bytes of the pointer, 4 or 8 depending on the target; the rest of the
        // 32 is ignored.
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin())) << c.target << " " << c.flags;
    }
    SerializeByteArray out;
    EXPECT_TRUE(BlobWrite(out, 0, 24).Use64BitOffsetPtr());
    // Target -2 answers false although its pointers are 8 bytes wide in the table above, so this
    // query is not a test of the width.
    EXPECT_FALSE(BlobWrite(out, 0, -2).Use64BitOffsetPtr());
    EXPECT_TRUE(BlobWrite(out, 0, 3).IsBuildingTargetPlatform(-1));
    EXPECT_FALSE(BlobWrite(out, 0, -2).IsBuildingTargetPlatform(-1));
    EXPECT_TRUE(BlobWrite(out, 0, 7).IsBuildingTargetPlatform(7));
    EXPECT_TRUE(BlobWrite(out, kTransferSwapBytes, 7).ConvertEndianess());
}

TEST(BlobWrite, NullPointerWritesZeroAndIsNeverReduced)
{
    SerializeByteArray out;
    BlobWrite blob(out, 0, -2);
    blob.SetReduceCopy(true);
    blob.Push(16, nullptr, 8);
    // Filled with a nonzero pattern, so the zero read back must have been written by the null
    // pointer.
    memset(out.data(), 0xAA, 16);
    BlobWrite::ReduceCopyData reduce;
    blob.TransferPtrImpl(false, &reduce, 8);
    EXPECT_EQ(Read64(out, 0), 0);
    EXPECT_EQ(blob.GetActiveOffset(), 8u);
    EXPECT_EQ(reduce.targetPosition, BlobWrite::kNullReduceCopy);
    // The null marker in targetPosition makes this a no-op: the block keeps its 16 bytes.
    blob.ReduceCopyImpl(reduce, 8);
    EXPECT_EQ(out.size(), 16u);
}

TEST(BlobWrite, BlockLoadsInPlaceWithReusedCopies)
{
    Leaf sourceLeaf{1.5f, 7};
    // A separate object with equal values: sharing it depends on comparing content, not addresses.
    Leaf sameLeaf{1.5f, 7};
    Holder sourceHolder;
    sourceHolder.leaf.Set(&sameLeaf);
    Root source;
    source.tag = 3;
    source.leaf.Set(&sourceLeaf);
    source.holder.Set(&sourceHolder);

    for (bool reduce : {false, true})
    {
        SerializeByteArray out;
        BlobWrite blob(out, 0, -2);
        blob.SetReduceCopy(reduce);
        blob.TransferRoot(source);
        // Root 32 bytes, its leaf at 32, the holder at 40, the holder's leaf at 48 unless reused.
        EXPECT_EQ(out.size(), reduce ? 48u : 56u);
        const Root* loaded = reinterpret_cast<const Root*>(out.data());
        EXPECT_EQ(loaded->tag, 3);
        ASSERT_FALSE(loaded->leaf.IsNull());
        EXPECT_EQ(loaded->leaf->a, 1.5f);
        EXPECT_EQ(loaded->leaf->b, 7);
        EXPECT_TRUE(loaded->none.IsNull());
        const Leaf* inner = loaded->holder->leaf.Get();
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->b, 7);
        if (reduce)
        {
            // The reused leaf lies before the pointer: a negative, sign-extended offset.
            EXPECT_EQ(inner, loaded->leaf.Get());
            // The holder's pointer is at 40 and the shared leaf at 32, hence 32 - 40 = -8. Without
            // reuse the leaf follows at 48, giving 8.
            EXPECT_EQ(Read64(out, 40), -8);
        }
        else
        {
            EXPECT_EQ(Read64(out, 40), 8);
        }
    }
}

TEST(BlobWrite, ReduceCopyFindsTheFirstAlignedMatch)
{
    SerializeByteArray out;
    BlobWrite blob(out, 0, 5);
    blob.SetReduceCopy(true);
    // Room for two 4-byte offset pointers, at 0 and 4.
    blob.Push(8, nullptr, 4);
    UInt8 bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<UInt8>(i + 1);
    BlobWrite::ReduceCopyData first, second;
    blob.TransferPtrImpl(true, &first, 16);
    blob.Push(16, bytes, 16);
    // The content has to be in the block before ReduceCopyImpl runs, as that compares bytes
    // already written.
    memcpy(out.data() + 16, bytes, 16);
    blob.Pop();
    // Nothing earlier matches the first copy, so it stays at 16 and the block at 32 bytes.
    blob.ReduceCopyImpl(first, 16);
    EXPECT_EQ(out.size(), 32u);
    size_t before = out.size();
    blob.TransferPtrImpl(true, &second, 16);
    blob.Push(16, bytes, 16);
    memcpy(out.data() + 32, bytes, 16);
    blob.Pop();
    // The second copy had grown the block to 48. The match at 16 cuts it back to 32 and redirects
    // the pointer at 4 from its own copy to the first.
    blob.ReduceCopyImpl(second, 16);
    EXPECT_EQ(out.size(), before);
    UInt32 offset;
    memcpy(&offset, out.data() + 4, 4);
    EXPECT_EQ(offset, 12u); // 16 - 4: the first copy
}
