// The bundle object: its stored layouts, name look-up, listings, preload
// ranges (clipped to the table), loading assets at once and on the preload
// thread from a real bundle file, the source a bundle's files are found by,
// and unloading with and without its objects.
#include <climits>

#include "Runtime/Files/Loading/Tests/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace bundletest
{

namespace
{
// A flat copy of one container entry, with the asset as its instance ID. The defaulted comparison
// lets a test compare a whole container at once, so a wrong range, a lost duplicate or a changed
// order fails the same check.
struct ContainerEntry
{
    std::string key;
    int preloadIndex;
    int preloadSize;
    int asset;
    bool operator==(const ContainerEntry&) const = default;
};

// Walks the container in its own iteration order and sorts nothing, so expectations built on it
// also pin the order of the keys and the order among equal keys.
std::vector<ContainerEntry> EntriesOf(const AssetBundle& bundle)
{
    std::vector<ContainerEntry> out;
    for (const auto& [key, info] : bundle.m_Container)
        out.push_back({key.c_str(), info.preloadIndex, info.preloadSize, info.asset.GetInstanceID()});
    return out;
}

// The bundle starts with no file, stream or cache lock behind it, and tests fill its fields by
// hand. One that is never given a source has to be destroyed by its instance ID, because
// UnloadAssetBundle refuses it and leaves it alive.
AssetBundle* MakeBundle()
{
    return static_cast<AssetBundle*>(Object::Produce(CLASS_ID(AssetBundle), 0, kMemBaseObject, kObjectCreationLocked));
}

// Emplacing does not replace, so a repeated key adds a further entry. The asset is a bare instance
// ID and no object has to exist under it. With the default index and size the preload range is
// empty.
void AddEntry(AssetBundle& bundle, const char* key, int asset, int preloadIndex = 0, int preloadSize = 0)
{
    AssetInfo info;
    info.preloadIndex = preloadIndex;
    info.preloadSize = preloadSize;
    info.asset = PPtr<Object>(asset);
    bundle.m_Container.emplace(key, info);
}

class AssetBundleObjectTest : public AssetBundleTest
{
protected:
    // The loading bundle: a material and a texture under one key (the
    // material's preload range holds a script), another texture under a
    // second key, and a mesh as main asset.
    std::string PutLoadingBundle(int mainPreloadSize = 1)
    {
        MainFile main;
        main.bundle.name = "loading";
        main.bundle.assetBundleName = "loading";
        // Ranges count positions in this table, not local IDs. Index 0, size 2 covers 10 and 13,
        // index 2 is 11, index 3 is 14 and index 4 is 12. Reordering the table changes what each
        // entry preloads.
        main.bundle.preloadTable = {{0, 10}, {0, 13}, {0, 11}, {0, 14}, {0, 12}};
        main.bundle.container = {
            {"assets/thing.prefab", {0, 2, {0, 10}}}, {"assets/thing.prefab", {2, 1, {0, 11}}}, {"assets/other.png", {3, 1, {0, 14}}}};
        // A size of 0 keeps the reference to the mesh but empties its range, which is the case
        // MainAssetNeedsAPreloadRange asks for.
        main.bundle.mainAsset = {4, mainPreloadSize, {0, 12}};
        // The script at 13 has no container entry and is reached through the material's range
        // alone, so finding it live shows that this range was loaded.
        main.assets = {{10, {kMaterial, "mat"}},
                       {11, {kTexture2D, "tex"}},
                       {12, {kMesh, "mesh"}},
                       {13, {kScript, "script"}},
                       {14, {kTexture2D, "second"}}};
        return PutBundle("loading.bundle", {{"CAB-loading", main.Bytes()}});
    }
    // The path is the one inside the mounted archive: the folder comes from the bundle's first
    // file name and the file below it has that name again.
    static int Asset(SInt64 localID) { return IDOf("archive:/CAB-loading/CAB-loading", localID); }
    // Looks among the objects in memory and does not load on demand, so a check here cannot itself
    // bring an asset to life.
    static bool IsLive(SInt64 localID) { return Object::IDToPointer(Asset(localID)) != nullptr; }
    // Reading the bundle reads what it refers to: the assets are deleted
    // again, keeping their IDs, so that each load shows what it loads.
    static void UnloadAssets()
    {
        // Assets that are not in memory are passed over, so this can be called after any load,
        // whichever of the five it brought in.
        for (SInt64 localID : {10, 11, 12, 13, 14})
            if (Object* object = Object::IDToPointer(Asset(localID)))
                DeleteObjectLocked(object);
    }
};
} // namespace

TEST_F(AssetBundleObjectTest, ReadsEveryStoredLayout)
{
    struct Case
    {
        const char* label;
        int version;
        bool typeTrees;
        bool bigEndian;
    };
    // Version 3 is read in three file forms, which must all give the same result. The older
    // versions lack fields, and those must come out as empty or 0 and not as leftovers.
    const Case cases[] = {
        {"version 3", 3, true, false},
        {"version 3 without type trees", 3, false, false},
        {"version 3 big-endian", 3, true, true},
        {"version 2: no compatibility field", 2, true, false},
        {"version 1: references only", 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SerializedFileDescription d;
        d.typeTrees = c.typeTrees;
        d.bigEndian = c.bigEndian;
        StoredAssetBundle stored;
        stored.version = c.version;
        stored.name = "stored";
        stored.preloadTable = {{0, 10}, {0, 11}, {0, 12}};
        // Unsorted keys; the equal keys' stored order must survive.
        stored.container = {{"assets/b.png", {2, 1, {0, 12}}}, {"assets/a.prefab", {1, 1, {0, 11}}}, {"assets/a.prefab", {0, 1, {0, 10}}}};
        stored.mainAsset = {0, 1, {0, 10}};
        stored.runtimeCompatibility = 7;
        stored.assetBundleName = "stored-bundle";
        stored.dependencies = {"dep-b", "dep-a"};
        stored.isStreamedScene = true;
        AddStoredAssetBundle(d, 1, stored);
        // The position in the table numbers the files, layout0 to layout4, so each case has its
        // own path and its own instance IDs. The subtraction works because c refers into the
        // array; a copy of the case would break it.
        const std::string path = Write(std::string("layout") + std::to_string(&c - cases) + ".assets", d);

        auto* bundle = dynamic_cast<AssetBundle*>(ReadObjectFromPersistentManager(IDOf(path, 1)));
        ASSERT_NE(bundle, nullptr);
        // The file holds no objects under 10, 11 and 12. A reference still gets its instance ID
        // from the path and the local ID, which is all that is compared here.
        const int id10 = IDOf(path, 10), id11 = IDOf(path, 11), id12 = IDOf(path, 12);
        EXPECT_EQ(bundle->GetHideFlags(), 61);
        EXPECT_STREQ(bundle->GetName(), "stored");
        if (c.version == 1)
        {
            // Keys come out sorted, but equal keys keep their stored order: stored as b to 12, a
            // to 11, a to 10, they are read as a to 11, a to 10, b to 12. Version 1 stores no
            // ranges, so index and size are 0.
            EXPECT_EQ(EntriesOf(*bundle),
                      (std::vector<ContainerEntry>{
                          {"assets/a.prefab", 0, 0, id11}, {"assets/a.prefab", 0, 0, id10}, {"assets/b.png", 0, 0, id12}}));
            EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), id10);
            EXPECT_EQ(bundle->m_MainAsset.preloadSize, 0);
            EXPECT_TRUE(bundle->m_PreloadTable.empty());
            EXPECT_TRUE(bundle->m_AssetBundleName.empty());
            EXPECT_FALSE(bundle->m_IsStreamedSceneAssetBundle);
            EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
            continue;
        }
        // Sorting moves the entries and leaves their ranges alone. The table keeps its stored
        // order, so b.png, now last, still has index 2 and still finds local ID 12 there.
        EXPECT_EQ(EntriesOf(*bundle), (std::vector<ContainerEntry>{
                                          {"assets/a.prefab", 1, 1, id11}, {"assets/a.prefab", 0, 1, id10}, {"assets/b.png", 2, 1, id12}}));
        ASSERT_EQ(bundle->m_PreloadTable.size(), 3u);
        EXPECT_EQ(bundle->m_PreloadTable[2].GetInstanceID(), id12);
        EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), id10);
        EXPECT_EQ(bundle->m_MainAsset.preloadSize, 1);
        EXPECT_EQ(bundle->m_AssetBundleName, "stored-bundle");
        // Unlike the container keys, the dependencies are not sorted: dep-b stays ahead of dep-a.
        EXPECT_EQ(ToStrings(bundle->m_Dependencies), (Strings{"dep-b", "dep-a"}));
        EXPECT_TRUE(bundle->m_IsStreamedSceneAssetBundle);
        // Every reader zeroes the field first: version 2 leaves it at 0.
        EXPECT_EQ(bundle->m_RuntimeCompatibility, c.version == 3 ? 7u : 0u);
    }
}

