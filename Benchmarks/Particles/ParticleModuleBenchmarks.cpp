// The motion modules over 100,000 particles: velocity, force and the speed
// limit over life and rotation by speed, all with optimized curves, against
// a plain structure-of-arrays glm loop doing the same polynomial
// evaluations and integration in the same run; and shape sampling.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <vector>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Times one motion step over kCount particles, once through the engine's modules and once through
// glm loops, plus shape sampling on its own. Modules gives both motion benchmarks identical
// curves; the reference reads their polynomials out and evaluates them with Poly. Each step clears
// the animated and rotational speeds, then applies velocity, force, speed limit, rotation by speed
// and integration in that order. Velocity, age, position and rotation carry over from one
// iteration to the next.
constexpr int kCount = 100000;
constexpr float kDt = 0.02f;

// A rising curve: 0 at age 0 to the scalar at age 1.
void Ramp(MinMaxCurve& c, float scalar)
{
    // Overwrites keys 0 and 1 in place, so the curve must already hold two keys. Both lie on the
    // line value = time with slope 1, and the scalar then scales it: with -9, an age of 50 per
    // cent gives -4.5.
    AnimationCurve& curve = c.GetMaxCurve();
    curve.GetKey(0) = AnimationCurve::Keyframe(0.0f, 0.0f, 1.0f, 1.0f);
    curve.GetKey(1) = AnimationCurve::Keyframe(1.0f, 1.0f, 1.0f, 1.0f);
    c.SetScalar(scalar);
    c.SetMode(kMinMaxCurveCurve);
}

struct Modules
{
    VelocityModule velocity;
    ForceModule force;
    ClampVelocityModule clamp;
    RotationBySpeedModule rotation;
    Modules()
    {
        Ramp(velocity.GetX(), 1.0f);
        Ramp(velocity.GetY(), 2.0f);
        Ramp(velocity.GetZ(), 3.0f);
        Ramp(force.GetX(), 0.5f);
        Ramp(force.GetY(), -9.0f);
        Ramp(force.GetZ(), 0.25f);
        Ramp(clamp.GetMagnitude(), 50.0f);
        clamp.SetDampen(0.5f);
        Ramp(rotation.GetCurve(), 4.0f);
        // The reference has this range built in as its factor 0.1, and the dampen value above as
        // its 0.5, so a change here needs the same change there.
        rotation.GetRange() = Vector2f(0.0f, 10.0f);
    }
};

void Fill(ParticleSystemParticles& ps)
{
    // Requested before Resize, because the loop below writes kCount entries of rotationalSpeed.
    ps.SetUsesRotationalSpeed();
    ps.Resize(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        ps.position[i] = Vector3f(0, 0, 0);
        ps.velocity[i] = Vector3f(0, 0, 2);
        ps.animatedVelocity[i] = Vector3f(0, 0, 0);
        // Ages from 0 to 99 per cent spread the particles along the whole curve, so both sides of
        // a split can be evaluated.
        ps.agePercent[i] = float(i % 100);
        // At this rate a step adds about 0.00002 per cent of age, so the spread of ages barely
        // shifts during a run.
        ps.invStartLifetime[i] = 1e-5f;
        // The product wraps modulo 2^32, and since the factor is odd, different indices keep
        // different seeds. For i = 2 the result is 1013904226.
        ps.randomSeed[i] = uint32_t(i) * 2654435761u;
        ps.rotationalSpeed[i] = 0.0f;
        ps.rotation[i] = 0.0f;
    }
}

