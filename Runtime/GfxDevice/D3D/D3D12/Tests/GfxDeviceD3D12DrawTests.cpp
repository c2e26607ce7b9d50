// The Direct3D 12 device through the GfxDevice interface: interned state
// objects, transforms and projection, draw statistics per topology, sparse
// textures, and the compute binding tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Adds nothing to D3D12DeviceOnLavapipeTest. It gives the tests that need m_Device a suite name of
// their own, while those that can do without a device use plain TEST.
class GfxDeviceD3D12DrawTest : public D3D12DeviceOnLavapipeTest
{
};

// Fills a matrix with sixteen consecutive values so that a swapped, transposed or skipped element
// shows up in a comparison. Numbered(2.0f) holds 2 at element 0 and 17 at element 15; whole
// numbers this small are exact in a float.
Matrix4x4f Numbered(float start)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = start + static_cast<float>(i);
    return m;
}

// Compares element by element with a check that does not stop the test, so one run lists every
// differing element. The label in what tells apart the several matrices a test compares.
void ExpectMatrixEq(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " element " << i;
}
} // namespace

// The tests for equality compare pointers: asking twice for the same description has to give the
// same object. Each second description differs from the first in a single field, so a lookup that
// ignores that field would fail here.
TEST_F(GfxDeviceD3D12DrawTest, EqualDescriptionsGiveOneStateObjectAndDifferentOnesAnother)
{
    // The memcmp below covers the whole struct, so the fields not assigned here need a definite
    // value too.
    GfxBlendState blend = {};
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = 5;
    blend.dstBlend = 10;
    GfxBlendState otherBlend = blend;
    otherBlend.dstBlend = 1;
    const DeviceBlendState* first = m_Device->CreateBlendState(blend);
    EXPECT_EQ(m_Device->CreateBlendState(blend), first);
    EXPECT_EQ(std::memcmp(&first->sourceState, &blend, sizeof(blend)), 0);
    EXPECT_NE(m_Device->CreateBlendState(otherBlend), first);
    // The first description is asked for again after another entry was added. A table that
    // relocated its entries as it grew would return a different address, and pointers handed out
    // earlier would dangle.
    EXPECT_EQ(m_Device->CreateBlendState(blend), first) << "a new entry moved nothing";

    GfxDepthState depth = {true, 4};
    GfxDepthState otherDepth = {false, 4};
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    EXPECT_NE(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(otherDepth));

    GfxStencilState stencil = {};
    stencil.stencilEnable = true;
    stencil.readMask = 0xFF;
    GfxStencilState otherStencil = stencil;
    // Only the back-face pass operation differs, which a comparison limited to the enable flag,
    // the masks or the front face would miss.
    otherStencil.stencilPassOpBack = 2;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    EXPECT_NE(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(otherStencil));

    GfxRasterState raster = {kCullBack, 0, 0.0f};
    // Only the float differs, 0 against 1. The last check of this test then reads it back from
    // sourceState, to show that the object carries the description it was asked for with.
    GfxRasterState otherRaster = {kCullBack, 0, 1.0f};
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_NE(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(otherRaster));
    EXPECT_EQ(m_Device->CreateRasterState(otherRaster)->sourceState.slopeScaledDepthBias, 1.0f);
}

// Setting the view replaces the world matrix with identity, so a caller has to set the view first
// and the world after it.
TEST_F(GfxDeviceD3D12DrawTest, ViewResetsTheWorldAndWorldViewIsTheirProduct)
{
    const Matrix4x4f world = Numbered(1.0f);
    const Matrix4x4f view = Numbered(-3.0f);
    // This world matrix is set in order to be lost: the view set on the next line must discard it.
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    ExpectMatrixEq(m_Device->GetWorldMatrix(), Matrix4x4f::identity, "world after a new view");
    ExpectMatrixEq(m_Device->GetWorldViewMatrix(), view, "world-view with an identity world");

    m_Device->SetWorldMatrix(world);
    // Masked rather than compared whole, since other dirty bits may be set at this point as well.
    EXPECT_EQ(m_Device->GetTransformState().dirty & D3D12TransformState::kWorldDirty, D3D12TransformState::kWorldDirty);
    // Reading the world-view matrix brings the product up to date, with the view on the left, and
    // leaves neither the world nor the view bit set, as the next check shows. The order of the
    // factors matters, as these two matrices do not commute.
    ExpectMatrixEq(m_Device->GetWorldViewMatrix(), view * world, "world-view");
    EXPECT_EQ(m_Device->GetTransformState().dirty & (D3D12TransformState::kWorldDirty | D3D12TransformState::kViewDirty), 0u);
    ExpectMatrixEq(m_Device->GetViewMatrix(), view, "view");
}

// The device keeps two projections: the one given, returned unchanged, and one converted for
// Direct3D. Both a new projection and a change of the invert flag must rebuild the converted one
// and mark it dirty.
TEST_F(GfxDeviceD3D12DrawTest, TheDeviceProjectionMapsDepthToZeroOneAndFollowsTheInvertFlag)
{
    // The depth range and the flip expected below belong to a device with this flag off, so the
    // test stops here if it is on.
    ASSERT_FALSE(gGraphicsCaps.usesOpenGLTextureCoords);
    const Matrix4x4f projection = Numbered(2.0f);
    Matrix4x4f expected = projection;
    // Converts the copy in place with the device's own function. The comparison with it shows that
    // the setter uses the same conversion; the arithmetic check on element 2 does not depend on it
    // beyond that.
    m_Device->CalculateDeviceProjectionMatrix(expected, false, false);
    // GetTransformState returns a reference, so this clears the live bits. The exact comparison
    // after the setter then sees only what that call marked.
    m_Device->GetTransformState().dirty = 0;
    m_Device->SetProjectionMatrix(projection);
    EXPECT_EQ(m_Device->GetTransformState().dirty, static_cast<uint32_t>(D3D12TransformState::kProjectionDirty));
    ExpectMatrixEq(m_Device->GetProjectionMatrix(), projection, "projection as given");
    ExpectMatrixEq(m_Device->GetDeviceProjectionMatrix(), expected, "device projection");
    // Row 2 is half of rows 2 and 3: depth from -1..1 to 0..1.
    EXPECT_FLOAT_EQ(m_Device->GetDeviceProjectionMatrix()[2], 0.5f * (projection[2] + projection[3]));

    m_Device->GetTransformState().dirty = 0;
    // No new projection is set here: the flag alone must rebuild the device matrix from the stored
    // one. Element 5, in row 1, changes sign.
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_EQ(m_Device->GetTransformState().dirty, static_cast<uint32_t>(D3D12TransformState::kProjectionDirty));
    EXPECT_FLOAT_EQ(m_Device->GetDeviceProjectionMatrix()[5], -expected[5]);
    m_Device->GetTransformState().dirty = 0;
    // Setting the value it already has must not flip again. A second negation would bring element
    // 5 back to expected[5], and a dirty bit would cause needless work.
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_EQ(m_Device->GetTransformState().dirty, 0u) << "no change, nothing marked";
    EXPECT_FLOAT_EQ(m_Device->GetDeviceProjectionMatrix()[5], -expected[5]);

    // The other order: the projection arrives while the flag is already on, so the setter itself
    // has to include the flip. The third argument asks the conversion for it.
    Matrix4x4f flipped = projection;
    m_Device->CalculateDeviceProjectionMatrix(flipped, false, true);
    m_Device->SetProjectionMatrix(projection);
    ExpectMatrixEq(m_Device->GetDeviceProjectionMatrix(), flipped, "device projection while inverted");
}

