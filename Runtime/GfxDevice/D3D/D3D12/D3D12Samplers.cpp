/*
 * Maps each distinct sampler key to one descriptor with a reference count, all held in the single
 * cache behind s_Cache. A sampler state gathers changes in its key and turns them into a
 * descriptor only when GetDescriptor is called, giving back the reference it held and acquiring
 * one for the new key. The description is built from the key alone, which is why equal keys can
 * share. InitSamplers has to run before a descriptor can be had; a state released after
 * ShutdownSamplers just clears what it holds.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"

#include <cfloat>
#include <cstring>
#include <functional>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Utilities/MurmurHash.h"

namespace
{
struct SamplerKeyHash
{
    size_t operator()(const D3D12SamplerKey& key) const noexcept
    {
        uint32_t hash = 0;
        MurmurHash3_x86_32(&key, sizeof(key), 0xdeadbeef, &hash);
        return hash;
    }
};

// Bytes are compared, not values, so mip biases of 0.0f and -0.0f make two keys. The float and the
// four bytes fill the struct without padding, so no undefined bytes take part.
struct SamplerKeyEqual
{
    bool operator()(const D3D12SamplerKey& a, const D3D12SamplerKey& b) const noexcept { return memcmp(&a, &b, sizeof(a)) == 0; }
};

struct CachedSampler
{
    D3D12DescriptorAllocator::Descriptor descriptor;
    uint32_t references = 0;
};

using SamplerMap = dense_hash_map<D3D12SamplerKey, CachedSampler, SamplerKeyHash, SamplerKeyEqual, MemLabelIdentifier::kMemGfxDevice>;

// Fills both halves of a key with one word, for the map's two reserved keys. Their filter bytes,
// 0xFE and 0xFF, match no D3D12SamplerFilter value, which keeps them apart from the keys of real
// settings.
D3D12SamplerKey KeyOfWords(uint32_t word)
{
    D3D12SamplerKey key;
    memcpy(static_cast<void*>(&key), &word, 4);
    memcpy(reinterpret_cast<uint8_t*>(&key) + 4, &word, 4);
    return key;
}

struct SamplerCache
{
    ID3D12Device* device = nullptr;
    SamplerMap map;
    D3D12DescriptorAllocator* allocator = nullptr;
    D3D12DescriptorAllocator::Descriptor defaultDescriptor;
    D3D12SamplerState* builtins[4] = {};
};

SamplerCache* s_Cache = nullptr;
} // namespace

D3D12_SAMPLER_DESC BuildD3D12SamplerDesc(const D3D12SamplerKey& key)
{
    D3D12_SAMPLER_DESC desc = {};
    // The comparison flag is tested first and so overrides anisotropy; trilinear then gets the
    // same filter as bilinear. Without the flag anisotropy decides: bilinear with 1 stays
    // MIN_MAG_LINEAR_MIP_POINT, with 2 it becomes ANISOTROPIC.
    if ((key.flags & kD3D12SamplerComparison) != 0)
        desc.Filter =
            key.filter == kD3D12SamplerPoint ? D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT : D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    else if (key.anisotropy < 2)
        desc.Filter = key.filter == kD3D12SamplerPoint      ? D3D12_FILTER_MIN_MAG_MIP_POINT
                      : key.filter == kD3D12SamplerBilinear ? D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT
                                                            : D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    else
        desc.Filter = D3D12_FILTER_ANISOTROPIC;
    D3D12_TEXTURE_ADDRESS_MODE address =
        key.wrap == kD3D12SamplerClamp ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.AddressU = address;
    desc.AddressV = address;
    desc.AddressW = address;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS;
    // The full float range keeps the sampler from clamping the mip level.
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    return desc;
}

D3D12SamplerState::~D3D12SamplerState() { ReleaseDescriptor(); }

void D3D12SamplerState::Set(D3D12SamplerFilter filter, D3D12SamplerWrap wrap, int anisotropy, float mipBias, uint8_t flags)
{
    D3D12SamplerKey key;
    key.mipBias = mipBias;
    key.filter = filter;
    key.wrap = wrap;
    key.anisotropy = static_cast<uint8_t>(anisotropy < 0 ? 0 : anisotropy > 255 ? 255 : anisotropy);
    key.flags = flags;
    // Setting the same values again costs nothing. Going to other settings and back before
    // GetDescriptor leaves the state dirty, as only GetDescriptor clears the mark.
    if (memcmp(&key, &m_Key, sizeof(key)) != 0)
    {
        m_Key = key;
        m_Dirty = true;
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12SamplerState::GetDescriptor()
{
    if (m_Dirty)
    {
        ReleaseDescriptor();
        m_Held = AcquireSamplerDescriptor(m_Key);
        // Remembers the key under which the reference was counted. By the next release m_Key may
        // hold new settings, and releasing under those would lower the count of another entry.
        m_HeldKey = m_Key;
        m_Dirty = false;
    }
    return m_Held.handle;
}

void D3D12SamplerState::ReleaseDescriptor()
{
    if (m_Held.block != nullptr)
        ReleaseSamplerDescriptor(m_HeldKey, m_Held);
}

void InitSamplers(ID3D12Device* device)
{
    if (s_Cache != nullptr)
        return;
    s_Cache = VELKA_NEW(SamplerCache, kMemGfxDevice)();
    s_Cache->device = device;
    // Both reserved keys must be set before the map's first find or insert, which acquiring the
    // default sampler below causes.
    s_Cache->map.set_empty_key(KeyOfWords(0xFEFEFEFEu));
    s_Cache->map.set_deleted_key(KeyOfWords(0xFFFFFFFFu));
    s_Cache->allocator = VELKA_NEW(D3D12DescriptorAllocator, kMemGfxDevice)(device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    // Works only because s_Cache is already assigned. The default key is point, repeat and no
    // bias, the same as built-in 2, so those two share one descriptor.
    s_Cache->defaultDescriptor = AcquireSamplerDescriptor(D3D12SamplerKey());
    static const D3D12SamplerFilter kFilters[4] = {kD3D12SamplerPoint, kD3D12SamplerBilinear, kD3D12SamplerPoint, kD3D12SamplerBilinear};
    static const D3D12SamplerWrap kWraps[4] = {kD3D12SamplerClamp, kD3D12SamplerClamp, kD3D12SamplerRepeat, kD3D12SamplerRepeat};
    for (int i = 0; i < 4; ++i)
    {
        s_Cache->builtins[i] = VELKA_NEW(D3D12SamplerState, kMemGfxDevice)();
        s_Cache->builtins[i]->Set(kFilters[i], kWraps[i], 0, 0.0f, 0);
    }
}

void ShutdownSamplers()
{
    if (s_Cache == nullptr)
        return;
    // The built-ins go first, while the cache and its allocator still exist, because their
    // destructors release through s_Cache.
    for (D3D12SamplerState*& builtin : s_Cache->builtins)
    {
        VELKA_DELETE(builtin, kMemGfxDevice);
        builtin = nullptr;
    }
    ReleaseSamplerDescriptor(D3D12SamplerKey(), s_Cache->defaultDescriptor);
    VELKA_DELETE(s_Cache->allocator, kMemGfxDevice);
    VELKA_DELETE(s_Cache, kMemGfxDevice);
    s_Cache = nullptr;
}

D3D12DescriptorAllocator::Descriptor AcquireSamplerDescriptor(const D3D12SamplerKey& key)
{
    if (s_Cache == nullptr)
        return {};
    auto found = s_Cache->map.find(key);
    if (found != s_Cache->map.end())
    {
        ++found->second.references;
        return found->second.descriptor;
    }
    D3D12DescriptorAllocator::Descriptor descriptor = s_Cache->allocator->Allocate();
    // Returns before the map is touched, so a later request for the key tries the allocation
    // again.
    if (descriptor.block == nullptr)
        return {};
    D3D12_SAMPLER_DESC desc = BuildD3D12SamplerDesc(key);
    s_Cache->device->CreateSampler(&desc, descriptor.handle);
    s_Cache->map.resize(s_Cache->map.size() + 1);
    s_Cache->map.insert({key, CachedSampler{descriptor, 1}});
    return descriptor;
}

void ReleaseSamplerDescriptor(const D3D12SamplerKey& key, D3D12DescriptorAllocator::Descriptor& descriptor)
{
    if (s_Cache != nullptr)
    {
        auto found = s_Cache->map.find(key);
        if (found != s_Cache->map.end())
        {
            if (found->second.references <= 1)
            {
                // Freed before the erase, since the descriptor is read from the entry itself.
                s_Cache->allocator->Free(found->second.descriptor);
                s_Cache->map.erase(found);
            }
            else
                --found->second.references;
        }
    }
    // Cleared even when no cache or entry was found, so a holder that tests its block cannot give
    // the same reference back twice.
    descriptor = {};
}

// Valid only between InitSamplers and ShutdownSamplers, with an index from 0 to 3.
D3D12SamplerState& GetBuiltinSampler(int index) { return *s_Cache->builtins[index]; }

D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultSamplerDescriptor()
{
    return s_Cache != nullptr ? s_Cache->defaultDescriptor.handle : D3D12_CPU_DESCRIPTOR_HANDLE{};
}

uint32_t GetSamplerReferenceCount(const D3D12SamplerKey& key)
{
    if (s_Cache == nullptr)
        return 0;
    auto found = s_Cache->map.find(key);
    return found != s_Cache->map.end() ? found->second.references : 0;
}

size_t GetSamplerCacheSize() { return s_Cache != nullptr ? s_Cache->map.size() : 0; }
