// The scene manager over the fixture data folder on the real preload
// thread: handles, name and index resolution (asset-bundle scenes first),
// the player's first-scene load, single and additive loads, unloading
// (refused for the first scene, deferred while a load still uses the
// record), the don't-destroy-on-load list and a damaged scene file.
#include <cstring>
#include <thread>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/SceneManagement/ApplicationLevelBindings.h"
#include "Runtime/Scene/SceneManagement/ObjectSceneBindings.h"
#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Handles in the order the scene manager's unloaded callbacks delivered them. The list sits at
// file scope because the callback is a plain function with no fixture to reach, and so it has to
// be cleared for each test.
std::vector<int> g_UnloadedHandles;
// Both unload lists in call order: the global callbacks must come just
// before the scene manager's own, for every unload.
std::vector<std::string> g_UnloadCalls;
// Writes to both lists. The text form matters, since TearDown cuts off the word "scene" by its
// length of five characters.
void NoteUnloaded(const int handle)
{
    g_UnloadedHandles.push_back(handle);
    g_UnloadCalls.push_back("scene " + std::to_string(handle));
}
// Must keep the word, one space and the handle, as TearDown rebuilds exactly this text from the
// matching scene entry.
void NoteGlobalUnload(int handle) { g_UnloadCalls.push_back("global " + std::to_string(handle)); }

// Listens to both unload notifications for the length of a test. Tests look at g_UnloadedHandles
// for which scenes went, while TearDown checks the order of the two notifications for each of
// them.
class SceneManagerLoadTest : public SceneManagerTest
{
protected:
    // The lists are emptied before the callbacks are registered, so entries left by an earlier
    // test cannot be mistaken for this one's.
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        g_UnloadedHandles.clear();
        g_UnloadCalls.clear();
        GetSceneUnloadedCallbacks().Register(&NoteUnloaded);
        GlobalCallbacks::Get().beforeUnloadScene.Register(&NoteGlobalUnload);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().beforeUnloadScene.Unregister(&NoteGlobalUnload);
        // Each unload leaves two entries. An odd count would mean a missing notification, and the
        // loop below would then read past the end at i + 1.
        ASSERT_EQ(g_UnloadCalls.size() % 2, 0u);
        // For handle 101, "scene 101".substr(5) is " 101", and "global" in front of it gives
        // "global 101", which must be the entry just before.
        for (size_t i = 0; i < g_UnloadCalls.size(); i += 2)
            EXPECT_EQ("global" + g_UnloadCalls[i + 1].substr(5), g_UnloadCalls[i]);
        GetSceneUnloadedCallbacks().Unregister(&NoteUnloaded);
        SceneManagerTest::TearDown();
    }

    // Resolves a build index to its scene and shared-asset paths, then loads synchronously and
    // returns the record. The name stays empty because the index decides: 1 gives level0 and 2
    // gives level1. The index must exist in the fixture's build settings.
    VelkaScene* LoadLevel(int buildIndex, SceneLoadingMode mode)
    {
        VelkaStr path, shared;
        int index = -1;
        EXPECT_TRUE(GetSceneManager().GetSceneAndSharedAssetPath("", buildIndex, path, shared, index));
        return GetSceneManager().LoadScene(path, shared, index, mode);
    }
};

// The common tail of the resolver's error. Tests put "Scene '<name>' (<index>) " in front of it to
// get the full message.
const std::string kSceneError =
    "couldn't be loaded because it has not been added to the build settings or the asset bundle has not been loaded.\n"
    "To add a scene to the build settings use the menu File->Build Settings...";

// Shared between the bundle test, which sets it, and the lookup below, which is passed on as a
// bare function pointer and so cannot carry the path itself.
VelkaStr s_BundleScenePath;
// Ignores case, so "forest" and "Forest" both find the bundle path. Other names get an empty
// string, which stands for no such scene.
VelkaStr LookUpBundleScene(const VelkaStr& name) { return StrICmp(name.c_str(), "Forest") == 0 ? s_BundleScenePath : VelkaStr(); }
} // namespace

