// Loads a fuzzed serialized file of time managers, tag managers and build
// settings through the persistent manager: streamed when the file has no
// type trees, through the type-tree reader (with the fuzzed trees) when it
// has them. Then runs every lookup of the loaded managers and a bounded
// number of frames of the time manager on a fake clock, and destroys it all
// again. Aborts when the fixed-step loop does not end within what the
// settings allow (a hang in the player loop) or when objects are left
// behind. Built with VELKA_MANAGERS_SEEDS it is instead the seed writer:
//   VelkaManagersSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Fuzz/FuzzedFileLoad.h"

namespace
{
void RegisterClasses()
{
    Object::StaticInitializeRegistry();
    RegisterInitializeClassCallback(0, [] { Object::RegisterClass(); }, nullptr, nullptr, nullptr);
    RegisterClass_GameManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_TimeManager();
    RegisterClass_TagManager();
    RegisterClass_BuildSettings();
    Object::InitializeAllClasses();
    InitializeManagerContext();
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
                const std::string path = std::string(argv[1]) + "/managers-" + std::to_string(n++);
                ok &= WriteBytesToFile(path.c_str(), bytes);
            }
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzedFileLoad load("managers", RegisterClasses);
    static const bool installed = [] {
        SetTimeSinceStartupFunction(&FakeClock);
        TimeManager::SetSleepFunction(&FakeSleep);
        SetLoadNativePluginHook(&IgnorePlugin);
        return true;
    }();
    (void)installed;
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const int before = Object::GetLoadedObjectCount();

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

    load.DestroyEverythingAndCheck(before);
    if (IsManagerContextAvailable(ManagerContext::kBuildSettings))
        abort(); // a destroyed manager stayed in its slot
    return 0;
}
#endif
