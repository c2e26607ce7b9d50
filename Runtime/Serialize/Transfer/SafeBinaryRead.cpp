/*
 * Reads an object through the type tree its data was stored with, so fields are found by name even
 * when the class has since gained, lost or reordered some. After Init, BeginTransfer looks up a
 * field, works out its byte position by walking over what is stored before it, and pushes both;
 * EndTransfer pops them. Arrays use a second stack for the element index. When stored and
 * requested types differ, a converter comes from one table shared by all readers, which
 * RegisterBuiltinConverters fills with number types.
 */
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"

namespace
{
using ConverterMap = std::map<
    std::pair<const char*, const char*>, ConversionFunction, CStringPairLess,
    stl_allocator<std::pair<const std::pair<const char*, const char*>, ConversionFunction>, MemLabelIdentifier::kMemSerialization, 16>>;
// Keys are bare pointers, so registered type names have to outlive the table.
ConverterMap* s_Converters = nullptr;

bool NamesEqual(const char* a, const char* b) { return a == b || (a[0] == b[0] && strcmp(a, b) == 0); }

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays. Positions count from the start of the
// source, not of the object.
SInt64 AlignPosition(SInt64 position) { return (position + 3) & ~SInt64(3); }
} // namespace

SafeBinaryRead::SafeBinaryRead()
{
    m_PositionStack.reserve(64);
    m_ArrayStack.reserve(64);
}

SafeBinaryRead::~SafeBinaryRead() = default;

CachedReader& SafeBinaryRead::Init(TypeTreeIterator root, size_t position, size_t size, UInt32 flags, MemLabelId label)
{
    m_OldBaseType = root;
    m_BaseByteStart = position;
    m_BaseByteSize = size;
    m_Flags = flags;
    m_MemLabel = label;
    m_AllowNameConversions = nullptr;
    m_PositionStack.clear();
    m_ArrayStack.clear();
    m_DidReadLastProperty = false;
    return m_Cache;
}

// Begins at the field the other reader has open and runs to the end of its range: a field at 120
// in a range ending at 200 gives 80 bytes. The other reader must be inside a transfer.
CachedReader& SafeBinaryRead::Init(SafeBinaryRead& other)
{
    const StackedInfo& current = other.m_PositionStack.back();
    m_OldBaseType = current.type;
    m_BaseByteStart = static_cast<size_t>(current.bytePosition);
    SInt64 otherEnd = other.RangeEnd();
    m_BaseByteSize = otherEnd > current.bytePosition ? static_cast<size_t>(otherEnd - current.bytePosition) : 0;
    m_Flags = other.m_Flags;
    m_MemLabel = other.m_MemLabel;
    m_AllowNameConversions = other.m_AllowNameConversions;
    m_PositionStack.clear();
    m_ArrayStack.clear();
    m_DidReadLastProperty = false;
    m_Cache.Open(*other.m_Cache.GetSource(), m_BaseByteStart, m_BaseByteSize);
    return m_Cache;
}

// Compares the stored version with the one from SetVersion, which counts as 1 until set, so
// SetVersion comes first.
bool SafeBinaryRead::IsCurrentVersion() const
{
    const StackedInfo& top = m_PositionStack.back();
    return top.type.GetNode().m_Version == top.version;
}

bool SafeBinaryRead::IsOldVersion(int version) const { return m_PositionStack.back().type.GetNode().m_Version == version; }

bool SafeBinaryRead::IsVersionSmallerOrEqual(int version) const { return m_PositionStack.back().type.GetNode().m_Version <= version; }

void SafeBinaryRead::SetVersion(int version) { m_PositionStack.back().version = version; }

bool SafeBinaryRead::IsAllowedOldName(const char* storedName, const char* name) const
{
    const char* typeName = m_PositionStack.back().currentTypeName;
    if (m_AllowNameConversions != nullptr && m_AllowNameConversions->IsAllowed(typeName, name, storedName))
        return true;
    const AllowNameConversions* global = GetAllowNameConversions();
    return global != nullptr && global->IsAllowed(typeName, name, storedName);
}

