/*
 * Builds, updates and releases the PhysX joint behind each joint component. Loading an active
 * component or setting its connected body runs Create, which prepares the bodies' actors, makes
 * the joint if needed, pushes the settings and ends in FinalizeCreateImpl, where actors and local
 * frames are brought up to date. Setters store the value first and then push it if m_Joint exists,
 * so a value set earlier waits for Create. m_FramesDirty carries the need for new frames from one
 * joint to the next. The hinge can also swap its PhysX joint for another kind while it is live,
 * keeping the frames.
 */
#include "Runtime/Physics/Joints.h"

#include <algorithm>
#include <cmath>

#include "External/PhysX/PxJoints.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Math/VectorDirections.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Joint, &Joint::InitializeClass, nullptr, nullptr)
IMPLEMENT_REGISTER_CLASS(FixedJoint)
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)
IMPLEMENT_REGISTER_CLASS(HingeJoint)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)
IMPLEMENT_REGISTER_CLASS(SpringJoint)
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

namespace
{
constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees / 360.0f * 2.0f * kPi; }
float Degrees(float radians) { return radians / (2.0f * kPi) * 360.0f; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The setters' clamp: NaN passes through (the finite checks refuse it first).
float ClampCeiling(float v) { return Clamp(v, 0.0f, kJointCeiling); }
float ClampSigned(float v) { return Clamp(v, -kJointCeiling, kJointCeiling); }
// Infinity, the default of both break settings, goes to PhysX as the largest finite float.
float BreakValue(float v) { return v == std::numeric_limits<float>::infinity() ? kLargestFloat : v; }

// The rotation whose columns are a, n and a × n, by the trace method.
physx::PxQuat FrameRotation(const Vector3f& a, const Vector3f& n)
{
    // a and n must be unit length and perpendicular, or the matrix is no rotation.
    // CalculateGlobalHingeSpace orthonormalizes them for this reason. The hinge axis lands in the
    // first column because PhysX turns hinges about the frame's x axis.
    const Vector3f c = Cross(a, n);
    const float m[3][3] = {{a.x, n.x, c.x}, {a.y, n.y, c.y}, {a.z, n.z, c.z}};
    float q[4];
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // For a = (0,1,0) and n = (-1,0,0) the trace is 1, root is 1.414, and the result is (0, 0,
    // 0.707, 0.707), a quarter turn about z.
    if (trace > 0.0f)
    {
        float root = std::sqrt(trace + 1.0f);
        q[3] = 0.5f * root;
        root = 0.5f / root;
        q[0] = (m[2][1] - m[1][2]) * root;
        q[1] = (m[0][2] - m[2][0]) * root;
        q[2] = (m[1][0] - m[0][1]) * root;
    }
    else
    {
        // Near a half turn w approaches 0 and dividing by it would blow up, so the largest
        // diagonal element leads instead, which keeps root at 1 or more. For a = (-1,0,0) and n =
        // (0,-1,0) the trace is -1, i is 2, root is 2 and the result is (0,0,1,0).
        int i = 0;
        if (m[1][1] > m[0][0])
            i = 1;
        if (m[2][2] > m[i][i])
            i = 2;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
        q[i] = 0.5f * root;
        root = 0.5f / root;
        q[3] = (m[k][j] - m[j][k]) * root;
        q[j] = (m[j][i] + m[i][j]) * root;
        q[k] = (m[k][i] + m[i][k]) * root;
    }
    // Removes rounding drift, since PhysX expects unit quaternions in poses.
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return physx::PxQuat(q[0] / len, q[1] / len, q[2] / len, q[3] / len);
}

// Dereferences without a check: the component must be on a game object that has a Transform.
Transform& TransformOf(const Velka::Component& c) { return *c.GetGameObject().QueryComponentTransform(); }

// Handed out as a plain function pointer by InitializeClass, hence the Object parameter; the
// object must be a Joint. Only the linear force counts, and the result is 0 while no PhysX joint
// exists.
float JointBreakForce(Object& joint)
{
    Vector3f linear, angular;
    static_cast<Joint&>(joint).GetCurrentForces(linear, angular);
    return Magnitude(linear);
}

// Angular limit contact distance: a bouncy limit gets almost none, any other
// at least 0.2 rad.
float HingeContactDistance(const JointLimits& limits, float lower, float upper)
{
    if (limits.bounciness > 0.0f)
        return 1e-5f;
    // lower and upper are radians, contactDistance degrees. For limits of -30 to 30 degrees, a
    // distance of 20 becomes 0.349 and is kept, while 5 becomes 0.087 and is raised to 0.2.
    const float c = limits.contactDistance > 0.0f ? Clamp(Radians(limits.contactDistance), 0.0f, upper - lower) : 0.0f;
    return std::max(0.2f, c);
}

bool FiniteLimits(const JointLimits& l)
{
    return std::isfinite(l.min) && std::isfinite(l.max) && std::isfinite(l.bounciness) && std::isfinite(l.bounceMinVelocity) &&
           std::isfinite(l.contactDistance);
}

JointLimits ClampLimits(JointLimits l)
{
    l.min = ClampSigned(l.min);
    l.max = ClampSigned(l.max);
    // Swapped rather than refused: min 30 with max -10 is stored as -10 to 30. ApplyLimits relies
    // on this order when it mirrors the pair.
    if (l.min > l.max)
        std::swap(l.min, l.max);
    l.bounciness = ClampCeiling(l.bounciness);
    l.bounceMinVelocity = ClampCeiling(l.bounceMinVelocity);
    l.contactDistance = ClampCeiling(l.contactDistance);
    return l;
}

JointMotor ClampMotor(JointMotor m)
{
    // The velocity keeps its sign because it gives the direction; a negative force becomes 0.
    m.targetVelocity = ClampSigned(m.targetVelocity);
    m.force = ClampCeiling(m.force);
    return m;
}

JointSpring ClampSpring(JointSpring s)
{
    s.spring = ClampCeiling(s.spring);
    s.damper = ClampCeiling(s.damper);
    // Clamped, not wrapped: 270 becomes 180, not -90.
    s.targetPosition = Clamp(s.targetPosition, -180.0f, 180.0f);
    return s;
}
} // namespace

