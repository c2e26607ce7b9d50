/*
 * Gives tests Direct3D 12 objects that need no device or GPU, built in three layers. A template
 * answers the IUnknown calls for a given interface, one base per interface fills in its remaining
 * methods with inert bodies, and the counting classes override the few calls whose use is to be
 * observed. Code under test calls through the ordinary interface pointers, and the test then reads
 * the public members of the same object. The fakes don't act on each other: executing a list on
 * the queue leaves the list's own counts alone. Records pile up over an object's life, except the
 * last heap set, so a test that reuses one must compare against earlier values or clear them.
 */
#pragma once
// Stand-ins for vkd3d's list, allocator, queue and fence that record what
// the device code asks of them: barriers, closes, resets, executions and
// event requests. Every other method does nothing and answers E_NOTIMPL or
// zero. Reference counts are kept, so a test sees what was released.
#include <vector>

#include "External/D3D12/D3D12Api.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Deriving from the interface given as the parameter lets one implementation of the three IUnknown
// methods serve lists, allocators, queues, fences and resources alike. The interface's own methods
// are left to the derived bases.
template<class Interface>
class FakeUnknown : public Interface
{
public:
    // Refuses every interface, whatever iid asks for, and takes no reference. Code that reaches a
    // newer interface through this call therefore follows its failure path with these objects. The
    // object argument must point to writable storage, since it is written unconditionally.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // The out pointer was cleared first because COM callers may look at it, or release it
        // through a smart pointer, even after a failure.
        return E_NOINTERFACE;
    }
    // Returns the new count, as COM does: the first call on a fresh object gives 2.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    // Reaching zero destroys nothing, so the test owns the object and can still read its count and
    // records after the code under test has let go. This also lets a fake live on the stack or as
    // a member of a fixture.
    ULONG STDMETHODCALLTYPE Release() override { return --m_References; }
    // Starts at 1, the reference a creator holds on a new COM object. Code that takes over that
    // reference and releases it leaves 0, while a balanced AddRef and Release leaves 1.
    ULONG m_References = 1;
};

