// The whole-file load hands out the same instance IDs, resolves the same
// references and wakes objects in the same order whatever the stored format:
// every readable version, both byte orders, with and without type trees.
#include "TestSupport/LogCapture.h"
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestSupport.h"

namespace
{
struct Variant
{
    UInt32 version;
    bool bigEndian;
    bool typeTrees;
    // Without a type tree a file before version 7 has no engine version and
    // is refused.
    bool Readable() const { return version >= 7 || typeTrees; }
    // Before version 11 a behaviour needs its script reference in a type
    // tree, so there a component stands in for it.
    bool HasBehaviours() const { return version >= 11; }
};

std::vector<Variant> AllVariants()
{
    std::vector<Variant> variants;
    for (UInt32 version = 5; version <= 15; ++version)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
                variants.push_back({version, bigEndian, typeTrees});
    return variants;
}

std::string Name(const Variant& v)
{
    return "v" + std::to_string(v.version) + (v.bigEndian ? " big" : " little") + (v.typeTrees ? " trees" : " plain");
}

// One stored object: local ID, class, and the (file number, local ID) of its
// reference, (0, 0) for none.
struct StoredObject
{
    SInt64 localID;
    int classID;
    int referenceFile;
    SInt64 referenceLocal;
};

// Every wake-up bucket, references forwards and backwards, into the other
// file (which refers on within itself), to a local ID the file lacks and
// through a file number the file does not have.
const StoredObject kMainObjects[] = {
    {1, 11, 0, 0},    // a manager
    {2, 43, 0, 7},    // asset -> a behaviour read later
    {4, 4, 0, 5},     // root transform
    {5, 20, 0, 4},    // component
    {7, 114, 0, 9},   // behaviour (a component before version 11)
    {9, 115, 1, 3},   // asset -> the other file
    {12, 240, 0, 30}, // -> a local ID not in the file
    {13, 43, 5, 1},   // -> file number 5, which the file does not have
    {20, 43, 0, 2},   // -> an object read before it
};
const StoredObject kExternalObjects[] = {
    {3, 43, 0, 6},
    {6, 43, 0, 0},
};

// What one load left behind, object by object (keyed by instance ID).
struct LoadedState
{
    std::map<int, std::pair<SInt32, int>> valueAndReference;
    std::vector<int> reads, awakeThreaded, awake;
};

class WholeFileLoadTest : public PersistentManagerTestBase
{
protected:
    template<int kClassID>
    static void AddTyped(SerializedFileDescription& d, const StoredObject& o)
    {
        AddObject<kClassID>(d, o.localID, SInt32(o.localID * 10), {SInt32(o.localID)},
                            o.referenceLocal != 0 ? FixtureReference(o.referenceFile, o.referenceLocal) : 0);
    }
    static void Add(SerializedFileDescription& d, const StoredObject& o)
    {
        switch (o.classID)
        {
        case 4: AddTyped<4>(d, o); break;
        case 11: AddTyped<11>(d, o); break;
        case 20: AddTyped<20>(d, o); break;
        case 43: AddTyped<43>(d, o); break;
        case 114: AddTyped<114>(d, o); break;
        case 115: AddTyped<115>(d, o); break;
        case 240: AddTyped<240>(d, o); break;
        default: ADD_FAILURE() << "no test class " << o.classID;
        }
    }
    template<size_t N>
    std::string Write(const Variant& v, const std::string& name, const StoredObject (&objects)[N], const std::string& external)
    {
        SerializedFileDescription d;
        d.version = v.version;
        d.bigEndian = v.bigEndian;
        d.typeTrees = v.typeTrees;
        for (StoredObject o : objects)
        {
            if (o.classID == 114 && !v.HasBehaviours())
                o.classID = 20;
            Add(d, o);
        }
        if (!external.empty())
        {
            d.externals.emplace_back();
            d.externals.back().pathName = external.c_str();
        }
        return WriteDescription(name, d);
    }
    void WriteFiles(const Variant& v)
    {
        m_External = Write(v, "ext.assets", kExternalObjects, "");
        m_Main = Write(v, "main.assets", kMainObjects, m_External);
    }

