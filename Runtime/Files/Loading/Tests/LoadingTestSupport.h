/*
 * Gives a test a small but working loading environment whose events end up in one global journal,
 * so that call order can be compared as a list of strings. LoadingTest::SetUp resets the object
 * model, registers the classes, opens a temporary folder and installs the hooks, in that order.
 * Tests then write files, queue operations and run frames; the objects that wake up note their
 * names and may advance the test clock, which is how budget slices become predictable. The hooks,
 * the scene manager and the clock are process-wide state, so TearDown and the destructors have to
 * put them back.
 */
#pragma once
// Shared by the loading tests: the real game object, component and transform
// classes, recording stand-ins for the asset and manager classes whose
// subsystems this player does not include, the real PreloadData, a persistent manager over
// a temporary folder, a fresh preload manager per test, a settable clock,
// a recording scene manager and recording doubles of the loading hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/Fixtures/LoadingFixtures.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

// What the stand-ins and doubles report, in call order, from any thread.
class LoadingJournal
{
public:
    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a test can walk it while other threads go on adding
    // entries.
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};
inline LoadingJournal g_LoadingJournal;

// The budget clock: real time unless a test steps it.
struct TestClock
{
    static inline std::atomic<uint64_t> nanoseconds{0};
    static uint64_t Read() { return nanoseconds.load(); }
    // Converts to whole nanoseconds: 1.0 ms adds 1,000,000. The cast to an unsigned type requires
    // a value that is not negative.
    static void Advance(double milliseconds) { nanoseconds += uint64_t(milliseconds * 1e6); }
    // Each waking stand-in advances the clock this much.
    static inline std::atomic<double> perAwakeMs{0.0};
};

// An asset of a table class: stores "m_Name", notes its wake-up.
template<int kClassID>
class TestAsset : public FixtureClass<TestAsset<kClassID>>
{
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : FixtureClass<TestAsset<kClassID>>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
    // The clock moves after the wake-up, as if the waking had taken that long, so a budget check
    // that follows sees the cost. With perAwakeMs at 0, as SetUp leaves it, nothing moves.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Object::AwakeFromLoad(mode);
        g_LoadingJournal.Add("awake " + std::string(m_Name.c_str()));
        TestClock::Advance(TestClock::perAwakeMs.load());
    }
    VelkaStr m_Name;
};

// A manager of a table class: no fields, notes its wake-up by class name.
template<int kClassID>
class TestManager : public FixtureClass<TestManager<kClassID>>
{
public:
    TestManager(MemLabelId label, ObjectCreationMode mode) : FixtureClass<TestManager<kClassID>>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Object::AwakeFromLoad(mode);
        g_LoadingJournal.Add(std::string("awake ") + this->GetClassName());
    }
};

template<template<int> class T, int kClassID>
void RegisterLoadingTestClass()
{
    const ClassTableEntry* entry = FindClassTableEntry(kClassID);
    Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(T<kClassID>)), &T<kClassID>::Produce, false,
                          false);
}

// Carries the class ID as a template argument, which gives a function without parameters whose
// address can serve as a registration callback.
template<int kClassID>
void RegisterAbstractLoadingClass()
{
    RegisterAbstractFixtureClass(kClassID);
}

// Records the integration bracket.
class RecordingSceneManager : public SceneManager
{
public:
    // The current scene manager for as long as it lives. The destructor sets none instead of
    // restoring an earlier one, so instances must not be nested.
    RecordingSceneManager() { SetSceneManager(this); }
    ~RecordingSceneManager() override { SetSceneManager(nullptr); }
    void BeginIntegrateMainThread(VelkaScene& scene) override
    {
        g_LoadingJournal.Add("begin " + std::to_string(scene.handle));
        m_Integrating.push_back(&scene);
    }
    // Closes the scene begun last and marks it loaded, which is what tests read from their
    // VelkaScene. It needs a matching Begin before it, and since only a pointer is kept, the scene
    // has to stay alive until this call.
    void EndIntegrateMainThread() override
    {
        g_LoadingJournal.Add("end " + std::to_string(m_Integrating.back()->handle));
        m_Integrating.back()->loaded = true;
        m_Integrating.pop_back();
    }

private:
    std::vector<VelkaScene*> m_Integrating;
};

