// The Direct3D 12 dynamic vertex buffer on the software device: chunks
// carved from upload pages at 1024-byte steps, pages returned at the end of
// the frame, chunk states pooled across frames, and the draw a chunk issues
// (recorded by a proxy list).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/DynamicVBOD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Follows dynamic vertex chunks from allocation to draw. GetChunk takes space in an upload page
// for the vertices, and for indices if asked, and notes the addresses in a chunk state;
// ReleaseChunk then says how much was used, and DrawChunk draws it. Pages and states end their
// frame separately: ReturnPages gives up the pages under a fence value, while EndFrame puts filled
// states back in a pool whose counters are static and so outlive a single device. The last test
// needs no device and passes hand-made views to the draw function with a recording command list.
class DynamicVBOD3D12Test : public D3D12DeviceOnLavapipeTest
{
protected:
    // The cast is unchecked and relies on the fixture's device handing out the Direct3D 12 kind of
    // buffer.
    DynamicVBOD3D12& VBO() { return static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO()); }

    // The page holding the address and the offset in it; -1 when none does.
    int PageOf(D3D12_GPU_VIRTUAL_ADDRESS address, size_t& offset)
    {
        const std::vector<D3D12UploadPage*>& pages = VBO().GetPages();
        for (size_t i = 0; i < pages.size(); ++i)
        {
            const D3D12_GPU_VIRTUAL_ADDRESS start = pages[i]->resource->GetGPUVirtualAddress();
            // The end is exclusive: in a page of 1048576 bytes the last address that matches is
            // start + 1048575. When no page matches, offset keeps the caller's value.
            if (address >= start && address < start + pages[i]->capacity)
            {
                offset = size_t(address - start);
                return int(i);
            }
        }
        return -1;
    }
};

DynamicVBOChunkStateD3D12& ChunkStateOf(const DynamicVBOChunkHandle& chunk)
{
    // Unchecked as well: the handle must already hold a state made by the Direct3D 12 buffer.
    return *static_cast<DynamicVBOChunkStateD3D12*>(chunk.state);
}

// One record serves both draw calls. A draw without indices has no base vertex, so 0 is stored for
// it.
struct RecordedChunkDraw
{
    bool indexed;
    UINT count, instances, start;
    INT baseVertex;
    UINT startInstance;
};

// Keeps what a draw sets on the command list. Views are copied, so they can be checked after the
// call that passed them has returned. Setters keep the last value, while draws are appended so
// that a second one would show.
class ChunkDrawRecordingList : public FakeGraphicsCommandListBase
{
public:
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override
    {
        m_VertexSlot = slot;
        m_VertexViews.assign(views, views + count);
    }
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override
    {
        // The count tells a list that never got an index buffer from one that was given an empty
        // view.
        ++m_IndexBufferCalls;
        m_IndexView = *view;
    }
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) override { m_Topology = topology; }
    void STDMETHODCALLTYPE DrawInstanced(UINT count, UINT instances, UINT start, UINT startInstance) override
    {
        m_Draws.push_back({false, count, instances, start, 0, startInstance});
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT count, UINT instances, UINT start, INT baseVertex, UINT startInstance) override
    {
        m_Draws.push_back({true, count, instances, start, baseVertex, startInstance});
    }
    // Not a slot the tests expect, so a missing vertex buffer call is noticed.
    UINT m_VertexSlot = 99;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> m_VertexViews;
    int m_IndexBufferCalls = 0;
    D3D12_INDEX_BUFFER_VIEW m_IndexView = {};
    D3D12_PRIMITIVE_TOPOLOGY m_Topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::vector<RecordedChunkDraw> m_Draws;
};
} // namespace

