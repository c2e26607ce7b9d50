/*
 * Builds, destroys and evaluates the contact kinds. Each kind's Create draws a block from the
 * caller's allocator and constructs the contact in it, passing on null if no memory came, and its
 * Destroy must be given that same allocator. Evaluate is the one step that differs: it reads the
 * shapes from the two fixtures, casts them to the kind's concrete types and has the matching
 * collide routine fill the manifold. The chain kinds first extract one edge of the chain and then
 * use the same routines as the edge kinds.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactKinds.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include <new>

// Every kind shares the contact's block size and destroy behaviour; the
// non-chain kinds drop the child indices they are given.
#define B2_DEFINE_CONTACT_KIND(Kind, keepIndices)                                                                                  \
    static_assert(sizeof(Kind) == sizeof(b2Contact), #Kind " must fit the one contact block size");                                \
    b2Contact* Kind::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator) \
    {                                                                                                                              \
        void* mem = allocator->Allocate(sizeof(b2Contact));                                                                        \
        if (mem == nullptr)                                                                                                        \
            return nullptr;                                                                                                        \
        return new (mem) Kind(fixtureA, indexA, fixtureB, indexB);                                                                 \
    }                                                                                                                              \
    void Kind::Destroy(b2Contact* contact, b2BlockAllocator* allocator)                                                            \
    {                                                                                                                              \
        contact->~b2Contact();                                                                                                     \
        allocator->Free(contact, sizeof(b2Contact));                                                                               \
    }                                                                                                                              \
    Kind::Kind(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)                                           \
        : b2Contact(fixtureA, (keepIndices) ? indexA : 0, fixtureB, (keepIndices) ? indexB : 0)                                    \
    {                                                                                                                              \
    }

// The second argument decides whether the child indices reach the base constructor. Given child 5
// of fixture A, a kind defined with true stores m_indexA = 5, while one defined with false stores
// 0. The chain kinds need true because their Evaluate looks up the edge by m_indexA.
B2_DEFINE_CONTACT_KIND(b2CircleContact, false)
B2_DEFINE_CONTACT_KIND(b2PolygonAndCircleContact, false)
B2_DEFINE_CONTACT_KIND(b2PolygonContact, false)
B2_DEFINE_CONTACT_KIND(b2EdgeAndCircleContact, false)
B2_DEFINE_CONTACT_KIND(b2EdgeAndPolygonContact, false)
B2_DEFINE_CONTACT_KIND(b2ChainAndCircleContact, true)
B2_DEFINE_CONTACT_KIND(b2ChainAndPolygonContact, true)

#undef B2_DEFINE_CONTACT_KIND

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The casts are unchecked, so both fixtures must really hold circles; nothing here tests the
    // shape type.
    b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The order is fixed: fixture A holds the polygon and fixture B the circle. A pair that
    // arrives the other way round has to be swapped before construction, or both casts would
    // reinterpret the wrong shape.
    b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // Both shapes have the same type, so either order satisfies the casts; the manifold is still
    // expressed in terms of A and B as stored.
    b2CollidePolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                      static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The edge must be on fixture A, since its transform and shape are passed together as the
    // first pair.
    b2CollideEdgeAndCircle(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                           static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // Here too the edge is A and the polygon B; transforms and shapes have to be swapped together
    // if this order ever changes.
    b2CollideEdgeAndPolygon(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    // A temporary edge on the stack, refilled at each evaluation, so the contact keeps no copy of
    // the chain's geometry and needs no extra field.
    b2EdgeShape edge;
    // m_indexA must be a valid child of this chain; it selects the segment this contact stands
    // for, so one chain can have several contacts with the same circle.
    chain->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    b2EdgeShape edge;
    // Same extraction as for the circle; the edge lives until the collide call below returns,
    // which is as long as it is needed.
    chain->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}