// Numbering goes on after an unload: level0 is loaded as 101, unloaded, and comes back as 102,
// while 101 finds nothing from then on. A stale handle therefore cannot reach a newer scene.
TEST_F(SceneManagerLoadTest, HandlesStartAt100AndAreNeverReused)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    VelkaScene* first = LoadFirstScene();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->handle, 100);
    VelkaScene* level0 = LoadLevel(1, kSceneLoadAdditive);
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(level0->handle, 101);
    EXPECT_TRUE(scenes.UnloadScene(level0));
    EXPECT_EQ(scenes.GetScene(101), nullptr);
    VelkaScene* again = LoadLevel(1, kSceneLoadAdditive);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->handle, 102);
    EXPECT_EQ(scenes.GetScene(100), first);
    EXPECT_EQ(scenes.GetScene(102), again);
    EXPECT_EQ(scenes.GetSceneCount(), 2);
    EXPECT_EQ(scenes.FindSceneByPath("level0"), again);
    EXPECT_EQ(scenes.FindSceneByPath("Level0"), nullptr); // exact bytes
}

TEST_F(SceneManagerLoadTest, ResolvesBuildIndicesAndNames)
{
    // A later scene of the same name: the first match wins.
    GetBuildSettings().scenes.push_back("Elsewhere/forest.scene");
    // One call to the resolver with its expected outputs. A null error means that nothing may be
    // logged at all.
    struct Case
    {
        const char* name;
        int buildIndex;
        bool found;
        const char* path;
        const char* shared;
        int index;
        const char* error;
    };
    // An index of -1 means look up by name; with another index the name is not consulted. Hence
    // "ignored" with 2 succeeds, while "Main" with 5 fails although that name exists. Index n
    // gives sharedassets<n>.assets, and from 1 on the file level<n-1>: index 2 is level1 with
    // sharedassets2.assets.
    const Case cases[] = {
        {"", 0, true, "mainData", "sharedassets0.assets", 0, nullptr},
        {"ignored", 2, true, "level1", "sharedassets2.assets", 2, nullptr},
        {"Main", -1, true, "mainData", "sharedassets0.assets", 0, nullptr},
        {"FOREST", -1, true, "level0", "sharedassets1.assets", 1, nullptr},
        {"cave", -1, true, "level1", "sharedassets2.assets", 2, nullptr},
        {"Cave.scene", -1, false, "", "", -1, "Scene 'Cave.scene' (-1) "},
        {"Missing", -1, false, "", "", -1, "Scene 'Missing' (-1) "},
        {"Main", 5, false, "", "", -1, "Scene 'Main' (5) "},
        {"", -2, false, "", "", -1, "Scene '' (-2) "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.buildIndex);
        // The outputs start with junk so that a failed lookup has to clear them to two empty
        // strings and -1, rather than leave them untouched.
        VelkaStr path = "stale", shared = "stale";
        int index = 7;
        LogCapture log;
        EXPECT_EQ(GetSceneManager().GetSceneAndSharedAssetPath(c.name, c.buildIndex, path, shared, index), c.found);
        EXPECT_EQ(std::string(path.c_str()), c.path);
        EXPECT_EQ(std::string(shared.c_str()), c.shared);
        EXPECT_EQ(index, c.index);
        if (c.error != nullptr)
            EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{c.error + kSceneError}));
        else
            EXPECT_TRUE(log.Messages().empty());
    }
    // Resolving is only a query and leaves no scene record behind.
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 0);
}

