/*
 * Keeps two anchors from drifting further apart than m_maxLength, pulling but never pushing.
 * Set-up measures the distance and caches direction and effective mass; velocity passes stop the
 * anchors from separating too fast, and position passes remove leftover stretch. Both later stages
 * depend on m_mass from set-up, where 0 switches the joint off for the step.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RopeJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_length = 0.0f;
    m_u.SetZero();
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CopyJointBody(m_bodyA, m_indexA, m_localCenterA, m_invMassA, m_invIA);
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Points from A's anchor to B's, so a negative impulse along it pulls the bodies together.
    m_u = cB + m_rB - cA - m_rA;

    m_length = m_u.Length();
    if (m_length > b2_linearSlop)
    {
        m_u *= 1.0f / m_length;
    }
    else
    {
        // Coincident anchors give no direction to pull along.
        m_u.SetZero();
        // A zero mass makes the velocity and position passes compute zero impulses, and clearing
        // m_impulse keeps an old pull out of the next warm start. Returning without writing is
        // fine because the velocities are still unchanged.
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    const float crA = b2Cross(m_rA, m_u);
    const float crB = b2Cross(m_rB, m_u);
    const float invMass = m_invMassA + m_invIA * crA * crA + m_invMassB + m_invIB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_u;
        vA -= m_invMassA * P;
        wA -= m_invIA * b2Cross(m_rA, P);
        vB += m_invMassB * P;
        wB += m_invIB * b2Cross(m_rB, P);
    }
    else
    {
        m_impulse = 0.0f;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    // Uses the distance from set-up, the same for all velocity passes. With length 1.9, maximum 2
    // and a 1/60 step, the slack adds -6 to Cdot: separating at 4 gives -2 and no pull, while
    // separating at 10 gives 4, and the rope removes just that excess.
    const float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, vpB - vpA);

    // The slack may close within one step, no faster.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    // Clamping the total rather than the pass lets a later pass give back an earlier pull. With -2
    // stored and +3 wanted, the total stops at 0 and +2 is applied.
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;

    const b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    // The lower bound leaves a slack rope alone; the upper one limits how far a single pass may
    // move the bodies, so a large stretch takes several passes.
    const float C = b2Clamp(length - m_maxLength, 0.0f, b2_runtimeSettings.maxLinearCorrection);

    // Reuses the set-up mass although the arms are fresh, so the result is approximate and
    // repeated passes close the gap.
    const float impulse = -m_mass * C;
    const b2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);

    // Tests the unclamped stretch from before this correction. A slack rope gives a negative value
    // and passes at once.
    return length - m_maxLength < b2_linearSlop;
}

b2Vec2 b2RopeJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2RopeJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

// The stored impulse is zero or negative, so this force on B points towards A's anchor.
b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_u; }

float b2RopeJoint::GetReactionTorque(float) const { return 0.0f; }

void b2RopeJoint::Dump()
{
    // Declares the variable that the following "jd." lines fill in, so it has to be printed first.
    b2Log("  b2RopeJointDef jd;\n");
    DumpHead();
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    b2DumpFloat("maxLength", m_maxLength);
    b2DumpTail(this);
}
