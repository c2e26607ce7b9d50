#pragma once
// Shared vocabulary of the transfer kinds: fixed-width names, instruction and
// meta flags, build targets and byte swapping. Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"

using UInt8 = uint8_t;
using SInt8 = int8_t;
using UInt16 = uint16_t;
using SInt16 = int16_t;
using UInt32 = uint32_t;
using SInt32 = int32_t;
using UInt64 = uint64_t;
using SInt64 = int64_t;

// The byte buffer that in-memory streams read and write.
using SerializeByteArray = std::vector<UInt8, stl_allocator<UInt8, MemLabelIdentifier::kMemSerialization, 16>>;

enum TransferInstructionFlags : UInt32
{
    kNoTransferInstructionFlags = 0,
    kTransferFromFile = 0x1,
    kIgnoreDebugPropertyIndex = 0x20,
    kReadWriteFromSerializedFile = 0x100,
    kTransferSwapBytes = 0x200,
    kDontRequireAllMetaFlags = 0x2000,
    kSerializeForInMemoryCopy = 0x4000,
    kLoadAndUnloadAssetsDuringBuild = 0x800000,
    kIsBuiltinResourcesFile = 0x1000000,
    kCloneReadBack = 0x10000000,
};

enum TransferMetaFlags : UInt32
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kStrongPPtrMask = 0x40,
    kDebugPropertyMask = 0x1000,
    kAlignAfterField = 0x4000,
    kChildAligns = 0x8000,
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<UInt32>(a) | static_cast<UInt32>(b));
}
inline TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return static_cast<TransferInstructionFlags>(static_cast<UInt32>(a) | static_cast<UInt32>(b));
}

using BuildTargetPlatform = SInt32;
inline constexpr BuildTargetPlatform kBuildNoTargetPlatform = -2;

struct BuildTargetSelection
{
    BuildTargetPlatform platform = kBuildNoTargetPlatform;
    SInt32 subTarget = 0;

    constexpr BuildTargetSelection() = default;
    constexpr BuildTargetSelection(BuildTargetPlatform p, SInt32 sub) : platform(p), subTarget(sub) {}
    static constexpr BuildTargetSelection NoTarget() { return BuildTargetSelection(); }
    friend constexpr bool operator==(const BuildTargetSelection& a, const BuildTargetSelection& b)
    {
        return a.platform == b.platform && a.subTarget == b.subTarget;
    }
    friend constexpr bool operator!=(const BuildTargetSelection& a, const BuildTargetSelection& b) { return !(a == b); }
};

using MobileTextureSubtarget = UInt32;

// Bits 0-7 the texture sub-target, bits 8-31 a mask of enabled graphics APIs.
struct MobileBuildSubTarget
{
    UInt32 value = 0;

    constexpr explicit MobileBuildSubTarget(UInt32 raw) : value(raw) {}
    constexpr MobileBuildSubTarget(MobileTextureSubtarget texture, UInt32 apiMask) : value((texture & 0xFF) | (apiMask << 8)) {}
    constexpr MobileTextureSubtarget GetTextureSubtarget() const { return value & 0xFF; }
    constexpr operator MobileTextureSubtarget() const { return GetTextureSubtarget(); }
    constexpr UInt32 GetGraphicsAPIMask() const { return value >> 8; }
    constexpr bool IsGraphicsAPIEnabled(int api) const { return ((GetGraphicsAPIMask() >> (api & 31)) & 1) != 0; }
};

// Only the blob writer asks: targets whose offset pointers are 64-bit.
constexpr bool TargetUses64BitOffsetPtr(BuildTargetPlatform target) { return target == 19 || target == 24 || target == 25; }

inline UInt16 SwapBytes16(UInt16 v) { return __builtin_bswap16(v); }
inline UInt32 SwapBytes32(UInt32 v) { return __builtin_bswap32(v); }
inline UInt64 SwapBytes64(UInt64 v) { return __builtin_bswap64(v); }

// Reverses the bytes of a 1-, 2-, 4- or 8-byte value in place.
template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if constexpr (sizeof(T) == 2)
    {
        UInt16 v;
        memcpy(&v, &value, 2);
        v = SwapBytes16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        UInt32 v;
        memcpy(&v, &value, 4);
        v = SwapBytes32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        UInt64 v;
        memcpy(&v, &value, 8);
        v = SwapBytes64(v);
        memcpy(&value, &v, 8);
    }
}

// Swaps count consecutive elements of elementSize bytes (1, 2, 4 or 8).
void SwapEndianArray(void* data, size_t elementSize, size_t count);
