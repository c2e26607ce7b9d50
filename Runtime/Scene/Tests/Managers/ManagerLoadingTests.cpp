// The manager table, its bases, and "mainData" files written by the fixture
// writer loaded through the persistent manager: both start-up phases, the
// check, the rebinding after a load and slots cleared on destroy.
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The class ID expected in each slot, indexed by slot number. The first 21 entries are global
// managers and the last four, 29, 104, 157 and 196, are per-scene ones. For example, slot 9 holds
// class 55, the physics manager, and slot 10 holds class 141, the build settings.
constexpr int kTableClassIDs[25] = {129, 13,  78,  11, 94,  116, 30,  5,   98, 55,  141, 47, 147,
                                    149, 155, 126, 19, 292, 300, 301, 303, 29, 104, 157, 196};

class ManagerLoadingTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Has to be assigned before the base SetUp, so that the classes to leave out are already
        // known while it prepares the test. The virtual call reaches the derived fixture's
        // override because SetUp runs after construction.
        s_Unregistered = Unregistered();
        ManagerTest::SetUp();
    }
    void TearDown() override
    {
        // The base is torn down first, while the set still has the contents it had during SetUp.
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }
    virtual std::set<int> Unregistered() const { return {}; }

    // One entry for each slot, in slot order, with -1 for an empty slot. Availability is asked
    // first because GetManagerFromContext returns a reference and so cannot express an empty slot.
    static std::vector<int> SlotClassIDs()
    {
        std::vector<int> ids;
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            ids.push_back(IsManagerContextAvailable(slot) ? int(GetManagerFromContext(slot).GetClassID()) : -1);
        return ids;
    }
};

class WithoutPhysicsTest : public ManagerLoadingTest
{
protected:
    // Leaves out class 55, so the name of slot 9 has no class to resolve to.
    std::set<int> Unregistered() const override { return {55}; }
};
} // namespace

TEST_F(ManagerLoadingTest, SlotNamesResolveToTheRegisteredClassIDs)
{
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(context.m_ManagerClassIDs[slot], kTableClassIDs[slot]);
        // Slots 0 to 20 are global and 21 to 24 belong to a scene. Tests further down use the same
        // boundary at 21.
        EXPECT_EQ(ManagerContext::kSlots[slot].kind, slot < 21 ? kGlobalManager : kLevelManager);
        EXPECT_FALSE(IsManagerContextAvailable(slot));
    }
    EXPECT_STREQ(ManagerContext::kSlots[17].className, "VelkaAdsSettings");
}

TEST_F(WithoutPhysicsTest, AnUnregisteredSlotClassStaysEmptyThroughEveryPhase)
{
    // An unresolved slot has class ID -1. Every phase has to pass over it: nothing is loaded,
    // nothing is produced from code, and the final check does not report it as missing.
    EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[ManagerContext::kPhysicsManager], -1);
    const std::string path = WriteMainData(kMainDataNoPhysics);
    EXPECT_EQ(PreloadGlobalManagers(path.c_str()), "");
    EXPECT_EQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots), "");
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kPhysicsManager));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    UpdateManagerContextFromLoadedObjects(queue);
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kPhysicsManager));
    EXPECT_EQ(CheckGlobalManagersLoaded(kAllManagerSlots), "");
}

TEST_F(ManagerLoadingTest, TheBasesProduceNothingAndNameManagersAfterTheirClass)
{
    for (int classID : {3, 6, 9})
        EXPECT_EQ(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked), nullptr) << classID;
    Object* time = Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked);
    Object* render = Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked);
    // The names given here are dropped, since managers of both kinds answer with their class name.
    time->SetName("Clock");
    render->SetName("Lights");
    EXPECT_STREQ(time->GetName(), "TimeManager");
    EXPECT_STREQ(render->GetName(), "RenderSettings");
    EXPECT_TRUE(static_cast<GameManager*>(time)->ShouldWriteForBuild());
}