// Each matrix gets a value other than identity first, so a matrix that InvalidateState leaves
// alone is noticed.
TEST_F(GfxDeviceD3D12DrawTest, InvalidateStateSetsTheMatricesToIdentityAndMarksThemAllDirty)
{
    m_Device->SetProjectionMatrix(Numbered(1.0f));
    m_Device->SetViewMatrix(Numbered(2.0f));
    m_Device->SetWorldMatrix(Numbered(3.0f));
    // Makes the device compute a product that is not identity. The world-view check after the
    // reset would then catch a stale result.
    m_Device->GetWorldViewMatrix();
    m_Device->SetUserBackfaceMode(true);
    m_Device->InvalidateState();
    ExpectMatrixEq(m_Device->GetWorldMatrix(), Matrix4x4f::identity, "world");
    ExpectMatrixEq(m_Device->GetViewMatrix(), Matrix4x4f::identity, "view");
    ExpectMatrixEq(m_Device->GetProjectionMatrix(), Matrix4x4f::identity, "projection");
    // Identity here means the reset writes the device matrix directly. Passed through the depth
    // conversion, an identity projection would have 0.5 at elements 10 and 14.
    ExpectMatrixEq(m_Device->GetDeviceProjectionMatrix(), Matrix4x4f::identity, "device projection");
    ExpectMatrixEq(m_Device->GetBuiltinParamValues().GetMatrix(2), Matrix4x4f::identity, "view-projection");
    // Has to come before the world-view matrix is read on the next line, because that read clears
    // the world and view bits.
    EXPECT_EQ(m_Device->GetTransformState().dirty, static_cast<uint32_t>(D3D12TransformState::kAllDirty));
    ExpectMatrixEq(m_Device->GetWorldViewMatrix(), Matrix4x4f::identity, "world-view");
    EXPECT_FALSE(m_Device->GetUserBackfaceMode());
}

// The count behind the primitives is the index count for an indexed range and the vertex count
// otherwise, while the vertex statistic takes the vertex count in both cases. Needs no device,
// since AddD3D12RangeStats works on the statistics object it is given.
TEST(D3D12DrawStats, EachRangeAddsItsPrimitivesByTopology)
{
    struct Case
    {
        // A plain integer like the field of the range, so the table can hold 77 too. That topology
        // adds no primitives, yet its vertices and its call still count.
        uint32_t topology;
        bool indexed;
        uint32_t indexCount, vertexCount;
        int triangles;
    };
    // Incomplete primitives are dropped: 7 vertices make 2 triangles, 10 make 2 quads or 4
    // triangles, 9 indices make 4 lines. Strips lose their first elements, so 10 indices make 8
    // triangles and 6 make 5 lines, and a single vertex gives 0 rather than a negative count. In
    // each row the count that is not used differs enough to show up if it were.
    const Case cases[] = {
        {kPrimitiveTriangles, true, 12, 40, 4},     {kPrimitiveTriangles, false, 99, 7, 2},
        {kPrimitiveTriangleStrip, true, 10, 30, 8}, {kPrimitiveTriangleStrip, false, 0, 1, 0},
        {kPrimitiveQuads, false, 0, 10, 4},         {kPrimitiveLines, true, 9, 9, 4},
        {kPrimitiveLineStrip, false, 5, 1, 0},      {kPrimitiveLineStrip, true, 6, 2, 5},
        {kPrimitivePoints, false, 0, 17, 17},       {77, false, 0, 30, 0},
    };
    for (const Case& c : cases)
    {
        GfxDeviceStats stats;
        // Counting starts with this call. The object named off below goes without it and stays at
        // zero.
        stats.BeginFrameStats();
        const DrawBuffersRange range = {c.topology, 0, c.indexCount, 0, 0, c.vertexCount, 0};
        // The last argument marks the first range of a batch. Two ranges therefore give twice the
        // triangles and vertices and two calls, but one batch.
        AddD3D12RangeStats(stats, range, c.indexed, true);
        AddD3D12RangeStats(stats, range, c.indexed, false);
        EXPECT_EQ(stats.GetDrawStats().triangles, 2 * c.triangles) << "topology " << c.topology << " indexed " << c.indexed;
        EXPECT_EQ(stats.GetDrawStats().vertices, 2 * static_cast<int>(c.vertexCount)) << "topology " << c.topology;
        EXPECT_EQ(stats.GetDrawStats().calls, 2);
        EXPECT_EQ(stats.GetDrawStats().batches, 1) << "one batch for the first range";
    }
    GfxDeviceStats off;
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 3, 0, 0, 3, 0};
    AddD3D12RangeStats(off, range, true, true);
    EXPECT_EQ(off.GetDrawStats().calls, 0) << "statistics off";
    EXPECT_EQ(off.GetDrawStats().batches, 0);
}

TEST_F(GfxDeviceD3D12DrawTest, SparseTexturesAreUnsupportedAndDisplaysActivate)
{
    // Starts at 5 by 5 so that the zeros expected below must have been written by the call. The
    // return value is the address of the info passed in, and a tile size of zero tells the caller
    // that there are no sparse textures.
    SparseTextureInfo info = {5, 5};
    EXPECT_EQ(m_Device->CreateSparseTexture(&info, 11, static_cast<TextureFormat>(4), 256, 256, 1, static_cast<TextureColorSpace>(0)),
              &info);
    EXPECT_EQ(info.tileWidth, 0);
    EXPECT_EQ(info.tileHeight, 0);
    EXPECT_TRUE(m_Device->ActivateDisplay(1));
    EXPECT_TRUE(m_Device->SetDisplayTarget(1));
}

