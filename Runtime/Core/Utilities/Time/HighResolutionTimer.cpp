#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

#include <atomic>
#include <ctime>

namespace
{
constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;

// Concurrent first readers store the same value.
std::atomic<uint64_t> s_Frequency{0};
}

uint64_t GetHighResolutionTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t GetElapsedTicks(uint64_t startTicks) { return GetHighResolutionTicks() - startTicks; }

uint64_t GetHighResolutionTickFrequency()
{
    uint64_t frequency = s_Frequency.load(std::memory_order_relaxed);
    if (frequency == 0)
    {
        frequency = kNanosecondsPerSecond; // the clock counts nanoseconds
        s_Frequency.store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}

uint64_t TicksToNanoseconds(uint64_t ticks) { return TicksToNanoseconds(ticks, GetHighResolutionTickFrequency()); }

uint64_t TicksToNanoseconds(uint64_t ticks, uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // A 128-bit product: ticks × 1e9 passes 64 bits after about 18 s of a
    // nanosecond counter.
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * kNanosecondsPerSecond / frequency;
    return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}
