/*
 * Works out how many particles one step emits, from a rate and from timed bursts. Emit turns the
 * rate into a possibly fractional amount, adds the remainder kept in the emission state, gives out
 * the whole part and stores the new remainder. Bursts are then added to the total alone, and only
 * for the time-based type.
 */
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <atomic>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Shared by every system in the process. It is atomic because Emit runs in update jobs, and
// exchange lets just one caller log.
std::atomic<bool> gNonFiniteEmissionWarned{false};
}

EmissionModule::EmissionModule() : ParticleModuleBase(true), m_Type(kEmissionTypeTime), m_BurstCount(0)
{
    m_Rate.BuildCurves();
    for (int i = 0; i < kMaxNumBursts; ++i)
    {
        m_BurstTime[i] = 0.0f;
        m_BurstParticleCount[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    const float rate = m_Rate.GetScalar();
    // Written so that a NaN rate also fails the comparison and becomes 0.
    m_Rate.SetScalar(rate > 0.0f ? rate : 0.0f);
    // A stored count above four still only reaches the four stored bursts.
    for (int i = 0; i < GetBurstCount(); ++i)
    {
        if (!(m_BurstTime[i] > 0.0f))
            m_BurstTime[i] = 0.0f;
    }
}

float EmissionModule::RateAt(float time, float lengthInSec) const
{
    const float rate = m_Rate.Evaluate(time / lengthInSec, 1.0f);
    return rate > 0.0f ? rate : 0.0f;
}

int EmissionModule::CountBursts(float from, float to) const
{
    int total = 0;
    for (int i = 0; i < GetBurstCount(); ++i)
    {
        // The interval is half open, so a burst exactly on the border of two steps fires once, in
        // the later step.
        if (from <= m_BurstTime[i] && m_BurstTime[i] < to)
            total += m_BurstParticleCount[i];
    }
    return total;
}

void EmissionModule::Emit(ParticleSystemEmissionState& emission, int& count, int& rateCount, const Vector3f& emitterVelocity,
                          float fromTime, float toTime, float dt, float lengthInSec) const
{
    double amount = 0.0;
    if (m_Type == kEmissionTypeTime)
    {
        const float a = fromTime > 0.0f ? fromTime : 0.0f;
        float b = toTime > 0.0f ? toTime : 0.0f;
        // The cycle wrapped, so the step is split. With length 5, a constant rate of 10, from 4.9
        // and to 0.1, the start of the new cycle gives 1 and the tail of the old one 1, together
        // 2.
        if (a > b)
        {
            amount = double(RateAt(b, lengthInSec) * b);
            b = lengthInSec;
        }
        amount += double(RateAt(b, lengthInSec) * (b - a));
    }
    else
    {
        amount = double(Magnitude(emitterVelocity) * (RateAt(toTime, lengthInSec) * dt));
    }

    // A curve or a speed may give infinity or NaN; the accumulator would
    // keep it and the count conversion below would be undefined.
    if (!std::isfinite(amount))
    {
        if (!gNonFiniteEmissionWarned.exchange(true))
            WarningString("A ParticleSystem's emission amount is not a finite number; no particles are emitted for it.");
        amount = 0.0;
    }
    emission.inverseAmount = amount >= double(1e-4f) ? float(1.0 / amount) : 1.0f;
    double accumulated = double(emission.accumulator) + amount;
    // The int conversion is defined only below 2^31.
    if (accumulated > 2147483647.0)
        accumulated = 2147483647.0;
    // A carried 0.7 plus an amount of 0.6 makes 1.3: one particle now, and 0.3 kept for the next
    // step.
    const int n = int(accumulated);
    emission.accumulator = float(accumulated - double(n));
    count = n;
    rateCount = n;

    if (m_Type != kEmissionTypeTime)
        return;
    const float a = fromTime > 0.0f ? fromTime : 0.0f;
    const float b = toTime > 0.0f ? toTime : 0.0f;
    float upper = b;
    long long bursts = 0;
    if (a > b)
    {
        bursts += CountBursts(0.0f, b);
        // The small excess lets a burst set exactly at the cycle's end pass the strict upper
        // comparison.
        upper = lengthInSec + 1e-4f;
    }
    bursts += CountBursts(a, upper);
    const long long total = (long long)count + bursts;
    count = total > 2147483647LL ? 2147483647 : int(total);
}
