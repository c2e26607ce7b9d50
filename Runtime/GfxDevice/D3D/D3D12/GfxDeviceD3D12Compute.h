#pragma once
// Compute records of the Direct3D 12 device: compute buffers by
// ComputeBufferID (with their views and counter), and the compute binding
// tables that each resource update rebuilds and the next dispatch reads.
//
// Threading: only the thread that owns the real device. Ownership: the
// device creates and destroys the records; the tables only point at them.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BufferD3D12;
class GfxDeviceD3D12;

struct ComputeBufferD3D12
{
    BufferD3D12* buffer = nullptr;
    D3D12DescriptorAllocator::Descriptor srv; // null block: none
    D3D12DescriptorAllocator::Descriptor uav;
    BufferD3D12* counter = nullptr; // 4 bytes, or null
};

// A compute program: its bytecode, copied. Deleted through the release
// queue, so a dispatch still in flight keeps reading it.
class ComputeProgramD3D12 : public D3D12DeferredObject
{
public:
    ComputeProgramD3D12(const uint8_t* code, size_t size);
    ~ComputeProgramD3D12() override;
    ComputeProgramD3D12(const ComputeProgramD3D12&) = delete;
    ComputeProgramD3D12& operator=(const ComputeProgramD3D12&) = delete;
    const D3D12_SHADER_BYTECODE& GetBytecode() const { return m_Bytecode; }

private:
    D3D12_SHADER_BYTECODE m_Bytecode = {};
};

// The record stored under the id, or null.
ComputeBufferD3D12* FindComputeBufferD3D12(ComputeBufferID id);

// What a dispatch binds: the first stage's block holds the shader-resource
// views and samplers, the block's unordered-access slots the random-write
// targets. Slots past a table's count are not read; each count is the
// highest slot bound plus one.
struct D3D12ComputeTables
{
    static constexpr int kResourceSlots = kD3D12SlotCount;
    static constexpr int kSamplerSlots = kD3D12SlotCount;
    static constexpr int kUnorderedAccessSlots = kD3D12SlotCount;
    static constexpr int kConstantBufferSlots = 80;

    D3D12BindingBlock block;
    ConstantBufferD3D12* constantBuffers[kConstantBufferSlots];
    int srvCount;
    int samplerCount;
    int uavCount;
    int constantBufferCount;
};

// Every compute buffer destroyed (the device's end).
void DestroyAllComputeBuffersD3D12(GfxDeviceD3D12& device);

// The key of a dispatch with the tables: their SRV, CBV and sampler counts
// in the first stage's positions, the UAV count with the compute bit.
D3D12RootSignatureKey MakeD3D12ComputeRootSignatureKey(const D3D12ComputeTables& tables);

// The process-wide tables.
D3D12ComputeTables& GetD3D12ComputeTables();
