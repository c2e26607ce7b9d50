/*
 * Runs scene loads through the scene manager and checks what a single load destroys, what it keeps
 * and in which order its steps run. The fixture registers four callbacks that append to
 * g_EngineJournal, the list in which steps such as audioSceneChange appear as well, so one
 * comparison covers the whole sequence. Each test calls StartUp first, then loads the level0 file,
 * either in place of the current scene or in addition to it. Objects that a load may destroy are
 * looked up by instance ID afterwards, not through their old pointers.
 */
#include "Runtime/Files/Engine/Tests/EngineTestSupport.h"

#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
using Velka::GameObject;

// The child gets a Transform of its own and is tied to the parent through the two transforms, so
// the parent needs a Transform as well.
GameObject* MakeChild(const char* name, GameObject& parent, int hideFlags = 0)
{
    GameObject* child = CreateGameObjectWithHideFlags(name, true, hideFlags, "Transform", nullptr);
    child->QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
    return child;
}

// Named functions, so that TearDown can unregister the very addresses that SetUp registered.
void RecordUnloaded() { g_EngineJournal.push_back("after unload callbacks"); }
void RecordPostLoad() { g_EngineJournal.push_back("post-load callbacks"); }
void RecordIntegrationCleanup() { g_EngineJournal.push_back("integration clean-up callbacks"); }
void RecordLoaded() { g_EngineJournal.push_back("scene-loaded callbacks"); }

class SceneReplacementTest : public EngineDataTest
{
protected:
    void SetUp() override
    {
        EngineDataTest::SetUp();
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.didUnloadScene.Register(&RecordUnloaded);
        callbacks.postLoadScene.Register(&RecordPostLoad);
        callbacks.sceneIntegrationCleanup.Register(&RecordIntegrationCleanup);
        callbacks.didLoadScene.Register(&RecordLoaded);
    }
    // Takes back what SetUp registered and the bundle lookup that a test may have set, so that
    // neither reaches the next test; the base fixture goes down last.
    void TearDown() override
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.didUnloadScene.Unregister(&RecordUnloaded);
        callbacks.postLoadScene.Unregister(&RecordPostLoad);
        callbacks.sceneIntegrationCleanup.Unregister(&RecordIntegrationCleanup);
        callbacks.didLoadScene.Unregister(&RecordLoaded);
        SetAssetBundleScenePathLookupForTests(nullptr);
        EngineDataTest::TearDown();
    }

    // The same level0 file serves each load, and buildIndex is just the number the scene is to be
    // known by. The empty second argument means that there is no shared-assets file.
    VelkaScene* LoadLevel(SceneManager::LoadingMode mode, int buildIndex = 1)
    {
        return GetSceneManager().LoadScene((m_DataFolder + "/level0").c_str(), "", buildIndex, mode);
    }
};
}

TEST_F(SceneReplacementTest, ASingleLoadKeepsTheDontDestroyOnLoadHierarchyAndDestroysTheRest)
{
    ASSERT_TRUE(StartUp());
    GameObject* keeper = CreateGameObject("keeper", "Transform", nullptr);
    GameObject* child = MakeChild("child", *keeper);
    // Called for the root alone: the children survive through the hierarchy, and none of the three
    // is expected to carry flag 4 afterwards.
    GetSceneManager().DontDestroyOnLoad(keeper);
    GameObject* lateChild = MakeChild("late child", *keeper); // after the call
    // Here flag 4 is set directly, without the call. A root that has it survives and keeps it.
    GameObject* premarked = CreateGameObjectWithHideFlags("premarked", true, 4, "Transform", nullptr);
    // The flag does not help below a root that is destroyed: this child carries it and still goes
    // with its unmarked parent.
    GameObject* markedChild = MakeChild("marked child of a doomed root", *CreateGameObject("doomed root", "Transform", nullptr), 4);
    GameObject* doomed = CreateGameObject("doomed", "Transform", nullptr);
    GameObject* doomedChild = MakeChild("doomed child", *doomed);
    // Kept loaded, so that the unused-asset collection behind the load
    // leaves it too.
    GameObject* prefab = CreateGameObjectWithHideFlags("prefab", true, 32, "Transform", nullptr);
    // Persistence is held per object, so the game object and its Transform are marked separately.
    ObjectTestAccess::SetIsPersistent(*prefab, true);
    ObjectTestAccess::SetIsPersistent(prefab->GetComponentAtIndex(0), true);
    const int keeperTransform = keeper->GetComponentAtIndex(0).GetInstanceID();

    // The IDs are read before the load because the pointers to destroyed objects cannot be used
    // after it. The marked column matters for survivors alone.
    const struct
    {
        const char* what;
        int instanceID;
        bool survives;
        bool marked;
    } cases[] = {
        {"kept root", keeper->GetInstanceID(), true, false},
        {"its child", child->GetInstanceID(), true, false},
        {"a child added after the call", lateChild->GetInstanceID(), true, false},
        {"an object marked before", premarked->GetInstanceID(), true, true},
        {"a marked child of a destroyed root", markedChild->GetInstanceID(), false, false},
        {"a scene root", doomed->GetInstanceID(), false, false},
        {"its child", doomedChild->GetInstanceID(), false, false},
        {"a persistent prefab", prefab->GetInstanceID(), true, false},
    };

    // Drops what start-up recorded, so that the comparison at the end sees the steps of this load
    // alone.
    g_EngineJournal.clear();
    ConsoleCapture console;
    VelkaScene* scene = LoadLevel(kSceneLoadSingle);
    const std::string printed = console.Finish();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->loaded);
    EXPECT_EQ(scene->roots.size(), 4u);
    for (int root : scene->roots)
        EXPECT_TRUE(Alive(root));

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        Object* object = Object::IDToPointer(cases[i].instanceID);
        EXPECT_EQ(object != nullptr, cases[i].survives) << cases[i].what;
        if (object != nullptr)
        {
            EXPECT_EQ(object->TestHideFlag(4), cases[i].marked) << cases[i].what;
        }
    }
    ASSERT_TRUE(Alive(keeperTransform));
    EXPECT_FALSE(Object::IDToPointer(keeperTransform)->TestHideFlag(4));

    EXPECT_EQ(CountOf(printed, "UnloadTime: "), 1) << printed;
    const size_t at = printed.find("UnloadTime: ");
    ASSERT_NE(at, std::string::npos);
    float milliseconds = -1.0f;
    char unit[4] = {};
    // %3s stores at most three characters and the terminator, which fills the four bytes of unit.
    // A result of 2 means that both the number and the unit were read.
    ASSERT_EQ(sscanf(printed.c_str() + at, "UnloadTime: %f %3s", &milliseconds, unit), 2);
    EXPECT_GE(milliseconds, 0.0f);
    EXPECT_STREQ(unit, "ms");
    EXPECT_EQ(GetSceneManager().GetLoadedLevelIndex(), 1);
    EXPECT_FALSE(GetSceneManager().IsLoadedLevelFromBundle());
    const std::vector<std::string> steps = {
        "audioSceneChange",          "after unload callbacks",  "post-load callbacks",     "integration clean-up callbacks",
        "collectFreeRenderTextures", "clearLoggedOnceMessages", "collectScriptingGarbage", "scene-loaded callbacks",
    };
    // Comparing the whole list makes a missing, repeated or misplaced step fail, not just an
    // absent one.
    EXPECT_EQ(g_EngineJournal, steps);
}

