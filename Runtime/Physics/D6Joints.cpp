/*
 * Turns the serialized settings of two joint components into PhysX D6 joints and keeps a live
 * joint in step with later changes. Values are checked and clamped into members first, by
 * CheckConsistency or by a setter, and reach PhysX only while m_Joint exists; otherwise Create
 * applies the stored members later. CharacterJoint updates just the limit or spring that changed,
 * reading the PhysX struct back so that its other fields survive. ConfigurableJoint mostly
 * rewrites everything through ApplyDrivesAndLimits, except for its drive targets. Angles are
 * stored in degrees and converted to radians on the way to PhysX.
 */
#include "Runtime/Physics/D6Joints.h"

#include <algorithm>
#include <cmath>

#include "External/PhysX/PxJoints.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/VectorDirections.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(CharacterJoint)
IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)
IMPLEMENT_REGISTER_CLASS(ConfigurableJoint)
IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

namespace
{
// Cone angle written in place of a swing limit of 0, because PhysX wants cone angles above zero.
constexpr float kHalfPi = 1.5707964f;

float D6Radians(float degrees) { return degrees / 360.0f * 2.0f * 3.1415927f; }
// A NaN fails both comparisons and comes back unchanged, which is why the setters test for it
// before they clamp.
float D6Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// For sizes that have no meaning below zero: a negative value becomes 0 and infinity becomes
// kJointCeiling.
float D6Ceiling(float v) { return D6Clamp(v, 0.0f, kJointCeiling); }
bool FiniteLimit(const SoftJointLimit& l)
{
    return std::isfinite(l.limit) && std::isfinite(l.bounciness) && std::isfinite(l.contactDistance);
}
bool FiniteSpring(const SoftJointLimitSpring& s) { return std::isfinite(s.spring) && std::isfinite(s.damper); }

// The angular contact distance (radians): a bouncy limit gets almost none,
// any other at least 0.2; range > 0 clamps radians(contactDistance) first.
float AngularContact(float bounciness, float contactDistance, float range = -1.0f)
{
    // The bounce test comes first, so a bouncy limit ignores its contact distance altogether.
    if (bounciness > 0.0f)
        return 1e-5f;
    // Written as a negation so that a NaN takes the default as well as 0 and negative values.
    if (!(contactDistance > 0.0f))
        return 0.2f;
    // The distance is given in degrees: 30 becomes about 0.52 and is kept, 5 becomes about 0.09
    // and is raised to 0.2 below.
    float c = D6Radians(contactDistance);
    if (range >= 0.0f)
        c = D6Clamp(c, 0.0f, range);
    // The floor is applied after the range, so it wins for narrow ranges: 30 degrees with a range
    // of 0.17 is cut to 0.17 and then raised to 0.2.
    return std::max(0.2f, c);
}

// Leaves the limit field alone, because its valid range differs between linear, twist and swing
// limits; the callers clamp it themselves.
SoftJointLimit ClampBasics(SoftJointLimit l)
{
    l.bounciness = D6Clamp(l.bounciness, 0.0f, 1.0f);
    l.contactDistance = D6Ceiling(l.contactDistance);
    return l;
}

// A swing limit: 0 stays 0 (locked), any other value to [3, 177].
SoftJointLimit ClampSwing(SoftJointLimit l)
{
    l = ClampBasics(l);
    // The exact comparison keeps 0 as the value for a locked axis. A limit of 1 becomes 3, and so
    // does -5; 180 becomes 177, about 3.09 radians and still below pi.
    if (l.limit != 0.0f)
        l.limit = D6Clamp(l.limit, 3.0f, 177.0f);
    return l;
}

SoftJointLimitSpring ClampSpring(SoftJointLimitSpring s)
{
    s.spring = D6Ceiling(s.spring);
    s.damper = D6Ceiling(s.damper);
    return s;
}

// An infinite maximumForce is accepted by SetDrive and comes down to kJointCeiling here.
JointDrive ClampDrive(JointDrive d)
{
    d.positionSpring = D6Ceiling(d.positionSpring);
    d.positionDamper = D6Ceiling(d.positionDamper);
    d.maximumForce = D6Ceiling(d.maximumForce);
    return d;
}

Vector3f ClampVector(const Vector3f& v)
{
    return Vector3f(D6Clamp(v.x, -kJointCeiling, kJointCeiling), D6Clamp(v.y, -kJointCeiling, kJointCeiling),
                    D6Clamp(v.z, -kJointCeiling, kJointCeiling));
}

// Unlike the other values, a rotation that isn't finite is replaced by the identity instead of
// being refused.
Quaternionf FiniteRotation(const Quaternionf& q)
{
    const bool finite = IsFinite(q);
    return finite ? q : Quaternionf(0, 0, 0, 1);
}

// Builds the world-space anchor, axis and normal from the component's settings. The world flag
// concerns the two directions only: the anchor is transformed from local space in either case.
void ExplicitHingeSpace(const Transform& t, const Vector3f& anchorIn, const Vector3f& axisIn, const Vector3f& normalIn, bool world,
                        Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // An axis of almost no length has no usable direction, so x takes its place before the vectors
    // are orthonormalized.
    axis = SqrMagnitude(axisIn) < 1e-5f ? Vector3f(1, 0, 0) : axisIn;
    normal = normalIn;
    // Works in place on both vectors, so the configured axes need be neither of unit length nor
    // perpendicular to each other.
    OrthoNormalize(axis, normal);
    anchor = t.TransformPoint(anchorIn);
    if (!world)
    {
        axis = t.TransformDirection(axis);
        normal = t.TransformDirection(normal);
    }
}

// The cast is unchecked. It holds because both Create methods make m_Joint with PxD6JointCreate.
physx::PxD6Joint* D6(physx::PxJoint* j) { return static_cast<physx::PxD6Joint*>(j); }

// Returns void so that a setter can log and leave in one return statement, before it has touched
// its member.
void RefuseValue(const Object& o, const char* what)
{
    ErrorStringObject((std::string(what) + " must be finite; the previous value is kept.").c_str(), o.GetInstanceID());
}
} // namespace

