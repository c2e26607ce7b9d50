// Vertex, index and compute buffers on the software device (heaps, renaming
// on a whole map of a buffer in use, uploads through the command list,
// failures and their messages), and the shared tables. The device tests
// fail, never skip, without a working Vulkan driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Exercises BufferD3D12 on a real device and reads results back through the GPU, then checks the
// plain lookup and naming helpers with tables that need no device. A test calls Update or Map on a
// buffer, and ReadBack appends a copy to the device's current command list, executes it and waits,
// so the bytes it returns include the work recorded before it. That shared list links the device
// tests: each ReadBack also submits pending uploads, and TearDown runs whatever is left.
// PresentFrame moves the frame count on, which decides when a replaced resource is released.
// Failure cases compare the exact console text.
class D3D12BufferTest : public D3D12DeviceOnLavapipeTest
{
protected:
    // The software driver leaks what a list recorded but never ran: run it.
    void TearDown() override
    {
        // The null check comes first because teardown also runs when the fixture got no device. An
        // empty list has nothing to run, so it is not submitted.
        if (m_Device != nullptr && m_Device->GetCurrentCommandList()->GetState() != kD3D12ListEmpty)
            m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
        // The base teardown comes last because the lines above still use the device and its list.
        D3D12DeviceOnLavapipeTest::TearDown();
    }