// An update does two things for each buffer with a bind point: it enters the buffer in the table,
// and it copies the data if the buffer's bit in the mask is set. The three buffers cover both
// together, a set bit without a bind point, and a bind point without a set bit.
TEST_F(GfxDeviceD3D12DrawTest, ConstantBufferUpdatesCopyTheDirtyOnesAndFillTheTableByBindPoint)
{
    const uint32_t sizes[3] = {16, 32, 8};
    ConstantBufferHandle buffers[3];
    m_Device->CreateComputeConstantBuffers(3, sizes, buffers);
    for (const ConstantBufferHandle& handle : buffers)
    {
        ASSERT_TRUE(handle.IsValid());
        const ConstantBufferD3D12* buffer = static_cast<const ConstantBufferD3D12*>(handle.object);
        // A new buffer starts dirty and without a GPU address, so its contents still have to be
        // uploaded before a shader can read them.
        EXPECT_TRUE(buffer->dirty);
        EXPECT_EQ(buffer->gpuAddress, 0u);
    }
    std::vector<uint8_t> data(64);
    // Bytes 1 to 64, none of them zero, so copied data cannot be mistaken for a buffer's initial
    // zeros.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    // Byte offsets into data, used with sizes: the pieces are bytes 0 to 15, 16 to 47 and 48 to
    // 55, all inside the 64 bytes.
    const uint32_t offsets[3] = {0, 16, 48};
    // Slots by buffer: the first goes to 4, the second has none because of the -1, and the third
    // goes to 1.
    const int bindPoints[3] = {4, -1, 1};
    // Clears the marks left by creation, so a mark seen after the update comes from the update.
    for (const ConstantBufferHandle& handle : buffers)
        static_cast<ConstantBufferD3D12*>(handle.object)->dirty = false;
    // Bit 2 clean: the third buffer keeps its zeros.
    m_Device->UpdateComputeConstantBuffers(3, buffers, 0x3, data.size(), data.data(), sizes, offsets, bindPoints);

    // A reference to the shared tables, not a copy, so the checks after each later call read the
    // current contents.
    const D3D12ComputeTables& tables = GetD3D12ComputeTables();
    const ConstantBufferD3D12* first = static_cast<const ConstantBufferD3D12*>(buffers[0].object);
    const ConstantBufferD3D12* second = static_cast<const ConstantBufferD3D12*>(buffers[1].object);
    const ConstantBufferD3D12* third = static_cast<const ConstantBufferD3D12*>(buffers[2].object);
    // The highest used slot plus one, 4 + 1 = 5, and not the number of bound buffers, which is 2.
    // The unused slots below it have to be null.
    EXPECT_EQ(tables.constantBufferCount, 5);
    EXPECT_EQ(tables.constantBuffers[4], first);
    EXPECT_EQ(tables.constantBuffers[1], third);
    for (int slot : {0, 2, 3})
        EXPECT_EQ(tables.constantBuffers[slot], nullptr) << slot;
    EXPECT_EQ(std::memcmp(first->data, data.data(), 16), 0);
    EXPECT_TRUE(first->dirty);
    EXPECT_FALSE(second->dirty) << "without a bind point nothing is copied";
    EXPECT_EQ(second->data[0], 0);
    EXPECT_FALSE(third->dirty);
    EXPECT_EQ(third->data[0], 0);

    // Each update starts from an empty table.
    const int onlyFirst[3] = {0, -1, -1};
    // A mask of 0 copies nothing but still binds: the first buffer moves from slot 4 to slot 0 and
    // the count drops to 1.
    m_Device->UpdateComputeConstantBuffers(3, buffers, 0, data.size(), data.data(), sizes, offsets, onlyFirst);
    EXPECT_EQ(tables.constantBufferCount, 1);
    EXPECT_EQ(tables.constantBuffers[0], first);
    EXPECT_EQ(tables.constantBuffers[4], nullptr);

    // Destroying also clears the handles and the table entries. first, second and third point at
    // destroyed objects from here on and must not be read.
    m_Device->DestroyComputeConstantBuffers(3, buffers);
    EXPECT_EQ(tables.constantBuffers[0], nullptr) << "a destroyed buffer leaves the table";
    for (const ConstantBufferHandle& handle : buffers)
        EXPECT_FALSE(handle.IsValid());
}

// The counts are the highest slot plus one for each table, and ids for which no object exists
// still take up their slots. The test creates no resources for the ids it passes.
TEST_F(GfxDeviceD3D12DrawTest, ResourceUpdatesCountTheHighestSlotOfEachTableAndResetTheLastOnes)
{
    const TextureID textures[1] = {0};
    const uint32_t dims[1] = {2};
    // Two 16-bit halves packed into one value. Both are below the buffer slot 5 used further down,
    // so that slot decides the shader resource count: 5 + 1 = 6.
    const uint32_t textureSlots[1] = {(3u << 16) | 2u};
    // The low half holds the sampler slot: 6 gives a count of 7.
    const uint32_t samplers[1] = {(1u << 16) | 6u};
    const ComputeBufferID inputs[1] = {12345};
    const int inputSlots[1] = {5};
    const uint64_t counters[1] = {0};
    // Each output names a buffer or a texture and has 0 in the other array, so entry 0 is a buffer
    // and entry 1 a texture.
    const ComputeBufferID outputs[2] = {12345, 0};
    const TextureID outputTextures[2] = {0, 99};
    const uint32_t outputDims[2] = {0, 2};
    // The top bit is not part of the slot number. It has to be masked off, leaving 3 and a count
    // of 4; taken as a whole, the value would be negative.
    const int outputSlots[2] = {1, static_cast<int>(0x80000000u | 3u)};
    m_Device->UpdateComputeResources(1, textures, dims, textureSlots, 1, samplers, 1, inputs, inputSlots, counters, 2, outputs,
                                     outputTextures, outputDims, outputSlots, counters);
    const D3D12ComputeTables& tables = GetD3D12ComputeTables();
    EXPECT_EQ(tables.srvCount, 6);
    EXPECT_EQ(tables.samplerCount, 7);
    EXPECT_EQ(tables.uavCount, 4);
    // Unknown buffers and textures read the null views.
    EXPECT_EQ(tables.block.stages[0].srv[5].ptr, m_Device->GetNullDescriptor(1).handle.ptr);
    EXPECT_EQ(tables.block.uav[1].ptr, m_Device->GetNullDescriptor(3).handle.ptr);
    EXPECT_EQ(tables.block.uav[3].ptr, m_Device->GetNullDescriptor(3).handle.ptr);

    // With all counts at zero the arrays may be null. An empty update is thus the way to clear
    // what an earlier one bound, which matters because the tables are shared.
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
    EXPECT_EQ(tables.srvCount, 0);
    EXPECT_EQ(tables.samplerCount, 0);
    EXPECT_EQ(tables.uavCount, 0);
}

