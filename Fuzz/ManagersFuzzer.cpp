// Loads a fuzzed serialized file of time managers, tag managers, build
// settings, player and quality settings, resource managers and
// initialise-on-load tables, navigation area tables and navigation settings
// with their baked data through the persistent manager: streamed when the file has no
// type trees, through the type-tree reader (with the fuzzed trees) when it
// has them. Then runs every lookup of the loaded managers and a bounded
// number of frames of the time manager on a fake clock, runs both
// initialise-on-load phases against a scripting fake that finds everything,
// builds the built-in resource catalogue over the same file and looks up
// every entry, and destroys it all again. Aborts when the fixed-step loop does not end within what the
// settings allow (a hang in the player loop), when objects are left
// behind, or when a settings manager is left inconsistent (a quality index
// outside its list, an unconverted or unclamped player setting, an area 0
// still named "Default", a navigation surface outliving its settings). Built with VELKA_MANAGERS_SEEDS it is instead the seed writer:
//   VelkaManagersSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzedFileLoad.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace
{
void RegisterClasses()
{
    StartManagerTable({&RegisterObjectClass, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_LevelGameManager,
                       &RegisterClass_TimeManager, &RegisterClass_TagManager, &RegisterClass_BuildSettings, &RegisterClass_PlayerSettings,
                       &RegisterClass_QualitySettings, &RegisterClass_ResourceManager, &RegisterClass_RuntimeInitializeOnLoadManager,
                       &RegisterDummyAssetClasses, &RegisterClass_NavMeshAreas, &RegisterClass_NavMeshData, &RegisterClass_NavMeshObsolete,
                       &RegisterClass_NavMeshSettings});
    PlayerSettings::InitializeClass();
    NavMeshSettings::InitializeClass();
}
} // namespace

