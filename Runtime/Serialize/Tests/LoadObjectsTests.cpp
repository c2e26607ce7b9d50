/*
 * Exercises loading through the persistent manager against small serialized files that the tests
 * write themselves. A test maps a path and a local ID to an instance ID, loads through ReadObject
 * or one of the threaded calls, and then compares the object map, the activation queue and the
 * shared journal of reads and awakes. The threaded calls leave finished objects in the queue until
 * something integrates or extracts them, while ReadObject returns an object that is already
 * registered and awake.
 */
#include "TestSupport/LogCapture.h"
#include <algorithm>
#include <atomic>
#include <thread>

#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include "Runtime/Serialize/Tests/PersistentManagerTestSupport.h"

namespace
{
class LoadObjectsTest : public PersistentManagerTestBase
{
protected:
    // Objects (local ID, value, referenced local ID in the same file or 0).
    std::string MakeFile(const std::string& name, std::vector<std::pair<SInt64, SInt64>> objects, std::vector<std::string> externals = {})
    {
        // Each value is ten times the local ID, so an object can be recognised after loading:
        // local ID 5 reads back as 50.
        SerializedFileDescription d;
        for (auto [local, reference] : objects)
            AddObject(d, local, SInt32(local * 10), {}, reference ? FixtureReference(0, reference) : 0);
        for (const std::string& external : externals)
        {
            d.externals.emplace_back();
            d.externals.back().pathName = external.c_str();
        }
        return WriteDescription(name, d);
    }
    // The cast is unchecked. It holds for the objects AddObject writes, which the tests below see
    // as class ID 43.
    static TestMesh* Mesh(Object* object) { return static_cast<TestMesh*>(object); }
    static int Count(const std::vector<int>& values, int value) { return int(std::count(values.begin(), values.end(), value)); }
};
} // namespace

TEST_F(LoadObjectsTest, LoadingAnObjectReadsItsReferencesAfterIt)
{
    // Object 1 refers to 2, and nothing refers to 3. That is why the journal ends at two reads:
    // loading follows references and does not pull in the rest of the file.
    std::string path = MakeFile("a.assets", {{1, 2}, {2, 0}, {3, 0}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    Object* object = m_Manager->ReadObject(a);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Mesh(object)->m_Value, 10);
    int b = Mesh(object)->m_Reference.GetInstanceID();
    ASSERT_NE(b, 0);
    EXPECT_EQ(Object::IDToPointer(a), object);
    ASSERT_NE(Object::IDToPointer(b), nullptr);
    EXPECT_EQ(Mesh(Object::IDToPointer(b))->m_Value, 20);
    EXPECT_EQ(g_FileTestJournal.reads, (std::vector<int>{a, b}));
    EXPECT_EQ(g_FileTestJournal.awakeThreaded, (std::vector<int>{a, b}));
    // Woken together, in instance-ID order, read from a file.
    EXPECT_EQ(g_FileTestJournal.awake, (std::vector<int>{a, b}));
    EXPECT_EQ(g_FileTestJournal.awakeModes, (std::vector<int>{3, 3}));
    EXPECT_TRUE(object->IsPersistent());
    // The PPtr finds it without another read.
    EXPECT_EQ(static_cast<Object*>(Mesh(object)->m_Reference), Object::IDToPointer(b));
    EXPECT_EQ(g_FileTestJournal.reads.size(), 2u);
}

TEST_F(LoadObjectsTest, ACycleIsReadOnceEach)
{
    // The two objects refer to each other. Following 1 to 2 and back to 1 has to stop at the
    // object already being loaded, or the load would not end.
    std::string path = MakeFile("cycle.assets", {{1, 2}, {2, 1}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    int b = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    ASSERT_NE(m_Manager->ReadObject(a), nullptr);
    EXPECT_EQ(Count(g_FileTestJournal.reads, a), 1);
    EXPECT_EQ(Count(g_FileTestJournal.reads, b), 1);
    EXPECT_EQ(Mesh(Object::IDToPointer(b))->m_Reference.GetInstanceID(), a);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(b)), Object::IDToPointer(b)); // found in the map, not read again
    EXPECT_EQ(g_FileTestJournal.reads.size(), 2u);
}

TEST_F(LoadObjectsTest, ReferencesIntoOtherFilesLoadFromThoseFiles)
{
    SerializedFileDescription d;
    // File index 1 selects the first entry of externals and 5 is the local ID inside that file;
    // index 0 would mean the file that holds the reference.
    AddObject(d, 1, 10, {}, FixtureReference(1, 5));
    d.externals.emplace_back();
    // The other file is written first because its path has to be in the external entry before the
    // referring description is written.
    std::string other = MakeFile("b.assets", {{5, 0}});
    d.externals.back().pathName = other.c_str();
    std::string path = WriteDescription("a.assets", d);
    Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1));
    ASSERT_NE(object, nullptr);
    // IDToPointer finds only registered objects, so a hit shows that the one ReadObject call also
    // brought in the object from the other file.
    Object* target = Object::IDToPointer(Mesh(object)->m_Reference.GetInstanceID());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Mesh(target)->m_Value, 50);
    // The reference resolves to the same instance ID that a lookup by path and local ID gives, so
    // both routes lead to one object.
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(other.c_str(), 5), target->GetInstanceID());
}

