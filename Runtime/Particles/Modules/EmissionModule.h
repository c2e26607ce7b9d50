#pragma once
// How many particles a step emits: a continuous rate over system time or
// over the emitter's travel, plus up to four bursts at fixed system times.
// The fraction of a particle the rate yields is carried in the system's
// emission state. Threading: Emit runs in the system's update job; the
// parameters change on the main thread only. Errors: an amount that is not
// finite emits nothing and is logged once per process.
#include <cstdint>

#include "Runtime/Particles/Modules/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleModule.h"

struct ParticleSystemEmissionState;

class EmissionModule : public ParticleModuleBase
{
public:
    enum
    {
        kMaxNumBursts = 4
    };
    enum
    {
        kEmissionTypeTime = 0,
        kEmissionTypeDistance = 1
    };

    EmissionModule();

    static const char* GetTypeString() { return "EmissionModule"; }

    // Also runs the consistency check.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // count: every particle of the step, bursts included; rateCount: the
    // rate's share. toTime < fromTime means the cycle wrapped in the step.
    void Emit(ParticleSystemEmissionState& emission, int& count, int& rateCount, const Vector3f& emitterVelocity, float fromTime,
              float toTime, float dt, float lengthInSec) const;
    // The bursts i < m_BurstCount with from <= time < to.
    int CountBursts(float from, float to) const;

    int GetEmissionType() const { return m_Type; }
    MinMaxCurve& GetRate() { return m_Rate; }
    const MinMaxCurve& GetRate() const { return m_Rate; }
    // The bursts in use: at most the four the arrays hold.
    int GetBurstCount() const { return m_BurstCount < kMaxNumBursts ? int(m_BurstCount) : int(kMaxNumBursts); }
    float GetBurstTime(int i) const { return m_BurstTime[i]; }
    int GetBurstParticleCount(int i) const { return m_BurstParticleCount[i]; }
    void SetBurst(int i, float time, uint16_t particleCount)
    {
        m_BurstTime[i] = time;
        m_BurstParticleCount[i] = particleCount;
    }
    void SetBurstCount(int count) { m_BurstCount = uint8_t(count); }
    void SetEmissionType(int type) { m_Type = type; }

private:
    float RateAt(float time, float lengthInSec) const;

    int m_Type;
    MinMaxCurve m_Rate;
    float m_BurstTime[kMaxNumBursts];
    uint16_t m_BurstParticleCount[kMaxNumBursts];
    uint8_t m_BurstCount;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Rate, "rate");
    transfer.Transfer(m_BurstParticleCount[0], "cnt0");
    transfer.Transfer(m_BurstParticleCount[1], "cnt1");
    transfer.Transfer(m_BurstParticleCount[2], "cnt2");
    transfer.Transfer(m_BurstParticleCount[3], "cnt3");
    transfer.Transfer(m_BurstTime[0], "time0");
    transfer.Transfer(m_BurstTime[1], "time1");
    transfer.Transfer(m_BurstTime[2], "time2");
    transfer.Transfer(m_BurstTime[3], "time3");
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
    CheckConsistency();
}
