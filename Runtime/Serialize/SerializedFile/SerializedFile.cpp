/*
 * Opens a serialized file, turns its header and metadata into tables in memory, and fills objects
 * from the byte ranges those tables give. InitializeRead has to run first: it creates the reader,
 * and ReadHeader then checks the sizes, has ReadMetadata parse the tables, recovers script
 * references for older files and finally patches class IDs. Lookups by local ID depend on the
 * object table being sorted, which ReadMetadata sees to. Reading an object picks one of three
 * readers, according to whether the file's type layout is known to match the running class and
 * whether its bytes need swapping. The file owns its reader, resource images and type trees until
 * the last reference is released.
 */
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/FileCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{

// Header fields are big-endian whatever byte order the metadata and objects use. The swap is
// unconditional, so the host is taken to be little-endian.
inline UInt32 FromBigEndian(UInt32 value) { return __builtin_bswap32(value); }

// Reads metadata fields within [begin, end). Any read that would leave the
// buffer marks the cursor failed; values then read as zero.
class MetadataCursor
{
public:
    // The buffer is borrowed and must outlive the cursor. With swap set, Read reverses the bytes
    // of each value it returns.
    MetadataCursor(const UInt8* begin, size_t length, bool swap) : m_Begin(begin), m_Position(begin), m_End(begin + length), m_Swap(swap) {}

    template<class T>
    T Read()
    {
        T value{};
        if (!Require(sizeof(T)))
            return value;
        // Copied rather than read through a cast pointer, since a field can start at any byte
        // offset.
        memcpy(&value, m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(value);
        return value;
    }
    // Takes 16 bytes as four separate words, so swapping works within a word and the order of the
    // words stays.
    void ReadWords(UInt32 (&words)[4])
    {
        for (UInt32& word : words)
            word = Read<UInt32>();
    }
    // Up to the terminator or the end of the buffer.
    VelkaStr ReadString()
    {
        // This never marks the cursor failed. Without a terminator the text is all that remains
        // and the position lands on the end, so the next Read of a value fails; at the end
        // already, the text is empty.
        const UInt8* terminator = static_cast<const UInt8*>(memchr(m_Position, 0, size_t(m_End - m_Position)));
        const UInt8* stop = terminator ? terminator : m_End;
        VelkaStr text(reinterpret_cast<const char*>(m_Position), size_t(stop - m_Position));
        m_Position = terminator ? terminator + 1 : m_End;
        return text;
    }
    void Skip(size_t bytes)
    {
        if (Require(bytes))
            m_Position += bytes;
    }
    // Counted from the start of the metadata.
    void Align()
    {
        size_t offset = size_t(m_Position - m_Begin);
        // Rounds up to a multiple of four: offset 5 gives 8 and a padding of 3, while offset 8
        // stays at 8 with a padding of 0.
        size_t padding = ((offset + 3) & ~size_t(3)) - offset;
        if (size_t(m_End - m_Position) < padding)
            m_Failed = true;
        else
            m_Position += padding;
    }
    // A count read from the file: not negative, and its entries of at least
    // minEntrySize bytes must fit in what is left.
    bool CheckCount(SInt32 count, size_t minEntrySize)
    {
        // This bounds the loops and reservations that follow. A count of 100 with entries of 24
        // bytes needs 2400 bytes, so with 2000 left it is refused before any entry is read.
        if (m_Failed || count < 0 || size_t(count) * minEntrySize > size_t(m_End - m_Position))
            m_Failed = true;
        return !m_Failed;
    }
    // Returned by reference so that the type tree parser can move the cursor past what it
    // consumed.
    const UInt8*& Position() { return m_Position; }
    const UInt8* End() const { return m_End; }
    size_t Offset() const { return size_t(m_Position - m_Begin); }
    bool Failed() const { return m_Failed; }
    void Fail() { m_Failed = true; }

private:
    bool Require(size_t bytes)
    {
        // Compares against the bytes left instead of adding to the position, which could run past
        // the buffer for a large request. A failure is sticky: later reads give zero even if they
        // would fit.
        if (m_Failed || size_t(m_End - m_Position) < bytes)
        {
            m_Failed = true;
            return false;
        }
        return true;
    }
    const UInt8* m_Begin;
    // Stays between m_Begin and m_End, so the differences taken from it are not negative.
    const UInt8* m_Position;
    const UInt8* m_End;
    bool m_Swap;
    bool m_Failed = false;
};

// Without a line feed the whole text must equal the expected version. With one, only what follows
// the first line feed counts and must be exactly "2": "x\n2" passes for any x, while "x\n3" and
// "x\n" do not.
bool IsAcceptedEngineVersion(const VelkaStr& version)
{
    size_t lineFeed = version.find('\n');
    if (lineFeed == VelkaStr::npos)
        return version == kExpectedEngineVersion;
    return version.compare(lineFeed + 1, VelkaStr::npos, "2") == 0;
}

// A file read to its end must end where its header says; bytes after it
// (or a length past what the 32-bit readable size can say) mean damage. The
// objects all lie inside, so the file is still read.
void CheckWholeFileSize(FileCacheReader& reader, UInt32 fileOffset)
{
    // Read again from the file because ReadHeader keeps its converted copy to itself. Only the
    // size is needed, so only that field is converted.
    SerializedFileHeader header;
    ReadThroughBlocks(reader, &header, fileOffset, sizeof(header));
    const UInt64 end = UInt64(fileOffset) + FromBigEndian(header.fileSize);
    const UInt64 length = reader.Length();
    if (end == length)
        return;
    const VelkaStr message = Format("The file '%s' is corrupted! Remove it and launch velka again!\n"
                                    "[File size mismatch: %llu bytes in the header, %llu on disk]",
                                    reader.PathName(), (unsigned long long)end, (unsigned long long)length);
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kFatalErrorMode);
}
} // namespace

