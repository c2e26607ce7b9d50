// Reads an AssetBundle or an AssetBundleManifest from fuzzed object bytes,
// through a fuzzed stored type tree with the tolerant reader when one is
// given and with the streamed reader, then runs the look-ups, listings and
// preload collection of the result (registering a bundle with the manager
// and asking its scene paths). Input: a selector byte (bit 0 manifest, bit 1
// byte-swapped, bit 2 with a type tree), the tree's size (32 bits), the
// tree, the object bytes. Built with VELKA_ASSET_BUNDLE_OBJECT_SEEDS it is
// instead the seed writer:  VelkaAssetBundleObjectSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// Turns one flat byte string into a single stored object and drives that object's queries. The
// seed half and the fuzzing half share the selector bits, the tree version and the class
// registration, so Seed must lay out its bytes exactly as LLVMFuzzerTestOneInput takes them apart.
// In the fuzzing half the entry point splits the input, Read fills a newly produced object, and
// ExerciseBundle or ExerciseManifest queries it before it is destroyed. Class registration and the
// bundle manager outlive an input, so each run has to take its bundle out of the manager again.
constexpr int kTreeVersion = 15;
// The bits combine: 5 is a manifest with a tree. The seeds use 0, 1, 4 and 5.
enum Selector : uint8_t
{
    kManifest = 1,
    kSwapped = 2,
    kWithTree = 4,
};

void RegisterClasses() { StartObjectModel({&RegisterObjectClass, &RegisterClass_AssetBundle, &RegisterClass_AssetBundleManifest}); }
} // namespace

#ifdef VELKA_ASSET_BUNDLE_OBJECT_SEEDS
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Serialize/Fixtures/TypeTreeWriter.h"