TEST_F(LoadObjectsTest, ACompletedQueuedObjectIsIntegratedAlone)
{
    std::string path = MakeFile("q.assets", {{1, 0}, {2, 0}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    int b = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    // A loading thread read both; they wait in the queue.
    const int ids[] = {a, b};
    m_Manager->LoadObjectsThreaded(ids, 2, nullptr);
    // Reading on the threaded path does not register the object: it can be found in the queue but
    // not yet by ID, and it has not been woken.
    EXPECT_EQ(Object::IDToPointer(a), nullptr);
    EXPECT_NE(m_Manager->FindLoadedInActivationQueue(a), nullptr);
    EXPECT_TRUE(g_FileTestJournal.awake.empty());

    // The main lock is held elsewhere, so a path that took it would hang.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        m_Manager->Lock();
        holding = true;
        while (!release)
            std::this_thread::yield();
        m_Manager->Unlock();
    });
    // The wait makes sure the lock is really taken before ReadObject runs. Without it the read
    // could finish first and the test would prove nothing.
    while (!holding)
        std::this_thread::yield();
    Object* object = m_Manager->ReadObject(a);
    // The holder is released and joined before the next ASSERT. A failed ASSERT returns from the
    // test, and destroying a thread that is still joinable ends the process.
    release = true;
    holder.join();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Object::IDToPointer(a), object);
    // Only the requested object leaves the queue. b stays there unregistered and asleep, and the
    // read count stays at 2 because a came from the queue and not from the file.
    EXPECT_EQ(Object::IDToPointer(b), nullptr);
    EXPECT_EQ(g_FileTestJournal.awake, std::vector<int>{a});
    EXPECT_NE(m_Manager->FindInActivationQueue(b), nullptr);
    EXPECT_EQ(g_FileTestJournal.reads.size(), 2u);
}

