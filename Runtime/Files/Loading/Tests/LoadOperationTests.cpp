// Load operations on the real preload thread over files the fixture writer
// made: objects loaded by instance ID with heavy assets integrated one per
// budget slice, scene loads by mode (which classes load, the integration
// bracket, hooks and roots), preload data from the shared-asset file, and
// the unloading of unused assets holding later loads back.
#include <set>

#include "Runtime/Files/Loading/Tests/LoadingTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

struct FileFormat
{
    bool bigEndian;
    bool typeTrees;
};
// The full cross of the two flags. LoadsObjectsByInstanceIDAndIntegratesThem derives a file index
// from an element's address within this array, so its loop has to bind by reference and not by
// copy.
constexpr FileFormat kFormats[] = {{false, true}, {false, false}, {true, true}, {true, false}};

Strings Filter(const Strings& entries, const std::string& prefix)
{
    Strings out;
    for (const std::string& entry : entries)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry);
    return out;
}

class LoadOperationTest : public LoadingTest
{
protected:
    // A file of assets: count meshes, textures and clips in turn, then a
    // material and a sprite.
    std::string WriteAssets(const std::string& name, int heavy, FileFormat format = {false, true})
    {
        SerializedFileDescription d;
        d.bigEndian = format.bigEndian;
        d.typeTrees = format.typeTrees;
        const int heavyClasses[] = {CLASS_ID(Mesh), CLASS_ID(Texture2D), CLASS_ID(AnimationClip)};
        // Local IDs start at 100 and the classes rotate by i % 3: heavy = 5 gives mesh, texture,
        // clip, mesh, texture at 100 to 104, named heavy0 to heavy4. More than 100 of them would
        // run into the fixed IDs 200 and 201 below.
        for (int i = 0; i < heavy; ++i)
            AddStoredObject(d, 100 + i, heavyClasses[i % 3], ("heavy" + std::to_string(i)).c_str());
        AddStoredObject(d, 200, CLASS_ID(Material), "material");
        AddStoredObject(d, 201, CLASS_ID(Sprite), "sprite");
        return Write(name, d);
    }

    std::string WriteScene(const std::string& name, FileFormat format)
    {
        // The tests rely on what AddLoadingScene puts in: three game objects, three transforms of
        // which two have no parent, one object each of five asset classes, and managers that the
        // loading mode filters.
        SceneFileFixture fixture(format.bigEndian, format.typeTrees);
        AddLoadingScene(fixture);
        return Write(name, fixture.Description());
    }

    // Runs frames until the operation is done (bounded).
    bool RunFrames(AsyncOperation& operation)
    {
        // Each poll runs a frame on the calling thread, so integration takes place inside the wait
        // while the preload thread performs. False means the operation did not finish in time,
        // which callers turn into a failed assertion.
        return WaitUntil([&] {
            Preload().UpdatePreloading();
            return operation.IsDone();
        });
    }
};
} // namespace

