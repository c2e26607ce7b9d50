/*
 * Adds a velocity given by three curves, one for each axis, to the particles. Update works on a
 * range and only adds to animatedVelocity, leaving positions alone; UpdateProcedural handles all
 * particles and also adds the displacement built up since birth, from integrated curves. Both use
 * the same random offset and the same module transform. CalculateProceduralBounds derives bounds
 * from the integrated ranges of the same curves.
 */
#include "Runtime/Particles/Modules/CurveEvaluation.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
bool AllScalar(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.GetMode() == kMinMaxCurveScalar && y.GetMode() == kMinMaxCurveScalar && z.GetMode() == kMinMaxCurveScalar;
}

bool AllOptimized(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
}

}

void VelocityModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                            size_t fromIndex, size_t toIndex) const
{
    if (fromIndex >= toIndex)
        return;
    Matrix4x4f m;
    // When this returns false, m is not read and the curve values are used as they are.
    const bool convert = CalculateModuleTransform(m, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    Vector3f* animated = ps.animatedVelocity.data();
    const float* age = ps.agePercent.data();
    const uint32_t* seed = ps.randomSeed.data();
    // The value is added, so animatedVelocity must be reset elsewhere before a new round of
    // updates. Only the vector part of m applies, as a velocity has no origin.
    auto add = [&](size_t i, Vector3f v) { animated[i] += convert ? m.MultiplyVector3(v) : v; };
    // One loop per evaluation rule, chosen from all three curves together.
    if (AllScalar(m_X, m_Y, m_Z))
    {
        const Vector3f v(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
        for (size_t i = fromIndex; i < toIndex; ++i)
            add(i, v);
    }
    else if (!AllOptimized(m_X, m_Y, m_Z))
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            // Three random numbers from one seed let the axes vary independently of each other.
            const Vector3f r = GenerateRandom3(seed[i] + kVelocityRandomOffset);
            const float t = age[i] * 0.01f;
            add(i, Vector3f(m_X.EvaluateSlow(t, r.x), m_Y.EvaluateSlow(t, r.y), m_Z.EvaluateSlow(t, r.z)));
        }
    }
    else if (UsesRandomBlend(m_X) && UsesRandomBlend(m_Y) && UsesRandomBlend(m_Z))
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const Vector3f r = GenerateRandom3(seed[i] + kVelocityRandomOffset);
            const float t = age[i] * 0.01f;
            add(i, Vector3f(BlendByRandom(m_X.GetMinPolynomial().Evaluate(t), m_X.GetMaxPolynomial().Evaluate(t), r.x),
                            BlendByRandom(m_Y.GetMinPolynomial().Evaluate(t), m_Y.GetMaxPolynomial().Evaluate(t), r.y),
                            BlendByRandom(m_Z.GetMinPolynomial().Evaluate(t), m_Z.GetMaxPolynomial().Evaluate(t), r.z)));
        }
    }
    else
    {
        // Copies: the stores below may alias the module's own floats.
        const TwoSegmentCurve x = m_X.GetMaxPolynomial(), y = m_Y.GetMaxPolynomial(), z = m_Z.GetMaxPolynomial();
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = age[i] * 0.01f;
            add(i, Vector3f(x.Evaluate(t), y.Evaluate(t), z.Evaluate(t)));
        }
    }
}

// Computes position from age in one step instead of summing over frames. It adds to position,
// which must therefore hold the starting point on entry; running it twice would move the particles
// twice.
void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state,
                                      ParticleSystemParticles& ps) const
{
    Matrix4x4f m;
    const bool convert = CalculateModuleTransform(m, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    const MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    const bool optimized = AllOptimized(m_X, m_Y, m_Z);
    TwoSegmentCurvePair fast[3];
    MultiSegmentCurvePair multi[3];
    // Integration is done once per axis before the particle loop and does not depend on the
    // particle. If even one axis lacks the fast form, all three take the multi-segment path, since
    // the loop below picks the form with a single flag.
    for (int a = 0; a < 3; ++a)
    {
        if (optimized)
        {
            fast[a].max = curves[a]->GetMaxPolynomial();
            fast[a].min = curves[a]->GetMinPolynomial();
            fast[a].Integrate();
        }
        else
        {
            curves[a]->BuildMultiSegmentCurves(multi[a]);
            multi[a].Integrate();
        }
    }
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        // The same draw as in Update, so a particle gets the same random numbers on either path.
        const Vector3f r = GenerateRandom3(ps.randomSeed[i] + kVelocityRandomOffset);
        const float rv[3] = {r.x, r.y, r.z};
        const float t = ps.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / ps.invStartLifetime[i];
        float d[3], v[3];
        for (int a = 0; a < 3; ++a)
        {
            const float lo = optimized ? fast[a].min.EvaluateIntegrated(t) : multi[a].min.EvaluateIntegrated(t);
            const float hi = optimized ? fast[a].max.EvaluateIntegrated(t) : multi[a].max.EvaluateIntegrated(t);
            // The integral is over normalised age, so it is scaled by the lifetime to become a
            // distance. A constant velocity of 3 at t = 0.5 integrates to 1.5; with a lifetime of
            // 4 the particle has moved 6, which is 3 for 2 time units.
            d[a] = BlendByRandom(lo, hi, rv[a]) * lifetime;
            // The velocity comes from the plain curve, not the integrated one, and needs no
            // lifetime factor.
            v[a] = curves[a]->Evaluate(t, rv[a]);
        }
        Vector3f displacement(d[0], d[1], d[2]);
        Vector3f velocity(v[0], v[1], v[2]);
        if (convert)
        {
            // Both are directions, so the transform's translation must not enter; otherwise every
            // particle would be shifted by it.
            displacement = m.MultiplyVector3(displacement);
            velocity = m.MultiplyVector3(velocity);
        }
        ps.position[i] += displacement;
        ps.animatedVelocity[i] += velocity;
    }
}

void VelocityModule::CalculateProceduralBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float maxLifetime) const
{
    // Lowest and highest value of each integrated curve, still per unit of lifetime; maxLifetime
    // is passed along so that the longest-lived particle can be covered.
    const Vector2f ranges[3] = {m_X.FindMinMaxIntegrated(), m_Y.FindMinMaxIntegrated(), m_Z.FindMinMaxIntegrated()};
    DisplacementBounds(out, ranges, maxLifetime, m_InWorldSpace, localToWorld);
}
