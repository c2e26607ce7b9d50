#pragma once
// The engine-wide table of common strings that stored type trees and object
// names refer to by offset, and the set that finds a table string by content.
// The table is constant; the lookup set is built once by the start-up registry
// (order 0) and read by any thread afterwards. Before it exists (and after its
// cleanup) lookups scan the table, which gives the same answers.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kCommonStringTableSize = 1043;
inline constexpr uint32_t kCommonStringEmptyOffset = 1042;
inline constexpr uint32_t kCommonStringBucketCount = 19;

// Start of the constant block; a pointer into [table, table + 1043) is a common string.
const char* GetCommonStringTable();

inline bool IsCommonString(const char* s)
{
    const char* table = GetCommonStringTable();
    return s >= table && s < table + kCommonStringTableSize;
}

// ELF symbol hash (System V ABI), each character taken as a signed byte.
uint32_t CommonStringHash(const char* s);

// The table's own pointer for a string with the same bytes, or null. Null and
// table pointers are returned unchanged.
const char* CommonStringLookup(const char* s);

// The start-up registration's pair (order 0); exposed for tests.
void CreateCommonStringLookup();
void DestroyCommonStringLookup();

// Number of entries the lookup set holds in a bucket (0 before start-up).
size_t GetCommonStringBucketSize(uint32_t bucket);

// Offsets the transfer code names directly.
namespace CommonString
{
inline constexpr uint32_t kArray = 49;
inline constexpr uint32_t kBase = 55;
inline constexpr uint32_t kData = 106;
inline constexpr uint32_t kInt = 222;
inline constexpr uint32_t kName = 427;
inline constexpr uint32_t kSize = 795;
inline constexpr uint32_t kSInt32 = 807;
inline constexpr uint32_t kString = 840;
inline constexpr uint32_t kUInt32 = 914;
inline constexpr uint32_t kUnsignedInt = 934;
}
