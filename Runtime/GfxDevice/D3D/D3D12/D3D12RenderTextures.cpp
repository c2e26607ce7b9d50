/*
 * Builds the textures and view descriptions behind colour and depth surfaces, and records the
 * draws that fill a surface's mips or stretch a texture over it. Both resource creators fill in a
 * description and end in CreateCommitted, which also tells the device the starting state. Both
 * blits begin with BlitState and pass the result to ApplyDrawState on the current list; only when
 * that succeeds do they bind the quad's buffers and draw. GenerateMipsD3D12 needs the per-mip
 * views to be in the surface already and makes none itself. The only mutable state kept here is
 * the count of recorded blits.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RenderTextures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Runtime/GfxDevice/D3D/Blit/D3DBlitShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Raised only after a draw has been recorded, so blits that return early are not counted.
std::atomic<uint32_t> s_BlitCount{0};

// Pipeline keys point at these; they live as long as the process.
const D3D12_SHADER_BYTECODE& BlitShader(int stage)
{
    // Indexed by the same stage numbers as the key's srvCount and samplerCount: 0 is vertex, 1 is
    // pixel. Being static, the two entries keep one address each, so pipeline keys that hold these
    // pointers see the same value on each blit.
    static const D3D12_SHADER_BYTECODE shaders[2] = {{kD3DBlitVertexShader, kD3DBlitVertexShaderSize},
                                                     {kD3DBlitPixelShader, kD3DBlitPixelShaderSize}};
    return shaders[stage];
}

// Position (xyz) and texture coordinate (uv) in one stream of 20 bytes.
VertexChannelsLayout BlitVertexLayout()
{
    // The second channel starts at byte 12 because three 4-byte floats precede it; two more floats
    // end the vertex at 20. BlitToSurfaceD3D12 writes its vertices in this layout and passes 20 as
    // the stride, so a change here must be made there too.
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    return layout;
}

// The draw state both blits start from: the blit programs, the quad's
// layout, triangles, the destination alone, one texture and sampler 1.
D3D12GraphicsState BlitState(GfxDeviceD3D12& device, RenderColorSurfaceD3D12& destination, D3D12BindingBlock& bindings,
                             D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* viewResource)
{
    // The returned state points at the destination and the bindings hold the view's handle, so the
    // caller must keep both alive until ApplyDrawState has run. Mip level, face, viewport and
    // scissor are starting values for the whole surface, which GenerateMipsD3D12 replaces for each
    // level.
    D3D12GraphicsState state;
    state.pipeline.shaders[0] = &BlitShader(0);
    state.pipeline.shaders[1] = &BlitShader(1);
    state.pipeline.vertexDeclaration = device.GetVertexDeclaration(BlitVertexLayout());
    state.pipeline.primitiveType = kPrimitiveTriangles;
    state.pipeline.cullOverride = -1;
    // These counts must agree with the slots filled in below: one view and one sampler, both in
    // the pixel stage. The root signature gets its tables from them.
    state.rootSignatureKey.srvCount[1] = 1;
    state.rootSignatureKey.samplerCount[1] = 1;
    state.targets.color[0] = &destination;
    state.targets.colorCount = 1;
    state.targets.cubeFace = -1;
    state.viewport = {0, 0, destination.width, destination.height};
    state.scissor = state.viewport;
    // Callers pass a block they have not initialised, so it is cleared before the few used slots
    // are set; otherwise the other slots would hold stack garbage.
    std::memset(static_cast<void*>(&bindings), 0, sizeof(bindings));
    bindings.stages[1].srv[0] = view;
    // May be null: GenerateMipsD3D12 passes no resource because it issues the source's barriers
    // itself.
    bindings.stages[1].srvResources[0] = viewResource;
    bindings.stages[1].samplers[0] = GetBuiltinSampler(1).GetDescriptor();
    return state;
}

// Moves one subresource and leaves the others alone. The device's state map is not told, so a
// caller has to bring the subresource back to its earlier state for the recorded state to stay
// true.
void SubresourceBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, UINT subresource, D3D12_RESOURCE_STATES before,
                        D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    list->ResourceBarrier(1, &barrier);
}

// The shared last step of both creators. The caller owns the returned reference. An unknown format
// gives null without asking the runtime, so a format lookup that found nothing ends up as an
// ordinary creation failure.
ID3D12Resource* CreateCommitted(GfxDeviceD3D12& device, const D3D12_RESOURCE_DESC& desc, const D3D12_CLEAR_VALUE* clearValue,
                                const char* name)
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    ID3D12Resource* resource = nullptr;
    ID3D12Device* native = static_cast<ID3D12Device*>(device.GetNativeGfxDevice());
    if (desc.Format == DXGI_FORMAT_UNKNOWN ||
        FAILED(native->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, clearValue,
                                               IID_ID3D12Resource, reinterpret_cast<void**>(&resource))))
        return nullptr;
    // Must name the same state as the creation call above, since later transitions take their
    // before state from what is recorded.
    device.SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
    SetD3D12DebugName(resource, name);
    return resource;
}
} // namespace

// Only the views are returned here; the resource is not released by the destructor.
RenderColorSurfaceD3D12::~RenderColorSurfaceD3D12() { FreeMipViews(); }

void RenderColorSurfaceD3D12::FreeMipViews()
{
    // With no device running there is no allocator to return the descriptors to, so they are just
    // dropped. Entries without a block were never allocated and are skipped. Clearing the array
    // afterwards makes a second call harmless, as when the destructor follows an explicit call.
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    for (D3D12DescriptorAllocator::Descriptor& view : mipViews)
        if (device != nullptr && view.block != nullptr)
            device->GetDescriptorAllocator().Free(view);
    mipViews.clear();
}

D3D12_RENDER_TARGET_VIEW_DESC BuildD3D12SurfaceRTVDesc(RenderTextureFormat format, TextureDimension dimension, int samples, bool srgb)
{
    D3D12_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = GetD3D11RenderTextureFormat(format, srgb);
    // Counts of 0 and 1 both mean a plain texture.
    const bool multisampled = samples > 1;
    if (dimension == kTexDim3D)
    {
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        view.Texture3D.MipSlice = 0;
        view.Texture3D.FirstWSlice = 0;
        // All bits set selects every slice from FirstWSlice to the end, so the view needs no
        // depth.
        view.Texture3D.WSize = UINT(-1);
    }
    else if (dimension == kTexDimCube)
    {
        // The face is chosen when the targets are set.
        view.ViewDimension = multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        // One slice, not six: a draw goes to a single face. FirstArraySlice stays 0 from the
        // initialiser until a face is picked.
        if (multisampled)
            view.Texture2DMSArray.ArraySize = 1;
        else
            view.Texture2DArray.ArraySize = 1;
    }
    else
        view.ViewDimension = multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
    return view;
}

D3D12_SHADER_RESOURCE_VIEW_DESC BuildD3D12SurfaceSRVDesc(RenderTextureFormat format, TextureDimension dimension, int samples, bool srgb,
                                                         int mipCount)
{
    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = GetD3D11RenderTextureSRVFormat(format, srgb);
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    const bool multisampled = samples > 1;
    // At least one level, so a surface whose count was never set still gets a usable view.
    const UINT mips = static_cast<UINT>(std::max(mipCount, 1));
    if (dimension == kTexDim3D)
    {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        view.Texture3D.MipLevels = mips;
    }
    else if (dimension == kTexDimCube && multisampled)
    {
        // Direct3D has no multisampled cube view, so this case has to be tested before the plain
        // cube. Shaders address the faces as slices 0 to 5. Multisampled views carry no mip range
        // because such textures have a single level.
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
        view.Texture2DMSArray.ArraySize = 6;
    }
    else if (dimension == kTexDimCube)
    {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        view.TextureCube.MipLevels = mips;
    }
    else if (multisampled)
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
    else
    {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipLevels = mips;
    }
    return view;
}

D3D12_SHADER_RESOURCE_VIEW_DESC BuildD3D12SurfaceMipSRVDesc(RenderTextureFormat format, TextureDimension dimension, int face, int mip)
{
    // Restricting the view to one level is what lets GenerateMipsD3D12 read mip 2 while mip 3 of
    // the same texture is the render target. The face matters for cubes only; other dimensions
    // ignore it.
    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = GetD3D11RenderTextureSRVFormat(format, false);
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    if (dimension == kTexDimCube)
    {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        view.Texture2DArray.MostDetailedMip = static_cast<UINT>(mip);
        view.Texture2DArray.MipLevels = 1;
        view.Texture2DArray.FirstArraySlice = static_cast<UINT>(face);
        view.Texture2DArray.ArraySize = 1;
    }
    else
    {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MostDetailedMip = static_cast<UINT>(mip);
        view.Texture2D.MipLevels = 1;
    }
    return view;
}

D3D12DepthSurfaceFormats GetD3D12DepthSurfaceFormats(DepthBufferFormat depthFormat, bool shadowMap)
{
    // The resource is typeless so that a depth view and a shader view can both be made on it. The
    // shadow map flag wins over the requested depth format. Everything else, including no depth
    // format at all, falls through to the 24-bit set, whose shader view exposes depth but not
    // stencil.
    if (shadowMap || depthFormat == kDepthFormat16)
        return {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM};
    return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
}

void FormatD3D12RenderTextureName(TextureDimension dimension, int width, int height, int depth, char* out, size_t capacity)
{
    // Cubes take the 2D form, without a mark for their faces.
    if (dimension == kTexDim3D)
        snprintf(out, capacity, "RenderTexture-3D-%dx%dx%d", width, height, depth);
    else
        snprintf(out, capacity, "RenderTexture-2D-%dx%d", width, height);
}

void FormatD3D12ResolveTextureName(int width, int height, char* out, size_t capacity)
{
    snprintf(out, capacity, "ResolveTexture-%dx%d", width, height);
}

ID3D12Resource* CreateRenderTextureResourceD3D12(GfxDeviceD3D12& device, int width, int height, int depth, TextureDimension dimension,
                                                 int mipCount, int samples, D3D12_RESOURCE_FLAGS flags, DXGI_FORMAT format,
                                                 const D3D12_CLEAR_VALUE* clearValue)
{
    // The runtime does not survive a resource without pixels.
    if (width <= 0 || height <= 0 || (dimension == kTexDim3D && depth <= 0))
        return nullptr;
    // Fields that are not set below stay zero, which leaves the alignment for the runtime to
    // choose.
    D3D12_RESOURCE_DESC desc = {};
    desc.Width = static_cast<UINT64>(width);
    desc.Height = static_cast<UINT>(height);
    desc.Format = format;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    desc.SampleDesc.Quality = 0;
    if (dimension == kTexDim3D)
    {
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        desc.DepthOrArraySize = static_cast<UINT16>(depth);
        // Volume textures cannot be multisampled, so the requested sample count is ignored here.
        desc.SampleDesc.Count = 1;
        if (gGraphicsCaps.volumeTexturesCannotHaveMips)
            mipCount = 1;
    }
    else
    {
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.DepthOrArraySize = dimension == kTexDimCube ? 6 : 1;
        desc.SampleDesc.Count = static_cast<UINT>(std::max(samples, 1));
        if (dimension == kTexDimCube && gGraphicsCaps.cubemapsCannotHaveMips)
            mipCount = 1;
    }
    // Zero would ask Direct3D for a full mip chain, so the lower limit of 1 matters.
    desc.MipLevels = static_cast<UINT16>(std::max(mipCount, 1));
    // Long enough for the longest name: 17 characters of prefix, three numbers of up to 10 digits
    // and two separators make 49, plus the terminator.
    char name[64];
    FormatD3D12RenderTextureName(dimension, width, height, depth, name, sizeof(name));
    return CreateCommitted(device, desc, clearValue, name);
}

ID3D12Resource* CreateResolveTextureD3D12(GfxDeviceD3D12& device, int width, int height, RenderTextureFormat format)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // The typeless format lets one texture receive resolves from both sRGB and linear views of the
    // format's family.
    const D3D12_RESOURCE_DESC desc =
        BuildD3D12Texture2DDesc(GetD3DRenderTextureFormatRow(format).texture, static_cast<uint64_t>(width), static_cast<uint32_t>(height),
                                1, 1, 1, 0, D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
    char name[48];
    FormatD3D12ResolveTextureName(width, height, name, sizeof(name));
    // No clear value: Direct3D rejects one on a resource without the render-target or
    // depth-stencil flag.
    return CreateCommitted(device, desc, nullptr, name);
}

void GenerateMipsD3D12(GfxDeviceD3D12& device, RenderColorSurfaceD3D12& surface, int face)
{
    D3D12CommandList* list = device.GetCurrentCommandList();
    if (surface.resource == nullptr || list == nullptr)
        return;
    // The clamp turns a negative face into 0. On a surface that is not a cube, faces 1 to 5
    // survive it and are turned away by the check below.
    face = std::clamp(face, 0, 5);
    // Counted from the size: 256x256 gives 9 levels, so 8 views per face and 48 for a cube. A
    // surface with fewer views is left untouched.
    const int mipCount = CalculateMipMapCount3D(surface.width, surface.height, 1);
    const int faces = surface.textureDimension == kTexDimCube ? 6 : 1;
    // Views exist for mips 0 .. mipCount - 2 of each face.
    if (face >= faces || surface.mipViews.size() < static_cast<size_t>(faces * (mipCount - 1)))
        return;
    D3D12DrawContext context = device.GetDrawContext();
    context.renderTargetMips = true;
    const D3D12_VERTEX_BUFFER_VIEW vertices = GetFullscreenQuadVertexBufferView(0);
    const D3D12_INDEX_BUFFER_VIEW indices = GetFullscreenQuadIndexBufferView(0);
    for (int mip = 1; mip < mipCount; ++mip)
    {
        D3D12BindingBlock bindings;
        // Views are grouped by face. With 9 levels, mip 3 of face 2 is drawn from entry 2 * 8 + 3
        // - 1 = 18, the view of mip 2.
        const D3D12DescriptorAllocator::Descriptor& source = surface.mipViews[static_cast<size_t>(face * (mipCount - 1) + mip - 1)];
        // The source level changes state by hand, apart from the rest.
        D3D12GraphicsState state = BlitState(device, surface, bindings, source.handle, nullptr);
        state.targets.mipLevel = mip;
        state.targets.cubeFace = face;
        // The short side of an oblong surface reaches zero first and is held at 1: for 256x64, mip
        // 7 is 2x1.
        state.viewport = {0, 0, std::max(surface.width >> mip, 1), std::max(surface.height >> mip, 1)};
        state.scissor = state.viewport;
        // Failure stops the whole chain, since each later level would sample one that was not
        // drawn. Levels already recorded stay.
        if (!list->ApplyDrawState(context, state, &bindings))
            return;
        ID3D12GraphicsCommandList* native = list->GetList();
        native->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        native->IASetVertexBuffers(0, 1, &vertices);
        native->IASetIndexBuffer(&indices);
        // Subresources count all mips of a face before the next face, so this steps by the full
        // mip count, where the view index steps by one less.
        const UINT subresource = static_cast<UINT>(face * surface.mipCount + mip - 1);
        SubresourceBarrier(native, surface.resource, subresource, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_GENERIC_READ);
        native->DrawIndexedInstanced(6, 1, 0, 0, 0);
        ++s_BlitCount;
        // Puts the source level back, so the surface is wholly a render target again when the next
        // pass applies its state, and matches what is recorded for it after the loop.
        SubresourceBarrier(native, surface.resource, subresource, D3D12_RESOURCE_STATE_GENERIC_READ, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
}

void BlitToSurfaceD3D12(GfxDeviceD3D12& device, RenderColorSurfaceD3D12& destination, const float sourceRect[4],
                        D3D12_CPU_DESCRIPTOR_HANDLE sourceView, ID3D12Resource* sourceResource)
{
    D3D12CommandList* list = device.GetCurrentCommandList();
    if (destination.resource == nullptr || list == nullptr)
        return;
    D3D12BindingBlock bindings;
    D3D12GraphicsState state = BlitState(device, destination, bindings, sourceView, sourceResource);
    if (!list->ApplyDrawState(device.GetDrawContext(), state, &bindings))
        return;
    D3D12UploadPage* page = list->AllocateUpload(device, 80, 16, true);
    if (page == nullptr)
        return;
    // Rounds up to the next multiple of 16, so 20 bytes used gives offset 32. The 80 bytes are
    // four vertices of 20, and used has to move past them or the next upload would overwrite the
    // quad before the GPU reads it.
    const size_t offset = (page->used + 15) / 16 * 16;
    page->used = offset + 80;
    // Clip-space y points up while v points down, so the lower corners take v1 and the upper ones
    // v0. Swapping v0 and v1 in the rectangle flips the image.
    const float u0 = sourceRect[0], v0 = sourceRect[1], u1 = sourceRect[2], v1 = sourceRect[3];
    // The quad's corners in its index order; v runs down the texture.
    const float quad[20] = {-1.0f, -1.0f, 0.0f, u0, v1, -1.0f, 1.0f, 0.0f, u0, v0, 1.0f, 1.0f, 0.0f, u1, v0, 1.0f, -1.0f, 0.0f, u1, v1};
    std::memcpy(page->cpuAddress + offset, quad, sizeof(quad));
    const D3D12_VERTEX_BUFFER_VIEW vertices = {page->resource->GetGPUVirtualAddress() + offset, 80, 20};
    const D3D12_INDEX_BUFFER_VIEW indices = GetFullscreenQuadIndexBufferView(0);
    ID3D12GraphicsCommandList* native = list->GetList();
    native->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    native->IASetVertexBuffers(0, 1, &vertices);
    native->IASetIndexBuffer(&indices);
    native->DrawIndexedInstanced(6, 1, 0, 0, 0);
    ++s_BlitCount;
}

bool GetD3D12ReadbackBox(int left, int bottom, int width, int height, int targetWidth, int targetHeight, D3D12_BOX& box)
{
    // Compared in 64 bits so that no sum wraps.
    const int64_t right = int64_t(left) + width, top = int64_t(bottom) + height;
    // The box is written only on success, so a caller must not read it after false.
    if (width <= 0 || height <= 0 || left < 0 || bottom < 0 || right > targetWidth || top > targetHeight)
        return false;
    box.left = static_cast<UINT>(left);
    box.right = static_cast<UINT>(right);
    // Flips the vertical axis. In a target 80 high, bottom 20 and height 40 reach up to 60, so the
    // box runs from row 80 - 60 = 20 to row 80 - 20 = 60, the end being exclusive.
    box.top = static_cast<UINT>(targetHeight - top);
    box.bottom = static_cast<UINT>(targetHeight - bottom);
    box.front = 0;
    box.back = 1;
    return true;
}

uint32_t GetD3D12RenderTextureBlitCount() { return s_BlitCount.load(); }

bool IsD3D12RenderTargetFormatSupported(ID3D12Device* device, DXGI_FORMAT format)
{
    if (device == nullptr || format == DXGI_FORMAT_UNKNOWN)
        return false;
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support = {};
    support.Format = format;
    // The query itself fails for formats the driver does not know, which counts as unsupported.
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support))))
        return false;
    // Either bit is enough, so a caller that needs to know which kind of target works has to ask
    // separately.
    return (support.Support1 & (D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL)) != 0;
}