// ---------------------------------------------------------------- CharacterJoint

void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// Brings the stored values into the same ranges the setters enforce, but without touching the
// PhysX joint.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = ClampBasics(m_LowTwistLimit);
    m_HighTwistLimit = ClampBasics(m_HighTwistLimit);
    const float a = D6Clamp(m_LowTwistLimit.limit, -177.0f, 177.0f), b = D6Clamp(m_HighTwistLimit.limit, -177.0f, 177.0f);
    // Crossed angles are exchanged rather than refused: low 50 and high 10 become low 10 and high
    // 50. Only the angles change places; bounciness and contact distance stay with their own
    // limit.
    m_LowTwistLimit.limit = std::min(a, b);
    m_HighTwistLimit.limit = std::max(a, b);
    m_Swing1Limit = ClampSwing(m_Swing1Limit);
    m_Swing2Limit = ClampSwing(m_Swing2Limit);
    m_TwistLimitSpring = ClampSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampSpring(m_SwingLimitSpring);
    m_ProjectionDistance = D6Ceiling(m_ProjectionDistance);
    m_ProjectionAngle = D6Clamp(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    ExplicitHingeSpace(*GetGameObject().QueryComponentTransform(), m_Anchor, m_Axis, m_SwingAxis, false, anchor, axis, normal);
}

// Works for a first creation and for a refresh: an existing joint is kept and only has its
// settings written again. Nothing is written if the SDK, the own actor or the new joint is null.
void CharacterJoint::Create()
{
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        physx::PxRigidActor* own = PrepareOwnActor();
        if (sdk == nullptr || own == nullptr)
            return;
        // Both local frames start as the identity; the own body is actor 0.
        m_Joint = physx::PxD6JointCreate(*sdk, own, physx::PxTransform(physx::PxIdentity), PrepareConnectedActor(),
                                         physx::PxTransform(physx::PxIdentity));
        if (m_Joint == nullptr)
            return;
    }
    physx::PxD6Joint* d6 = D6(m_Joint);
    // The linear axes stay locked, so the two bodies are held together at the anchor and only the
    // three angular axes can move.
    d6->setMotion(physx::PxD6Axis::eX, physx::PxD6Motion::eLOCKED);
    d6->setMotion(physx::PxD6Axis::eY, physx::PxD6Motion::eLOCKED);
    d6->setMotion(physx::PxD6Axis::eZ, physx::PxD6Motion::eLOCKED);
    // The angular axes start out limited; the limit setters below lock those whose range turns out
    // to be empty.
    d6->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    d6->setMotion(physx::PxD6Axis::eSWING1, physx::PxD6Motion::eLIMITED);
    d6->setMotion(physx::PxD6Axis::eSWING2, physx::PxD6Motion::eLIMITED);
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(D6Radians(m_ProjectionAngle));
    d6->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // The pair first gets both ends, so neither update meets a crossed pair.
    physx::PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.lower = D6Radians(m_LowTwistLimit.limit);
    pair.upper = D6Radians(m_HighTwistLimit.limit);
    d6->setTwistLimit(pair);
    // The setters are called with the members' own values, which clamps them once more and pushes
    // them to the joint through UpdateTwist and UpdateSwing.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // Comes after the twist limits because it reads the pair's restitution back to choose the
    // contact distance.
    SetTwistLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampSpring(m_SwingLimitSpring);
    ApplySwingSpring();
    FinalizeCreateImpl(false);
}