// Two things must hold before the bundle wins: the lookup knows the name, and the persistent
// manager has a stream open under that path. The test sets them up one after the other and
// resolves the same name after each step.
TEST_F(SceneManagerLoadTest, AnAssetBundleSceneTakesPrecedenceOnceItsPathIsRegistered)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    ASSERT_NE(LoadFirstScene(), nullptr);
    s_BundleScenePath = "archive:/CAB-forest/forest";
    SetAssetBundleScenePathLookupForTests(&LookUpBundleScene);
    VelkaStr path, shared;
    int index = 0;

    // Known to the registry, but not registered with the persistent manager.
    EXPECT_FALSE(scenes.IsSceneAvailableFromAssetBundle("Forest"));
    // With only the first condition met the call still succeeds, but falls back to the build
    // settings.
    ASSERT_TRUE(scenes.GetSceneAndSharedAssetPath("Forest", -1, path, shared, index));
    EXPECT_EQ(std::string(path.c_str()), "level0");

    // The bundle's scene is the level0 file opened under the bundle path.
    ASSERT_TRUE(m_Manager->LoadExternalStream(s_BundleScenePath.c_str(), m_Folder->PathOf("level0").c_str(), 256));
    EXPECT_TRUE(scenes.IsSceneAvailableFromAssetBundle("forest"));
    EXPECT_FALSE(scenes.IsSceneAvailableFromAssetBundle("Cave"));
    ASSERT_TRUE(scenes.GetSceneAndSharedAssetPath("forest", -1, path, shared, index));
    EXPECT_EQ(std::string(path.c_str()), "archive:/CAB-forest/forest");
    EXPECT_EQ(std::string(shared.c_str()), "archive:/CAB-forest/forest.sharedAssets");
    // A bundle scene has no place in the build settings, so its index is -1, and the loaded record
    // keeps that value.
    EXPECT_EQ(index, -1);
    // The name is kept as the caller spelled it, not as the lookup spells it.
    EXPECT_EQ(std::string(scenes.GetPendingBundleSceneName().c_str()), "forest");
    // By index the build settings answer.
    ASSERT_TRUE(scenes.GetSceneAndSharedAssetPath("forest", 1, path, shared, index));
    EXPECT_EQ(std::string(path.c_str()), "level0");

    VelkaScene* bundleScene =
        scenes.LoadScene("archive:/CAB-forest/forest", "archive:/CAB-forest/forest.sharedAssets", -1, kSceneLoadAdditive);
    ASSERT_NE(bundleScene, nullptr);
    EXPECT_TRUE(bundleScene->loaded);
    EXPECT_EQ(bundleScene->buildIndex, -1);
    EXPECT_EQ(bundleScene->roots.size(), 2u);
    // The objects carry the level0 prefix because the stream behind the bundle path reads that
    // file.
    EXPECT_NE(FindGameObject("level0/Root"), nullptr);
    // The bundle keeps its registered stream.
    EXPECT_TRUE(m_Manager->IsStreamLoaded(s_BundleScenePath.c_str()));
}

TEST_F(SceneManagerLoadTest, ThePlayersFirstSceneCallLoadsAndWakesTheFirstScene)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    // Taken before the load because only the difference is checked, whatever managers the fixture
    // already holds.
    const int levelManagersBefore = CountLive(CLASS_ID(SceneSettings));
    VelkaScene* first = LoadFirstScene();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->loaded);
    EXPECT_EQ(std::string(first->path.c_str()), "mainData");
    EXPECT_EQ(std::string(first->sharedAssetsPath.c_str()), "sharedassets0.assets");
    EXPECT_EQ(first->buildIndex, 0);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());

    // The two roots, in instance-ID order, each woken and active.
    ASSERT_EQ(first->roots.size(), 2u);
    Velka::GameObject* root = FindGameObject("mainData/Root");
    Velka::GameObject* second = FindGameObject("mainData/Second");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(second, nullptr);
    // The roots list holds the instance IDs of transforms, not of the game objects.
    EXPECT_EQ(first->roots[0], root->QueryComponentTransform()->GetInstanceID());
    EXPECT_EQ(first->roots[1], second->QueryComponentTransform()->GetInstanceID());
    EXPECT_TRUE(root->IsActive());
    Velka::GameObject* child = FindGameObject("mainData/Child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->QueryComponentTransform()->GetParent(), root->QueryComponentTransform());
    // The global managers stayed the ones already loaded; the per-scene
    // managers joined the table.
    EXPECT_EQ(CountLive(CLASS_ID(BuildSettings)), 1);
    EXPECT_EQ(CountLive(CLASS_ID(SceneSettings)), levelManagersBefore + 1);
    EXPECT_NE(GetManagerPtrFromContext(ManagerContext::kLightmapSettings), nullptr);
    // The shared file's preload list was loaded and woken.
    EXPECT_EQ(SharedMaterialStandIn::woken, 1);

    EXPECT_EQ(scenes.GetLoadedLevelIndex(), 0);
    EXPECT_EQ(std::string(scenes.GetLoadedLevelName().c_str()), "Main");
    // The first load does not unload unused assets, unlike the single load in the next test.
    EXPECT_EQ(unusedAssetUnloads.load(), 0);
}