TEST_F(ManagerLoadingTest, DestroyingAManagerClearsEverySlotHoldingIt)
{
    Object* render = Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked);
    Object* time = Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, render);
    // The same object is put in a second slot on purpose. Destroying it must clear both, which a
    // search that stops at the first match would fail to do, and must leave the time manager
    // alone.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, render);
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    DestroyObjectHighLevel(render);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kLightmapSettings), nullptr);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kTimeManager), time);
    EXPECT_EQ(GetGameManagerPtr(ManagerContext::kTimeManager), time);
}

TEST_F(ManagerLoadingTest, PreloadTakesItsSixSlotsOrNamesTheFirstMissingOne)
{
    struct Case
    {
        MainDataKind kind;
        const char* error;
        std::vector<int> filled; // slot class IDs afterwards, -1 empty
    } cases[] = {
        {kMainDataComplete, "", {129, 13, -1, -1, -1, -1, 30, -1, -1, -1, 141, 47, -1, -1, -1, -1, -1, -1, 300, -1, -1, -1, -1, -1, -1}},
        {kMainDataNoBuildSettings, "Could not preload global game manager #10 i=2", {129, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                                     -1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    // The complete file fills six slots: 0, 1, 6, 10, 11 and 18. Preloading does not follow slot
    // order: without build settings it fails at slot 10 as its third step (i=2), when only slots 0
    // and 1 are filled and slot 6 is still empty.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ClearManagerTable();
        for (bool typeTrees : {true, false})
        {
            const std::string path = WriteMainData(c.kind, false, typeTrees);
            ConsoleCapture console;
            const VelkaStr error = PreloadGlobalManagers(path.c_str());
            EXPECT_EQ(console.Finish(), ""); // nothing is produced in this phase
            // The message goes on with the file and the class it lacks.
            const std::string expected =
                c.error[0] != 0 ? std::string(c.error) + ": '" + path + "' holds no BuildSettings (class 141) that loads" : std::string();
            EXPECT_EQ(std::string(error.c_str()), expected);
            EXPECT_EQ(SlotClassIDs(), c.filled);
            // The second pass must start from an empty table, or managers left by the first could
            // make its slot list look right.
            ClearManagerTable();
        }
    }
}

TEST_F(ManagerLoadingTest, LoadingFillsEveryGlobalSlotAndProducesTheMissingOnes)
{
    StoredBuildSettings build;
    build.scenes = {"Scenes/Main.scn"};
    const std::string complete = WriteMainData(kMainDataComplete, true, false, {}, {}, build);
    ASSERT_EQ(PreloadGlobalManagers(complete.c_str()), "");
    // Remembered to show that the second phase reads into the object made by the first and does
    // not put a new one in the slot.
    Object* preloadedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    ConsoleCapture quiet;
    const VelkaStr error = PlayerLoadGlobalManagers(complete.c_str(), kAllManagerSlots);
    // Silence means that no manager had to be created from code, as that prints a line for each
    // one.
    EXPECT_EQ(quiet.Finish(), "");
    EXPECT_EQ(error, "");
    // Expects the 21 global class IDs followed by four times -1, because the per-scene slots stay
    // empty even though the mask selects all slots.
    std::vector<int> expected(kTableClassIDs, kTableClassIDs + 21);
    expected.resize(25, -1);
    EXPECT_EQ(SlotClassIDs(), expected);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kBuildSettings), preloadedBuild); // loaded again: the same object
    // The first level's path is "mainData", not the scene path stored in the build settings.
    EXPECT_EQ(GetBuildSettings().GetLevelPathName(0), "mainData");
    ASSERT_NE(GetDelayedCallManager(), nullptr);
    EXPECT_EQ(GetDelayedCallManager()->GetClassID(), CLASS_ID(DelayedCallManager));
    // Done loading managers: run-time objects now get IDs above the loaded ones' range.
    Object* later = Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked);
    // Instance IDs made at run time are negative here and grow downwards, so being past the loaded
    // range shows as a value below -10000.
    EXPECT_LT(later->GetInstanceID(), -10000);
    DestroyObjectHighLevel(later);
}

