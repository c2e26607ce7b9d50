#pragma once
// The particles of one particle system as a structure of arrays: index i of
// every array is particle i. Particles have no identity: a killed particle
// takes the last one's place, so indices hold within one pass only. The
// optional arrays exist only while their flag is on.
// Threading: written by its system's update (possibly on a worker) or on
// the main thread while no update of that system runs.
// Errors: growth goes through checked allocation; Reserve and Resize answer
// false and leave the count unchanged when memory is refused.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

// The record scripts exchange with a system (84 bytes, the managed layout).
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float rotationalSpeed;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ScriptParticle) == 84, "the managed Particle layout");
static_assert(offsetof(ScriptParticle, velocity) == 12 && offsetof(ScriptParticle, animatedVelocity) == 24 &&
                  offsetof(ScriptParticle, axisOfRotation) == 36 && offsetof(ScriptParticle, rotation) == 48 &&
                  offsetof(ScriptParticle, rotationalSpeed) == 52 && offsetof(ScriptParticle, size) == 56 &&
                  offsetof(ScriptParticle, color) == 60 && offsetof(ScriptParticle, randomSeed) == 64 &&
                  offsetof(ScriptParticle, lifetime) == 68 && offsetof(ScriptParticle, startLifetime) == 72 &&
                  offsetof(ScriptParticle, emitAccumulator) == 76,
              "the managed Particle layout");

// One recorded collision; the first 40 bytes are the managed
// ParticleCollisionEvent, the last field the body the event is grouped by.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int colliderInstanceID;
    int rigidBodyOrColliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEvent) == 44, "the recorded event");

class ParticleSystemParticles
{
public:
    enum
    {
        kMaxNumEmitAccumulators = 2
    };

    ParticleSystemParticles();

    size_t array_size() const { return position.size(); }

    // Every present array gets room for n; false when memory is refused.
    bool Reserve(size_t n);
    // Every present array gets length n (new entries uninitialised); false,
    // with every array at its old length, when memory is refused.
    bool Resize(size_t n);

    // Appends one particle converted from the record; false when refused.
    bool AddParticle(const ScriptParticle& p);
    void CopyParticle(size_t dst, size_t src);
    void SwapParticles(size_t a, size_t b);
    // Reorders every present array so that slot c holds what slot order[c]
    // held (order a permutation of the count); scratch has room for
    // GatherScratchBytes(count).
    void GatherInOrder(const uint32_t* order, void* scratch);
    static size_t GatherScratchBytes(size_t n);
    // The caller examines index i again: it now holds the former last particle.
    void KillParticle(size_t i)
    {
        const size_t last = array_size() - 1;
        if (i != last)
            CopyParticle(i, last);
        ShrinkTo(last);
    }
    // Copies every particle of source into [offset, offset + source count);
    // this storage already has room.
    void CopyFromArrayAt(const ParticleSystemParticles& source, size_t offset, bool copyAxes, bool copyAccumulators);

    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    void SetNumEmitAccumulators(int n);
    void SetUsesCollisionEvents(bool on);
    bool GetUsesAxisOfRotation() const { return usesAxisOfRotation; }
    bool GetUsesRotationalSpeed() const { return usesRotationalSpeed; }
    bool GetUsesCollisionEvents() const { return usesCollisionEvents; }
    int GetNumEmitAccumulators() const { return numEmitAccumulators; }

    // The first n particles to and from records; the storage has n particles.
    void CopyFromScriptParticles(const ScriptParticle* records, size_t n);
    // Needs the axes and both accumulator arrays (the system makes sure).
    void CopyToScriptParticles(ScriptParticle* records, size_t n) const;

    // Points every present array into one caller-owned block of n particles
    // (BorrowedBlockSize bytes), flagged as not owned.
    size_t BorrowedBlockSize(size_t n) const;
    void BorrowArrays(void* block, size_t n);

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[kMaxNumEmitAccumulators];
    dynamic_array<ParticleCollisionEvent> collisionEvents[2];
    int currentCollisionEventIndex = 0;

private:
    // Lowers the count without allocating.
    void ShrinkTo(size_t n);
    void SetLifetimes(size_t i, float remaining, float start);

    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    bool usesCollisionEvents = false;
    int numEmitAccumulators = 0;
};

// Appends secondary to main and empties secondary (both storages keep the
// same optional arrays). False when main could not grow: the secondary
// particles are then dropped, so a refusal cannot pile them up.
bool MergeParticleStorage(ParticleSystemParticles& main, ParticleSystemParticles& secondary);

// The per-frame values the renderer draws with.
struct ParticleRenderAttributes
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    float* sheetFrame = nullptr;
    size_t capacity = 0;

    void Swap(size_t a, size_t b);
};
