// The Direct3D 11 device's dynamic vertex buffer shared by three kinds of
// thread, as when rendering is threaded: a client thread creates chunk
// states, the render thread (the one that made the device) carves chunks,
// draws and ends frames, and geometry jobs fill the chunks' memory while
// the render thread draws. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

namespace
{
constexpr int kThreadedChunks = 96;
constexpr uint32_t kVerticesPerChunk = 48;
constexpr uint32_t kStride = 16;
constexpr int kJobsPerChunk = 2;
constexpr uint32_t kWordsPerChunk = kVerticesPerChunk * kStride / 4;

// Positions off screen (x = 4 + a small value), so the drawn chunks leave
// the target's pixels alone; w = 1.
float ChunkFloat(int chunk, uint32_t word)
{
    switch (word % 4)
    {
    case 0: return 4.0f + float(chunk) / 1024.0f + float(word) / 65536.0f;
    case 3: return 1.0f;
    default: return 0.5f;
    }
}

constexpr char kChunkPositionVertex[] = "vs_4_0\n"
                                        "input POSITION 0 NONE float v0 xyzw\n"
                                        "output SV_Position 0 POSITION float o0 xyzw\n"
                                        "dcl_input v0.xyzw\n"
                                        "dcl_output_siv o0.xyzw, position\n"
                                        "mov o0.xyzw, v0.xyzw\n"
                                        "ret\n";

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

using D3D11DynamicVBOThreaded = D3D11DeviceOnLavapipeTest;

TEST_F(D3D11DynamicVBOThreaded, JobsFillChunksWhileTheRenderThreadDraws)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    ChunkStateQueue queue;
    int mismatches = 0;
    int drawn = 0;
    // The client's side, on a thread of its own: one state per chunk, handed
    // over one at a time, and a spare one each that is never filled.
    std::vector<DynamicVBOChunkState*> spare;
    std::thread client([&] {
        for (int c = 0; c < kThreadedChunks; ++c)
        {
            queue.WaitEmpty();
            queue.Push(vbo.CreateChunkState());
            spare.push_back(vbo.CreateChunkState());
        }
    });
    // The render thread's side, on the thread that made the device.
    {
        RenderSurfaceHandle target;
        BindD3D11TestTarget(*m_Device, 8, target);
        SetD3D11CullOff(*m_Device);
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->Clear(kGfxClearColor, clear, 1.0f, 0);
        D3D11FlatColourPrograms flat(*m_Device);
        D3D11ProgramPtr positions = MakeD3D11Program(kShaderVertex, kChunkPositionVertex);
        VertexChannelsLayout layout = {};
        layout.channels[0] = {0, 0, kChannelFormatFloat, 4};
        VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
        ChannelAssigns channels;
        for (int c = 0; c < kThreadedChunks; ++c)
        {
            DynamicVBOChunkHandle chunk;
            chunk.state = queue.Pop();
            if (!vbo.GetChunk(kStride, kVerticesPerChunk, 0, kPrimitiveTriangles, chunk))
            {
                ++mismatches;
                continue;
            }
            float* floats = static_cast<float*>(chunk.vertices);
            std::vector<std::thread> jobs;
            for (int j = 0; j < kJobsPerChunk; ++j)
                jobs.emplace_back([floats, c, j] {
                    const uint32_t begin = kWordsPerChunk / kJobsPerChunk * uint32_t(j);
                    for (uint32_t w = begin; w < begin + kWordsPerChunk / kJobsPerChunk; ++w)
                        floats[w] = ChunkFloat(c, w);
                });
            // The render thread draws meanwhile: the full-screen triangle.
            flat.Draw(*m_Device, {float(c % 4) / 4.0f, 0.5f, 0.25f, 1.0f});
            for (std::thread& job : jobs)
                job.join();
            for (uint32_t w = 0; w < kWordsPerChunk; ++w)
                mismatches += floats[w] != ChunkFloat(c, w) ? 1 : 0;
            vbo.ReleaseChunk(chunk, kVerticesPerChunk, 0);
            // The chunk's triangles lie off screen.
            GpuProgram* programs[kShaderTypeCount] = {nullptr, positions.get(), flat.pixel.get()};
            std::vector<uint8_t> colour;
            PutD3D11Floats(colour, {1.0f, 1.0f, 1.0f, 1.0f});
            const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &flat.noParams, &flat.colourParams};
            const uint8_t* buffers[kShaderTypeCount] = {nullptr, colour.data(), colour.data()};
            m_Device->SetShadersThreadable(programs, params, buffers);
            vbo.DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
            ++drawn;
            if (c % 8 == 7)
                vbo.EndFrame();
        }
        vbo.EndFrame();
        // The last full-screen colour, untouched by the off-screen chunks.
        ExpectD3D11Pixels(target, {{4, 4, D3D11Rgba(191, 128, 64, 255)}}, "d3d11-threaded-vbo");
        m_Device->DestroyRenderSurface(target);
    }
    client.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(drawn, kThreadedChunks);
    for (DynamicVBOChunkState* state : spare)
        ASSERT_NE(state, nullptr);
}
