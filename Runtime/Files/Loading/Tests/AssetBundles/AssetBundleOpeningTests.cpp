// Opening bundles: the naming rules, bundle files on disk (placement of
// their files, opening twice, every refusal with its message and nothing
// left behind, the type-hash checks, where the bundle object is found),
// bundles from memory at once and on the preload thread (the checks flag
// read at integration), and the download path.
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/Files/Loading/Tests/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace bundletest
{

namespace
{
class AssetBundleOpeningTest : public AssetBundleTest
{
protected:
    // The smallest bundle that opens: one texture at local ID 10, listed under one key with a
    // range of one entry. The name serves as object name and as registry name, so
    // FindAssetBundleByName finds it.
    static MainFile Main(const char* name = "main")
    {
        MainFile main;
        main.bundle.name = name;
        main.bundle.assetBundleName = name;
        main.bundle.container = {{"assets/thing.png", {0, 1, {0, 10}}}};
        main.bundle.preloadTable = {{0, 10}};
        main.assets = {{10, {kTexture2D, "thing"}}};
        return main;
    }

    // Nothing of any bundle remains: no bundle object, no file, no mount.
    void ExpectNothingLeft(const Strings& paths)
    {
        // The search covers bundle objects in memory whether registered or not, so one that was
        // read and then refused is found as well.
        ObjectArray<Object*> bundles;
        Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
        EXPECT_TRUE(bundles.empty());
        for (const std::string& path : paths)
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(path.c_str())) << path;
        EXPECT_FALSE(AnythingMounted());
        EXPECT_EQ(GetAssetBundleManager().GetNamedBundleCount(), 0u);
    }

    // Returns a marker instead of an empty string on failure, so that a file that cannot be read
    // differs from one that is empty.
    static std::string Read(const std::string& path)
    {
        VelkaStr text;
        return ReadStringFromFile(&text, path.c_str()) ? std::string(text.c_str()) : "<unreadable>";
    }
};

} // namespace

TEST_F(AssetBundleOpeningTest, NamingRules)
{
    struct Prefix
    {
        const char* first;
        bool bundleFileName;
        const char* prefix;
    };
    // The folder is the first file's name without its extension, given when the name begins with
    // one of the known words in exactly this case. BuildPlayerLevel.assets gets a folder although
    // it is no bundle file name, as the hyphen is missing; xCAB and cab-1234 go directly below the
    // root.
    const Prefix prefixes[] = {
        {"CAB-1234", true, "archive:/CAB-1234/"},
        {"BuildPlayer-Level.sharedAssets", true, "archive:/BuildPlayer-Level/"},
        {"CustomAssetBundle-7", true, "archive:/CustomAssetBundle-7/"},
        {"BuildPlayerLevel.assets", false, "archive:/BuildPlayerLevel/"},
        {"xCAB", false, "archive:/"},
        {"cab-1234", false, "archive:/"},
        {"", false, "archive:/"},
    };
    for (const Prefix& c : prefixes)
    {
        EXPECT_EQ(IsAssetBundleFileName(c.first), c.bundleFileName) << c.first;
        EXPECT_STREQ(GetArchivePathPrefix(c.first).c_str(), c.prefix) << c.first;
    }

    struct Serialized
    {
        const char* path;
        bool serialized;
    };
    // A path counts as serialized when its file name has no extension, or has .assets or
    // .sharedAssets in exactly this case. The dot in some.folder belongs to the folder and is not
    // taken for an extension.
    const Serialized paths[] = {
        {"archive:/CAB-1234/CAB-1234", true}, {"archive:/CAB-1234/CAB-1234.resS", false},
        {"archive:/x.sharedAssets", true},    {"archive:/x.SharedAssets", false},
        {"archive:/level.assets", true},      {"archive:/level.Assets", false},
        {"archive:/some.folder/file", true},
    };
    for (const Serialized& c : paths)
        EXPECT_EQ(IsSerializedFilePath(c.path), c.serialized) << c.path;

    struct Table
    {
        std::vector<VelkaStr> names;
        bool scenes;
        bool custom;
    };
    // A scene archive shows among the first two names, so BuildPlayer-Level in third place is
    // missed. A custom archive needs its first file name to contain CAB or CustomAssetBundle
    // anywhere, which is looser than IsAssetBundleFileName: xCAB passes here and fails there.
    // Folders are ignored, so CAB-1/other is neither.
    const Table tables[] = {
        {{}, false, false},
        {{"BuildPlayer-Level.sharedAssets", "BuildPlayer-Level"}, true, false},
        {{"shared.assets", "dir/BuildPlayer-Level"}, true, false},
        {{"a", "b", "BuildPlayer-Level"}, false, false},
        {{"dir/CAB-1"}, false, true},
        {{"xCAB"}, false, true},
        {{"my CustomAssetBundle"}, false, true},
        {{"CAB-1/other"}, false, false},
    };
    for (const Table& c : tables)
    {
        // The first case has no names, so the label must not read the first one unchecked.
        SCOPED_TRACE(c.names.empty() ? "no files" : c.names[0].c_str());
        EXPECT_EQ(IsStreamedSceneArchive(c.names), c.scenes);
        EXPECT_EQ(IsCustomAssetBundleArchive(c.names), c.custom);
    }
}

