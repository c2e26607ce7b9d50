// Direct3D 11 layer: GenerateMips, drawing each level from the one above
// with the programs the build assembles (see D3D11MipShaders.h).
#include <algorithm>

#include "External/D3D11/D3D11Internal.h"
#include "External/D3D11/D3D11MipShaders.h"

namespace d3d11layer
{
// Returns the pipeline that draws one level into a target of `format`, or null on failure. The
// root signature is made once and kept in m_MipRoot, the pipelines are kept per format in
// m_MipPipelines. Both belong to the context: a caller must not release what it gets, since
// ClearBindings does. GenerateMips calls this with m_Mutex held.
ID3D12PipelineState* Context::GetMipPipeline(DXGI_FORMAT format)
{
    ID3D12Device* device = m_Device->D3D12();
    if (m_MipRoot == nullptr)
    {
        // One table with one shader resource at t0, and the sampler built into the signature, so a
        // draw uses up one view descriptor and no sampler descriptor.
        D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable = {1, &range};
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        D3D12_STATIC_SAMPLER_DESC sampler = {};
        sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sampler.MaxLOD = 3.402823466e+38f;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        D3D12_ROOT_SIGNATURE_DESC desc = {1, &parameter, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_NONE};
        ID3DBlob* blob = nullptr;
        if (FAILED(D3D12LayerSerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr)))
            return nullptr;
        HRESULT hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                                 reinterpret_cast<void**>(&m_MipRoot));
        blob->Release();
        if (FAILED(hr))
            return nullptr;
    }
    auto found = m_MipPipelines.find(format);
    if (found != m_MipPipelines.end())
        return found->second;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = m_MipRoot;
    desc.VS = {kD3D11MipVertexShader.bytes, kD3D11MipVertexShader.size};
    desc.PS = {kD3D11MipPixelShader.bytes, kD3D11MipPixelShader.size};
    // The zeroed description leaves depth, stencil and blending off, but a zero write mask or a
    // zero sample mask would discard the whole draw, so both are set.
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = 0xffffffffu;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    // The format is the one thing that differs between these pipelines, hence the map's key. It
    // has to equal the format of the render target view GenerateMips makes; both come from the
    // shader resource view's description.
    desc.RTVFormats[0] = format;
    desc.SampleDesc.Count = 1;
    ID3D12PipelineState* pipeline = nullptr;
    if (FAILED(device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&pipeline))))
        return nullptr;
    m_MipPipelines.emplace(format, pipeline);
    return pipeline;
}

