/*
 * Builds the solver joints behind five 2D joint components and keeps both sides in step. Stored
 * fields are the lasting state: CheckConsistency brings them into range, Create copies them into a
 * solver definition, and m_Joint is the live result, null while there is none. Setters write the
 * field first and then, if a joint is live, either change it in place or rebuild it. Hinge and
 * slider joints also carry their reference angle across a rebuild, which ties DestroyJoint to the
 * next Create. Getters that need the solver return 0 without a joint.
 */
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Physics2DConversions.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(DistanceJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)
IMPLEMENT_REGISTER_CLASS(SpringJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)
IMPLEMENT_REGISTER_CLASS(HingeJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)
IMPLEMENT_REGISTER_CLASS(SliderJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)
IMPLEMENT_REGISTER_CLASS(WheelJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

namespace
{
// Bound on magnitude for distances, speeds, forces, angles and frequencies, so an infinite input
// becomes a finite number before it reaches the solver.
constexpr float kFreeLimit = 1000000.0f;
// Keeps a distance or spring joint's length above zero; a stored 0 or negative distance becomes
// 0.005.
constexpr float kMinJointDistance = 0.005f;
// Shortest step the motor getters accept, which caps the inverse step at about 10000 and rules out
// division by zero.
constexpr float kMinTimeStep = 0.0001f;

// NaN takes the range's middle ground: 0, or the lower end when 0 is outside.
float ClampJointValue(float value, float low, float high)
{
    // Needs its own branch because std::clamp compares, and comparisons with NaN are false, so NaN
    // would pass straight through. A NaN distance becomes 0.005, a NaN motor speed 0.
    if (std::isnan(value))
        return low > 0.0f ? low : (high < 0.0f ? high : 0.0f);
    // Infinities end up at the nearer bound.
    return std::clamp(value, low, high);
}

// Speed keeps its sign, as a motor may run either way, while the force is a magnitude and cannot
// go below 0: a speed of -50 with a force of -5 becomes -50 and 0.
JointMotor2D ClampMotor(const JointMotor2D& motor)
{
    return JointMotor2D{ClampJointValue(motor.motorSpeed, -kFreeLimit, kFreeLimit),
                        ClampJointValue(motor.maximumMotorForce, 0.0f, kFreeLimit)};
}

// The angle of body B minus that of body A; the ground body's is 0.
float MeasuredReferenceAngle(const b2Body* a, const b2Body* b)
{
    // In radians, as the solver holds angles. With A at 0.5 and no body B the result is -0.5.
    return (b != nullptr ? b->GetAngle() : 0.0f) - (a != nullptr ? a->GetAngle() : 0.0f);
}

// Divides in double and rounds once to float; a step of 0.02 gives 50. Callers must rule out zero
// first.
float InverseStep(float timeStep) { return float(1.0 / double(timeStep)); }

// Translation of the second anchor from the first along body A's turned axis.
float TranslationAlong(const b2Joint& joint, const b2Vec2& localAnchorA, const b2Vec2& localAnchorB, const b2Vec2& localAxisA)
{
    // The solver's body accessors are not const; the cast serves to call them, and nothing is
    // modified here.
    b2Joint& j = const_cast<b2Joint&>(joint);
    const b2Vec2 pA = j.GetBodyA()->GetWorldPoint(localAnchorA);
    const b2Vec2 pB = j.GetBodyB()->GetWorldPoint(localAnchorB);
    // The dot product keeps the part of the gap that lies along the axis. With a world axis of (0,
    // 1) and a gap of (3, 2) the result is 2; the sideways 3 is dropped.
    return b2Dot(pB - pA, j.GetBodyA()->GetWorldVector(localAxisA));
}
} // namespace

// Turns an axis vector into degrees, the inverse of the conversion in WheelJoint2D::Create. The
// axis need not be unit length: (0, 2) gives about 90 and (-1, 0) about 180. A zero vector gives
// 0, since atan2(0, 0) is 0.
float SuspensionAngleFromAxis(const Vector2f& axis)
{
    // A NaN or infinite component has no usable direction, so the result is that of a straight-up
    // axis.
    if (!std::isfinite(axis.x) || !std::isfinite(axis.y))
        return 90.0f;
    return std::atan2(axis.y, axis.x) * 0.5f / 3.1415927f * 360.0f;
}

// DistanceJoint2D

DistanceJoint2D::DistanceJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1;
    m_MaxDistanceOnly = false;
}

// Create hands the distance to the solver without checking it again, so it relies on the range set
// here and in SetDistance.
void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJointValue(m_Distance, kMinJointDistance, kFreeLimit);
}

