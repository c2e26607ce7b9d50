// The pass-record sort of 10,000 records in the opaque order: the render
// loop's parallel introsort on 1, 2 and 8 workers against std::sort with the
// same comparator on the calling thread, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
// Times the ordering of shuffled pass records that refer by index to a separate array of queue
// entries. Both benchmarks share one static input and sort a fresh copy of its records in each
// iteration, while the entries stay fixed and are reached through the sort context. The parallel
// version needs a live job queue around its loop and waits for its group inside the timed part.
constexpr int kRecordCount = 10000;

struct SortInput
{
    std::vector<RenderQueueEntry> entries;
    std::vector<RenderPassRecord> records;

    SortInput()
    {
        std::mt19937 random(1234);
        entries.resize(kRecordCount);
        for (int i = 0; i < kRecordCount; ++i)
        {
            RenderQueueEntry& e = entries[size_t(i)];
            e.queue = int16_t(2000 + int(random() % 4) * 100);
            e.lightmapIndices.packed = random() % 4;
            e.staticBatchIndex = int32_t(random() % 8);
            e.sortDistance = -float(random() % 1000) * 0.25f;
            // The record stores i, the position of its entry, so the shuffle below can move
            // records without breaking that link: the record made for entry 7 still carries 7
            // wherever it lands.
            records.push_back({nullptr, i, MakeForwardPassFlags(int(random() % 2), 4, random() % 2 == 0, false)});
        }
        std::shuffle(records.begin(), records.end(), random);
    }
};

const SortInput& Input()
{
    // Built on the first call, which both benchmarks make before their loops, so construction is
    // never timed. Being static, it also keeps the entries pointer held by each context valid.
    static const SortInput input;
    return input;
}

void BM_PassRecordSortParallel(benchmark::State& state)
{
    CreateJobQueue(int(state.range(0)));
    const SortInput& input = Input();
    const RenderPassSortContext context{input.entries.data()};
    std::vector<RenderPassRecord> records;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Restores the shuffled order; without it, each iteration after the first would sort
        // records already in order.
        records = input.records;
        state.ResumeTiming();
        JobGroupID group;
        SortRenderPassRecords(group, records.data(), records.data() + records.size(), int(records.size()), context, true);
        GetJobQueue()->WaitForJobGroup(group, false);
        benchmark::DoNotOptimize(records.data());
    }
    // Each worker count is a separate run, so the queue is torn down here before the next run
    // creates its own.
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_PassRecordSortParallel)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->UseRealTime();

void BM_PassRecordStdSort(benchmark::State& state)
{
    const SortInput& input = Input();
    const RenderPassSortContext context{input.entries.data()};
    std::vector<RenderPassRecord> records;
    for (auto _ : state)
    {
        state.PauseTiming();
        records = input.records;
        state.ResumeTiming();
        std::sort(records.begin(), records.end(),
                  [&](const RenderPassRecord& a, const RenderPassRecord& b) { return OpaquePassRecordLess(context, true, a, b); });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_PassRecordStdSort)->UseRealTime();
} // namespace
