/*
 * Runs the velocity, force and speed-clamp particle modules on a few hand-filled particles and
 * compares the result with values worked out by hand. The helpers build particles, turned systems
 * and random ranges; the tests then set up a module and call its Update or UpdateProcedural on an
 * index range. Space cases turn the system by a quarter, so a mix-up of world and local shows as a
 * wrong axis. Random cases recompute the module's draw from the particle seed plus an offset, so
 * they pin that seeding as well as the arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Start values for one particle. The age is in percent of the lifetime, and velocity and animated
// are the two parts that together make up its speed.
struct MotionParticle
{
    Vector3f velocity;
    Vector3f animated;
    float age;
    uint32_t seed;
};

// Resizes the set to the list and overwrites the listed fields, so a set can be refilled between
// updates. A failed ASSERT leaves only this helper, and the calling test goes on.
void FillParticles(ParticleSystemParticles& ps, std::initializer_list<MotionParticle> particles)
{
    ASSERT_TRUE(ps.Resize(particles.size()));
    size_t i = 0;
    for (const MotionParticle& p : particles)
    {
        ps.position[i] = Vector3f(0, 0, 0);
        ps.velocity[i] = p.velocity;
        ps.animatedVelocity[i] = p.animated;
        ps.agePercent[i] = p.age;
        // The inverse of the lifetime: 0.5 means each particle lives 2 seconds, so an age of 25
        // percent is 0.5 s.
        ps.invStartLifetime[i] = 0.5f;
        ps.randomSeed[i] = p.seed;
        ++i;
    }
}

// Checks each component on its own, so a failure names the axis that is off.
void ExpectNearVector(const Vector3f& a, const Vector3f& b, float eps, const char* what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A local system turned by 90° about an axis; world and local differ.
ParticleSystemState TurnedState(const Vector3f& euler)
{
    ParticleSystemState state;
    // The angles are in radians. The offset (4, 5, 6) is there to catch a velocity or force
    // transformed as a point, which would pick up the translation.
    state.localToWorld.SetTRS(Vector3f(4, 5, 6), EulerToQuaternion(euler), Vector3f(1, 1, 1));
    return state;
}

// Makes a curve random between the constants lo and hi. Both keys of each curve get the same
// value, so the result does not depend on the particle's age.
void SetRandomScalars(MinMaxCurve& c, float lo, float hi)
{
    // With a scalar of 1 the key values written below are the final values.
    c.SetScalar(1.0f);
    c.GetMinCurve().GetKey(0).value = lo;
    c.GetMinCurve().GetKey(1).value = lo;
    c.GetMaxCurve().GetKey(0).value = hi;
    c.GetMaxCurve().GetKey(1).value = hi;
    c.SetMode(kMinMaxCurveRandomScalars);
}

const float kQuarterTurn = 1.5707964f;
}

// The particle starts with an animated velocity of (0.5, 0, 0), and the module must add to it.
// With a quarter turn about y, local z points along world x. A world curve of (1, 0, 0) is thus
// (0, 0, 1) in local space, giving (0.5, 0, 1), and a local (0, 0, 1) becomes (1, 0, 0) in the
// world, giving 1.5 on x.
TEST(VelocityModule, AddsCurveVelocityInTheSimulationSpace)
{
    ParticleSystemReadOnlyState local;
    ParticleSystemReadOnlyState world;
    // Turning this flag off makes the system simulate in world space; the other state keeps the
    // default, which the cases treat as local.
    world.moveWithTransform = false;
    const ParticleSystemState turnedAboutY = TurnedState(Vector3f(0, kQuarterTurn, 0));
    struct Case
    {
        const char* name;
        const ParticleSystemReadOnlyState* ro;
        bool inWorldSpace;
        Vector3f scalar;
        Vector3f expected;
    } cases[] = {
        {"constant (1, 0, 0) on top of what came before", &local, false, Vector3f(1, 0, 0), Vector3f(1.5f, 0, 0)},
        {"world curve on a local system is rotated in", &local, true, Vector3f(1, 0, 0), Vector3f(0.5f, 0, 1)},
        {"world curve on a world system is not rotated", &world, true, Vector3f(1, 0, 0), Vector3f(1.5f, 0, 0)},
        {"local curve on a world system is rotated out", &world, false, Vector3f(0, 0, 1), Vector3f(1.5f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        VelocityModule m;
        m.SetInWorldSpace(c.inWorldSpace);
        m.GetX().SetScalar(c.scalar.x);
        m.GetY().SetScalar(c.scalar.y);
        m.GetZ().SetScalar(c.scalar.z);
        ParticleSystemParticles ps;
        FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), 10, 1}});
        m.Update(*c.ro, turnedAboutY, ps, 0, 1);
        ExpectNearVector(ps.animatedVelocity[0], c.expected, 1e-6f, c.name);
        // The module may write the animated part only; the particle's own velocity has to stay
        // untouched.
        EXPECT_EQ(ps.velocity[0], Vector3f(0, 0, 0)) << c.name;
    }
}

// Particles 0 and 1 share a seed but differ in age, and particle 2 has a seed of its own. As the
// ranges are flat over the lifetime, the seed alone decides the result.
TEST(VelocityModule, RandomRangesFollowTheSeedAndEmptyRangesChangeNothing)
{
    VelocityModule m;
    SetRandomScalars(m.GetX(), -2, 2);
    SetRandomScalars(m.GetY(), 0, 4);
    SetRandomScalars(m.GetZ(), 1, 3);
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 20, 77},
                       {Vector3f(0, 0, 0), Vector3f(0, 0, 0), 80, 77},
                       {Vector3f(0, 0, 0), Vector3f(0, 0, 0), 20, 91}});
    // The end index is exclusive, so from 1 to 1 covers no particle.
    m.Update(ro, state, ps, 1, 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ps.animatedVelocity[i], Vector3f(0, 0, 0)) << "empty range";
    m.Update(ro, state, ps, 0, 3);
    for (size_t i = 0; i < 3; ++i)
    {
        // The offset has to equal the one the module adds to the seed; a change on either side
        // alone breaks this test.
        const Vector3f r = GenerateRandom3(ps.randomSeed[i] + 0xE0FBD834u);
        // Each axis blends from lo to hi by its own random number. On x, 0.25 gives 0.75 * -2 +
        // 0.25 * 2 = -1.
        const Vector3f expected((1 - r.x) * -2 + r.x * 2, r.y * 4, (1 - r.z) * 1 + r.z * 3);
        ExpectNearVector(ps.animatedVelocity[i], expected, 1e-5f, "from the seed");
    }
    EXPECT_EQ(ps.animatedVelocity[0], ps.animatedVelocity[1]) << "the same seed gives the same velocity";
    EXPECT_NE(ps.animatedVelocity[0], ps.animatedVelocity[2]);
}

TEST(VelocityModule, ProceduralFormIntegratesTheCurves)
{
    VelocityModule m;
    m.GetX().SetScalar(2.0f);
    m.GetY().SetScalar(-1.0f);
    m.GetZ().SetScalar(0.0f);
    // Only x changes mode, so the axes are no longer all constant. Its curve is still flat, which
    // keeps the expected velocity at 2.
    m.GetX().SetMode(kMinMaxCurveCurve);
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    // Lifetime 2 s at 25 %: half a second of constant velocity.
    FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 25, 3}});
    // The procedural form sets position from the age instead of stepping: 2 * 0.5 s = 1 on x and
    // -1 * 0.5 s = -0.5 on y.
    m.UpdateProcedural(ro, state, ps);
    ExpectNearVector(ps.position[0], Vector3f(1.0f, -0.5f, 0), 1e-5f, "displacement");
    ExpectNearVector(ps.animatedVelocity[0], Vector3f(2, -1, 0), 1e-5f, "velocity");
}

TEST(ForceModule, AddsForceTimesDt)
{
    ParticleSystemReadOnlyState local;
    const ParticleSystemState plain;
    const ParticleSystemState turnedAboutY = TurnedState(Vector3f(0, kQuarterTurn, 0));
    struct Case
    {
        const char* name;
        const ParticleSystemState* state;
        bool inWorldSpace;
        Vector3f force;
        float dt;
        Vector3f expected;
    } cases[] = {
        {"(0, -2, 0) at dt 0.5", &plain, false, Vector3f(0, -2, 0), 0.5f, Vector3f(1, -1, 0)},
        {"world x on a local system turned about y is local z", &turnedAboutY, true, Vector3f(1, 0, 0), 0.5f, Vector3f(1, 0, 0.5f)},
        {"local force ignores the turn", &turnedAboutY, false, Vector3f(1, 0, 0), 0.5f, Vector3f(1.5f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ForceModule m;
        m.SetInWorldSpace(c.inWorldSpace);
        m.GetX().SetScalar(c.force.x);
        m.GetY().SetScalar(c.force.y);
        m.GetZ().SetScalar(c.force.z);
        ParticleSystemParticles ps;
        FillParticles(ps, {{Vector3f(1, 0, 0), Vector3f(0, 0, 0), 10, 1}, {Vector3f(1, 0, 0), Vector3f(0, 0, 0), 10, 1}});
        m.Update(local, *c.state, ps, 0, 1, c.dt);
        ExpectNearVector(ps.velocity[0], c.expected, 1e-6f, c.name);
        EXPECT_EQ(ps.velocity[1], Vector3f(1, 0, 0)) << "outside the range: " << c.name;
    }
}

// Covers two paths of the update: axes with different modes, where a random axis takes its max
// curve, and axes that are all random, where each blends by the seed.
TEST(ForceModule, ModeMixReadsTheMaxCurvesOnly)
{
    ForceModule m;
    m.GetX().SetScalar(3.0f);
    m.GetX().SetMode(kMinMaxCurveCurve);
    m.GetY().SetScalar(4.0f);
    m.GetY().SetMode(kMinMaxCurveRandomCurves);
    m.GetZ().SetScalar(0.0f);
    // The expected numbers are for curves in their optimized form, so the test stops here if one
    // is not.
    ASSERT_TRUE(m.GetX().IsOptimized() && m.GetY().IsOptimized() && m.GetZ().IsOptimized());
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 40, 5}});
    // Over 0.5 s the force of 3 on x gives 1.5, and the max curve of 4 on y gives 2.
    m.Update(ro, state, ps, 0, 1, 0.5f);
    // Random y would give 4 × r; the mixed loop gives y's max curve, 4.
    ExpectNearVector(ps.velocity[0], Vector3f(1.5f, 2.0f, 0), 1e-5f, "mixed modes");

    // All random: blended by the particle's own values.
    SetRandomScalars(m.GetX(), 0, 2);
    SetRandomScalars(m.GetZ(), -1, 1);
    // Refilling sets the velocity back to zero; otherwise the first update would still be in the
    // sum.
    FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 40, 5}});
    m.Update(ro, state, ps, 0, 1, 0.5f);
    const Vector3f r = GenerateRandom3(5u + kForceRandomOffset);
    // y keeps its random-curves mode from above and runs from 0 to 4, while z runs from -1 to 1.
    // The factor 0.5 is the time step.
    ExpectNearVector(ps.velocity[0], Vector3f(r.x * 2, r.y * 4, (1 - r.z) * -1 + r.z) * 0.5f, 1e-5f, "all random");
}

// Runs the same module for three frames with the option off and on. Off, a particle gets the same
// force each frame from its seed; on, the force comes from a generator that moves on with each
// frame.
TEST(ForceModule, RandomizePerFrameDrawsFromTheModuleGenerator)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    for (const bool perFrame : {false, true})
    {
        ForceModule m;
        // All three random, so the fixed-value loop blends by the seed.
        SetRandomScalars(m.GetX(), 0, 10);
        SetRandomScalars(m.GetY(), 0, 0);
        SetRandomScalars(m.GetZ(), 0, 0);
        m.SetRandomizePerFrame(perFrame);
        // Has to start from the same seed as the generator of a new module, since the two
        // sequences are compared value by value.
        Rand reference(0);
        float previous = -1.0f;
        bool varied = false;
        for (int frame = 0; frame < 3; ++frame)
        {
            // New particles each frame start at rest, so with a step of 1 the velocity equals that
            // frame's force.
            ParticleSystemParticles ps;
            FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 30, 9}});
            m.Update(ro, state, ps, 0, 1, 1.0f);
            float expected = GenerateRandom3(9u + kForceRandomOffset).x * 10;
            if (perFrame)
            {
                expected = reference.GetFloat() * 10;
                // The module draws three numbers per particle, one per axis. x uses the first; the
                // other two are dropped here to keep both generators in step.
                reference.GetFloat();
                reference.GetFloat();
            }
            EXPECT_NEAR(ps.velocity[0].x, expected, 1e-5f) << perFrame << " frame " << frame;
            // Frame 0 has nothing to compare with, so the start value of previous is never used.
            varied = varied || (frame > 0 && ps.velocity[0].x != previous);
            previous = ps.velocity[0].x;
        }
        EXPECT_EQ(varied, perFrame);
    }
}

// Half of a 2 s lifetime is 1 s, so a constant force a gives the position a / 2 and the velocity
// a, both set directly from the age.
TEST(ForceModule, ProceduralFormOfAConstantForce)
{
    ForceModule m;
    m.GetX().SetScalar(1.0f);
    m.GetY().SetScalar(-2.0f);
    m.GetZ().SetScalar(4.0f);
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    // Lifetime 2 s at 50 %: a·(0.5)²/2·4 = 0.5a and a·0.5·2 = a.
    FillParticles(ps, {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 50, 1}});
    m.UpdateProcedural(ro, state, ps);
    ExpectNearVector(ps.position[0], Vector3f(0.5f, -1.0f, 2.0f), 1e-5f, "position");
    ExpectNearVector(ps.velocity[0], Vector3f(1, -2, 4), 1e-5f, "velocity");
}

// The limit applies to velocity plus animated velocity, but only velocity is changed. With 8 + 2
// on x and a limit of 5, the excess of 5 comes off velocity, leaving 3. The case at rest has speed
// and limit 0, where there is no direction to scale along. Per-axis limits keep the sign, so -4
// becomes -1.
TEST(ClampVelocityModule, MovesTheTotalSpeedTowardItsLimit)
{
    ParticleSystemReadOnlyState local;
    const ParticleSystemState plain;
    const ParticleSystemState turnedAboutZ = TurnedState(Vector3f(0, 0, kQuarterTurn));
    // The share of the excess removed is 1 - (1 - dampen)^(30 * dt). At 1/30 s the exponent is 1,
    // so dampen 0.5 removes half and 10 ends at 7.5.
    const float halfExcess30 = 1.0f - float(std::pow(0.5, 1.0));
    struct Case
    {
        const char* name;
        bool separate, inWorldSpace;
        const ParticleSystemState* state;
        Vector3f limit;
        float dampen, dt;
        Vector3f velocity, animated, expected;
    } cases[] = {
        {"10 at limit 5", false, false, &plain, Vector3f(5, 0, 0), 1, 0.02f, Vector3f(0, 10, 0), Vector3f(0, 0, 0), Vector3f(0, 5, 0)},
        {"excess taken from velocity only", false, false, &plain, Vector3f(5, 0, 0), 1, 0.02f, Vector3f(8, 0, 0), Vector3f(2, 0, 0),
         Vector3f(3, 0, 0)},
        {"slower than the limit", false, false, &plain, Vector3f(5, 0, 0), 1, 0.02f, Vector3f(1, 2, 0), Vector3f(0, 1, 0),
         Vector3f(1, 2, 0)},
        {"at rest", false, false, &plain, Vector3f(0, 0, 0), 1, 0.02f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {"dampen 0.5 at 30 Hz halves the excess", false, false, &plain, Vector3f(5, 0, 0), 0.5f, 1.0f / 30, Vector3f(10, 0, 0),
         Vector3f(0, 0, 0), Vector3f(10 - 5 * halfExcess30, 0, 0)},
        {"dampen 0 keeps the speed", false, false, &plain, Vector3f(5, 0, 0), 0, 0.5f, Vector3f(10, 0, 0), Vector3f(0, 0, 0),
         Vector3f(10, 0, 0)},
        {"per axis", true, false, &plain, Vector3f(1, 1, 1), 1, 0.02f, Vector3f(3, -4, 0.5f), Vector3f(0, 0, 0), Vector3f(1, -1, 0.5f)},
        {"per axis, world x limits local y", true, true, &turnedAboutZ, Vector3f(1, 100, 100), 1, 0.02f, Vector3f(0, 3, 0.5f),
         Vector3f(0, 0, 0), Vector3f(0, 1, 0.5f)},
    };
    for (const Case& c : cases)
    {
        ClampVelocityModule m;
        m.SetSeparateAxis(c.separate);
        m.SetInWorldSpace(c.inWorldSpace);
        m.SetDampen(c.dampen);
        // The first limit value feeds both the total and the x limit; the separate-axis flag
        // decides which of them counts.
        m.GetMagnitude().SetScalar(c.limit.x);
        m.GetX().SetScalar(c.limit.x);
        m.GetY().SetScalar(c.limit.y);
        m.GetZ().SetScalar(c.limit.z);
        ParticleSystemParticles ps;
        FillParticles(ps, {{c.velocity, c.animated, 10, 1}});
        m.Update(local, *c.state, ps, 0, 1, c.dt);
        ExpectNearVector(ps.velocity[0], c.expected, 1e-5f, c.name);
        EXPECT_EQ(ps.animatedVelocity[0], c.animated) << c.name;
    }
}

// Damping must not depend on the frame rate. The speed of 12 is 7 over the limit; with dampen 0.5,
// one step of 1/30 s leaves 5 + 7 * 0.5 = 8.5. A step of 1/60 s leaves 5 + 7 * 0.707, about 9.95,
// and the second one reaches 8.5 too.
TEST(ClampVelocityModule, TwoFramesAt60HzEqualOneAt30Hz)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    for (const float dampen : {0.1f, 0.5f, 0.9f})
    {
        ClampVelocityModule m;
        m.SetDampen(dampen);
        m.GetMagnitude().SetScalar(5.0f);
        ParticleSystemParticles once, twice;
        FillParticles(once, {{Vector3f(0, 0, 12), Vector3f(0, 0, 0), 10, 1}});
        FillParticles(twice, {{Vector3f(0, 0, 12), Vector3f(0, 0, 0), 10, 1}});
        m.Update(ro, state, once, 0, 1, 1.0f / 30);
        m.Update(ro, state, twice, 0, 1, 1.0f / 60);
        const float afterOne = twice.velocity[0].z;
        m.Update(ro, state, twice, 0, 1, 1.0f / 60);
        EXPECT_NEAR(once.velocity[0].z, 5 + 7 * std::pow(1.0 - dampen, 1.0), 1e-4) << dampen;
        EXPECT_NEAR(afterOne, 5 + 7 * std::pow(1.0 - dampen, 0.5), 1e-4) << dampen;
        EXPECT_NEAR(twice.velocity[0].z, once.velocity[0].z, 1e-4) << dampen;
    }
}
