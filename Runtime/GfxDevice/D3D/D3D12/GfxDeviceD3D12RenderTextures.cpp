// The Direct3D 12 device's render-target operations: colour and depth
// surfaces, switching targets (with the mips of the target it leaves),
// resolves and copies between surfaces, screenshots, image readback and
// grabs of the current target.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RenderTextures.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceInit.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Creates and destroys colour and depth surfaces and moves pixels between them, the back buffer
// and the CPU. A surface owns its resource until a texture record shares it, after which the
// record's deletion releases it. Work is recorded on the current command list with a state
// transition before each use, and resources the list may still read go to the release queue with
// the next fence value. Reading pixels back is the exception: ReadActiveTarget runs the list and
// waits. The two back-buffer records are members recognised by address, refreshed from the swap
// chain and never deleted here.
bool WantsAutoMips(const RenderSurfaceBase& surface)
{
    const uint32_t both = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    return surface.colorSurface && (surface.createFlags & both) == both;
}

bool IsSRGBFormat(DXGI_FORMAT format) { return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB; }

// The render-texture format whose surfaces have this resource format.
RenderTextureFormat RenderTextureFormatOf(DXGI_FORMAT format)
{
    // The first matching row wins, so formats that share a resource format resolve to the lowest
    // number. Rows without a texture format are skipped; otherwise an unknown input could match an
    // unsupported row.
    for (int candidate = 0; candidate < kRTFormatCount; ++candidate)
    {
        const D3DRenderTextureFormat& row = GetD3DRenderTextureFormatRow(candidate);
        if (row.texture != DXGI_FORMAT_UNKNOWN && (row.texture == format || row.linear == format || row.srgb == format))
            return static_cast<RenderTextureFormat>(candidate);
    }
    return kRTFmtFirstInvalid;
}

// Releases at once, for resources the GPU has finished with. The tracked state is dropped first,
// because a later resource may be given the same address and would inherit a state that is not its
// own.
void ReleaseNow(GfxDeviceD3D12& device, ID3D12Resource* resource)
{
    device.ForgetResourceState(resource);
    resource->Release();
}