TEST_F(AssetBundleOpeningTest, BundleFilesPlaceTheirFilesBelowTheirPrefix)
{
    struct Case
    {
        std::string first;
        std::string prefix;
    };
    const Case cases[] = {
        {"CAB-1234", "archive:/CAB-1234/"},
        {"BuildPlayer-Level.sharedAssets", "archive:/BuildPlayer-Level/"},
        {"CustomAssetBundle-7", "archive:/CustomAssetBundle-7/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        // The first file alone decides the folder. In the second case CAB-1234.resS is therefore
        // found at archive:/BuildPlayer-Level/CAB-1234.resS, despite its own name.
        const std::string path = PutBundle("placed.bundle", {{c.first, Main().Bytes()}, {"CAB-1234.resS", "resource bytes"}});
        AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("main"), bundle);
        // Cutting 9 characters removes archive:/ from the expected prefix; the reader's name is
        // what remains, such as CAB-1234/ with its closing slash.
        EXPECT_EQ(std::string(bundle->GetArchiveReader()->GetName().c_str()), c.prefix.substr(9));
        EXPECT_TRUE(GetPersistentManager().IsStreamLoaded((c.prefix + c.first).c_str()));
        // The resource file is only reached through the file system.
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded((c.prefix + "CAB-1234.resS").c_str()));
        EXPECT_EQ(Read(c.prefix + "CAB-1234.resS"), "resource bytes");
        EXPECT_NE(LoadAsset(*bundle, "thing", AssetTypeDerivedFromClass(CLASS_ID(Texture))), nullptr);
        UnloadAssetBundle(*bundle, true);
        ExpectNothingLeft({c.prefix + c.first});
        // Unloading takes the mount away as well, so the resource file can no longer be reached
        // through the file system.
        EXPECT_EQ(Read(c.prefix + "CAB-1234.resS"), "<unreadable>");
    }
}

TEST_F(AssetBundleOpeningTest, OpeningTheSameFilesTwiceIsRefused)
{
    // Both disk files have the same content. Refusing the copy shows that a clash is decided by
    // the files inside the bundle and not by its path on disk.
    const std::string bytes = WriteRawBundle({{"CAB-twice", Main().Bytes()}});
    const std::string path = Put("twice.bundle", bytes);
    const std::string copy = Put("copy.bundle", bytes);
    AssetBundle* first = LoadAssetBundleFromArchiveFile(path.c_str());
    ASSERT_NE(first, nullptr);
    for (const std::string& again : {path, copy})
    {
        LogCapture log;
        EXPECT_EQ(LoadAssetBundleFromArchiveFile(again.c_str()), nullptr);
        // The message names the path that was asked for, not the path of the bundle already open.
        EXPECT_EQ(log.Messages(), (Strings{"The AssetBundle '" + again +
                                           "' can't be loaded because another AssetBundle with the same files are already loaded."}));
    }
    // The first is unaffected.
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("main"), first);
    EXPECT_NE(LoadAsset(*first, "thing", AssetTypeDerivedFromClass(CLASS_ID(Texture))), nullptr);
    ObjectArray<Object*> bundles;
    Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
    EXPECT_EQ(bundles.size(), 1u);
    UnloadAssetBundle(*first, true);
    ExpectNothingLeft({"archive:/CAB-twice/CAB-twice"});
}