// Picks one of two solver joint types: a rope, which limits only the greatest distance, or a
// distance joint, which holds the anchors at exactly that length.
void DistanceJoint2D::Create()
{
    if (!MayCreate(false))
        return;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        def.localAnchorA = ToSolver(anchorA);
        def.localAnchorB = ToSolver(anchorB);
        def.maxLength = m_Distance;
        CreateSolverJoint(def);
        return;
    }
    b2DistanceJointDef def;
    def.localAnchorA = ToSolver(anchorA);
    def.localAnchorB = ToSolver(anchorB);
    def.length = m_Distance;
    // Zero frequency turns off the solver's spring softness, leaving a rigid rod; the damping
    // ratio then has no effect. SpringJoint2D uses the same solver joint with a frequency of its
    // own.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    CreateSolverJoint(def);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointValue(distance, kMinJointDistance, kFreeLimit);
    if (m_Joint == nullptr)
        return;
    // Create may have made either type, so the live joint is asked which it is before the cast; a
    // wrong cast would write into an unrelated member.
    if (m_Joint->GetType() == e_ropeJoint)
        static_cast<b2RopeJoint*>(m_Joint)->m_maxLength = m_Distance;
    else
        static_cast<b2DistanceJoint*>(m_Joint)->m_length = m_Distance;
}

void DistanceJoint2D::SetMaxDistanceOnly(bool only)
{
    // An unchanged value returns early and spares the live joint a rebuild.
    if (only == m_MaxDistanceOnly)
        return;
    // The field must change before the rebuild, because Create reads it to choose the solver type.
    // A live joint cannot switch type in place.
    m_MaxDistanceOnly = only;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// SpringJoint2D

SpringJoint2D::SpringJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1;
    m_DampingRatio = 0;
    m_Frequency = 1;
}

// Damping is held to 0..1, where 1 is critical damping. A frequency of 0 is allowed and makes the
// spring rigid in the solver.
void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJointValue(m_Distance, kMinJointDistance, kFreeLimit);
    m_DampingRatio = ClampJointValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJointValue(m_Frequency, 0.0f, kFreeLimit);
}

void SpringJoint2D::Create()
{
    if (!MayCreate(false))
        return;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    b2DistanceJointDef def;
    def.localAnchorA = ToSolver(anchorA);
    def.localAnchorB = ToSolver(anchorB);
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateSolverJoint(def);
}

// Length, damping and frequency are plain members the solver reads again when it prepares a step,
// so these three setters write them into the live joint without a rebuild.
void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointValue(distance, kMinJointDistance, kFreeLimit);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->m_length = m_Distance;
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJointValue(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->m_dampingRatio = m_DampingRatio;
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJointValue(frequency, 0.0f, kFreeLimit);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->m_frequencyHz = m_Frequency;
}

// HingeJoint2D

HingeJoint2D::HingeJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_Motor = JointMotor2D();
    m_AngleLimits = JointAngleLimits2D();
    m_UseMotor = m_UseLimits = false;
    // Drops the remembered angle, so the next Create measures the bodies' current pose afresh.
    m_ReferenceRemembered = false;
}

// The limits are clamped one by one but not put in order; a lower angle above the upper stays as
// stored, and Create and SetLimits sort the pair for the solver.
void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_AngleLimits.lowerAngle = ClampJointValue(m_AngleLimits.lowerAngle, -kFreeLimit, kFreeLimit);
    m_AngleLimits.upperAngle = ClampJointValue(m_AngleLimits.upperAngle, -kFreeLimit, kFreeLimit);
}

// Fields hold degrees and the solver takes radians, so angles and motor speed are converted here;
// the maximum motor force is passed on unchanged as a torque.
void HingeJoint2D::Create()
{
    if (!MayCreate(false))
        return;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    b2RevoluteJointDef def;
    def.localAnchorA = ToSolver(anchorA);
    def.localAnchorB = ToSolver(anchorB);
    // The reference is the relative angle that counts as joint angle 0. Reusing the remembered one
    // keeps the limits where they were: if the joint was made at 0 and the bodies have since
    // turned 30 degrees apart, measuring again would make that pose the new zero and shift the
    // limits by 30.
    def.referenceAngle = m_ReferenceRemembered ? m_RememberedReferenceAngle : MeasuredReferenceAngle(GetOwnBody(), GetConnectedBody());
    def.enableLimit = m_UseLimits;
    // Sorted because the solver expects lower <= upper; stored limits of 90 and -45 reach it as
    // -45 to 90.
    def.lowerAngle = std::min(m_AngleLimits.lowerAngle, m_AngleLimits.upperAngle) * kPhysics2DDegreesToRadians;
    def.upperAngle = std::max(m_AngleLimits.lowerAngle, m_AngleLimits.upperAngle) * kPhysics2DDegreesToRadians;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.motorSpeed * kPhysics2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.maximumMotorForce;
    CreateSolverJoint(def);
}

