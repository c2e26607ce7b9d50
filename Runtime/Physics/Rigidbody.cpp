/*
 * Keeps a PhysX dynamic actor in agreement with the component's stored settings and its Transform.
 * Create makes the actor, or replaces it when the body enters or leaves the scene, carrying state
 * across; the setters store a value and forward it if an actor exists. Transform changes reach the
 * actor through TransformChangedMessage, and simulated poses go back through WritePoseToTransform
 * and Interpolate. Two static flags tell the message handler which changes are such writes, so
 * that poses do not circle back. Mass, inertia and constraints are linked: recomputing the first
 * two undoes frozen axes, which are then applied again.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxVehicle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Rigidbody, &Rigidbody::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
constexpr float kMinMass = 1e-7f;
constexpr float kMaxMass = 1e9f;
// Bits of the mask that kTransformChanged carries; TransformChangedMessage tests them to see which
// parts of the pose moved.
constexpr int kTransformPositionBit = 1;
constexpr int kTransformRotationBit = 2;
constexpr int kTransformScaleBit = 8;
constexpr int kTransformAnimatePhysicsBit = 0x10;
// Contact report masks that SupportedMessagesDidChange stores in the shapes' filter data. The stay
// mask is the enter and exit mask with bit 0x8 added.
constexpr uint32_t kReportStay = 0x21C;
constexpr uint32_t kReportEnterExit = 0x214;
// While the fixed step writes simulated poses back, moving bodies ignore
// the transform messages that write causes.
bool gWritingBack = false;
// Interpolated poses reach no body at all.
bool gInterpolating = false;

// Returns a reference so that ApplyConstraints can write one component inside a loop over axes 0
// to 2; an index other than 0 or 1 means z.
physx::PxReal& AxisOf(physx::PxVec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
physx::PxReal AxisOf(const physx::PxVec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Four modes become two, because the PhysX helpers that apply a force at a point accept plain
// force and impulse only. ForceScaleOf makes up the difference: a velocity change of 3 on mass 2
// is sent as impulse 6, which again changes the speed by 3.
physx::PxForceMode::Enum ForceModeOf(int mode)
{
    switch (mode)
    {
    case kForceModeImpulse:
    case kForceModeVelocityChange: return physx::PxForceMode::eIMPULSE;
    default: return physx::PxForceMode::eFORCE;
    }
}

// Torques keep their four modes and get no mass factor: turning depends on the inertia tensor, so
// multiplying by the mass would give a wrong angular acceleration.
physx::PxForceMode::Enum TorqueModeOf(int mode)
{
    switch (mode)
    {
    case kForceModeImpulse: return physx::PxForceMode::eIMPULSE;
    case kForceModeVelocityChange: return physx::PxForceMode::eVELOCITY_CHANGE;
    case kForceModeAcceleration: return physx::PxForceMode::eACCELERATION;
    default: return physx::PxForceMode::eFORCE;
    }
}

// Acceleration and velocity change scale with the body's mass.
float ForceScaleOf(int mode, float mass) { return mode == kForceModeAcceleration || mode == kForceModeVelocityChange ? mass : 1.0f; }

bool IsKinematicActor(const physx::PxRigidBody& body) { return (body.getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) != 0; }

// Returns a copy of the list, so callers can rebuild or detach shapes while they loop over it.
std::vector<physx::PxShape*> ShapesOf(const physx::PxRigidActor& actor)
{
    std::vector<physx::PxShape*> shapes(actor.getNbShapes());
    if (!shapes.empty())
        actor.getShapes(shapes.data(), physx::PxU32(shapes.size()));
    return shapes;
}

// The flags for x, y and z are three neighbouring bits starting at firstBit. With the x and z bits
// set, (1, 2, 3) becomes (0, 2, 0).
Vector3f ZeroFrozen(Vector3f v, int constraints, int firstBit)
{
    if (constraints & firstBit)
        v.x = 0.0f;
    if (constraints & (firstBit << 1))
        v.y = 0.0f;
    if (constraints & (firstBit << 2))
        v.z = 0.0f;
    return v;
}

// Bit 1 wins over bit 2, since the stay mask already contains the enter and exit mask.
uint32_t ReportFlagsOf(int messages)
{
    if (messages & 1)
        return kReportStay;
    if (messages & 2)
        return kReportEnterExit;
    return 0;
}
} // namespace

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_DepthListNode(this) {}

// The vehicle leaves the vehicle table before it is freed, so the table does not keep a dangling
// pointer. The actor is not handled here: MainThreadCleanup releases it.
Rigidbody::~Rigidbody()
{
    RemoveInterpolationNode();
    if (m_Vehicle != nullptr)
    {
        RemoveVehicle(m_Vehicle, m_VehicleIndex);
        m_Vehicle->free();
    }
    delete[] m_WheelQueryResults;
}

void Rigidbody::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Rigidbody), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

// Without an actor it is enough to set the fields and their applied copies. With one, the defaults
// have to be pushed through the actor as well, which is what the rest of the method does.
void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    const int oldConstraints = m_Constraints;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    m_Interpolate = 0;
    if (m_Actor == nullptr)
    {
        m_AppliedCollisionDetection = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
        return;
    }
    ApplyMass();
    m_Actor->setAngularDamping(0.05f);
    m_Actor->setLinearDamping(0.0f);
    // A body that was held in place may be asleep and has to wake to react to its freedom. The
    // constraints are already 0 here, so the recomputed inertia is not frozen again.
    if (oldConstraints != 0)
    {
        WakeUp();
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    WakeUp();
    m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, false);
    m_UseGravity = true;
    // The stored mode is already 0, but the setter compares with the applied one, so the colliders
    // are still rebuilt if they were made with another mode.
    SetCollisionDetectionMode(0);
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that a NaN from loaded data is replaced too: NaN >
    // kMinMass is false, and the mass becomes the minimum.
    if (!(m_Mass > kMinMass))
        m_Mass = kMinMass;
}

// Brings the actor in line with freshly loaded fields. Create comes first because the settings
// below need an actor; the pose follows, then the colliders, and last the place in the manager's
// depth list.
void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && IsActive();
    Create(active);
    // Loading fills the fields without going through the setters, so the values are pushed to the
    // actor here. With the lowest mode bit set this step is left out, and the actor keeps what
    // Create gave it.
    if (m_Actor != nullptr && (int(mode) & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationNode();
    if (active)
        SyncActorFromTransform();
    if (!m_IsKinematic)
        m_KinematicPoseFromTransform = false;
    // On activation the colliders are told to rebuild, so they can attach to the actor that Create
    // has just put into the scene.
    if ((int(mode) & int(kActivateAwakeFromLoad)) != 0 && GetGameObjectPtr() != nullptr)
        ReCreateColliders();
    // The Transform's depth may have changed, so the node leaves its old bucket before it is filed
    // again. A body outside the scene stays unlisted.
    m_DepthListNode.RemoveFromList();
    if (m_ActorInScene)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToDepthBucket(m_DepthListNode, GetTransformDepth(*GetGameObject().QueryComponentTransform()));
}

void Rigidbody::ReCreateColliders()
{
    Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kForceRecreateCollider, data);
}

void Rigidbody::MainThreadCleanup()
{
    // The colliders are not built again, because the body itself is going away.
    ReleaseActor(false);
    Super::MainThreadCleanup();
}

void Rigidbody::Deactivate(DeactivateOperation operation)
{
    // Create(false) swaps the actor for one outside the scene, which keeps the velocity and mass
    // for a later activation. When the game object is about to be destroyed that would be wasted
    // work.
    if (operation != kWillDestroyGameObjectDeactivate)
        Create(false);
    m_DepthListNode.RemoveFromList();
    Super::Deactivate(operation);
}

// An actor is not moved in or out of the scene: a new one is made and takes over the old one's
// state. Nothing happens if the actor already matches the request, and nothing is lost if creation
// fails, since the old actor is released only after the new one exists.
void Rigidbody::Create(bool active)
{
    if (m_Actor != nullptr && m_ActorInScene == active)
        return;
    physx::PxPhysics* physics = GetPhysicsSDK();
    physx::PxScene* scene = GetMainPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const int iterations = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    const float sleep = manager != nullptr ? manager->GetSleepThreshold() : 0.005f;
    physx::PxRigidDynamic* actor = physics->createRigidDynamic(physx::PxTransform(physx::PxIdentity));
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(physx::PxU32(iterations), 1);
    actor->setSleepThreshold(sleep);
    actor->userData = this;

    // The state is read out before ReleaseActor, which frees the old actor; the queries would be
    // invalid afterwards.
    if (m_Actor != nullptr)
    {
        const physx::PxTransform massFrame = m_Actor->getCMassLocalPose();
        const physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        const physx::PxVec3 velocity = m_Actor->getLinearVelocity();
        const physx::PxVec3 angular = m_Actor->getAngularVelocity();
        const physx::PxTransform pose = m_Actor->getGlobalPose();
        physx::PxU32 positionIterations = 0, velocityIterations = 0;
        m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
        const float oldSleep = m_Actor->getSleepThreshold();
        ReleaseActor(true);
        m_ActorInScene = active;
        m_Actor = actor;
        m_Actor->setGlobalPose(pose, false);
        // Hand-set mass properties are copied over. Automatic ones need no copy, since SetMass
        // below works them out again from the shapes.
        if (!m_AutomaticMassDistribution)
        {
            SetCenterOfMass(FromPx(massFrame.p));
            SetInertiaTensorRotation(FromPx(massFrame.q));
            SetInertiaTensor(FromPx(inertia));
        }
        m_Actor->setLinearVelocity(ToPx(ZeroFrozen(FromPx(velocity), m_Constraints, kFreezePositionX)), true);
        m_Actor->setAngularVelocity(ToPx(ZeroFrozen(FromPx(angular), m_Constraints, kFreezeRotationX)), true);
        m_Actor->setSolverIterationCounts(positionIterations, 1);
        m_Actor->setSleepThreshold(oldSleep);
        // A new actor starts out dynamic, so a kinematic body goes through the whole switch here,
        // including the collider rebuild when it is in the scene.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        // ReleaseActor has just set the applied copies equal to the stored values, so this call
        // and the next return early and cause no further rebuild.
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    else
    {
        m_ActorInScene = active;
        m_Actor = actor;
        // A first actor has no shapes to compute inertia from, so it starts with unit inertia and
        // takes the remaining values straight from the fields.
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1, 1, 1));
        m_Actor->setMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    // The actor joins the scene once it is fully set up. Shapes that are already attached then get
    // the report flags matching the messages the game object listens to.
    if (active)
    {
        scene->addActor(*m_Actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(int(GetGameObject().GetSupportedMessages()));
    }
    UpdateInterpolationNode();
}

// Takes ownership of an array made with new[]. The check for the same pointer matters: without it
// the array would be deleted and then kept.
void Rigidbody::SetWheelQueryResults(physx::PxWheelQueryResult* results)
{
    if (results == m_WheelQueryResults)
        return;
    delete[] m_WheelQueryResults;
    m_WheelQueryResults = results;
}

// The wheels clean up while the vehicle still exists. The member is read again afterwards, because
// those cleanups may already have released the vehicle.
void Rigidbody::ReleaseVehicle()
{
    for (WheelCollider* wheel : WheelsOfVehicle(m_Vehicle))
        wheel->Cleanup();
    // Wheels that were not in any slot cannot hold it: the vehicle goes anyway.
    if (m_Vehicle != nullptr)
    {
        RemoveVehicle(m_Vehicle, m_VehicleIndex);
        m_Vehicle->free();
        m_Vehicle = nullptr;
        m_VehicleIndex = -1;
    }
}

// Takes everything off the actor before freeing it: vehicle, colliders, then the scene. With
// reattachColliders the detached colliders and wheels are created again, provided they are still
// active and enabled.
void Rigidbody::ReleaseActor(bool reattachColliders)
{
    if (m_Actor != nullptr)
    {
        // The wheels let go of the vehicle on this actor and come back on the new one.
        const std::vector<WheelCollider*> wheels = WheelsOfVehicle(m_Vehicle);
        ReleaseVehicle();
        std::vector<Collider*> colliders;
        // The colliders are gathered before any is cleaned up, because Cleanup changes the actor's
        // shapes. Shapes without userData have no collider and are left out.
        for (physx::PxShape* shape : ShapesOf(*m_Actor))
            if (shape->userData != nullptr)
                colliders.push_back(static_cast<Collider*>(shape->userData));
        for (Collider* collider : colliders)
            collider->Cleanup();
        // The true argument wakes bodies that were touching this one, so something resting on it
        // falls instead of hanging in the air.
        if (m_ActorInScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        m_ActorInScene = false;
        // At this point m_Actor is null and Create has yet to assign the replacement, so this body
        // is passed as the one to ignore.
        if (reattachColliders)
        {
            for (Collider* collider : colliders)
                if (collider->GetGameObjectPtr() != nullptr && collider->IsActive() && collider->GetEnabled())
                    collider->CreateIgnoring(this);
            for (WheelCollider* wheel : wheels)
                if (wheel->GetGameObjectPtr() != nullptr && wheel->IsActive() && wheel->GetEnabled())
                    wheel->CreateIgnoring(this);
        }
        RemoveInterpolationNode();
        // Shapes made from now on read the stored settings, so nothing is left to apply.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    m_DepthListNode.RemoveFromList();
}

int Rigidbody::GetLayer() const { return GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0; }

void Rigidbody::WakeUp() { WakeUpActor(m_Actor); }

// PhysX accepts wakeUp just for a dynamic, non-kinematic actor that is in a scene, so the other
// cases, null included, are filtered out here.
void Rigidbody::WakeUpActor(physx::PxActor* actor)
{
    if (actor == nullptr)
        return;
    auto* dynamic = actor->is<physx::PxRigidDynamic>();
    if (dynamic != nullptr && !IsKinematicActor(*dynamic) && dynamic->getScene() != nullptr)
        dynamic->wakeUp();
}

// Places the body where the Transform is. The rotation is normalized first, as PhysX expects unit
// quaternions.
void Rigidbody::SyncActorFromTransform()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    const physx::PxTransform pose(ToPx(transform.GetPosition()), ToPx(Normalize(transform.GetRotation())));
    // A kinematic target can be set only on an actor in a scene. Setting it along with the pose
    // keeps an earlier target from pulling the body away in the next step.
    if (m_IsKinematic && m_ActorInScene)
        m_Actor->setKinematicTarget(pose);
    // Records that the Transform is the source of this pose, so WritePoseToTransform does not
    // write it back.
    if (m_IsKinematic)
        m_KinematicPoseFromTransform = true;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SupportedMessagesDidChange(int mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t report = ReportFlagsOf(mask);
    for (physx::PxShape* shape : ShapesOf(*m_Actor))
    {
        physx::PxFilterData data = shape->getSimulationFilterData();
        // The low byte is kept and the rest replaced by the report mask: a low byte of 0x21 with
        // mask 0x214 gives 0x21421.
        data.word0 = (data.word0 & 0xFF) | (report << 8);
        shape->setSimulationFilterData(data);
    }
}

// ---- mass ----

void Rigidbody::ApplyMass()
{
    // With a centre of mass or inertia set by hand, just the mass number changes; recomputing
    // would overwrite those values.
    if (m_AutomaticMassDistribution)
        UpdateMassDistribution();
    else if (m_Actor != nullptr)
        m_Actor->setMass(m_Mass);
}

// Clamps to the range from kMinMass to kMaxMass, so 0 is stored as 1e-7 and 1e12 as 1e9. The
// wheels of a vehicle carry shares of the body's mass, so these are updated as well.
void Rigidbody::SetMass(float mass)
{
    if (mass < kMinMass)
        mass = kMinMass;
    else if (mass > kMaxMass)
        mass = kMaxMass;
    m_Mass = mass;
    if (m_Actor != nullptr)
        ApplyMass();
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateSprungMasses(*this, *m_Vehicle, m_Mass);
}

float Rigidbody::GetMass() const { return m_Actor != nullptr ? m_Actor->getMass() : m_Mass; }

// Recomputes centre of mass and inertia from the shapes, as long as neither was set by hand. It
// runs again whenever mass, constraints or the kinematic state change.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body is not moved by forces, so storing the mass is enough; the distribution is
    // computed when it turns dynamic.
    if (IsKinematicActor(*m_Actor))
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticMassDistribution)
        return;
    // Triggers have no part in the mass. If the actor has nothing but triggers, or no shapes,
    // there is nothing to compute from, and it gets a centre at its origin and unit inertia.
    bool solid = false;
    for (physx::PxShape* shape : ShapesOf(*m_Actor))
        solid = solid || (shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) == 0;
    if (solid)
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass);
    else
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(0, 0, 0), m_Actor->getCMassLocalPose().q));
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1, 1, 1));
    }
    // The fresh inertia tensor has lost the zeros that stop rotation about frozen axes, so they
    // are put back.
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::SetDensity(float density)
{
    // The mass the density gives is kept, so the next redistribution (a new
    // shape, constraints, a kinematic switch) does not bring the old one back.
    if (m_Actor != nullptr && physx::PxRigidBodyExt::updateMassAndInertia(*m_Actor, density))
        m_Mass = std::clamp(m_Actor->getMass(), kMinMass, kMaxMass);
}

Vector3f Rigidbody::GetCenterOfMass() const { return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0); }

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (m_Actor == nullptr)
        return;
    // Reads the frame first so that the rotation of the inertia axes survives a change of the
    // centre.
    physx::PxTransform frame = m_Actor->getCMassLocalPose();
    frame.p = ToPx(center);
    m_Actor->setCMassLocalPose(frame);
    // From here on UpdateMassDistribution leaves the centre and inertia alone, so new shapes or a
    // new mass do not replace the chosen value.
    m_AutomaticMassDistribution = false;
    // The wheels are placed from the centre of mass: their split follows.
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateSprungMasses(*this, *m_Vehicle, GetMass());
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().q) : Quaternionf(0, 0, 0, 1);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    m_AutomaticMassDistribution = false;
    physx::PxTransform frame = m_Actor->getCMassLocalPose();
    frame.q = ToPx(rotation);
    m_Actor->setCMassLocalPose(frame);
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1, 1, 1);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    if (m_Actor == nullptr)
        return;
    m_AutomaticMassDistribution = false;
    constexpr float kMinInertia = 1.1920929e-7f;
    // A zero component would mean infinite resistance about that axis in PhysX, which is how
    // ApplyConstraints freezes rotation. A NaN fails the comparison too and is reported the same
    // way.
    if (tensor.x > kMinInertia && tensor.y > kMinInertia && tensor.z > kMinInertia)
        m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
    else
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
}

// The local centre goes through the actor's pose, not the Transform's, which may show an
// interpolated position. An unrotated actor at (0, 5, 0) with local centre (0, -1, 0) answers (0,
// 4, 0).
Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    return FromPx(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

// ---- plain settings ----

float Rigidbody::GetDrag() const { return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag; }

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const { return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag; }

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0); }

// Frozen axes are zeroed before the value reaches the actor, and the body is woken. There is no
// stored copy: without an actor the call has no effect.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToPx(ZeroFrozen(velocity, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0); }

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToPx(ZeroFrozen(velocity, m_Constraints, kFreezeRotationX)), true);
}

// The limit lives on the actor. Without one this answers 7, and the setter does nothing.
float Rigidbody::GetMaxAngularVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 7.0f; }

void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}

float Rigidbody::GetMaxDepenetrationVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 1e32f; }

void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}

float Rigidbody::GetSleepThreshold() const { return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f; }

void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(value);
}

int Rigidbody::GetSolverIterationCount() const
{
    if (m_Actor == nullptr)
        return 0;
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    return int(position);
}

// Counts below 1 are raised to 1. The count of velocity iterations stays at 1, as in Create.
void Rigidbody::SetSolverIterationCount(int count)
{
    if (m_Actor != nullptr)
        m_Actor->setSolverIterationCounts(physx::PxU32(std::max(count, 1)), 1);
}

bool Rigidbody::GetUseGravity() const
{
    if (m_Actor == nullptr)
        return m_UseGravity;
    return (m_Actor->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY) == 0;
}

// Turning gravity on wakes the body, since a sleeping one would not start to fall.
void Rigidbody::SetUseGravity(bool use)
{
    if (use)
        WakeUp();
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !use);
    m_UseGravity = use;
}

// Without an actor just the wish is stored, and Create applies it later. Otherwise the flag, the
// colliders, the interpolation node and the mass distribution change together.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr || kinematic == IsKinematicActor(*m_Actor))
        return;
    // PhysX accepts triangle mesh shapes for simulation on a kinematic actor but not on a dynamic
    // one. So the colliders are rebuilt before the flag is cleared, or after it is set: both times
    // the actor is kinematic, while m_IsKinematic already holds the new state.
    if (!kinematic && m_ActorInScene)
        ReCreateColliders();
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_ActorInScene)
        ReCreateColliders();
    UpdateInterpolationNode();
    UpdateMassDistribution();
    // Read back from the actor, so the field shows what was really applied if PhysX refused the
    // change.
    m_IsKinematic = IsKinematicActor(*m_Actor);
    m_KinematicPoseFromTransform = false;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only if a constraint was removed. Going from bits 0110 to 0010 leaves 0100 in
    // the test and wakes it; adding bits leaves 0 and does not.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

// Compares with the applied mode and not the stored one. After loading, the stored field already
// holds the new value, and a comparison with it would skip the rebuild the shapes need.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor != nullptr)
        for (physx::PxShape* shape : ShapesOf(*m_Actor))
            if (shape->userData != nullptr)
                static_cast<Collider*>(shape->userData)->ReCreate();
}

// Works with a stored and an applied copy, like the collision detection mode, and rebuilds the
// colliders in the same way.
void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    if (m_Actor != nullptr)
        for (physx::PxShape* shape : ShapesOf(*m_Actor))
            if (shape->userData != nullptr)
                static_cast<Collider*>(shape->userData)->ReCreate();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = uint8_t(mode);
    UpdateInterpolationNode();
}

// A node exists just while interpolation is on, the body is in the scene and there is a manager to
// hold the list. Calling this again in the same state changes nothing, so it can follow any change
// to those conditions.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != 0 && m_ActorInScene && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode = new RigidbodyInterpolationNode();
            m_InterpolationNode->body = this;
            manager->GetInterpolationList().push_back(*m_InterpolationNode);
        }
        return;
    }
    RemoveInterpolationNode();
}

void Rigidbody::RemoveInterpolationNode()
{
    if (m_InterpolationNode == nullptr)
        return;
    // The node is linked into the manager's list, so it is taken out before it is deleted;
    // otherwise the list would point at freed memory.
    m_InterpolationNode->RemoveFromList();
    delete m_InterpolationNode;
    m_InterpolationNode = nullptr;
}

// ---- placing ----

bool Rigidbody::CheckUnitRotation(const Quaternionf& q) const
{
    // Accepts lengths within 0.01 of 1: 0.995 passes, 1.02 is reported. Callers normalize what
    // passes, so the small error does not reach the actor.
    const bool finite = IsFinite(q);
    if (finite && std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f)
        return true;
    ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
    return false;
}

Vector3f Rigidbody::GetPosition() const { return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0); }

Quaternionf Rigidbody::GetRotation() const { return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1); }

namespace
{
// Starts from the pending target if there is one. This lets a move and a rotation asked for in the
// same step add up; starting from the current pose, the second call would drop the first.
physx::PxTransform KinematicTargetOf(const physx::PxRigidDynamic& actor)
{
    physx::PxTransform target;
    if (!actor.getKinematicTarget(target))
        target = actor.getGlobalPose();
    return target;
}
} // namespace

// A teleport: the actor is at the new position at once, and a kinematic one also gets its target
// moved there.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    if (m_IsKinematic)
    {
        if (m_ActorInScene)
        {
            // The target's rotation is kept, so a rotation already asked for in this step still
            // happens.
            physx::PxTransform target = KinematicTargetOf(*m_Actor);
            target.p = pose.p;
            m_Actor->setKinematicTarget(target);
        }
        // The new pose came from a call and not from the Transform, so it has to be written back
        // to the Transform after the step.
        m_KinematicPoseFromTransform = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->setGlobalPose(pose, true);
}

// The rotational twin of SetPosition. A rotation that is not of unit length is reported and leaves
// the pose untouched.
void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckUnitRotation(rotation))
        return;
    const physx::PxQuat q = ToPx(Normalize(rotation));
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = q;
    if (m_IsKinematic)
    {
        if (m_ActorInScene)
        {
            physx::PxTransform target = KinematicTargetOf(*m_Actor);
            target.q = q;
            m_Actor->setKinematicTarget(target);
        }
        m_KinematicPoseFromTransform = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->setGlobalPose(pose, true);
}

// For a kinematic body just the target is set, so it travels there during the next step and pushes
// what it meets. A dynamic body is placed at once, but skip is not set, so interpolation still
// smooths the jump, unlike in SetPosition.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        if (m_ActorInScene)
        {
            physx::PxTransform target = KinematicTargetOf(*m_Actor);
            target.p = ToPx(position);
            m_Actor->setKinematicTarget(target);
        }
        m_KinematicPoseFromTransform = false;
        return;
    }
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    m_Actor->setGlobalPose(pose, true);
}

// Follows MovePosition: a kinematic body turns through its target, a dynamic one is turned at once
// without ending interpolation.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckUnitRotation(rotation))
        return;
    const physx::PxQuat q = ToPx(Normalize(rotation));
    if (m_IsKinematic)
    {
        if (m_ActorInScene)
        {
            physx::PxTransform target = KinematicTargetOf(*m_Actor);
            target.q = q;
            m_Actor->setKinematicTarget(target);
        }
        m_KinematicPoseFromTransform = false;
        return;
    }
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = q;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto& body = *static_cast<Rigidbody*>(receiver);
    physx::PxRigidDynamic* actor = body.m_Actor;
    if (actor == nullptr || gInterpolating)
        return;
    // While poses are written back, an awake dynamic body already has its simulated pose.
    // Kinematic and sleeping bodies still listen, so they can follow a parent that is being moved
    // by the write.
    if (gWritingBack && !body.m_IsKinematic && !actor->isSleeping())
        return;
    const int mask = int(data.m_Data);
    const Transform& transform = *body.GetGameObject().QueryComponentTransform();
    physx::PxTransform pose = actor->getGlobalPose();
    const bool position = (mask & kTransformPositionBit) != 0;
    const bool rotation = (mask & kTransformRotationBit) != 0;
    // Only the changed part is taken from the Transform. While interpolating, its position can
    // differ from the simulated one, and copying it on a mere rotation would shift the body. A
    // scale change takes both parts.
    if ((position && rotation) || (mask & kTransformScaleBit) != 0)
        pose = ToPx(transform.GetPosition(), Normalize(transform.GetRotation()));
    else if (rotation)
        pose.q = ToPx(Normalize(transform.GetRotation()));
    else if (position)
        pose.p = ToPx(transform.GetPosition());
    else
        return;
    if (body.m_IsKinematic)
    {
        // With the animate-physics bit the body is not teleported: it receives just the target,
        // and the step moves it there with a proper velocity.
        if ((mask & kTransformAnimatePhysicsBit) == 0)
            actor->setGlobalPose(pose, true);
        if (body.m_ActorInScene)
        {
            // Merges with the pending target, so separate position and rotation messages in one
            // step both count.
            physx::PxTransform target = KinematicTargetOf(*actor);
            if ((position && rotation) || (mask & kTransformScaleBit) != 0)
                target = pose;
            else if (rotation)
                target.q = pose.q;
            else
                target.p = pose.p;
            actor->setKinematicTarget(target);
        }
        body.m_KinematicPoseFromTransform = true;
        return;
    }
    // A dynamic body is teleported, and skip stops Interpolate from blending between the places
    // before and after the jump.
    actor->setGlobalPose(pose, true);
    if (body.m_InterpolationNode != nullptr)
        body.m_InterpolationNode->skip = 1;
}

// ---- forces ----

bool Rigidbody::ForcesApply(const Vector3f& v) const
{
    // Forces need a dynamic actor in a scene. A zero vector is refused as well, because the calls
    // that follow wake the body, and adding nothing should not keep it awake.
    if (m_Actor == nullptr || !m_ActorInScene)
        return false;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return false;
    return !IsKinematicActor(*m_Actor);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!ForcesApply(force))
        return;
    m_Actor->addForce(ToPx(force * ForceScaleOf(mode, m_Mass)), ForceModeOf(mode), true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!ForcesApply(force))
        return;
    // The force is applied at the centre of mass, so a force along the body's own axes causes no
    // rotation.
    physx::PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, ToPx(force * ForceScaleOf(mode, m_Mass)), m_Actor->getCMassLocalPose().p,
                                                   ForceModeOf(mode), true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!ForcesApply(force))
        return;
    physx::PxRigidBodyExt::addForceAtPos(*m_Actor, ToPx(force * ForceScaleOf(mode, m_Mass)), ToPx(position), ForceModeOf(mode), true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!ForcesApply(torque))
        return;
    m_Actor->addTorque(ToPx(torque), TorqueModeOf(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (!ForcesApply(torque))
        return;
    // PhysX takes torques in world space, so the vector is first turned by the actor's rotation.
    m_Actor->addTorque(m_Actor->getGlobalPose().q.rotate(ToPx(torque)), TorqueModeOf(mode), true);
}

// Pushes the body away from a point, weaker with distance to its bounds. With radius 4, distance 1
// and force 100, the falloff is 0.75 and the force 75. At or beyond the radius the force is zero,
// which AddForceAtPosition ignores.
void Rigidbody::AddExplosionForce(float explosionForce, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (m_Actor == nullptr || !m_ActorInScene)
        return;
    // Moving the source down makes the push point upwards more. The falloff still uses the
    // distance from the real position; just the direction and the point of attack use the lowered
    // one.
    const Vector3f shifted = position - Vector3f(0, upwardsModifier, 0);
    float squared = 0.0f;
    Vector3f closest = ClosestPointOnBounds(position, &squared);
    if (upwardsModifier != 0.0f)
        closest = ClosestPointOnBounds(shifted);
    // A radius of nearly zero means full force at any distance, and also avoids the division by
    // it.
    const float falloff = radius <= 1e-5f ? 1.0f : 1.0f - std::clamp(std::sqrt(squared) / radius, 0.0f, 1.0f);
    Vector3f dir = closest - shifted;
    float length = Magnitude(dir);
    if (length <= 1e-5f)
    {
        // Inside the bounds: away from the centre of mass, as a unit vector
        // like the main path.
        dir = GetWorldCenterOfMass() - shifted;
        length = Magnitude(dir);
        // The source lies on the centre of mass, so there is no direction to take; the body is
        // pushed straight up.
        if (length <= 1e-5f)
        {
            dir = Vector3f(0, 1, 0);
            length = 1.0f;
        }
    }
    dir = dir / length;
    AddForceAtPosition(dir * (falloff * explosionForce), closest, mode);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    return FromPx(physx::PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToPx(worldPoint)));
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& point) const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    return GetPointVelocity(point + FromPx(m_Actor->getGlobalPose().p));
}

// Checks the world-aligned box around each shape, not the shape itself, and keeps the nearest
// result. A body without shapes answers with its centre of mass, or the origin if it has no actor.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float* squaredDistance) const
{
    const std::vector<physx::PxShape*> shapes = m_Actor != nullptr ? ShapesOf(*m_Actor) : std::vector<physx::PxShape*>();
    if (shapes.empty())
    {
        const Vector3f closest = GetWorldCenterOfMass();
        if (squaredDistance != nullptr)
            *squaredDistance = SqrMagnitude(point - closest);
        return closest;
    }
    float best = std::numeric_limits<float>::infinity();
    Vector3f bestPoint = point;
    const physx::PxTransform actorPose = m_Actor->getGlobalPose();
    for (physx::PxShape* shape : shapes)
    {
        // The factor 1 asks for boxes without the slight enlargement PhysX applies by default,
        // which would shorten the distances.
        const physx::PxBounds3 box =
            physx::PxGeometryQuery::getWorldBounds(shape->getGeometry().any(), actorPose * shape->getLocalPose(), 1.0f);
        const Vector3f lo = FromPx(box.minimum), hi = FromPx(box.maximum);
        Vector3f candidate;
        float distance = 0.0f;
        CalculateClosestPoint(point, AABB((hi + lo) * 0.5f, (hi - lo) * 0.5f), candidate, distance);
        if (distance < best)
        {
            best = distance;
            bestPoint = candidate;
        }
    }
    if (squaredDistance != nullptr)
        *squaredDistance = best;
    return bestPoint;
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

// A body without an actor counts as sleeping, since nothing moves it.
bool Rigidbody::IsSleeping() const { return m_Actor == nullptr || m_Actor->isSleeping(); }

// ---- the fixed step ----

void Rigidbody::ApplyConstraints()
{
    // Holds frozen axes after a step by moving the body back and clearing the matching velocity.
    // The Transform still has the pose from before the write-back, so it serves as the reference.
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const int c = m_Constraints;
    const physx::PxTransform cm = m_Actor->getCMassLocalPose();
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    const physx::PxQuat tq = ToPx(Normalize(transform.GetRotation()));
    const physx::PxVec3 tp = ToPx(transform.GetPosition());
    const physx::PxTransform pose = m_Actor->getGlobalPose();
    // Compares centres of mass rather than origins: a body whose centre is off its origin may turn
    // freely, and its origin then moves although the centre stays put. With y frozen, a centre at
    // 1.9 goes back to the reference 2.
    const physx::PxVec3 reference = tp + tq.rotate(cm.p);
    physx::PxVec3 actual = pose.p + pose.q.rotate(cm.p);
    const physx::PxQuat principal = pose.q * cm.q;
    physx::PxVec3 v = m_Actor->getLinearVelocity();
    const bool kinematic = IsKinematicActor(*m_Actor);
    for (int axis = 0; axis < 3; ++axis)
        if (c & (kFreezePositionX << axis))
        {
            AxisOf(actual, axis) = AxisOf(reference, axis);
            AxisOf(v, axis) = 0.0f;
        }
    // PhysX does not let velocities be set on a kinematic actor, so that part is left out for one.
    if (!kinematic)
        m_Actor->setLinearVelocity(v, false);
    if (c & kFreezeRotation)
    {
        // The inertia tensor is given in the frame of its principal axes, so the angular velocity
        // is turned into that frame, cleared per axis and turned back.
        physx::PxVec3 w = principal.rotateInv(m_Actor->getAngularVelocity());
        physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        // PhysX treats an inertia of 0 as no rotation about that axis. Axes already at 0 are
        // passed over, so a frozen body is not woken again by setAngularVelocity on each call.
        for (int axis = 0; axis < 3; ++axis)
            if ((c & (kFreezeRotationX << axis)) && AxisOf(inertia, axis) > 0.0f)
            {
                AxisOf(inertia, axis) = 0.0f;
                AxisOf(w, axis) = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!kinematic)
                m_Actor->setAngularVelocity(principal.rotate(w), true);
        }
    }
    // Turns the corrected centre back into an actor origin. The false argument avoids waking the
    // body, so a constrained body can still fall asleep.
    m_Actor->setGlobalPose(physx::PxTransform(actual - pose.q.rotate(cm.p), pose.q), false);
}

bool Rigidbody::IsWritingPoses() { return gWritingBack || gInterpolating; }

// Copies the simulated pose to the Transform after a step. Sleeping bodies are skipped, since
// their pose has not changed. Constraints come first so that the corrected pose is the one
// written.
void Rigidbody::WritePoseToTransform()
{
    if (m_Actor == nullptr || m_Actor->isSleeping())
        return;
    if (m_Constraints != 0)
        ApplyConstraints();
    // The Transform set this pose itself, so writing it back would be pointless; the constraints
    // above were still applied.
    if (m_KinematicPoseFromTransform)
        return;
    const physx::PxTransform pose = m_Actor->getGlobalPose();
    // The old value is put back rather than false, because the write sends messages that may lead
    // to another write inside this one.
    const bool was = gWritingBack;
    gWritingBack = true;
    GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafe(FromPx(pose.p), FromPx(pose.q));
    gWritingBack = was;
    // Components that follow the body's motion (a moving obstacle) ask for
    // its velocity through the supported-message bit.
    const uint32_t kWantsVelocityChange = 0x20;
    if ((GetGameObject().GetSupportedMessages() & kWantsVelocityChange) != 0)
    {
        // The message carries a pointer to this local variable, so receivers must copy the
        // velocity if they need it after the call.
        const Vector3f velocity = GetVelocity();
        MessageData data;
        data.SetPointer(&velocity, kDidVelocityChange.m_DataType);
        GetGameObject().SendMessageAny(kDidVelocityChange, data);
    }
}

// Gives the Transform a pose for the current frame between fixed steps; the actor is left
// untouched. Mode 1 blends from the node's pose to the actor's by t, other modes predict ahead by
// the elapsed time.
void Rigidbody::Interpolate(float t, float elapsed)
{
    RigidbodyInterpolationNode* node = m_InterpolationNode;
    if (m_Actor == nullptr || node == nullptr || node->skip != 0 || m_Actor->isSleeping())
        return;
    const physx::PxTransform pose = m_Actor->getGlobalPose();
    Vector3f position;
    Quaternionf rotation;
    if (m_Interpolate == 1)
    {
        // With the node at x = 1, the actor at x = 2 and t = 0.25, the result is x = 1.25.
        position = node->position * (1.0f - t) + FromPx(pose.p) * t;
        rotation = Slerp(node->rotation, FromPx(pose.q), t);
    }
    else
    {
        // Assumes a constant velocity: x = 2 at speed 3 is shown at 2.03 after 0.01 seconds.
        position = FromPx(pose.p) + GetVelocity() * elapsed;
        const Vector3f w = GetAngularVelocity();
        const float speed = Magnitude(w);
        rotation = FromPx(pose.q);
        // A body that hardly turns keeps its rotation, which also avoids dividing by a speed near
        // zero to get the axis.
        if (speed > 1e-5f)
        {
            // Quaternions use half the angle: at 2 radians per second over 0.1 seconds the body
            // turns 0.2, so half is 0.1. The angular velocity is in world space, so the turn is
            // multiplied from the left.
            const float half = speed * elapsed * 0.5f;
            const Vector3f axis = w / speed * std::sin(half);
            Quaternionf turn(axis.x, axis.y, axis.z, std::cos(half));
            if (Magnitude(turn) >= 1e-5f)
                rotation = Normalize(turn) * rotation;
        }
    }
    // While this flag is set the message handler ignores Transform changes for all bodies,
    // kinematic ones too, so the displayed pose does not disturb the simulation.
    const bool was = gInterpolating;
    gInterpolating = true;
    GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafe(position, rotation);
    gInterpolating = was;
}
