// GPU skinning on the Direct3D 12 device: bone matrices in a structured
// buffer, and a built-in vertex program drawn as points that writes the
// skinned vertices into the destination through an unordered-access view.
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
// A plain reinterpretation of the handle, so a null handle comes back null and the methods below
// test the result before using it.
D3D12GPUSkinningInfo* AsD3D12(GPUSkinningInfo* info) { return reinterpret_cast<D3D12GPUSkinningInfo*>(info); }

// 3 * 4 * 4 bytes. The same number serves as the buffer's element size, the view's stride and the
// upload alignment, and must match what the loop in UpdateSkinSourceData writes per bone.
constexpr uint32_t kBoneBytes = 48; // three rows of four floats

// The vertex channels a skinning mask names, as the source buffer holds
// them: position, then normal, then tangent.
VertexChannelsLayout SkinSourceLayout(uint32_t channelMask)
{
    // Channels left zeroed are absent. Position is added whatever the mask says, and offsets are
    // packed: with normal and tangent they are 0, 12 and 24, but with tangent alone the tangent
    // moves down to 12.
    VertexChannelsLayout layout = {};
    uint8_t offset = 0;
    layout.channels[kShaderChannelVertex] = {0, offset, kChannelFormatFloat, 3};
    offset = static_cast<uint8_t>(offset + 12);
    if ((channelMask & (1u << kShaderChannelNormal)) != 0)
    {
        layout.channels[kShaderChannelNormal] = {0, offset, kChannelFormatFloat, 3};
        offset = static_cast<uint8_t>(offset + 12);
    }
    if ((channelMask & (1u << 7)) != 0)
        layout.channels[7] = {0, offset, kChannelFormatFloat, 4};
    return layout;
}

} // namespace

// Only the record is made here. Its bone buffer and view come with the first UpdateSkinSourceData
// that has bones to upload.
GPUSkinningInfo* GfxDeviceD3D12::CreateGPUSkinningInfo()
{
    return reinterpret_cast<GPUSkinningInfo*>(VELKA_NEW(D3D12GPUSkinningInfo, kMemGfxDevice)());
}

void GfxDeviceD3D12::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    D3D12GPUSkinningInfo* record = AsD3D12(info);
    if (record == nullptr)
        return;
    if (record->boneView.block != nullptr)
        m_DescriptorAllocator->Free(record->boneView);
    if (record->boneBuffer != nullptr)
    {
        // States are tracked by resource pointer, so the entry goes before the buffer is handed
        // over. The release is tagged with the fence value after the last signalled one, because
        // commands still being recorded may use the buffer.
        ForgetResourceState(record->boneBuffer);
        D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, record->boneBuffer, m_FrameFence.GetLastSignalled() + 1);
    }
    VELKA_DELETE(record, kMemGfxDevice);
}

