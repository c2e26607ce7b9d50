/*
 * Checks how a Remapper hands out instance IDs for pairs of file index and local ID, first on a
 * bare Remapper and then through a persistent manager. The bare cases ask for an ID and look it up
 * again, so both directions of the mapping are checked. The fixture cases go through paths,
 * external file lists and small files written to a temporary folder. IDs are given out in
 * sequence, so many expected numbers follow from the earlier calls in the same test; adding or
 * moving a call shifts them.
 */
#include <algorithm>
#include <limits>
#include <set>

#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Remapper.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

#include "TestSupport/LogCapture.h"

namespace
{
SerializedObjectIdentifier Identifier(int file, SInt64 local) { return SerializedObjectIdentifier{file, local}; }

// Starts from {99, 99}, a value no test stores, so a failed lookup that left its output untouched
// would show. The tests expect a failure to write {-1, 0}.
SerializedObjectIdentifier LookUpIdentifier(const Remapper& remapper, int instanceID, bool* found = nullptr)
{
    SerializedObjectIdentifier identifier{99, 99};
    bool ok = remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
    if (found)
        *found = ok;
    return identifier;
}
} // namespace

// New identifiers take the next even number, so three of them give 2, 4 and 6, and asking for (0,
// 1) again returns its 2 without using up a number.
TEST(RemapperIDs, NewIdentifiersGetEvenIDsAndKeepThem)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(0, 1)), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(0, 2)), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(1, 1)), 6);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(0, 1)), 2);
    // File index -1 names no file. The answer is 0 and no number is spent, as the next new
    // identifier below still gets 8.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(-1, 5)), 0);
    EXPECT_EQ(LookUpIdentifier(remapper, 6), Identifier(1, 1));

    bool found = true;
    // 8 has not been handed out yet at this point, so the lookup has to fail.
    EXPECT_EQ(LookUpIdentifier(remapper, 8, &found), Identifier(-1, 0));
    EXPECT_FALSE(found);

    remapper.Remove(4);
    EXPECT_EQ(LookUpIdentifier(remapper, 4, &found), Identifier(-1, 0));
    EXPECT_FALSE(found);
    // A removed identifier gets a new ID, never the old one.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(0, 2)), 8);
}

// File 3 holds the smallest and largest local IDs. Its neighbours in order by file and then local
// ID are (2, INT64_MAX) and (4, INT64_MIN), so a removal range that is off by one at either end
// would take one of them.
TEST(RemapperIDs, RemovingAFileDropsOnlyItsEntries)
{
    Remapper remapper;
    const SInt64 locals[] = {INT64_MIN, -1, 0, 7, INT64_MAX};
    for (SInt64 local : locals)
        remapper.GetOrCreateInstanceID(Identifier(3, local));
    int other2 = remapper.GetOrCreateInstanceID(Identifier(2, INT64_MAX));
    int other4 = remapper.GetOrCreateInstanceID(Identifier(4, INT64_MIN));
    std::vector<int> removed;
    remapper.RemoveCompleteSerializedFileIndex(3, removed);
    // The local IDs were added in rising order, so the removed IDs come back as 2 to 10. The two
    // neighbours hold 12 and 14 and must not be listed.
    EXPECT_EQ(removed, (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_EQ(remapper.Size(), 2u);
    EXPECT_EQ(LookUpIdentifier(remapper, other2), Identifier(2, INT64_MAX));
    EXPECT_EQ(LookUpIdentifier(remapper, other4), Identifier(4, INT64_MIN));
    bool found = true;
    // 6 was the third ID given out, for local ID 0 of file 3.
    LookUpIdentifier(remapper, 6, &found);
    EXPECT_FALSE(found);
}

// The block starts at the next ID after the highest, 10002, and a local ID maps to 10002 + 2 *
// local. Local ID 5 gives 10012 and local ID 0 gives 10002, in whatever order they are asked for.
TEST(RemapperIDs, InstanceIDBlockMapsLocalIDsWithoutEntries)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(10000);
    remapper.SetupInstanceIDBlock(3, 5);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(3, 5)), 10012);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(3, 0)), 10002);
    EXPECT_EQ(LookUpIdentifier(remapper, 10012), Identifier(3, 5));
    // Size counts table entries, and IDs worked out from the block add none.
    EXPECT_EQ(remapper.Size(), 0u);
    // Other files keep going through the maps, above the block.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(1, 5)), 10014);

    // Clearing the block makes its IDs unknown but does not free the numbers: after 10014 the same
    // identifier gets 10016 from the table, not its former 10012.
    remapper.ClearInstanceIDBlock();
    bool found = true;
    EXPECT_EQ(LookUpIdentifier(remapper, 10012, &found), Identifier(-1, 0));
    EXPECT_FALSE(found);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Identifier(3, 5)), 10016);
}

