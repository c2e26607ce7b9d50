/*
 * Prepares a game whose script loads asset bundles, in two independent halves. One adds the loader
 * script and its object to the scene; the other writes two bundle files into the data folder. Both
 * bundles are built by the same function and differ only in their inner file name and bundle name.
 */
#include "Platform/Windows/Fixtures/AssetBundleGame.h"

#include <fstream>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Platform/Windows/Fixtures/OneScriptObject.h"
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace assetbundlegame
{
constexpr SInt64 kBundleLoaderScript = 4965;
constexpr SInt64 kBundleLoaderObject = 7600;
// Local IDs inside each bundle's own serialized file, apart from the scene's. ID 1 is taken there
// by the asset bundle object, so none of these may use it.
constexpr SInt64 kWallText = 10, kFloorText = 11, kPairAText = 12, kPairBText = 13, kManifestObject = 30;

std::string BundleFileBytes(const char* fileName, const char* bundleName)
{
    ScriptFileFixture file(false, true);
    const std::pair<SInt64, const char*> texts[] = {
        {kWallText, "wall"}, {kFloorText, "floor"}, {kPairAText, "pairA"}, {kPairBText, "pairB"}};
    for (const auto& [localID, name] : texts)
        file.AddTextAsset(localID, StoredTextAsset{name, VelkaStr(name) + " text", ""});
    StoredManifest manifest;
    // The numbers are keys that the variant list, the dependencies and the infos below refer to.
    // Variant 2 is thus "level2.hd".
    manifest.names = {{0, "base"}, {1, "level1"}, {2, "level2.hd"}};
    manifest.withVariant = {2};
    AssetBundleInfo base, level1, level2;
    base.AssetBundleHash = Hash128(1, 0, 0, 0);
    level1.AssetBundleHash = Hash128(2, 0, 0, 0);
    level1.AssetBundleDependencies = {0};
    level2.AssetBundleHash = Hash128(3, 0, 0, 0);
    // Only the direct dependency is listed: level2 names level1, which in turn names base, so
    // reaching base from level2 takes two steps.
    level2.AssetBundleDependencies = {1};
    manifest.infos = {{0, base}, {1, level1}, {2, level2}};
    AddStoredManifest(file.Description(), kManifestObject, manifest);

    StoredAssetBundle bundle;
    bundle.name = bundleName;
    bundle.assetBundleName = bundleName;
    // The order matters, since the container entries below refer to positions in this table.
    bundle.preloadTable = {{0, kWallText}, {0, kFloorText}, {0, kPairAText}, {0, kPairBText}, {0, kManifestObject}};
    // Each entry gives a start and a count in the preload table, then the asset. Floor has {1, 1},
    // the single entry at position 1, which is kFloorText. The path pair.txt appears twice on
    // purpose of holding two objects, pairA and pairB.
    bundle.container = {{"assets/texts/wall.txt", {0, 1, {0, kWallText}}},
                        {"assets/texts/floor.txt", {1, 1, {0, kFloorText}}},
                        {"assets/texts/pair.txt", {2, 1, {0, kPairAText}}},
                        {"assets/texts/pair.txt", {3, 1, {0, kPairBText}}},
                        {"assetbundlemanifest", {4, 1, {0, kManifestObject}}}};
    bundle.mainAsset = {0, 1, {0, kWallText}};
    AddStoredAssetBundle(file.Description(), 1, bundle);
    return WriteRawBundle({{fileName, SerializedFileBytes(file.Description())}});
}

// Replaces any earlier file. If the file cannot be opened, the write does nothing and the result
// is false.
bool WriteBundle(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
} // namespace assetbundlegame

std::vector<int64_t> AssetBundleGameScriptIDs() { return {assetbundlegame::kBundleLoaderScript}; }

void AddAssetBundleGame(SceneFileFixture& fixture)
{
    using namespace assetbundlegame;
    AddMonoScriptToDescription(fixture.Description(), kBundleLoaderScript, GameAssemblyScript("Demo", "BundleLoader"));
    AddOneScriptObject(fixture, kBundleLoaderObject, kBundleLoaderScript, "Loader");
}

// The data folder must exist already, as opening a stream creates no folders. If the first bundle
// fails, the second is not written.
bool WriteAssetBundleGameFiles(const std::string& dataFolder)
{
    using namespace assetbundlegame;
    return WriteBundle(dataFolder + "/texts.bundle", BundleFileBytes("CAB-texts", "texts")) &&
           WriteBundle(dataFolder + "/texts-memory.bytes", BundleFileBytes("CAB-memorytexts", "memorytexts"));
}
