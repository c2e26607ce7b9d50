// The Direct3D 12 device's compute buffers, programs, constant buffers,
// binding tables and dispatches.
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Containers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
// Compute-buffer creation flags.
constexpr uint32_t kComputeBufferRaw = 1u << 0;
// Append and counter buffers both carry a hidden counter.
constexpr uint32_t kComputeBufferCounter = (1u << 1) | (1u << 2);
// Storage is still created for such a buffer, but neither view is, so the binding loops in
// UpdateComputeResources find no descriptor and leave the slot on its null view.
constexpr uint32_t kComputeBufferNoViews = 1u << 8;
// Point clamp, bilinear clamp, point repeat, bilinear repeat.
constexpr uint32_t kBuiltinSamplerCount = 4;

// Keyed by engine id and owning each record by value, so a pointer or reference into it is dead
// once DestroyComputeBuffer erases the entry.
D3D12ComputeBufferMap& ComputeBuffers() { return GetD3D12ComputeBufferMap(); }

// One set of tables holds the compute bindings between calls: the two Update methods fill it and
// DispatchComputeProgram reads it, so bindings persist across dispatches until the next update
// replaces them.
D3D12ComputeTables& Tables()
{
    static D3D12ComputeTables tables = {};
    return tables;
}

// Compute shaders bind the textures of the engine's texture records; until
// those exist on this device a texture slot reads the null views.
void ClearResourceTables(D3D12ComputeTables& tables, const GfxDeviceD3D12& device)
{
    // Slots are filled with null views rather than left empty, because a count covers every slot
    // up to the highest one used. With buffers at slots 0 and 3, slots 1 and 2 are also in the
    // table and need a valid descriptor.
    for (int i = 0; i < D3D12ComputeTables::kResourceSlots; ++i)
    {
        tables.block.stages[0].srv[i] = device.GetNullDescriptor(1).handle;
        tables.block.stages[0].srvResources[i] = nullptr;
    }
    for (D3D12_CPU_DESCRIPTOR_HANDLE& sampler : tables.block.stages[0].samplers)
        sampler = GetDefaultSamplerDescriptor();
    // Only the counts start again here along with the textures and samplers; constant buffers and
    // unordered access slots are reset by the code that fills them.
    tables.srvCount = 0;
    tables.samplerCount = 0;
}
} // namespace

ComputeBufferD3D12* FindComputeBufferD3D12(ComputeBufferID id)
{
    auto found = ComputeBuffers().find(id);
    return found == ComputeBuffers().end() ? nullptr : &found->second;
}

D3D12ComputeTables& GetD3D12ComputeTables() { return Tables(); }

void DestroyAllComputeBuffersD3D12(GfxDeviceD3D12& device)
{
    // The first entry is looked up afresh on each pass because DestroyComputeBuffer erases it,
    // which would invalidate an iterator kept across the call.
    while (!ComputeBuffers().empty())
        device.DestroyComputeBuffer(ComputeBuffers().begin()->first);
    // The tables hold raw resource pointers of the buffers just destroyed, so they are emptied as
    // well.
    Tables() = {};
}

// Keeps a private 16-byte aligned copy, so the caller may free its code as soon as this returns.
// An empty program still allocates one byte, which gives it a distinct non-null bytecode pointer.
ComputeProgramD3D12::ComputeProgramD3D12(const uint8_t* code, size_t size)
{
    void* copy = VELKA_MALLOC_ALIGNED(kMemGfxDevice, size != 0 ? size : 1, 16);
    if (size != 0)
        std::memcpy(copy, code, size);
    m_Bytecode.pShaderBytecode = copy;
    m_Bytecode.BytecodeLength = size;
}

ComputeProgramD3D12::~ComputeProgramD3D12() { VELKA_FREE(kMemGfxDevice, const_cast<void*>(m_Bytecode.pShaderBytecode)); }