// Adds a persistent manager to the file test base. It is created after the base has started the
// object model and the file system, and deleted before the base takes them down.
class RemapperManagerTest : public SerializedFileTestBase
{
protected:
    void SetUp() override
    {
        SerializedFileTestBase::SetUp();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        delete m_Manager;
        SerializedFileTestBase::TearDown();
    }
    PersistentManager* m_Manager = nullptr;
};

// The first three IDs are 2, 4 and 6. Without the call to DoneLoadingManagers the next would be 8;
// with it, numbering goes on from 10000 and gives 10002.
TEST_F(RemapperManagerTest, DoneLoadingManagersMovesLoadedIDsAboveTenThousand)
{
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("mainData", i), 2 * i);
    m_Manager->DoneLoadingManagers();
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("level0", 1), 10002);
    // Run-time objects continue below -10000.
    Object* runtime = Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked);
    // Run-time objects count downwards through negative IDs, so they cannot meet the positive ones
    // given to objects from files.
    EXPECT_LE(runtime->GetInstanceID(), -10002);
}

TEST_F(RemapperManagerTest, RemovingThePathsOfUnknownOrKnownFiles)
{
    EXPECT_FALSE(m_Manager->RemoveInstanceIDsOfPath("never.assets"));
    // Asking to remove an unknown path must not register that path as a side effect.
    EXPECT_EQ(m_Manager->GetStreamCount(), 0u);
    int a = m_Manager->GetInstanceIDFromPathAndFileID("a.assets", 1);
    int b = m_Manager->GetInstanceIDFromPathAndFileID("b.assets", 1);
    // The path was added as "a.assets"; the capital letter shows that names are matched without
    // regard to case.
    EXPECT_TRUE(m_Manager->RemoveInstanceIDsOfPath("A.assets"));
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(a, identifier));
    EXPECT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(b, identifier));
}

// A stored reference holds a local file number: 0 is the file being read and n is entry n - 1 of
// its externals. The test turns such pairs into instance IDs for reading and then goes the other
// way for writing.
TEST_F(RemapperManagerTest, FileReferencesResolveThroughTheReadingFilesExternals)
{
    // a.assets refers to b.assets twice and to c.assets.
    SerializedFileDescription d;
    AddObject(d, 1, 1);
    d.externals.resize(3);
    d.externals[0].pathName = "b.assets";
    d.externals[1].pathName = "c.assets";
    // Differs from the first external only in case, so local files 1 and 3 have to lead to the
    // same path.
    d.externals[2].pathName = "B.assets";
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    std::string path = WriteFile("a.assets", bytes);
    ASSERT_NE(m_Manager->GetSerializedFile(path.c_str()), nullptr);
    const int a = m_Manager->InsertPathName(path.c_str(), false);
    const int b = m_Manager->InsertPathName("b.assets", false);
    const int c = m_Manager->InsertPathName("c.assets", false);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);

    struct Case
    {
        int localFile;
        SInt64 localID;
        SerializedObjectIdentifier expected; // file -1: instance ID 0
    };
    // With three externals, 4 is one past the end. A local ID of 0 is an empty reference even when
    // the file number is good, and a negative file number is empty too.
    const Case cases[] = {
        {0, 5, {a, 5}}, {1, 5, {b, 5}}, {2, 6, {c, 6}}, {3, 5, {b, 5}}, {4, 5, {-1, 0}}, {1, 0, {-1, 0}}, {-1, 5, {-1, 0}},
    };
    m_Manager->SetActiveNameSpaceForReading(a);
    std::vector<int> ids;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << testCase.localFile << "/" << testCase.localID);
        LocalSerializedObjectIdentifier local{testCase.localFile, testCase.localID};
        int id = m_Manager->LocalSerializedObjectIdentifierToInstanceID(local);
        if (testCase.expected.serializedFileIndex == -1)
        {
            EXPECT_EQ(id, 0);
            continue;
        }
        SerializedObjectIdentifier identifier;
        ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(id, identifier));
        EXPECT_EQ(identifier, testCase.expected);
        // Only references that resolve are kept. The empty ones stand last in the table, so the
        // positions in ids match the first four cases; an empty case placed earlier would shift
        // the indices used below.
        ids.push_back(id);
    }
    EXPECT_EQ(ids[1], ids[3]); // two references to one path share the file
    // With no active name space even file number 0 has nothing to stand for, so the reference
    // comes out as 0.
    m_Manager->SetActiveNameSpaceForReading(-1);
    EXPECT_EQ(m_Manager->LocalSerializedObjectIdentifierToInstanceID({0, 5}), 0);

    // Writing from a's name space: known files by their number, new ones appended.
    m_Manager->SetActiveNameSpaceForWriting(a);
    LocalSerializedObjectIdentifier local;
    // ids[2] belongs to c.assets, the second external, so it is written as file 2 with its local
    // ID 6.
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(ids[2], local);
    EXPECT_EQ(local.localSerializedFileIndex, 2);
    EXPECT_EQ(local.localIdentifierInFile, 6);
    // d.assets is not among the three externals yet. Writing a reference to it appends it as the
    // fourth, which gives local file number 4.
    int d4 = m_Manager->GetInstanceIDFromPathAndFileID("d.assets", 4);
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(d4, local);
    EXPECT_EQ(local.localSerializedFileIndex, 4);
    EXPECT_EQ(m_Manager->GetSerializedFile(path.c_str())->GetExternals().back().pathName, "d.assets");
    // An instance ID nobody handed out is written as the empty reference {0, 0}; this also
    // overwrites the values left in local by the call before.
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(12345, local);
    EXPECT_EQ(local.localSerializedFileIndex, 0);
    EXPECT_EQ(local.localIdentifierInFile, 0);
    m_Manager->SetActiveNameSpaceForWriting(-1);
}

