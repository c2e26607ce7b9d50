// VelkaEngine.AssetBundle, its requests and AssetBundleManifest on the real
// runtime over bundles the fixture writer makes: one bundle file opened from
// disk, the same content under another name from bytes (at once and through
// the create request, driven by preload updates until done), the type rules
// of the loads, the name lists, unloading, the manifest's answers, and every
// refusal with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace assetbundlebindingstest
{
// These tests build complete bundle files in memory, write them to a temporary folder and drive a
// managed probe class over them, comparing the text of its answers. Every call goes through Call
// as strings, and the tables of Row hold the arguments and the expected text. The probe keeps
// state between calls, such as the bundle in use, its manifest, a kept asset and the current
// request, so the rows and tables depend on their order. Asynchronous loads move on when
// UpdateUntil runs preload updates.
constexpr SInt64 kWall = 10, kFloor = 11, kPairA = 12, kPairB = 13, kManifest = 30;

// Hashes that differ in their first word alone, so a mixed-up bundle shows in the first eight
// digits of the printed text. The other words have distinct patterns that would reveal swapped
// words or byte order.
Hash128 HashOf(uint32_t first) { return Hash128(first, 0x11223344u, 0, 0xffffffffu); }

// The main file of a bundle: four text assets, one path holding two of
// them, and a manifest of three bundles.
std::string BundleBytes(const char* fileName, const char* bundleName, UInt32 runtimeCompatibility = 1)
{
    ScriptFileFixture texts(false, true);
    // The local IDs tie three places together: the stored object, its preload entry and its
    // container entry. The names here are what the probe prints after the type, as in
    // "TextAsset:wall", and they are separate from the container paths that scripts load by.
    const std::pair<SInt64, const char*> named[] = {{kWall, "wall"}, {kFloor, "floor"}, {kPairA, "pairA"}, {kPairB, "pairB"}};
    for (const auto& [localID, name] : named)
        texts.AddTextAsset(localID, StoredTextAsset{name, VelkaStr(name) + " text", ""});
    // Names, variants and infos are joined by index, not by position: names starts with index 2 on
    // purpose. The dependencies are indexes too, so level2.hd (2) needs level1 (1), which needs
    // base (0). That chain of two steps is what makes the direct and the full dependency answers
    // differ.
    StoredManifest manifest;
    manifest.names = {{2, "level2.hd"}, {0, "base"}, {1, "level1"}};
    manifest.withVariant = {2};
    AssetBundleInfo base, level1, level2;
    base.AssetBundleHash = HashOf(1);
    level1.AssetBundleHash = HashOf(2);
    level1.AssetBundleDependencies = {0};
    level2.AssetBundleHash = HashOf(3);
    level2.AssetBundleDependencies = {1};
    manifest.infos = {{0, base}, {1, level1}, {2, level2}};
    AddStoredManifest(texts.Description(), kManifest, manifest);

    StoredAssetBundle bundle;
    bundle.name = bundleName;
    bundle.assetBundleName = bundleName;
    bundle.runtimeCompatibility = runtimeCompatibility;
    // The container entries below point into this table with a start and a count before the asset
    // itself. The second pair.txt entry is {3, 1, kPairB}, which is one element from position 3.
    // Inserting an entry here therefore means renumbering the container.
    bundle.preloadTable = {{0, kWall}, {0, kFloor}, {0, kPairA}, {0, kPairB}, {0, kManifest}};
    // The path pair.txt is stored twice, so a load by name has two candidates: LoadAsset answers
    // the first, pairA, and LoadAssetWithSubAssets both. The entries are not written in path
    // order, yet the answers come sorted by path: "assetbundlemanifest" is last here but first in
    // the lists, as 'b' sorts before 's'.
    bundle.container = {{"assets/texts/wall.txt", {0, 1, {0, kWall}}},
                        {"assets/texts/floor.txt", {1, 1, {0, kFloor}}},
                        {"assets/texts/pair.txt", {2, 1, {0, kPairA}}},
                        {"assets/texts/pair.txt", {3, 1, {0, kPairB}}},
                        {"assetbundlemanifest", {4, 1, {0, kManifest}}}};
    bundle.mainAsset = {0, 1, {0, kWall}};
    AddStoredAssetBundle(texts.Description(), 1, bundle);
    // The file name has to differ between bundles that are open together, since a bundle whose
    // files are already loaded is refused. It also becomes part of the archive path, as in
    // "archive:/CAB-memory/CAB-memory".
    return WriteRawBundle({{fileName, SerializedFileBytes(texts.Description())}});
}

// The number of arguments must equal the parameter count of the probe's method, because only a
// bare pointer array is handed over: two for "Manifest", three for "Bundle" and "Request".
std::string Call(const char* method, const std::vector<std::string>& arguments)
{
    std::vector<void*> values;
    for (const std::string& argument : arguments)
        values.push_back(scripting_string_new(argument.c_str()));
    return MonoTestRuntime::CallStaticString("AssetBundleProbe", method, values.data());
}

// One probe call and its answer. The type must be a real string even when it is unused, since
// RunRows builds a std::string from it; for "Manifest" it is not passed on and appears just in the
// failure text.
struct Row
{
    const char* call;
    std::string arg;
    const char* type;
    std::string expected;
};

// Runs the rows in order on the probe's shared state. A mismatch is reported without stopping, so
// one early failure, such as a bundle that does not open, can bring many later ones with it.
void RunRows(const char* method, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        const std::vector<std::string> arguments = method == std::string("Manifest")
                                                       ? std::vector<std::string>{row.call, row.arg}
                                                       : std::vector<std::string>{row.call, row.arg, row.type};
        EXPECT_EQ(Call(method, arguments), row.expected) << method << " " << row.call << " \"" << row.arg << "\" " << row.type;
    }
}