// Writes one end of the twist range and keeps the other end and the spring as read from the joint.
// PhysX has a single restitution and contact distance for the pair, so the end updated last
// supplies both.
void CharacterJoint::UpdateTwist(bool low)
{
    if (m_Joint == nullptr)
        return;
    physx::PxD6Joint* d6 = D6(m_Joint);
    const SoftJointLimit& l = low ? m_LowTwistLimit : m_HighTwistLimit;
    physx::PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.restitution = l.bounciness;
    (low ? pair.lower : pair.upper) = D6Radians(l.limit);
    pair.contactDistance = AngularContact(l.bounciness, l.contactDistance);
    // An earlier call may have locked the axis, so it is made limited again before the range is
    // tested.
    d6->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    // Equal ends leave no room to turn, as with low and high both at 30, so the axis is locked
    // instead of limited.
    if (d6->getTwistLimit().upper == d6->getTwistLimit().lower)
        d6->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);
}

// Swing 1 owns the cone's y angle and swing 2 its z angle. The cone is read back first so that the
// other angle and the spring survive; restitution and contact distance are shared and come from
// the swing updated last.
void CharacterJoint::UpdateSwing(int which)
{
    if (m_Joint == nullptr)
        return;
    physx::PxD6Joint* d6 = D6(m_Joint);
    const SoftJointLimit& l = which == 1 ? m_Swing1Limit : m_Swing2Limit;
    physx::PxJointLimitCone cone = d6->getSwingLimit();
    cone.restitution = l.bounciness;
    (which == 1 ? cone.yAngle : cone.zAngle) = l.limit == 0.0f ? kHalfPi : D6Radians(l.limit);
    cone.contactDistance = AngularContact(l.bounciness, l.contactDistance);
    const physx::PxD6Axis::Enum axis = which == 1 ? physx::PxD6Axis::eSWING1 : physx::PxD6Axis::eSWING2;
    // Undoes the lock of an earlier limit of 0, so that raising the limit frees the axis within
    // its new cone.
    d6->setMotion(axis, physx::PxD6Motion::eLIMITED);
    d6->setSwingLimit(cone);
    if (l.limit == 0.0f)
        d6->setMotion(axis, physx::PxD6Motion::eLOCKED);
}