// GetPathRange works on the keys alone, so the asset IDs 1 to 7 are made up and nothing is loaded.
// A name is matched either as a whole path or as a bare file name, with or without its extension.
TEST_F(AssetBundleObjectTest, NameLookUpFindsPathsAndBareNames)
{
    AssetBundle* bundle = MakeBundle();
    AddEntry(*bundle, "assets/prefabs/cube.prefab", 1);
    AddEntry(*bundle, "a/x.png", 2);
    AddEntry(*bundle, "b/x.prefab", 3);
    AddEntry(*bundle, "Upper/Case.png", 4);
    AddEntry(*bundle, "multi/sub.asset", 5);
    AddEntry(*bundle, "multi/sub.asset", 6);
    AddEntry(*bundle, "multi/sub.asset", 7);
    struct Case
    {
        const char* name;
        const char* key; // "" finds nothing
        size_t count;
    };
    // The name asked for is lower-cased and its backslashes become slashes, so
    // Assets\Prefabs\Cube.prefab turns into the stored key. The stored key is compared as it
    // stands, so one with capitals is missed. A name with a folder must be the complete key: a
    // partial path or a path without its extension finds nothing.
    const Case cases[] = {
        {"Cube", "assets/prefabs/cube.prefab", 1},
        {"cube.prefab", "assets/prefabs/cube.prefab", 1},
        {"Assets\\Prefabs\\Cube.prefab", "assets/prefabs/cube.prefab", 1},
        {"assets/prefabs/cube.prefab", "assets/prefabs/cube.prefab", 1},
        {"prefabs/cube.prefab", "", 0},
        {"assets/prefabs/cube", "", 0},
        {"x", "a/x.png", 1},           // first in container order
        {"x.prefab", "b/x.prefab", 1}, // the extension is compared too
        {"Upper/Case.png", "", 0},     // only keys stored lower-case are found
        {"case", "", 0},
        {"SUB", "multi/sub.asset", 3},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The range is half-open and spans every entry with the key that matched, even when a bare
        // name led to it: SUB gives the three entries of multi/sub.asset.
        AssetBundle::Range range = bundle->GetPathRange(c.name);
        EXPECT_EQ(size_t(std::distance(range.first, range.second)), c.count);
        // An empty range has no first entry to read, so the key is compared just when something
        // was found.
        if (c.count != 0)
        {
            EXPECT_EQ(range.first->first, c.key);
        }
    }
    DestroyObjectByInstanceID(bundle->GetInstanceID());
}

