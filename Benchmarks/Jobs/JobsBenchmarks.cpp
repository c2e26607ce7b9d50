/*
 * Times the job queue and the threaded stream buffer, and runs the two queue workloads again on
 * TBB for comparison. The queue figures build a queue through a scoped guard, schedule one group
 * of jobs per iteration and wait for it before the next, so no job outlives the data it points to.
 * The stream buffer figure keeps one writer thread for the whole benchmark and hands it one round
 * of records per iteration through an atomic counter, while the timed thread reads.
 */
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kEmptyJobs = 100000;
constexpr int kLoopItems = 10000000;

// Argument: worker count, -1 for the machine's default.
struct QueueForBenchmark
{
    explicit QueueForBenchmark(int workers)
    {
        // The thread that builds the guard is recorded as the main one; in the benchmarks it is
        // also the thread that schedules and waits.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        CreateJobQueue(workers);
    }
    ~QueueForBenchmark() { DestroyJobQueue(); }
};

void EmptyJob(void*, unsigned) {}

void BM_EmptyJobs_JobQueue(benchmark::State& state)
{
    QueueForBenchmark q(static_cast<int>(state.range(0)));
    JobQueue* queue = GetJobQueue();
    for (auto _ : state)
    {
        JobGroupID id = queue->ScheduleJobsForEach(&EmptyJob, nullptr, kEmptyJobs, nullptr, JobGroupID());
        queue->WaitForJobGroup(id, false);
    }
    state.counters["workers"] = queue->GetThreadCount();
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
// Wall clock is used because the default CPU time covers just the benchmark's own thread and would
// miss work done by the workers.
BENCHMARK(BM_EmptyJobs_JobQueue)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same number of empty tasks in one task group. The argument is
// the number of worker threads beside the waiting one (-1: the default).
void BM_EmptyJobs_TbbTaskGroup(benchmark::State& state)
{
    int workers = static_cast<int>(state.range(0));
    // One slot is added for the thread that calls execute, which runs tasks too while it waits:
    // argument 1 gives an arena of 2, and the counter below reports threads - 1 = 1 worker.
    int threads =
        workers < 0 ? static_cast<int>(CalculateJobWorkerCount(static_cast<int>(std::thread::hardware_concurrency()))) + 1 : workers + 1;
    tbb::task_arena arena(threads);
    for (auto _ : state)
    {
        arena.execute([] {
            tbb::task_group group;
            for (int i = 0; i < kEmptyJobs; ++i)
                group.run([] {});
            group.wait();
        });
    }
    state.counters["workers"] = threads - 1;
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_EmptyJobs_TbbTaskGroup)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct LoopData
{
    float* values;
    // One entry per job, so the job count must not exceed 16.
    JobRange ranges[16];
};

// The job index picks the range. Values are written without a lock, which relies on ranges that do
// not overlap.
void UpdateRange(void* userData, unsigned index)
{
    LoopData* d = static_cast<LoopData*>(userData);
    const JobRange& r = d->ranges[index];
    float* v = d->values + r.start;
    // Repeated over many iterations the values settle near 500 (500 * 0.999 + 0.5 = 500), so they
    // neither overflow nor shrink to denormals that would change the speed.
    for (int i = 0; i < r.count; ++i)
        v[i] = v[i] * 0.999f + 0.5f;
}

void BM_ParallelLoop_JobQueue(benchmark::State& state)
{
    QueueForBenchmark q(-1);
    JobQueue* queue = GetJobQueue();
    std::vector<float> values(kLoopItems, 1.0f);
    LoopData data;
    data.values = values.data();
    for (auto _ : state)
    {
        // The split is redone in each iteration, so its cost is part of the figure.
        int jobs = FillJobRanges(data.ranges, kLoopItems, CalculateJobCount(kLoopItems, 1024));
        JobGroupID id = queue->ScheduleJobsForEach(&UpdateRange, &data, static_cast<unsigned>(jobs), nullptr, JobGroupID());
        queue->WaitForJobGroup(id, false);
    }
    benchmark::DoNotOptimize(values[kLoopItems / 2]);
    state.counters["jobs"] = CalculateJobCount(kLoopItems, 1024);
    state.SetItemsProcessed(state.iterations() * kLoopItems);
}
BENCHMARK(BM_ParallelLoop_JobQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelLoop_TbbParallelFor(benchmark::State& state)
{
    std::vector<float> values(kLoopItems, 1.0f);
    float* v = values.data();
    int threads = static_cast<int>(CalculateJobWorkerCount(static_cast<int>(std::thread::hardware_concurrency()))) + 1;
    tbb::task_arena arena(threads);
    for (auto _ : state)
    {
        arena.execute([v] {
            tbb::parallel_for(tbb::blocked_range<int>(0, kLoopItems), [v](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i < r.end(); ++i)
                    v[i] = v[i] * 0.999f + 0.5f;
            });
        });
    }
    benchmark::DoNotOptimize(values[kLoopItems / 2]);
    state.SetItemsProcessed(state.iterations() * kLoopItems);
}
BENCHMARK(BM_ParallelLoop_TbbParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writer thread to reader thread, one record per submit/release.
void BM_StreamBuffer_Throughput(benchmark::State& state)
{
    const size_t recordSize = static_cast<size_t>(state.range(0));
    const size_t bytesPerIteration = 64u << 20;
    // Each iteration moves 64 MiB whatever the record size: 4,194,304 records of 16 bytes or 1,024
    // of 64 KiB.
    const size_t records = bytesPerIteration / recordSize;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1u << 20);
    std::vector<char> source(recordSize, 'x');
    std::vector<char> sink(recordSize);
    std::atomic<int> iterationsToWrite{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (;;)
        {
            // The writer idles here between rounds. It alone lowers the counter, so a nonzero
            // value seen here is still there for the fetch_sub.
            while (iterationsToWrite.load() == 0 && !stop.load())
                std::this_thread::yield();
            if (stop.load())
                return;
            iterationsToWrite.fetch_sub(1);
            for (size_t r = 0; r < records; ++r)
            {
                buffer.WriteData(source.data(), recordSize, 16);
                buffer.WriteSubmitData();
            }
        }
    });
    for (auto _ : state)
    {
        iterationsToWrite.fetch_add(1);
        for (size_t r = 0; r < records; ++r)
        {
            // Size and alignment must match the writer's call, since both sides step through the
            // same stream.
            buffer.ReadData(sink.data(), recordSize, 16);
            buffer.ReadReleaseData();
        }
    }
    // Set after the last round has been read in full; without it the writer would spin on and join
    // would never return.
    stop.store(true);
    writer.join();
    benchmark::DoNotOptimize(sink[0]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records * recordSize));
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamBuffer_Throughput)->Arg(16)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
}
