/*
 * Runs mesh edits and uploads on the main thread while job threads and a device thread read and
 * release the shared data blocks. Each round acquires a block, takes its checksum, hands it to a
 * job and then edits the mesh, so copy on write must leave the job's block untouched. Atomic
 * counters and a mismatch flag bring the results back, and they are read after the fences are
 * synced and the device thread is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// Each byte is mixed in by an xor and a multiplication that wraps at 64 bits, so order matters as
// well as values. A block without vertex data adds just its indices.
uint64_t Checksum(const SharedMeshData& data)
{
    uint64_t sum = 1469598103934665603ull;
    const uint8_t* p = data.m_VertexData.GetDataPtr();
    for (size_t i = 0; p != nullptr && i < data.m_VertexData.GetDataSize(); ++i)
        sum = (sum ^ p[i]) * 1099511628211ull;
    for (uint8_t b : data.m_IndexBuffer)
        sum = (sum ^ b) * 1099511628211ull;
    return sum;
}

// The device's release of shared vertex data happens on its own thread, as
// with a threaded device whose render thread consumes the uploads.
class ThreadedReleaseDevice : public LayoutRecordingDevice
{
public:
    ThreadedReleaseDevice() : m_Thread([this] { Run(); }) {}
    ~ThreadedReleaseDevice() override { Stop(); }

    // The reference passes to the queue, and the caller returns at once; Run drops it later on the
    // device thread.
    void ReleaseVertexData(ThreadSharedObject* data) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(static_cast<SharedMeshData*>(data));
        m_Wake.notify_one();
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
            m_Wake.notify_one();
        }
        // The test, TearDown and the destructor all call Stop. After the first join the thread is
        // no longer joinable, so later calls do nothing here.
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::atomic<int> m_Released{0};

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stop || !m_Pending.empty(); });
            std::vector<SharedMeshData*> batch;
            // The list is taken over under the lock and worked through without it, so
            // ReleaseVertexData is not blocked by the checksums.
            batch.swap(m_Pending);
            const bool stop = m_Stop;
            lock.unlock();
            for (SharedMeshData* data : batch)
            {
                // Reads what it was handed before dropping it.
                volatile uint64_t sum = Checksum(*data);
                (void)sum;
                ReleaseSharedMeshData(data);
                m_Released.fetch_add(1);
            }
            lock.lock();
            // Blocks queued while the batch was processed are seen here and handled in another
            // pass, so stopping does not lose a reference.
            if (stop && m_Pending.empty())
                return;
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<SharedMeshData*> m_Pending;
    bool m_Stop = false;
    // Declared last: the constructor starts the thread at once, and Run uses the members above,
    // which must be initialised by then.
    std::thread m_Thread;
};

struct HeldBlock
{
    SharedMeshData* data = nullptr;
    uint64_t expected = 0;
    std::atomic<bool>* mismatch = nullptr;
    std::atomic<int>* released = nullptr;
};

void ReadHeldBlock(void* userData)
{
    HeldBlock& held = *static_cast<HeldBlock*>(userData);
    // Several passes keep the job reading for longer while the main thread edits the mesh.
    for (int pass = 0; pass < 4; ++pass)
        if (Checksum(*held.data) != held.expected)
            held.mismatch->store(true);
    ReleaseSharedMeshData(held.data);
    held.released->fetch_add(1);
}

class MeshThreadsTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        SetGfxDevice(&m_ThreadedDevice);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // The jobs end first, then the device thread drains its queue, and the fixture's own
        // device is back before the base class tears down.
        DestroyJobQueue();
        m_ThreadedDevice.Stop();
        SetGfxDevice(&m_Device);
        MeshTest::TearDown();
    }
    ThreadedReleaseDevice m_ThreadedDevice;
};
} // namespace

TEST_F(MeshThreadsTest, HeldBlocksSurviveEditsUploadsAndDeviceReleases)
{
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 64, 0x0F);
    mesh->SetSubMeshes({{0, 1, 2, 2, 1, 3}}, {kPrimitiveTriangles});
    mesh->MarkDynamic();

    constexpr int kRounds = 200;
    constexpr int kSlots = 4;
    std::atomic<bool> mismatch{false};
    std::atomic<int> jobReleases{0};
    HeldBlock slots[kSlots];
    JobFence fences[kSlots];
    int acquired = 0;
    int uploads = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const int slot = round % kSlots;
        // The earlier job in this slot still reads the HeldBlock, so the slot must not be refilled
        // before its fence is done.
        SyncFence(fences[slot]);
        HeldBlock& held = slots[slot];
        held.data = mesh->AcquireSharedMeshData();
        // Taken before the job is scheduled and before the edits below, so it describes the block
        // as acquired.
        held.expected = Checksum(*held.data);
        held.mismatch = &mismatch;
        held.released = &jobReleases;
        ++acquired;
        ScheduleJobWithFence(fences[slot], &ReadHeldBlock, &held);

        // Edits while the job holds the block, then an upload whose reference
        // the device drops on its own thread.
        const uint32_t count = 32 + uint32_t(round % 5) * 16;
        // The count runs through 32, 48, 64, 80 and 96, and tangents come and go every other
        // round, so both size and layout keep changing.
        FillVertices(*mesh, count, round % 2 == 0 ? 0x0Fu : 0x8Fu);
        const uint16_t last = uint16_t(count - 1);
        mesh->SetSubMeshes({{0, 1, last, last, 1, 2}}, {round % 3 == 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles});
        mesh->CreateMesh();
        ++uploads;
        if (round % 7 == 0)
            mesh->UploadMeshData(false);
    }
    for (JobFence& fence : fences)
        SyncFence(fence);
    // Joining drains the queue, so the release counter and the reference count below are final.
    m_ThreadedDevice.Stop();

    EXPECT_FALSE(mismatch.load());
    EXPECT_EQ(jobReleases.load(), acquired);
    // A lower bound, because the extra UploadMeshData calls may release references too.
    EXPECT_GE(m_ThreadedDevice.m_Released.load(), uploads);
    // Every other reference is gone: the mesh holds its block alone.
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
    mesh->MainThreadCleanup();
}
