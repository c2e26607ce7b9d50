#include "Runtime/Core/Utilities/TimeSinceStartup.h"

#include <atomic>
#include <cstdint>

#include <time.h>

namespace
{
uint64_t StartupClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Zero until the first reading.
std::atomic<uint64_t> s_Start{0};

double DefaultTimeSinceStartup()
{
    // The first reader's own reading is the start, so it answers exactly 0;
    // a thread that read the clock just before the start also answers 0.
    // Read directly rather than through the tick conversion: this is called
    // many times a frame and its 128-bit division would double the cost.
    const uint64_t now = StartupClockNanoseconds();
    uint64_t start = s_Start.load(std::memory_order_relaxed);
    if (start == 0 && s_Start.compare_exchange_strong(start, now, std::memory_order_relaxed))
        return 0.0;
    return now <= start ? 0.0 : double(now - start) * 1e-9;
}

// Null while the default source serves, so the common case is a direct call.
std::atomic<TimeSinceStartupFunction> s_Source{nullptr};
}

double GetTimeSinceStartup()
{
    const TimeSinceStartupFunction source = s_Source.load(std::memory_order_acquire);
    return source == nullptr ? DefaultTimeSinceStartup() : source();
}

void SetTimeSinceStartupFunctionForTests(TimeSinceStartupFunction function) { s_Source.store(function, std::memory_order_release); }