TEST_F(GfxDeviceD3D12DrawTest, AComputeProgramKeepsACopyOfItsBytecodeUntilItsFrameIsDone)
{
    // Nine bytes that are no complete shader container. They are enough here, as creating the
    // program copies the bytes and the test never dispatches it.
    std::vector<uint8_t> code = {'D', 'X', 'B', 'C', 1, 2, 3, 4, 5};
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, code.data(), code.size());
    ASSERT_TRUE(program.IsValid());
    // A reference into the program object, so it must not be used after the program is destroyed
    // below.
    const D3D12_SHADER_BYTECODE& bytecode = static_cast<const ComputeProgramD3D12*>(program.object)->GetBytecode();
    const std::vector<uint8_t> expected = code;
    // The source is overwritten but not freed. A program that had kept the caller's pointer would
    // now show zeros, and the pointer comparison still has a live address to compare with.
    code.assign(code.size(), 0);
    ASSERT_EQ(bytecode.BytecodeLength, expected.size());
    EXPECT_NE(bytecode.pShaderBytecode, static_cast<const void*>(code.data()));
    EXPECT_EQ(std::memcmp(bytecode.pShaderBytecode, expected.data(), expected.size()), 0);

    // Other objects may already be waiting in the queue, so the test compares with this number
    // rather than with zero.
    const size_t pending = D3D12ReleaseQueue::GetPendingCount();
    // The handle is cleared at once, while the object goes into the release queue, because
    // commands in flight could still use its bytecode.
    m_Device->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1) << "released once its frame has finished";
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1) << "a cleared handle is nothing to destroy";
}

// Follows one buffer through its life: creation, writing, reading with too large and too small a
// size, calls that must do nothing, being created again under the same id, and destruction.
TEST_F(GfxDeviceD3D12DrawTest, ComputeBufferDataRoundTripsAndReadsNoMoreThanTheBufferHolds)
{
    const ComputeBufferID id = 901;
    // Eight elements of 4 bytes make 32 bytes. With flags of 0 the buffer gets both views but no
    // counter.
    m_Device->CreateComputeBuffer(id, 8, 4, 0);
    const ComputeBufferD3D12* record = FindComputeBufferD3D12(id);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->buffer, nullptr);
    ASSERT_NE(record->buffer->GetResource(), nullptr);
    EXPECT_EQ(record->buffer->GetSize(), 32u);
    EXPECT_NE(record->srv.block, nullptr);
    EXPECT_NE(record->uav.block, nullptr);
    EXPECT_EQ(record->counter, nullptr);

    std::vector<uint32_t> values(8);
    // Values from 0x1000 to 0x1031, all different and none zero, so a shifted or missing word is
    // noticed.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0x1000u + static_cast<uint32_t>(i * i);
    m_Device->SetComputeBufferData(id, values.data(), values.size() * 4);
    // Twelve words asked of an eight-word buffer: the last four stay as they were.
    std::vector<uint32_t> read(12, 0xDEADBEEFu);
    // Asks for 48 bytes of a 32-byte buffer. The marker words past the end show that the copy is
    // cut to the buffer's size and does not write into the rest of the destination.
    m_Device->GetComputeBufferData(id, read.data(), read.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read[i], values[i]) << i;
    for (size_t i = values.size(); i < read.size(); ++i)
        EXPECT_EQ(read[i], 0xDEADBEEFu) << i;

    // Fewer bytes than the buffer holds: only those.
    std::vector<uint32_t> part(2, 0);
    m_Device->GetComputeBufferData(id, part.data(), 4);
    EXPECT_EQ(part[0], values[0]);
    EXPECT_EQ(part[1], 0u);

    // Nothing happens for an unknown id, a null destination or no bytes.
    std::vector<uint32_t> untouched(2, 7u);
    m_Device->GetComputeBufferData(4242, untouched.data(), 8);
    m_Device->GetComputeBufferData(id, untouched.data(), 0);
    m_Device->GetComputeBufferData(id, nullptr, 8);
    m_Device->SetComputeBufferData(4242, values.data(), 8);
    EXPECT_EQ(untouched, std::vector<uint32_t>(2, 7u));

    ID3D12Resource* resource = record->buffer->GetResource();
    // Creating under an existing id compares the size in bytes: 4 elements of 8 are again 32, so
    // the resource stays although count and stride have changed.
    m_Device->CreateComputeBuffer(id, 4, 8, 0);
    EXPECT_EQ(FindComputeBufferD3D12(id)->buffer->GetResource(), resource) << "same size: kept";
    // 16 * 4 = 64 bytes no longer matches 32, so the resource is replaced. Code that holds a
    // resource pointer across such a call is left with the old one.
    m_Device->CreateComputeBuffer(id, 16, 4, 0);
    EXPECT_NE(FindComputeBufferD3D12(id)->buffer->GetResource(), resource) << "a new size: made again";
    EXPECT_EQ(FindComputeBufferD3D12(id)->buffer->GetSize(), 64u);

    m_Device->DestroyComputeBuffer(id);
    EXPECT_EQ(FindComputeBufferD3D12(id), nullptr);
}

// CopyComputeBufferCount writes the 4-byte counter of the source into the destination at an offset
// given in bytes. The destination here is a buffer without views.
TEST_F(GfxDeviceD3D12DrawTest, CounterBuffersStartAtZeroAndTheirCountIsCopiedAtTheOffset)
{
    const ComputeBufferID appendBuffer = 902;
    const ComputeBufferID arguments = 903;
    // Flag 2 adds the 4-byte counter buffer to the append buffer. Flag 256 on the next one gives
    // neither a counter nor views.
    m_Device->CreateComputeBuffer(appendBuffer, 4, 16, 2);
    m_Device->CreateComputeBuffer(arguments, 4, 4, 256);
    const ComputeBufferD3D12* append = FindComputeBufferD3D12(appendBuffer);
    const ComputeBufferD3D12* args = FindComputeBufferD3D12(arguments);
    ASSERT_NE(append->counter, nullptr);
    EXPECT_EQ(append->counter->GetSize(), 4u);
    EXPECT_EQ(args->counter, nullptr);
    EXPECT_EQ(args->uav.block, nullptr) << "bit 8: no views";
    EXPECT_EQ(args->srv.block, nullptr);

    // None of the words is zero, so a zero read back can come only from the counter.
    const uint32_t filled[4] = {11, 22, 33, 44};
    m_Device->SetComputeBufferData(arguments, filled, sizeof(filled));
    // Byte offset 8 is word 2, so the counter's 0 replaces 33 and the words on either side stay.
    m_Device->CopyComputeBufferCount(appendBuffer, arguments, 8);
    uint32_t read[4] = {};
    m_Device->GetComputeBufferData(arguments, read, sizeof(read));
    EXPECT_EQ(read[0], 11u);
    EXPECT_EQ(read[1], 22u);
    EXPECT_EQ(read[2], 0u) << "the counter's value";
    EXPECT_EQ(read[3], 44u);

    // A source without a counter copies nothing.
    m_Device->CopyComputeBufferCount(arguments, arguments, 0);
    m_Device->GetComputeBufferData(arguments, read, sizeof(read));
    EXPECT_EQ(read[0], 11u);

    m_Device->DestroyComputeBuffer(appendBuffer);
    m_Device->DestroyComputeBuffer(arguments);
}

