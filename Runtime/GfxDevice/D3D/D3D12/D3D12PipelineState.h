#pragma once
// Pipeline state objects of the Direct3D 12 device. The engine's separate
// state objects become one D3D12PipelineKey; a process-wide cache creates
// one pipeline state object per distinct key and keeps it until the
// program it was built with is destroyed (then released after the next
// frame-fence value) or the device goes. Compute pipelines have a cache of
// their own keyed by the compute description.
//
// Threading: only the thread that owns the real device; no locks.
// Errors: a failed creation prints "d3d12: could not create a pipeline
// state object [%x]" and answers null; nothing is cached for that key, so
// the next draw with it tries (and logs) again.
#include <cstdint>
#include <cstring>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// What a Direct3D 12 program gives pipelines and root signatures: its
// bytecode view and its binding counts. The program owns it; pipeline keys
// point at bytecode so that equal programs compare equal.
struct D3D12ProgramCode
{
    D3D12_SHADER_BYTECODE bytecode = {};
    uint8_t srvCount = 0;
    uint8_t cbvCount = 0;
    uint8_t samplerCount = 0;
    uint8_t uavCount = 0;
};

// The input elements of a vertex declaration for a variant (bones per
// vertex for GPU skinning, 0 plain). The device installs the resolver that
// reads its declarations; without one no input layout is used.
using D3D12InputLayoutResolver = void (*)(const VertexDeclaration* declaration, int variant, const D3D12_INPUT_ELEMENT_DESC*& elements,
                                          UINT& count);
void SetD3D12InputLayoutResolver(D3D12InputLayoutResolver resolver);

enum D3D12PipelineKeyFlags : uint32_t
{
    kD3D12KeyUserBackface = 1u << 0, // bits 0-2: winding flips
    kD3D12KeyNegativeScale = 1u << 1,
    kD3D12KeyProjectionFlip = 1u << 2,
    kD3D12KeyWireframe = 1u << 3,
    kD3D12KeyVariantShift = 4, // bits 4-6: input-layout variant
    kD3D12KeyVariantMask = 7u << 4
};

// Compared and hashed as raw bytes: construct it zeroed (no padding holes
// are left by the field order) and set fields one by one.
struct D3D12PipelineKey
{
    ID3D12RootSignature* rootSignature;
    const D3D12_SHADER_BYTECODE* shaders[5]; // vertex, pixel, geometry, hull, domain
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint32_t renderTargetFormats[8]; // DXGI_FORMAT, 0 none
    uint32_t depthStencilFormat;
    uint32_t sampleCount;
    int32_t primitiveType; // GfxPrimitiveType
    float extraDepthBias;
    float extraSlopeDepthBias;
    int32_t cullOverride; // -1: the raster state's
    uint32_t flags;       // D3D12PipelineKeyFlags
    uint32_t reserved;

    D3D12PipelineKey() { memset(static_cast<void*>(this), 0, sizeof(*this)); }
    bool operator==(const D3D12PipelineKey& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(D3D12PipelineKey) == 152, "pointer fields first, then 32-bit fields, no padding");

// Options the description depends on beyond the key.
struct D3D12PipelineCaps
{
    bool hasBlendLogicOps = false;
};

// The description a key stands for; elements come from the resolver.
D3D12_GRAPHICS_PIPELINE_STATE_DESC BuildD3D12GraphicsPipelineDesc(const D3D12PipelineKey& key, const D3D12PipelineCaps& caps);

// The cached object for the key, created on a miss; null on failure (logged).
ID3D12PipelineState* GetGraphicsPipelineState(ID3D12Device* device, const D3D12PipelineKey& key, const D3D12PipelineCaps& caps);
ID3D12PipelineState* GetComputePipelineState(ID3D12Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc);

// Every graphics pipeline built with the bytecode in any stage is erased
// and queued for release after the next frame-fence value; likewise for
// compute pipelines of the bytecode address. Programs call this when they
// are destroyed.
void ReleaseD3D12PipelineStatesOfProgram(const D3D12_SHADER_BYTECODE* bytecode);
void ReleaseD3D12ComputePipelineStates(const void* bytecodeAddress);

// Device creation and destruction: the empty and deleted keys; releasing
// every cached object at once.
void InitPipelineStateCache();
void ClearPipelineStateCaches();
size_t GetGraphicsPipelineStateCount();
// Changes whenever a graphics pipeline leaves the cache (a program
// destroyed, the caches cleared); an answer remembered under an older
// value may name a released object.
uint64_t GetD3D12GraphicsPipelineGeneration();
size_t GetComputePipelineStateCount();
