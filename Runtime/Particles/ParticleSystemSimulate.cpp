// The component's life (reset, awake), simulation on demand with prewarming,
// the particles a script reads and replaces, and the bounds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr int kParticleSystemRendererClassID = 199;
// Awake mode bit of an object made by instantiation: it does not play by itself.
constexpr int kInstantiateAwakeMode = 16;

// Without a time manager the step is 0.02 seconds, that is 50 steps a second.
float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}


// std::min and std::max keep their first argument when a comparison with NaN fails, so a NaN
// coordinate leaves its side of the box alone. An infinite one would stretch it without end.
void Grow(MinMaxAABB& box, const Vector3f& p)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, p.x), std::min(box.m_Min.y, p.y), std::min(box.m_Min.z, p.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, p.x), std::max(box.m_Max.y, p.y), std::max(box.m_Max.z, p.z));
}

// A script's remaining lifetime never exceeds its start lifetime.
void CutLifetime(ScriptParticle& p)
{
    if (p.lifetime > p.startLifetime)
        p.lifetime = p.startLifetime;
}
}

void ParticleSystem::SmartReset()
{
    Super::SmartReset();
    Velka::GameObject* go = GetGameObjectPtr();
    // Until the renderer's class is registered there is nothing to add.
    const char* rendererClass = Object::ClassIDToString(kParticleSystemRendererClassID);
    // An existing renderer is left as it is, so a repeated reset neither adds a second one nor
    // clears its materials.
    if (go == nullptr || rendererClass == nullptr || rendererClass[0] == '\0' ||
        go->QueryComponentImplementation(kParticleSystemRendererClassID) != nullptr)
        return;
    VelkaStr error;
    Velka::Component* renderer = AddComponentWithRequirements(*go, kParticleSystemRendererClassID, nullptr, &error);
    if (renderer == nullptr)
    {
        DebugStringToFile(error.c_str(), 0, __FILE__, __LINE__, 4, GetInstanceID());
        return;
    }
    // The check makes the cast below valid.
    if (renderer->IsDerivedFrom(CLASS_ID(Renderer)))
    {
        Renderer& r = static_cast<Renderer&>(*renderer);
        // Slot 0 has to exist before it is emptied; further slots are kept.
        if (r.GetMaterialCount() < 1)
            r.SetMaterialCount(1);
        r.SetMaterial(PPtr<Velka::Material>(), 0);
    }
}

void ParticleSystem::LimitMaxParticles()
{
    const int wanted = m_InitialModule.GetMaxNumParticles();
    if (wanted <= kMaxParticleLimit)
        return;
    // Lowered before the test of the warning flag, so the limit holds on each call while the
    // message appears once per object. wanted still holds the requested number for the text.
    m_InitialModule.SetMaxNumParticles(kMaxParticleLimit);
    if (m_WarnedOfMaxParticles)
        return;
    m_WarnedOfMaxParticles = true;
    const Velka::GameObject* go = GetGameObjectPtr();
    const std::string message = "ParticleSystem '" + std::string(go != nullptr ? go->GetName() : "") + "': the maximum of " +
                                std::to_string(wanted) + " particles is above the limit of " + std::to_string(kMaxParticleLimit) +
                                "; the system holds at most " + std::to_string(kMaxParticleLimit) + ".";
    WarningStringObject(message.c_str(), GetInstanceID());
}