// The counterpart of the test with unknown ids: existing buffers must appear with their own views
// and resources, and the slots below them that nobody bound get the null views.
TEST_F(GfxDeviceD3D12DrawTest, ResourceUpdatesPutTheComputeBuffersViewsAtTheirSlots)
{
    const ComputeBufferID input = 904;
    const ComputeBufferID output = 905;
    m_Device->CreateComputeBuffer(input, 4, 4, 0);
    m_Device->CreateComputeBuffer(output, 4, 4, 1);
    const ComputeBufferID inputs[1] = {input};
    // Slot 2 makes the count 3 with slots 0 and 1 unbound. The output below sits in slot 1, giving
    // a count of 2 with slot 0 unbound.
    const int inputSlots[1] = {2};
    const uint64_t counters[1] = {0};
    const ComputeBufferID outputs[1] = {output};
    const TextureID outputTextures[1] = {0};
    const uint32_t outputDims[1] = {0};
    const int outputSlots[1] = {1};
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, inputs, inputSlots, counters, 1, outputs, outputTextures,
                                     outputDims, outputSlots, counters);
    const D3D12ComputeTables& tables = GetD3D12ComputeTables();
    EXPECT_EQ(tables.srvCount, 3);
    EXPECT_EQ(tables.uavCount, 2);
    EXPECT_EQ(tables.block.stages[0].srv[2].ptr, FindComputeBufferD3D12(input)->srv.handle.ptr);
    // The resources are kept in an array parallel to the views, so both must be filled at the same
    // index.
    EXPECT_EQ(tables.block.stages[0].srvResources[2], FindComputeBufferD3D12(input)->buffer->GetResource());
    EXPECT_EQ(tables.block.stages[0].srv[0].ptr, m_Device->GetNullDescriptor(1).handle.ptr);
    EXPECT_EQ(tables.block.uav[1].ptr, FindComputeBufferD3D12(output)->uav.handle.ptr);
    EXPECT_EQ(tables.block.uavResources[1], FindComputeBufferD3D12(output)->buffer->GetResource());
    EXPECT_EQ(tables.block.uav[0].ptr, m_Device->GetNullDescriptor(3).handle.ptr);
    m_Device->DestroyComputeBuffer(input);
    m_Device->DestroyComputeBuffer(output);
}

TEST_F(GfxDeviceD3D12DrawTest, VertexAndIndexBuffersAreListedWrittenAndUnlisted)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    // A new buffer is found at the head of the device's list. At the end of the test, null heads
    // show that deletion took both buffers out again.
    EXPECT_EQ(m_Device->GetFirstVertexBuffer(), vertices);
    EXPECT_EQ(m_Device->GetFirstIndexBuffer(), indices);
    const float data[6] = {1, 2, 3, 4, 5, 6};
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 3, sizeof(data), data, 0);
    EXPECT_EQ(vertices->m_Size, static_cast<int>(sizeof(data)));
    EXPECT_EQ(vertices->m_Mode, kGfxBufferModeDynamic);
    EXPECT_EQ(vertices->m_Usage, 3);
    BufferD3D12& buffer = static_cast<VertexBufferD3D12*>(vertices)->buffer;
    ASSERT_NE(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetKind(), kD3D12BufferVertex);
    // Eight bytes starting at byte 8. The pointer returned already includes the offset, so
    // mapped[0] is the third float, 3, and the earlier contents are visible through it.
    float* mapped = static_cast<float*>(m_Device->BeginVertexBufferWrite(vertices, 8, 8));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[0], 3.0f);
    EXPECT_EQ(buffer.GetMappedEnd() - buffer.GetMappedBegin(), 8u);
    // Takes the number of bytes written and ends the mapping; the pointer in mapped must not be
    // used afterwards.
    m_Device->EndVertexBufferWrite(vertices, 8);
    EXPECT_EQ(buffer.GetMappedEnd(), buffer.GetMappedBegin()) << "the range is cleared";

    const uint16_t index[3] = {0, 1, 2};
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, 0, sizeof(index), index, 0);
    EXPECT_EQ(static_cast<IndexBufferD3D12*>(indices)->buffer.GetKind(), kD3D12BufferIndex);
    EXPECT_EQ(indices->m_Size, 6);

    // Runs the commands recorded so far and waits for them, so that no work in flight refers to
    // the buffers when they are deleted.
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
    EXPECT_EQ(m_Device->GetFirstVertexBuffer(), nullptr);
    EXPECT_EQ(m_Device->GetFirstIndexBuffer(), nullptr);
}

// The size is part of a buffer's identity: name 7 with 64 bytes and name 7 with 128 bytes are two
// buffers, and name 8 adds a third.
TEST_F(GfxDeviceD3D12DrawTest, ARegisteredConstantBufferIsKeyedByNameIndexAndSize)
{
    ConstantBuffersD3D12& buffers = m_Device->GetConstantBuffers();
    // The device may hold constant buffers already, so the checks count from here.
    const size_t before = buffers.GetCount();
    m_Device->RegisterConstantBuffer(7, 64);
    m_Device->RegisterConstantBuffer(7, 64);
    EXPECT_EQ(buffers.GetCount(), before + 1) << "the same name and size: one buffer";
    m_Device->RegisterConstantBuffer(7, 128);
    m_Device->RegisterConstantBuffer(8, 64);
    EXPECT_EQ(buffers.GetCount(), before + 3);
    // The key for name 7 with 128 bytes is (128 << 16) | 7 = 8388615. The count on the next line
    // stays the same, which shows that the buffer was found and not created.
    EXPECT_EQ(buffers.FindOrCreate(7u | (128u << 16), 128).size, 128u);
    EXPECT_EQ(buffers.GetCount(), before + 3) << "found under (size << 16) | name index";
}

namespace
{
// Records topologies and draws as text.
class RangeRecordingList : public FakeGraphicsCommandListBase
{
public:
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) override
    {
        // Written as the number of the enumerator, the same form the expected strings below are
        // built in.
        calls.push_back("topology " + std::to_string(static_cast<int>(topology)));
    }
    void STDMETHODCALLTYPE DrawInstanced(UINT count, UINT instances, UINT start, UINT startInstance) override
    {
        // The arguments in call order: vertex count, instance count, first vertex, first instance.
        calls.push_back("draw " + std::to_string(count) + " " + std::to_string(instances) + " " + std::to_string(start) + " " +
                        std::to_string(startInstance));
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT count, UINT instances, UINT start, INT baseVertex, UINT startInstance) override
    {
        // The arguments in call order: index count, instance count, first index, base vertex,
        // first instance. The base vertex is signed and is printed as such.
        calls.push_back("indexed " + std::to_string(count) + " " + std::to_string(instances) + " " + std::to_string(start) + " " +
                        std::to_string(baseVertex) + " " + std::to_string(startInstance));
    }
    // Both kinds of call go into one list, so a test can check that a topology is set before the
    // draw it belongs to.
    std::vector<std::string> calls;
};
} // namespace