// Doubles of every loading hook, each noting its call.
struct RecordingLoadingHooks
{
    // Static because the hook lambdas capture nothing. This list and the size below are plain
    // values without a lock, so tests read them only after the operation is done; the counters are
    // atomic.
    static inline std::vector<std::string> dependencies;
    static inline size_t preloadListSize = 0;
    static inline std::atomic<int> proceduralLoads{0};
    static inline std::atomic<int> collected{0};

    static void Install()
    {
        dependencies.clear();
        preloadListSize = 0;
        proceduralLoads = 0;
        collected = 0;
        LoadingHooks hooks;
        hooks.proceduralIncrementLoadCounter = [] { ++proceduralLoads; };
        // The names pile up over several calls until the next Install, while the size is that of
        // the last list seen. The list itself is passed over unchanged, so the double adds no
        // objects to the load.
        hooks.collectPreloadDataDependencies = [](const std::vector<VelkaStr>& names, ObjectArray<int>& list) {
            for (const VelkaStr& name : names)
                dependencies.push_back(name.c_str());
            preloadListSize = list.size();
        };
        // Does not remove the objects of an earlier scene, so a test that counts live objects has
        // to delete them itself. Registration comes first so that objects can already be found by
        // ID while the queue wakes them.
        hooks.integrateSingleScene = [](LoadSceneOperation&, AwakeFromLoadQueue& queue, VelkaScene& scene) {
            g_LoadingJournal.Add("single " + std::to_string(scene.handle));
            // What the scene replacement does with the new scene's objects.
            queue.RegisterObjectInstanceIDs();
            queue.PersistentManagerAwakeFromLoad();
        };
        hooks.resetInput = [] { g_LoadingJournal.Add("reset input"); };
        hooks.destroyLevelGameManagers = [] { g_LoadingJournal.Add("destroy level managers"); };
        hooks.updateManagerContextFromLoadedObjects = [](AwakeFromLoadQueue& queue) {
            g_LoadingJournal.Add("manager context " + std::to_string(queue.Size()));
        };
        hooks.runDelayedCalls = [](int mask) { g_LoadingJournal.Add("delayed calls " + std::to_string(mask)); };
        hooks.applyQualitySettingsForFirstScene = [] { g_LoadingJournal.Add("quality"); };
        hooks.updateAllRenderers = [] { g_LoadingJournal.Add("renderers"); };
        hooks.collectUnusedAssets = [](bool flag) {
            ++collected;
            g_LoadingJournal.Add(std::string("collect unused ") + (flag ? "1" : "0"));
        };
        SetLoadingHooks(hooks);
    }
};

class LoadingTest : public ::testing::Test
{
protected:
    // The order matters: classes have to be registered before objects can be read, and the folder
    // must exist before a test writes files. m_CreatedFileSystem remembers whether the file system
    // was made here, so that TearDown destroys only its own.
    void SetUp() override
    {
        // What an earlier test left goes before the journal is cleared.
        ResetObjectModel();
        g_LoadingJournal.Clear();
        TestClock::perAwakeMs = 0.0;
        StartScene({&RegisterSceneClasses, &RegisterLoadingTestClasses});

        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Folder = std::make_unique<TemporaryFolder>("velka-loading");
        ASSERT_TRUE(m_Folder->IsValid());
        m_Manager = new PathTablePersistentManager(2);
        RecordingLoadingHooks::Install();
    }

