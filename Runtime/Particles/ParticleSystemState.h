#pragma once
// The serialized main block of a particle system (read-only during an
// update) and its run-time state. Threading: the main block changes on the
// main thread only, while no update of its system runs; the state is written
// by the system's update (possibly on a worker) and by the main thread
// between updates.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Modules/EmissionModule.h"

class ParticleSystem;

struct ParticleSystemReadOnlyState
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    // After every transfer.
    void CheckConsistency();

    // At the top level of the object: no alignment between the four bools.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }
};

// The emission module's carry between steps.
struct ParticleSystemEmissionState
{
    float inverseAmount = 0.0f;
    float accumulator = 0.0f;
};

// One recorded emission of the procedural mode.
struct EmissionReplay
{
    float emissionTime;
    float elapsed;
    float stepBase;
    float stepLength;
    int count;
    int rateCount;
    int reserved;
};

// One resolved sub-emitter of a kind, built before each update of its
// parent: the job reads this copy, never the sub-system's own settings.
struct SubEmitterData
{
    EmissionModule emission;
    // Birth records only.
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    float duration = 0.0f;
    ParticleSystem* system = nullptr;
};

// One triggered emission in a sub-system, carried out at once or queued
// while the parent updates on a worker.
struct PendingSubEmission
{
    ParticleSystemEmissionState emission;
    Vector3f position;
    Vector3f velocity;
    int kind;
    int index;
    int particleCount;
    int rateCount;
    float deltaTime;
    float time;
    float waitTime;
};

// One wind zone as this frame's update sees it; strength includes the pulse.
struct WindZoneRecord
{
    Vector3f position;
    Vector3f forward;
    int32_t mode;
    float radius;
    float strength;
};

struct ParticleSystemState
{
    ParticleSystemState();

    float accumulatedDt = 0.0f;
    float delayT = 0.0f;
    // The longest lifetime of the sub-emitter chain, measured on the main
    // thread before each update (0 without sub-emitters).
    float chainLifetime = 0.0f;
    // The fixed steps the last update ran.
    int lastStepCount = 0;
    bool playing = false;
    bool stopped = true;
    bool stopEmitting = false;
    int rayBudget = 0;
    int nextRaycastIndex = 0;
    bool isSubEmitter = false;
    bool deferSubEmissions = false;
    bool supportsProcedural = true;
    bool proceduralInvalid = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    int numLoops = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    float maxSize = 0.0f;
    float t = 0.0f;
    // The physics module's gravity, taken on the main thread before the
    // update (the module answers on the main thread only); false without it.
    bool hasPhysicsGravity = false;
    Vector3f physicsGravity = Vector3f(0.0f, 0.0f, 0.0f);
    // In simulation space; never NaN.
    MinMaxAABB bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The update's temporaries, from PrepareUpdate to FinishUpdate (or the
    // frame driver's sync): trigger records by kind and the pending list.
    dynamic_array<SubEmitterData> subEmitters[3];
    dynamic_array<PendingSubEmission> pendingSubEmissions;
    size_t pendingCapacity = 0;
    dynamic_array<EmissionReplay> emitReplay;
    ParticleSystemEmissionState emission;
    // From the external forces' preparation to the jobs' end.
    dynamic_array<WindZoneRecord> windZones;
    // The collision module's planes, from its preparation to the jobs' end.
    dynamic_array<Plane> collisionPlanes;

    void FreeUpdateTemporaries();
};

// Main thread: copies the physics module's gravity into the state.
void RefreshPhysicsGravity(ParticleSystemState& state);
