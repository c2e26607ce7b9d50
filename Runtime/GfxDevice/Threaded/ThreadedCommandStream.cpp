/*
 * Strings and bulk data are laid into the command stream here and read back in the same order. A
 * string carries its own length, but bulk data carries neither size nor form, so the reader must
 * pass the writer's size and flags or it loses its place in the stream.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedCommandStream.h"

namespace GfxCmdStream
{
void WriteString(ThreadedStreamBuffer& stream, const char* text)
{
    // Null is sent as an empty string: length 1, just the terminator. "ab" sends length 3 and one
    // byte of padding.
    const char* s = text != nullptr ? text : "";
    const uint32_t length = static_cast<uint32_t>(std::strlen(s) + 1);
    stream.WriteValueType<uint32_t>(length);
    WritePadded(stream, s, length);
}

const char* ReadString(ThreadedStreamBuffer& stream)
{
    const uint32_t length = stream.ReadValueType<uint32_t>();
    return static_cast<const char*>(ReadPadded(stream, length));
}

void WriteBulkData(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byAddress, bool insideDisplayList)
{
    switch (ChooseBulkForm(size, byAddress, insideDisplayList))
    {
    case kBulkByAddress: WriteAddress(stream, data); break;
    case kBulkInline:
        // The reader releases before taking the data in place, so the
        // space before it must be published first.
        stream.WriteSubmitData();
        WritePadded(stream, data, size);
        break;
    case kBulkStreamed: WriteStreamed(stream, data, size); break;
    }
}

const void* ReadBulkData(ThreadedStreamBuffer& stream, size_t size, bool byAddress, bool insideDisplayList, std::vector<uint8_t>& temp)
{
    switch (ChooseBulkForm(size, byAddress, insideDisplayList))
    {
    case kBulkByAddress:
    {
        const void* address = ReadAddress<const void>(stream);
        stream.ReadReleaseData();
        return address;
    }
    // Releasing after taking the pointer would let the writer reuse bytes the caller has yet to
    // read. Size zero gives null.
    case kBulkInline: stream.ReadReleaseData(); return ReadPadded(stream, size);
    case kBulkStreamed:
        // The buffer only grows here, so bytes past size may be left from an earlier, larger read.
        if (temp.size() < size)
            temp.resize(size);
        ReadStreamed(stream, temp.data(), size);
        return temp.data();
    }
    return nullptr;
}

void WriteStreamed(ThreadedStreamBuffer& stream, const void* data, size_t size)
{
    stream.WriteStreamingData(data, size, kGfxCmdUnitSize, kGfxStreamingChunkSize);
}

// The destination must have room for size bytes.
void ReadStreamed(ThreadedStreamBuffer& stream, void* destination, size_t size)
{
    stream.ReadStreamingData(destination, size, kGfxCmdUnitSize, kGfxStreamingChunkSize);
}
} // namespace GfxCmdStream
