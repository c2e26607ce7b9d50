/*
 * Drives DynamicVertexBuffer against a device that records its calls as text, so most checks
 * compare log lines: where a chunk was written, which buffer was created or resized, and what was
 * drawn. A chunk goes through GetChunk, then ReleaseChunk, then DrawChunk, and EndFrame makes the
 * buffers and filled chunk states available again. Chunk states, their pool pages and the frame
 * counter are read through static functions and outlive a single buffer, so the tests compare live
 * counts with a value taken earlier instead of with zero. The last tests cover a second thread and
 * a device that provides no storage.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

namespace
{
using Lines = std::vector<std::string>;

constexpr uint32_t k4MiB = 4194304;

class DynamicVertexBufferTest : public ::testing::Test
{
protected:
    // The capability flag is global to the process and the quad test changes it, so it is saved
    // here and put back in TearDown to keep tests independent of their order.
    void SetUp() override { m_SavedNativeQuads = gGraphicsCaps.hasNativeQuad; }
    void TearDown() override
    {
        // The buffer holds on to the device it was built with, so it goes first. Declaring
        // m_Device before m_Buffer gives the same order on destruction.
        m_Buffer.reset();
        gGraphicsCaps.hasNativeQuad = m_SavedNativeQuads;
    }
    // Both minimums act as byte sizes despite their names: passing 4194304 leads to an
    // UpdateVertexBuffer of size=4194304. The returned reference is valid until the next Make,
    // which replaces the buffer.
    DynamicVertexBuffer& Make(int mode, uint32_t minVertices, uint32_t minIndices)
    {
        m_Buffer = std::make_unique<DynamicVertexBuffer>(m_Device, mode, minVertices, minIndices);
        return *m_Buffer;
    }
    // The log lines that start with one of the prefixes, cleared afterwards.
    Lines Take(std::initializer_list<const char*> prefixes)
    {
        // Matches keep their log order, so prefixes passed together also check the order between
        // different calls. The whole log is cleared, including lines that matched nothing, so a
        // later Take sees only what happened after this one.
        Lines out;
        for (const std::string& line : m_Device.Lines())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
        m_Device.ClearLog();
        return out;
    }
    // A chunk filled with its vertex numbers and released whole.
    bool Fill(DynamicVBO& vbo, DynamicVBOChunkHandle& chunk, uint32_t stride, uint32_t vertices, uint32_t indices, GfxPrimitiveType mode)
    {
        // A refused chunk is not released; callers go straight on after false.
        if (!vbo.GetChunk(stride, vertices, indices, mode, chunk))
            return false;
        if (chunk.vertices != nullptr)
            std::memset(chunk.vertices, 0x11, size_t(stride) * vertices);
        // Indices are 16 bits wide, so the numbering would wrap after 65535. With no indices the
        // loop never touches the pointer.
        for (uint32_t i = 0; i < indices; ++i)
            chunk.indices[i] = uint16_t(i);
        vbo.ReleaseChunk(chunk, vertices, indices);
        return true;
    }

    RecordingGfxDevice m_Device;
    std::unique_ptr<DynamicVertexBuffer> m_Buffer;
    ChannelAssigns m_Channels;
    bool m_SavedNativeQuads = false;
};
} // namespace

TEST_F(DynamicVertexBufferTest, SharedBufferAlignsToTheStrideAndDrawsAtTheChunksFirstVertex)
{
    DynamicVertexBuffer& vbo = Make(2, k4MiB, 65536);
    DynamicVBOChunkHandle a, b, c;
    // Chunk a fills bytes 0 to 320. Stride 12 does not divide 320, so b starts at 27 * 12 = 324
    // and ends at 384, which is already 32 * 12, so c follows without a gap. This lets a draw
    // address a chunk by vertex number instead of by byte offset.
    ASSERT_TRUE(Fill(vbo, a, 32, 10, 0, kPrimitiveTriangles));
    ASSERT_TRUE(Fill(vbo, b, 12, 5, 0, kPrimitiveTriangles));
    ASSERT_TRUE(Fill(vbo, c, 12, 4, 6, kPrimitiveTriangles));
    // The extra parentheses around Lines keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(
        Take({"UpdateVertexBuffer", "BeginVertexBufferWrite", "UpdateIndexBuffer", "BeginIndexBufferWrite"}),
        (Lines{"UpdateVertexBuffer vb1 mode=2 usage=1 size=4194304 data=false flags=0", "BeginVertexBufferWrite vb1 offset=0 size=320",
               "BeginVertexBufferWrite vb1 offset=324 size=60", "BeginVertexBufferWrite vb1 offset=384 size=48",
               "UpdateIndexBuffer ib1 mode=2 usage=1 size=65536 data=false flags=0", "BeginIndexBufferWrite ib1 offset=0 size=12"}));
    EXPECT_EQ(b.state->vertexOffset, 324u);

    // First vertex 2 of the stride-12 chunk is vertex 324 / 12 + 2 of the buffer.
    vbo.DrawChunk(b, m_Channels, nullptr, 0, 2, 3, 0, 0);
    // In the indexed draw the start shows up as the base vertex, 384 / 12 + 1 = 33, with 6 indices
    // and 4 vertices. A vertex count of 0 stands for the chunk's own count, as with the 10
    // vertices of chunk a below.
    vbo.DrawChunk(c, m_Channels, nullptr, 0, 1, 0, 0, 0);
    vbo.DrawChunk(a, m_Channels, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/12 [0 0 0 0 29 3]", "DrawBuffers index=ib1 vb1/12 [0 0 6 33 0 4]",
                                            "DrawBuffers index=null vb1/32 [0 0 0 0 0 10]"}));
}

TEST_F(DynamicVertexBufferTest, SharedBufferMovesOnWhenAChunkWouldReachItsEndAndGrowsToPowersOfTwo)
{
    DynamicVertexBuffer& vbo = Make(2, k4MiB, 65536);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(Fill(vbo, a, 16, 64, 0, kPrimitiveTriangles));                       // 1024 bytes
    // Chunk b takes 4194304 - 1024 - 16 = 4193264 bytes and ends at 4194288. The 16 bytes left
    // would just hold chunk c, but a chunk may not reach the very end of the buffer, so c opens
    // vb2 at offset 0.
    ASSERT_TRUE(Fill(vbo, b, 16, (k4MiB - 1024 - 16) / 16, 0, kPrimitiveTriangles)); // ends one vertex short
    ASSERT_TRUE(Fill(vbo, c, 16, 1, 0, kPrimitiveTriangles));                        // would end exactly at the end
    EXPECT_EQ(Take({"BeginVertexBufferWrite"}),
              (Lines{"BeginVertexBufferWrite vb1 offset=0 size=1024", "BeginVertexBufferWrite vb1 offset=1024 size=4193264",
                     "BeginVertexBufferWrite vb2 offset=0 size=16"}));

    // After the frame the first buffer is used again, grown for 5 MiB to 8 MiB.
    vbo.EndFrame();
    DynamicVBOChunkHandle big;
    ASSERT_TRUE(vbo.GetChunk(16, 5 * 1048576 / 16, 0, kPrimitiveTriangles, big));
    // Only one vertex is reported as written; the logged size is still the 5242880 bytes asked
    // for.
    vbo.ReleaseChunk(big, 1, 0);
    EXPECT_EQ(Take({"UpdateVertexBuffer", "BeginVertexBufferWrite"}),
              (Lines{"UpdateVertexBuffer vb1 mode=2 usage=1 size=8388608 data=false flags=0",
                     "BeginVertexBufferWrite vb1 offset=0 size=5242880"}));
}

TEST_F(DynamicVertexBufferTest, SingleChunkModesGiveEachChunkAnExactBuffer)
{
    DynamicVertexBuffer& vbo = Make(1, 0, 0);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(Fill(vbo, a, 16, 4, 0, kPrimitiveTriangles));
    ASSERT_TRUE(Fill(vbo, b, 16, 8, 0, kPrimitiveTriangles));
    vbo.EndFrame();
    // After EndFrame, vb1 with its 64 bytes fits this chunk exactly, so it is reused and the log
    // shows a write without another UpdateVertexBuffer.
    ASSERT_TRUE(Fill(vbo, c, 16, 4, 0, kPrimitiveTriangles));
    EXPECT_EQ(Take({"UpdateVertexBuffer", "BeginVertexBufferWrite"}),
              (Lines{"UpdateVertexBuffer vb1 mode=1 usage=1 size=64 data=false flags=0", "BeginVertexBufferWrite vb1 offset=0 size=64",
                     "UpdateVertexBuffer vb2 mode=1 usage=1 size=128 data=false flags=0", "BeginVertexBufferWrite vb2 offset=0 size=128",
                     "BeginVertexBufferWrite vb1 offset=0 size=64"}));
    vbo.DrawChunk(c, m_Channels, nullptr, 0, 1, 0, 0, 0);
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/16 [0 0 0 0 1 4]"}));
}

// Each quad v0 v1 v2 v3 is split into v0 v1 v2 and v0 v2 v3, and leftover vertices are dropped.
// Indexed quads go through the caller's indices: 4 5 6 7 gives 4 5 6 and 4 6 7.
TEST_F(DynamicVertexBufferTest, QuadsBecomeTrianglesWithoutNativeQuads)
{
    gGraphicsCaps.hasNativeQuad = false;
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    const struct
    {
        uint32_t vertices;
        std::vector<uint16_t> indices; // empty: not indexed
        std::vector<uint16_t> triangles;
    } rows[] = {
        {6, {}, {0, 1, 2, 0, 2, 3}}, // one and a half quads: one quad
        {8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {3, {}, {}}, // less than a quad: nothing
        {8, {4, 5, 6, 7, 0, 1, 2, 3}, {4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}},
    };
    for (const auto& row : rows)
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, row.vertices, uint32_t(row.indices.size()), kPrimitiveQuads, chunk));
        if (!row.indices.empty())
            std::memcpy(chunk.indices, row.indices.data(), row.indices.size() * 2);
        m_Device.ClearLog();
        vbo.ReleaseChunk(chunk, row.vertices, uint32_t(row.indices.size()));
        vbo.DrawChunk(chunk, m_Channels, nullptr, 0, 0, 0, 0, 0);
        const Lines lines = Take({"DrawBuffers"});
        // With 3 vertices there are 3 / 4 = 0 quads, so no triangle indices result and the draw
        // must not reach the device.
        if (row.triangles.empty())
        {
            EXPECT_TRUE(lines.empty()) << row.vertices;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << row.vertices;
        EXPECT_EQ(chunk.state->renderMode, kPrimitiveTriangles);
        EXPECT_EQ(chunk.state->indexCount, row.triangles.size());
        // The rows share one buffer, so a row's indices need not begin at its start; the
        // comparison reads from the chunk's own offset.
        const auto* ib = static_cast<const RecordingIndexBuffer*>(static_cast<const GfxBuffer*>(chunk.state->indexBuffer));
        std::vector<uint16_t> written(row.triangles.size());
        std::memcpy(written.data(), ib->m_Data.data() + chunk.state->indexOffset, written.size() * 2);
        EXPECT_EQ(written, row.triangles) << row.vertices;
    }

    // With native quads the chunk stays quads and unindexed.
    gGraphicsCaps.hasNativeQuad = true;
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(Fill(vbo, chunk, 12, 8, 0, kPrimitiveQuads));
    vbo.DrawChunk(chunk, m_Channels, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(Take({"DrawBuffers"}).back().rfind("DrawBuffers index=null", 0), 0u);
    EXPECT_EQ(chunk.state->renderMode, kPrimitiveQuads);
}

TEST_F(DynamicVertexBufferTest, EndFrameRecyclesFilledStatesKeepsFreshOnesAndSkipsTheAllOnesFrame)
{
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    const int before = DynamicVertexBuffer::GetLiveStateCount();
    DynamicVBOChunkState* fresh = vbo.CreateChunkState();
    ASSERT_NE(fresh, nullptr);
    // The all-ones frame marks a state that has never been filled. EndFrame relies on it to leave
    // such states alone, which is why the counter itself may never take this value.
    EXPECT_EQ(fresh->frame, 0xFFFFFFFFu);
    EXPECT_EQ(fresh->renderMode, -1);
    DynamicVBOChunkHandle filled;
    ASSERT_TRUE(Fill(vbo, filled, 16, 4, 0, kPrimitiveTriangles));
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), before + 2);
    vbo.EndFrame();
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), before + 1);
    vbo.EndFrame();
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), before + 1) << "the fresh state survives";

    // One step from here would give 0xFFFFFFFF, the mark of a fresh state, so EndFrame moves on to
    // 0 instead. The state filled in this frame is still recycled, while the fresh one stays.
    DynamicVertexBuffer::SetFrameCounter(0xFFFFFFFEu);
    DynamicVBOChunkHandle late;
    ASSERT_TRUE(Fill(vbo, late, 16, 4, 0, kPrimitiveTriangles));
    EXPECT_EQ(late.state->frame, 0xFFFFFFFEu);
    vbo.EndFrame();
    EXPECT_EQ(DynamicVertexBuffer::GetFrameCounter(), 0u);
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), before + 1);
}

TEST_F(DynamicVertexBufferTest, StatesComeFromPagesOf255AndAreReusedInPlace)
{
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    // 256 is one more than a page holds, so at least two pages are needed. Each chunk has its own
    // handle, so that each takes a state of its own. The page count is checked with at least,
    // because the pool is shared and may have grown in earlier tests.
    std::vector<DynamicVBOChunkHandle> chunks(256);
    for (DynamicVBOChunkHandle& chunk : chunks)
        ASSERT_TRUE(Fill(vbo, chunk, 4, 1, 0, kPrimitiveTriangles));
    const int pages = DynamicVertexBuffer::GetPoolPageCount();
    EXPECT_GE(pages, 2);
    vbo.EndFrame();
    // The recycled slots serve the next frame without a new page.
    for (int i = 0; i < 256; ++i)
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(Fill(vbo, chunk, 4, 1, 0, kPrimitiveTriangles));
    }
    EXPECT_EQ(DynamicVertexBuffer::GetPoolPageCount(), pages);
}

TEST_F(DynamicVertexBufferTest, RefusedChunksHaveNullPointersAndDrawNothing)
{
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    const struct
    {
        uint32_t stride, vertices, indices;
    } rows[] = {
        {65536, 65537, 0},    // the byte count does not fit 32 bits
        {16, 1u << 27, 0},    // 2 GiB of vertices
        {16, 4, 0x80000001u}, // the index bytes overflow
    };
    for (const auto& row : rows)
    {
        DynamicVBOChunkHandle chunk;
        // The handle starts with a non-null pointer, so the null checks prove that a refusal
        // clears it rather than leaving it untouched.
        int marker = 0;
        chunk.vertices = &marker;
        EXPECT_FALSE(vbo.GetChunk(row.stride, row.vertices, row.indices, kPrimitiveTriangles, chunk)) << row.vertices;
        EXPECT_EQ(chunk.vertices, nullptr);
        EXPECT_EQ(chunk.indices, nullptr);
        m_Device.ClearLog();
        vbo.DrawChunk(chunk, m_Channels, nullptr, 0, 0, 0, 0, 0);
        EXPECT_TRUE(Take({"DrawBuffers"}).empty());
    }
    // Writing more than was asked for commits only what was handed out.
    DynamicVBOChunkHandle over;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, over));
    vbo.ReleaseChunk(over, 400, 0);
    EXPECT_EQ(over.state->vertexCount, 4u);
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, next));
    // The next chunk starts at 4 * 16 = 64, not at 400 * 16. It also shows that the refused
    // requests above used up no space in the shared buffer.
    EXPECT_EQ(Take({"BeginVertexBufferWrite"}).back(), "BeginVertexBufferWrite vb1 offset=64 size=64");
    vbo.ReleaseChunk(next, 4, 0);
}

TEST_F(DynamicVertexBufferTest, AReusedStateForgetsThePreviousChunksIndexBuffer)
{
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(Fill(vbo, chunk, 16, 4, 6, kPrimitiveTriangles));
    // The same handle is filled again, this time without indices. If the index buffer of the first
    // fill stayed in the state, the draw below would be indexed. The first vertex is 4 because the
    // earlier chunk occupies the first 64 bytes.
    ASSERT_TRUE(Fill(vbo, chunk, 16, 4, 0, kPrimitiveTriangles));
    m_Device.ClearLog();
    vbo.DrawChunk(chunk, m_Channels, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/16 [0 0 0 0 4 4]"}));
}

TEST_F(DynamicVertexBufferTest, DestroyingOneBufferKeepsTheStatesOfAnother)
{
    DynamicVertexBuffer& vbo = Make(2, 1024, 1024);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(Fill(vbo, chunk, 16, 4, 0, kPrimitiveTriangles));
    const int live = DynamicVertexBuffer::GetLiveStateCount();
    {
        RecordingGfxDevice other;
        // Built and destroyed at once while the first buffer's chunk is still in use. Its
        // destructor must not take states from the shared pool that it does not own.
        DynamicVertexBuffer second(other, 1, 0, 0);
    }
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), live);
    m_Device.ClearLog();
    vbo.DrawChunk(chunk, m_Channels, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/16 [0 0 0 0 0 4]"}));
}

// Another thread (the threaded client's main thread) creates states while
// the device's thread fills chunks and ends frames.
TEST(GfxDeviceThreadsChunkStates, StatesCreatedElsewhereSurviveRecyclingOnTheDeviceThread)
{
    RecordingGfxDevice device;
    DynamicVertexBuffer vbo(device, 2, 4096, 1024);
    const int before = DynamicVertexBuffer::GetLiveStateCount();
    // 600 states do not fit in two pages of 255, so creation keeps claiming slots across several
    // pages while EndFrame recycles.
    constexpr int kCreated = 600;
    std::vector<DynamicVBOChunkState*> created;
    // Only this thread touches the vector until the join below, so it needs no lock of its own.
    std::thread client([&] {
        for (int i = 0; i < kCreated; ++i)
            created.push_back(vbo.CreateChunkState());
    });
    ChannelAssigns channels;
    for (int frame = 0; frame < 200; ++frame)
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
        vbo.ReleaseChunk(chunk, 4, 6);
        vbo.DrawChunk(chunk, channels, nullptr, 0, 0, 0, 0, 0);
        vbo.EndFrame();
        device.ClearLog();
    }
    client.join();
    // With the client finished, this pass sees all 600 states, whatever the timing was before.
    // They must survive it with their fresh marks intact.
    vbo.EndFrame();
    EXPECT_EQ(DynamicVertexBuffer::GetLiveStateCount(), before + kCreated);
    for (DynamicVBOChunkState* s : created)
    {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frame, 0xFFFFFFFFu);
        EXPECT_EQ(s->renderMode, -1);
    }
}

namespace
{
// Buffers that never get storage, as on a device without memory behind them.
class NoStorageDevice : public RecordingGfxDevice
{
public:
    // The call is logged but no memory is attached, so the buffer object exists while every chunk
    // request on it fails.
    void UpdateVertexBuffer(VertexBuffer*, int, int, int, const void*, uint32_t) override { Log("UpdateVertexBuffer refused"); }
};
} // namespace

TEST(DynamicVertexBufferFailures, BuffersWithoutStorageAreRetriedNotMultiplied)
{
    for (int mode : {1, 2, 4})
    {
        // The device outlives the inner scope, so its log can still be read once the buffer is
        // gone.
        NoStorageDevice device;
        {
            DynamicVertexBuffer vbo(device, mode, mode == 2 ? 4096 : 0, 0);
            for (int i = 0; i < 20; ++i)
            {
                DynamicVBOChunkHandle chunk;
                EXPECT_FALSE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, chunk)) << mode;
                EXPECT_EQ(chunk.vertices, nullptr);
            }
        }
        int created = 0;
        for (const std::string& line : device.Lines())
            created += line.rfind("CreateVertexBuffer", 0) == 0;
        // Twenty failed requests must share a single buffer object. Creating a new one for each
        // retry would pile up empty buffers for as long as the device has no memory.
        EXPECT_EQ(created, 1) << "mode " << mode;
    }
}
