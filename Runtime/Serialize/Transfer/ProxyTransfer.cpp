/*
 * Builds the type tree node by node while a class's fields are visited. BeginTransfer appends a
 * child under the open node and makes it the open one; EndTransfer adds its size and alignment to
 * the parent and reopens that. m_Active carries the position between calls, so begins and ends
 * must nest. A byte size of -1 means the size varies, and it spreads to the enclosing nodes as
 * their children close.
 */
#include "Runtime/Serialize/Transfer/ProxyTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"

ProxyTransfer::ProxyTransfer(TypeTree& tree, UInt32 flags, void* objectPtr, int objectSize)
    : TransferBase(flags), m_Tree(tree), m_ObjectPtr(static_cast<char*>(objectPtr)), m_ObjectSize(objectSize)
{
    AssertMsg(tree.GetNodeCount() == 1, "ProxyTransfer needs a tree holding only its root");
}

void ProxyTransfer::BeginTransfer(const char* name, const char* typeName, char* dataPtr, TransferMetaFlags metaFlags)
{
    size_t position;
    if (m_Active >= 0)
    {
        UInt32 inherited = m_Tree.GetNode(static_cast<size_t>(m_Active)).m_MetaFlag;
        position = m_Tree.AddNode(static_cast<size_t>(m_Active));
        // A child takes on its parent's flags, but not kChildAligns, which speaks of the parent's
        // own children.
        m_Tree.GetNode(position).m_MetaFlag = (metaFlags | inherited) & ~static_cast<UInt32>(kChildAligns);
    }
    else
    {
        position = 0;
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    }
    TypeTreeNode& node = m_Tree.GetNode(position);
    UInt32 typeOffset, nameOffset;
    m_Tree.SetStringOffset(typeName, typeOffset);
    m_Tree.SetStringOffset(name, nameOffset);
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    node.m_ByteSize = 0;
    // A debug field skipped this way gets -1 and uses up no number, so the fields after it are
    // numbered as if it weren't there.
    if ((node.m_MetaFlag & kDebugPropertyMask) && (m_Flags & kIgnoreDebugPropertyIndex))
        node.m_Index = -1;
    else
        node.m_Index = m_Index++;

    if (m_ObjectPtr != nullptr && dataPtr != nullptr)
    {
        ptrdiff_t offset = dataPtr - m_ObjectPtr;
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree.SetByteOffset(position, static_cast<SInt32>(offset));
        else if (m_ScriptObjectPtr != nullptr)
        {
            // A field 16 bytes into the script object is stored as 0x80000010, the top bit telling
            // it from offset 16 in the main object. Addresses in neither, such as a temporary
            // array element, get no offset.
            ptrdiff_t scriptOffset = dataPtr - m_ScriptObjectPtr;
            if (scriptOffset >= 0 && scriptOffset < m_ScriptObjectSize)
                m_Tree.SetByteOffset(position, static_cast<SInt32>(static_cast<UInt32>(scriptOffset) | 0x80000000u));
        }
    }
    m_Active = static_cast<SInt64>(position);
}

void ProxyTransfer::EndTransfer()
{
    TypeTreeIterator parent = TypeTreeIterator(&m_Tree, static_cast<size_t>(m_Active)).Parent();
    if (parent.IsNull())
    {
        m_Active = -1;
        return;
    }
    const TypeTreeNode& closed = m_Tree.GetNode(static_cast<size_t>(m_Active));
    TypeTreeNode& p = m_Tree.GetNode(parent.GetPosition());
    // Two children of 4 and 8 bytes give 12; one child of -1 makes the sum -1, and later children
    // can't change that.
    if (p.m_ByteSize != -1 && closed.m_ByteSize != -1)
        p.m_ByteSize += closed.m_ByteSize;
    else
        p.m_ByteSize = -1;
    // A field that aligns after itself makes its parent's size unfixed, whether
    // the flag came from Align or from the caller.
    if (closed.m_MetaFlag & (kAlignAfterField | kChildAligns))
        p.m_MetaFlag |= kChildAligns;
    m_Active = static_cast<SInt64>(parent.GetPosition());
}

void ProxyTransfer::BeginArrayTransfer(const char* name, const char* typeName, SInt32& size, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNode(static_cast<size_t>(m_Active)).m_IsArray = 1;
    BeginTransfer("size", "int", reinterpret_cast<char*>(&size), kNoTransferFlags);
    SetActiveByteSize(4);
    EndTransfer();
}

void ProxyTransfer::EndArrayTransfer()
{
    // Replaces the sum of size and element gathered so far, since the length depends on the count.
    SetActiveByteSize(-1);
    EndTransfer();
}

void ProxyTransfer::TransferTypeless(unsigned* size, const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    m_Tree.GetNode(static_cast<size_t>(m_Active)).m_IsArray = 1;
    BeginTransfer("size", "int", reinterpret_cast<char*>(size), kNoTransferFlags);
    SetActiveByteSize(4);
    EndTransfer();
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetActiveByteSize(1);
    EndTransfer();
    m_DidTypeless = true;
    SetActiveByteSize(-1);
    EndTransfer();
    // The typeless node is already closed, so Align finds it as the last child of the reopened
    // parent.
    Align();
}

void ProxyTransfer::TransferTypelessData(unsigned, void*, TransferMetaFlags) { m_DidTypeless = false; }

void ProxyTransfer::Align()
{
    if (m_Active < 0)
        return;
    TypeTreeIterator children = TypeTreeIterator(&m_Tree, static_cast<size_t>(m_Active)).Children();
    if (children.IsNull())
        return;
    m_Tree.GetNode(children.Last().GetPosition()).m_MetaFlag |= kAlignAfterField;
    // EndTransfer has already looked at that child's flags, so the parent's flag has to be set
    // here too.
    m_Tree.GetNode(static_cast<size_t>(m_Active)).m_MetaFlag |= kChildAligns;
}

void ProxyTransfer::SetVersion(int version)
{
    if (m_Active >= 0)
        m_Tree.GetNode(static_cast<size_t>(m_Active)).m_Version = static_cast<SInt16>(version);
}

void ProxyTransfer::AddMetaFlag(UInt32 flags)
{
    if (m_Active >= 0)
        m_Tree.GetNode(static_cast<size_t>(m_Active)).m_MetaFlag |= flags;
}

void ProxyTransfer::SetActiveByteSize(int size)
{
    if (m_Active >= 0)
        m_Tree.GetNode(static_cast<size_t>(m_Active)).m_ByteSize = size;
}
