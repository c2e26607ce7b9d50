#pragma once
// The joint base: kinds, the common definition head, list links, the two
// body edges, the island mark, and the solver calls every kind implements.
// Joints are made and destroyed by the world (b2World::CreateJoint,
// b2World::DestroyJoint), which owns their memory. Main thread only. The
// solver never logs (the Dump texts aside) or throws.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2TimeStep.h"

#include <cstdint>

class b2BlockAllocator;

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

// The head of every definition record; creators fill every field their kind reads.
struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

// Shared by the kinds (fixed values, not the run-time tuning record).
inline constexpr float b2_twoPi = 6.28318548f;
inline constexpr float b2_equalLinearLimits = 0.01f;
inline constexpr float b2_equalAngularLimits = 0.0698131770f;
inline constexpr float b2_pulleyMinLength = 0.05f;

class b2Joint
{
public:
    b2Joint(const b2Joint&) = delete;
    b2Joint& operator=(const b2Joint&) = delete;

    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetCollideConnected() const { return m_collideConnected; }

    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    virtual void Dump();
    virtual void ShiftOrigin(const b2Vec2& newOrigin);
    virtual ~b2Joint() = default;
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the joint's position error is acceptable.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    // Null for a type outside 1..11 (nothing taken), a null block, a missing
    // body, or a gear definition whose two joints are not both revolute or
    // prismatic.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    b2JointType m_type;
    b2Joint* m_prev;
    b2Joint* m_next;
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    int32_t m_index;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    explicit b2Joint(const b2JointDef* def);

    // The three dump lines every kind prints after its first line.
    void DumpHead() const;
};

// False when a number the definition's kind reads is NaN or infinite.
bool b2IsJointDefFinite(const b2JointDef* def);

// Dump lines: "  jd.<name> = <value>;\n" with floats as "%.15lef".
void b2DumpFloat(const char* name, float value);
void b2DumpVec2(const char* name, const b2Vec2& value);
void b2DumpBool(const char* name, bool value);
void b2DumpTail(const b2Joint* joint);

// A kind's solver temporaries of one body, read at the start of the set-up.
struct b2JointBodyData
{
    int32_t index;
    b2Vec2 localCenter;
    float invMass;
    float invI;
};
inline b2JointBodyData b2ReadJointBody(const b2Body* body)
{
    return b2JointBodyData{body->m_islandIndex, body->m_sweep.localCenter, body->m_invMass, body->m_invI};
}
// Stores one body's temporaries in a kind's own fields, which keep their names.
inline void b2CopyJointBody(const b2Body* body, int32_t& index, b2Vec2& localCenter, float& invMass, float& invI)
{
    const b2JointBodyData d = b2ReadJointBody(body);
    index = d.index;
    localCenter = d.localCenter;
    invMass = d.invMass;
    invI = d.invI;
}

// One body's place and motion in the step's arrays, read in one call; the
// kinds write back only what they changed.
struct b2JointBodyState
{
    b2Vec2 c;
    float a;
    b2Vec2 v;
    float w;
};
inline b2JointBodyState b2ReadJointState(const b2SolverData& data, int32_t index)
{
    const b2Position& p = data.positions[index];
    const b2Velocity& v = data.velocities[index];
    return b2JointBodyState{p.c, p.a, v.v, v.w};
}
inline void b2WriteJointVelocity(const b2SolverData& data, int32_t index, const b2Vec2& v, float w)
{
    data.velocities[index] = b2Velocity{v, w};
}
inline void b2WriteJointPosition(const b2SolverData& data, int32_t index, const b2Vec2& c, float a)
{
    data.positions[index] = b2Position{c, a};
}

// Stiffness and the (inverted when non-zero) softness of a spring of
// effective mass m over a step h; callers form bias := error × h × k × gamma.
struct b2SoftConstraint
{
    float gamma;
    float k;
};
inline b2SoftConstraint b2ComputeSoft(float m, float frequencyHz, float dampingRatio, float h)
{
    const float omega = b2_twoPi * frequencyHz;
    const float d = 2.0f * m * dampingRatio * omega;
    const float k = m * omega * omega;
    float gamma = h * (d + h * k);
    if (gamma != 0.0f)
        gamma = 1.0f / gamma;
    return b2SoftConstraint{gamma, k};
}
