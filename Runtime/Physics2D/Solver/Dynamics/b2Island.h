#pragma once
// Solves one island: a group of bodies with the touching contacts and the
// joints that connect them. Its arrays come from the world's stack allocator
// for one solve and go back when it is destroyed. Main thread only.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2TimeStep.h"

#include <cstdint>

class b2Contact;
class b2ContactListener;
class b2Joint;
class b2StackAllocator;
struct b2ContactVelocityConstraint;

class b2Island
{
public:
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }

    // Discrete step; fills the profile's solveInit, solveVelocity and solvePosition.
    void Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    // Time-of-impact sub-step around the bodies at the two island indices.
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);

    void Add(b2Body* body)
    {
        body->m_islandIndex = m_bodyCount;
        m_bodies[m_bodyCount] = body;
        ++m_bodyCount;
    }
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }

    void Report(const b2ContactVelocityConstraint* constraints);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;
    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;
};
