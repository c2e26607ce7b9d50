/*
 * Samples one shared clip from eight job workers at once and checks that each lane gets the floats
 * a single thread gets. The clip is passed as const, while a lane's memory, output and result
 * vector belong to one job index, so the jobs share nothing they write. The expected values are
 * computed first, one run forwards and one backwards, and a lane is compared with the run of its
 * own direction. Lanes must be filled before the jobs are scheduled and read after the fence is
 * synced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
constexpr int kWorkers = 8;
// At 100 samples a second the times run from 0.00 to 2.99, past the last finite streamed frame at
// 2.9.
constexpr int kSamples = 300;

// A worker's own memory and output over the shared clip, with what it saw.
struct Lane
{
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
    std::vector<float> seen;
};

struct Work
{
    const Clip* clip;
    Lane lanes[kWorkers];
};

// Lanes go forwards or backwards through the same times, so every one also
// restarts its stream.
float TimeOf(int lane, int step)
{
    // Lane 3 starts at 299 / 100 = 2.99 and ends at 0.0; lane 2 takes the same times the other way
    // round.
    const int n = lane % 2 == 0 ? step : kSamples - 1 - step;
    return float(n) / 100.0f;
}

void SampleLane(void* data, unsigned index)
{
    Work& work = *static_cast<Work*>(data);
    Lane& lane = work.lanes[index];
    const UInt32 count = work.clip->GetCurveCount();
    lane.seen.assign(size_t(kSamples) * count, 0.0f);
    for (int step = 0; step < kSamples; ++step)
    {
        SampleClip(*work.clip, TimeOf(int(index), step), *lane.memory, *lane.output);
        for (UInt32 c = 0; c < count; ++c)
            lane.seen[size_t(step) * count + c] = lane.output->m_Values[c];
    }
}
} // namespace

TEST(ClipSamplingThreads, EightWorkersSampleOneClipIntoEightMemories)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    std::vector<FixtureStreamedFrame> frames;
    for (int f = 0; f < 30; ++f)
    {
        FixtureStreamedFrame frame{float(f) / 10.0f, {}};
        // Frame 0 keys all eight curves, so none starts without a value. After that curve c is
        // keyed where f + c divides by 3: curve 1 at frames 2, 5, 8 and so on.
        for (UInt32 c = 0; c < 8; ++c)
            if ((f + int(c)) % 3 == 0 || f == 0)
                frame.keys.push_back({c, 0.5f, -float(c), 1.0f, float(f)});
        frames.push_back(frame);
    }
    frames.push_back({std::numeric_limits<float>::infinity(), {}});
    d.streamedWords = MakeStreamedWords(frames);
    d.streamedCurveCount = 8;
    d.denseFrameCount = 5;
    d.denseCurveCount = 2;
    d.denseSampleRate = 2;
    d.denseSamples = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    d.constants = {42};
    const Clip& clip = *BuildFixtureMuscleClip(d, store)->m_Clip;
    const UInt32 count = clip.GetCurveCount();

    // The single-threaded answer for both directions.
    RuntimeAllocator allocator;
    std::vector<float> expected[2];
    for (int direction = 0; direction < 2; ++direction)
    {
        ClipMemory* memory = CreateClipMemory(clip, count, allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        for (int step = 0; step < kSamples; ++step)
        {
            SampleClip(clip, TimeOf(direction, step), *memory, *output);
            expected[direction].insert(expected[direction].end(), output->m_Values, output->m_Values + count);
        }
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }

    const Thread::ThreadID savedMain = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateJobQueue(kWorkers);
    Work work;
    work.clip = &clip;
    for (Lane& lane : work.lanes)
    {
        lane.memory = CreateClipMemory(clip, count, allocator);
        lane.output = CreateClipOutput(clip, allocator);
    }
    JobFence fence;
    // The jobs get the address of a local, so work must stay alive and its lanes untouched until
    // SyncFence returns.
    ScheduleJobForEachWithFence(fence, &SampleLane, &work, kWorkers, nullptr);
    SyncFence(fence);
    DestroyJobQueue();
    Thread::mainThreadId = savedMain;

    for (int i = 0; i < kWorkers; ++i)
    {
        EXPECT_EQ(work.lanes[i].seen, expected[i % 2]) << "lane " << i;
        DestroyClipOutput(work.lanes[i].output, allocator);
        DestroyClipMemory(work.lanes[i].memory, allocator);
    }
}