// ---------------------------------------------------------------- Joint

Joint::Joint(MemLabelId label, ObjectCreationMode mode) : Velka::Component(label, mode) {}

void Joint::InitializeClass() { SetJointBreakForceFunction(&JointBreakForce); }

// Always returns false. The setters discard that and return at once, before the stored value or
// the PhysX joint is touched.
bool Joint::Refuse(const char* what) const
{
    ErrorStringObject(Format("%s must be finite; the previous value is kept.", what).c_str(), GetInstanceID());
    return false;
}

// The frames are computed from the current transforms, so an inactive component skips the push;
// the stored values are used when Create next runs.
bool Joint::CanApply() const { return m_Joint != nullptr && IsActive(); }

Rigidbody* Joint::OwnBody() const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    // The lookup is by exact type, which makes the static_cast valid.
    return static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody)));
}

// A body without a game object counts as no body, because callers go on to read its Transform.
Rigidbody* Joint::ResolvedConnectedBody() const
{
    Rigidbody* body = m_ConnectedBody;
    return body != nullptr && body->GetGameObjectPtr() != nullptr ? body : nullptr;
}

physx::PxRigidActor* Joint::PrepareOwnActor()
{
    Rigidbody* body = OwnBody();
    if (body == nullptr)
        return nullptr;
    body->Create(true);
    // The actor's pose must match the Transform before a joint is attached: the frames come from
    // Transforms, while PhysX applies them to actor poses.
    body->SyncActorFromTransform();
    return body->GetActor();
}

