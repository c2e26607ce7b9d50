/*
 * Pairs a definition, whose constructor sets the type tag that b2Joint::Create switches on, with
 * its joint; the two accumulated impulses carry over from step to step, while the indices, arms
 * and masses are refilled by InitVelocityConstraints.
 */
#pragma once
// Top-down friction: resists the relative linear and angular velocity at the
// anchors up to a maximum force and torque. Made by b2World::CreateJoint;
// main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2FrictionJointDef : b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // With the default limits of 0 the joint applies no friction.
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // World-space total at the anchors, kept within the step length times m_maxForce by the
    // velocity solve.
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    b2Mat22 m_linearMass;
    // Inverse of the summed inverse inertias, or 0 when neither body can rotate.
    float m_angularMass;
};
