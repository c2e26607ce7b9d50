#pragma once
// The part of a joint the world, the bodies and the island solver rely on:
// list links, the two body edges, the island mark, collideConnected and the
// three solver calls. No joint kind exists yet, so the world's joint list and
// every body's joint-edge list stay empty. Main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2TimeStep.h"

class b2Joint
{
public:
    b2Joint(const b2Joint&) = delete;
    b2Joint& operator=(const b2Joint&) = delete;

    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    bool GetCollideConnected() const { return m_collideConnected; }

    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the joint's position error is acceptable.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA = {};
    b2JointEdge m_edgeB = {};
    b2Body* m_bodyA = nullptr;
    b2Body* m_bodyB = nullptr;
    bool m_islandFlag = false;
    bool m_collideConnected = false;

protected:
    b2Joint() = default;
    virtual ~b2Joint() = default;
};
