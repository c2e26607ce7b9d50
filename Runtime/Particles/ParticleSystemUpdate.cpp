#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
// Ages one particle; true when it has died. A particle whose inverse
// lifetime is not finite (a start lifetime of 0 from a script) dies without
// the product, which would be NaN for an age step of 0.
bool AgeParticle(float& age, float invStartLifetime, double ageStep)
{
    if (!std::isfinite(invStartLifetime))
        return true;
    age = float(double(age) + double(invStartLifetime) * ageStep);
    return !(age <= 100.0f);
}

Matrix4x4f EmissionMatrix(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state)
{
    if (!roState.moveWithTransform)
        return state.localToWorld;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}
}

void ParticleSystem::AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& roState, float dt)
{
    state.t += dt;
    if (roState.looping)
    {
        if (state.t > roState.lengthInSec)
        {
            state.numLoops += 1;
            state.t -= roState.lengthInSec;
        }
    }
    else if (state.t > roState.lengthInSec)
    {
        state.t = roState.lengthInSec;
    }
}

void ParticleSystem::Integrate(ParticleSystemParticles& ps, size_t first, float dt)
{
    const double ageStep = double(dt) * 100.0;
    size_t count = ps.array_size();
    for (size_t i = first; i < count;)
    {
        if (AgeParticle(ps.agePercent[i], ps.invStartLifetime[i], ageStep))
        {
            ps.KillParticle(i);
            --count;
        }
        else
        {
            ++i;
        }
    }
    for (size_t i = first; i < count; ++i)
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
    if (ps.GetUsesRotationalSpeed())
    {
        for (size_t i = first; i < count; ++i)
            ps.rotation[i] += ps.rotationalSpeed[i] * dt;
    }
}

size_t ParticleSystem::AllocateParticles(ParticleSystemParticles& ps, int count)
{
    const size_t n = ps.array_size();
    const int maxParticles = m_InitialModule.GetMaxNumParticles();
    // A maximum set below 0 by a script holds nothing.
    const size_t limit = maxParticles > 0 ? size_t(maxParticles) : 0;
    const size_t wanted = n + size_t(count > 0 ? count : 0);
    const size_t target = wanted < limit ? wanted : limit;
    if (target > n && !(ps.Reserve((target + 63) / 64 * 64) && ps.Resize(target)))
    {
        ErrorStringObject("ParticleSystem could not grow its particle storage; no particles are emitted in this step.", GetInstanceID());
        return n;
    }
    if (target < n)
        ps.Resize(target);
    return n < target ? n : target;
}

void ParticleSystem::UpdateModulesPreSimulation(size_t first, size_t end, float dt)
{
    // The velocity-affecting modules after the initial one join with their
    // own behaviour; until then an enabled one is kept and does nothing.
    m_InitialModule.Update(m_ReadOnlyState, m_State, m_Particles, first, end, dt);
}

void ParticleSystem::UpdateModules(size_t first, float dt)
{
    UpdateModulesPreSimulation(first, m_Particles.array_size(), dt);
    Integrate(m_Particles, first, dt);
}

void ParticleSystem::StartParticles(const Vector3f& emitterVelocity, const Matrix4x4f& matrix, size_t first, float dt, float time,
                                    int rateCount, float timeOffset)
{
    ParticleSystemParticles& ps = m_Particles;
    m_InitialModule.Start(m_ReadOnlyState, m_State, ps, matrix, first, time);
    m_InitialModule.ApplyStartSpeed(m_ReadOnlyState, ps, first, time, emitterVelocity);
    const ParticleSystemEmissionState& e = m_State.emission;
    size_t count = ps.array_size();
    size_t k = 0;
    for (size_t i = first; i < count; ++k)
    {
        float f = k < size_t(rateCount > 0 ? rateCount : 0) ? (e.accumulator + float(k)) * e.inverseAmount : 0.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        const float a = f * dt;
        UpdateModulesPreSimulation(i, i + 1, a);
        ps.position[i] -= emitterVelocity * ((f + timeOffset) * dt);
        if (AgeParticle(ps.agePercent[i], ps.invStartLifetime[i], double(a) * 100.0))
        {
            ps.KillParticle(i);
            --count;
            continue;
        }
        ps.position[i] += (ps.animatedVelocity[i] + ps.velocity[i]) * a;
        if (ps.GetUsesRotationalSpeed())
            ps.rotation[i] += ps.rotationalSpeed[i] * a;
        ++i;
    }
}