size_t ParticleSystem::GetParticleLimit() const
{
    // A maximum set below 0 by a script holds nothing.
    const int maxParticles = m_InitialModule.GetMaxNumParticles();
    // Clamping comes before the conversion: -5 gives 0, whereas size_t(-5) would be an enormous
    // limit.
    return size_t(std::clamp(maxParticles, 0, kMaxParticleLimit));
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Comes before the modules awake, so they already see the lowered maximum.
    LimitMaxParticles();
    m_InitialModule.AwakeFromLoad(m_ReadOnlyState);
    m_ShapeModule.AwakeFromLoad(m_MeshUserNode, m_ReadOnlyState);
    const Velka::GameObject* go = GetGameObjectPtr();
    // Up to here the modules are prepared in every mode; an inactive object or a default load gets
    // no matrices and does not start playing.
    if (go == nullptr || !go->IsActive() || mode == kDefaultAwakeFromLoad)
        return;
    if (Transform* transform = go->QueryComponentTransform())
    {
        m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        // A matrix without an inverse would leave worldToLocal unusable, so the identity takes its
        // place.
        if (!InvertMatrix4x4General3D(m_State.localToWorld.GetPtr(), m_State.worldToLocal.GetPtr()))
            m_State.worldToLocal.SetIdentity();
    }
    m_State.maxSize = 0.0f;
    m_State.proceduralInvalid = false;
    // The instantiation bit is tested by itself because the mode may carry other bits as well.
    if (IsWorldPlaying() && m_ReadOnlyState.playOnAwake && (int(mode) & kInstantiateAwakeMode) == 0)
        Play(true);
    // Tested after Play, which may just have started the system; an idle, empty system stays out
    // of the manager.
    if (m_Particles.array_size() != 0 || m_State.playing)
        AddToManager();
}

void ParticleSystem::Prewarm()
{
    // Time 0 is enough: PrepareSimulate moves a prewarmed start back by the longest lifetime and
    // so makes up the past. A system that does not loop has no earlier cycles to fill in.
    if (m_ReadOnlyState.prewarm && m_ReadOnlyState.looping)
        Simulate(0.0f, true);
}

bool ParticleSystem::CanBeCulled() const
{
    // Stretched quads need each particle's real velocity, which the
    // procedural recomputation does not give.
    const Velka::GameObject* go = GetGameObjectPtr();
    if (const auto* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
        if (renderer->GetRenderMode() == kParticleRenderStretched)
            return false;
    return m_State.supportsProcedural && !m_State.proceduralInvalid;
}

// Throws the particles away and notes the time, from which RendererBecameVisible rebuilds them. A
// system still emitting keeps playing set although it leaves the manager, and this flag later
// tells that it must resume.
void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    // The jobs may still be using the arrays that are emptied below.
    SyncJobs();
    ParticleSystemState& state = m_State;
    state.culled = true;
    m_Particles.Resize(0);
    m_SecondaryParticles.Resize(0);
    state.emitReplay.clear();
    // It would emit nothing new, so it is marked as not playing and is not rebuilt on becoming
    // visible.
    if (state.stopEmitting)
        state.playing = false;
    const TimeManager* time = GetTimeManagerPtr();
    state.cullTime = time != nullptr ? time->GetCurTime() : 0.0;
    RemoveFromManager();
}

void ParticleSystem::RendererBecameInvisible()
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const auto* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (renderer != nullptr && renderer->IsInScene() && !m_State.culled && CanBeCulled())
        Cull();
}

void ParticleSystem::RendererBecameVisible()
{
    ParticleSystemState& state = m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (!state.playing || state.stopEmitting || !IsWorldPlaying())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the elapsed time comes out as 0 and the system resumes where it was.
    const double now = time != nullptr ? time->GetCurTime() : state.cullTime;
    const float elapsed = float(now - state.cullTime);
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    // With a duration of 5 and a lifetime of 2, a system culled at 3 and hidden for 4.5 stands at
    // 7.5, beyond 7, and has ended.
    if (!ro.looping && state.t + elapsed > m_InitialModule.GetLifeTimeCurve().GetScalar() + ro.lengthInSec)
    {
        // Everything it would have emitted has died meanwhile.
        state.stopped = true;
        state.stopEmitting = true;
        Clear(true);
        return;
    }
    // Rebuilds from the total running time: 2 loops of 5 seconds, position 1 and 3 seconds hidden
    // make 14. Play must follow, as Simulate leaves the system paused.
    Simulate(float(state.numLoops) * ro.lengthInSec + state.t + elapsed, true);
    Play(true);
}

