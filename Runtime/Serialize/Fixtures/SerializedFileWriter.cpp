#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Fixtures/TypeTreeWriter.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
class MetadataWriter
{
public:
    MetadataWriter(SerializeByteArray& out, bool swap) : m_Out(out), m_Swap(swap) {}
    template<class T>
    void Write(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        const UInt8* bytes = reinterpret_cast<const UInt8*>(&value);
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }
    void WriteWords(const UInt32 (&words)[4])
    {
        for (UInt32 word : words)
            Write(word);
    }
    void WriteString(const VelkaStr& text)
    {
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        m_Out.push_back(0);
    }
    void Align()
    {
        while (m_Out.size() % 4 != 0)
            m_Out.push_back(0);
    }
    size_t Size() const { return m_Out.size(); }
    SerializeByteArray& Bytes() { return m_Out; }

private:
    SerializeByteArray& m_Out;
    bool m_Swap;
};

void WriteMetadata(const SerializedFileDescription& d, const std::vector<UInt32>& starts, SerializeByteArray& out,
                   SerializedFileLayout* layout)
{
    const UInt32 v = d.version;
    MetadataWriter w(out, d.bigEndian);
    if (v >= kSerializedFileEngineVersion)
        w.WriteString(d.engineVersion);
    if (v >= kSerializedFileTargetPlatform)
        w.Write<SInt32>(d.targetPlatform);
    const bool trees = d.typeTrees;
    if (v >= kSerializedFileTypeHashes)
    {
        w.Write<UInt8>(trees ? 1 : 0);
        w.Write<SInt32>(SInt32(d.types.size()));
    }
    else
        w.Write<SInt32>(trees ? SInt32(d.types.size()) : 0);
    if (v >= kSerializedFileTypeHashes || trees)
    {
        for (const FixtureType& type : d.types)
        {
            w.Write<SInt32>(type.typeID);
            if (v >= kSerializedFileTypeHashes)
            {
                if (type.typeID < 0)
                    w.WriteWords(type.scriptID);
                w.WriteWords(type.oldTypeHash);
            }
            if (trees)
                WriteTypeTree(type.tree, w.Bytes(), int(v), d.bigEndian);
        }
    }
    if (v >= kSerializedFileEngineVersion && v <= kSerializedFileTypeHashes)
        w.Write<SInt32>(0);

    if (layout)
        layout->objectCountOffset = w.Size();
    w.Write<SInt32>(SInt32(d.objects.size()));
    for (size_t i = 0; i < d.objects.size(); ++i)
    {
        const FixtureObject& object = d.objects[i];
        if (v < kSerializedFile64BitLocalIDs)
        {
            if (layout)
                layout->objectEntryOffsets.push_back(w.Size());
            w.Write<SInt32>(SInt32(object.localID));
        }
        else
        {
            w.Align();
            if (layout)
                layout->objectEntryOffsets.push_back(w.Size());
            w.Write<SInt64>(object.localID);
        }
        w.Write<UInt32>(starts[i]);
        w.Write<UInt32>(object.byteSizeOverride >= 0 ? UInt32(object.byteSizeOverride) : UInt32(object.data.size()));
        w.Write<SInt32>(object.typeID);
        w.Write<SInt16>(object.classID);
        if (v < kSerializedFileScriptTypeIndex)
            w.Write<SInt16>(0);
        else
            w.Write<SInt16>(object.scriptTypeIndex);
        if (v >= kSerializedFileStrippedFlag)
            w.Write<UInt8>(object.stripped);
    }
    if (v >= kSerializedFileScriptTypeIndex)
    {
        w.Write<SInt32>(SInt32(d.scriptTypes.size()));
        for (const LocalSerializedObjectIdentifier& script : d.scriptTypes)
        {
            w.Write<SInt32>(script.localSerializedFileIndex);
            if (v < kSerializedFile64BitLocalIDs)
                w.Write<SInt32>(SInt32(script.localIdentifierInFile));
            else
            {
                w.Align();
                w.Write<SInt64>(script.localIdentifierInFile);
            }
        }
    }
    w.Write<SInt32>(SInt32(d.externals.size()));
    for (const FixtureExternal& external : d.externals)
    {
        if (v >= kSerializedFileExternalGUIDs)
        {
            if (v >= kSerializedFileExternalAssetPath)
                w.WriteString(external.assetPath);
            w.WriteWords(external.guid);
            w.Write<SInt32>(external.type);
        }
        w.WriteString(external.pathName);
    }
    if (v >= kSerializedFileExternalGUIDs)
        w.WriteString(d.userInformation);
}

void PutBigEndian(SerializeByteArray& out, size_t offset, UInt32 value)
{
    value = __builtin_bswap32(value);
    memcpy(out.data() + offset, &value, 4);
}

