/*
 * Checks how an emission module turns rate, distance and bursts into whole particle counts. Emit
 * reports the total in count and the part due to the rate in rateCount, and keeps the unspent
 * fraction in the accumulator of the state it is given. Consecutive steps must therefore pass the
 * same state in time order, while a fresh state starts a separate run. The last test writes a
 * module to bytes and reads it back two ways, checking the field layout and the limits applied on
 * reading.
 */
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Bursts stay off until a test calls SetBurstCount, so the count from this module is the rate's
// alone.
EmissionModule WithRate(float rate)
{
    EmissionModule m;
    m.GetRate().SetScalar(rate);
    return m;
}
}

TEST(EmissionModule, RateByTimeCarriesTheFraction)
{
    const EmissionModule m = WithRate(10.0f);
    ParticleSystemEmissionState e;
    int count = -1, rateCount = -1;
    // 0.15 s at 10 per second makes 1.5 particles due: one is emitted, 0.5 stays in the
    // accumulator, and inverseAmount is 1 / 1.5. The same call again has 0.5 + 1.5 = 2 due and
    // empties the accumulator.
    m.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.1f, 0.25f, 0.15f, 5.0f);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rateCount, 1);
    EXPECT_NEAR(e.accumulator, 0.5f, 1e-5f);
    EXPECT_NEAR(e.inverseAmount, 1.0f / 1.5f, 1e-5f);
    m.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.1f, 0.25f, 0.15f, 5.0f);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(e.accumulator, 0.0f, 1e-5f);

    // A wrapped step counts both ends of the cycle: two particles' worth
    // (5 - 4.9f falls just short of 0.1 in single precision, so the second
    // one is carried into the next step).
    ParticleSystemEmissionState wrapped;
    m.Emit(wrapped, count, rateCount, Vector3f(0, 0, 0), 4.9f, 0.1f, 0.2f, 5.0f);
    EXPECT_NEAR(float(count) + wrapped.accumulator, 2.0f, 1e-5f);
    EXPECT_NEAR(wrapped.inverseAmount, 0.5f, 1e-5f);
    // A step of zero length adds nothing, and the carried part, just under one, must not be
    // rounded up to a particle.
    m.Emit(wrapped, count, rateCount, Vector3f(0, 0, 0), 0.1f, 0.1f, 0.0f, 5.0f);
    EXPECT_EQ(count, 0);
    ParticleSystemEmissionState exact;
    m.Emit(exact, count, rateCount, Vector3f(0, 0, 0), 4.75f, 0.25f, 0.5f, 5.0f);
    EXPECT_EQ(count, 5) << "0.25 s at each end, exact in binary";

    // 0.3 particles a step: one particle every third or fourth step.
    const EmissionModule slow = WithRate(3.0f);
    ParticleSystemEmissionState s;
    int total = 0;
    for (int step = 0; step < 10; ++step)
    {
        slow.Emit(s, count, rateCount, Vector3f(0, 0, 0), 0.1f * float(step), 0.1f * float(step + 1), 0.1f, 5.0f);
        total += count;
    }
    EXPECT_EQ(total, 3);
}

TEST(EmissionModule, RateByDistance)
{
    EmissionModule m = WithRate(2.0f);
    m.SetEmissionType(EmissionModule::kEmissionTypeDistance);
    m.SetBurstCount(1);
    m.SetBurst(0, 0.0f, 30);
    ParticleSystemEmissionState e;
    int count = 0, rateCount = 0;
    // Speed 3 for 0.5 s covers 1.5 units, and 2 particles per unit give 3. The burst at time 0
    // lies inside this step, so counting it would give 33.
    m.Emit(e, count, rateCount, Vector3f(0, 3, 0), 0.0f, 0.5f, 0.5f, 5.0f);
    EXPECT_EQ(count, 3) << "no bursts by distance";
    EXPECT_EQ(rateCount, 3);
    m.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.5f, 1.0f, 0.5f, 5.0f);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(e.inverseAmount, 1.0f) << "an amount below 1e-4";
}

