#pragma once
// Keeps body B's anchor on a line fixed in body A, with an optional damped
// spring along the line and an optional motor on the relative angle. Warm
// starts only with the spring or the motor on. Made by b2World::CreateJoint;
// main thread only. The motor setters wake both bodies.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }

    // Sets the bodies, both local anchors and localAxisA; nothing else.
    void Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetJointSpeed() const;
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

    float m_frequencyHz;
    float m_dampingRatio;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_impulse;
    float m_motorImpulse;
    float m_springImpulse;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableMotor;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    b2Vec2 m_ax, m_ay;
    float m_sAx, m_sBx;
    float m_sAy, m_sBy;
    float m_mass;
    float m_motorMass;
    float m_springMass;
    float m_bias;
    float m_gamma;
};