TEST_F(AssetBundleObjectTest, ListingsFollowTheBundleKind)
{
    AssetBundle* assets = MakeBundle();
    AddEntry(*assets, "assets/one.prefab", 1);
    AddEntry(*assets, "assets/one.prefab", 2);
    AddEntry(*assets, "assets/one.prefab", 3);
    AddEntry(*assets, "assets/two.png", 4);
    // Asset names are listed once per key: three entries for one.prefab give one name.
    EXPECT_EQ(ToStrings(assets->GetAllAssetNames()), (Strings{"assets/one.prefab", "assets/two.png"}));
    EXPECT_TRUE(assets->GetAllScenePaths().empty());
    EXPECT_TRUE(assets->GetSceneNames().empty());

    AssetBundle* scenes = MakeBundle();
    // This flag alone decides which listing answers. With it set the keys count as scene paths and
    // the asset listing is empty, whatever the entries hold.
    scenes->m_IsStreamedSceneAssetBundle = true;
    AddEntry(*scenes, "assets/levels/level one.x", 0);
    AddEntry(*scenes, "assets/levels/level one.x", 0);
    AddEntry(*scenes, "Assets/Two.velka", 0);
    EXPECT_TRUE(scenes->GetAllAssetNames().empty());
    // Scene paths are listed once per entry, so the repeated key appears twice. The keys sort by
    // character code, which puts the capital A of Assets/Two.velka before the lower-case paths.
    EXPECT_EQ(ToStrings(scenes->GetAllScenePaths()),
              (Strings{"Assets/Two.velka", "assets/levels/level one.x", "assets/levels/level one.x"}));
    // Scene names follow the order of the paths, with folder and extension cut off and the case
    // kept: assets/levels/level one.x becomes level one.
    EXPECT_EQ(ToStrings(scenes->GetSceneNames()), (Strings{"Two", "level one", "level one"}));
    DestroyObjectByInstanceID(assets->GetInstanceID());
    DestroyObjectByInstanceID(scenes->GetInstanceID());
}

