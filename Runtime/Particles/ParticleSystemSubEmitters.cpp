// Sub-emitters: the parent's trigger records, the birth and death triggers,
// the emission in the sub-system (at once on the main thread, or queued by a
// job and flushed by the frame driver's sync), and the chain's lifetime.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Deeper chains add nothing a scene needs and would cost a walk per path.
constexpr int kMaxSubEmitterDepth = 16;
}

// Resolves the references of one kind into out and returns how many were found. The result is
// packed: with slot 0 empty and slot 1 set, the system of slot 1 is out[0]. Record indices
// elsewhere count in this packed order, not in slots.
int ParticleSystem::GetSubEmitters(int kind, ParticleSystem* out[2]) const
{
    if (kind < 0 || kind >= SubModule::kSubEmitterKindCount)
        return 0;
    int n = 0;
    for (int i = 0; i < 2; ++i)
    {
        const int id = m_SubModule.GetSubEmitterInstanceID(kind, i);
        if (id == 0)
            continue;
        ParticleSystem* system = PPtr<ParticleSystem>(id);
        // A system feeding itself would write the storage it is iterating.
        if (system != nullptr && system != this)
            out[n++] = system;
    }
    return n;
}

// Rebuilds the trigger records of every kind and returns their total. The lists are cleared before
// the module's enabled check, so a disabled module leaves none behind.
int ParticleSystem::BuildSubEmitterData()
{
    int total = 0;
    for (int kind = 0; kind < SubModule::kSubEmitterKindCount; ++kind)
    {
        dynamic_array<SubEmitterData>& records = m_State.subEmitters[kind];
        records.clear();
        if (!m_SubModule.GetEnabled())
            continue;
        ParticleSystem* systems[2];
        const int n = GetSubEmitters(kind, systems);
        records.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
        {
            ParticleSystem& sub = *systems[i];
            SubEmitterData record;
            record.emission = sub.m_EmissionModule;
            if (kind == SubModule::kSubEmitterBirth)
            {
                record.startLifetime = sub.m_InitialModule.GetLifeTimeCurve().GetScalar();
                record.startDelay = sub.m_ReadOnlyState.startDelay;
                // A looping sub-system has no end to its birth window; otherwise the window closes
                // after one length.
                record.duration = sub.m_ReadOnlyState.looping ? FLT_MAX : sub.m_ReadOnlyState.lengthInSec;
            }
            record.system = &sub;
            records.push_back(record);
            // From here on the sub-system emits only what its parent triggers: UpdateSteps and
            // Update skip their own emission while stopEmitting is set.
            sub.m_State.stopEmitting = true;
            sub.m_State.proceduralInvalid = true;
            sub.m_State.isSubEmitter = true;
        }
        total += int(records.size());
    }
    return total;
}

// Asks the record's emission how many particles fall into the window from t - dt to t, and passes
// a request on if there are some. Returns that number. The caller's emission state is updated in
// place, even when nothing is emitted, so fractions can add up.
int ParticleSystem::TriggerSubEmitter(ParticleSystemEmissionState& emission, const SubEmitterData& record,
                                      const ParticleSystemParticles& ps, int kind, int index, size_t particle, float t, float dt,
                                      float length)
{
    Vector3f position = ps.position[particle];
    Vector3f velocity = ps.velocity[particle] + ps.animatedVelocity[particle];
    // Requests are in world space, whichever space the parent simulates in; EmitFromData converts
    // them to the sub-system's space if needed.
    if (m_ReadOnlyState.moveWithTransform)
    {
        position = m_State.localToWorld.MultiplyPoint3(position);
        velocity = m_State.localToWorld.MultiplyVector3(velocity);
    }
    int count = 0, rateCount = 0;
    record.emission.Emit(emission, count, rateCount, velocity, std::max(t - dt, 0.0f), t, dt, length);
    if (count <= 0)
        return 0;
    // Built after Emit, because StartParticles spreads the births with the accumulator and inverse
    // amount that this call left behind.
    PendingSubEmission request = {emission, position, velocity, kind, index, count, rateCount, dt, t, 0.0f};
    if (m_State.deferSubEmissions)
    {
        // The list was sized on the main thread; a job never grows it.
        if (m_State.pendingSubEmissions.size() < m_State.pendingCapacity)
            m_State.pendingSubEmissions.push_back(request);
        return count;
    }
    // At once means into the secondary storage, which the sub-system's UpdateSteps merges after a
    // step. Its main storage may be in the middle of a loop and must not be resized here.
    EmitFromData(*record.system, request, true);
    return count;
}

