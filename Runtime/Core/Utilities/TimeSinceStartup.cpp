#include "Runtime/Core/Utilities/TimeSinceStartup.h"

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

namespace
{
double DefaultTimeSinceStartup()
{
    // The first reader fixes the start; later ones measure from it.
    static const uint64_t s_Start = GetHighResolutionTicks();
    return double(TicksToNanoseconds(GetElapsedTicks(s_Start))) * 1e-9;
}

std::atomic<TimeSinceStartupFunction> s_Source{&DefaultTimeSinceStartup};
}

double GetTimeSinceStartup() { return s_Source.load(std::memory_order_acquire)(); }

void SetTimeSinceStartupFunction(TimeSinceStartupFunction function)
{
    s_Source.store(function != nullptr ? function : &DefaultTimeSinceStartup, std::memory_order_release);
}