ComputeProgramHandle* GfxDeviceD3D12::CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
{
    *out = ComputeProgramHandle(VELKA_NEW(ComputeProgramD3D12, kMemGfxDevice)(code, codeSize));
    return out;
}

// Does nothing for an empty handle. Otherwise the handle is cleared at once, while the record
// itself goes to the release queue.
void GfxDeviceD3D12::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramD3D12* record = static_cast<ComputeProgramD3D12*>(program.object);
    if (record == nullptr)
        return;
    // Pipeline states are looked up by the bytecode address, so they have to go while the record
    // still owns that memory. Once it is freed, another program could be given the same address
    // and match a stale entry.
    ReleaseD3D12ComputePipelineStates(record->GetBytecode().pShaderBytecode);
    // The command list being recorded may still use this program and is covered by the next fence
    // signal, hence last signalled plus one. If 41 was signalled last, the record waits for 42.
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, static_cast<D3D12DeferredObject*>(record), GetFrameFence().GetLastSignalled() + 1);
    program.Reset();
}

// Each buffer is a zero-filled system memory copy, with no GPU address yet. A size of 0 still gets
// a 16-byte block, so data points at real storage.
void GfxDeviceD3D12::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    for (unsigned i = 0; i < count; ++i)
    {
        ConstantBufferD3D12* buffer = VELKA_NEW(ConstantBufferD3D12, kMemGfxDevice)();
        buffer->size = sizes[i];
        buffer->data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizes[i] != 0 ? sizes[i] : 16, 16));
        std::memset(buffer->data, 0, sizes[i]);
        // Starts dirty so that the zeroed contents count as not yet sent, even if no update ever
        // touches the buffer.
        buffer->dirty = true;
        buffer->gpuAddress = 0;
        out[i] = ConstantBufferHandle(buffer);
    }
}

void GfxDeviceD3D12::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    D3D12ComputeTables& tables = Tables();
    for (unsigned i = 0; i < count; ++i)
    {
        ConstantBufferD3D12* buffer = static_cast<ConstantBufferD3D12*>(buffers[i].object);
        if (buffer == nullptr)
            continue;
        // The same buffer can be bound at several slots, so the whole table is searched and each
        // match is cleared before the memory is freed.
        for (ConstantBufferD3D12*& slot : tables.constantBuffers)
            if (slot == buffer)
                slot = nullptr;
        VELKA_FREE(kMemGfxDevice, buffer->data);
        VELKA_DELETE(buffer, kMemGfxDevice);
        buffers[i].Reset();
    }
}

// Replaces all constant buffer bindings. An entry with a null handle or an out-of-range bind point
// is skipped; the others are bound whether or not their contents changed. Bind points 0 and 3 give
// a count of 4, with slots 1 and 2 null.
void GfxDeviceD3D12::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    D3D12ComputeTables& tables = Tables();
    std::fill(std::begin(tables.constantBuffers), std::end(tables.constantBuffers), nullptr);
    tables.constantBufferCount = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const int bindPoint = bindPoints[i];
        ConstantBufferD3D12* buffer = static_cast<ConstantBufferD3D12*>(buffers[i].object);
        if (bindPoint < 0 || bindPoint >= D3D12ComputeTables::kConstantBufferSlots || buffer == nullptr)
            continue;
        // Bit i of the mask belongs to entry i, not to its bind point: a mask of 5 refreshes
        // entries 0 and 2. The test against 32 comes first because a wider shift of a 32-bit value
        // is undefined.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // Never read past the caller's block or write past the copy.
            const size_t offset = offsets[i];
            const size_t size = std::min<size_t>(sizes[i], buffer->size);
            // The offset is compared first so that the subtraction cannot wrap. With a 256-byte
            // block, offset 240 and size 32, only 16 bytes remain and the copy is skipped.
            if (offset <= dataSize && size <= dataSize - offset)
                std::memcpy(buffer->data, data + offset, size);
            buffer->dirty = true;
        }
        tables.constantBuffers[bindPoint] = buffer;
        tables.constantBufferCount = std::max(tables.constantBufferCount, bindPoint + 1);
    }
}

