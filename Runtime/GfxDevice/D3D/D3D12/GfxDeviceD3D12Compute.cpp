// The Direct3D 12 device's compute buffers, programs, constant buffers,
// binding tables and dispatches.
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
std::map<ComputeBufferID, ComputeBufferD3D12>& ComputeBuffers()
{
    static std::map<ComputeBufferID, ComputeBufferD3D12> buffers;
    return buffers;
}

D3D12ComputeTables& Tables()
{
    static D3D12ComputeTables tables = {};
    return tables;
}

// Compute shaders bind the textures of the engine's texture records; until
// those exist on this device a texture slot reads the null views.
void ClearResourceTables(D3D12ComputeTables& tables, const GfxDeviceD3D12& device)
{
    for (int i = 0; i < D3D12ComputeTables::kResourceSlots; ++i)
    {
        tables.srvs[i] = device.GetNullDescriptor(1).handle;
        tables.srvResources[i] = nullptr;
    }
    for (D3D12_CPU_DESCRIPTOR_HANDLE& sampler : tables.samplers)
        sampler = {};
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

void GfxDeviceD3D12::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramD3D12* record = static_cast<ComputeProgramD3D12*>(program.object);
    if (record == nullptr)
        return;
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, static_cast<D3D12DeferredObject*>(record), GetFrameFence().GetLastSignalled() + 1);
    program.Reset();
}

void GfxDeviceD3D12::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    for (unsigned i = 0; i < count; ++i)
    {
        ConstantBufferD3D12* buffer = VELKA_NEW(ConstantBufferD3D12, kMemGfxDevice)();
        buffer->size = sizes[i];
        buffer->data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizes[i] != 0 ? sizes[i] : 16, 16));
        std::memset(buffer->data, 0, sizes[i]);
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
        for (ConstantBufferD3D12*& slot : tables.constantBuffers)
            if (slot == buffer)
                slot = nullptr;
        VELKA_FREE(kMemGfxDevice, buffer->data);
        VELKA_DELETE(buffer, kMemGfxDevice);
        buffers[i].Reset();
    }
}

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
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // Never read past the caller's block or write past the copy.
            const size_t offset = offsets[i];
            const size_t size = std::min<size_t>(sizes[i], buffer->size);
            if (offset <= dataSize && size <= dataSize - offset)
                std::memcpy(buffer->data, data + offset, size);
            buffer->dirty = true;
        }
        tables.constantBuffers[bindPoint] = buffer;
        tables.constantBufferCount = std::max(tables.constantBufferCount, bindPoint + 1);
    }
}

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
        if (record != nullptr && record->srv.block != nullptr)
        {
            tables.srvs[slot] = record->srv.handle;
            tables.srvResources[slot] = nullptr;
        }
        tables.srvCount = std::max(tables.srvCount, slot + 1);
    }
    for (int i = 0; i < samplerCount; ++i)
    {
        const int slot = static_cast<int>(samplers[i] & 0xFFFF);
        if (slot < D3D12ComputeTables::kSamplerSlots)
            tables.samplerCount = std::max(tables.samplerCount, slot + 1);
    }
    for (int i = 0; i < D3D12ComputeTables::kUnorderedAccessSlots; ++i)
    {
        tables.uavs[i] = GetNullDescriptor(3).handle;
        tables.uavResources[i] = nullptr;
    }
    tables.uavCount = 0;
    for (int i = 0; i < outputCount; ++i)
    {
        const uint32_t packed = static_cast<uint32_t>(outputSlots[i]);
        const int slot = static_cast<int>(packed & 0x7FFFFFFFu);
        if (slot >= D3D12ComputeTables::kUnorderedAccessSlots)
            continue;
        if ((packed & 0x80000000u) == 0)
        {
            const ComputeBufferD3D12* record = FindComputeBufferD3D12(outputBuffers[i]);
            if (record != nullptr && record->uav.block != nullptr)
                tables.uavs[slot] = record->uav.handle;
        }
        tables.uavCount = std::max(tables.uavCount, slot + 1);
    }
}