TEST_F(AssetBundleObjectTest, PreloadRangesOutsideTheTableAreClipped)
{
    AssetBundle* bundle = MakeBundle();
    bundle->SetName("clipped");
    bundle->m_PreloadTable = {PPtr<Object>(101), PPtr<Object>(102), PPtr<Object>(103)};
    struct Case
    {
        int index;
        int size;
        std::vector<int> entries;
        bool error;
    };
    // Index 1, size 5 asks for positions 1 to 5 and keeps 1 and 2, giving 102 and 103. Index -2,
    // size 3 asks for -2 to 0 and keeps 101. A size of 0 is no error even at index 7, while a
    // negative size is one. INT_MAX plus INT_MAX does not fit an int, so index and size must not
    // simply be added as ints.
    const Case cases[] = {
        {0, 3, {101, 102, 103}, false}, {1, 1, {102}, false},         {3, 0, {}, false}, {7, 0, {}, false},
        {1, 5, {102, 103}, true},       {-2, 3, {101}, true},         {2, -1, {}, true}, {-5, -5, {}, true},
        {INT_MAX, INT_MAX, {}, true},   {INT_MIN, INT_MAX, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + ", " + std::to_string(c.size));
        // Entries are looked up by asset, so the entry of the case before must go; otherwise asset
        // 55 would have two ranges.
        bundle->m_Container.clear();
        AddEntry(*bundle, "assets/a.png", 55, c.index, c.size);
        LogCapture log;
        AssetBundle::InstanceIDList entries;
        // The result says whether the bundle holds the asset, not whether anything was collected:
        // it is true even when clipping leaves no entries, and false for the unknown asset 56
        // further down.
        EXPECT_TRUE(bundle->CollectPreloadEntriesForAsset(55, entries));
        EXPECT_EQ(std::vector<int>(entries.begin(), entries.end()), c.entries);
        EXPECT_EQ(log.Messages(LogType_Error).size(), c.error ? 1u : 0u);
    }
    LogCapture log;
    AssetBundle::InstanceIDList entries;
    bundle->m_Container.clear();
    AddEntry(*bundle, "assets/a.png", 55, 2, 4);
    bundle->CollectPreloadEntriesForAsset(55, entries);
    EXPECT_EQ(log.Messages(), (Strings{"The AssetBundle 'clipped' has a preload range (index 2, size 4) outside its preload table of 3 "
                                       "entries; only the entries inside the table are loaded."}));
    EXPECT_FALSE(bundle->CollectPreloadEntriesForAsset(56, entries));

    // Through the registry: the same error, logged once its lock is free.
    log.Clear();
    // The registry finds the bundle by this name, so it is set before registering. It also
    // replaces the object name in the message, which was used above while this field was empty.
    bundle->m_AssetBundleName = "registered";
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    // The list is both input and output. It starts with asset 55, and the one entry of its range
    // inside the table, 103 at position 2, is appended.
    AssetBundle::InstanceIDList list{55};
    GetAssetBundleManager().CollectPreloadDataDependencies({"registered"}, list, false);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{55, 103}));
    EXPECT_EQ(log.Messages(), (Strings{"The AssetBundle 'registered' has a preload range (index 2, size 4) outside its preload table of 3 "
                                       "entries; only the entries inside the table are loaded."}));
    // The registry hands out bundles by name, so the bundle is taken out while it still exists.
    GetAssetBundleManager().UnregisterAssetBundle(*bundle);
    DestroyObjectByInstanceID(bundle->GetInstanceID());
}