// A single-sample copy of a multisampled resource, resolved in the given
// view format on the current list; null when it cannot be made.
ID3D12Resource* ResolveIntoNewTexture(GfxDeviceD3D12& device, ID3D12Resource* source, const D3D12_RESOURCE_DESC& desc, DXGI_FORMAT format)
{
    const RenderTextureFormat rtFormat = RenderTextureFormatOf(desc.Format);
    // The caller owns the new texture. The resolve is only recorded here, so the texture has to
    // live until the list has run: either wait for the list, as ReadActiveTarget does, or hand it
    // to the release queue.
    ID3D12Resource* resolved = CreateResolveTextureD3D12(device, static_cast<int>(desc.Width), static_cast<int>(desc.Height), rtFormat);
    if (resolved == nullptr)
        return nullptr;
    D3D12CommandList* list = device.GetCurrentCommandList();
    list->TransitionResource(source, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    list->TransitionResource(resolved, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    // Only subresource 0 is resolved, and it lands in subresource 0 of the copy. The explicit
    // format is needed because the resources themselves may be typeless.
    list->GetList()->ResolveSubresource(resolved, 0, source, 0, format);
    return resolved;
}

// Copies the engine rectangle of the active colour target into a read-back
// buffer, waits, and hands each mapped row (top row first) to the writer.
// False, before anything is recorded, for a missing or non-2D target, a
// format the read does not take or a rectangle outside the target.
template<class RowWriter>
bool ReadActiveTarget(GfxDeviceD3D12& device, bool screenshot, int left, int bottom, int width, int height, const RowWriter& writeRow)
{
    const D3D12RenderTargets& targets = device.GetBindingState().GetGraphicsState().targets;
    const D3D12RenderSurface* surface = targets.colorCount > 0 ? targets.color[0] : nullptr;
    D3D12CommandList* list = device.GetCurrentCommandList();
    if (surface == nullptr || surface->resource == nullptr || list == nullptr)
        return false;
    D3D12_RESOURCE_DESC desc = {};
    surface->resource->GetDesc(&desc);
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    DXGI_FORMAT readFormat = DXGI_FORMAT_UNKNOWN;
    D3DReadbackSource kind = D3DReadbackSource::kRGBA8;
    // Screenshots and image reads accept different formats, so each has its own table. Both also
    // report the pixel layout, which the row writer needs to convert what it gets.
    if (!(screenshot ? GetD3DScreenshotReadFormat(desc.Format, readFormat, kind) : GetD3DReadbackReadFormat(desc.Format, readFormat, kind)))
        return false;
    const int targetHeight = device.GetCurrentTargetHeight();
    D3D12_BOX box = {};
    // The engine's target height may be smaller than the resource's but not larger. The box is
    // worked out against the engine height, so a larger one could place it below the last real
    // row.
    if (targetHeight > static_cast<int>(desc.Height) ||
        !GetD3D12ReadbackBox(left, bottom, width, height, static_cast<int>(desc.Width), targetHeight, box))
        return false;

    ID3D12Resource* source = surface->resource;
    // Subresources are numbered mip by mip within each face, so the top mip of face 2 with 9
    // levels is 2 * 9 = 18. The clamp turns a negative face, as for a target that is no cube map,
    // into 0.
    UINT subresource = static_cast<UINT>(std::clamp(device.GetActiveCubemapFace(), 0, 5)) * desc.MipLevels;
    ID3D12Resource* resolved = nullptr;
    if (desc.SampleDesc.Count > 1)
    {
        const RenderTextureFormat rtFormat = RenderTextureFormatOf(desc.Format);
        // A screenshot resolves through the linear format. An image read uses the sRGB view when
        // the resource itself is sRGB.
        const DXGI_FORMAT resolveFormat =
            screenshot ? GetD3D11RenderTextureFormat(rtFormat, false) : GetD3D11RenderTextureFormat(rtFormat, IsSRGBFormat(desc.Format));
        resolved = ResolveIntoNewTexture(device, source, desc, resolveFormat);
        if (resolved == nullptr)
            return false;
        source = resolved;
        // The resolved copy holds just the one image, so the face offset no longer applies.
        subresource = 0;
    }

    ID3D12Device* native = static_cast<ID3D12Device*>(device.GetNativeGfxDevice());
    const D3D12_RESOURCE_DESC readDesc = BuildD3D12Texture2DDesc(readFormat, static_cast<uint64_t>(width), static_cast<uint32_t>(height), 1,
                                                                 1, 1, 0, D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    UINT64 total = 0;
    // Asks the device how a texture of the rectangle's size lies in a buffer. Rows are padded to
    // 256 bytes there: 100 pixels of 4 bytes take 400 bytes but start 512 apart, so rows must be
    // stepped by the footprint's RowPitch and not by the width.
    native->GetCopyableFootprints(&readDesc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    // Rounds the size up to a multiple of 256: 1000 becomes 1255 / 256 * 256 = 1024, and 1024
    // stays as it is.
    total = (total + 255) / 256 * 256;
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    const D3D12_RESOURCE_DESC bufferDesc = BuildD3D12BufferDesc(total, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* buffer = nullptr;
    if (FAILED(native->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                               IID_ID3D12Resource, reinterpret_cast<void**>(&buffer))))
    {
        // The resolve into this texture is already on the list, so releasing it now would leave
        // the list with a dead resource. The queue keeps it until the next fence value has passed.
        if (resolved != nullptr)
            D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, resolved, device.GetFrameFence().GetLastSignalled() + 1);
        return false;
    }
    // Direct3D requires a read-back heap resource to be created in the copy-destination state and
    // to stay there. Registering that state lets the transition below start from the right one.
    device.SetResourceState(buffer, D3D12_RESOURCE_STATE_COPY_DEST);
    list->TransitionResource(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->TransitionResource(buffer, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION to = {};
    to.pResource = buffer;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from = {};
    from.pResource = source;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = subresource;
    // The box limits the copy to the rectangle, which lands at the start of the buffer, so row 0
    // of the mapping is the rectangle's top row.
    list->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    // The mapping below holds the pixels only once the GPU has done the copy. This stalls the
    // caller, and it also submits everything recorded on the list before the read.
    device.ExecuteCommandListAndWait(list);

    void* mapped = nullptr;
    const bool ok = SUCCEEDED(buffer->Map(0, nullptr, &mapped));
    if (ok)
    {
        // Rows are handed over only after a successful Map. If it fails, the writer is never
        // called and the result is false, but the buffers are still released below.
        for (int row = 0; row < height; ++row)
            writeRow(row, static_cast<const uint8_t*>(mapped) + static_cast<size_t>(row) * footprint.Footprint.RowPitch, kind);
        buffer->Unmap(0, nullptr);
    }
    // The copy has run: nothing of the GPU's still reads them.
    ReleaseNow(device, buffer);
    if (resolved != nullptr)
        ReleaseNow(device, resolved);
    return ok;
}
} // namespace

void GfxDeviceD3D12::InitBackBufferSurfaces()
{
    // Points the engine's back-buffer surfaces at two records inside the device. Their addresses
    // are what the destroy, copy and target code compares against, so the pointers must not be
    // moved elsewhere.
    m_BackBufferColorRecord.backBuffer = true;
    m_BackBufferDepthRecord.backBuffer = true;
    m_BackBufferDepthRecord.colorSurface = false;
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;
}

// Copies the swap chain's current surfaces into the back-buffer records. The records themselves
// stay in place, so targets already bound to them see the new resources. Without a swap chain the
// old values remain. No reference is taken on the resources.
void GfxDeviceD3D12::RefreshBackBufferSurfaces()
{
    if (m_SwapChain == nullptr)
        return;
    const D3D12EyeSurface& color = m_SwapChain->GetColorSurface(0);
    m_BackBufferColorRecord.resource = color.resource;
    m_BackBufferColorRecord.linearFormat = color.linearFormat;
    m_BackBufferColorRecord.srgbFormat = color.srgbFormat;
    m_BackBufferColorRecord.dimension = color.dimension;
    m_BackBufferColorRecord.width = static_cast<int32_t>(color.width);
    m_BackBufferColorRecord.height = static_cast<int32_t>(color.height);
    // A count of 0 is stored as 1, so that tests such as samples > 1 and the views built from the
    // count have a valid number.
    m_BackBufferColorRecord.samples = static_cast<int32_t>(std::max(color.samples, 1u));
    // The swap chain knows only the DXGI format; the engine format is looked up from it and may
    // come out as kRTFmtFirstInvalid when no row matches.
    m_BackBufferColorRecord.format = RenderTextureFormatOf(color.linearFormat);
    const D3D12EyeSurface& depth = m_SwapChain->GetDepthSurface(0);
    m_BackBufferDepthRecord.resource = depth.resource;
    m_BackBufferDepthRecord.linearFormat = depth.linearFormat;
    m_BackBufferDepthRecord.srgbFormat = depth.srgbFormat;
    m_BackBufferDepthRecord.dimension = depth.dimension;
    m_BackBufferDepthRecord.width = static_cast<int32_t>(depth.width);
    m_BackBufferDepthRecord.height = static_cast<int32_t>(depth.height);
    m_BackBufferDepthRecord.samples = static_cast<int32_t>(std::max(depth.samples, 1u));
}

// Swap-chain surfaces start with whatever their memory held: cleared to
// black once they are made, as a new window's framebuffer starts, so that a
// frame that draws nothing never shows it.
void GfxDeviceD3D12::ClearNewSwapChainSurfaces()
{
    if (m_SwapChain == nullptr || m_CurrentList == nullptr || m_BackBufferColorRecord.resource == nullptr)
        return;
    // Entry 0 is the surface the engine draws into, followed by room for every swap-chain buffer.
    ID3D12Resource* surfaces[D3D12SwapChain::kBufferCount + 1] = {m_BackBufferColorRecord.resource};
    UINT count = 1;
    // With multisampling only the multisampled surface is cleared here. Otherwise the window
    // buffers join in, leaving out null ones and the one already in entry 0, so no surface gets
    // cleared twice.
    if (m_SwapChain->GetSampleCount() <= 1)
        for (UINT i = 0; i < D3D12SwapChain::kBufferCount; ++i)
            if (ID3D12Resource* buffer = m_SwapChain->GetBackBuffer(i); buffer != nullptr && buffer != surfaces[0])
                surfaces[count++] = buffer;
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
    heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    heapDesc.NumDescriptors = count;
    ID3D12DescriptorHeap* heap = nullptr;
    if (FAILED(m_Device->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap))))
        return;
    // The distance between descriptors depends on the device, so each view's address is worked out
    // as the heap start plus i times this step.
    const UINT step = m_Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    heap->GetCPUDescriptorHandleForHeapStart(&handle);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (UINT i = 0; i < count; ++i)
    {
        D3D12_RENDER_TARGET_VIEW_DESC view = {};
        view.Format = m_BackBufferColorRecord.linearFormat;
        // Only entry 0 can be multisampled; the window buffers are single-sample. A view whose
        // dimension does not match its resource would be invalid.
        view.ViewDimension = i == 0 && m_SwapChain->GetSampleCount() > 1 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
        D3D12_CPU_DESCRIPTOR_HANDLE at = handle;
        at.ptr += static_cast<size_t>(i) * step;
        m_Device->CreateRenderTargetView(surfaces[i], &view, at);
        // A clear is valid only on a resource in the render-target state, so the transition is
        // recorded first.
        m_CurrentList->TransitionResource(surfaces[i], D3D12_RESOURCE_STATE_RENDER_TARGET);
        m_CurrentList->GetList()->ClearRenderTargetView(at, black, 0, nullptr);
    }
    // The list reads the views when it runs.
    D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, heap, m_FrameFence.GetLastSignalled() + 1);
}

void GfxDeviceD3D12::FollowSwapChainSurfaces()
{
    RefreshBackBufferSurfaces();
    // The engine draws into the back buffer without ever naming it, as
    // into a default framebuffer: a device with no target yet takes it.
    const D3D12RenderTargets& current = m_Binding.GetGraphicsState().targets;
    // Any bound colour or depth target means the engine has already chosen, and that choice is
    // left alone. A back buffer without a resource is not bound either.
    if (current.colorCount != 0 || current.depth != nullptr || m_BackBufferColorRecord.resource == nullptr)
        return;
    D3D12RenderTargets targets = {};
    targets.color[0] = &m_BackBufferColorRecord;
    targets.colorCount = 1;
    targets.depth = m_BackBufferDepthRecord.resource != nullptr ? &m_BackBufferDepthRecord : nullptr;
    m_Binding.SetRenderTargets(targets);
}

// Makes the surface record, then the resource, then the views, since each step reads what the one
// before produced. An unsupported format gives an empty handle. When no resource exists, the
// record is still returned, with a null resource and no views.
RenderSurfaceHandle* GfxDeviceD3D12::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                              int samples, int depth, TextureDimension dimension,
                                                              RenderTextureFormat format, uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    if (!CanCreateRenderColorSurface(gGraphicsCaps, format))
        return out;
    RenderColorSurfaceD3D12* surface = VELKA_NEW(RenderColorSurfaceD3D12, kMemGfxDevice)();
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->format = format;
    surface->textureDimension = dimension;
    // Only a 3D target has depth, and at least one slice; for any other dimension the argument is
    // ignored and 1 is stored.
    surface->depth = dimension == kTexDim3D ? std::max(depth, 1) : 1;
    const bool depthFormat = IsDepthRTFormat(format);
    const bool srgb = (createFlags & kSurfaceCreateSRGB) != 0;
    const bool randomWrite = (createFlags & kSurfaceCreateRandomWrite) != 0;
    // One level when no mipmaps were asked for or the format is a depth format; otherwise the full
    // chain for the largest of the three sizes.
    int mipCount = (createFlags & kSurfaceCreateMipmap) == 0 || depthFormat ? 1 : CalculateMipMapCount3D(width, height, surface->depth);

    D3D12_RESOURCE_FLAGS flags = depthFormat ? D3D12_RESOURCE_FLAG_NONE : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (randomWrite)
        flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // A depth format without random write ends up with no flags, and then no resource is made: the
    // surface is a placeholder with sizes and a format.
    if (flags != D3D12_RESOURCE_FLAG_NONE)
    {
        D3D12_CLEAR_VALUE clear = {};
        clear.Format = GetD3D11RenderTextureFormat(format, false);
        const bool renderTarget = (flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
        // Direct3D accepts an optimised clear value only on resources that can be a render or
        // depth target, so a random-write-only texture passes null. The resource takes the row's
        // texture format, while the views choose the linear or sRGB reading.
        surface->resource =
            CreateRenderTextureResourceD3D12(*this, width, height, surface->depth, dimension, mipCount, surface->samples, flags,
                                             GetD3DRenderTextureFormatRow(format).texture, renderTarget ? &clear : nullptr);
    }
    if (surface->resource != nullptr)
    {
        D3D12_RESOURCE_DESC desc = {};
        surface->resource->GetDesc(&desc);
        // The resource has the last word on its mip count. The views below are built from this
        // value, and one that covered more levels than exist would be invalid.
        mipCount = desc.MipLevels;
    }
    surface->mipCount = mipCount;
    if (!depthFormat)
    {
        surface->rtvDesc = BuildD3D12SurfaceRTVDesc(format, dimension, surface->samples, srgb);
        surface->srgbFormat = surface->rtvDesc.Format;
        surface->linearFormat = GetD3D11RenderTextureFormat(format, false);
        surface->dimension = surface->rtvDesc.ViewDimension;
    }

    D3D12DescriptorAllocator::Descriptor srv, uav;
    // Shader views are only needed when the surface can be sampled through a texture id.
    if (texture != 0 && surface->resource != nullptr)
    {
        srv = m_DescriptorAllocator->Allocate();
        const D3D12_SHADER_RESOURCE_VIEW_DESC view = BuildD3D12SurfaceSRVDesc(format, dimension, surface->samples, srgb, mipCount);
        if (srv.block != nullptr)
            m_Device->CreateShaderResourceView(surface->resource, &view, srv.handle);
        if (mipCount > 1 && dimension != kTexDim3D)
        {
            // Mip generation reads one level while drawing the next, so each level but the last
            // gets a view of its own. A cube map with 4 levels gets 6 * 3 = 18 views, in the order
            // face * 3 + mip.
            const int faces = dimension == kTexDimCube ? 6 : 1;
            for (int face = 0; face < faces; ++face)
                for (int mip = 0; mip + 1 < mipCount; ++mip)
                {
                    D3D12DescriptorAllocator::Descriptor mipView = m_DescriptorAllocator->Allocate();
                    const D3D12_SHADER_RESOURCE_VIEW_DESC mipDesc = BuildD3D12SurfaceMipSRVDesc(format, dimension, face, mip);
                    if (mipView.block != nullptr)
                        m_Device->CreateShaderResourceView(surface->resource, &mipDesc, mipView.handle);
                    // The entry is added even when its descriptor could not be allocated, so the
                    // position in the list still tells face and mip. Users must check the block
                    // before using the handle.
                    surface->mipViews.push_back(mipView);
                }
        }
    }
    if (randomWrite && surface->resource != nullptr)
    {
        uav = m_DescriptorAllocator->Allocate();
        D3D12_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.Format = GetD3D11RenderTextureSRVFormat(format, false);
        if (dimension == kTexDim3D)
        {
            view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            // All ones means every depth slice from the first one on. The zeroed description
            // leaves the view on mip 0.
            view.Texture3D.WSize = UINT(-1);
        }
        else
            view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        if (uav.block != nullptr)
            m_Device->CreateUnorderedAccessView(surface->resource, nullptr, &view, uav.handle);
    }
    if (texture != 0)
    {
        // An earlier record of the id would be lost in the map otherwise.
        DeleteD3D12TextureRecord(*this, texture);
        // Ties the texture id to this surface. DestroyRenderSurface compares this link before it
        // deletes the record, so a record that has since been replaced by another surface's is
        // left alone.
        RegisterD3D12TextureRecord(texture, surface->resource, srv, uav, false)->renderSurface = surface;
    }
    *out = RenderSurfaceHandle(surface);
    return out;
}

// The depth counterpart of CreateRenderColorSurface: always 2D with a single level.
// kDepthFormatNone gives a record without a resource, which still registers a texture when an id
// is given.
RenderSurfaceHandle* GfxDeviceD3D12::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                              int samples, TextureDimension, DepthBufferFormat depthFormat,
                                                              uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    if (!gGraphicsCaps.hasRenderToTexture)
        return out;
    RenderDepthSurfaceD3D12* surface = VELKA_NEW(RenderDepthSurfaceD3D12, kMemGfxDevice)();
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->colorSurface = false;
    surface->depthFormat = depthFormat;
    const bool shadowMap = (createFlags & kSurfaceCreateShadowmap) != 0;
    // Depth needs three formats for one resource: typeless for the memory, one for the depth view
    // and one that shaders can sample. A typeless resource is what lets both views exist.
    const D3D12DepthSurfaceFormats formats = GetD3D12DepthSurfaceFormats(depthFormat, shadowMap);
    surface->linearFormat = formats.view;
    surface->srgbFormat = formats.view;
    surface->dimension = surface->samples > 1 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
    if (depthFormat != kDepthFormatNone)
    {
        D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
        // Without a texture id nothing will sample the surface. Saying so to the driver may let it
        // keep the depth data in a faster layout, but a shader view can then never be made for it.
        if (texture == 0)
            flags |= D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE;
        D3D12_CLEAR_VALUE clear = {};
        clear.Format = formats.view;
        // The clear value the driver may optimise for: depth 1 and stencil 0. Clears to other
        // values still work but may be slower.
        clear.DepthStencil.Depth = 1.0f;
        clear.DepthStencil.Stencil = 0;
        surface->resource =
            CreateRenderTextureResourceD3D12(*this, width, height, 1, kTexDim2D, 1, surface->samples, flags, formats.typeless, &clear);
    }
    if (texture != 0)
    {
        D3D12DescriptorAllocator::Descriptor srv;
        if (surface->resource != nullptr)
        {
            srv = m_DescriptorAllocator->Allocate();
            D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
            view.Format = formats.shaderView;
            view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            if (surface->samples > 1)
                view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            else
            {
                view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                view.Texture2D.MipLevels = 1;
            }
            if (srv.block != nullptr)
                m_Device->CreateShaderResourceView(surface->resource, &view, srv.handle);
        }
        // An earlier record under this id must be deleted before the new one is registered, as for
        // colour surfaces. The shadow-map flag goes along into the record.
        DeleteD3D12TextureRecord(*this, texture);
        RegisterD3D12TextureRecord(texture, surface->resource, srv, {}, shadowMap)->renderSurface = surface;
    }
    *out = RenderSurfaceHandle(surface);
    return out;
}

