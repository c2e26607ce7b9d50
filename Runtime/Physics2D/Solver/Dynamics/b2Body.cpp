/*
 * Keeps a rigid body's pose, velocity, mass and flags, and updates its fixtures, broad-phase
 * proxies and contacts to match. m_xf places the body's origin while m_sweep follows its centre of
 * mass, so code that sets one recomputes the other. Changes of type, fixtures or fixed rotation
 * lead to ResetMassData, which sums the fixtures and lets the owner in m_userData override the
 * result. SetType, CreateFixture, DestroyFixture and SetTransform change nothing while the world
 * is locked. Forces gather in m_force and m_torque, whereas impulses alter the velocities at once.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include <new>

// One non-finite value spreads through the island's solve to every body it
// touches; checked builds report it where it came in.
#define B2_ASSERT_FINITE(cond, what) AssertMsg(cond, "b2Body: non-finite " what)

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_islandIndex = 0;

    m_xf.p = def->position;
    m_xf.q.Set(def->angle);

    // With no fixtures yet, the centre of mass is the body's origin, so both ends of the sweep
    // start at the position.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;

    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;
    m_type = def->type;

    // A provisional mass of 1 lets a dynamic body respond to forces before it has fixtures.
    // Inertia stays zero, so it cannot be spun up, until a call reaches ResetMassData.
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked())
        return;
    if (m_type == type)
        return;

    m_type = type;
    // Must follow the assignment of m_type, which decides whether the body gets any mass.
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        // Closing the sweep makes the proxies cover only the resting pose, with no leftover
        // motion.
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    SetAwake(true);
    // Forces gathered under the old type must not act on the new one.
    m_force.SetZero();
    m_torque = 0.0f;

    b2ContactEdge* ce = m_contactList;
    while (ce)
    {
        // The walk steps on before Destroy, because the edge goes away with its contact.
        b2ContactEdge* ce0 = ce;
        ce = ce->next;
        m_world->m_contactManager.Destroy(ce0->contact);
    }
    m_contactList = nullptr;

    // The contacts are gone but nothing has moved, so the proxies are touched to make the broad
    // phase look for their pairs again.
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

// Returns null while the world is locked. The fixture lives in the world's block allocator and is
// released through DestroyFixture, not delete.
b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def)
{
    if (m_world->IsLocked())
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);

    // An inactive body's fixtures get no proxies; SetActive(true) creates them later.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;
    if (fixture->m_isSensor)
        ++m_world->m_sensorFixtureCount;

    // Runs after the fixture is linked in, since the mass sum walks the list. A fixture of zero
    // density adds no mass, so the old values stand.
    if (fixture->m_density > 0.0f)
        ResetMassData();

    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

// Null is ignored. The fixture must belong to this body, as the steps after the search do not
// depend on finding it.
void b2Body::DestroyFixture(b2Fixture* fixture)
{
    if (fixture == nullptr || m_world->IsLocked())
        return;

    b2Fixture** node = &m_fixtureList;
    while (*node != nullptr)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            break;
        }
        node = &(*node)->m_next;
    }

    // Contacts refer to the fixture, so they go before its proxies and memory do.
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        edge = edge->next;
        if (fixture == c->GetFixtureA() || fixture == c->GetFixtureB())
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    if (fixture->m_isSensor)
        --m_world->m_sensorFixtureCount;
    fixture->Destroy(allocator);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    // Placement new calls for an explicit destructor call, and the size given to Free must match
    // the one given to Allocate.
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));

    --m_fixtureCount;
    // Runs whatever the density, after the fixture has left the list.
    ResetMassData();
}

// Rebuilds mass, inertia and centre of mass from the fixture list. Static and kinematic bodies end
// with zero mass and inverse mass, which makes them immovable to the solver, and their owner is
// not consulted.
void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    b2Vec2 localCenter = b2Vec2_zero;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        if (f->m_density == 0.0f)
            continue;
        // Triggers detect overlap without adding weight, even when they have a density.
        if (f->m_userData != nullptr && f->m_userData->IsTrigger())
            continue;

        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        m_mass += massData.mass;
        // Centres are weighted by mass and divided by the total below: mass 1 at x = 0 and mass 3
        // at x = 4 give 12 / 4 = 3.
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    // Falls back to 1 when no fixture has mass, which also keeps the ratio below from dividing by
    // zero.
    const float summedMass = m_mass > 0.0f ? m_mass : 1.0f;
    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    // Without an owner the fixtures' own mass and centred inertia stand, so
    // the solver runs on its own.
    b2BodyOwner* owner = m_userData;
    const float ownerMass = owner != nullptr ? owner->GetBodyMass() : summedMass;

    // Zero inverse inertia is what stops the solver from turning the body.
    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = ownerMass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else if (m_I > 0.0f)
    {
        // The shapes' inertia is about the body origin and is moved to the centre of mass here. A
        // mass of 2 centred at distance 3 with a sum of 19 gives 19 - 2 * 9 = 1.
        const float centredI = m_I - summedMass * b2Dot(localCenter, localCenter);
        m_mass = ownerMass;
        if (owner != nullptr && owner->UsesCustomInertia())
            m_I = owner->GetCustomInertia();
        else
            m_I = centredI * (ownerMass / summedMass);
        m_invI = 1.0f / m_I;
    }
    else
    {
        m_I = owner != nullptr && owner->UsesCustomInertia() ? owner->GetCustomInertia() : 1.0f;
        m_mass = ownerMass;
        m_invI = 1.0f / m_I;
    }

    m_invMass = 1.0f / m_mass;

    if (owner != nullptr && owner->UsesCustomCenterOfMass())
        localCenter = owner->GetCustomCenterOfMass();

    // Only localCenter was cleared above, so m_sweep.c still holds the old world centre.
    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;

    // The velocity is that of the centre of mass, so moving the centre on a spinning body changes
    // it. With spin 2 and a shift of (1, 0), (0, 2) is added.
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    // Called last, when mass, inertia and centre are final.
    if (owner != nullptr)
        owner->ApplyConstraints(false);
}

// By type, only a pair of static bodies is refused. Of all joints linking the two bodies, a single
// one with m_collideConnected off is enough to refuse the pair.
bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;

    for (const b2JointEdge* jn = m_jointList; jn; jn = jn->next)
    {
        if (jn->other == other && !jn->joint->m_collideConnected)
            return false;
    }
    return true;
}

// Teleports the body: both ends of the sweep land on the new pose, so no motion between old and
// new is recorded. Velocities and the sleep state stay as they are.
void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    B2_ASSERT_FINITE(position.IsValid() && b2IsValid(angle), "transform");
    if (m_world->IsLocked())
        return;

    m_xf.q.Set(angle);
    m_xf.p = position;

    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // The sweep stores the centre of mass, so the rotated local centre is subtracted to get the
    // origin at the start of the step.
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SetActive(bool flag)
{
    // A repeated call must not create or destroy the proxies twice.
    if (flag == IsActive())
        return;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
    }
    else
    {
        m_flags &= static_cast<uint16_t>(~e_activeFlag);
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->DestroyProxies(broadPhase);

        // Without proxies the body can no longer be paired, so its existing contacts are ended
        // too. The fixtures stay in the list for a later reactivation.
        b2ContactEdge* ce = m_contactList;
        while (ce)
        {
            b2ContactEdge* ce0 = ce;
            ce = ce->next;
            m_world->m_contactManager.Destroy(ce0->contact);
        }
        m_contactList = nullptr;
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    const bool status = (m_flags & e_fixedRotationFlag) == e_fixedRotationFlag;
    if (status == flag)
        return;

    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= static_cast<uint16_t>(~e_fixedRotationFlag);

    // Cleared before the mass reset, so a shift of the centre there adds nothing to the linear
    // velocity.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    B2_ASSERT_FINITE(v.IsValid(), "linear velocity");
    if (m_type == b2_staticBody)
        return;
    // Setting a zero velocity does not wake a sleeping body.
    if (b2Dot(v, v) > 0.0f)
        SetAwake(true);
    m_linearVelocity = v;
}

void b2Body::SetAngularVelocity(float omega)
{
    B2_ASSERT_FINITE(b2IsValid(omega), "angular velocity");
    if (m_type == b2_staticBody)
        return;
    if (omega * omega > 0.0f)
        SetAwake(true);
    m_angularVelocity = omega;
}

// Only dynamic bodies react. A sleeping body with wake false loses the force altogether; it is not
// stored for later.
void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake)
{
    B2_ASSERT_FINITE(force.IsValid() && point.IsValid(), "force");
    if (m_type != b2_dynamicBody)
        return;
    if (wake && (m_flags & e_awakeFlag) == 0)
        SetAwake(true);
    if (m_flags & e_awakeFlag)
    {
        m_force += force;
        // The arm runs from the world centre of mass: a point 2 to its right with an upward force
        // of 3 gives a torque of 6.
        m_torque += b2Cross(point - m_sweep.c, force);
    }
}

void b2Body::ApplyForceToCenter(const b2Vec2& force, bool wake)
{
    B2_ASSERT_FINITE(force.IsValid(), "force");
    if (m_type != b2_dynamicBody)
        return;
    // The awake test avoids a needless SetAwake call on a body that is already awake.
    if (wake && (m_flags & e_awakeFlag) == 0)
        SetAwake(true);
    if (m_flags & e_awakeFlag)
        m_force += force;
}

void b2Body::ApplyTorque(float torque, bool wake)
{
    B2_ASSERT_FINITE(b2IsValid(torque), "torque");
    if (m_type != b2_dynamicBody)
        return;
    if (wake && (m_flags & e_awakeFlag) == 0)
        SetAwake(true);
    if (m_flags & e_awakeFlag)
        m_torque += torque;
}

void b2Body::ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point, bool wake)
{
    B2_ASSERT_FINITE(impulse.IsValid() && point.IsValid(), "impulse");
    if (m_type != b2_dynamicBody)
        return;
    if (wake && (m_flags & e_awakeFlag) == 0)
        SetAwake(true);
    if (m_flags & e_awakeFlag)
    {
        // Acts at once and without the step length: an impulse of 8 on mass 4 adds 8 * 0.25 = 2 to
        // the velocity.
        m_linearVelocity += m_invMass * impulse;
        m_angularVelocity += m_invI * b2Cross(point - m_sweep.c, impulse);
    }
}

void b2Body::ApplyAngularImpulse(float impulse, bool wake)
{
    B2_ASSERT_FINITE(b2IsValid(impulse), "impulse");
    if (m_type != b2_dynamicBody)
        return;
    if (wake && (m_flags & e_awakeFlag) == 0)
        SetAwake(true);
    // With fixed rotation m_invI is zero, so the impulse has no effect.
    if (m_flags & e_awakeFlag)
        m_angularVelocity += m_invI * impulse;
}

#undef B2_ASSERT_FINITE
