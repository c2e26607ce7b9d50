#pragma once
// A shared point (pin) with an optional angle limit and an optional motor on
// the relative angle. Made by b2World::CreateJoint; main thread only. The
// setters wake both bodies.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2RevoluteJointDef : b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetJointAngle() const;
    float GetJointSpeed() const;
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }
    void EnableLimit(bool flag);
    // Stored as given: lower above upper is not reordered.
    void SetLimits(float lower, float upper);
    b2LimitState GetLimitState() const { return m_limitState; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec3 m_impulse; // x, y point; z limit
    float m_motorImpulse;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableLimit;
    float m_referenceAngle;
    float m_lowerAngle;
    float m_upperAngle;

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
    b2Mat33 m_mass;
    float m_motorMass;
    b2LimitState m_limitState;
};
