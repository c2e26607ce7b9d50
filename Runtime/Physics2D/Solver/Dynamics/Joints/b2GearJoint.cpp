/*
 * Ties two existing joints together so that the first coordinate plus m_ratio times the second
 * keeps the value it had at construction. The constructor reads that value through b2ReadGearSide.
 * The solver methods act on four bodies: A against C for the first joint, B against D for the
 * second. InitVelocityConstraints builds the Jacobian and m_mass that SolveVelocityConstraints
 * reuses, whereas SolvePositionConstraints rebuilds its own from the current positions, as they
 * change with each pass.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2GearJoint.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RevoluteJoint.h"

namespace
{
// One side of the gear: the coupled joint's anchors, axis, reference angle
// and coordinate, read from its two bodies (its body A is the fixed side).
struct b2GearSide
{
    b2Vec2 localAnchorFixed;
    b2Vec2 localAnchorMoving;
    // In the fixed body's frame; zero for a revolute joint, which has no sliding axis.
    b2Vec2 localAxis;
    float referenceAngle;
    float coordinate;
};

// Treats anything that is not revolute as prismatic, so it depends on b2Joint::Create having
// turned other types away.
b2GearSide b2ReadGearSide(b2Joint* joint, b2Body* fixed, b2Body* moving)
{
    b2GearSide side;
    if (joint->GetType() == e_revoluteJoint)
    {
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint);
        side.localAnchorFixed = revolute->m_localAnchorA;
        side.localAnchorMoving = revolute->m_localAnchorB;
        side.referenceAngle = revolute->m_referenceAngle;
        side.localAxis.SetZero();
        // Angle of the moving body relative to the fixed one, counted from the reference angle.
        // Angles 1.5 and 0.5 with a reference of 0.25 give 0.75.
        side.coordinate = moving->m_sweep.a - fixed->m_sweep.a - side.referenceAngle;
    }
    else
    {
        const b2PrismaticJoint* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        side.localAnchorFixed = prismatic->m_localAnchorA;
        side.localAnchorMoving = prismatic->m_localAnchorB;
        side.referenceAngle = prismatic->m_referenceAngle;
        side.localAxis = prismatic->m_localXAxisA;

        const b2Transform& xfFixed = fixed->m_xf;
        const b2Transform& xfMoving = moving->m_xf;
        const b2Vec2 pFixed = side.localAnchorFixed;
        // Brings the moving anchor into the fixed body's frame, where both the fixed anchor and
        // the axis are stored, so the dot product gives the slide along the axis.
        const b2Vec2 pMoving = b2MulT(xfFixed.q, b2Mul(xfMoving.q, side.localAnchorMoving) + (xfMoving.p - xfFixed.p));
        side.coordinate = b2Dot(pMoving - pFixed, side.localAxis);
    }
    return side;
}
} // namespace

b2GearJoint::b2GearJoint(const b2GearJointDef* def) : b2Joint(def)
{
    m_joint1 = def->joint1;
    m_joint2 = def->joint2;
    // The types are cached because the solver methods choose between the angular and the sliding
    // form on every call.
    m_typeA = m_joint1->GetType();
    m_typeB = m_joint2->GetType();

    // The gear's own bodies replace the ones the definition names.
    m_bodyC = m_joint1->GetBodyA();
    m_bodyA = m_joint1->GetBodyB();
    const b2GearSide sideA = b2ReadGearSide(m_joint1, m_bodyC, m_bodyA);
    m_localAnchorC = sideA.localAnchorFixed;
    m_localAnchorA = sideA.localAnchorMoving;
    m_referenceAngleA = sideA.referenceAngle;
    m_localAxisC = sideA.localAxis;

    m_bodyD = m_joint2->GetBodyA();
    m_bodyB = m_joint2->GetBodyB();
    const b2GearSide sideB = b2ReadGearSide(m_joint2, m_bodyD, m_bodyB);
    m_localAnchorD = sideB.localAnchorFixed;
    m_localAnchorB = sideB.localAnchorMoving;
    m_referenceAngleB = sideB.referenceAngle;
    m_localAxisD = sideB.localAxis;

    m_ratio = def->ratio;
    // The value the gear holds from now on. Coordinates 0.5 and 0.25 with a ratio of 2 give 1, so
    // if the first moves to 0.7 the second has to go to 0.15.
    m_constant = sideA.coordinate + m_ratio * sideB.coordinate;
    m_impulse = 0.0f;
    m_JvAC.SetZero();
    m_JvBD.SetZero();
    m_JwA = m_JwB = m_JwC = m_JwD = 0.0f;
}

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Fills the four indices that the state reads below depend on.
    b2CopyJointBody(m_bodyA, m_indexA, m_lcA, m_mA, m_iA);
    b2CopyJointBody(m_bodyB, m_indexB, m_lcB, m_mB, m_iB);
    b2CopyJointBody(m_bodyC, m_indexC, m_lcC, m_mC, m_iC);
    b2CopyJointBody(m_bodyD, m_indexD, m_lcD, m_mD, m_iD);

    auto [cA, aA, vA, wA] = b2ReadJointState(data, m_indexA);
    auto [cB, aB, vB, wB] = b2ReadJointState(data, m_indexB);
    auto [cC, aC, vC, wC] = b2ReadJointState(data, m_indexC);
    auto [cD, aD, vD, wD] = b2ReadJointState(data, m_indexD);

    const b2Rot qA(aA), qB(aB), qC(aC), qD(aD);

    // Collects the inverse effective mass of both sides first and is inverted only after the
    // second side is added.
    m_mass = 0.0f;

    if (m_typeA == e_revoluteJoint)
    {
        m_JvAC.SetZero();
        // A revolute coordinate depends on angles alone. Both factors are positive because the
        // solver subtracts body C's share from body A's.
        m_JwA = 1.0f;
        m_JwC = 1.0f;
        m_mass += m_iA + m_iC;
    }
    else
    {
        const b2Vec2 u = b2Mul(qC, m_localAxisC);
        const b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_lcC);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        m_JvAC = u;
        // Turning a body also shifts its anchor along the axis, by the arm crossed with the axis,
        // so rotation takes part even in a sliding joint.
        m_JwC = b2Cross(rC, u);
        m_JwA = b2Cross(rA, u);
        m_mass += m_mC + m_mA + m_iC * m_JwC * m_JwC + m_iA * m_JwA * m_JwA;
    }

    if (m_typeB == e_revoluteJoint)
    {
        m_JvBD.SetZero();
        // This side enters the constraint multiplied by the ratio, so its factors carry it. The
        // mass gets the ratio squared: with all four inverse inertias 1 and a ratio of 2, two
        // revolute sides sum to 2 + 4 * 2 = 10.
        m_JwB = m_ratio;
        m_JwD = m_ratio;
        m_mass += m_ratio * m_ratio * (m_iB + m_iD);
    }
    else
    {
        const b2Vec2 u = b2Mul(qD, m_localAxisD);
        const b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_lcD);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        m_JvBD = m_ratio * u;
        m_JwD = m_ratio * b2Cross(rD, u);
        m_JwB = m_ratio * b2Cross(rB, u);
        // m_JwD and m_JwB already contain the ratio, so only the linear masses are multiplied by
        // its square here.
        m_mass += m_ratio * m_ratio * (m_mD + m_mB) + m_iD * m_JwD * m_JwD + m_iB * m_JwB * m_JwB;
    }

    // Stays 0 when none of the four bodies can respond, so the solve then yields a zero impulse.
    m_mass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;

    if (data.step.warmStarting)
    {
        // Not scaled by the step ratio.
        vA += (m_mA * m_impulse) * m_JvAC;
        wA += m_iA * m_impulse * m_JwA;
        vB += (m_mB * m_impulse) * m_JvBD;
        wB += m_iB * m_impulse * m_JwB;
        vC -= (m_mC * m_impulse) * m_JvAC;
        wC -= m_iC * m_impulse * m_JwC;
        vD -= (m_mD * m_impulse) * m_JvBD;
        wD -= m_iD * m_impulse * m_JwD;
    }
    else
    {
        m_impulse = 0.0f;
    }

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
    b2WriteJointVelocity(data, m_indexC, vC, wC);
    b2WriteJointVelocity(data, m_indexD, vD, wD);
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];
    auto [vC, wC] = data.velocities[m_indexC];
    auto [vD, wD] = data.velocities[m_indexD];

    // Rate of change of the geared sum: the linear parts here, the angular parts on the next line.
    // It is zero when the two joints move in the set proportion.
    float Cdot = b2Dot(m_JvAC, vA - vC) + b2Dot(m_JvBD, vB - vD);
    Cdot += (m_JwA * wA - m_JwC * wC) + (m_JwB * wB - m_JwD * wD);

    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    // A and B get the impulse with a plus sign, C and D with a minus sign, matching the
    // differences taken in Cdot.
    vA += (m_mA * impulse) * m_JvAC;
    wA += m_iA * impulse * m_JwA;
    vB += (m_mB * impulse) * m_JvBD;
    wB += m_iB * impulse * m_JwB;
    vC -= (m_mC * impulse) * m_JvAC;
    wC -= m_iC * impulse * m_JwC;
    vD -= (m_mD * impulse) * m_JvBD;
    wD -= m_iD * impulse * m_JwD;

    b2WriteJointVelocity(data, m_indexA, vA, wA);
    b2WriteJointVelocity(data, m_indexB, vB, wB);
    b2WriteJointVelocity(data, m_indexC, vC, wC);
    b2WriteJointVelocity(data, m_indexD, vD, wD);
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];
    auto [cC, aC] = data.positions[m_indexC];
    auto [cD, aD] = data.positions[m_indexD];

    const b2Rot qA(aA), qB(aB), qC(aC), qD(aD);

    float coordinateA, coordinateB;
    b2Vec2 JvAC, JvBD;
    float JwA, JwB, JwC, JwD;
    float mass = 0.0f;

    if (m_typeA == e_revoluteJoint)
    {
        JvAC.SetZero();
        JwA = 1.0f;
        JwC = 1.0f;
        mass += m_iA + m_iC;
        // Same measure as b2ReadGearSide uses, but with the solver's working angles instead of the
        // body's stored sweep.
        coordinateA = aA - aC - m_referenceAngleA;
    }
    else
    {
        const b2Vec2 u = b2Mul(qC, m_localAxisC);
        const b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_lcC);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        JvAC = u;
        JwC = b2Cross(rC, u);
        JwA = b2Cross(rA, u);
        mass += m_mC + m_mA + m_iC * JwC * JwC + m_iA * JwA * JwA;

        // Both points are taken relative to C's centre of mass because the solver positions are
        // centres of mass. The offset cancels in pA - pC, so the result can be compared with
        // m_constant.
        const b2Vec2 pC = m_localAnchorC - m_lcC;
        const b2Vec2 pA = b2MulT(qC, rA + (cA - cC));
        coordinateA = b2Dot(pA - pC, m_localAxisC);
    }

    if (m_typeB == e_revoluteJoint)
    {
        JvBD.SetZero();
        JwB = m_ratio;
        JwD = m_ratio;
        mass += m_ratio * m_ratio * (m_iB + m_iD);
        coordinateB = aB - aD - m_referenceAngleB;
    }
    else
    {
        const b2Vec2 u = b2Mul(qD, m_localAxisD);
        const b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_lcD);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        JvBD = m_ratio * u;
        JwD = m_ratio * b2Cross(rD, u);
        JwB = m_ratio * b2Cross(rB, u);
        mass += m_ratio * m_ratio * (m_mD + m_mB) + m_iD * JwD * JwD + m_iB * JwB * JwB;

        const b2Vec2 pD = m_localAnchorD - m_lcD;
        const b2Vec2 pB = b2MulT(qD, rB + (cB - cD));
        coordinateB = b2Dot(pB - pD, m_localAxisD);
    }

    // With m_constant 1, a ratio of 2 and coordinates 0.6 and 0.25, C is 0.1. For two revolute
    // sides with inverse inertias of 1 the mass sum is 10 and the impulse -0.01: the first
    // coordinate drops by 0.02, the second by 0.04, which removes 0.02 + 0.08 = 0.1.
    const float C = (coordinateA + m_ratio * coordinateB) - m_constant;
    const float impulse = mass > 0.0f ? -C / mass : 0.0f;

    cA += (m_mA * impulse) * JvAC;
    aA += m_iA * impulse * JwA;
    cB += (m_mB * impulse) * JvBD;
    aB += m_iB * impulse * JwB;
    cC -= (m_mC * impulse) * JvAC;
    aC -= m_iC * impulse * JwC;
    cD -= (m_mD * impulse) * JvBD;
    aD -= m_iD * impulse * JwD;

    b2WriteJointPosition(data, m_indexA, cA, aA);
    b2WriteJointPosition(data, m_indexB, cB, aB);
    b2WriteJointPosition(data, m_indexC, cC, aC);
    b2WriteJointPosition(data, m_indexD, cD, aD);

    // The remaining error never holds the island's position loop back.
    return true;
}

b2Vec2 b2GearJoint::GetAnchorA() const { return m_bodyA->GetWorldPoint(m_localAnchorA); }

b2Vec2 b2GearJoint::GetAnchorB() const { return m_bodyB->GetWorldPoint(m_localAnchorB); }

// Describes the first joint's side only; with a revolute joint there m_JvAC is zero and the
// reaction is pure torque.
b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_JvAC; }

float b2GearJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse * m_JwA; }

void b2GearJoint::Dump()
{
    b2Log("  b2GearJointDef jd;\n");
    DumpHead();
    // Refers to the coupled joints by index, so the dumped code has to create both of them before
    // the gear.
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    b2DumpFloat("ratio", m_ratio);
    b2DumpTail(this);
}