    // The buffer's bytes as the GPU sees them after the work recorded so far.
    std::vector<uint8_t> ReadBack(ID3D12Resource* resource, uint32_t size)
    {
        // Stays empty when the read-back buffer can't be created or mapped, so a comparison with
        // the expected bytes then fails as well.
        std::vector<uint8_t> bytes;
        D3D12_HEAP_PROPERTIES heap = {};
        // The CPU can't map a default-heap buffer, so the bytes take a detour through a buffer on
        // the read-back heap.
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(size, D3D12_RESOURCE_FLAG_NONE, 0);
        ID3D12Resource* readback = nullptr;
        // D3D12 requires a read-back heap resource to be created in COPY_DEST and to stay there,
        // which is why the destination gets no transition below.
        if (FAILED(GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                             IID_ID3D12Resource, reinterpret_cast<void**>(&readback))))
        {
            ADD_FAILURE() << "no read-back buffer";
            return bytes;
        }
        // Upload-heap resources stay in GENERIC_READ, which copies read from.
        D3D12_HEAP_PROPERTIES source = {};
        // The heap type is asked of the resource itself, so callers need not say whether the
        // buffer was static or dynamic.
        resource->GetHeapProperties(&source, nullptr);
        const bool upload = source.Type == D3D12_HEAP_TYPE_UPLOAD;
        D3D12CommandList* list = m_Device->GetCurrentCommandList();
        if (!upload)
            list->TransitionResource(resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
        list->GetList()->CopyBufferRegion(readback, 0, resource, 0, size);
        // A default-heap buffer is left in GENERIC_READ, not in the state it had before. Going
        // through TransitionResource keeps the state tracking right for later work on the buffer.
        if (!upload)
            list->TransitionResource(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
        // The wait is needed before Map: without it the CPU could read the buffer before the copy
        // had filled it.
        m_Device->ExecuteCommandListAndWait(list);
        void* data = nullptr;
        // The range passed to Map names the bytes the CPU is going to read, here the whole copy.
        const D3D12_RANGE all = {0, size};
        if (SUCCEEDED(readback->Map(0, &all, &data)))
        {
            bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            // An empty range, with begin equal to end, tells Unmap that the CPU wrote nothing.
            const D3D12_RANGE none = {0, 0};
            readback->Unmap(0, &none);
        }
        // States are kept by resource pointer, and a later resource may be given the same address,
        // so the entry must go before the pointer is released.
        m_Device->ForgetResourceState(readback);
        readback->Release();
        return bytes;
    }

    // AddRef followed by Release leaves the count as it was, and Release returns what remains, so
    // the result is the current count. The caller must hold a reference of its own, or the object
    // may already be gone.
    static ULONG References(IUnknown* object)
    {
        object->AddRef();
        return object->Release();
    }
};

// Fills byte i with seed + 7i, modulo 256: seed 1 gives 1, 8, 15 and, at i = 37, 260 wrapped to 4.
// Two patterns with different seeds differ in every byte, so stale contents can't pass for new
// ones.
std::vector<uint8_t> BufferPattern(uint32_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Records the names an object is given.
class NamedBufferResource : public FakeResourceBase
{
public:
    // Copies up to the terminating zero, so the name must not be null. Clearing first means a
    // second call replaces the name instead of adding to it.
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override
    {
        m_Name.clear();
        for (const Vkd3dWCHAR* c = name; *c != 0; ++c)
            m_Name.push_back(static_cast<char16_t>(*c));
        return S_OK;
    }
    std::u16string m_Name;
};
} // namespace

// Each row creates a fresh buffer with null data, which still makes the resource, and then checks
// it from three sides: the buffer's own getters, the resource's description and heap, and the
// state the device has stored for it.
TEST_F(D3D12BufferTest, EachKindAndModeGetsItsHeapFlagsAndInitialState)
{
    struct Case
    {
        D3D12BufferKind kind;
        int32_t mode;
        D3D12_HEAP_TYPE heap;
        D3D12_RESOURCE_FLAGS flags;
        D3D12_RESOURCE_STATES state;
    };
    // Static and stream-out modes go to the default heap and start in COMMON, the others to the
    // upload heap in GENERIC_READ. Unordered access is expected for stream-out and for the compute
    // kind. The last row passes the plain number 4 as the mode and expects the same as for a
    // dynamic buffer.
    const Case cases[] = {
        {kD3D12BufferVertex, kGfxBufferModeStatic, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_COMMON},
        {kD3D12BufferVertex, kGfxBufferModeDynamic, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ},
        {kD3D12BufferIndex, kGfxBufferModeStreaming, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ},
        {kD3D12BufferVertex, kGfxBufferModeStreamOut, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_COMMON},
        {kD3D12BufferCompute, kGfxBufferModeStatic, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_COMMON},
        {kD3D12BufferIndex, 4, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
        BufferD3D12 buffer(*m_Device, c.kind);
        // The 9 has no effect on the resource checks; it is there to be found again through
        // GetSecondValue.
        buffer.Update(c.mode, 9, 300, nullptr);
        ID3D12Resource* resource = buffer.GetResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(buffer.GetSize(), 300u);
        EXPECT_EQ(buffer.GetUsageMode(), c.mode);
        EXPECT_EQ(buffer.GetSecondValue(), 9);
        D3D12_RESOURCE_DESC desc = {};
        resource->GetDesc(&desc);
        EXPECT_EQ(desc.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
        EXPECT_EQ(desc.Width, 300u);
        EXPECT_EQ(desc.Flags, c.flags);
        D3D12_HEAP_PROPERTIES heap = {};
        ASSERT_EQ(resource->GetHeapProperties(&heap, nullptr), S_OK);
        EXPECT_EQ(heap.Type, c.heap);
        // Starts as COPY_DEST, which no row expects, so a lookup that returned true without
        // writing the state would be caught.
        D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COPY_DEST;
        ASSERT_TRUE(m_Device->FindResourceState(resource, state));
        EXPECT_EQ(state, c.state);
    }
}

// Runs the same sequence from each heap. The static round goes static, stream-out, dynamic and
// ends on the upload heap; the dynamic round goes dynamic, streaming, static and ends on the
// default heap.
TEST_F(D3D12BufferTest, StaticAndDynamicUpdatesReachTheGPUAndTheSameSizeAndHeapKeepTheResource)
{
    for (int32_t mode : {int32_t(kGfxBufferModeStatic), int32_t(kGfxBufferModeDynamic)})
    {
        SCOPED_TRACE(mode);
        BufferD3D12 buffer(*m_Device, kD3D12BufferVertex);
        const std::vector<uint8_t> first = BufferPattern(1000, 1);
        buffer.Update(mode, 0, 1000, first.data());
        ID3D12Resource* resource = buffer.GetResource();
        ASSERT_NE(resource, nullptr);
        // Also executes the list, so the first contents have reached the GPU before the second
        // update overwrites them.
        EXPECT_EQ(ReadBack(resource, 1000), first);

        const std::vector<uint8_t> second = BufferPattern(1000, 50);
        buffer.Update(mode, 0, 1000, second.data());
        EXPECT_EQ(buffer.GetResource(), resource) << "same size and heap: only a copy";
        EXPECT_EQ(ReadBack(resource, 1000), second);

        // Streaming is dynamic as well as mode 1; 3 is static as well as 0.
        buffer.Update(mode == kGfxBufferModeStatic ? kGfxBufferModeStreamOut : kGfxBufferModeStreaming, 0, 1000, nullptr);
        EXPECT_EQ(buffer.GetResource(), resource) << "the heap stays";
        buffer.Update(mode == kGfxBufferModeStatic ? kGfxBufferModeDynamic : kGfxBufferModeStatic, 0, 1000, nullptr);
        // The new pointer is only checked for null; the heap type below is what proves the switch.
        EXPECT_NE(buffer.GetResource(), nullptr);
        D3D12_HEAP_PROPERTIES heap = {};
        buffer.GetResource()->GetHeapProperties(&heap, nullptr);
        EXPECT_EQ(heap.Type, mode == kGfxBufferModeStatic ? D3D12_HEAP_TYPE_UPLOAD : D3D12_HEAP_TYPE_DEFAULT) << "the heap switched";
        // Keeps the mode reached above and changes the size alone, from 1000 to 2000.
        buffer.Update(buffer.GetUsageMode(), 0, 2000, nullptr);
        EXPECT_EQ(buffer.GetSize(), 2000u);
    }
}

// Follows one dynamic buffer through the frames: mapped in place while unused, mapped in place for
// a part while in use, and given a new resource for a whole map while in use. Marking the buffer
// as used is what makes the difference, so MarkUsedThisFrame must come before the last Map.
TEST_F(D3D12BufferTest, AWholeMapOfABufferInUseRenamesItAndTheOldResourceGoesTwoFramesLater)
{
    BufferD3D12 buffer(*m_Device, kD3D12BufferVertex);
    const std::vector<uint8_t> first = BufferPattern(256, 3);
    buffer.Update(kGfxBufferModeDynamic, 0, 256, first.data());
    ID3D12Resource* old = buffer.GetResource();
    ASSERT_NE(old, nullptr);

    // Not used by any frame yet: mapped in place.
    ASSERT_NE(buffer.Map(0, 0), nullptr);
    buffer.Unmap();
    EXPECT_EQ(buffer.GetResource(), old);

    m_Device->PresentFrame(); // frame 1 ends
    buffer.MarkUsedThisFrame();
    // One present has ended frame 1, so the use is stamped with frame 2.
    EXPECT_EQ(buffer.GetLastUseFence(), 2u);
    // Partial maps never rename, even while in use.
    ASSERT_NE(buffer.Map(16, 32), nullptr);
    // The mapped range is kept as begin and end offsets: offset 16 and size 32 give 16 to 48.
    EXPECT_EQ(buffer.GetMappedBegin(), 16u);
    EXPECT_EQ(buffer.GetMappedEnd(), 48u);
    buffer.Unmap();
    EXPECT_EQ(buffer.GetResource(), old);

    // The test's own reference keeps the old resource alive after the device lets go of it, so its
    // count can still be read at the end.
    old->AddRef();
    const ULONG held = References(old);
    uint8_t* memory = static_cast<uint8_t*>(buffer.Map(0, 256));
    ASSERT_NE(memory, nullptr);
    // Asked again after Map, because Map itself may have swapped the resource. A pointer fetched
    // earlier would still name the old one.
    ID3D12Resource* renamed = buffer.GetResource();
    EXPECT_NE(renamed, old);
    EXPECT_EQ(buffer.GetSize(), 256u);
    const std::vector<uint8_t> second = BufferPattern(256, 90);
    std::memcpy(memory, second.data(), 256);
    buffer.Unmap();
    EXPECT_EQ(ReadBack(renamed, 256), second);
    // The old resource can still be read here because the rename only queued its release.
    EXPECT_EQ(ReadBack(old, 256), first) << "the frame in flight still reads the old contents";

    m_Device->PresentFrame(); // frame 2, in which it was released, ends
    m_Device->PresentFrame();
    // The presents so far have ended frames 2 and 3. The count is unchanged, so the queue still
    // holds its reference.
    EXPECT_EQ(References(old), held) << "still queued";
    m_Device->PresentFrame(); // the end of frame 2 has passed: released
    // The third present after the rename drops exactly one reference, the one the buffer used to
    // own.
    EXPECT_EQ(References(old), held - 1);
    D3D12_RESOURCE_STATES state;
    // The device forgets the old resource's state along with the resource, while the entry of the
    // new one stays.
    EXPECT_FALSE(m_Device->FindResourceState(old, state));
    EXPECT_TRUE(m_Device->FindResourceState(renamed, state));
    // Gives back the reference taken before the rename, now that nothing below uses the pointer.
    old->Release();
}

// The first large update takes the whole upload budget, so the small one after it finds no room.
// It must submit the list, wait for it and then go on in the same list.
TEST_F(D3D12BufferTest, AStaticUpdateBeyondTheFreeUploadMemoryExecutesWaitsAndSucceedsWithAForcedPage)
{
    // Fill the list's pages up to the device's budget.
    BufferD3D12 large(*m_Device, kD3D12BufferVertex);
    // Null data creates the resource without contents. The second call has the same size and mode,
    // so it only has to upload.
    large.Update(kGfxBufferModeStatic, 0, GfxDeviceD3D12::kUploadBudgetBytes, nullptr);
    ASSERT_NE(large.GetResource(), nullptr);
    std::vector<uint8_t> filler(GfxDeviceD3D12::kUploadBudgetBytes, 0x5A);
    large.Update(kGfxBufferModeStatic, 0, GfxDeviceD3D12::kUploadBudgetBytes, filler.data());
    // The rest of the test means nothing unless the budget is really used up, hence an assertion
    // that stops here.
    ASSERT_GE(m_Device->GetUploadBytesAllocated(), GfxDeviceD3D12::kUploadBudgetBytes);
    // Read before the small update, so the check below can count the submissions that this update
    // alone causes.
    const uint64_t submittedBefore = m_Device->GetSubmissionFence().GetLastSignalled();
    D3D12CommandList* list = m_Device->GetCurrentCommandList();

    BufferD3D12 small(*m_Device, kD3D12BufferIndex);
    const std::vector<uint8_t> data = BufferPattern(4096, 11);
    small.Update(kGfxBufferModeStatic, 0, 4096, data.data());
    // Exactly one more than before: a single submission is enough to make room.
    EXPECT_EQ(m_Device->GetSubmissionFence().GetLastSignalled(), submittedBefore + 1) << "the list was executed";
    EXPECT_GE(m_Device->GetSubmissionFence().GetCompletedValue(), submittedBefore + 1) << "and waited for";
    EXPECT_EQ(m_Device->GetCurrentCommandList(), list) << "recording goes on in the same list";
    EXPECT_EQ(ReadBack(small.GetResource(), 4096), data);
    // The first 64 bytes are enough, as the filler is the same value throughout.
    std::vector<uint8_t> head = ReadBack(large.GetResource(), 64);
    EXPECT_EQ(head, std::vector<uint8_t>(64, 0x5A)) << "the first copy was executed before the wait";
}

// Counts are expected only for writes between BeginFrameStats and EndFrameStats, and under the
// kind of buffer written. The compute upload has no check of its own, but its 64 bytes would show
// up if they were added to the vertex or index totals.
TEST_F(D3D12BufferTest, WritesAreCountedPerKindWhileStatisticsCount)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Starts the counters from zero, so the totals below are exact.
    stats.ResetFrame();
    BufferD3D12 vertices(*m_Device, kD3D12BufferVertex);
    BufferD3D12 indices(*m_Device, kD3D12BufferIndex);
    BufferD3D12 compute(*m_Device, kD3D12BufferCompute);
    const std::vector<uint8_t> data = BufferPattern(512, 0);
    vertices.Update(kGfxBufferModeStatic, 0, 512, data.data()); // not counting yet
    stats.BeginFrameStats();
    vertices.Update(kGfxBufferModeStatic, 0, 512, data.data());
    indices.Update(kGfxBufferModeDynamic, 0, 100, data.data());
    // A map counts as an upload of the mapped size, here 20 bytes, whatever its offset.
    ASSERT_NE(indices.Map(10, 20), nullptr);
    indices.Unmap();
    compute.Update(kGfxBufferModeStatic, 0, 64, data.data());
    stats.EndFrameStats();
    const GfxDeviceStats::BufferStats& v = stats.GetBufferStats(GfxDeviceStats::kVertexBufferStats);
    const GfxDeviceStats::BufferStats& i = stats.GetBufferStats(GfxDeviceStats::kIndexBufferStats);
    EXPECT_EQ(v.uploads, 1);
    // The same 512 bytes were uploaded twice, but the first time was before counting began;
    // otherwise this would be 1024.
    EXPECT_EQ(v.uploadBytes, 512);
    EXPECT_EQ(i.uploads, 2);
    // 100 bytes from the update and 20 from the map.
    EXPECT_EQ(i.uploadBytes, 120);
}

// A buffer that works is updated to size 0, which D3D12 refuses. The old resource must not survive
// the failure, and the mode turns into the failed marker in place of the one asked for.
TEST_F(D3D12BufferTest, AFailedCreationLeavesNoResourceSizeZeroModeFiveAndMappingItSaysSo)
{
    BufferD3D12 buffer(*m_Device, kD3D12BufferVertex);
    buffer.Update(kGfxBufferModeDynamic, 0, 64, nullptr);
    ASSERT_NE(buffer.GetResource(), nullptr);
    ConsoleCapture console;
    buffer.Update(kGfxBufferModeDynamic, 0, 0, nullptr);
    std::string text = console.Finish();
    EXPECT_EQ(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetUsageMode(), kD3D12BufferModeFailed);
    // 0x80070057 is E_INVALIDARG, the result of the refused creation.
    EXPECT_EQ(text, "d3d12: failed to create a buffer of size 0 [0x80070057]\n");

    // A second capture, since the first one has been finished and its text already taken.
    ConsoleCapture mapping;
    EXPECT_EQ(buffer.Map(0, 0), nullptr);
    EXPECT_EQ(mapping.Finish(), "d3d12: attempting to map a null buffer\n");

    // A later update with a good size makes it again.
    buffer.Update(kGfxBufferModeDynamic, 0, 64, nullptr);
    EXPECT_NE(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetUsageMode(), kGfxBufferModeDynamic);
}

// D3D12 doesn't let the CPU map a default-heap resource, so Map returns null and prints the result
// E_INVALIDARG. Unlike a failed creation, this leaves the buffer its resource.
TEST_F(D3D12BufferTest, MappingAStaticBufferFailsWithTheResourceSizeAndResult)
{
    BufferD3D12 buffer(*m_Device, kD3D12BufferVertex);
    buffer.Update(kGfxBufferModeStatic, 0, 128, nullptr);
    ASSERT_NE(buffer.GetResource(), nullptr);
    ConsoleCapture console;
    EXPECT_EQ(buffer.Map(0, 0), nullptr);
    std::string text = console.Finish();
    char expected[128];
    // The pointer is printed with the same %p conversion because its look differs between C
    // libraries.
    snprintf(expected, sizeof(expected), "d3d12: failed to map buffer %p of size 128 [0x80070057].\n",
             static_cast<void*>(buffer.GetResource()));
    EXPECT_EQ(text, expected);
    // Begin equal to end means no range is mapped.
    EXPECT_EQ(buffer.GetMappedEnd(), buffer.GetMappedBegin());
}

// The views give 80 / 20 = 4 vertices and, with two bytes for each 16-bit index, 12 / 2 = 6
// indices, enough for two triangles. Asking again must return the same GPU addresses, which shows
// that the buffers are not made anew for each call.
TEST_F(D3D12BufferTest, TheFullscreenQuadIsMadeOnceWithItsVerticesAndIndices)
{
    D3D12_VERTEX_BUFFER_VIEW vertices = GetFullscreenQuadVertexBufferView(0);
    D3D12_INDEX_BUFFER_VIEW indices = GetFullscreenQuadIndexBufferView(0);
    ASSERT_NE(vertices.BufferLocation, 0u);
    EXPECT_EQ(vertices.SizeInBytes, 80u);
    EXPECT_EQ(vertices.StrideInBytes, 20u);
    ASSERT_NE(indices.BufferLocation, 0u);
    EXPECT_EQ(indices.SizeInBytes, 12u);
    EXPECT_EQ(indices.Format, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(GetFullscreenQuadVertexBufferView(0).BufferLocation, vertices.BufferLocation);
    EXPECT_EQ(GetFullscreenQuadIndexBufferView(0).BufferLocation, indices.BufferLocation);
}

// The name is the kind's prefix, a dash and the size in decimal, such as VertexBuffer-80.
TEST(D3D12BufferHelpers, BufferNamesFollowTheKindAndTheNameIsWidenedByCharacter)
{
    struct Case
    {
        D3D12BufferKind kind;
        uint32_t size;
        const char* name;
    };
    const Case cases[] = {
        {kD3D12BufferVertex, 80, "VertexBuffer-80"},
        {kD3D12BufferIndex, 12, "IndexBuffer-12"},
        {kD3D12BufferCompute, 4096, "ComputeBuffer-4096"},
    };
    for (const Case& c : cases)
    {
        char name[64];
        FormatD3D12BufferName(c.kind, c.size, name, sizeof(name));
        EXPECT_STREQ(name, c.name);
    }
    NamedBufferResource resource;
    EXPECT_EQ(SetD3D12DebugName(&resource, "IndexBuffer-12"), S_OK);
    EXPECT_EQ(resource.m_Name, u"IndexBuffer-12");
    // 300 characters check that a long name arrives whole and is not cut to some fixed length.
    const std::string longName(300, 'q');
    EXPECT_EQ(SetD3D12DebugName(&resource, longName.c_str()), S_OK);
    EXPECT_EQ(resource.m_Name, std::u16string(300, u'q'));
    // A null object is accepted: the call returns 0, which is S_OK.
    EXPECT_EQ(SetD3D12DebugName(nullptr, "x"), 0);
}

// Each type is looked up three ways: the class a pipeline needs, the plain topology and the patch
// list used with tessellation.
TEST(D3D12BufferHelpers, TopologiesByPrimitiveTypeWithAndWithoutTessellation)
{
    struct Case
    {
        GfxPrimitiveType type;
        D3D12_PRIMITIVE_TOPOLOGY_TYPE topologyType;
        D3D12_PRIMITIVE_TOPOLOGY plain;
        D3D12_PRIMITIVE_TOPOLOGY tessellated;
    };
    // Quads are drawn as a triangle list but become patches of four control points when
    // tessellated. Strips have no patch form and give UNDEFINED. The values 6 and -1 lie outside
    // the listed types on either side, and give UNDEFINED in all three columns.
    const Case cases[] = {
        {kPrimitiveTriangles, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST},
        {kPrimitiveTriangleStrip, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
         D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitiveQuads, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLines, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINELIST,
         D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLineStrip, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitivePoints, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D_PRIMITIVE_TOPOLOGY_POINTLIST,
         D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
        {static_cast<GfxPrimitiveType>(6), D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED,
         D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {static_cast<GfxPrimitiveType>(-1), D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED,
         D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetD3D12TopologyType(c.type), c.topologyType) << c.type;
        EXPECT_EQ(GetD3D12Topology(c.type, false), c.plain) << c.type;
        EXPECT_EQ(GetD3D12Topology(c.type, true), c.tessellated) << c.type;
    }
}

// Block-compressed formats count the average over a 4x4 block: BC1 stores 64 bits for 16 pixels,
// so 4, and BC3 stores 128, so 8. Subsampled video formats work alike: NV12 has 8 bits of luma and
// 16 bits of chroma shared by four pixels, so 8 + 4 = 12.
TEST(D3D12BufferHelpers, BitsPerPixelOfDXGIFormats)
{
    struct Case
    {
        // A plain integer instead of DXGI_FORMAT, so the table can also hold bare numbers and
        // values that are no format at all.
        uint32_t format;
        uint32_t bits;
    };
    // Formats with typeless or unused parts count the whole texel, so X24_TYPELESS_G8 is 32 and
    // not 8. Numbers in the gaps and past the end give 0, up to the largest 32-bit value, so the
    // lookup must not index a table unchecked.
    const Case cases[] = {
        {DXGI_FORMAT_UNKNOWN, 0},
        {DXGI_FORMAT_R32G32B32A32_TYPELESS, 128},
        {DXGI_FORMAT_R32G32B32A32_SINT, 128},
        {DXGI_FORMAT_R32G32B32_FLOAT, 96},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 64},
        {DXGI_FORMAT_R32G32_UINT, 64},
        {DXGI_FORMAT_X32_TYPELESS_G8X24_UINT, 64},
        {DXGI_FORMAT_R10G10B10A2_TYPELESS, 32},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 32},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, 32},
        {DXGI_FORMAT_X24_TYPELESS_G8_UINT, 32},
        {DXGI_FORMAT_R8G8_TYPELESS, 16},
        {DXGI_FORMAT_R16_SINT, 16},
        {DXGI_FORMAT_R8_TYPELESS, 8},
        {DXGI_FORMAT_A8_UNORM, 8},
        {DXGI_FORMAT_R1_UNORM, 1},
        {DXGI_FORMAT_R9G9B9E5_SHAREDEXP, 32},
        {DXGI_FORMAT_G8R8_G8B8_UNORM, 32},
        {DXGI_FORMAT_BC1_TYPELESS, 4},
        {DXGI_FORMAT_BC1_UNORM_SRGB, 4},
        {DXGI_FORMAT_BC2_UNORM, 8},
        {DXGI_FORMAT_BC3_UNORM_SRGB, 8},
        {DXGI_FORMAT_BC4_TYPELESS, 4},
        {DXGI_FORMAT_BC4_SNORM, 4},
        {DXGI_FORMAT_BC5_TYPELESS, 8},
        {DXGI_FORMAT_B5G6R5_UNORM, 16},
        {DXGI_FORMAT_B5G5R5A1_UNORM, 16},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 32},
        {DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM, 32},
        {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 32},
        {DXGI_FORMAT_BC6H_TYPELESS, 8},
        {DXGI_FORMAT_BC7_UNORM_SRGB, 8},
        {DXGI_FORMAT_AYUV, 32},
        {101, 32}, // Y410
        {102, 64}, // Y416
        {103, 12}, // NV12
        {104, 24}, // P010
        {106, 12}, // 420_OPAQUE
        {107, 32}, // YUY2
        {109, 64}, // Y216
        {110, 12}, // NV11
        {111, 8},  // AI44
        {113, 8},  // P8
        {114, 16}, // A8P8
        {DXGI_FORMAT_B4G4R4A4_UNORM, 16},
        {116, 0},
        {129, 0},
        {130, 16}, // P208
        {131, 16}, // V208
        {132, 24}, // V408
        {133, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDXGIFormatBitsPerPixel(static_cast<DXGI_FORMAT>(c.format)), c.bits) << c.format;
}