TEST_F(SceneManagerLoadTest, SingleAndAdditiveLoads)
{
    ASSERT_NE(LoadFirstScene(), nullptr);
    // Expected changes for one load. The cases run in order on the same manager, so the second
    // starts with the first scene and level0 already loaded.
    struct Case
    {
        int buildIndex;
        SceneLoadingMode mode;
        int sceneSettingsAdded; // per-scene managers other than lightmap and navigation
        int lightmapSettingsAdded;
        int unusedAssetUnloads;
    };
    // An additive scene's lightmap settings are merged into the current
    // ones and destroyed.
    const Case cases[] = {
        {1, kSceneLoadAdditive, 0, 0, 0},
        {2, kSceneLoadSingle, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.buildIndex);
        // Counts from before the load, so that each case checks only what its own load added.
        const int settingsBefore = CountLive(CLASS_ID(SceneSettings));
        const int lightmapsBefore = CountLive(CLASS_ID(LightmapSettings));
        // The counter keeps running across loads and has to start each case from zero.
        unusedAssetUnloads = 0;
        VelkaScene* scene = LoadLevel(c.buildIndex, c.mode);
        ASSERT_NE(scene, nullptr);
        // A synchronous load returns after everything queued behind it ran.
        EXPECT_TRUE(scene->loaded);
        EXPECT_EQ(unusedAssetUnloads.load(), c.unusedAssetUnloads);
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
        EXPECT_EQ(scene->roots.size(), 2u);
        const std::string prefix = std::string(kSceneFileNames[c.buildIndex]) + "/";
        // Each fixture scene holds three objects: Root, Child and Second.
        EXPECT_EQ(CountNamesWithPrefix(prefix), 3u);
        EXPECT_EQ(CountLive(CLASS_ID(SceneSettings)) - settingsBefore, c.sceneSettingsAdded);
        EXPECT_EQ(CountLive(CLASS_ID(LightmapSettings)) - lightmapsBefore, c.lightmapSettingsAdded);
    }
    // The single load of level1 removes neither the earlier objects nor the earlier records, so
    // all three scenes are still counted.
    EXPECT_EQ(CountNamesWithPrefix("mainData/"), 3u);
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 3);
}

TEST_F(SceneManagerLoadTest, UnloadingDestroysTheRootsAndRefusesTheFirstScene)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    VelkaScene* first = LoadFirstScene();
    VelkaScene* level0 = LoadLevel(1, kSceneLoadAdditive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(level0, nullptr);
    {
        // The refusal is a false result and a warning. The scene count and the empty handle list
        // below show that nothing was unloaded and no callback ran.
        LogCapture log;
        EXPECT_FALSE(scenes.UnloadScene(first));
        EXPECT_EQ(log.Messages(LogType_Warning),
                  (std::vector<std::string>{"Unloading the first loaded scene mainData (index 0), is currently not supported"}));
    }
    EXPECT_EQ(scenes.GetSceneCount(), 2);
    EXPECT_TRUE(g_UnloadedHandles.empty());

    // Copied out first because the record must not be read once UnloadScene has taken it.
    const int handle = level0->handle;
    EXPECT_TRUE(scenes.UnloadScene(level0));
    EXPECT_EQ(g_UnloadedHandles, std::vector<int>{handle});
    EXPECT_EQ(CountNamesWithPrefix("level0/"), 0u);
    EXPECT_EQ(CountNamesWithPrefix("mainData/"), 3u);
    EXPECT_EQ(scenes.GetSceneCount(), 1);

    LogCapture log;
    // A record the manager does not hold is refused like null: false, with no message.
    VelkaScene stranger;
    EXPECT_FALSE(scenes.UnloadScene(&stranger));
    EXPECT_FALSE(scenes.UnloadScene(nullptr));
    EXPECT_TRUE(log.Messages().empty());
}

