#pragma once
// Resource-state maps of the Direct3D 12 device: the device-wide map (the
// state each resource is in after all submitted work) and each command
// list's map (the state the list needs first and the state it leaves).
// Both hash the resource pointer with MurmurHash3's 64-bit finaliser.
//
// Threading: only the thread that owns the real device.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/Core/Containers/DenseHashMap.h"

inline uint64_t D3D12Fmix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

// The pointer value is sign-extended to 64 bits first; the low 32 bits of
// the finalised value are the hash.
struct D3D12PointerHash
{
    size_t operator()(const void* pointer) const noexcept
    {
        uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)));
        return static_cast<uint32_t>(D3D12Fmix64(value));
    }
};

struct D3D12ListResourceState
{
    uint16_t first;   // the state the list needs the resource in first
    uint16_t current; // the state the list leaves it in
};

using D3D12ResourceStateMap =
    dense_hash_map<ID3D12Resource*, uint16_t, D3D12PointerHash, std::equal_to<ID3D12Resource*>, MemLabelIdentifier::kMemGfxDevice>;
using D3D12ListResourceStateMap = dense_hash_map<ID3D12Resource*, D3D12ListResourceState, D3D12PointerHash, std::equal_to<ID3D12Resource*>,
                                                 MemLabelIdentifier::kMemGfxDevice>;

// Sets the empty key (null) and the deleted key (all bits set); the map
// keeps its 32 starting buckets.
template<class Map>
void D3D12InitResourceStateMap(Map& map)
{
    map.set_empty_key(nullptr);
    map.set_deleted_key(reinterpret_cast<ID3D12Resource*>(~uintptr_t(0)));
}
