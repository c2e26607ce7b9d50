/*
 * Takes the engine's data side up and down on the null graphics device and checks what each phase
 * did and what it left behind. Most tests go through the fixture's StartUp; those that need a
 * phase to fail or be left out call the phases one by one and set m_Started themselves, so that
 * TearDown still shuts the engine down after a failed assertion. Hooks and callbacks append to
 * g_EngineJournal and g_Destroyed, which are shared by the whole process, so a test empties them
 * right before the step it measures. The later tests use the started engine to look at object
 * clean-up, asynchronous resource loading and the unloading of one file.
 */
#include "Runtime/Files/Engine/Tests/EngineTestSupport.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "TestSupport/HookOverride.h"

#include <atomic>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ResourcesBindings.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ThreadState.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// A live object count of zero does not prove this: a slot could still hold the pointer of a
// destroyed object.
bool AllManagerSlotsEmpty()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (GetManagerPtrFromContext(slot) != nullptr)
            return false;
    return true;
}

// Named functions rather than lambdas, so that the same address can be passed to Register and
// later to Unregister.
void RecordInitializedGraphics() { g_EngineJournal.push_back("after graphics callbacks"); }
void RecordBeforeCleanup() { g_EngineJournal.push_back("before cleanup callbacks"); }
void RecordDeviceCreated() { g_EngineJournal.push_back("device created callbacks"); }

// The instance IDs destroyed, in order.
std::vector<int> g_Destroyed;
void RecordDestroyed(int instanceID) { g_Destroyed.push_back(instanceID); }

// The class must be registered already, so callers start the engine first. Reset and AwakeFromLoad
// are called by hand because no file load does it here. The caller does not delete the object; the
// engine's clean-up destroys it with everything else. A hideFlags value of 4 is the don't-save
// mark.
Object* MakeDummyAsset(int classID, const char* name, int hideFlags = 0)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked);
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    object->SetName(name);
    object->SetHideFlags(hideFlags);
    return object;
}
}

TEST_F(EngineDataTest, StartUpAndShutdownRunTheirStepsInOrder)
{
    // Registered before StartUp, because all but the clean-up callback fire while it runs.
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&RecordInitializedGraphics);
    GlobalCallbacks::Get().beforeEngineCleanup.Register(&RecordBeforeCleanup);
    GlobalCallbacks::Get().initializedGfxDevice.Register(&RecordDeviceCreated);
    ASSERT_TRUE(StartUp());
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_NE(GetBatchDeleteThread(), nullptr);
    EXPECT_NE(GetJobQueue(), nullptr);
    EXPECT_EQ(g_GfxDeviceAttempts, 1);
    const std::vector<std::string> startUp = {
        "register classes",         "createRenderTexturePool", "module setup",    "createScreenManager",    "enumerateDisplayDevices",
        "device created callbacks", "initializeShaderTables",  "loadErrorShader", "warmUpPreloadedShaders", "after graphics callbacks",
    };
    // The whole journal is compared, so a missing, additional or swapped step fails the test.
    // SetUp emptied it, which makes the class registration the first entry.
    EXPECT_EQ(g_EngineJournal, startUp);

    // The object lock is held from the fourth cleanup step to the end: a
    // thread that wants it during the step gets it only afterwards.
    static std::atomic<bool> s_OtherGotLock;
    static std::atomic<bool> s_LockedBeforeEnd;
    static std::atomic<pid_t> s_OtherId;
    static std::atomic<bool> s_OtherWaitedOnLock;
    static std::thread s_Other;
    // The flags are static because the hook lambdas capture nothing, and they are assigned here so
    // that a repeated run in one process does not begin with the values of the last one.
    s_OtherGotLock = false;
    s_LockedBeforeEnd = false;
    s_OtherId = 0;
    s_OtherWaitedOnLock = false;
    // Starts from the recording hooks and replaces two of them. The replacements must write their
    // own journal entries, or the shutdown order below would miss them.
    EngineDataHooks hooks = GetEngineDataHooks();
    hooks.cleanupTextRendering = [] {
        g_EngineJournal.push_back("cleanupTextRendering");
        s_Other = std::thread([] {
            // Stored before the lock is requested: once the thread sleeps on the lock it could no
            // longer tell the main thread which ID to watch.
            s_OtherId = CurrentThreadKernelId();
            LockObjectCreation();
            s_OtherGotLock = true;
            UnlockObjectCreation();
        });
    };
    hooks.waitForScreenshotWriter = [] {
        g_EngineJournal.push_back("waitForScreenshotWriter");
        // The other thread has asked for the lock and sleeps on it: the lock
        // is the only place it can block.
        s_OtherWaitedOnLock = WaitUntil([] { return s_OtherId.load() != 0; }) && WaitUntilThreadBlocksInFutex(s_OtherId.load());
        // Read only after the wait. Earlier, the flag could be false merely because the other
        // thread had not run yet.
        s_LockedBeforeEnd = !s_OtherGotLock;
    };
    SetEngineDataHooks(hooks);

    g_EngineJournal.clear();
    ShutDown();
    // Joined only after ShutDown: the thread cannot finish until the object lock is released, so
    // joining inside a clean-up hook would hang.
    s_Other.join();
    EXPECT_TRUE(s_OtherWaitedOnLock);
    EXPECT_TRUE(s_LockedBeforeEnd);
    EXPECT_TRUE(s_OtherGotLock);
    // Shutdown is no mirror of start-up: the render texture pool is created before the screen
    // manager and is also destroyed before it.
    const std::vector<std::string> shutdown = {
        "gfxDeviceShutdownNotification", "before cleanup callbacks", "cleanupTextRendering",    "destroyPooledRenderTextures",
        "forgetGrabPassTextures",        "clearMaterialProperties",  "waitForScreenshotWriter", "module cleanup",
        "deleteSharedVertexBuffers",     "destroyRenderTexturePool", "releaseErrorShader",      "destroyCursors",
        "destroyScreenManager",
    };
    EXPECT_EQ(g_EngineJournal, shutdown);
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_EQ(GetBatchDeleteThread(), nullptr);
    EXPECT_EQ(GetJobQueue(), nullptr);
    // The fixture does not reset GlobalCallbacks, so callbacks left here would add entries to the
    // journals of later tests.
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&RecordInitializedGraphics);
    GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&RecordBeforeCleanup);
    GlobalCallbacks::Get().initializedGfxDevice.Unregister(&RecordDeviceCreated);
}

