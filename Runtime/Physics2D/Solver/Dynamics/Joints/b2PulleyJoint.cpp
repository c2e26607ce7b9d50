/*
 * Keeps lengthA + ratio × lengthB equal to m_constant by applying one scalar impulse along both
 * rope sides. Set-up caches arms, directions and effective mass for the velocity passes, and
 * applies last step's impulse if warm starting is on. Position passes rebuild that geometry from
 * the current positions, but still use the indices, local centres and inverse masses that set-up
 * copied, so set-up must come first.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PulleyJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def) : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    // Lengths 3 and 4 with ratio 2 give 11. If side A then shortens to 2, side B has to reach 4.5.
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;
    m_uA.SetZero();
    m_uB.SetZero();
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CopyJointBody(m_bodyA, m_indexA, m_localCenterA, m_invMassA, m_invIA);
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    // Each direction runs from the ground anchor to the body, so a positive impulse, applied with
    // a minus sign below, draws both bodies towards their ground anchors.
    m_uA = cA + m_rA - m_groundAnchorA;
    m_uB = cB + m_rB - m_groundAnchorB;

    // A side shorter than the threshold has no direction.
    const float lengthA = m_uA.Length();
    const float lengthB = m_uB.Length();
    if (lengthA > b2_pulleyMinLength)
        m_uA *= 1.0f / lengthA;
    else
        m_uA.SetZero();
    if (lengthB > b2_pulleyMinLength)
        m_uB *= 1.0f / lengthB;
    else
        m_uB.SetZero();

    // Lever arms of the rope pull about each centre of mass; they add the bodies' rotation to the
    // effective mass.
    const float ruA = b2Cross(m_rA, m_uA);
    const float ruB = b2Cross(m_rB, m_uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;

    // The ratio counts twice, once in B's share of the length change and once in the impulse B
    // receives. With mA = 1, mB = 0.5 and ratio 2 the sum is 3, so m_mass becomes 1/3. A sum of 0,
    // when nothing can move, stays 0 and yields no impulse.
    m_mass = mA + m_ratio * m_ratio * mB;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const b2Vec2 PA = -m_impulse * m_uA;
        const b2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        vA += m_invMassA * PA;
        wA += m_invIA * b2Cross(m_rA, PA);
        vB += m_invMassB * PB;
        wB += m_invIB * b2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);

    // Rate of change of m_constant minus the rope length, negative while the rope lengthens.
    // Continuing the numbers above without rotation: A leaving at speed 1 gives Cdot = -1 and
    // impulse 1/3; A slows to 2/3, B gains 1/3 towards its anchor, and Cdot becomes 0.
    const float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    // The total is not clamped, so the joint resists shortening as well as lengthening.
    m_impulse += impulse;

    const b2Vec2 PA = -impulse * m_uA;
    const b2Vec2 PB = (-m_ratio * impulse) * m_uB;
    vA += m_invMassA * PA;
    wA += m_invIA * b2Cross(m_rA, PA);
    vB += m_invMassB * PB;
    wB += m_invIB * b2Cross(m_rB, PB);

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    // The arms cached by set-up belong to the start of the step; the bodies have moved since, and
    // each position pass moves them again.
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    b2Vec2 uA = cA + rA - m_groundAnchorA;
    b2Vec2 uB = cB + rB - m_groundAnchorB;

    const float lengthA = uA.Length();
    const float lengthB = uB.Length();
    if (lengthA > b2_pulleyMinLength)
        uA *= 1.0f / lengthA;
    else
        uA.SetZero();
    if (lengthB > b2_pulleyMinLength)
        uB *= 1.0f / lengthB;
    else
        uB.SetZero();

    const float ruA = b2Cross(rA, uA);
    const float ruB = b2Cross(rB, uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;

    float mass = mA + m_ratio * m_ratio * mB;
    if (mass > 0.0f)
        mass = 1.0f / mass;

    // Negative when the rope is too long. With constant 11, ratio 2 and lengths 3.5 and 4, C is
    // -0.5; at mass 1/3 the impulse is 1/6 and both sides shorten by 1/6, back to 11.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float linearError = b2Abs(C);

    const float impulse = -mass * C;
    const b2Vec2 PA = -impulse * uA;
    const b2Vec2 PB = (-m_ratio * impulse) * uB;

    cA += m_invMassA * PA;
    aA += m_invIA * b2Cross(rA, PA);
    cB += m_invMassB * PB;
    aB += m_invIB * b2Cross(rB, PB);

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);

    // The error was measured before this pass's correction, so a pass that removes a large error
    // still returns false and the following one confirms it.
    return linearError < b2_linearSlop;
}

b2Vec2 b2PulleyJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2PulleyJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_uB; }

float b2PulleyJoint::GetReactionTorque(float) const { return 0.0f; }

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    // Both ground anchors are world points and must move together with the bodies, or the measured
    // lengths would jump.
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void b2PulleyJoint::Dump()
{
    b2Log("  b2PulleyJointDef jd;\n");
    DumpHead();
    b2DumpVec2("groundAnchorA", m_groundAnchorA);
    b2DumpVec2("groundAnchorB", m_groundAnchorB);
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    // These are the lengths from the definition, not the current ones. m_constant is not written
    // because the constructor derives it again from lengths and ratio.
    b2DumpFloat("lengthA", m_lengthA);
    b2DumpFloat("lengthB", m_lengthB);
    b2DumpFloat("ratio", m_ratio);
    b2DumpTail(this);
}
