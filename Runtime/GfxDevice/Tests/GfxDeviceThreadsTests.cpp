/*
 * Drives a recording graphics device from several threads and checks the results: identifiers,
 * reference counts, log lines and bytes in its buffers. The first tests use plain std::thread;
 * those on the GfxDeviceGeometryJobs fixture use a job queue created and destroyed around each
 * test. There, scheduling an instruction fills its output record with mapped memory, a job writes
 * through that record, and putting the fence ends the write, which shows in the log. Held jobs are
 * steered by a semaphore and atomics shared between tests, so a test resets the flags it reads
 * before it schedules anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Lines = std::vector<std::string>;

// A fresh process: the identifier counters start where a process starts them.
TEST(GfxDeviceThreads, TextureIDsFromEightThreadsAreUniqueFromElevenAndComputeIDsFromOne)
{
    // The body runs in two roles. The parent starts a child process on this same test, checks its
    // exit status and returns; the child skips this block and does the real work.
    if (!IsInNewTestProcess())
    {
        // The string must stay equal to the suite and test name, or the child would not run this
        // body.
        const ChildProcessResult r =
            RunTestInNewProcess("GfxDeviceThreads.TextureIDsFromEightThreadsAreUniqueFromElevenAndComputeIDsFromOne");
        EXPECT_EQ(r.exitStatus, kNewTestProcessPassed) << r.output;
        return;
    }
    RecordingGfxDevice device;
    constexpr int kThreads = 8, kEach = 2000;
    // Sized up front so that each thread writes only its own slots and no lock is needed: thread 2
    // at i = 5 fills element 4005.
    std::vector<TextureID> ids(kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                device.AllocTextureID(&ids[t * kEach + i]);
        });
    for (auto& th : threads)
        th.join();
    // Which thread got which ID is left open. Once sorted, the 16000 values must be exactly 11 to
    // 16010, so one comparison finds both a duplicate and a gap.
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], TextureID(11 + i)) << "unique and without gaps from 11";
    // Compute buffer IDs have their own counter: it still starts at 1 after 16000 texture IDs were
    // handed out.
    ComputeBufferID first, second;
    device.AllocComputeBufferID(&first);
    device.AllocComputeBufferID(&second);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // Reached only in the child. A failed ASSERT_EQ above returns from the body first, so such a
    // child does not get here.
    FinishNewTestProcess();
}

// Reports its destruction through a counter that lives outside the object, so the count can be
// read after the object is gone. The counter must outlive the object.
struct CountedData : ThreadSharedObject
{
    explicit CountedData(std::atomic<int>* d) : destroyed(d) {}
    ~CountedData() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

TEST(GfxDeviceThreads, DeferredReleasesFromSeveralThreadsDestroyEachObjectOnce)
{
    RecordingGfxDevice device;
    constexpr int kObjects = 300, kThreads = 6;
    // One zero-initialised counter per object. The objects keep pointers to these elements, so the
    // vector must not be resized.
    std::vector<std::atomic<int>> destroyed(kObjects);
    std::vector<CountedData*> objects;
    for (int i = 0; i < kObjects; ++i)
    {
        // Each kind of release frees under its own label; all count the same.
        objects.push_back(VELKA_NEW(CountedData, kMemVertexData)(&destroyed[i]));
        // Five added references and the one held from creation make six, one for each thread to
        // give back.
        for (int r = 1; r < kThreads; ++r)
            objects.back()->AddRef();
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kObjects; ++i)
            {
                // Mixes the release kinds on every object: object 0 gets case 0 from threads 0 and
                // 3, case 1 from 1 and 4, and case 2 from 2 and 5.
                switch ((i + t) % 3)
                {
                case 0: device.ReleaseVertexData(objects[i]); break;
                case 1: device.ReleaseTextureData(objects[i]); break;
                case 2: device.ReleaseJobData(objects[i]); break;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    // Read with the device still alive and no flush in between, so the last release must have
    // destroyed the object by the time the threads are joined. Zero would mean a leak, two a
    // double destruction.
    for (int i = 0; i < kObjects; ++i)
        EXPECT_EQ(destroyed[i].load(), 1) << i;
    // A null release has to be accepted; there is nothing to count, the call just has to return.
    device.ReleaseVertexData(nullptr);
}

TEST(GfxDeviceThreads, RealDeviceThreadIsEveryThreadWithoutARealDeviceAndOnlyItsOwnWithOne)
{
    // Asks the question from a new thread. The join comes before the read, so a plain bool is
    // enough.
    auto onOtherThread = [] {
        bool answer = false;
        std::thread([&] { answer = IsRealGfxDeviceThread(); }).join();
        return answer;
    };
    // The checks below only mean something when no earlier test left a real device behind, hence
    // an ASSERT.
    ASSERT_EQ(GetRealGfxDevice(), nullptr);
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_TRUE(onOtherThread());

    RecordingGfxDevice device;
    SetGfxDevice(&device);
    EXPECT_EQ(GetRealGfxDevice(), &device) << "the global device without a real one";
    auto* real = VELKA_NEW(RecordingGfxDevice, kMemGfxDevice)();
    // Installed from a short-lived thread so that the test thread is not the one that set it, and
    // must now get false.
    std::thread([&] { SetRealGfxDevice(real); }).join();
    EXPECT_EQ(GetRealGfxDevice(), real);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    bool onRenderThread = false;
    // The thread claims the role for itself, so both the claim and the question have to run on it.
    std::thread renderThread([&] {
        SetRealGfxDeviceThread();
        onRenderThread = IsRealGfxDeviceThread();
    });
    renderThread.join();
    EXPECT_TRUE(onRenderThread);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_FALSE(onOtherThread());

    // The test does not delete the real device itself and must not use the pointer after this
    // call. Lookup falls back to the global device, and the thread check is true again as at the
    // start.
    DestroyRealGfxDevice();
    EXPECT_EQ(GetRealGfxDevice(), &device);
    EXPECT_TRUE(IsRealGfxDeviceThread());
    // The global pointer refers to a local object, so it is cleared before that object goes out of
    // scope.
    SetGfxDevice(nullptr);
    EXPECT_FALSE(IsGfxDeviceCreated());
}

// A job queue of three workers per test, with this thread as the main thread.
class GfxDeviceGeometryJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main thread ID is process-wide state, saved here and put back in TearDown so that
        // other tests keep their own value.
        m_SavedMain = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        CreateJobQueue(3);
    }
    void TearDown() override
    {
        // Reverse of SetUp: the queue goes away while this thread still counts as the main thread.
        DestroyJobQueue();
        Thread::mainThreadId = m_SavedMain;
    }
    Thread::ThreadID m_SavedMain = 0;
};

// Fills what it was given with bytes counting up from the first byte's value.
void FillJob(void* userData)
{
    // The first byte is both seed and output: i = 0 writes it back unchanged, so a seed of 50
    // gives 50, 51, 52 and so on, wrapping after 255. One byte is written per vertexCount,
    // whatever the stride. The null checks let the job run without memory.
    auto* data = static_cast<GeometryJobData*>(userData);
    auto* v = static_cast<uint8_t*>(data->vertexData);
    for (uint32_t i = 0; v != nullptr && i < data->vertexCount; ++i)
        v[i] = uint8_t(v[0] + i);
    // Buffer jobs report index bytes, so 12 means six 16-bit indices. Dynamic VBO jobs report
    // indices, so there only the first half is filled: 3 of 6.
    for (uint32_t i = 0; data->indexData != nullptr && i < data->indexCount / 2; ++i)
        data->indexData[i] = uint16_t(1000 + i);
}

// The dependency runs until the test lets it finish, so the dependent job can
// only start early if its dependency was ignored.
Semaphore g_ReleaseDependency;
std::atomic<bool> g_DependencyDone{false};
std::atomic<bool> g_DependentRan{false};
std::atomic<bool> g_SawDependency{false};
std::atomic<bool> g_DependencyStarted{false};
// Announces itself before blocking, so a test can tell that a thread has taken it. Each run uses
// up one signal, so every scheduled instance needs its own Signal call or the queue never gets
// that thread back.
void HeldDependency(void*)
{
    g_DependencyStarted = true;
    g_ReleaseDependency.WaitForSignal();
    g_DependencyDone = true;
}
void DependentFillJob(void* userData)
{
    g_DependentRan = true;
    // Copied at the moment the job starts. A later look at g_DependencyDone would find it true
    // even if the order had been wrong.
    g_SawDependency = g_DependencyDone.load();
    FillJob(userData);
}

// Set when a thread that holds a dependent job waits for the held group.
JobGroupID g_HeldGroup;
std::atomic<bool> g_WaitedForHeldGroup{false};
// Waits for other groups are ignored. g_HeldGroup is a plain variable, so it must be set before
// the hook is installed.
void NoteWaitForHeldGroup(JobGroupID awaited)
{
    if (awaited == g_HeldGroup)
        g_WaitedForHeldGroup = true;
}
// Removes the hook on every way out of the scope, including a failed ASSERT. It resets to none,
// not to an earlier hook, so these scopes must not be nested.
struct PopWindowHookScope
{
    explicit PopWindowHookScope(JobQueue::PopWindowHook hook) { JobQueue::SetPopWindowHookForTests(hook); }
    ~PopWindowHookScope() { JobQueue::SetPopWindowHookForTests(nullptr); }
};

TEST_F(GfxDeviceGeometryJobs, BufferJobsWriteIntoMappedRangesAndEachFenceCompletesOnce)
{
    RecordingGfxDevice device;
    VertexBuffer* vb = device.CreateVertexBuffer();
    IndexBuffer* ib = device.CreateIndexBuffer();
    device.UpdateVertexBuffer(vb, kGfxBufferModeDynamic, 0, 256, nullptr, 0);
    device.UpdateIndexBuffer(ib, kGfxBufferModeDynamic, 0, 64, nullptr, 0);
    // Drops the lines from creating and sizing the buffers, so the expected log holds only the
    // writes.
    device.ClearLog();

    // Reset before anything is scheduled; later, a reset could wipe out what a running job had
    // already set.
    g_DependencyDone = false;
    g_DependentRan = false;
    g_SawDependency = false;
    g_WaitedForHeldGroup = false;
    g_DependencyStarted = false;
    const JobGroupID dependency = GetJobQueue()->ScheduleJob(HeldDependency, nullptr, JobGroupID());
    g_HeldGroup = dependency;
    // A group still queued would be taken and run by its waiter itself: the
    // dependency must already run on a worker for the waiter to look for it.
    EXPECT_TRUE(WaitUntil([] { return g_DependencyStarted.load(); }));
    PopWindowHookScope hook(&NoteWaitForHeldGroup);
    GeometryJobData out = {};
    GeometryJobInstruction in = {};
    in.fence = device.CreateGeometryJobFence();
    in.outputData = &out;
    in.dependsOn = dependency;
    in.vertexBuffer = vb;
    in.vertexOffset = 16;
    in.vertexBytes = 64;
    in.indexBuffer = ib;
    in.indexOffset = 4;
    in.indexBytes = 12;
    // Byte 16 of the buffer is the first byte of the mapped range, and it must hold the seed
    // before the job can run.
    static_cast<RecordingVertexBuffer*>(vb)->m_Data[16] = 50; // the job counts up from here
    device.ScheduleGeometryJobs(DependentFillJob, &in, 1);
    // The record is filled in by the schedule call itself, while the job is still held. For buffer
    // jobs the counts are the byte sizes asked for.
    EXPECT_EQ(out.vertexData, static_cast<RecordingVertexBuffer*>(vb)->m_Data.data() + 16);
    EXPECT_EQ(out.vertexCount, 64u);
    EXPECT_EQ(out.indexCount, 12u);

    // Nothing but the dependent job's runner waits for the held group.
    EXPECT_TRUE(WaitUntil([] { return g_WaitedForHeldGroup.load(); })) << "the dependent job waits for its dependency";
    // Checked between seeing the wait and giving the signal, the only stretch in which a start
    // would prove the dependency was ignored.
    EXPECT_FALSE(g_DependentRan.load()) << "the dependent job does not start while its dependency runs";
    g_ReleaseDependency.Signal();
    // Has to block until the job has finished, since its flag is read on the next line. The
    // repeated put and the wait for all must add no further End lines.
    device.PutGeometryJobFence(in.fence);
    EXPECT_TRUE(g_SawDependency.load()) << "the job ran after the group it depends on";
    device.PutGeometryJobFence(in.fence);
    device.WaitOnGeometryJobs();
    EXPECT_EQ(device.Lines(), (Lines{"BeginVertexBufferWrite vb1 offset=16 size=64", "BeginIndexBufferWrite ib1 offset=4 size=12",
                                     "EndVertexBufferWrite vb1 bytes=64", "EndIndexBufferWrite ib1 bytes=12"}));
    const auto& vertices = static_cast<RecordingVertexBuffer*>(vb)->m_LastWrite;
    ASSERT_EQ(vertices.size(), 64u);
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(vertices[i], uint8_t(50 + i)) << i;
    const auto& indices = static_cast<RecordingIndexBuffer*>(ib)->m_LastWrite;
    ASSERT_EQ(indices.size(), 12u);
    for (size_t i = 0; i < 6; ++i)
    {
        uint16_t index;
        // The recorded write is a byte array, so each index is copied out instead of read through
        // a cast pointer.
        std::memcpy(&index, indices.data() + 2 * i, 2);
        EXPECT_EQ(index, 1000 + i);
    }
}

// ID of the thread that last ran NotingFillJob, reset to 0 before scheduling so an old value
// cannot pass the check.
std::atomic<Thread::ThreadID> g_FilledOn{0};
void NotingFillJob(void* userData)
{
    g_FilledOn = Thread::GetCurrentThreadID();
    FillJob(userData);
}

// A job estimated below the inline limit runs on the scheduling thread
// before the schedule returns, once its dependency is done; held behind a
// running dependency it still waits for it.
TEST_F(GfxDeviceGeometryJobs, SmallEstimatedJobsRunAtOnceOnlyWhenTheirDependencyIsDone)
{
    RecordingGfxDevice device;
    VertexBuffer* vb = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vb, kGfxBufferModeDynamic, 0, 64, nullptr, 0);
    GeometryJobData out = {};
    GeometryJobInstruction in = {};
    in.fence = device.CreateGeometryJobFence();
    in.outputData = &out;
    in.vertexBuffer = vb;
    in.vertexBytes = 16;
    in.work = 1000;
    g_FilledOn = 0;
    static_cast<RecordingVertexBuffer*>(vb)->m_Data[0] = 7;
    device.ScheduleGeometryJobs(NotingFillJob, &in, 1);
    EXPECT_EQ(g_FilledOn.load(), Thread::GetCurrentThreadID()) << "ran here, before the schedule returned";
    // Cleared after the job has already run, yet the End line still appears below: ending the
    // write belongs to the fence, not to the job.
    device.ClearLog();
    device.PutGeometryJobFence(in.fence);
    EXPECT_EQ(device.Lines(), (Lines{"EndVertexBufferWrite vb1 bytes=16"}));
    const auto& written = static_cast<RecordingVertexBuffer*>(vb)->m_LastWrite;
    ASSERT_EQ(written.size(), 16u);
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], uint8_t(7 + i)) << i;

    g_DependencyDone = false;
    g_DependentRan = false;
    g_SawDependency = false;
    // The instruction is reused with its small estimate, so only the new dependency keeps the job
    // from running inline.
    in.fence = device.CreateGeometryJobFence();
    in.dependsOn = GetJobQueue()->ScheduleJob(HeldDependency, nullptr, JobGroupID());
    // The signal comes from this same thread after the call, so a schedule that waited for the
    // dependency here would never return.
    device.ScheduleGeometryJobs(DependentFillJob, &in, 1);
    EXPECT_FALSE(g_DependentRan.load()) << "not run while its dependency runs";
    g_ReleaseDependency.Signal();
    device.PutGeometryJobFence(in.fence);
    EXPECT_TRUE(g_SawDependency.load());
}

TEST_F(GfxDeviceGeometryJobs, WaitingForAllCompletesEveryPendingFenceAndStaleFencesDoNothing)
{
    RecordingGfxDevice device;
    constexpr int kJobs = 5;
    GeometryJobData out[kJobs] = {};
    GeometryJobInstruction in[kJobs] = {};
    for (int i = 0; i < kJobs; ++i)
    {
        VertexBuffer* vb = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vb, kGfxBufferModeDynamic, 0, 32, nullptr, 0);
        in[i].fence = device.CreateGeometryJobFence();
        in[i].outputData = &out[i];
        in[i].vertexBuffer = vb;
        // Sizes 8, 12, 16, 20 and 24 all differ, so each log line can be matched to its job.
        in[i].vertexBytes = 8 + 4 * i;
    }
    device.ScheduleGeometryJobs(FillJob, in, kJobs);
    device.ClearLog();
    // Completing the middle fence first puts vb3 at the head of the log; the wait then handles the
    // others in order, without vb3.
    device.PutGeometryJobFence(in[2].fence);
    device.WaitOnGeometryJobs();
    // All five are already complete, and 0 stands for no fence, so none of these calls may add a
    // line.
    for (int i = 0; i < kJobs; ++i)
        device.PutGeometryJobFence(in[i].fence);
    device.PutGeometryJobFence(0);
    EXPECT_EQ(device.Lines(),
              (Lines{"EndVertexBufferWrite vb3 bytes=16", "EndVertexBufferWrite vb1 bytes=8", "EndVertexBufferWrite vb2 bytes=12",
                     "EndVertexBufferWrite vb4 bytes=20", "EndVertexBufferWrite vb5 bytes=24"}));
    // A fence made after the wait reuses a record and is pending again.
    const GeometryJobFence reused = device.CreateGeometryJobFence();
    // The mask picks out the record index, which is only part of the fence value. The last fence
    // completed above was in[4], so its index is the one expected back.
    EXPECT_NE(reused, in[0].fence);
    EXPECT_EQ(reused & kGeometryJobFenceIndexMask, in[4].fence & kGeometryJobFenceIndexMask) << "freed last, reused first";
}

TEST_F(GfxDeviceGeometryJobs, DynamicVBOJobsAreSortedBySizeAndPlacedAlignedInOneChunk)
{
    RecordingGfxDevice device;
    // Output records carry the vertex counts the sort reads.
    GeometryJobData out[3] = {{nullptr, nullptr, 2, 0}, {nullptr, nullptr, 5, 0}, {nullptr, nullptr, 3, 0}};
    GeometryJobInstruction in[3] = {};
    const GeometryJobFence fence = device.CreateGeometryJobFence();
    // The jobs need 24, 60 and 48 bytes, so the order is 1, 2, 0. Each start is rounded up to a
    // multiple of its own stride: 60 becomes 64 for stride 16, and 64 + 48 = 112 becomes 120 for
    // stride 12.
    const uint32_t strides[3] = {12, 12, 16}, vertexCounts[3] = {2, 5, 3}, indexCounts[3] = {3, 6, 0};
    for (int i = 0; i < 3; ++i)
    {
        // All three share one fence, so a single put finishes every job and releases the chunk
        // once.
        in[i].fence = fence;
        in[i].outputData = &out[i];
        in[i].stride = strides[i];
        in[i].vertexCount = vertexCounts[i];
        in[i].indexCount = indexCounts[i];
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(FillJob, in, 3, kPrimitiveTriangles, &chunk);
    // Placed 5 x 12 at 0, 3 x 16 at 64, 2 x 12 at 120: 144 bytes, 12 vertices of the first stride.
    EXPECT_EQ(device.Lines(), (Lines{"CreateDynamicVBO", "CreateChunkState #0", "GetChunk stride=12 vertices=12 indices=9 mode=0"}));
    EXPECT_NE(chunk.state, nullptr);
    RecordingDynamicVBO* vbo = device.GetRecordingDynamicVBO();
    const uint8_t* base = vbo->GetVertexMemory().data();
    const uint16_t* indices = vbo->GetIndexMemory().data();
    EXPECT_EQ(out[1].vertexData, base + 0);
    EXPECT_EQ(out[2].vertexData, base + 64);
    EXPECT_EQ(out[0].vertexData, base + 120);
    // Indices follow the same order without padding: six for job 1, none for job 2, then three for
    // job 0 from position 6, nine in all.
    EXPECT_EQ(out[1].indexData, indices + 0);
    EXPECT_EQ(out[2].indexData, nullptr) << "no indices asked";
    EXPECT_EQ(out[0].indexData, indices + 6);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].vertexCount, vertexCounts[i]);
        EXPECT_EQ(out[i].indexCount, indexCounts[i]);
    }

    device.ClearLog();
    device.PutGeometryJobFence(fence);
    device.PutGeometryJobFence(fence);
    device.WaitOnGeometryJobs();
    EXPECT_EQ(device.Lines(), (Lines{"ReleaseChunk vertices=12 indices=9"}));
    // The jobs ran: each wrote its own vertex-count bytes (counting from 0).
    EXPECT_EQ(vbo->GetVertexMemory()[1], 1);
    EXPECT_EQ(vbo->GetVertexMemory()[64 + 2], 2);
    EXPECT_EQ(vbo->GetVertexMemory()[120 + 1], 1);
    // Every job numbers its indices from 1000 again, so both ranges begin with the same value.
    EXPECT_EQ(vbo->GetIndexMemory()[0], 1000);
    EXPECT_EQ(vbo->GetIndexMemory()[6], 1000);
}

TEST_F(GfxDeviceGeometryJobs, FailedChunkGivesJobsNullMemoryAndReleasesNothing)
{
    RecordingGfxDevice device;
    // The dynamic VBO is requested first so that there is one to set the flag on, before the
    // schedule call asks it for a chunk.
    device.GetDynamicVBO();
    device.GetRecordingDynamicVBO()->m_FailChunks = true;
    // Junk pointers show that the schedule call overwrites them with null; left in place, FillJob
    // would write through them.
    GeometryJobData out = {reinterpret_cast<void*>(1), reinterpret_cast<uint16_t*>(2), 4, 0};
    GeometryJobInstruction in = {};
    in.fence = device.CreateGeometryJobFence();
    in.outputData = &out;
    in.stride = 8;
    in.vertexCount = 4;
    in.indexCount = 6;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(FillJob, &in, 1, kPrimitiveTriangles, &chunk);
    EXPECT_EQ(out.vertexData, nullptr);
    EXPECT_EQ(out.indexData, nullptr);
    device.ClearLog();
    // Completing the fence must work without memory, and with no chunk obtained there must be no
    // ReleaseChunk line.
    device.PutGeometryJobFence(in.fence);
    EXPECT_TRUE(device.Lines().empty());
}
}