TEST_F(AssetBundleObjectTest, LoadsAssetsByNameAndType)
{
    const std::string path = PutLoadingBundle();
    AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
    ASSERT_NE(bundle, nullptr);
    UnloadAssets();

    // The first entry of the path is a material: the later texture answers.
    Object* texture = LoadAsset(*bundle, "Thing", AssetTypeDerivedFromClass(CLASS_ID(Texture)));
    EXPECT_NE(texture, nullptr);
    EXPECT_EQ(texture, Object::IDToPointer(Asset(11)));
    // The skipped material's range loaded only its script.
    EXPECT_TRUE(IsLive(13));
    EXPECT_FALSE(IsLive(14));
    EXPECT_FALSE(IsLive(12));

    EXPECT_EQ(LoadAsset(*bundle, "missing", [](Object&) { return true; }), nullptr);
    // An empty name finds nothing here, whereas LoadAssetAsync takes it to mean the main asset.
    EXPECT_EQ(LoadAsset(*bundle, "", [](Object&) { return true; }), nullptr);
    // The bundle does hold a mesh, but as main asset and not under this key, so the filter turns
    // down both entries of the path.
    EXPECT_EQ(LoadAsset(*bundle, "thing", AssetTypeDerivedFromClass(CLASS_ID(Mesh))), nullptr);

    // Translates loaded objects back to local IDs in the order they were returned. An object that
    // is none of the five adds nothing to the result.
    auto localIDs = [](const ObjectArray<Object*>& objects) {
        std::vector<SInt64> out;
        for (Object* object : objects)
            for (SInt64 localID : {10, 11, 12, 13, 14})
                if (object->GetInstanceID() == Asset(localID))
                    out.push_back(localID);
        return out;
    };
    const AssetTypeFilter any = [](Object&) { return true; };
    // With an empty name the whole container is gone through in key order: other.png gives 14,
    // then thing.prefab gives 11, and the filter drops its material. The script is never returned,
    // since a preload range is loaded but is not a result.
    EXPECT_EQ(localIDs(LoadAssetWithSubAssets(*bundle, "", AssetTypeDerivedFromClass(CLASS_ID(Texture)))), (std::vector<SInt64>{14, 11}));
    EXPECT_EQ(localIDs(LoadAssetWithSubAssets(*bundle, "assets/thing.prefab", any)), (std::vector<SInt64>{10, 11}));
    EXPECT_TRUE(LoadAssetWithSubAssets(*bundle, "none", any).empty());

    // Even going through the whole container has not loaded the mesh, so the load below is the
    // work of GetMainAsset.
    EXPECT_FALSE(IsLive(12));
    Object* main = GetMainAsset(*bundle);
    EXPECT_NE(main, nullptr);
    EXPECT_EQ(main, Object::IDToPointer(Asset(12)));
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleObjectTest, MainAssetNeedsAPreloadRange)
{
    const std::string path = PutLoadingBundle(0);
    AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
    ASSERT_NE(bundle, nullptr);
    UnloadAssets();
    // The reference to the mesh is valid, yet an empty range makes GetMainAsset return null
    // without loading it.
    EXPECT_EQ(GetMainAsset(*bundle), nullptr);
    EXPECT_FALSE(IsLive(12));
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleObjectTest, LoadsAssetsOnThePreloadThread)
{
    const std::string path = PutLoadingBundle();
    AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
    ASSERT_NE(bundle, nullptr);
    UnloadAssets();

    // With no matching entry the operation is finished when it is returned, so no update is
    // needed. The caller still owns a reference and has to release it.
    LoadObjectsOperation* missing = LoadAssetAsync(*bundle, "missing", false);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_EQ(missing->GetProgress(), 1.0f);
    missing->Release();

    struct Case
    {
        const char* name;
        bool withSubAssets;
        std::vector<SInt64> loaded;
    };
    // Without sub-assets the first entry of the path is loaded with its range, so thing brings in
    // 10 and 13 but not the texture 11. With sub-assets the second entry's range joins them.
    const Case cases[] = {
        {"other", false, {14}},
        {"thing", false, {10, 13}}, // the first entry only
        {"thing", true, {10, 11, 13}},
        {"", false, {12}}, // the main asset
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.withSubAssets ? " with sub-assets" : ""));
        LoadObjectsOperation* operation = LoadAssetAsync(*bundle, c.name, c.withSubAssets);
        // Nothing else in this test drives the preload manager, so the wait calls UpdatePreloading
        // itself until the operation is done.
        EXPECT_TRUE(WaitUntil([&] {
            Preload().UpdatePreloading();
            return operation->IsDone();
        }));
        for (SInt64 localID : c.loaded)
            EXPECT_TRUE(IsLive(localID)) << localID;
        operation->Release();
        // The other local IDs are checked too, so an operation that loads more than its case asks
        // for also fails.
        for (SInt64 localID : {10, 11, 12, 13, 14})
        {
            if (std::find(c.loaded.begin(), c.loaded.end(), localID) == c.loaded.end())
            {
                EXPECT_FALSE(IsLive(localID)) << localID;
            }
        }
        // Objects left alive here would make the next case pass or fail for the wrong reason:
        // thing with sub-assets expects 10 and 13 just as thing alone does.
        UnloadAssets();
    }
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleObjectTest, UnloadingKeepsOrDestroysTheLoadedObjects)
{
    for (bool unloadAll : {false, true})
    {
        SCOPED_TRACE(unloadAll ? "unload all" : "keep objects");
        const std::string path = PutLoadingBundle();
        AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
        ASSERT_NE(bundle, nullptr);
        // The IDs are noted before unloading, because afterwards the pointers may refer to
        // destroyed objects and the checks go through IDToPointer.
        const int bundleID = bundle->GetInstanceID();
        Object* texture = LoadAsset(*bundle, "other", AssetTypeDerivedFromClass(CLASS_ID(Texture)));
        ASSERT_NE(texture, nullptr);
        const int textureID = texture->GetInstanceID();
        EXPECT_TRUE(AnythingMounted());
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("loading"), bundle);

        UnloadAssetBundle(*bundle, unloadAll);
        EXPECT_EQ(Object::IDToPointer(bundleID), nullptr);
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("loading"), nullptr);
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-loading/CAB-loading"));
        EXPECT_FALSE(AnythingMounted());
        Object* kept = Object::IDToPointer(textureID);
        if (unloadAll)
        {
            EXPECT_EQ(kept, nullptr);
        }
        else
        {
            ASSERT_NE(kept, nullptr);
            // A kept object has lost its link to the file it came from. No bundle will destroy it
            // any more, so the test does.
            EXPECT_FALSE(kept->IsPersistent());
            DestroySingleObject(kept);
        }
        // The same file opens again once unloaded.
        AssetBundle* again = LoadAssetBundleFromArchiveFile(path.c_str());
        ASSERT_NE(again, nullptr);
        UnloadAssetBundle(*again, true);
    }
}