// Records into a fake list and compares the calls as text, so no device is needed. The two ranges
// differ in every field that reaches a draw, which shows a value carried over from the first to
// the second.
TEST(D3D12DrawRanges, EachRangeSetsItsTopologyAndDrawsFromItsOwnStart)
{
    // The fields in order: topology, index start in bytes, index count, base vertex, first vertex,
    // vertex count. Indices have 2 bytes, so the starts 12 and 40 become first index 6 and 20;
    // without indices the draws start at vertex 99 and 5.
    const DrawBuffersRange ranges[2] = {
        {kPrimitiveTriangles, 12, 6, 4, 99, 10, 0},
        {kPrimitiveLineStrip, 40, 3, 0, 5, 7, 0},
    };
    struct Case
    {
        bool indexed, tessellated;
        std::vector<std::string> calls;
    };
    // Builds the expected text with the same function the recorder should use, so the cases check
    // which topology is chosen and when, not its numeric value.
    const auto topology = [](GfxPrimitiveType type, bool tessellated) {
        return "topology " + std::to_string(static_cast<int>(GetD3D12Topology(type, tessellated)));
    };
    const Case cases[] = {
        {true,
         false,
         {topology(kPrimitiveTriangles, false), "indexed 6 1 6 4 0", topology(kPrimitiveLineStrip, false), "indexed 3 1 20 0 0"}},
        {false, false, {topology(kPrimitiveTriangles, false), "draw 10 1 99 0", topology(kPrimitiveLineStrip, false), "draw 7 1 5 0"}},
        {true, true, {topology(kPrimitiveTriangles, true), "indexed 6 1 6 4 0", topology(kPrimitiveLineStrip, true), "indexed 3 1 20 0 0"}},
    };
    // Without this difference the tessellated case would expect the same text as the first one and
    // prove nothing.
    EXPECT_NE(GetD3D12Topology(kPrimitiveTriangles, true), GetD3D12Topology(kPrimitiveTriangles, false));
    for (const Case& c : cases)
    {
        RangeRecordingList list;
        RecordD3D12DrawRanges(&list, ranges, 2, c.indexed, c.tessellated);
        EXPECT_EQ(list.calls, c.calls) << "indexed " << c.indexed << " tessellated " << c.tessellated;
    }
}

namespace
{
// Thread i of groups of 64 writes i * i + 7 into element i of u0.
const char kFillShader[] = "cs_5_0\n"
                           "dcl_globalFlags refactoringAllowed\n"
                           "dcl_uav_structured u0, 4\n"
                           "dcl_input vThreadID.x\n"
                           "dcl_temps 1\n"
                           "dcl_thread_group 64, 1, 1\n"
                           "imul null, r0.x, vThreadID.x, vThreadID.x\n"
                           "iadd r0.x, r0.x, l(7)\n"
                           "store_structured u0.x, vThreadID.x, l(0), r0.x\n"
                           "ret\n";

// A root signature with one UAV table, as a dispatch of the fill shader binds.
ID3D12RootSignature* CreateOneUAVRootSignature()
{
    // One UAV from register 0 in space 0, which is the u0 of the fill shader.
    D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_ROOT_PARAMETER parameter = {};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable.NumDescriptorRanges = 1;
    // Points at a local variable, as desc does with the parameter. Both have to live until the
    // serialization below has written them into the blob.
    parameter.DescriptorTable.pDescriptorRanges = &range;
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC desc = {1, &parameter, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    // All three start as null, so the cleanup can tell which blobs exist and a failed
    // serialization returns a null signature.
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    ID3D12RootSignature* signature = nullptr;
    if (GetD3D12SerializeRootSignature()(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors) == S_OK)
        GetD3D12Device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                              reinterpret_cast<void**>(&signature));
    if (blob != nullptr)
        blob->Release();
    if (errors != nullptr)
        errors->Release();
    // The caller owns this reference and has to release it; the blobs are no longer needed once
    // the signature exists.
    return signature;
}
} // namespace

// Pipeline states are cached per program, and destroying a program must drop its entries, because
// their key refers to bytecode that goes away with it.
TEST_F(GfxDeviceD3D12DrawTest, DestroyingAComputeProgramReleasesItsPipelineStates)
{
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(kFillShader, shader, error)) << error;
    EXPECT_EQ(shader.counts.uavs, 1);
    ComputeProgramHandle first;
    ComputeProgramHandle second;
    m_Device->CreateComputeProgram(&first, shader.container.data(), shader.container.size());
    // The same bytes as the first program, but in a copy of its own. The two must get separate
    // pipeline states, so that destroying one leaves the other's in place.
    m_Device->CreateComputeProgram(&second, shader.container.data(), shader.container.size());
    ID3D12RootSignature* signature = CreateOneUAVRootSignature();
    ASSERT_NE(signature, nullptr);
    // The cache is shared and may hold entries from other work, so the counts are taken relative
    // to this one.
    const size_t before = GetComputePipelineStateCount();
    for (const ComputeProgramHandle* program : {&first, &second})
    {
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = signature;
        desc.CS = static_cast<const ComputeProgramD3D12*>(program->object)->GetBytecode();
        ASSERT_NE(GetComputePipelineState(GetD3D12Device(), desc), nullptr);
    }
    EXPECT_EQ(GetComputePipelineStateCount(), before + 2);
    m_Device->DestroyComputeProgram(first);
    EXPECT_EQ(GetComputePipelineStateCount(), before + 1) << "only the destroyed program's pipeline goes";
    m_Device->DestroyComputeProgram(second);
    EXPECT_EQ(GetComputePipelineStateCount(), before);
    // Gives up the reference that CreateOneUAVRootSignature returned.
    signature->Release();
}

// Runs the whole path: assemble the shader, create the program, bind the buffer as output,
// dispatch, and read the results back.
TEST_F(GfxDeviceD3D12DrawTest, AComputeProgramFillsAStructuredBufferWithAFunctionOfTheThreadId)
{
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(kFillShader, shader, error)) << error;
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, shader.container.data(), shader.container.size());
    const ComputeBufferID id = 910;
    constexpr uint32_t kCount = 256;
    m_Device->CreateComputeBuffer(id, kCount, 4, 0);
    const ComputeBufferID outputs[1] = {id};
    const TextureID outputTextures[1] = {0};
    const uint32_t outputDims[1] = {0};
    // Slot 0 corresponds to u0 in the shader. In another slot the writes would not reach this
    // buffer.
    const int outputSlots[1] = {0};
    const uint64_t counters[1] = {0};
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, outputs, outputTextures,
                                     outputDims, outputSlots, counters);
    // 256 / 64 = 4 groups of 64 threads give thread ids 0 to 255, one for each element.
    m_Device->DispatchComputeProgram(program, kCount / 64, 1, 1);
    std::vector<uint32_t> values(kCount, 0);
    // Nothing is submitted or waited for here, so the read itself must see to it that the dispatch
    // has finished before it copies.
    m_Device->GetComputeBufferData(id, values.data(), values.size() * 4);
    // Thread 10 writes 10 * 10 + 7 = 107 and thread 255 writes 65032. The smallest result is 7, so
    // an element left at zero is noticed.
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], i * i + 7u) << "thread " << i;
    m_Device->DestroyComputeBuffer(id);
    m_Device->DestroyComputeProgram(program);
}