// Pairs with Release, which runs the destructor by hand and frees the memory under the same label.
// Any other way of deleting the object would not match this allocation.
SerializedFile* CreateSerializedFile() { return VELKA_NEW_ALIGNED(SerializedFile, kMemSerialization, 16)(); }

SerializedFile::SerializedFile() : m_ObjectLabel(kMemBaseObject) {}

SerializedFile::~SerializedFile()
{
    VELKA_DELETE(m_Reader, kMemFile);
    // InitializeRead copied the group's pointers, and they are deleted here, so whoever passed the
    // images in must not delete them as well.
    for (ResourceImage*& image : m_ResourceImages.resourceImages)
    {
        VELKA_DELETE(image, kMemFile);
        image = nullptr;
    }
    for (auto& entry : m_Types)
        VELKA_DELETE(entry.second.typeTree, kMemTypeTree);
}

void SerializedFile::Release()
{
    // fetch_sub gives the count before the decrement, so 1 means this was the last reference. The
    // acquire-release order makes other threads' writes visible before the destructor runs. The
    // object must not be touched after this call by the caller that gave up its reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~SerializedFile();
        free_alloc_internal(this, kMemSerialization);
    }
}

// Gives an empty text until InitializeRead has created the reader, so error messages can use it at
// any time.
const char* SerializedFile::GetPathName() const { return m_Reader != nullptr ? m_Reader->PathName() : ""; }

// Returns 0 when the file is ready, 1 when it is intact but of a newer version, and -1 when it
// cannot be opened or is refused. The tables are usable only after 0.
int SerializedFile::InitializeRead(const char* path, const ResourceImageGroup& images, size_t cacheBlockSize, size_t cacheBlockCount,
                                   UInt32 flags, UInt32 fileOffset, UInt32 readableSize)
{
    m_Reader = VELKA_NEW(FileCacheReader, kMemFile)(path, cacheBlockSize, cacheBlockCount);
    m_ResourceImages = images;
    m_FileOffset = fileOffset;
    // UInt32(-1) asks for everything the reader holds. The length is then capped at 0xFFFFFFFF to
    // fit the 32-bit field, and a reader that did not open counts as 0 bytes.
    const bool wholeFile = readableSize == UInt32(-1);
    if (wholeFile)
        readableSize = m_Reader->IsOpen() ? UInt32(std::min<size_t>(m_Reader->Length(), 0xFFFFFFFFu)) : 0;
    m_ReadableSize = readableSize;
    m_Flags = flags | kReadWriteFromSerializedFile;
    // Provisional: ReadHeader replaces it with the byte order stored in the file before any
    // metadata is parsed.
    m_Endianess = (flags & kTransferSwapBytes) ? 1 : 0;
    if (!m_Reader->IsOpen())
        return -1;
    const int result = ReadHeader();
    // Checked only when the caller gave no size, since an explicit size may leave other data after
    // this file. The outcome does not change the result.
    if (result == 0 && wholeFile)
        CheckWholeFileSize(*m_Reader, m_FileOffset);
    return result;
}

