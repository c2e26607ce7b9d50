#pragma once
// What the sixteen particle-system modules share: the base with its
// "enabled" flag, the space conversion between a module's values and the
// system's simulation space, and the per-particle random values a module
// derives from a particle's seed plus an offset of its own.
// Threading: a module's update calls run inside its system's job; its
// parameters change only on the main thread while no job of the system runs.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Misc/Rand.h"

class ParticleModuleBase
{
public:
    explicit ParticleModuleBase(bool enabledByDefault) : m_Enabled(enabledByDefault) {}
    virtual ~ParticleModuleBase() = default;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    // Every module's transfer starts with this.
    template<class TransferFunction>
    void TransferBase(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};

// Offsets added (mod 2^32) to a particle's seed, one stream per module.
constexpr uint32_t kClampVelocityRandomOffset = 0x13371337u;
constexpr uint32_t kColorRandomOffset = 0x591BC05Cu;
constexpr uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;
constexpr uint32_t kForceRandomOffset = 0x12460F3Bu;
constexpr uint32_t kRotationRandomOffset = 0x6AED452Eu;
constexpr uint32_t kStartSpeedRandomOffset = 0x96AA4DE3u;

inline float GenerateRandom(uint32_t seed)
{
    Rand r(seed);
    return r.GetFloat();
}

inline Vector3f GenerateRandom3(uint32_t seed)
{
    Rand r(seed);
    const float x = r.GetFloat();
    const float y = r.GetFloat();
    const float z = r.GetFloat();
    return Vector3f(x, y, z);
}

inline int GenerateRandomByte(uint32_t seed)
{
    Rand r(seed);
    return Rand::GetByteFromInt(r.Get());
}

// Maps a speed onto [0, 1] as speed × x + y; the owning module keeps the
// range's ends apart.
inline Vector2f SpeedRangeToScaleOffset(const Vector2f& range)
{
    const float scale = 1.0f / (range.y - range.x);
    return Vector2f(scale, -range.x * scale);
}

// Identity and false when system and module share a space; otherwise true and
// the local-to-world matrix (world-space system) or its inverse.
bool CalculateModuleTransform(Matrix4x4f& out, bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld);
// Both directions; with equal flags both are the identity.
bool CalculateModuleTransforms(Matrix4x4f& out, Matrix4x4f& inverse, bool systemInWorldSpace, bool moduleInWorldSpace,
                               const Matrix4x4f& localToWorld);

// The box from (lo, hi) per axis, each scaled by scale; a world-space
// module's box is brought into the system's local space by the inverse of
// localToWorld. Displacements are directions, so the translation is left out.
void DisplacementBounds(MinMaxAABB& out, const Vector2f ranges[3], float scale, bool moduleInWorldSpace, const Matrix4x4f& localToWorld);