TEST_F(DynamicVBOD3D12Test, ChunksAreCarvedFromPagesAtKiloByteStepsAndABiggerOneMakesAPage)
{
    constexpr uint32_t kMB = 1024 * 1024;
    // The size asked for, then the page index and the offset within that page where the chunk must
    // land.
    struct Placed
    {
        uint32_t bytes;
        int page;
        size_t offset;
    };
    struct Case
    {
        const char* name;
        std::vector<Placed> chunks;
        std::vector<size_t> capacities;
    };
    // Sizes round up to the next 1024: 100 takes 1024 and 1025 takes 2048. After a 100-byte chunk,
    // a 1 MB page has 1 MB - 1024 left, so that size fits and one byte more opens page 1. The
    // 50-byte chunk after it goes back to page 0 at 1024, so earlier pages are still searched. A 3
    // MB chunk gets a page of at least its own size.
    const Case cases[] = {
        {"two small chunks share a page", {{100, 0, 0}, {100, 0, 1024}}, {kMB}},
        {"a whole step is not padded", {{1024, 0, 0}, {1, 0, 1024}}, {kMB}},
        {"one byte more takes a further step", {{1025, 0, 0}, {10, 0, 2048}}, {kMB}},
        {"a chunk that fits exactly", {{100, 0, 0}, {kMB - 1024, 0, 1024}}, {kMB}},
        {"one byte too many: a new page", {{100, 0, 0}, {kMB - 1023, 1, 0}, {50, 0, 1024}}, {kMB, kMB}},
        {"beyond every page", {{100, 0, 0}, {3 * kMB, 1, 0}}, {kMB, 3 * kMB}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<DynamicVBOChunkHandle> chunks(c.chunks.size());
        for (size_t i = 0; i < c.chunks.size(); ++i)
        {
            // With a stride of 1 the vertex count is the size in bytes.
            ASSERT_TRUE(VBO().GetChunk(1, c.chunks[i].bytes, 0, kPrimitiveTriangles, chunks[i]));
            const DynamicVBOChunkStateD3D12& state = ChunkStateOf(chunks[i]);
            EXPECT_EQ(state.vertexBytes, c.chunks[i].bytes);
            size_t offset = 0;
            EXPECT_EQ(PageOf(state.vertexAddress, offset), c.chunks[i].page) << i;
            EXPECT_EQ(offset, c.chunks[i].offset) << i;
            ASSERT_GE(c.chunks[i].page, 0);
            // The pointer the caller writes through and the address the GPU reads must name the
            // same place in the page.
            EXPECT_EQ(chunks[i].vertices, VBO().GetPages()[size_t(c.chunks[i].page)]->cpuAddress + c.chunks[i].offset) << i;
            VBO().ReleaseChunk(chunks[i], c.chunks[i].bytes, 0);
        }
        ASSERT_EQ(VBO().GetPages().size(), c.capacities.size());
        // The listed capacities are minimums, so a larger page passes.
        for (size_t i = 0; i < c.capacities.size(); ++i)
            EXPECT_GE(VBO().GetPages()[i]->capacity, c.capacities[i]) << i;
        // Empties the page list and gives the states back, so that the next case starts again at
        // page 0, offset 0.
        VBO().ReturnPages(m_Device->GetSubmissionFence().GetLastSignalled());
        VBO().EndFrame();
    }
}

TEST_F(DynamicVBOD3D12Test, IndicesAreCarvedLikeVerticesAndTheChunkIsDrawnFromBothViews)
{
    DynamicVBOChunkHandle chunk;
    // 3 vertices of 12 bytes make 36 bytes, which take one 1024-byte step, so the indices start at
    // 1024. The 3 indices are 16-bit and make 6 bytes; the recorded sizes are the exact ones, not
    // the rounded ones.
    ASSERT_TRUE(VBO().GetChunk(12, 3, 3, kPrimitiveTriangles, chunk));
    const DynamicVBOChunkStateD3D12& state = ChunkStateOf(chunk);
    size_t vertexOffset = 0, indexOffset = 0;
    EXPECT_EQ(PageOf(state.vertexAddress, vertexOffset), 0);
    EXPECT_EQ(PageOf(state.indexAddress, indexOffset), 0);
    EXPECT_EQ(vertexOffset, 0u);
    EXPECT_EQ(indexOffset, 1024u);
    EXPECT_EQ(state.vertexBytes, 36u);
    EXPECT_EQ(state.indexBytes, 6u);
    EXPECT_TRUE(state.indexed);
}

TEST_F(DynamicVBOD3D12Test, ThePresentHandsThePagesToTheDeviceUnderTheSubmissionValue)
{
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(VBO().GetChunk(1, 100, 0, kPrimitiveTriangles, first));
    ASSERT_TRUE(VBO().GetChunk(1, 2 * 1024 * 1024, 0, kPrimitiveTriangles, second));
    // A copy, because the present empties the buffer's own list and the pages are looked up
    // afterwards.
    const std::vector<D3D12UploadPage*> pages = VBO().GetPages();
    ASSERT_EQ(pages.size(), 2u);
    m_Device->PresentFrame();
    EXPECT_TRUE(VBO().GetPages().empty());
    // Read after the present, so that it is the value signalled for that frame's submission.
    const uint64_t submitted = m_Device->GetSubmissionFence().GetLastSignalled();
    int found = 0;
    // The pool may hold other pages in flight, so only the two noted above are counted, and each
    // must carry this frame's value.
    for (const auto& entry : m_Device->GetUploadPagePool().GetInFlight())
        for (D3D12UploadPage* page : pages)
            if (entry.object == page)
            {
                ++found;
                EXPECT_EQ(entry.fenceValue, submitted);
            }
    EXPECT_EQ(found, 2);
}

TEST_F(DynamicVBOD3D12Test, AStateNeverFilledSurvivesTheEndOfTheFrameAndFilledOnesGoBackToThePool)
{
    // The counter is shared by all dynamic buffers, so the test compares against its starting
    // value.
    const int before = DynamicVBOD3D12::GetLiveStateCount();
    DynamicVBOChunkHandle unfilled;
    unfilled.state = VBO().CreateChunkState();
    ASSERT_NE(unfilled.state, nullptr);
    // A render mode of -1 and a zero address are how a state looks before GetChunk fills it.
    EXPECT_EQ(ChunkStateOf(unfilled).renderMode, -1);
    EXPECT_EQ(ChunkStateOf(unfilled).vertexAddress, 0u);
    DynamicVBOChunkHandle filled;
    // This handle has no state yet, so GetChunk takes one from the pool itself, the second live
    // one.
    ASSERT_TRUE(VBO().GetChunk(4, 4, 0, kPrimitivePoints, filled));
    DynamicVBOChunkState* filledState = filled.state;
    EXPECT_EQ(DynamicVBOD3D12::GetLiveStateCount(), before + 2);

    VBO().EndFrame();
    EXPECT_EQ(DynamicVBOD3D12::GetLiveStateCount(), before + 1) << "only the filled state went back";
    // The pool hands the returned state out first.
    DynamicVBOChunkState* again = VBO().CreateChunkState();
    EXPECT_EQ(again, filledState);
    EXPECT_EQ(ChunkStateOf(DynamicVBOChunkHandle{nullptr, nullptr, again}).vertexAddress, 0u) << "cleared";

    // The survivor is filled in the next frame and then goes back too.
    ASSERT_TRUE(VBO().GetChunk(4, 4, 0, kPrimitivePoints, unfilled));
    // GetChunk filled the state the handle already had instead of taking another. That one goes
    // back now, and the state held in again, which was never filled, is the one still live.
    VBO().EndFrame();
    EXPECT_EQ(DynamicVBOD3D12::GetLiveStateCount(), before + 1) << "the second one taken was never filled";
}

TEST_F(DynamicVBOD3D12Test, StatesComeFromBlocksOf255AndReturnedOnesAreReused)
{
    VBO().EndFrame();
    const int live = DynamicVBOD3D12::GetLiveStateCount();
    // The block and state counts below are absolute, so the test has to start with no live state.
    ASSERT_EQ(live, 0) << "no state outlives the earlier tests' devices";
    // One more than a block holds, so the last chunk forces a second block.
    std::vector<DynamicVBOChunkHandle> chunks(256);
    for (DynamicVBOChunkHandle& chunk : chunks)
        ASSERT_TRUE(VBO().GetChunk(4, 1, 0, kPrimitivePoints, chunk));
    EXPECT_EQ(DynamicVBOD3D12::GetBlockCount(), 2);
    VBO().EndFrame();
    EXPECT_EQ(DynamicVBOD3D12::GetLiveStateCount(), 0);
    for (DynamicVBOChunkHandle& chunk : chunks)
    {
        // The old state went back to the pool at the end of the frame. GetChunk would fill it
        // again if the handle still held it, so it is cleared to make GetChunk take one from the
        // pool.
        chunk.state = nullptr;
        ASSERT_TRUE(VBO().GetChunk(4, 1, 0, kPrimitivePoints, chunk));
    }
    // Still two blocks: the second round of 256 was served entirely from returned states.
    EXPECT_EQ(DynamicVBOD3D12::GetBlockCount(), 2);
    VBO().EndFrame();
}

TEST_F(DynamicVBOD3D12Test, QuadsBecomeIndexedTrianglesAndNothingIsDrawnWithoutAVertexProgram)
{
    // Quads are turned into indexed triangles only where the hardware has no quads of its own.
    ASSERT_FALSE(gGraphicsCaps.hasNativeQuad);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(VBO().GetChunk(12, 8, 0, kPrimitiveQuads, chunk));
    // 8 vertices of 12 bytes.
    std::memset(chunk.vertices, 0, 96);
    VBO().ReleaseChunk(chunk, 8, 0);
    const DynamicVBOChunkStateD3D12& state = ChunkStateOf(chunk);
    EXPECT_TRUE(state.indexed);
    EXPECT_EQ(state.renderMode, kPrimitiveTriangles);
    // No indices were asked for; they come from the quads: 8 vertices are 2 quads, each 2
    // triangles, so 12 indices of 2 bytes, 24 bytes in all.
    EXPECT_EQ(state.indexCount, 12u);
    EXPECT_EQ(state.indexBytes, 24u);
    size_t offset = 0;
    ASSERT_EQ(PageOf(state.indexAddress, offset), 0);
    uint16_t indices[12];
    std::memcpy(indices, VBO().GetPages()[0]->cpuAddress + offset, sizeof(indices));
    // Each quad is split along the diagonal from its first to its third corner, and the second
    // quad repeats the pattern 4 higher.
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(indices, expected, sizeof(indices)), 0);

    // Without a vertex program the chunk is not drawn, and not counted.
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Clears what the chunk's allocation may have counted, so that the zeros below speak for
    // DrawChunk alone.
    stats.ResetFrame();
    stats.BeginFrameStats();
    ChannelAssigns channels;
    VBO().DrawChunk(chunk, channels, nullptr, 0, 0, 0, 0, 0);
    stats.EndFrameStats();
    EXPECT_EQ(stats.GetDrawStats().calls, 0);
    EXPECT_EQ(stats.GetDrawStats().triangles, 0);
}

