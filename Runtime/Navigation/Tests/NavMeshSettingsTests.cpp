// NavMeshSettings: its stored forms (the old format's reference only logged),
// the scene-handle map it keeps of the world's surfaces, the merge of an
// additive scene's settings, its wake-up with one or more live settings
// objects, and the visit of the world's loaded sources.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "TestSupport/LogCapture.h"

namespace
{
// A scene list of one scene, as the scene manager holds it after a single load.
class OneSceneManager : public SceneManager
{
public:
    // The handle is the key under which a waking settings object files its surface; the wake-up
    // test uses 5 and finds it in the map.
    explicit OneSceneManager(int handle) { m_Scene.handle = handle; }
    void BeginIntegrateMainThread(VelkaScene&) override {}
    void EndIntegrateMainThread() override {}
    int GetSceneCount() const override { return 1; }
    // The index is ignored, so any index gives the one scene. The pointer is good only while this
    // manager lives.
    VelkaScene* GetSceneAt(int) const override { return const_cast<VelkaScene*>(&m_Scene); }

private:
    VelkaScene m_Scene;
};

// Tests here work with settings objects made in memory or loaded from a scene file, and check both
// the settings' own map of scene handles and the world's surfaces, since the two have to agree.
class NavMeshSettingsTest : public NavMeshDataTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs and cleared after the base TearDown, so the list holds
        // for the whole time the base fixture works.
        s_Unregistered = {196};
        NavMeshDataTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NavMeshObsolete, &RegisterClass_NavMeshSettings});
        NavMeshSettings::InitializeClass();
        // World() dereferences the pointer without a check, so a missing world has to stop the
        // test here.
        ASSERT_NE(GetNavMeshWorld(), nullptr);
    }
    void TearDown() override
    {
        // A test's scene manager is a local that is already gone at this point, so the pointer is
        // dropped before the deletion of objects could use it. Objects go next, while their class
        // is still initialized.
        SetSceneManager(nullptr);
        DeleteAllObjects();
        NavMeshSettings::CleanupClass();
        NavMeshDataTest::TearDown();
        s_Unregistered.clear();
    }
    NavMeshWorld& World() { return *GetNavMeshWorld(); }

    // A floor of tilesX x 1 tiles from tile column x0, baked with climb.
    NavMeshData* Floor(int x0, int tilesX, float climb = 0.4f)
    {
        StoredNavMeshData stored = MakeStoredFloorNavMesh(tilesX, 1, 1.0f, 1);
        // Moving the tile columns keeps floors apart: Floor(0, 2) covers columns 0 and 1, Floor(2,
        // 2) covers 2 and 3, so both fit into one mesh.
        for (StoredNavTile& tile : stored.tiles)
            tile.desc.x += x0;
        // The climb is one of the bake settings that have to match between surfaces; a different
        // value makes the world refuse the data.
        stored.params[3] = climb;
        NavMeshData* data = Load(MakeNavMeshDataFile(stored, false, true));
        EXPECT_NE(data, nullptr);
        return data;
    }
    // The object is produced without a call to AwakeFromLoad, so a test decides when, and with how
    // many others alive, it wakes.
    NavMeshSettings* NewSettings()
    {
        auto* settings =
            static_cast<NavMeshSettings*>(Object::Produce(CLASS_ID(NavMeshSettings), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_NE(settings, nullptr);
        return settings;
    }
    std::vector<int> SurfaceIds()
    {
        std::vector<int> ids;
        for (const auto& [id, record] : World().GetSurfaces())
            ids.push_back(id);
        return ids;
    }
    std::string WriteScene(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The counter gives each written scene its own file name, so a later case does not read
        // the file of an earlier one.
        const std::string path = m_Files.PathOf("scene" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
};
} // namespace

TEST_F(NavMeshSettingsTest, StoredFormsNameTheirDataAndTheOldFormatLoadsWithoutNavigation)
{
    struct Case
    {
        // A null error means that the load must log nothing at all.
        const char* name;
        int version;
        bool bigEndian;
        bool typeTrees;
        bool withData;
        bool withObsolete;
        const char* error;
    };
    const char* const kRebake = "NavMesh asset format has changed. Please rebake the NavMesh data.";
    const Case cases[] = {
        {"version 2", 2, false, true, true, false, nullptr},
        {"version 2, swapped", 2, true, true, true, false, nullptr},
        {"version 2 without type trees", 2, false, false, true, false, nullptr},
        {"version 2 swapped without type trees", 2, true, false, true, false, nullptr},
        {"version 2 without data", 2, false, false, false, false, nullptr},
        {"version 1 with its old reference", 1, false, true, false, true, kRebake},
        {"version 1 with its old reference, swapped", 1, true, true, false, true, kRebake},
        {"version 1 without it", 1, false, true, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world, so the surface count below belongs to this case
        // alone.
        World().Reset();
        SerializedFileDescription d;
        d.bigEndian = c.bigEndian;
        d.typeTrees = c.typeTrees;
        StoredNavMeshSettings stored;
        stored.version = c.version;
        // Local ids in the file are 1 for the settings, 2 for the data and 3 for the old object; 0
        // stands for no reference. Objects 2 and 3 are written in each case, and only the
        // references to them vary.
        stored.dataLocalID = c.withData ? 2 : 0;
        stored.obsoleteLocalID = c.withObsolete ? 3 : 0;
        AddNavMeshSettingsObject(d, 1, stored);
        AddNavMeshDataObject(d, 2, MakeStoredFloorNavMesh(2, 1));
        AddNavMeshObsoleteObject(d, 3, "Old NavMesh");
        const std::string path = WriteScene(d);
        // Capturing starts after the file is written, so only messages from the load are compared.
        LogCapture log;
        NavMeshSettings* settings = LoadObject<NavMeshSettings>(path, 1);
        ASSERT_NE(settings, nullptr);
        // The whole list is compared, so an extra or repeated message fails as well as a missing
        // one.
        const std::vector<std::string> expected = c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), expected);
        NavMeshData* data = settings->GetNavMeshData();
        EXPECT_EQ(data != nullptr, c.withData);
        // The one live settings object woke with its data as the scene's surface.
        EXPECT_EQ(World().GetSurfaces().size(), c.withData ? 1u : 0u);
        // The old object can be loaded on its own and keeps its name, whether or not the settings
        // referred to it.
        NavMeshObsolete* obsolete = LoadObject<NavMeshObsolete>(path, 3);
        ASSERT_NE(obsolete, nullptr);
        EXPECT_STREQ(obsolete->GetName(), "Old NavMesh");
        // Destroying the settings takes its surface out of the world. It also keeps the next
        // case's settings the only live one, without which it would not wake.
        DestroySingleObject(settings);
        EXPECT_TRUE(World().GetSurfaces().empty());
    }
}

TEST_F(NavMeshSettingsTest, EachSceneHandleLoadsOnceAndAFailedLoadIsTriedAgain)
{
    NavMeshData* first = Floor(0, 2);
    NavMeshData* second = Floor(2, 2);
    // A climb of 0.9 against the 0.4 of the others makes this floor the one that cannot be added.
    NavMeshData* otherClimb = Floor(4, 1, 0.9f);
    NavMeshSettings* settings = NewSettings();

    settings->LoadSceneData(1, first);
    // Handle 1 is already in the map, so this call changes nothing and surface 1 keeps the first
    // floor as its source.
    settings->LoadSceneData(1, second);
    EXPECT_EQ(settings->GetSceneSurfaces(), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(World().GetSurfaces().at(1).source, first);

    {
        LogCapture log;
        settings->LoadSceneData(2, otherClimb);
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings."});
    }
    // The failed load leaves no entry for handle 2, which is what lets the next call try again.
    // That call gets surface id 2, so the failure used up no id.
    EXPECT_EQ(settings->GetSceneSurfaces(), (std::map<int, int>{{1, 1}}));
    settings->LoadSceneData(2, second);
    EXPECT_EQ(settings->GetSceneSurfaces(), (std::map<int, int>{{1, 1}, {2, 2}}));

    // A scene whose data never loaded, and one unloaded twice.
    settings->UnloadSceneData(7);
    settings->UnloadSceneData(1);
    settings->UnloadSceneData(1);
    EXPECT_EQ(settings->GetSceneSurfaces(), (std::map<int, int>{{2, 2}}));
    EXPECT_EQ(SurfaceIds(), std::vector<int>{2});

    // Naming some data first shows that unloading everything also clears the reference, not only
    // the map and the mesh.
    settings->SetNavMeshData(first);
    settings->UnloadAllSurfaces();
    EXPECT_TRUE(settings->GetSceneSurfaces().empty());
    EXPECT_TRUE(settings->GetNavMeshData().IsNull());
    EXPECT_EQ(World().GetMesh(), nullptr);
}

TEST_F(NavMeshSettingsTest, AMergeTakesTheOthersDataWhetherOrNotItLoads)
{
    NavMeshData* first = Floor(0, 2);
    NavMeshData* second = Floor(2, 2);
    // Two settings objects are alive here, so neither would load by waking. The merge is called
    // directly instead.
    NavMeshSettings* active = NewSettings();
    NavMeshSettings* loaded = NewSettings();
    active->LoadSceneData(1, first);

    // No data: nothing happens.
    active->MergeFromLoadedScene(2, *loaded);
    EXPECT_EQ(active->GetSceneSurfaces().size(), 1u);

    loaded->SetNavMeshData(second);
    // The reference moves out of the loaded settings, and its data becomes a surface filed under
    // handle 2 of the active one.
    active->MergeFromLoadedScene(2, *loaded);
    EXPECT_TRUE(loaded->GetNavMeshData().IsNull());
    EXPECT_EQ(active->GetSceneSurfaces(), (std::map<int, int>{{1, 1}, {2, 2}}));
    EXPECT_EQ(World().GetSurfaces().at(2).source, second);

    // The same handle again: its data is dropped all the same, nothing loads.
    loaded->SetNavMeshData(first);
    active->MergeFromLoadedScene(2, *loaded);
    EXPECT_TRUE(loaded->GetNavMeshData().IsNull());
    EXPECT_EQ(SurfaceIds(), (std::vector<int>{1, 2}));
}

TEST_F(NavMeshSettingsTest, OnlyTheOneLiveSettingsWakesAndADestroyedOneUnloadsItsSurfaces)
{
    OneSceneManager scenes(5);
    SetSceneManager(&scenes);
    NavMeshData* floor = Floor(0, 2);
    // The live count is shared by the whole class, so the test compares against the value it found
    // instead of a fixed number.
    const int before = NavMeshSettings::GetLiveCount();
    NavMeshSettings* settings = NewSettings();
    EXPECT_EQ(NavMeshSettings::GetLiveCount(), before + 1);
    settings->SetNavMeshData(floor);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The surface is filed under the scene's handle 5, while the surface id itself starts at 1.
    EXPECT_EQ(settings->GetSceneSurfaces(), (std::map<int, int>{{5, 1}}));

    // With a second one alive, neither wakes: no reset, no load.
    NavMeshSettings* other = NewSettings();
    // 7 differs from the 100 that a reset brings back, so an unwanted reset would be seen.
    World().SetPathfindingIterationsPerFrame(7);
    other->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(World().GetSurfaces().size(), 1u);
    EXPECT_EQ(World().GetPathfindingIterationsPerFrame(), 7);
    // The second one is destroyed first, which leaves the settings that holds the surface to be
    // checked alone.
    DestroySingleObject(other);

    DestroySingleObject(settings);
    EXPECT_EQ(NavMeshSettings::GetLiveCount(), before);
    EXPECT_TRUE(World().GetSurfaces().empty());
    EXPECT_EQ(World().GetMesh(), nullptr);

    // A scene without data empties the world, the two crowd settings included.
    World().LoadAdditionalData(*floor);
    World().SetPathfindingIterationsPerFrame(7);
    World().SetAvoidancePredictionTime(9.0f);
    NavMeshSettings* empty = NewSettings();
    // The two earlier settings are destroyed, so this one is the only live one and does wake. It
    // resets the world to 100 iterations and a prediction time of 2 even though it has nothing to
    // load.
    empty->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(World().GetSurfaces().empty());
    EXPECT_EQ(World().GetPathfindingIterationsPerFrame(), 100);
    EXPECT_EQ(World().GetAvoidancePredictionTime(), 2.0f);
}

TEST_F(NavMeshSettingsTest, TheSourcesVisitListsEachLoadedAssetOnceAndNeverChangesThem)
{
    NavMeshData* first = Floor(0, 2);
    NavMeshData* second = Floor(2, 2);
    NavMeshSettings* settings = NewSettings();
    settings->LoadSceneData(1, first);
    settings->LoadSceneData(2, second);
    // A second surface of the same asset.
    World().LoadAdditionalData(*first);
    // This asset is named by the settings but not loaded, so it is not one of the world's sources.
    NavMeshData* named = Floor(4, 1);
    settings->SetNavMeshData(named);

    // Records ids in the order of the visit and answers each with the id plus 1000, so any
    // reference that gets rewritten can be told from one that was only shown.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int> ids;
        int GenerateInstanceID(int instanceID, TransferMetaFlags) override
        {
            ids.push_back(instanceID);
            return instanceID + 1000;
        }
    };
    std::vector<int> sources = {first->GetInstanceID(), second->GetInstanceID()};
    // The visit is expected to list sources by ascending instance id, and the vectors are compared
    // in order.
    std::sort(sources.begin(), sources.end());
    for (const UInt32 flags : {UInt32(0), kTransferLoadedNavMeshSources})
    {
        SCOPED_TRACE(flags);
        // The previous round left the reference at the id plus 1000, so it is set back before each
        // visit.
        settings->SetNavMeshData(named);
        Recorder recorder;
        RemapPPtrTransfer remap(flags, true);
        remap.SetGenerateIDFunctor(&recorder);
        settings->VirtualRedirectTransfer(remap);
        std::vector<int> expected = {named->GetInstanceID()};
        // The named data comes first in both rounds. The loaded sources follow only when the flag
        // asks for them.
        if (flags != 0)
            expected.insert(expected.end(), sources.begin(), sources.end());
        EXPECT_EQ(recorder.ids, expected);
        // The named data is remapped; the world's sources stay as they are.
        EXPECT_EQ(settings->GetNavMeshData().GetInstanceID(), named->GetInstanceID() + 1000);
        EXPECT_EQ(World().GetSurfaces().at(1).source, first);
        EXPECT_EQ(World().GetSurfaces().at(2).source, second);
        EXPECT_EQ(World().GetSurfaces().at(3).source, first);
    }
}

TEST_F(NavMeshSettingsTest, ShouldWriteForBuildOnlyWithData)
{
    NavMeshSettings* settings = NewSettings();
    EXPECT_FALSE(settings->ShouldWriteForBuild());
    // This id belongs to no object, so the reference is set but finds nothing. The answer has to
    // depend on the data being there, not on a nonzero id.
    settings->SetNavMeshData(PPtr<NavMeshData>(987654));
    EXPECT_FALSE(settings->ShouldWriteForBuild());
    settings->SetNavMeshData(Floor(0, 1));
    EXPECT_TRUE(settings->ShouldWriteForBuild());
}
