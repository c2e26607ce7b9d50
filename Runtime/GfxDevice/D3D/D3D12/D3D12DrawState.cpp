/*
 * Turns a wanted graphics or compute state into recorded Direct3D 12 commands, skipping the parts
 * that match what the list last applied. A draw goes through ApplyDrawState, which settles
 * targets, scissor, viewport and stencil reference first, then root signature, pipeline and
 * descriptor tables, because the pipeline key takes its formats from the targets and its root
 * signature from the applied record. A dispatch takes the shorter path through ApplyComputeState,
 * and both end in BindTables. A clear runs the draw path without bindings, then clears through the
 * descriptors that SetRenderTargets left in the list's heaps.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"

#include <cstring>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"

// Works field by field because parts of the pipeline key must survive: renderTargetFormats,
// depthStencilFormat, sampleCount and the flag bits outside kD3D12KeyVariantMask. With
// keepRenderTargets the surface pointers, mip level and cube face stay as well, but flags still
// goes to zero and takes the sRGB write bit with it.
void D3D12GraphicsState::Reset(bool keepRenderTargets)
{
    memset(&rootSignatureKey, 0, sizeof(rootSignatureKey));
    pipeline.rootSignature = nullptr;
    for (const D3D12_SHADER_BYTECODE*& shader : pipeline.shaders)
        shader = nullptr;
    pipeline.vertexDeclaration = nullptr;
    pipeline.blendState = nullptr;
    pipeline.rasterState = nullptr;
    pipeline.depthState = nullptr;
    pipeline.stencilState = nullptr;
    pipeline.primitiveType = 0;
    pipeline.extraDepthBias = 0.0f;
    pipeline.extraSlopeDepthBias = 0.0f;
    pipeline.flags &= ~kD3D12KeyVariantMask;
    pipeline.cullOverride = -1;
    viewport = {};
    scissor = {};
    flags = 0;
    // Clear() uses 0 here. -1 differs from any reference of 0 or more, so on an applied copy the
    // next ApplyDrawState with such a reference records it again.
    stencilRef = -1;
    rootSignatureRecord = nullptr;
    rootSignature = nullptr;
    pipelineState = nullptr;
    if (!keepRenderTargets)
        memset(&targets, 0, sizeof(targets));
}

namespace
{
// Render target views and pipeline keys both take their colour format from here, which keeps a
// view and the pipeline drawing into it in agreement about sRGB.
DXGI_FORMAT ViewFormat(const D3D12RenderSurface& surface, uint32_t stateFlags)
{
    return (stateFlags & kD3D12StateSRGBWrite) != 0 ? surface.srgbFormat : surface.linearFormat;
}

// Sizes the heap space BindTables is about to fill. SRVs, CBVs and UAVs share one heap type, so
// they add up to one number: 2 SRVs and 1 CBV in one stage, 3 SRVs and 1 CBV in another and 1 UAV
// give cbvSrvUav = 8. A descriptor kind added to BindTables must be counted here too.
D3D12TableDescriptorCounts CountsOf(const D3D12RootSignatureKey& key)
{
    D3D12TableDescriptorCounts counts;
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        counts.cbvSrvUav += key.srvCount[stage] + key.cbvCount[stage];
        counts.samplers += key.samplerCount[stage];
    }
    counts.cbvSrvUav += static_cast<uint32_t>(key.GetUavCount());
    return counts;
}

void SetTable(ID3D12GraphicsCommandList* list, bool compute, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle)
{
    if (compute)
        list->SetComputeRootDescriptorTable(index, handle);
    else
        list->SetGraphicsRootDescriptorTable(index, handle);
}

// The stage whose bindings feed a table: compute keys keep their counts in
// the vertex positions and bind from the first stage's block.
int BindingStage(int stage, bool compute) { return compute ? 0 : stage; }
} // namespace

D3D12_RENDER_TARGET_VIEW_DESC BuildD3D12RenderTargetViewDesc(const D3D12RenderSurface& surface, const D3D12RenderTargets& targets,
                                                             uint32_t stateFlags, bool renderTargetMips)
{
    // Without renderTargetMips the requested level is ignored and the view shows mip 0; a zero or
    // negative level gives the same.
    UINT mip = renderTargetMips && targets.mipLevel > 0 ? UINT(targets.mipLevel) : 0u;
    D3D12_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = ViewFormat(surface, stateFlags);
    view.ViewDimension = static_cast<D3D12_RTV_DIMENSION>(surface.dimension);
    switch (view.ViewDimension)
    {
    case D3D12_RTV_DIMENSION_TEXTURE2D: view.Texture2D.MipSlice = mip; break;
    case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
        // The six cube faces are array slices 0 to 5, so cubeFace is clamped into that range: -1
        // gives slice 0, 3 gives 3 and 7 gives 5. An ArraySize of 1 limits the view to that face.
        view.Texture2DArray.FirstArraySlice = targets.cubeFace < 0 ? 0 : targets.cubeFace > 5 ? 5 : UINT(targets.cubeFace);
        view.Texture2DArray.ArraySize = 1;
        view.Texture2DArray.MipSlice = mip;
        break;
    case D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY:
        view.Texture2DMSArray.FirstArraySlice = targets.cubeFace < 0 ? 0 : UINT(targets.cubeFace);
        // Multisampled textures have one mip level, so this view type has no MipSlice to fill.
        view.Texture2DMSArray.ArraySize = 1;
        break;
    case D3D12_RTV_DIMENSION_TEXTURE3D:
        view.Texture3D.FirstWSlice = 0;
        // -1 makes the view cover every depth slice from FirstWSlice to the end.
        view.Texture3D.WSize = UINT(-1);
        view.Texture3D.MipSlice = mip;
        break;
    default: break;
    }
    return view;
}

void D3D12CommandList::SetRenderTargets(const D3D12DrawContext& context, const D3D12GraphicsState& wanted)
{
    ID3D12GraphicsCommandList* list = GetList();
    const D3D12RenderTargets& targets = wanted.targets;
    UINT count = 0;
    for (int i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const D3D12RenderSurface* surface = targets.color[i];
        // A skipped surface leaves no gap in the heap: colours {A, null, B} put A in slot 0 and B
        // in slot 1, so B is bound as render target 1. ClearTargets and the key's formats in
        // ApplyDrawState pack in the same way, and the three must change together.
        if (surface == nullptr || surface->resource == nullptr || m_RtvHeap == nullptr)
            continue;
        D3D12_RENDER_TARGET_VIEW_DESC view = BuildD3D12RenderTargetViewDesc(*surface, targets, wanted.flags, context.renderTargetMips);
        // Each call overwrites the same heap slots. That does not disturb targets set earlier on
        // the list, because Direct3D 12 reads RTV and DSV descriptors while OMSetRenderTargets is
        // being recorded.
        context.device->CreateRenderTargetView(surface->resource, &view, m_RtvHeap->CPUAt(count));
        TransitionResource(surface->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
        ++count;
    }
    D3D12_CPU_DESCRIPTOR_HANDLE dsv = {};
    bool hasDepth = targets.depth != nullptr && targets.depth->resource != nullptr && m_DsvHeap != nullptr;
    if (hasDepth)
    {
        D3D12_DEPTH_STENCIL_VIEW_DESC view = {};
        view.Format = targets.depth->linearFormat;
        view.ViewDimension = static_cast<D3D12_DSV_DIMENSION>(targets.depth->dimension);
        dsv = m_DsvHeap->CPUAt(0);
        context.device->CreateDepthStencilView(targets.depth->resource, &view, dsv);
        TransitionResource(targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    }
    D3D12_CPU_DESCRIPTOR_HANDLE rtvStart = m_RtvHeap != nullptr ? m_RtvHeap->CPUAt(0) : D3D12_CPU_DESCRIPTOR_HANDLE{};
    // TRUE says the views lie next to each other from rtvStart, so one handle stands for all of
    // them. That relies on the packed slots above. With count 0 the colour handle is null, and a
    // depth surface can still be bound alone.
    list->OMSetRenderTargets(count, count != 0 ? &rtvStart : nullptr, TRUE, hasDepth ? &dsv : nullptr);
    if (context.renderTargetChanges != nullptr)
        ++*context.renderTargetChanges;
}

// Copies the block's descriptors into the current shader-visible heaps and points the root tables
// at the copies. The matching root signature must already be set on the list, since the table
// indices come from its record. Returns false before any table is set when no heaps could be
// selected.
bool D3D12CommandList::BindTables(const D3D12DrawContext& context, const D3D12RootSignature& record, const D3D12BindingBlock& bindings,
                                  bool compute)
{
    ID3D12GraphicsCommandList* list = GetList();
    // Has to come first: it settles which heaps are current, and the references below are taken
    // from them.
    if (!SelectDescriptorHeaps(context.device, CountsOf(record.key), list, m_CbvSrvUavPool, m_SamplerPool, m_CurrentCbvSrvUavHeap,
                               m_CurrentSamplerHeap))
        return false;
    D3D12DescriptorHeap& resources = *m_CurrentCbvSrvUavHeap;
    D3D12DescriptorHeap& samplers = *m_CurrentSamplerHeap;
    const D3D12RootSignatureKey& key = record.key;
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        if (record.srvCbvIndex[stage] == kD3D12NoRootParameter)
            continue;
        const D3D12StageBindings& stageBindings = bindings.stages[BindingStage(stage, compute)];
        // The table starts at the first unused slot, so its handle is taken before m_Used moves.
        // SRVs come first and CBVs follow directly: with m_Used at 40, 3 SRVs and 2 CBVs fill
        // slots 40 to 42 and 43 to 44.
        SetTable(list, compute, record.srvCbvIndex[stage], resources.GPUAt(resources.m_Used));
        for (int slot = 0; slot < key.srvCount[stage] && slot < kD3D12SlotCount; ++slot)
        {
            context.device->CopyDescriptorsSimple(1, resources.CPUAt(resources.m_Used++), stageBindings.srv[slot],
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            if (stageBindings.srvResources[slot] != nullptr)
                TransitionResource(stageBindings.srvResources[slot], D3D12_RESOURCE_STATE_GENERIC_READ);
        }
        for (int slot = 0; slot < key.cbvCount[stage]; ++slot)
        {
            // Slots past kD3D12ConstantBufferSlots have no entry in the block and count as empty.
            // They still take a place in the table, so it keeps the length given by the key.
            ConstantBufferD3D12* buffer = slot < kD3D12ConstantBufferSlots ? stageBindings.constantBuffers[slot] : nullptr;
            D3D12_CPU_DESCRIPTOR_HANDLE destination = resources.CPUAt(resources.m_Used++);
            // The destination slot is already claimed, so an absent buffer or a failed view write
            // gets the null CBV instead of leaving an old descriptor there.
            if (buffer == nullptr || !D3D12WriteConstantBufferView(context.device, *buffer, m_UploadBufferPool, destination))
                context.device->CopyDescriptorsSimple(1, destination, context.nullCBV, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        }
    }
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        if (record.samplerIndex[stage] == kD3D12NoRootParameter)
            continue;
        const D3D12StageBindings& stageBindings = bindings.stages[BindingStage(stage, compute)];
        // Taken before the copies advance m_Used; afterwards it would point past the table.
        D3D12_GPU_DESCRIPTOR_HANDLE table = samplers.GPUAt(samplers.m_Used);
        for (int slot = 0; slot < key.samplerCount[stage] && slot < kD3D12SlotCount; ++slot)
            context.device->CopyDescriptorsSimple(1, samplers.CPUAt(samplers.m_Used++), stageBindings.samplers[slot],
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        SetTable(list, compute, record.samplerIndex[stage], table);
    }
    if (record.uavIndex != kD3D12NoRootParameter)
    {
        D3D12_GPU_DESCRIPTOR_HANDLE table = resources.GPUAt(resources.m_Used);
        for (int slot = 0; slot < key.GetUavCount() && slot < kD3D12SlotCount; ++slot)
        {
            context.device->CopyDescriptorsSimple(1, resources.CPUAt(resources.m_Used++), bindings.uav[slot],
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            // Runs after the SRV transitions, so for a resource bound both ways unordered access
            // is the state requested last.
            if (bindings.uavResources[slot] != nullptr)
                TransitionResource(bindings.uavResources[slot], D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        }
        SetTable(list, compute, record.uavIndex, table);
    }
    return true;
}

// With null bindings only targets, scissor, viewport and stencil reference are applied and the
// result is true. With bindings, false means that the root signature, the pipeline or the
// descriptor heaps were not available, and the draw must not be recorded. The earlier parts stay
// applied in that case.
bool D3D12CommandList::ApplyDrawState(const D3D12DrawContext& context, const D3D12GraphicsState& wanted, const D3D12BindingBlock* bindings)
{
    D3D12GraphicsState& applied = m_AppliedGraphics;
    ID3D12GraphicsCommandList* list = GetList();
    // The sRGB bit is compared along with the targets because the same surfaces need views of
    // another format when it flips.
    if (wanted.targets == applied.targets && (wanted.flags & kD3D12StateSRGBWrite) == (applied.flags & kD3D12StateSRGBWrite))
    {
        // The part is unchanged, but resources may have moved to other states since.
        if (wanted.targets.depth != nullptr && wanted.targets.depth->resource != nullptr)
            TransitionResource(wanted.targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        for (int i = 0; i < wanted.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
            if (wanted.targets.color[i] != nullptr && wanted.targets.color[i]->resource != nullptr)
                TransitionResource(wanted.targets.color[i]->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    else
    {
        SetRenderTargets(context, wanted);
        applied.targets = wanted.targets;
    }
    applied.flags = (applied.flags & ~kD3D12StateScissorSet) | (wanted.flags & kD3D12StateScissorSet);
    if (!(wanted.scissor == applied.scissor))
    {
        applied.scissor = wanted.scissor;
        // D3D12_RECT holds edges, not sizes: x = 10 with width 100 gives left 10 and right 110.
        // The viewport below does take width and height.
        D3D12_RECT rect = {wanted.scissor.x, wanted.scissor.y, wanted.scissor.x + wanted.scissor.width,
                           wanted.scissor.y + wanted.scissor.height};
        list->RSSetScissorRects(1, &rect);
    }
    if (!(wanted.viewport == applied.viewport))
    {
        applied.viewport = wanted.viewport;
        D3D12_VIEWPORT viewport = {
            float(wanted.viewport.x), float(wanted.viewport.y), float(wanted.viewport.width), float(wanted.viewport.height), 0.0f, 1.0f};
        list->RSSetViewports(1, &viewport);
    }
    if (wanted.stencilRef != applied.stencilRef)
    {
        applied.stencilRef = wanted.stencilRef;
        list->OMSetStencilRef(static_cast<UINT>(wanted.stencilRef));
    }
    bool ok = true;
    if (bindings != nullptr)
    {
        bool rootChanged = false;
        if (applied.rootSignatureRecord == nullptr || !(wanted.rootSignatureKey == applied.rootSignatureKey))
        {
            applied.rootSignatureKey = wanted.rootSignatureKey;
            // The applied state keeps a pointer to the cached record, so the record must stay at
            // its address for as long as this state may be used.
            applied.rootSignatureRecord = &context.rootSignatures->GetOrCreate(wanted.rootSignatureKey);
            applied.rootSignature = applied.rootSignatureRecord->rootSignature;
            list->SetGraphicsRootSignature(applied.rootSignature);
            rootChanged = true;
        }
        D3D12PipelineKey& key = applied.pipeline;
        // The formats, sample count and root signature in the wanted key are overwritten below
        // from the real targets and the applied record, so values set there by the caller have no
        // effect.
        key = wanted.pipeline;
        int colors = 0;
        for (int i = 0; i < wanted.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
            if (wanted.targets.color[i] != nullptr && wanted.targets.color[i]->resource != nullptr)
                key.renderTargetFormats[colors++] = ViewFormat(*wanted.targets.color[i], wanted.flags);
        // Unused entries are zeroed because the key is compared byte by byte below; a format left
        // from a wider set of targets would make equal states look different.
        for (int i = colors; i < 8; ++i)
            key.renderTargetFormats[i] = 0;
        const D3D12RenderSurface* depth = wanted.targets.depth;
        key.depthStencilFormat = depth != nullptr && depth->resource != nullptr ? static_cast<uint32_t>(depth->linearFormat) : 0u;
        key.sampleCount = 1;
        if (colors != 0)
        {
            D3D12_RESOURCE_DESC desc = {};
            wanted.targets.color[0]->resource->GetDesc(&desc);
            key.sampleCount = desc.SampleDesc.Count != 0 ? desc.SampleDesc.Count : 1;
        }
        key.rootSignature = applied.rootSignature;
        // Runs of draws with one key skip hashing it into the cache.
        ID3D12PipelineState* pipeline = nullptr;
        if (applied.rootSignature != nullptr)
        {
            const uint64_t generation = GetD3D12GraphicsPipelineGeneration();
            // The remembered pipeline counts only within one generation. A failed lookup leaves
            // m_ResolvedPipeline null, so the next draw asks the cache again.
            if (m_ResolvedPipeline != nullptr && m_ResolvedGeneration == generation && std::memcmp(&m_ResolvedKey, &key, sizeof(key)) == 0)
                pipeline = m_ResolvedPipeline;
            else
            {
                pipeline = GetGraphicsPipelineState(context.device, key, context.caps);
                m_ResolvedPipeline = pipeline;
                m_ResolvedKey = key;
                m_ResolvedGeneration = generation;
            }
        }
        if (pipeline == nullptr)
            ok = false;
        else
        {
            // A new root signature has the pipeline recorded again even if the pointer is the
            // same.
            if (pipeline != applied.pipelineState || rootChanged)
            {
                list->SetPipelineState(pipeline);
                applied.pipelineState = pipeline;
                // Graphics and compute share the list's pipeline slot.
                m_AppliedCompute.pipelineState = nullptr;
            }
            ok = BindTables(context, *applied.rootSignatureRecord, *bindings, false);
        }
    }
    applied.flags = (applied.flags & ~kD3D12StateSRGBWrite) | (wanted.flags & kD3D12StateSRGBWrite);
    return ok;
}

// Compute counterpart of the second half of ApplyDrawState, with no memo of the last pipeline:
// each dispatch asks GetComputePipelineState. On false the dispatch must not be recorded.
bool D3D12CommandList::ApplyComputeState(const D3D12DrawContext& context, const D3D12ComputeState& wanted,
                                         const D3D12BindingBlock& bindings)
{
    D3D12ComputeState& applied = m_AppliedCompute;
    ID3D12GraphicsCommandList* list = GetList();
    bool rootChanged = false;
    if (applied.rootSignatureRecord == nullptr || !(wanted.rootSignatureKey == applied.rootSignatureKey))
    {
        applied.rootSignatureKey = wanted.rootSignatureKey;
        applied.rootSignatureRecord = &context.rootSignatures->GetOrCreate(wanted.rootSignatureKey);
        applied.rootSignature = applied.rootSignatureRecord->rootSignature;
        list->SetComputeRootSignature(applied.rootSignature);
        rootChanged = true;
    }
    if (applied.rootSignature == nullptr)
        return false;
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = applied.rootSignature;
    desc.CS = wanted.program;
    ID3D12PipelineState* pipeline = GetComputePipelineState(context.device, desc);
    if (pipeline == nullptr)
        return false;
    if (pipeline != applied.pipelineState || rootChanged)
    {
        list->SetPipelineState(pipeline);
        applied.pipelineState = pipeline;
        // The dispatch has replaced the pipeline on the list, so the next draw must set its own
        // again.
        m_AppliedGraphics.pipelineState = nullptr;
    }
    applied.program = wanted.program;
    return BindTables(context, *applied.rootSignatureRecord, bindings, true);
}

// The cleared area is the wanted viewport; the scissor plays no part, as Direct3D 12 clears use
// just the rectangles passed to them.
void D3D12CommandList::ClearTargets(const D3D12DrawContext& context, const D3D12GraphicsState& wanted, uint32_t flags, const float color[4],
                                    float depth, uint8_t stencil)
{
    // Needed before the clears: it makes heap slots 0 and up describe the wanted targets.
    ApplyDrawState(context, wanted, nullptr);
    const D3D12Rect& viewport = wanted.viewport;
    // An all-zero viewport clears nothing, though the state above has been applied.
    if (viewport.x == 0 && viewport.y == 0 && viewport.width == 0 && viewport.height == 0)
        return;
    D3D12_RECT rect = {viewport.x, viewport.y, viewport.x + viewport.width, viewport.y + viewport.height};
    ID3D12GraphicsCommandList* list = GetList();
    const D3D12RenderTargets& targets = wanted.targets;
    if ((flags & (kGfxClearDepth | kGfxClearStencil)) != 0 && targets.depth != nullptr && targets.depth->resource != nullptr &&
        m_DsvHeap != nullptr)
    {
        TransitionResource(targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        // The shift moves bits 1 and 2 of flags onto D3D12_CLEAR_FLAG_DEPTH (1) and
        // D3D12_CLEAR_FLAG_STENCIL (2): flags of 6 give 3, which clears both.
        list->ClearDepthStencilView(m_DsvHeap->CPUAt(0), static_cast<D3D12_CLEAR_FLAGS>((flags >> 1) & 3), depth, stencil, 1, &rect);
    }
    if ((flags & kGfxClearColor) != 0 && m_RtvHeap != nullptr)
    {
        // Counts surfaces that have a resource, not positions in the colour array, to match the
        // slots SetRenderTargets filled.
        UINT index = 0;
        for (int i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            const D3D12RenderSurface* surface = targets.color[i];
            if (surface == nullptr || surface->resource == nullptr)
                continue;
            TransitionResource(surface->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
            list->ClearRenderTargetView(m_RtvHeap->CPUAt(index++), color, 1, &rect);
        }
    }
}
