#pragma once
// Test-data side of type trees: writes a TypeTree in the stored form a file
// version uses (nested for versions up to 9 and 11, blob for 10 and above 11),
// in either byte order. Used by tests, fuzz seeds and the file fixtures.
#include "Runtime/Serialize/Transfer/TypeTree.h"

void WriteTypeTree(const TypeTree& tree, SerializeByteArray& out, int version, bool swap);

// Builds trees by hand for layouts no class produces (malformed or foreign).
class TypeTreeBuilder
{
public:
    explicit TypeTreeBuilder(TypeTree& tree) : m_Tree(tree) { m_Tree.Reset(); }
    // Sets the root; returns its position (0).
    size_t Root(const char* type, const char* name, SInt32 byteSize = -1, UInt32 metaFlags = 0);
    size_t Add(size_t parent, const char* type, const char* name, SInt32 byteSize = -1, UInt32 metaFlags = 0, bool isArray = false);
    // An "Array" array node with "size" and a "data" element of elementType.
    size_t AddArray(size_t parent, const char* name, const char* elementType, SInt32 elementSize, UInt32 metaFlags = 0);

private:
    void Fill(size_t position, const char* type, const char* name, SInt32 byteSize, UInt32 metaFlags, bool isArray);
    TypeTree& m_Tree;
};