// Accepts a whole command stream and drops it. The void recording calls vanish silently, while
// those returning an HRESULT report failure, so a test must override whatever its code checks.
// Each signature has to match the interface exactly: override turns a drifted parameter into a
// compile error instead of a new, never called overload.
class FakeGraphicsCommandListBase : public FakeUnknown<ID3D12GraphicsCommandList>
{
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size, const void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override { return E_NOTIMPL; }
    // Fails without writing the device pointer, so a caller must test the result before using it.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
    // The zero value is D3D12_COMMAND_LIST_TYPE_DIRECT, so the fake presents itself as a direct
    // list.
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return {}; }
    // E_NOTIMPL is a failure code, so code that checks the result of closing takes its error path
    // unless a derived class answers S_OK.
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearState(ID3D12PipelineState* pipeline_state) override { return E_NOTIMPL; }
    // Draws leave no trace here or in the counting list; a test that needs to see them has to
    // override this in its own class.
    void STDMETHODCALLTYPE DrawInstanced(UINT vertex_count_per_instance, UINT instance_count, UINT start_vertex_location,
                                         UINT start_instance_location) override
    {
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT index_count_per_instance, UINT instance_count, UINT start_vertex_location,
                                                INT base_vertex_location, UINT start_instance_location) override
    {
    }
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT u, UINT z) override {}
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dst_buffer, UINT64 dst_offset, ID3D12Resource* src_buffer, UINT64 src_offset,
                                            UINT64 byte_count) override
    {
    }
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dst_x, UINT dst_y, UINT dst_z,
                                             const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* src_box) override
    {
    }
    void STDMETHODCALLTYPE CopyResource(ID3D12Resource* dst_resource, ID3D12Resource* src_resource) override {}
    void STDMETHODCALLTYPE CopyTiles(ID3D12Resource* tiled_resource, const D3D12_TILED_RESOURCE_COORDINATE* tile_region_start_coordinate,
                                     const D3D12_TILE_REGION_SIZE* tile_region_size, ID3D12Resource* buffer, UINT64 buffer_offset,
                                     D3D12_TILE_COPY_FLAGS flags) override
    {
    }
    void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource* dst_resource, UINT dst_sub_resource, ID3D12Resource* src_resource,
                                              UINT src_sub_resource, DXGI_FORMAT format) override
    {
    }
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY primitive_topology) override {}
    void STDMETHODCALLTYPE RSSetViewports(UINT viewport_count, const D3D12_VIEWPORT* viewports) override {}
    void STDMETHODCALLTYPE RSSetScissorRects(UINT rect_count, const D3D12_RECT* rects) override {}
    void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT blend_factor[4]) override {}
    void STDMETHODCALLTYPE OMSetStencilRef(UINT stencil_ref) override {}
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* pipeline_state) override {}
    void STDMETHODCALLTYPE ResourceBarrier(UINT barrier_count, const D3D12_RESOURCE_BARRIER* barriers) override {}
    void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList* command_list) override {}
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT heap_count, ID3D12DescriptorHeap* const* heaps) override {}
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* root_signature) override {}
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature* root_signature) override {}
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT root_parameter_index, D3D12_GPU_DESCRIPTOR_HANDLE base_descriptor) override {}
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT root_parameter_index, D3D12_GPU_DESCRIPTOR_HANDLE base_descriptor) override
    {
    }
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT root_parameter_index, UINT data, UINT dst_offset) override {}
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT root_parameter_index, UINT data, UINT dst_offset) override {}
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT root_parameter_index, UINT constant_count, const void* data,
                                                        UINT dst_offset) override
    {
    }
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT root_parameter_index, UINT constant_count, const void* data,
                                                         UINT dst_offset) override
    {
    }
    void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE SetComputeRootShaderResourceView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE SetGraphicsRootShaderResourceView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE SetComputeRootUnorderedAccessView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE SetGraphicsRootUnorderedAccessView(UINT root_parameter_index, D3D12_GPU_VIRTUAL_ADDRESS address) override {}
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override {}
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT start_slot, UINT view_count, const D3D12_VERTEX_BUFFER_VIEW* views) override {}
    void STDMETHODCALLTYPE SOSetTargets(UINT start_slot, UINT view_count, const D3D12_STREAM_OUTPUT_BUFFER_VIEW* views) override {}
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT render_target_descriptor_count,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* render_target_descriptors, BOOL single_descriptor_handle,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil_descriptor) override
    {
    }
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE dsv, D3D12_CLEAR_FLAGS flags, FLOAT depth, UINT8 stencil,
                                                 UINT rect_count, const D3D12_RECT* rects) override
    {
    }
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4], UINT rect_count,
                                                 const D3D12_RECT* rects) override
    {
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle, D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                                        ID3D12Resource* resource, const UINT values[4], UINT rect_count,
                                                        const D3D12_RECT* rects) override
    {
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle, D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                                         ID3D12Resource* resource, const float values[4], UINT rect_count,
                                                         const D3D12_RECT* rects) override
    {
    }
    void STDMETHODCALLTYPE DiscardResource(ID3D12Resource* resource, const D3D12_DISCARD_REGION* region) override {}
    void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) override {}
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) override {}
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT start_index, UINT query_count,
                                            ID3D12Resource* dst_buffer, UINT64 aligned_dst_buffer_offset) override
    {
    }
    void STDMETHODCALLTYPE SetPredication(ID3D12Resource* buffer, UINT64 aligned_buffer_offset, D3D12_PREDICATION_OP operation) override {}
    void STDMETHODCALLTYPE SetMarker(UINT metadata, const void* data, UINT size) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT metadata, const void* data, UINT size) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature* command_signature, UINT max_command_count, ID3D12Resource* arg_buffer,
                                           UINT64 arg_buffer_offset, ID3D12Resource* count_buffer, UINT64 count_buffer_offset) override
    {
    }
};