physx::PxRigidActor* Joint::PrepareConnectedActor()
{
    Rigidbody* body = ResolvedConnectedBody();
    if (body == nullptr || !body->IsActive())
        return nullptr;
    body->Create(true);
    body->SyncActorFromTransform();
    return body->GetActor();
}

void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    Velka::GameObject* go = GetGameObjectPtr();
    bool found = false;
    if (go != nullptr)
    {
        SceneObjectBounds objectBounds(*go);
        found = CalculateLocalAABB(objectBounds, bounds);
    }
    // Puts the anchor at the top of the object's local bounds, on its own y axis: center y 0.5 and
    // extent y 1 give (0, 1.5, 0). Without bounds or a game object it falls back to the origin.
    m_Anchor = found ? Vector3f(0, bounds.GetCenter().y + bounds.GetExtent().y, 0) : Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = OwnBody();
    Rigidbody* connected = m_ConnectedBody;
    // Loaded data can hold a link that SetConnectedBody would refuse. Here it is cleared without
    // an error, and the joint then ties to the world.
    if (connected == own)
        m_ConnectedBody = PPtr<Rigidbody>();
}

// May run again on a live component: Create copes with an existing joint, and an inactive
// component gives its joint up.
void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    ReleaseJoint();
    Super::Deactivate(operation);
}

// The destructor releases nothing, so the PhysX joint has to go here.
void Joint::MainThreadCleanup()
{
    ReleaseJoint();
    Super::MainThreadCleanup();
}

// Does nothing without a joint, so repeated calls are harmless. The next joint starts with
// identity frames, hence the dirty flag. The bodies are woken because one asleep against the joint
// would otherwise not react to its loss.
void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesDirty = true;
    if (Rigidbody* connected = ResolvedConnectedBody())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::WakeActors()
{
    if (m_Joint == nullptr)
        return;
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    m_Joint->getActors(a0, a1);
    Rigidbody::WakeUpActor(a0);
    Rigidbody::WakeUpActor(a1);
}

// A null body is accepted and ties the joint to the world. An active component runs Create even
// when the body is unchanged or refused, so the PhysX joint is refreshed in those cases too.
void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body != m_ConnectedBody)
    {
        Rigidbody* target = body;
        if (target == OwnBody())
            ErrorString("It is illegal for a joint to connect a rigid body to itself.");
        else
            m_ConnectedBody = body;
    }
    if (IsActive())
        Create();
}