    // The fields of every object read, found in the object map or still queued.
    LoadedState Collect()
    {
        LoadedState state;
        state.reads = g_FileTestJournal.reads;
        state.awakeThreaded = g_FileTestJournal.awakeThreaded;
        state.awake = g_FileTestJournal.awake;
        for (int id : g_FileTestJournal.reads)
        {
            Object* object = Object::IDToPointer(id);
            if (object == nullptr)
                object = m_Manager->FindInActivationQueue(id);
            if (object == nullptr)
            {
                ADD_FAILURE() << "object " << id << " was read but is gone";
                continue;
            }
            const FileTestFields* fields = dynamic_cast<const FileTestFields*>(object);
            if (fields == nullptr)
            {
                ADD_FAILURE() << "object " << id << " is not a file test object";
                continue;
            }
            state.valueAndReference[id] = {fields->m_Value, fields->m_Reference.GetInstanceID()};
        }
        return state;
    }
    SerializedObjectIdentifier Reverse(int instanceID)
    {
        SerializedObjectIdentifier identifier{99, 99};
        m_Manager->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
        return identifier;
    }
    // The reference of a registered object, -1 when there is none.
    static int ReferenceOf(int instanceID)
    {
        const FileTestFields* object = dynamic_cast<const FileTestFields*>(Object::IDToPointer(instanceID));
        return object ? object->m_Reference.GetInstanceID() : -1;
    }
    int FileIndex(const std::string& path) { return m_Manager->InsertPathName(path.c_str(), false); }

    std::string m_Main, m_External;
};

// The state a persistent load of the main file leaves, with the other file's
// 6 and the main file's 9 handed out (2 and 4) before it.
const LoadedState kPersistentLoad = {
    {
        {2, {60, 0}},
        {4, {90, 22}},
        {6, {10, 0}},
        {8, {20, 14}},
        {10, {40, 12}},
        {12, {50, 10}},
        {14, {70, 4}},
        {16, {120, 24}},
        {18, {130, 0}},
        {20, {200, 8}},
        {22, {30, 2}},
    },
    {6, 8, 10, 12, 14, 4, 16, 18, 20, 22, 2},
    {6, 8, 10, 12, 14, 4, 16, 18, 20, 22, 2},
    // Managers, assets, components, root transforms, behaviours; each by ID.
    {6, 2, 4, 8, 16, 18, 20, 22, 12, 10, 14},
};
} // namespace

TEST_F(WholeFileLoadTest, PersistentLoadGivesTheSameIDsReferencesAndWakeOrderInEveryFormat)
{
    for (const Variant& v : AllVariants())
    {
        SCOPED_TRACE(Name(v));
        TearDown();
        SetUp();
        WriteFiles(v);
        ASSERT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(m_External.c_str(), 6), 2);
        ASSERT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(m_Main.c_str(), 9), 4);
        if (!v.Readable())
        {
            LogCapture log;
            EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), nullptr, nullptr, -1, false, nullptr), 1);
            // The reader's reason, then the file named as corrupted.
            ASSERT_EQ(log.Messages().size(), 2u);
            EXPECT_EQ(log.Messages()[1],
                      "The file '" + m_Main + "' is corrupted! Remove it and launch velka again!\n[not a readable serialized file]");
            EXPECT_TRUE(g_FileTestJournal.reads.empty());
            continue;
        }

        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), nullptr, nullptr, -1, false, nullptr), 0);
        m_Manager->IntegrateAllThreadedObjects();
        LoadedState state = Collect();
        EXPECT_EQ(state.valueAndReference, kPersistentLoad.valueAndReference);
        EXPECT_EQ(state.reads, kPersistentLoad.reads);
        EXPECT_EQ(state.awakeThreaded, kPersistentLoad.awakeThreaded);
        std::vector<int> awake = kPersistentLoad.awake;
        if (!v.HasBehaviours())
            awake = {6, 2, 4, 8, 16, 18, 20, 22, 12, 14, 10};
        EXPECT_EQ(state.awake, awake);

        // Both directions of the remapper agree with the load.
        const int main = FileIndex(m_Main), external = FileIndex(m_External);
        const std::map<int, SerializedObjectIdentifier> mapped = {
            {2, {external, 6}}, {4, {main, 9}},   {6, {main, 1}},   {8, {main, 2}},   {10, {main, 4}},     {12, {main, 5}},
            {14, {main, 7}},    {16, {main, 12}}, {18, {main, 13}}, {20, {main, 20}}, {22, {external, 3}}, {24, {main, 30}},
        };
        for (const auto& [id, identifier] : mapped)
        {
            EXPECT_EQ(Reverse(id), identifier) << id;
            const std::string& path = identifier.serializedFileIndex == main ? m_Main : m_External;
            EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), identifier.localIdentifierInFile), id);
            // Everything but the missing local ID 30 is loaded and persistent.
            Object* object = Object::IDToPointer(id);
            EXPECT_EQ(object != nullptr && object->IsPersistent(), id != 24) << id;
        }
        EXPECT_EQ(m_Manager->GetRemapper().Size(), mapped.size());
        EXPECT_FALSE(m_Manager->GetRemapper().IsInstanceIDBlockActive());
        std::set<int> atMain;
        m_Manager->GetLoadedInstanceIDsAtPath(m_Main.c_str(), atMain);
        EXPECT_EQ(atMain, (std::set<int>{4, 6, 8, 10, 12, 14, 16, 18, 20}));
        // A new identifier comes after everything the load handed out.
        EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(m_Main.c_str(), 1000), 26);
    }
}

