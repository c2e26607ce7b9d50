// One empty player-loop frame in batch mode: a scene with no behaviours, the
// time, delayed-call and build-settings managers, the null device and a
// headless screen, every hook slot empty. The time manager's injected
// clock and sleep make the pacing wait cost nothing: its sleep moves the
// clock on by what it was asked, so the 1000-fps rule still runs in full
// (virtual time advances about 1 ms a frame, with a fixed step every 20).
// Beside it, in the same run, the plain cost of testing every slot of the
// table empty.
#include <benchmark/benchmark.h>

#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"

namespace
{
double s_VirtualClock = 1.0;
double VirtualClock() { return s_VirtualClock; }
// Like a real sleep it ends a little late (1 us), so the time manager's
// polling after the sleep never has to catch up with rounding.
void VirtualSleep(double seconds) { s_VirtualClock += seconds + 1e-6; }

void StartEmptyBatchPlayer()
{
    static bool started = [] {
        static const char* const kArguments[] = {"VelkaPlayer", "-batchmode"};
        SetupCommandLineFlags(2, kArguments);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetTimeSinceStartupFunctionForTests(&VirtualClock);
        TimeManager::SetSleepFunctionForTests(&VirtualSleep);
        StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_TimeManager,
                    &RegisterClass_DelayedCallManager, &RegisterClass_BuildSettings});
        for (int slot : {int(ManagerContext::kTimeManager), int(ManagerContext::kDelayedCallManager), int(ManagerContext::kBuildSettings)})
        {
            const int classID = slot == ManagerContext::kTimeManager          ? CLASS_ID(TimeManager)
                                : slot == ManagerContext::kDelayedCallManager ? CLASS_ID(DelayedCallManager)
                                                                              : CLASS_ID(BuildSettings);
            Object* manager = Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked);
            manager->Reset();
            SetManagerPtrInContext(slot, manager);
        }
        GetTimeManagerPtr()->ResetTime(true);
        SetGfxDevice(CreateGfxDeviceNull());
        InitScreenManager();
        return true;
    }();
    (void)started;
}
} // namespace

static void BM_PlayerLoopEmptyBatchFrame(benchmark::State& state)
{
    StartEmptyBatchPlayer();
    for (int warm = 0; warm < 100; ++warm)
        PlayerLoop(true, true);
    for (auto _ : state)
        PlayerLoop(true, true);
}
BENCHMARK(BM_PlayerLoopEmptyBatchFrame);

// The cost every empty slot adds: a load and a compare.
static void BM_FortyFourNullTestedIndirectCalls(benchmark::State& state)
{
    PlayerLoopCallback table[kPlayerLoopSlotCount] = {};
    PlayerLoopCallback* volatile slots = table;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kPlayerLoopSlotCount; ++i)
            if (PlayerLoopCallback callback = slots[i])
                callback();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FortyFourNullTestedIndirectCalls);
