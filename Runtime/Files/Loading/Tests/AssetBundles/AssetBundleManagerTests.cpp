// The registry of loaded bundles: the name table (silent replacement, and
// unregistering only one's own entry), the scene table and scene paths, the
// order of preload lists, the dependency chain of three bundle files, and
// the preload thread using the registry while the main thread changes it.
#include "Runtime/Files/Loading/Tests/AssetBundles/AssetBundleTestSupport.h"

namespace bundletest
{

namespace
{
// Builds a bundle in memory with no file behind it. Passing scenes turns it into a scene bundle
// whose container keys are the scene paths; the AssetInfo values stay empty. The test must destroy
// the bundle itself.
AssetBundle* MakeBundle(const char* name, std::vector<std::string> scenes = {})
{
    auto* bundle = static_cast<AssetBundle*>(Object::Produce(CLASS_ID(AssetBundle), 0, kMemBaseObject, kObjectCreationLocked));
    bundle->m_AssetBundleName = name;
    bundle->m_IsStreamedSceneAssetBundle = !scenes.empty();
    for (const std::string& scene : scenes)
        bundle->m_Container.emplace(scene.c_str(), AssetInfo());
    return bundle;
}

void Destroy(AssetBundle* bundle) { DestroyObjectByInstanceID(bundle->GetInstanceID()); }

class AssetBundleManagerTest : public AssetBundleTest
{
protected:
    AssetBundleManager& Manager() { return GetAssetBundleManager(); }

