// Transfers in the fully linked player: classes of the same name in two
// libraries share their inline Transfer templates' symbols, and the linker
// keeps one of them for both. A physics collider read in a player that also
// links the humanoid blobs must still run its own fields' transfer.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryWrite.h"

// A named namespace: the unity build joins the test files.
namespace linkedtransfertests
{
BoxCollider* NewBoxCollider() { return static_cast<BoxCollider*>(BoxCollider::PRODUCE(kMemBaseObject, kObjectCreationLocked)); }

// The object's own bytes that no field of any transfer may touch: its
// virtual table pointer.
const void* VirtualTableOf(const Object& object)
{
    const void* table;
    std::memcpy(&table, static_cast<const void*>(&object), sizeof(table));
    return table;
}
TEST(LinkedTransfers, ABoxColliderWritesAndReadsItsOwnStoredFormInAPlayerWithTheHumanoidBlobs)
{
    // The stored form, built by hand: game object and material references
    // (file ID, path ID), is-trigger, enabled, padding to 4, size, centre.
    SerializeByteArray expected;
    auto put = [&expected](const auto& value) {
        const auto* bytes = reinterpret_cast<const UInt8*>(&value);
        expected.insert(expected.end(), bytes, bytes + sizeof(value));
    };
    for (int reference = 0; reference < 2; ++reference)
    {
        put(SInt32(0));
        put(SInt64(0));
    }
    put(UInt8(0));
    put(UInt8(1));
    put(UInt16(0));
    for (float f : {2.0f, 4.0f, 6.0f, 1.0f, 2.0f, 3.0f})
        put(f);

    BoxCollider* source = NewBoxCollider();
    BoxCollider* target = NewBoxCollider();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    source->SetSize(Vector3f(2, 4, 6));
    source->SetCenter(Vector3f(1, 2, 3));

    SerializeByteArray written;
    {
        ByteArrayCacheWriter sink(written);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.Open(sink);
        static_cast<Object*>(source)->VirtualRedirectTransfer(writer);
        ASSERT_TRUE(cache.Close());
    }
    EXPECT_EQ(written, expected);

    const void* table = VirtualTableOf(*target);
    {
        ByteArrayCacheReader input(expected);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.Open(input, 0, expected.size());
        static_cast<Object*>(target)->VirtualRedirectTransfer(reader);
        EXPECT_EQ(cache.Close(), expected.size());
    }
    ASSERT_EQ(VirtualTableOf(*target), table) << "the read wrote over the object's virtual table";
    EXPECT_EQ(target->GetClassIDVirtualInternal(), CLASS_ID(BoxCollider));
    EXPECT_EQ(target->GetSize(), Vector3f(2, 4, 6));
    EXPECT_EQ(target->GetCenter(), Vector3f(1, 2, 3));
    DestroyAndFreeObject(source);
    DestroyAndFreeObject(target);
}
} // namespace linkedtransfertests
