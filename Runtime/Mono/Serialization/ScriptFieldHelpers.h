#pragma once
// Helpers that the field handler files share (ScriptFieldSerialization.cpp,
// ScriptFieldValueHandlers.cpp, ScriptFieldWrapperHandlers.cpp). Private to
// those files; other code goes through ScriptFieldSerialization.h.
// Threading: as for every field handler (the transfer's thread, with the
// runtime attached).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"

namespace scriptfields
{
template<class TF>
inline constexpr bool kIsStreamedRead = std::is_same_v<TF, StreamedBinaryRead<false>> || std::is_same_v<TF, StreamedBinaryRead<true>>;
template<class TF>
inline constexpr bool kIsStreamedWrite = std::is_same_v<TF, StreamedBinaryWrite<false>> || std::is_same_v<TF, StreamedBinaryWrite<true>>;
template<class TF>
inline constexpr bool kIsSwapping = std::is_same_v<TF, StreamedBinaryRead<true>> || std::is_same_v<TF, StreamedBinaryWrite<true>>;

template<class T>
using TempVector = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemTempAlloc, 16>>;

// The element handlers' context, as the array command lays it out: the
// command's context first, so an element handler reaches the pair from it.
struct ElementContext
{
    SerializationCommandContext context;
    ScriptingArrayPair* pair;
};

inline ScriptingArrayPair& PairOf(SerializationCommandContext& context) { return *reinterpret_cast<ElementContext*>(&context)->pair; }

// Field offsets count the runtime's object header; raw value-type data has none.
inline char* FieldAddress(const ScriptingFieldDescription& d, const SerializationCommandContext& c)
{
    return c.holder + d.offset - (c.isObject ? 0 : kMonoObjectHeaderSize);
}

template<class TF>
TF& TransferOf(SerializationCommandContext& c)
{
    return *static_cast<TF*>(c.transfer);
}

// A reference store into a managed object through the collector's barrier
// (the scripting layer has no call for it).
inline void StoreReference(void* slot, void* value) { monoapi::mono_gc_wbarrier_generic_store(slot, static_cast<MonoObject*>(value)); }

// The element count of a managed array, read where the runtime keeps it.
inline int ArrayLength(MonoArray* array)
{
    uintptr_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kMonoArrayLengthOffset, sizeof(length));
    return static_cast<int>(length);
}

// A new array of exactly count elements replaces one of another length.
inline void ResizePair(ScriptingArrayPair& pair, MonoClass* elementClass, int count, int elementSize)
{
    if (pair.array != nullptr && pair.count == count && ArrayLength(pair.array) >= count)
    {
        pair.count = count;
        return;
    }
    pair.array = scripting_array_new(elementClass, elementSize, count);
    pair.count = pair.array != nullptr ? count : -1;
}

// False, after the reader's corrupted-file message, when count elements of at
// least minSize bytes cannot be in what is left of the data.
inline bool CountFits(CachedReader& cache, UInt32 count, size_t minSize)
{
    const size_t needed = size_t(count) * minSize;
    if (cache.HasBytesLeft(needed))
        return true;
    cache.CheckBounds(cache.GetPosition(), needed);
    return false;
}

// The handler of a command with nothing to do for this transfer.
inline void NoWork(const SerializationCommand&, SerializationCommandContext&) {}
} // namespace scriptfields
