/*
 * Exercises how object references pass through the transfer kinds, along with build target values
 * and renamed fields. References holds one strong, one weak and one listed reference, and Linked
 * exposes them to the remapper, so the same three fields serve the ID remapping test, the strong
 * reference walk and the stream and tree checks. Persistent manager and name conversion state
 * outlives a single test, so the fixture clears both in TearDown.
 */
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
struct References
{
    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<PPtr<Object>> m_List;
    DECLARE_SERIALIZE(References)
};
template<class TransferFunction>
void References::Transfer(TransferFunction& transfer)
{
    // Only this field carries the strong flag; the walk in StrongReferenceWalk relies on that to
    // tell it from m_Weak.
    TRANSFER_WITH_FLAGS(m_Strong, kStrongPPtrMask);
    TRANSFER(m_Weak);
    TRANSFER(m_List);
}

// An object whose only fields are references.
class Linked : public Object
{
public:
    Linked(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(GameObject); }
    using Object::VirtualRedirectTransfer;
    // The remapper is the one transfer kind this class handles itself, and it visits the
    // references directly without any fields of the base Object.
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override { TransferRoot(transfer, refs); }
    References refs;
};

class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags flags) override
    {
        seen.push_back({instanceID, flags});
        // The shifted result makes it visible whether the remapper stored the returned ID: 2
        // becomes 1002 if it did.
        return instanceID + 1000;
    }
    std::vector<std::pair<int, UInt32>> seen;
};

class TransferObjectTest : public ObjectModelTest
{
protected:
    Linked* MakeLinked()
    {
        Linked* l =
            new (operator new(sizeof(Linked), kMemBaseObject, false, 16, __FILE__, __LINE__)) Linked(kMemBaseObject, kObjectCreationLocked);
        Object::AllocateAndAssignInstanceID(l);
        return l;
    }
    void TearDown() override
    {
        // Runs before the base TearDown so that neither the manager nor the registered renames
        // carry over into the next test.
        SetIPersistentManagerStandIn(nullptr);
        CleanupAllowNameConversions();
        ObjectModelTest::TearDown();
    }
};
} // namespace

TEST(TransferFlags, TargetsAndSubTargets)
{
    EXPECT_EQ(BuildTargetSelection(), BuildTargetSelection::NoTarget());
    EXPECT_EQ(BuildTargetSelection().platform, -2);
    EXPECT_NE(BuildTargetSelection(5, 0), BuildTargetSelection(5, 1));
    // Both arguments are cut to their field widths: 0x1FF keeps its low 8 bits, and the mask keeps
    // its low 24, so 0x80000003 loses bit 31 and becomes 3.
    MobileBuildSubTarget sub(0x1FF, 0x80000003u);
    EXPECT_EQ(sub.GetTextureSubtarget(), 0xFFu);
    EXPECT_EQ(sub.GetGraphicsAPIMask(), 0x000003u); // bits above 23 of the mask are shifted out
    EXPECT_TRUE(sub.IsGraphicsAPIEnabled(1));
    EXPECT_TRUE(sub.IsGraphicsAPIEnabled(33)); // api & 31
    EXPECT_FALSE(sub.IsGraphicsAPIEnabled(2));
    // Bit 24 is the first one outside the 24-bit mask, so it reads as disabled even when all 32
    // input bits are set.
    EXPECT_FALSE(MobileBuildSubTarget(0xFFFFFFFFu).IsGraphicsAPIEnabled(24));
    for (int target : {-2, -1, 0, 5, 18, 19, 20, 23, 24, 25, 26})
        EXPECT_EQ(TargetUses64BitOffsetPtr(target), target == 19 || target == 24 || target == 25) << target;
}

TEST(TransferRemap, MetaFlagStack)
{
    // Pushing combines the new flag with the current ones (0x40 then 0x800 gives 0x840), popping
    // returns to the previous level, and adding changes the current level in place.
    RemapPPtrTransfer transfer(0, true);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x800);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x840u);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetMetaFlags(), 0x40u);
    transfer.AddMetaFlag(0x1);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x41u);
    // The copy owns its stack: a push on it leaves the source at 0x41.
    RemapPPtrTransfer copy = transfer;
    copy.PushMetaFlag(0x2);
    EXPECT_EQ(copy.GetMetaFlags(), 0x43u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x41u);
}

TEST(TransferRemap, VisitsEveryReferenceWithItsFlags)
{
    for (bool read : {false, true})
    {
        References refs;
        refs.m_Strong.SetInstanceID(2);
        refs.m_Weak.SetInstanceID(4);
        refs.m_List = {PPtr<Object>(6), PPtr<Object>(8)};
        RecordingFunctor functor;
        RemapPPtrTransfer transfer(0, read);
        transfer.SetGenerateIDFunctor(&functor);
        TransferRoot(transfer, refs);
        // The functor sees the same IDs, flags and order in both modes, following the order of the
        // fields in References::Transfer. Only the reading mode writes the returned IDs back.
        EXPECT_EQ(functor.seen, (std::vector<std::pair<int, UInt32>>{{2, 0x40}, {4, 0}, {6, 0}, {8, 0}}));
        EXPECT_EQ(refs.m_Strong.GetInstanceID(), read ? 1002 : 2);
        EXPECT_EQ(refs.m_List[1].GetInstanceID(), read ? 1008 : 8);
        EXPECT_EQ(transfer.IsReadingPPtr(), read);
    }
}

