#include <cmath>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// The excess left after one step shrinks by this share, so that the same
// time in shorter steps removes the same amount.
float DampenFactor(float dampen, float dt) { return float(1.0L - std::pow(1.0L - (long double)dampen, (long double)dt * 30.0L)); }

float Towards(float speed, float limit, float f) { return limit < speed ? (1.0f - f) * speed + limit * f : speed; }

float MagnitudeLimit(const MinMaxCurve& c, float t, float r)
{
    if (c.GetMode() == kMinMaxCurveScalar)
        return c.GetScalar();
    if (!c.IsOptimized())
        return c.EvaluateSlow(t, r);
    if (c.GetMode() == kMinMaxCurveRandomCurves || c.GetMode() == kMinMaxCurveRandomScalars)
        return (1.0f - r) * c.GetMinPolynomial().Evaluate(t) + r * c.GetMaxPolynomial().Evaluate(t);
    return c.GetMaxPolynomial().Evaluate(t);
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
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = age[i] * 0.01f;
            const float limit = MagnitudeLimit(m_Magnitude, t, GenerateRandom(seed[i] + kClampVelocityRandomOffset));
            const Vector3f v = velocity[i] + animated[i];
            const float s = Magnitude(v);
            const float clamped = Towards(s, limit, f);
            const Vector3f dir = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
            velocity[i] = dir * clamped - animated[i];
        }
        return;
    }
    Matrix4x4f m, inverse;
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
            const float w = std::fabs(v[a]);
            const float clamped = w > limits[a] ? (1.0f - f) * w + limits[a] * f : w;
            v[a] = v[a] < 0.0f ? -clamped : clamped;
        }
        if (convert)
            v = inverse.MultiplyVector3(v);
        velocity[i] = v - animated[i];
    }
}