TEST_F(WholeFileLoadTest, SceneLoadGivesTheSameIDsReferencesAndWakeOrderInEveryFormat)
{
    for (const Variant& v : AllVariants())
    {
        SCOPED_TRACE(Name(v));
        TearDown();
        SetUp();
        WriteFiles(v);
        m_Manager->DoneLoadingManagers();
        if (!v.Readable())
        {
            LogCapture log;
            EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), nullptr, nullptr, -1, true, nullptr), 1);
            // The reader's reason, then the file named as corrupted.
            ASSERT_EQ(log.Messages().size(), 2u);
            EXPECT_EQ(log.Messages()[1],
                      "The file '" + m_Main + "' is corrupted! Remove it and launch velka again!\n[not a readable serialized file]");
            EXPECT_TRUE(g_FileTestJournal.reads.empty());
            continue;
        }
        // The block starts at 10,002 and gives local ID n the ID 10,002 + 2n.
        SerializedFile::LocalIDArray all;
        m_Manager->GetAllFileIDs(m_Main.c_str(), all);
        std::vector<SInt64> locals(all.begin(), all.end());
        std::vector<int> ids(locals.size(), 0);
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), locals.data(), ids.data(), int(locals.size()), true, nullptr), 0);
        EXPECT_EQ(ids, (std::vector<int>{10004, 10006, 10010, 10012, 10016, 10020, 10026, 10028, 10042}));
        // The scene's objects are not persistent, the other file's are.
        LoadedState queued = Collect();
        for (int id : queued.reads)
            EXPECT_EQ(m_Manager->FindInActivationQueue(id)->IsPersistent(), id > 10042) << id;
        m_Manager->IntegrateAllThreadedObjects();
        LoadedState state = Collect();
        // The other file's objects come from the remapper, above the block;
        // the missing local ID 30 keeps its block ID although nothing is there.
        const std::map<int, std::pair<SInt32, int>> expected = {
            {10004, {10, 0}},      {10006, {20, 10016}}, {10010, {40, 10012}},  {10012, {50, 10010}},
            {10016, {70, 10020}},  {10020, {90, 10044}}, {10026, {120, 10062}}, {10028, {130, 0}},
            {10042, {200, 10006}}, {10044, {30, 10046}}, {10046, {60, 0}},
        };
        EXPECT_EQ(state.valueAndReference, expected);
        const std::vector<int> readOrder = {10004, 10006, 10010, 10012, 10016, 10020, 10026, 10028, 10042, 10044, 10046};
        EXPECT_EQ(state.reads, readOrder);
        EXPECT_EQ(state.awakeThreaded, readOrder);
        std::vector<int> awake = {10004, 10006, 10020, 10026, 10028, 10042, 10044, 10046, 10012, 10010, 10016};
        if (!v.HasBehaviours())
            awake = {10004, 10006, 10020, 10026, 10028, 10042, 10044, 10046, 10012, 10016, 10010};
        EXPECT_EQ(state.awake, awake);

        // The block leaves no trace; the other file's objects stay mapped.
        EXPECT_EQ(Reverse(10006), (SerializedObjectIdentifier{-1, 0}));
        EXPECT_EQ(Reverse(10044), (SerializedObjectIdentifier{FileIndex(m_External), 3}));
        EXPECT_EQ(m_Manager->GetRemapper().Size(), 2u);
        EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(m_Main.c_str(), 1), 10048);
    }
}