SInt32 SafeBinaryRead::ReadCount(SInt64 position)
{
    SInt32 count = 0;
    m_Cache.Seek(static_cast<size_t>(position));
    m_Cache.Read(count);
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

// Moves bytePosition past one stored field. Sizes summed in the tree leave out padding, so a node
// with an aligning child is walked child by child: an aligned bool and an int starting at 100 end
// at 108, not 105.
void SafeBinaryRead::Walk(TypeTreeIterator node, SInt64& bytePosition)
{
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kChildAligns) == 0)
        bytePosition += n.m_ByteSize;
    else if (n.m_IsArray)
    {
        // A negative count turns into a huge one, -1 into 4294967295, and is caught by the checks
        // below rather than moving the position back.
        SInt64 count = static_cast<UInt32>(ReadCount(bytePosition));
        bytePosition += 4;
        TypeTreeIterator sizeNode = node.Children();
        TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        SInt64 left = RangeEnd() - bytePosition;
        if (element.IsNull())
        {
            // A stored array without its element describes no bytes.
        }
        else if (element.GetNode().HasFixedSize())
        {
            // Past the end is past the end: clamp so corrupt counts cannot overflow.
            SInt64 size = element.GetNode().m_ByteSize;
            // With 10 bytes of room and 4-byte elements, a count of 3 is over 10 / 4 = 2 and gets
            // clamped. Testing size first avoids a division by zero.
            SInt64 room = RangeEnd() + 1 - bytePosition;
            bytePosition = (size != 0 && count > room / size) ? RangeEnd() + 1 : bytePosition + count * size;
        }
        else if (count > left)
        {
            // More elements than bytes: corrupted; report and stop at the end.
            m_Cache.CheckBounds(static_cast<size_t>(bytePosition), static_cast<size_t>(count));
            bytePosition = RangeEnd();
        }
        else
        {
            for (SInt64 i = 0; i < count && bytePosition <= RangeEnd() && !m_Cache.IsOutOfBounds(); ++i)
                Walk(element, bytePosition);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            Walk(child, bytePosition);
    }
    if (n.m_MetaFlag & kAlignAfterField)
        bytePosition = AlignPosition(bytePosition);
}

// Pushes an entry for every result but kNotFound, so EndTransfer has to follow unless the field
// was missing. A kNeedConversion result can come with a null converter when the pair isn't
// registered.
int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool noTypeCheck)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_PositionStack.empty())
    {
        if (!NamesEqual(name, m_OldBaseType.Name()))
            ErrorString("name != m_OldBaseType.Name ()");
        SInt64 base = static_cast<SInt64>(m_BaseByteStart);
        m_PositionStack.push_back(StackedInfo{m_OldBaseType, typeName, base, 1, base, m_OldBaseType.Children(), false});
        return kMatchesType;
    }

    StackedInfo& info = m_PositionStack.back();
    TypeTreeIterator found;
    // The search resumes at the field found last, so fields asked for in stored order are walked
    // over once. A miss restarts from the first child, which finds reordered fields and also
    // accepts old names.
    SInt64 position = info.cachedBytePosition;
    for (TypeTreeIterator it = info.cachedIterator; !it.IsNull(); it = it.Next())
    {
        if (NamesEqual(it.Name(), name))
        {
            found = it;
            break;
        }
        Walk(it, position);
    }
    if (found.IsNull())
    {
        position = info.bytePosition;
        for (TypeTreeIterator it = info.type.Children(); !it.IsNull(); it = it.Next())
        {
            if (NamesEqual(it.Name(), name) || IsAllowedOldName(it.Name(), name))
            {
                found = it;
                break;
            }
            Walk(it, position);
        }
        if (found.IsNull())
            return kNotFound;
    }
    // Kept before the array index is added, so for an element this remains the position of element
    // 0.
    info.cachedIterator = found;
    info.cachedBytePosition = position;

    // The first child of an array is its size, the second its element. For 8-byte elements from
    // 104, index 3 lies at 128.
    if (info.isArray && !(found == info.type.Children()))
    {
        ArrayPositionInfo& array = m_ArrayStack.back();
        SInt64 index = array.arrayPosition;
        const TypeTreeNode& element = found.GetNode();
        if (element.HasFixedSize())
            position += index * element.m_ByteSize;
        else
        {
            SInt64 walked = 0;
            // Elements of varying size have to be walked. Going on from the last one makes reading
            // in order walk over an element once; an earlier index starts over from element 0.
            if (array.cachedArrayPosition <= index)
            {
                walked = array.cachedArrayPosition;
                position = array.cachedBytePosition;
            }
            for (; walked < index; ++walked)
                Walk(found, position);
            array.cachedArrayPosition = index;
            array.cachedBytePosition = position;
        }
        array.arrayPosition = index + 1;
    }

    // May move the stack's storage, so info must not be used after it.
    m_PositionStack.push_back(StackedInfo{found, typeName, position, 1, position, found.Children(), false});

    if (!noTypeCheck && !NamesEqual(found.Type(), typeName))
    {
        if (converter != nullptr)
            *converter = FindConverter(found.Type(), typeName);
        return kNeedConversion;
    }
    return found.GetNode().HasFixedSize() ? kFastPathMatchesType : kMatchesType;
}

