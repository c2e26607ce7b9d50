// The engine's seconds-since-start-up clock against a plain reading of the
// monotonic clock it sits on.
#include <benchmark/benchmark.h>
#include <time.h>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"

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
