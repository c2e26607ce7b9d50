/*
 * Builds, reads, walks and compares a serialized layout held as a flat array of nodes. No node
 * stores a link to its parent or children: the relations come only from m_Level and the
 * depth-first order, so code that adds nodes has to keep that order. Read clears the tree and then
 * either recurses through nested records, growing the tree with AddNode, or copies a blob of whole
 * records and checks each one. Iterators and comparisons rely on those checks and do not repeat
 * them.
 */
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <cstring>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Serialize/Transfer/CommonString.h"

namespace
{
TypeTreeNode MakeNode(UInt8 level)
{
    TypeTreeNode n;
    n.m_Version = 1;
    n.m_Level = level;
    n.m_IsArray = 0;
    n.m_TypeStrOffset = 0;
    n.m_NameStrOffset = 0;
    n.m_ByteSize = -1;
    n.m_Index = -1;
    n.m_MetaFlag = 0;
    return n;
}

bool StringsEqual(const char* a, const char* b) { return a == b || strcmp(a, b) == 0; }
} // namespace

// Deeper nodes belong to this node's subtree and are skipped; the first node at the same or a
// lower level settles the answer. With levels 0, 1, 2, 2, 1, position 1 leads to position 4, and
// position 4 has no next.
TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return {};
    UInt8 level = m_Tree->GetNode(m_Position).m_Level;
    for (size_t i = m_Position + 1; i < m_Tree->GetNodeCount(); ++i)
    {
        UInt8 l = m_Tree->GetNode(i).m_Level;
        if (l <= level)
            return l == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return {};
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return {};
    UInt8 level = m_Tree->GetNode(m_Position).m_Level;
    if (level == 0)
        return {};
    // The nearest earlier node one level up is the parent, because a subtree directly follows its
    // root. The decrement inside the test lets the unsigned index stop after 0.
    for (size_t i = m_Position; i-- > 0;)
    {
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return {};
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator n = it.Next(); !n.IsNull(); n = n.Next())
        it = n;
    return it;
}

SInt32 TypeTreeIterator::ByteOffset() const { return m_Tree->GetByteOffset(m_Position); }

TypeTree::TypeTree() { Reset(); }

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeNode(0));
}

// The node goes to the end of the array, so a node's whole subtree must be added before its next
// sibling. Growth can move the array, which makes references from GetNode stale; keep positions
// instead.
size_t TypeTree::AddNode(size_t parentPosition)
{
    m_Nodes.push_back(MakeNode(static_cast<UInt8>(m_Nodes[parentPosition].m_Level + 1)));
    return m_Nodes.size() - 1;
}

void TypeTree::SetStringOffset(const char* string, UInt32& outOffset)
{
    if (const char* common = CommonStringLookup(string))
    {
        outOffset = static_cast<UInt32>(common - GetCommonStringTable()) | kCommonStringBit;
        return;
    }
    size_t length = strlen(string);
    // Strings lie back to back with their terminators, so each step moves by length plus one. In a
    // buffer holding ab and cde, cde is found at 3 and a new string would start at 7.
    for (size_t offset = 0; offset < m_StringBuffer.size();)
    {
        const char* s = m_StringBuffer.data() + offset;
        size_t l = strlen(s);
        if (l == length && memcmp(s, string, length) == 0)
        {
            outOffset = static_cast<UInt32>(offset);
            return;
        }
        offset += l + 1;
    }
    outOffset = static_cast<UInt32>(m_StringBuffer.size());
    m_StringBuffer.insert(m_StringBuffer.end(), string, string + length + 1);
}

const char* CommonStringAt(UInt32 offset) { return offset < kCommonStringTableSize ? GetCommonStringTable() + offset : ""; }

void TypeTree::SetByteOffset(size_t position, SInt32 value)
{
    if (position >= m_ByteOffsets.size())
        m_ByteOffsets.resize(position + 1, -1);
    m_ByteOffsets[position] = value;
}

