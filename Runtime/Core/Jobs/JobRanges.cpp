/*
 * Decides how many jobs a loop is worth, cuts its items into ranges, and packs item lists into job
 * blocks of limited size. ConfigureJobRanges feeds the count from CalculateJobCount into
 * FillJobRanges, which may use fewer ranges. SplitListIntoJobBlocks stands apart and carries its
 * JobBlockState from one list to the next.
 */
#include "Runtime/Core/Jobs/JobRanges.h"

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
int CeilDiv(int a, int b) { return (a + b - 1) / b; }
}

int CalculateJobCount(int itemCount, int minimumItemsPerJob)
{
    JobQueue* queue = GetJobQueue();
    int workers = queue ? static_cast<int>(queue->GetThreadCount()) : 0;
    if (workers == 0)
        return 1;
    if (minimumItemsPerJob < 1)
        minimumItemsPerJob = 1;
    int jobs = 2 * workers + 2;
    if (jobs > 16)
        jobs = 16;
    int byItems = itemCount > 0 ? CeilDiv(itemCount, minimumItemsPerJob) : 0;
    return byItems < jobs ? byItems : jobs;
}

int FillJobRanges(JobRange* ranges, int itemCount, int jobCount)
{
    if (itemCount <= 0 || jobCount <= 0)
        return 0;
    // Rounding up can leave fewer ranges than asked for: 9 items over 6 jobs give 2 per job, so 5
    // ranges, the last with 1 item.
    int perJob = CeilDiv(itemCount, jobCount);
    int jobs = CeilDiv(itemCount, perJob);
    for (int i = 0; i < jobs; ++i)
    {
        ranges[i].start = i * perJob;
        ranges[i].count = i == jobs - 1 ? itemCount - i * perJob : perJob;
        ranges[i].jobCount = jobs;
    }
    return jobs;
}

int ConfigureJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerJob)
{
    return FillJobRanges(ranges, itemCount, CalculateJobCount(itemCount, minimumItemsPerJob));
}

void SplitListIntoJobBlocks(JobSubRange& result, JobBlockState& state, int itemCount, JobArray<JobSubRange>& subRanges,
                            JobArray<int>& listIndices)
{
    // A capacity below 1 would never fill a block and never finish.
    int capacity = state.blockCapacity > 0 ? state.blockCapacity : 1;
    result.start = static_cast<int>(subRanges.size());
    int start = 0;
    int remaining = itemCount;
    while (remaining > 0)
    {
        // A full block is closed only when another item needs room, so filling one exactly adds no
        // empty block after it. With capacity 4 and fill 3, a list of 6 becomes sub-ranges of 1, 4
        // and 1 in three blocks.
        if (state.fill >= capacity)
        {
            ++state.blockIndex;
            state.blocks.push_back(JobBlock{static_cast<int>(subRanges.size()), 0});
            state.fill = 0;
        }
        int take = capacity - state.fill;
        if (take > remaining)
            take = remaining;
        subRanges.push_back(JobSubRange{start, take});
        listIndices.push_back(state.listIndex);
        ++state.blocks[static_cast<size_t>(state.blockIndex)].subRangeCount;
        state.fill += take;
        start += take;
        remaining -= take;
    }
    ++state.listIndex;
    result.count = static_cast<int>(subRanges.size()) - result.start;
}
