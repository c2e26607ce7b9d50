/*
 * Checks how the initial module gives new particles their start values, applies gravity and start
 * speed, and is stored. ResetSeed seeds the module's generator, Start then draws from it for each
 * new particle, and ApplyStartSpeed works afterwards from the seed kept in the particle. Several
 * tests run a second generator with the same seed beside the module, so the number and order of
 * draws are part of what is checked. StartProcedural is held to the same draw order, including for
 * particles it skips.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Key = AnimationCurve::Keyframe;

const ColorRGBA32 kStartRed(255, 0, 0, 255);
const ColorRGBA32 kStartBlue(0, 0, 255, 255);

// Sets key 0 of both curves and a mode whose value is (1 - r) * lo + r * hi: with lo 1, hi 3 and r
// 0.25 that is 1.5.
void RandomScalars(MinMaxCurve& curve, float lo, float hi)
{
    curve.GetMinCurve().GetKey(0).value = lo;
    curve.GetMaxCurve().GetKey(0).value = hi;
    curve.SetMode(kMinMaxCurveRandomScalars);
}

// Start values of one particle, drawn in the module's order from r.
struct Expected
{
    ColorRGBA32 color;
    float size, lifetime, rotation;
    uint32_t seed;
};

// Mirrors the five draws Start makes for one particle: colour byte, size, lifetime, rotation, then
// the particle's own seed. The draws are separate statements so their order is fixed; swapping two
// of them would put the wrong number into each value. The ranges repeat those set in RandomModule
// and must change together with them.
Expected Draw(Rand& r)
{
    Expected e;
    const int b = Rand::GetByteFromInt(r.Get());
    const float r1 = r.GetFloat();
    const float r2 = r.GetFloat();
    const float r3 = r.GetFloat();
    e.color = LerpColor32(kStartRed, kStartBlue, b);
    e.size = (1.0f - r1) * 1.0f + r1 * 3.0f;
    e.lifetime = (1.0f - r2) * 2.0f + r2 * 4.0f;
    e.rotation = (1.0f - r3) * -1.0f + r3 * 1.0f;
    e.seed = r.Get();
    return e;
}

InitialModule RandomModule()
{
    InitialModule m;
    RandomScalars(m.GetSizeCurve(), 1, 3);
    RandomScalars(m.GetLifeTimeCurve(), 2, 4);
    RandomScalars(m.GetRotationCurve(), -1, 1);
    m.GetColor().minColor = kStartRed;
    m.GetColor().maxColor = kStartBlue;
    m.GetColor().SetMode(kMinMaxGradientRandomColors);
    return m;
}

// Appends n particles and starts just those, since Start takes the index of the first new one. The
// arrays have to be resized before Start writes to them. It returns void because ASSERT_TRUE
// leaves the function with a plain return, so after a failed resize the caller still runs on.
void StartParticles(InitialModule& m, const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& ps, size_t n,
                    const Matrix4x4f& matrix)
{
    ParticleSystemState state;
    const size_t from = ps.array_size();
    ASSERT_TRUE(ps.Resize(from + n));
    m.Start(ro, state, ps, matrix, from, 1.0f);
}

Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
}

TEST(InitialModule, StartValuesFollowTheGeneratorInOrder)
{
    InitialModule m = RandomModule();
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = 42;
    m.ResetSeed(ro);
    ParticleSystemParticles ps;
    ps.SetUsesAxisOfRotation();
    ps.SetUsesRotationalSpeed();
    ps.SetNumEmitAccumulators(2);
    ASSERT_TRUE(ps.Resize(2));
    // The 9 marks a particle that is already there; it would be reset if Start reached below its
    // first index.
    ps.rotationalSpeed[1] = ps.emitAccumulator[1][1] = 9.0f;
    ps.axisOfRotation[1] = Vector3f(1, 0, 0);
    Matrix4x4f emitter;
    // The emitter is turned so that its z axis differs from world z; with an identity rotation the
    // velocity check could not tell the two apart.
    emitter.SetTRS(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(1, 1, 1));
    StartParticles(m, ro, ps, 4, emitter);
    // Starting at index 2 leaves the earlier particles alone.
    ASSERT_EQ(ps.array_size(), 6u);
    EXPECT_EQ(ps.rotationalSpeed[1], 9.0f);

    Rand reference(42);
    for (size_t i = 2; i < 6; ++i)
    {
        const Expected e = Draw(reference);
        EXPECT_EQ(ps.color[i], e.color) << i;
        EXPECT_FLOAT_EQ(ps.size[i], e.size) << i;
        EXPECT_FLOAT_EQ(ps.invStartLifetime[i], 1.0f / e.lifetime) << i;
        EXPECT_FLOAT_EQ(ps.rotation[i], e.rotation) << i;
        EXPECT_EQ(ps.randomSeed[i], e.seed) << i;
        EXPECT_EQ(ps.position[i], Vector3f(5, 6, 7));
        EXPECT_EQ(ps.velocity[i], emitter.GetAxisZ()) << "the emitter's z axis";
        EXPECT_EQ(ps.agePercent[i], 0.0f);
        EXPECT_EQ(ps.animatedVelocity[i], Vector3f(0, 0, 0));
        EXPECT_EQ(ps.rotationalSpeed[i], 0.0f);
        EXPECT_EQ(ps.axisOfRotation[i], Vector3f(0, 0, 1));
        EXPECT_EQ(ps.emitAccumulator[0][i], 0.0f);
        EXPECT_EQ(ps.emitAccumulator[1][i], 0.0f);
    }
}

TEST(InitialModule, FixedSeedRepeatsAndSeedZeroTakesTheCounter)
{
    InitialModule m = RandomModule();
    ParticleSystemReadOnlyState ro;
    // ro is captured by reference, so a seed assigned to it between calls is the one the next run
    // resets to.
    auto run = [&]() {
        m.ResetSeed(ro);
        ParticleSystemParticles ps;
        StartParticles(m, ro, ps, 8, IdentityMatrix());
        return std::vector<uint32_t>(ps.randomSeed.begin(), ps.randomSeed.end());
    };
    ro.randomSeed = 42;
    const std::vector<uint32_t> first = run();
    EXPECT_EQ(run(), first) << "seed 42 repeats from one reset to the next";

    ro.randomSeed = 0;
    const uint32_t before = NextRandomSeed();
    const std::vector<uint32_t> a = run();
    const std::vector<uint32_t> b = run();
    EXPECT_NE(a, b);
    EXPECT_EQ(NextRandomSeed(), before + 3) << "each reset with seed 0 takes the next counter value";
    // The first run took counter value before + 1. The four draws skipped are the first particle's
    // colour, size, lifetime and rotation; the fifth is its stored seed.
    Rand expected(before + 1);
    for (int i = 0; i < 4; ++i)
        expected.Get();
    EXPECT_EQ(a[0], expected.Get());
}

TEST(InitialModule, StartValuesAreFloored)
{
    InitialModule m;
    // A size curve at -2 and a lifetime curve at 0 (scalars stay in range).
    auto setCurve = [](MinMaxCurve& c, float v) {
        c.GetMaxCurve().GetKey(0).value = v;
        c.GetMaxCurve().GetKey(1).value = v;
        // The keys were changed through references, so the curve is told to drop what it cached
        // from the old ones.
        c.GetMaxCurve().InvalidateCache();
        c.SetMode(kMinMaxCurveCurve);
    };
    setCurve(m.GetSizeCurve(), -2.0f);
    setCurve(m.GetLifeTimeCurve(), 0.0f);
    ParticleSystemReadOnlyState ro;
    ParticleSystemParticles ps;
    StartParticles(m, ro, ps, 2, IdentityMatrix());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ps.size[i], 0.0f);
        // The lifetime is floored at 1e-5 before it is inverted, giving 100000; a lifetime of 0
        // would otherwise give an infinite rate of ageing.
        EXPECT_FLOAT_EQ(ps.invStartLifetime[i], 100000.0f);
    }
    // NaN start values never reach the particles.
    m.GetSizeCurve().SetScalar(std::numeric_limits<float>::quiet_NaN());
    m.GetLifeTimeCurve().SetScalar(std::numeric_limits<float>::quiet_NaN());
    StartParticles(m, ro, ps, 1, IdentityMatrix());
    EXPECT_EQ(ps.size[2], 0.0f);
    EXPECT_FLOAT_EQ(ps.invStartLifetime[2], 100000.0f);
}

TEST(InitialModule, StoredFormAndClamps)
{
    InitialModule source;
    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_STREQ(tree.Root().Type(), "InitialModule");
    std::string layout;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        layout += std::string(it.Name()) + ":" + it.Type() + " ";
    EXPECT_EQ(layout, "enabled:bool startLifetime:MinMaxCurve startSpeed:MinMaxCurve startColor:MinMaxGradient "
                      "startSize:MinMaxCurve startRotation:MinMaxCurve gravityModifier:float inheritVelocity:float "
                      "maxNumParticles:int ");
    // Inputs on the left, values after reading on the right. Lifetime is held to 0.05..100000,
    // with NaN landing on the lower bound; size and particle count are floored at 0. A lifetime of
    // 0.01 comes back as 0.05 and a count of -5 as 0, while the largest int is kept.
    const struct
    {
        float lifetime, size;
        int maxParticles;
        float lifetimeRead, sizeRead;
        int maxParticlesRead;
    } cases[] = {
        {0.01f, 1.0f, 1000, 0.05f, 1.0f, 1000},
        {1e6f, -2.0f, -5, 100000.0f, 0.0f, 0},
        {0.05f, 3.0f, 2147483647, 0.05f, 3.0f, 2147483647},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0, 0.05f, 0.5f, 0},
    };
    for (const auto& c : cases)
    {
        for (bool swap : {false, true})
        {
            InitialModule written;
            written.GetLifeTimeCurve().SetScalar(c.lifetime);
            written.GetSizeCurve().SetScalar(c.size);
            written.SetMaxNumParticles(c.maxParticles);
            written.SetGravityModifier(0.5f);
            SerializedFixture fixture;
            MakeFixture(written, fixture, swap);
            // Every transfer writes enabled as true; a file may still hold false.
            ASSERT_EQ(fixture.data[0], 1);
            // The enabled flag is the first field in the layout and one byte long, so this patch
            // works for both byte orders.
            fixture.data[0] = 0;
            InitialModule streamed, safe;
            ReadFromBytes(streamed, fixture.data, swap);
            SafeReadFixture(safe, fixture);
            for (const InitialModule* read : {&streamed, &safe})
            {
                EXPECT_FALSE(read->GetEnabled()) << "a stored false is read";
                EXPECT_EQ(read->GetLifeTimeCurve().GetScalar(), c.lifetimeRead) << c.lifetime;
                EXPECT_EQ(read->GetSizeCurve().GetScalar(), c.sizeRead) << c.size;
                EXPECT_EQ(read->GetMaxNumParticles(), c.maxParticlesRead);
                EXPECT_EQ(read->GetGravityModifier(), 0.5f);
                EXPECT_TRUE(read->GetLifeTimeCurve().IsOptimized()) << "the check rebuilds the fast form";
            }
        }
    }
}

namespace
{
// A block without "enabled": the module stays enabled.
struct InitialModuleWithoutEnabled
{
    int maxNumParticles = 77;
    // The type name matches the real module's, so the block reads as an InitialModule that merely
    // lacks a field.
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(maxNumParticles);
    }
};
}

TEST(InitialModule, MissingEnabledFieldLeavesTheModuleEnabled)
{
    InitialModuleWithoutEnabled stored;
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    InitialModule read;
    // Starting from false shows that the read itself sets the flag, not the value it had before.
    read.SetEnabled(false);
    SafeReadFixture(read, fixture);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_EQ(read.GetMaxNumParticles(), 77);
}

TEST(InitialModule, GravityPerStep)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    state.hasPhysicsGravity = true;
    state.physicsGravity = Vector3f(0, -9.81f, 0);
    InitialModule m;
    m.SetGravityModifier(1.0f);
    ParticleSystemParticles ps;
    ps.SetUsesRotationalSpeed();
    ASSERT_TRUE(ps.Resize(3));
    for (size_t i = 0; i < 3; ++i)
    {
        ps.velocity[i] = Vector3f(float(i), 0, 0);
        ps.animatedVelocity[i] = Vector3f(1, 1, 1);
        ps.rotationalSpeed[i] = 2.0f;
    }
    // Particle 2 is outside the range.
    m.Update(ro, state, ps, 0, 2, 0.02f);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(ps.velocity[i].x, float(i));
        EXPECT_FLOAT_EQ(ps.velocity[i].y, -0.1962f);
        EXPECT_EQ(ps.animatedVelocity[i], Vector3f(0, 0, 0));
        EXPECT_EQ(ps.rotationalSpeed[i], 0.0f);
    }
    EXPECT_EQ(ps.velocity[2], Vector3f(2, 0, 0));
    EXPECT_EQ(ps.animatedVelocity[2], Vector3f(1, 1, 1));
    m.Update(ro, state, ps, 0, 2, 0.02f);
    EXPECT_FLOAT_EQ(ps.velocity[0].y, -0.3924f);

    // Below the threshold nothing changes.
    m.SetGravityModifier(1e-5f);
    m.Update(ro, state, ps, 0, 2, 0.001f);
    EXPECT_FLOAT_EQ(ps.velocity[0].y, -0.3924f);
    // An empty range changes nothing.
    m.SetGravityModifier(1.0f);
    m.Update(ro, state, ps, 1, 1, 0.02f);
    EXPECT_FLOAT_EQ(ps.velocity[1].y, -0.3924f);
}

TEST(InitialModule, GravityInSimulationSpace)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    state.hasPhysicsGravity = true;
    state.physicsGravity = Vector3f(0, -9.81f, 0);
    // A quarter turn about z makes world down point along local -x, so gravity in local space is
    // (-9.81, 0, 0). The translation must have no effect, because gravity is a direction and not a
    // point.
    state.localToWorld.SetTRS(Vector3f(3, 4, 5), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)), Vector3f(1, 1, 1));
    InitialModule m;
    m.SetGravityModifier(1.0f);
    ro.moveWithTransform = true;
    const Vector3f local = m.GetGravity(ro, state);
    EXPECT_NEAR(local.x, -9.81f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    ro.moveWithTransform = false;
    const Vector3f world = m.GetGravity(ro, state);
    EXPECT_NEAR(world.y, -9.81f, 1e-5f);
    EXPECT_NEAR(world.x, 0.0f, 1e-5f);
    m.SetGravityModifier(-2.0f);
    EXPECT_NEAR(m.GetGravity(ro, state).y, 19.62f, 1e-4f);
}

TEST(InitialModule, DefaultGravityWithoutPhysicsWarnsOnce)
{
    // The warning is given once per process, so its flag is cleared first; otherwise an earlier
    // test could have used it up.
    ResetMissingPhysicsGravityWarning();
    ParticleSystemReadOnlyState ro;
    ro.moveWithTransform = false;
    ParticleSystemState state;
    InitialModule m;
    LogCapture log;
    EXPECT_EQ(m.GetGravity(ro, state), Vector3f(0, 0, 0)) << "modifier 0";
    EXPECT_TRUE(log.Entries().empty()) << "no warning for a zero modifier";
    m.SetGravityModifier(1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.GetGravity(ro, state), Vector3f(0, -9.81f, 0));
    const std::vector<std::string> warnings = log.Messages(LogType_Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
                           "gravity. Disable stripping in Player Settings to fix this.");
}

TEST(InitialModule, StartSpeedAndInheritedVelocity)
{
    InitialModule m;
    RandomScalars(m.GetSpeedCurve(), 2, 6);
    m.SetInheritVelocity(0.5f);
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = 7;
    m.ResetSeed(ro);
    ParticleSystemParticles ps;
    StartParticles(m, ro, ps, 5, IdentityMatrix());
    // Start left the velocity as the emitter's unit z axis. This call scales it by the start speed
    // and adds 0.5 times the emitter's velocity, hence 0.5 * 2 = 1 in x. The random number comes
    // from each particle's stored seed plus an offset, not from the module's generator.
    m.ApplyStartSpeed(ro, ps, 1, 1.0f, Vector3f(2, 0, 0));
    EXPECT_EQ(ps.velocity[0], Vector3f(0, 0, 1)) << "before the first index: untouched";
    for (size_t i = 1; i < 5; ++i)
    {
        const float r = GenerateRandom(ps.randomSeed[i] + kStartSpeedRandomOffset);
        const float speed = (1.0f - r) * 2.0f + r * 6.0f;
        EXPECT_FLOAT_EQ(ps.velocity[i].z, speed) << i;
        EXPECT_FLOAT_EQ(ps.velocity[i].x, 1.0f) << i;
    }
}

TEST(InitialModule, ProceduralBatchKeepsTheSurvivors)
{
    InitialModule m = RandomModule();
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = 99;
    ParticleSystemState state;
    ParticleSystemParticles ps;

    // Every particle of this batch has outlived its lifetime (at most 4 s).
    m.ResetSeed(ro);
    EmissionReplay old{1.0f, 10.0f, 0.0f, 0.1f, 6, 6, 0};
    m.StartProcedural(ro, state, ps, old);
    EXPECT_EQ(ps.array_size(), 0u);
    Rand reference(99);
    // A skipped particle uses its colour, size, lifetime and rotation draws but not the fifth for
    // a seed. The next number from both generators agrees only if exactly 24 were taken.
    for (int i = 0; i < 6 * 4; ++i)
        reference.Get();
    EXPECT_EQ(m.GetRandom().Get(), reference.Get()) << "four draws per skipped particle";

    // Elapsed 2.5 s, rate particles spaced 0.5 s apart: some survive.
    m.ResetSeed(ro);
    EmissionReplay batch{1.0f, 2.5f, 0.5f, 0.5f, 4, 3, 0};
    m.StartProcedural(ro, state, ps, batch);
    Rand draws(99);
    size_t next = 0;
    for (int j = 0; j < 4; ++j)
    {
        const int b = Rand::GetByteFromInt(draws.Get());
        const float r1 = draws.GetFloat();
        const float r2 = draws.GetFloat();
        // The rotation value is not compared, but its draw has to be taken to keep the two
        // generators in step.
        draws.GetFloat();
        const float lifetime = (1.0f - r2) * 2.0f + r2 * 4.0f;
        // The first three particles are spread over time, with ages 2.75, 3.25 and 3.75 s; the
        // fourth, not a rate particle, is 2.5 s old. With a lifetime of 3 s the first has 0.25 s
        // left and is about 91.7 percent through, and the second is skipped.
        const float elapsed = 2.5f + (j < 3 ? (float(j) + 0.5f) * 0.5f : 0.0f);
        const float remaining = lifetime - elapsed;
        if (remaining <= 0.0f)
            continue;
        ASSERT_LT(next, ps.array_size());
        EXPECT_NEAR(ps.agePercent[next], (1.0f - remaining / lifetime) * 100.0f, 1e-3f) << j;
        EXPECT_FLOAT_EQ(ps.size[next], (1.0f - r1) * 1.0f + r1 * 3.0f);
        EXPECT_EQ(ps.color[next], LerpColor32(kStartRed, kStartBlue, b));
        // This draw sits after the skip test because survivors alone take a seed. It advances the
        // generator, so removing the check would shift the numbers of the particles that follow.
        EXPECT_EQ(ps.randomSeed[next], draws.Get());
        ++next;
    }
    EXPECT_EQ(ps.array_size(), next);
    EXPECT_GT(next, 0u);
}
