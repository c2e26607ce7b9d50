#pragma once
// Sizing of parallel loops over the global job queue, and the packing of
// item lists into fixed-capacity job blocks. Any thread may call; the results
// depend only on the arguments and the queue's worker count.
#include "Runtime/Core/Containers/dynamic_array.h"

template<class T>
using JobArray = dynamic_array<T>;

// One job's share of a loop: items [start, start + count); jobCount is the
// number of ranges of the split, the same in each.
struct JobRange
{
    int start;
    int count;
    int jobCount;
};

// 1 without workers; otherwise min(16, 2 × workers + 2, ceil(items / minimum)).
int CalculateJobCount(int itemCount, int minimumItemsPerJob);
// Splits itemCount items over at most jobCount ranges (ranges needs room for
// jobCount entries) and returns the number used; 0 for no items or no jobs.
int FillJobRanges(JobRange* ranges, int itemCount, int jobCount);
int ConfigureJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerJob);

struct JobSubRange
{
    int start;
    int count;
};

struct JobBlock
{
    int firstSubRange;
    int subRangeCount;
};

// Where SplitListIntoJobBlocks continues: the open block, how full it is and
// the index of the next list.
struct JobBlockState
{
    explicit JobBlockState(int capacity)
        : blockIndex(0), fill(0), listIndex(0), blocks(1, JobBlock{0, 0}, kMemDynamicArray), blockCapacity(capacity)
    {
    }

    int blockIndex;
    int fill;
    int listIndex;
    JobArray<JobBlock> blocks;
    int blockCapacity;
};

// Appends one list of itemCount items to the blocks, as sub-ranges of the
// list (with the list's index beside each); the result names the sub-ranges
// added.
void SplitListIntoJobBlocks(JobSubRange& result, JobBlockState& state, int itemCount, JobArray<JobSubRange>& subRanges,
                            JobArray<int>& listIndices);
