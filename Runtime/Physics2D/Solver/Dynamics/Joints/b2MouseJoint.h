#pragma once
// Pulls a point of body B towards a world target with a damped spring, up to
// a maximum force; body A only anchors the joint. Made by
// b2World::CreateJoint; main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2MouseJointDef : b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }

    b2Vec2 target = b2Vec2(0.0f, 0.0f);
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorB;
    b2Vec2 m_targetA;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta;
    b2Vec2 m_impulse;
    float m_maxForce;
    float m_gamma;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterB;
    float m_invMassB;
    float m_invIB;
    b2Mat22 m_mass;
    b2Vec2 m_C; // position error times beta
};