// Takes the surface out of every place that refers to it, then releases the resource once and
// deletes the record. The order matters: bindings and the list are cleaned while the record still
// exists. The caller's handle is emptied in all cases, even for a back buffer, which itself
// survives.
void GfxDeviceD3D12::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* base = handle.object;
    handle.Reset();
    if (base == nullptr || base == m_BackBufferColor || base == m_BackBufferDepth)
        return;
    D3D12RenderSurface* surface = static_cast<D3D12RenderSurface*>(base);
    // Nothing may keep pointing at the record: targets fall back to the
    // back buffer, and the list sets its targets again on the next draw.
    if (!m_Binding.CheckSurfaceNotBound(surface))
    {
        D3D12RenderTargets targets = m_Binding.GetGraphicsState().targets;
        // All slots are searched, not just those below the colour count. Slot 0 falls back to the
        // back buffer so there is still a target to draw to, while the other slots become empty.
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            if (targets.color[i] == surface)
                targets.color[i] = i == 0 ? &m_BackBufferColorRecord : nullptr;
        if (targets.depth == surface)
            targets.depth = &m_BackBufferDepthRecord;
        m_Binding.SetRenderTargets(targets);
    }
    if (m_CurrentList != nullptr)
        m_CurrentList->ForgetAppliedRenderTargets(surface);

    // This local decides who releases the resource: it is set to null below when the texture
    // record does so. Both releasing it would drop one reference too many.
    ID3D12Resource* resource = surface->resource;
    if (surface->textureID != 0)
    {
        // Shader slots that still hold the texture are cleared before its record and views go
        // away.
        m_Binding.UnbindTexture(surface->textureID);
        D3D12TextureRecord* record = FindD3D12TextureRecord(surface->textureID);
        if (record != nullptr && record->renderSurface == surface)
        {
            // The record's release of the resource is the surface's.
            if (record->resource == resource)
                resource = nullptr;
            DeleteD3D12TextureRecord(*this, surface->textureID);
        }
    }
    // Reached with a resource only when no record shared it. Commands already recorded may use it,
    // so the release waits for the next fence value.
    if (resource != nullptr)
        D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, resource, m_FrameFence.GetLastSignalled() + 1);
    surface->resource = nullptr;
    surface->samples = 1;
    DeallocRenderSurface(surface);
}