TEST_F(TransferObjectTest, StrongReferenceWalk)
{
    Linked* a = MakeLinked();
    Linked* b = MakeLinked();
    Linked* weak = MakeLinked();
    a->refs.m_Strong = b;
    b->refs.m_Strong = a;                  // cycle
    a->refs.m_Weak = weak;                 // not followed
    b->refs.m_List = {PPtr<Object>(-999)}; // missing object
    weak->refs.m_Strong = a;
    InstanceIDSet found;
    CollectStrongReferences(a, found);
    // The cycle ends with each object in the set once. The weak object stays out although it
    // points at a, because being reachable depends on the direction of the reference.
    EXPECT_EQ(found, (InstanceIDSet{a->GetInstanceID(), b->GetInstanceID()}));
}

TEST_F(TransferObjectTest, ReferencesInStreamsAndTrees)
{
    FakePersistentManager manager;
    References refs;
    refs.m_Strong.SetInstanceID(12);
    refs.m_Weak.SetInstanceID(0);
    refs.m_List = {PPtr<Object>(14)};

    // In a file: (file index, local ID) through the remapper.
    SerializeByteArray bytes;
    WriteToBytes(refs, bytes, false, kTransferFromFile);
    // Each reference takes 4 bytes of file ID and 8 of path ID, and the list adds a 4-byte count:
    // 40 bytes in all.
    ASSERT_EQ(bytes.size(), 12u + 12u + 4u + 12u);
    SInt32 fileID;
    SInt64 pathID;
    // Copied out with memcpy because the fields are packed in a byte array: the 8-byte path ID
    // starts at offset 4.
    memcpy(&fileID, bytes.data(), 4);
    memcpy(&pathID, bytes.data() + 4, 8);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 12000);
    References back;
    ReadFromBytes(back, bytes, false, kTransferFromFile);
    EXPECT_EQ(back.m_Strong.GetInstanceID(), 12);
    EXPECT_EQ(back.m_List.at(0).GetInstanceID(), 14);

    // In memory: the instance ID in place of the file ID, eight zero bytes.
    SerializeByteArray plain;
    WriteToBytes(refs, plain, true);
    memcpy(&fileID, plain.data(), 4);
    // This stream was written swapped, so the raw four bytes must be swapped back before
    // comparing.
    EXPECT_EQ(SwapBytes32(static_cast<UInt32>(fileID)), 12u);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(plain[i], 0);
    References plainBack;
    ReadFromBytes(plainBack, plain, true);
    EXPECT_EQ(plainBack.m_Strong.GetInstanceID(), 12);

    TypeTree tree;
    GenerateTypeTree(refs, tree);
    TypeTreeIterator strong = tree.Root().Children();
    EXPECT_STREQ(strong.Type(), "PPtr<Object>");
    EXPECT_EQ(strong.GetNode().m_ByteSize, 12);
    EXPECT_STREQ(strong.Children().Name(), "m_FileID");
    EXPECT_STREQ(strong.Children().Type(), "int");
    EXPECT_STREQ(strong.Children().Next().Type(), "SInt64");

    // The tolerant reader: element type names may differ from the class asked for.
    SerializedFixture fixture;
    MakeFixture(refs, fixture);
    UInt32 offset;
    TypeTreeIterator element = FindTypeTreeNodeByPath(fixture.tree.Root(), "m_List.Array.data");
    // Only the tree's name for the element type changes; the stored bytes stay as they were. The
    // read must therefore accept PPtr<Texture> where PPtr<Object> is expected and still deliver ID
    // 14.
    fixture.tree.SetStringOffset("PPtr<Texture>", offset);
    fixture.tree.GetNode(element.GetPosition()).m_TypeStrOffset = offset;
    References safe;
    SafeReadFixture(safe, fixture);
    EXPECT_EQ(safe.m_Strong.GetInstanceID(), 12);
    ASSERT_EQ(safe.m_List.size(), 1u);
    EXPECT_EQ(safe.m_List[0].GetInstanceID(), 14);
}

TEST_F(TransferObjectTest, RenamesForDerivedTypes)
{
    // Abstract base: only the concrete classes below it.
    RegisterAllowNameConversionInDerivedTypes("Texture", "m_Old", "m_New");
    // Fetched once after the first registration; the later checks expect the same table to show
    // entries added afterwards.
    const AllowNameConversions* table = GetAllowNameConversions();
    ASSERT_NE(table, nullptr);
    // Registration takes the old name first, while the query takes the new name first.
    EXPECT_TRUE(table->IsAllowed("Texture2D", "m_New", "m_Old"));
    EXPECT_FALSE(table->IsAllowed("Texture", "m_New", "m_Old"));
    // A concrete class: itself.
    RegisterAllowNameConversionInDerivedTypes("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    EXPECT_TRUE(table->IsAllowed("Projector", "m_Orthographic", "m_IsOrthoGraphic"));
    // An unknown class name is accepted without creating an entry.
    RegisterAllowNameConversionInDerivedTypes("NoSuchClass", "a", "b");
    EXPECT_EQ(table->Find("NoSuchClass", "b"), nullptr);
}