TEST_F(DynamicVBOD3D12Test, ChunkAllocationsAreCountedPerKind)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    stats.ResetFrame();
    stats.BeginFrameStats();
    DynamicVBOChunkHandle chunk;
    // 10 vertices of 16 bytes are 160 bytes and 30 16-bit indices are 60. One call counts as one
    // chunk of each kind.
    ASSERT_TRUE(VBO().GetChunk(16, 10, 30, kPrimitiveTriangles, chunk));
    stats.EndFrameStats();
    EXPECT_EQ(stats.GetBufferStats(GfxDeviceStats::kVertexBufferStats).dynamicChunks, 1);
    EXPECT_EQ(stats.GetBufferStats(GfxDeviceStats::kVertexBufferStats).dynamicChunkBytes, 160);
    EXPECT_EQ(stats.GetBufferStats(GfxDeviceStats::kIndexBufferStats).dynamicChunks, 1);
    EXPECT_EQ(stats.GetBufferStats(GfxDeviceStats::kIndexBufferStats).dynamicChunkBytes, 60);
}

TEST(D3D12DynamicChunkDraw, TheRangeDecidesTheViewsTheTopologyTheCallAndThePrimitiveCount)
{
    struct Case
    {
        GfxPrimitiveType topology;
        bool indexed;
        bool tessellated;
        DrawBuffersRange range;
        D3D12_PRIMITIVE_TOPOLOGY expectedTopology;
        RecordedChunkDraw draw;
        uint32_t primitives;
    };
    // In the first row the index offset of 12 bytes becomes start index 6, as indices are 16-bit,
    // and 9 indices make 3 triangles. A strip of 10 gives 10 - 2 = 8, and the quad row gives 12 /
    // 4 x 2 = 6 though it is drawn as a triangle list. 7 line vertices round down to 3 lines, and
    // a line strip of 1 vertex is 0 primitives but is still issued. Tessellated triangles go out
    // as 3-point patches.
    const Case cases[] = {
        {kPrimitiveTriangles, true, false, {0, 12, 9, 5, 0, 20, 0}, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, {true, 9, 1, 6, 5, 0}, 3},
        {kPrimitiveTriangleStrip, true, false, {1, 0, 10, 0, 0, 10, 0}, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, {true, 10, 1, 0, 0, 0}, 8},
        {kPrimitiveQuads, true, false, {2, 0, 12, 0, 0, 8, 0}, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, {true, 12, 1, 0, 0, 0}, 6},
        // 8 quad vertices as the base class expands them: (8 / 4) x 2 triangles.
        {kPrimitiveTriangles, true, false, {0, 0, 12, 0, 0, 8, 0}, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, {true, 12, 1, 0, 0, 0}, 4},
        {kPrimitiveLines, false, false, {3, 0, 0, 0, 4, 7, 0}, D3D_PRIMITIVE_TOPOLOGY_LINELIST, {false, 7, 1, 4, 0, 0}, 3},
        {kPrimitiveLineStrip, false, false, {4, 0, 0, 0, 0, 1, 0}, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, {false, 1, 1, 0, 0, 0}, 0},
        {kPrimitivePoints, false, false, {5, 0, 0, 0, 2, 5, 0}, D3D_PRIMITIVE_TOPOLOGY_POINTLIST, {false, 5, 1, 2, 0, 0}, 5},
        {kPrimitiveTriangles,
         false,
         true,
         {0, 0, 0, 0, 0, 6, 0},
         D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST,
         {false, 6, 1, 0, 0, 0},
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "topology " << c.topology << (c.indexed ? " indexed" : ""));
        // A new list and new statistics for each case, so the counts checked below belong to one
        // draw.
        ChunkDrawRecordingList list;
        GfxDeviceStats stats;
        stats.BeginFrameStats();
        // Made-up addresses, which is fine because the list only records them. 480 bytes at a
        // stride of 24 are 20 vertices.
        const D3D12_VERTEX_BUFFER_VIEW vertices = {0x10000, 480, 24};
        const D3D12_INDEX_BUFFER_VIEW indices = {0x20000, 64, DXGI_FORMAT_R16_UINT};
        // The index view decides the kind of draw: a null one must give DrawInstanced and leave
        // the index buffer unset.
        const uint32_t primitives =
            IssueD3D12DynamicChunkDraw(&list, vertices, c.indexed ? &indices : nullptr, c.range, c.tessellated, stats);
        stats.EndFrameStats();
        EXPECT_EQ(primitives, c.primitives);
        EXPECT_EQ(list.m_VertexSlot, 0u);
        ASSERT_EQ(list.m_VertexViews.size(), 1u);
        EXPECT_EQ(list.m_VertexViews[0].BufferLocation, vertices.BufferLocation);
        EXPECT_EQ(list.m_VertexViews[0].StrideInBytes, 24u);
        EXPECT_EQ(list.m_IndexBufferCalls, c.indexed ? 1 : 0);
        if (c.indexed)
        {
            EXPECT_EQ(list.m_IndexView.BufferLocation, indices.BufferLocation);
            EXPECT_EQ(list.m_IndexView.Format, DXGI_FORMAT_R16_UINT);
        }
        EXPECT_EQ(list.m_Topology, c.expectedTopology);
        ASSERT_EQ(list.m_Draws.size(), 1u);
        const RecordedChunkDraw& d = list.m_Draws[0];
        EXPECT_EQ(d.indexed, c.draw.indexed);
        EXPECT_EQ(d.count, c.draw.count);
        EXPECT_EQ(d.instances, 1u);
        EXPECT_EQ(d.start, c.draw.start);
        EXPECT_EQ(d.baseVertex, c.draw.baseVertex);
        EXPECT_EQ(d.startInstance, 0u);
        EXPECT_EQ(stats.GetDrawStats().triangles, int(c.primitives));
        // Vertices are counted from the range even for indexed draws: the first row counts 20, not
        // its 9 indices.
        EXPECT_EQ(stats.GetDrawStats().vertices, int(c.range.vertexCount));
        EXPECT_EQ(stats.GetDrawStats().calls, 1);
        EXPECT_EQ(stats.GetDrawStats().batches, 1);
    }
}
