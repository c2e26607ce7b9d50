/*
 * Converts Windows and POSIX times to the engine's date by splitting them into whole seconds and a
 * fraction in 1/65536 s, which Make packs into the fields.
 */
#include "Runtime/Core/Utilities/EngineDate.h"

namespace
{
DateTime Make(uint64_t secondsSince1970, uint16_t subSecond)
{
    DateTime d;
    d.secondsLow = static_cast<uint32_t>(secondsSince1970);
    d.secondsHigh = static_cast<uint16_t>(secondsSince1970 >> 32);
    d.subSecond = subSecond;
    return d;
}
}

DateTime DateTime::FromWindowsFileTime(uint64_t ticks)
{
    // 15000000 ticks give 1 second and a remainder of 5000000, which scales to a fraction of
    // 32768.
    uint64_t seconds = ticks / kFileTimeTicksPerSecond;
    uint64_t remainder = ticks - seconds * kFileTimeTicksPerSecond;
    // The tick remainder scaled to 1/65536 s; the raw remainder modulo 65536
    // would not keep dates within a second in order.
    return Make(seconds - kFileTimeSecondsTo1970, static_cast<uint16_t>(remainder * 65536 / kFileTimeTicksPerSecond));
}

DateTime DateTime::FromUnixTime(int64_t seconds, int64_t nanoseconds)
{
    // Brings nanoseconds into 0..999999999 so the scaled fraction fits 16 bits: 10 s and -1 ns
    // become 9 s and 999999999 ns, fraction 65535.
    if (nanoseconds < 0 || nanoseconds >= 1000000000)
    {
        seconds += nanoseconds / 1000000000;
        nanoseconds %= 1000000000;
        if (nanoseconds < 0)
        {
            nanoseconds += 1000000000;
            --seconds;
        }
    }
    return Make(static_cast<uint64_t>(seconds), static_cast<uint16_t>(uint64_t(nanoseconds) * 65536 / 1000000000));
}