// Expects m_SwingLimitSpring to be clamped already, which both callers do. Angles and restitution
// of the cone are left as they are.
void CharacterJoint::ApplySwingSpring()
{
    if (m_Joint == nullptr)
        return;
    physx::PxJointLimitCone cone = D6(m_Joint)->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    D6(m_Joint)->setSwingLimit(cone);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    if (!IsFinite(axis))
        return RefuseValue(*this, "The swing axis");
    // The vector is stored as given; CalculateGlobalHingeSpace makes it perpendicular to the main
    // axis when the frames are computed.
    m_SwingAxis = axis;
    ApplyAxes(1);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    if (!FiniteSpring(spring))
        return RefuseValue(*this, "The twist limit spring");
    m_TwistLimitSpring = ClampSpring(spring);
    if (m_Joint == nullptr)
        return;
    physx::PxJointAngularLimitPair pair = D6(m_Joint)->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // The contact distance depends on whether the limit bounces, so it is worked out again from
    // the restitution now in the joint.
    pair.contactDistance = AngularContact(pair.restitution, m_LowTwistLimit.contactDistance);
    D6(m_Joint)->setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    if (!FiniteSpring(spring))
        return RefuseValue(*this, "The swing limit spring");
    m_SwingLimitSpring = ClampSpring(spring);
    ApplySwingSpring();
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The low twist limit");
    SoftJointLimit l = ClampBasics(limit);
    // The low end can't pass the high end, which stays put: with high at 70, a request for 90
    // stores 70. To move a range upwards, set the high limit first; going from -20..70 to 80..100
    // low end first would give 70..100.
    l.limit = std::min(D6Clamp(l.limit, -177.0f, 177.0f), D6Clamp(m_HighTwistLimit.limit, -177.0f, 177.0f));
    m_LowTwistLimit = l;
    UpdateTwist(true);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The high twist limit");
    SoftJointLimit l = ClampBasics(limit);
    // The mirror of the low limit: with low at -20, a request for -50 stores -20. To move a range
    // downwards, set the low limit first.
    l.limit = std::max(D6Clamp(l.limit, -177.0f, 177.0f), D6Clamp(m_LowTwistLimit.limit, -177.0f, 177.0f));
    m_HighTwistLimit = l;
    UpdateTwist(false);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The swing 1 limit");
    m_Swing1Limit = ClampSwing(limit);
    UpdateSwing(1);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The swing 2 limit");
    m_Swing2Limit = ClampSwing(limit);
    UpdateSwing(2);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, value);
}

void CharacterJoint::SetProjectionDistance(float value)
{
    // Only NaN is refused, since clamping can't remove it; infinity becomes kLargestFloat and a
    // negative distance 0.
    if (std::isnan(value))
        return RefuseValue(*this, "The projection distance");
    m_ProjectionDistance = D6Clamp(value, 0.0f, kLargestFloat);
    if (m_Joint != nullptr)
        m_Joint->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float value)
{
    if (std::isnan(value))
        return RefuseValue(*this, "The projection angle");
    // 400 is stored as 180 and reaches PhysX as pi.
    m_ProjectionAngle = D6Clamp(value, 0.0f, 180.0f);
    if (m_Joint != nullptr)
        m_Joint->setProjectionAngularTolerance(D6Radians(m_ProjectionAngle));
}

// ---------------------------------------------------------------- ConfigurableJoint

void ConfigurableJoint::Reset()
{
    Super::Reset();
    // Motions are PxD6Motion values: 0 locked, 1 limited, 2 free. A reset joint therefore leaves
    // all six axes free.
    for (int& m : m_Motions)
        m = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    for (JointDrive& d : m_Drives)
        d = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimit = ClampBasics(m_LinearLimit);
    // As with swing limits, 0 is kept to mean locked. Any other value is at least 0.001, so a
    // negative limit becomes 0.001 too.
    if (m_LinearLimit.limit != 0.0f)
        m_LinearLimit.limit = D6Clamp(m_LinearLimit.limit, 0.001f, kJointCeiling);
    m_LowAngularXLimit = ClampBasics(m_LowAngularXLimit);
    m_HighAngularXLimit = ClampBasics(m_HighAngularXLimit);
    const float a = D6Clamp(m_LowAngularXLimit.limit, -177.0f, 177.0f), b = D6Clamp(m_HighAngularXLimit.limit, -177.0f, 177.0f);
    // Sorted like the character joint's twist range, so the upper minus lower taken in
    // ApplyDrivesAndLimits isn't negative.
    m_LowAngularXLimit.limit = std::min(a, b);
    m_HighAngularXLimit.limit = std::max(a, b);
    m_AngularYLimit = ClampSwing(m_AngularYLimit);
    m_AngularZLimit = ClampSwing(m_AngularZLimit);
    m_LinearLimitSpring = ClampSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampSpring(m_AngularYZLimitSpring);
    for (JointDrive& d : m_Drives)
        d = ClampDrive(d);
    m_ProjectionDistance = D6Ceiling(m_ProjectionDistance);
    m_ProjectionAngle = D6Clamp(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampVector(m_TargetPosition);
    m_TargetVelocity = ClampVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampVector(m_TargetAngularVelocity);
    m_TargetRotation = FiniteRotation(m_TargetRotation);
}

void ConfigurableJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    ExplicitHingeSpace(*GetGameObject().QueryComponentTransform(), m_Anchor, m_Axis, m_SecondaryAxis, m_ConfiguredInWorldSpace, anchor,
                       axis, normal);
}