TEST_F(LoadOperationTest, LoadsObjectsByInstanceIDAndIntegratesThem)
{
    for (const FileFormat& format : kFormats)
    {
        g_LoadingJournal.Clear();
        const std::string path = WriteAssets("assets" + std::to_string(&format - kFormats) + ".assets", 3, format);
        LoadObjectsOperation* operation = new LoadObjectsOperation();
        std::vector<int> ids;
        // Local IDs mean something only within their file; the manager turns a path and a local ID
        // into the instance ID the operation takes. ids keeps the order of this list, so ids[3] is
        // local 200, the material.
        for (SInt64 local : {100, 101, 102, 200, 201})
        {
            ids.push_back(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), local));
            operation->AddInstanceID(ids.back());
        }
        Preload().AddToQueue(operation);
        Preload().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        for (int id : ids)
            ASSERT_NE(Object::IDToPointer(id), nullptr) << format.bigEndian << format.typeTrees;
        // The cast holds because local 200 is stored as a Material, class 21, for which the
        // fixture registers TestAsset<21>. The name shows that the fields were read and not just
        // the object created.
        EXPECT_EQ(static_cast<TestAsset<21>*>(Object::IDToPointer(ids[3]))->m_Name, "material");
        const Strings awake = Filter(g_LoadingJournal.Entries(), "awake ");
        // The order of the wake-ups is left open, hence the sets. A set would hide an object woken
        // twice, so the number of raw entries is checked as well.
        EXPECT_EQ(std::set<std::string>(awake.begin(), awake.end()),
                  (std::set<std::string>{"awake heavy0", "awake heavy1", "awake heavy2", "awake material", "awake sprite"}));
        EXPECT_EQ(awake.size(), 5u);
        operation->Release();
    }
    // An empty list completes without being queued.
    LoadObjectsOperation* empty = new LoadObjectsOperation();
    empty->CompleteWithoutLoading();
    EXPECT_TRUE(empty->IsDone());
    EXPECT_EQ(empty->GetProgress(), 1.0f);
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
    empty->Release();
}

