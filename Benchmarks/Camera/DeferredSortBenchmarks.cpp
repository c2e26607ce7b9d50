// The deferred loop's sort of 20,000 opaque entries in its order: the job
// sort on 1 and 4 workers against std::sort with the same comparator on the
// calling thread, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderQueue/DeferredSorts.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
// Times two ways of ordering the same pseudo-random entries. DeferredSortInput builds the list
// once, and both benchmarks copy it into a working vector with the timer paused, so each iteration
// sorts unsorted data. The job version also creates a queue per run and destroys it at the end.
constexpr int kDeferredEntryCount = 20000;

const std::vector<RenderQueueEntry>& DeferredSortInput()
{
    static const std::vector<RenderQueueEntry> entries = [] {
        std::mt19937 random(4321);
        std::vector<RenderQueueEntry> out(kDeferredEntryCount);
        for (RenderQueueEntry& e : out)
        {
            // Queues are 2000, 2100, 2200 or 2300, and distances run from 0 down to -999.75 in
            // quarter steps: a draw of 4001 gives 1, hence -0.25.
            e.queue = int16_t(2000 + int(random() % 4) * 100);
            e.lightmapIndices.packed = random() % 4;
            e.staticBatchIndex = int32_t(random() % 8);
            e.sortDistance = -float(random() % 4000) * 0.25f;
        }
        return out;
    }();
    return entries;
}

void BM_DeferredQueueSortJobs(benchmark::State& state)
{
    CreateJobQueue(int(state.range(0)));
    const std::vector<RenderQueueEntry>& input = DeferredSortInput();
    std::vector<RenderQueueEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        entries = input;
        state.ResumeTiming();
        const JobGroupID group = SortDeferredQueue(entries.data(), entries.size(), true);
        // A null group leaves nothing to wait for. Otherwise the wait must come before the next
        // copy overwrites entries that jobs may still be sorting.
        if (!group.IsNull())
            GetJobQueue()->WaitForJobGroup(group, false);
        benchmark::DoNotOptimize(entries.data());
    }
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kDeferredEntryCount);
}
// Wall time is reported because the sorting may run on worker threads, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_DeferredQueueSortJobs)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

void BM_DeferredQueueStdSort(benchmark::State& state)
{
    const std::vector<RenderQueueEntry>& input = DeferredSortInput();
    std::vector<RenderQueueEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        entries = input;
        state.ResumeTiming();
        std::sort(entries.begin(), entries.end(),
                  [](const RenderQueueEntry& a, const RenderQueueEntry& b) { return DeferredQueueEntryLess(a, b, true); });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kDeferredEntryCount);
}
BENCHMARK(BM_DeferredQueueStdSort)->UseRealTime();
} // namespace
