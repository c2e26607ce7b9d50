#pragma once
// Root signatures of the Direct3D 12 device: the 16-byte key of the
// resource counts that the bound programs need, the derivation of a root
// signature from it, and the device's cache of them.
//
// Threading: the thread that owns the real device. Ownership: the cache owns
// every record and its ID3D12RootSignature; records never move and are never
// evicted before Clear (device destruction). Errors: a root signature that
// cannot be serialised or created prints its "d3d12: " line and stays in the
// cache as a record with a null root signature, so it is reported once.
#include <cstdint>
#include <cstring>
#include <map>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"

// Stages in the order of the key's bytes: vertex, pixel, geometry, hull,
// domain.
constexpr int kD3D12KeyStageCount = 5;

// Compared as 16 unsigned bytes in order.
struct D3D12RootSignatureKey
{
    static constexpr uint8_t kComputeBit = 0x80;
    static constexpr uint8_t kUavCountMask = 0x7F;

    uint8_t srvCount[kD3D12KeyStageCount];
    uint8_t cbvCount[kD3D12KeyStageCount];
    uint8_t samplerCount[kD3D12KeyStageCount];
    // Bits 0-6 the unordered-access-view count; bit 7 set for a compute key.
    uint8_t uavCountAndCompute;

    int GetUavCount() const { return uavCountAndCompute & kUavCountMask; }
    bool IsCompute() const { return (uavCountAndCompute & kComputeBit) != 0; }

    friend bool operator<(const D3D12RootSignatureKey& a, const D3D12RootSignatureKey& b) { return std::memcmp(&a, &b, sizeof(a)) < 0; }
    friend bool operator==(const D3D12RootSignatureKey& a, const D3D12RootSignatureKey& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};
static_assert(sizeof(D3D12RootSignatureKey) == 16, "the key is compared and hashed as 16 bytes");

constexpr uint8_t kD3D12NoRootParameter = 0xFF;

// The cached record: root-parameter indices by which descriptor tables are
// bound, kD3D12NoRootParameter where there is no such table.
struct D3D12RootSignature
{
    D3D12RootSignatureKey key;
    ID3D12RootSignature* rootSignature;
    uint8_t srvCbvIndex[kD3D12KeyStageCount];
    uint8_t samplerIndex[kD3D12KeyStageCount];
    uint8_t uavIndex;
    uint8_t spare;
};

// A root-signature description derived from a key, with the storage it
// points into. At most two tables per stage and one UAV table, so the arrays
// are fixed (well under the size at which a temporary allocation would pay).
struct D3D12RootSignatureDescription
{
    static constexpr int kMaxParameters = 2 * kD3D12KeyStageCount + 1;
    static constexpr int kMaxRanges = 3 * kD3D12KeyStageCount + 1;

    D3D12RootSignatureDescription() = default;
    D3D12RootSignatureDescription(const D3D12RootSignatureDescription&) = delete;
    D3D12RootSignatureDescription& operator=(const D3D12RootSignatureDescription&) = delete;

    D3D12_DESCRIPTOR_RANGE ranges[kMaxRanges];
    D3D12_ROOT_PARAMETER parameters[kMaxParameters];
    D3D12_ROOT_SIGNATURE_DESC desc;
    uint8_t srvCbvIndex[kD3D12KeyStageCount];
    uint8_t samplerIndex[kD3D12KeyStageCount];
    uint8_t uavIndex;
};

// Per stage one table of an SRV range then a CBV range (after the SRVs) when
// either count is non-zero, then one sampler table; one UAV table last.
// Stage visibility, or ALL on every parameter of a compute key.
void DeriveD3D12RootSignature(const D3D12RootSignatureKey& key, D3D12RootSignatureDescription& out);

class D3D12RootSignatureCache
{
public:
    D3D12RootSignatureCache(ID3D12Device* device, D3D12SerializeRootSignatureFunc serialize);
    ~D3D12RootSignatureCache() { Clear(); }
    D3D12RootSignatureCache(const D3D12RootSignatureCache&) = delete;
    D3D12RootSignatureCache& operator=(const D3D12RootSignatureCache&) = delete;

    const D3D12RootSignature& GetOrCreate(const D3D12RootSignatureKey& key);
    // Releases every root signature and deletes every record.
    void Clear();
    size_t GetCount() const { return m_Records.size(); }

private:
    ID3D12Device* m_Device;
    D3D12SerializeRootSignatureFunc m_Serialize;
    std::map<D3D12RootSignatureKey, D3D12RootSignature> m_Records;
};