TEST_F(LoadOperationTest, HeavyAssetsAreIntegratedOnePerSliceOfTheBudget)
{
    UseTestClock();
    TestClock::perAwakeMs = 1.0;
    Preload().SetThreadPriority(kLowPriority); // 2 ms a frame
    const std::string path = WriteAssets("heavy.assets", 5);
    // A gate ahead of the load keeps it from integrating until it is performed.
    RecordingOperation* gate = new RecordingOperation("gate");
    gate->allowActivation = false;
    LoadObjectsOperation* operation = new LoadObjectsOperation();
    for (SInt64 local = 100; local < 105; ++local)
        operation->AddInstanceID(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), local));
    Preload().AddToQueue(gate);
    Preload().AddToQueue(operation);
    Preload().UpdatePreloading();
    // Only the status is polled here and no frame runs, so the preload thread alone brings the
    // operation to performed, and none of its objects has woken when the counting starts.
    ASSERT_TRUE(WaitUntil([&] { return operation->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    gate->allowActivation = true;
    std::vector<size_t> perFrame;
    for (int frame = 0; frame < 10 && !operation->IsDone(); ++frame)
    {
        const size_t before = Filter(g_LoadingJournal.Entries(), "awake ").size();
        Preload().UpdatePreloading();
        perFrame.push_back(Filter(g_LoadingJournal.Entries(), "awake ").size() - before);
    }
    // Each wake-up costs 1 ms of the 2 ms budget. The first frame wakes two objects and stops with
    // its budget spent, the second does the same, and the third wakes the last one and finishes.
    // The gate is integrated in the first frame too but uses up no time, as its integrateMs is 0.
    EXPECT_EQ(perFrame, (std::vector<size_t>{2, 2, 1}));
    EXPECT_TRUE(operation->IsDone());
    gate->Release();
    operation->Release();
}

TEST_F(LoadOperationTest, SceneLoadsFilterTheirObjectsByMode)
{
    struct Case
    {
        SceneLoadingMode mode;
        std::set<int> managers; // per-scene managers loaded
        Strings hooks;          // hook calls, in order
    };
    // Compared with the additive load, the other two modes also bring managers 29 and 104. The 10
    // in "manager context 10" is the size of the awake queue: six entries plus the four managers.
    const Case cases[] = {
        {kSceneLoadAdditive, {157, 196}, {"integrated"}},
        {kSceneLoadSingle, {29, 104, 157, 196}, {"single 100", "integrated"}},
        {kSceneLoadFirstScene,
         {29, 104, 157, 196},
         {"reset input", "destroy level managers", "manager context 10", "delayed calls 16", "quality", "integration clean-up", "renderers",
          "integrated"}},
    };
    RecordingSceneManager sceneManager;
    // Static so that the lambdas below can reach it without a capture; only lambdas without
    // captures convert to plain function pointers.
    static std::vector<std::string> awakeCallbacks;
    auto before = [](const int handle, AwakeFromLoadQueue& queue, SceneLoadingMode mode) {
        awakeCallbacks.push_back("before " + std::to_string(handle) + " " + std::to_string(queue.Size()) + " " + std::to_string(int(mode)));
    };
    auto after = [](const int handle, AwakeFromLoadQueue&, SceneLoadingMode mode) {
        awakeCallbacks.push_back("after " + std::to_string(handle) + " " + std::to_string(int(mode)));
    };
    GlobalCallbacks::Get().beforeSceneAwake.Register(before);
    GlobalCallbacks::Get().afterSceneAwake.Register(after);
    auto cleanup = [] { g_LoadingJournal.Add("integration clean-up"); };
    auto integrated = [] { g_LoadingJournal.Add("integrated"); };
    GlobalCallbacks::Get().sceneIntegrationCleanup.Register(cleanup);
    GlobalCallbacks::Get().afterSceneIntegration.Register(integrated);
    int file = 0;
    for (const FileFormat& format : kFormats)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " big " << format.bigEndian << " trees " << format.typeTrees);
            DeleteAllObjects();
            g_LoadingJournal.Clear();
            awakeCallbacks.clear();
            // The operation works on this object and not on a copy: loaded and roots are read from
            // it after the run. It therefore has to outlive the load.
            VelkaScene scene;
            scene.handle = 100;
            scene.path = WriteScene("level" + std::to_string(file++), format);
            LoadSceneOperation* operation = new LoadSceneOperation(scene, c.mode, false);
            Preload().AddToQueue(operation);
            ASSERT_TRUE(RunFrames(*operation));
            EXPECT_TRUE(scene.loaded);
            EXPECT_EQ(operation->GetProgress(), 1.0f);

            // Indexing a std::map adds a missing key with the value 0, so a class without live
            // objects reads as 0 below. That is also why the map is not const.
            std::map<int, int> live = LiveClassCounts();
            EXPECT_EQ(live[CLASS_ID(GameObject)], 3);
            EXPECT_EQ(live[CLASS_ID(Transform)], 3);
            for (int asset : {21, 213, 28, 43, 74})
                EXPECT_EQ(live[asset], 1) << asset;
            std::set<int> managers;
            // A manager enters the set only when exactly one is alive, so a second instance fails
            // the comparison just as a missing one does.
            for (int manager : {29, 104, 157, 196})
                if (live[manager] == 1)
                    managers.insert(manager);
            EXPECT_EQ(managers, c.managers);
            EXPECT_EQ(live[30], 0); // global managers never come from a scene

            const Strings entries = g_LoadingJournal.Entries();
            Strings hooks;
            for (const std::string& entry : entries)
                if (entry.compare(0, 6, "awake ") != 0 && entry.compare(0, 6, "begin ") != 0 && entry.compare(0, 4, "end ") != 0)
                    hooks.push_back(entry);
            EXPECT_EQ(hooks, c.hooks);
            // entries.size() - 2 below is unsigned and would wrap around for a shorter journal, so
            // this has to stop the test first.
            ASSERT_GE(entries.size(), 2u);
            EXPECT_EQ(Filter(entries, "begin "), Strings{"begin 100"});
            // The scene manager closes the integration; the callbacks come last.
            EXPECT_EQ(entries[entries.size() - 2], "end 100");
            EXPECT_EQ(entries.back(), "integrated");
            // Additive gives 6 + 2 = 8 and the first scene 6 + 4 = 10. An additive load ends with
            // at least 3 + 3 + 5 + 2 = 13 live objects, so at least five of them are not in the
            // queue when the callback sees it.
            const size_t awakeQueueSize = 6 + c.managers.size();
            // In single mode the integrateSingleScene double registers and wakes the queue itself,
            // so nothing is claimed about these callbacks there.
            if (c.mode != kSceneLoadSingle)
            {
                EXPECT_EQ(awakeCallbacks, (Strings{"before 100 " + std::to_string(awakeQueueSize) + " " + std::to_string(int(c.mode)),
                                                   "after 100 " + std::to_string(int(c.mode))}));
            }

            // Roots: the transforms without a parent, ascending instance IDs.
            ASSERT_EQ(scene.roots.size(), 2u);
            EXPECT_LT(scene.roots[0], scene.roots[1]);
            for (int root : scene.roots)
            {
                Transform* transform = static_cast<Transform*>(Object::IDToPointer(root));
                ASSERT_NE(transform, nullptr);
                EXPECT_EQ(transform->GetParent(), nullptr);
            }
            // The scene file's stream is closed again.
            EXPECT_FALSE(m_Manager->IsStreamLoaded(scene.path.c_str()));
            operation->Release();
        }
    // GlobalCallbacks is shared by the whole process; left registered, these would go on reporting
    // the scene loads of later tests.
    GlobalCallbacks::Get().beforeSceneAwake.Unregister(before);
    GlobalCallbacks::Get().afterSceneAwake.Unregister(after);
    GlobalCallbacks::Get().sceneIntegrationCleanup.Unregister(cleanup);
    GlobalCallbacks::Get().afterSceneIntegration.Unregister(integrated);
}

