// Opens a fuzzed bundle file (held below "mem:/") with
// LoadAssetBundleFromArchiveFile; when it opens, loads its assets, main
// asset and listings, then unloads it with its objects. Aborts when a
// bundle object, a registered bundle, a mounted archive or a loaded file of
// the container is left afterwards, whether the open failed or not. Built
// with VELKA_ASSET_BUNDLE_FILE_SEEDS it is instead the seed writer:
//   VelkaAssetBundleFileSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
void RegisterClasses()
{
    StartObjectModel({&RegisterObjectClass, &RegisterClass_AssetBundle, &RegisterClass_PreloadData});
    // The dummy assets fill in only the bases still missing.
    AddObjectModelClasses({&RegisterDummyAssetClasses});
}
} // namespace

#ifdef VELKA_ASSET_BUNDLE_FILE_SEEDS
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Files/Loading/Fixtures/LoadingFixtures.h"

namespace
{
std::string MainFile(bool typeTrees, SInt64 bundleLocalID, bool scenes)
{
    SerializedFileDescription d;
    d.typeTrees = typeTrees;
    if (bundleLocalID == 2)
    {
        StoredPreloadData preload;
        preload.assets = {{0, 10}};
        AddStoredPreloadData(d, preload);
    }
    StoredAssetBundle bundle;
    bundle.name = "seed";
    bundle.assetBundleName = "seed";
    bundle.preloadTable = {{0, 10}, {0, 11}, {0, 12}};
    bundle.container = {{"assets/a.prefab", {0, 2, {0, 10}}}, {"assets/b.png", {2, 1, {0, 12}}}, {"assets/b.png", {1, 1, {0, 11}}}};
    if (scenes)
        bundle.container = {{"assets/level.velka", {}}};
    bundle.isStreamedScene = scenes;
    bundle.mainAsset = {0, 1, {0, 10}};
    bundle.dependencies = {"other"};
    AddStoredAssetBundle(d, bundleLocalID, bundle);
    AddStoredObject(d, 10, 21, "material");
    AddStoredObject(d, 11, 28, "texture");
    AddStoredObject(d, 12, 43, "mesh");
    return SerializedFileBytes(d);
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
    SerializedFileDescription scene;
    AddStoredObject(scene, 1, 21, "in scene");
    const std::vector<std::string> seeds = {
        WriteRawBundle({{"CAB-seed", MainFile(true, 1, false)}, {"CAB-seed.resS", "resource"}}),
        WriteRawBundle({{"CAB-seed", MainFile(false, 1, false)}}),
        WriteRawBundle({{"CAB-seed", MainFile(true, 2, false)}}),
        WriteRawBundle({{"BuildPlayer-Level.sharedAssets", MainFile(true, 1, true)}, {"BuildPlayer-level", SerializedFileBytes(scene)}}),
        WriteFSBundle({{"CAB-seed", MainFile(true, 1, false)}}),
    };
    bool ok = true;
    int n = 0;
    for (const std::string& seed : seeds)
    {
        ok &= WriteSeedFile(argv[1], "bundle-file-" + std::to_string(n++), seed);
    }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

namespace
{
constexpr const char* kPath = "mem:/fuzz.bundle";
constexpr size_t kMaxNames = 64;

bool Quiet(LogType, const char*, va_list) { return true; }

// The paths the container's files would have inside the engine.
std::vector<VelkaStr> ContainerPaths()
{
    std::vector<VelkaStr> paths;
    ArchiveStorageReader reader;
    if (reader.Open(kPath) != 0)
        return paths;
    std::vector<VelkaStr> files;
    for (const ArchiveNode& node : reader.GetNodes())
        files.push_back(node.path);
    if (files.empty())
        return paths;
    const VelkaStr prefix = GetArchivePathPrefix(files[0]);
    for (const VelkaStr& file : files)
        paths.push_back(prefix + file);
    return paths;
}

void CheckNothingLeft(const std::vector<VelkaStr>& paths)
{
    ObjectArray<Object*> bundles;
    Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
    if (!bundles.empty())
        abort(); // a bundle object survived
    AssetBundleManager& manager = GetAssetBundleManager();
    if (manager.GetNamedBundleCount() != 0 || manager.GetSceneCount() != 0)
        abort(); // a bundle left registered
    ArchiveFileSystem* archives = GetArchiveRedirect()->GetArchiveFileSystem();
    if (archives != nullptr && archives->HasArchives())
        abort(); // a reader left mounted
    for (const VelkaStr& path : paths)
        if (GetPersistentManager().IsStreamLoaded(path.c_str()))
            abort(); // a file left loaded
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        AddLogCallback(Quiet);
        RegisterBuiltinConverters();
        CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        RegisterClasses();
        new PathTablePersistentManager(2);
        return true;
    }();
    (void)started;
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    // The reader never writes: the input is only pointed at.
    if (!memory->SetFileData(kPath, const_cast<uint8_t*>(data), size, false))
        return 0;
    const std::vector<VelkaStr> paths = ContainerPaths();

    if (AssetBundle* bundle = LoadAssetBundleFromArchiveFile(kPath))
    {
        const AssetTypeFilter any = [](Object&) { return true; };
        std::vector<VelkaStr> names = bundle->GetAllAssetNames();
        for (size_t i = 0; i < names.size() && i < kMaxNames; ++i)
            LoadAsset(*bundle, names[i], any);
        LoadAssetWithSubAssets(*bundle, VelkaStr(), any);
        GetMainAsset(*bundle);
        for (const VelkaStr& scene : bundle->GetSceneNames())
            GetAssetBundleScenePath(scene);
        UnloadAssetBundle(*bundle, true);
    }
    CheckNothingLeft(paths);

    // Objects that references reached in other files go too, and the
    // container's paths are forgotten, so runs stay independent.
    std::vector<int> live;
    for (const auto& entry : *Object::GetIDToPointerMapInternal())
        live.push_back(entry.first);
    for (int instanceID : live)
        DestroyObjectByInstanceID(instanceID);
    for (const VelkaStr& path : paths)
        GetPersistentManager().RemoveInstanceIDsOfPath(path.c_str());
    return 0;
}
#endif