// Preload updates until the probe's condition answers "True"; false when the
// deadline passes first.
bool UpdateUntil(const char* condition)
{
    // The update comes before the question in each round, so even a request that is already done
    // goes through an update before it is asked. Without the updates a pending bundle would never
    // integrate and the wait would run to its deadline.
    return WaitUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return Call("Request", {condition, "", ""}) == "True";
    });
}

bool IsAssetLive(const char* path, SInt64 localID)
{
    // Goes from the path inside the archive and the local ID to an instance ID, then asks whether
    // an object with that ID exists in memory. The test uses it to show that an asset was already
    // read before any request asked for it.
    return Object::IDToPointer(GetPersistentManager().GetInstanceIDFromPathAndFileID(path, localID)) != nullptr;
}

std::vector<std::string> Errors(const LogCapture& log) { return log.Messages(LogType_Error); }
} // namespace assetbundlebindingstest

// One long test, because each stage needs what the last one left: the open file bundle serves the
// loads, the manifest and the refusals, and is then unloaded twice in different ways before the
// create requests start.
TEST(AssetBundleBindings, ScriptsOpenLoadListAndUnloadBundlesAndReadTheirManifest)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AssetBundleBindings.ScriptsOpenLoadListAndUnloadBundlesAndReadTheirManifest");
    using namespace assetbundlebindingstest;
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_AssetBundle, &RegisterClass_AssetBundleManifest}));
    GetFileSystem()->MountMemoryFileSystem();
    InstallHookRows(LegacyWebStreamHookRows());
    TemporaryFolder folder("velka-bundles");
    const std::string bundlePath = folder.PathOf("texts.bundle");
    const std::string memoryPath = folder.PathOf("memory.bytes");
    const std::string oldPath = folder.PathOf("old.bytes");
    const std::string cutPath = folder.PathOf("cut.bundle");
    const std::string fileBytes = BundleBytes("CAB-file", "texts");
    // Half of a valid bundle: it begins correctly but its content ends early, unlike the "short"
    // input, which is too small even for the header.
    const std::string cut = fileBytes.substr(0, fileBytes.size() / 2);
    ASSERT_TRUE(WriteBytesToFile(fileBytes.data(), fileBytes.size(), bundlePath.c_str()));
    // The probe takes strings only, so the bytes meant for loading from memory are written to disk
    // too and handed over by path.
    const std::string memoryBytes = BundleBytes("CAB-memory", "memorytexts");
    ASSERT_TRUE(WriteBytesToFile(memoryBytes.data(), memoryBytes.size(), memoryPath.c_str()));
    const std::string oldBytes = BundleBytes("CAB-old", "oldtexts", 0);
    ASSERT_TRUE(WriteBytesToFile(oldBytes.data(), oldBytes.size(), oldPath.c_str()));
    ASSERT_TRUE(WriteBytesToFile(cut.data(), cut.size(), cutPath.c_str()));

    // Container order, not the order of writing or of the local IDs: wall is stored first with the
    // lowest ID, but its path sorts last.
    const std::string kAllTexts = "[TextAsset:floor TextAsset:pairA TextAsset:pairB TextAsset:wall]";
    LogCapture log;
    // The first row leaves its bundle with the probe and the last row the manifest that the next
    // table reads, so both must keep their places. Load, LoadAsync and LoadAll answer null
    // although the bundle holds matching objects.
    RunRows("Bundle",
            {
                {"CreateFromFile", bundlePath, "Use", "AssetBundle:texts"},
                {"mainAsset", "", "", "TextAsset:wall"},
                // Names are compared without the case of ASCII letters.
                {"Contains", "Assets/Texts/Wall.txt", "", "True"},
                {"Contains", "assets/texts/wall.txt", "", "True"},
                {"Contains", "assets/texts/none.txt", "", "False"},
                {"Contains", "null", "", "False"},
                {"LoadAsset", "assets/texts/pair.txt", "TextAsset", "TextAsset:pairA"},
                {"LoadAsset", "ASSETS/TEXTS/FLOOR.TXT", "Object", "TextAsset:floor"},
                {"LoadAsset<TextAsset>", "assets/texts/wall.txt", "", "wall text"},
                // A type no object at the name has: null, and an empty array of sub-assets.
                {"LoadAsset", "assets/texts/wall.txt", "Texture", "null"},
                {"LoadAssetWithSubAssets", "assets/texts/wall.txt", "Texture", "[]"},
                {"LoadAsset", "assets/texts/wall.txt", "String", "null"},
                {"LoadAsset", "assets/texts/wall.txt", "null", "null"},
                {"LoadAsset", "assets/texts/none.txt", "Object", "null"},
                {"LoadAssetWithSubAssets", "assets/texts/pair.txt", "Object", "[TextAsset:pairA TextAsset:pairB]"},
                // No name: every object of the type, in container order.
                {"LoadAllAssets", "", "TextAsset", kAllTexts},
                {"LoadAllAssets", "", "Object",
                 "[AssetBundleManifest:AssetBundleManifest TextAsset:floor TextAsset:pairA TextAsset:pairB TextAsset:wall]"},
                {"LoadAllAssets", "", "AssetBundleManifest", "[AssetBundleManifest:AssetBundleManifest]"},
                {"Load", "assets/texts/wall.txt", "Object", "null"},
                {"LoadAsync", "assets/texts/wall.txt", "Object", "null"},
                {"LoadAll", "", "Object", "null"},
                {"GetAllAssetNames", "", "", "[assetbundlemanifest,assets/texts/floor.txt,assets/texts/pair.txt,assets/texts/wall.txt]"},
                {"GetAllScenePaths", "", "", "[]"},
                {"Manifest", "AssetBundleManifest", "", "AssetBundleManifest:AssetBundleManifest"},
            });
    // Missing names and wrong types are answered quietly, without an error. The front() in the
    // message is evaluated only on failure, when there is at least one entry.
    EXPECT_TRUE(Errors(log).empty()) << Errors(log).front();

    const std::string kZero = "00000000000000000000000000000000";
    // Each hash word is printed lowest byte first: HashOf(2) has the words 2, 0x11223344, 0 and
    // 0xffffffff, giving "02000000", "44332211", "00000000" and "ffffffff". Names ignore case here
    // as well, and the full dependencies of level2.hd leave out level2.hd itself.
    RunRows("Manifest", {
                            {"GetAllAssetBundles", "", "", "[base,level1,level2.hd]"},
                            {"GetAllAssetBundlesWithVariant", "", "", "[level2.hd]"},
                            {"GetAssetBundleHash", "level1", "",
                             "0200000044332211"
                             "00000000ffffffff"},
                            {"GetAssetBundleHash", "LEVEL2.HD", "",
                             "0300000044332211"
                             "00000000ffffffff"},
                            {"GetDirectDependencies", "level2.hd", "", "[level1]"},
                            {"GetAllDependencies", "level2.hd", "", "[base,level1]"},
                            {"GetDirectDependencies", "missing", "", "[]"},
                            {"GetAllDependencies", "missing", "", "[]"},
                            {"GetAssetBundleHash", "missing", "", kZero},
                            {"GetAssetBundleHash", "missing", "", kZero},
                        });
    // Each unknown name's hash is warned about once per call.
    const std::vector<std::string> warnings = log.Messages(LogType_Warning);
    // Four rows ask for "missing" but two warnings are expected, as the dependency calls answer an
    // empty array silently. The log has been running since before the bundle table, so this also
    // shows that those loads gave no warnings.
    EXPECT_EQ(warnings, std::vector<std::string>(2, "AssetBundle with name \"missing\" doesn't exist in the AssetBundleManifest."));

    // Refusals: the engine's messages, null answers, nothing loaded.
    log.Clear();
    // The bundle from the first table is still open, which is what makes the first row a
    // duplicate.
    RunRows("Bundle", {
                          {"CreateFromFile", bundlePath, "", "null"},
                          {"CreateFromFile", folder.PathOf("missing.bundle"), "", "null"},
                          {"CreateFromFile", cutPath, "", "null"},
                          {"CreateFromFile", "null", "", "null"},
                          {"CreateFromMemoryImmediate", "null", "", "null"},
                          {"CreateFromMemoryImmediate", "empty", "", "null"},
                          {"CreateFromMemoryImmediate", "short", "", "null"},
                          {"CreateFromMemoryImmediate", cutPath, "", "null"},
                      });
    const std::vector<std::string> refused = Errors(log);
    // Guards the index below. The minimum is lower than the number of rows, so the test does not
    // demand an error for each refusal.
    ASSERT_GE(refused.size(), 4u);
    EXPECT_EQ(refused[0],
              "The AssetBundle '" + bundlePath + "' can't be loaded because another AssetBundle with the same files are already loaded.");
    EXPECT_EQ(
        std::count(refused.begin(), refused.end(), "The AssetBundle is incomplete and error happens when parsing the AssetBundle header."),
        1)
        << "only the three bytes, not the empty array";
    // The bundle opened first is still the single registered one: no refused attempt left an entry
    // behind.
    EXPECT_EQ(GetAssetBundleManager().GetNamedBundleCount(), 1u);

    // Unloading: without the loaded objects a kept asset stays; with them
    // it goes. A bundle without its native object raises in every call.
    const std::string kNull = "NullReferenceException";
    // Compares the start of the answer, since more text may follow the exception's name. An answer
    // shorter than the name simply fails the comparison, as substr cuts at the end of the string.
    auto raises = [&](const char* method, const char* call) {
        const std::string answer =
            Call(method, method == std::string("Manifest") ? std::vector<std::string>{call, ""} : std::vector<std::string>{call, "", ""});
        EXPECT_EQ(answer.substr(0, kNull.size()), kNull) << method << " " << call << ": " << answer;
    };
    RunRows("Bundle", {
                          {"Keep", "assets/texts/floor.txt", "TextAsset", "TextAsset:floor"},
                          {"Unload", "", "", "destroyed"},
                          {"Kept", "", "", "TextAsset:floor"},
                      });
    for (const char* call : {"mainAsset", "Contains", "LoadAsset", "LoadAssetWithSubAssets", "LoadAllAssets", "GetAllAssetNames",
                             "GetAllScenePaths", "Unload", "UnboundUnload", "UnboundNames"})
        raises("Bundle", call);
    raises("Request", "LoadAssetAsync");
    raises("Manifest", "Unbound");
    // The same file opens again because the unload released its files. The manifest is loaded by
    // its container path this time, and unloading with "all" takes it down too, which the manifest
    // calls afterwards rely on.
    RunRows("Bundle", {
                          {"CreateFromFile", bundlePath, "Use", "AssetBundle:texts"},
                          {"Manifest", "assetbundlemanifest", "", "AssetBundleManifest:AssetBundleManifest"},
                          {"Keep", "assets/texts/wall.txt", "TextAsset", "TextAsset:wall"},
                          {"Unload", "all", "", "destroyed"},
                          {"Kept", "", "", "destroyed"},
                      });
    for (const char* call : {"GetAllAssetBundles", "GetAssetBundleHash", "GetAllDependencies"})
        raises("Manifest", call);

    // The create request: null before the bundle integrates, the bundle after.
    log.Clear();
    // The answer "True|1|null" reads as done, progress, bundle: input that is too short finishes
    // at once without a bundle, while null input gives no request at all.
    RunRows("Request", {
                           {"CreateFromMemory", "null", "", "null"},
                           {"Unbound", "", "", "null"},
                           {"UnboundDisable", "", "", "ok"},
                           {"CreateFromMemory", "short", "", "True|1|null"},
                       });
    EXPECT_EQ(Errors(log),
              std::vector<std::string>{"The AssetBundle is incomplete and error happens when parsing the AssetBundle header."});
    // A stored stream is copied in at once (progress 1), but the bundle
    // is made on the main thread by a later update.
    EXPECT_EQ(Call("Request", {"CreateFromMemory", memoryPath, ""}), "False|1|null");
    ASSERT_TRUE(UpdateUntil("createDone"));
    // UseCreated makes the new bundle the one the following loads work on; the file bundle was
    // unloaded earlier.
    RunRows("Request", {
                           {"assetBundle", "", "", "AssetBundle:memorytexts"},
                           {"UseCreated", "", "", "AssetBundle:memorytexts"},
                       });
    // Opening read the bundle's assets, so its requests have nothing left
    // to load: they are done at once and answer through the bundle, name
    // and type they hold.
    ASSERT_TRUE(IsAssetLive("archive:/CAB-memory/CAB-memory", kFloor));
    EXPECT_EQ(Call("Request", {"LoadAssetAsync", "assets/texts/floor.txt", "TextAsset"}), "True|1");
    ASSERT_TRUE(UpdateUntil("loadDone"));
    RunRows("Request", {{"asset", "", "", "True|1|TextAsset:floor"}});
    EXPECT_EQ(Call("Request", {"LoadAssetWithSubAssetsAsync", "assets/texts/pair.txt", "TextAsset"}), "True|1");
    ASSERT_TRUE(UpdateUntil("loadDone"));
    RunRows("Request", {{"allAssets", "", "", "True|1|[TextAsset:pairA TextAsset:pairB]"}});
    EXPECT_EQ(Call("Request", {"LoadAllAssetsAsync", "", "TextAsset"}), "True|1");
    ASSERT_TRUE(UpdateUntil("loadDone"));
    RunRows("Request", {
                           {"allAssets", "", "", "True|1|" + kAllTexts},
                           // A name nothing has: done at once, with nothing.
                           {"LoadAssetAsync", "assets/texts/none.txt", "Object", "True|1"},
                           {"asset", "", "", "True|1|null"},
                       });
    // The one error is still that of the "short" input, so nothing from the valid create request
    // onwards logged another, not even the name that was not found.
    EXPECT_TRUE(Errors(log).size() == 1u);

    // The compatibility check is read when the bundle integrates.
    log.Clear();
    // The answer is the same as for a compatible bundle: the refusal shows only after the update,
    // as a request that is done but holds no bundle.
    EXPECT_EQ(Call("Request", {"CreateFromMemory", oldPath, ""}), "False|1|null");
    ASSERT_TRUE(UpdateUntil("createDone"));
    EXPECT_EQ(Call("Request", {"assetBundle", "", ""}), "null");
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_NE(Errors(log)[0].find("not compatible with this newer version"), std::string::npos) << Errors(log)[0];
    EXPECT_EQ(Call("Request", {"CreateFromMemory", oldPath, ""}), "False|1|null");
    // Switched off after the request was made and before the update that integrates it. Had the
    // check been decided at creation, this second try would fail like the first. It also shows
    // that the refused try did not leave the bundle's files taken.
    EXPECT_EQ(Call("Request", {"DisableCompatibilityChecks", "", ""}), "ok");
    ASSERT_TRUE(UpdateUntil("createDone"));
    EXPECT_EQ(Call("Request", {"assetBundle", "", ""}), "AssetBundle:oldtexts");

    // Stopped after the last request is done, so no load is pending when the process finishes.
    StopPreloadManager();
    FinishNewTestProcess();
}