void ConfigurableJoint::Create()
{
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        physx::PxRigidActor* own = PrepareOwnActor();
        if (sdk == nullptr || own == nullptr)
            return;
        physx::PxRigidActor* connected = PrepareConnectedActor();
        const physx::PxTransform identity(physx::PxIdentity);
        // With swapped bodies the connected actor becomes actor 0, which reverses the side the
        // joint's drives and limits are measured from.
        m_Joint = m_SwapBodies ? physx::PxD6JointCreate(*sdk, connected, identity, own, identity)
                               : physx::PxD6JointCreate(*sdk, own, identity, connected, identity);
        if (m_Joint == nullptr)
            return;
    }
    ApplyDrivesAndLimits();
    FinalizeCreateImpl(m_SwapBodies);
    // The actors went in reversed, so their frames must change places as well. Both poses are read
    // before either is written.
    if (m_SwapBodies)
    {
        // SetupAxes wrote the own body's frame as frame 0.
        const physx::PxTransform f0 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        const physx::PxTransform f1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
        m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, f1);
        m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, f0);
    }
}

void ConfigurableJoint::ApplyIfCreated()
{
    if (m_Joint != nullptr)
        ApplyDrivesAndLimits();
}

// Writes the whole configuration and needs a non-null m_Joint. The order matters: motions go in as
// configured, then limited axes whose limit is empty are locked on top. m_Motions isn't changed by
// that, so a later nonzero limit makes the axis limited again.
void ConfigurableJoint::ApplyDrivesAndLimits()
{
    using physx::PxD6Axis;
    using physx::PxD6Motion;
    physx::PxD6Joint* d6 = D6(m_Joint);
    auto motion = [](int m) { return static_cast<PxD6Motion::Enum>(m); };
    d6->setMotion(PxD6Axis::eX, motion(m_Motions[0]));
    d6->setMotion(PxD6Axis::eY, motion(m_Motions[1]));
    d6->setMotion(PxD6Axis::eZ, motion(m_Motions[2]));
    // The angular entries of m_Motions are 3 for twist (x), 4 for swing 1 (y) and 5 for swing 2
    // (z).
    d6->setMotion(PxD6Axis::eSWING1, motion(m_Motions[4]));
    d6->setMotion(PxD6Axis::eSWING2, motion(m_Motions[5]));
    d6->setMotion(PxD6Axis::eTWIST, motion(m_Motions[3]));

    // One limit serves all three linear axes. When it is 0 no limit is written and the axes set to
    // limited are locked instead; free axes stay free.
    if (m_LinearLimit.limit != 0.0f)
    {
        physx::PxJointLinearLimit linear;
        linear.value = m_LinearLimit.limit;
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0.0f;
        linear.stiffness = m_LinearLimitSpring.spring;
        linear.damping = m_LinearLimitSpring.damper;
        // Same rule as AngularContact but in length units, without the conversion to radians: 0.05
        // gives 0.2, 0.5 stays 0.5, and a bouncy limit gets 1e-5.
        linear.contactDistance = m_LinearLimit.bounciness > 0.0f        ? 1e-5f
                                 : m_LinearLimit.contactDistance > 0.0f ? std::max(0.2f, m_LinearLimit.contactDistance)
                                                                        : 0.2f;
        d6->setLinearLimit(linear);
    }
    else
    {
        const PxD6Axis::Enum linearAxes[3] = {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ};
        for (int i = 0; i < 3; ++i)
            if (m_Motions[i] == 1)
                d6->setMotion(linearAxes[i], PxD6Motion::eLOCKED);
    }

    // Both swing axes share one cone. The z limit contributes only its angle; bounciness and
    // contact distance come from the y limit.
    physx::PxJointLimitCone cone;
    cone.yAngle = m_AngularYLimit.limit == 0.0f ? kHalfPi : D6Radians(m_AngularYLimit.limit);
    cone.zAngle = m_AngularZLimit.limit == 0.0f ? kHalfPi : D6Radians(m_AngularZLimit.limit);
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance = AngularContact(m_AngularYLimit.bounciness, m_AngularYLimit.contactDistance);
    d6->setSwingLimit(cone);
    // The motion is tested too, so that a free axis with a limit of 0 isn't locked by it.
    if (m_AngularYLimit.limit == 0.0f && m_Motions[4] == 1)
        d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[5] == 1)
        d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    physx::PxJointAngularLimitPair pair;
    pair.lower = D6Radians(m_LowAngularXLimit.limit);
    pair.upper = D6Radians(m_HighAngularXLimit.limit);
    pair.restitution = m_LowAngularXLimit.bounciness;
    pair.bounceThreshold = 0.5f;
    pair.stiffness = m_AngularXLimitSpring.spring;
    pair.damping = m_AngularXLimitSpring.damper;
    // The width of the range caps the contact distance: from -10 to 10 degrees is about 0.35
    // radians, so a distance of 30 degrees (0.52) is cut to 0.35.
    pair.contactDistance = AngularContact(m_LowAngularXLimit.bounciness, m_LowAngularXLimit.contactDistance, pair.upper - pair.lower);
    d6->setTwistLimit(pair);
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[3] == 1)
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    // Bit 1 of the mode enables the spring and bit 2 the damper: mode 1 drives with the spring
    // alone, 3 with both, and 0 with neither. The final false selects a force drive rather than an
    // acceleration drive.
    auto drive = [](const JointDrive& d) {
        return physx::PxD6JointDrive((d.mode & 1) != 0 ? d.positionSpring : 0.0f, (d.mode & 2) != 0 ? d.positionDamper : 0.0f,
                                     d.maximumForce, false);
    };
    d6->setDrive(physx::PxD6Drive::eX, drive(m_Drives[0]));
    d6->setDrive(physx::PxD6Drive::eY, drive(m_Drives[1]));
    d6->setDrive(physx::PxD6Drive::eZ, drive(m_Drives[2]));
    // Mode 0 drives twist (entry 4) and swing (entry 3) separately; any other mode uses the single
    // slerp drive (entry 5).
    if (m_RotationDriveMode == 0)
    {
        d6->setDrive(physx::PxD6Drive::eTWIST, drive(m_Drives[4]));
        d6->setDrive(physx::PxD6Drive::eSWING, drive(m_Drives[3]));
    }
    else
        d6->setDrive(physx::PxD6Drive::eSLERP, drive(m_Drives[5]));
    d6->setDrivePosition(physx::PxTransform(physx::PxVec3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z),
                                            physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w)));
    d6->setDriveVelocity(physx::PxVec3(m_TargetVelocity.x, m_TargetVelocity.y, m_TargetVelocity.z),
                         physx::PxVec3(m_TargetAngularVelocity.x, m_TargetAngularVelocity.y, m_TargetAngularVelocity.z));
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(D6Radians(m_ProjectionAngle));
    // The tolerances are written in every case, but projection is on only in mode 1.
    d6->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

