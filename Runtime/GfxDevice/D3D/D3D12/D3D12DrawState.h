#pragma once
// The state a Direct3D 12 draw, dispatch or clear applies to a command
// list: the wanted D3D12GraphicsState (root-signature key, pipeline key,
// render targets, viewport, scissor, stencil reference, flags) that the
// binding state fills, the binding block of descriptors the draw copies
// into the list's shader-visible heaps, and the compute state. The list
// keeps an applied copy and records only what differs from it
// (D3D12CommandList::ApplyDrawState and friends).
//
// Threading: only the thread that owns the real device. Ownership: the
// surfaces, resources and constant buffers named here belong to others;
// these records only point at them.
#include <cstdint>
#include <cstring>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ConstantBufferD3D12;
class D3D12RootSignatureCache;

// A surface that can be drawn into: a back buffer or a render texture.
struct D3D12RenderSurface : RenderSurfaceBase
{
    ID3D12Resource* resource = nullptr;
    DXGI_FORMAT srgbFormat = DXGI_FORMAT_UNKNOWN;   // the view format for sRGB writes
    DXGI_FORMAT linearFormat = DXGI_FORMAT_UNKNOWN; // otherwise; the depth format of depth surfaces
    int dimension = 0;                              // a D3D12_RTV_DIMENSION, or a D3D12_DSV_DIMENSION for depth

    D3D12RenderSurface() : RenderSurfaceBase{} { samples = 1; }
};

struct D3D12RenderTargets
{
    D3D12RenderSurface* color[kMaxSupportedRenderTargets];
    D3D12RenderSurface* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;

    bool operator==(const D3D12RenderTargets& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};

// The view of a colour surface as the targets bind it: the sRGB or linear
// format by the state's flags, the mip level (only when the device renders
// into mip levels) and the cube face as the first array slice.
D3D12_RENDER_TARGET_VIEW_DESC BuildD3D12RenderTargetViewDesc(const D3D12RenderSurface& surface, const D3D12RenderTargets& targets,
                                                             uint32_t stateFlags, bool renderTargetMips);

struct D3D12Rect
{
    int32_t x, y, width, height;
    bool operator==(const D3D12Rect& other) const { return x == other.x && y == other.y && width == other.width && height == other.height; }
};

enum D3D12GraphicsStateFlags : uint32_t
{
    kD3D12StateScissorSet = 1u << 0,
    kD3D12StateSRGBWrite = 1u << 1
};

struct D3D12GraphicsState
{
    D3D12RootSignatureKey rootSignatureKey;
    D3D12PipelineKey pipeline;
    D3D12RenderTargets targets;
    D3D12Rect viewport;
    D3D12Rect scissor;
    int32_t stencilRef;
    uint32_t flags; // D3D12GraphicsStateFlags

    // Kept only in a list's applied copy.
    const D3D12RootSignature* rootSignatureRecord;
    ID3D12RootSignature* rootSignature;
    ID3D12PipelineState* pipelineState;

    D3D12GraphicsState() { Clear(); }
    void Clear()
    {
        memset(&rootSignatureKey, 0, sizeof(rootSignatureKey));
        pipeline = D3D12PipelineKey();
        memset(&targets, 0, sizeof(targets));
        viewport = {};
        scissor = {};
        stencilRef = 0;
        flags = 0;
        rootSignatureRecord = nullptr;
        rootSignature = nullptr;
        pipelineState = nullptr;
    }
    // Everything but the render targets (unless asked), the key's target
    // formats, sample count and flag bits 0-3.
    void Reset(bool keepRenderTargets);
};

constexpr int kD3D12StageCount = 5; // vertex, pixel, geometry, hull, domain
constexpr int kD3D12SlotCount = 32;
constexpr int kD3D12ConstantBufferSlots = 16;

struct D3D12StageBindings
{
    D3D12_CPU_DESCRIPTOR_HANDLE srv[kD3D12SlotCount];
    ID3D12Resource* srvResources[kD3D12SlotCount];
    D3D12_CPU_DESCRIPTOR_HANDLE samplers[kD3D12SlotCount];
    ConstantBufferD3D12* constantBuffers[kD3D12ConstantBufferSlots];
};

struct D3D12BindingBlock
{
    D3D12StageBindings stages[kD3D12StageCount];
    D3D12_CPU_DESCRIPTOR_HANDLE uav[kD3D12SlotCount];
    ID3D12Resource* uavResources[kD3D12SlotCount];
};

struct D3D12ComputeState
{
    D3D12RootSignatureKey rootSignatureKey = {};
    D3D12_SHADER_BYTECODE program = {};
    // Kept only in a list's applied copy.
    const D3D12RootSignature* rootSignatureRecord = nullptr;
    ID3D12RootSignature* rootSignature = nullptr;
    ID3D12PipelineState* pipelineState = nullptr;
};

// What applying a state needs of the device.
struct D3D12DrawContext
{
    ID3D12Device* device = nullptr;
    D3D12RootSignatureCache* rootSignatures = nullptr;
    D3D12PipelineCaps caps;
    bool renderTargetMips = false;            // targets may be mip levels other than 0
    D3D12_CPU_DESCRIPTOR_HANDLE nullCBV = {}; // for constant-buffer slots with no buffer
    uint32_t* renderTargetChanges = nullptr;  // the frame statistics' counter, when on
};
