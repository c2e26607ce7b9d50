/*
 * Gives a collider its place in the physics engine and keeps it in step with the scene. A shape
 * hangs either on a static actor the collider owns or on the actor of the nearest active body at
 * or above it; a non-null m_StaticActor marks the first case, and a null m_Shape means there is
 * nothing to update. Loading and scene messages lead to Create, through which kinds can reach
 * CreateWithGeometry; that clears the old shape, picks the actor, and has CreateShape set flags
 * and filter words. Later changes to pose, layer, trigger flag or script messages edit the live
 * shape, while a new parent body forces a rebuild. Cleanup undoes it all and can be called
 * repeatedly.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <limits>

#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics/ColliderGeometry.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Collider, &Collider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    // Without a manager the offset stays 0, and CreateShape then leaves the engine's own contact
    // offset on the shape.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

namespace
{
constexpr int kTransformScaleChanged = 8;
constexpr int kParentChangedBit = 0x20;
// The actor words, 1 and 2, and kCollisionsDisabledWord are bits of the third simulation filter
// word, joined in CreateShape.
constexpr uint32_t kStaticActorWord = 1;
// Tested against the message mask in SupportedMessagesDidChange; unlike its neighbours it is not
// part of a filter word.
constexpr uint32_t kColliderTriggerStayBit = 0x200;
constexpr uint32_t kDynamicActorWord = 2;
constexpr uint32_t kCollisionsDisabledWord = 16;

physx::PxTransform PoseOf(const Matrix4x4f& m)
{
    // A PxTransform holds a rotation and a position, so the matrix must come in without scale.
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return ToPx(m.GetPosition(), q);
}

// The shape flags for the trigger flag, the geometry and the actor.
physx::PxU32 ShapeFlagsFor(bool isTrigger, physx::PxU32 flags, physx::PxGeometryType::Enum type, const physx::PxRigidActor& actor)
{
    // PhysX does not allow a shape to be trigger and simulation at once, so each return below
    // clears one flag before it sets the other, or clears both.
    const physx::PxU32 trigger = physx::PxShapeFlag::eTRIGGER_SHAPE;
    const physx::PxU32 simulation = physx::PxShapeFlag::eSIMULATION_SHAPE;
    if (isTrigger)
        return (flags & ~simulation) | trigger;
    // Triangle meshes and height fields cannot simulate on a moving body.
    const bool concave = type == physx::PxGeometryType::eTRIANGLEMESH || type == physx::PxGeometryType::eHEIGHTFIELD;
    // The cast gives null for a static actor, so a mesh on one still simulates, as does a mesh on
    // a kinematic body.
    const auto* body = actor.is<physx::PxRigidBody>();
    const bool moving = body != nullptr && (body->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) == 0;
    // A concave shape on a moving body gets neither flag. It can still be found by scene queries,
    // because the callers add eSCENE_QUERY_SHAPE to the result.
    return (concave && moving) ? (flags & ~(simulation | trigger)) : ((flags & ~trigger) | simulation);
}
} // namespace

void Collider::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider), kForceRecreateCollider, &ForceRecreateMessage,
                                              kForceRecreateCollider.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider), kLayerChanged, &LayerChangedMessage, kLayerChanged.m_DataType);
}

void Collider::LayerChangedMessage(Object* receiver, int, MessageData&)
{
    auto& collider = *static_cast<Collider*>(receiver);
    physx::PxShape* shape = collider.m_Shape;
    if (shape == nullptr)
        return;
    // The layer takes the low byte of word0; the contact-report flags sit above it and must
    // survive the change. With word0 at 0x305 and a new layer 7 the result is 0x307.
    const physx::PxU32 layer = physx::PxU32(collider.GetGameObject().GetLayer()) & 0xFF;
    physx::PxFilterData query = shape->getQueryFilterData();
    query.word0 = (query.word0 & ~0xFFu) | layer;
    shape->setQueryFilterData(query);
    // New simulation words filter the shape's pairs again (touching pairs
    // of a layer now ignored are lost at the next step).
    physx::PxFilterData simulation = shape->getSimulationFilterData();
    simulation.word0 = (simulation.word0 & ~0xFFu) | layer;
    shape->setSimulationFilterData(simulation);
}

void Collider::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto& collider = *static_cast<Collider*>(receiver);
    if (collider.m_Shape == nullptr)
        return;
    const int mask = int(data.m_Data);
    // A body's own pose written back moves its shapes with it.
    if (collider.m_StaticActor == nullptr && Rigidbody::IsWritingPoses())
        return;
    // A new parent matters here when it changes which body should carry the shape. The left side
    // is the body that holds it now, the right side the one the hierarchy gives now.
    if ((mask & kParentChangedBit) != 0 && collider.GetRigidbody() != collider.FindNewAttachedRigidbody(nullptr))
    {
        // The rebuild takes the new pose and geometry as well, so the remaining steps are skipped.
        collider.ReCreate();
        return;
    }
    // Runs before the pose is set, since a kind may replace its shape here. It may also end up
    // with none, hence the second null check.
    if (mask & kTransformScaleChanged)
        collider.ScaleChanged();
    if (collider.m_Shape == nullptr)
        return;
    collider.SetStaticPose();
    Rigidbody* body = collider.GetRigidbody();
    // A collider on the body's own object keeps its frame relative to the body when both move, so
    // the mass stays right unless the scale changed. A collider on a child object may have shifted
    // against the body.
    if (body != nullptr && (body->GetGameObjectPtr() != collider.GetGameObjectPtr() || (mask & kTransformScaleChanged) != 0))
        body->UpdateMassDistribution();
    collider.TransformChanged(mask);
}

void Collider::ForceRecreateMessage(Object* receiver, int, MessageData&)
{
    auto& collider = *static_cast<Collider*>(receiver);
    // Calls Create and not ReCreate, which would do nothing for a collider that has no shape yet.
    if (collider.IsActive() && collider.m_Enabled)
        collider.Create();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // SetEnabled just stores the flag; here a cleared flag or an inactive object takes an existing
    // shape away.
    if (!IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    CreateIfNeeded();
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && GetGameObjectPtr() != nullptr && IsActive() && m_Enabled)
        Create();
}

void Collider::CreateIgnoring(Rigidbody* ignore)
{
    // Create takes no arguments, so the body to skip travels in this member to CreateWithGeometry.
    // It is reset afterwards so that later creations consider that body again.
    m_CreateIgnoring = ignore;
    Create();
    m_CreateIgnoring = nullptr;
}

void Collider::ReCreate()
{
    // Stopping here keeps a collider that was inactive or disabled from gaining a shape through a
    // rebuild, as Create is called below without those checks.
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create();
}

void Collider::UpdateBodyMassFrame()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

Rigidbody* Collider::GetRigidbody() const
{
    // The static actor is ruled out first because its userData is null and stands for no body; on
    // the other actors userData is read as the Rigidbody.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr || m_Shape->getActor() == m_StaticActor)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignore) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    // The walk starts at the collider's own object and goes up. An ignored or inactive body does
    // not end it: if the parent's body is ignored, the grandparent's can still be taken.
    for (const Transform* t = GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        auto* body = static_cast<Rigidbody*>(t->GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody)));
        if (body != nullptr && body != ignore && body->IsActive())
            return body;
    }
    return nullptr;
}

physx::PxMaterial* Collider::GetLayerMaterial() const
{
    // A missing material, engine material or layer material each falls through to the default.
    if (const PhysicMaterial* material = m_Material)
        if (EngineMaterial* engine = material->GetEngineMaterial())
            if (physx::PxMaterial* layer = GetLayerMaterialOf(*engine))
                return layer;
    return GetDefaultSDKMaterial();
}

void Collider::CreateWithGeometry(const physx::PxGeometry& geometry)
{
    // The old shape goes before anything is checked, so a failure further down leaves the collider
    // without a shape, not with an outdated one.
    Cleanup();
    physx::PxPhysics* physics = GetPhysicsSDK();
    physx::PxScene* scene = GetMainPhysicsScene();
    physx::PxMaterial* material = GetLayerMaterial();
    if (physics == nullptr || scene == nullptr || material == nullptr)
        return;
    // When a body is found m_StaticActor stays null, which is how Cleanup and SetStaticPose later
    // recognise a shape carried by a body.
    Rigidbody* body = FindNewAttachedRigidbody(m_CreateIgnoring);
    if (body != nullptr)
    {
        body->Create(true);
        physx::PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
                              GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        // The flag belongs to the whole actor and is cleared for other modes; the same mode also
        // goes into the shape's filter word in CreateShape.
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        if (!CreateShape(geometry, *actor, *material, mode, !body->GetDetectCollisions()))
            return;
        // The vehicle's rays must not hit the new shape of their own body.
        if (body->GetVehicleIndex() != -1)
            QueueVehicleFilterRewrite(body->GetVehicleIndex());
        Matrix4x4f relative;
        if (GetRelativeMatrix(*body->GetGameObject().QueryComponentTransform(), relative))
            m_Shape->setLocalPose(PoseOf(relative));
        // Comes after the local pose, because the inertia and centre of mass depend on where the
        // shapes sit. The total mass is kept and spread anew; a shape without the simulation flag
        // adds nothing, so the work is skipped for it.
        if (body->GetAutomaticMassDistribution() && (m_Shape->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE) != 0 &&
            !body->GetIsKinematic())
            physx::PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass());
        return;
    }
    m_StaticActor = physics->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    if (m_StaticActor == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    m_StaticActor->userData = nullptr;
    if (!CreateShape(geometry, *m_StaticActor, *material, 0, false))
    {
        // The actor has not joined the scene yet, so releasing it is enough. The pointer must be
        // cleared, or the next Cleanup would release it a second time.
        m_StaticActor->release();
        m_StaticActor = nullptr;
        return;
    }
    // The pose is set before addActor so that the scene receives the actor at its place and not at
    // the origin.
    SetStaticPose();
    scene->addActor(*m_StaticActor);
}

bool Collider::CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, physx::PxMaterial& material, int mode,
                           bool disabled)
{
    // The shape is created for this actor alone and lives with it, so no separate reference is
    // kept or released.
    m_Shape = actor.createShape(geometry, material);
    if (m_Shape == nullptr)
        return false;
    // Leads from a shape back to its collider.
    m_Shape->userData = this;
    const bool dynamic = actor.getType() == physx::PxActorType::eRIGID_DYNAMIC;
    const physx::PxShapeFlags flags = ShapeFlagsFor(m_IsTrigger, m_Shape->getFlags(), geometry.getType(), actor);
    const physx::PxU32 layer = physx::PxU32(GetGameObject().GetLayer()) & 0xFF;
    const Velka::GameObject* bodyObject = nullptr;
    if (dynamic && actor.userData != nullptr)
        bodyObject = static_cast<Rigidbody*>(actor.userData)->GetGameObjectPtr();
    // The shift binds tighter than the or: layer 5 with report flags 3 gives 0x305. The body's
    // game object counts too, so its scripts' messages also request reports.
    const physx::PxU32 word0 = layer | GetContactReportFlags(bodyObject) << 8;
    // The word stays with the collider until Cleanup releases it.
    const physx::PxU32 owner = AcquireColliderFilterWord(*this);
    physx::PxU32 word2 = dynamic ? kDynamicActorWord : kStaticActorWord;
    // Mode 2 sets bits 4 and 8, so it includes the bit of mode 1. A dynamic actor in mode 2 with
    // collisions disabled gets 2 + 12 + 16 = 30.
    word2 |= mode == 1 ? 4u : (mode == 2 ? 12u : 0u);
    word2 |= disabled ? kCollisionsDisabledWord : 0u;
    m_Shape->setSimulationFilterData(physx::PxFilterData(word0, owner, word2, 0));
    m_Shape->setQueryFilterData(physx::PxFilterData(word0, owner, 0, 0));
    m_Shape->setFlags(flags | physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    // PhysX requires the contact offset to be greater than the rest offset. With the rest offset
    // at 0, a stored offset of 0 cannot be applied and is left out.
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);
    return true;
}


void Collider::SetIsTrigger(bool trigger)
{
    // Stored before the shape check, so a collider without a shape still takes the flag when
    // CreateShape runs later.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    // The flags are worked out afresh from the actor: clearing the trigger flag on a mesh carried
    // by a moving body does not turn simulation on.
    m_Shape->setFlags(ShapeFlagsFor(m_IsTrigger, m_Shape->getFlags(), m_Shape->getGeometryType(), *m_Shape->getActor()) |
                      physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::Cleanup()
{
    // Its trigger pairs go without an exit message; its number is free again.
    GetPhysicsContactsAndTriggers().RemoveTriggerPairsOfCollider(*this);
    ReleaseColliderFilterWord(*this);
    // Wheels standing on the shape are in the air until their next ray.
    if (m_Shape != nullptr)
        ForgetWheelContactShape(m_Shape);
    // On a body just this shape may go, since the actor belongs to the Rigidbody and may carry
    // others. Detaching drops the last reference and destroys the shape, so the calls above that
    // need it come first.
    if (m_Shape != nullptr && m_StaticActor == nullptr && m_Shape->getActor() != nullptr)
        m_Shape->getActor()->detachShape(*m_Shape, true);
    // Releasing the static actor takes its shape along, so that shape is not detached separately.
    if (m_StaticActor != nullptr)
        m_StaticActor->release();
    // With both pointers null a second Cleanup finds nothing to release.
    m_StaticActor = nullptr;
    m_Shape = nullptr;
}

void Collider::SetStaticPose()
{
    Matrix4x4f frame;
    if (m_StaticActor != nullptr)
    {
        if (GetStaticPoseMatrix(frame))
            m_StaticActor->setGlobalPose(PoseOf(frame), true);
        return;
    }
    // On a body the shape's frame is relative to the body's Transform.
    Rigidbody* body = GetRigidbody();
    if (body == nullptr || !GetRelativeMatrix(*body->GetGameObject().QueryComponentTransform(), frame))
        return;
    // A body returned by GetRigidbody implies a shape, so m_Shape needs no check here.
    m_Shape->setLocalPose(PoseOf(frame));
    // Setting a local pose does not wake a sleeping actor by itself.
    body->WakeUp();
}

void Collider::SetContactOffset(float offset)
{
    // Checked before the value, so without a shape a bad offset raises no error either.
    if (m_Shape == nullptr)
        return;
    if (!(offset > 0.0f))
    {
        ErrorStringObject("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return AABB(GetOwnTransform().GetPosition(), Vector3f(0, 0, 0));
    // The local pose is relative to the actor, so the actor's pose goes on the left; the product
    // is the shape's world pose.
    const physx::PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // An inflation of 1 leaves the box unwidened.
    const physx::PxBounds3 box = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    const Vector3f lo = FromPx(box.minimum), hi = FromPx(box.maximum);
    // AABB takes a centre and half sizes: from 1 to 5 on an axis gives centre 3 and extent 2.
    return AABB((hi + lo) * 0.5f, (hi - lo) * 0.5f);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, ColliderRaycastHit& hit) const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return false;
    // PhysX expects a finite ray length, so an endless ray is cut to the largest float.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    const physx::PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    physx::PxRaycastHit found;
    const physx::PxHitFlags flags =
        physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
    const physx::PxU32 count = physx::PxGeometryQuery::raycast(ToPx(origin), ToPx(direction), m_Shape->getGeometry().any(), pose,
                                                               maxDistance, flags, 1, &found, false);
    // A ray starting inside or on the shape reports distance 0: no hit.
    if (count == 0 || !(found.distance > 0.0f))
        return false;
    // Written on a hit alone; when false is returned the caller's struct keeps its old values.
    hit.point = FromPx(found.position);
    hit.normal = FromPx(found.normal);
    hit.distance = found.distance;
    return true;
}

void Collider::SupportedMessagesDidChange(int mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (m_Shape == nullptr)
        return;
    // The pairs of a shape whose reports change are filtered again.
    const Rigidbody* body = GetRigidbody();
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // Keeps the layer byte and replaces all bits above it, so reports that are no longer wanted
    // disappear too.
    const physx::PxU32 word0 = (data.word0 & 0xFF) | GetContactReportFlags(body != nullptr ? body->GetGameObjectPtr() : nullptr) << 8;
    // Filtering again costs work on the actor's pairs, so it is skipped when the message change
    // does not alter the word.
    if (word0 != data.word0)
    {
        data.word0 = word0;
        m_Shape->setSimulationFilterData(data);
        if (m_Shape->getActor() != nullptr && m_Shape->getActor()->getScene() != nullptr)
            m_Shape->getActor()->getScene()->resetFiltering(*m_Shape->getActor());
    }
    // Depends on the mask and not on word0, so trigger pairs are promoted even when the report
    // flags stay the same.
    if ((uint32_t(mask) & kColliderTriggerStayBit) != 0)
        GetPhysicsContactsAndTriggers().PromoteTriggerPairsOfCollider(*this);
}

void Collider::Deactivate(DeactivateOperation operation)
{
    Cleanup();
    // SetIgnoreCollision edits one side, so a pair has to be stored in both lists for this loop to
    // reach each collider that points here. The calls change the others' lists and not the one
    // being walked; leaving an entry behind would keep a dangling pointer.
    for (Collider* other : m_IgnoredColliders)
        other->SetIgnoreCollision(*this, false);
    m_IgnoredColliders.clear();
    Super::Deactivate(operation);
}

const Transform& Collider::GetOwnTransform() const { return *GetGameObject().QueryComponentTransform(); }

void Collider::GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const
{
    out.SetTR(transform.GetPosition(), transform.GetRotation());
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
    {
        ErrorStringObject(Format("Setting the Material property is not supported for Colliders of type %s.", GetClassName()).c_str(),
                          GetInstanceID());
        return;
    }
    // Assigned before GetLayerMaterial, which reads this member. A live shape gets the new
    // material in place, without a rebuild.
    m_Material = material;
    if (m_Shape != nullptr)
        if (physx::PxMaterial* layer = GetLayerMaterial())
            m_Shape->setMaterials(&layer, 1);
}

PhysicMaterial* Collider::GetInstantiatedMaterial()
{
    PhysicMaterial* shared = m_Material;
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(shared, GetInstanceID());
    // Once the copy is assigned it is the shared material, so getting the same one back later sets
    // nothing.
    if (instance != shared)
        SetMaterial(PPtr<PhysicMaterial>(instance));
    return instance;
}

void Collider::ReportNonFiniteMatrix() const
{
    VelkaStr text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
    text += DescribeHierarchyPath(GetGameObjectPtr());
    ErrorStringObject(text.c_str(), GetInstanceID());
}

bool Collider::GetRelativeMatrix(const Transform& bodyTransform, Matrix4x4f& out) const
{
    Matrix4x4f own;
    GetTransformMatrix(GetOwnTransform(), own);
    // Takes the collider's world frame into the body's space. With both unrotated, a body at x =
    // 10 and a collider at x = 12 give a local x of 2.
    out = bodyTransform.GetWorldToLocalMatrixNoScale() * own;
    // The result is already written to out at this point, so callers may use it only when true is
    // returned.
    if (IsFiniteColliderMatrix(out))
        return true;
    ReportNonFiniteMatrix();
    return false;
}

bool Collider::GetStaticPoseMatrix(Matrix4x4f& out) const
{
    GetTransformMatrix(GetOwnTransform(), out);
    if (IsFiniteColliderMatrix(out))
        return true;
    ReportNonFiniteMatrix();
    return false;
}

uint32_t Collider::GetContactReportFlags(const Velka::GameObject* bodyObject) const
{
    uint32_t messages = GetGameObject().GetSupportedMessages();
    // For a collider on the body's own object both masks are the same and the join changes
    // nothing.
    if (bodyObject != nullptr)
        messages |= bodyObject->GetSupportedMessages();
    return ContactReportFlags(messages);
}

void Collider::SetIgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // Gives the place where the pointer is or belongs. Inserting there keeps the address order
    // that IsIgnoring's binary search relies on, and the presence test makes repeated calls
    // harmless.
    auto at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = at != m_IgnoredColliders.end() && *at == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(at, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(at);
}

bool Collider::IsIgnoring(const Collider& other) const
{
    // Answers for this collider's list alone. The cast just matches the element type; nothing is
    // written through it.
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}
