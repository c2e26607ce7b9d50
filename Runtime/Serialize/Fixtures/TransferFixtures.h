#pragma once
// The fixture writer's transfer-level layer: turns values into serialized
// bytes (either byte order) and type trees, and reads them back through the
// streamed and the tolerant readers. Tests and fuzz seeds build their data
// with it at run time; the serialized-file writer builds on SerializedFixture.
#include "Runtime/Serialize/Fixtures/TypeTreeWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ProxyTransfer.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryWrite.h"

// One stored object: its layout and its bytes, as a serialized file keeps them.
struct SerializedFixture
{
    TypeTree tree;
    SerializeByteArray data;
    bool swapped = false;
};

// Writes value (visited as "Base") appending to out; returns the end position.
template<class T>
size_t WriteToBytes(T& value, SerializeByteArray& out, bool swap = false, UInt32 flags = 0)
{
    // The sink always starts at block 0, so the bytes go to a scratch array first.
    SerializeByteArray scratch;
    ByteArrayCacheWriter scratchSink(scratch);
    bool ok;
    if (swap)
    {
        StreamedBinaryWrite<true> writer;
        CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
        cache.Open(scratchSink);
        TransferRoot(writer, value);
        ok = cache.Close();
    }
    else
    {
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
        cache.Open(scratchSink);
        TransferRoot(writer, value);
        ok = cache.Close();
    }
    if (ok)
        out.insert(out.end(), scratch.begin(), scratch.end());
    return out.size();
}

// Reads value from [position, position + size) of data; returns the end position.
// userData reaches the transfer functions (a blob allocator, say).
template<class T>
size_t ReadFromBytes(T& value, const SerializeByteArray& data, bool swap = false, UInt32 flags = 0, size_t position = 0,
                     size_t size = size_t(-1), void* userData = nullptr)
{
    if (size == size_t(-1))
        size = data.size() - position;
    ByteArrayCacheReader source(data);
    if (swap)
    {
        StreamedBinaryRead<true> reader;
        CachedReader& cache = reader.Init(flags);
        reader.SetUserData(userData);
        cache.Open(source, position, size);
        TransferRoot(reader, value);
        return cache.Close();
    }
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(flags);
    reader.SetUserData(userData);
    cache.Open(source, position, size);
    TransferRoot(reader, value);
    return cache.Close();
}

// Reads value through the stored tree with the tolerant reader.
template<class T>
void SafeReadFromBytes(T& value, const TypeTree& tree, const void* data, size_t size, UInt32 flags = 0,
                       const AllowNameConversions* renames = nullptr, void* userData = nullptr)
{
    ByteArrayCacheReader source(data, size);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, size, flags, MemLabelId(MemLabelIdentifier::kMemDefault));
    reader.SetUserData(userData);
    cache.Open(source, 0, size);
    reader.SetAllowNameConversions(renames);
    TransferRoot(reader, value);
    cache.Close();
}

template<class T>
void SafeReadFixture(T& value, const SerializedFixture& fixture, const AllowNameConversions* renames = nullptr, void* userData = nullptr)
{
    SafeReadFromBytes(value, fixture.tree, fixture.data.data(), fixture.data.size(), fixture.swapped ? UInt32(kTransferSwapBytes) : 0u,
                      renames, userData);
}

// The layout and bytes of value in the chosen byte order.
template<class T>
void MakeFixture(T& value, SerializedFixture& fixture, bool swap = false)
{
    GenerateTypeTree(value, fixture.tree);
    fixture.data.clear();
    fixture.swapped = swap;
    WriteToBytes(value, fixture.data, swap);
}

// The bytes of value in the chosen byte order, with its layout only when
// withTypeTree: the streamed form carries none.
template<class T>
void MakeFixtureInForm(T& value, SerializedFixture& fixture, bool swap, bool withTypeTree)
{
    if (withTypeTree)
    {
        MakeFixture(value, fixture, swap);
        return;
    }
    fixture.swapped = swap;
    WriteToBytes(value, fixture.data, swap);
}

// The name of a fixture in one form: "<name>-native-tree", "<name>-swapped-plain" and so on.
inline std::string FixtureFormName(const char* name, bool swap, bool withTypeTree)
{
    return std::string(name) + (swap ? "-swapped" : "-native") + (withTypeTree ? "-tree" : "-plain");
}