RenderSurfaceBase* GfxDeviceD3D12::AllocRenderSurface(bool colorSurface)
{
    if (colorSurface)
        return VELKA_NEW(RenderColorSurfaceD3D12, kMemGfxDevice)();
    return VELKA_NEW(RenderDepthSurfaceD3D12, kMemGfxDevice)();
}

// Makes one surface describe the same resource as another, without taking a reference. Null
// arguments and copying a surface onto itself do nothing.
void GfxDeviceD3D12::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Read before the copy, because the assignments below overwrite the flag with the source's.
    const bool backBuffer = destination->backBuffer;
    if (destination->colorSurface && source->colorSurface)
    {
        // Everything but the per-mip views, which stay the destination's own.
        RenderColorSurfaceD3D12& to = *static_cast<RenderColorSurfaceD3D12*>(destination);
        const RenderColorSurfaceD3D12& from = *static_cast<const RenderColorSurfaceD3D12*>(source);
        // Assigns only the shared base part; the colour fields follow one by one. A whole
        // assignment would also copy the mip views, and two surfaces would then hold the same
        // descriptors.
        static_cast<D3D12RenderSurface&>(to) = from;
        to.rtvDesc = from.rtvDesc;
        to.format = from.format;
        to.textureDimension = from.textureDimension;
        to.depth = from.depth;
        to.mipCount = from.mipCount;
    }
    else if (!destination->colorSurface && !source->colorSurface)
        *static_cast<RenderDepthSurfaceD3D12*>(destination) = *static_cast<const RenderDepthSurfaceD3D12*>(source);
    else
        *static_cast<D3D12RenderSurface*>(destination) = *static_cast<const D3D12RenderSurface*>(source);
    // The back-buffer records are known by address and stay so marked.
    if (destination == m_BackBufferColor || destination == m_BackBufferDepth)
        destination->backBuffer = true;
    else
        destination->backBuffer = backBuffer && source->backBuffer;
}

