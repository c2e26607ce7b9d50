/*
 * Applies a force given by three curves, one per axis, over a particle's life. Update advances
 * velocities by one time step, while UpdateProcedural adds the velocity and displacement gathered
 * over the whole age at once, by integrating the curves. GetBounds uses the same double integral
 * to limit how far the force can carry a particle. Apart from the per-frame random mode, random
 * blends come from the particle's seed plus one shared offset, so the stepped and closed forms
 * choose the same blend for a particle.
 */
#include "Runtime/Particles/Modules/CurveEvaluation.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

void ForceModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                         size_t fromIndex, size_t toIndex, float dt)
{
    if (fromIndex >= toIndex)
        return;
    Matrix4x4f m;
    const bool convert = CalculateModuleTransform(m, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    Vector3f* velocity = ps.velocity.data();
    const float* age = ps.agePercent.data();
    const uint32_t* seed = ps.randomSeed.data();
    // Each branch below ends here, so the space conversion and the scaling by dt are the same for
    // every curve mode.
    auto add = [&](size_t i, Vector3f f) {
        if (convert)
            f = m.MultiplyVector3(f);
        velocity[i] += f * dt;
    };
    // Tested first, so it applies whatever the curve modes are. It advances m_Random, which is why
    // this method is not const and why its results depend on the order in which ranges are
    // processed.
    if (m_RandomizePerFrame)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            // Separate statements fix the order of the draws; as arguments of one call their order
            // would be unspecified. All three are drawn even for an axis whose curve has no use
            // for them, which keeps the sequence independent of the modes.
            const float rx = m_Random.GetFloat();
            const float ry = m_Random.GetFloat();
            const float rz = m_Random.GetFloat();
            const float t = age[i] * 0.01f;
            add(i, Vector3f(m_X.Evaluate(t, rx), m_Y.Evaluate(t, ry), m_Z.Evaluate(t, rz)));
        }
        return;
    }
    // Constant forces need neither age nor seed, so one vector serves the whole range.
    if (m_X.GetMode() == kMinMaxCurveScalar && m_Y.GetMode() == kMinMaxCurveScalar && m_Z.GetMode() == kMinMaxCurveScalar)
    {
        const Vector3f f(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
        for (size_t i = fromIndex; i < toIndex; ++i)
            add(i, f);
    }
    else if (!(m_X.IsOptimized() && m_Y.IsOptimized() && m_Z.IsOptimized()))
    {
        // One axis without the optimized form is enough to send all three through the slow
        // evaluation.
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const Vector3f r = GenerateRandom3(seed[i] + kForceRandomOffset);
            const float t = age[i] * 0.01f;
            add(i, Vector3f(m_X.EvaluateSlow(t, r.x), m_Y.EvaluateSlow(t, r.y), m_Z.EvaluateSlow(t, r.z)));
        }
    }
    else if (UsesRandomBlend(m_X) && UsesRandomBlend(m_Y) && UsesRandomBlend(m_Z))
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            // The seed does not change with age, so each axis keeps its blend for life. With curve
            // values 2 and 6 and a random 0.25, the force is 0.75 × 2 + 0.25 × 6 = 3.
            const Vector3f r = GenerateRandom3(seed[i] + kForceRandomOffset);
            const float t = age[i] * 0.01f;
            add(i, Vector3f(BlendByRandom(m_X.GetMinPolynomial().Evaluate(t), m_X.GetMaxPolynomial().Evaluate(t), r.x),
                            BlendByRandom(m_Y.GetMinPolynomial().Evaluate(t), m_Y.GetMaxPolynomial().Evaluate(t), r.y),
                            BlendByRandom(m_Z.GetMinPolynomial().Evaluate(t), m_Z.GetMaxPolynomial().Evaluate(t), r.z)));
        }
    }
    else
    {
        // A mix of modes reads the max curves only, whatever each axis's mode.
        // Copies: the stores below may alias the module's own floats.
        const TwoSegmentCurve x = m_X.GetMaxPolynomial(), y = m_Y.GetMaxPolynomial(), z = m_Z.GetMaxPolynomial();
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = age[i] * 0.01f;
            add(i, Vector3f(x.Evaluate(t), y.Evaluate(t), z.Evaluate(t)));
        }
    }
}

void ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state,
                                   ParticleSystemParticles& ps) const
{
    Matrix4x4f m;
    const bool convert = CalculateModuleTransform(m, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    const MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    const bool optimized = m_X.IsOptimized() && m_Y.IsOptimized() && m_Z.IsOptimized();
    // Integration rewrites a curve in place, so velocity and displacement each need their own
    // copy. The module's stored curves stay untouched.
    TwoSegmentCurvePair fastOnce[3], fastTwice[3];
    MultiSegmentCurvePair multiOnce[3], multiTwice[3];
    for (int a = 0; a < 3; ++a)
    {
        if (optimized)
        {
            // The pair is filled with the max curve first and the min curve second; swapping them
            // would reverse the random blend.
            fastOnce[a] = TwoSegmentCurvePair{curves[a]->GetMaxPolynomial(), curves[a]->GetMinPolynomial()};
            fastTwice[a] = fastOnce[a];
            fastOnce[a].Integrate();
            fastTwice[a].DoubleIntegrate();
        }
        else
        {
            curves[a]->BuildMultiSegmentCurves(multiOnce[a]);
            curves[a]->BuildMultiSegmentCurves(multiTwice[a]);
            multiOnce[a].Integrate();
            multiTwice[a].DoubleIntegrate();
        }
    }
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f r = GenerateRandom3(ps.randomSeed[i] + kForceRandomOffset);
        const float rv[3] = {r.x, r.y, r.z};
        const float t = ps.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / ps.invStartLifetime[i];
        float d[3], v[3];
        for (int a = 0; a < 3; ++a)
        {
            if (optimized)
            {
                // Blending after integrating equals integrating the blended curve, because the
                // random weight is constant over the particle's life.
                d[a] = BlendByRandom(fastTwice[a].min.EvaluateDoubleIntegrated(t), fastTwice[a].max.EvaluateDoubleIntegrated(t), rv[a]);
                v[a] = BlendByRandom(fastOnce[a].min.EvaluateIntegrated(t), fastOnce[a].max.EvaluateIntegrated(t), rv[a]);
            }
            else
            {
                d[a] = BlendByRandom(multiTwice[a].min.EvaluateDoubleIntegrated(t), multiTwice[a].max.EvaluateDoubleIntegrated(t), rv[a]);
                v[a] = BlendByRandom(multiOnce[a].min.EvaluateIntegrated(t), multiOnce[a].max.EvaluateIntegrated(t), rv[a]);
            }
        }
        // The curves run over normalized age, so each integration owes one factor of lifetime. A
        // constant force of 2 at half of a 4 second life gives velocity 2 × 0.5 × 4 = 4 and
        // displacement 2 × 0.125 × 16 = 4, as two seconds of that force should.
        Vector3f displacement = Vector3f(d[0], d[1], d[2]) * (lifetime * lifetime);
        Vector3f velocity = Vector3f(v[0], v[1], v[2]) * lifetime;
        if (convert)
        {
            displacement = m.MultiplyVector3(displacement);
            velocity = m.MultiplyVector3(velocity);
        }
        // Both results are added to what the arrays hold, so a second run on the same particles
        // would count the force twice.
        ps.position[i] += displacement;
        ps.velocity[i] += velocity;
    }
}

void ForceModule::GetBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float maxLifetime) const
{
    // (value × T) × T, each product rounded.
    Vector2f ranges[3] = {m_X.FindMinMaxDoubleIntegrated(), m_Y.FindMinMaxDoubleIntegrated(), m_Z.FindMinMaxDoubleIntegrated()};
    // This is the first lifetime factor; the second goes to DisplacementBounds as an argument. A
    // constant force of 2 has a full double integral of 1, so 3 seconds give 3 here and 9 in the
    // end.
    for (Vector2f& range : ranges)
        range *= maxLifetime;
    DisplacementBounds(out, ranges, maxLifetime, m_InWorldSpace, localToWorld);
}