int SerializedFile::ReadHeader()
{
    if (m_ReadableSize < kSerializedFileHeaderSize)
        return -1;
    SerializedFileHeader header;
    ReadThroughBlocks(*m_Reader, &header, m_FileOffset, sizeof(header));
    header.metadataSize = FromBigEndian(header.metadataSize);
    header.fileSize = FromBigEndian(header.fileSize);
    header.version = FromBigEndian(header.version);
    header.dataOffset = FromBigEndian(header.dataOffset);

    if (header.metadataSize == 0xFFFFFFFFu || header.version == kSerializedFileUnsupportedVersion)
        return -1;
    // A newer file still fits in what can be read; one that does not is
    // damage (garbage reads as a huge version), whatever it claims.
    if (header.version > kSerializedFileCurrentVersion)
        return UInt64(m_FileOffset) + header.fileSize > m_ReadableSize ? -1 : 1;
    // Stored before parsing, because ReadMetadata and the steps after it choose fields and their
    // widths by it.
    m_Version = header.version;

    const UInt64 fileEnd = UInt64(m_FileOffset) + header.fileSize;
    UInt64 metadataStart;
    size_t metadataLength;
    UInt32 dataOffset;
    UInt64 objectBound;
    // Newer files put the metadata right behind the header and give the start of the object data.
    // The sums are 64-bit so that a large offset plus a large size cannot wrap around and pass the
    // checks.
    if (header.version >= kSerializedFileHeaderMetadata)
    {
        if (fileEnd > m_ReadableSize || header.dataOffset > header.fileSize)
            return -1;
        // The metadata must lie inside the file.
        if (UInt64(kSerializedFileHeaderSize) + header.metadataSize > header.fileSize)
            return -1;
        m_Endianess = header.endianess;
        metadataStart = UInt64(m_FileOffset) + kSerializedFileHeaderSize;
        metadataLength = header.metadataSize;
        dataOffset = header.dataOffset;
        objectBound = header.fileSize;
    }
    else
    {
        if (header.metadataSize == 0 || fileEnd > m_ReadableSize || header.metadataSize > header.fileSize)
            return -1;
        // Older files end with the metadata, and its first byte is the byte order. With a file
        // offset of 0, a file size of 1000 and a metadata size of 200, that byte is at 800, the
        // metadata fills 801 to 999, and objects must end by 800.
        UInt64 endianPosition = fileEnd - header.metadataSize;
        ReadThroughBlocks(*m_Reader, &m_Endianess, size_t(endianPosition), 1);
        metadataStart = endianPosition + 1;
        metadataLength = header.metadataSize - 1;
        dataOffset = 0;
        objectBound = header.fileSize - header.metadataSize;
    }
    // The byte comes straight from the file; only 0 (as stored) and 1 (swap) have a meaning.
    if (m_Endianess > 1)
        return -1;

    // At least one byte is requested, so empty metadata still gives the cursor a real buffer.
    UInt8* buffer = static_cast<UInt8*>(VELKA_MALLOC(kMemSerialization, metadataLength > 0 ? metadataLength : 1));
    if (metadataLength > 0)
        ReadThroughBlocks(*m_Reader, buffer, size_t(metadataStart), metadataLength);
    bool ok = ReadMetadata(buffer, metadataLength, dataOffset, objectBound);
    // Older files list no script types, so they are gathered from the objects. This needs the
    // object table and type trees that ReadMetadata has just filled.
    if (ok && m_Version < kSerializedFileScriptTypeIndex)
        ok = ExtractScriptTypes();
    VELKA_FREE(kMemSerialization, buffer);
    if (!ok)
        return -1;
    // Has to come last: it goes by the script indices, the script list and the external
    // references, which are complete only now.
    PatchClassIDs();
    return 0;
}

