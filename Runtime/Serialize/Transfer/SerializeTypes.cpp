#include "Runtime/Serialize/Transfer/SerializeTypes.h"

void SwapEndianArray(void* data, size_t elementSize, size_t count)
{
    UInt8* p = static_cast<UInt8*>(data);
    switch (elementSize)
    {
        case 2:
            for (size_t i = 0; i < count; ++i, p += 2)
                SwapEndianBytes(*reinterpret_cast<UInt16*>(p));
            break;
        case 4:
            for (size_t i = 0; i < count; ++i, p += 4)
                SwapEndianBytes(*reinterpret_cast<UInt32*>(p));
            break;
        case 8:
            for (size_t i = 0; i < count; ++i, p += 8)
                SwapEndianBytes(*reinterpret_cast<UInt64*>(p));
            break;
        default:
            break;
    }
}