void ParticleSystem::EmitBatch(float time, float dt, int rateCount, int count, float timeOffset)
{
    if (count <= 0)
        return;
    const size_t first = AllocateParticles(m_Particles, count);
    if (first == m_Particles.array_size())
        return;
    StartParticles(m_State.emitterVelocity, EmissionMatrix(m_ReadOnlyState, m_State), first, dt, time, rateCount, timeOffset);
}

void ParticleSystem::UpdateSteps(float step)
{
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    if (state.delayT > 0.0f)
    {
        state.delayT -= state.accumulatedDt;
        state.accumulatedDt = -state.delayT > 0.0f ? -state.delayT : 0.0f;
        state.delayT = state.delayT > 0.0f ? state.delayT : 0.0f;
    }
    if (state.accumulatedDt < step)
        return;
    float dt = step;
    for (int subStep = 0; subStep < kMaxSubStepsPerUpdate && state.accumulatedDt >= dt; ++subStep)
    {
        dt = step;
        if (state.accumulatedDt > 1000.0f)
            dt = ro.lengthInSec < 10.0f ? ro.lengthInSec : 10.0f;
        else if (state.accumulatedDt > 100.0f)
            dt = ro.lengthInSec < 1.0f ? ro.lengthInSec : 1.0f;
        const float t0 = state.t;
        AdvanceTime(state, ro, dt);
        const float t1 = state.t;
        const float remaining = state.accumulatedDt / dt - 1.0f > 0.0f ? state.accumulatedDt / dt - 1.0f : 0.0f;
        if (!ro.looping && t1 >= ro.lengthInSec)
        {
            state.stopped = true;
            state.stopEmitting = true;
        }
        UpdateModules(0, dt);
        if (m_EmissionModule.GetEmissionType() != EmissionModule::kEmissionTypeDistance && !state.stopEmitting)
        {
            int count = 0, rateCount = 0;
            if (m_EmissionModule.GetEnabled())
                m_EmissionModule.Emit(state.emission, count, rateCount, state.emitterVelocity, t0, t1, dt, ro.lengthInSec);
            EmitBatch(t1, dt, rateCount, count, remaining);
        }
        state.accumulatedDt -= dt;
        MergeParticleStorage(m_Particles, m_SecondaryParticles);
    }
}

void ParticleSystem::Update(float dt, float fixedDeltaTime)
{
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    const float scaled = dt * (ro.speed > 0.0f ? ro.speed : 0.0f);
    float step = scaled;
    if (fixedDeltaTime > 0.0f)
        step = fixedDeltaTime;
    else if (scaled > 0.03f)
        step = float(double(scaled) / std::ceil(double(scaled) / double(0.03f)));
    if (!(step >= 0.00001f))
        return;
    if (!state.playing)
        return;
    state.accumulatedDt += scaled;
    if (m_EmissionModule.GetEmissionType() == EmissionModule::kEmissionTypeDistance && !state.stopEmitting)
    {
        const float t0 = state.t;
        float t1 = t0 + state.accumulatedDt;
        t1 = ro.looping ? std::fmod(t1, ro.lengthInSec) : (t1 < ro.lengthInSec ? t1 : ro.lengthInSec);
        int count = 0, rateCount = 0;
        if (m_EmissionModule.GetEnabled())
            m_EmissionModule.Emit(state.emission, count, rateCount, state.emitterVelocity, t0, t1, scaled, ro.lengthInSec);
        EmitBatch(t1, scaled, rateCount, count, 0.0f);
    }
    UpdateSteps(step);
}
