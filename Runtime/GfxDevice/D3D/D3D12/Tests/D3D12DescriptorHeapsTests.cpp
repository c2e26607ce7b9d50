// Descriptor allocators, shader-visible heap pools, upload buffers and
// constant buffers on the software device; the heap switch over a counting
// list. Without a working Vulkan driver these tests fail; they never skip.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"

namespace
{
// Runs the descriptor, upload and command list classes against a real device. The fixture makes
// one device per test and puts its own state map in the release context, so upload buffers made by
// a pool show up in m_States. Most tests write m_Used or m_FillOffset by hand to bring a heap or
// buffer to the edge of full, ask the pool again and compare the returned pointers. Pools and
// buffers are locals of the tests, so they are gone before TearDown clears the context and
// releases the device.
class D3D12HeapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&m_Device)), S_OK)
            << "lavapipe must be installed (mesa-vulkan-drivers)";
        D3D12InitResourceStateMap(m_States);
        // The upload test depends on this: its pool is given no map, yet its buffers appear in
        // m_States and leave it when the pool dies.
        D3D12SetReleaseContext({nullptr, &m_States});
    }
    void TearDown() override
    {
        // The context holds the address of m_States, a member that dies with the fixture, so it is
        // cleared before anything else. gtest calls TearDown even after a failed SetUp, hence the
        // null check on the device.
        D3D12SetReleaseContext({});
        if (m_Device != nullptr)
            m_Device->Release();
    }
    ID3D12Device* m_Device = nullptr;
    D3D12ResourceStateMap m_States;
};

size_t IndexIn(const D3D12DescriptorAllocator::Descriptor& descriptor, UINT increment)
{
    // Byte distance from the block's start divided by the device's descriptor size: with an
    // increment of 32, a handle 544 bytes in is slot 17. The descriptor must not have been freed,
    // because Free sets its block to null.
    return (descriptor.handle.ptr - descriptor.block->start.ptr) / increment;
}
} // namespace

