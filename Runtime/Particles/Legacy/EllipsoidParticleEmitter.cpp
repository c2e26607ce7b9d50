/*
 * Starts new particles inside an ellipsoid shell and gives them their first velocity.
 * SetupParticles draws from one generator shared by all emitters of this class, which is seeded
 * with 3 at start and again whenever a scene has loaded, so a scene's random sequence begins the
 * same way each time.
 */
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"

#include <cmath>

#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Misc/RandomGeometry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(EllipsoidParticleEmitter, &EllipsoidParticleEmitter::InitializeClass, nullptr,
                                        &EllipsoidParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

Rand EllipsoidParticleEmitter::gEllipsoidRand(3);

namespace legacyparticles
{
void ReseedEllipsoidRand() { EllipsoidParticleEmitter::gEllipsoidRand.SetSeed(3); }

// Zero when not longer than 0.00001.
Vector3f NormalizeTangent(const Vector3f& v)
{
    // The threshold avoids dividing by a length of zero or nearly zero; such a tangent adds no
    // velocity.
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

void EllipsoidParticleEmitter::InitializeClass() { GlobalCallbacks::Get().didLoadScene.Register(&legacyparticles::ReseedEllipsoidRand); }

// Must name the same function as InitializeClass, or the callback would stay registered.
void EllipsoidParticleEmitter::CleanupClass() { GlobalCallbacks::Get().didLoadScene.Unregister(&legacyparticles::ReseedEllipsoidRand); }

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                                              int firstIndex)
{
    Rand& r = gEllipsoidRand;
    const float dt = FrameDeltaTime();
    // Particles before firstIndex are already alive and stay untouched. The order of the draws
    // below matters: moving one changes every later value from the same seed.
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        InitParticleEnergy(r, p, dt);
        SetupCommonStart(r, p, velocity, dt);

        const Vector3f d = RandomUnitVector(r);
        const float u = r.GetFloat();
        // The cube root spreads particles evenly by volume instead of crowding the centre. A u of
        // 0 gives radius 1; with m_MinEmitterRange at 0.125, a u of 1 gives 0.5.
        const float radius = std::pow((1.0f - u) + u * m_MinEmitterRange, 0.33333334f);
        const Vector3f offset = Scale(d, m_Ellipsoid) * radius;
        p.position += rotation.MultiplyVector3(offset);

        // Assigned, not added, so any velocity set by the earlier steps is replaced before the
        // random and tangent parts are added.
        p.velocity = velocity;
        const Vector3f q = RandomPointInsideUnitSphere(r);
        p.velocity += rotation.MultiplyVector3(Scale(q, rndVelocity));

        SetupCommonRotation(r, p);

        // Lies in the horizontal plane at right angles to the offset; it is zero for a particle
        // straight above or below the centre.
        const Vector3f t1 = legacyparticles::NormalizeTangent(Vector3f(offset.z, 0.0f, -offset.x));
        const Vector3f t2 = legacyparticles::NormalizeTangent(Vector3f(offset.x, 0.0f, -offset.y));
        const Vector3f t3 = legacyparticles::NormalizeTangent(offset);
        p.velocity += rotation.MultiplyVector3(t1 * tangentVelocity.x) + rotation.MultiplyVector3(t2 * tangentVelocity.y) +
                      rotation.MultiplyVector3(t3 * tangentVelocity.z);

        SetupCommonColorAndSize(r, p);
        // Grows the bounds by the final start position, after the offset has been applied.
        m_PrivateInfo.aabb.Encapsulate(p.position);
    }
}
