/*
 * Slows particles that move faster than a curve-driven limit by taking off a share of the excess
 * each step. Update turns the dampen setting and dt into that share once, then limits either the
 * length of the velocity, through ClampMagnitudes with a limit rule picked by curve kind, or each
 * axis on its own. Both paths judge the sum of velocity and animatedVelocity but write back only
 * velocity, so the animated part is added before the test and taken off after it.
 */
#include <cmath>

#include "Runtime/Particles/Modules/CurveEvaluation.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// The excess left after one step shrinks by this share, so that the same
// time in shorter steps removes the same amount.
float DampenFactor(float dampen, float dt) { return float(1.0L - std::pow(1.0L - (long double)dampen, (long double)dt * 30.0L)); }

// With limit 4, speed 10 and f 0.5 the result is 7; a speed at or under the limit comes back
// unchanged.
float Towards(float speed, float limit, float f) { return limit < speed ? (1.0f - f) * speed + limit * f : speed; }

// One loop per limit rule; the random value is drawn only where the rule
// uses it.
template<class LimitOf>
void ClampMagnitudes(Vector3f* velocity, const Vector3f* animated, size_t fromIndex, size_t toIndex, float f, LimitOf limitOf)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float limit = limitOf(i);
        const Vector3f v = velocity[i] + animated[i];
        const float s = Magnitude(v);
        const float clamped = Towards(s, limit, f);
        // Below this length the direction is taken as zero rather than dividing by almost nothing;
        // the total velocity then becomes exactly zero.
        const Vector3f dir = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
        velocity[i] = dir * clamped - animated[i];
    }
}
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                                 size_t fromIndex, size_t toIndex, float dt) const
{
    if (fromIndex >= toIndex)
        return;
    const float f = DampenFactor(m_Dampen, dt);
    Vector3f* velocity = ps.velocity.data();
    const Vector3f* animated = ps.animatedVelocity.data();
    const float* age = ps.agePercent.data();
    const uint32_t* seed = ps.randomSeed.data();
    if (!m_SeparateAxis)
    {
        const MinMaxCurve& c = m_Magnitude;
        // Copies: the stores below may alias the module's own floats.
        const TwoSegmentCurve lo = c.GetMinPolynomial();
        const TwoSegmentCurve hi = c.GetMaxPolynomial();
        if (c.GetMode() == kMinMaxCurveScalar)
        {
            const float limit = c.GetScalar();
            ClampMagnitudes(velocity, animated, fromIndex, toIndex, f, [limit](size_t) { return limit; });
        }
        else if (!c.IsOptimized())
        {
            ClampMagnitudes(velocity, animated, fromIndex, toIndex, f,
                            [&](size_t i) { return c.EvaluateSlow(age[i] * 0.01f, GenerateRandom(seed[i] + kClampVelocityRandomOffset)); });
        }
        else if (UsesRandomBlend(c))
        {
            ClampMagnitudes(velocity, animated, fromIndex, toIndex, f, [&](size_t i) {
                const float t = age[i] * 0.01f;
                return BlendByRandom(lo.Evaluate(t), hi.Evaluate(t), GenerateRandom(seed[i] + kClampVelocityRandomOffset));
            });
        }
        else
        {
            ClampMagnitudes(velocity, animated, fromIndex, toIndex, f, [&](size_t i) { return hi.Evaluate(age[i] * 0.01f); });
        }
        return;
    }
    Matrix4x4f m, inverse;
    // The per-axis limits apply along the axes of the module's chosen space, so velocities are
    // turned into it when it differs from the particles' space, and back before the store.
    const bool convert = CalculateModuleTransforms(m, inverse, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const Vector3f r = GenerateRandom3(seed[i] + kClampVelocityRandomOffset);
        const float t = age[i] * 0.01f;
        Vector3f v = velocity[i] + animated[i];
        if (convert)
            v = m.MultiplyVector3(v);
        const float limits[3] = {m_X.Evaluate(t, r.x), m_Y.Evaluate(t, r.y), m_Z.Evaluate(t, r.z)};
        for (int a = 0; a < 3; ++a)
        {
            // The limit is compared with the absolute value and the sign put back afterwards, so
            // -10 against limit 4 with f 0.5 gives -7.
            const float w = std::fabs(v[a]);
            const float clamped = w > limits[a] ? (1.0f - f) * w + limits[a] * f : w;
            v[a] = v[a] < 0.0f ? -clamped : clamped;
        }
        if (convert)
            v = inverse.MultiplyVector3(v);
        velocity[i] = v - animated[i];
    }
}
