// Baked navigation through the scene loads of the scene manager, with the
// AI module registered: the first scene's data becomes the world's first
// surface, additive scenes add theirs and lose their settings object,
// unloading a scene removes exactly its surface, and a single load replaces
// the world's data (or empties the world when the scene has none).
#include <gtest/gtest.h>

#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/Module/NavigationModule.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerTestSupport.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr SInt64 kNavMeshDataLocalID = 300;

// mainData's floor covers tile columns 0 and 1, level0's columns 2 and 3,
// both baked alike; level1 has a settings object without data.
void AddSceneNavigation(int index, SerializedFileDescription& scene)
{
    const SceneHierarchyIDs ids;
    if (index == 2)
        return;
    // Two tiles each of one floor of four.
    StoredNavMeshData floor = MakeStoredFloorNavMesh(4, 1, 1.0f, 2);
    floor.tiles.erase(floor.tiles.begin() + (index == 0 ? 2 : 0), floor.tiles.begin() + (index == 0 ? 4 : 2));
    floor.name = index == 0 ? "Main NavMesh" : "Forest NavMesh";
    AddNavMeshDataObject(scene, kNavMeshDataLocalID, floor);
    StoredNavMeshSettings settings;
    settings.dataLocalID = kNavMeshDataLocalID;
    AddNavMeshSettingsObject(scene, ids.navMeshSettings, settings);
}

class NavigationSceneTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        SetModuleRegistrationFunction(kModuleAI, &RegisterModule_AI);
        SceneManagerTest::SetUp();
        // The player's single load replaces the scenes and their managers.
        LoadingHooks hooks = GetLoadingHooks();
        hooks.integrateSingleScene = &IntegrateSingleScene;
        SetLoadingHooks(hooks);
        ModuleManager::Get().InvokeSetup();
        ASSERT_NE(GetNavMeshWorld(), nullptr);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().beforeSceneAwake.Unregister(&NavMeshSettings::OnSceneObjectsLoaded);
        SetNavTerrainHeightFunction(nullptr);
        SceneManagerTest::TearDown();
        SetModuleRegistrationFunction(kModuleAI, nullptr);
    }
    SceneDataFolderOptions DataFolderOptions() const override
    {
        SceneDataFolderOptions options;
        options.editScene = &AddSceneNavigation;
        return options;
    }

    static VelkaScene* LoadLevel(int buildIndex, SceneLoadingMode mode)
    {
        VelkaStr path, shared;
        int index = -1;
        EXPECT_TRUE(GetSceneManager().GetSceneAndSharedAssetPath("", buildIndex, path, shared, index));
        return GetSceneManager().LoadScene(path, shared, index, mode);
    }
    static NavMeshWorld& World() { return *GetNavMeshWorld(); }
    // Whether the mesh has a polygon within 0.1 of (x, 0, z).
    static bool OnMesh(float x, float z)
    {
        NavMeshQueryHit hit;
        QueryFilter filter;
        return World().SamplePosition(hit, Vector3f(x, 0.0f, z), filter, 0.1f);
    }
    // The polygons the mesh holds in the box over tile columns [x0, x1).
    static int PolygonsIn(float x0, float x1)
    {
        struct Counter : NavPolyQuery
        {
            int count = 0;
            void Process(const NavMeshTile*, const NavPoly* const*, const PolyRef*, int n) override { count += n; }
        } counter;
        if (World().GetMesh() == nullptr)
            return 0;
        const float centre[3] = {(x0 + x1) / 2, 0.0f, 0.5f};
        const float extents[3] = {(x1 - x0) / 2 - 0.05f, 1.0f, 0.45f};
        World().GetMesh()->QueryPolygons(centre, extents, &counter);
        return counter.count;
    }
    static std::string SourceName(int surface) { return World().GetSurfaces().at(surface).source->GetName(); }
};
} // namespace