void SafeBinaryRead::EndTransfer()
{
    m_PositionStack.pop_back();
    m_DidReadLastProperty = true;
}

// Returns false with nothing pushed when the field is missing; EndArrayTransfer belongs only to a
// true result. A differing stored type name is accepted, as only kNotFound is tested.
bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, SInt32& size)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    const StackedInfo& info = m_PositionStack.back();
    TypeTreeIterator sizeNode = info.type.Children();
    TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
    size = sizeNode.IsNull() ? 0 : ReadCount(info.bytePosition);
    // A count whose elements cannot fit in the rest of the object is corrupted data.
    SInt64 elementSize = 1;
    if (!element.IsNull() && element.GetNode().HasFixedSize() && element.GetNode().m_ByteSize > 1)
        elementSize = element.GetNode().m_ByteSize;
    SInt64 left = RangeEnd() - (info.bytePosition + 4);
    // Three 4-byte elements need 12 bytes, so with 10 left the count becomes 0. Elements of
    // varying size are taken as 1 byte each.
    if (size < 0 || SInt64(size) * elementSize > left || (size != 0 && element.IsNull()))
    {
        if (size != 0)
            m_Cache.CheckBounds(static_cast<size_t>(info.bytePosition + 4),
                                static_cast<size_t>(UInt32(size)) * static_cast<size_t>(elementSize));
        // The array is still opened below, so the caller sees it as empty and closes it as usual.
        size = 0;
    }
    m_ArrayStack.push_back(ArrayPositionInfo{0, -1, 0x7FFFFFFF});
    m_PositionStack.back().isArray = true;
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    m_ArrayStack.pop_back();
    m_PositionStack.pop_back();
    m_DidReadLastProperty = true;
}

// Moves the open entry to another element without a new lookup. The field search restarts at the
// first child, as the cached position belongs to the previous element's bytes.
void SafeBinaryRead::SetFixedElementPosition(SInt64 position)
{
    StackedInfo& info = m_PositionStack.back();
    info.bytePosition = position;
    info.cachedBytePosition = position;
    info.cachedIterator = info.type.Children();
    m_ArrayStack.back().arrayPosition++;
}

void SafeBinaryRead::TransferPPtr(int& instanceID)
{
    SInt32 fileID = 0;
    SInt64 pathID = 0;
    Transfer(fileID, "m_FileID");
    if (!DidReadLastProperty())
        return;
    Transfer(pathID, "m_PathID");
    // Without remapping, the file ID field holds the instance ID itself.
    if (NeedsInstanceIDRemapping())
        ConvertLocalIdentifierToInstanceID(fileID, pathID, instanceID);
    else
        instanceID = fileID;
}