#ifdef VELKA_MANAGERS_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterClasses();
    StoredTagManager tagsV2;
    tagsV2.tags = {"Enemy", "", "Player"};
    tagsV2.layers = std::vector<VelkaStr>(32);
    tagsV2.layers[8] = "Ground";
    tagsV2.layers[9] = "Ground";
    tagsV2.sortingLayers = {{"Back", 4}, {"Default", 0}, {"Front", 9}};
    StoredTagManager tagsV1 = tagsV2;
    tagsV1.version = 1;
    tagsV1.sortingLayers = {{"Far", 3}};
    StoredBuildSettings build;
    build.scenes = {"Scenes/Main.scn", "Other/Level.scn"};
    build.preloadedPlugins = {"plugin"};
    build.version = "5.2.4f1";
    build.classHashes = {{141, Hash128(1, 2, 3, 4)}, {5, Hash128(5, 6, 7, 8)}};
    build.scriptHashes = {{Hash128(9, 0, 0, 1), Hash128(1, 1, 1, 1)}, {Hash128(1, 0, 0, 0), Hash128(2, 2, 2, 2)}};
    build.graphicsAPIs = {17, 2};
    StoredTimeSettings time{0.01f, 0.1f, 2.0f};

    bool ok = true;
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
            for (int which = 0; which < 4; ++which)
            {
                ManagerFileFixture fixture(bigEndian, trees);
                if (which == 0)
                {
                    fixture.AddTimeManager(1, time);
                    fixture.AddTagManager(2, tagsV2);
                    fixture.AddBuildSettings(3, build);
                }
                else if (which == 1)
                    fixture.AddTagManager(1, tagsV1);
                else if (which == 2)
                    fixture.AddBuildSettings(1, build);
                else
                    fixture.AddTimeManager(1, {});
                SerializeByteArray bytes;
                fixture.Write(bytes);
                ok &= WriteSeedFile(argv[1], "managers-" + std::to_string(n++), bytes);
            }

    // The settings managers, alone and together with assets they name.
    StoredQualitySettings quality;
    quality.levels = {StoredQualityLevel(), StoredQualityLevel(), StoredQualityLevel()};
    quality.currentQuality = 1;
    StoredResourceManager resources;
    resources.container = {{"assets/a", 10}, {"Assets/B", 11}, {"assets/a", 12}};
    resources.dependencies = {{12, {11, 10}}, {10, {11}}, {11, {12}}};
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
            for (int which = 0; which < 5; ++which)
            {
                SettingsFileFixture fixture(bigEndian, trees);
                StoredPlayerSettings player;
                player.oldNames = which == 1 && trees;
                player.preloadedAssets = {10, 11};
                player.defaultCursor = 12;
                if (which <= 1)
                    fixture.AddPlayerSettings(1, player);
                if (which == 0 || which == 2)
                    fixture.AddQualitySettings(2, quality);
                if (which == 0 || which == 3)
                    fixture.AddResourceManager(3, resources);
                if (which == 0 || which == 4)
                    fixture.AddInitializeOnLoad(4, MakeMixedInitializeOnLoadTable());
                fixture.AddDummyAsset(10, 115, "script");
                fixture.AddDummyAsset(11, 28, "texture");
                fixture.AddDummyAsset(12, 21, "material");
                SerializeByteArray bytes;
                fixture.Write(bytes);
                ok &= WriteSeedFile(argv[1], "settings-" + std::to_string(n++), bytes);
            }
    // Older quality versions exist only with type trees.
    for (int version = 2; version <= 4; ++version)
        for (int levelVersion : {1, 2})
        {
            StoredQualitySettings old;
            old.version = version;
            old.levels.assign(version <= 3 ? 6 : 2, StoredQualityLevel());
            for (StoredQualityLevel& level : old.levels)
                level.version = levelVersion;
            SettingsFileFixture fixture(false, true);
            fixture.AddQualitySettings(1, old);
            SerializeByteArray bytes;
            fixture.Write(bytes);
            ok &= WriteSeedFile(argv[1], "quality-v" + std::to_string(version) + "-" + std::to_string(levelVersion), bytes);
        }
    // Area tables shorter and longer than the 32 areas, "Default" at 0 and
    // at 5; navigation settings naming their data, and the old format.
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            for (int count : {20, 32, 40})
            {
                StoredNavMeshAreas areas = MakeStoredNavMeshAreas(count);
                areas.areas[count == 20 ? 0 : 5].name = "Default";
                SerializeByteArray bytes;
                WriteSerializedFile(MakeNavMeshAreasFile(areas, bigEndian, trees), bytes);
                ok &= WriteSeedFile(argv[1], "navmesh-areas-" + std::to_string(n++), bytes);
            }
            SerializedFileDescription scene;
            scene.bigEndian = bigEndian;
            scene.typeTrees = trees;
            StoredNavMeshData floor = MakeStoredFloorNavMesh(2, 2, 1.0f, 2);
            floor.heightMeshes.push_back(MakeStoredBumpyHeightMesh(4, 0.5f, true, 2));
            floor.links.push_back({{0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, 0.5f, 1, 2, 1});
            AddNavMeshDataObject(scene, 2, floor);
            StoredNavMeshSettings settings;
            settings.dataLocalID = 2;
            AddNavMeshSettingsObject(scene, 1, settings);
            SerializeByteArray bytes;
            WriteSerializedFile(scene, bytes);
            ok &= WriteSeedFile(argv[1], "navmesh-settings-" + std::to_string(n++), bytes);
        }
    {
        SerializedFileDescription old;
        StoredNavMeshSettings settings;
        settings.version = 1;
        settings.obsoleteLocalID = 2;
        AddNavMeshSettingsObject(old, 1, settings);
        AddNavMeshObsoleteObject(old, 2, "NavMesh");
        SerializeByteArray bytes;
        WriteSerializedFile(old, bytes);
        ok &= WriteSeedFile(argv[1], "navmesh-settings-v1", bytes);
    }
    SerializeByteArray builtin;
    WriteBuiltinResourceFile(builtin, {10103}, {10001});
    ok &= WriteSeedFile(argv[1], "builtin", builtin);
    return ok ? 0 : 1;
}
#else
namespace
{
double s_Now = 0.0;
double FakeClock() { return s_Now; }
void FakeSleep(double) {}
bool IgnorePlugin(const char*) { return true; }

template<class T>
std::vector<T*> LiveObjectsOf(int classID)
{
    std::vector<T*> out;
    for (const auto& entry : *Object::GetIDToPointerMapInternal())
        if (entry.second->IsDerivedFrom(classID))
            out.push_back(static_cast<T*>(entry.second));
    return out;
}

void ExerciseTime(TimeManager& time)
{
    time.ResetTime(true);
    // At most scale 100 over 0.05 s per frame in steps of at least 0.0001,
    // plus the non-advancing first step after a reset.
    const long limit = long(100.0 * 0.05 / double(TimeManager::kMinimumFixedTimestep)) + 3;
    for (int frame = 0; frame < 4; ++frame)
    {
        s_Now += 0.05;
        time.SyncFrameRate(frame == 2 ? 60.0f : 0.0f); // the stall check ends the wait on a still clock
        time.Update();
        long steps = 0;
        while (time.StepFixedTime())
            if (++steps > limit)
                abort(); // the fixed-step loop would not end
        if (frame == 1)
            time.DidFinishLoadingLevel();
    }
    time.GetTimeSinceLevelLoad();
    time.GetRealtime();
}

void ExerciseTags(const TagManager& tags)
{
    for (int tag : {-1, 0, 4, 6, 7, 20000, 20001, 30000})
        tags.StringToTag(tags.TagToString(tag));
    for (unsigned layer = 0; layer <= 32; ++layer)
        tags.StringToLayer(tags.LayerToString(layer));
    for (int i = 0; i < tags.GetSortingLayerCount(); ++i)
    {
        const uint32_t id = tags.GetSortingLayerUniqueID(i);
        const VelkaStr name = tags.GetSortingLayerNameFromUniqueID(id);
        tags.GetSortingLayerValueFromUniqueID(id);
        tags.GetSortingLayerValueFromName(name);
        tags.GetSortingLayerUniqueIDFromName(name);
        tags.IsSortingLayerUniqueIDValid(id);
    }
    const int index = tags.GetDefaultSortingLayerIndex();
    if (index < 0 || index >= tags.GetSortingLayerCount() || tags.GetSortingLayerUniqueID(index) != 0)
        abort(); // the default sorting layer is always listed
}

void ExerciseBuild(const BuildSettings& build)
{
    for (int i = -1; i <= build.GetLevelCount(); ++i)
    {
        build.GetLevelPathName(i);
        build.GetSceneIndex(build.GetSceneName(i));
    }
    // Every stored class ID is found, whatever order the file had (equal
    // IDs answer one of their hashes).
    for (const auto& stored : build.runtimeClassHashes)
    {
        const Hash128 found = build.GetClassHash(stored.first);
        bool listed = false;
        for (const auto& pair : build.runtimeClassHashes)
            listed |= pair.first == stored.first && pair.second == found;
        if (!listed)
            abort();
    }
    for (const auto& stored : build.scriptHashes)
        build.GetScriptHash(stored.first);
    PreloadBuildSettingsPlugins();
}

void ExercisePlayer(const PlayerSettings& player)
{
    if (player.m_RenderingPath < 0 || player.m_RenderingPath > 3 || player.m_ActiveColorSpace < 0 || player.m_ActiveColorSpace > 1)
        abort(); // a stored value escaped the clamps
    if (player.targetResolution == 1 || player.targetResolution == 2 || player.n3dsStereoViewType < 1 || player.n3dsStereoViewType > 3)
        abort(); // a stored value escaped the conversions
    for (int width : {0, 640, 1024, 1366, 2560, -5, 2147483647})
        for (int height : {0, 480, 768, 1080, -1, 2147483647})
            player.IsSupportedAspectRatio(width, height);
    player.GetValidatedColorSpace();
}

void CheckQuality(const QualitySettings& quality)
{
    if (quality.GetLevelCount() < 1 || quality.GetCurrentIndex() < 0 || quality.GetCurrentIndex() >= quality.GetLevelCount())
        abort(); // the current level must name a level of the list
}

void ExerciseQuality(QualitySettings& quality)
{
    CheckQuality(quality);
    quality.GetQualitySettingsNames();
    for (int index : {-1, 0, 3, 100})
    {
        quality.SetQualityLevel(index, true);
        CheckQuality(quality);
    }
    quality.ApplySettings(-1, true);
    quality.ApplySettings(quality.GetLevelCount(), true);
    quality.SetAntiAliasing(3);
    quality.SetShadowCascades(3);
    quality.SetLODBias(-1.0f);
    quality.SetVSyncCount(7);
    CheckQuality(quality);
}

void ExerciseResources(const ResourceManager& resources)
{
    std::vector<int> assets;
    for (auto it = resources.GetAll().first; it != resources.GetAll().second; ++it)
    {
        std::string upper(it->first.c_str());
        for (char& c : upper)
            c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        resources.GetPathRange(upper);
        assets.push_back(it->second.GetInstanceID());
    }
    for (const ResourceManager_Dependency& record : resources.GetDependencyRecords())
        assets.push_back(record.m_Object.GetInstanceID());
    int preloads = 0;
    for (int asset : assets)
    {
        std::vector<int> list;
        resources.GetDependencies(asset, list);
        if (preloads++ < 4)
            resources.PreloadDependencies(asset);
    }
}

void ExerciseAreas(NavMeshAreas& areas)
{
    if (areas.GetArea(0).name == "Default")
        abort(); // the obsolete name outlived the read
    for (int i = 0; i < kNavMeshAreaCount; ++i)
    {
        const int found = areas.GetAreaFromName(areas.GetArea(i).name);
        if (found < 0 || found > i)
            abort(); // a stored name is not found at or before its own index
    }
    for (unsigned index : {0u, 31u, 32u, 0xFFFFFFFFu})
        areas.SetAreaCost(index, areas.GetAreaCost(index));
}

void ExerciseNavigation(NavMeshSettings& settings)
{
    NavMeshWorld& world = *GetNavMeshWorld();
    if (NavMeshData* data = settings.GetNavMeshData())
        settings.LoadSceneData(7, data);
    NavMeshTriangulation triangles;
    world.Triangulate(triangles);
    for (int32_t index : triangles.indices)
        if (index < 0 || size_t(index) >= triangles.vertices.size())
            abort();
}

// Finds every class and method; the calls do nothing.
class FindEverything : public IRuntimeInitializeScripting
{
public:
    void* FindClass(const VelkaStr&, const VelkaStr&, const VelkaStr&) override { return this; }
    void* FindMethod(void*, const VelkaStr&) override { return this; }
    void InvokeStatic(void*) override {}
};

void ExerciseBuiltins(PersistentManager& manager, const char* path)
{
    manager.SetPathRemap("library/velka default resources", path);
    InitializeBuiltinResources();
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
    {
        builtins.GetResource(row.classID, row.name);
        builtins.GetResourceInstanceID(row.classID, row.name);
    }
    builtins.GetResource(27, "Soft.psd");
    builtins.DestroyAllResources();
    CleanupBuiltinResourceManager();
}

// Once every object is gone.
void ForgetBuiltins(PersistentManager& manager)
{
    manager.UnloadStream(BuiltinResourceManager::kResourceFilePath, true);
    manager.RemoveInstanceIDsOfPath(BuiltinResourceManager::kResourceFilePath);
    manager.SetPathRemap("library/velka default resources", nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzedFileLoad load("managers", RegisterClasses);
    static InMemoryQualityPreferences preferences;
    static FindEverything scripting;
    static const bool installed = [] {
        SceneHooks hooks = GetSceneHooks();
        hooks.qualityPreferences = &preferences;
        hooks.runtimeInitializeScripting = &scripting;
        hooks.loadNativePlugin = &IgnorePlugin;
        SetSceneHooks(hooks);
        SetTimeSinceStartupFunctionForTests(&FakeClock);
        TimeManager::SetSleepFunctionForTests(&FakeSleep);
        return true;
    }();
    (void)installed;
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const int before = Object::GetLoadedObjectCount();
    preferences.Clear(); // each input starts without a remembered level

    manager.LoadFileCompletelyThreaded(load.Path(), nullptr, nullptr, -1, false, nullptr);
    manager.IntegrateAllThreadedObjects();

    for (TimeManager* time : LiveObjectsOf<TimeManager>(CLASS_ID(TimeManager)))
        ExerciseTime(*time);
    for (TagManager* tags : LiveObjectsOf<TagManager>(CLASS_ID(TagManager)))
        ExerciseTags(*tags);
    for (BuildSettings* build : LiveObjectsOf<BuildSettings>(CLASS_ID(BuildSettings)))
    {
        SetManagerPtrInContext(ManagerContext::kBuildSettings, build);
        ExerciseBuild(*build);
    }

    for (PlayerSettings* player : LiveObjectsOf<PlayerSettings>(CLASS_ID(PlayerSettings)))
    {
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, player);
        ExercisePlayer(*player);
    }
    for (QualitySettings* quality : LiveObjectsOf<QualitySettings>(CLASS_ID(QualitySettings)))
        ExerciseQuality(*quality);
    for (ResourceManager* resources : LiveObjectsOf<ResourceManager>(CLASS_ID(ResourceManager)))
        ExerciseResources(*resources);
    for (RuntimeInitializeOnLoadManager* table : LiveObjectsOf<RuntimeInitializeOnLoadManager>(CLASS_ID(RuntimeInitializeOnLoadManager)))
    {
        table->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeBeforeSceneLoad);
        table->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeAfterSceneLoad);
    }
    for (NavMeshAreas* areas : LiveObjectsOf<NavMeshAreas>(CLASS_ID(NavMeshAreas)))
        ExerciseAreas(*areas);
    for (NavMeshSettings* settings : LiveObjectsOf<NavMeshSettings>(CLASS_ID(NavMeshSettings)))
        ExerciseNavigation(*settings);
    ExerciseBuiltins(manager, load.Path());

    load.DestroyEverythingAndCheck(before);
    if (!GetNavMeshWorld()->GetSurfaces().empty())
        abort(); // a surface outlived its settings and its data
    ForgetBuiltins(manager);
    if (IsManagerContextAvailable(ManagerContext::kPlayerSettings))
        abort(); // a destroyed manager stayed in its slot
    if (IsManagerContextAvailable(ManagerContext::kBuildSettings))
        abort(); // a destroyed manager stayed in its slot
    return 0;
}
#endif
