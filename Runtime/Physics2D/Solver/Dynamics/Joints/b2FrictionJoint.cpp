/*
 * Slows the relative motion of two bodies at their anchors, with the total impulse per step capped
 * by m_maxForce and m_maxTorque. InitVelocityConstraints caches the arms and the inverse mass
 * terms and applies the impulses kept from the last step. SolveVelocityConstraints then drives the
 * relative spin and the relative anchor velocity towards zero, clamping accumulated impulses
 * rather than single ones.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2FrictionJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_linearImpulse.SetZero();
    m_angularImpulse = 0.0f;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CopyJointBody(m_bodyA, m_indexA, m_localCenterA, m_invMassA, m_invIA);
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // Maps an impulse at the anchors to the change in their relative velocity. With mA = mB = 1,
    // iA = 1, m_rA = (0, 2) and iB = 0 the diagonal is 6 and 2: the arm makes the anchor easier to
    // move along x than along y.
    b2Mat22 K;
    K.ex.x = mA + mB + iA * m_rA.y * m_rA.y + iB * m_rB.y * m_rB.y;
    K.ex.y = -iA * m_rA.x * m_rA.y - iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * m_rA.x * m_rA.x + iB * m_rB.x * m_rB.x;
    m_linearMass = K.GetInverse();

    m_angularMass = iA + iB;
    // If neither body can rotate the sum stays 0, which avoids a division by zero and makes the
    // angular impulse 0.
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    if (data.step.warmStarting)
    {
        // Rescales the stored impulses to the new step length, as they are force or torque times
        // time.
        m_linearImpulse *= data.step.dtRatio;
        m_angularImpulse *= data.step.dtRatio;

        const b2Vec2 P = m_linearImpulse;
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_angularImpulse);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_angularImpulse);
    }
    else
    {
        m_linearImpulse.SetZero();
        m_angularImpulse = 0.0f;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float h = data.step.dt;

    {
        // The angular part goes first, so the linear part below works with the updated wA and wB.
        const float Cdot = wB - wA;
        float impulse = -m_angularMass * Cdot;
        const float oldImpulse = m_angularImpulse;
        const float maxImpulse = h * m_maxTorque;
        // Clamps the running total, so a later iteration can take back an earlier impulse. With a
        // limit of 1, a total of 0.8 and a new 0.5, the total becomes 1 and only 0.2 is applied.
        m_angularImpulse = b2Clamp(m_angularImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_angularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse = -b2Mul(m_linearMass, Cdot);
        const b2Vec2 oldImpulse = m_linearImpulse;
        m_linearImpulse += impulse;

        const float maxImpulse = h * m_maxForce;
        // Limits the length of the vector, not each axis, so the cap is equal in all directions:
        // (3, 4) with a limit of 2 becomes (1.2, 1.6).
        if (m_linearImpulse.LengthSquared() > maxImpulse * maxImpulse)
        {
            m_linearImpulse.Normalize();
            m_linearImpulse *= maxImpulse;
        }

        impulse = m_linearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * b2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * b2Cross(m_rB, impulse);
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

// Friction has no target pose, so there is no position error to correct and drift is accepted.
bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData&) { return true; }

b2Vec2 b2FrictionJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2FrictionJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const { return inv_dt * m_linearImpulse; }

float b2FrictionJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_angularImpulse; }

void b2FrictionJoint::Dump()
{
    b2Log("  b2FrictionJointDef jd;\n");
    DumpHead();
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    b2DumpFloat("maxForce", m_maxForce);
    b2DumpFloat("maxTorque", m_maxTorque);
    b2DumpTail(this);
}
