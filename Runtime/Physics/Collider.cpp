#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <limits>

#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics/ColliderGeometry.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Collider, &Collider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

namespace
{
constexpr int kTransformScaleChanged = 8;
constexpr uint32_t kStaticActorWord = 1;
constexpr uint32_t kColliderTriggerStayBit = 0x200;

physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
Vector3f FromPx(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

physx::PxTransform PoseOf(const Matrix4x4f& m)
{
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return physx::PxTransform(ToPx(m.GetPosition()), physx::PxQuat(q.x, q.y, q.z, q.w));
}
} // namespace

void Collider::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

void Collider::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto& collider = *static_cast<Collider*>(receiver);
    if (collider.m_Shape == nullptr)
        return;
    if (int(data.m_Data) & kTransformScaleChanged)
        collider.ScaleChanged();
    collider.SetStaticPose();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    CreateIfNeeded();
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

void Collider::CreateWithGeometry(const physx::PxGeometry& geometry)
{
    Cleanup();
    physx::PxPhysics* physics = GetPhysicsSDK();
    physx::PxScene* scene = GetMainPhysicsScene();
    physx::PxMaterial* material = GetDefaultSDKMaterial();
    if (physics == nullptr || scene == nullptr || material == nullptr)
        return;
    m_StaticActor = physics->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    if (m_StaticActor == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    m_StaticActor->userData = nullptr;
    m_Shape = m_StaticActor->createShape(geometry, *material);
    if (m_Shape == nullptr)
    {
        m_StaticActor->release();
        m_StaticActor = nullptr;
        return;
    }
    m_Shape->userData = this;
    const physx::PxU32 trigger = physx::PxShapeFlag::eTRIGGER_SHAPE;
    const physx::PxU32 simulation = physx::PxShapeFlag::eSIMULATION_SHAPE;
    physx::PxShapeFlags flags = m_Shape->getFlags();
    flags = m_IsTrigger ? ((flags & ~simulation) | trigger) : ((flags & ~trigger) | simulation);
    m_Shape->setFlags(flags | physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    const physx::PxU32 layer = physx::PxU32(GetGameObject().GetLayer()) & 0xFF;
    const physx::PxU32 word0 = layer | GetContactReportFlags(nullptr) << 8;
    const physx::PxU32 owner = AcquireColliderFilterWord(*this);
    m_Shape->setSimulationFilterData(physx::PxFilterData(word0, owner, kStaticActorWord, 0));
    m_Shape->setQueryFilterData(physx::PxFilterData(word0, owner, 0, 0));
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);
    SetStaticPose();
    scene->addActor(*m_StaticActor);
}

void Collider::Cleanup()
{
    // Its trigger pairs go without an exit message; its number is free again.
    GetPhysicsContactsAndTriggers().RemoveTriggerPairsOfCollider(*this);
    ReleaseColliderFilterWord(*this);
    if (m_StaticActor != nullptr)
        m_StaticActor->release();
    m_StaticActor = nullptr;
    m_Shape = nullptr;
}

void Collider::SetStaticPose()
{
    if (m_StaticActor == nullptr)
        return;
    Matrix4x4f frame;
    if (GetStaticPoseMatrix(frame))
        m_StaticActor->setGlobalPose(PoseOf(frame), true);
}

void Collider::SetContactOffset(float offset)
{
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
    if (m_Shape == nullptr || m_StaticActor == nullptr)
        return AABB(GetOwnTransform().GetPosition(), Vector3f(0, 0, 0));
    const physx::PxTransform pose = m_StaticActor->getGlobalPose() * m_Shape->getLocalPose();
    const physx::PxBounds3 box = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    const Vector3f lo = FromPx(box.minimum), hi = FromPx(box.maximum);
    return AABB((hi + lo) * 0.5f, (hi - lo) * 0.5f);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, ColliderRaycastHit& hit) const
{
    if (m_Shape == nullptr || m_StaticActor == nullptr)
        return false;
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    const physx::PxTransform pose = m_StaticActor->getGlobalPose() * m_Shape->getLocalPose();
    physx::PxRaycastHit found;
    const physx::PxHitFlags flags =
        physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
    const physx::PxU32 count = physx::PxGeometryQuery::raycast(ToPx(origin), ToPx(direction), m_Shape->getGeometry().any(), pose,
                                                               maxDistance, flags, 1, &found, false);
    // A ray starting inside or on the shape reports distance 0: no hit.
    if (count == 0 || !(found.distance > 0.0f))
        return false;
    hit.point = FromPx(found.position);
    hit.normal = FromPx(found.normal);
    hit.distance = found.distance;
    return true;
}

void Collider::SupportedMessagesDidChange(int mask)
{
    Super::SupportedMessagesDidChange(mask);
    if ((uint32_t(mask) & kColliderTriggerStayBit) != 0 && m_Shape != nullptr)
        GetPhysicsContactsAndTriggers().PromoteTriggerPairsOfCollider(*this);
}

void Collider::Deactivate(DeactivateOperation operation)
{
    Cleanup();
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
    m_Material = material;
}

PhysicMaterial* Collider::GetInstantiatedMaterial()
{
    PhysicMaterial* shared = m_Material;
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(shared, GetInstanceID());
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
    out = bodyTransform.GetWorldToLocalMatrixNoScale() * own;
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
    if (bodyObject != nullptr)
        messages |= bodyObject->GetSupportedMessages();
    return ContactReportFlags(messages);
}

void Collider::SetIgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    auto at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = at != m_IgnoredColliders.end() && *at == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(at, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(at);
}

bool Collider::IsIgnoring(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}