TEST_F(NavigationSceneTest, AdditiveScenesAddSurfacesAndUnloadingRemovesExactlyTheirs)
{
    VelkaScene* main = LoadFirstScene();
    ASSERT_NE(main, nullptr);
    NavMeshSettings* active = GetNavMeshSettingsPtr();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetSceneSurfaces(), (std::map<int, int>{{main->handle, 1}}));
    EXPECT_EQ(SourceName(1), "Main NavMesh");
    EXPECT_TRUE(OnMesh(0.5f, 0.5f));
    EXPECT_FALSE(OnMesh(2.5f, 0.5f));

    VelkaScene* forest = LoadLevel(1, kSceneLoadAdditive);
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(GetNavMeshSettingsPtr(), active);
    EXPECT_EQ(active->GetSceneSurfaces(), (std::map<int, int>{{main->handle, 1}, {forest->handle, 2}}));
    EXPECT_EQ(SourceName(2), "Forest NavMesh");
    // The additive scene's settings object went before anything woke.
    EXPECT_EQ(CountLive(CLASS_ID(NavMeshSettings)), 1);
    EXPECT_TRUE(OnMesh(2.5f, 0.5f));
    EXPECT_GT(PolygonsIn(2.0f, 4.0f), 0);
    // A path runs within the new surface; surfaces join only through links,
    // so one from the first floor ends partial at its edge.
    NavMeshPath path;
    QueryFilter filter;
    EXPECT_GT(World().CalculatePolygonPath(path, Vector3f(2.5f, 0.0f, 0.5f), Vector3f(3.5f, 0.0f, 0.5f), filter), 0);
    EXPECT_EQ(path.status, NavMeshPath::kComplete);
    EXPECT_GT(World().CalculatePolygonPath(path, Vector3f(0.5f, 0.0f, 0.5f), Vector3f(3.5f, 0.0f, 0.5f), filter), 0);
    EXPECT_EQ(path.status, NavMeshPath::kPartial);
    EXPECT_LE(path.target.x, 2.0f);

    // A scene without data loads nothing; its settings object goes all the same.
    VelkaScene* cave = LoadLevel(2, kSceneLoadAdditive);
    ASSERT_NE(cave, nullptr);
    EXPECT_EQ(CountLive(CLASS_ID(NavMeshSettings)), 1);
    EXPECT_EQ(active->GetSceneSurfaces().size(), 2u);

    ASSERT_TRUE(GetSceneManager().UnloadScene(forest));
    EXPECT_EQ(active->GetSceneSurfaces(), (std::map<int, int>{{main->handle, 1}}));
    EXPECT_EQ(PolygonsIn(2.0f, 4.0f), 0);
    EXPECT_FALSE(OnMesh(2.5f, 0.5f));
    EXPECT_TRUE(OnMesh(0.5f, 0.5f));
    EXPECT_EQ(World().GetSurfaces().size(), 1u);
    // Unloading a scene whose data never loaded changes nothing.
    ASSERT_TRUE(GetSceneManager().UnloadScene(cave));
    EXPECT_EQ(World().GetSurfaces().size(), 1u);
}

TEST_F(NavigationSceneTest, ASingleLoadReplacesTheWorldsDataOrEmptiesIt)
{
    ASSERT_NE(LoadFirstScene(), nullptr);
    ASSERT_EQ(World().GetSurfaces().size(), 1u);

    VelkaScene* forest = LoadLevel(1, kSceneLoadSingle);
    ASSERT_NE(forest, nullptr);
    ASSERT_NE(GetNavMeshSettingsPtr(), nullptr);
    EXPECT_EQ(CountLive(CLASS_ID(NavMeshSettings)), 1);
    EXPECT_EQ(GetNavMeshSettingsPtr()->GetSceneSurfaces(), (std::map<int, int>{{forest->handle, 1}}));
    EXPECT_EQ(SourceName(1), "Forest NavMesh");
    EXPECT_FALSE(OnMesh(0.5f, 0.5f));
    EXPECT_TRUE(OnMesh(2.5f, 0.5f));

    World().SetPathfindingIterationsPerFrame(7);
    World().SetAvoidancePredictionTime(9.0f);
    ASSERT_NE(LoadLevel(2, kSceneLoadSingle), nullptr);
    EXPECT_EQ(CountLive(CLASS_ID(NavMeshSettings)), 1);
    EXPECT_TRUE(World().GetSurfaces().empty());
    EXPECT_EQ(World().GetMesh(), nullptr);
    EXPECT_EQ(World().GetPathfindingIterationsPerFrame(), 100);
    EXPECT_EQ(World().GetAvoidancePredictionTime(), 2.0f);
}

TEST_F(NavigationSceneTest, TheModulesTerrainHeightsComeOnlyFromATerrainModule)
{
    // Set up by the module; this start has no terrain module to ask.
    const NavTerrainHeightFunction terrainHeight = GetNavTerrainHeightFunction();
    ASSERT_NE(terrainHeight, nullptr);
    ASSERT_EQ(GetITerrainManager(), nullptr);
    ASSERT_NE(LoadFirstScene(), nullptr);
    float height = -7.0f;
    EXPECT_FALSE(terrainHeight(*GetNavMeshSettingsPtr(), Vector3f(0, 0, 0), Vector3f(1, 0, 1), height));
    EXPECT_EQ(height, -7.0f);
}