TEST_F(WholeFileLoadTest, ListedLoadDestroyedObjectAndReloadAfterRemovingThePath)
{
    for (const Variant& v : {Variant{15, false, true}, Variant{12, true, false}, Variant{9, true, true}})
    {
        SCOPED_TRACE(Name(v));
        TearDown();
        SetUp();
        WriteFiles(v);
        // A listed load: an unknown local ID and a duplicate, which is read
        // twice; what the listed objects refer to is read after them.
        SInt64 locals[] = {20, 99, 5, 4, 20};
        int ids[5] = {};
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), locals, ids, 5, false, nullptr), 0);
        EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{2, 4, 6, 8, 2}));
        EXPECT_EQ(g_FileTestJournal.reads, (std::vector<int>{2, 6, 8, 2, 10, 12, 14, 16, 18}));
        m_Manager->IntegrateAllThreadedObjects();
        const std::vector<int> awake =
            v.HasBehaviours() ? std::vector<int>{2, 10, 14, 16, 18, 6, 8, 12} : std::vector<int>{2, 10, 14, 16, 18, 6, 12, 8};
        EXPECT_EQ(g_FileTestJournal.awake, awake);
        EXPECT_EQ(Reverse(4), (SerializedObjectIdentifier{FileIndex(m_Main), 99}));

        // One object destroyed from the file, the rest dropped with the path:
        // a second whole load skips the destroyed one and hands out new IDs.
        m_Manager->MakeObjectUnpersistent(8, kDestroyFromFile);
        DestroyObjectByInstanceID(8);
        for (int id : {2, 6, 10, 12, 14})
            DestroyObjectByInstanceID(id);
        EXPECT_TRUE(m_Manager->RemoveInstanceIDsOfPath(m_Main.c_str()));
        EXPECT_EQ(m_Manager->GetRemapper().Size(), 2u); // the other file's two
        g_FileTestJournal.Clear();
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(m_Main.c_str(), nullptr, nullptr, -1, false, nullptr), 0);
        m_Manager->IntegrateAllThreadedObjects();
        // Locals 1, 2, 5, 7, 9, 12, 13, 20 from 20 on; the other file's 3 is
        // still loaded, the destroyed 4 and the missing 30 are not there.
        EXPECT_EQ(g_FileTestJournal.reads, (std::vector<int>{20, 22, 24, 26, 28, 30, 32, 34}));
        EXPECT_EQ(Reverse(8), (SerializedObjectIdentifier{-1, 0}));
        EXPECT_EQ(Reverse(36), (SerializedObjectIdentifier{FileIndex(m_Main), 4}));
        EXPECT_EQ(Reverse(38), (SerializedObjectIdentifier{FileIndex(m_Main), 30}));
        EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(m_Main.c_str(), 5), 24);
        EXPECT_EQ(ReferenceOf(24), 36);
        EXPECT_EQ(ReferenceOf(28), 16);
        TestMesh* twenty = static_cast<TestMesh*>(Object::IDToPointer(34));
        ASSERT_NE(twenty, nullptr);
        EXPECT_EQ(twenty->m_Value, 200);
        EXPECT_EQ(twenty->m_Reference.GetInstanceID(), 22);
    }
}

namespace
{
class LoadBatchTest : public WholeFileLoadTest
{
protected:
    // count meshes with local IDs 1..count; object n refers to reference(n)
    // (a local ID of the file, 0 for none).
    template<class Reference>
    std::string WriteMeshes(const std::string& name, int count, Reference reference)
    {
        SerializedFileDescription d;
        for (int n = 1; n <= count; ++n)
        {
            const int target = reference(n);
            AddObject(d, n, n * 10, {}, target != 0 ? FixtureReference(0, target) : 0);
        }
        return WriteDescription(name, d);
    }
    static std::vector<int> Ascending(int first, int count)
    {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(first + 2 * i);
        return ids;
    }
    static int Occurrences(const std::vector<int>& values, int value) { return int(std::count(values.begin(), values.end(), value)); }
};
} // namespace

TEST_F(LoadBatchTest, ReferencesAcrossBatchesResolveAndEveryObjectIsReadAndWokenOnce)
{
    // More objects than one batch holds; references backwards across a batch
    // boundary, forwards past the next one, and to nothing.
    const int count = 700;
    auto reference = [](int n) { return n % 3 == 0 ? n - 1 : (n % 3 == 1 && n + 300 <= 700 ? n + 300 : 0); };
    const std::string path = WriteMeshes("many.assets", count, reference);
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, nullptr), 0);
    // Local ID n has ID 2n; everything the file refers to is in the file, so
    // the reads follow the table.
    EXPECT_EQ(g_FileTestJournal.reads, Ascending(2, count));
    EXPECT_EQ(g_FileTestJournal.awakeThreaded, Ascending(2, count));
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(g_FileTestJournal.awake, Ascending(2, count));
    for (int n = 1; n <= count; ++n)
    {
        TestMesh* mesh = static_cast<TestMesh*>(Object::IDToPointer(2 * n));
        ASSERT_NE(mesh, nullptr) << n;
        EXPECT_EQ(mesh->m_Value, n * 10) << n;
        EXPECT_EQ(mesh->m_Reference.GetInstanceID(), 2 * reference(n)) << n;
    }
    std::set<int> queued;
    m_Manager->GetInstanceIDsInActivationQueue(queued);
    EXPECT_TRUE(queued.empty());
}

