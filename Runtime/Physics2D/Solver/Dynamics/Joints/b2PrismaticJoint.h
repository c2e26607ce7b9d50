#pragma once
// Body B slides along an axis fixed in body A without relative rotation, with
// an optional translation limit and an optional motor along the axis. Made by
// b2World::CreateJoint; main thread only. The setters wake both bodies.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2PrismaticJointDef : b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetJointTranslation() const;
    float GetJointSpeed() const;
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorForce(float force);
    float GetMotorForce(float inv_dt) const { return inv_dt * m_motorImpulse; }
    void EnableLimit(bool flag);
    // Stored as given: lower above upper is not reordered.
    void SetLimits(float lower, float upper);
    b2LimitState GetLimitState() const { return m_limitState; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_referenceAngle;
    b2Vec3 m_impulse; // x perpendicular, y angular, z limit
    float m_motorImpulse;
    float m_lowerTranslation;
    float m_upperTranslation;
    float m_maxMotorForce;
    float m_motorSpeed;
    bool m_enableLimit;
    bool m_enableMotor;
    b2LimitState m_limitState;

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    b2Vec2 m_axis, m_perp;
    float m_s1, m_s2;
    float m_a1, m_a2;
    b2Mat33 m_K;
    float m_motorMass;
};