// Runs the birth records for the particles in [first, end). Each pair of particle and record has
// its own accumulator, loaded before the trigger and stored after it, so a low rate still emits
// after enough steps.
void ParticleSystem::EmitBirthSubEmitters(ParticleSystemParticles& ps, size_t first, size_t end, float dt)
{
    const dynamic_array<SubEmitterData>& records = m_State.subEmitters[SubModule::kSubEmitterBirth];
    const size_t n = std::min(records.size(), size_t(ps.GetNumEmitAccumulators()));
    for (size_t k = 0; k < n; ++k)
    {
        const SubEmitterData& record = records[k];
        for (size_t i = first; i < end; ++i)
        {
            // Age in seconds: 25 percent with an inverse lifetime of 0.5 (two seconds) is 0.25 /
            // 0.5 = 0.5. With a start delay of 0.2 the sub-emitter's own clock then stands at 0.3.
            const float age = std::isfinite(ps.invStartLifetime[i]) ? ps.agePercent[i] * 0.01f / ps.invStartLifetime[i] : 0.0f;
            const float d = age - record.startDelay;
            // The negated form also skips a NaN age.
            if (!(d >= 0.0f && d < record.duration))
                continue;
            ParticleSystemEmissionState emission;
            emission.accumulator = ps.emitAccumulator[k][i];
            TriggerSubEmitter(emission, record, ps, SubModule::kSubEmitterBirth, int(k), i, d, dt, record.duration);
            ps.emitAccumulator[k][i] = emission.accumulator;
        }
    }
}

void ParticleSystem::EmitCollisionSubEmitters(ParticleSystemParticles& ps, size_t i)
{
    if (!m_SubModule.GetEnabled())
        return;
    const dynamic_array<SubEmitterData>& records = m_State.subEmitters[SubModule::kSubEmitterCollision];
    for (size_t k = 0; k < records.size(); ++k)
    {
        ParticleSystemEmissionState emission;
        // The window runs from 0 to 0.0001, the very start of the emission's timeline, and the
        // carry is fresh, so one collision does not influence the next.
        TriggerSubEmitter(emission, records[k], ps, SubModule::kSubEmitterCollision, int(k), i, 0.0001f, 0.0001f, 1.0f);
    }
}

// Death triggers come first because they read position and velocity from slot i; after the removal
// another particle may occupy it, or none.
void ParticleSystem::KillParticle(ParticleSystemParticles& ps, size_t i)
{
    if (m_SubModule.GetEnabled())
    {
        const dynamic_array<SubEmitterData>& records = m_State.subEmitters[SubModule::kSubEmitterDeath];
        for (size_t k = 0; k < records.size(); ++k)
        {
            ParticleSystemEmissionState emission;
            TriggerSubEmitter(emission, records[k], ps, SubModule::kSubEmitterDeath, int(k), i, 0.0001f, 0.0001f, 1.0f);
        }
    }
    ps.KillParticle(i);
}