// Rebuilds the resource, sampler and unordered access tables from nothing, so a binding missing
// from this call is gone afterwards. Constant buffers are left alone. Each count ends as the
// highest used slot plus one, which later sizes the root signature.
void GfxDeviceD3D12::UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues,
                                            const uint32_t* textureSlots, int samplerCount, const uint32_t* samplers, int inputBufferCount,
                                            const ComputeBufferID* inputBuffers, const int* inputBufferSlots,
                                            const uint64_t* inputBufferValues, int outputCount, const ComputeBufferID* outputBuffers,
                                            const TextureID* outputTextures, const uint32_t* outputValues, const int* outputSlots,
                                            const uint64_t* outputPairs)
{
    (void)textures;
    (void)textureValues;
    (void)inputBufferValues;
    (void)outputTextures;
    (void)outputValues;
    (void)outputPairs;
    D3D12ComputeTables& tables = Tables();
    ClearResourceTables(tables, *this);
    for (int i = 0; i < textureCount; ++i)
    {
        // The low half is the texture slot and the high half the sampler slot, where 0xFFFF means
        // no sampler. 0x00020005 is texture slot 5 with sampler slot 2, raising the counts to at
        // least 6 and 3.
        const int slot = static_cast<int>(textureSlots[i] & 0xFFFF);
        const uint32_t samplerSlot = textureSlots[i] >> 16;
        if (slot < D3D12ComputeTables::kResourceSlots)
            tables.srvCount = std::max(tables.srvCount, slot + 1);
        if (samplerSlot != 0xFFFF && samplerSlot < D3D12ComputeTables::kSamplerSlots)
            tables.samplerCount = std::max(tables.samplerCount, static_cast<int>(samplerSlot) + 1);
    }
    for (int i = 0; i < inputBufferCount; ++i)
    {
        const int slot = inputBufferSlots[i];
        if (slot < 0 || slot >= D3D12ComputeTables::kResourceSlots)
            continue;
        const ComputeBufferD3D12* record = FindComputeBufferD3D12(inputBuffers[i]);
        // A missing buffer or one without a view keeps the null view, yet the slot below is still
        // counted, because the shader declares it either way.
        if (record != nullptr && record->srv.block != nullptr)
        {
            tables.block.stages[0].srv[slot] = record->srv.handle;
            tables.block.stages[0].srvResources[slot] = record->buffer->GetResource();
        }
        tables.srvCount = std::max(tables.srvCount, slot + 1);
    }
    for (int i = 0; i < samplerCount; ++i)
    {
        const int slot = static_cast<int>(samplers[i] & 0xFFFF);
        // The low half is the sampler slot and the high half the built-in index: 0x00010003 puts
        // bilinear clamp in slot 3. An index of 4 or more leaves the default sampler in place.
        const uint32_t builtin = samplers[i] >> 16;
        if (slot >= D3D12ComputeTables::kSamplerSlots)
            continue;
        if (builtin < kBuiltinSamplerCount)
            tables.block.stages[0].samplers[slot] = GetBuiltinSampler(static_cast<int>(builtin)).GetDescriptor();
        tables.samplerCount = std::max(tables.samplerCount, slot + 1);
    }
    for (int i = 0; i < D3D12ComputeTables::kUnorderedAccessSlots; ++i)
    {
        tables.block.uav[i] = GetNullDescriptor(3).handle;
        tables.block.uavResources[i] = nullptr;
    }
    tables.uavCount = 0;
    for (int i = 0; i < outputCount; ++i)
    {
        const uint32_t packed = static_cast<uint32_t>(outputSlots[i]);
        // The top bit marks an output that is not a compute buffer and the rest is the slot.
        // 0x80000002 means slot 2: no buffer is looked up, the null view stays, and the count
        // becomes at least 3.
        const int slot = static_cast<int>(packed & 0x7FFFFFFFu);
        if (slot >= D3D12ComputeTables::kUnorderedAccessSlots)
            continue;
        if ((packed & 0x80000000u) == 0)
        {
            const ComputeBufferD3D12* record = FindComputeBufferD3D12(outputBuffers[i]);
            if (record != nullptr && record->uav.block != nullptr)
            {
                tables.block.uav[slot] = record->uav.handle;
                tables.block.uavResources[slot] = record->buffer->GetResource();
            }
        }
        tables.uavCount = std::max(tables.uavCount, slot + 1);
    }
}