// The record's load operation still writes roots and the loaded flag when
// the unload comes: the record must outlive it and go right after.
TEST_F(SceneManagerLoadTest, UnloadingASceneStillLoadingWaitsForItsIntegration)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    ASSERT_NE(LoadFirstScene(), nullptr);
    // The lambda must stay capture-free for the callback list, hence statics;
    // they are reset so that a repeated run starts from zero.
    static int s_UnloadDuringAwake;
    // Arms the callback below. While it is null, scenes wake without being unloaded.
    static VelkaScene* s_Loading;
    s_UnloadDuringAwake = 0;
    s_Loading = nullptr;
    // Unloads the scene from inside its own load, just after it has woken. The handle check keeps
    // the callback from acting on other scenes.
    auto unloadWhileAwake = [](const int handle, AwakeFromLoadQueue&, SceneLoadingMode) {
        if (s_Loading != nullptr && handle == s_Loading->handle)
        {
            EXPECT_TRUE(GetSceneManager().UnloadScene(s_Loading));
            ++s_UnloadDuringAwake;
        }
    };
    GlobalCallbacks::Get().afterSceneAwake.Register(unloadWhileAwake);
    // The first pass unloads before any frame has run, the second from the awake callback in the
    // middle of integration. Both must end in the same state.
    for (bool duringIntegration : {false, true})
    {
        SCOPED_TRACE(duringIntegration);
        // Only the handles are cleared between passes. g_UnloadCalls keeps growing, because
        // TearDown checks its pairs for the whole test.
        g_UnloadedHandles.clear();
        VelkaScene* scene = nullptr;
        // The record comes back through the last argument at once, before anything is loaded. The
        // operation is held by the test until Release.
        AsyncOperation* operation = scenes.LoadSceneAsync("level0", "sharedassets1.assets", 1, kSceneLoadAdditive, false, scene);
        ASSERT_NE(scene, nullptr);
        // Kept for the checks after the frames, when the record is gone.
        const int handle = scene->handle;
        if (duringIntegration)
        {
            s_Loading = scene;
        }
        else
        {
            EXPECT_TRUE(scenes.UnloadScene(scene)); // before the first UpdatePreloading
            // The unload takes the record out of lookup and count at once, but the unloaded
            // callback waits until the load has finished.
            EXPECT_EQ(scenes.GetScene(handle), nullptr);
            EXPECT_EQ(scenes.GetSceneCount(), 1);
            EXPECT_TRUE(g_UnloadedHandles.empty());
        }

        ASSERT_TRUE(RunFrames(*operation));
        operation->Release();
        // The pointer is cleared because the record is gone, and the callback would otherwise read
        // its handle on a later awake.
        s_Loading = nullptr;
        // One notification in either pass: the deferred unload neither gets lost nor reports
        // twice.
        EXPECT_EQ(g_UnloadedHandles, std::vector<int>{handle});
        EXPECT_EQ(CountNamesWithPrefix("level0/"), 0u);
        EXPECT_EQ(scenes.GetScene(handle), nullptr);
        EXPECT_EQ(scenes.GetSceneCount(), 1);
    }
    // A capture-free lambda converts to the same function pointer each time, so this removes the
    // entry registered above.
    GlobalCallbacks::Get().afterSceneAwake.Unregister(unloadWhileAwake);
    // One, not two: in the first pass the callback was never armed.
    EXPECT_EQ(s_UnloadDuringAwake, 1);
    EXPECT_EQ(CountNamesWithPrefix("mainData/"), 3u);
}