// Each level of the view's range below its first is drawn from the one
// above it, slice by slice. The texture must allow render targets and
// shader resources and have the mip flag, as Direct3D 11 requires; 2D
// textures (and cubes and arrays) only.
void Context::GenerateMips(ID3D11ShaderResourceView* view)
{
    if (view == nullptr)
        return;
    auto* source = static_cast<ShaderResourceView*>(view);
    ResourceCore* core = CoreOf(source->Resource());
    const UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (core == nullptr || core->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || (core->bindFlags & needed) != needed ||
        !(core->miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS))
        return;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc;
    source->GetDesc(&viewDesc);
    const D3D12_RESOURCE_DESC& r = core->desc12;
    UINT firstMip = 0, mipCount = r.MipLevels, firstSlice = 0, sliceCount = r.DepthOrArraySize;
    switch (viewDesc.ViewDimension)
    {
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        firstMip = viewDesc.Texture2D.MostDetailedMip;
        mipCount = viewDesc.Texture2D.MipLevels;
        sliceCount = 1;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        firstMip = viewDesc.Texture2DArray.MostDetailedMip;
        mipCount = viewDesc.Texture2DArray.MipLevels;
        firstSlice = viewDesc.Texture2DArray.FirstArraySlice;
        sliceCount = viewDesc.Texture2DArray.ArraySize;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        firstMip = viewDesc.TextureCube.MostDetailedMip;
        mipCount = viewDesc.TextureCube.MipLevels;
        sliceCount = 6;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
        firstMip = viewDesc.TextureCubeArray.MostDetailedMip;
        mipCount = viewDesc.TextureCubeArray.MipLevels;
        firstSlice = viewDesc.TextureCubeArray.First2DArrayFace;
        sliceCount = viewDesc.TextureCubeArray.NumCubes * 6;
        break;
    default: return;
    }
    // A view may name more levels than there are from its first on. With 10 levels and firstMip 3,
    // a count of 0xffffffff becomes min(0xffffffff, 10 - 3) = 7. The inner min keeps the
    // subtraction from wrapping when firstMip lies past the last level; the count is then 0 and
    // nothing is drawn.
    mipCount = std::min<UINT>(mipCount, r.MipLevels - std::min<UINT>(firstMip, r.MipLevels));
    if (mipCount < 2)
        return;
    std::lock_guard lock(m_Mutex);
    ID3D12PipelineState* pipeline = GetMipPipeline(viewDesc.Format);
    if (pipeline == nullptr)
        return;
    // Each drawn level takes one descriptor: a cube of 9 levels needs 6 * 8 = 48. The room is
    // checked before anything is recorded, so that the draws and their descriptors go with the
    // same list.
    if (m_Heaps.usedViews + sliceCount * (mipCount - 1) > kGpuViewDescriptors)
    {
        m_HeapsFull = true;
        if (FAILED(Submit()) || m_Heaps.views == nullptr)
            return;
    }
    ID3D12Device* device = m_Device->D3D12();
    // One CPU descriptor serves all the draws. D3D12 reads a render target descriptor while
    // OMSetRenderTargets is recorded, so it can be rewritten for the next level and freed at the
    // end, before the GPU has run.
    CpuDescriptor target;
    if (FAILED(m_Device->AllocateDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, target)))
        return;
    const UINT viewSize = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE viewCpu;
    D3D12_GPU_DESCRIPTOR_HANDLE viewGpu;
    m_Heaps.views->GetCPUDescriptorHandleForHeapStart(&viewCpu);
    m_Heaps.views->GetGPUDescriptorHandleForHeapStart(&viewGpu);
    // Every level a target but the one read from, moved around it.
    Transition(*core, D3D12_RESOURCE_STATE_RENDER_TARGET);
    // The calls below change the list's root signature, pipeline, topology, targets, viewport and
    // scissor without noting it in m_Applied, which PrepareDraw compares against to leave out
    // calls.
    ForgetApplied();
    m_List->SetGraphicsRootSignature(m_MipRoot);
    m_List->SetPipelineState(pipeline);
    m_List->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Levels go downwards within a slice, since each draw reads the level that the draw before it
    // wrote.
    for (UINT slice = firstSlice; slice < firstSlice + sliceCount; ++slice)
        for (UINT mip = firstMip + 1; mip < firstMip + mipCount; ++mip)
        {
            // Subresources count through the levels of slice 0, then those of slice 1 and so on:
            // with 9 levels, drawing mip 3 of slice 2 reads subresource 2 + 2 * 9 = 20.
            const UINT above = (mip - 1) + slice * r.MipLevels;
            D3D12_RESOURCE_BARRIER barrier = {};
            barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
            barrier.Transition.pResource = core->resource;
            barrier.Transition.Subresource = above;
            barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
            barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
            m_List->ResourceBarrier(1, &barrier);

            D3D12_SHADER_RESOURCE_VIEW_DESC read = {};
            read.Format = viewDesc.Format;
            // An array view of one slice and one level fits each of the accepted view kinds, as a
            // cube's faces are slices too.
            read.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
            read.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            read.Texture2DArray.MostDetailedMip = mip - 1;
            read.Texture2DArray.MipLevels = 1;
            read.Texture2DArray.FirstArraySlice = slice;
            read.Texture2DArray.ArraySize = 1;
            const UINT slot = m_Heaps.usedViews++;
            device->CreateShaderResourceView(core->resource, &read, {viewCpu.ptr + SIZE_T(slot) * viewSize});
            D3D12_RENDER_TARGET_VIEW_DESC write = {};
            write.Format = viewDesc.Format;
            write.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            write.Texture2DArray.MipSlice = mip;
            write.Texture2DArray.FirstArraySlice = slice;
            write.Texture2DArray.ArraySize = 1;
            device->CreateRenderTargetView(core->resource, &write, target.handle);
            m_List->OMSetRenderTargets(1, &target.handle, FALSE, nullptr);
            m_List->SetGraphicsRootDescriptorTable(0, {viewGpu.ptr + UINT64(slot) * viewSize});
            // Halved once per level and held at 1: a 16 by 4 texture is 2 by max(0, 1) = 1 at mip
            // 3.
            const UINT width = std::max<UINT>(UINT(r.Width >> mip), 1);
            const UINT height = std::max<UINT>(r.Height >> mip, 1);
            D3D12_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
            D3D12_RECT scissor = {0, 0, LONG(width), LONG(height)};
            m_List->RSSetViewports(1, &viewport);
            m_List->RSSetScissorRects(1, &scissor);
            m_List->DrawInstanced(3, 1, 0, 0);

            // Back to render target, so that after the loop the whole resource is in the single
            // state that Transition was asked for.
            std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
            m_List->ResourceBarrier(1, &barrier);
        }
    m_Device->FreeDescriptor(target);
}
} // namespace d3d11layer
