/*
 * Hashes a null-terminated string to 32 bits with wrapping unsigned arithmetic; an empty string
 * still passes through the final mix.
 */
#include "Runtime/Core/Utilities/HashFunctions.h"

uint32_t HashString(const char* text)
{
    uint32_t h = 0x811c9dc5u;
    for (const char* p = text; *p != 0; ++p)
        h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * 16777619u;
    h *= 0x2001u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}