void Joint::SetAxis(const Vector3f& axis)
{
    if (!IsFinite(axis))
        return void(Refuse("The joint axis"));
    // Stored as given, without normalizing; CalculateGlobalHingeSpace normalizes its own copy.
    m_Axis = axis;
    ApplyAxes(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    if (!IsFinite(anchor))
        return void(Refuse("The joint anchor"));
    m_Anchor = anchor;
    ApplyAxes(2);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    if (!IsFinite(anchor))
        return void(Refuse("The joint connected anchor"));
    m_ConnectedAnchor = anchor;
    ApplyAxes(2);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplyAxes(3);
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // PhysX takes force and torque in one call, so each of the two setters sends both values.
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(BreakValue(m_BreakForce), BreakValue(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(BreakValue(m_BreakForce), BreakValue(m_BreakTorque));
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, value);
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (m_Joint == nullptr)
        return;
    // The PhysX flag disables preprocessing, hence the negation. FinalizeCreateImpl pushes the
    // same flag and threshold pair, and the two places must agree.
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    m_Joint->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    physx::PxVec3 l(0, 0, 0), a(0, 0, 0);
    if (m_Joint != nullptr)
        m_Joint->getConstraintForce(l, a);
    linear = FromPx(l);
    angular = FromPx(a);
}

void Joint::ApplyAxes(int flags)
{
    if (CanApply())
        SetupAxes(flags);
}

void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& t = TransformOf(*this);
    // An axis too short to normalize reliably is replaced by x. The limit is on the squared
    // length, so it applies below a length of about 0.003.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    // The second direction is perpendicular to both the axis and the line from the anchor to the
    // origin. It fixes the roll of the frame about the axis.
    normal = Cross(-m_Anchor, axis);
    OrthoNormalize(axis, normal);
    anchor = t.TransformPoint(m_Anchor);
    axis = t.TransformDirection(axis);
    normal = t.TransformDirection(normal);
}

// With autoConfigure set this also overwrites m_ConnectedAnchor, so that both anchors meet at one
// world point in the present pose. The stored anchor is in the connected body's space, or in world
// space when there is no body.
Vector3f Joint::CalculateWorldConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = ResolvedConnectedBody();
    const Transform* t1 = connected != nullptr ? &TransformOf(*connected) : nullptr;
    if (autoConfigure)
    {
        const Vector3f w = TransformOf(*this).TransformPoint(m_Anchor);
        if (t1 == nullptr)
        {
            m_ConnectedAnchor = w;
            return w;
        }
        m_ConnectedAnchor = t1->InverseTransformPoint(w);
    }
    return t1 != nullptr ? t1->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Computes both local frames from the current transforms, which makes the present pose the joint's
// rest pose. The part not named in flags keeps what the PhysX joint already holds.
void Joint::SetupAxes(int flags)
{
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connectedW = CalculateWorldConnectedAnchor(m_AutoConfigureConnectedAnchor);
    auto frameIn = [&](const Transform& t, const Vector3f& point, physx::PxTransform frame) {
        // PhysX poses carry no scale, so the offset from the body's position goes through the
        // direction transform, not the point transform.
        if ((flags & 2) != 0)
            frame.p = ToPx(t.InverseTransformDirection(point - t.GetPosition()));
        if ((flags & 1) != 0)
            frame.q = FrameRotation(t.InverseTransformDirection(axis), t.InverseTransformDirection(normal));
        return frame;
    };
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0,
                          frameIn(TransformOf(*this), anchor, m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0)));
    physx::PxTransform frame1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    if (Rigidbody* connected = ResolvedConnectedBody())
        frame1 = frameIn(TransformOf(*connected), connectedW, frame1);
    else
    {
        // Without a connected body this side is the world, and PhysX takes its frame in world
        // space.
        if ((flags & 2) != 0)
            frame1.p = ToPx(connectedW);
        if ((flags & 1) != 0)
            frame1.q = FrameRotation(axis, normal);
    }
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, frame1);
}

// Last step of each Create. It accepts a null joint, so callers need not check whether creation
// succeeded.
void Joint::FinalizeCreateImpl(bool swapBodies)
{
    if (m_Joint == nullptr)
        return;
    m_Joint->setBreakForce(BreakValue(m_BreakForce), BreakValue(m_BreakTorque));
    // Lets code that is handed the PhysX joint find its component again.
    m_Joint->userData = this;
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    m_Joint->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f : 1e-8f);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION, false);

    // An existing joint may still hold earlier actors, for example after SetConnectedBody, so both
    // slots are compared with fresh ones. New actors need new frames, since a local pose only has
    // meaning relative to its actor.
    physx::PxRigidActor* own = PrepareOwnActor();
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    bool changed = false;
    const int ownSlot = swapBodies ? 1 : 0;
    if (actors[ownSlot] != own)
    {
        actors[ownSlot] = own;
        changed = true;
    }
    physx::PxRigidActor* connected = PrepareConnectedActor();
    if (actors[1 - ownSlot] != connected)
    {
        actors[1 - ownSlot] = connected;
        changed = true;
    }
    if (changed)
    {
        m_Joint->setActors(actors[0], actors[1]);
        SetupAxes(3);
    }
    // Covers a joint made just now: its actors already match, but it was created with identity
    // frames.
    if (m_FramesDirty)
    {
        SetupAxes(3);
        m_FramesDirty = false;
    }
}

// ---------------------------------------------------------------- FixedJoint