TEST_F(EngineDataTest, GraphicsPrintTheVersionOnceAndAreDoneAfterwards)
{
    ConsoleCapture console;
    ASSERT_TRUE(StartUp());
    // StartUp has already run this phase. The second call must report success without asking for
    // another device, printing the version or repeating a step.
    EXPECT_TRUE(InitializeEngineGraphics());
    const std::string printed = console.Finish();
    EXPECT_EQ(CountOf(printed, "Initialize engine version: 5.2.4f1 (751053c7ce19)\n"), 1) << printed;
    EXPECT_EQ(g_GfxDeviceAttempts, 1);
    // The journal is flattened to one string for CountOf, which works because no other step name
    // contains this one.
    EXPECT_EQ(CountOf(::testing::PrintToString(g_EngineJournal), "initializeShaderTables"), 1);
}

TEST_F(EngineDataTest, GraphicsStartUpWritesTheBuiltinTimeVectors)
{
    ASSERT_TRUE(StartUp());
    ASSERT_TRUE(InitializeEngineGraphics());
    int slot = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("velka_DeltaTime", slot));
    // No frame has run: the delta times take their lower clamp.
    const Vector4f deltaTime = GetGfxDevice().GetBuiltinParamValues().vectors[slot];
    EXPECT_FLOAT_EQ(deltaTime.x, 0.005f);
    // The second component is the reciprocal of the first: 1 / 0.005 = 200.
    EXPECT_FLOAT_EQ(deltaTime.y, 200.0f);
}

TEST_F(EngineDataTest, AFailedGraphicsPhaseRunsNothingElseAndCanBeRetried)
{
    // The phases are called singly because the failure has to be set up between the preload and
    // the graphics phase.
    EXPECT_TRUE(InitializeEngineNoGraphics());
    m_Started = true;
    EXPECT_EQ(PreloadGlobalManagers(MainData().c_str()), VelkaStr(""));
    g_FailGfxDevice = true;
    g_EngineJournal.clear();
    EXPECT_FALSE(InitializeEngineGraphics());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_FALSE(IsGfxDeviceCreated());
    // Emptied just before the attempt, so an empty journal shows that the failure came before any
    // recorded graphics step.
    EXPECT_TRUE(g_EngineJournal.empty()) << ::testing::PrintToString(g_EngineJournal);
    EXPECT_EQ(GetJobQueue(), nullptr);

    g_FailGfxDevice = false;
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_TRUE(IsGfxDeviceCreated());
    // Steps such as the module setup belong to the earlier phases and ran before the journal was
    // emptied, so the retry begins with the shader tables.
    EXPECT_EQ(g_EngineJournal.front(), "initializeShaderTables");
}