void BM_MotionModules(benchmark::State& state)
{
    Modules m;
    ParticleSystemParticles ps;
    Fill(ps);
    ParticleSystemReadOnlyState ro;
    ParticleSystemState st;
    for (auto _ : state)
    {
        Vector3f* animated = ps.animatedVelocity.data();
        float* rotationalSpeed = ps.rotationalSpeed.data();
        for (int i = 0; i < kCount; ++i)
        {
            // Cleared on every step because these two arrays gather contributions; left alone,
            // they would grow from one iteration to the next.
            animated[i] = Vector3f(0, 0, 0);
            rotationalSpeed[i] = 0.0f;
        }
        m.velocity.Update(ro, st, ps, 0, kCount);
        m.force.Update(ro, st, ps, 0, kCount, kDt);
        m.clamp.Update(ro, st, ps, 0, kCount, kDt);
        m.rotation.Update(ro, st, ps, 0, kCount);
        ParticleSystem::Integrate(ps, 0, kDt);
        benchmark::DoNotOptimize(ps.position[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MotionModules)->Unit(benchmark::kMicrosecond);

// Evaluates a cubic by Horner's rule, highest power first. The second segment takes the distance
// from the split, not t itself: with a split at 0.5, t = 0.7 evaluates segment1 at 0.2. A t
// exactly on the split uses segment0.
float Poly(const TwoSegmentCurve& c, float t)
{
    if (t > c.splitTime)
    {
        const float d = t - c.splitTime;
        return ((c.segment1[0] * d + c.segment1[1]) * d + c.segment1[2]) * d + c.segment1[3];
    }
    return ((c.segment0[0] * t + c.segment0[1]) * t + c.segment0[2]) * t + c.segment0[3];
}

// Reference: the same arithmetic on plain arrays.
void BM_MotionModules_GlmReference(benchmark::State& state)
{
    Modules m;
    // Copied out before timing. The loops below apply no scalar of their own, so these
    // coefficients have to include it already.
    const TwoSegmentCurve vx = m.velocity.GetX().GetMaxPolynomial(), vy = m.velocity.GetY().GetMaxPolynomial(),
                          vz = m.velocity.GetZ().GetMaxPolynomial();
    const TwoSegmentCurve fx = m.force.GetX().GetMaxPolynomial(), fy = m.force.GetY().GetMaxPolynomial(),
                          fz = m.force.GetZ().GetMaxPolynomial();
    const TwoSegmentCurve limit = m.clamp.GetMagnitude().GetMaxPolynomial(), spin = m.rotation.GetCurve().GetMaxPolynomial();
    std::vector<glm::vec3> position(kCount, glm::vec3(0.0f)), velocity(kCount, glm::vec3(0, 0, 2)), animated(kCount);
    std::vector<float> age(kCount), invLifetime(kCount, 1e-5f), rotation(kCount, 0.0f), rotationalSpeed(kCount);
    for (int i = 0; i < kCount; ++i)
        age[i] = float(i % 100);
    // Turns a damping of 0.5 per 1/30 second into one for this step: the exponent is 0.02 × 30 =
    // 0.6, and 1 - 0.5^0.6 is about 0.34.
    const float dampen = float(1.0L - std::pow(0.5L, (long double)kDt * 30.0L));
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            animated[i] = glm::vec3(0.0f);
            rotationalSpeed[i] = 0.0f;
        }
        for (int i = 0; i < kCount; ++i)
        {
            const float t = age[i] * 0.01f;
            animated[i] += glm::vec3(Poly(vx, t), Poly(vy, t), Poly(vz, t));
        }
        for (int i = 0; i < kCount; ++i)
        {
            const float t = age[i] * 0.01f;
            velocity[i] += glm::vec3(Poly(fx, t), Poly(fy, t), Poly(fz, t)) * kDt;
        }
        for (int i = 0; i < kCount; ++i)
        {
            const float l = Poly(limit, age[i] * 0.01f);
            const glm::vec3 v = velocity[i] + animated[i];
            const float s = glm::length(v);
            // Above the limit the speed moves only part of the way down: 60 against a limit of 50
            // becomes about 56.6. At or below the limit it is unchanged.
            const float clamped = l < s ? (1.0f - dampen) * s + l * dampen : s;
            const glm::vec3 dir = s > 1e-5f ? v / s : glm::vec3(0.0f);
            // The limit applies to the combined motion, so the animated part is subtracted again
            // to leave the stored velocity. When the combined speed is near zero, dir is zero and
            // the two parts cancel out.
            velocity[i] = dir * clamped - animated[i];
        }
        for (int i = 0; i < kCount; ++i)
        {
            // Uses the speed after limiting, so this loop has to follow the one above. A speed of
            // 4 maps to 0.4 on the curve, and anything above 10 stays at 1.
            const float x = glm::clamp(glm::length(velocity[i] + animated[i]) * 0.1f, 0.0f, 1.0f);
            rotationalSpeed[i] += Poly(spin, x);
        }
        const double ageStep = double(kDt) * 100.0;
        // Ageing follows the curve loops, so those see the age from before the step.
        for (int i = 0; i < kCount; ++i)
            age[i] = float(double(age[i]) + double(invLifetime[i]) * ageStep);
        for (int i = 0; i < kCount; ++i)
            position[i] += (velocity[i] + animated[i]) * kDt;
        for (int i = 0; i < kCount; ++i)
            rotation[i] += rotationalSpeed[i] * kDt;
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(rotation.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MotionModules_GlmReference)->Unit(benchmark::kMicrosecond);

// Shape sampling: a cone with a random direction, 100,000 new particles.
void BM_ShapeSampling_Cone(benchmark::State& state)
{
    ShapeModule shape;
    // The shape type stays at the module's default. Fill runs once before timing, so later
    // iterations start from the values the previous Start call left behind.
    shape.SetRandomDirection(true);
    ParticleSystemParticles ps;
    Fill(ps);
    ParticleSystemReadOnlyState ro;
    ParticleSystemState st;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        shape.Start(ro, st, ps, identity, 0);
        benchmark::DoNotOptimize(ps.position[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ShapeSampling_Cone)->Unit(benchmark::kMicrosecond);
}
