#pragma once
// The solver's root: owns the bodies, the joints,
// the contact manager with its broad-phase, and the two allocators. Step
// advances it by one time step; QueryAABB and RayCast answer spatial
// queries. Main thread only. While a step runs the world is locked: creation
// returns null and destruction does nothing. Listener and filter callbacks run
// synchronously from inside the world's operations.
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2ContactManager.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2TimeStep.h"

#include <cstdint>

class b2Body;
class b2ContactFilter;
class b2ContactListener;
class b2Fixture;
class b2Joint;
class b2QueryCallback;
class b2RayCastCallback;
struct b2AABB;
struct b2BodyDef;
struct b2JointDef;

class b2World
{
public:
    enum
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter);
    void SetContactListener(b2ContactListener* listener);

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);

    // Null while locked or for a definition the joint factory refuses. Does
    // not wake the bodies.
    b2Joint* CreateJoint(const b2JointDef* def);
    // Also destroys first every gear joint coupling this joint.
    void DestroyJoint(b2Joint* joint);

    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    void ClearForces();

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    b2Body* GetBodyList() { return m_bodyList; }
    const b2Body* GetBodyList() const { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }
    void SetGravity(const b2Vec2& gravity);
    b2Vec2 GetGravity() const { return m_gravity; }
    bool IsLocked() const { return (m_flags & e_locked) == e_locked; }
    const b2Profile& GetProfile() const { return m_profile; }
    const b2StackAllocator& GetStackAllocator() const { return m_stackAllocator; }
    float GetInvDt0() const { return m_inv_dt0; }

    void Solve(const b2TimeStep& step);
    void FlagMutualContactsForFiltering(b2Body* bodyA, b2Body* bodyB);
    void SolveTOI(const b2TimeStep& step);

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    // Sensor fixtures on the world's bodies: without any, the step's
    // refresh of sensor contacts has nothing to find.
    int32_t m_sensorFixtureCount;
    b2Vec2 m_gravity;
    float m_inv_dt0;
    b2Profile m_profile;
};