// With forgetReference false, saves the live joint's reference angle for the next Create. If no
// joint is live, an angle remembered earlier is kept.
void HingeJoint2D::DestroyJoint(bool forgetReference)
{
    if (forgetReference)
        m_ReferenceRemembered = false;
    else if (m_Joint != nullptr)
    {
        // Must be read before the base class call below, while the solver joint still exists. Kept
        // in radians, as Create passes it back unconverted.
        m_RememberedReferenceAngle = static_cast<b2RevoluteJoint*>(m_Joint)->m_referenceAngle;
        m_ReferenceRemembered = true;
    }
    Super::DestroyJoint(forgetReference);
}

void HingeJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableMotor(use);
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableLimit(use);
}

// Also turns the motor on, so a caller who wants new values with the motor off must call
// SetUseMotor(false) afterwards.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampMotor(motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2RevoluteJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.motorSpeed * kPhysics2DDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.maximumMotorForce);
}

// Turns the limits on as a side effect. The fields keep the caller's order, and only the solver
// gets the sorted pair.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.lowerAngle = ClampJointValue(limits.lowerAngle, -kFreeLimit, kFreeLimit);
    m_AngleLimits.upperAngle = ClampJointValue(limits.upperAngle, -kFreeLimit, kFreeLimit);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2RevoluteJoint*>(m_Joint);
    joint->EnableLimit(true);
    joint->SetLimits(std::min(m_AngleLimits.lowerAngle, m_AngleLimits.upperAngle) * kPhysics2DDegreesToRadians,
                     std::max(m_AngleLimits.lowerAngle, m_AngleLimits.upperAngle) * kPhysics2DDegreesToRadians);
}

// 0 without a joint is also the solver's value for an inactive limit.
int HingeJoint2D::GetLimitState() const { return m_Joint != nullptr ? int(static_cast<b2RevoluteJoint*>(m_Joint)->GetLimitState()) : 0; }
float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->m_referenceAngle * kPhysics2DRadiansToDegrees : 0.0f;
}
float HingeJoint2D::GetJointAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}
float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointSpeed() * kPhysics2DRadiansToDegrees : 0.0f;
}
float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    // Written as a negated >= so that a NaN step is refused too; timeStep < kMinTimeStep would let
    // it through.
    if (m_Joint == nullptr || !(timeStep >= kMinTimeStep))
        return 0.0f;
    // The solver keeps the motor's impulse over a step and multiplies it by the inverse step to
    // get a torque: an impulse of 0.5 over 0.02 seconds reads as 25.
    return static_cast<b2RevoluteJoint*>(m_Joint)->GetMotorTorque(InverseStep(timeStep));
}

// SliderJoint2D

SliderJoint2D::SliderJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0;
    m_Motor = JointMotor2D();
    m_TranslationLimits = JointTranslationLimits2D();
    m_UseMotor = m_UseLimits = false;
    m_ReferenceRemembered = false;
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.lowerTranslation = ClampJointValue(limits.lowerTranslation, -kFreeLimit, kFreeLimit);
    limits.upperTranslation = ClampJointValue(limits.upperTranslation, -kFreeLimit, kFreeLimit);
    // Unlike the hinge, a reversed pair is not swapped: the upper limit is raised to the lower.
    // Limits of 3 and 1 become 3 and 3, which fixes the slider at 3.
    if (limits.lowerTranslation > limits.upperTranslation)
        limits.upperTranslation = limits.lowerTranslation;
    m_Angle = ClampJointValue(m_Angle, -kFreeLimit, kFreeLimit);
}