namespace
{
const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";
constexpr int kMaxNestingDepth = 50;
constexpr UInt32 kMaxChildCount = 5000;

struct NestedReader
{
    // A reference to the caller's pointer: it moves during the read, even when the read fails
    // later.
    const UInt8*& cursor;
    const UInt8* end;
    int version;
    bool swap;

    bool ReadU32(UInt32& v)
    {
        if (end - cursor < 4)
            return false;
        memcpy(&v, cursor, 4);
        cursor += 4;
        if (swap)
            v = SwapBytes32(v);
        return true;
    }

    // Up to the terminator or the end of the data.
    void ReadString(const char*& text, size_t& length)
    {
        text = reinterpret_cast<const char*>(cursor);
        const void* nul = memchr(cursor, 0, static_cast<size_t>(end - cursor));
        length = nul ? static_cast<size_t>(static_cast<const UInt8*>(nul) - cursor) : static_cast<size_t>(end - cursor);
        cursor += nul ? length + 1 : length;
    }

    bool ReadNode(TypeTree& tree, size_t position, int depth)
    {
        const char* text;
        size_t length;
        VelkaStr type, name;
        ReadString(text, length);
        type.assign(text, length);
        ReadString(text, length);
        name.assign(text, length);

        // Version 3 stores neither index nor flags, so these defaults stay; version 2 has one more
        // word, which is read and dropped to keep the later fields in step.
        UInt32 byteSize, index = static_cast<UInt32>(-1), isArray, nodeVersion, metaFlags = 0, childCount, skipped;
        if (!ReadU32(byteSize))
            return false;
        if (version == 2 && !ReadU32(skipped))
            return false;
        if (version != 3 && !ReadU32(index))
            return false;
        if (!ReadU32(isArray) || !ReadU32(nodeVersion))
            return false;
        if (version != 3 && !ReadU32(metaFlags))
            return false;
        if (!ReadU32(childCount))
            return false;
        if (static_cast<SInt32>(byteSize) < -1)
            return false;

        UInt32 typeOffset;
        tree.SetStringOffset(type.c_str(), typeOffset);
        // Both spellings of these types end up as one, so TypeTreeEqual, which compares type text,
        // sees no difference.
        if (typeOffset == (CommonString::kSInt32 | kCommonStringBit))
            typeOffset = CommonString::kInt | kCommonStringBit;
        else if (typeOffset == (CommonString::kUInt32 | kCommonStringBit))
            typeOffset = CommonString::kUnsignedInt | kCommonStringBit;
        UInt32 nameOffset;
        tree.SetStringOffset(name.c_str(), nameOffset);
        TypeTreeNode& n = tree.GetNode(position);
        n.m_TypeStrOffset = typeOffset;
        n.m_NameStrOffset = nameOffset;
        n.m_ByteSize = static_cast<SInt32>(byteSize);
        n.m_Index = static_cast<SInt32>(index);
        n.m_IsArray = static_cast<UInt8>(isArray & 0xFF);
        n.m_Version = static_cast<SInt16>(nodeVersion & 0xFFFF);
        n.m_MetaFlag = metaFlags;

        if (childCount == 0)
            return true;
        // The depth comes from the data, so this bounds the recursion. The root is at depth 0; a
        // node at depth 50 may exist but not have children.
        if (depth + 1 > kMaxNestingDepth || childCount > kMaxChildCount)
        {
            VELKA_ERROR_RETURN(kHeaderInvalid, false);
        }
        for (UInt32 i = 0; i < childCount; ++i)
        {
            size_t child = tree.AddNode(position);
            if (!ReadNode(tree, child, depth + 1))
                return false;
        }
        return true;
    }
};

bool ValidStringOffset(UInt32 offset, const TypeTree::StringBuffer& buffer)
{
    if (offset & kCommonStringBit)
        return (offset & ~kCommonStringBit) < kCommonStringTableSize;
    // A terminator must follow within the buffer, or GetString would hand out text that runs past
    // its end.
    return offset < buffer.size() && memchr(buffer.data() + offset, 0, buffer.size() - offset) != nullptr;
}

// Layout: two 32-bit counts, the 24-byte records, then the string buffer; 3 nodes and 20 string
// bytes take 8 + 72 + 20 = 100 bytes. The cursor moves only on success, but the tree may be left
// partly filled on failure.
bool ReadBlob(TypeTree& tree, const UInt8*& cursor, const UInt8* end, bool swap)
{
    if (end - cursor < 8)
        return false;
    UInt32 count, bufferSize;
    memcpy(&count, cursor, 4);
    memcpy(&bufferSize, cursor + 4, 4);
    if (swap)
    {
        count = SwapBytes32(count);
        bufferSize = SwapBytes32(bufferSize);
    }
    // 64-bit arithmetic: a 32-bit sum could wrap and pass the check.
    uint64_t needed = 8 + 24ull * count + bufferSize;
    if (count == 0 || needed > static_cast<uint64_t>(end - cursor))
        return false;
    const UInt8* p = cursor + 8;
    TypeTree::NodeArray& nodes = tree.GetNodes();
    nodes.resize(count);
    memcpy(nodes.data(), p, 24ull * count);
    p += 24ull * count;
    TypeTree::StringBuffer& buffer = tree.GetStringBuffer();
    buffer.assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + bufferSize);
    p += bufferSize;

