/*
 * Creates, updates and destroys the contact between two fixtures, whatever their shapes. A table
 * indexed by both shape types supplies the create and destroy functions, and Create swaps the
 * fixtures when the pair is registered the other way round. Update then recomputes the manifold
 * through Evaluate, or runs just an overlap test for sensors, carries impulses over from the
 * previous manifold, and reports changes to the listener. Destroy picks its function from the same
 * table, so it depends on the table having been filled and on the fixtures keeping their shape
 * types.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactKinds.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

namespace
{
// Static storage starts zeroed, so a pair that is never added, such as chain against chain, keeps
// a null createFcn.
b2ContactRegister s_contactRegisters[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool s_contactRegistersFilled = false;

void b2AddContactType(b2ContactCreateFcn createFcn, b2ContactDestroyFcn destroyFcn, b2Shape::Type type1, b2Shape::Type type2)
{
    s_contactRegisters[type1][type2].createFcn = createFcn;
    s_contactRegisters[type1][type2].destroyFcn = destroyFcn;
    s_contactRegisters[type1][type2].primary = true;

    // The mirrored slot gets the same functions but is marked not primary, which tells Create to
    // swap. For equal types it would be the same slot, and the mark just set would be lost.
    if (type1 != type2)
    {
        s_contactRegisters[type2][type1].createFcn = createFcn;
        s_contactRegisters[type2][type1].destroyFcn = destroyFcn;
        s_contactRegisters[type2][type1].primary = false;
    }
}

void b2FillContactRegisters()
{
    if (s_contactRegistersFilled)
        return;
    b2AddContactType(b2CircleContact::Create, b2CircleContact::Destroy, b2Shape::e_circle, b2Shape::e_circle);
    b2AddContactType(b2PolygonAndCircleContact::Create, b2PolygonAndCircleContact::Destroy, b2Shape::e_polygon, b2Shape::e_circle);
    b2AddContactType(b2PolygonContact::Create, b2PolygonContact::Destroy, b2Shape::e_polygon, b2Shape::e_polygon);
    b2AddContactType(b2EdgeAndCircleContact::Create, b2EdgeAndCircleContact::Destroy, b2Shape::e_edge, b2Shape::e_circle);
    b2AddContactType(b2EdgeAndPolygonContact::Create, b2EdgeAndPolygonContact::Destroy, b2Shape::e_edge, b2Shape::e_polygon);
    b2AddContactType(b2ChainAndCircleContact::Create, b2ChainAndCircleContact::Destroy, b2Shape::e_chain, b2Shape::e_circle);
    b2AddContactType(b2ChainAndPolygonContact::Create, b2ChainAndPolygonContact::Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    s_contactRegistersFilled = true;
}
} // namespace

const b2ContactRegister& b2Contact::GetRegister(b2Shape::Type typeA, b2Shape::Type typeB)
{
    b2FillContactRegisters();
    return s_contactRegisters[typeA][typeB];
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    b2FillContactRegisters();

    const b2Shape::Type type1 = fixtureA->GetType();
    const b2Shape::Type type2 = fixtureB->GetType();
    const b2ContactRegister& entry = s_contactRegisters[type1][type2];
    // No function handles this pair, so callers must be ready for a null contact.
    if (entry.createFcn == nullptr)
        return nullptr;

    if (entry.primary)
        return entry.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // Each child index moves with its fixture. A circle given as A and a polygon as B land here,
    // and the polygon is passed first as the registered function expects. The caller's order of A
    // and B is therefore not always the order passed on.
    return entry.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;

    // Touching bodies may be holding each other up, so losing the contact must wake them or a
    // sleeping body would stay where it is unsupported. Sensors give no support and wake nothing.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }

    const b2ContactDestroyFcn destroyFcn = s_contactRegisters[fixtureA->GetType()][fixtureB->GetType()].destroyFcn;
    destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fA, int32_t indexA, b2Fixture* fB, int32_t indexB)
{
    m_flags = e_enabledFlag;

    m_fixtureA = fA;
    m_fixtureB = fB;
    m_indexA = indexA;
    m_indexB = indexB;

    // Just the count is cleared; the points hold nothing meaningful until Evaluate fills them.
    m_manifold.pointCount = 0;

    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};

    m_toiCount = 0;
    m_toi = 1.0f;

    m_friction = b2MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction);
    m_restitution = b2MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_userData = nullptr;
    m_userStamp = 0;
}

// Mixes again from the fixtures' current values, discarding whatever friction the contact held.
void b2Contact::ResetFriction() { m_friction = b2MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction); }

void b2Contact::ResetRestitution() { m_restitution = b2MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution); }

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    const b2Body* bodyA = m_fixtureA->GetBody();
    const b2Body* bodyB = m_fixtureB->GetBody();
    worldManifold->Initialize(&m_manifold, bodyA->GetTransform(), m_fixtureA->GetShape()->m_radius, bodyB->GetTransform(),
                              m_fixtureB->GetShape()->m_radius);
}

void b2Contact::Update(b2ContactListener* listener)
{
    // The listener reads its note after the narrow phase; fetching the note's
    // two lines now hides the miss behind it.
    if (listener != nullptr && m_userData != nullptr)
    {
        __builtin_prefetch(m_userData, 1);
        __builtin_prefetch(static_cast<const char*>(m_userData) + 64, 1);
    }
    // Evaluate overwrites m_manifold, so the old points must be copied first; the impulse matching
    // and PreSolve both need them.
    const b2Manifold oldManifold = m_manifold;

    // Each update enables the contact again, so clearing the enabled flag lasts for one update
    // unless e_keepDisabledFlag is set.
    if ((m_flags & e_keepDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    const bool wasTouching = (m_flags & e_touchingFlag) == e_touchingFlag;

    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();

    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();

    if (sensor)
    {
        touching = b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        // With no points a sensor has nothing to push with; its touching state comes from the
        // overlap test alone.
        m_manifold.pointCount = 0;
    }
    else
    {
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = m_manifold.points + i;
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            // Points are matched by id, not by position in the array, because their order can
            // change between updates. If the old keys were 7 and 9 and the new ones are 9 and 12,
            // point 9 keeps its impulses and point 12 starts from zero.
            const uint32_t key = mp2->id.key;

            for (int32_t j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = oldManifold.points + j;
                if (mp1->id.key == key)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }

        // Waking on a change only lets bodies in steady contact fall asleep.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    // The flag is settled before the callbacks below, so a listener that reads it sees the new
    // state.
    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~static_cast<uint32_t>(e_touchingFlag);

    if (listener == nullptr)
        return;

    // A new touch gets BeginContact and then PreSolve in the same update, a lasting one PreSolve
    // alone, and an ended one EndContact alone. Sensors get the begin and end calls but not
    // PreSolve.
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}