TEST_F(AssetBundleOpeningTest, RefusedBundleFilesLeaveNothingBehind)
{
    // Each case changes a fresh main file, so one case's change cannot reach another.
    auto withBundle = [](const std::function<void(MainFile&)>& change) {
        MainFile main = Main();
        change(main);
        return main.Bytes();
    };
    const std::string good = Main().Bytes();
    // The file itself is readable, but its one object sits at local ID 3, and a bundle object is
    // looked for at 1 and 2.
    SerializedFileDescription noBundle;
    AddStoredObject(noBundle, 3, kTexture2D, "orphan");
    struct Case
    {
        const char* label;
        std::string bytes;   // empty: no file
        std::string message; // %s: the path
    };
    // The cases stop at successive stages: the container header, the name of the first file, the
    // reading of the files, and the bundle object with its compatibility value. When the second
    // file is unreadable the first has been good, so its loading must be undone too. Version 2 has
    // no compatibility field, which reads as 0 and is refused like a stored 0.
    const Case cases[] = {
        {"no file", "", "Error while reading AssetBundle header, only uncompressed AssetBundles with 'VelkaRaw' signature are supported!"},
        {"not a container", "plain text",
         "Error while reading AssetBundle header, only uncompressed AssetBundles with 'VelkaRaw' signature are supported!"},
        {"VelkaFS", WriteFSBundle({{"CAB-r", good}}),
         "This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'VelkaRaw', got 'VelkaFS'"},
        {"VelkaWeb", archivefixtures::WriteLegacy({{"CAB-r", good}}, archivefixtures::LegacyOptions()),
         "This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'VelkaRaw', got 'VelkaWeb'"},
        {"first file not a bundle file", WriteRawBundle({{"data.bin", good}, {"CAB-r", good}}),
         "The velka3d file is not a valid AssetBundle."},
        {"main file unreadable", WriteRawBundle({{"CAB-r", "not a serialized file"}}),
         "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target."},
        {"second file unreadable", WriteRawBundle({{"CAB-r", good}, {"CAB-r.sharedAssets", "garbage"}}),
         "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target."},
        {"compatibility 0", WriteRawBundle({{"CAB-r", withBundle([](MainFile& m) { m.bundle.runtimeCompatibility = 0; })}}),
         "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Velka runtime. Rebuild the "
         "AssetBundle to fix this error."},
        {"version 2 without the field", WriteRawBundle({{"CAB-r", withBundle([](MainFile& m) { m.bundle.version = 2; })}}),
         "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Velka runtime. Rebuild the "
         "AssetBundle to fix this error."},
        // The main file is not loaded, nor opened on demand in search of the bundle.
        {"main file not a serialized file", WriteRawBundle({{"CAB-r.resS", good}}),
         "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Velka runtime. Rebuild the "
         "AssetBundle to fix this error."},
        {"no bundle object at 1 or 2", WriteRawBundle({{"CAB-r", SerializedFileBytes(noBundle)}}),
         "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Velka runtime. Rebuild the "
         "AssetBundle to fix this error."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Empty bytes stand for a file that is never written, so that case opens a path with
        // nothing behind it.
        const std::string path = c.bytes.empty() ? PathOf("missing.bundle") : Put("refused.bundle", c.bytes);
        std::string message = c.message;
        if (const size_t at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, path);
        LogCapture log;
        EXPECT_EQ(LoadAssetBundleFromArchiveFile(path.c_str()), nullptr);
        const Strings errors = log.Messages(LogType_Error);
        ASSERT_FALSE(errors.empty());
        // Earlier errors may come from the layers below, so just the last one is compared with the
        // refusal.
        EXPECT_EQ(errors.back(), message);
        ExpectNothingLeft(
            {"archive:/CAB-r/CAB-r", "archive:/CAB-r/CAB-r.sharedAssets", "archive:/data.bin", "archive:/CAB-r.resS/CAB-r.resS"});
        // Reading a bundle object also reads what it refers to, so a refusal after that point has
        // to remove the texture as well.
        EXPECT_EQ(Object::IDToPointer(IDOf("archive:/CAB-r/CAB-r", 10)), nullptr);
    }
}

TEST_F(AssetBundleOpeningTest, FilesWithoutTypeTreesMustMatchTheBuildsTypeHashes)
{
    const Hash128 bundleHash(1, 2, 3, 4), textureHash(5, 6, 7, 8), scriptHash(9, 9, 9, 9);
    const UInt32 scriptID[4] = {11, 12, 13, 14};
    struct Case
    {
        const char* label;
        bool typeTrees;
        bool settings;
        bool wrongClass;
        bool script;
        bool wrongScript;
        const char* message; // null: opens
    };
    const char* kClassMessage =
        "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild "
        "the AssetBundle to fix this error.";
    const char* kScriptMessage = "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the "
                                 "currently loaded ones. Rebuild the AssetBundle to fix this error.";
    // A class hash and a script hash each cause a refusal of their own, but only in files without
    // type trees. The last case has both wrong and opens. Without build settings there is nothing
    // to compare with, and the file's hashes are 0.
    const Case cases[] = {
        {"hashes match", false, true, false, true, false, nullptr},
        {"no build settings, no hashes stored", false, false, false, false, false, nullptr},
        {"a class differs", false, true, true, false, false, kClassMessage},
        {"a script differs", false, true, false, true, true, kScriptMessage},
        {"type trees convert whatever differs", true, true, true, true, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        if (c.settings)
        {
            BuildSettings& settings = InstallBuildSettings();
            settings.runtimeClassHashes.push_back({kTexture2D, textureHash});
            settings.runtimeClassHashes.push_back({CLASS_ID(AssetBundle), bundleHash});
            settings.scriptHashes.push_back({Hash128(scriptID[0], scriptID[1], scriptID[2], scriptID[3]), scriptHash});
        }
        MainFile main = Main();
        main.description.typeTrees = c.typeTrees;
        // The objects are added by hand rather than through main.Bytes(), because the type hashes
        // have to be changed between adding the objects and writing the file.
        SerializedFileDescription d = main.description;
        AddStoredAssetBundle(d, 1, main.bundle);
        AddStoredObject(d, 10, kTexture2D, "thing");
        for (FixtureType& type : d.types)
        {
            // The types present at this point are the bundle and the texture. For a wrong class, 1
            // is added to each of the four words of the texture's hash; the bundle's hash stays
            // right.
            const Hash128& hash = type.typeID == kTexture2D ? textureHash : bundleHash;
            for (int i = 0; i < 4; ++i)
                type.oldTypeHash[i] = c.settings ? hash.hashData.u32[i] + (c.wrongClass && type.typeID == kTexture2D ? 1 : 0) : 0;
        }
        // The script type is added after the loop above, which would otherwise have given it the
        // bundle's hash.
        if (c.script)
        {
            FixtureType script;
            script.typeID = -1;
            std::copy(std::begin(scriptID), std::end(scriptID), script.scriptID);
            for (int i = 0; i < 4; ++i)
                script.oldTypeHash[i] = scriptHash.hashData.u32[i] + (c.wrongScript ? 1 : 0);
            // With type trees on, the script type needs a tree as well and borrows that of the
            // first type.
            if (c.typeTrees)
                script.tree = d.types.front().tree;
            d.types.push_back(script);
            FixtureObject behaviour;
            behaviour.localID = 50;
            behaviour.typeID = -1;
            behaviour.classID = 114;
            // The bytes are copied from the texture just added. Neither the container nor the
            // preload table refers to local ID 50, so no load in this test asks for this object.
            behaviour.data = d.objects.back().data;
            d.objects.push_back(behaviour);
        }
        const std::string path = Put("hashes.bundle", WriteRawBundle({{"CAB-h", SerializedFileBytes(d)}}));
        LogCapture log;
        AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
        if (c.message == nullptr)
        {
            ASSERT_NE(bundle, nullptr);
            EXPECT_TRUE(log.Messages(LogType_Error).empty());
            UnloadAssetBundle(*bundle, true);
        }
        else
        {
            EXPECT_EQ(bundle, nullptr);
            std::string message = c.message;
            message.replace(message.find("%s"), 2, path);
            // Here the refusal must be the one error logged, so the whole list is compared.
            EXPECT_EQ(log.Messages(LogType_Error), (Strings{message}));
        }
        ExpectNothingLeft({"archive:/CAB-h/CAB-h"});
        if (BuildSettings* settings = GetBuildSettingsPtr())
        {
            // The settings leave the manager slot before they are destroyed, so the slot never
            // points to a dead object. The next case must also start without them: the second one
            // depends on finding none.
            SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
            DestroyObjectByInstanceID(settings->GetInstanceID());
        }
    }
}

TEST_F(AssetBundleOpeningTest, TheBundleObjectIsFoundAtOneOrTwo)
{
    // The file also holds a PreloadData object, whose class has to be registered before the file
    // is opened.
    AddObjectModelClasses({&RegisterClass_PreloadData});
    MainFile main = Main("second");
    StoredPreloadData preload;
    preload.assets = {{0, 10}};
    AddStoredPreloadData(main.description, preload);
    // The bundle object moves to local ID 2, the second place that is searched. The instance ID
    // checked below shows that it was really read from there.
    main.bundleLocalID = 2;
    const std::string path = PutBundle("two.bundle", {{"CAB-two", main.Bytes()}});
    AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.c_str());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetInstanceID(), IDOf("archive:/CAB-two/CAB-two", 2));
    EXPECT_EQ(bundle->m_AssetBundleName, "second");
    UnloadAssetBundle(*bundle, true);
    ExpectNothingLeft({"archive:/CAB-two/CAB-two"});
}

