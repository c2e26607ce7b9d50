// Reads fuzzed bytes as a stored type tree. The first byte picks the file
// version (both stored forms) and the byte order.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
const int kVersions[] = {2, 3, 5, 9, 10, 11, 12, 15, 17, 22};

size_t Visit(TypeTreeIterator it, int depth)
{
    size_t n = 0;
    for (; !it.IsNull(); it = it.Next())
    {
        n += strlen(it.Name()) + strlen(it.Type()) + 1;
        if (depth < 300)
            n += Visit(it.Children(), depth + 1);
    }
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int version = kVersions[(data[0] & 0x7F) % (sizeof(kVersions) / sizeof(kVersions[0]))];
    bool swap = (data[0] & 0x80) != 0;
    const UInt8* cursor = data + 1;
    TypeTree tree;
    if (TypeTree::Read(tree, cursor, data + size, version, swap))
    {
        Visit(tree.Root(), 0);
        TypeTreeEqual(tree, tree);
        FindTypeTreeNodeByPath(tree.Root(), "m_Items.Array.data.label");
    }
    return 0;
}