TEST_F(ManagerLoadingTest, AMissingTimeManagerIsProducedFromCodeWithDefaults)
{
    const std::string path = WriteMainData(kMainDataNoTimeManager);
    ConsoleCapture console;
    const VelkaStr error = PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots);
    // Only class 5 is named, so all other global managers came from the file. A manager that could
    // be produced is not an error, and the returned text stays empty.
    EXPECT_EQ(console.Finish(), "Loading manager failed, creating from code 5\n");
    EXPECT_EQ(error, "");
    TimeManager& time = GetTimeManager();
    EXPECT_EQ(time.GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(time.GetMaximumDeltaTime(), 1.0f / 3.0f);
    EXPECT_EQ(time.GetTimeScale(), 1.0f);
    EXPECT_STREQ(time.GetName(), "TimeManager");
    // It was made in memory and has no place in a file, hence not persistent.
    EXPECT_FALSE(time.IsPersistent());
}

TEST_F(ManagerLoadingTest, AProducedManagerIsResetWokenAndNamed)
{
    // Only the selected slots are loaded; the mask leaves the rest alone.
    const std::string path = WriteMainData(kMainDataNoPhysics);
    ConsoleCapture console;
    // The mask has one bit for each slot, so 1 << 9 asks for the physics manager alone.
    const VelkaStr error = PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kPhysicsManager);
    EXPECT_EQ(console.Finish(), "Loading manager failed, creating from code 55\n");
    EXPECT_EQ(error, "");
    auto* physics = static_cast<TestManager<55>*>(GetManagerPtrFromContext(ManagerContext::kPhysicsManager));
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->resets, 1);
    // A manager made from code is woken once, in mode 0, after a single reset. Managers that
    // arrive through the load queue are woken in mode 3 instead, as the rebinding test shows.
    EXPECT_EQ(physics->awakeModes, std::vector<int>{0});
    EXPECT_STREQ(physics->GetName(), "PhysicsManager");
    // Slot 0 was not in the mask and stays empty, although the file could have filled it.
    EXPECT_EQ(SlotClassIDs()[0], -1);
}

TEST_F(ManagerLoadingTest, TheCheckReportsMissingAndDuplicatedManagersInSlotOrder)
{
    // Loading takes the first manager of a class from the file; the second
    // quality settings object only counts once it is alive too.
    const std::string path = WriteMainData(kMainDataDuplicates);
    ConsoleCapture console;
    const VelkaStr loaded = PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots);
    const std::string printed = console.Finish();
    EXPECT_EQ(loaded, "");
    EXPECT_EQ(printed, "");
    Object* first = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    ASSERT_NE(first, nullptr);
    // Brings the second quality settings object into memory by its ID in the file. From then on
    // two instances are alive, and that is what the check counts.
    Object* second = LoadObject<Object>(path, 22);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(CheckGlobalManagersLoaded(kAllManagerSlots), " Too many instances of QualitySettings");
    // The check does more than report: with two instances alive it leaves the slot empty instead
    // of keeping either of them.
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kQualitySettings));

    // Without the input manager as well; per-scene slots are never reported.
    DestroyObjectHighLevel(GetManagerPtrFromContext(ManagerContext::kInputManager));
    // Each finding starts with a space and they are simply joined. InputManager comes first
    // because its slot 1 lies before slot 11 of the quality settings.
    EXPECT_EQ(CheckGlobalManagersLoaded(kAllManagerSlots), " Missing InputManager Too many instances of QualitySettings");
    EXPECT_EQ(CheckGlobalManagersLoaded(1u << ManagerContext::kQualitySettings), " Too many instances of QualitySettings");
    // An empty mask selects no slot, so even the known problems go unreported.
    EXPECT_EQ(CheckGlobalManagersLoaded(0), "");
    EXPECT_TRUE(IsManagerContextAvailable(ManagerContext::kTimeManager));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kRenderSettings));

    // The second phase fails with the same text in its frame.
    DestroyObjectHighLevel(second);
    ConsoleCapture again;
    // Loading player settings again reuses the living object and creates no duplicate. The mask
    // also limits the check, so the quality settings slot emptied above does not matter.
    const VelkaStr reloaded = PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kPlayerSettings);
    again.Finish();
    EXPECT_EQ(reloaded, "");
    Object* extra = Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked);
    ConsoleCapture third;
    const VelkaStr failed = PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kPlayerSettings);
    third.Finish();
    // The two spaces after the colon are one from the frame and one that starts the finding.
    EXPECT_EQ(failed, "PlayerLoadGlobalManagers:  Too many instances of PlayerSettings\n");
    DestroyObjectHighLevel(extra);
}

