#pragma once
// The engine's 128-bit GUID: four 32-bit words. Init fills it from the
// system's random source in the word layout of a Windows GUID (word 0 =
// Data1, word 1 = Data2 | Data3 << 16, words 2 and 3 = the Data4 bytes).
// The text form prints each word's nibbles from least to most significant.
//
// Threading: value type; Init and the text functions may run on any thread.
// Errors: Init returns a result code (0 on success) and leaves the GUID zero
// when the random source fails.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

struct GUID
{
    uint32_t data[4] = {};

    constexpr GUID() = default;
    constexpr GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // 0 on success, else a failure code with the top bit set.
    int32_t Init();
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
    friend bool operator<(const GUID& a, const GUID& b)
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};
static_assert(sizeof(GUID) == 16, "GUIDs are stored as 16 bytes");

inline constexpr int kGUIDStringLength = 32;

// Writes 32 characters; no terminator.
void GUIDToString(const GUID& guid, char* out);
VelkaStr GUIDToString(const GUID& guid);