void SliderJoint2D::Create()
{
    if (!MayCreate(false))
        return;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    b2PrismaticJointDef def;
    def.localAnchorA = ToSolver(anchorA);
    def.localAnchorB = ToSolver(anchorB);
    const float angle = m_Angle * kPhysics2DDegreesToRadians;
    // The unit slide axis in body A's own frame, so it turns with that body. An angle of 0 gives
    // (1, 0), and 90 gives about (0, 1).
    def.localAxisA = b2Vec2(std::cos(angle), std::sin(angle));
    // For a slider this is the relative rotation the joint holds fixed. The remembered value stops
    // a rebuild from adopting whatever small rotation the bodies have at that moment.
    def.referenceAngle = m_ReferenceRemembered ? m_RememberedReferenceAngle : MeasuredReferenceAngle(GetOwnBody(), GetConnectedBody());
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = std::min(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.maximumMotorForce;
    // Linear speed along the axis, so there is no degree conversion as there is for the hinge and
    // the wheel.
    def.motorSpeed = m_Motor.motorSpeed;
    CreateSolverJoint(def);
}

// Same contract as the hinge's DestroyJoint: the reference angle is saved before the base class
// call, or dropped when forgetReference is true.
void SliderJoint2D::DestroyJoint(bool forgetReference)
{
    if (forgetReference)
        m_ReferenceRemembered = false;
    else if (m_Joint != nullptr)
    {
        m_RememberedReferenceAngle = static_cast<b2PrismaticJoint*>(m_Joint)->m_referenceAngle;
        m_ReferenceRemembered = true;
    }
    Super::DestroyJoint(forgetReference);
}

// The axis is fixed when the solver joint is made, so a live joint has to be rebuilt for a new
// angle to take effect.
void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampJointValue(degrees, -kFreeLimit, kFreeLimit);
    if (m_Joint != nullptr)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableMotor(use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableLimit(use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampMotor(motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2PrismaticJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.motorSpeed);
    joint->SetMaxMotorForce(m_Motor.maximumMotorForce);
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits.lowerTranslation = ClampJointValue(limits.lowerTranslation, -kFreeLimit, kFreeLimit);
    m_TranslationLimits.upperTranslation = ClampJointValue(limits.upperTranslation, -kFreeLimit, kFreeLimit);
    // Applies the same rule as CheckConsistency, which is why the pair can go to the solver below
    // without sorting.
    if (m_TranslationLimits.lowerTranslation > m_TranslationLimits.upperTranslation)
        m_TranslationLimits.upperTranslation = m_TranslationLimits.lowerTranslation;
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2PrismaticJoint*>(m_Joint);
    joint->EnableLimit(true);
    joint->SetLimits(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
}

int SliderJoint2D::GetLimitState() const { return m_Joint != nullptr ? int(static_cast<b2PrismaticJoint*>(m_Joint)->GetLimitState()) : 0; }
float SliderJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->m_referenceAngle * kPhysics2DRadiansToDegrees : 0.0f;
}
float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}
float SliderJoint2D::GetJointSpeed() const { return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointSpeed() : 0.0f; }
float SliderJoint2D::GetMotorForce(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= kMinTimeStep))
        return 0.0f;
    return static_cast<b2PrismaticJoint*>(m_Joint)->GetMotorForce(InverseStep(timeStep));
}

// WheelJoint2D

WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_Motor = JointMotor2D();
    m_UseMotor = false;
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_Suspension.dampingRatio = ClampJointValue(m_Suspension.dampingRatio, 0.0f, 1.0f);
    m_Suspension.frequency = ClampJointValue(m_Suspension.frequency, 0.0f, kFreeLimit);
    m_Suspension.angle = ClampJointValue(m_Suspension.angle, -kFreeLimit, kFreeLimit);
}

// Unlike the other joints here, it passes true to MayCreate. It also sets no reference angle,
// because a wheel joint leaves the relative rotation free.
void WheelJoint2D::Create()
{
    if (!MayCreate(true))
        return;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    b2WheelJointDef def;
    def.localAnchorA = ToSolver(anchorA);
    def.localAnchorB = ToSolver(anchorB);
    // Degrees to radians: 90 / 360 * 2 * pi is about 1.571, giving an axis of about (0, 1),
    // straight up in body A's frame.
    const float angle = m_Suspension.angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA = b2Vec2(std::cos(angle), std::sin(angle));
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.motorSpeed * kPhysics2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.maximumMotorForce;
    def.frequencyHz = m_Suspension.frequency;
    def.dampingRatio = m_Suspension.dampingRatio;
    CreateSolverJoint(def);
}

// The suspension angle sets the solver joint's axis, which is fixed at creation, so the joint is
// rebuilt as a whole, even when only damping or frequency differs.
void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2WheelJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.motorSpeed * kPhysics2DDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.maximumMotorForce);
}

// Worked out here from the live joint's anchors and axis: how far the wheel's anchor has moved
// along the suspension axis, negative when it lies on the opposite side.
float WheelJoint2D::GetJointTranslation() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const auto* joint = static_cast<const b2WheelJoint*>(m_Joint);
    return TranslationAlong(*m_Joint, joint->m_localAnchorA, joint->m_localAnchorB, joint->m_localXAxisA);
}
// This is the wheel's spin relative to body A in degrees per second, not the speed of travel along
// the suspension: B at 3 and A at 1 radians per second give about 114.6.
float WheelJoint2D::GetJointSpeed() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    return (m_Joint->GetBodyB()->GetAngularVelocity() - m_Joint->GetBodyA()->GetAngularVelocity()) * kPhysics2DRadiansToDegrees;
}
float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= kMinTimeStep))
        return 0.0f;
    return static_cast<b2WheelJoint*>(m_Joint)->GetMotorTorque(InverseStep(timeStep));
}