void FixedJoint::Reset()
{
    Super::Reset();
    // Undoes the anchor that the base class puts at the top of the bounds.
    m_Anchor = Vector3f(0, 0, 0);
}

// Makes the joint only when there is none; otherwise just the shared settings, actors and frames
// are refreshed. Without an SDK or an own body it returns and leaves m_Joint null.
void FixedJoint::Create()
{
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        physx::PxRigidActor* own = PrepareOwnActor();
        if (sdk == nullptr || own == nullptr)
            return;
        m_Joint = physx::PxFixedJointCreate(*sdk, own, physx::PxTransform(physx::PxIdentity), PrepareConnectedActor(),
                                            physx::PxTransform(physx::PxIdentity));
    }
    FinalizeCreateImpl(false);
}

// ---------------------------------------------------------------- SpringJoint

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Brings loaded values into the same ranges as the setters, including the tolerance's lower bound
// just above 0.
void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampCeiling(m_Spring);
    m_Damper = ClampCeiling(m_Damper);
    m_MinDistance = ClampCeiling(m_MinDistance);
    m_MaxDistance = ClampCeiling(m_MaxDistance);
    m_Tolerance = Clamp(m_Tolerance, 1e-20f, kJointCeiling);
}

// Needs an existing joint. The stored values stay as entered and are ordered only for PhysX: a
// minimum of 5 with a maximum of 2 is sent as 2 and 5.
void SpringJoint::ApplyDistances()
{
    auto* distance = static_cast<physx::PxDistanceJoint*>(m_Joint);
    distance->setMinDistance(std::min(m_MinDistance, m_MaxDistance));
    distance->setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
}

void SpringJoint::Create()
{
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        physx::PxRigidActor* own = PrepareOwnActor();
        if (sdk == nullptr || own == nullptr)
            return;
        m_Joint = physx::PxDistanceJointCreate(*sdk, own, physx::PxTransform(physx::PxIdentity), PrepareConnectedActor(),
                                               physx::PxTransform(physx::PxIdentity));
        if (m_Joint == nullptr)
            return;
    }
    // Runs for a new and an existing joint alike, so a repeated Create pushes all the settings
    // again.
    auto* distance = static_cast<physx::PxDistanceJoint*>(m_Joint);
    distance->setStiffness(m_Spring);
    distance->setDamping(m_Damper);
    distance->setTolerance(m_Tolerance);
    ApplyDistances();
    distance->setDistanceJointFlags(distance->getDistanceJointFlags() | physx::PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                    physx::PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | physx::PxDistanceJointFlag::eSPRING_ENABLED);
    FinalizeCreateImpl(false);
}

