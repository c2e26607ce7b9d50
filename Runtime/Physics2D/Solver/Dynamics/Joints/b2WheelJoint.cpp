/*
 * Solves up to three constraints between two bodies: a rigid one across an axis fixed in body A, a
 * soft spring along that axis, and a torque-limited motor on the relative spin.
 * InitVelocityConstraints must run before the solve passes, as it works out the world axes, lever
 * arms and effective masses they read. Each constraint keeps its own running impulse, which the
 * velocity passes build up, the next set-up may reuse and the reaction getters report. The
 * position pass corrects only the offset across the axis.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

// Anchor and axis are given in world space and converted with the bodies' current poses, so place
// the bodies first. The axis is rotated but not normalised; pass a unit vector, because the
// measured offsets scale with its length.
void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    localAxisA = bodyA->GetLocalVector(axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // A quarter turn counter-clockwise from the X axis: (1, 0) gives (0, 1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);

    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_motorMass = 0.0f;
    m_motorImpulse = 0.0f;
    m_springMass = 0.0f;
    m_springImpulse = 0.0f;

    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;

    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;

    m_bias = 0.0f;
    m_gamma = 0.0f;

    // m_ax is computed only while the spring is on, yet the warm start and GetReactionForce
    // multiply by it in either case, so it needs a defined value.
    m_ax.SetZero();
    m_ay.SetZero();
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CopyJointBody(m_bodyA, m_indexA, m_localCenterA, m_invMassA, m_invIA);
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    {
        m_ay = b2Mul(qA, m_localYAxisA);
        // Body A's arm reaches from its centre to B's anchor, not to its own, because the axis
        // turns with A. With rA = (0, 1), d = (2, 0) and axis (0, 1), the arm is (2, 1) and the
        // cross product is 2.
        m_sAy = b2Cross(d + rA, m_ay);
        m_sBy = b2Cross(rB, m_ay);
        // Holds the inverse mass first and is then inverted in place. If nothing can move it stays
        // zero, and so does every impulse made from it.
        m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
        if (m_mass > 0.0f)
            m_mass = 1.0f / m_mass;
    }

    // Cleared first, so a spring that is off, or one between immovable bodies, gets no strength
    // from an earlier step.
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);

        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            m_springMass = 1.0f / invMass;
            // The spring is at rest where the two anchors coincide along the axis.
            const float C = b2Dot(d, m_ax);
            const float omega = b2_twoPi * m_frequencyHz;
            // Damping and stiffness come from the unsoftened mass. With mass 2, omega 10, ratio
            // 0.5 and h 0.01: damp = 20, k = 200, gamma = 1 / (0.01 * 22) = 4.55, and an offset C
            // of 0.1 gives a bias of about 0.91.
            const float damp = 2.0f * m_springMass * m_dampingRatio * omega;
            const float k = m_springMass * omega * omega;
            const float h = data.step.dt;
            m_gamma = h * (damp + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;

            // Replaced by the softened mass only now that damp and k have been derived. In the
            // example above it falls from 2 to 1 / (0.5 + 4.55), about 0.2.
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // Otherwise the old spring push would return through a warm start kept on by the motor.
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        // Dropping the impulse makes GetMotorTorque report zero, and a motor enabled again later
        // starts fresh.
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // Without spring or motor (a position lock) every step starts from zero.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        // The spring share vanishes when the spring is off, as its impulse was cleared above.
        const b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;

        vA -= m_invMassA * P;
        wA -= m_invIA * LA;
        vB += m_invMassB * P;
        wB += m_invIB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

// Runs spring, motor, then the rigid constraint. The rigid one goes last so that it removes
// whatever sideways speed the other two have just added.
void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;

        const b2Vec2 P = impulse * m_ax;
        const float LA = impulse * m_sAx;
        const float LB = impulse * m_sBx;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    if (m_enableMotor)
    {
        // The target is body B's spin relative to A, so equal spins count as standing still.
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The running total is limited, not the single change. With dt 0.01 and torque 100 the cap
        // is 1; a total of 0.8 plus 0.5 stops at 1, and only 0.2 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        // No clamp here: the constraint may push to either side of the axis.
        const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;

        const b2Vec2 P = impulse * m_ay;
        const float LA = impulse * m_sAy;
        const float LB = impulse * m_sBy;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = (cB - cA) + rB - rA;

    // Axis and arms are taken afresh from the current poses, since each position pass moves the
    // bodies.
    const b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);

    // Signed offset of B's anchor across the axis; movement along the axis does not count.
    const float C = b2Dot(d, ay);

    // The effective mass keeps the arms of the velocity set-up.
    const float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    // With two immovable bodies k is zero and the pass moves nothing.
    const float impulse = k != 0.0f ? -C / k : 0.0f;

    const b2Vec2 P = impulse * ay;
    const float LA = impulse * sAy;
    const float LB = impulse * sBy;

    cA -= m_invMassA * P;
    aA -= m_invIA * LA;
    cB += m_invMassB * P;
    aB += m_invIB * LB;

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);

    // Judges the offset found before this pass's correction.
    return b2Abs(C) <= b2_linearSlop;
}

b2Vec2 b2WheelJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2WheelJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

// Uses the world axes of the latest set-up, the ones the impulses were solved along.
b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const { return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax); }

// Reports the motor's share only, not the turning effect of the axis and spring impulses.
float b2WheelJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

// Relative spin in radians per second, not the speed along the axis.
float b2WheelJoint::GetJointSpeed() const { return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity; }

void b2WheelJoint::EnableMotor(bool flag)
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
    // m_motorMass is worked out in InitVelocityConstraints, so a newly enabled motor begins to
    // drive with the next set-up.
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
    // Read on each velocity pass and multiplied there by the step length, so no cached value has
    // to be refreshed.
    m_maxMotorTorque = torque;
}

// Prints the settings needed to rebuild the definition; running impulses are not among them.
void b2WheelJoint::Dump()
{
    b2Log("  b2WheelJointDef jd;\n");
    DumpHead();
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    b2DumpVec2("localAxisA", m_localXAxisA);
    b2DumpBool("enableMotor", m_enableMotor);
    b2DumpFloat("motorSpeed", m_motorSpeed);
    b2DumpFloat("maxMotorTorque", m_maxMotorTorque);
    b2DumpFloat("frequencyHz", m_frequencyHz);
    b2DumpFloat("dampingRatio", m_dampingRatio);
    b2DumpTail(this);
}