void ConfigurableJoint::SetMotion(int axis, int motion)
{
    // An axis outside 0 to 5 is ignored without a message.
    if (axis < 0 || axis >= 6)
        return;
    m_Motions[axis] = motion;
    ApplyIfCreated();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The linear limit");
    m_LinearLimit = ClampBasics(limit);
    if (m_LinearLimit.limit != 0.0f)
        m_LinearLimit.limit = D6Clamp(m_LinearLimit.limit, 0.001f, kJointCeiling);
    ApplyIfCreated();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The low angular x limit");
    SoftJointLimit l = ClampBasics(limit);
    // Clamped against the stored high limit, which doesn't move, so the order of the two setters
    // matters as it does for the character joint's twist limits.
    l.limit = std::min(D6Clamp(l.limit, -177.0f, 177.0f), D6Clamp(m_HighAngularXLimit.limit, -177.0f, 177.0f));
    m_LowAngularXLimit = l;
    ApplyIfCreated();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The high angular x limit");
    SoftJointLimit l = ClampBasics(limit);
    l.limit = std::max(D6Clamp(l.limit, -177.0f, 177.0f), D6Clamp(m_LowAngularXLimit.limit, -177.0f, 177.0f));
    m_HighAngularXLimit = l;
    ApplyIfCreated();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The angular y limit");
    m_AngularYLimit = ClampSwing(limit);
    ApplyIfCreated();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    if (!FiniteLimit(limit))
        return RefuseValue(*this, "The angular z limit");
    m_AngularZLimit = ClampSwing(limit);
    ApplyIfCreated();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    if (!FiniteSpring(spring))
        return RefuseValue(*this, "The linear limit spring");
    m_LinearLimitSpring = ClampSpring(spring);
    ApplyIfCreated();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    if (!FiniteSpring(spring))
        return RefuseValue(*this, "The angular x limit spring");
    m_AngularXLimitSpring = ClampSpring(spring);
    ApplyIfCreated();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    if (!FiniteSpring(spring))
        return RefuseValue(*this, "The angular yz limit spring");
    m_AngularYZLimitSpring = ClampSpring(spring);
    ApplyIfCreated();
}