TEST_F(LoadOperationTest, AScenePerformedButNotActivatedStaysAtNineTenths)
{
    VelkaScene scene;
    scene.handle = 7;
    scene.path = WriteScene("level0", {false, true});
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, false);
    operation->SetAllowSceneActivation(false);
    Preload().AddToQueue(operation);
    ASSERT_TRUE(WaitUntil([&] {
        Preload().UpdatePreloading();
        return operation->GetStatus() == PreloadManagerOperation::kStatusPerformed;
    }));
    for (int frame = 0; frame < 3; ++frame)
        Preload().UpdatePreloading();
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FALSE(scene.loaded);
    // The count comes from the map of registered objects, so it stays 0 while the loaded objects
    // wait inside the operation and becomes 3 once activation is allowed below.
    EXPECT_EQ(LiveClassCounts()[CLASS_ID(GameObject)], 0); // not woken, not registered
    operation->SetAllowSceneActivation(true);
    ASSERT_TRUE(RunFrames(*operation));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(LiveClassCounts()[CLASS_ID(GameObject)], 3);
    operation->Release();
}

TEST_F(LoadOperationTest, TheSharedFilesPreloadDataIsLoadedFirst)
{
    struct Case
    {
        const char* what;
        bool preloadData;       // else file ID 1 is a mesh
        bool dependenciesField; // stored with "m_Dependencies"
        Strings dependencies;   // handed to the asset-bundle registry
        size_t preloadList;
    };
    // In the second case the writer is given the names but leaves their field out, so the registry
    // gets an empty list while the asset list still holds 3. In the third, file ID 1 is a mesh,
    // which yields no preload list.
    const Case cases[] = {
        {"with dependencies", true, true, {"bundle-a", "bundle-b"}, 3},
        {"older layout", true, false, {}, 3},
        {"not preload data", false, true, {}, 0},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteAllObjects();
        Preload().Stop(); // the hooks change while no thread runs
        RecordingLoadingHooks::Install();
        // The shared file: preload data at 1 naming its three assets, which
        // the scene does not reference.
        SerializedFileDescription shared;
        if (c.preloadData)
        {
            StoredPreloadData preload;
            preload.name = "preload";
            // Each pair is a file index and a local ID. Index 0 is this same file, so these name
            // the mesh, material and texture added below.
            preload.assets = {{0, 2}, {0, 3}, {0, 4}};
            preload.dependencies = {"bundle-a", "bundle-b"};
            preload.dependenciesField = c.dependenciesField;
            AddStoredPreloadData(shared, preload);
        }
        else
            AddStoredObject(shared, 1, CLASS_ID(Mesh), "first");
        AddStoredObject(shared, 2, CLASS_ID(Mesh), "shared mesh");
        AddStoredObject(shared, 3, CLASS_ID(Material), "shared material");
        AddStoredObject(shared, 4, CLASS_ID(Texture2D), "shared texture");
        const std::string index = std::to_string(file++);
        VelkaScene scene;
        scene.handle = 1;
        scene.path = WriteScene("level" + index, {false, true});
        scene.sharedAssetsPath = Write(SharedAssetsFileName(file).c_str(), shared);
        LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, false);
        Preload().AddToQueue(operation);
        ASSERT_TRUE(RunFrames(*operation));
        if (c.preloadData)
        {
            EXPECT_EQ(RecordingLoadingHooks::dependencies, c.dependencies);
        }
        // In the mesh case this is 0 whether the hook was handed an empty list or was not called,
        // since Install resets it.
        EXPECT_EQ(RecordingLoadingHooks::preloadListSize, c.preloadList);
        EXPECT_EQ(RecordingLoadingHooks::proceduralLoads.load(), 1);
        // Every object of the shared file is loaded and integrated.
        for (SInt64 local = 1; local <= 4; ++local)
            EXPECT_NE(Object::IDToPointer(m_Manager->GetInstanceIDFromPathAndFileID(scene.sharedAssetsPath.c_str(), local)), nullptr)
                << local;
        EXPECT_TRUE(operation->GetPreloadList().empty()); // freed at integration
        EXPECT_FALSE(m_Manager->IsStreamLoaded(scene.sharedAssetsPath.c_str()));
        operation->Release();
    }
}

