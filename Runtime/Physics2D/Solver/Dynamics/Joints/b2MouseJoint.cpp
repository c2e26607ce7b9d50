/*
 * Solves a soft point constraint that acts on body B alone; body A is neither read nor moved here.
 * Each step InitVelocityConstraints must run first: it turns the spring into m_gamma, m_beta and
 * m_mass and stores the scaled error in m_C. Each velocity pass then reads those and adds a capped
 * correction to m_impulse, which carries over to warm start the next step.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2MouseJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

namespace
{
// Angular damping the joint applies to body B at every set-up.
constexpr float b2_mouseAngularDamping = 0.98f;
} // namespace

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def) : b2Joint(def)
{
    m_targetA = def->target;
    // The inverse transform stores the grabbed point in B's frame, so anchor and target coincide
    // at creation and the spring starts without stretch.
    m_localAnchorB = b2MulT(m_bodyB->GetTransform(), m_targetA);
    m_maxForce = def->maxForce;
    m_impulse.SetZero();
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_beta = 0.0f;
    m_gamma = 0.0f;
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CopyJointBody(m_bodyB, m_indexB, m_localCenterB, m_invMassB, m_invIB);

    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);

    const b2Rot qB(aB);
    const float mass = m_bodyB->GetMass();
    const float h = data.step.dt;

    const b2SoftConstraint soft = b2ComputeSoft(mass, m_frequencyHz, m_dampingRatio, h);
    m_gamma = soft.gamma;
    // Works out as k / (d + h × k). Undamped at h = 1/60 that is 60 per second, which asks for the
    // whole error in one step. A zero frequency makes both beta and gamma 0, leaving no pull
    // towards the target.
    m_beta = h * soft.k * m_gamma;

    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mB = m_invMassB, iB = m_invIB;
    b2Mat22 K;
    K.ex.x = mB + iB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mB + iB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();

    m_C = cB + m_rB - m_targetA;
    m_C *= m_beta;

    wB *= b2_mouseAngularDamping;

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so last step's value is rescaled when the step length
        // changes.
        m_impulse *= data.step.dtRatio;
        vB += mB * m_impulse;
        wB += iB * b2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.SetZero();
    }

    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    b2Vec2 impulse = b2Mul(m_mass, -(Cdot + m_C + m_gamma * m_impulse));

    const b2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    // The cap applies to the step's total, not to one pass. With a cap of 1, 0.9 stored and 0.3
    // more along the same line, the total 1.2 is scaled to 1 and only 0.1 is applied.
    const float maxImpulse = data.step.dt * m_maxForce;
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    impulse = m_impulse - oldImpulse;

    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);

    b2WriteJointVelocity(data, m_indexB, vB, wB);
}

// The position error is already fed into the velocity passes through m_C, so there is nothing to
// correct here and the joint never asks for another position pass.
bool b2MouseJoint::SolvePositionConstraints(const b2SolverData&) { return true; }

b2Vec2 b2MouseJoint::GetAnchorA() const { return m_targetA; }

b2Vec2 b2MouseJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

b2Vec2 b2MouseJoint::GetReactionForce(float inv_dt) const { return inv_dt * m_impulse; }

float b2MouseJoint::GetReactionTorque(float inv_dt) const { return inv_dt * 0.0f; }

void b2MouseJoint::Dump() { b2Log("Mouse joint dumping is not supported.\n"); }

// Only the target is in world space; the anchor on B is relative to the body and must stay as it
// is.
void b2MouseJoint::ShiftOrigin(const b2Vec2& newOrigin) { m_targetA -= newOrigin; }
