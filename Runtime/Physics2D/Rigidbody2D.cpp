/*
 * Ties a rigidbody component to a solver body that exists while the component is active: the
 * setters store a value and push it to the body, and the body's pose is written back to the
 * Transform. Create builds the body from the stored fields and the Transform, then pulls in the
 * colliders below; DestroyBody undoes this, releasing joints and colliders before the body goes.
 * MovePosition and MoveRotation borrow the body's velocity and damping to reach a target, and the
 * matching End method gives both back. The shared pose block holds the saved velocities, the last
 * written pose and the flag by which TransformChanged tells its own writes from outside moves.
 * Without a body most calls do nothing or return zero.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RootMotionData.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Rigidbody2D, &Rigidbody2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

namespace
{
// Lower bound for mass and inertia, so neither can reach zero or go negative: SetMass(0) stores
// 0.0001.
constexpr float kMinPositive = 0.0001f;
constexpr float kMaxValue = 1000000.0f;
// Allowed difference per axis, in world units, when TransformChanged decides whether a position
// really moved.
constexpr float kPoseTolerance = 0.0001f;

// NaN takes the lower bound.
float Clamp(float value, float low, float high)
{
    // The negated form is what catches NaN, since every comparison with NaN is false: Clamp(NaN,
    // 0, 10) gives 0, where a plain value < low would let it through. Positive infinity ends at
    // the upper bound.
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

constexpr float kRigidbodyDegToRad = 3.14159265358979f / 180.0f;

// The two overloads let one argument list in AcceptFinite mix plain floats and vectors.
bool Finite(float value) { return std::isfinite(value); }
bool Finite(const Vector2f& v) { return IsFinite(v); }

// A clamp lets NaN through, and the solver would spread a non-finite body
// to its whole island through its contacts: refuse the value instead.
template<class... T>
bool AcceptFinite(const Rigidbody2D& rigidbody, const char* operation, const T&... values)
{
    // The fold is true only when each value passes, so one bad component refuses the whole call.
    // Callers test the result before they touch the body or the saved velocities.
    return VELKA_FINITE_OR_ERROR((Finite(values) && ...), rigidbody.GetInstanceID(),
                                 "Rigidbody2D.%s was given a value that is not finite; the rigidbody is left unchanged.", operation);
}

// The move methods divide by this, so a missing time manager yields a usable step of 0.02 rather
// than zero.
float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

bool BodyPoseIsFinite(const b2Body& body)
{
    const b2Vec2& p = body.GetPosition();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body.GetAngle());
}
} // namespace

// Turn about z in radians, with any tilt out of the plane ignored. For 90 degrees z and w are both
// 0.7071, atan2 gives pi/4, and doubling gives pi/2.
float Physics2DAngleOf(const Quaternionf& rotation)
{
    float z = rotation.z, w = rotation.w;
    // q and -q are the same rotation. Flipping to a non-negative w keeps the result within -pi to
    // pi; without it the negated form of 90 degrees would come out as -270.
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_DepthListNode(this) { m_Pose.owner = this; }

Rigidbody2D::~Rigidbody2D()
{
    // Deleted without deactivation (objects deleted all at once): the rest of
    // the game object may be gone already, so the colliders only forget the
    // fixtures that go with the body instead of moving to another one.
    if (m_Body != nullptr)
        DestroyBody(kWillDestroyGameObjectDeactivate, false);
    // Runs whether or not there was a body, so the list is never left pointing at a destroyed
    // rigidbody.
    m_Pose.RemoveFromList();
}

void Rigidbody2D::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Rigidbody2D), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Rigidbody2D), kAnimatorMoveBuiltin, &AnimatorMoveMessage, kMessageDataRootMotion);
}

// Sets the stored fields only; a body that already exists keeps its settings until the setters
// run. Sleeping mode 1 means the body starts awake and may fall asleep.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Constraints = 0;
    m_Interpolate = kRigidbody2DInterpolateNone;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

// Numbers are pulled into range, while a mode past its last handled value falls back to the
// default from Reset: collision detection 2 becomes 0.
void Rigidbody2D::ClampStoredValues()
{
    m_Mass = Clamp(m_Mass, kMinPositive, kMaxValue);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, kMaxValue);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxValue);
    m_GravityScale = Clamp(m_GravityScale, -kMaxValue, kMaxValue);
    if (m_Interpolate > 2)
        m_Interpolate = kRigidbody2DInterpolateNone;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The loader does not check what it read.
    ClampStoredValues();
    // Create copies the stored fields into the body definition, so the clamping above has to come
    // first.
    if (GetGameObjectPtr() != nullptr && IsActive() && m_Body == nullptr)
        Create();
    // For the remaining modes a body may already exist with older settings, so each stored value
    // goes through its setter to reach it. After an activation this would only repeat what Create
    // has just done.
    if ((int(mode) & (1 | int(kActivateAwakeFromLoad))) == 0)
    {
        SetMass(m_Mass);
        SetDrag(m_LinearDrag);
        SetAngularDrag(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        SetIsKinematic(m_IsKinematic);
        m_Pose.previousPoseValid = false;
        SetCollisionDetectionMode(m_CollisionDetection);
        SetSleepMode(m_SleepingMode);
    }
    // On activation the colliders below attach to this body; they come with
    // the collider components.
}

// The body goes first, while the base class has not yet deactivated the component.
void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    DestroyBody(operation);
    Super::Deactivate(operation);
}

// Does nothing if a body exists or there is no world, so it may be called repeatedly. Callers
// cannot assume that m_Body is set afterwards.
void Rigidbody2D::Create()
{
    if (m_Body != nullptr)
        return;
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    b2BodyDef def;
    def.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    // Mode 0 keeps the body from ever sleeping, 1 starts it awake and lets it sleep, 2 starts it
    // asleep.
    def.allowSleep = m_SleepingMode != 0;
    def.awake = m_SleepingMode != 2;
    def.fixedRotation = (m_Constraints & kRigidbody2DFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.active = true;
    // The way back from a solver body to its component.
    def.userData = this;
    def.gravityScale = m_GravityScale;
    // Without an active game object and a Transform the body keeps the definition's default pose,
    // the origin with no turn.
    if (GetGameObjectPtr() != nullptr && IsActive())
        if (const Transform* transform = GetGameObject().QueryComponentTransform())
        {
            const Vector3f position = transform->GetPosition();
            const Quaternionf rotation = transform->GetRotation();
            def.position = b2Vec2(position.x, position.y);
            def.angle = Physics2DAngleOf(rotation);
            // Remembered as the last known Transform pose, the baseline that TransformChanged
            // compares against and ResetPoses falls back to.
            m_Pose.writtenPosition = position;
            m_Pose.writtenRotation = rotation;
        }
    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    m_Body->ResetMassData();
    m_Pose.previousPoseValid = false;
    // Registration comes before the colliders move over, and is undone by RemoveRigidbody in
    // DestroyBody.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddRigidbody(*this);
    // The colliders below move onto the new body.
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryComponentTransform())
            RecreateCollidersBelow(*transform);
}

// Walks the whole subtree, including children that carry a rigidbody of their own. Colliders
// already on this body are skipped, so their fixtures are not rebuilt for nothing.
void Rigidbody2D::RecreateCollidersBelow(Transform& transform)
{
    Velka::GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (auto* collider = dynamic_cast<Collider2D*>(gameObject.GetComponentPtrAtIndex(i)))
            if (collider->GetBody() != m_Body)
                collider->Recreate(false, nullptr);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecreateCollidersBelow(transform.GetChild(i));
}

namespace
{
// The joint components with a solver joint on the body.
std::vector<Joint2D*> JointComponentsOn(b2Body& body)
{
    // Collected into a list first because callers destroy or recreate the joints, which changes
    // the edge list being walked. Joints without user data, such as the position freeze joints
    // made below, are left out.
    std::vector<Joint2D*> joints;
    for (b2JointEdge* edge = body.GetJointList(); edge != nullptr; edge = edge->next)
        if (auto* joint = static_cast<Joint2D*>(edge->joint->GetUserData()))
            joints.push_back(joint);
    return joints;
}
} // namespace

// The order matters: joint components, then colliders, then the freeze joints, and the body last.
// Each earlier step still needs a live body, and destroying the body frees whatever fixtures and
// joints remain on it.
void Rigidbody2D::DestroyBody(DeactivateOperation operation, bool handOverColliders)
{
    if (m_Body == nullptr)
        return;
    // The joint components let go of their solver joints before the body
    // takes them along; a destruction also forgets their reference angles.
    const bool destroying = operation == kWillDestroySingleComponentDeactivate || operation == kWillDestroyGameObjectDeactivate;
    for (Joint2D* joint : JointComponentsOn(*m_Body))
        joint->DestroyJoint(destroying);
    // The colliders on this body move to the next rigidbody up or to the
    // ground body; the joints hand theirs over once they exist.
    std::vector<Collider2D*> colliders;
    // One collider can own several fixtures, so duplicates are dropped: three fixtures of one
    // collider give one entry. The separate list also stays valid while Recreate changes the
    // body's fixtures.
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (auto* collider = FixtureCollider(fixture))
            if (std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
                colliders.push_back(collider);
    for (Collider2D* collider : colliders)
        if (handOverColliders)
            collider->Recreate(false, this);
        else
            collider->ForgetFixtures();
    m_Body->SetFixedRotation((m_Constraints & kRigidbody2DFreezeRotation) != 0);
    // The world destroys a body's joints along with it, which would leave the two freeze pointers
    // dangling. Removing them here also sets them to null.
    ApplyConstraints(true);
    if (b2World* world = m_Body->GetWorld())
        world->DestroyBody(m_Body);
    // Cleared before the manager is told, so anything that looks at this rigidbody from there on
    // finds no body.
    m_Body = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->RemoveRigidbodyContacts(this);
        manager->RemoveRigidbody(*this);
    }
    else
    {
        // With no manager to unregister from, the list nodes unlink themselves.
        m_DepthListNode.RemoveFromList();
        m_Pose.RemoveFromList();
    }
}

// Drops the pointers without any solver call, so the body and its freeze joints are not destroyed
// here. It suits a caller for whom they are already gone or about to go with their world.
void Rigidbody2D::ForgetBody()
{
    m_Body = nullptr;
    m_FreezeXJoint = nullptr;
    m_FreezeYJoint = nullptr;
    m_DepthListNode.RemoveFromList();
    m_Pose.RemoveFromList();
}

// Rebuilds the constraints from m_Constraints, or with removeOnly just takes the freeze joints
// away and leaves the rotation flag alone.
void Rigidbody2D::ApplyConstraints(bool removeOnly)
{
    if (m_Body == nullptr)
        return;
    if (!removeOnly)
        m_Body->SetFixedRotation((m_Constraints & kRigidbody2DFreezeRotation) != 0);
    b2World* world = m_Body->GetWorld();
    if (world == nullptr)
        return;
    // The old joints always go first: their anchor is the centre of mass at creation time, and
    // after a teleport they would drag the body back to the old line.
    DestroyFreezeJoint(*world, m_FreezeXJoint);
    DestroyFreezeJoint(*world, m_FreezeYJoint);
    if (removeOnly)
        return;
    // Each freeze is a wheel joint from the ground body through the current
    // centre of mass: without spring or motor the body slides freely along
    // the other axis and still rotates.
    b2Body* ground = GetGroundBody();
    // A joint can only connect bodies of the same world.
    if (ground == nullptr || ground->GetWorld() != world)
        return;
    // The axis is the direction that stays free, so freezing x passes (0, 1) and freezing y passes
    // (1, 0). With both set the two joints together hold the centre in place.
    if ((m_Constraints & kRigidbody2DFreezePositionX) != 0)
        m_FreezeXJoint = CreateFreezeJoint(*world, *ground, b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kRigidbody2DFreezePositionY) != 0)
        m_FreezeYJoint = CreateFreezeJoint(*world, *ground, b2Vec2(1.0f, 0.0f));
}

b2Joint* Rigidbody2D::CreateFreezeJoint(b2World& world, b2Body& ground, const b2Vec2& axis)
{
    b2WheelJointDef def;
    def.Initialize(&ground, m_Body, m_Body->GetWorldCenter(), axis);
    // The solver skips contacts between jointed bodies unless this is set. Colliders without a
    // rigidbody sit on the ground body, so a frozen body would otherwise fall through them.
    def.collideConnected = true;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    // A frequency of zero switches the wheel joint's spring off, so the damping ratio below has no
    // effect.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 0.7f;
    return world.CreateJoint(&def);
}

// Takes the pointer by reference so the member is cleared too, which makes a second call harmless.
void Rigidbody2D::DestroyFreezeJoint(b2World& world, b2Joint*& joint)
{
    if (joint != nullptr)
        world.DestroyJoint(joint);
    joint = nullptr;
}

void Rigidbody2D::WakeBody()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetMass(float mass)
{
    // Stored before ResetMassData, the only call here that tells the body its mass has changed.
    m_Mass = Clamp(mass, kMinPositive, kMaxValue);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = Clamp(drag, 0.0f, kMaxValue);
    // During a pending MovePosition the damping is held at zero. The new value is only stored
    // then, and EndPositionMove applies it.
    if (m_Body != nullptr && !m_Pose.positionMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = Clamp(drag, 0.0f, kMaxValue);
    if (m_Body != nullptr && !m_Pose.rotationMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = Clamp(scale, -kMaxValue, kMaxValue);
    if (m_Body == nullptr || m_Pose.positionMovePending)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // Gravity does not act on a sleeping body, so it is woken to start falling. A scale of zero
    // gives it no reason to wake.
    if (m_GravityScale != 0.0f)
        WakeBody();
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    m_Body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    WakeBody();
    if (!kinematic)
        return;
    // During a move the live velocity is the one that carries the body to its target, so the saved
    // velocities are zeroed instead. A pending position move then still arrives, and ends at rest.
    if (m_Pose.positionMovePending || m_Pose.rotationMovePending)
    {
        m_Pose.savedLinearVelocity = Vector2f(0, 0);
        m_Pose.savedAngularVelocity = 0.0f;
    }
    else
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
}

void Rigidbody2D::SetConstraints(int constraints)
{
    // An unchanged mask returns early, which keeps the existing freeze joints and their anchors.
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        ApplyConstraints(false);
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    // Only the rotation bit changes; the position freezes pass through untouched.
    SetConstraints(freeze ? (m_Constraints | kRigidbody2DFreezeRotation) : (m_Constraints & ~kRigidbody2DFreezeRotation));
}

void Rigidbody2D::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    // Poses recorded under the old mode are not to be blended from; ShiftPoses makes the previous
    // pose valid again.
    m_Pose.previousPoseValid = false;
}

void Rigidbody2D::SetSleepMode(uint8_t mode)
{
    m_SleepingMode = mode;
    if (m_Body != nullptr)
        m_Body->SetSleepingAllowed(mode != 0);
}

void Rigidbody2D::SetCollisionDetectionMode(uint8_t mode)
{
    m_CollisionDetection = mode;
    // A bullet body gets continuous collision against other moving bodies as well, at extra cost.
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

// The override is stored before the mass data is recomputed. Without a body the value is dropped,
// not kept for a later one.
void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    m_CenterOfMassOverride = center;
    m_CenterOfMassOverrideSet = true;
    m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2& c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2& c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    // Clamped before it is stored, so SetInertia(0) makes GetInertia return 0.0001.
    m_InertiaOverride = Clamp(inertia, kMinPositive, kMaxValue);
    m_InertiaOverrideSet = true;
    m_Body->ResetMassData();
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr)
        return 0.0f;
    return m_InertiaOverrideSet ? m_InertiaOverride : m_Body->GetInertia();
}

// Nothing is stored in the component, so a body created later starts out simulated again.
void Rigidbody2D::SetSimulated(bool simulated)
{
    if (m_Body != nullptr)
        m_Body->SetActive(simulated);
}

bool Rigidbody2D::IsSimulated() const { return m_Body != nullptr && m_Body->IsActive(); }

// A rigidbody without a body counts as not sleeping, and in IsSimulated as not simulated.
bool Rigidbody2D::IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }

void Rigidbody2D::SetSleeping(bool sleeping)
{
    if (m_Body != nullptr)
        m_Body->SetAwake(!sleeping);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    // The live velocity belongs to the move here; callers get the one the body will have once the
    // move ends.
    if (m_Pose.positionMovePending)
        return m_Pose.savedLinearVelocity;
    const b2Vec2& v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "velocity", velocity))
        return;
    // Writing to the body now would make it miss its MovePosition target. The value is kept and
    // takes effect in EndPositionMove.
    if (m_Pose.positionMovePending)
    {
        m_Pose.savedLinearVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    // Setting zero does not wake a sleeping body.
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        WakeBody();
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // The solver and the saved value are in radians per second; the component's interface is in
    // degrees.
    return (m_Pose.rotationMovePending ? m_Pose.savedAngularVelocity : m_Body->GetAngularVelocity()) * kPhysics2DRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "angularVelocity", degreesPerSecond))
        return;
    const float omega = degreesPerSecond * kRigidbodyDegToRad;
    if (m_Pose.rotationMovePending)
    {
        m_Pose.savedAngularVelocity = omega;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (omega != 0.0f)
        WakeBody();
    m_Body->SetAngularVelocity(omega);
}

// The body is the authority while it exists. The Transform may show an interpolated pose and
// serves only as the fallback.
Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(0, 0);
    const Vector3f p = transform->GetPosition();
    return Vector2f(p.x, p.y);
}

// A teleport: it cancels a pending MovePosition, restoring the saved velocity and the drag, and
// drops the previous pose so nothing is interpolated across the jump.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "position", position))
        return;
    const b2Vec2 p(Clamp(position.x, -kMaxValue, kMaxValue), Clamp(position.y, -kMaxValue, kMaxValue));
    m_Body->SetTransform(p, m_Body->GetAngle());
    WakeBody();
    EndPositionMove();
    m_Pose.previousPoseValid = false;
}

// A body's angle is not wrapped, so it can read 450 after one and a quarter turns. The Transform
// fallback stays within -180 to 180.
float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kPhysics2DRadiansToDegrees;
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? Physics2DAngleOf(transform->GetRotation()) * kPhysics2DRadiansToDegrees : 0.0f;
}

// The turning counterpart of SetPosition: it ends a pending MoveRotation but leaves a pending
// position move running.
void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "rotation", degrees))
        return;
    m_Body->SetTransform(m_Body->GetPosition(), Clamp(degrees, -kMaxValue, kMaxValue) * kRigidbodyDegToRad);
    WakeBody();
    EndRotationMove();
    m_Pose.previousPoseValid = false;
}

// Reaches the target by velocity rather than by teleport, so the body still collides on its way.
// It is meant to last one fixed step, after which EndPositionMove restores the old state.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "MovePosition", target))
        return;
    const float inverseStep = 1.0f / FixedDeltaTime();
    const b2Vec2& p = m_Body->GetPosition();
    // Velocity that covers the distance in one step: from x = 1 to x = 2 with a step of 0.02 it is
    // 50 units per second.
    const b2Vec2 move((target.x - p.x) * inverseStep, (target.y - p.y) * inverseStep);
    // A target too far for one step gives no finite velocity either.
    if (!std::isfinite(move.x) || !std::isfinite(move.y))
    {
        // Already known to fail; called only for its error report.
        AcceptFinite(*this, "MovePosition", move.x, move.y);
        return;
    }
    // Only the first call saves. A second MovePosition before the step would otherwise store the
    // first move's velocity as the one to restore.
    if (!m_Pose.positionMovePending)
    {
        const b2Vec2& v = m_Body->GetLinearVelocity();
        m_Pose.savedLinearVelocity = Vector2f(v.x, v.y);
    }
    if (m_Body->GetType() != b2_staticBody)
    {
        if (move.LengthSquared() > 0.0f)
            WakeBody();
        m_Body->SetLinearVelocity(move);
    }
    // Any damping would slow the body and leave it short of the target.
    m_Body->SetLinearDamping(0.0f);
    m_Pose.positionMovePending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "MoveRotation", degrees))
        return;
    MoveRotationRadians(degrees * kRigidbodyDegToRad);
}

// Needs a body; both callers check for one.
void Rigidbody2D::MoveRotationRadians(float target)
{
    float turn = target - m_Body->GetAngle();
    // Wraps the difference to the shorter way round: from 350 to 10 degrees the raw -340 becomes
    // +20, which at a step of 0.02 is 1000 degrees per second.
    turn = std::atan2(std::sin(turn), std::cos(turn));
    const float omega = turn * (1.0f / FixedDeltaTime());
    if (!std::isfinite(omega))
        return;
    if (!m_Pose.rotationMovePending)
        m_Pose.savedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (omega * omega > 0.0f)
            WakeBody();
        m_Body->SetAngularVelocity(omega);
    }
    m_Body->SetAngularDamping(0.0f);
    m_Pose.rotationMovePending = true;
}

// Mode 0 is a force that acts over the next step; any other value is an impulse that changes the
// velocity at once. On a mass of 2, an impulse of 10 adds 5 units per second, while a force of 10
// over a step of 0.02 adds 0.1. Callers make sure there is a body.
void Rigidbody2D::AddForceAt(const b2Vec2& force, const b2Vec2& point, int mode)
{
    if (mode == 0)
        m_Body->ApplyForce(force, point, true);
    else
        m_Body->ApplyLinearImpulse(force, point, true);
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "AddForce", force))
        return;
    AddForceAt(b2Vec2(force.x, force.y), m_Body->GetWorldCenter(), mode);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "AddRelativeForce", force))
        return;
    // The force is given in the body's frame and turned into world space. Acting at the centre of
    // mass, it causes no spin.
    AddForceAt(m_Body->GetWorldVector(b2Vec2(force.x, force.y)), m_Body->GetWorldCenter(), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "AddForceAtPosition", force, position))
        return;
    // The position is in world space; a force whose line misses the centre of mass also turns the
    // body.
    AddForceAt(b2Vec2(force.x, force.y), b2Vec2(position.x, position.y), mode);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (m_Body == nullptr || !AcceptFinite(*this, "AddTorque", torque))
        return;
    if (mode == 0)
        m_Body->ApplyTorque(torque, true);
    else
        m_Body->ApplyAngularImpulse(torque, true);
}

// World to body space, with GetRelativePoint as the inverse. The solver's transform holds only
// position and angle, so the Transform's scale plays no part.
Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 l = m_Body->GetLocalPoint(b2Vec2(worldPoint.x, worldPoint.y));
    return Vector2f(l.x, l.y);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 w = m_Body->GetWorldPoint(b2Vec2(localPoint.x, localPoint.y));
    return Vector2f(w.x, w.y);
}

// Directions are only rotated, never shifted by the body's position.
Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 l = m_Body->GetLocalVector(b2Vec2(worldVector.x, worldVector.y));
    return Vector2f(l.x, l.y);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 w = m_Body->GetWorldVector(b2Vec2(localVector.x, localVector.y));
    return Vector2f(w.x, w.y);
}

// Linear velocity plus the spin's share at that point. With v = (1, 0), 2 radians per second and a
// point 3 to the right of the centre of mass, the result is (1, 6). It reads the solver directly,
// so a pending move's velocity is included, unlike in GetVelocity.
Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    const b2Vec2& c = m_Body->GetWorldCenter();
    const float w = m_Body->GetAngularVelocity();
    return Vector2f(v.x - w * (worldPoint.y - c.y), v.y + w * (worldPoint.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    return GetPointVelocity(GetRelativePoint(localPoint));
}

bool Rigidbody2D::IsTouching(const Collider2D* other) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (other == nullptr || m_Body == nullptr || manager == nullptr)
        return false;
    // One touching collider is enough, so the walk stops at the first hit. Fixtures without a
    // collider are passed over.
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        const auto* own = FixtureCollider(fixture);
        if (own != nullptr && manager->IsTouching(own, other))
            return true;
    }
    return false;
}

bool Rigidbody2D::IsTouchingLayers(int layerMask) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (m_Body == nullptr || manager == nullptr)
        return false;
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        const auto* own = FixtureCollider(fixture);
        if (own != nullptr && manager->IsTouchingLayers(own, layerMask))
            return true;
    }
    return false;
}

void Rigidbody2D::AnimatorMoveMessage(Object* receiver, int, MessageData& data)
{
    if (auto* motion = data.GetPointer<RootMotionData>())
        static_cast<Rigidbody2D*>(receiver)->AnimatorMove(*motion);
}

void Rigidbody2D::AnimatorMove(RootMotionData& motion)
{
    // didApply is shared through the message data, so motion that another receiver has applied is
    // not applied twice.
    if (m_Body == nullptr || motion.didApply)
        return;
    if (m_IsKinematic)
    {
        const b2Vec2& p = m_Body->GetPosition();
        m_Body->SetTransform(b2Vec2(p.x + motion.deltaPosition.x, p.y + motion.deltaPosition.y), Physics2DAngleOf(motion.deltaRotation));
    }
    else
    {
        const Transform* transform = GetGameObject().QueryComponentTransform();
        const Quaternionf q = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
        // The blend below works along the object's own y axis, so both velocities are first turned
        // into its local frame.
        const Quaternionf inverse = Conjugate(q);
        const Vector2f velocity = GetVelocity();
        const Vector3f localVelocity = RotateVectorByQuat(inverse, Vector3f(velocity.x, velocity.y, 0.0f));
        const TimeManager* time = GetTimeManagerPtr();
        // Without a time manager the factor is zero, and the animation then contributes no
        // velocity.
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        Vector3f local = RotateVectorByQuat(inverse, motion.deltaPosition * inverseDelta);
        const float g = motion.gravityWeight;
        // Weight 0 takes the vertical speed from the animation, weight 1 keeps the body's own.
        // With g = 0.25, an animated 4 and a current -8 the result is 3 - 2 = 1.
        local.y = (1.0f - g) * local.y + g * localVelocity.y;
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (m_GravityScale > 0.0f && settings != nullptr)
        {
            const Vector2f gravity = settings->GetGravity();
            // Counters the share of gravity the animation replaces. With g = 0, mass 2, scale 1
            // and gravity y of -10, k is -2 and the force is +20, which cancels the weight of -20.
            const float k = -(1.0f - g) * m_Mass * m_GravityScale;
            if (m_Body->GetType() == b2_dynamicBody)
                m_Body->ApplyForceToCenter(b2Vec2(k * gravity.x, k * gravity.y), true);
        }
        const Vector3f world = RotateVectorByQuat(q, local);
        if (std::isfinite(world.x) && std::isfinite(world.y) && m_Body->GetType() != b2_staticBody)
        {
            if (world.x != 0.0f || world.y != 0.0f)
                WakeBody();
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
        }
        MoveRotationRadians(Physics2DAngleOf(motion.deltaRotation));
    }
    WakeBody();
    motion.didApply = true;
}

// Has to run before WritePoseTo stores a new current pose, so that previous and current lie on
// either side of the step.
void Rigidbody2D::ShiftPoses()
{
    m_Pose.previousPosition = m_Pose.currentPosition;
    m_Pose.previousRotation = m_Pose.currentRotation;
    m_Pose.previousPoseValid = true;
}

// Invalidates the previous pose; with toWritten both poses also collapse onto the last written
// one, so a blend between them stands still.
void Rigidbody2D::ResetPoses(bool toWritten)
{
    m_Pose.previousPoseValid = false;
    if (!toWritten)
        return;
    m_Pose.previousPosition = m_Pose.currentPosition = m_Pose.writtenPosition;
    m_Pose.previousRotation = m_Pose.currentRotation = m_Pose.writtenRotation;
}

void Rigidbody2D::EndPositionMove()
{
    if (!m_Pose.positionMovePending)
        return;
    // Cleared before the body check, so a move never stays pending on a rigidbody that has lost
    // its body.
    m_Pose.positionMovePending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody)
    {
        const b2Vec2 saved(m_Pose.savedLinearVelocity.x, m_Pose.savedLinearVelocity.y);
        if (saved.x != 0.0f || saved.y != 0.0f)
            WakeBody();
        m_Body->SetLinearVelocity(saved);
    }
    // Uses the stored drag, so a SetDrag made during the move takes effect here.
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::EndRotationMove()
{
    if (!m_Pose.rotationMovePending)
        return;
    m_Pose.rotationMovePending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (m_Pose.savedAngularVelocity != 0.0f)
            WakeBody();
        m_Body->SetAngularVelocity(m_Pose.savedAngularVelocity);
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

// Puts the body at the origin at rest. The saved velocities are zeroed too, or a move that ends
// later could bring a bad value back.
void Rigidbody2D::ResetNonFiniteBody()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    m_Pose.savedLinearVelocity = Vector2f(0, 0);
    m_Pose.savedAngularVelocity = 0.0f;
    // Comes last, so the joints are rebuilt against the new pose.
    RefreshJoints();
}

void Rigidbody2D::WriteBodyPoseToTransform()
{
    if (m_Body == nullptr)
        return;
    if (!BodyPoseIsFinite(*m_Body))
        ResetNonFiniteBody();
    Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    WritePoseTo(*transform, true);
}

void Rigidbody2D::WriteBodyPoseToTransformInStep(uint64_t listenerStamp)
{
    if (m_Body == nullptr)
        return;
    if (!BodyPoseIsFinite(*m_Body))
        ResetNonFiniteBody();
    // The Transform and whether anyone else listens are looked up once per stamp. The caller must
    // pass a new stamp after components change, or the cached pointer and answer are used as they
    // are.
    if (m_WriteBackStamp != listenerStamp)
    {
        Velka::GameObject& gameObject = GetGameObject();
        m_WriteBackTransform = gameObject.QueryComponentTransform();
        m_WriteBackHeard = false;
        // Every entry SendMessageAny would call but this one counts, even a
        // catch-all that might decline it.
        const MessageHandler& handler = Velka::GameObject::GetMessageHandler();
        const MessageCallback* receivers = handler.GetMessageReceivers(kTransformChanged.m_MessageNumber);
        const uint32_t classCount = uint32_t(handler.GetClassCount());
        if (receivers != nullptr)
            for (const Velka::ComponentPair& pair : gameObject.GetComponentContainerInternal())
                if (pair.component != this && uint32_t(pair.classID) < classCount && receivers[pair.classID] != nullptr)
                    m_WriteBackHeard = true;
        m_WriteBackStamp = listenerStamp;
    }
    if (m_WriteBackTransform != nullptr)
        WritePoseTo(*m_WriteBackTransform, m_WriteBackHeard);
}

void Rigidbody2D::PrefetchWriteBack() const
{
    // A prefetch never faults, so a stale transform pointer is harmless.
    __builtin_prefetch(m_Body);
    __builtin_prefetch(reinterpret_cast<const char*>(m_Body) + 64);
    if (m_WriteBackTransform != nullptr)
        m_WriteBackTransform->PrefetchPlacementChange();
    // The 1 asks for write access, as the write-back stores into the pose block.
    __builtin_prefetch(&m_Pose, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(&m_Pose) + 64, 1);
}

void Rigidbody2D::WritePoseTo(Transform& target, bool heard)
{
    Transform* transform = &target;
    const b2Vec2 p = m_Body->GetPosition();
    const float angle = m_Body->GetAngle();
    // The solver knows no depth, so z is carried over from the Transform.
    const Vector3f position(p.x, p.y, transform->GetPosition().z);
    // The turn about z is the body's; any tilt out of the plane stays.
    Quaternionf q = transform->GetRotation();
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    // Half the current turn about z, taken from the quaternion with a non-negative w as in
    // Physics2DAngleOf.
    const float half = std::atan2(q.z, q.w);
    const Quaternionf aboutZ(0.0f, 0.0f, std::sin(half), std::cos(half));
    const Quaternionf body(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    // Read from the right: take the old z turn out of q, leaving the tilt, then put the body's
    // turn on. A pure 30 degree turn with the body at 50 leaves nothing but 50 degrees.
    const Quaternionf rotation = body * Conjugate(aboutZ) * q;
    // Up while the Transform is being set, because the change message can come back into
    // TransformChanged during the call.
    m_Pose.writing = true;
    if (heard)
        transform->SetPositionAndRotationSafe(position, rotation);
    else
        transform->SetPositionAndRotationSafeUnheard(position, rotation);
    m_Pose.currentPosition = m_Pose.writtenPosition = position;
    m_Pose.currentRotation = m_Pose.writtenRotation = rotation;
    m_Pose.writing = false;
}

void Rigidbody2D::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(int(data.m_Data));
}

void Rigidbody2D::TransformChanged(int changeMask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    // Without a manager the messages count as enabled.
    const bool messagesOn = manager == nullptr || manager->GetTransformMessagesEnabled();
    // With messages off, the component's own writes are ignored, and so are changes to an awake
    // dynamic body, which the solver is moving. Kinematic and sleeping bodies still follow their
    // Transform.
    if (!messagesOn && (m_Pose.writing || (!m_IsKinematic && m_Body->IsAwake())))
        return;
    if ((changeMask & kParentingChanged) != 0 && manager != nullptr)
        manager->AddRigidbody(*this);
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    const Vector3f position = transform.GetPosition();
    // An interpolated pose written back unchanged is no move.
    const bool positionMove = !(m_Interpolate == kRigidbody2DInterpolate && m_Pose.previousPoseValid &&
                                std::fabs(position.x - m_Pose.writtenPosition.x) <= kPoseTolerance &&
                                std::fabs(position.y - m_Pose.writtenPosition.y) <= kPoseTolerance);
    if ((changeMask & (kPositionChanged | kRotationChanged)) != 0)
    {
        const Quaternionf rotation = transform.GetRotation();
        m_Pose.writtenPosition = position;
        m_Pose.writtenRotation = rotation;
        // Starts from the body's pose and replaces only what changed, so a pure rotation does not
        // pull the body to an interpolated Transform position.
        b2Vec2 bodyPosition = m_Body->GetPosition();
        float angle = m_Body->GetAngle();
        if ((changeMask & kPositionChanged) != 0)
            bodyPosition = b2Vec2(position.x, position.y);
        if ((changeMask & kRotationChanged) != 0)
            angle = Physics2DAngleOf(rotation);
        // With a written x of 2.0, an x of 2.00005 counts as unchanged and 2.001 as a move. A
        // rotation change passes regardless.
        if (positionMove || (changeMask & kRotationChanged) != 0)
        {
            m_Body->SetTransform(bodyPosition, angle);
            // Refiltering the attached colliders comes with them; the wake stays.
            WakeBody();
            // The freeze joints are anchored where the body was, so they are rebuilt at its new
            // centre.
            ApplyConstraints(false);
        }
        if (messagesOn)
        {
            // Relies on the written pose having been updated above; both interpolation poses then
            // start from the new place.
            if (positionMove)
                ResetPoses(true);
            if ((changeMask & kPositionChanged) != 0)
                EndPositionMove();
            if ((changeMask & kRotationChanged) != 0)
                EndRotationMove();
        }
    }
    else if ((changeMask & kScaleChanged) == 0)
        return;
    // Reached after a change of position, rotation or scale; a change of parent alone has returned
    // above.
    RefreshJoints();
}

void Rigidbody2D::RefreshJoints()
{
    if (m_Body == nullptr)
        return;
    for (Joint2D* joint : JointComponentsOn(*m_Body))
        joint->RecreateJoint(false);
}

void Rigidbody2D::RefilterAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    // Marks the fixtures' contacts to be checked against the collision filter again.
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        fixture->Refilter();
}

// Finds the rigidbody a collider on this object belongs to, starting at the object itself and
// going up. With rigidbodies on A and its child B, a search from B finds B, or A when B is
// excluded. Inactive objects are passed over, and null means that there is none.
Rigidbody2D* FindAttachedRigidbody2D(Velka::GameObject* gameObject, const Rigidbody2D* excluded)
{
    for (Velka::GameObject* current = gameObject; current != nullptr;)
    {
        auto* rigidbody = static_cast<Rigidbody2D*>(current->QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
        if (rigidbody != nullptr && rigidbody != excluded && current->IsActive())
            return rigidbody;
        const Transform* transform = current->QueryComponentTransform();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}