void AppendObjects(const SerializedFileDescription& d, SerializeByteArray& out, size_t base, std::vector<UInt32>& starts,
                   SerializedFileLayout* layout)
{
    for (const FixtureObject& object : d.objects)
    {
        while ((out.size() - base) % 8 != 0)
            out.push_back(0);
        starts.push_back(UInt32(out.size() - base));
        if (layout)
            layout->objectStarts.push_back(out.size());
        out.insert(out.end(), object.data.begin(), object.data.end());
    }
}
} // namespace

void WriteSerializedFile(const SerializedFileDescription& d, SerializeByteArray& out, SerializedFileLayout* layout)
{
    out.assign(kSerializedFileHeaderSize, 0);
    std::vector<UInt32> starts;
    if (d.version >= kSerializedFileHeaderMetadata)
    {
        // The object starts are known only after the metadata is laid out;
        // its size does not depend on their values.
        std::vector<UInt32> placeholder(d.objects.size(), 0);
        SerializeByteArray metadata;
        WriteMetadata(d, placeholder, metadata, nullptr);
        size_t dataOffset = (kSerializedFileHeaderSize + metadata.size() + 15) & ~size_t(15);
        out.resize(dataOffset, 0);
        AppendObjects(d, out, dataOffset, starts, layout);
        metadata.clear();
        WriteMetadata(d, starts, metadata, layout);
        memcpy(out.data() + kSerializedFileHeaderSize, metadata.data(), metadata.size());
        PutBigEndian(out, 0, UInt32(metadata.size()));
        PutBigEndian(out, 4, UInt32(out.size()));
        PutBigEndian(out, 8, d.version);
        PutBigEndian(out, 12, UInt32(dataOffset));
        out[16] = d.bigEndian ? 1 : 0;
        if (layout)
        {
            layout->metadataStart = kSerializedFileHeaderSize;
            layout->metadataSize = metadata.size();
        }
        return;
    }
    // Older files: objects from the start, then the byte-order byte and the
    // metadata at the end.
    AppendObjects(d, out, 0, starts, layout);
    SerializeByteArray metadata;
    WriteMetadata(d, starts, metadata, layout);
    out.push_back(d.bigEndian ? 1 : 0);
    if (layout)
    {
        layout->metadataStart = out.size();
        layout->metadataSize = metadata.size();
    }
    out.insert(out.end(), metadata.begin(), metadata.end());
    PutBigEndian(out, 0, UInt32(metadata.size() + 1));
    PutBigEndian(out, 4, UInt32(out.size()));
    PutBigEndian(out, 8, d.version);
}

namespace
{
// Stands in for the persistent manager while a fixture object is written, so
// its references come out as the pairs the test asked for.
class FixtureReferenceWriter : public IPersistentManager
{
public:
    Object* ReadObject(int) override { return nullptr; }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    Object* FindCompletedQueuedObject(int) override { return nullptr; }
    bool IsObjectAvailable(int) override { return false; }
    void MakeObjectUnpersistent(int, UnpersistMode) override {}
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier) override
    {
        identifier.localSerializedFileIndex = instanceID >> 24;
        identifier.localIdentifierInFile = instanceID & 0xFFFFFF;
    }
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier&) override { return 0; }
};
} // namespace

FixtureReferenceScope::FixtureReferenceScope()
{
    // The writer keeps no state, so one serves every scope.
    static FixtureReferenceWriter references;
    m_Previous = SetIPersistentManagerStandIn(&references);
}

FixtureReferenceScope::~FixtureReferenceScope() { SetIPersistentManagerStandIn(m_Previous); }

int FixtureReference(int fileNumber, SInt64 localID) { return (fileNumber << 24) | int(localID & 0xFFFFFF); }

void SerializeObjectForFile(Object& object, bool bigEndian, SerializeByteArray& out)
{
    FixtureReferenceScope references;
    out.clear();
    ByteArrayCacheWriter sink(out);
    if (bigEndian)
    {
        StreamedBinaryWrite<true> writer;
        CachedWriter& cache = writer.Init(kTransferFromFile | kTransferSwapBytes, BuildTargetSelection::NoTarget());
        cache.Open(sink);
        object.VirtualRedirectTransfer(writer);
        cache.Close();
    }
    else
    {
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(kTransferFromFile, BuildTargetSelection::NoTarget());
        cache.Open(sink);
        object.VirtualRedirectTransfer(writer);
        cache.Close();
    }
}

void AddObjectToDescription(SerializedFileDescription& description, Object& object, SInt64 localID)
{
    const SInt32 classID = object.GetClassID();
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == classID;
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = classID;
        BuildTypeTree(object, description.types.back().tree, kDontRequireAllMetaFlags);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = classID;
    entry.classID = SInt16(classID);
    SerializeObjectForFile(object, description.bigEndian, entry.data);
    description.objects.push_back(std::move(entry));
}

bool WriteBytesToFile(const char* path, const SerializeByteArray& bytes)
{
    FILE* f = fopen(path, "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