TEST_F(AssetBundleObjectTest, FilesAreFoundByTheBundlesSource)
{
    // Table: what the bundle holds -> the source and its file names.
    struct Case
    {
        const char* label;
        int streamKind; // -1: no stream
        bool lock;
        bool reader;
        AssetBundle::Source source;
        Strings names;
    };
    // A memory stream answers first, then the cache lock, then the archive reader. A cached stream
    // never answers itself: with a lock the lock does, and without one the reader does. The
    // unopened reader is still the source, although it lists no names.
    const Case cases[] = {
        {"memory stream before the lock",
         WebStreamHandler::kLzmaMemory,
         true,
         true,
         AssetBundle::Source::kWebStream,
         {"CAB-s", "CAB-s.resS"}},
        {"stored memory stream", WebStreamHandler::kRawMemory, false, false, AssetBundle::Source::kWebStream, {"CAB-s", "CAB-s.resS"}},
        {"a cached stream gives way to the lock", WebStreamHandler::kLzmaCached, true, true, AssetBundle::Source::kCacheLock, {"CAB-c"}},
        {"the reader last", WebStreamHandler::kLzmaCached, false, true, AssetBundle::Source::kArchive, {}},
        {"nothing", -1, false, false, AssetBundle::Source::kNone, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AssetBundle* bundle = MakeBundle();
        if (c.streamKind >= 0)
        {
            FakeWebStream* stream = new FakeWebStream();
            stream->SetDecoded(c.streamKind, {{"CAB-s", "mem:/s"}, {"CAB-s.resS", "mem:/r"}});
            bundle->SetWebStream(stream);
            // The bundle holds its own reference to the stream. Giving up the test's reference
            // leaves the bundle as last owner, so destroying the bundle also frees the stream,
            // which the live count at the end confirms.
            stream->Release();
        }
        if (c.lock)
            bundle->SetCachedLock(new FakeCacheLock("/cache/entry", {"CAB-c"}));
        ArchiveStorageReader reader; // never opened: an empty directory
        if (c.reader)
            bundle->SetArchiveReader(&reader);
        std::vector<VelkaStr> names;
        EXPECT_EQ(bundle->GetFileNames(names), c.source);
        EXPECT_EQ(ToStrings(names), c.names);
        // The reader is a local of this loop that the bundle merely points to, so it is detached
        // before the bundle is destroyed.
        bundle->SetArchiveReader(nullptr);
        DestroyObjectByInstanceID(bundle->GetInstanceID());
    }
    EXPECT_EQ(FakeWebStream::live.load(), 0);
    // Two of the cases set a lock, and each lock was destroyed along with its bundle.
    EXPECT_EQ(FakeCacheLock::destroyed, 2);
}

TEST_F(AssetBundleObjectTest, CachedBundlesAreRedirectedAndReleaseTheirEntry)
{
    RecordingCache cache;
    SetCache(&cache);
    AssetBundle* bundle = MakeBundle();
    bundle->m_AssetBundleName = "cached";
    bundle->SetCachedLock(new FakeCacheLock("/cache/entry", {"CAB-9", "CAB-9.resS"}));
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    VelkaStr target;
    // Both files lie below a folder named after the first one, CAB-9. The redirect swaps that
    // folder for the cache entry's path and keeps the file name.
    EXPECT_TRUE(GetArchiveRedirect()->FindRedirect("archive:/CAB-9/CAB-9", target));
    EXPECT_EQ(target, "/cache/entry/CAB-9");
    EXPECT_TRUE(GetArchiveRedirect()->FindRedirect("archive:/CAB-9/CAB-9.resS", target));

    // The objects are to be kept, yet everything tied to the cache still goes: the redirects, the
    // lock, the name in the registry and the entry, whose path is reported to the cache.
    UnloadAssetBundle(*bundle, false);
    EXPECT_FALSE(GetArchiveRedirect()->FindRedirect("archive:/CAB-9/CAB-9", target));
    EXPECT_FALSE(GetArchiveRedirect()->FindRedirect("archive:/CAB-9/CAB-9.resS", target));
    EXPECT_EQ(cache.removed, (Strings{"/cache/entry"}));
    EXPECT_EQ(FakeCacheLock::destroyed, 1);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("cached"), nullptr);
}

TEST_F(AssetBundleObjectTest, UnloadingWithoutASourceKeepsTheBundleUnregistered)
{
    AssetBundle* bundle = MakeBundle();
    bundle->m_AssetBundleName = "sourceless";
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    LogCapture log;
    UnloadAssetBundle(*bundle, true);
    EXPECT_EQ(log.Messages(LogType_Error), (Strings{"Resource file has already been unloaded."}));
    // The refusal comes too late for the registry: the object stays alive, but its name is already
    // gone. That leaves the test to destroy it.
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("sourceless"), nullptr);
    DestroyObjectByInstanceID(bundle->GetInstanceID());
}

TEST_F(AssetBundleObjectTest, TheGeneralDestroyRefusesBundles)
{
    AssetBundle* bundle = MakeBundle();
    LogCapture log;
    // This route logs the error and leaves the bundle alive. Destroying by instance ID is not
    // refused, which is how the test cleans up.
    DestroyObjectHighLevel(bundle);
    EXPECT_EQ(log.Messages(LogType_Error),
              (Strings{"Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."}));
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle);
    DestroyObjectByInstanceID(bundle->GetInstanceID());
}
} // namespace bundletest