// Drops the records of finished scenes, with their callbacks, but leaves the objects alive. A
// record whose load is still queued has to stay, because that operation will write to it.
TEST_F(SceneManagerLoadTest, UnloadingAllScenesKeepsTheirObjectsAndTheRecordsStillLoading)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    VelkaScene* first = LoadFirstScene();
    ASSERT_NE(first, nullptr);
    // Saved now, since the record is dropped below and the handle is still needed for the
    // comparison.
    const int firstHandle = first->handle;
    VelkaScene* queued = nullptr;
    AsyncOperation* operation = scenes.LoadSceneAsync("level0", "sharedassets1.assets", 1, kSceneLoadAdditive, false, queued);
    scenes.UnloadAllScenesWithoutDestroyingGameObjects();
    EXPECT_EQ(g_UnloadedHandles, std::vector<int>{firstHandle});
    ASSERT_EQ(scenes.GetSceneCount(), 1);
    EXPECT_EQ(scenes.GetSceneAt(0), queued);
    EXPECT_EQ(CountNamesWithPrefix("mainData/"), 3u);
    // The load that was queued across the call still completes, into the same record.
    ASSERT_TRUE(RunFrames(*operation));
    operation->Release();
    EXPECT_TRUE(queued->loaded);
    EXPECT_EQ(CountNamesWithPrefix("level0/"), 3u);
}

TEST_F(SceneManagerLoadTest, DontDestroyOnLoadCollectsEachObjectOnceAndPrunesTheDead)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    ASSERT_NE(LoadFirstScene(), nullptr);
    Velka::GameObject* root = FindGameObject("mainData/Root");
    Velka::GameObject* child = FindGameObject("mainData/Child");
    Velka::GameObject* second = FindGameObject("mainData/Second");
    ASSERT_TRUE(root && child && second);
    scenes.DontDestroyOnLoad(root);
    scenes.DontDestroyOnLoad(nullptr);
    scenes.DontDestroyOnLoad(second);
    scenes.DontDestroyOnLoad(root);
    // The list takes entries as they come: four calls give four, including the null and the second
    // one for root. Filtering waits until collection.
    EXPECT_EQ(scenes.GetDontDestroyOnLoadList().size(), 4u);
    // Destroying the object leaves its entry in the list, to be pruned by the collection below.
    DestroyObjectHighLevel(second);

    InstanceIDSet collected;
    collected.insert(12345); // cleared first
    scenes.CollectDontDestroyOnLoadObjects(collected);
    // Keeping root brings in its transform and its child as well, four IDs in all. Root's two
    // entries add nothing extra to the set. The comparison uses std::set so that order does not
    // matter.
    const std::set<int> expected = {root->GetInstanceID(), root->QueryComponentTransform()->GetInstanceID(), child->GetInstanceID(),
                                    child->QueryComponentTransform()->GetInstanceID()};
    EXPECT_EQ(std::set<int>(collected.begin(), collected.end()), expected);
    // The null and the destroyed entries went; both entries of root stay.
    EXPECT_EQ(std::vector<int>(scenes.GetDontDestroyOnLoadList().begin(), scenes.GetDontDestroyOnLoadList().end()),
              (std::vector<int>{root->GetInstanceID(), root->GetInstanceID()}));

    // Makes build index 2 the loaded level and empties the list. The level name then follows from
    // the index.
    scenes.ResetLoadedScene(2);
    EXPECT_TRUE(scenes.GetDontDestroyOnLoadList().empty());
    EXPECT_EQ(scenes.GetLoadedLevelIndex(), 2);
    EXPECT_EQ(std::string(scenes.GetLoadedLevelName().c_str()), "Cave");
}

