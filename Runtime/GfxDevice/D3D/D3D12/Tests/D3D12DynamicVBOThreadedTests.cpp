// The Direct3D 12 dynamic vertex buffer shared by three kinds of thread, as
// when rendering is threaded: the main thread creates chunk states, the
// render thread carves, draws and ends frames, and geometry jobs fill the
// chunks' memory meanwhile. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D12/DynamicVBOD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"

namespace
{
constexpr int kThreadedChunks = 120;
constexpr uint32_t kVerticesPerChunk = 64;
constexpr uint32_t kStride = 16;
constexpr int kJobsPerChunk = 2;
constexpr uint32_t kWordsPerChunk = kVerticesPerChunk * kStride / 4;

uint32_t ExpectedChunkWord(int chunk, uint32_t word) { return uint32_t(chunk) * 100003u + word; }

// States handed from the main thread to the render thread, as the command
// stream carries them.
class ChunkStateQueue
{
public:
    void Push(DynamicVBOChunkState* state)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_States.push_back(state);
        m_Ready.notify_one();
    }
    DynamicVBOChunkState* Pop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ready.wait(lock, [this] { return !m_States.empty(); });
        DynamicVBOChunkState* state = m_States.front();
        m_States.pop_front();
        m_Taken.notify_one();
        return state;
    }
    // Until the render thread took everything pushed so far.
    void WaitEmpty()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Taken.wait(lock, [this] { return m_States.empty(); });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::condition_variable m_Taken;
    std::deque<DynamicVBOChunkState*> m_States;
};
} // namespace

class D3D12DynamicVBOThreaded : public D3D12DeviceOnLavapipeTest
{
};

TEST_F(D3D12DynamicVBOThreaded, JobsFillChunksWhileTheRenderThreadDrawsAndTheMainThreadTakesStates)
{
    DynamicVBOD3D12& vbo = static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO());
    ChunkStateQueue queue;
    int mismatches = 0;
    int drawn = 0;
    std::thread render([&] {
        ChannelAssigns channels;
        DynamicVBOChunkHandle previous;
        bool hasPrevious = false;
        for (int c = 0; c < kThreadedChunks; ++c)
        {
            DynamicVBOChunkHandle chunk;
            chunk.state = queue.Pop();
            if (!vbo.GetChunk(kStride, kVerticesPerChunk, 0, kPrimitiveTriangles, chunk))
            {
                ++mismatches;
                continue;
            }
            // The jobs write their halves while this thread draws the last chunk.
            auto* words = static_cast<uint32_t*>(chunk.vertices);
            std::vector<std::thread> jobs;
            for (int j = 0; j < kJobsPerChunk; ++j)
                jobs.emplace_back([words, c, j] {
                    const uint32_t begin = kWordsPerChunk / kJobsPerChunk * uint32_t(j);
                    const uint32_t end = begin + kWordsPerChunk / kJobsPerChunk;
                    for (uint32_t w = begin; w < end; ++w)
                        words[w] = ExpectedChunkWord(c, w);
                });
            if (hasPrevious)
            {
                vbo.DrawChunk(previous, channels, nullptr, 0, 0, 0, 0, 0);
                ++drawn;
            }
            for (std::thread& job : jobs)
                job.join();
            vbo.ReleaseChunk(chunk, kVerticesPerChunk, 0);
            for (uint32_t w = 0; w < kWordsPerChunk; ++w)
                mismatches += words[w] != ExpectedChunkWord(c, w) ? 1 : 0;
            previous = chunk;
            hasPrevious = true;
            if (c % 8 == 7)
            {
                vbo.DrawChunk(previous, channels, nullptr, 0, 0, 0, 0, 0);
                ++drawn;
                hasPrevious = false;
                vbo.EndFrame();
                m_Device->PresentFrame();
            }
        }
        vbo.EndFrame();
        m_Device->PresentFrame();
    });
    // The client's side: one state per chunk, handed over one at a time so
    // that the spare states it takes meanwhile (and never fills) meet the
    // render thread's chunks and frame ends in the pool.
    std::vector<DynamicVBOChunkState*> spare;
    for (int c = 0; c < kThreadedChunks; ++c)
    {
        queue.WaitEmpty();
        queue.Push(vbo.CreateChunkState());
        spare.push_back(vbo.CreateChunkState());
    }
    render.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(drawn, kThreadedChunks);
    for (DynamicVBOChunkState* state : spare)
        ASSERT_NE(state, nullptr);
    EXPECT_EQ(DynamicVBOD3D12::GetLiveStateCount(), int(spare.size())) << "never filled, so never returned";
}
