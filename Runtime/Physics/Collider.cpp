#include "Runtime/Physics/Collider.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics/ColliderGeometry.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(Collider)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

void Collider::Deactivate(DeactivateOperation operation)
{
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
