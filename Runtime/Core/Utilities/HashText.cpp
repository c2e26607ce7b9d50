/*
 * Translates between raw bytes and hex digits in buffers that the caller sizes; no function here
 * checks a length.
 */
#include "Runtime/Core/Utilities/HashText.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The byte 0xAF becomes "af". The output must not overlap the input, which is still being read as
// digits are written.
void BytesToHex(const void* bytes, size_t count, char* out)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kHexDigits[p[i] >> 4];
        out[2 * i + 1] = kHexDigits[p[i] & 15];
    }
}

VelkaStr BytesToHexString(const void* bytes, size_t count)
{
    VelkaStr s(count * 2, '\0');
    BytesToHex(bytes, count, s.data());
    return s;
}

void HexToBytes(const char* characters, size_t count, void* out)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    // Bad digits count as 0 without stopping the loop, so "7g" gives 0x70.
    for (size_t i = 0; i < count; ++i)
        p[i] = static_cast<uint8_t>(HexDigitValue(characters[2 * i]) << 4 | HexDigitValue(characters[2 * i + 1]));
}
