/*
 * Pairs the definition record a caller fills with the joint built from it, which keeps the tuning
 * values, the linear and angular impulses, and the solver's per-body temporaries. The base class
 * interface drives it, so the solver can treat it like the other kinds.
 */
#pragma once
// Drives body B towards an offset position and angle relative to body A, up
// to a maximum force and torque. Made by b2World::CreateJoint; main thread
// only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2MotorJointDef : b2JointDef
{
    // Creation receives a plain b2JointDef pointer, so this tag tells which record lies behind it;
    // the base default, e_unknownJoint, makes b2Joint::Create return null.
    b2MotorJointDef() { type = e_motorJoint; }

    b2Vec2 linearOffset = b2Vec2(0.0f, 0.0f);
    float angularOffset = 0.0f;
    // Both caps start at zero, so set them for the joint to have any force or torque to use.
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
};

class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_linearOffset;
    float m_angularOffset;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    b2Vec2 m_linearError;
    float m_angularError;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    b2Mat22 m_linearMass;
    float m_angularMass;
};
