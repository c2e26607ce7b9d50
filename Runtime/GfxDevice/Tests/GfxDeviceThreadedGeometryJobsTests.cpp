#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "TestSupport/LogCapture.h"

namespace GfxDeviceThreadedGeometryJobsTests
{
using Lines = std::vector<std::string>;

GfxDevice* MakeRecordingDevice(int renderer, bool)
{
    auto* device = VELKA_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetRenderer(static_cast<GfxDeviceRenderer>(renderer));
    return device;
}

// Vertex bytes count up from 0xA0, indices from 500; null memory is skipped.
void PatternJob(void* userData)
{
    auto* data = static_cast<GeometryJobData*>(userData);
    auto* vertices = static_cast<uint8_t*>(data->vertexData);
    for (uint32_t i = 0; vertices != nullptr && i < data->vertexCount; ++i)
        vertices[i] = uint8_t(0xA0 + i);
    for (uint32_t i = 0; data->indexData != nullptr && i < data->indexCount / 2; ++i)
        data->indexData[i] = uint16_t(500 + i);
}

// For dynamic-VBO jobs the counts are vertices (of 4 bytes here) and indices.
void ChunkPatternJob(void* userData)
{
    auto* data = static_cast<GeometryJobData*>(userData);
    auto* vertices = static_cast<uint8_t*>(data->vertexData);
    for (uint32_t i = 0; vertices != nullptr && i < data->vertexCount * 4; ++i)
        vertices[i] = uint8_t(data->vertexCount * 16 + i);
    for (uint32_t i = 0; data->indexData != nullptr && i < data->indexCount; ++i)
        data->indexData[i] = uint16_t(data->vertexCount * 100 + i);
}

std::atomic<int> g_JobsRun{0};
void CountingJob(void*) { g_JobsRun.fetch_add(1); }

const char* ModeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; }

// A client over a recording device with this thread as the main thread and
// a job queue of three workers; the parameter says whether it is threaded.
class GfxDeviceThreadedGeometryJobs : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_SavedMain = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        CreateJobQueue(3);
        SetRealGfxDeviceMakerForTests(&MakeRecordingDevice);
        m_Client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererD3D11, GetParam() ? uint32_t(kGfxCreateThreaded) : 0u));
        SetRealGfxDeviceMakerForTests(nullptr);
        ASSERT_NE(m_Client, nullptr);
        ASSERT_EQ(m_Client->IsThreaded(), GetParam());
        Drain();
    }
    void TearDown() override
    {
        VELKA_DELETE(m_Client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        DestroyJobQueue();
        Thread::mainThreadId = m_SavedMain;
    }

    GfxDeviceClient& Client() { return *m_Client; }
    RecordingGfxDevice& Real() { return *static_cast<RecordingGfxDevice*>(m_Client->GetWorker().GetRealDevice()); }
    // Everything written so far has been performed; the log up to here.
    Lines Drain()
    {
        m_Client->FinishRendering();
        Lines lines = Real().Lines();
        Real().ClearLog();
        return lines;
    }
    VertexBuffer* NewVertexBuffer(int size)
    {
        VertexBuffer* vb = Client().CreateVertexBuffer();
        Client().UpdateVertexBuffer(vb, kGfxBufferModeDynamic, 0, size, nullptr, 0);
        return vb;
    }
    IndexBuffer* NewIndexBuffer(int size)
    {
        IndexBuffer* ib = Client().CreateIndexBuffer();
        Client().UpdateIndexBuffer(ib, kGfxBufferModeDynamic, 0, size, nullptr, 0);
        return ib;
    }
    // One job into a vertex buffer's range, with a fresh fence.
    GeometryJobInstruction VertexJob(GeometryJobData& out, VertexBuffer* vb, uint32_t offset, uint32_t bytes)
    {
        GeometryJobInstruction in = {};
        in.fence = Client().CreateGeometryJobFence();
        in.outputData = &out;
        in.vertexBuffer = vb;
        in.vertexOffset = offset;
        in.vertexBytes = bytes;
        return in;
    }
    static RecordingVertexBuffer& RealOfBuffer(VertexBuffer* vb)
    {
        return *static_cast<RecordingVertexBuffer*>(RealOf(static_cast<ClientDeviceVertexBuffer*>(vb)));
    }
    static RecordingIndexBuffer& RealOfBuffer(IndexBuffer* ib)
    {
        return *static_cast<RecordingIndexBuffer*>(RealOf(static_cast<ClientDeviceIndexBuffer*>(ib)));
    }

    Thread::ThreadID m_SavedMain = 0;
    GfxDeviceClient* m_Client = nullptr;
};