TEST_F(SceneManagerLoadTest, ScriptsKeepObjectsThroughTheDontDestroyOnLoadBinding)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    RuntimeSceneManager& scenes = GetSceneManager();
    ASSERT_NE(LoadFirstScene(), nullptr);
    Velka::GameObject* root = FindGameObject("mainData/Root");
    ASSERT_NE(root, nullptr);
    // Object's and Application's names are one function.
    ASSERT_STREQ(kObjectSceneBindings.names[0], "VelkaEngine.Object::DontDestroyOnLoad");
    ASSERT_STREQ(kApplicationSceneBindings.names[0], "VelkaEngine.Application::DontDestroyOnLoad");
    EXPECT_EQ(kObjectSceneBindings.functions[0], kApplicationSceneBindings.functions[0]);
    // The table stores untyped pointers, so the signature is supplied here and has to match the
    // binding: one managed object, no result.
    auto* keep = reinterpret_cast<void (*)(MonoObject*)>(const_cast<void*>(kObjectSceneBindings.functions[0]));
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "GameObject");
    ASSERT_NE(klass, nullptr);
    // An object that already has a wrapper keeps it; a new one is made and connected only when
    // there is none.
    MonoObject* wrapper = root->GetCachedScriptingObject();
    if (wrapper == nullptr)
        wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), root);
    // A wrapper bound to nothing, and null: nothing is kept.
    MonoObject* unbound = scripting_object_new(klass);
    const size_t before = scenes.GetDontDestroyOnLoadList().size();
    keep(nullptr);
    keep(unbound);
    // The binding drops these before the manager sees them, whereas the native call with null does
    // add an entry, as the previous test shows.
    EXPECT_EQ(scenes.GetDontDestroyOnLoadList().size(), before);
    keep(wrapper);
    ASSERT_EQ(scenes.GetDontDestroyOnLoadList().size(), before + 1);
    EXPECT_EQ(scenes.GetDontDestroyOnLoadList().back(), root->GetInstanceID());
}

#if VELKA_ASSERTS
// Built only when asserts are compiled in. The thread is joined before the log is read, so the
// message has arrived by then.
TEST_F(SceneManagerLoadTest, EntryPointsAssertTheMainThread)
{
    LogCapture log;
    std::thread([] { GetSceneManager().DontDestroyOnLoad(nullptr); }).join();
    EXPECT_EQ(log.Messages(LogType_Assert), std::vector<std::string>{"The scene manager is used from the main thread only"});
}
#endif

namespace
{
// Same fixture and callbacks, but with the level1 file cut short. Only build index 2 uses that
// file, so the first scene still loads.
class SceneManagerDamagedTest : public SceneManagerLoadTest
{
protected:
    SceneDataFolderOptions DataFolderOptions() const override
    {
        SceneDataFolderOptions options;
        options.truncateLevel1To = 300;
        return options;
    }
};
} // namespace

// Damage in the file does not fail the load: the caller gets a record that is marked loaded but
// has no roots, and the log is where the error shows.
TEST_F(SceneManagerDamagedTest, ATruncatedSceneLoadsWithoutRootsAndLogsTheError)
{
    ASSERT_NE(LoadFirstScene(), nullptr);
    LogCapture log;
    VelkaScene* scene = LoadLevel(2, kSceneLoadAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->loaded);
    EXPECT_TRUE(scene->roots.empty());
    EXPECT_EQ(CountNamesWithPrefix("level1/"), 0u);
    // Searches for the file name in the errors instead of comparing whole messages, so their
    // wording and number are left open.
    bool named = false;
    for (const std::string& error : log.Messages(LogType_Error))
        named = named || error.find("level1") != std::string::npos;
    EXPECT_TRUE(named);
    // The damaged scene's record counts like the first scene's.
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 2);
}