// The sections have no index, so fields must be taken strictly in file order, and one misjudged
// width shifts everything after it. On false, members filled so far keep their contents and the
// caller has to give up on the file.
bool SerializedFile::ReadMetadata(const UInt8* buffer, size_t length, UInt32 dataOffset, UInt64 objectBound)
{
    MetadataCursor in(buffer, length, m_Endianess != 0);
    const UInt32 version = m_Version;
    auto corrupted = [this](const char* part) {
        VELKA_ERROR_FORMAT_RETURN(false, "The serialized file '%s' is corrupted: its %s run past the end of the metadata.", GetPathName(),
                                  part);
    };

    VelkaStr engineVersion;
    if (version >= kSerializedFileEngineVersion)
        engineVersion = in.ReadString();
    if (version >= kSerializedFileTargetPlatform)
    {
        m_TargetPlatform = in.Read<SInt32>();
        // Tested before the platform is judged, since a failed read gives 0 and would be reported
        // as a wrong build target.
        if (in.Failed())
            return corrupted("header fields");
        if (!IsAcceptedBuildTarget(m_TargetPlatform))
        {
            VELKA_ERROR_FORMAT_RETURN(
                false,
                "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                "File's Build target is: %d\n",
                m_TargetPlatform);
        }
    }

    // Types.
    SInt32 typeCount;
    // From this version on a flag byte says whether type trees follow. Before it, a positive count
    // implies them and a negative count is treated as no types at all.
    if (version >= kSerializedFileTypeHashes)
    {
        m_HasTypeTrees = in.Read<UInt8>() != 0;
        typeCount = in.Read<SInt32>();
        // The smallest entry is a 4-byte type ID and a 16-byte hash. Older entries, checked below,
        // are sure of the type ID only.
        if (!in.CheckCount(typeCount, 20))
            return corrupted("types");
    }
    else
    {
        typeCount = in.Read<SInt32>();
        if (in.Failed())
            return corrupted("types");
        m_HasTypeTrees = typeCount > 0;
        if (!in.CheckCount(std::max(typeCount, 0), 4))
            return corrupted("types");
        typeCount = std::max(typeCount, 0);
    }
    for (SInt32 i = 0; i < typeCount; ++i)
    {
        SerializedType type;
        SInt32 typeID = in.Read<SInt32>();
        if (version >= kSerializedFileTypeHashes)
        {
            // A negative type ID is followed by 16 more bytes, the script ID, ahead of the hash.
            if (typeID < 0)
                in.ReadWords(type.scriptID);
            in.ReadWords(type.oldTypeHash);
        }
        if (in.Failed())
            return corrupted("types");
        if (m_HasTypeTrees)
        {
            TypeTree* tree = VELKA_NEW(TypeTree, kMemTypeTree)();
            // Moves the cursor through the reference, so the next read starts behind the tree. On
            // failure the tree is deleted here because no map entry owns it yet.
            if (!TypeTree::Read(*tree, in.Position(), in.End(), int(version), m_Endianess != 0))
            {
                VELKA_DELETE(tree, kMemTypeTree);
                return false;
            }
            type.typeTree = tree;
        }
        // A type ID listed twice keeps the later entry. The earlier tree is deleted before the
        // slot is overwritten, as the slot holds the pointer to it that the destructor relies on.
        SerializedType& slot = m_Types[typeID];
        VELKA_DELETE(slot.typeTree, kMemTypeTree);
        slot = type;
    }
    // These versions carry four bytes here that are not used, but the object count lies behind
    // them.
    if (version >= kSerializedFileEngineVersion && version <= kSerializedFileTypeHashes)
        in.Skip(4);

    // Objects.
    SInt32 objectCount = in.Read<SInt32>();
    // The widths of an entry's fields: 8 + 4 + 4 + 4 + 2 + 2 = 24 with 64-bit local IDs, and 20
    // with 32-bit ones. Padding and the stripped flag come on top, so this is a lower bound.
    size_t minObjectSize = version >= kSerializedFile64BitLocalIDs ? 24 : 20;
    if (!in.CheckCount(objectCount, minObjectSize))
        return corrupted("object table entries");
    m_Objects.reserve(size_t(objectCount));
    for (SInt32 i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info{};
        if (version < kSerializedFile64BitLocalIDs)
            info.localIdentifierInFile = in.Read<SInt32>();
        else
        {
            // A 64-bit local ID starts at a multiple of four from the start of the metadata, so
            // the padding after the previous entry is stepped over first.
            in.Align();
            info.localIdentifierInFile = in.Read<SInt64>();
        }
        info.byteStart = in.Read<UInt32>();
        info.byteSize = in.Read<UInt32>();
        info.typeID = in.Read<SInt32>();
        info.classID = in.Read<SInt16>();
        if (version < kSerializedFileScriptTypeIndex)
        {
            in.Skip(2);
            info.scriptTypeIndex = -1;
        }
        else
            info.scriptTypeIndex = in.Read<SInt16>();
        if (version >= kSerializedFileStrippedFlag)
            info.stripped = in.Read<UInt8>();
        if (in.Failed())
            return corrupted("object table entries");
        // Added in 64 bits so that an oversized start is caught instead of wrapping. A byte start
        // of 64 with a data offset of 4096 is stored as 4160, so later reads add only the file
        // offset.
        UInt64 start = UInt64(info.byteStart) + dataOffset;
        if (start > 0xFFFFFFFFu || start + info.byteSize > objectBound)
            return false;
        info.byteStart = UInt32(start);
        m_Objects.push_back(info);
    }
    // Lookups bisect the table, so it must be in local-ID order whatever the
    // file's order was.
    auto byLocalID = [](const SerializedObjectInfo& a, const SerializedObjectInfo& b) {
        return a.localIdentifierInFile < b.localIdentifierInFile;
    };
    // The stable sort keeps entries with equal local IDs in file order, so a lookup finds the one
    // the file listed first.
    if (!std::is_sorted(m_Objects.begin(), m_Objects.end(), byLocalID))
        std::stable_sort(m_Objects.begin(), m_Objects.end(), byLocalID);

    if (version >= kSerializedFileScriptTypeIndex)
    {
        SInt32 scriptCount = in.Read<SInt32>();
        if (!in.CheckCount(scriptCount, 8))
            return corrupted("script types");
        for (SInt32 i = 0; i < scriptCount; ++i)
        {
            LocalSerializedObjectIdentifier script;
            script.localSerializedFileIndex = in.Read<SInt32>();
            if (version < kSerializedFile64BitLocalIDs)
                script.localIdentifierInFile = in.Read<SInt32>();
            else
            {
                in.Align();
                script.localIdentifierInFile = in.Read<SInt64>();
            }
            if (in.Failed())
                return corrupted("script types");
            m_ScriptTypes.push_back(script);
        }
    }

    SInt32 externalCount = in.Read<SInt32>();
    // The smallest entry is a 16-byte GUID, a 4-byte type and the path's terminator. Older entries
    // are a path alone, at least its terminator.
    if (!in.CheckCount(externalCount, version >= kSerializedFileExternalGUIDs ? 21 : 1))
        return corrupted("external references");
    for (SInt32 i = 0; i < externalCount; ++i)
    {
        ExternalFileReference reference;
        if (version >= kSerializedFileExternalGUIDs)
        {
            if (version >= kSerializedFileExternalAssetPath)
                in.ReadString();
            in.ReadWords(reference.guid.data);
            reference.type = in.Read<SInt32>();
        }
        // Tested before the path is read, because ReadString does not report running out of data.
        if (in.Failed())
            return corrupted("external references");
        reference.pathName = in.ReadString();
        m_Externals.push_back(reference);
    }
    if (version >= kSerializedFileExternalGUIDs)
        in.ReadString();
    if (in.Failed())
        return corrupted("fields");

    // Without type trees there is no stored layout to compare with the running classes, so the
    // version must be accepted instead. Files with trees, without objects or flagged as built-in
    // resources are let through.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Flags & kIsBuiltinResourcesFile) == 0 && !IsAcceptedEngineVersion(engineVersion))
    {
        VELKA_ERROR_FORMAT_RETURN(false, "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                                  GetPathName(), kExpectedEngineVersion, engineVersion.c_str());
    }
    return true;
}

// Finds where m_Script lies in each script behaviour by adding up the sizes of the fields before
// it, reads the reference from the object's data and gives equal references one shared index. One
// behaviour without a type tree or a reachable m_Script fails the whole file.
bool SerializedFile::ExtractScriptTypes()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        if (info.classID != CLASS_ID(MonoBehaviour))
            continue;
        const SerializedType* type = FindType(info.typeID);
        if (type == nullptr || type->typeTree == nullptr)
        {
            VELKA_ERROR_RETURN("Script extraction failure", false);
        }
        UInt64 offset = 0;
        bool found = false;
        for (TypeTreeIterator child = type->typeTree->Root().Children(); !child.IsNull(); child = child.Next())
        {
            if (strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode& node = child.GetNode();
            // A size of -1 gives nothing to add, so the offset of later fields cannot be known and
            // the search ends as not found.
            if (node.m_ByteSize == -1)
                break;
            // For example, fields of 12 bytes and of 1 byte with the align flag give 12, then 13,
            // rounded up to 16 for the next field.
            offset += UInt32(node.m_ByteSize);
            if (node.m_MetaFlag & kAlignAfterField)
                offset = (offset + 3) & ~UInt64(3);
        }
        // The reference must lie inside the object.
        if (!found || offset + 8 > info.byteSize)
        {
            VELKA_ERROR_RETURN("Script extraction failure", false);
        }
        SInt32 words[2];
        // The byte start already includes the data offset, so the file offset and the field's
        // offset complete the position. The words are in the file's byte order and may need
        // swapping.
        ReadThroughBlocks(*m_Reader, words, size_t(UInt64(m_FileOffset) + info.byteStart + offset), sizeof(words));
        if (m_Endianess != 0)
        {
            SwapEndianBytes(words[0]);
            SwapEndianBytes(words[1]);
        }
        LocalSerializedObjectIdentifier script;
        script.localSerializedFileIndex = words[0];
        script.localIdentifierInFile = words[1];
        size_t index = 0;
        while (index < m_ScriptTypes.size() && !(m_ScriptTypes[index].localSerializedFileIndex == script.localSerializedFileIndex &&
                                                 m_ScriptTypes[index].localIdentifierInFile == script.localIdentifierInFile))
            ++index;
        if (index == m_ScriptTypes.size())
            m_ScriptTypes.push_back(script);
        info.scriptTypeIndex = SInt16(index);
    }
    return true;
}

