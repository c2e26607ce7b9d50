#pragma once
// Keeps the distance between an anchor on each body at or below a maximum;
// closer anchors move freely and the rope never pushes. Made by
// b2World::CreateJoint; main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2RopeJointDef : b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxLength = 0.0f;
};

class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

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
    float m_maxLength;
    float m_length;
    float m_impulse; // never above 0

    int32_t m_indexA;
    int32_t m_indexB;
    b2Vec2 m_u;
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