void SafeBinaryRead::TransferTypeless(unsigned* size, const char* name, TransferMetaFlags)
{
    SInt32 count;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *size = 0;
        return;
    }
    *size = static_cast<unsigned>(count);
    // TransferTypelessData reads from wherever the cache stands, so it must follow before any
    // other read. The seek needs the array's entry, which EndArrayTransfer pops.
    m_Cache.Seek(static_cast<size_t>(m_PositionStack.back().bytePosition + 4));
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessData(unsigned size, void* data, TransferMetaFlags)
{
    if (data != nullptr && size != 0)
        m_Cache.Read(data, size);
}

void SafeBinaryRead::RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    if (s_Converters == nullptr)
        s_Converters = VELKA_NEW(ConverterMap, kMemSerialization)();
    (*s_Converters)[std::make_pair(storedType, requestedType)] = converter;
}

ConversionFunction SafeBinaryRead::FindConverter(const char* storedType, const char* requestedType)
{
    if (s_Converters == nullptr)
        return nullptr;
    auto it = s_Converters->find(std::make_pair(storedType, requestedType));
    return it == s_Converters->end() ? nullptr : it->second;
}

void SafeBinaryRead::CleanupConverterTable()
{
    VELKA_DELETE(s_Converters, kMemSerialization);
    s_Converters = nullptr;
}

namespace
{
// The table exists empty from start-up on; RegisterConverter still creates it
// when a registration comes before start-up or after a cleanup.
void CreateConverterTable(void*)
{
    if (s_Converters == nullptr)
        s_Converters = VELKA_NEW(ConverterMap, kMemSerialization)();
}
void DestroyConverterTable(void*) { SafeBinaryRead::CleanupConverterTable(); }
InitAndCleanupRegistration s_ConverterTableRegistration(ProcessStatic::ConverterTable, CreateConverterTable, DestroyConverterTable);
} // namespace

bool SafeBinaryRead::HasConverterTable() { return s_Converters != nullptr; }

namespace
{
// Reads the value in its stored type, then casts. Integers that don't fit are cut, so 300 asked
// for as UInt8 becomes 44, but any nonzero value gives true for bool.
template<class Stored, class Requested>
bool Convert(void* data, SafeBinaryRead& transfer)
{
    Stored value;
    transfer.TransferBasicData(value);
    if constexpr (std::is_same_v<Requested, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<Requested*>(data) = static_cast<Requested>(value);
    return true;
}

template<class Stored, class Requested>
void RegisterConversionTo(const char* stored)
{
    // Equal names never reach a converter, since BeginTransfer looks for one only on a mismatch.
    if (strcmp(stored, SerializeTraits<Requested>::GetTypeString()) != 0)
        SafeBinaryRead::RegisterConverter(stored, SerializeTraits<Requested>::GetTypeString(), Convert<Stored, Requested>);
}

template<class Stored, class... Requested>
void RegisterConversionsTo()
{
    const char* stored = SerializeTraits<Stored>::GetTypeString();
    (RegisterConversionTo<Stored, Requested>(stored), ...);
}

template<class Stored>
void RegisterIntegerRow()
{
    RegisterConversionsTo<Stored, UInt64, SInt64, SInt32, UInt32, UInt16, SInt16, UInt8, SInt8, bool>();
}
} // namespace

// Needs to run before data with changed number types is read; until then FindConverter gives null
// for pairs not registered elsewhere.
void RegisterBuiltinConverters()
{
    RegisterIntegerRow<UInt64>();
    RegisterIntegerRow<SInt32>();
    RegisterIntegerRow<UInt32>();
    RegisterIntegerRow<UInt16>();
    RegisterIntegerRow<SInt16>();
    RegisterIntegerRow<UInt8>();
    RegisterIntegerRow<SInt8>();
    RegisterIntegerRow<bool>();
    SafeBinaryRead::RegisterConverter("int", "float", Convert<SInt32, float>);
    SafeBinaryRead::RegisterConverter("float", "double", Convert<float, double>);
    SafeBinaryRead::RegisterConverter("double", "float", Convert<double, float>);
}
