/*
 * Prepares and resets the plain data a particle system runs on: settings are clamped to usable
 * ranges, the state starts with identity matrices, gravity is copied in for the update to read,
 * and temporary arrays are replaced by empty ones afterwards.
 */
#include "Runtime/Particles/ParticleSystemState.h"

#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

void ParticleSystemReadOnlyState::CheckConsistency()
{
    // Written so that a NaN takes the lower bound too.
    if (!(lengthInSec >= 0.1f))
        lengthInSec = 0.1f;
    // An infinite length ends here as well, so code that divides by it or wraps time with it gets
    // a finite value.
    if (lengthInSec > 100000.0f)
        lengthInSec = 100000.0f;
    if (!(startDelay >= 0.0f))
        startDelay = 0.0f;
    if (!(speed >= 0.0f))
        speed = 0.0f;
}

ParticleSystemState::ParticleSystemState()
    : subEmitters{dynamic_array<SubEmitterData>(kMemTempAlloc), dynamic_array<SubEmitterData>(kMemTempAlloc),
                  dynamic_array<SubEmitterData>(kMemTempAlloc)}
    , pendingSubEmissions(kMemTempAlloc)
    , windZones(kMemTempAlloc)
    , collisionPlanes(kMemTempAlloc)
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
}

void RefreshPhysicsGravity(ParticleSystemState& state)
{
    IPhysics* physics = GetIPhysics();
    state.hasPhysicsGravity = physics != nullptr;
    state.physicsGravity = physics != nullptr ? physics->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

void ParticleSystemState::FreeUpdateTemporaries()
{
    for (dynamic_array<SubEmitterData>& records : subEmitters)
        records = dynamic_array<SubEmitterData>(kMemTempAlloc);
    pendingSubEmissions = dynamic_array<PendingSubEmission>(kMemTempAlloc);
    // Has to drop with the list: TriggerSubEmitter queues only while the size is below this
    // number.
    pendingCapacity = 0;
    collisionPlanes = dynamic_array<Plane>(kMemTempAlloc);
}