// Deletes the record only, never the resource, which DestroyRenderSurface has to deal with first.
// The colour flag picks the type to delete, so it must still say what the record was created as.
void GfxDeviceD3D12::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface == m_BackBufferColor || surface == m_BackBufferDepth)
        return;
    if (surface->colorSurface)
        VELKA_DELETE(static_cast<RenderColorSurfaceD3D12*>(surface), kMemGfxDevice);
    else
        VELKA_DELETE(static_cast<RenderDepthSurfaceD3D12*>(surface), kMemGfxDevice);
}

// Translates the engine's setup into the binding state. Nothing is recorded for the new targets
// here; the command list picks them up from the binding state when it next needs them.
void GfxDeviceD3D12::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // The target arrays have a fixed size, so a count outside it is cut to the range before the
    // loop indexes them. Slots past the count stay null.
    const int count = std::clamp(static_cast<int>(setup.colorCount), 0, kMaxSupportedRenderTargets);
    D3D12RenderTargets targets = {};
    // Noted while the targets are collected, so that the swap chain's surfaces are read again only
    // when the back buffer takes part, in either role.
    bool backBuffer = setup.depth.object == m_BackBufferDepth;
    for (int i = 0; i < count; ++i)
    {
        targets.color[i] = static_cast<D3D12RenderSurface*>(setup.color[i].object);
        backBuffer = backBuffer || setup.color[i].object == m_BackBufferColor;
    }
    targets.depth = static_cast<D3D12RenderSurface*>(setup.depth.object);
    targets.colorCount = count;
    targets.mipLevel = setup.mipLevel;
    targets.cubeFace = setup.cubemapFace;
    if (backBuffer)
        RefreshBackBufferSurfaces();

    // The target left behind gets its mips drawn before anything samples it.
    const D3D12RenderTargets& current = m_Binding.GetGraphicsState().targets;
    // Must be read before SetRenderTargets below, since current refers to the live binding state
    // and would then show the new targets.
    D3D12RenderSurface* leaving = current.colorCount > 0 ? current.color[0] : nullptr;
    // Mips are drawn only when slot 0 really changes to another surface and the old one asked for
    // both a mip chain and automatic generation. The back buffer is left out. The face passed is
    // the one that was being drawn, not the new one.
    if (leaving != nullptr && leaving != targets.color[0] && WantsAutoMips(*leaving) && leaving != &m_BackBufferColorRecord)
        GenerateMipsD3D12(*this, *static_cast<RenderColorSurfaceD3D12*>(leaving), current.cubeFace);
    m_ActiveCubemapFace = setup.cubemapFace;
    m_Binding.SetRenderTargets(targets);
}