TEST_F(SceneReplacementTest, UnloadTimeIsPrintedOncePerSingleLoadOnly)
{
    ASSERT_TRUE(StartUp());
    const struct
    {
        SceneManager::LoadingMode mode;
        int lines;
    } cases[] = {
        {kSceneLoadSingle, 1},
        {kSceneLoadSingle, 1}, // nothing left to destroy: still printed
        {kSceneLoadAdditive, 0},
    };
    // The rows run in order in the same engine, so their order matters: the second single load
    // meets what the first left, and the additive load comes last to give 1 + 1 = 2 scenes below.
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        ASSERT_NE(LoadLevel(c.mode), nullptr);
        const std::string printed = console.Finish();
        EXPECT_EQ(CountOf(printed, "UnloadTime: "), c.lines) << int(c.mode) << printed;
    }
    // The additive load kept the single load's record: two scenes now.
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 2);
}

TEST_F(SceneReplacementTest, AnAssetBundleSceneIsLoadedUnderTheNameItWasRequestedBy)
{
    ASSERT_TRUE(StartUp());
    // A loaded bundle's scene: its file registered under the bundle's path.
    const char* bundleScene = "archive:/CAB-bundle/BuildPlayer-Bundled";
    ASSERT_TRUE(GetPersistentManager().LoadExternalStream(bundleScene, (m_DataFolder + "/level0").c_str(), 0));
    // The lambda captures nothing, so it repeats the path literal instead of using bundleScene. A
    // name other than "Bundled" gets an empty path.
    SetAssetBundleScenePathLookupForTests(
        [](const VelkaStr& name) { return name == "Bundled" ? VelkaStr("archive:/CAB-bundle/BuildPlayer-Bundled") : VelkaStr(); });
    VelkaStr path, shared;
    // Starts at 0 so that the -1 expected below must have been written by the call.
    int buildIndex = 0;
    ASSERT_TRUE(GetSceneManager().GetSceneAndSharedAssetPath("Bundled", -1, path, shared, buildIndex));
    EXPECT_EQ(buildIndex, -1);
    EXPECT_EQ(path, VelkaStr(bundleScene));
    // This bundle has no shared-assets file.
    ASSERT_NE(GetSceneManager().LoadScene(path, "", buildIndex, kSceneLoadSingle), nullptr);
    EXPECT_EQ(GetSceneManager().GetLoadedLevelIndex(), -1);
    EXPECT_TRUE(GetSceneManager().IsLoadedLevelFromBundle());
    EXPECT_EQ(GetSceneManager().GetLoadedLevelName(), VelkaStr("Bundled"));
    // By now the requested name shows as the loaded level's name, and no pending name may be left
    // for the next load.
    EXPECT_EQ(GetSceneManager().GetPendingBundleSceneName(), VelkaStr(""));

    // A build scene afterwards is no bundle scene.
    ASSERT_NE(LoadLevel(kSceneLoadSingle, 1), nullptr);
    EXPECT_EQ(GetSceneManager().GetLoadedLevelIndex(), 1);
    EXPECT_FALSE(GetSceneManager().IsLoadedLevelFromBundle());
}