TEST_F(LoadBatchTest, EntriesTakenOutOfTheQueueAreIntegratedNeitherTwiceNorLost)
{
    // Enough entries that taking most of them out one by one squeezes the
    // queue's storage; objects 1..1500 refer to 1501..1600, which are only
    // pre-allocated and read later.
    const int listed = 1500, count = 1600;
    const std::string path = WriteMeshes("queue.assets", count, [](int n) { return n <= 1500 ? 1501 + n % 100 : 0; });
    std::vector<int> ids;
    for (int n = 1; n <= listed; ++n)
        ids.push_back(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), n));
    m_Manager->LoadObjectsThreaded(ids.data(), listed, nullptr);
    EXPECT_EQ(g_FileTestJournal.reads.size(), size_t(count));

    // Everything but every fifteenth listed object leaves through an awake
    // queue of its own, one ID at a time.
    std::vector<int> kept, taken;
    for (int i = 0; i < listed; ++i)
        (i % 15 == 0 ? kept : taken).push_back(ids[size_t(i)]);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (int id : taken)
        m_Manager->ExtractAwakeQueue(&id, 1, queue);
    EXPECT_EQ(queue.Size(), taken.size());
    for (int id : {taken.front(), taken.back()})
        EXPECT_EQ(m_Manager->FindInActivationQueue(id), nullptr);
    for (int id : {kept.front(), kept.back()})
        EXPECT_NE(m_Manager->FindLoadedInActivationQueue(id), nullptr);

    // One taken ID comes back: its object freed and read again under the
    // same ID, which the remapper keeps.
    queue.RegisterObjectInstanceIDs();
    const int again = taken[7];
    DeleteObjectLocked(Object::IDToPointer(again));
    g_FileTestJournal.Clear();
    ASSERT_NE(m_Manager->LoadObjectThreaded(again), nullptr);
    m_Manager->IntegrateAllThreadedObjects();
    // The kept objects, the 100 pre-allocated ones (IDs after the listed)
    // and the one read again, each woken once, in ID order.
    std::vector<int> expected = kept;
    for (int n = listed + 1; n <= count; ++n)
        expected.push_back(2 * n);
    expected.push_back(again);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(g_FileTestJournal.awake, expected);
    for (int id : expected)
        EXPECT_NE(Object::IDToPointer(id), nullptr) << id;
}

TEST_F(LoadBatchTest, TheMainThreadIntegratesWhileALoadIsUnderWay)
{
    const int count = 2000;
    const std::string path = WriteMeshes("shared.assets", count, [](int n) { return n > 1 ? n - 1 : 0; });
    // The IDs are fixed before the load: local ID n is 2n.
    for (int n = 1; n <= count; ++n)
        ASSERT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), n), 2 * n);
    // The whole-file load runs on the preload thread.
    struct WholeFileLoad : PreloadManagerOperation
    {
        WholeFileLoad(PersistentManager& owner, const std::string& file) : manager(owner), path(file) {}
        void Perform() override { manager.LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, nullptr); }
        PersistentManager& manager;
        std::string path;
    };
    WholeFileLoad* load = new WholeFileLoad(*m_Manager, path);
    PreloadManager preload;
    preload.AddToQueue(load);
    preload.UpdatePreloadingSingleStep(0, 0); // starts the thread
    // Meanwhile the main thread takes completed objects one at a time, as its
    // time-sliced integration does.
    std::vector<Object*> taken;
    for (int n = count; n >= 1 && load->GetStatus() == PreloadManagerOperation::kStatusWaiting; n -= 7)
        if (m_Manager->FindLoadedInActivationQueue(2 * n) != nullptr)
        {
            m_Manager->GetIntegrationMutex().Lock();
            if (Object* object = m_Manager->LoadFromActivationQueue(2 * n))
                taken.push_back(object);
        }
    preload.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(load->IsDone());
    load->Release();
    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_EQ(g_FileTestJournal.reads.size(), size_t(count));
    EXPECT_EQ(g_FileTestJournal.awake.size(), size_t(count));
    for (int n = 1; n <= count; ++n)
    {
        EXPECT_EQ(Occurrences(g_FileTestJournal.awake, 2 * n), 1) << n;
        TestMesh* mesh = static_cast<TestMesh*>(Object::IDToPointer(2 * n));
        ASSERT_NE(mesh, nullptr) << n;
        EXPECT_EQ(mesh->m_Reference.GetInstanceID(), n > 1 ? 2 * n - 2 : 0) << n;
    }
    for (Object* object : taken)
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
}