// Rewrites the class ID but leaves the type ID, so the file's own type tree is still found. Once
// the two differ, ReadObjectAt does not compare layouts for the object.
void SerializedFile::PatchClassIDs()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        if (info.classID == CLASS_ID(MonoBehaviour) && info.scriptTypeIndex >= 0 && size_t(info.scriptTypeIndex) < m_ScriptTypes.size())
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(info.scriptTypeIndex)];
            // File indices count external references from 1: index 1 is m_Externals[0], and 0 or
            // less names no external file.
            if (script.localSerializedFileIndex >= 1 && size_t(script.localSerializedFileIndex) <= m_Externals.size() &&
                script.localIdentifierInFile == 12000)
            {
                const ExternalFileReference& external = m_Externals[size_t(script.localSerializedFileIndex - 1)];
                const GUID& g = external.guid;
                if ((g.data[0] == 0 && g.data[1] == 0 && g.data[2] == 14 && g.data[3] == 0) ||
                    external.pathName == "library/velka default resources")
                {
                    info.classID = CLASS_ID(Terrain);
                    // The object is no longer a script behaviour, so GetObjectCreationInfoAt must
                    // report no script for it.
                    info.scriptTypeIndex = -1;
                }
            }
        }
        switch (info.classID)
        {
        case 241: info.classID = 240; break;
        case 243: info.classID = 273; break;
        case 245: info.classID = 272; break;
        case 1012: info.classID = 1011; break;
        default: break;
        }
    }
}