void ConfigurableJoint::SetDrive(int index, const JointDrive& drive)
{
    if (index < 0 || index >= 6)
        return;
    // The spring and damper must be finite, while the maximum force may be infinite and is then
    // clamped.
    if (!std::isfinite(drive.positionSpring) || !std::isfinite(drive.positionDamper) || std::isnan(drive.maximumForce))
        return RefuseValue(*this, "The joint drive");
    m_Drives[index] = ClampDrive(drive);
    ApplyIfCreated();
}

void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    ApplyIfCreated();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    ApplyIfCreated();
}

void ConfigurableJoint::SetProjectionDistance(float value)
{
    if (std::isnan(value))
        return RefuseValue(*this, "The projection distance");
    m_ProjectionDistance = D6Ceiling(value);
    ApplyIfCreated();
}

void ConfigurableJoint::SetProjectionAngle(float value)
{
    if (std::isnan(value))
        return RefuseValue(*this, "The projection angle");
    m_ProjectionAngle = D6Clamp(value, 0.0f, 180.0f);
    ApplyIfCreated();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    // Infinite components are allowed and end at plus or minus kJointCeiling; only NaN is refused.
    if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(position.z))
        return RefuseValue(*this, "The target position");
    m_TargetPosition = ClampVector(position);
    if (m_Joint == nullptr)
        return;
    // PhysX keeps the target position and rotation in one pose, so it is read back and just the
    // position replaced. This avoids rewriting every limit and drive when a target changes often.
    physx::PxTransform pose = D6(m_Joint)->getDrivePosition();
    pose.p = physx::PxVec3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z);
    D6(m_Joint)->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    // No refusal here: a rotation that isn't finite resets the target to the identity.
    m_TargetRotation = FiniteRotation(rotation);
    if (m_Joint == nullptr)
        return;
    physx::PxTransform pose = D6(m_Joint)->getDrivePosition();
    pose.q = physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
    D6(m_Joint)->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    if (std::isnan(velocity.x) || std::isnan(velocity.y) || std::isnan(velocity.z))
        return RefuseValue(*this, "The target velocity");
    m_TargetVelocity = ClampVector(velocity);
    if (m_Joint == nullptr)
        return;
    physx::PxVec3 linear, angular;
    // Linear and angular targets are set by one call, so the current angular value is fetched and
    // passed back unchanged.
    D6(m_Joint)->getDriveVelocity(linear, angular);
    D6(m_Joint)->setDriveVelocity(physx::PxVec3(m_TargetVelocity.x, m_TargetVelocity.y, m_TargetVelocity.z), angular);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    if (std::isnan(velocity.x) || std::isnan(velocity.y) || std::isnan(velocity.z))
        return RefuseValue(*this, "The target angular velocity");
    m_TargetAngularVelocity = ClampVector(velocity);
    if (m_Joint == nullptr)
        return;
    physx::PxVec3 linear, angular;
    D6(m_Joint)->getDriveVelocity(linear, angular);
    // The linear target just read is handed back, so only the angular one changes.
    D6(m_Joint)->setDriveVelocity(linear, physx::PxVec3(m_TargetAngularVelocity.x, m_TargetAngularVelocity.y, m_TargetAngularVelocity.z));
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    if (!IsFinite(axis))
        return RefuseValue(*this, "The secondary axis");
    // Gives the normal of the hinge space; like the swing axis it needn't be perpendicular to the
    // main axis.
    m_SecondaryAxis = axis;
    ApplyAxes(1);
}

// The setting changes how the axis and the secondary axis are read, not the anchor. An inactive
// component only records it.
void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    // The frames change with the setting: they are set up again.
    m_FramesDirty = true;
    if (IsActive())
        Create();
}

// Create uses the flag both for the order of the actors when it makes the joint and for exchanging
// their frames afterwards.
void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    m_FramesDirty = true;
    if (IsActive())
        Create();
}