    // A scene bundle file: its shared-asset file holds the bundle object
    // (whose container names the scenes), one scene file per scene.
    std::string PutSceneBundle(const std::string& file, const std::string& folder, const Strings& scenePaths, const Strings& sceneFiles)
    {
        MainFile main;
        main.bundle.isStreamedScene = true;
        for (const std::string& scene : scenePaths)
            main.bundle.container.push_back({scene.c_str(), {}});
        // The folder name plus ".sharedAssets" is the entry that holds the bundle object; the
        // expected scene paths use the same folder name without the extension.
        BundleFiles files{{folder + ".sharedAssets", main.Bytes()}};
        for (const std::string& scene : sceneFiles)
        {
            SerializedFileDescription d;
            // One material is enough to make each scene file a valid serialized file; the tests
            // look only at its path.
            AddStoredObject(d, 1, kMaterial, scene.c_str());
            files.push_back({scene, SerializedFileBytes(d)});
        }
        return PutBundle(file, files);
    }
};
} // namespace

TEST_F(AssetBundleManagerTest, NameTableReplacesSilentlyAndKeepsNewerEntries)
{
    AssetBundle* first = MakeBundle("shared");
    AssetBundle* second = MakeBundle("shared");
    AssetBundle* upper = MakeBundle("Shared");
    AssetBundle* nameless = MakeBundle("");
    // Gives the nameless bundle an asset with ID 77, so the dependency lookup of "" further down
    // would find something if the bundle had entered the name table.
    nameless->m_Container.emplace("assets/x.png", AssetInfo{0, 0, PPtr<Object>(77)});
    LogCapture log;
    // The order matters: second comes after first and takes over "shared", while upper, registered
    // between them, must keep its own entry.
    for (AssetBundle* bundle : {first, upper, second, nameless})
        Manager().RegisterAssetBundle(*bundle);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(Manager().FindAssetBundleByName("shared"), second);
    EXPECT_EQ(Manager().FindAssetBundleByName("Shared"), upper);
    // Names compare case-sensitively, so a third spelling matches neither entry.
    EXPECT_EQ(Manager().FindAssetBundleByName("SHARED"), nullptr);
    // Four bundles were registered but only "shared" and "Shared" are held: one was replaced and
    // one has no name.
    EXPECT_EQ(Manager().GetNamedBundleCount(), 2u);
    // A bundle without a name is never a dependency, not even of "".
    AssetBundle::InstanceIDList entries;
    EXPECT_EQ(Manager().FindAssetInDependencies(77, {"", "shared"}, entries), nullptr);

    // The older bundle leaves the newer one's entry alone.
    Manager().UnregisterAssetBundle(*first);
    EXPECT_EQ(Manager().FindAssetBundleByName("shared"), second);
    Manager().UnregisterAssetBundle(*second);
    EXPECT_EQ(Manager().FindAssetBundleByName("shared"), nullptr);
    Manager().UnregisterAssetBundle(*upper);
    Manager().UnregisterAssetBundle(*nameless);
    EXPECT_EQ(Manager().GetNamedBundleCount(), 0u);
    // Unregistering only empties the tables; the objects made by MakeBundle still have to be
    // destroyed.
    for (AssetBundle* bundle : {first, second, upper, nameless})
        Destroy(bundle);
}

// Both files carry a scene called Level1 under different asset folders, which shows that the table
// key is the file name without folder and extension.
TEST_F(AssetBundleManagerTest, SceneTableKeepsTheFirstBundleOfAScene)
{
    const std::string levels =
        PutSceneBundle("levels.bundle", "BuildPlayer-Level", {"assets/scenes/Level1.velka", "assets/scenes/Other.velka"},
                       {"BuildPlayer-Level1", "BuildPlayer-Other"});
    const std::string second = PutSceneBundle("second.bundle", "BuildPlayer-Second", {"assets/Level1.velka", "assets/Third.velka"},
                                              {"BuildPlayer-Level1", "BuildPlayer-Third"});
    AssetBundle* first = LoadAssetBundleFromArchiveFile(levels.c_str());
    ASSERT_NE(first, nullptr);
    // Capturing starts after the first load, so the single warning expected below comes from the
    // second bundle.
    LogCapture log;
    AssetBundle* later = LoadAssetBundleFromArchiveFile(second.c_str());
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(log.Messages(LogType_Warning), (Strings{"Level 'Level1' is already registered with another AssetBundle"}));

    struct Case
    {
        const char* scene;
        const char* path;
    };
    // A path is the folder of the bundle that owns the scene, then the scene's file: Level1
    // resolves into BuildPlayer-Level although the later bundle lists it too. Lookup is
    // case-sensitive, and an unknown scene gives an empty path.
    const Case cases[] = {
        {"Level1", "archive:/BuildPlayer-Level/BuildPlayer-Level1"},
        {"Other", "archive:/BuildPlayer-Level/BuildPlayer-Other"},
        {"Third", "archive:/BuildPlayer-Second/BuildPlayer-Third"},
        {"level1", ""},
        {"Missing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAssetBundleScenePath(c.scene), c.path) << c.scene;
    // The scene manager opens the path; the scene's file is there.
    EXPECT_TRUE(GetPersistentManager().IsStreamLoaded("archive:/BuildPlayer-Level/BuildPlayer-Level1"));

    // The later bundle takes only its own entry, Third, with it. Level1 stays, because that entry
    // belongs to the first bundle.
    UnloadAssetBundle(*later, true);
    EXPECT_EQ(GetAssetBundleScenePath("Level1"), "archive:/BuildPlayer-Level/BuildPlayer-Level1");
    EXPECT_EQ(GetAssetBundleScenePath("Third"), "");
    UnloadAssetBundle(*first, true);
    EXPECT_EQ(GetAssetBundleScenePath("Level1"), "");
    EXPECT_EQ(Manager().GetSceneCount(), 0u);
}

// Three bundles differ only in where their content comes from: a web stream, a cache entry, or
// nothing. The source decides the archive folder in the scene path.
TEST_F(AssetBundleManagerTest, ScenePathsFollowTheBundlesSource)
{
    AssetBundle* streamed = MakeBundle("", {"assets/Web.velka"});
    FakeWebStream* stream = new FakeWebStream();
    // The decoded file name without ".sharedAssets" becomes the archive folder expected for the
    // Web scene.
    stream->SetDecoded(WebStreamHandler::kLzmaMemory, {{"BuildPlayer-Web.sharedAssets", "mem:/none"}});
    streamed->SetWebStream(stream);
    // The test gives up its own reference and from here on reaches the stream only through the
    // bundle.
    stream->Release();
    AssetBundle* cached = MakeBundle("", {"assets/Cached.velka"});
    // The file name listed by the cache lock, CAB-77, becomes the archive folder.
    cached->SetCachedLock(new FakeCacheLock("/cache/entry", {"CAB-77"}));
    AssetBundle* bare = MakeBundle("", {"assets/Bare.velka"});
    for (AssetBundle* bundle : {streamed, cached, bare})
        Manager().RegisterAssetBundle(*bundle);
    EXPECT_EQ(GetAssetBundleScenePath("Web"), "archive:/BuildPlayer-Web/BuildPlayer-Web");
    EXPECT_EQ(GetAssetBundleScenePath("Cached"), "archive:/CAB-77/BuildPlayer-Cached");
    // With no source there is no folder to name, so the path holds just the scene file.
    EXPECT_EQ(GetAssetBundleScenePath("Bare"), "archive:/BuildPlayer-Bare");
    for (AssetBundle* bundle : {streamed, cached, bare})
        UnloadAssetBundle(*bundle, true);
    Destroy(bare); // no source: unloading leaves it
}

TEST_F(AssetBundleManagerTest, PreloadListsLoadScriptsFirstThenByFileAndLocalID)
{
    SerializedFileDescription one;
    AddStoredObject(one, 3, kMaterial, "one-3");
    AddStoredObject(one, 5, kMaterial, "one-5");
    // The script has the highest local ID of its file, so it can come first only because scripts
    // are put ahead, not through the ID order.
    AddStoredObject(one, 9, kScript, "one-script");
    SerializedFileDescription two;
    AddStoredObject(two, 1, kScript, "two-script");
    AddStoredObject(two, 2, kTexture2D, "two-2");
    const std::string first = Write("one.assets", one);
    const std::string second = Write("two.assets", two);
    // File indices follow the order the paths become known.
    const int one3 = IDOf(first, 3), one5 = IDOf(first, 5), oneScript = IDOf(first, 9);
    const int twoScript = IDOf(second, 1), two2 = IDOf(second, 2);

    struct Case
    {
        const char* label;
        std::vector<VelkaStr> dependencies;
        bool scriptsOnly;
        std::vector<int> expected;
    };
    // Each case starts from the same shuffled six IDs, with one5 in twice. Scripts lead, then file
    // one with 3 before 5, then file two. Passing any dependency name, even one that is not
    // loaded, removes the second one5 and leaves five IDs; scriptsOnly keeps just the two scripts.
    const Case cases[] = {
        {"without dependencies duplicates stay", {}, false, {oneScript, twoScript, one3, one5, one5, two2}},
        {"with dependencies each ID once", {"not-loaded"}, false, {oneScript, twoScript, one3, one5, two2}},
        {"scripts only", {}, true, {oneScript, twoScript}},
        {"scripts only with dependencies", {"not-loaded"}, true, {oneScript, twoScript}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Made anew for each case because the call rewrites the list in place.
        AssetBundle::InstanceIDList list{two2, one5, oneScript, twoScript, one3, one5};
        Manager().CollectPreloadDataDependencies(c.dependencies, list, c.scriptsOnly);
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), c.expected);
    }
    // An empty list must stay empty when dependencies are named.
    AssetBundle::InstanceIDList empty;
    Manager().CollectPreloadDataDependencies({"not-loaded"}, empty, false);
    EXPECT_TRUE(empty.empty());
}

TEST_F(AssetBundleManagerTest, ADependencyChainPullsInThePreloadEntriesOfEachBundle)
{
    // a -> b -> c: a's asset needs b's asset, whose range needs c's asset.
    auto put = [&](const std::string& name, const std::vector<VelkaStr>& dependencies, const std::vector<StoredReference>& table,
                   SInt64 asset, const std::vector<std::string>& externals) {
        // Each bundle gets one named asset and an extra one at the next local ID. The container
        // entry's range starts at 0 and spans the whole preload table, so asking for the asset
        // asks for every row of it.
        MainFile main;
        main.bundle.assetBundleName = name.c_str();
        main.bundle.dependencies = dependencies;
        main.bundle.preloadTable = table;
        main.bundle.container = {{("assets/" + name + ".prefab").c_str(), {0, int(table.size()), {0, asset}}}};
        main.assets = {{asset, {kMaterial, name + "-asset"}}, {asset + 1, {kMaterial, name + "-extra"}}};
        // A table row with file index 0 means the bundle's own file, and index 1 the first
        // external added here: {1, 20} in a is object 20 in b's file.
        for (const std::string& external : externals)
            main.description.externals.push_back(BundleExternal(external));
        return PutBundle(name + ".bundle", {{"CAB-" + name, main.Bytes()}});
    };
    const std::string pathA = "archive:/CAB-a/CAB-a", pathB = "archive:/CAB-b/CAB-b", pathC = "archive:/CAB-c/CAB-c";
    const std::string a = put("a", {"b"}, {{0, 10}, {1, 20}}, 10, {pathB});
    const std::string b = put("b", {"c"}, {{0, 20}, {0, 21}, {1, 30}}, 20, {pathC});
    const std::string c = put("c", {}, {{0, 30}, {0, 31}}, 30, {});
    // The IDs are requested in the order a, b, c, which fixes the file indices and thus the sorted
    // order that the results are compared with.
    const std::vector<int> expected{IDOf(pathA, 10), IDOf(pathB, 20), IDOf(pathB, 21), IDOf(pathC, 30), IDOf(pathC, 31)};
    // Dependencies are loaded before the bundles that need them.
    AssetBundle* bundleC = LoadAssetBundleFromArchiveFile(c.c_str());
    AssetBundle* bundleB = LoadAssetBundleFromArchiveFile(b.c_str());
    AssetBundle* bundleA = LoadAssetBundleFromArchiveFile(a.c_str());
    ASSERT_TRUE(bundleA && bundleB && bundleC);

    // The start is what a's own table lists. Object 20 matches b's asset and brings in 20, 21 and
    // 30; object 30 then matches c's asset and adds 31, which makes five.
    AssetBundle::InstanceIDList list{IDOf(pathA, 10), IDOf(pathB, 20)};
    Manager().CollectPreloadDataDependencies(bundleA->m_Dependencies, list, false);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), expected);