// Start-up stopped at each phase, then shutdown: nothing alive afterwards
// and the next start-up in the same process works (leaks show under the
// address sanitizer).
TEST_F(EngineDataTest, CleanupAfterEveryPartialStartUpLeavesNothingAndStartsAgain)
{
    enum Stop
    {
        kAfterNoGraphics,
        kAfterFailedGraphics,
        kAfterGraphics,
        kComplete
    };
    for (Stop stop : {kAfterNoGraphics, kAfterFailedGraphics, kAfterGraphics, kComplete})
    {
        SCOPED_TRACE(int(stop));
        EXPECT_TRUE(InitializeEngineNoGraphics());
        // Set again in each round, because ShutDown clears it.
        m_Started = true;
        EXPECT_EQ(PreloadGlobalManagers(MainData().c_str()), VelkaStr(""));
        // Assigned in each round, so the failure of one round does not carry over into the next.
        g_FailGfxDevice = stop == kAfterFailedGraphics;
        if (stop != kAfterNoGraphics)
        {
            EXPECT_EQ(InitializeEngineGraphics(), stop != kAfterFailedGraphics);
        }
        if (stop == kComplete)
        {
            EXPECT_EQ(PlayerLoadGlobalManagers(MainData().c_str(), kAllManagerSlots), VelkaStr(""));
        }
        // Without live objects at this point, the check for zero after the clean-up would prove
        // nothing.
        EXPECT_GT(Object::GetLoadedObjectCount(), 0);
        CleanupAllObjects();
        EXPECT_EQ(Object::GetLoadedObjectCount(), 0) << LiveObjectSummary();
        EXPECT_TRUE(AllManagerSlotsEmpty());
        ShutDown();
        EXPECT_FALSE(IsEngineGraphicsInitialized());
        // The persistent manager belongs to the fixture and outlives ShutDown. Each round replaces
        // it, so the next one starts with a fresh manager, and after the last round TearDown still
        // has one to destroy.
        DestroyPersistentManager();
        StartPersistentManager();
    }
}

TEST_F(EngineDataTest, CleanupDestroysInPassesAndClearsEverySlot)
{
    ASSERT_TRUE(StartUp());
    using Velka::GameObject;
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    GameObject* dontSave = CreateGameObjectWithHideFlags("dont save", true, 4, "Transform", nullptr);
    Object* asset = MakeDummyAsset(43, "asset");
    Object* dontSaveAsset = MakeDummyAsset(43, "dont save asset", 4);
    Object* persistentAsset = MakeDummyAsset(21, "persistent asset");
    ObjectTestAccess::SetIsPersistent(*persistentAsset, true);
    // Slot 0 holding an object that does not clear its own slot.
    Object* notAManager = MakeDummyAsset(28, "not a manager");
    // This object is expected to go in pass 3 with the plain assets, not with the managers, so the
    // slot check at the end shows that the clean-up empties the slot itself.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, notAManager);
    const int input = GetManagerPtrFromContext(ManagerContext::kInputManager)->GetInstanceID();
    const int resources = GetManagerPtrFromContext(ManagerContext::kResourceManager)->GetInstanceID();

    // Listed in the expected order of destruction, so positions in this list can be compared with
    // positions in the filtered record. IDs are kept because the pointers are dead after the
    // clean-up.
    const std::vector<int> watched = {plain->GetInstanceID(),
                                      dontSave->GetInstanceID(),
                                      asset->GetInstanceID(),
                                      persistentAsset->GetInstanceID(),
                                      notAManager->GetInstanceID(),
                                      dontSaveAsset->GetInstanceID(),
                                      resources,
                                      input};
    g_Destroyed.clear();
    {
        HookOverride<&GetSerializeHooks, &SetSerializeHooks> hooks([](SerializeHooks& h) { h.objectDestroyed = &RecordDestroyed; });
        CleanupAllObjects();
    }

    std::vector<int> order;
    // Transforms, other managers and the like are destroyed too. Filtering drops them but keeps
    // the relative order, and the size check then catches a watched object that was missed or
    // reported twice.
    for (int instanceID : g_Destroyed)
        if (std::find(watched.begin(), watched.end(), instanceID) != watched.end())
            order.push_back(instanceID);
    // Passes 1 and 2: game objects, don't-save ones second; pass 3: the
    // other objects without the mark, persistent or not (in map order);
    // pass 4: the marked ones; then the managers from slot 24 down.
    ASSERT_EQ(order.size(), watched.size());
    EXPECT_EQ(order[0], watched[0]);
    EXPECT_EQ(order[1], watched[1]);
    // Positions 2 to 4 are the asset, the persistent asset and the false manager. They are
    // compared as sets because their order within the pass is not fixed.
    EXPECT_EQ(std::set<int>(order.begin() + 2, order.begin() + 5), std::set<int>(watched.begin() + 2, watched.begin() + 5));
    // Position 5 is the marked asset, then come the resource manager and the input manager, whose
    // order follows from the descending slots.
    EXPECT_EQ(std::vector<int>(order.begin() + 5, order.end()), std::vector<int>(watched.begin() + 5, watched.end()));
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0) << LiveObjectSummary();
    EXPECT_TRUE(AllManagerSlotsEmpty());
}