// Both objects lose their persistent state and their instance ID mapping, whichever option is
// passed. The option decides what happens to the stored object: with kDestroyFromFile local ID 1
// is gone from the file's list, while local ID 2 stays.
TEST_F(RemapperManagerTest, MakingObjectsUnpersistent)
{
    SerializedFileDescription d;
    AddObject(d, 1, 11);
    AddObject(d, 2, 22);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    std::string path = WriteFile("u.assets", bytes);
    int first = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    int second = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    Object* one = m_Manager->ReadObject(first);
    Object* two = m_Manager->ReadObject(second);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(one->IsPersistent());

    m_Manager->MakeObjectUnpersistent(first, kDestroyFromFile);
    m_Manager->MakeObjectUnpersistent(second, kDontDestroyFromFile);
    EXPECT_FALSE(one->IsPersistent());
    EXPECT_FALSE(two->IsPersistent());
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(first, identifier));
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(second, identifier));
    SerializedFile::LocalIDArray ids;
    m_Manager->GetAllFileIDs(path.c_str(), ids);
    EXPECT_EQ(std::vector<SInt64>(ids.begin(), ids.end()), std::vector<SInt64>{2});

    // A run-time object is left alone.
    Object* runtime = Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked);
    // Only the size before and after is compared, as the remapper may still hold entries from the
    // steps above.
    size_t before = m_Manager->GetRemapper().Size();
    m_Manager->MakeObjectUnpersistent(runtime->GetInstanceID(), kDestroyFromFile);
    EXPECT_EQ(m_Manager->GetRemapper().Size(), before);
}

namespace
{
// Own helpers, so these cases read the same wherever the ones above move.
SerializedObjectIdentifier Stored(int file, SInt64 local) { return SerializedObjectIdentifier{file, local}; }
// The starting value {-1, 0} is also what a failed lookup reports, so callers can compare the
// result without checking for success.
SerializedObjectIdentifier StoredOf(const Remapper& remapper, int instanceID)
{
    SerializedObjectIdentifier identifier{-1, 0};
    remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
    return identifier;
}
} // namespace

// Local ID 0x7FFFFFFF would land at 10002 + 2 * 2147483647 = 4294977296, which does not fit an
// int. It has to get a table entry, and that entry has to work in both directions.
TEST(RemapperIDs, BlockPositionsThatDoNotFitGoThroughTheTable)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(10000);
    remapper.SetupInstanceIDBlock(3, 5);
    // A position past the largest instance ID: a table entry above the block.
    const int id = remapper.GetOrCreateInstanceID(Stored(3, 0x7FFFFFFF));
    // 10012 is the last ID of the block, from 10002 + 2 * 5.
    EXPECT_GT(id, 10012);
    EXPECT_EQ(StoredOf(remapper, id), Stored(3, 0x7FFFFFFF));
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Stored(3, 0x7FFFFFFF)), id);
}

// With the highest ID at max - 3, one step of two still fits and gives max - 1. The next would be
// max + 1, so the second identifier gets 0 and one message is logged, while the first can still be
// found.
TEST(RemapperIDs, RunningOutOfInstanceIDsLeavesReferencesEmpty)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(std::numeric_limits<int>::max() - 3);
    LogCapture log;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Stored(1, 1)), std::numeric_limits<int>::max() - 1);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Stored(1, 2)), 0);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Stored(1, 1)), std::numeric_limits<int>::max() - 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Out of instance IDs: an object reference could not be given one."});

    // A block that would not fit is not set up: the file goes through the table.
    Remapper other;
    other.SetHighestInstanceID(std::numeric_limits<int>::max() - 100);
    // The block would start at max - 98 and need 2 * 60 more, ending at max + 22.
    other.SetupInstanceIDBlock(3, 60);
    EXPECT_EQ(other.GetOrCreateInstanceID(Stored(3, 0)), std::numeric_limits<int>::max() - 98);
    // A block would have given the same number for local ID 0; the one table entry is what shows
    // that no block was used.
    EXPECT_EQ(other.Size(), 1u);
}
