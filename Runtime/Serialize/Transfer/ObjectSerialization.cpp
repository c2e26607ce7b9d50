/*
 * Describes, writes, reads and copies single objects by running their VirtualRedirectTransfer with
 * a different transfer type each time. A copy chains these helpers: it compares the classes, and
 * the type trees where needed, writes the source to bytes, reads them into the destination and
 * then calls AwakeFromLoad. The write and the read of a copy must use the same flags, so that both
 * visit the same fields.
 */
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

void BuildTypeTree(Object& object, TypeTree& tree, UInt32 flags)
{
    tree.Reset();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    int size = rtti != nullptr ? rtti->size : 0;
    ProxyTransfer proxy(tree, flags, &object, size);
    proxy.BeginTransfer("Base", object.GetClassName(), reinterpret_cast<char*>(&object), kNoTransferFlags);
    object.VirtualRedirectTransfer(proxy);
    proxy.EndTransfer();
}

void SafeBinaryReadObject(Object& object, SafeBinaryRead& transfer)
{
    ConversionFunction converter;
    int found = transfer.BeginTransfer("Base", object.GetClassName(), &converter, false);
    // Any other result means the root was entered, so the matching and the converting path both
    // have to reach EndTransfer.
    if (found == SafeBinaryRead::kNotFound)
        return;
    if (found > 0)
        object.VirtualRedirectTransfer(transfer);
    else if (converter != nullptr)
        converter(&object, transfer);
    transfer.EndTransfer();
}

void WriteObjectToBytes(Object& object, SerializeByteArray& output, UInt32 flags)
{
    output.clear();
    ByteArrayCacheWriter sink(output);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
    cache.Open(sink);
    object.VirtualRedirectTransfer(writer);
    // Taken before Close, because the sink's array grows in whole 256-byte blocks until Finish
    // cuts it: 600 bytes written occupy 768 before that. The array size is compared with this
    // position only after the close.
    size_t end = cache.Position();
    if (!cache.Close() || output.size() != end)
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromBytes(Object& object, const SerializeByteArray& input, UInt32 flags)
{
    ByteArrayCacheReader source(input);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(flags);
    reader.SetMemoryLabel(object.GetMemoryLabel());
    cache.Open(source, 0, input.size());
    object.VirtualRedirectTransfer(reader);
    size_t end = cache.Close();
    // The fields have already been filled when this test runs, so an error does not mean the
    // object is unchanged.
    if (end > input.size() || cache.IsOutOfBounds())
        ErrorString("Error while reading serialized data.");
}

void CopySerializedObject(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
    {
        VELKA_ERROR_RETURN_VOID("Source and Destination Types do not match");
    }
    // For these objects an equal class ID does not prove equal fields, so their trees are compared
    // too, built with the flags the copy itself uses. A mismatch returns before anything is
    // written to the destination.
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree a, b;
        BuildTypeTree(source, a, kSerializeForInMemoryCopy);
        BuildTypeTree(destination, b, kSerializeForInMemoryCopy);
        if (!TypeTreeEqual(a, b))
        {
            VELKA_ERROR_RETURN_VOID("Source and Destination Types do not match");
        }
    }
    SerializeByteArray bytes;
    WriteObjectToBytes(source, bytes, kSerializeForInMemoryCopy);
    ReadObjectFromBytes(destination, bytes, kSerializeForInMemoryCopy);
    destination.AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
}

void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName)
{
    int classID = Object::StringToClassID(typeName);
    // A result of -1 ends the call with nothing registered and no error logged here.
    if (classID == -1)
        return;
    ObjectArray<ClassIDType> derived;
    Object::FindAllDerivedClasses(classID, derived, true);
    for (ClassIDType id : derived)
        RegisterAllowNameConversion(Object::ClassIDToString(id), oldName, newName);
}
