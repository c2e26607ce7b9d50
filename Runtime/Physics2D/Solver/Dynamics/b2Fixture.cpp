/*
 * Ties a cloned shape to a body and mirrors it in the broad phase with one proxy per shape child.
 * Create clones the shape and reserves the proxy array, CreateProxies registers the children, and
 * Synchronize moves their boxes with the body. Teardown runs the other way: DestroyProxies first,
 * then Destroy. m_proxyCount tells whether the children are registered, while the array's size
 * follows from the shape's child count.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

// Leaves an empty fixture; m_shape is null until Create, so the accessors that go through the
// shape can't be used before it.
b2Fixture::b2Fixture()
    : m_density(0.0f)
    , m_next(nullptr)
    , m_body(nullptr)
    , m_shape(nullptr)
    , m_friction(0.0f)
    , m_restitution(0.0f)
    , m_proxies(nullptr)
    , m_proxyCount(0)
    , m_filter()
    , m_isSensor(false)
    , m_userData(nullptr)
    , m_ownerCollider(nullptr)
    , m_ownerOrder(0)
{
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    // Asked once and stored; without user data the owner is null and the order 0.
    m_ownerCollider = m_userData != nullptr ? m_userData->OwnerCollider() : nullptr;
    m_ownerOrder = m_userData != nullptr ? m_userData->OwnerOrder() : 0;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_shape = def->shape->Clone(allocator);

    const int32_t childCount = m_shape->GetChildCount();
    // Room for every child is taken now, though none is registered: a shape with 5 children gets 5
    // entries while m_proxyCount stays 0 until CreateProxies.
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * static_cast<int32_t>(sizeof(b2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
    m_density = def->density;
}

// DestroyProxies must have run before this if proxies exist, since the broad phase holds the
// addresses of the entries freed here.
void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The block must be freed with the size it was allocated with, so the count is read while the
    // shape still exists.
    const int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * static_cast<int32_t>(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;

    // The clone came from the block allocator, so the type tag picks the destructor to call and
    // the size to free. A new shape type needs its own case here.
    switch (m_shape->m_type)
    {
    case b2Shape::e_circle:
    {
        b2CircleShape* s = static_cast<b2CircleShape*>(m_shape);
        s->~b2CircleShape();
        allocator->Free(s, sizeof(b2CircleShape));
        break;
    }
    case b2Shape::e_edge:
    {
        b2EdgeShape* s = static_cast<b2EdgeShape*>(m_shape);
        s->~b2EdgeShape();
        allocator->Free(s, sizeof(b2EdgeShape));
        break;
    }
    case b2Shape::e_polygon:
    {
        b2PolygonShape* s = static_cast<b2PolygonShape*>(m_shape);
        s->~b2PolygonShape();
        allocator->Free(s, sizeof(b2PolygonShape));
        break;
    }
    case b2Shape::e_chain:
    {
        b2ChainShape* s = static_cast<b2ChainShape*>(m_shape);
        s->~b2ChainShape();
        allocator->Free(s, sizeof(b2ChainShape));
        break;
    }
    default: break;
    }
    m_shape = nullptr;
}

// Expects no registered proxies: a second call would overwrite the ids needed to remove the first
// set.
void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i);
        // The broad phase keeps this entry's address as user data and AddPair later casts it back,
        // so the array must not move while the proxies exist.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    // With the count at 0, Synchronize and Refilter have nothing to do, and CreateProxies can run
    // again on the same array.
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    if (m_proxyCount == 0)
        return;

    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex);
        // The box covers both poses, so fast motion leaves no gap. A circle of radius 0.5 going
        // from x = 0 to x = 3 gets a box from -0.5 to 3.5, with a displacement of 3.
        proxy->aabb.Combine(aabb1, aabb2);
        const b2Vec2 displacement = xf2.p - xf1.p;
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;

    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // The body's list also holds contacts of its other fixtures, which stay untouched.
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }

    b2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;

    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    // Flagging reaches only pairs that have a contact. Touching the proxies lets pairs the filter
    // once refused come up again, so AddPair can accept them.
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

bool b2Fixture::TestPoint(const b2Vec2& p) const { return m_shape->TestPoint(m_body->GetTransform(), p); }

bool b2Fixture::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const
{
    return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
}