TEST(EmissionModule, BurstsFireWhenTheirTimeIsPassed)
{
    // The cases pin down a half-open window: a burst at from fires and one at to does not, so
    // neighbouring steps can't both fire it. When to is below from, the step has wrapped and
    // covers from up to and including the length, then 0 up to to. A burst at 5.0 fires for 4.99
    // -> 0.01 but not for 4.99 -> 5.0.
    const struct
    {
        float burstTime;
        float from, to;
        int expected;
    } cases[] = {
        {0.0f, 0.0f, 0.02f, 30}, {0.0f, 4.99f, 0.01f, 30}, {0.0f, 0.02f, 0.04f, 0}, {5.0f, 4.99f, 0.01f, 30}, {5.0f, 4.98f, 4.99f, 0},
        {5.0f, 4.99f, 5.0f, 0},  {2.0f, 1.99f, 2.0f, 0},   {2.0f, 2.0f, 2.01f, 30}, {2.0f, 4.99f, 0.01f, 0},  {0.5f, 4.9f, 0.6f, 30},
    };
    for (const auto& c : cases)
    {
        EmissionModule m = WithRate(0.0f);
        m.SetBurstCount(1);
        m.SetBurst(0, c.burstTime, 30);
        ParticleSystemEmissionState e;
        int count = -1, rateCount = -1;
        m.Emit(e, count, rateCount, Vector3f(0, 0, 0), c.from, c.to, 0.02f, 5.0f);
        EXPECT_EQ(count, c.expected) << "burst at " << c.burstTime << ", step " << c.from << " -> " << c.to;
        EXPECT_EQ(rateCount, 0);
    }

    EmissionModule four = WithRate(0.0f);
    for (int i = 0; i < 4; ++i)
        four.SetBurst(i, 1.0f + float(i), uint16_t(10 * (i + 1)));
    EXPECT_EQ(four.CountBursts(0.0f, 5.0f), 0) << "m_BurstCount 0 ignores the stored bursts";
    four.SetBurstCount(3);
    EXPECT_EQ(four.CountBursts(0.0f, 5.0f), 10 + 20 + 30);
    // A stored count above four only reaches the four bursts there are.
    four.SetBurstCount(200);
    EXPECT_EQ(four.CountBursts(0.0f, 5.0f), 100);
    // Both bursts at 1.0 hold the largest 16-bit count, and those at 3.0 and 4.0 fall outside the
    // step. The sum, 131070, needs a total wider than 16 bits.
    four.SetBurst(0, 1.0f, 65535);
    four.SetBurst(1, 1.0f, 65535);
    ParticleSystemEmissionState e;
    int count = 0, rateCount = 0;
    four.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.5f, 1.5f, 1.0f, 5.0f);
    EXPECT_EQ(count, 2 * 65535);
}

TEST(EmissionModule, AmountsThatAreNotFiniteEmitNothing)
{
    LogCapture log;
    int warnings = 0;
    for (float rate : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const EmissionModule m = WithRate(rate);
        ParticleSystemEmissionState e;
        int count = -1, rateCount = -1;
        m.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
        EXPECT_EQ(count, 0) << rate;
        // A NaN or infinity left in the accumulator would spoil later steps using this state, so
        // it has to stay 0.
        EXPECT_EQ(e.accumulator, 0.0f);
        EXPECT_EQ(e.inverseAmount, 1.0f);
    }
    for (const std::string& message : log.Messages(LogType_Warning))
        warnings += message == "A ParticleSystem's emission amount is not a finite number; no particles are emitted for it." ? 1 : 0;
    // Zero is accepted as well, because an earlier caller in the same process may have used up the
    // single warning.
    EXPECT_LE(warnings, 1) << "logged once per process";
    // A huge but finite amount is limited to what a count can hold.
    const EmissionModule huge = WithRate(1e30f);
    ParticleSystemEmissionState e;
    int count = 0, rateCount = 0;
    huge.Emit(e, count, rateCount, Vector3f(0, 0, 0), 0.0f, 1.0f, 1.0f, 5.0f);
    EXPECT_EQ(count, 2147483647);
    // What does not fit in the count is dropped, not carried: the accumulator still holds a
    // fraction below 1.
    EXPECT_GE(e.accumulator, 0.0f);
    EXPECT_LT(e.accumulator, 1.0f);
}

TEST(EmissionModule, StoredFormAndClamps)
{
    EmissionModule source;
    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_STREQ(tree.Root().Type(), "EmissionModule");
    std::string layout;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        layout += std::string(it.Name()) + ":" + it.Type() + " ";
    EXPECT_EQ(layout, "enabled:bool m_Type:int rate:MinMaxCurve cnt0:UInt16 cnt1:UInt16 cnt2:UInt16 cnt3:UInt16 time0:float "
                      "time1:float time2:float time3:float m_BurstCount:UInt8 ");
    EXPECT_TRUE(source.GetEnabled());
    EXPECT_EQ(source.GetRate().GetScalar(), 1.0f);
    EXPECT_EQ(source.GetBurstParticleCount(3), 30);

    for (bool swap : {false, true})
    {
        EmissionModule written;
        written.GetRate().SetScalar(-4.0f);
        written.SetBurstCount(3);
        written.SetBurst(0, -1.0f, 5);
        written.SetBurst(1, 2.5f, 6);
        written.SetBurst(2, -0.5f, 7);
        // Burst 3 lies beyond the burst count of 3, so its negative time must survive writing and
        // reading, while bursts 0 and 2 come back as 0.
        written.SetBurst(3, -1.0f, 8);
        SerializedFixture fixture;
        MakeFixture(written, fixture, swap);
        EmissionModule streamed, safe;
        ReadFromBytes(streamed, fixture.data, swap);
        SafeReadFixture(safe, fixture);
        for (const EmissionModule* read : {&streamed, &safe})
        {
            EXPECT_EQ(read->GetRate().GetScalar(), 0.0f);
            EXPECT_EQ(read->GetBurstCount(), 3);
            EXPECT_EQ(read->GetBurstTime(0), 0.0f);
            EXPECT_EQ(read->GetBurstTime(1), 2.5f);
            EXPECT_EQ(read->GetBurstTime(2), 0.0f);
            EXPECT_EQ(read->GetBurstTime(3), -1.0f) << "only bursts in use are clamped";
            EXPECT_EQ(read->GetBurstParticleCount(2), 7);
        }
    }
}
