/*
 * Pushes particles with the scene's wind zones. PrepareWindZones copies the zones into records in
 * the system state, Update reads those records to change velocities, and ReleaseWindZones drops
 * them, so the three must run in that order. The pulse is worked out once per zone during
 * preparation, which gives all particles of the system the same wind strength within a frame.
 */
#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/WindZones.h"

void ExternalForcesModule::PrepareWindZones(ParticleSystemState& state, double timeSinceLevelLoad)
{
    // Cleared before the early return, so that having no zones or a failed reserve leaves an empty
    // list, which Update takes as no wind.
    state.windZones.clear();
    const size_t count = GetWindZoneCount();
    if (count == 0 || !state.windZones.reserve(count))
        return;
    const float phase = float(timeSinceLevelLoad) * 3.1415927f;
    for (size_t i = 0; i < count; ++i)
    {
        const WindZoneSource* zone = GetWindZone(i);
        if (zone == nullptr)
            continue;
        const WindZoneSettings s = zone->GetWindZoneSettings();
        const float f = phase * s.windPulseFrequency;
        WindZoneRecord record;
        record.position = s.position;
        record.forward = s.forward;
        record.mode = s.mode;
        record.radius = s.radius;
        // Three cosines of different speed make the pulse irregular. At time 0 each is 1, so the
        // strength is (0.999 × magnitude + 1) × windMain; a magnitude of 0 gives a steady
        // windMain.
        record.strength =
            ((std::cos(0.05f * f) + (std::cos(f) + std::cos(0.375f * f))) * 0.333f * s.windPulseMagnitude + 1.0f) * s.windMain;
        state.windZones.push_back(record);
    }
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemState& state) { state.windZones = dynamic_array<WindZoneRecord>(kMemTempAlloc); }

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                                  size_t fromIndex, size_t toIndex, float dt) const
{
    if (fromIndex >= toIndex || state.windZones.empty())
        return;
    Matrix4x4f m;
    m.SetIdentity();
    // With moveWithTransform, zone positions and directions are taken through the inverse of the
    // system's matrix to match the particles. If the matrix has no inverse, they are used
    // unconverted.
    if (roState.moveWithTransform && !InvertMatrix4x4General3D(state.localToWorld.GetPtr(), m.GetPtr()))
        m.SetIdentity();
    const AABB bounds(state.bounds.GetCenter(), state.bounds.GetExtent());
    Vector3f* velocity = ps.velocity.data();
    const Vector3f* position = ps.position.data();
    for (const WindZoneRecord& zone : state.windZones)
    {
        const float s = zone.strength * m_Multiplier;
        if (zone.mode == kWindZoneModeDirectional)
        {
            const Vector3f push = m.MultiplyVector3(zone.forward) * s * dt;
            for (size_t i = fromIndex; i < toIndex; ++i)
                velocity[i] += push;
        }
        else if (zone.mode == kWindZoneModeSpherical)
        {
            // A zone of no radius (or a NaN one) reaches no particle rather
            // than dividing by zero.
            if (!(zone.radius > 0.0f))
                continue;
            const Vector3f centre = m.MultiplyPoint3(zone.position);
            // The centre is already converted here, so the bounds have to be in the same space as
            // the particle positions.
            if (!IntersectAABBSphere(bounds, Sphere(centre, zone.radius)))
                continue;
            const float invRadius = 1.0f / zone.radius;
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const Vector3f d = centre - position[i];
                const float dist = Magnitude(d);
                // A particle at the centre has no direction to it; the zero vector avoids a
                // division by zero and leaves its velocity unchanged.
                const Vector3f dir = dist > Vector3f::epsilon ? d / dist : Vector3f(0.0f, 0.0f, 0.0f);
                float l = dist * invRadius;
                l = l < 1.0f ? l : 1.0f;
                // The push fades with the square of the distance: at 5 units in a radius of 10, l
                // is 0.5 and 0.75 of the strength remains. From the radius outwards l is held at 1
                // and nothing is added. A positive strength pulls toward the centre, since d
                // points there.
                velocity[i] += ((dir * s) * (1.0f - l * l)) * dt;
            }
        }
    }
}