namespace
{
// Without kWithTree the tree stays empty, so the stored size is 0 and the object bytes start at
// offset 5.
std::string Seed(uint8_t selector, const StoredObjectBytes& object)
{
    SerializeByteArray tree;
    if (selector & kWithTree)
        WriteTypeTree(object.tree, tree, kTreeVersion, false);
    std::string out(1, char(selector));
    const UInt32 treeSize = UInt32(tree.size());
    // The size goes out in the host's byte order, matching the memcpy that reads it back; kSwapped
    // does not affect it.
    out.append(reinterpret_cast<const char*>(&treeSize), 4);
    out.append(tree.begin(), tree.end());
    out.append(object.bytes.begin(), object.bytes.end());
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterClasses();
    std::vector<std::string> seeds;
    for (int version : {1, 2, 3})
    {
        StoredAssetBundle bundle;
        bundle.version = version;
        bundle.name = "seed";
        bundle.preloadTable = {{0, 10}, {0, 11}, {1, 5}};
        // The keys are unsorted and "assets/a.prefab" appears twice, so look-ups meet duplicates.
        // The numbers include -1 as well as 5 and 9, which are beyond the three entries of the
        // preload table.
        bundle.container = {{"assets/b.png", {2, 1, {0, 11}}},
                            {"assets/a.prefab", {0, 2, {0, 10}}},
                            {"assets/a.prefab", {5, 9, {0, 12}}},
                            {"assets/levels/level one.x", {-1, 3, {0, 13}}}};
        bundle.mainAsset = {0, 1, {0, 10}};
        bundle.assetBundleName = "seed";
        // The bundle lists its own name among its dependencies, so collecting them meets a
        // self-reference.
        bundle.dependencies = {"dep", "seed"};
        bundle.isStreamedScene = version == 2;
        const StoredObjectBytes bytes = StoredAssetBundleBytes(bundle);
        seeds.push_back(Seed(kWithTree, bytes));
        // Only version 3 is also stored without a tree, a form that the streamed reader alone will
        // read.
        if (version == 3)
            seeds.push_back(Seed(0, bytes));
    }
    StoredManifest manifest;
    // The names are out of index order, and "b" and "B" differ only in case. Index 7 below has no
    // name, and neither does dependency 9. Entry 0 depends on 1 and entry 1 on 0, so following all
    // dependencies of "a" runs into a cycle.
    manifest.names = {{2, "textures/common"}, {0, "a"}, {1, "b"}, {4, "B"}};
    manifest.withVariant = {2, 7};
    AssetBundleInfo a, b;
    a.AssetBundleDependencies = {1, 2, 9};
    b.AssetBundleDependencies = {0};
    manifest.infos = {{1, b}, {0, a}};
    const StoredObjectBytes manifestBytes = StoredManifestBytes(manifest);
    seeds.push_back(Seed(kManifest | kWithTree, manifestBytes));
    seeds.push_back(Seed(kManifest, manifestBytes));

    bool ok = true;
    int n = 0;
    for (const std::string& seed : seeds)
    {
        // The &= still calls the writer after a failure, so one bad file does not stop the rest
        // but does make the exit code 1.
        ok &= WriteSeedFile(argv[1], "bundle-object-" + std::to_string(n++), seed);
    }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"

namespace
{
// Work per input stays bounded whatever counts the input claims.
constexpr size_t kMaxQueries = 64;

bool Quiet(LogType, const char*, va_list) { return true; }

// With a tree, both passes fill the same object one after the other, so the streamed pass also
// runs over fields that already hold values. Each pass opens its own source at offset 0 and
// therefore sees all the object bytes.
template<class T>
void Read(T& object, const TypeTree* tree, const UInt8* bytes, size_t size, bool swap)
{
    if (tree != nullptr)
    {
        ByteArrayCacheReader source(bytes, size);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree->Root(), 0, size, swap ? kTransferSwapBytes : 0, MemLabelId());
        cache.Open(source, 0, size);
        reader.Transfer(object, "Base");
        cache.Close();
    }
    ByteArrayCacheReader source(bytes, size);
    // Swapping is a template argument of the streamed reader, so the runtime flag has to pick
    // between two instantiations, and the flag given to Init must agree with the one chosen.
    if (swap)
    {
        StreamedBinaryRead<true> streamed;
        CachedReader& cache = streamed.Init(kTransferSwapBytes);
        cache.Open(source, 0, size);
        streamed.Transfer(object, "Base");
        cache.Close();
    }
    else
    {
        StreamedBinaryRead<false> streamed;
        CachedReader& cache = streamed.Init(0);
        cache.Open(source, 0, size);
        streamed.Transfer(object, "Base");
        cache.Close();
    }
}

void ExerciseBundle(AssetBundle& bundle)
{
    std::vector<VelkaStr> keys;
    for (const auto& entry : bundle.m_Container)
    {
        if (keys.size() == kMaxQueries)
            break;
        keys.push_back(entry.first);
    }
    // These two keep the list non-empty for a bundle with no container entries, which keys.front()
    // below relies on.
    keys.push_back("");
    keys.push_back("X");
    for (const VelkaStr& key : keys)
    {
        // Each key is tried in three forms: "assets/levels/level one.x", then "level one.x", then
        // "level one".
        bundle.GetPathRange(key);
        bundle.GetPathRange(GetLastPathNameComponent(key));
        bundle.GetPathRange(DeletePathNameExtension(GetLastPathNameComponent(key)));
    }
    bundle.GetAllAssetNames();
    bundle.GetAllScenePaths();
    const std::vector<VelkaStr> scenes = bundle.GetSceneNames();
    size_t queries = 0;
    AssetBundle::InstanceIDList list;
    for (const auto& entry : bundle.m_Container)
    {
        // The counter rises before the test, so exactly 64 entries are queried and the 65th ends
        // the loop.
        if (++queries > kMaxQueries)
            break;
        list.clear();
        bundle.CollectPreloadEntriesForAsset(entry.second.asset.GetInstanceID(), list);
    }
    int result = 0;
    bundle.CollectAssetPreloadData(VelkaStr(), false, list, result);
    bundle.CollectAssetPreloadData(VelkaStr(), true, list, result);
    bundle.CollectAssetPreloadData(keys.front(), true, list, result);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.RegisterAssetBundle(bundle);
    for (size_t i = 0; i < scenes.size() && i < kMaxQueries; ++i)
        manager.GetAssetBundleScenePath(scenes[i]);
    // Replaces what the earlier calls collected with one 1 per preload entry, at most 64; a table
    // of three entries gives {1, 1, 1}.
    list.assign(bundle.m_PreloadTable.size() < kMaxQueries ? bundle.m_PreloadTable.size() : kMaxQueries, 1);
    manager.CollectPreloadDataDependencies(bundle.m_Dependencies, list, false);
    manager.UnregisterAssetBundle(bundle);
    // Both counts can be expected to be zero because no other bundle is registered here and every
    // earlier input passed this same check.
    if (manager.GetNamedBundleCount() != 0 || manager.GetSceneCount() != 0)
        abort(); // a bundle left registered
}

void ExerciseManifest(const AssetBundleManifest& manifest)
{
    manifest.GetAllAssetBundles();
    manifest.GetAllAssetBundlesWithVariant();
    // The sizes are taken before the queries by name and compared afterwards; the check covers the
    // entry counts, not the contents.
    const size_t names = manifest.AssetBundleNames.size();
    const size_t infos = manifest.AssetBundleInfos.size();
    std::vector<VelkaStr> queries;
    for (size_t i = 0; i < names && i < kMaxQueries; ++i)
        queries.push_back(manifest.AssetBundleNames[i].second);
    // Gives at least one query even when the manifest holds no names.
    queries.push_back("missing");
    for (const VelkaStr& name : queries)
    {
        manifest.GetAssetBundleHash(name);
        manifest.GetDirectDependencies(name);
        manifest.GetAllDependencies(name);
    }
    if (manifest.AssetBundleNames.size() != names || manifest.AssetBundleInfos.size() != infos)
        abort(); // a query changed the manifest
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initialiser of a static runs once, on the first input, so the callback and the classes
    // are not registered again for later ones.
    static bool started = [] {
        AddLogCallback(Quiet);
        RegisterBuiltinConverters();
        RegisterClasses();
        return true;
    }();
    (void)started;
    // Five bytes are the selector plus the 32-bit tree size; an input of exactly five can still go
    // on, with an empty object.
    if (size < 5)
        return 0;
    const uint8_t selector = data[0];
    UInt32 treeSize;
    memcpy(&treeSize, data + 1, 4);
    const UInt8* treeStart = data + 5;
    const UInt8* end = data + size;
    // Comparing with the bytes that remain avoids forming a pointer past the end. For a 20-byte
    // input the tree may claim at most 15 bytes, which leaves an empty object.
    if (treeSize > size_t(end - treeStart))
        return 0;
    // The object starts where the declared size says, even if the tree bit is clear or the tree
    // reader stops earlier.
    const UInt8* objectStart = treeStart + treeSize;
    const size_t objectSize = size_t(end - objectStart);
    TypeTree tree;
    const TypeTree* usedTree = nullptr;
    const UInt8* cursor = treeStart;
    // A tree that cannot be read leaves usedTree null, so the input is not dropped but goes
    // through the streamed reader alone.
    if ((selector & kWithTree) && TypeTree::Read(tree, cursor, objectStart, kTreeVersion, false))
        usedTree = &tree;
    const bool swap = (selector & kSwapped) != 0;
    if (selector & kManifest)
    {
        auto* manifest =
            static_cast<AssetBundleManifest*>(Object::Produce(CLASS_ID(AssetBundleManifest), 0, kMemBaseObject, kObjectCreationLocked));
        Read(*manifest, usedTree, objectStart, objectSize, swap);
        ExerciseManifest(*manifest);
        DestroyObjectByInstanceID(manifest->GetInstanceID());
    }
    else
    {
        auto* bundle = static_cast<AssetBundle*>(Object::Produce(CLASS_ID(AssetBundle), 0, kMemBaseObject, kObjectCreationLocked));
        Read(*bundle, usedTree, objectStart, objectSize, swap);
        ExerciseBundle(*bundle);
        // Destroyed only after ExerciseBundle has unregistered it, so the manager is not left with
        // an entry for a destroyed bundle.
        DestroyObjectByInstanceID(bundle->GetInstanceID());
    }
    return 0;
}
#endif
