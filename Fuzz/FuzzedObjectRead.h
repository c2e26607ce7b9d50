#pragma once
// The three reads the object fuzz targets put their bytes through: native,
// as a file of this machine's kind is read; in the other byte order, as a
// file from a machine of the other kind is; and by name through a type
// tree, as a file that carries one is. An object goes through its own
// redirect; a blob, which is no object, is read as the root value with the
// allocator for its arrays as the readers' user data.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

inline void FuzzReadNative(Object& object, const SerializeByteArray& bytes) { ReadObjectFromBytes(object, bytes, kTransferFromFile); }

inline void FuzzReadByName(Object& object, const TypeTree& tree, const SerializeByteArray& bytes,
                           const AllowNameConversions* renames = nullptr)
{
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, bytes.size(), 0, MemLabelId(MemLabelIdentifier::kMemDefault));
    cache.Open(source, 0, bytes.size());
    reader.SetAllowNameConversions(renames);
    SafeBinaryReadObject(object, reader);
    cache.Close();
}

inline void FuzzReadSwapped(Object& object, const SerializeByteArray& bytes)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead<true> reader;
    CachedReader& cache = reader.Init(kTransferSwapBytes);
    cache.Open(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    cache.Close();
}

template<class T>
struct FuzzedBlob
{
    T& value;
    BlobAllocator& allocator;
};

template<class Reader, class T>
void FuzzStreamBlob(FuzzedBlob<T> blob, const SerializeByteArray& bytes, UInt32 flags)
{
    ByteArrayCacheReader source(bytes);
    Reader reader;
    CachedReader& cache = reader.Init(flags);
    reader.SetUserData(&blob.allocator);
    cache.Open(source, 0, bytes.size());
    TransferRoot(reader, blob.value);
    cache.Close();
}

template<class T>
void FuzzReadNative(FuzzedBlob<T> blob, const SerializeByteArray& bytes)
{
    FuzzStreamBlob<StreamedBinaryRead<false>>(blob, bytes, 0);
}

template<class T>
void FuzzReadSwapped(FuzzedBlob<T> blob, const SerializeByteArray& bytes)
{
    FuzzStreamBlob<StreamedBinaryRead<true>>(blob, bytes, kTransferSwapBytes);
}

template<class T>
void FuzzReadByName(FuzzedBlob<T> blob, const TypeTree& tree, const SerializeByteArray& bytes)
{
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, bytes.size(), 0, MemLabelId(MemLabelIdentifier::kMemDefault));
    reader.SetUserData(&blob.allocator);
    cache.Open(source, 0, bytes.size());
    TransferRoot(reader, blob.value);
    cache.Close();
}

// The read that a mode byte picks, by its value modulo 3: 0 native, 1 in
// the other byte order, 2 by name through tree.
template<class Target>
void FuzzReadEveryWay(Target&& target, const TypeTree& tree, uint8_t mode, const SerializeByteArray& bytes)
{
    switch (mode % 3)
    {
    case 0: FuzzReadNative(target, bytes); break;
    case 1: FuzzReadSwapped(target, bytes); break;
    default: FuzzReadByName(target, tree, bytes); break;
    }
}

// The input laid out as most object targets take it: the mode byte, then
// the stored bytes. An empty input reads nothing.
template<class Target>
void FuzzReadEveryWay(Target&& target, const TypeTree& tree, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    FuzzReadEveryWay(target, tree, data[0], SerializeByteArray(data + 1, data + size));
}