namespace
{
// Walks the name table to its null end and returns the function at the same position. The match is
// exact and includes the namespace. Function is taken on trust, so the caller must give the
// binding's true signature. An unknown name fails the test and returns null.
template<class Function>
Function LevelBinding(const char* name)
{
    for (int i = 0; kApplicationLevelBindings.names[i] != nullptr; ++i)
        if (std::strcmp(kApplicationLevelBindings.names[i], name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(kApplicationLevelBindings.functions[i]));
    ADD_FAILURE() << name;
    return nullptr;
}
} // namespace

TEST_F(SceneManagerLoadTest, ScriptsLoadAndUnloadLevelsByNameAndIndex)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    using LoadAsync = MonoObject* (*)(ICallString, int, bool, bool);
    using Unload = bool (*)(ICallString, int);
    const auto loadAsync = LevelBinding<LoadAsync>("VelkaEngine.Application::LoadLevelAsync");
    const auto unload = LevelBinding<Unload>("VelkaEngine.Application::UnloadLevel");
    const auto canLoad = LevelBinding<bool (*)(ICallString)>("VelkaEngine.Application::CanStreamedLevelBeLoadedByName");
    const auto loadedLevel = LevelBinding<int (*)()>("VelkaEngine.Application::get_loadedLevel");
    const auto loadedLevelName = LevelBinding<MonoString* (*)()>("VelkaEngine.Application::get_loadedLevelName");
    // LevelBinding returns null for a name it cannot find, so the pointers are checked here before
    // the first one is called.
    ASSERT_TRUE(loadAsync && unload && canLoad && loadedLevel && loadedLevelName);
    // A null pointer becomes a null managed string, which is how a script passes no name at all.
    auto text = [](const char* value) { return ICallString{value != nullptr ? scripting_string_new(value) : nullptr}; };

    RuntimeSceneManager& scenes = GetSceneManager();
    ASSERT_NE(LoadFirstScene(), nullptr);
    EXPECT_EQ(loadedLevel(), 0);
    EXPECT_EQ(std::string(scripting_cpp_string_for(loadedLevelName()).c_str()), "Main");

    // Names compare without case; a path with its extension is no scene name.
    for (const auto& [name, known] : {std::pair{"forest", true}, {"Cave", true}, {"Cave.scene", false}, {"Missing", false}})
        EXPECT_EQ(canLoad(text(name)), known) << name;
    // A null name is simply not loadable, not an error.
    EXPECT_FALSE(canLoad(text(nullptr)));

    {
        // Nothing in the build by that name or index: null and false, the resolver's error each time.
        LogCapture log;
        EXPECT_EQ(loadAsync(text("Missing"), -1, true, false), nullptr);
        // The null name appears as '' in the message, and index 7 lies outside the build.
        EXPECT_FALSE(unload(text(nullptr), 7));
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Scene 'Missing' (-1) " + kSceneError, "Scene '' (7) " + kSceneError}));
        // The failed load made no record.
        EXPECT_EQ(scenes.GetSceneCount(), 1);
    }

    // By name, additively: the record is made at once and loads behind.
    loadAsync(text("Forest"), -1, true, false);
    ASSERT_EQ(scenes.GetSceneCount(), 2);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(scenes.GetSceneAt(1)->loaded);
    EXPECT_EQ(CountNamesWithPrefix("level0/"), 3u);
    // Unloaded by its build index; a second time finds no loaded scene.
    EXPECT_TRUE(unload(text(nullptr), 1));
    EXPECT_EQ(CountNamesWithPrefix("level0/"), 0u);
    // The name still resolves through the build settings, but no loaded scene matches it any more,
    // so the result is false.
    EXPECT_FALSE(unload(text("forest"), -1));
    EXPECT_EQ(scenes.GetSceneCount(), 1);

    // A single load by index; the engine's integration then names it the loaded level.
    loadAsync(text(nullptr), 2, false, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(CountNamesWithPrefix("level1/"), 3u);
    // The test makes that call by hand, after which both getters report build index 2 and its
    // name.
    scenes.SetLoadedLevel(2);
    EXPECT_EQ(loadedLevel(), 2);
    EXPECT_EQ(std::string(scripting_cpp_string_for(loadedLevelName()).c_str()), "Cave");
}