// Its one allocator method of its own is Reset; the rest come from the object and device child
// interfaces shared by the other bases.
class FakeCommandAllocatorBase : public FakeUnknown<ID3D12CommandAllocator>
{
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size, const void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
};

// Submissions are swallowed, and signals and waits fail without touching the fence they are given.
// Code that advances a fence through the queue needs a derived class that answers those calls.
class FakeCommandQueueBase : public FakeUnknown<ID3D12CommandQueue>
{
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size, const void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource* resource, UINT region_count,
                                              const D3D12_TILED_RESOURCE_COORDINATE* region_start_coordinates,
                                              const D3D12_TILE_REGION_SIZE* region_sizes, UINT range_count,
                                              const D3D12_TILE_RANGE_FLAGS* range_flags, UINT* heap_range_offsets, UINT* range_tile_counts,
                                              D3D12_TILE_MAPPING_FLAGS flags) override
    {
    }
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource* dst_resource,
                                            const D3D12_TILED_RESOURCE_COORDINATE* dst_region_start_coordinate,
                                            ID3D12Resource* src_resource,
                                            const D3D12_TILED_RESOURCE_COORDINATE* src_region_start_coordinate,
                                            const D3D12_TILE_REGION_SIZE* region_size, D3D12_TILE_MAPPING_FLAGS flags) override
    {
    }
    // The lists are neither inspected nor referenced, so they may be in any state, closed or not.
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT command_list_count, ID3D12CommandList* const* command_lists) override {}
    void STDMETHODCALLTYPE SetMarker(UINT metadata, const void* data, UINT size) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT metadata, const void* data, UINT size) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    // Fails and leaves the fence's completed value as it was, also in the counting queue, which
    // doesn't override it.
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* fence, UINT64 value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64* frequency) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64* gpu_timestamp, UINT64* cpu_timestamp) override { return E_NOTIMPL; }
    // Returns a null pointer and leaves the caller's structure unwritten, so neither may be read
    // as a description.
    D3D12_COMMAND_QUEUE_DESC* STDMETHODCALLTYPE GetDesc(D3D12_COMMAND_QUEUE_DESC* __ret) override { return {}; }
};

// A fence that never moves: signalling it fails and its completed value stays at zero. A test that
// plays the GPU's progress overrides these methods and decides itself when a value is reached.
class FakeFenceBase : public FakeUnknown<ID3D12Fence>
{
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size, const void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
    // Always zero, so work tagged with fence value 1 or higher looks unfinished for as long as
    // this base is used. A loop that polls for such a value would not end.
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override { return {}; }
    // Fails without keeping or setting the event, so a caller that ignored the result and waited
    // on it would get no wake-up from here.
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override { return E_NOTIMPL; }
};

// Has no memory, description or address behind it. It serves where a resource matters only by its
// identity or reference count, for example as the pointer expected in a recorded barrier.
class FakeResourceBase : public FakeUnknown<ID3D12Resource>
{
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size, const void* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const Vkd3dWCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
    // Fails without writing the data pointer, so callers must not use it as mapped memory.
    HRESULT STDMETHODCALLTYPE Map(UINT sub_resource, const D3D12_RANGE* read_range, void** data) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE Unmap(UINT sub_resource, const D3D12_RANGE* written_range) override {}
    // As with the queue's description, the result is null and the structure passed in keeps its
    // former contents. Code that reads a width or format needs an override that fills the
    // structure and returns it.
    D3D12_RESOURCE_DESC* STDMETHODCALLTYPE GetDesc(D3D12_RESOURCE_DESC* __ret) override { return {}; }
    // Zero is the null GPU address, so offsets added to it give small numbers rather than usable
    // addresses.
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return {}; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT dst_sub_resource, const D3D12_BOX* dst_box, const void* src_data, UINT src_row_pitch,
                                                 UINT src_slice_pitch) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void* dst_data, UINT dst_row_pitch, UINT dst_slice_pitch, UINT src_sub_resource,
                                                  const D3D12_BOX* src_box) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES* heap_properties, D3D12_HEAP_FLAGS* flags) override
    {
        return E_NOTIMPL;
    }
};

