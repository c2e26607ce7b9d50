/*
 * Joins the definition record to a joint that holds three sorts of state: values fixed by the
 * definition, an impulse that survives from step to step, and geometry and mass data that each
 * set-up overwrites.
 */
#pragma once
// lengthA + ratio × lengthB stays constant, each length measured from a fixed
// world ground anchor to an anchor on the body. Made by b2World::CreateJoint;
// main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2PulleyJointDef : b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }

    b2Vec2 groundAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 groundAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    // The solver measures the current lengths itself and aims for m_constant, so writing these two
    // later does not change the constraint.
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_constant;
    // Also folded into m_constant at construction; changing it alone would shift the lengths the
    // joint aims for.
    float m_ratio;
    // Sum over the velocity passes, kept as the starting guess for the next step's warm start.
    float m_impulse;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_uA;
    b2Vec2 m_uB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    float m_mass;
};
