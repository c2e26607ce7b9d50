#pragma once
// A fixture attaches one shape (an owned clone) to a body with material
// values, a collision filter and a sensor switch, and owns the broad-phase
// proxies of the shape's children while its body is active. Fixtures live in
// the world's block allocator; main thread only.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <cstdint>

class b2BlockAllocator;
class b2Body;
class b2BroadPhase;
class b2Fixture;

// What the solver asks of a fixture's engine collider: only whether it is a
// trigger, whose fixtures add no mass. A null collider is not a trigger.
// The engine's own colliders name themselves through OwnerCollider (null for
// any other owner), which contact callbacks ask for every pair.
class b2FixtureCollider
{
public:
    virtual bool IsTrigger() const = 0;
    virtual void* OwnerCollider() { return nullptr; }
    // The order the owner's pairs are keyed in; fixed for the owner's life.
    virtual int32_t OwnerOrder() const { return 0; }

protected:
    virtual ~b2FixtureCollider() = default;
};

struct b2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    const b2Shape* shape = nullptr; // the fixture keeps a clone
    b2FixtureCollider* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One broad-phase proxy per child of the fixture's shape.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId; // -1 when none
};

class b2Fixture
{
public:
    b2Fixture();

    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    bool IsSensor() const { return m_isSensor; }
    const b2Filter& GetFilterData() const { return m_filter; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    const b2Fixture* GetNext() const { return m_next; }
    b2FixtureCollider* GetUserData() const { return m_userData; }
    // The owner's OwnerCollider, asked once when the fixture is made: contact
    // callbacks want it for every pair and the owner is cold memory there.
    void* GetOwnerCollider() const { return m_ownerCollider; }
    int32_t GetOwnerOrder() const { return m_ownerOrder; }
    float GetDensity() const { return m_density; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy* GetProxy(int32_t index) const { return m_proxies + index; }
    const b2AABB& GetAABB(int32_t childIndex) const { return m_proxies[childIndex].aabb; }

    bool TestPoint(const b2Vec2& p) const;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const;

    // Flags every contact of this fixture for filtering and buffers its
    // proxies, so its pairs are judged again at the next pair update.
    void Refilter();

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    b2FixtureCollider* m_userData;
    void* m_ownerCollider;
    int32_t m_ownerOrder;
};