TEST_F(D3D12HeapsTest, AllocatorHandsOutIndexZeroFirstAndOpensASecondBlockAtThe257th)
{
    D3D12DescriptorAllocator allocator(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    UINT increment = m_Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    std::vector<D3D12DescriptorAllocator::Descriptor> taken;
    for (int i = 0; i < 256; ++i)
    {
        taken.push_back(allocator.Allocate());
        // Asserted before IndexIn, which reads through the block pointer.
        ASSERT_EQ(taken.back().block, allocator.GetBlock(0));
        EXPECT_EQ(IndexIn(taken.back(), increment), size_t(i));
    }
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // All 256 slots of block 0 are taken, so this request has to open block 1 and starts there at
    // slot 0.
    D3D12DescriptorAllocator::Descriptor next = allocator.Allocate();
    ASSERT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(next.block, allocator.GetBlock(1));
    EXPECT_EQ(IndexIn(next, increment), 0u);
}

// If a full block were not searched again after a Free, the allocator would keep growing while it
// still had unused slots.
TEST_F(D3D12HeapsTest, FreeingInAFullBlockMakesItSearchableAgain)
{
    D3D12DescriptorAllocator allocator(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    UINT increment = m_Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    std::vector<D3D12DescriptorAllocator::Descriptor> taken;
    for (int i = 0; i < 256; ++i)
        taken.push_back(allocator.Allocate());
    // Free clears the descriptor passed to it, so a copy keeps the old block and handle for the
    // comparison below.
    D3D12DescriptorAllocator::Descriptor freed = taken[17];
    allocator.Free(taken[17]);
    EXPECT_EQ(taken[17].block, nullptr);
    EXPECT_EQ(taken[17].handle.ptr, 0u);
    D3D12DescriptorAllocator::Descriptor again = allocator.Allocate();
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(again.block, freed.block);
    EXPECT_EQ(again.handle.ptr, freed.handle.ptr);
    // Slot 17 is the one gap among 256, so a correct search has no other answer.
    EXPECT_EQ(IndexIn(again, increment), 17u);
    // Full again: the next one opens a block.
    allocator.Allocate();
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
}

TEST_F(D3D12HeapsTest, HeapPoolsKeepTheCurrentHeapUntilItIsFullAndReuseFreedHeapsInOrder)
{
    struct PoolCase
    {
        D3D12_DESCRIPTOR_HEAP_TYPE type;
        uint32_t perHeap;
    };
    const PoolCase cases[] = {
        {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12DescriptorHeapPool::kCbvSrvUavPerHeap},
        {D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12DescriptorHeapPool::kSamplersPerHeap},
    };
    EXPECT_EQ(D3D12DescriptorHeapPool::kCbvSrvUavPerHeap, 16384u);
    EXPECT_EQ(D3D12DescriptorHeapPool::kSamplersPerHeap, 2048u);
    for (const PoolCase& c : cases)
    {
        // A fresh pool for each type, so the in-use and free counts start at zero in both rounds.
        D3D12DescriptorHeapPool pool(c.type, c.perHeap);
        D3D12DescriptorHeap* first = pool.Acquire(m_Device, 10);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetCapacity(), c.perHeap);
        EXPECT_NE(first->GetGPUStart().ptr, 0u) << "shader-visible";
        // The fill level is set by hand. With 10 used, a request for perHeap - 10 fits exactly
        // (16384 - 10 = 16374) and must stay in the same heap.
        first->m_Used = 10;
        EXPECT_EQ(pool.Acquire(m_Device, c.perHeap - 10), first);
        first->m_Used = c.perHeap - 5;
        // Five slots are left and six are wanted, one too many. The pool moves to a new heap and
        // still counts the first as in use, since recorded commands may point into it.
        D3D12DescriptorHeap* second = pool.Acquire(m_Device, 6);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(pool.GetCurrent(), second);
        EXPECT_EQ(pool.GetInUseCount(), 2u);

        pool.ResetAll();
        EXPECT_EQ(pool.GetInUseCount(), 0u);
        EXPECT_EQ(pool.GetFreeCount(), 2u);
        // A stale fill level would make the reused heap look almost full.
        EXPECT_EQ(first->m_Used, 0u);
        // Both heaps are free now; the one acquired first comes back first, and the other stays on
        // the free list.
        EXPECT_EQ(pool.Acquire(m_Device, 1), first);
        EXPECT_EQ(pool.GetFreeCount(), 1u);
    }
}

TEST_F(D3D12HeapsTest, UploadBuffersAreMappedKnownToTheStateMapAndRewoundByResetAll)
{
    ID3D12Resource* resource = nullptr;
    {
        // The inner scope ends the pool's life before the last check, which looks for what
        // destruction does to the map.
        D3D12UploadBufferPool pool;
        D3D12UploadBuffer* buffer = pool.Acquire(m_Device, 1000);
        ASSERT_NE(buffer, nullptr);
        // A request of 1000 bytes still gets a 262144-byte buffer, which leaves room for many
        // small uploads.
        EXPECT_EQ(buffer->m_Capacity, 262144u);
        EXPECT_NE(buffer->m_CPUAddress, nullptr);
        resource = buffer->m_Resource;
        // Asserted with count first, because operator[] would insert a missing entry and hide its
        // absence.
        ASSERT_EQ(m_States.count(resource), 1u);
        // Direct3D 12 requires resources on an upload heap to stay in GENERIC_READ.
        EXPECT_EQ(m_States[resource], uint16_t(D3D12_RESOURCE_STATE_GENERIC_READ));
        // Leaves 100 bytes: a request for 100 fits to the last byte, one for 101 needs another
        // buffer.
        buffer->m_FillOffset = 262144 - 100;
        EXPECT_EQ(pool.Acquire(m_Device, 100), buffer);
        D3D12UploadBuffer* second = pool.Acquire(m_Device, 101);
        EXPECT_NE(second, buffer);
        pool.ResetAll();
        EXPECT_EQ(buffer->m_FillOffset, 0u);
        EXPECT_EQ(pool.Acquire(m_Device, 4), buffer);
        // Two buffers were made in total; ResetAll neither dropped one from the map nor caused a
        // third.
        EXPECT_EQ(m_States.size(), 2u);
    }
    EXPECT_TRUE(m_States.empty()) << "destroyed buffers leave the map";
}

TEST_F(D3D12HeapsTest, ConstantBuffersUploadWholeUnitsOfTwoHundredFiftySixBytesOnlyWhenDirty)
{
    struct SizeCase
    {
        uint32_t size;
        uint32_t aligned;
    };
    // Direct3D 12 wants constant buffer views in multiples of 256 bytes. An exact multiple stays
    // as it is (256), one byte more takes the next unit (257 gives 512).
    const SizeCase sizes[] = {{1, 256}, {100, 256}, {256, 256}, {257, 512}, {1000, 1024}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(D3D12AlignConstantBufferSize(c.size), c.aligned) << c.size;

    D3D12DescriptorHeap heap;
    ASSERT_TRUE(heap.Create(m_Device, 4, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, false));
    ConstantBuffersD3D12 buffers;
    D3D12UploadBufferPool pool;
    ConstantBufferD3D12& cb = buffers.FindOrCreate(7, 100);
    // The same id and size must give back the same object, or data written through one reference
    // would be missed by the other.
    EXPECT_EQ(&buffers.FindOrCreate(7, 100), &cb);
    EXPECT_TRUE(cb.dirty);
    EXPECT_EQ(cb.gpuAddress, 0u);
    // A pattern without zeros, so that memory which was never copied cannot pass the memcmp below.
    for (uint32_t i = 0; i < 100; ++i)
        cb.data[i] = static_cast<uint8_t>(i + 1);

    struct Step
    {
        bool markAllDirty;
        uint32_t fillAfter;
    };
    const Step steps[] = {
        {false, 256}, // first bind: 100 bytes take 256
        {false, 256}, // unchanged: only a new view
        {true, 512},  // after the frame's MarkAllDirty: uploaded again
    };
    D3D12_GPU_VIRTUAL_ADDRESS previous = 0;
    for (const Step& step : steps)
    {
        if (step.markAllDirty)
        {
            buffers.MarkAllDirty();
            EXPECT_TRUE(cb.dirty);
            // The old address is dropped together with the contents, so a later view cannot point
            // at upload memory that may have been rewound.
            EXPECT_EQ(cb.gpuAddress, 0u);
        }
        ASSERT_TRUE(D3D12WriteConstantBufferView(m_Device, cb, pool, heap.CPUAt(0)));
        // A request for zero bytes fits whatever the fill level, so it hands back the current
        // buffer for inspection.
        D3D12UploadBuffer* upload = pool.Acquire(m_Device, 0);
        EXPECT_EQ(upload->m_FillOffset, step.fillAfter);
        EXPECT_FALSE(cb.dirty);
        D3D12_GPU_VIRTUAL_ADDRESS start = upload->m_Resource->GetGPUVirtualAddress();
        // The data sits in the last unit taken: 256 - 256 = 0 for the first two steps, 512 - 256 =
        // 256 for the third.
        EXPECT_EQ(cb.gpuAddress, start + step.fillAfter - 256);
        EXPECT_EQ(memcmp(upload->m_CPUAddress + (cb.gpuAddress - start), cb.data, 100), 0);
        // Applies to the second step alone: the first has no previous address and the third
        // uploads to a new one.
        if (!step.markAllDirty && previous != 0)
        {
            EXPECT_EQ(cb.gpuAddress, previous);
        }
        previous = cb.gpuAddress;
    }
    buffers.Clear();
    EXPECT_EQ(buffers.GetCount(), 0u);
}

TEST_F(D3D12HeapsTest, ADrawThatDoesNotFitSwitchesBothHeapsWithOneCall)
{
    CountingCommandList list;
    D3D12DescriptorHeapPool resources(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12DescriptorHeapPool::kCbvSrvUavPerHeap);
    D3D12DescriptorHeapPool samplers(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12DescriptorHeapPool::kSamplersPerHeap);
    D3D12DescriptorHeap* currentResources = nullptr;
    D3D12DescriptorHeap* currentSamplers = nullptr;

    // The braces give the resource and sampler descriptors the draw needs. Both current heaps are
    // still null, so this first call has to bind.
    ASSERT_TRUE(SelectDescriptorHeaps(m_Device, {8, 2}, &list, resources, samplers, currentResources, currentSamplers));
    EXPECT_EQ(list.m_SetDescriptorHeapsCalls, 1);
    ASSERT_EQ(list.m_LastHeaps.size(), 2u);
    EXPECT_EQ(list.m_LastHeaps[0], currentResources->GetHeap()) << "CBV/SRV/UAV first";
    EXPECT_EQ(list.m_LastHeaps[1], currentSamplers->GetHeap());
    // 16384 - 16380 leaves 4 slots, so a need of 4 fits exactly and a need of 5 forces the switch.
    currentResources->m_Used = 16380;

    // Still fits: no call.
    ASSERT_TRUE(SelectDescriptorHeaps(m_Device, {4, 2}, &list, resources, samplers, currentResources, currentSamplers));
    EXPECT_EQ(list.m_SetDescriptorHeapsCalls, 1);

    D3D12DescriptorHeap* oldSamplers = currentSamplers;
    ASSERT_TRUE(SelectDescriptorHeaps(m_Device, {5, 2}, &list, resources, samplers, currentResources, currentSamplers));
    // SetDescriptorHeaps replaces both bindings at once, so the unchanged sampler heap is passed
    // again beside the new resource heap.
    EXPECT_EQ(list.m_SetDescriptorHeapsCalls, 2);
    EXPECT_EQ(resources.GetInUseCount(), 2u);
    EXPECT_EQ(currentSamplers, oldSamplers) << "the sampler heap had room";
    EXPECT_EQ(list.m_LastHeaps[0], currentResources->GetHeap());
}

TEST_F(D3D12HeapsTest, AListOnTheDeviceIsSubmittedAndReusedAfterItsFence)
{
    D3D12_COMMAND_QUEUE_DESC desc = {};
    desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ID3D12CommandQueue* queue = nullptr;
    ASSERT_EQ(m_Device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue)), S_OK);
    D3D12CommandList* list = D3D12CommandList::Create(m_Device);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetRtvHeap(), nullptr);
    ASSERT_NE(list->GetDsvHeap(), nullptr);
    // Eight is the number of render targets Direct3D 12 can bind at once, next to a single depth
    // view.
    EXPECT_EQ(list->GetRtvHeap()->GetCapacity(), 8u);
    EXPECT_EQ(list->GetDsvHeap()->GetCapacity(), 1u);
    D3D12Fence fence;
    ASSERT_TRUE(fence.Init(m_Device, 0));

    ID3D12Resource* resource = D3D12CreateUploadResource(m_Device, 256);
    ASSERT_NE(resource, nullptr);
    // This resource was not made by a pool, so the test enters its state itself before Submit
    // reads the map.
    m_States[resource] = uint16_t(D3D12_RESOURCE_STATE_GENERIC_READ);
    // The second round shows that a list can record and submit again after Reset.
    for (int round = 0; round < 2; ++round)
    {
        list->TransitionResource(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
        list->GetList();
        ASSERT_TRUE(list->Submit(queue, m_States));
        // The wait must come before Reset: command memory may not be reused while the GPU still
        // reads it. The fence starts at 0, so the rounds reach at least 1 and 2.
        EXPECT_GE(fence.Wait(fence.Signal(queue)), uint64_t(round + 1));
        list->Reset();
        EXPECT_EQ(list->GetState(), kD3D12ListEmpty);
    }
    // The map is keyed by pointer; an entry left behind could later match a new resource at the
    // same address.
    m_States.erase(resource);
    resource->Release();
    VELKA_DELETE(list, kMemGfxDevice);
    queue->Release();
}