// Each setter refuses a non-finite value, clamps, stores and then pushes to a live joint. The
// downcast holds because SpringJoint::Create makes only distance joints. Both distance setters
// call ApplyDistances, as either change can alter which value is the smaller.
#define VELKA_SPRING_SETTER(Name, member, lowest, apply)        \
    void SpringJoint::Name(float value)                         \
    {                                                           \
        if (!std::isfinite(value))                              \
            return void(Refuse("The spring joint's " #member)); \
        member = Clamp(value, lowest, kJointCeiling);           \
        if (m_Joint != nullptr)                                 \
            apply;                                              \
    }
VELKA_SPRING_SETTER(SetSpring, m_Spring, 0.0f, static_cast<physx::PxDistanceJoint*>(m_Joint)->setStiffness(m_Spring))
VELKA_SPRING_SETTER(SetDamper, m_Damper, 0.0f, static_cast<physx::PxDistanceJoint*>(m_Joint)->setDamping(m_Damper))
VELKA_SPRING_SETTER(SetMinDistance, m_MinDistance, 0.0f, ApplyDistances())
VELKA_SPRING_SETTER(SetMaxDistance, m_MaxDistance, 0.0f, ApplyDistances())
VELKA_SPRING_SETTER(SetTolerance, m_Tolerance, 1e-20f, static_cast<physx::PxDistanceJoint*>(m_Joint)->setTolerance(m_Tolerance))
#undef VELKA_SPRING_SETTER

// ---------------------------------------------------------------- HingeJoint

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_Limits = ClampLimits(m_Limits);
    m_Spring = ClampSpring(m_Spring);
}

// Asks the PhysX joint itself, because m_UseD6 is only the wanted kind. The two differ after the
// spring is switched off without a motor: the D6 joint stays while m_UseD6 is false.
bool HingeJoint::IsD6() const { return m_Joint != nullptr && m_Joint->getConcreteType() == physx::PxJointConcreteType::eD6; }

// Replaces the PhysX joint with one of the kind m_UseD6 selects, so callers must set that first.
// The old actors and frames are read before release, as they are gone afterwards. On failure
// m_Joint is left null.
void HingeJoint::Rebuild()
{
    physx::PxTransform saved[2] = {physx::PxTransform(physx::PxIdentity), physx::PxTransform(physx::PxIdentity)};
    physx::PxRigidActor* before[2] = {nullptr, nullptr};
    if (m_Joint != nullptr)
    {
        m_Joint->getActors(before[0], before[1]);
        saved[0] = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        saved[1] = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
        m_Joint->release();
        m_Joint = nullptr;
    }
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxRigidActor* own = PrepareOwnActor();
    if (sdk == nullptr || own == nullptr)
        return;
    physx::PxRigidActor* connected = PrepareConnectedActor();
    const physx::PxTransform identity(physx::PxIdentity);
    if (m_UseD6)
    {
        physx::PxD6Joint* d6 = physx::PxD6JointCreate(*sdk, own, identity, connected, identity);
        if (d6 == nullptr)
            return;
        // Only twist, the rotation about the frame's x axis, is left open, so the D6 joint moves
        // like a hinge.
        d6->setMotion(physx::PxD6Axis::eX, physx::PxD6Motion::eLOCKED);
        d6->setMotion(physx::PxD6Axis::eY, physx::PxD6Motion::eLOCKED);
        d6->setMotion(physx::PxD6Axis::eZ, physx::PxD6Motion::eLOCKED);
        d6->setMotion(physx::PxD6Axis::eTWIST, m_UseLimits ? physx::PxD6Motion::eLIMITED : physx::PxD6Motion::eFREE);
        d6->setMotion(physx::PxD6Axis::eSWING1, physx::PxD6Motion::eLOCKED);
        d6->setMotion(physx::PxD6Axis::eSWING2, physx::PxD6Motion::eLOCKED);
        m_Joint = d6;
    }
    else
        m_Joint = physx::PxRevoluteJointCreate(*sdk, own, identity, connected, identity);
    if (m_Joint == nullptr)
        return;
    WakeActors();
    ApplyUseLimits();
    // Skipped with limits off, because on a D6 joint ApplyLimits would itself make the twist
    // limited or locked.
    if (m_UseLimits)
        ApplyLimits();
    if (m_UseD6)
        ApplySpring();
    if (m_UseMotor)
    {
        if (!IsD6())
            static_cast<physx::PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeActors();
    }
    if (!IsD6())
        ApplyMotor();
    // Keeps the zero angle across a change of kind. Computing the frames anew in mid-swing would
    // make the present pose the new zero for limits and spring.
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, saved[0]);
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, saved[1]);
    // The frames kept are in the old actors' frames: a joint between other
    // actors (a new connected body, or a first joint) sets them up again.
    if (before[0] != own || before[1] != connected)
        m_FramesDirty = true;
    WakeActors();
    FinalizeCreateImpl(false);
}