namespace
{
// size bytes of the current list's upload memory holding data; waits for
// the GPU and forces a page when every page is taken.
bool UploadBytes(GfxDeviceD3D12& device, const void* data, size_t size, D3D12UploadPage*& page, size_t& offset)
{
    D3D12CommandList* list = device.GetCurrentCommandList();
    page = list->AllocateUpload(device, size, 0, false);
    if (page == nullptr)
    {
        // Waiting lets the pages in use be taken again. It also submits everything recorded so
        // far, so callers must ask for upload memory before recording commands that have to stay
        // together with the copy.
        device.ExecuteCommandListAndWait(list);
        page = list->AllocateUpload(device, size, 0, true);
        if (page == nullptr)
            return false;
    }
    // AllocateUpload only picks a page; the range is claimed here by moving the used mark. With
    // 256 bytes used, a 100-byte upload lands at offset 256 and leaves 356 used.
    offset = page->used;
    page->used = offset + size;
    std::memcpy(page->cpuAddress + offset, data, size);
    return true;
}

void FreeViews(GfxDeviceD3D12& device, ComputeBufferD3D12& record)
{
    if (record.srv.block != nullptr)
        device.GetDescriptorAllocator().Free(record.srv);
    if (record.uav.block != nullptr)
        device.GetDescriptorAllocator().Free(record.uav);
}
} // namespace

// Can be called again for an existing id: the storage is kept when its size and static mode still
// fit, and the views are rebuilt each time because stride and flags may differ.
void GfxDeviceD3D12::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    ComputeBufferD3D12& record = ComputeBuffers()[id];
    const uint32_t size = static_cast<uint32_t>(count * stride);
    if (record.buffer == nullptr)
        record.buffer = VELKA_NEW(BufferD3D12, kMemGfxDevice)(*this, kD3D12BufferCompute);
    if (record.buffer->GetResource() == nullptr || record.buffer->GetSize() != size ||
        !IsD3D12StaticBufferMode(record.buffer->GetUsageMode()))
        record.buffer->Update(kGfxBufferModeStatic, 0, size, nullptr);
    FreeViews(*this, record);
    if ((flags & kComputeBufferNoViews) != 0 || record.buffer->GetResource() == nullptr)
        return;
    ID3D12Resource* counter = nullptr;
    if ((flags & kComputeBufferCounter) != 0)
    {
        if (record.counter == nullptr)
            record.counter = VELKA_NEW(BufferD3D12, kMemGfxDevice)(*this, kD3D12BufferCompute);
        const uint32_t zero = 0;
        // Written on each call with the counter flag, so recreating an append or counter buffer
        // sets its count back to zero.
        record.counter->Update(kGfxBufferModeStatic, 0, 4, &zero);
        counter = record.counter->GetResource();
    }
    const bool raw = (flags & kComputeBufferRaw) != 0;
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    uav.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    uav.Buffer.FirstElement = 0;
    // Raw views count 32-bit words, structured views count elements. Ten elements of 12 bytes make
    // 120 bytes: 30 words with no stride when raw, or 10 elements of stride 12 otherwise.
    uav.Buffer.NumElements = static_cast<UINT>(raw ? size / 4 : count);
    uav.Buffer.StructureByteStride = raw ? 0 : static_cast<UINT>(stride);
    uav.Buffer.CounterOffsetInBytes = 0;
    uav.Buffer.Flags = raw ? D3D12_BUFFER_UAV_FLAG_RAW : D3D12_BUFFER_UAV_FLAG_NONE;
    record.uav = GetDescriptorAllocator().Allocate();
    if (record.uav.block != nullptr)
        GetD3D12Device()->CreateUnorderedAccessView(record.buffer->GetResource(), counter, &uav, record.uav.handle);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = uav.Format;
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Buffer.FirstElement = 0;
    // Both views take format, element count and stride from the same values, so a shader reading
    // the buffer sees the layout another shader wrote.
    srv.Buffer.NumElements = uav.Buffer.NumElements;
    srv.Buffer.StructureByteStride = uav.Buffer.StructureByteStride;
    srv.Buffer.Flags = raw ? D3D12_BUFFER_SRV_FLAG_RAW : D3D12_BUFFER_SRV_FLAG_NONE;
    record.srv = GetDescriptorAllocator().Allocate();
    if (record.srv.block != nullptr)
        GetD3D12Device()->CreateShaderResourceView(record.buffer->GetResource(), &srv, record.srv.handle);
}