TEST_F(EngineDataTest, LoadResourceAsyncWithoutEntriesIsCompleteAtOnce)
{
    ASSERT_TRUE(StartUp());
    for (const char* path : {"", "nothing/here"})
    {
        // Even a path without entries yields an operation object, which the caller has to release
        // like any other.
        LoadObjectsOperation* operation = LoadResourceAsync(path);
        ASSERT_NE(operation, nullptr);
        EXPECT_TRUE(operation->IsDone()) << path;
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        EXPECT_TRUE(operation->GetInstanceIDs().empty());
        operation->Release();
    }
}

TEST_F(EngineDataTest, LoadResourceAsyncLoadsTheEntriesWithTheirDependencies)
{
    ASSERT_TRUE(StartUp());
    ResourceManager& resources = GetResourceManager();
    Object* first = MakeDummyAsset(21, "first");
    Object* dependency = MakeDummyAsset(28, "dependency");
    Object* second = MakeDummyAsset(43, "second");
    resources.AddResource("shared/item", first->GetInstanceID());
    // A second object under the same path: the request must return both, not just the first.
    resources.AddResource("shared/item", second->GetInstanceID());
    resources.AddResource("Other", dependency->GetInstanceID());
    resources.AddDependency(first->GetInstanceID(), {dependency->GetInstanceID()});
    resources.SortDependencies();

    // The entries were added in lower case, so this also checks that the lookup ignores case.
    LoadObjectsOperation* operation = LoadResourceAsync("SHARED/ITEM");
    ASSERT_NE(operation, nullptr);
    // The dependency follows directly after the object that needs it and before the second entry.
    // It is stored under another path, so it can only get in through first.
    const std::vector<int> expected = {first->GetInstanceID(), dependency->GetInstanceID(), second->GetInstanceID()};
    EXPECT_EQ(std::vector<int>(operation->GetInstanceIDs().begin(), operation->GetInstanceIDs().end()), expected);
    EXPECT_TRUE(WaitUntil([&] {
        // Pumped inside the wait, because this thread has to drive the preload manager for the
        // operation to complete.
        GetPreloadManager().UpdatePreloading();
        return operation->IsDone();
    }));
    operation->Release();
}

TEST_F(EngineDataTest, UnloadAllObjectsOfFileDeletesItsObjectsAndForgetsTheFile)
{
    ASSERT_TRUE(StartUp());
    const std::string level = m_DataFolder + "/level0";
    PersistentManager& persistent = GetPersistentManager();
    persistent.Lock();
    persistent.LoadFileCompletelyThreaded(level.c_str(), nullptr, nullptr, -1, false, nullptr);
    persistent.Unlock();
    // The threaded load hands its objects over in this step, after the lock is released, so the
    // lookups by instance ID come later.
    persistent.IntegrateAllThreadedObjects();
    std::set<int> loaded;
    persistent.GetLoadedInstanceIDsAtPath(level.c_str(), loaded);
    ASSERT_EQ(loaded.size(), 8u); // four game objects with their transforms
    const std::vector<int> instanceIDs(loaded.begin(), loaded.end());
    // Makes sure that the objects exist first; otherwise the null checks after the unload would
    // pass without anything having been deleted.
    for (int instanceID : instanceIDs)
        ASSERT_NE(Object::IDToPointer(instanceID), nullptr);
    // Does not come from the level file, so it must survive the unload.
    Object* other = MakeDummyAsset(43, "elsewhere");
    const int otherID = other->GetInstanceID();

    UnloadAllObjectsOfFile(level.c_str());
    for (int instanceID : instanceIDs)
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
    EXPECT_NE(Object::IDToPointer(otherID), nullptr);
    std::set<int> left;
    persistent.GetLoadedInstanceIDsAtPath(level.c_str(), left);
    EXPECT_TRUE(left.empty());
}