// Never answers an empty surface for a bad index or an empty slot: the back buffer stands in,
// matching how the engine treats it as the default target. The depth getter does the same.
RenderSurfaceHandle* GfxDeviceD3D12::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    const D3D12RenderTargets& targets = m_Binding.GetGraphicsState().targets;
    RenderSurfaceBase* surface =
        index >= 0 && index < targets.colorCount && index < kMaxSupportedRenderTargets ? targets.color[index] : nullptr;
    *out = RenderSurfaceHandle(surface != nullptr ? surface : m_BackBufferColor);
    return out;
}

RenderSurfaceHandle* GfxDeviceD3D12::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    RenderSurfaceBase* surface = m_Binding.GetGraphicsState().targets.depth;
    *out = RenderSurfaceHandle(surface != nullptr ? surface : m_BackBufferDepth);
    return out;
}

// Copies one colour surface into another of the same dimension, format and size. Mismatches warn
// and do nothing, while missing surfaces or resources return silently. Single-sample pairs are
// copied; otherwise the multisample resolve below runs.
void GfxDeviceD3D12::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    if (sourceHandle.object == nullptr || destinationHandle.object == nullptr)
        return;
    if (!sourceHandle.object->colorSurface || !destinationHandle.object->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    RenderColorSurfaceD3D12& source = *static_cast<RenderColorSurfaceD3D12*>(sourceHandle.object);
    RenderColorSurfaceD3D12& destination = *static_cast<RenderColorSurfaceD3D12*>(destinationHandle.object);
    if (source.textureDimension != destination.textureDimension)
    {
        WarningString("RenderTexture: Resolving surfaces of different types.");
        return;
    }
    if (source.format != destination.format)
    {
        WarningString("RenderTexture: Resolving surfaces of different formats.");
        return;
    }
    if (source.width != destination.width || source.height != destination.height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    if (source.resource == nullptr || destination.resource == nullptr || m_CurrentList == nullptr)
        return;
    ID3D12GraphicsCommandList* list = m_CurrentList->GetList();
    if (source.samples < 2 && destination.samples < 2)
    {
        m_CurrentList->TransitionResource(source.resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
        m_CurrentList->TransitionResource(destination.resource, D3D12_RESOURCE_STATE_COPY_DEST);
        D3D12_RESOURCE_DESC from = {}, to = {};
        source.resource->GetDesc(&from);
        destination.resource->GetDesc(&to);
        // CopyResource demands identical layouts, so mip count and slice count are compared on the
        // real resources and not on the engine's records.
        if (from.MipLevels == to.MipLevels && from.DepthOrArraySize == to.DepthOrArraySize)
        {
            list->CopyResource(destination.resource, source.resource);
            return;
        }
        // Whole-resource copies need equal mip chains: the top level of
        // each slice then.
        const UINT slices =
            from.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1u : std::min<UINT>(from.DepthOrArraySize, to.DepthOrArraySize);
        for (UINT slice = 0; slice < slices; ++slice)
        {
            D3D12_TEXTURE_COPY_LOCATION target = {};
            target.pResource = destination.resource;
            target.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            // Each side uses its own mip count as the stride. For slice 2, a destination with 9
            // levels gives subresource 18 and a source with 1 level gives 2.
            target.SubresourceIndex = slice * to.MipLevels;
            D3D12_TEXTURE_COPY_LOCATION origin = {};
            origin.pResource = source.resource;
            origin.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            origin.SubresourceIndex = slice * from.MipLevels;
            list->CopyTextureRegion(&target, 0, 0, 0, &origin, nullptr);
        }
        return;
    }
    m_CurrentList->TransitionResource(source.resource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    m_CurrentList->TransitionResource(destination.resource, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    list->ResolveSubresource(destination.resource, 0, source.resource, 0, GetD3D11RenderTextureFormat(destination.format, false));
    // The resolve wrote only the top level, so the lower ones are drawn from it again.
    if (WantsAutoMips(destination))
        GenerateMipsD3D12(*this, destination, 0);
}

// Copies the depth buffer bound now into the given surface; the colour handle is not used. The
// whole resource is copied, so both must agree in size, format, mips and sample count.
void GfxDeviceD3D12::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    D3D12RenderSurface* depth = static_cast<D3D12RenderSurface*>(depthHandle.object);
    D3D12RenderSurface* active = m_Binding.GetGraphicsState().targets.depth;
    // The last test covers a surface that is itself the bound depth buffer: a resource cannot be
    // copied onto itself or be in both copy states at once.
    if (depth == nullptr || active == nullptr || depth->resource == nullptr || active->resource == nullptr || m_CurrentList == nullptr ||
        depth->resource == active->resource)
        return;
    m_CurrentList->TransitionResource(depth->resource, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentList->TransitionResource(active->resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
    m_CurrentList->GetList()->CopyResource(depth->resource, active->resource);
}

// Reads the active target into tightly packed RGBA32. The caller's buffer must hold width * height
// * 4 bytes. The call waits for the GPU, and the buffer is left untouched when the read is
// refused.
bool GfxDeviceD3D12::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    return ReadActiveTarget(*this, true, left, bottom, width, height, [&](int row, const uint8_t* pixels, D3DReadbackSource kind) {
        // The output runs bottom-up.
        uint8_t* out = rgba32 + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4;
        ConvertPixelRow(pixels, kind == D3DReadbackSource::kBGRA8 ? kTexFormatBGRA32 : kTexFormatRGBA32, out, kTexFormatRGBA32, width);
    });
}

// As CaptureScreenshot, but into part of an image of any format the row conversion takes. The
// rectangle's lower left corner lands at destX, destY. The bounds are added in 64 bits, so a huge
// width cannot wrap round and pass the test.
bool GfxDeviceD3D12::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    // The rows must land inside the image as well.
    if (image.GetImageData() == nullptr || destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() ||
        int64_t(destY) + height > image.GetHeight())
        return false;
    const TextureFormat format = image.GetFormat();
    // The horizontal start in bytes, which is the length of a row of destX pixels: 10 pixels of a
    // 4-byte format give 40.
    const size_t offset = static_cast<size_t>(GetRowBytesFromWidthAndFormat(destX, format));
    return ReadActiveTarget(*this, false, left, bottom, width, height, [&](int row, const uint8_t* pixels, D3DReadbackSource kind) {
        // Flips the rows: with destY 2 and height 4, the top row goes to image row 5 and the last
        // one to row 2.
        ConvertD3DReadbackRow(pixels, kind, image.GetRowPtr(destY + height - 1 - row) + offset, format, width);
    });
}

// Copies a rectangle of the active colour target to the given surface without waiting for the GPU.
// x and y count from the lower left. Equal pixel sizes allow a direct copy to the destination's
// top left corner; otherwise a draw converts the pixels. The second handle is not used.
void GfxDeviceD3D12::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y, int width, int height)
{
    RenderSurfaceBase* destinationBase = colorHandle.object;
    const D3D12RenderTargets& targets = m_Binding.GetGraphicsState().targets;
    D3D12RenderSurface* sourceSurface = targets.colorCount > 0 ? targets.color[0] : nullptr;
    if (destinationBase == nullptr || !destinationBase->colorSurface || sourceSurface == nullptr || sourceSurface->resource == nullptr ||
        m_CurrentList == nullptr)
        return;
    RenderColorSurfaceD3D12& destination = *static_cast<RenderColorSurfaceD3D12*>(destinationBase);
    if (destination.resource == nullptr)
        return;
    D3D12_RESOURCE_DESC sourceDesc = {}, destinationDesc = {};
    sourceSurface->resource->GetDesc(&sourceDesc);
    destination.resource->GetDesc(&destinationDesc);
    // A rectangle outside the source or larger than the destination would
    // copy or sample what is not there.
    const int targetHeight = GetCurrentTargetHeight();
    D3D12_BOX box = {};
    if (sourceDesc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D || targetHeight > static_cast<int>(sourceDesc.Height) ||
        !GetD3D12ReadbackBox(x, y, width, height, static_cast<int>(sourceDesc.Width), targetHeight, box) ||
        uint64_t(width) > destinationDesc.Width || uint32_t(height) > destinationDesc.Height)
        return;

    ID3D12Resource* source = sourceSurface->resource;
    ID3D12Resource* resolved = nullptr;
    const RenderTextureFormat sourceFormat = RenderTextureFormatOf(sourceDesc.Format);
    if (sourceDesc.SampleDesc.Count > 1)
    {
        const bool srgb = (sourceSurface->createFlags & kSurfaceCreateSRGB) != 0;
        // Neither path below takes a multisampled source: the copy uses a box, and the view is a
        // plain 2D one. If the resolve texture cannot be made, the grab is dropped.
        resolved = ResolveIntoNewTexture(*this, source, sourceDesc, GetD3D11RenderTextureFormat(sourceFormat, srgb));
        if (resolved == nullptr)
            return;
        source = resolved;
    }
    // Equal pixel sizes mean the texels are moved as raw bits, with no conversion. The source's
    // own description is still right after a resolve, because the resolved texture was made for
    // the same format.
    if (GetDXGIFormatBitsPerPixel(sourceDesc.Format) == GetDXGIFormatBitsPerPixel(destinationDesc.Format))
    {
        m_CurrentList->TransitionResource(destination.resource, D3D12_RESOURCE_STATE_COPY_DEST);
        m_CurrentList->TransitionResource(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION to = {};
        to.pResource = destination.resource;
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = source;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        m_CurrentList->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    }
    else
    {
        // The view is needed for this one draw only. If none can be had, the draw is skipped, but
        // the resolved texture is still released below.
        D3D12DescriptorAllocator::Descriptor view = m_DescriptorAllocator->Allocate();
        if (view.block != nullptr)
        {
            D3D12_SHADER_RESOURCE_VIEW_DESC desc = {};
            desc.Format = GetD3D11RenderTextureSRVFormat(sourceFormat, false);
            desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            // The resolved texture has a single level, whatever the multisampled source reports.
            desc.Texture2D.MipLevels = resolved != nullptr ? 1u : sourceDesc.MipLevels;
            m_Device->CreateShaderResourceView(source, &desc, view.handle);
            const float sourceWidth = static_cast<float>(sourceDesc.Width);
            const float sourceHeight = static_cast<float>(sourceDesc.Height);
            // Turns the rectangle into texture coordinates, flipping from the engine's bottom-up
            // rows to the texture's top-down ones. For x 200, y 60, 400 by 300 in an 800 by 600
            // source this gives left 0.25, top (600 - 60 - 300) / 600 = 0.4, right 0.75 and bottom
            // 0.9.
            const float rect[4] = {float(x) / sourceWidth, float(int(sourceDesc.Height) - y - height) / sourceHeight,
                                   float(x + width) / sourceWidth, float(int(sourceDesc.Height) - y) / sourceHeight};
            BlitToSurfaceD3D12(*this, destination, rect, view.handle, source);
            // The draw copied the view into the list's own heap.
            m_DescriptorAllocator->Free(view);
        }
    }
    // The list still has to read the resolved texture when it runs, so it is queued for the next
    // fence value and not released here.
    if (resolved != nullptr)
        D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, resolved, m_FrameFence.GetLastSignalled() + 1);
}
