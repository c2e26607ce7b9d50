/*
 * Holds two bodies together at one shared point and one relative angle; the angle is rigid, or
 * sprung when the frequency is above zero. InitVelocityConstraints runs first in a step: it stores
 * arms, inverse masses and the effective mass, then reapplies the previous impulse.
 * SolveVelocityConstraints adds to m_impulse on every pass, and SolvePositionConstraints later
 * corrects drift in the poses with the stored inverse masses. In m_impulse, x and y act at the
 * point and z on the angle; the reaction getters read the same totals.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WeldJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

namespace
{
// The point-and-angle matrix shared by the set-up and the position step.
b2Mat33 b2WeldMatrix(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    // K maps an impulse (x, y, angular) to the change in relative velocity it causes, so its
    // inverse turns a velocity error into the impulse that cancels it. With mA = mB = 1, rA.y = 2,
    // iA = 0.5 and iB = 0, ex.x is 1 + 1 + 2 = 4.
    b2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    // Zero when neither body can turn. The rigid paths test this entry first, because the full 3x3
    // matrix then has no inverse.
    K.ez.z = iA + iB;
    return K;
}
} // namespace

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    m_impulse.SetZero();
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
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
    const b2Mat33 K = b2WeldMatrix(m_rA, m_rB, mA, mB, iA, iB);

    if (m_frequencyHz > 0.0f)
    {
        // Only the point block is inverted here; the angle entry is filled in below from the
        // softened mass.
        K.GetInverse22(&m_mass);

        float invM = iA + iB;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const float h = data.step.dt;
        const b2SoftConstraint soft = b2ComputeSoft(m, m_frequencyHz, m_dampingRatio, h);
        m_gamma = soft.gamma;
        m_bias = C * h * soft.k * m_gamma;

        // Softness acts as extra inverse mass: invM 0.5 with gamma 0.3 gives 1 / 0.8 = 1.25
        // instead of 2.
        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // Neither body turns: only the point is held.
        K.GetInverse22(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so it is rescaled when the step length changes: going
        // from 0.02 to 0.01 gives a ratio of 0.5, and an impulse of 4 restarts at 2.
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_impulse.z);
    }
    else
    {
        // The passes add to this total, so a leftover value would distort the soft term and the
        // reported reactions.
        m_impulse.SetZero();
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot2 = wB - wA;
        // The gamma term makes repeated passes settle. With mass 1.25, Cdot2 0.4, bias 0.2, gamma
        // 0.3, iA + iB = 0.5 and no impulse yet, the result is -0.75; Cdot2 becomes 0.025, and
        // 0.025 + 0.2 - 0.225 = 0 leaves the next pass nothing to add.
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        // Taken after the angular impulse has changed wA and wB, so the point is solved against
        // the newest spin.
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec2 impulse1 = -b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;

        const b2Vec2 P = impulse1;
        vA -= mA * P;
        wA -= iA * b2Cross(m_rA, P);
        vB += mB * P;
        wB += iB * b2Cross(m_rB, P);
    }
    else
    {
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        const b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        // Point and angle are solved together, since an impulse at the anchor also turns the
        // bodies.
        const b2Vec3 impulse = -b2Mul(m_mass, Cdot);
        m_impulse += impulse;

        const b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // The arms are rebuilt from the current poses, which earlier position passes may have moved;
    // m_rA and m_rB belong to the velocity set-up.
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    float positionError, angularError;
    const b2Mat33 K = b2WeldMatrix(rA, rB, mA, mB, iA, iB);

    if (m_frequencyHz > 0.0f)
    {
        const b2Vec2 C1 = cB + rB - cA - rA;
        positionError = C1.Length();
        // A sprung angle may be off its target, so it is neither corrected here nor counted
        // against convergence.
        angularError = 0.0f;

        const b2Vec2 P = -K.Solve22(C1);
        cA -= mA * P;
        aA -= iA * b2Cross(rA, P);
        cB += mB * P;
        aB += iB * b2Cross(rB, P);
    }
    else
    {
        const b2Vec2 C1 = cB + rB - cA - rA;
        // The angles are not wrapped: body B one full turn ahead counts as an error of about 6.28.
        const float C2 = aB - aA - m_referenceAngle;
        positionError = C1.Length();
        angularError = b2Abs(C2);

        const b2Vec3 C(C1.x, C1.y, C2);
        b2Vec3 impulse;
        if (K.ez.z > 0.0f)
        {
            impulse = -K.Solve33(C);
        }
        else
        {
            const b2Vec2 impulse2 = -K.Solve22(C1);
            impulse = b2Vec3(impulse2.x, impulse2.y, 0.0f);
        }

        const b2Vec2 P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (b2Cross(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (b2Cross(rB, P) + impulse.z);
    }

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);

    // Both errors were measured before the correction, so a pass that removes a large error still
    // returns false and the next one confirms it.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2WeldJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2WeldJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

// Dividing the impulse by the step gives a force: 0.5 at inv_dt 60 is 30, in the direction applied
// to body B.
b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }

float b2WeldJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse.z; }

// Writes out the definition's settings only; impulses and other solver state are left out.
void b2WeldJoint::Dump()
{
    b2Log("  b2WeldJointDef jd;\n");
    DumpHead();
    b2DumpVec2("localAnchorA", m_localAnchorA);
    b2DumpVec2("localAnchorB", m_localAnchorB);
    b2DumpFloat("referenceAngle", m_referenceAngle);
    b2DumpFloat("frequencyHz", m_frequencyHz);
    b2DumpFloat("dampingRatio", m_dampingRatio);
    b2DumpTail(this);
}