// Always rebuilds, unlike the other kinds. The spring needs a D6 joint and the motor a revolute
// one; with both on, the motor wins.
void HingeJoint::Create()
{
    m_UseD6 = m_UseSpring && !m_UseMotor;
    Rebuild();
    if (m_Joint == nullptr)
        return;
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    m_Joint->getActors(a0, a1);
    // A null actor is the world and counts as unrotated.
    const Quaternionf q0 = a0 != nullptr ? FromPx(a0->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
    const Quaternionf q1 = a1 != nullptr ? FromPx(a1->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
    // Reference for GetAngle, which reads 0 in this pose. SwitchKind rebuilds without coming here,
    // so the angle carries on across a change of kind.
    m_InitialRelativeRotation = q1 * Conjugate(q0);
}

void HingeJoint::ApplyMotor()
{
    if (m_Joint == nullptr || IsD6())
        return;
    auto* revolute = static_cast<physx::PxRevoluteJoint*>(m_Joint);
    // Negated because the PhysX angle runs the other way: a target of 90 degrees per second is
    // sent as -1.571 radians per second.
    revolute->setDriveVelocity(Radians(-m_Motor.targetVelocity));
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeActors();
}

void HingeJoint::ApplyUseMotor()
{
    if (m_Joint == nullptr || IsD6())
        return;
    static_cast<physx::PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, m_UseMotor);
    WakeActors();
}

void HingeJoint::ApplyUseLimits()
{
    if (m_Joint == nullptr)
        return;
    if (IsD6())
    {
        const float lower = Radians(Clamp(-m_Limits.max, -177.0f, 177.0f));
        const float upper = Radians(Clamp(-m_Limits.min, -177.0f, 177.0f));
        physx::PxD6Motion::Enum motion = physx::PxD6Motion::eFREE;
        // Equal bounds leave no range to move in, so the twist is locked instead of being given an
        // empty limit.
        if (m_UseLimits)
            motion = lower != upper ? physx::PxD6Motion::eLIMITED : physx::PxD6Motion::eLOCKED;
        static_cast<physx::PxD6Joint*>(m_Joint)->setMotion(physx::PxD6Axis::eTWIST, motion);
    }
    else
        static_cast<physx::PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeActors();
}

// Mirrors the range, so max supplies the lower bound: limits of -30 to 90 are sent as -90 to 30
// degrees, in radians. Each bound is held within 177 degrees either way.
void HingeJoint::ApplyLimits()
{
    if (m_Joint == nullptr)
        return;
    physx::PxJointAngularLimitPair pair;
    // The engine's hinge angle runs against the layer's.
    pair.lower = Radians(Clamp(-m_Limits.max, -177.0f, 177.0f));
    pair.upper = Radians(Clamp(-m_Limits.min, -177.0f, 177.0f));
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    // Zero stiffness and damping make this a hard limit, the kind for which PhysX uses
    // restitution.
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    pair.contactDistance = HingeContactDistance(m_Limits, pair.lower, pair.upper);
    if (IsD6())
    {
        auto* d6 = static_cast<physx::PxD6Joint*>(m_Joint);
        d6->setMotion(physx::PxD6Axis::eTWIST, pair.lower != pair.upper ? physx::PxD6Motion::eLIMITED : physx::PxD6Motion::eLOCKED);
        d6->setTwistLimit(pair);
    }
    else
        static_cast<physx::PxRevoluteJoint*>(m_Joint)->setLimit(pair);
    WakeActors();
}

void HingeJoint::ApplySpring()
{
    if (!IsD6())
        return;
    auto* d6 = static_cast<physx::PxD6Joint*>(m_Joint);
    if (m_UseD6)
    {
        d6->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(m_Spring.spring, m_Spring.damper, kLargestFloat, false));
        // The target is a rotation about x, built from half the negated angle: 90 degrees gives a
        // = -1.571 and the quaternion (-0.707, 0, 0, 0.707).
        const float a = Radians(-m_Spring.targetPosition);
        d6->setDrivePosition(physx::PxTransform(physx::PxVec3(0, 0, 0), physx::PxQuat(std::sin(a / 2.0f), 0, 0, std::cos(a / 2.0f))));
    }
    else
        d6->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(0.0f, 0.0f, kLargestFloat, false));
    WakeActors();
}