// Carries out one request in the given sub-system: builds a matrix that looks along the velocity,
// converts it to the sub-system's space, starts the particles and simulates the time the request
// has waited.
void ParticleSystem::EmitFromData(ParticleSystem& system, PendingSubEmission& record, bool intoSecondary)
{
    if (record.particleCount < 1)
        return;
    const float speed = Magnitude(record.velocity);
    const Vector3f d = speed > 0.00001f ? record.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float c = std::fabs(Dot(d, Vector3f(0.0f, 0.0f, 1.0f)));
    // The up vector depends on the direction: along z it is y, and along y it is z (c = 0), where
    // a fixed y would be parallel to the view direction. Without a usable rotation the particles
    // start unrotated at the position.
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * c + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - c);
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(d, up, &rotation))
        rotation.SetIdentity();
    Matrix4x4f matrix(rotation);
    matrix.SetPosition(record.position);
    Vector3f velocity = record.velocity;
    const ParticleSystemReadOnlyState& ro = system.m_ReadOnlyState;
    // A system that is not listed was not prepared this frame: its matrices
    // may be as old as its awake.
    if (system.m_ManagerIndex < 0 && system.GetGameObjectPtr() != nullptr)
    {
        if (Transform* transform = system.GetGameObjectPtr()->QueryComponentTransform())
        {
            system.m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
            if (!InvertMatrix4x4General3D(system.m_State.localToWorld.GetPtr(), system.m_State.worldToLocal.GetPtr()))
                system.m_State.worldToLocal.SetIdentity();
        }
    }
    if (ro.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices3x4(system.m_State.worldToLocal, matrix, local);
        matrix = local;
        velocity = system.m_State.worldToLocal.MultiplyVector3(velocity);
    }
    // With a length of 5, a request at time 7 reads the start curves at 2 when looping.
    const float t = ro.looping ? std::fmod(record.time, ro.lengthInSec) : record.time;
    ParticleSystemParticles& storage = intoSecondary ? system.m_SecondaryParticles : system.m_Particles;
    const size_t first = system.AllocateParticles(storage, record.particleCount);
    // An index equal to the size means that nothing was allocated, because of the particle limit
    // or a failed growth.
    if (first < storage.array_size())
        system.StartParticles(storage, record.emission, velocity, matrix, first, record.deltaTime, t, record.rateCount, 0.0f);
    const Velka::GameObject* go = system.GetGameObjectPtr();
    // An index of 0 means the storage was empty, so the system may not be running. It is started
    // and listed for updates, still without emission of its own.
    if (first == 0 && go != nullptr && go->IsActive())
    {
        system.m_State.playing = true;
        system.m_State.stopEmitting = true;
        system.AddToManager();
    }
    const TimeManager* time = GetTimeManagerPtr();
    const float f = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    if (f > 0.0001f)
    {
        // Catches up in whole fixed steps, for the new particles only: a wait of 0.05 with steps
        // of 0.02 runs two, and the remaining 0.01 is dropped. The check above keeps a tiny step
        // from making this loop endless.
        for (float w = record.waitTime; w >= f; w -= f)
            system.UpdateModules(storage, first, f);
    }
}

// Carries out what a job has queued. The systems are resolved again here, and requests whose index
// is out of range are skipped. Particles go straight into the main storage, so no update of the
// sub-systems may be running.
void ParticleSystem::FlushPendingSubEmissions()
{
    ParticleSystem* systems[SubModule::kSubEmitterKindCount][2];
    int counts[SubModule::kSubEmitterKindCount];
    for (int kind = 0; kind < SubModule::kSubEmitterKindCount; ++kind)
        counts[kind] = GetSubEmitters(kind, systems[kind]);
    for (PendingSubEmission& record : m_State.pendingSubEmissions)
    {
        if (record.kind < 0 || record.kind >= SubModule::kSubEmitterKindCount)
            continue;
        if (record.index < 0 || record.index >= counts[record.kind])
            continue;
        EmitFromData(*systems[record.kind][record.index], record, false);
    }
    m_State.pendingSubEmissions.clear();
}

// Returns the largest sum of base and the maximum lifetimes along one chain. With base 2, a
// sub-emitter of 3 and one below it of 1, that is 6. Without sub-emitters it is 0, not base.
float ParticleSystem::GetLongestLifetime(float base) const
{
    const ParticleSystem* path[kMaxSubEmitterDepth];
    path[0] = this;
    return LongestLifetimeOnPath(base, path, 1);
}

float ParticleSystem::LongestLifetimeOnPath(float base, const ParticleSystem** path, int depth) const
{
    float result = 0.0f;
    // Also guards the write to path[depth] below, as the array has exactly this many entries.
    if (depth >= kMaxSubEmitterDepth)
        return result;
    for (int kind = 0; kind < SubModule::kSubEmitterKindCount; ++kind)
    {
        ParticleSystem* systems[2];
        const int n = GetSubEmitters(kind, systems);
        for (int i = 0; i < n; ++i)
        {
            const ParticleSystem* sub = systems[i];
            // A chain that leads back to a system already on it ends there.
            if (std::find(path, path + depth, sub) != path + depth)
                continue;
            const float b = base + sub->m_InitialModule.GetLifeTimeCurve().FindMinMax().y;
            // Siblings reuse this entry, so path holds just the current branch, and a system
            // reached through two branches counts in both.
            path[depth] = sub;
            result = std::max({result, b, sub->LongestLifetimeOnPath(b, path, depth + 1)});
        }
    }
    return result;
}
