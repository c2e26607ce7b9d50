#pragma once
// The two reads besides the native one that the object fuzz targets put
// their bytes through: by name through a type tree, as a file that carries
// one is read, and in the other byte order, as a file from a machine of the
// other kind is.
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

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