void GfxDeviceD3D12::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = ComputeBuffers().find(id);
    if (found == ComputeBuffers().end())
        return;
    ComputeBufferD3D12& record = found->second;
    FreeViews(*this, record);
    if (record.buffer != nullptr)
        VELKA_DELETE(record.buffer, kMemGfxDevice);
    if (record.counter != nullptr)
        VELKA_DELETE(record.counter, kMemGfxDevice);
    // Erased last, since record refers into this entry and the deletes above still read it.
    ComputeBuffers().erase(found);
}

// Records a copy from upload memory to the start of the buffer; the caller's data may be released
// on return. Data longer than the buffer is cut to its size, and the remaining contents are kept
// when it is shorter.
void GfxDeviceD3D12::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferD3D12* record = FindComputeBufferD3D12(id);
    if (size == 0 || data == nullptr || record == nullptr || record->buffer == nullptr || record->buffer->GetResource() == nullptr)
        return;
    size = std::min<size_t>(size, record->buffer->GetSize());
    D3D12UploadPage* page = nullptr;
    size_t offset = 0;
    if (!UploadBytes(*this, data, size, page, offset))
        return;
    // Fetched after UploadBytes, which may have executed the list, so that the transitions and the
    // copy are recorded together.
    D3D12CommandList* list = GetCurrentCommandList();
    ID3D12Resource* resource = record->buffer->GetResource();
    list->TransitionResource(resource, D3D12_RESOURCE_STATE_COPY_DEST);
    list->GetList()->CopyBufferRegion(resource, 0, page->resource, offset, size);
    list->TransitionResource(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
}