// Finds the cycle position to start from and how many seconds really need simulating. Particles
// born earlier than the longest lifetime are dead by t, so a long history shrinks to its last
// stretch. False means that nothing would be alive or that the numbers are too large to step
// through.
bool ParticleSystem::PrepareSimulate(float t, float& simulated)
{
    const float f = FixedDeltaTime();
    const float lifetime = m_InitialModule.GetLifeTimeCurve().FindMinMax().y;
    const float duration = m_ReadOnlyState.lengthInSec;
    if (!m_ReadOnlyState.looping && t > duration + lifetime)
        return false;
    // Sub-emitters can keep particles going beyond the parent's lifetime, so the stretch covers
    // their longest chain.
    const float chain = m_SubModule.GetEnabled() ? GetLongestLifetime(lifetime) : 0.0f;
    const float longest = std::max(lifetime, chain);
    // The part of t that is no whole step goes into the simulated stretch. With t 10.01, step 0.02
    // and longest 3, r is 0.01, s is 3.01 and x is 7; a duration of 5 then gives a start position
    // of 2.
    const float r = std::fmod(t, f);
    float s = longest + r;
    float x = t - longest - r;
    if (!m_ReadOnlyState.prewarm)
    {
        // Without prewarming nothing exists before time 0: t 1 with longest 3 gives x 0 and s 1
        // instead of x -2 and s 3.
        x = std::max(x, 0.0f);
        s = std::min(t, longest + r);
    }
    // Kept now, because the loop below lifts x to 0 or above and the accumulator still needs to
    // know where it began.
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    // One cycle at a time, so that a lifetime far above the duration ends.
    while (x < 0.0f && x + duration > x)
    {
        x += duration;
        t += duration;
    }
    m_State.t = std::fmod(x, duration);
    // If a step no longer changes x or t, the emission loop below would never end. The negated
    // form also refuses NaN.
    if (!(x + f > x) || !(t + f > t))
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.",
                          GetInstanceID());
        return false;
    }
    ParticleSystemEmissionState emission;
    if (m_EmissionModule.GetEnabled())
    {
        // Replays the emission only for its accumulator; the counts are dropped. The small
        // tolerance keeps rounding from adding one step too many.
        while (t > x + 0.0001f)
        {
            int count = 0, rateCount = 0;
            m_EmissionModule.Emit(emission, count, rateCount, Vector3f(0.0f, 0.0f, 0.0f), std::fmod(x, duration),
                                  std::fmod(x + f, duration), f, duration);
            x += f;
        }
    }
    // A start before time 0 takes the complement: a leftover of 0.3 becomes 0.7001, otherwise
    // 0.3001.
    m_State.emission.accumulator = (sign > 0.0f ? emission.accumulator : 1.0f - emission.accumulator) + 0.0001f;
    simulated = s;
    return true;
}

// Without restart it advances the present particles by t; with restart it empties the system and
// rebuilds it for time t. Either way the system ends paused and outside the manager, so a caller
// that wants it running calls Play afterwards.
void ParticleSystem::Simulate(float t, bool restart)
{
    const float fixedStep = FixedDeltaTime();
    ParticleSystemState& state = m_State;
    if (!restart)
    {
        // Set only for the duration of the update and taken back below.
        state.playing = true;
        state.deferSubEmissions = false;
        PrepareUpdate(t, fixedStep);
        Update(t, fixedStep, false, 0);
        FinishUpdate();
        state.playing = false;
        state.stopped = false;
        RemoveFromManager();
        return;
    }
    m_InitialModule.ResetSeed(m_ReadOnlyState);
    m_ShapeModule.ResetSeed(m_ReadOnlyState);
    state.stopped = true;
    state.stopEmitting = true;
    m_Particles.Resize(0);
    m_SecondaryParticles.Resize(0);
    state.emitReplay.clear();
    state.playing = false;
    RemoveFromManager();
    // With no particles left this gives an empty box, which FinishUpdate passes to the renderer,
    // so no old bounds remain.
    UpdateBounds();
    FinishUpdate();
    Play(false);
    if (state.delayT > 0.0f)
    {
        // A delay of 2 with t 5 goes to -3, leaving t 3 and delay 0. With t 1 the delay stays at 1
        // and t becomes 0.
        state.delayT -= t;
        t = std::max(-state.delayT, 0.0f);
        state.delayT = std::max(state.delayT, 0.0f);
    }
    float simulated = 0.0f;
    if (!PrepareSimulate(t, simulated))
    {
        state.stopped = true;
        state.stopEmitting = true;
        Clear(true);
        return;
    }
    const bool procedural = CanBeCulled();
    state.deferSubEmissions = false;
    // The start delay was consumed above; the preparation's restart of the
    // emitter measurement must not wait it again.
    const float delay = state.delayT;
    PrepareUpdate(simulated, fixedStep);
    state.delayT = delay;
    Update(simulated, fixedStep, procedural, 0);
    FinishUpdate();
    state.playing = false;
    state.stopped = false;
    RemoveFromManager();
}

