/*
 * Turns a mesh into a PhysX shape and keeps that shape in step with the mesh, the convex flag and
 * the Transform's scale. Create and ScaleChanged both get their mesh and geometry scale from
 * GetPhysicsMesh, which chooses between the shared cooked mesh and a private one. Combinations
 * that cannot have a shape leave a message and a list node instead, and ReportPendingWarnings
 * later drains that list. UnlinkNodes takes the collider out of both lists it can be in, the
 * mesh's users and the pending warnings, before it is deactivated or torn down.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <cmath>

#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshCollider, &MeshCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
constexpr const char* kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
// Create stores a pointer to this text in m_PendingMessage, not a copy, so it has to outlive the
// wait until the queue is drained; a string literal does.
constexpr const char* kMovingConcaveWarning =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velka 5.\nIf you want to use a non-convex mesh "
    "either make the Rigidbody kinematic or remove the Rigidbody component.";
constexpr const char* kConcaveTriggerWarning = "Non-convex MeshCollider cannot be used as a trigger in Velka 5.\nIf you want to use this "
                                               "mesh as a trigger you have to make the MeshCollider convex.";
} // namespace

bool IsSkewedScaleDelta(const Matrix4x4f& m, int transformType)
{
    // Without the non-uniform flag the matrix is not examined at all.
    if (!(transformType & kNonUniformScaleTransform))
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float v = m.Get(row, column);
            // A diagonal of (2, 3, 1) with an off-diagonal 0.005 passes as plain scale; an
            // off-diagonal 0.02 or a diagonal -1 counts as skewed. A zero on the diagonal is not
            // skew.
            if (row == column ? v < 0.0f : (v < -0.01f || v > 0.01f))
                return true;
        }
    return false;
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void MeshCollider::Reset()
{
    // The mesh reference is left as it was; of this class's own fields only the convex flag goes
    // back to its default.
    Super::Reset();
    m_Convex = false;
}

void MeshCollider::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshCollider), kDidDeleteMesh, &MeshDeletedMessage, kDidDeleteMesh.m_DataType);
}

// Unlinks before the cleanup so that neither list still holds this collider once its shape is
// dropped. m_Mesh is not cleared here.
void MeshCollider::MeshDeletedMessage(Object* receiver, int, MessageData&)
{
    auto& collider = *static_cast<MeshCollider*>(receiver);
    collider.UnlinkNodes();
    collider.Cleanup();
}

void MeshCollider::MainThreadCleanup()
{
    UnlinkNodes();
    Super::MainThreadCleanup();
    // The private mesh goes last, after the base class has finished its own teardown.
    ReleasePrivateMesh();
}

void MeshCollider::UnlinkNodes()
{
    m_MeshUserNode.RemoveFromList();
    m_PendingMessageNode.RemoveFromList();
}

void MeshCollider::Deactivate(DeactivateOperation operation)
{
    // This also drops a warning that is still queued, so a collider deactivated before the queue
    // is drained reports nothing.
    UnlinkNodes();
    Super::Deactivate(operation);
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading can replace m_Mesh without going through SetSharedMesh. Comparing it with the mesh
    // of the last Create catches that and rebuilds the shape; an unchanged mesh costs nothing
    // here.
    if (m_Shape != nullptr && m_Mesh != m_AppliedMesh && IsActive())
        Create();
    Super::AwakeFromLoad(mode);
}

void MeshCollider::Create()
{
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded before the physics mesh is requested, so it names the last mesh tried, even when no
    // shape comes of it.
    m_AppliedMesh = m_Mesh;
    Vector3f scale;
    void* physicsMesh = GetPhysicsMesh(scale);
    if (physicsMesh == nullptr)
        return;
    m_Mesh->AddObjectUser(m_MeshUserNode);
    // A warning queued by an earlier Create is withdrawn here, and is queued again below only if
    // the present state still calls for it.
    m_PendingMessageNode.RemoveFromList();
    const physx::PxMeshScale meshScale(physx::PxVec3(scale.x, scale.y, scale.z), physx::PxQuat());
    // Convex shapes return before the body and trigger tests, which restrict triangle meshes only.
    if (m_Convex)
    {
        CreateWithGeometry(physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(physicsMesh), meshScale));
        return;
    }
    const Rigidbody* body = FindNewAttachedRigidbody(m_CreateIgnoring);
    // The body is tested first, so a concave trigger under a non-kinematic body reports the body
    // warning, not the trigger one.
    if (body != nullptr && !body->GetIsKinematic())
        m_PendingMessage = kMovingConcaveWarning;
    else if (m_IsTrigger)
        m_PendingMessage = kConcaveTriggerWarning;
    else
    {
        CreateWithGeometry(physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(physicsMesh), meshScale));
        return;
    }
    // Without a manager the node stays out of the list, and GetPendingWarning then returns null
    // although m_PendingMessage is set.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->GetPendingMeshWarnings().push_back(m_PendingMessageNode);
}

void MeshCollider::ScaleChanged()
{
    // With no shape there is nothing to rescale; the next Create reads the current scale itself.
    if (m_Shape == nullptr)
        return;
    Vector3f scale;
    void* physicsMesh = GetPhysicsMesh(scale);
    if (physicsMesh == nullptr)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", GetInstanceID());
        return;
    }
    const physx::PxMeshScale meshScale(physx::PxVec3(scale.x, scale.y, scale.z), physx::PxQuat());
    // PhysX does not let setGeometry change a shape's geometry type, so the branch follows the
    // type the shape already has.
    if (m_Shape->getGeometryType() == physx::PxGeometryType::eCONVEXMESH)
        m_Shape->setGeometry(physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(physicsMesh), meshScale));
    else
        m_Shape->setGeometry(physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(physicsMesh), meshScale));
}

void MeshCollider::ReportPendingWarnings(ListHead& list)
{
    while (!list.empty())
    {
        auto* node = static_cast<ListNode<MeshCollider>*>(list.begin());
        MeshCollider& collider = *node->GetData();
        // Removing the node is what advances the loop, because begin() then yields the next one.
        // From here on GetPendingWarning returns null for this collider.
        node->RemoveFromList();
        VelkaStr context = DescribeHierarchyPath(collider.GetGameObjectPtr());
        if (const Mesh* mesh = collider.m_Mesh)
        {
            if (!context.empty())
                context += ", ";
            context += "Mesh asset path \"\" Mesh name \"";
            context += mesh->GetName();
            context += "\"";
        }
        VelkaStr text = collider.m_PendingMessage != nullptr ? collider.m_PendingMessage : "";
        text += " ";
        text += context;
        ErrorStringObject(text.c_str(), collider.GetInstanceID());
    }
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTriggerError, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    // Together with the test in SetIsTrigger this fixes the order for callers: make the collider
    // convex before making it a trigger, and clear the trigger before making it concave. State
    // that arrives by loading skips both setters and is handled in Create.
    if (!convex && m_IsTrigger)
    {
        ErrorStringObject(kConcaveTriggerError, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create();
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (GetGameObjectPtr() != nullptr && IsActive() && m_Enabled)
        Create();
}

void MeshCollider::ReleasePrivateMesh()
{
    if (m_PrivateMesh == nullptr)
        return;
    // The release goes by the flag saved at cooking time, not by m_Convex. After SetConvex(true)
    // on a collider with a private triangle mesh, m_Convex is already true while the pointer still
    // refers to a PxTriangleMesh.
    if (m_PrivateMeshConvex)
        static_cast<physx::PxConvexMesh*>(m_PrivateMesh)->release();
    else
        static_cast<physx::PxTriangleMesh*>(m_PrivateMesh)->release();
    m_PrivateMesh = nullptr;
}

void* MeshCollider::GetPhysicsMesh(Vector3f& scale)
{
    // The unit scale stands for the private path, where the scale is cooked into the vertices and
    // must not be applied a second time by the geometry.
    scale = Vector3f(1, 1, 1);
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || !mesh->HasVertexData() || mesh->GetPrimitiveCount() == 0 || GetGameObjectPtr() == nullptr)
        return nullptr;
    Matrix4x4f delta;
    const int type = GetOwnTransform().CalculateTransformMatrixScaleDelta(delta);
    IMeshCollisionData* shared = mesh->GetCollisionData();
    ReleasePrivateMesh();
    // The shared form serves only while it exists, is up to date and the scale fits on three axes.
    if (IsSkewedScaleDelta(delta, type) || shared == nullptr || shared->HasChanged())
    {
        m_UsesSharedPhysicsMesh = false;
        m_PrivateMesh = CreateCollisionMesh(*mesh, m_Convex, delta, type);
        m_PrivateMeshConvex = m_Convex;
        return m_PrivateMesh;
    }
    m_UsesSharedPhysicsMesh = true;
    // Only the diagonal is carried over; off-diagonal values small enough to pass the skew test
    // are dropped.
    scale = Vector3f(delta.Get(0, 0), delta.Get(1, 1), delta.Get(2, 2));
    return m_Convex ? shared->GetSharedNxConvexMesh(*mesh) : shared->GetSharedNxMesh(*mesh);
}
