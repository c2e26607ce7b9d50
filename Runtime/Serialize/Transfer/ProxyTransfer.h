/*
 * Describes a class's layout without reading or writing a stream. GenerateTypeTree starts the
 * visit at the root; from there a field passes through TransferWithTypeString, which opens a node,
 * lets the field's SerializeTraits describe the content, and closes it. Basic types end the
 * recursion by setting their size, while containers and references open further nodes themselves.
 */
#pragma once
// Generates a TypeTree by running a class's Transfer function. One operation,
// one thread; the tree passed in must hold only its root.
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

class ProxyTransfer : public TransferBase
{
public:
    ProxyTransfer(TypeTree& tree, UInt32 flags, void* objectPtr, int objectSize);

    bool NeedNonCriticalMetaFlags() const { return (m_Flags & kDontRequireAllMetaFlags) == 0; }
    template<class S>
    bool GetTransferFileInfo(unsigned*, S*) const
    {
        return false;
    }

    // Has to be called before the script object's fields are visited, as offsets are worked out
    // when a field begins.
    void SetScriptingObject(void* address, int size)
    {
        m_ScriptObjectPtr = static_cast<char*>(address);
        m_ScriptObjectSize = size;
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, reinterpret_cast<char*>(&data), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        SetActiveByteSize(sizeof(T));
    }

    template<class C>
    void TransferSTLStyleArray(C&, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // One default-made element stands for the whole content, so an empty container gives the
        // same tree as a full one.
        typename ContainerElement<C>::type element{};
        SInt32 size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        Transfer(element, "data");
        EndArrayTransfer();
    }
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferSTLStyleArray(data, metaFlags);
    }

    void TransferPPtr(int&)
    {
        // Placeholders for the stored form of a reference: 4 bytes plus 8 make a node of 12,
        // whatever the int in memory takes.
        SInt32 fileID = 0;
        SInt64 pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
    }

    void TransferTypeless(unsigned* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(unsigned size, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);

    void BeginTransfer(const char* name, const char* typeName, char* dataPtr, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, SInt32& size, TransferMetaFlags metaFlags);
    void EndArrayTransfer();

    void Align();
    void SetVersion(int version);
    void AddMetaFlag(UInt32 flags);

private:
    void SetActiveByteSize(int size);

    TypeTree& m_Tree;
    // Position of the open node; -1 before the root begins and after it ends.
    SInt64 m_Active = -1;
    char* m_ObjectPtr;
    int m_ObjectSize;
    char* m_ScriptObjectPtr = nullptr;
    int m_ScriptObjectSize = 0;
    int m_Index = 0;
    bool m_DidTypeless = false;
};

// Resets tree and fills it with the layout of value visited as "Base".
template<class T>
void GenerateTypeTree(T& value, TypeTree& tree, UInt32 flags = 0)
{
    // Must come before the constructor, which asserts that the tree holds one node.
    tree.Reset();
    ProxyTransfer proxy(tree, flags, &value, static_cast<int>(sizeof(T)));
    TransferRoot(proxy, value);
}