SInt64 SerializedFile::FindObjectIndex(SInt64 localID) const
{
    // Tables are sorted and most number their objects without gaps, so the
    // distance from the first local ID is tried before searching the table.
    if (!m_Objects.empty())
    {
        const SInt64 first = m_Objects.front().localIdentifierInFile;
        // Subtracted as unsigned because the difference of two far-apart signed IDs could
        // overflow. With a first ID of 1 and 500 objects, local ID 42 gives the guess 41.
        const uint64_t distance = uint64_t(localID) - uint64_t(first);
        if (localID >= first && distance < m_Objects.size())
        {
            const size_t guess = size_t(distance);
            // With gaps in the numbering the guess may hold another ID, and with duplicates it may
            // not be the first. Both cases fall through to the search, so the two ways give the
            // same answer.
            if (m_Objects[guess].localIdentifierInFile == localID && (guess == 0 || m_Objects[guess - 1].localIdentifierInFile != localID))
                return SInt64(guess);
        }
    }
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                               [](const SerializedObjectInfo& info, SInt64 id) { return info.localIdentifierInFile < id; });
    return it != m_Objects.end() && it->localIdentifierInFile == localID ? SInt64(it - m_Objects.begin()) : -1;
}

const SerializedObjectInfo* SerializedFile::FindObject(SInt64 localID) const
{
    const SInt64 index = FindObjectIndex(localID);
    return index >= 0 ? &m_Objects[size_t(index)] : nullptr;
}

