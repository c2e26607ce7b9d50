/*
 * Evaluates size and rotation curves per particle and folds the results into the particle arrays.
 * The range updates pass ForEachValue a curve, the particle seeds, a module-specific random offset
 * and a functor that yields the curve argument from age or speed; a lambda then stores the value.
 * Sizes are multiplied and speeds are added to, so both must hold their starting values
 * beforehand. RotationModule can instead add the integrated curve straight to the rotation.
 */
#include <cmath>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// NaN fails the first comparison and becomes 0, so a broken speed still gives a curve argument in
// [0, 1].
float Clamp01(float v) { return v >= 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Runs op(i, F(x(i), r(i))) for the range, the evaluation rule chosen once
// from the curve's mode and fast form. A scalar curve asks for no x.
template<class PointOf, class Op>
void ForEachValue(const MinMaxCurve& c, const uint32_t* seed, uint32_t offset, size_t fromIndex, size_t toIndex, PointOf pointOf, Op op)
{
    if (c.GetMode() == kMinMaxCurveScalar)
    {
        const float v = c.GetScalar();
        for (size_t i = fromIndex; i < toIndex; ++i)
            op(i, v);
    }
    else if (!c.IsOptimized())
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            op(i, c.EvaluateSlow(pointOf(i), GenerateRandom(seed[i] + offset)));
    }
    else if (c.GetMode() == kMinMaxCurveRandomCurves || c.GetMode() == kMinMaxCurveRandomScalars)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float x = pointOf(i);
            // The random number depends only on the seed and the offset, so a particle keeps its
            // place between the two curves from one update to the next. With r = 0.25, a minimum
            // of 2 and a maximum of 4 give 0.75 * 2 + 0.25 * 4 = 2.5.
            const float r = GenerateRandom(seed[i] + offset);
            op(i, (1.0f - r) * c.GetMinPolynomial().Evaluate(x) + r * c.GetMaxPolynomial().Evaluate(x));
        }
    }
    else
    {
        // A copy: the stores may alias the module's own floats.
        const TwoSegmentCurve hi = c.GetMaxPolynomial();
        for (size_t i = fromIndex; i < toIndex; ++i)
            op(i, hi.Evaluate(pointOf(i)));
    }
}

// Raw pointers: without strict aliasing every store would reload the
// arrays' data pointers.
struct SpeedPoint
{
    const Vector3f* velocity;
    const Vector3f* animated;
    Vector2f scaleOffset;
    // With a scale of 0.5 and an offset of -0.5, speed 2 maps to 0.5, while speed 0.5 gives -0.25
    // and is clamped to 0.
    float operator()(size_t i) const { return Clamp01(Magnitude(velocity[i] + animated[i]) * scaleOffset.x + scaleOffset.y); }
};

struct AgePoint
{
    const float* age;
    // Age is held in percent, the curves take 0 to 1: 25 becomes 0.25.
    float operator()(size_t i) const { return age[i] * 0.01f; }
};

// Keeps a size factor from turning a size negative; NaN also fails the test and gives 0.
float NotNegative(float v) { return v > 0.0f ? v : 0.0f; }
}

void SizeModule::Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex) const
{
    ForEachValue(GetCurve(), ps.randomSeed.data(), kSizeRandomOffset, fromIndex, toIndex, AgePoint{ps.agePercent.data()},
                 [sizes](size_t i, float v) { sizes[i] *= NotNegative(v); });
}

void SizeBySpeedModule::Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex) const
{
    ForEachValue(m_Curve, ps.randomSeed.data(), kSizeBySpeedRandomOffset, fromIndex, toIndex,
                 SpeedPoint{ps.velocity.data(), ps.animatedVelocity.data(), SpeedRangeToScaleOffset(m_Range)},
                 [sizes](size_t i, float v) { sizes[i] *= NotNegative(v); });
}

void RotationModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&, ParticleSystemParticles& ps, size_t fromIndex,
                            size_t toIndex) const
{
    if (!ps.GetUsesRotationalSpeed())
        return;
    float* speed = ps.rotationalSpeed.data();
    ForEachValue(GetCurve(), ps.randomSeed.data(), kRotationRandomOffset, fromIndex, toIndex, AgePoint{ps.agePercent.data()},
                 [speed](size_t i, float v) { speed[i] += v; });
}

// Adds the integral of the speed curve up to the current age, for all particles at once. It
// accumulates into rotation, so a second call without resetting the rotation would add the same
// turn twice.
void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleSystemParticles& ps) const
{
    if (!ps.GetUsesRotationalSpeed())
        return;
    const MinMaxCurve& c = GetCurve();
    // Integrate changes this local pair, not the module's own curves.
    TwoSegmentCurvePair fast{c.GetMaxPolynomial(), c.GetMinPolynomial()};
    MultiSegmentCurvePair multi;
    const bool optimized = c.IsOptimized();
    if (optimized)
        fast.Integrate();
    else
    {
        c.BuildMultiSegmentCurves(multi);
        multi.Integrate();
    }
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const float t = ps.agePercent[i] * 0.01f;
        // Same seed and offset as in Update, so both paths draw the same random number for a
        // particle.
        const float r = GenerateRandom(ps.randomSeed[i] + kRotationRandomOffset);
        const float lo = optimized ? fast.min.EvaluateIntegrated(t) : multi.min.EvaluateIntegrated(t);
        const float hi = optimized ? fast.max.EvaluateIntegrated(t) : multi.max.EvaluateIntegrated(t);
        // The integral runs over normalised age, so the lifetime turns it into an angle. A
        // constant speed of 2 at t = 0.5 integrates to 1; with a lifetime of 4 that is 4, the same
        // as speed 2 for 2 time units.
        ps.rotation[i] += (1.0f / ps.invStartLifetime[i]) * ((1.0f - r) * lo + r * hi);
    }
}

void RotationBySpeedModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&, ParticleSystemParticles& ps,
                                   size_t fromIndex, size_t toIndex) const
{
    if (!ps.GetUsesRotationalSpeed())
        return;
    float* speed = ps.rotationalSpeed.data();
    ForEachValue(m_Curve, ps.randomSeed.data(), kRotationBySpeedRandomOffset, fromIndex, toIndex,
                 SpeedPoint{ps.velocity.data(), ps.animatedVelocity.data(), SpeedRangeToScaleOffset(m_Range)},
                 [speed](size_t i, float v) { speed[i] += v; });
}