TEST_F(LoadOperationTest, AnUnreadableSceneFileLogsAndCompletesEmpty)
{
    struct Case
    {
        size_t size;
        bool newer;            // a header of version 16 that fits the file; else garbage
        const char* corrupted; // logged first for a file that cannot be read, after the quoted path
        const char* message;   // after the quoted path
    };
    // The first file is too short for a header and the second holds only filler; both log the
    // corruption message and then the general one. The third has a fitting header with a newer
    // version, so it is refused with one message and not called corrupted.
    const Case cases[] = {
        {8, false, "' is corrupted! Remove it and launch velka again!\n[not a readable serialized file]",
         "Unknown error occurred while loading '%s'."},
        {64, false, "' is corrupted! Remove it and launch velka again!\n[not a readable serialized file]",
         "Unknown error occurred while loading '%s'."},
        {64, true, nullptr, "Failed to load '%s' because its serialized file version is higher than what this version of Velka supports."},
    };
    for (const Case& c : cases)
    {
        VelkaScene scene;
        scene.handle = 3;
        scene.path = PathOf("damaged-level" + std::to_string(c.size) + (c.newer ? "-newer" : ""));
        SerializeByteArray bytes(c.size, 0xA5);
        // Writes two big-endian 32-bit numbers. For a size of 64, bytes 4 to 7 become 0, 0, 0, 64
        // and bytes 8 to 11 become 0, 0, 0, 16. The size has to agree with the file so that the
        // version is what gets it refused. The other bytes keep the filler.
        if (c.newer)
            for (size_t i = 0; i < 4; ++i)
            {
                bytes[4 + i] = UInt8(c.size >> (24 - 8 * i)); // file size, big-endian
                bytes[8 + i] = UInt8(16u >> (24 - 8 * i));    // format version
            }
        ASSERT_TRUE(WriteBytesToFile(scene.path.c_str(), bytes));
        LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, true);
        LogCapture log;
        Preload().AddToQueue(operation);
        Preload().UpdatePreloading(); // must complete next frame: one frame does it
        // A failed read still ends the load: the scene counts as loaded but has no roots, so a
        // caller that waits for it is not left waiting.
        EXPECT_TRUE(operation->IsDone());
        EXPECT_TRUE(scene.loaded);
        EXPECT_TRUE(scene.roots.empty());
        Strings expected;
        if (c.corrupted != nullptr)
            expected.push_back("The file '" + std::string(scene.path.c_str()) + c.corrupted);
        expected.push_back(FormatTempString(c.message, scene.path.c_str()).c_str());
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.size << " " << c.newer;
        operation->Release();
    }
}