const SerializedType* SerializedFile::FindType(SInt32 typeID) const
{
    auto it = m_Types.find(typeID);
    return it != m_Types.end() ? &it->second : nullptr;
}

int SerializedFile::ClassIDOfObject(SInt64 localID) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    return info ? info->classID : -1;
}

bool SerializedFile::GetObjectCreationInfo(SInt64 localID, int& classID, LocalSerializedObjectIdentifier& script, MemLabelId& label) const
{
    const SInt64 index = FindObjectIndex(localID);
    return index >= 0 && GetObjectCreationInfoAt(size_t(index), classID, script, label);
}

// The class ID is the patched one. An object without a valid script index gets the reference (-1,
// 0). A false result leaves the outputs untouched.
bool SerializedFile::GetObjectCreationInfoAt(size_t index, int& classID, LocalSerializedObjectIdentifier& script, MemLabelId& label) const
{
    if (index >= m_Objects.size())
        return false;
    const SerializedObjectInfo* info = &m_Objects[index];
    classID = info->classID;
    if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[size_t(info->scriptTypeIndex)];
    else
    {
        script.localSerializedFileIndex = -1;
        script.localIdentifierInFile = 0;
    }
    label = m_ObjectLabel;
    return true;
}

// Appends to the list without clearing it, in ascending order of local ID. Classes that are
// unknown or have no factory are left out, as no object of them could be made.
void SerializedFile::ListProducibleObjectIDs(LocalIDArray& out) const
{
    for (const SerializedObjectInfo& info : m_Objects)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(info.classID);
        if (rtti != nullptr && rtti->factory != nullptr)
            out.push_back(info.localIdentifierInFile);
    }
}

void SerializedFile::ReadObject(SInt64 localID, int askedFlag, bool persistent, const TypeTree** outTypeTree, bool* outUsedSafeRead,
                                Object& object)
{
    const SInt64 index = FindObjectIndex(localID);
    // For an unknown local ID the object and outTypeTree stay as they were; only the safe-read
    // flag is written.
    if (index < 0)
    {
        if (outUsedSafeRead)
            *outUsedSafeRead = false;
        return;
    }
    ReadObjectAt(size_t(index), askedFlag, persistent, outTypeTree, outUsedSafeRead, object);
}

