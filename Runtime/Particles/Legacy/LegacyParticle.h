#pragma once
// The legacy particle record, the emitter's particle array and the per-emitter
// information its animator, collider and renderer share, with the script-side
// record scripts read and write.
// Threading: main thread only.
#include <cstddef>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// No emitter holds more particles.
constexpr int kMaxParticleCount = 16250;

struct Particle
{
    Vector3f position; // world or emitter space, as the emitter simulates
    Vector3f velocity;
    float size;            // world-space diameter
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // remaining life; not above 0 is removed
    float startEnergy;
    ColorRGBA32 color;
};

using ParticleArray = dynamic_array<Particle, 16>;

struct PrivateParticleInfo
{
    MinMaxAABB aabb;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

// The scripts' Particle value: fifteen floats, angles in degrees, colour in
// [0, 1].
struct ScriptLegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    float color[4];
};
static_assert(sizeof(ScriptLegacyParticle) == 60, "the managed Particle is 60 bytes");
static_assert(offsetof(ScriptLegacyParticle, energy) == 36, "managed Particle layout");
static_assert(offsetof(ScriptLegacyParticle, color) == 44, "managed Particle layout");

// Float counts as ints: NaN and negatives give 0, everything at most
// kMaxParticleCount, so that no conversion goes out of range.
float ClampParticleCountValue(float value);
// The emitter's reserve: continuous ceil(min(maxEnergy * maxEmission, max)),
// a product within one float epsilon (relative) above an integer counting as
// that integer; one-shot min(maxEmission, max) rounded to nearest.
int LegacyEmitterCapacity(float maxEnergy, float maxEmission, bool oneShot);