TEST_F(LoadObjectsTest, DereferencingWhileAnObjectIsReadIsRefused)
{
    std::string path = MakeFile("r.assets", {{1, 0}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    int index = m_Manager->InsertPathName(path.c_str(), false);
    // An active namespace is the state the manager is in while it reads an object, so setting it
    // by hand makes the next ReadObject look like a dereference from inside a read.
    m_Manager->SetActiveNameSpaceForReading(index);
    LogCapture log;
    EXPECT_EQ(m_Manager->ReadObject(a), nullptr);
    // -1 clears the active namespace. The same ID then loads, which shows that the refusal did not
    // mark the object as failed.
    m_Manager->SetActiveNameSpaceForReading(-1);
    EXPECT_EQ(
        log.Messages(),
        std::vector<std::string>{
            "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects "
            "either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)"});
    EXPECT_NE(m_Manager->ReadObject(a), nullptr);
}

TEST_F(LoadObjectsTest, MissingDestroyedAndUnknownObjectsLoadAsNull)
{
    std::string path = MakeFile("m.assets", {{1, 0}, {2, 0}});
    int gone = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    ASSERT_NE(m_Manager->ReadObject(gone), nullptr);
    // The tie to the file is cut first and the instance destroyed after it. From then on local ID
    // 2 counts as absent.
    m_Manager->MakeObjectUnpersistent(gone, kDestroyFromFile);
    DestroyObjectByInstanceID(gone);
    LogCapture log;
    // Four ways to miss: a local ID the file never had, a destroyed object, a file that does not
    // exist, and an instance ID that no lookup returned. Each gives null, and none of them logs a
    // message.
    EXPECT_EQ(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 3)), nullptr);
    EXPECT_EQ(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2)), nullptr);
    EXPECT_EQ(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(PathOf("none").c_str(), 1)), nullptr);
    EXPECT_EQ(m_Manager->ReadObject(123456), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2)));
    // Object 1 has not been read in this test, so availability is answered without loading it.
    EXPECT_TRUE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(path.c_str(), 1), 43);
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(path.c_str(), 2), -1);
}

TEST_F(LoadObjectsTest, AClassThatCannotBeProducedIsReportedAndSkipped)
{
    SerializedFileDescription d;
    AddObject(d, 1, 1);
    // The entry is written like the others and only its class ID is swapped, so the load gets as
    // far as producing the object and fails there.
    d.objects.back().classID = 9; // abstract
    AddObject(d, 2, 2);
    std::string path = WriteDescription("p.assets", d);
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    LogCapture log;
    EXPECT_EQ(m_Manager->ReadObject(a), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Could not produce class with ID 9"});
    EXPECT_FALSE(m_Manager->IsObjectAvailable(a));
}

TEST_F(LoadObjectsTest, LoadingAWholeFileSkipsDestroyedObjects)
{
    // Object 9 refers to 3, which is also listed in its own right. The read count of 2 below shows
    // that 3 is still read once.
    std::string path = MakeFile("w.assets", {{3, 0}, {7, 0}, {9, 3}});
    int seven = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 7);
    ASSERT_NE(m_Manager->ReadObject(seven), nullptr);
    m_Manager->MakeObjectUnpersistent(seven, kDestroyFromFile);
    DestroyObjectByInstanceID(seven);
    // Reading 7 above already left entries in the journal. Clearing it lets the counts below cover
    // the whole-file load alone.
    g_FileTestJournal.Clear();
    SerializedFile::LocalIDArray listed;
    std::vector<int> classes;
    m_Manager->GetAllFileIDsAndClassIDs(path.c_str(), listed, classes);
    EXPECT_EQ(std::vector<SInt64>(listed.begin(), listed.end()), (std::vector<SInt64>{3, 9}));
    EXPECT_EQ(classes, (std::vector<int>{43, 43}));
    EXPECT_EQ(m_Manager->GetSerializedClassID(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 3)), 43);
    EXPECT_EQ(m_Manager->GetSerializedClassID(seven), -1);

    LoadProgress progress;
    std::vector<Object*> seen;
    // The lambda captures nothing; the vector reaches it through the user pointer stored beside
    // it.
    progress.callbacks.push_back({[](Object* o, void* user) { static_cast<std::vector<Object*>*>(user)->push_back(o); }, &seen});
    // Null arrays with a count of -1 ask for every object in the file. The result is 0 on success
    // and 1 on failure, as for the missing file at the end.
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, &progress), 0);
    // The total counts 3 and 9 only; the destroyed 7 is left out, so progress can still reach its
    // full share.
    EXPECT_EQ(progress.totalItems, 2.0f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(Mesh(seen[0])->m_Value, 30);
    EXPECT_EQ(Mesh(seen[1])->m_Value, 90);
    EXPECT_EQ(g_FileTestJournal.reads.size(), 2u);
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(g_FileTestJournal.awake.size(), 2u);
    EXPECT_TRUE(seen[0]->IsPersistent());
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(PathOf("none").c_str(), nullptr, nullptr, -1, false, &progress), 1);
}