TEST_F(LoadOperationTest, UnloadingUnusedAssetsHoldsBackLaterLoadsUntilIntegrated)
{
    const std::string path = WriteAssets("later.assets", 1);
    UnloadUnusedAssetsOperation* unload = new UnloadUnusedAssetsOperation(true);
    LoadObjectsOperation* later = new LoadObjectsOperation();
    later->AddInstanceID(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 100));
    // A gate keeps the main thread from integrating anything meanwhile.
    RecordingOperation* gate = new RecordingOperation("gate");
    gate->allowActivation = false;
    // The queue order is what is tested: the gate blocks integration, the unload is performed
    // behind it, and the later load must not even start.
    Preload().AddToQueue(gate);
    Preload().AddToQueue(unload);
    Preload().AddToQueue(later);
    Preload().UpdatePreloading();
    ASSERT_TRUE(WaitUntil([&] { return unload->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    // Waiting for something not to happen needs a bound. A thousand yields give the preload thread
    // the chance to pick up the later load, and a single change of its status fails the test.
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(later->GetStatus(), PreloadManagerOperation::kStatusWaiting);
        std::this_thread::yield();
    }
    EXPECT_EQ(RecordingLoadingHooks::collected.load(), 0);
    gate->allowActivation = true;
    // A step that integrates an operation returns true. The first takes the gate, the second the
    // unload, and only then has the collection run; performing the unload left the counter at 0.
    ASSERT_TRUE(Preload().UpdatePreloadingSingleStep(0, 4));
    ASSERT_TRUE(Preload().UpdatePreloadingSingleStep(0, 4));
    EXPECT_EQ(RecordingLoadingHooks::collected.load(), 1);
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(unload->GetProgress(), 1.0f);
    Preload().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(later->IsDone());
    EXPECT_EQ(Filter(g_LoadingJournal.Entries(), "collect "), Strings{"collect unused 1"});
    gate->Release();
    unload->Release();
    later->Release();
}

TEST_F(LoadOperationTest, APerformedSceneWaitsOneMoreStepBeforeItIntegrates)
{
    VelkaScene scene;
    scene.handle = 9;
    scene.path = WriteScene("level-held", {false, true});
    RecordingOperation* gate = new RecordingOperation("gate");
    gate->allowActivation = false;
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, false);
    Preload().AddToQueue(gate);
    Preload().AddToQueue(operation);
    Preload().UpdatePreloading();
    ASSERT_TRUE(WaitUntil([&] { return operation->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    gate->allowActivation = true;
    ASSERT_TRUE(Preload().UpdatePreloadingSingleStep(0, 1000)); // the gate
    // Its heavy assets are all integrated now; the scene still waits a step.
    EXPECT_FALSE(Preload().UpdatePreloadingSingleStep(0, 1000));
    // The second step emptied the list of objects to integrate but returned false, because it
    // completed no operation. The third integrates the scene itself and returns true.
    EXPECT_EQ(operation->GetObjectsToIntegrateCount(), 0u);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(Preload().UpdatePreloadingSingleStep(0, 1000));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(scene.loaded);
    gate->Release();
    operation->Release();
}

TEST_F(LoadOperationTest, PreloadDataRoundTripsInEveryFormat)
{
    struct Case
    {
        std::vector<SInt64> assets; // local IDs in the same file
        Strings dependencies;
    };
    const Case cases[] = {
        {{}, {}},
        {{2, 3}, {"bundle-a", "", "bundle with spaces"}},
    };
    int file = 0;
    for (const FileFormat& format : kFormats)
        for (const Case& c : cases)
        {
            SerializedFileDescription d;
            d.bigEndian = format.bigEndian;
            d.typeTrees = format.typeTrees;
            // Produced with instance ID 0 and deferred registration: the object serves only as a
            // source for the writer, is not looked up by ID and is deleted once the description
            // has been filled from it.
            PreloadData* stored =
                static_cast<PreloadData*>(Object::Produce(CLASS_ID(PreloadData), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
            stored->SetName("preload");
            for (SInt64 local : c.assets)
                stored->m_Assets.emplace_back(FixtureReference(0, local));
            for (const std::string& name : c.dependencies)
                stored->m_Dependencies.emplace_back(name.c_str());
            AddObjectToDescription(d, *stored, 1);
            DeleteObjectUnlocked(stored);
            AddStoredObject(d, 2, CLASS_ID(Mesh), "a");
            AddStoredObject(d, 3, CLASS_ID(Mesh), "b");
            const std::string path = Write("preload" + std::to_string(file++) + ".assets", d);

            // Reads straight through the manager, with no operation queued. The dynamic_cast turns
            // an object of another class into null, which the assertion below catches.
            PreloadData* read =
                dynamic_cast<PreloadData*>(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
            ASSERT_NE(read, nullptr);
            EXPECT_STREQ(read->GetName(), "preload");
            std::vector<int> assets;
            for (const PPtr<Object>& asset : read->m_Assets)
                assets.push_back(asset.GetInstanceID());
            // References are stored as local IDs but come back as instance IDs, so locals 2 and 3
            // are mapped through the manager before the comparison. The two meshes are in the file
            // to give them something to point at.
            std::vector<int> expected;
            for (SInt64 local : c.assets)
                expected.push_back(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), local));
            EXPECT_EQ(assets, expected) << format.bigEndian << format.typeTrees;
            Strings names;
            for (const VelkaStr& name : read->m_Dependencies)
                names.push_back(name.c_str());
            EXPECT_EQ(names, c.dependencies) << format.bigEndian << format.typeTrees;
        }
}

// A blocking load's wait for procedural generations: it runs the update,
// animation held, until nothing is pending, and returns at once without
// the procedural entries.
struct ProceduralWaitRecord
{
    static inline int pending = 0;
    static inline std::vector<bool> updates;
};

TEST(ProceduralGenerationWait, UpdatesUntilNothingIsPending)
{
    // No fixture restores the hooks for this test, so it keeps the earlier set and puts it back at
    // the end. Starting from a copy leaves the entries it does not replace as they were.
    const LoadingHooks saved = GetLoadingHooks();
    LoadingHooks hooks = saved;
    hooks.proceduralHasPendingWork = [] { return ProceduralWaitRecord::pending > 0; };
    hooks.proceduralMainThreadUpdate = [](bool skipAnimation) {
        ProceduralWaitRecord::updates.push_back(skipAnimation);
        --ProceduralWaitRecord::pending;
    };
    SetLoadingHooks(hooks);
    ProceduralWaitRecord::pending = 3;
    ProceduralWaitRecord::updates.clear();
    // pending goes 3, 2, 1, 0. The check for work comes before each update, which gives three
    // updates, each told to skip animation.
    WaitForProceduralGenerations();
    EXPECT_EQ(ProceduralWaitRecord::pending, 0);
    EXPECT_EQ(ProceduralWaitRecord::updates, (std::vector<bool>{true, true, true}));

    // Nothing pending: no update at all.
    WaitForProceduralGenerations();
    EXPECT_EQ(ProceduralWaitRecord::updates.size(), 3u);

    // Without a pending-work test the update is never called.
    hooks.proceduralHasPendingWork = nullptr;
    SetLoadingHooks(hooks);
    ProceduralWaitRecord::pending = 2;
    WaitForProceduralGenerations();
    EXPECT_EQ(ProceduralWaitRecord::pending, 2);
    SetLoadingHooks(saved);
}