// Direct3D 12 needs a root signature even for a shader without resources. The dispatch must
// therefore set an empty one instead of skipping that step.
TEST_F(GfxDeviceD3D12DrawTest, ADispatchWithNothingBoundStillAppliesARootSignatureWithoutParameters)
{
    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader("cs_5_0\ndcl_thread_group 1, 1, 1\nret\n", shader, error)) << error;
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, shader.container.data(), shader.container.size());
    // Empties the shared tables, together with the constant buffer update below, so bindings left
    // from earlier work cannot add root parameters.
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
    m_Device->UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Starts after the setup, so the comparison with an empty text covers what the dispatch itself
    // prints.
    ConsoleCapture console;
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(console.Finish(), "");
    // Read before the list is executed further down, while it still holds the state that the
    // dispatch applied.
    const D3D12ComputeState& applied = m_Device->GetCurrentCommandList()->GetAppliedComputeState();
    ASSERT_NE(applied.rootSignatureRecord, nullptr);
    EXPECT_NE(applied.rootSignature, nullptr);
    EXPECT_NE(applied.pipelineState, nullptr);
    // The key is filled with zero bytes first, so all counts are zero, and then gets the compute
    // bit alone: no UAVs, but still marked as compute.
    D3D12RootSignatureKey empty;
    std::memset(&empty, 0, sizeof(empty));
    empty.uavCountAndCompute = D3D12RootSignatureKey::kComputeBit;
    EXPECT_EQ(applied.rootSignatureKey, empty);
    // With no resources, no stage may have a root parameter index; any other value would point at
    // a parameter the signature lacks.
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        EXPECT_EQ(applied.rootSignatureRecord->srvCbvIndex[stage], kD3D12NoRootParameter);
        EXPECT_EQ(applied.rootSignatureRecord->samplerIndex[stage], kD3D12NoRootParameter);
    }
    EXPECT_EQ(applied.rootSignatureRecord->uavIndex, kD3D12NoRootParameter);
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    m_Device->DestroyComputeProgram(program);
}

// Compute uses the layout of the graphics key and fills the first stage's entry of each group, so
// the compute bit is what separates the two kinds of key.
TEST(D3D12ComputeKey, TheCountsGoInTheFirstStagesPositionsAndTheUAVsCarryTheComputeBit)
{
    D3D12ComputeTables tables = {};
    tables.srvCount = 3;
    tables.constantBufferCount = 2;
    tables.samplerCount = 1;
    tables.uavCount = 5;
    const D3D12RootSignatureKey key = MakeD3D12ComputeRootSignatureKey(tables);
    // Three groups of five bytes, one byte per stage: shader resources from byte 0, constant
    // buffers from 5, samplers from 10. The last byte holds the UAV count with the compute bit on
    // top: 5 | 0x80 = 0x85.
    const uint8_t expected[16] = {3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x85};
    EXPECT_EQ(std::memcmp(&key, expected, 16), 0);
    EXPECT_TRUE(key.IsCompute());
    EXPECT_EQ(key.GetUavCount(), 5);
}

// While no scissor is set, the scissor rectangle follows the viewport. Setting one separates the
// two until DisableScissor joins them again.
TEST_F(GfxDeviceD3D12DrawTest, ViewportAndScissorGoThroughTheBindingState)
{
    RectT<int> rect;
    m_Device->SetViewport(RectT<int>(1, 2, 30, 40));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    // A reference to the live state, so the checks below see each later change without fetching it
    // again.
    const D3D12GraphicsState& state = m_Device->GetBindingState().GetGraphicsState();
    EXPECT_EQ(state.scissor, (D3D12Rect{1, 2, 30, 40})) << "no scissor set: it follows the viewport";
    m_Device->SetScissorRect(RectT<int>(5, 6, 7, 8));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->GetScissorRect(&rect);
    EXPECT_EQ(rect, RectT<int>(5, 6, 7, 8));
    // Moves the viewport while a scissor is set. The new rectangle becomes the scissor once
    // DisableScissor is called.
    m_Device->SetViewport(RectT<int>(3, 4, 50, 60));
    EXPECT_EQ(state.scissor, (D3D12Rect{5, 6, 7, 8})) << "a set scissor stays";
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    m_Device->GetScissorRect(&rect);
    EXPECT_EQ(rect, RectT<int>(3, 4, 50, 60)) << "the scissor is the viewport again";
    m_Device->GetViewport(&rect);
    EXPECT_EQ(rect, RectT<int>(3, 4, 50, 60));
}

// Each setter is checked from two sides: through the device's getter, where there is one, and in
// the field the draws read. The settings that need another pipeline state are stored in
// state.pipeline.
TEST_F(GfxDeviceD3D12DrawTest, StateSettersLandInTheBaseFieldsAndThePipelineKey)
{
    const D3D12GraphicsState& state = m_Device->GetBindingState().GetGraphicsState();
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    // This bit is in the flags of the state itself, while the wireframe bit below is in the flags
    // of the pipeline key. The two fields have separate sets of bits.
    EXPECT_NE(state.flags & kD3D12StateSRGBWrite, 0u);
    m_Device->SetSRGBWrite(false);
    EXPECT_FALSE(m_Device->GetSRGBWrite());

    m_Device->SetWireframe(true);
    EXPECT_TRUE(m_Device->GetWireframe());
    EXPECT_NE(state.pipeline.flags & kD3D12KeyWireframe, 0u);
    m_Device->SetWireframe(false);
    EXPECT_FALSE(m_Device->GetWireframe());

    // This setting and the two after it each have their own bit in the same flags field.
    m_Device->SetUserBackfaceMode(true);
    EXPECT_TRUE(m_Device->GetUserBackfaceMode());
    EXPECT_NE(state.pipeline.flags & kD3D12KeyUserBackface, 0u);
    m_Device->SetNegativeScaleCulling(true);
    EXPECT_NE(state.pipeline.flags & kD3D12KeyNegativeScale, 0u);
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_NE(state.pipeline.flags & kD3D12KeyProjectionFlip, 0u);

    m_Device->SetForceCullMode(kCullFront);
    EXPECT_EQ(m_Device->GetForceCullMode(), kCullFront);
    EXPECT_EQ(state.pipeline.cullOverride, static_cast<int32_t>(kCullFront));
    // Both values are exact in binary, so they can be compared with plain equality. They go into
    // separate fields for the constant and the slope bias.
    m_Device->SetGlobalDepthBias(1.5f, 2.5f);
    EXPECT_EQ(m_Device->GetGlobalDepthBias(), 1.5f);
    EXPECT_EQ(m_Device->GetGlobalSlopeDepthBias(), 2.5f);
    EXPECT_EQ(state.pipeline.extraDepthBias, 1.5f);
    EXPECT_EQ(state.pipeline.extraSlopeDepthBias, 2.5f);

    // The key stores the pointers to these objects. That works because equal descriptions give the
    // same object, so comparing pointers compares states.
    const DeviceBlendState* blend = m_Device->CreateBlendState({15, kBlendOne, kBlendOne, kBlendOne, kBlendOne, 0, 0, false, 0});
    const DeviceDepthState* depth = m_Device->CreateDepthState({true, 2});
    const DeviceRasterState* raster = m_Device->CreateRasterState({kCullBack, 1, 0.5f});
    const DeviceStencilState* stencil = m_Device->CreateStencilState({});
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depth);
    m_Device->SetRasterState(raster);
    // The reference value is kept beside the pipeline key and not in it, so changing it does not
    // call for another pipeline state.
    m_Device->SetStencilState(stencil, 9);
    EXPECT_EQ(state.pipeline.blendState, blend);
    EXPECT_EQ(state.pipeline.depthState, depth);
    EXPECT_EQ(state.pipeline.rasterState, raster);
    EXPECT_EQ(state.pipeline.stencilState, stencil);
    EXPECT_EQ(state.stencilRef, 9);

    // No program has been set, so nothing is active; kShaderNone is accepted as an argument and
    // gives false too.
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderNone));
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 0);

    // InvalidateState forgets the programs and states but keeps the targets.
    m_Device->InvalidateState();
    EXPECT_EQ(state.pipeline.blendState, nullptr);
    // -1 in the key stands for no override, which the getter on the next line reports as
    // kCullUnknown.
    EXPECT_EQ(state.pipeline.cullOverride, -1);
    EXPECT_EQ(m_Device->GetForceCullMode(), kCullUnknown);
}