TEST_F(LoadObjectsTest, SceneLoadsUseABlockOfIDsThatLeavesNoTrace)
{
    std::string path = MakeFile("scene.level", {{1, 2}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    m_Manager->DoneLoadingManagers();
    SInt64 locals[] = {1, 2, 3, 4, 5};
    int ids[5] = {};
    // Here the caller names the objects: local IDs go in through one array and the instance IDs
    // come back at the same positions in the other.
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), locals, ids, 5, true, nullptr), 0);
    // The IDs advance by two for each local ID and fit 10002 + 2 * local: 1 gives 10004 and 5
    // gives 10012.
    EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{10004, 10006, 10008, 10010, 10012}));
    Object* first = m_Manager->FindInActivationQueue(10004);
    ASSERT_NE(first, nullptr);
    // References inside the file go through the same block, so local ID 2 becomes 10006 here as
    // well.
    EXPECT_EQ(Mesh(first)->m_Reference.GetInstanceID(), 10006);
    // A scene object keeps no tie to its file: it is not persistent, its ID cannot be turned back
    // into a file identifier, and the remapper is empty although five objects were read.
    EXPECT_FALSE(first->IsPersistent());
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(10012, identifier));
    EXPECT_EQ(m_Manager->GetRemapper().Size(), 0u);
    EXPECT_EQ(g_FileTestJournal.reads.size(), 5u);
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(g_FileTestJournal.awake, (std::vector<int>{10004, 10006, 10008, 10010, 10012}));
}

TEST_F(LoadObjectsTest, SceneLocalIDsThatDoNotFitTheBlockGetDistinctIDs)
{
    // Under a block, 1 and 2^32 + 1 would share an ID and -3 would land below it.
    const SInt64 locals[] = {-3, 1, 0x100000001LL};
    SerializedFileDescription d;
    // The value is the low 16 bits of the local ID: -3 gives 65533, while 1 and 0x100000001 both
    // give 1. The last two objects therefore look alike, and only the ID comparisons below tell
    // them apart.
    for (SInt64 local : locals)
        AddObject(d, local, SInt32(local & 0xFFFF));
    std::string path = WriteDescription("big.level", d);
    SInt64 loadIDs[3] = {locals[0], locals[1], locals[2]};
    int ids[3] = {};
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), loadIDs, ids, 3, true, nullptr), 0);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    for (int i = 0; i < 3; ++i)
    {
        Object* object = m_Manager->FindInActivationQueue(ids[i]);
        ASSERT_NE(object, nullptr);
        // The ID has to be positive even for local ID -3.
        EXPECT_GT(ids[i], 0);
        EXPECT_EQ(Mesh(object)->m_Value, SInt32(locals[i] & 0xFFFF));
        EXPECT_FALSE(object->IsPersistent());
    }
    EXPECT_EQ(m_Manager->GetRemapper().Size(), 0u); // gone like block IDs
    EXPECT_FALSE(m_Manager->GetRemapper().IsInstanceIDBlockActive());
}

TEST_F(LoadObjectsTest, ProgressReportsTheWeightedShare)
{
    float out = -1;
    LoadProgress none;
    none.progressOut = &out;
    // Nothing sets totalItems here, yet one processed item reports 1.0, so an unset total must not
    // end up as a division result in the output.
    none.ItemProcessed();
    EXPECT_EQ(out, 1.0f);
    LoadProgress progress;
    progress.progressOut = &out;
    progress.totalItems = 10;
    progress.weight = 0.9f;
    for (int i = 0; i < 4; ++i)
        progress.ItemProcessed();
    // Four of ten items at weight 0.9: 4 / 10 * 0.9 = 0.36.
    EXPECT_FLOAT_EQ(out, 0.36f);
    // Twenty more calls would make 24 of 10. The count is held at the total, so the output stops
    // at the weight.
    for (int i = 0; i < 20; ++i)
        progress.ItemProcessed();
    EXPECT_EQ(progress.processedItems, 10.0f);
    EXPECT_FLOAT_EQ(out, 0.9f);
}