    // Scene loads reach the same through the loading hook's default.
    ObjectArray<int> hooked{IDOf(pathA, 10), IDOf(pathB, 20)};
    LoadingHooks().collectPreloadDataDependencies(bundleA->m_Dependencies, hooked);
    EXPECT_EQ(std::vector<int>(hooked.begin(), hooked.end()), expected);

    // Loading a's asset loads the chain's objects.
    for (int id : expected)
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectLocked(object);
    EXPECT_NE(LoadAsset(*bundleA, "a", [](Object&) { return true; }), nullptr);
    for (int id : expected)
        EXPECT_NE(Object::IDToPointer(id), nullptr) << id;
    // The extra object of a is in no preload table, so loading the asset must not create it.
    EXPECT_EQ(Object::IDToPointer(IDOf(pathA, 11)), nullptr);

    // Without c loaded, b's asset still comes, c's do not.
    UnloadAssetBundle(*bundleC, true);
    AssetBundle::InstanceIDList partial{IDOf(pathA, 10), IDOf(pathB, 20)};
    Manager().CollectPreloadDataDependencies(bundleA->m_Dependencies, partial, false);
    // Four IDs are left: 10 and 20 as given, then 21 and 30 from b's table. Only 31, which c alone
    // lists, is missing.
    EXPECT_EQ(partial.size(), 4u);
    UnloadAssetBundle(*bundleA, true);
    UnloadAssetBundle(*bundleB, true);
}