// Blocks until the GPU has finished the list recorded so far, so the result includes earlier
// dispatches. The GPU copies into a temporary readback buffer, which the CPU then maps.
void GfxDeviceD3D12::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferD3D12* record = FindComputeBufferD3D12(id);
    if (destination == nullptr || size == 0 || record == nullptr || record->buffer == nullptr || record->buffer->GetResource() == nullptr)
        return;
    const uint32_t bufferSize = record->buffer->GetSize();
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    // The readback buffer has the full buffer size whatever the caller asked for, because
    // CopyResource needs source and destination of equal size.
    const D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(bufferSize, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* readback = nullptr;
    HRESULT hr = GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                           IID_ID3D12Resource, reinterpret_cast<void**>(&readback));
    if (FAILED(hr) || readback == nullptr)
    {
        printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", static_cast<int>(bufferSize), static_cast<unsigned>(hr));
        return;
    }
    // Registers the state the resource was created in, so that the transition below starts from
    // the right one.
    SetResourceState(readback, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12CommandList* list = GetCurrentCommandList();
    list->TransitionResource(record->buffer->GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->TransitionResource(readback, D3D12_RESOURCE_STATE_COPY_DEST);
    list->GetList()->CopyResource(readback, record->buffer->GetResource());
    ExecuteCommandListAndWait(list);
    void* mapped = nullptr;
    const D3D12_RANGE range = {0, bufferSize};
    if (SUCCEEDED(readback->Map(0, &range, &mapped)) && mapped != nullptr)
    {
        // Asking for 100 bytes of a 64-byte buffer copies 64 and leaves the rest of the
        // destination untouched.
        std::memcpy(destination, mapped, std::min<size_t>(size, bufferSize));
        // An empty range tells the driver that the CPU changed nothing while the memory was
        // mapped.
        const D3D12_RANGE nothingWritten = {0, 0};
        readback->Unmap(0, &nothingWritten);
    }
    // State is tracked by resource pointer, so the entry goes before the release; a later resource
    // at the same address would otherwise inherit it.
    ForgetResourceState(readback);
    readback->Release();
}

// Copies the hidden 4-byte counter on the GPU without waiting, so the value arrives when the list
// executes. Nothing is recorded if the source never had a counter or either resource is absent.
void GfxDeviceD3D12::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset)
{
    ComputeBufferD3D12* from = FindComputeBufferD3D12(source);
    ComputeBufferD3D12* to = FindComputeBufferD3D12(destination);
    if (from == nullptr || from->counter == nullptr || from->counter->GetResource() == nullptr || to == nullptr || to->buffer == nullptr ||
        to->buffer->GetResource() == nullptr)
        return;
    D3D12CommandList* list = GetCurrentCommandList();
    list->TransitionResource(from->counter->GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->TransitionResource(to->buffer->GetResource(), D3D12_RESOURCE_STATE_COPY_DEST);
    list->GetList()->CopyBufferRegion(to->buffer->GetResource(), destinationOffset, from->counter->GetResource(), 0, 4);
}

D3D12RootSignatureKey MakeD3D12ComputeRootSignatureKey(const D3D12ComputeTables& tables)
{
    D3D12RootSignatureKey key;
    // Clearing the whole struct also zeroes the other stages and any padding, so equal counts give
    // byte-identical keys.
    std::memset(&key, 0, sizeof(key));
    key.srvCount[0] = static_cast<uint8_t>(tables.srvCount);
    key.cbvCount[0] = static_cast<uint8_t>(tables.constantBufferCount);
    key.samplerCount[0] = static_cast<uint8_t>(tables.samplerCount);
    // The unordered access count shares its byte with the compute flag, so it is masked first to
    // keep a large count from spilling into that bit.
    key.uavCountAndCompute =
        static_cast<uint8_t>((tables.uavCount & D3D12RootSignatureKey::kUavCountMask) | D3D12RootSignatureKey::kComputeBit);
    return key;
}

// Dispatches x by y by z thread groups with whatever the Update methods last left in the tables,
// so those must run first. An empty program handle is ignored.
void GfxDeviceD3D12::DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z)
{
    const ComputeProgramD3D12* record = static_cast<const ComputeProgramD3D12*>(program.object);
    if (record == nullptr)
        return;
    D3D12ComputeTables& tables = Tables();
    // The root signature binds at most one stage's worth of constant buffers.
    for (int slot = 0; slot < kD3D12ConstantBufferSlots; ++slot)
        tables.block.stages[0].constantBuffers[slot] = tables.constantBuffers[slot];
    D3D12ComputeState state;
    state.rootSignatureKey = MakeD3D12ComputeRootSignatureKey(tables);
    state.program = record->GetBytecode();
    // The pipeline state, root signature and tables must be on the list before the dispatch is
    // recorded; if they cannot be applied, the dispatch is dropped.
    if (!m_CurrentList->ApplyComputeState(GetDrawContext(), state, tables.block))
        return;
    m_CurrentList->GetList()->Dispatch(static_cast<UINT>(x), static_cast<UINT>(y), static_cast<UINT>(z));
}