TEST_F(LoadObjectsTest, ExtractingQueuedObjectsIntoAnAwakeQueue)
{
    std::string path = MakeFile("x.assets", {{1, 0}, {2, 0}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    int b = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    // 999 stands for an ID with no object behind it. The load passes over it and still queues the
    // other two.
    const int ids[] = {a, b, 999};
    m_Manager->LoadObjectsThreaded(ids, 3, nullptr);
    std::set<int> queued;
    m_Manager->GetInstanceIDsInActivationQueue(queued);
    EXPECT_EQ(queued, (std::set<int>{a, b}));
    int check[] = {a, b, 999};
    // The array is edited in place: IDs whose objects are loaded become 0, and those still missing
    // keep their value. Waiting in the queue is enough to count as loaded, since a and b are not
    // registered yet.
    m_Manager->CheckInstanceIDsLoaded(check, 3);
    EXPECT_EQ(std::vector<int>(check, check + 3), (std::vector<int>{0, 0, 999}));

    AwakeFromLoadQueue queue(kMemTempAlloc);
    const int extract[] = {b};
    // Extraction moves b from the manager's queue to the caller's and leaves a where it was.
    m_Manager->ExtractAwakeQueue(extract, 1, queue);
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(m_Manager->FindInActivationQueue(b), nullptr);
    EXPECT_NE(m_Manager->FindInActivationQueue(a), nullptr);
    // The caller now has to do what integration would have done: register the IDs, which lets
    // IDToPointer find b, and then wake the object.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_NE(Object::IDToPointer(b), nullptr);
    EXPECT_EQ(g_FileTestJournal.awake, std::vector<int>{b});
}

TEST_F(LoadObjectsTest, ReloadingFromDisk)
{
    std::string path = MakeFile("reload.assets", {{1, 0}});
    int a = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    Object* object = m_Manager->ReadObject(a);
    ASSERT_NE(object, nullptr);
    // The change in memory gives the reload something to undo: 999 has to go back to the stored 1
    // * 10 = 10.
    Mesh(object)->m_Value = 999;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(*object));
    EXPECT_EQ(Mesh(object)->m_Value, 10);

    LogCapture log;
    // This object has no file behind it, which leads to the first of the two messages.
    Object* runtime = Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*runtime));
    // Once the entry is destroyed, the path and local ID still give an instance ID, but one with
    // no stored data. An object produced under that ID therefore gets the second message and not
    // the first.
    m_Manager->MakeObjectUnpersistent(a, kDestroyFromFile);
    int again = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    Object* other = Object::Produce(43, again, kMemBaseObject, kObjectCreationLocked);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*other));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Trying to reload asset from disk that is not stored on disk",
                                                        "Trying to reload asset but can't find object on disk"}));
}

TEST_F(LoadObjectsTest, ABadFileLeavesNoObjectsBehind)
{
    std::string path = MakeFile("bad.assets", {{1, 0}, {2, 0}});
    SerializeByteArray bytes;
    {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        bytes.resize(4096);
        // The buffer shrinks to the bytes that were read. The file has to fit in 4096 bytes, as
        // there is just one fread.
        bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
        fclose(f);
    }
    bytes.resize(bytes.size() - 5); // truncated: the header's file size no longer fits
    // The rewrite comes before the test first asks the manager for this path, so both load
    // attempts meet the truncated file.
    WriteFile("bad.assets", bytes);
    // The count is taken before both attempts, so an object that was produced and then left behind
    // would show up as a difference at the end.
    int before = Object::GetLoadedObjectCount();
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, nullptr), 1);
    EXPECT_EQ(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1)), nullptr);
    std::set<int> queued;
    m_Manager->GetInstanceIDsInActivationQueue(queued);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}