#pragma GCC diagnostic pop

// One transition, copied out by value, because the caller's barrier array is often a local that is
// gone by the time the test looks. It is filled by position, and before and after share a type, so
// swapping those two fields would still compile and silently exchange the states.
struct RecordedBarrier
{
    // Kept for comparison only; no reference is taken, so recording doesn't disturb the resource's
    // count.
    ID3D12Resource* resource;
    D3D12_RESOURCE_STATES before;
    D3D12_RESOURCE_STATES after;
    // Holds D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES unchanged when a transition covers the whole
    // resource; it isn't expanded into one record per subresource.
    UINT subresource;
};

// Records barriers, heap bindings, closes and resets, and inherits the inert body for everything
// else. Closes and resets succeed in any order, so the counts show how often each happened, not
// whether they alternated.
class CountingCommandList : public FakeGraphicsCommandListBase
{
public:
    HRESULT STDMETHODCALLTYPE Close() override
    {
        ++m_Closes;
        return S_OK;
    }
    // Neither the allocator nor the initial state is kept. Unlike the commands of a real list, the
    // barriers and heaps recorded so far survive the reset, so one list can be checked across
    // several frames.
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator*, ID3D12PipelineState*) override
    {
        ++m_Resets;
        return S_OK;
    }
    // Counts calls and barriers separately, so a test can tell batching from single submissions: a
    // call with three barriers followed by one with a single barrier gives 2 calls and 4 records.
    // The fields are read from the Transition member of each entry, so the records describe
    // transition barriers.
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override
    {
        ++m_BarrierCalls;
        // Appends in submission order, across calls as well as within one. A count of zero adds no
        // record, though the call itself has been counted.
        for (UINT i = 0; i < count; ++i)
            m_Barriers.push_back({barriers[i].Transition.pResource, barriers[i].Transition.StateBefore, barriers[i].Transition.StateAfter,
                                  barriers[i].Transition.Subresource});
    }
    // The call count grows while the heap set is replaced, as a new call to the real method
    // replaces the bound heaps. That shows both redundant rebinding and the final binding.
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override
    {
        ++m_SetDescriptorHeapsCalls;
        // Binding two heaps and then one leaves just that one here, and a count of zero leaves the
        // vector empty. The pointers are copied because the array belongs to the caller, but no
        // references are taken.
        m_LastHeaps.assign(heaps, heaps + count);
    }
    int m_Closes = 0;
    int m_Resets = 0;
    int m_BarrierCalls = 0;
    int m_SetDescriptorHeapsCalls = 0;
    std::vector<RecordedBarrier> m_Barriers;
    std::vector<ID3D12DescriptorHeap*> m_LastHeaps;
};

// Reports success where its base fails, so code that recycles allocators can carry on and the test
// can see how often it did.
class CountingCommandAllocator : public FakeCommandAllocatorBase
{
public:
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ++m_Resets;
        return S_OK;
    }
    // Separate from the list's counter of the same name: resetting a list with this allocator
    // doesn't raise it.
    int m_Resets = 0;
};

// Keeps what was submitted and in which grouping. Signal and Wait still fail as in the base.
class CountingCommandQueue : public FakeCommandQueueBase
{
public:
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override
    {
        // Builds one inner vector per call from the pointer range, so a call with two lists
        // followed by a call with one gives two entries of sizes 2 and 1. A call with no lists
        // still adds an empty entry.
        m_Executions.emplace_back(lists, lists + count);
    }
    // Outer order is call order, inner order is the order within the call. The pointers don't keep
    // the lists alive, so the lists must outlive any use beyond comparing addresses.
    std::vector<std::vector<ID3D12CommandList*>> m_Executions;
};
