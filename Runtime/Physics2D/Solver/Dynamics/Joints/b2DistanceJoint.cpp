/*
 * Keeps two anchor points m_length apart by applying impulses along the line that joins them.
 * InitVelocityConstraints has to run first in a step: it caches body data, the axis m_u and the
 * effective mass m_mass, then applies the stored impulse. SolveVelocityConstraints and
 * SolvePositionConstraints both read those cached values. With a positive frequency the length
 * error goes into the velocity solve through m_gamma and m_bias, and the position pass does
 * nothing.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2DistanceJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse = 0.0f;
    m_gamma = 0.0f;
    m_bias = 0.0f;
    m_u.SetZero();
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Has to come before the state reads, which use the indices filled in here.
    b2CopyJointBody(m_bodyA, m_indexA, m_localCenterA, m_invMassA, m_invIA);
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_u = cB + m_rB - cA - m_rA;

    const float length = m_u.Length();
    // Anchors this close give no dependable direction, so the axis becomes zero and the velocity
    // impulses then move neither body.
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    const float crAu = b2Cross(m_rA, m_u);
    const float crBu = b2Cross(m_rB, m_u);
    // Inverse effective mass along m_u. With inverse masses 0.5 and 0.5, m_invIA 0.25, crAu 2 and
    // crBu 0 it is 0.5 + 1 + 0.5 = 2, so m_mass is 0.5.
    float invMass = m_invMassA + m_invIA * crAu * crAu + m_invMassB + m_invIB * crBu * crBu;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        const float C = length - m_length;
        const float h = data.step.dt;
        // Takes the rigid m_mass, so this has to run before m_gamma is added to invMass.
        const b2SoftConstraint soft = b2ComputeSoft(m_mass, m_frequencyHz, m_dampingRatio, h);
        m_gamma = soft.gamma;
        m_bias = C * h * soft.k * m_gamma;

        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so last step's value is rescaled to the new step length:
        // 4 with a dtRatio of 0.5 becomes 2.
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

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // These are copies; the solver sees the new velocities only after the writes at the end.
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float Cdot = b2Dot(m_u, vpB - vpA);

    // Rigid example: m_mass 0.5 and anchors parting at 2 give -1, which pulls both bodies
    // together. For a spring, m_gamma times the accumulated impulse lets the constraint yield.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    const b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    if (m_frequencyHz > 0.0f)
        return true; // a spring has no position correction

    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    const float maxCorrection = b2_runtimeSettings.maxLinearCorrection;
    // Limits one pass: with maxCorrection 0.2, an error of 1 is treated as 0.2 and the rest is
    // left to later passes.
    const float C = b2Clamp(length - m_length, -maxCorrection, maxCorrection);

    const float impulse = -m_mass * C;
    const b2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);

    // Judges the error found before this pass's correction, not what remains after it.
    return b2Abs(C) < b2_linearSlop;
}

b2Vec2 b2DistanceJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2DistanceJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_u; }

// The force acts along the line through both anchors, so there is no torque to report.
float b2DistanceJoint::GetReactionTorque(float) const { return 0.0f; }

void b2DistanceJoint::Dump()
{
    b2Log("  b2DistanceJointDef jd;\n");
    DumpHead();
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    b2DumpFloat("length", m_length);
    b2DumpFloat("frequencyHz", m_frequencyHz);
    b2DumpFloat("dampingRatio", m_dampingRatio);
    b2DumpTail(this);
}
