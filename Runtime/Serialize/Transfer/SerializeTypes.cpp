#include "Runtime/Serialize/Transfer/SerializeTypes.h"

#include <cstring>

namespace
{
// The elements may sit at any address (a vertex channel's offset comes from
// the file): each is copied out, swapped and copied back.
template<class T>
void SwapEndianUnaligned(UInt8* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += sizeof(T))
    {
        T value;
        std::memcpy(&value, p, sizeof(T));
        SwapEndianBytes(value);
        std::memcpy(p, &value, sizeof(T));
    }
}
} // namespace

void SwapEndianArray(void* data, size_t elementSize, size_t count)
{
    UInt8* p = static_cast<UInt8*>(data);
    switch (elementSize)
    {
    case 2: SwapEndianUnaligned<UInt16>(p, count); break;
    case 4: SwapEndianUnaligned<UInt32>(p, count); break;
    case 8: SwapEndianUnaligned<UInt64>(p, count); break;
    default: break;
    }
}
