/*
 * Creates random GUIDs from the system's random source and prints them as 32 hex digits. Init
 * assembles the words byte by byte, so their values do not depend on the processor's byte order.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace
{
constexpr int32_t kResultOK = 0;
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);

bool FillRandom(uint8_t* out, size_t count)
{
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues until the buffer is full or another error occurs.
    while (count > 0)
    {
        ssize_t n = getrandom(out, count, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}
}

int32_t GUID::Init()
{
    uint8_t r[16];
    if (!FillRandom(r, sizeof(r)))
    {
        // Clears any earlier value, so IsValid is false after a failure.
        data[0] = data[1] = data[2] = data[3] = 0;
        return kResultFail;
    }
    // A random (version 4, RFC 4122 variant) GUID, as the system generator makes.
    uint32_t data1 = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
    uint16_t data2 = static_cast<uint16_t>(r[4] | r[5] << 8);
    // Replaces the top four bits with the version: 0xABCD becomes 0x4BCD.
    uint16_t data3 = static_cast<uint16_t>(((r[6] | r[7] << 8) & 0x0FFF) | 0x4000);
    uint8_t data4[8];
    memcpy(data4, r + 8, 8);
    // Sets the top two bits to binary 10, the variant: 0xFF becomes 0xBF.
    data4[0] = static_cast<uint8_t>((data4[0] & 0x3F) | 0x80);

    data[0] = data1;
    data[1] = uint32_t(data2) | uint32_t(data3) << 16;
    data[2] = uint32_t(data4[0]) | uint32_t(data4[1]) << 8 | uint32_t(data4[2]) << 16 | uint32_t(data4[3]) << 24;
    data[3] = uint32_t(data4[4]) | uint32_t(data4[5]) << 8 | uint32_t(data4[6]) << 16 | uint32_t(data4[7]) << 24;
    return kResultOK;
}

void GUIDToString(const GUID& guid, char* out)
{
    static const char kHexDigits[] = "0123456789abcdef";
    // The lowest nibble comes first, so the word 0x12345678 prints as "87654321", not in the usual
    // reading order.
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            out[word * 8 + nibble] = kHexDigits[(guid.data[word] >> (4 * nibble)) & 15];
}

VelkaStr GUIDToString(const GUID& guid)
{
    VelkaStr s(kGUIDStringLength, '\0');
    GUIDToString(guid, s.data());
    return s;
}
