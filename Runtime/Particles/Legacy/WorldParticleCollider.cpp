/*
 * Collides an array of particles in place, once per call. Each particle is taken to world space
 * and a ray is cast along its step; a hit reflects its velocity, sets it just off the surface and
 * costs it energy. The result is written back in the emitter's own space, world or local as info
 * says. Particles that are used up or too slow are replaced by the last one, so the order of the
 * array is not kept.
 */
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(WorldParticleCollider)
IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

WorldParticleCollider::WorldParticleCollider(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float dt)
{
    const IRaycast* raycast = GetRaycastInterface();
    // Without a raycast service, game object or transform the call returns before it touches a
    // particle.
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (raycast == nullptr || transform == nullptr)
        return;
    const bool world = info.useWorldSpace;
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    if (!world)
        toWorld = transform->GetLocalToWorldMatrixNoScale();
    const Vector3f translation = toWorld.GetPosition();
    // The transpose of a rotation brings world vectors back.
    auto toLocal = [&](const Vector3f& v) {
        // This holds only because the matrix has no scale. It turns directions; a point must have
        // the translation taken off first, as the position below does.
        return Vector3f(toWorld.Get(0, 0) * v.x + toWorld.Get(1, 0) * v.y + toWorld.Get(2, 0) * v.z,
                        toWorld.Get(0, 1) * v.x + toWorld.Get(1, 1) * v.y + toWorld.Get(2, 1) * v.z,
                        toWorld.Get(0, 2) * v.x + toWorld.Get(1, 2) * v.y + toWorld.Get(2, 2) * v.z);
    };
    // Squared once here, so the loop can compare squared lengths without a root. With the default
    // of 0 no particle is removed for its speed, since a square is never below 0.
    const float minKill2 = m_MinKillVelocity * m_MinKillVelocity;
    const int selfID = GetGameObject().GetInstanceID();

    size_t count = particles.size();
    Particle* data = particles.begin();
    // The index moves on only for particles that stay. After a removal the same slot is looked at
    // again, as it now holds another particle.
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        const Vector3f worldVelocity = world ? p.velocity : toWorld.MultiplyVector3(p.velocity);
        const Vector3f worldPosition = world ? p.position : toWorld.MultiplyPoint3(p.position);
        const Vector3f step = worldVelocity * dt;
        const float length = Magnitude(step);
        // NaN lengths skip too: no ray with a NaN direction.
        if (!(length >= 0.00001f))
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        // Starts one step behind the particle and reaches half its size beyond it, so the
        // particle's edge meets the surface and not its centre.
        const Ray ray(worldPosition - step, step / length);
        if (!raycast->Raycast(ray, length + p.size * 0.5f, m_CollidesWith, 0, hit))
        {
            ++i;
            continue;
        }
        Vector3f velocity = worldVelocity * m_BounceFactor;
        // Mirrors the already damped velocity at the surface. With bounce 0.5 and normal (0, 1,
        // 0), a velocity of (1, -4, 0) becomes (0.5, -2, 0) and then (0.5, 2, 0).
        velocity -= hit.normal * (2.0f * Dot(hit.normal, velocity));
        // Slightly more than half the size, so the particle rests just clear of the surface: a
        // size of 1 puts its centre 0.51 away.
        const Vector3f position = hit.point + hit.normal * (p.size * 0.51f);
        p.velocity = world ? velocity : toLocal(velocity);
        p.position = world ? position : toLocal(position - translation);

        if (m_SendCollisionMessage)
        {
            // A receiver may destroy either object: look both up before each send.
            Velka::GameObject* other = raycast->GetHitGameObject(hit);
            const int otherID = other != nullptr ? other->GetInstanceID() : 0;
            if (other != nullptr)
            {
                MessageData toSelf;
                toSelf.SetPointer(other, kParticleCollisionEvent.m_DataType);
                SendMessageAny(kParticleCollisionEvent, toSelf);
            }
            auto* self = dynamic_cast<Velka::GameObject*>(Object::IDToPointer(selfID));
            other = otherID != 0 ? dynamic_cast<Velka::GameObject*>(Object::IDToPointer(otherID)) : nullptr;
            if (self != nullptr && other != nullptr)
            {
                MessageData toOther;
                toOther.SetPointer(self, kParticleCollisionEvent.m_DataType);
                other->SendMessageAny(kParticleCollisionEvent, toOther);
            }
        }

        p.energy -= m_CollisionEnergyLoss;
        // Written as a negated test so that a NaN energy also removes the particle.
        if (!(p.energy > 0.0f) || SqrMagnitude(p.velocity) < minKill2)
        {
            p = data[count - 1];
            --count;
            continue;
        }
        // Only particles that hit something and stay are added here, since the collision has moved
        // them.
        info.aabb.Encapsulate(p.position);
        ++i;
    }
    // Cuts off the tail left by the removals.
    particles.resize_uninitialized(count);
}
