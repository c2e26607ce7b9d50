/*
 * Serializes a type tree to bytes and builds trees by hand. WriteTypeTree asks UsesBlobForm which
 * layout the version takes: nested records written recursively, or a flat node array followed by
 * the string buffer. Both append to the caller's array. TypeTreeBuilder edits a tree it does not
 * own and hands out node positions, which later calls take as the parent.
 */
#include "Runtime/Serialize/Fixtures/TypeTreeWriter.h"

#include <cstring>

namespace
{
struct Out
{
    SerializeByteArray& bytes;
    bool swap;

    void U32(UInt32 v)
    {
        if (swap)
            v = SwapBytes32(v);
        const UInt8* p = reinterpret_cast<const UInt8*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    }
    // The terminator is stored too and marks the end, since no length is written: "int" takes 4
    // bytes.
    void Str(const char* s) { bytes.insert(bytes.end(), s, s + strlen(s) + 1); }
};

// Depth first: a node's own fields, its child count, then each child's complete record. The
// version decides which fields exist: 2 has an extra zero word, 3 has neither index nor meta flag.
void WriteNested(const TypeTreeIterator& it, Out& out, int version)
{
    const TypeTreeNode& n = it.GetNode();
    out.Str(it.Type());
    out.Str(it.Name());
    out.U32(static_cast<UInt32>(n.m_ByteSize));
    if (version == 2)
        out.U32(0);
    if (version != 3)
        out.U32(static_cast<UInt32>(n.m_Index));
    out.U32(n.m_IsArray);
    // Going through UInt16 prevents sign extension: -1 is written as 0x0000FFFF, not 0xFFFFFFFF.
    out.U32(static_cast<UInt32>(static_cast<UInt16>(n.m_Version)));
    if (version != 3)
        out.U32(n.m_MetaFlag);
    UInt32 count = 0;
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        ++count;
    out.U32(count);
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        WriteNested(c, out, version);
}
} // namespace

void WriteTypeTree(const TypeTree& tree, SerializeByteArray& bytes, int version, bool swap)
{
    Out out{bytes, swap};
    if (!TypeTree::UsesBlobForm(version))
    {
        WriteNested(tree.Root(), out, version);
        return;
    }
    out.U32(static_cast<UInt32>(tree.GetNodeCount()));
    out.U32(static_cast<UInt32>(tree.GetStringBuffer().size()));
    // Each node is copied because the swap below edits it in place; the tree itself must keep its
    // native order.
    for (TypeTreeNode n : tree.GetNodes())
    {
        if (swap)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
        const UInt8* p = reinterpret_cast<const UInt8*>(&n);
        bytes.insert(bytes.end(), p, p + sizeof(n));
    }
    const TypeTree::StringBuffer& strings = tree.GetStringBuffer();
    bytes.insert(bytes.end(), strings.begin(), strings.end());
}

void TypeTreeBuilder::Fill(size_t position, const char* type, const char* name, SInt32 byteSize, UInt32 metaFlags, bool isArray)
{
    UInt32 typeOffset, nameOffset;
    m_Tree.SetStringOffset(type, typeOffset);
    m_Tree.SetStringOffset(name, nameOffset);
    TypeTreeNode& n = m_Tree.GetNode(position);
    n.m_TypeStrOffset = typeOffset;
    n.m_NameStrOffset = nameOffset;
    n.m_ByteSize = byteSize;
    n.m_MetaFlag = metaFlags;
    n.m_IsArray = isArray ? 1 : 0;
    n.m_Index = static_cast<SInt32>(position);
}

size_t TypeTreeBuilder::Root(const char* type, const char* name, SInt32 byteSize, UInt32 metaFlags)
{
    Fill(0, type, name, byteSize, metaFlags, false);
    return 0;
}

size_t TypeTreeBuilder::Add(size_t parent, const char* type, const char* name, SInt32 byteSize, UInt32 metaFlags, bool isArray)
{
    size_t position = m_Tree.AddNode(parent);
    Fill(position, type, name, byteSize, metaFlags, isArray);
    return position;
}

// Returns the position of the array node, not that of its "data" element.
size_t TypeTreeBuilder::AddArray(size_t parent, const char* name, const char* elementType, SInt32 elementSize, UInt32 metaFlags)
{
    size_t array = Add(parent, "Array", name, -1, metaFlags, true);
    Add(array, "int", "size", 4);
    Add(array, elementType, "data", elementSize);
    return array;
}