// A buffer parameter says where in the stage's value block the id of a compute buffer is found and
// which slot it goes to. Setting the programs must look up the id and put the buffer's view in
// that slot.
TEST_F(GfxDeviceD3D12DrawTest, AProgramsBufferParametersBindTheirComputeBuffersAtItsStage)
{
    AssembledD3DShader vertexShader;
    AssembledD3DShader pixelShader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader("vs_4_0\noutput SV_Position 0 POSITION float o0 xyzw\ndcl_output_siv o0.xyzw, position\n"
                                  "mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)\nret\n",
                                  vertexShader, error))
        << error;
    ASSERT_TRUE(
        AssembleD3DShader("ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(1.0, 1.0, 1.0, 1.0)\nret\n",
                          pixelShader, error))
        << error;
    // The programs are created from encoded text, not from the container bytes directly, so the
    // assembled shaders are encoded first.
    const std::string vertexText = EncodeD3DShaderText(vertexShader);
    const std::string pixelText = EncodeD3DShaderText(pixelShader);
    GpuProgramD3D12* vertex = CreateGpuProgramD3D12(kShaderVertex, vertexText.c_str(), 3);
    GpuProgramD3D12* pixel = CreateGpuProgramD3D12(kShaderFragment, pixelText.c_str(), 3);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);

    const ComputeBufferID id = 930;
    m_Device->CreateComputeBuffer(id, 4, 16, 0);
    GpuProgramParameters params;
    // The 3 is the slot where the checks below look for the buffer. The id is taken from the start
    // of the value block.
    params.AddBufferParam(18, 3, 700, 0, 0, nullptr);
    uint8_t values[GpuProgramParameters::kBufferBytes];
    // Only the bytes of the id are written, as the single parameter reads nothing else from the
    // block.
    std::memcpy(values, &id, sizeof(id));
    // Indexed by shader type, with the unused kShaderNone first. The pipeline key and the stage
    // bindings leave that entry out, so the vertex stage is 1 here and 0 there.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {nullptr, &params, nullptr};
    // Parameters and values belong together per stage; the pixel program has neither, so both of
    // its entries are null.
    const uint8_t* buffers[kShaderTypeCount] = {nullptr, values, nullptr};
    m_Device->SetShadersThreadable(programs, stageParams, buffers);

    const D3D12BindingState& binding = m_Device->GetBindingState();
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderGeometry));
    EXPECT_EQ(binding.GetBufferMark(kShaderVertex, 3), id);
    EXPECT_EQ(binding.GetBindings().stages[0].srv[3].ptr, FindComputeBufferD3D12(id)->srv.handle.ptr);
    // The key points at bytecode stored inside the program object, so a program must stay alive
    // for as long as it is bound.
    EXPECT_EQ(binding.GetGraphicsState().pipeline.shaders[0], &vertex->GetCode().bytecode);
    EXPECT_EQ(binding.GetGraphicsState().pipeline.shaders[1], &pixel->GetCode().bytecode);

    // Unbinds the programs before they are destroyed, so the state is not left pointing into
    // deleted objects.
    m_Device->InvalidateState();
    m_Device->DestroyGpuProgram(vertex);
    m_Device->DestroyGpuProgram(pixel);
    m_Device->DestroyComputeBuffer(id);
}

// The shader system asks the device for its programs; a text only another
// renderer takes, or a program made elsewhere, must bind nothing rather than
// be read as this device's.
TEST_F(GfxDeviceD3D12DrawTest, ProgramsComeFromTheCreatorTableAndForeignOnesBindNothing)
{
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks;
    // Replaces one entry of the creator table, the one for Direct3D 12 programs, and leaves the
    // other hooks as they are.
    hooks.Edit([](GfxDeviceHooks& h) { h.gpuProgramCreators[kGpuProgramCreatorD3D12] = CreateGpuProgramD3D12FromSource; });
    AssembledD3DShader vertexShader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader("vs_4_0\noutput SV_Position 0 POSITION float o0 xyzw\ndcl_output_siv o0.xyzw, position\n"
                                  "mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)\nret\n",
                                  vertexShader, error))
        << error;
    CreateGpuProgramOutput output;
    GpuProgram* ours = m_Device->CreateGpuProgram(VelkaStr(EncodeD3DShaderText(vertexShader).c_str()), output);
    // The interface returns the base type, so the cast checks that the creator entered above made
    // the program.
    ASSERT_NE(dynamic_cast<GpuProgramD3D12*>(ours), nullptr);

    // Shares the GpuProgram base but is not a GpuProgramD3D12. Treating it as one would read
    // members it does not have.
    NullGpuProgram foreign;
    // The foreign program takes the vertex position, which is the one the checks and the draw
    // depend on.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &foreign, ours};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(m_Device->GetBindingState().GetGraphicsState().pipeline.shaders[0], nullptr);
    // Without a vertex program the draw is skipped, never handed to the driver.
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    // Has to come before the program is destroyed and before foreign goes out of scope, so that no
    // binding outlives either.
    m_Device->InvalidateState();
    m_Device->DestroyGpuProgram(ours);
    hooks.Restore();
}