    // The stand-ins of the asset and manager classes whose subsystems are
    // not built, and the real PreloadData.
    static void RegisterLoadingTestClasses()
    {
        RegisterInitializeClassCallback(CLASS_ID(GameManager), &RegisterAbstractLoadingClass<CLASS_ID(GameManager)>, nullptr, nullptr,
                                        nullptr);
        RegisterInitializeClassCallback(CLASS_ID(LevelGameManager), &RegisterAbstractLoadingClass<CLASS_ID(LevelGameManager)>, nullptr,
                                        nullptr, nullptr);
        RegisterInitializeClassCallback(CLASS_ID(GlobalGameManager), &RegisterAbstractLoadingClass<CLASS_ID(GlobalGameManager)>, nullptr,
                                        nullptr, nullptr);
        RegisterInitializeClassCallback(CLASS_ID(NamedObject), &RegisterAbstractLoadingClass<CLASS_ID(NamedObject)>, nullptr, nullptr,
                                        nullptr);
        RegisterInitializeClassCallback(CLASS_ID(Texture), &RegisterAbstractLoadingClass<CLASS_ID(Texture)>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(CLASS_ID(Motion), &RegisterAbstractLoadingClass<CLASS_ID(Motion)>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(21, &RegisterLoadingTestClass<TestAsset, 21>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(213, &RegisterLoadingTestClass<TestAsset, 213>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(28, &RegisterLoadingTestClass<TestAsset, 28>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(43, &RegisterLoadingTestClass<TestAsset, 43>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(74, &RegisterLoadingTestClass<TestAsset, 74>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(29, &RegisterLoadingTestClass<TestManager, 29>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(104, &RegisterLoadingTestClass<TestManager, 104>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(157, &RegisterLoadingTestClass<TestManager, 157>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(196, &RegisterLoadingTestClass<TestManager, 196>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(30, &RegisterLoadingTestClass<TestManager, 30>, nullptr, nullptr, nullptr);
        RegisterClass_PreloadData();
    }

    // The preload manager goes first because its thread may still be using the persistent manager,
    // the hooks and the clock that are taken away after it. Cached files are closed before the
    // folder is released, since on some platforms an open file cannot be deleted.
    void TearDown() override
    {
        ReleasePreloadManager();
        PreloadManager::SetClockFunctionForTests(nullptr);
        SetLoadingHooks(LoadingHooks());
        delete m_Manager;
        m_Manager = nullptr;
        ResetScene();
        AsyncReadCloseAllCachedFiles();
        m_Folder.reset();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    std::string PathOf(const std::string& name) const { return m_Folder->PathOf(name); }
    // Builds the file in memory and writes it in one go. A failed write is recorded as a test
    // failure, but the path is still returned, so the caller carries on.
    std::string Write(const std::string& name, const SerializedFileDescription& description) const
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }

    // Class IDs of the live objects, with their counts.
    static std::map<int, int> LiveClassCounts()
    {
        // Sees only objects registered in the ID map; loaded objects that still wait for
        // integration are not counted. Without a map the result is empty.
        std::map<int, int> counts;
        if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
            for (const auto& entry : *map)
                ++counts[entry.second->GetClassID()];
        return counts;
    }

    // Call it before the work that is to be timed. From here on time stands still at one second
    // until Advance is called; TearDown takes the clock function away again.
    static void UseTestClock()
    {
        TestClock::nanoseconds = 1000000000ull;
        PreloadManager::SetClockFunctionForTests(&TestClock::Read);
    }

    PreloadManager& Preload() { return GetPreloadManager(); }

    PersistentManager* m_Manager = nullptr;
    std::unique_ptr<TemporaryFolder> m_Folder;
    bool m_CreatedFileSystem = false;
};

// An operation that notes when it is performed and integrated, and whose
// steps a test can shape.
class RecordingOperation : public PreloadManagerOperation
{
public:
    explicit RecordingOperation(std::string name, LoadingJournal& journal = g_LoadingJournal) : m_Name(std::move(name)), m_Journal(journal)
    {
    }

    // performing tells a test that the preload thread has arrived; the thread then spins until
    // holdPerform is cleared. The journal entry follows the hold, so "perform" means that the step
    // has ended. Set holdPerform before queueing, and clear it again or the thread never leaves.
    void Perform() override
    {
        performing = true;
        while (holdPerform.load())
            std::this_thread::yield();
        m_Journal.Add("perform " + m_Name);
    }
    // Reports its sliced work as finished on the first call and keeps the budget it was offered,
    // one value per call.
    bool IntegrateTimeSliced(int budgetMs) override
    {
        budgets.push_back(budgetMs);
        return true;
    }
    // The clock has already advanced by integrateMs when onIntegrate runs, and the callback's own
    // journal entries come after this one. An empty onIntegrate is skipped.
    void IntegrateMainThread() override
    {
        m_Journal.Add("integrate " + m_Name);
        TestClock::Advance(integrateMs);
        if (onIntegrate)
            onIntegrate();
    }
    bool GetAllowSceneActivation() const override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool MustCompleteNextFrame() override { return mustComplete; }
    bool CanContinueBeforeIntegration() override { return canContinue; }

    // The atomics may change while the operation is queued, which is how tests open a gate. The
    // plain members below have no such protection, so set them before queueing.
    std::atomic<bool> performing{false};
    std::atomic<bool> holdPerform{false};
    std::atomic<bool> allowActivation{true};
    bool mustComplete = false;
    bool canContinue = true;
    double integrateMs = 0.0;
    std::vector<int> budgets;
    std::function<void()> onIntegrate;

private:
    std::string m_Name;
    LoadingJournal& m_Journal;
};
