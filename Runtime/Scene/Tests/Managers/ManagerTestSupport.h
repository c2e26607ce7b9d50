#pragma once
// Shared by the manager tests and the delayed-call tests: a fake real-time
// clock and sleep for the time manager, direct access to the time manager's
// clocks, and small registered manager classes for the table slots that no
// real class fills yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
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
        SetTimeSinceStartupFunction(&Read);
        TimeManager::SetSleepFunction(&Sleep);
    }
    static void Uninstall()
    {
        SetTimeSinceStartupFunction(nullptr);
        TimeManager::SetSleepFunction(nullptr);
    }
};

// A stored manager with no fields for a slot class of the table; Base is
// GlobalGameManager or LevelGameManager, as the class table says.
template<int kClassID, class Base = GlobalGameManager>
class TestManager : public FixtureClass<TestManager<kClassID, Base>, Base>
{
public:
    TestManager(MemLabelId label, ObjectCreationMode mode) : FixtureClass<TestManager<kClassID, Base>, Base>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Base::Transfer(transfer); }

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
    int resets = 0;
    std::vector<int> awakeModes;
};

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