// Sizes the bone buffer to the skeleton, writes the matrices into upload memory and records a copy
// into the buffer. It must run before SkinOnGPU, which does nothing until the bone view exists.
void GfxDeviceD3D12::UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount)
{
    D3D12GPUSkinningInfo* record = AsD3D12(info);
    if (record == nullptr || boneCount <= 0 || boneMatrices == nullptr)
        return;
    record->boneCount = boneCount;
    const uint32_t bytes = static_cast<uint32_t>(boneCount) * kBoneBytes;
    // Any change of count rebuilds the buffer, shrinking included, so 60 bones followed by 40
    // makes a new one. The view's element count therefore equals the bone count.
    if (record->boneBuffer == nullptr || record->bufferBoneCount != boneCount)
    {
        if (record->boneBuffer != nullptr)
        {
            ForgetResourceState(record->boneBuffer);
            D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, record->boneBuffer, m_FrameFence.GetLastSignalled() + 1);
            record->boneBuffer = nullptr;
        }
        record->bufferBoneCount = boneCount;
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        heap.CreationNodeMask = heap.VisibleNodeMask = 1;
        const D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(bytes, D3D12_RESOURCE_FLAG_NONE, 0);
        HRESULT hr = m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                       IID_ID3D12Resource, reinterpret_cast<void**>(&record->boneBuffer));
        if (FAILED(hr) || record->boneBuffer == nullptr)
        {
            printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", static_cast<int>(bytes), static_cast<unsigned>(hr));
            // Clearing both fields makes the next call try the creation again.
            record->boneBuffer = nullptr;
            record->bufferBoneCount = 0;
            return;
        }
        SetResourceState(record->boneBuffer, D3D12_RESOURCE_STATE_GENERIC_READ);
        // The descriptor is allocated once and kept across resizes; the view written into it below
        // is replaced for each new buffer.
        if (record->boneView.block == nullptr)
            record->boneView = m_DescriptorAllocator->Allocate();
        D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
        // A structured buffer view needs an unknown format together with a non-zero stride.
        srv.Format = DXGI_FORMAT_UNKNOWN;
        srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        srv.Buffer.FirstElement = 0;
        srv.Buffer.NumElements = static_cast<UINT>(boneCount);
        srv.Buffer.StructureByteStride = kBoneBytes;
        if (record->boneView.block != nullptr)
            m_Device->CreateShaderResourceView(record->boneBuffer, &srv, record->boneView.handle);
    }

    D3D12UploadPage* page = m_CurrentList->AllocateUpload(*this, bytes, kBoneBytes, true);
    if (page == nullptr)
        return;
    // Rounds up by division because 48 is not a power of two and a bit mask would not work. With
    // 100 bytes used, (100 + 47) / 48 gives 3, so the data starts at 144; two bones then leave
    // used at 240.
    const size_t offset = (page->used + kBoneBytes - 1) / kBoneBytes * kBoneBytes;
    page->used = offset + bytes;
    float* out = reinterpret_cast<float*>(page->cpuAddress + offset);
    for (int bone = 0; bone < boneCount; ++bone)
    {
        // Rows of the matrix: element (row, column) is m[row + column * 4].
        const Matrix4x4f& m = boneMatrices[bone];
        // The source is stored by columns and written out by rows: row 0 takes elements 0, 4, 8
        // and 12. The fourth row is dropped, which is what brings a bone to 48 bytes.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = m[row + column * 4];
    }
    // The copy needs the destination state, and the skinning program afterwards needs a readable
    // one, so the buffer returns to the state it was created in.
    m_CurrentList->TransitionResource(record->boneBuffer, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentList->GetList()->CopyBufferRegion(record->boneBuffer, 0, page->resource, offset, bytes);
    m_CurrentList->TransitionResource(record->boneBuffer, D3D12_RESOURCE_STATE_GENERIC_READ);
}

