#pragma once
// One serialized file opened for reading: the header and metadata are parsed
// once by InitializeRead, then single objects are read into already produced
// objects on request.
// Threading: InitializeRead by the opener; afterwards ReadObject runs under
// the persistent manager's main lock (it updates the per-type layout cache)
// and the queries only read. Release is atomic: the last owner destroys it.
// Errors: every parse failure makes InitializeRead return -1 (1 for a newer
// format); bad bytes never read outside the metadata or the file. A whole
// file whose length differs from its header's file size is read, after the
// corrupted-file message.
#include <atomic>
#include <deque>
#include <map>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialize/BaseClasses/LocalSerializedObjectIdentifier.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class Object;
class TypeTree;
class FileCacheReader;

struct SerializedType
{
    UInt32 scriptID[4] = {0, 0, 0, 0};
    UInt32 oldTypeHash[4] = {0, 0, 0, 0};
    TypeTree* typeTree = nullptr; // owned, may be absent
    int layoutState = -1;         // -1 not compared, 0 equal to the current layout, 1 different
};

struct SerializedObjectInfo
{
    SInt64 localIdentifierInFile;
    UInt32 byteStart; // absolute within the serialized file
    UInt32 byteSize;
    SInt32 typeID;
    SInt16 classID;
    SInt16 scriptTypeIndex;
    UInt8 stripped;
};

struct ExternalFileReference
{
    VelkaStr pathName;
    SInt32 type = 0;
    GUID guid;
};

class SerializedFile
{
public:
    using ObjectTable = std::vector<SerializedObjectInfo, stl_allocator<SerializedObjectInfo, MemLabelIdentifier::kMemSerialization, 16>>;
    using ScriptTypeArray = std::vector<LocalSerializedObjectIdentifier,
                                        stl_allocator<LocalSerializedObjectIdentifier, MemLabelIdentifier::kMemDynamicArray, 16>>;
    using LocalIDArray = std::vector<SInt64, stl_allocator<SInt64, MemLabelIdentifier::kMemDynamicArray, 16>>;

    SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // 0 success, -1 failure, 1 the format is newer than this reader.
    // readableSize -1 takes the file's length. The images become the file's.
    int InitializeRead(const char* path, const ResourceImageGroup& images, size_t cacheBlockSize, size_t cacheBlockCount, UInt32 flags,
                       UInt32 fileOffset = 0, UInt32 readableSize = UInt32(-1));

    void ReadObject(SInt64 localID, int askedFlag, bool persistent, const TypeTree** outTypeTree, bool* outUsedSafeRead, Object& object);
    bool HasObject(SInt64 localID) const { return FindObjectIndex(localID) >= 0; }
    // Position of a local ID in the object table (ascending local IDs; the
    // first of equal ones), or -1. The ...At forms take that position, so a
    // caller that already has it does not search again; out of range is
    // treated as absent.
    SInt64 FindObjectIndex(SInt64 localID) const;
    void ReadObjectAt(size_t index, int askedFlag, bool persistent, const TypeTree** outTypeTree, bool* outUsedSafeRead, Object& object);
    // Only for IDs the table holds; -1 otherwise.
    int ClassIDOfObject(SInt64 localID) const;
    bool GetObjectCreationInfo(SInt64 localID, int& classID, LocalSerializedObjectIdentifier& script, MemLabelId& label) const;
    bool GetObjectCreationInfoAt(size_t index, int& classID, LocalSerializedObjectIdentifier& script, MemLabelId& label) const;
    void ListProducibleObjectIDs(LocalIDArray& out) const;
    SInt64 GetHighestObjectID() const { return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile; }

    void AppendExternal(const ExternalFileReference& reference) { m_Externals.push_back(reference); }
    const std::deque<ExternalFileReference>& GetExternals() const { return m_Externals; }
    const ObjectTable& GetObjects() const { return m_Objects; }
    const ScriptTypeArray& GetScriptTypes() const { return m_ScriptTypes; }
    const SerializedType* FindType(SInt32 typeID) const;

    UInt32 GetVersion() const { return m_Version; }
    bool IsBigEndian() const { return m_Endianess != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    SInt32 GetTargetPlatform() const { return m_TargetPlatform; }
    UInt32 GetFlags() const { return m_Flags; }
    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImages; }
    const char* GetPathName() const;

    // Only the persistent manager reads and writes it.
    bool IsLoadedFromExternalStream() const { return m_LoadedFromExternalStream; }
    void SetLoadedFromExternalStream(bool value) { m_LoadedFromExternalStream = value; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();


private:
    ~SerializedFile();
    int ReadHeader();
    bool ReadMetadata(const UInt8* buffer, size_t length, UInt32 dataOffset, UInt64 objectBound);
    bool ExtractScriptTypes();
    void PatchClassIDs();
    const SerializedObjectInfo* FindObject(SInt64 localID) const;
    void ReportMismatch(int classID, UInt32 expected, size_t read, Object& object);

    FileCacheReader* m_Reader = nullptr;
    ResourceImageGroup m_ResourceImages;
    UInt32 m_FileOffset = 0;
    UInt32 m_ReadableSize = 0;
    UInt32 m_Flags = 0;
    UInt8 m_Endianess = 0;
    UInt32 m_Version = 0;
    SInt32 m_TargetPlatform = kBuildNoTargetPlatform;
    bool m_HasTypeTrees = false;
    bool m_LoadedFromExternalStream = false;
    std::map<SInt32, SerializedType> m_Types;
    SerializedType* m_LastType = nullptr; // the entry ReadObject used last
    SInt32 m_LastTypeID = 0;
    ObjectTable m_Objects;
    ScriptTypeArray m_ScriptTypes;
    std::deque<ExternalFileReference> m_Externals; // entries never move once added
    MemLabelId m_ObjectLabel;
    std::atomic<int> m_RefCount{1};
};

// Created with reference count 1; use Release instead of delete.
SerializedFile* CreateSerializedFile();