TEST_P(GfxDeviceThreadedGeometryJobs, BufferJobsFillTheRealBuffersAndTheirFenceCompletesBeforeTheDraw)
{
    VertexBuffer* vb = NewVertexBuffer(64);
    IndexBuffer* ib = NewIndexBuffer(32);
    Drain();

    GeometryJobData out = {};
    GeometryJobInstruction in = VertexJob(out, vb, 8, 16);
    in.indexBuffer = ib;
    in.indexOffset = 4;
    in.indexBytes = 8;
    Client().ScheduleGeometryJobs(PatternJob, &in, 1);
    Client().PutGeometryJobFence(in.fence);
    const VertexStreamSource stream = {vb, 16};
    DrawBuffersRange range = {};
    range.indexCount = 4;
    range.vertexCount = 1;
    Client().DrawBuffers(ib, &stream, 1, &range, 1, nullptr, ChannelAssigns());

    // Buffer names are the real device's own: the records were translated.
    EXPECT_EQ(Drain(), (Lines{"BeginVertexBufferWrite vb1 offset=8 size=16", "BeginIndexBufferWrite ib1 offset=4 size=8",
                              "EndVertexBufferWrite vb1 bytes=16", "EndIndexBufferWrite ib1 bytes=8",
                              "DrawBuffers index=ib1 vb1/16 [0 0 4 0 0 1]", "FinishRendering"}));
    RecordingVertexBuffer& realVertices = RealOfBuffer(vb);
    RecordingIndexBuffer& realIndices = RealOfBuffer(ib);
    EXPECT_EQ(out.vertexData, realVertices.m_Data.data() + 8);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(out.indexData), realIndices.m_Data.data() + 4);
    EXPECT_EQ(out.vertexCount, 16u);
    EXPECT_EQ(out.indexCount, 8u);
    ASSERT_EQ(realVertices.m_LastWrite.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(realVertices.m_LastWrite[i], uint8_t(0xA0 + i)) << i;
    EXPECT_EQ(realVertices.m_Data[7], 0) << "nothing before the range";
    EXPECT_EQ(realVertices.m_Data[24], 0) << "nothing after the range";
    for (size_t i = 0; i < 4; ++i)
    {
        uint16_t index;
        std::memcpy(&index, realIndices.m_Data.data() + 4 + 2 * i, 2);
        EXPECT_EQ(index, 500 + i) << i;
    }
    Client().DeleteVertexBuffer(vb);
    Client().DeleteIndexBuffer(ib);
}

// A put fence's index is reused by the next fence; putting the old fence
// again must not complete the new one's record while its job may still write.
TEST_P(GfxDeviceThreadedGeometryJobs, AFenceNoLongerPendingWritesNoCommand)
{
    VertexBuffer* vb = NewVertexBuffer(32);
    GeometryJobData out = {};
    GeometryJobInstruction in = VertexJob(out, vb, 0, 8);
    Client().ScheduleGeometryJobs(PatternJob, &in, 1);
    Client().PutGeometryJobFence(in.fence);
    const GeometryJobFence stale = in.fence;
    Drain();

    in.fence = Client().CreateGeometryJobFence();
    ASSERT_EQ(in.fence & kGeometryJobFenceIndexMask, stale & kGeometryJobFenceIndexMask) << "the record is reused";
    in.vertexOffset = 16;
    Client().ScheduleGeometryJobs(PatternJob, &in, 1);
    Client().PutGeometryJobFence(stale);
    Client().PutGeometryJobFence(0);
    EXPECT_EQ(Drain(), (Lines{"BeginVertexBufferWrite vb1 offset=16 size=8", "FinishRendering"})) << "the pending write is left alone";
    Client().PutGeometryJobFence(in.fence);
    Client().PutGeometryJobFence(in.fence);
    EXPECT_EQ(Drain(), (Lines{"EndVertexBufferWrite vb1 bytes=8", "FinishRendering"})) << "completed once, by its own fence";
    Client().DeleteVertexBuffer(vb);
}

