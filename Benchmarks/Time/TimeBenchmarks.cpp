// The engine's seconds-since-start-up clock against a plain reading of the
// monotonic clock it sits on, and the frame-rate pacing's CPU cost.
#include <benchmark/benchmark.h>
#include <time.h>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

static void BM_GetTimeSinceStartup(benchmark::State& state)
{
    GetTimeSinceStartup();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTimeSinceStartup());
}
BENCHMARK(BM_GetTimeSinceStartup);

static void BM_ClockGettimeMonotonic(benchmark::State& state)
{
    timespec now;
    for (auto _ : state)
    {
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ClockGettimeMonotonic);

// Frame pacing on the real clock: frames of 0.3 ms of work (about the demo
// frame's own) paced by TimeManager::SyncFrameRate at a capped rate, with the
// main thread's CPU time per frame beside the wall time per frame. Argument
// 0: the time manager's default wait (sleep all but the last millisecond,
// poll that); 1: the earlier wait, a sleep of whole milliseconds then the
// poll; 2: the reference, a poll of the clock for the whole wait.
namespace timebench
{
double ThreadCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void WholeMillisecondSleep(double seconds) { Thread::Sleep(seconds); }
void NoSleep(double) {}

TimeManager& PacedTimeManager()
{
    static TimeManager* time = [] {
        StartScene({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_TimeManager});
        auto* manager = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->ResetTime(true);
        return manager;
    }();
    return *time;
}
} // namespace timebench

static void BM_PacedFrameMainThreadCpu(benchmark::State& state)
{
    TimeManager& time = timebench::PacedTimeManager();
    const float rate = float(state.range(0));
    const int wait = int(state.range(1));
    TimeManager::SetSleepFunctionForTests(wait == 0 ? nullptr : wait == 1 ? &timebench::WholeMillisecondSleep : &timebench::NoSleep);
    time.SyncFrameRate(rate);
    time.SyncFrameRate(rate);
    const double cpuStart = timebench::ThreadCpuSeconds();
    const double wallStart = GetTimeSinceStartup();
    for (auto _ : state)
    {
        const double workEnd = timebench::ThreadCpuSeconds() + 0.0003;
        while (timebench::ThreadCpuSeconds() < workEnd)
        {
        }
        time.SyncFrameRate(rate);
    }
    const double frames = double(state.iterations());
    state.counters["cpu_ms_per_frame"] = (timebench::ThreadCpuSeconds() - cpuStart) * 1e3 / frames;
    state.counters["wall_ms_per_frame"] = (GetTimeSinceStartup() - wallStart) * 1e3 / frames;
    TimeManager::SetSleepFunctionForTests(nullptr);
}
BENCHMARK(BM_PacedFrameMainThreadCpu)
    ->ArgsProduct({{60, 240, 1000}, {0, 1, 2}})
    ->ArgNames({"fps", "wait"})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);