    for (UInt32 i = 0; i < count; ++i)
    {
        // Swapping comes first because the checks need native values; level and array flag are
        // single bytes. Levels 0, 1, 2, 1 pass, while 0, 1, 3 fails at the third node.
        TypeTreeNode& n = nodes[i];
        if (swap)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
        // Levels start at 0 for the root only and grow by at most one per node.
        if (i == 0 ? n.m_Level != 0 : (n.m_Level == 0 || n.m_Level > nodes[i - 1].m_Level + 1))
            return false;
        if (!ValidStringOffset(n.m_TypeStrOffset, buffer) || !ValidStringOffset(n.m_NameStrOffset, buffer))
            return false;
        if (n.m_ByteSize < -1)
            return false;
    }
    cursor = p;
    return true;
}
} // namespace

bool TypeTree::Read(TypeTree& tree, const UInt8*& cursor, const UInt8* end, int version, bool swap)
{
    tree.Reset();
    if (UsesBlobForm(version))
        return ReadBlob(tree, cursor, end, swap);
    NestedReader reader{cursor, end, version, swap};
    return reader.ReadNode(tree, 0, 0);
}

// Both iterators must be non-null. Text is compared, not offsets, because each tree has its own
// string buffer. Array flag, index and flags other than kAlignAfterField do not count.
bool TypeTreeEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
        (na.m_MetaFlag & kAlignAfterField) != (nb.m_MetaFlag & kAlignAfterField))
        return false;
    if (!StringsEqual(a.Name(), b.Name()) || !StringsEqual(a.Type(), b.Type()))
        return false;
    TypeTreeIterator ca = a.Children(), cb = b.Children();
    for (; !ca.IsNull() && !cb.IsNull(); ca = ca.Next(), cb = cb.Next())
    {
        if (!TypeTreeEqual(ca, cb))
            return false;
    }
    return ca.IsNull() && cb.IsNull();
}

TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator it, const char* path)
{
    while (!it.IsNull())
    {
        // Each round matches one segment among the direct children: for pos.x it finds pos, then
        // looks for x below it. The segment is not terminated inside the path, hence the length
        // test before memcmp.
        const char* dot = strchr(path, '.');
        size_t length = dot ? static_cast<size_t>(dot - path) : strlen(path);
        TypeTreeIterator c = it.Children();
        for (; !c.IsNull(); c = c.Next())
        {
            const char* name = c.Name();
            if (strlen(name) == length && memcmp(name, path, length) == 0)
                break;
        }
        if (c.IsNull() || dot == nullptr)
            return c;
        it = c;
        path = dot + 1;
    }
    return {};
}
