#pragma once
// The stored description of one class's serialized layout: a flat array of
// 24-byte node records in depth-first order, a buffer of names that are not
// common strings, and per-node byte offsets inside the in-memory object.
// A tree is owned by one thread at a time; a finished tree is only read.
// Reading a stored tree validates it and fails (returns false) on bad bytes.
#include <cstddef>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"

struct TypeTreeNode
{
    SInt16 m_Version;
    UInt8 m_Level;
    UInt8 m_IsArray;
    UInt32 m_TypeStrOffset;
    UInt32 m_NameStrOffset;
    SInt32 m_ByteSize;
    SInt32 m_Index;
    UInt32 m_MetaFlag;

    // Fixed size, and neither this field nor a nested one aligns.
    bool HasFixedSize() const { return m_ByteSize != -1 && (m_MetaFlag & (kAlignAfterField | kChildAligns)) == 0; }
};
static_assert(sizeof(TypeTreeNode) == 24);
static_assert(offsetof(TypeTreeNode, m_Level) == 2);
static_assert(offsetof(TypeTreeNode, m_IsArray) == 3);
static_assert(offsetof(TypeTreeNode, m_TypeStrOffset) == 4);
static_assert(offsetof(TypeTreeNode, m_NameStrOffset) == 8);
static_assert(offsetof(TypeTreeNode, m_ByteSize) == 12);
static_assert(offsetof(TypeTreeNode, m_Index) == 16);
static_assert(offsetof(TypeTreeNode, m_MetaFlag) == 20);

inline constexpr UInt32 kCommonStringBit = 0x80000000u;

// The common string at a table offset ("" past the table).
const char* CommonStringAt(UInt32 offset);

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t position) : m_Tree(tree), m_Position(position) {}

    bool IsNull() const { return m_Tree == nullptr; }
    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && (m_Tree == nullptr || m_Position == o.m_Position); }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator Last() const;
    const char* Name() const;
    const char* Type() const;
    const TypeTreeNode& GetNode() const;
    SInt32 ByteOffset() const;
    size_t GetPosition() const { return m_Position; }
    const TypeTree* GetTree() const { return m_Tree; }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Position = 0;
};

class TypeTree
{
public:
    using NodeArray = std::vector<TypeTreeNode, stl_allocator<TypeTreeNode, MemLabelIdentifier::kMemTypeTree, 16>>;
    using StringBuffer = std::vector<char, stl_allocator<char, MemLabelIdentifier::kMemTypeTree, 16>>;
    using OffsetArray = std::vector<SInt32, stl_allocator<SInt32, MemLabelIdentifier::kMemTypeTree, 16>>;

    TypeTree();
    // Back to a single root node.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    // Appends a node one level below parentPosition; returns its position.
    size_t AddNode(size_t parentPosition);
    TypeTreeNode& GetNode(size_t position) { return m_Nodes[position]; }
    const TypeTreeNode& GetNode(size_t position) const { return m_Nodes[position]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }

    void SetStringOffset(const char* string, UInt32& outOffset);
    // Text behind an offset; offsets are validated when a tree is read.
    const char* GetString(UInt32 offset) const
    {
        if (offset & kCommonStringBit)
            return CommonStringAt(offset & ~kCommonStringBit);
        return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
    }

    void SetByteOffset(size_t position, SInt32 value);
    SInt32 GetByteOffset(size_t position) const { return position < m_ByteOffsets.size() ? m_ByteOffsets[position] : -1; }

    const NodeArray& GetNodes() const { return m_Nodes; }
    const StringBuffer& GetStringBuffer() const { return m_StringBuffer; }
    NodeArray& GetNodes() { return m_Nodes; }
    StringBuffer& GetStringBuffer() { return m_StringBuffer; }

    // Reads a stored tree: the blob form for version 10 and above 11, else the
    // nested form. Advances cursor past what it read.
    static bool Read(TypeTree& tree, const UInt8*& cursor, const UInt8* end, int version, bool swap);
    static bool UsesBlobForm(int version) { return version == 10 || version > 11; }

private:
    NodeArray m_Nodes;
    StringBuffer m_StringBuffer;
    OffsetArray m_ByteOffsets;
};

// The readers' hot path: kept inline.
inline const TypeTreeNode& TypeTreeIterator::GetNode() const { return m_Tree->GetNode(m_Position); }
inline const char* TypeTreeIterator::Name() const { return m_Tree->GetString(GetNode().m_NameStrOffset); }
inline const char* TypeTreeIterator::Type() const { return m_Tree->GetString(GetNode().m_TypeStrOffset); }
inline TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return {};
    size_t next = m_Position + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == m_Tree->GetNode(m_Position).m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return {};
}

bool TypeTreeEqual(TypeTreeIterator a, TypeTreeIterator b);
inline bool TypeTreeEqual(const TypeTree& a, const TypeTree& b) { return TypeTreeEqual(a.Root(), b.Root()); }

// Dot-separated field names below the iterator's node; null iterator when absent.
TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator it, const char* path);