void GfxDeviceD3D12::SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                               int vertexCount, int bonesPerVertex, uint32_t channelMask, bool)
{
    D3D12GPUSkinningInfo* record = AsD3D12(info);
    if (record == nullptr || record->boneView.block == nullptr || source.buffer == nullptr || destination == nullptr || vertexCount <= 0)
        return;
    // The index selects both the shader entry and the bytecode slot used below, so the two stay
    // paired.
    const int index = FindD3D12SkinShader(channelMask, bonesPerVertex);
    const D3D12SkinShaderEntry& entry = m_SkinShaders.entries[index];
    BufferD3D12& output = static_cast<VertexBufferD3D12*>(destination)->buffer;
    BufferD3D12& input = static_cast<VertexBufferD3D12*>(source.buffer)->buffer;
    if (output.GetResource() == nullptr || input.GetResource() == nullptr)
        return;

    // Its own draw state: only the skinning program, drawn as points.
    D3D12GraphicsState state = m_Binding.GetGraphicsState();
    state.Reset(true);
    // Nothing is rasterised, but a viewport keeps every point in play.
    state.viewport = {0, 0, 1, 1};
    state.scissor = state.viewport;
    // Pipeline keys point at bytecode records that live as long as the device.
    D3D12_SHADER_BYTECODE& program = m_SkinBytecodes[index];
    program = {entry.bytecode, entry.length};
    state.pipeline.shaders[0] = &program;
    state.pipeline.primitiveType = kPrimitivePoints;
    state.pipeline.vertexDeclaration = GetVertexDeclaration(SkinSourceLayout(channelMask));
    // The bone count goes into the variant bits and the other flags are kept. The vertex
    // declaration describes only the source channels, so it cannot tell one weight layout from
    // another.
    state.pipeline.flags = (state.pipeline.flags & ~kD3D12KeyVariantMask) |
                           ((static_cast<uint32_t>(bonesPerVertex) << kD3D12KeyVariantShift) & kD3D12KeyVariantMask);
    // The root signature holds just what the program uses: one shader resource for the bones and
    // one unordered-access view for the output.
    std::memset(&state.rootSignatureKey, 0, sizeof(state.rootSignatureKey));
    state.rootSignatureKey.srvCount[0] = 1;
    state.rootSignatureKey.uavCountAndCompute = 1;

    // Allocated after the early returns above, so once it succeeds every path reaches the Free at
    // the end, even when the draw state is not applied.
    D3D12DescriptorAllocator::Descriptor uav = m_DescriptorAllocator->Allocate();
    if (uav.block == nullptr)
        return;
    D3D12_UNORDERED_ACCESS_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_UNKNOWN;
    view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    view.Buffer.FirstElement = 0;
    // One output element per vertex, so the destination must hold at least vertexCount times the
    // entry's stride in bytes.
    view.Buffer.NumElements = static_cast<UINT>(vertexCount);
    view.Buffer.StructureByteStride = entry.stride;
    m_Device->CreateUnorderedAccessView(output.GetResource(), nullptr, &view, uav.handle);

    // Works on a local copy of the bindings and replaces slot 0 of each kind. Each handle is
    // paired with its resource.
    D3D12BindingBlock bindings = m_Binding.GetBindings();
    bindings.stages[0].srv[0] = record->boneView.handle;
    bindings.stages[0].srvResources[0] = record->boneBuffer;
    bindings.uav[0] = uav.handle;
    bindings.uavResources[0] = output.GetResource();
    const bool applied = m_CurrentList->ApplyDrawState(GetDrawContext(), state, &bindings);
    if (applied)
    {
        ID3D12GraphicsCommandList* list = m_CurrentList->GetList();
        // Slot 0 is the source with the caller's stride and slot 1 the weights. Without a weight
        // buffer, slot 1 gets address 0 and size 0, which Direct3D 12 takes as an empty binding.
        const D3D12_VERTEX_BUFFER_VIEW views[2] = {
            {input.GetGPUAddress(), input.GetSize(), source.stride},
            {boneWeights != nullptr ? static_cast<VertexBufferD3D12*>(boneWeights)->buffer.GetGPUAddress() : 0,
             boneWeights != nullptr ? static_cast<VertexBufferD3D12*>(boneWeights)->buffer.GetSize() : 0,
             GetD3D12SkinWeightStride(bonesPerVertex)},
        };
        list->IASetVertexBuffers(0, 2, views);
        input.MarkUsedThisFrame();
        output.MarkUsedThisFrame();
        if (boneWeights != nullptr)
            static_cast<VertexBufferD3D12*>(boneWeights)->buffer.MarkUsedThisFrame();
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
        // The program can write only while the buffer is in the unordered-access state. Moving it
        // back after the draw makes later reads, such as vertex fetch, wait for those writes.
        m_CurrentList->TransitionResource(output.GetResource(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        // Without indices, each point carries one source vertex, and vertex ids run from 0 to
        // vertexCount - 1.
        list->DrawInstanced(static_cast<UINT>(vertexCount), 1, 0, 0);
        m_CurrentList->TransitionResource(output.GetResource(), D3D12_RESOURCE_STATE_GENERIC_READ);
    }
    m_DescriptorAllocator->Free(uav);
}
