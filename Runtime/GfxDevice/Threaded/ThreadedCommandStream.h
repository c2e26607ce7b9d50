#pragma once
// Reading and writing the values of the command stream (GfxCommands.h) on a
// ThreadedStreamBuffer: addresses, booleans, strings and bulk data in its
// three forms (by address, inline, streamed in 4096-byte chunks).
// Threading: the writer side runs on the thread that writes the stream, the
// reader side on the thread that reads it; nothing here locks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

namespace GfxCmdStream
{
inline void WriteCommand(ThreadedStreamBuffer& stream, GfxCommand command) { stream.WriteValueType<uint32_t>(command); }

template<class T>
inline void WriteAddress(ThreadedStreamBuffer& stream, const T* address)
{
    const void* value = address;
    stream.WriteData(&value, kGfxCmdAddressSize);
}
template<class T>
__attribute__((always_inline)) inline T* ReadAddress(ThreadedStreamBuffer& stream)
{
    void* value = nullptr;
    stream.ReadData(&value, kGfxCmdAddressSize);
    return static_cast<T*>(value);
}

// The whole unit holds 0 or 1.
inline void WriteBool(ThreadedStreamBuffer& stream, bool value) { stream.WriteValueType<uint32_t>(value ? 1u : 0u); }
__attribute__((always_inline)) inline bool ReadBoolUnit(ThreadedStreamBuffer& stream) { return stream.ReadValueType<uint32_t>() != 0; }
// Only the first byte of the unit counts.
inline bool ReadBoolFirstByte(ThreadedStreamBuffer& stream)
{
    uint8_t unit[4];
    stream.ReadData(unit, sizeof(unit));
    return unit[0] != 0;
}

// Data padded to whole units, the padding zeroed.
inline void WritePadded(ThreadedStreamBuffer& stream, const void* data, size_t size)
{
    if (size == 0)
        return;
    const size_t padded = GfxCmdPadded(size);
    char* destination = static_cast<char*>(stream.GetWriteDataPointer(padded, kGfxCmdUnitSize));
    std::memcpy(destination, data, size);
    std::memset(destination + size, 0, padded - size);
}
inline const void* ReadPadded(ThreadedStreamBuffer& stream, size_t size)
{
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer(GfxCmdPadded(size), kGfxCmdUnitSize);
}

// The length counts the terminating zero.
void WriteString(ThreadedStreamBuffer& stream, const char* text);
const char* ReadString(ThreadedStreamBuffer& stream);

enum BulkForm
{
    kBulkByAddress = 0,
    kBulkInline = 1,
    kBulkStreamed = 2,
};
// Writer and reader take the same decision from the same facts.
inline BulkForm ChooseBulkForm(size_t size, bool byAddress, bool insideDisplayList)
{
    if (byAddress)
        return kBulkByAddress;
    if (insideDisplayList || size <= kGfxInlineBulkLimit)
        return kBulkInline;
    return kBulkStreamed;
}

void WriteBulkData(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byAddress, bool insideDisplayList);
// The answer stays valid until the next read from the stream (inline), the
// next use of temp (streamed) or as long as the writer keeps it (by address).
const void* ReadBulkData(ThreadedStreamBuffer& stream, size_t size, bool byAddress, bool insideDisplayList, std::vector<uint8_t>& temp);

// Always streamed, whatever the size.
void WriteStreamed(ThreadedStreamBuffer& stream, const void* data, size_t size);
void ReadStreamed(ThreadedStreamBuffer& stream, void* destination, size_t size);
} // namespace GfxCmdStream
