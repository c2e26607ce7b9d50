/*
 * Advances a particle system through time. Update scales the frame time, picks a step length and
 * hands over to UpdateSteps, which moves the clock, updates the living particles, emits new ones
 * and merges those that other systems have triggered. In procedural mode the steps only keep
 * records of emissions, and UpdateProcedural then rebuilds the particles from them in closed form.
 * Long gaps are shortened by SkipTime, using SimulatedSpan as the limit of what can still matter.
 * UpdateRenderAttributes derives colors, sizes and sheet frames for drawing without changing the
 * particles.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/QuitRequest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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
    // Negated so that a NaN age dies too. A particle at exactly 100 still lives.
    return !(age <= 100.0f);
}

Matrix4x4f EmissionMatrix(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state)
{
    // World-space particles are placed by the emitter's transform; particles in the system's own
    // space need no placement.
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
    // Requests already queued grow older with the parent, so EmitFromData can simulate the delay.
    // UpdateSteps calls this before the modules, so a request queued later in the same step starts
    // at 0.
    for (PendingSubEmission& pending : state.pendingSubEmissions)
        pending.waitTime += dt;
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

// Ages the particles from first on, removes the dead and then moves the survivors. Death triggers
// fire only if a system is passed.
void ParticleSystem::Integrate(ParticleSystemParticles& ps, size_t first, float dt, ParticleSystem* system)
{
    const double ageStep = double(dt) * 100.0;
    size_t count = ps.array_size();
    for (size_t i = first; i < count;)
    {
        if (AgeParticle(ps.agePercent[i], ps.invStartLifetime[i], ageStep))
        {
            if (system != nullptr)
                system->KillParticle(ps, i);
            else
                ps.KillParticle(i);
            // i stays, because the removal closes the gap and slot i now holds a particle not yet
            // aged.
            --count;
        }
        else
        {
            ++i;
        }
    }
    // Raw pointers: without strict aliasing every store would reload the
    // arrays' data pointers.
    Vector3f* position = ps.position.data();
    const Vector3f* velocity = ps.velocity.data();
    const Vector3f* animatedVelocity = ps.animatedVelocity.data();
    for (size_t i = first; i < count; ++i)
        position[i] += (velocity[i] + animatedVelocity[i]) * dt;
    if (ps.GetUsesRotationalSpeed())
    {
        float* rotation = ps.rotation.data();
        const float* rotationalSpeed = ps.rotationalSpeed.data();
        for (size_t i = first; i < count; ++i)
            rotation[i] += rotationalSpeed[i] * dt;
    }
}

// Adds up to count particles and returns the index of the first new one. Callers compare it with
// array_size(): equal means none were added. With 90 particles, a count of 20 and a limit of 100,
// it returns 90 and adds ten. If the limit has dropped below the current size, the storage is cut
// to it.
size_t ParticleSystem::AllocateParticles(ParticleSystemParticles& ps, int count)
{
    const size_t n = ps.array_size();
    const size_t limit = GetParticleLimit();
    const size_t wanted = n + size_t(count > 0 ? count : 0);
    const size_t target = wanted < limit ? wanted : limit;
    // The channels grow by half at least, so that a system filling up step
    // by step copies each particle a few times only.
    const size_t capacity = ps.position.capacity();
    // A capacity of 64 with a target of 65 asks for 96, which the rounding to whole blocks of 64
    // below turns into 128.
    const size_t room = target > capacity ? std::min(std::max(target, capacity + capacity / 2), limit) : capacity;
    if (target > n && !(ps.Reserve((room + 63) / 64 * 64) && ps.Resize(target)))
    {
        ErrorStringObject("ParticleSystem could not grow its particle storage; no particles are emitted in this step.", GetInstanceID());
        return n;
    }
    if (target < n)
        ps.Resize(target);
    return n < target ? n : target;
}

// Runs the modules that act before the movement, on [first, end). Each sees what the earlier ones
// wrote, so the sequence is part of the result: the clamp follows the velocity and force modules,
// and rotation by speed follows the clamp.
void ParticleSystem::UpdateModulesPreSimulation(ParticleSystemParticles& ps, size_t first, size_t end, float dt)
{
    m_InitialModule.Update(m_ReadOnlyState, m_State, ps, first, end, dt);
    if (m_RotationModule.GetEnabled())
        m_RotationModule.Update(m_ReadOnlyState, m_State, ps, first, end);
    if (m_VelocityModule.GetEnabled())
        m_VelocityModule.Update(m_ReadOnlyState, m_State, ps, first, end);
    if (m_ForceModule.GetEnabled())
        m_ForceModule.Update(m_ReadOnlyState, m_State, ps, first, end, dt);
    if (m_ExternalForcesModule.GetEnabled())
        m_ExternalForcesModule.Update(m_ReadOnlyState, m_State, ps, first, end, dt);
    if (m_ClampVelocityModule.GetEnabled())
        m_ClampVelocityModule.Update(m_ReadOnlyState, m_State, ps, first, end, dt);
    if (m_RotationBySpeedModule.GetEnabled())
        m_RotationBySpeedModule.Update(m_ReadOnlyState, m_State, ps, first, end);
}

void ParticleSystem::UpdateModules(ParticleSystemParticles& ps, size_t first, float dt)
{
    UpdateModulesPreSimulation(ps, first, ps.array_size(), dt);
    Integrate(ps, first, dt, this);
    // The size is read again because Integrate may have removed particles, and the dead must not
    // trigger births.
    if (m_SubModule.GetEnabled())
        EmitBirthSubEmitters(ps, first, ps.array_size(), dt);
    if (m_CollisionModule.GetEnabled())
        m_CollisionModule.Update(m_ReadOnlyState, m_State, ps, first, dt, *this);
}

// Initialises the particles from first on, then simulates each for its own share of the step, so
// that one frame's births do not sit in a single clump. They must not also go through
// UpdateModules for the same step, or they would age twice.
void ParticleSystem::StartParticles(ParticleSystemParticles& ps, const ParticleSystemEmissionState& e, const Vector3f& emitterVelocity,
                                    const Matrix4x4f& matrix, size_t first, float dt, float time, int rateCount, float timeOffset)
{
    m_InitialModule.Start(m_ReadOnlyState, m_State, ps, matrix, first, time);
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.Start(m_ReadOnlyState, m_State, ps, matrix, first);
    m_InitialModule.ApplyStartSpeed(m_ReadOnlyState, ps, first, time, emitterVelocity);
    const bool birthTriggers = m_SubModule.GetEnabled();
    size_t count = ps.array_size();
    size_t k = 0;
    // k counts the births and advances after a kill as well, while i then stays on the refilled
    // slot.
    for (size_t i = first; i < count; ++k)
    {
        // The share of the step already lived. With an accumulator of 0.5 and an inverse amount of
        // 0.25, four rate particles get 0.125, 0.375, 0.625 and 0.875; at a dt of 0.02 the last is
        // 0.0175 seconds old. Particles beyond rateCount get 0 and are born at the step's end.
        float f = k < size_t(rateCount > 0 ? rateCount : 0) ? (e.accumulator + float(k)) * e.inverseAmount : 0.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        const float a = f * dt;
        UpdateModulesPreSimulation(ps, i, i + 1, a);
        // Moves the start back to where the emitter was at the birth. timeOffset adds the whole
        // steps that still follow in this update.
        ps.position[i] -= emitterVelocity * ((f + timeOffset) * dt);
        if (AgeParticle(ps.agePercent[i], ps.invStartLifetime[i], double(a) * 100.0))
        {
            KillParticle(ps, i);
            --count;
            continue;
        }
        ps.position[i] += (ps.animatedVelocity[i] + ps.velocity[i]) * a;
        if (ps.GetUsesRotationalSpeed())
            ps.rotation[i] += ps.rotationalSpeed[i] * a;
        // Only for the part of the step the particle has lived.
        if (birthTriggers)
            EmitBirthSubEmitters(ps, i, i + 1, a);
        ++i;
    }
}

void ParticleSystem::EmitBatch(float time, float dt, int rateCount, int count, float timeOffset)
{
    if (count <= 0)
        return;
    const size_t first = AllocateParticles(m_Particles, count);
    // The particle limit is reached or the storage could not grow.
    if (first == m_Particles.array_size())
        return;
    StartParticles(m_Particles, m_State.emission, m_State.emitterVelocity, EmissionMatrix(m_ReadOnlyState, m_State), first, dt, time,
                   rateCount, timeOffset);
}

// Stores an emission instead of particles. The count is cut so that all records together stay
// within the particle limit: 990 recorded, 20 wanted and a limit of 1000 leave 10. The sums are
// 64-bit, so adding counts cannot overflow an int.
void ParticleSystem::RecordEmissionReplay(float dt, int rateCount, int count)
{
    long long live = 0;
    for (const EmissionReplay& replay : m_State.emitReplay)
        live += replay.count;
    const long long limit = (long long)GetParticleLimit();
    const long long total = live + (count > 0 ? count : 0);
    const long long n = (total < limit ? total : limit) - live;
    if (n <= 0)
        return;
    const EmissionReplay replay = {m_State.t, 0.0f, m_State.emission.accumulator, m_State.emission.inverseAmount * dt, int(n),
                                   rateCount, 0};
    m_State.emitReplay.push_back(replay);
}

// Rebuilds the whole storage from the emission records. Nothing is carried over from the last
// frame's particles, so whatever varies between them must come from the record or the particle's
// seed.
void ParticleSystem::UpdateProcedural()
{
    ParticleSystemParticles& ps = m_Particles;
    ps.Resize(0);
    const Vector3f g = m_InitialModule.GetGravity(m_ReadOnlyState, m_State);
    dynamic_array<EmissionReplay>& replays = m_State.emitReplay;
    for (size_t r = 0; r < replays.size();)
    {
        const EmissionReplay& replay = replays[r];
        const size_t first = ps.array_size();
        m_InitialModule.StartProcedural(m_ReadOnlyState, m_State, ps, replay);
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.Start(m_ReadOnlyState, m_State, ps,
                                m_ReadOnlyState.moveWithTransform ? Matrix4x4f::identity : m_State.localToWorld, first);
        const float t = replay.emissionTime / m_ReadOnlyState.lengthInSec;
        const size_t count = ps.array_size();
        for (size_t j = first; j < count; ++j)
        {
            // The seed belongs to the particle, so each rebuild finds the same start speed.
            const float speed = m_InitialModule.GetSpeedCurve().Evaluate(t, GenerateRandom(ps.randomSeed[j] + kStartSpeedRandomOffset));
            const Vector3f v0 = ps.velocity[j] * speed;
            // The particle's own age: the record's survivors close up, so
            // their place in the record no longer gives their share of the step.
            const float a = float(double(ps.agePercent[j]) * 0.01 / double(ps.invStartLifetime[j]));
            // Constant acceleration in closed form. An age of 50 percent at an inverse lifetime of
            // 0.25 is a = 2; with v0 = 5 upwards and g = -10 the offset is 10 - 20 = -10 and the
            // velocity 5 - 20 = -15.
            ps.position[j] += v0 * a + g * (a * a * 0.5f);
            ps.velocity[j] = v0 + g * a;
        }
        if (count == first)
        {
            // A record without living particles is replaced by the last one, and r stays so that
            // this one is processed too. The replay reference must not be used after this.
            replays[r] = replays.back();
            replays.pop_back();
            continue;
        }
        ++r;
    }
    if (m_RotationModule.GetEnabled())
        m_RotationModule.UpdateProcedural(m_State, ps);
    if (m_VelocityModule.GetEnabled())
        m_VelocityModule.UpdateProcedural(m_ReadOnlyState, m_State, ps);
    if (m_ForceModule.GetEnabled())
        m_ForceModule.UpdateProcedural(m_ReadOnlyState, m_State, ps);
}

// Estimates the particle work of an update before it runs: the live count summed over the steps,
// plus the final count and 5. Ten particles and two steps that emit three each give 13 + 16 + 16 +
// 5 = 50. Deaths are not subtracted, which errs on the high side.
int ParticleSystem::EstimateEmission(float dt, float fixedDeltaTime) const
{
    float step = dt;
    if (fixedDeltaTime > 0.0f)
        step = fixedDeltaTime;
    else if (dt > 0.03f)
        step = float(double(dt) / std::ceil(double(dt) / double(0.03f)));
    if (!(step >= 0.00001f))
        return 5;
    // A copy, so trying out the emission does not disturb the carry of the real one.
    ParticleSystemEmissionState emission = m_State.emission;
    double running = double(m_Particles.array_size());
    double sum = 0.0;
    float t = m_State.t;
    const int steps = int(std::min(double(dt) / double(step) + 0.5, double(kMaxSubStepsPerUpdate)));
    for (int i = 0; i < steps && sum < 1e9; ++i)
    {
        const float t0 = t;
        float t1 = t + step;
        t1 = m_ReadOnlyState.looping ? std::fmod(t1, m_ReadOnlyState.lengthInSec) : std::min(t1, m_ReadOnlyState.lengthInSec);
        int count = 0, rateCount = 0;
        if (m_EmissionModule.GetEnabled())
            m_EmissionModule.Emit(emission, count, rateCount, m_State.emitterVelocity, t0, t1, step, m_ReadOnlyState.lengthInSec);
        running += count;
        sum += running;
        t = t1;
    }
    const double total = sum + running + 5.0;
    // Limited in double, since converting a larger value to int would be undefined.
    return int(std::min(total, 2147483647.0));
}

// Moves the clocks without simulating particles. With a length of 5, t = 1 and dt = 12 give 13:
// two loops and a new t of 3. Queued requests and replay records age along, so they stay in step
// with the system.
void ParticleSystem::SkipTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& roState, double dt)
{
    if (!(dt > 0.0))
        return;
    const double length = roState.lengthInSec;
    const double t = double(state.t) + dt;
    if (roState.looping && length > 0.0)
    {
        const double loops = std::floor(t / length);
        // Saturates, because an out-of-range double must not be converted to int.
        state.numLoops = int(std::min(double(state.numLoops) + loops, double(std::numeric_limits<int>::max())));
        state.t = float(std::fmod(t, length));
    }
    else
    {
        state.t = float(std::min(t, std::max(length, 0.0)));
    }
    const float skipped = float(dt);
    for (PendingSubEmission& pending : state.pendingSubEmissions)
        pending.waitTime += skipped;
    for (EmissionReplay& replay : state.emitReplay)
        replay.elapsed += skipped;
}

// The time after which nothing alive now can remain: the longest lifetime, of the system or its
// sub-emitter chain, plus one length. Lifetimes of 3 and 6 with a length of 5 give 11. An infinite
// or NaN sum yields the upper limit.
double ParticleSystem::SimulatedSpan() const
{
    const double lifetime = std::max(double(m_InitialModule.GetLifeTimeCurve().FindMinMax().y), double(m_State.chainLifetime));
    const double span = std::max(lifetime, 0.0) + double(std::max(m_ReadOnlyState.lengthInSec, 0.0f));
    return std::isfinite(span) ? std::min(span, kMaxSimulatedSpan) : kMaxSimulatedSpan;
}

// Spends accumulatedDt in steps and stores what is left for the next call. capped selects frame
// updates with their lower step limit; otherwise the call must use up the time, by steps or by
// skipping.
void ParticleSystem::UpdateSteps(float step, bool procedural, bool capped)
{
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    if (state.delayT > 0.0f)
    {
        state.delayT -= state.accumulatedDt;
        // Time beyond the delay is kept: a delay of 0.5 with 0.7 accumulated leaves 0.2 to
        // simulate. It must be read before the next line sets the negative delay to 0.
        state.accumulatedDt = -state.delayT > 0.0f ? -state.delayT : 0.0f;
        state.delayT = state.delayT > 0.0f ? state.delayT : 0.0f;
    }
    state.lastStepCount = 0;
    if (state.accumulatedDt < step)
        return;
    // In double, so that a step always takes something off.
    double accumulated = state.accumulatedDt;
    const double span = SimulatedSpan();
    // Nothing born before the last span lives at its end: the time before it
    // only moves the clock, so that a huge time or speed ends.
    if (!capped && accumulated > span + step)
    {
        SkipTime(state, ro, accumulated - span);
        accumulated = span;
    }
    // Fixed steps (Simulate) are bounded by the long-gap rules and the step
    // limit; frame updates by the cap, the rest carried to the next frame.
    const int maxSubSteps = capped ? kMaxSubStepsPerUpdate : kMaxSimulateSteps;
    float dt = step;
    int subStep = 0;
    for (; subStep < maxSubSteps && accumulated >= dt; ++subStep)
    {
        // A quit from the terminal ends a long simulation, so the frame
        // returns and the quit is handled.
        if (IsExternalQuitRequested())
        {
            accumulated = 0.0;
            break;
        }
        dt = step;
        // Large remainders take coarse steps: with a length of 5, steps of 5 above 1000 seconds,
        // then of 1 down to 100, then the normal step. They stay within the length, as the single
        // wrap in AdvanceTime needs.
        if (accumulated > 1000.0)
            dt = ro.lengthInSec < 10.0f ? ro.lengthInSec : 10.0f;
        else if (accumulated > 100.0)
            dt = ro.lengthInSec < 1.0f ? ro.lengthInSec : 1.0f;
        const float t0 = state.t;
        AdvanceTime(state, ro, dt);
        const float t1 = state.t;
        // Whole steps still to come after this one: 0.06 accumulated at a dt of 0.02 leaves 2.
        // StartParticles uses it to move births back along the emitter's path.
        const float remaining = float(std::max(accumulated / dt - 1.0, 0.0));
        // At the end of a single run emission stops, in this step already, while living particles
        // continue.
        if (!ro.looping && t1 >= ro.lengthInSec)
        {
            state.stopped = true;
            state.stopEmitting = true;
        }
        if (procedural)
        {
            for (EmissionReplay& replay : state.emitReplay)
                replay.elapsed += dt;
        }
        else
        {
            // Existing particles are updated before new ones are emitted, since StartParticles
            // gives the newborn their own part of this step.
            UpdateModules(m_Particles, 0, dt);
        }
        // Distance emission is handled once per update in Update, so it is left out of the steps.
        if (m_EmissionModule.GetEmissionType() != EmissionModule::kEmissionTypeDistance && !state.stopEmitting)
        {
            int count = 0, rateCount = 0;
            if (m_EmissionModule.GetEnabled())
                m_EmissionModule.Emit(state.emission, count, rateCount, state.emitterVelocity, t0, t1, dt, ro.lengthInSec);
            count = std::min(count, kMaxParticlesEmittedPerStep);
            if (procedural)
                RecordEmissionReplay(dt, rateCount, count);
            else
                EmitBatch(t1, dt, rateCount, count, remaining);
        }
        accumulated -= dt;
        // Particles that triggers put into the secondary storage join after the step, so they take
        // part from the next one on.
        MergeParticleStorage(m_Particles, m_SecondaryParticles);
    }
    state.lastStepCount = subStep;
    if (!capped && accumulated >= dt)
    {
        // Past the step limit: the rest moves only the clock.
        SkipTime(state, ro, accumulated);
        accumulated = 0.0;
    }
    else if (accumulated > span)
    {
        // The carry keeps only what can still matter.
        SkipTime(state, ro, accumulated - span);
        accumulated = span;
    }
    state.accumulatedDt = float(accumulated);
}

// Runs one frame or one fixed-step simulation. A positive fixedDeltaTime sets the step and lifts
// the frame cap; otherwise the step follows from the scaled time.
void ParticleSystem::Update(float dt, float fixedDeltaTime, bool procedural, int raycastBudget)
{
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    state.rayBudget = raycastBudget;
    // Finite however fast the system plays; the steps bound the rest.
    const float scaled = float(std::min(double(dt) * double(ro.speed > 0.0f ? ro.speed : 0.0f), double(kMaxSimulatedSpan)));
    float step = scaled;
    if (fixedDeltaTime > 0.0f)
        step = fixedDeltaTime;
    else if (scaled > 0.03f)
        step = float(double(scaled) / std::ceil(double(scaled) / double(0.03f)));
    // Also leaves on a zero or NaN step, as with a speed of 0 and no fixed step; the bounds then
    // stay as they were.
    if (!(step >= 0.00001f))
        return;
    if (state.playing)
    {
        state.accumulatedDt += scaled;
        if (m_EmissionModule.GetEmissionType() == EmissionModule::kEmissionTypeDistance && !state.stopEmitting)
        {
            const float t0 = state.t;
            float t1 = t0 + state.accumulatedDt;
            t1 = ro.looping ? std::fmod(t1, ro.lengthInSec) : (t1 < ro.lengthInSec ? t1 : ro.lengthInSec);
            int count = 0, rateCount = 0;
            if (m_EmissionModule.GetEnabled())
                m_EmissionModule.Emit(state.emission, count, rateCount, state.emitterVelocity, t0, t1, scaled, ro.lengthInSec);
            EmitBatch(t1, scaled, rateCount, std::min(count, kMaxParticlesEmittedPerStep), 0.0f);
        }
        UpdateSteps(step, procedural, !(fixedDeltaTime > 0.0f));
        if (procedural)
            UpdateProcedural();
    }
    UpdateBounds();
}

// Fills the drawing attributes for [first, end), limited to the particles present and the room in
// the arrays. The modules work on the copies, so the particles keep their own color and size, and
// a later call does not apply a module twice.
void ParticleSystem::UpdateRenderAttributes(const ParticleSystemParticles& ps, ParticleRenderAttributes& attributes, size_t first,
                                            size_t end) const
{
    end = std::min(end, std::min(ps.array_size(), attributes.capacity));
    if (first >= end)
        return;
    for (size_t i = first; i < end; ++i)
    {
        attributes.color[i] = ps.color[i];
        attributes.size[i] = ps.size[i];
    }
    if (m_ColorModule.GetEnabled())
        m_ColorModule.Update(ps, attributes.color, first, end);
    if (m_ColorBySpeedModule.GetEnabled())
        m_ColorBySpeedModule.Update(ps, attributes.color, first, end);
    if (m_SizeModule.GetEnabled())
        m_SizeModule.Update(ps, attributes.size, first, end);
    if (m_SizeBySpeedModule.GetEnabled())
        m_SizeBySpeedModule.Update(ps, attributes.size, first, end);
    // After the color modules, which work on the unswapped channels.
    if (gGraphicsCaps.needsToSwizzleVertexColors)
    {
        for (size_t i = first; i < end; ++i)
            std::swap(attributes.color[i].r, attributes.color[i].b);
    }
    if (m_UVModule.GetEnabled())
    {
        if (attributes.sheetFrame == nullptr)
        {
            // Created on first use and for the full capacity, so later ranges fit as well. If this
            // fails the pointer stays null, and the sorting code skips the array.
            attributes.sheetFrame = static_cast<float*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, attributes.capacity * sizeof(float), 16));
            if (attributes.sheetFrame == nullptr)
                return;
            // The slots before this range have no frames yet and must not hold uninitialised
            // values.
            std::fill(attributes.sheetFrame, attributes.sheetFrame + first, 0.0f);
        }
        m_UVModule.Update(ps, attributes.sheetFrame, first, end);
    }
    else if (attributes.sheetFrame != nullptr)
    {
        // The module is off but the array still exists, so old frames are cleared.
        std::fill(attributes.sheetFrame + first, attributes.sheetFrame + end, 0.0f);
    }
}

// Without the sheet module the texture counts as a single tile, so x and y are set in either case.
void ParticleSystem::GetNumTiles(int& x, int& y) const
{
    x = y = 1;
    if (m_UVModule.GetEnabled())
        m_UVModule.GetNumTiles(x, y);
}
