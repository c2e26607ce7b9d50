/*
 * Keeps at most one solver joint alive per component and rebuilds it when something it was built
 * from changes. Loading, enabling and the setters all take the same path: DestroyJoint, then, if
 * IsBuildable agrees, the concrete class's Create, which hands its definition to
 * CreateSolverJoint. That last step adds the bodies and stores the result in m_Joint, the state
 * everything else tests for null. Destroying must come first, because creation overwrites m_Joint
 * without looking at it. The anchored base adds two local anchor points and scales them for the
 * solver.
 */
#include "Runtime/Physics2D/Joints/Joint2D.h"

#include <cmath>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Joint2D, &Joint2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
IMPLEMENT_REGISTER_CLASS(AnchoredJoint2D)
IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

namespace
{
constexpr float kMinReactionTimeStep = 0.0001f;

// Matches the exact type only and gives null when the object has no Rigidbody2D.
Rigidbody2D* OwnRigidbody(const Velka::GameObject& go)
{
    return static_cast<Rigidbody2D*>(go.QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
}

// Makes the solver body on demand, so joints do not depend on the rigidbody having been set up
// first. The result can still be null, which CreateSolverJoint checks.
b2Body* BodyOf(Rigidbody2D& rigidbody)
{
    if (rigidbody.GetBody() == nullptr)
        rigidbody.Create();
    return rigidbody.GetBody();
}

// A sleeping body is not simulated, so a new joint would have no effect on it until something else
// woke it.
void Wake(b2Body* body)
{
    if (body != nullptr && !body->IsAwake())
        body->SetAwake(true);
}

// One bad component discards the whole vector: (NaN, 2) becomes (0, 0), not (0, 2).
Vector2f FiniteAnchorOrZero(const Vector2f& v) { return IsFinite(v) ? v : Vector2f(0, 0); }
} // namespace

Joint2D::Joint2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Deleted without a deactivation (a whole scene at once): the solver joint
// must not keep pointing here.
Joint2D::~Joint2D() { Joint2D::DestroyJoint(false); }

// The reader looks renames up by the stored object's own class, so the
// concrete joints carry the base's rename too.
void Joint2D::InitializeClass()
{
    for (const char* type :
         {"Joint2D", "AnchoredJoint2D", "DistanceJoint2D", "SpringJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D"})
        RegisterAllowNameConversion(type, "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int bits = int(mode);
    // Other modes leave the solver joint as it is but still record the connected body below.
    if (bits == 0 || (bits & 0x04) != 0)
    {
        // The reference angle is dropped only if the connected body differs from the one last
        // seen, so this comparison must run before m_PreviousConnectedBody is updated.
        DestroyJoint(m_ConnectedRigidBody != m_PreviousConnectedBody);
        if (IsBuildable())
            Create();
    }
    m_PreviousConnectedBody = m_ConnectedRigidBody;
    if (bits == 0 && GetGameObjectPtr() != nullptr)
    {
        // A changed collision switch reaches contacts that already exist.
        if (Rigidbody2D* own = OwnRigidbody(GetGameObject()))
            own->RefilterAttachedColliders();
        if (Rigidbody2D* connected = GetConnectedRigidbody())
            connected->RefilterAttachedColliders();
    }
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_PreviousConnectedBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
}

void Joint2D::Deactivate(DeactivateOperation operation)
{
    // Only real destruction forgets the reference angle; a joint that is merely switched off finds
    // it again when it is rebuilt.
    DestroyJoint(operation == kWillDestroySingleComponentDeactivate || operation == kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    DestroyJoint(false);
    if (IsBuildable())
        Create();
}

void Joint2D::RemoveFromManager() { DestroyJoint(false); }

bool Joint2D::IsBuildable() const { return GetGameObjectPtr() != nullptr && IsActive() && GetEnabled(); }

// The flag is unused here because the base keeps no reference angle; the hinge and slider
// overrides take it.
void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    // The world is reached through body A, so this must run while that body still exists. Box2D
    // frees the joint in this call, which is why the pointer is cleared right after.
    if (b2World* world = m_Joint->GetBodyA()->GetWorld())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::RecreateJoint(bool forgetReference)
{
    DestroyJoint(forgetReference);
    if (IsBuildable())
        Create();
}

void Joint2D::SetConnectedBody(PPtr<Rigidbody2D> body)
{
    // Both references are set together, so a later AwakeFromLoad sees no change and does not
    // forget the new reference angle.
    m_PreviousConnectedBody = body;
    m_ConnectedRigidBody = body;
    RecreateJoint(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    RecreateJoint(false);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    // Written as a negated comparison so that a NaN time step also returns zero.
    if (m_Joint == nullptr || !(timeStep >= kMinReactionTimeStep))
        return Vector2f(0, 0);
    // The solver expects the inverse time step: 0.02 seconds is passed as 50.
    const b2Vec2 force = m_Joint->GetReactionForce(float(1.0 / double(timeStep)));
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= kMinReactionTimeStep))
        return 0.0f;
    return m_Joint->GetReactionTorque(float(1.0 / double(timeStep)));
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const { return m_ConnectedRigidBody; }

b2Body* Joint2D::GetOwnBody() const
{
    Rigidbody2D* own = GetGameObjectPtr() != nullptr ? OwnRigidbody(GetGameObject()) : nullptr;
    return own != nullptr ? BodyOf(*own) : nullptr;
}

b2Body* Joint2D::GetConnectedBody() const
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
        return BodyOf(*connected);
    return GetGroundBody();
}

// Unlike IsBuildable this does not look at the enabled flag, but it does require an assigned
// connected body to be on an active object. Without one, the answer depends on whether the joint
// type can attach to the ground body.
bool Joint2D::MayCreate(bool needsConnectedBody) const
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return false;
    Rigidbody2D* connected = GetConnectedRigidbody();
    if (connected == nullptr)
        return !needsConnectedBody;
    return connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive();
}

void Joint2D::CreateSolverJoint(b2JointDef& definition)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    b2Body* bodyA = GetOwnBody();
    b2Body* bodyB = GetConnectedBody();
    b2World* world = GetPhysics2DWorld();
    if (bodyA == nullptr || bodyB == nullptr || world == nullptr)
        return;
    // Box2D asserts that a joint's two bodies differ, so this case has to be caught before
    // CreateJoint.
    if (bodyA == bodyB)
    {
        const std::string message =
            "Cannot create 2D joint on '" + std::string(GetGameObject().GetName()) + "' as it connects to itself.\n";
        WarningStringObject(message.c_str(), GetInstanceID());
        return;
    }
    definition.bodyA = bodyA;
    definition.bodyB = bodyB;
    definition.collideConnected = m_EnableCollision;
    // Leads from the solver joint back to this component, so the joint must not outlive it.
    definition.userData = this;
    m_Joint = world->CreateJoint(&definition);
    Wake(bodyA);
    Wake(bodyB);
}

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode) : Joint2D(label, mode) {}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Anchor = FiniteAnchorOrZero(m_Anchor);
    m_ConnectedAnchor = FiniteAnchorOrZero(m_ConnectedAnchor);
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = m_ConnectedAnchor = Vector2f(0, 0);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    // Stored as given; non-finite values are replaced only in CheckConsistency. Without a live
    // joint there is nothing to rebuild, and the next Create picks the value up.
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// Solver bodies carry no scale, so it is applied to the anchors here: anchor (1, 2) under scale
// (2, 0.5) becomes (2, 1). Without a connected body scaleB stays 1 and the second anchor is used
// unscaled. Needs a game object.
void AnchoredJoint2D::ScaledAnchors(Vector2f& anchorA, Vector2f& anchorB) const
{
    const Vector3f scaleA = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    Vector3f scaleB(1, 1, 1);
    if (const Rigidbody2D* connected = GetConnectedRigidbody())
        scaleB = connected->GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    anchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    anchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}
