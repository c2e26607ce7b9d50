/*
 * Pairs a definition, whose constructor sets the type tag that b2Joint::Create switches on, with
 * the joint built from it; the settings and m_impulse last between steps, while the indices, arms,
 * masses and axis are refilled by InitVelocityConstraints.
 */
#pragma once
// Holds an anchor on each body at a fixed distance, rigidly (frequencyHz 0)
// or as a damped spring. Made by b2World::CreateJoint; main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

struct b2DistanceJointDef : b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Above 0 selects the spring; otherwise the joint is rigid.
    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_gamma;
    // Sum of the impulses along m_u, reused to warm start the next step.
    float m_impulse;
    float m_length;

    int32_t m_indexA;
    int32_t m_indexB;
    // Unit vector from anchor A towards anchor B, or zero when they nearly coincide.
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
