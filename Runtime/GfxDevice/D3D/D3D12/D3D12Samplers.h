#pragma once
// Sampler descriptors of the Direct3D 12 device. Each texture keeps its
// sampling settings in a D3D12SamplerState; equal settings share one
// CPU-only descriptor through a process-wide cache with reference counts.
// The cache also holds the default sampler (for empty slots) and four
// built-in sampler states.
//
// Threading: only the thread that owns the real device. Ownership: the
// cache lives from InitSamplers to ShutdownSamplers; descriptors are the
// allocator's and are freed when the last holder lets go.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"

enum D3D12SamplerFilter : uint8_t
{
    kD3D12SamplerPoint = 0,
    kD3D12SamplerBilinear = 1,
    kD3D12SamplerTrilinear = 2
};

enum D3D12SamplerWrap : uint8_t
{
    kD3D12SamplerRepeat = 0,
    kD3D12SamplerClamp = 1
};

enum D3D12SamplerFlags : uint8_t
{
    kD3D12SamplerTextureFlag = 1, // keyed, but not part of the description
    kD3D12SamplerComparison = 2
};

// Compared and hashed as its eight bytes.
struct D3D12SamplerKey
{
    float mipBias = 0.0f;
    uint8_t filter = kD3D12SamplerPoint;
    uint8_t wrap = kD3D12SamplerRepeat;
    uint8_t anisotropy = 0;
    uint8_t flags = 0;
};
static_assert(sizeof(D3D12SamplerKey) == 8);

// The native description the key stands for.
D3D12_SAMPLER_DESC BuildD3D12SamplerDesc(const D3D12SamplerKey& key);

class D3D12SamplerState
{
public:
    D3D12SamplerState() = default;
    ~D3D12SamplerState();
    D3D12SamplerState(const D3D12SamplerState&) = delete;
    D3D12SamplerState& operator=(const D3D12SamplerState&) = delete;

    // flags: D3D12SamplerFlags. Any change marks the state dirty.
    void Set(D3D12SamplerFilter filter, D3D12SamplerWrap wrap, int anisotropy, float mipBias, uint8_t flags);
    // A descriptor for the current key, made again only after a change.
    D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptor();
    // Lets go of the held descriptor (texture deletion, cache shutdown).
    void ReleaseDescriptor();

    const D3D12SamplerKey& GetKey() const { return m_Key; }
    bool IsDirty() const { return m_Dirty; }

private:
    D3D12SamplerKey m_Key;
    D3D12SamplerKey m_HeldKey;
    D3D12DescriptorAllocator::Descriptor m_Held;
    bool m_Dirty = true; // so that a state never changed still gets a descriptor
};

// Creates the cache, its allocator on the device, the default sampler and
// the built-ins. ShutdownSamplers releases all of it.
void InitSamplers(ID3D12Device* device);
void ShutdownSamplers();

// One reference of the key's descriptor (created on the first).
D3D12DescriptorAllocator::Descriptor AcquireSamplerDescriptor(const D3D12SamplerKey& key);
// Drops one reference and clears the caller's descriptor; the last one
// frees it.
void ReleaseSamplerDescriptor(const D3D12SamplerKey& key, D3D12DescriptorAllocator::Descriptor& descriptor);

// 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
D3D12SamplerState& GetBuiltinSampler(int index);
D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultSamplerDescriptor();

// For inspection: the references held on the key (0 when not cached) and
// the number of distinct keys cached.
uint32_t GetSamplerReferenceCount(const D3D12SamplerKey& key);
size_t GetSamplerCacheSize();
