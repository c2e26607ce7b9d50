// Reads a fixed class through a fuzzed stored type tree from fuzzed object
// bytes with the tolerant reader, and the same bytes with the streamed reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzClasses.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"

namespace
{
bool Quiet(LogType, const char*, va_list) { return true; }

struct Setup
{
    Setup()
    {
        RegisterBuiltinConverters();
        AddLogCallback(Quiet);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function-local static, so the converters and the log callback are registered once per
    // process, on the first input, however short it is.
    static Setup setup;
    if (size < 4)
        return 0;
    UInt32 treeSize;
    // Copied rather than cast because data need not be aligned for a UInt32; the value is in host
    // byte order.
    memcpy(&treeSize, data, 4);
    const UInt8* end = data + size;
    const UInt8* treeStart = data + 4;
    // Comparing with the bytes left keeps objectStart within the input. With size 10, a treeSize
    // of 6 passes and leaves an empty object; 7 is rejected.
    if (treeSize > static_cast<size_t>(end - treeStart))
        return 0;
    const UInt8* objectStart = treeStart + treeSize;
    size_t objectSize = static_cast<size_t>(end - objectStart);
    // The length's low bit doubles as the swap switch: 5 swaps, 6 does not. Only the tolerant
    // reader uses it.
    bool swap = (treeSize & 1) != 0;

    TypeTree tree;
    const UInt8* cursor = treeStart;
    if (TypeTree::Read(tree, cursor, objectStart, kFuzzTreeVersion, false))
    {
        ByteArrayCacheReader source(objectStart, objectSize);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, objectSize, swap ? kTransferSwapBytes : 0, MemLabelId());
        cache.Open(source, 0, objectSize);
        FuzzTarget value;
        reader.Transfer(value, "Base");
        cache.Close();
    }

    // Runs even when the tree was rejected, with a new source and value so nothing carries over
    // from the first pass.
    ByteArrayCacheReader source(objectStart, objectSize);
    StreamedBinaryRead<false> streamed;
    CachedReader& cache = streamed.Init(0);
    cache.Open(source, 0, objectSize);
    FuzzTarget value;
    streamed.Transfer(value, "Base");
    cache.Close();
    return 0;
}