namespace
{
// Runs a given function as the Perform step, which puts test code on the loading thread.
class BodyOperation : public PreloadManagerOperation
{
public:
    explicit BodyOperation(std::function<void()> body) : m_Body(std::move(body)) {}
    void Perform() override { m_Body(); }

private:
    std::function<void()> m_Body;
};
} // namespace

// Also run under the thread sanitizer.
using AssetBundleStressTest = AssetBundleManagerTest;

// Both threads register, query and unregister bundles in the same registry at once. Each side owns
// its own four bundles and names, so its own lookups have definite answers however the two
// interleave.
TEST_F(AssetBundleStressTest, RegistryIsSharedWithThePreloadThread)
{
    constexpr int kRounds = 400;
    std::vector<AssetBundle*> threadBundles, mainBundles;
    for (int i = 0; i < 4; ++i)
    {
        // All bundles are built before the operation is queued, so object creation plays no part
        // in the race.
        threadBundles.push_back(MakeBundle(("thread" + std::to_string(i)).c_str(), {"assets/ThreadScene" + std::to_string(i) + ".velka"}));
        threadBundles.back()->m_Container.emplace("assets/asset.prefab", AssetInfo{0, 0, PPtr<Object>(1000 + i)});
        mainBundles.push_back(MakeBundle(("main" + std::to_string(i)).c_str(), {"assets/MainScene" + std::to_string(i) + ".velka"}));
    }
    std::atomic<int> found{0};
    std::atomic<bool> threadDone{false};
    // The body captures locals by reference, so the test has to see the operation done before it
    // returns.
    BodyOperation* operation = new BodyOperation([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            AssetBundle* bundle = threadBundles[size_t(round % 4)];
            Manager().RegisterAssetBundle(*bundle);
            // Only this thread registers the thread names, so every lookup must hit, and the count
            // ends at exactly kRounds.
            if (Manager().FindAssetBundleByName(bundle->m_AssetBundleName) == bundle)
                ++found;
            AssetBundle::InstanceIDList list{1000 + round % 4};
            // Names all the thread bundles, of which one is registered at this moment, and main0,
            // which the main thread keeps adding and removing. Only the concurrent access matters
            // here; the resulting list is not checked.
            Manager().CollectPreloadDataDependencies({"thread0", "thread1", "thread2", "thread3", "main0"}, list, false);
            Manager().UnregisterAssetBundle(*bundle);
        }
        threadDone = true;
    });
    Preload().AddToQueue(operation);
    // The loading thread starts here: the step finds queued work and no running thread.
    Preload().UpdatePreloading();
    int rounds = 0;
    // Runs at least 400 rounds and goes on while the thread is still busy so that the two overlap,
    // but stops at 40000 so a stuck thread cannot hang the loop.
    for (; rounds < kRounds || (!threadDone.load() && rounds < 100 * kRounds); ++rounds)
    {
        AssetBundle* bundle = mainBundles[size_t(rounds % 4)];
        Manager().RegisterAssetBundle(*bundle);
        EXPECT_EQ(std::string(GetAssetBundleScenePath(("MainScene" + std::to_string(rounds % 4)).c_str()).c_str()),
                  "archive:/BuildPlayer-MainScene" + std::to_string(rounds % 4));
        // The result depends on what the other thread has registered just now, so it is ignored;
        // the call is there to read an entry the thread is changing.
        GetAssetBundleScenePath("ThreadScene1");
        Manager().UnregisterAssetBundle(*bundle);
    }
    // An operation completes only when the main thread integrates it, so the wait has to keep
    // updating the manager.
    EXPECT_TRUE(WaitUntil([&] {
        Preload().UpdatePreloading();
        return operation->IsDone();
    }));
    // Gives up the creator's reference; the queue's went when the operation was integrated.
    operation->Release();
    EXPECT_EQ(found.load(), kRounds);
    EXPECT_EQ(Manager().GetNamedBundleCount(), 0u);
    EXPECT_EQ(Manager().GetSceneCount(), 0u);
    for (AssetBundle* bundle : threadBundles)
        Destroy(bundle);
    for (AssetBundle* bundle : mainBundles)
        Destroy(bundle);
}
} // namespace bundletest