void SerializedFile::ReadObjectAt(size_t index, int askedFlag, bool persistent, const TypeTree** outTypeTree, bool* outUsedSafeRead,
                                  Object& object)
{
    if (outUsedSafeRead)
        *outUsedSafeRead = false;
    if (index >= m_Objects.size())
        return;
    const SerializedObjectInfo* info = &m_Objects[index];
    // Runs of objects share a type; map entries never move.
    if (m_LastType == nullptr || m_LastTypeID != info->typeID)
    {
        // A type ID the file did not list gets an empty entry here, so the pointer is valid even
        // then.
        m_LastType = &m_Types[info->typeID];
        m_LastTypeID = info->typeID;
    }
    SerializedType& type = *m_LastType;

    // A layout state of -1 means not compared yet, 0 the same and 1 different. The first suitable
    // object settles it for its type. Where class and type ID differ the comparison is skipped,
    // since the tree is filed under another ID than the object's class.
    if (m_HasTypeTrees && type.layoutState == -1 && info->classID == info->typeID)
    {
        TypeTree current;
        BuildTypeTree(object, current, m_Flags | kDontRequireAllMetaFlags);
        type.layoutState = (type.typeTree != nullptr && TypeTreeEqual(*type.typeTree, current)) ? 0 : 1;
    }

    UInt32 readFlags = m_Flags | kTransferFromFile;
    if (m_Endianess != 0)
        readFlags |= kTransferSwapBytes;
    if (askedFlag == 1)
        readFlags |= kLoadAndUnloadAssetsDuringBuild;
    object.SetIsPersistent(persistent);
    const size_t position = size_t(m_FileOffset) + info->byteStart;
    const size_t size = info->byteSize;

    // A layout that differs, or was never compared, is read by way of the file's own tree. This
    // slower path is also the one that resets the object before reading.
    if (type.typeTree != nullptr && type.layoutState != 0)
    {
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(type.typeTree->Root(), position, size, readFlags, object.GetMemoryLabel());
        cache.Open(*m_Reader, position, size);
        object.Reset();
        SafeBinaryReadObject(object, reader);
        size_t end = cache.Close();
        if (outUsedSafeRead)
            *outUsedSafeRead = true;
        // Only reading too far counts as a mismatch here, while the streamed paths need the exact
        // size. For an object of 100 bytes, stopping after 96 is accepted here but reported there.
        if (end > position + size)
            ReportMismatch(info->classID, info->byteSize, end - position, object);
    }
    else if (m_Endianess != 0)
    {
        StreamedBinaryRead<true> reader;
        CachedReader& cache = reader.Init(readFlags);
        reader.SetMemoryLabel(object.GetMemoryLabel());
        cache.Open(*m_Reader, position, size);
        object.VirtualRedirectTransfer(reader);
        size_t end = cache.Close();
        if (end - position != size)
            ReportMismatch(info->classID, info->byteSize, end - position, object);
    }
    else
    {
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(readFlags);
        reader.SetMemoryLabel(object.GetMemoryLabel());
        // Of the three paths, only this one gives the reader the file's resource images.
        cache.SetResourceImageGroup(m_ResourceImages);
        cache.Open(*m_Reader, position, size);
        object.VirtualRedirectTransfer(reader);
        size_t end = cache.Close();
        if (end - position != size)
            ReportMismatch(info->classID, info->byteSize, end - position, object);
    }

    // The tree still belongs to this file, so the caller must not delete it or use it after the
    // file is destroyed. It is null when the type has none.
    if (outTypeTree)
        *outTypeTree = type.typeTree;
    if (m_Flags & kIsBuiltinResourcesFile)
        object.SetHideFlags(63);
}

// Only reports; the object keeps whatever was read. For script behaviours the name comes from a
// hook, and the text stays at "unknown" when the hook is not set or returns false.
void SerializedFile::ReportMismatch(int classID, UInt32 expected, size_t read, Object& object)
{
    if (classID == CLASS_ID(MonoBehaviour))
    {
        VelkaStr scriptName = "script unknown or not yet loaded";
        VelkaStr className;
        if (GetSerializeHooks().scriptName != nullptr && GetSerializeHooks().scriptName(object, className))
            scriptName = Format("probably %s?", className.c_str());
        VELKA_ERROR_RETURN_VOID(
            Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                   "Did you #ifdef VELKA_EDITOR a section of your serialized properties in any of your scripts?",
                   scriptName.c_str(), int(read), int(expected))
                .c_str());
    }
    ErrorString(Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                       Object::ClassIDToString(classID), int(read), int(expected))
                    .c_str());
}
