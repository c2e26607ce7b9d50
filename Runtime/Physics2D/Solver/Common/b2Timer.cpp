/*
 * Measures elapsed time as the difference of two monotonic clock readings in nanoseconds, scaled
 * to milliseconds.
 */
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

#include <cstdint>
#include <ctime>

namespace
{
// Milliseconds per counter tick; 0 until the first timer asks the frequency.
double s_invFrequency = 0.0;
constexpr double kCounterFrequency = 1e9;

double ReadCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}
}

b2Timer::b2Timer()
{
    if (s_invFrequency == 0.0 && kCounterFrequency > 0.0)
        s_invFrequency = 1000.0 / kCounterFrequency;
    Reset();
}

void b2Timer::Reset() { m_start = ReadCounter(); }

// The subtraction is done in double before narrowing, because a float cannot hold a whole clock
// reading to the nanosecond.
float b2Timer::GetMilliseconds() const { return static_cast<float>((ReadCounter() - m_start) * s_invFrequency); }