// More jobs than one command carries, some mapping buffers: the wait ends
// every write and runs every job, and leaves no fence pending.
TEST_P(GfxDeviceThreadedGeometryJobs, WaitingCompletesEveryJobAndFence)
{
    constexpr int kMapped = 3;
    constexpr int kJobs = 4096 + 50;
    std::vector<VertexBuffer*> buffers;
    for (int i = 0; i < kMapped; ++i)
        buffers.push_back(NewVertexBuffer(16));
    Drain();
    g_JobsRun = 0;
    std::vector<GeometryJobData> out(kJobs);
    std::vector<GeometryJobInstruction> in(kJobs);
    for (int i = 0; i < kJobs; ++i)
    {
        in[i].fence = Client().CreateGeometryJobFence();
        in[i].outputData = &out[i];
        if (i < kMapped)
        {
            in[i].vertexBuffer = buffers[size_t(i)];
            in[i].vertexBytes = uint32_t(4 + 4 * i);
        }
    }
    Client().ScheduleGeometryJobs(CountingJob, in.data(), kJobs);
    Client().WaitOnGeometryJobs();
    Client().DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const Lines lines = Drain();
    EXPECT_EQ(g_JobsRun.load(), kJobs) << "every job ran before the wait returned on the device's thread";
    EXPECT_EQ(lines,
              (Lines{"BeginVertexBufferWrite vb1 offset=0 size=4", "BeginVertexBufferWrite vb2 offset=0 size=8",
                     "BeginVertexBufferWrite vb3 offset=0 size=12", "EndVertexBufferWrite vb1 bytes=4", "EndVertexBufferWrite vb2 bytes=8",
                     "EndVertexBufferWrite vb3 bytes=12", "DrawNullGeometry topology=0 vertices=3 instances=1", "FinishRendering"}));
    for (const GeometryJobInstruction& i : in)
        Client().PutGeometryJobFence(i.fence);
    EXPECT_EQ(Drain(), (Lines{"FinishRendering"})) << "no fence is pending after the wait";
    for (VertexBuffer* vb : buffers)
        Client().DeleteVertexBuffer(vb);
}

TEST_P(GfxDeviceThreadedGeometryJobs, DynamicVBOJobsFillOneChunkOfTheRealBuffer)
{
    GeometryJobData out[2] = {{nullptr, nullptr, 2, 0}, {nullptr, nullptr, 3, 0}};
    GeometryJobInstruction in[2] = {};
    const GeometryJobFence fence = Client().CreateGeometryJobFence();
    for (int i = 0; i < 2; ++i)
    {
        in[i].fence = fence;
        in[i].outputData = &out[i];
        in[i].stride = 4;
        in[i].vertexCount = uint32_t(2 + i);
        in[i].indexCount = uint32_t(3 * (i + 1));
    }
    DynamicVBOChunkHandle chunk;
    Client().ScheduleDynamicVBOGeometryJobs(ChunkPatternJob, in, 2, kPrimitiveTriangles, &chunk);
    ASSERT_NE(chunk.state, nullptr) << "the caller's handle knows the chunk by the real buffer's state";
    Client().PutGeometryJobFence(fence);
    // Drawn through the client's buffer: whole (the counts the jobs' chunk
    // holds), then a part of it.
    const ChannelAssigns channels{};
    Client().GetDynamicVBO().DrawChunk(chunk, channels, nullptr, 4, 0, 0, 0, 0);
    Client().GetDynamicVBO().DrawChunk(chunk, channels, nullptr, 4, 1, 2, 6, 3);
    // Three vertices first (the larger job), then two: 5 vertices, 9 indices.
    EXPECT_EQ(Drain(), (Lines{"CreateChunkState #0", "GetChunk stride=4 vertices=5 indices=9 mode=0", "ReleaseChunk vertices=5 indices=9",
                              "DrawChunk stride=4 firstVertex=0 vertices=0 firstIndexByte=0 indices=0",
                              "DrawChunk stride=4 firstVertex=1 vertices=2 firstIndexByte=6 indices=3", "FinishRendering"}));
    // Once the frame's chunks are recycled, the handle draws nothing more.
    Client().EndDynamicVBOFrame();
    Drain();
    Client().GetDynamicVBO().DrawChunk(chunk, channels, nullptr, 4, 0, 0, 0, 0);
    EXPECT_EQ(Drain(), (Lines{"FinishRendering"}));
    EXPECT_EQ(*reinterpret_cast<const uint64_t*>(chunk.state), 0u) << "state #0";

    RecordingDynamicVBO* vbo = Real().GetRecordingDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    const std::vector<uint8_t>& vertices = vbo->GetVertexMemory();
    const std::vector<uint16_t>& indices = vbo->GetIndexMemory();
    ASSERT_EQ(vertices.size(), 20u);
    ASSERT_EQ(indices.size(), 9u);
    EXPECT_EQ(out[1].vertexData, vertices.data());
    EXPECT_EQ(out[0].vertexData, vertices.data() + 12);
    EXPECT_EQ(out[1].indexData, indices.data());
    EXPECT_EQ(out[0].indexData, indices.data() + 6);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(vertices[i], uint8_t(48 + i)) << i;
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(vertices[12 + i], uint8_t(32 + i)) << i;
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], 300 + i) << i;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(indices[6 + i], 200 + i) << i;
}