// Rebuilds only when the present kind cannot do what is asked: spring alone on a revolute joint,
// or motor on a D6 one. With both off either kind will do, so the joint stays and just its drive
// is changed.
void HingeJoint::SwitchKind(bool motorCall)
{
    m_UseD6 = m_UseSpring && !m_UseMotor;
    if (m_Joint == nullptr)
        return;
    const bool isD6 = IsD6();
    if (m_UseMotor != m_UseD6 && isD6 != m_UseD6)
        Rebuild();
    else if (motorCall)
        ApplyUseMotor();
    else
        ApplySpring();
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    SwitchKind(true);
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    SwitchKind(false);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    if (!std::isfinite(motor.targetVelocity) || !std::isfinite(motor.force))
        return void(Refuse("The hinge joint's motor"));
    m_Motor = ClampMotor(motor);
    // With a D6 joint the motor is only stored; Rebuild sends it when a revolute joint is made.
    if (m_Joint != nullptr && !IsD6())
        ApplyMotor();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    if (!FiniteLimits(limits))
        return void(Refuse("The hinge joint's limits"));
    m_Limits = ClampLimits(limits);
    if (m_Joint != nullptr)
    {
        // The order matters on a D6 joint: ApplyLimits turns the twist limit on whatever
        // m_UseLimits says, and ApplyUseLimits then sets it free again if limits are off.
        ApplyLimits();
        ApplyUseLimits();
    }
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        ApplyUseLimits();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    if (!std::isfinite(spring.spring) || !std::isfinite(spring.damper) || !std::isfinite(spring.targetPosition))
        return void(Refuse("The hinge joint's spring"));
    m_Spring = ClampSpring(spring);
    if (IsD6())
        ApplySpring();
}

// Takes the own body's angular velocity less the other's, along the hinge axis turned into world
// space by the own actor's rotation. The world and static actors count as still.
float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    m_Joint->getActors(a0, a1);
    auto angular = [](physx::PxRigidActor* a) {
        auto* body = a != nullptr ? a->is<physx::PxRigidDynamic>() : nullptr;
        return body != nullptr ? FromPx(body->getAngularVelocity()) : Vector3f(0, 0, 0);
    };
    const Quaternionf q0 = a0 != nullptr ? FromPx(a0->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
    const Vector3f axis = RotateVectorByQuat(q0, m_Axis);
    return Degrees(Dot(angular(a0) - angular(a1), axis));
}

float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    m_Joint->getActors(a0, a1);
    const Quaternionf q0 = a0 != nullptr ? FromPx(a0->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
    const Quaternionf q1 = a1 != nullptr ? FromPx(a1->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
    // In the pose Create saw, the factors cancel to identity. Afterwards r is the turn of the own
    // body relative to the other since then.
    const Quaternionf r = q0 * Conjugate(q1) * m_InitialRelativeRotation;
    const float lengthSq = r.x * r.x + r.y * r.y + r.z * r.z;
    Vector3f axis(1, 0, 0);
    float angle = 0.0f;
    if (lengthSq >= 1e-16f)
    {
        const float length = std::sqrt(lengthSq);
        axis = Vector3f(r.x, r.y, r.z) / length;
        angle = std::fabs(r.w) < 1e-8f ? kPi : 2.0f * std::atan2(length, r.w);
    }
    float a = Degrees(angle);
    // atan2 gives an unsigned turn about r's own axis, so the sign comes from comparing that axis
    // with the hinge's. A turn of -90 reads as 90 about the opposite axis, becomes 270 here and
    // ends as -90 below.
    if (Dot(axis, RotateVectorByQuat(q0, m_Axis)) < 0.0f)
        a = 360.0f - a;
    // Exactly 180 is kept. A value of 360, possible when there is no rotation and the axis points
    // against x, comes back to 0.
    if (a > 180.0f)
        a -= 360.0f;
    return a;
}