TEST_F(LoadBatchTest, PreAllocatedObjectsOfALargeLoadAreReadInTheQueuesOrderAsBefore)
{
    // Half of the file is listed; each listed object refers to an unlisted
    // one, which is pre-allocated and read afterwards in the activation
    // table's order, and every fifth of those refers into the other file,
    // whose objects get their IDs in that order. The fingerprints of the read
    // and wake orders and of the object map's order were recorded on the
    // implementation with two ordered maps and an unreserved table; a table
    // laid out differently (sized up front, say) reads the pre-allocated
    // objects in another order, and registering in another order changes the
    // order of the object map's unsorted searches.
    struct Case
    {
        int count;
        unsigned long long fingerprint;
    };
    for (const Case& c : {Case{4700, 0x818be2dc84d2f583ULL}, Case{6400, 0xe16dbe07ca3a9813ULL}})
    {
        SCOPED_TRACE(c.count);
        TearDown();
        SetUp();
        SerializedFileDescription d;
        d.externals.emplace_back();
        d.externals.back().pathName = "other.assets";
        const int half = c.count / 2;
        for (int n = 1; n <= c.count; ++n)
        {
            const int target = n <= half ? half + (n * 7919) % half + 1 : (n % 5 == 0 ? -(n % 97 + 1) : 0);
            AddObject(d, n, n, {}, target > 0 ? FixtureReference(0, target) : (target < 0 ? FixtureReference(1, -target) : 0));
        }
        const std::string path = WriteDescription("p.assets", d);
        std::vector<SInt64> locals;
        for (int n = 1; n <= half; ++n)
            locals.push_back(n);
        std::vector<int> ids(locals.size());
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), locals.data(), ids.data(), half, false, nullptr), 0);
        m_Manager->IntegrateAllThreadedObjects();
        ASSERT_EQ(g_FileTestJournal.reads.size(), size_t(c.count));
        unsigned long long fingerprint = 1469598103934665603ULL; // FNV-1a over the IDs
        for (int id : g_FileTestJournal.reads)
            fingerprint = (fingerprint ^ unsigned(id)) * 1099511628211ULL;
        for (int id : g_FileTestJournal.awake)
            fingerprint = (fingerprint ^ (unsigned(id) * 3)) * 1099511628211ULL;
        // The object map's own order, which follows the order of registration.
        ObjectArray<int> found;
        Object::FindInstanceIDsOfType(43, found, false);
        ASSERT_EQ(found.size(), size_t(c.count));
        for (int id : found)
            fingerprint = (fingerprint ^ (unsigned(id) * 5)) * 1099511628211ULL;
        EXPECT_EQ(fingerprint, c.fingerprint);
    }
}

TEST_F(LoadBatchTest, EachBucketIsWokenInIDOrderWhateverTheOrderAdded)
{
    const std::vector<std::vector<int>> cases = {
        {2, 4, 6},          // already in order
        {8, 2, 6, 4, 10},   // a narrow range, shuffled
        {-20, 4, -6, 2},    // run-time and loaded IDs together
        {2, 1000000, 4, 6}, // a wide range
        {4, 2, 4},          // one object added twice
        {6, 3, 2},          // an odd ID
    };
    std::map<int, Object*> objects;
    for (const std::vector<int>& ids : cases)
        for (int id : ids)
            if (objects.count(id) == 0)
                objects[id] = Object::Produce(43, id, kMemBaseObject, kObjectCreationLocked);
    for (const std::vector<int>& ids : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(ids));
        g_FileTestJournal.Clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (int id : ids)
            queue.Add(*objects[id]);
        queue.PersistentManagerAwakeFromLoad();
        std::vector<int> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(g_FileTestJournal.awake, sorted);
    }
}