// One chunk's jobs are one command, which must fit in half the ring: a
// larger call is refused (threaded) instead of waiting for room that never
// comes; run directly it is scheduled as usual.
TEST_P(GfxDeviceThreadedGeometryJobs, AChunkOfMoreJobsThanHalfTheRingHoldsIsRefusedWhenThreaded)
{
    constexpr int kJobs = 60000; // 72 bytes each in the stream: over 4 MiB
    std::vector<GeometryJobData> out(kJobs);
    std::vector<GeometryJobInstruction> in(kJobs);
    const GeometryJobFence fence = Client().CreateGeometryJobFence();
    for (GeometryJobInstruction& i : in)
    {
        i = GeometryJobInstruction{};
        i.fence = fence;
        i.stride = 4;
    }
    for (int i = 0; i < kJobs; ++i)
        in[size_t(i)].outputData = &out[size_t(i)];
    g_JobsRun = 0;
    LogCapture log;
    DynamicVBOChunkHandle chunk;
    Client().ScheduleDynamicVBOGeometryJobs(CountingJob, in.data(), kJobs, kPrimitiveTriangles, &chunk);
    Client().PutGeometryJobFence(fence);
    Drain();
    if (GetParam())
    {
        EXPECT_EQ(log.Messages(LogType_Error), Lines{"Too many geometry jobs for one dynamic vertex buffer chunk; none are scheduled"});
        EXPECT_EQ(g_JobsRun.load(), 0);
        EXPECT_EQ(chunk.state, nullptr);
    }
    else
    {
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(g_JobsRun.load(), kJobs);
    }
}

// Jobs recorded into a display list would run again at every replay: a
// threaded recording that schedules is played once and not kept. Without a
// thread the jobs run at once and the list stays usable.
TEST_P(GfxDeviceThreadedGeometryJobs, JobsInARecordingRunOnceAndTheThreadedListIsNotKept)
{
    VertexBuffer* vb = NewVertexBuffer(16);
    Drain();
    GeometryJobData out = {};
    const GeometryJobInstruction in = VertexJob(out, vb, 0, 4);
    ASSERT_TRUE(Client().BeginRecording());
    Client().ScheduleGeometryJobs(PatternJob, &in, 1);
    Client().PutGeometryJobFence(in.fence);
    Client().DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    GfxDisplayList* list = nullptr;
    EXPECT_EQ(Client().EndRecording(&list, nullptr), !GetParam());
    EXPECT_EQ(list != nullptr, !GetParam());
    EXPECT_EQ(Drain(), (Lines{"BeginVertexBufferWrite vb1 offset=0 size=4", "EndVertexBufferWrite vb1 bytes=4",
                              "DrawNullGeometry topology=0 vertices=3 instances=1", "FinishRendering"}));
    if (list != nullptr)
    {
        list->Play(nullptr);
        EXPECT_EQ(Drain(), (Lines{"DrawNullGeometry topology=0 vertices=3 instances=1", "FinishRendering"})) << "a replay only draws";
        list->Release();
    }
    Client().DeleteVertexBuffer(vb);
}

TEST_P(GfxDeviceThreadedGeometryJobs, TheComputeSurfaceHookReachesTheDeviceWithTheRealSurface)
{
    RenderSurfaceHandle backBuffer;
    Client().GetBackBufferColorSurface(&backBuffer);
    ASSERT_TRUE(backBuffer.IsValid());
    RenderSurfaceHandle none;
    struct Case
    {
        RenderSurfaceHandle* surface;
        Lines expected;
    } cases[] = {
        {nullptr, {"FinishRendering"}},
        {&backBuffer, {"ComputeSurfaceHook backbuffer-color", "FinishRendering"}},
        {&none, {"ComputeSurfaceHook null", "FinishRendering"}},
    };
    Drain();
    for (const Case& c : cases)
    {
        Client().ComputeSurfaceHook(c.surface);
        EXPECT_EQ(Drain(), c.expected) << (c.surface == nullptr ? "no pointer" : c.surface == &none ? "no surface" : "back buffer");
    }
}

INSTANTIATE_TEST_SUITE_P(GfxDeviceThreadedModes, GfxDeviceThreadedGeometryJobs, ::testing::Bool(), ModeName);
} // namespace GfxDeviceThreadedGeometryJobsTests