void ParticleSystem::Emit(ScriptParticle& particle)
{
    // A particle made by a script cannot be recomputed from the system's settings, so from now on
    // CanBeCulled answers false.
    m_State.proceduralInvalid = true;
    // Changes the caller's record, which is passed by reference.
    CutLifetime(particle);
    m_State.maxSize = std::max(m_State.maxSize, particle.size);
    // Written as a negation so that a NaN lifetime is refused along with 0 and negative ones.
    if (!(particle.lifetime > 0.0f))
        return;
    const Velka::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        m_State.playing = true;
        // The system has to run so that the particle ages, but it must not start emitting by
        // itself.
        m_State.stopEmitting = true;
        AddToManager();
    }
    if (!m_Particles.AddParticle(particle))
    {
        ErrorStringObject("ParticleSystem could not grow its particle storage; the particle is not emitted.", GetInstanceID());
        return;
    }
    if (!m_State.playing)
        UpdateBounds();
}

namespace
{
// What a script's records need of both storages.
void PrepareScriptAccess(ParticleSystemParticles& ps)
{
    if (!ps.GetUsesAxisOfRotation())
        ps.SetUsesAxisOfRotation();
    if (ps.GetNumEmitAccumulators() < 2)
        ps.SetNumEmitAccumulators(2);
}
}

// May add arrays to the storages although it only reads particles. Asked for 100 with 40 alive, it
// fills 40 records and leaves the others untouched.
void ParticleSystem::GetParticles(ScriptParticle* records, size_t n)
{
    PrepareScriptAccess(m_Particles);
    PrepareScriptAccess(m_SecondaryParticles);
    m_Particles.CopyToScriptParticles(records, std::min(n, m_Particles.array_size()));
}

void ParticleSystem::SetParticles(ScriptParticle* records, size_t n)
{
    m_State.proceduralInvalid = true;
    for (size_t i = 0; i < n; ++i)
    {
        CutLifetime(records[i]);
        m_State.maxSize = std::max(m_State.maxSize, records[i].size);
    }
    PrepareScriptAccess(m_Particles);
    PrepareScriptAccess(m_SecondaryParticles);
    const size_t old = m_Particles.array_size();
    if (!m_Particles.Resize(n))
    {
        // The old particles stay, but the records have already been cut and the largest size
        // raised.
        ErrorStringObject("ParticleSystem could not grow its particle storage; the particles are not replaced.", GetInstanceID());
        return;
    }
    m_Particles.CopyFromScriptParticles(records, n);
    // The death sub-emitters need this moment's trigger records.
    const bool triggers = m_SubModule.GetEnabled() && !m_State.deferSubEmissions;
    if (triggers)
        BuildSubEmitterData();
    size_t count = m_Particles.array_size();
    for (size_t i = 0; i < count;)
    {
        // Exactly 100 percent still lives; the negation also removes a particle whose age is NaN.
        // After a kill the same index is examined again, since another particle may now stand
        // there.
        if (!(m_Particles.agePercent[i] <= 100.0f))
        {
            KillParticle(m_Particles, i);
            --count;
        }
        else
        {
            ++i;
        }
    }
    if (triggers)
        m_State.FreeUpdateTemporaries();
    // A system that was empty had an empty box, so it is measured at once even while playing.
    if (!m_State.playing || old == 0)
        UpdateBounds();
}