TEST_F(ManagerLoadingTest, RebindingWakesTheQueueGroupsByClassAndProducesMissingManagers)
{
    const std::string path = WriteMainData(kMainDataComplete);
    ASSERT_EQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots), "");
    Object* globalTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);

    // A scene brought two render settings and a scene settings object.
    auto* renderA = static_cast<TestManager<104, LevelGameManager>*>(Object::Produce(104, 0, kMemBaseObject, kObjectCreationLocked));
    auto* renderB = static_cast<TestManager<104, LevelGameManager>*>(Object::Produce(104, 0, kMemBaseObject, kObjectCreationLocked));
    auto* scene = static_cast<TestManager<29, LevelGameManager>*>(Object::Produce(29, 0, kMemBaseObject, kObjectCreationLocked));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Only renderB and the scene settings are queued. renderA is alive but not queued, so it
    // counts as a duplicate without being woken.
    queue.Add(*renderB);
    queue.Add(*scene);
    LogCapture log;
    ConsoleCapture console;
    UpdateManagerContextFromLoadedObjects(queue);
    console.Finish();

    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"});
    EXPECT_EQ(renderB->awakeModes, std::vector<int>{3});
    EXPECT_EQ(scene->awakeModes, std::vector<int>{3});
    EXPECT_TRUE(renderA->awakeModes.empty());
    EXPECT_EQ(queue.GetItems(AwakeFromLoadQueue::kManagersQueue).size(), 0u);
    Object* render = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    // Either of the two may end up in the slot. The test requires only that it is one of them.
    EXPECT_TRUE(render == renderA || render == renderB);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kSceneSettings), scene);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kTimeManager), globalTime);
    // The scene lacked these: made from code with defaults.
    for (int slot : {ManagerContext::kLightmapSettings, ManagerContext::kNavMeshSettings})
    {
        Object* object = GetManagerPtrFromContext(slot);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), kTableClassIDs[slot]);
        // The produced managers are looked up in the records of the test support to see that each
        // was reset once and woken in mode 0, like a global manager made from code.
        ManagerRecord* produced = Recorded(object);
        ASSERT_NE(produced, nullptr);
        EXPECT_EQ(produced->resets, 1);
        EXPECT_EQ(produced->awakeModes, std::vector<int>{0});
    }

    std::vector<int> levelManagers;
    CollectLevelGameManagers(levelManagers, false);
    // Five per-scene managers have been created by now, counting both render settings, yet four
    // are expected: one for each of the slots 21 to 24.
    EXPECT_EQ(levelManagers.size(), 4u);
    DestroyLevelGameManagers();
    for (int slot = 21; slot < 25; ++slot)
        EXPECT_FALSE(IsManagerContextAvailable(slot)) << slot;
    // Destroying the per-scene managers must not touch the global ones.
    EXPECT_TRUE(IsManagerContextAvailable(ManagerContext::kTimeManager));
}
