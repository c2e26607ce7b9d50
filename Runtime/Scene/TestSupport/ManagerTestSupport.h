#pragma once
// Shared by the manager tests and the delayed-call tests: a fake real-time
// clock and sleep for the time manager, direct access to the time manager's
// clocks, and small registered manager classes for the table slots that no
// real class of this player fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

struct TimeManagerTestAccess
{
    static void SetClocks(TimeManager& time, double fixed, double frame, double current, int frameCount)
    {
        time.m_FixedTime.m_CurFrameTime = fixed;
        time.m_DynamicTime.m_CurFrameTime = frame;
        time.m_ActiveTime.m_CurFrameTime = current;
        time.m_FrameCounter = frameCount;
    }
    static void SetFrameCount(TimeManager& time, int frameCount) { time.m_FrameCounter = frameCount; }
    static void SetDeltaTime(TimeManager& time, float dt) { time.m_ActiveTime.m_DeltaTime = dt; }
    static double LastSyncTime(const TimeManager& time) { return time.m_LastSyncTime; }
    static double ZeroTime(const TimeManager& time) { return time.m_ZeroTime; }
    static bool FirstFrameAfterReset(const TimeManager& time) { return time.m_FirstFrameAfterReset; }
};

// The real-time clock as a number the test sets; each reading may advance
// it by a step (a clock that moves while it is polled), and a sleep
// advances it by the time slept unless the sleep is frozen.
struct FakeRealTime
{
    static inline double now = 0.0;
    static inline double stepPerReading = 0.0;
    static inline bool sleepAdvances = true;
    static inline std::vector<double> sleeps;
    static inline long readings = 0;

    static double Read()
    {
        ++readings;
        const double value = now;
        now += stepPerReading;
        return value;
    }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        if (sleepAdvances)
            now += seconds;
    }
    static void Install()
    {
        now = 0.0;
        stepPerReading = 0.0;
        sleepAdvances = true;
        sleeps.clear();
        readings = 0;
        SetTimeSinceStartupFunctionForTests(&Read);
        TimeManager::SetSleepFunctionForTests(&Sleep);
    }
    static void Uninstall()
    {
        SetTimeSinceStartupFunctionForTests(nullptr);
        TimeManager::SetSleepFunctionForTests(nullptr);
        TimeManager::SetSystemSleepFunctionForTests(nullptr);
    }
};

// What a test manager records; reached with Recorded(object).
struct ManagerRecord
{
    virtual ~ManagerRecord() = default;
    int resets = 0;
    std::vector<int> awakeModes;
};

// A stored manager with no fields for a slot class of the table (the input
// manager's slot reads the empty axis list "mainData" holds); Base is
// GlobalGameManager or LevelGameManager, as the class table says.
template<int kClassID, class Base = GlobalGameManager>
class TestManager : public FixtureClass<TestManager<kClassID, Base>, Base>, public ManagerRecord
{
public:
    TestManager(MemLabelId label, ObjectCreationMode mode) : FixtureClass<TestManager<kClassID, Base>, Base>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Base::Transfer(transfer);
        if constexpr (kClassID == 13)
        {
            std::vector<StoredEmptyInputAxis> axes;
            transfer.SetVersion(2);
            transfer.Transfer(axes, "m_Axes", TransferMetaFlags(0x800));
        }
    }

    void Reset() override
    {
        Base::Reset();
        ++resets;
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Base::AwakeFromLoad(mode);
        awakeModes.push_back(int(mode));
    }
};

inline ManagerRecord* Recorded(Object* object) { return dynamic_cast<ManagerRecord*>(object); }

template<int kClassID, class Base = GlobalGameManager>
void RegisterTestManager()
{
    const ClassTableEntry* entry = FindClassTableEntry(kClassID);
    if (Object::ClassIDToRTTI(kClassID) != nullptr)
        return;
    if (Object::ClassIDToRTTI(Base::GetClassIDStatic()) == nullptr)
        Base::RegisterClass();
    Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(TestManager<kClassID, Base>)),
                          &TestManager<kClassID, Base>::Produce, false, false);
}

#include <algorithm>
#include <set>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

template<int kClassID, class Base>
void RegisterTestManagerThunk()
{
    RegisterTestManager<kClassID, Base>();
}

// The real manager classes, test managers for the other slot classes (minus
// those a test leaves out, as a player without that module would), a
// persistent manager, a fake real-time clock and a folder for the files.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeRealTime::Install();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_GlobalGameManager,
                           &RegisterClass_TimeManager, &RegisterClass_TagManager, &RegisterClass_BuildSettings,
                           &RegisterClass_DelayedCallManager, &RegisterManagerTestClasses});
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        ResetObjectModel();
        ClearManagerTable();
        FakeRealTime::Uninstall();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // The bytes as the built-in resource file, written into folder where the
    // player's path to it leads, and the built-in resources read from it.
    static void InitializeBuiltinResourcesFrom(const TemporaryFolder& folder, const SerializeByteArray& bytes)
    {
        const std::string path = folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }

    // Class IDs the player of this test does not register.
    static inline std::set<int> s_Unregistered;

    std::string WriteFile(const ManagerFileFixture& fixture)
    {
        SerializeByteArray bytes;
        fixture.Write(bytes);
        const std::string path = m_Folder.PathOf("data" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    std::string WriteMainData(MainDataKind kind, bool bigEndian = false, bool typeTrees = true, const StoredTimeSettings& time = {},
                              const StoredTagManager& tags = {}, const StoredBuildSettings& build = {})
    {
        ManagerFileFixture fixture(bigEndian, typeTrees);
        AddMainDataManagers(fixture, kind, time, tags, build);
        return WriteFile(fixture);
    }
    // Loads the object at the local ID of the file (woken as loaded).
    template<class T>
    T* LoadObject(const std::string& path, SInt64 localID)
    {
        const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
        Object* object = GetPersistentManager().ReadObject(instanceID);
        return object && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
    }

private:
    static constexpr int kTestGlobalClasses[] = {129, 13, 11, 94, 116, 30, 55, 47, 147, 149, 155, 126, 19, 292, 300, 301, 303};
    template<int kIndex>
    static void RegisterIfWanted()
    {
        if (!s_Unregistered.count(kTestGlobalClasses[kIndex]))
            RegisterTestManager<kTestGlobalClasses[kIndex], GlobalGameManager>();
    }
    template<size_t... I>
    static void RegisterTestManagers(std::index_sequence<I...>)
    {
        (RegisterInitializeClassCallback(kTestGlobalClasses[I], &RegisterIfWanted<int(I)>, nullptr, nullptr, nullptr), ...);
    }
    // The test managers of the global and the level slots.
    static void RegisterManagerTestClasses()
    {
        RegisterTestManagers(std::make_index_sequence<std::size(kTestGlobalClasses)>());
        RegisterInitializeClassCallback(29, &RegisterTestManagerThunk<29, LevelGameManager>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(104, &RegisterTestManagerThunk<104, LevelGameManager>, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(157, &RegisterTestManagerThunk<157, LevelGameManager>, nullptr, nullptr, nullptr);
        if (!s_Unregistered.count(196))
            RegisterInitializeClassCallback(196, &RegisterTestManagerThunk<196, LevelGameManager>, nullptr, nullptr, nullptr);
    }

    TemporaryFolder m_Folder{"velka-managers"};
    int m_Files = 0;
    bool m_CreatedFileSystem = false;
};