// Two ways lead to the box: a system that can be culled gets one computed from its settings, valid
// for any moment of its life, and the others are measured particle by particle. Both are then
// widened by the particle size.
void ParticleSystem::UpdateBounds()
{
    ParticleSystemState& state = m_State;
    const size_t count = m_Particles.array_size();
    if (count == 0)
    {
        state.bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    MinMaxAABB box;
    if (CanBeCulled())
    {
        const float lifetime = m_InitialModule.GetLifeTimeCurve().FindMinMax().y;
        const Vector2f speed = m_InitialModule.GetSpeedCurve().FindMinMax();
        // Speeds from 1 to 4 with a lifetime of 5 reach 5 and 20 along z. As the box starts at the
        // origin, it also covers the way there, and negative speeds extend it backwards.
        const float d0 = speed.x * lifetime, d1 = speed.y * lifetime;
        box = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        Grow(box, Vector3f(0.0f, 0.0f, d0));
        Grow(box, Vector3f(0.0f, 0.0f, d1));
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.CalculateProceduralBounds(box, state.emitterScale, d0, d1);
        // Distance under constant acceleration. A pull of -9.81 in y over 2 seconds gives -19.62,
        // which lowers only the minimum, because younger particles have fallen less.
        const Vector3f a = m_InitialModule.GetGravity(m_ReadOnlyState, state) * (lifetime * lifetime * 0.5f);
        box.m_Max += Vector3f(std::max(a.x, 0.0f), std::max(a.y, 0.0f), std::max(a.z, 0.0f));
        box.m_Min += Vector3f(std::min(a.x, 0.0f), std::min(a.y, 0.0f), std::min(a.z, 0.0f));
        MinMaxAABB moved;
        if (m_VelocityModule.GetEnabled())
        {
            m_VelocityModule.CalculateProceduralBounds(moved, state.localToWorld, lifetime);
            // The reach of the module is added to each side, as its motion comes on top of the
            // start speed.
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
        if (m_ForceModule.GetEnabled())
        {
            m_ForceModule.GetBounds(moved, state.localToWorld, lifetime);
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
    }
    else
    {
        // A particle a script placed at NaN or infinity does not spoil the box.
        for (size_t i = 0; i < count; ++i)
        {
            if (IsFinite(m_Particles.position[i]))
                Grow(box, m_Particles.position[i]);
        }
    }
    float margin = m_InitialModule.GetSizeCurve().FindMinMax().y * 0.71f;
    if (m_SizeModule.GetEnabled())
        margin *= m_SizeModule.GetCurve().FindMinMax().y;
    if (m_SizeBySpeedModule.GetEnabled())
        margin *= m_SizeBySpeedModule.GetCurve().FindMinMax().y;
    // Particles set by a script may be larger than the curves allow; their recorded size keeps
    // them inside the box.
    margin = std::max(margin, state.maxSize);
    if (!std::isfinite(margin) || margin < 0.0f)
        margin = 0.0f;
    // Catches sums from extreme curve values that are no longer finite; the renderer then gets an
    // empty box rather than an unusable one.
    if (!IsFinite(box.m_Min) || !IsFinite(box.m_Max))
    {
        state.bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    box.m_Min -= Vector3f(margin, margin, margin);
    box.m_Max += Vector3f(margin, margin, margin);
    state.bounds = box;
}

// Closes each update in Simulate. Waiting sub-emissions are handled first, while the update's
// temporary data still exists; the storages are merged only after that.
void ParticleSystem::FinishUpdate()
{
    if (!m_State.pendingSubEmissions.empty())
        FlushPendingSubEmissions();
    m_State.FreeUpdateTemporaries();
    ExternalForcesModule::ReleaseWindZones(m_State);
    MergeParticleStorage(m_Particles, m_SecondaryParticles);
    // The renderer's culling box follows every update.
    Velka::GameObject* go = GetGameObjectPtr();
    // A system without a renderer of its own still does all the clean-up above and only skips the
    // box.
    if (auto* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
    {
        MinMaxAABB box;
        CombineParticleSystemBounds(*this, box, true);
        renderer->SetLocalAABB(AABB(box));
    }
}