TEST_F(AssetBundleOpeningTest, BundlesFromMemoryAtOnce)
{
    const std::string bytes = WriteRawBundle({{"CAB-mem", Main().Bytes()}, {"CAB-mem.resS", "resource"}});
    // Set before the bundle is made, because the stream's creation info takes the preload
    // manager's priority at that moment.
    Preload().SetThreadPriority(kBelowNormalPriority);
    AssetBundle* bundle = CreateAssetBundleFromMemoryImmediate(bytes.data(), bytes.size(), true);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(FakeWebStream::lastInfo.label.identifier, unsigned(MemLabelIdentifier::kMemFile));
    EXPECT_EQ(FakeWebStream::lastInfo.decompressionPriority, kBelowNormalPriority);
    EXPECT_TRUE(FakeWebStream::lastInfo.cacheName.empty());
    EXPECT_FALSE(FakeWebStream::lastInfo.versionHash.IsValid());
    // The one stream stays alive as long as the bundle, whose files are read from it.
    EXPECT_EQ(FakeWebStream::live.load(), 1);
    // The stream's files are redirected below the bundle's prefix.
    VelkaStr target;
    EXPECT_TRUE(GetArchiveRedirect()->FindRedirect("archive:/CAB-mem/CAB-mem.resS", target));
    EXPECT_EQ(Read("archive:/CAB-mem/CAB-mem.resS"), "resource");
    EXPECT_NE(LoadAsset(*bundle, "thing", AssetTypeDerivedFromClass(CLASS_ID(Texture))), nullptr);
    // A stream yields one bundle however often it is asked.
    EXPECT_EQ(ExtractAssetBundleFromWebStream(bundle->GetWebStream(), "<unknown>", true), bundle);

    {
        LogCapture log;
        // The same bytes give a second stream whose files clash with the open ones. The text
        // differs from the one for bundles on disk: it has no closing full stop, and the name is
        // <unknown> as there is no path.
        EXPECT_EQ(CreateAssetBundleFromMemoryImmediate(bytes.data(), bytes.size(), true), nullptr);
        EXPECT_EQ(
            log.Messages(),
            (Strings{"The AssetBundle '<unknown>' can't be loaded because another AssetBundle with the same files are already loaded"}));
    }
    UnloadAssetBundle(*bundle, true);
    // A count of 0 covers both streams, the bundle's own and that of the refused second attempt.
    EXPECT_EQ(FakeWebStream::live.load(), 0);
    EXPECT_FALSE(GetArchiveRedirect()->FindRedirect("archive:/CAB-mem/CAB-mem.resS", target));
    ExpectNothingLeft({"archive:/CAB-mem/CAB-mem"});
}

