#pragma once
// Test-data side of serialized files: writes a complete file (header,
// metadata, object data) of any readable format version in either byte
// order, with or without type trees. Each object's bytes are given already
// serialized (SerializeObjectForFile writes an object's). Used by the tests,
// the benchmarks and the fuzz seeds; one thread per description.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/LocalSerializedObjectIdentifier.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

class IPersistentManager;
class Object;

struct FixtureType
{
    SInt32 typeID = 0;
    UInt32 scriptID[4] = {0, 0, 0, 0};
    UInt32 oldTypeHash[4] = {0, 0, 0, 0};
    TypeTree tree; // written when the file stores type trees
};

struct FixtureObject
{
    SInt64 localID = 0;
    SInt32 typeID = 0;
    SInt16 classID = 0;
    SInt16 scriptTypeIndex = -1;
    UInt8 stripped = 0;
    SerializeByteArray data;
    // Overrides the table's byte size when not -1 (for damaged files).
    SInt64 byteSizeOverride = -1;
};

struct FixtureExternal
{
    VelkaStr assetPath; // the dropped string of version 6 and later
    UInt32 guid[4] = {0, 0, 0, 0};
    SInt32 type = 0;
    VelkaStr pathName;
};

struct SerializedFileDescription
{
    UInt32 version = 15;
    bool bigEndian = false;
    bool typeTrees = true;
    VelkaStr engineVersion = "5.2.4f1";
    SInt32 targetPlatform = 5;
    std::vector<FixtureType> types;
    std::vector<FixtureObject> objects; // written in this order
    std::vector<LocalSerializedObjectIdentifier> scriptTypes;
    std::vector<FixtureExternal> externals;
    VelkaStr userInformation;
};

// Where the writer put things, for tests that poke at single bytes.
struct SerializedFileLayout
{
    size_t metadataStart = 0;
    size_t metadataSize = 0;
    size_t objectCountOffset = 0;           // within the metadata
    std::vector<size_t> objectEntryOffsets; // within the metadata, after any alignment
    std::vector<size_t> objectStarts;       // absolute
};

void WriteSerializedFile(const SerializedFileDescription& description, SerializeByteArray& out, SerializedFileLayout* layout = nullptr);

// An instance ID that SerializeObjectForFile stores as the reference
// (fileNumber, localID); 0 <= fileNumber < 128, 0 < localID < 2^24.
int FixtureReference(int fileNumber, SInt64 localID);

// While one lives, the persistent manager is a stand-in that turns
// FixtureReference values into their stored pairs, for any transfer that
// writes references; the previous manager comes back when it goes.
class FixtureReferenceScope
{
public:
    FixtureReferenceScope();
    ~FixtureReferenceScope();
    FixtureReferenceScope(const FixtureReferenceScope&) = delete;
    FixtureReferenceScope& operator=(const FixtureReferenceScope&) = delete;

private:
    IPersistentManager* m_Previous;
};

// The object's stored bytes in the chosen byte order (its streamed write);
// PPtr fields holding FixtureReference values become their stored pairs.
void SerializeObjectForFile(Object& object, bool bigEndian, SerializeByteArray& out);
// Adds object under localID with its current layout as its type (once per class).
void AddObjectToDescription(SerializedFileDescription& description, Object& object, SInt64 localID);

bool WriteBytesToFile(const char* path, const SerializeByteArray& bytes);