TEST_F(AssetBundleOpeningTest, RefusedMemoryBundles)
{
    MainFile incompatible = Main();
    incompatible.bundle.runtimeCompatibility = 0;
    struct Case
    {
        const char* label;
        std::string bytes;
        Strings errors;
    };
    // Without bytes the result is null and nothing is logged; the other cases log exactly one
    // error. The file level.assets has no bundle prefix, so it would lie directly below the root,
    // which is why that path is checked as well.
    const Case cases[] = {
        {"no bytes", "", {}},
        {"no header", "VelkaFS\0 and more", {"The AssetBundle is incomplete and error happens when parsing the AssetBundle header."}},
        {"not a bundle", WriteRawBundle({{"level.assets", Main().Bytes()}}), {"The velka3d file is not a valid AssetBundle."}},
        {"unreadable",
         WriteRawBundle({{"CAB-m", "garbage"}}),
         {"The AssetBundle '<unknown>' can't be loaded because it was not built with the right version or build target."}},
        {"incompatible",
         WriteRawBundle({{"CAB-m", incompatible.Bytes()}}),
         {"The AssetBundle '<unknown>' could not be loaded because it is not compatible with this newer version of the Velka runtime. Rebuild "
          "the AssetBundle to fix this error."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LogCapture log;
        EXPECT_EQ(CreateAssetBundleFromMemoryImmediate(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), true), nullptr);
        EXPECT_EQ(log.Messages(), c.errors);
        // A refused bundle must not keep its stream: no bundle is returned through which the
        // caller could free it.
        EXPECT_EQ(FakeWebStream::live.load(), 0);
        ExpectNothingLeft({"archive:/CAB-m/CAB-m", "archive:/level.assets"});
    }
}

// The name xCAB contains CAB, which is enough for a stream to be accepted as a bundle, but does
// not begin with it, so the prefix stays archive:/ without a folder.
TEST_F(AssetBundleOpeningTest, AStreamWhoseFirstFileOnlyContainsCABGoesDirectlyBelowTheRoot)
{
    const std::string bytes = WriteRawBundle({{"xCAB", Main().Bytes()}});
    AssetBundle* bundle = CreateAssetBundleFromMemoryImmediate(bytes.data(), bytes.size(), true);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(GetPersistentManager().IsStreamLoaded("archive:/xCAB"));
    UnloadAssetBundle(*bundle, true);
    ExpectNothingLeft({"archive:/xCAB"});
}

TEST_F(AssetBundleOpeningTest, BundlesFromMemoryOnThePreloadThread)
{
    MainFile incompatible = Main("incompatible");
    incompatible.bundle.runtimeCompatibility = 0;
    const std::string good = WriteRawBundle({{"CAB-op", Main().Bytes()}});
    const std::string old = WriteRawBundle({{"CAB-op", incompatible.Bytes()}});
    struct Case
    {
        const char* label;
        // A reference, not a copy, so the strings good and old have to outlive the table and the
        // operations that are given their bytes.
        const std::string& bytes;
        bool disableChecks;
        bool loads;
    };
    const Case cases[] = {
        {"compatible", good, false, true},
        {"incompatible with checks", old, false, false},
        {"incompatible, checks disabled before integration", old, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LogCapture log;
        auto* operation = new AssetBundleCreateFromMemoryOperation(c.bytes.data(), c.bytes.size());
        // Creating the operation already queues it; there is no separate start call.
        EXPECT_TRUE(Preload().IsLoadingOrQueued());
        // UpdatePreloading has not run yet, so the bundle is not integrated and the flag still
        // counts, although the operation is already queued.
        if (c.disableChecks)
            operation->DisableCompatibilityChecks();
        EXPECT_TRUE(WaitUntil([&] {
            Preload().UpdatePreloading();
            return operation->IsDone();
        }));
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        AssetBundle* bundle = operation->GetAssetBundle();
        EXPECT_EQ(bundle != nullptr, c.loads);
        EXPECT_EQ(log.Messages(LogType_Error).size(), c.loads ? 0u : 1u);
        // The bundle is fetched before this, while the operation is still valid. It outlives the
        // operation and keeps the stream alive, as the count of 1 below shows; after a refusal the
        // stream is gone once the operation is released.
        operation->Release();
        if (bundle != nullptr)
        {
            EXPECT_EQ(FakeWebStream::live.load(), 1);
            UnloadAssetBundle(*bundle, true);
        }
        EXPECT_EQ(FakeWebStream::live.load(), 0);
        ExpectNothingLeft({"archive:/CAB-op/CAB-op"});
    }

    LogCapture log;
    const char garbage[] = "not a stream";
    auto* refused = new AssetBundleCreateFromMemoryOperation(garbage, sizeof(garbage));
    // Bytes that are no stream are refused while the operation is being created. It is done at
    // once with full progress and never enters the queue, yet it must be released like any other.
    EXPECT_TRUE(refused->IsDone());
    EXPECT_EQ(refused->GetProgress(), 1.0f);
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
    EXPECT_EQ(refused->GetAssetBundle(), nullptr);
    EXPECT_EQ(log.Messages(), (Strings{"The AssetBundle is incomplete and error happens when parsing the AssetBundle header."}));
    refused->Release();
}

TEST_F(AssetBundleOpeningTest, BundlesOfDownloads)
{
    FakeDownload notReady;
    notReady.ready = false;
    {
        LogCapture log;
        EXPECT_EQ(GetAssetBundleFromWWW(notReady), nullptr);
        EXPECT_EQ(log.Messages(), (Strings{"download not ready"}));
        // A download that is not ready is turned down before any waiting, so the call does not
        // block on it.
        EXPECT_EQ(notReady.waits, 0);
    }

    auto* made = static_cast<AssetBundle*>(Object::Produce(CLASS_ID(AssetBundle), 0, kMemBaseObject, kObjectCreationLocked));
    FakeDownload cached;
    cached.kind = AssetBundleDownload::kCached;
    // The download hands out the bundle it was given, with no stream involved. The test made the
    // bundle and destroys it itself.
    cached.cached = made;
    EXPECT_EQ(GetAssetBundleFromWWW(cached), made);
    EXPECT_EQ(cached.waits, 1);
    DestroyObjectByInstanceID(made->GetInstanceID());

    // Others extract their stream, named by the URL in messages.
    MainFile incompatible = Main();
    incompatible.bundle.runtimeCompatibility = 0;
    // The same steps run on a compatible and an incompatible bundle, and whether a bundle comes
    // back decides which checks follow.
    for (const std::string& bytes : {WriteRawBundle({{"CAB-www", Main().Bytes()}}), WriteRawBundle({{"CAB-www", incompatible.Bytes()}})})
    {
        WebStream* stream = CreateWebStream(WebStreamCreateInfo());
        stream->Feed(bytes.data(), bytes.size(), true);
        // The bytes are fed as complete and the stream is brought up to date here, so the download
        // starts out with a finished stream.
        stream->WaitAndUpdate();
        FakeDownload download;
        download.stream = stream;
        LogCapture log;
        AssetBundle* bundle = GetAssetBundleFromWWW(download);
        // Counted before the second call below, which uses the same download again.
        EXPECT_EQ(download.waits, 1);
        if (bundle != nullptr)
        {
            EXPECT_TRUE(log.Messages().empty());
            // Asking again must return the same bundle and not open the files a second time, which
            // would be refused as a clash.
            EXPECT_EQ(GetAssetBundleFromWWW(download), bundle);
            UnloadAssetBundle(*bundle, true);
        }
        else
        {
            EXPECT_EQ(log.Messages(),
                      (Strings{"The AssetBundle 'http://127.0.0.1/bundle' could not be loaded because it is not compatible with this "
                               "newer version of the Velka runtime. Rebuild the AssetBundle to fix this error."}));
        }
        // The test holds its own reference to the stream, so the stream outlives the bundle and is
        // freed here, in the refused case too.
        stream->Release();
        EXPECT_EQ(FakeWebStream::live.load(), 0);
        ExpectNothingLeft({"archive:/CAB-www/CAB-www"});
    }
}
} // namespace bundletest
