#include "Runtime/Physics/MeshCollider.h"

#include <cmath>

#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(MeshCollider)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
constexpr const char* kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
} // namespace

bool IsSkewedScaleDelta(const Matrix4x4f& m, int transformType)
{
    if (!(transformType & kNonUniformScaleTransform))
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float v = m.Get(row, column);
            if (row == column ? v < 0.0f : (v < -0.01f || v > 0.01f))
                return true;
        }
    return false;
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
}

void MeshCollider::MainThreadCleanup()
{
    ReleasePrivateMesh();
    Super::MainThreadCleanup();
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
    if (!convex && m_IsTrigger)
    {
        ErrorStringObject(kConcaveTriggerError, GetInstanceID());
        return;
    }
    m_Convex = convex;
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

void MeshCollider::ReleasePrivateMesh()
{
    if (m_PrivateMesh == nullptr)
        return;
    if (m_PrivateMeshConvex)
        static_cast<physx::PxConvexMesh*>(m_PrivateMesh)->release();
    else
        static_cast<physx::PxTriangleMesh*>(m_PrivateMesh)->release();
    m_PrivateMesh = nullptr;
}

void* MeshCollider::GetPhysicsMesh(Vector3f& scale)
{
    scale = Vector3f(1, 1, 1);
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || !mesh->HasVertexData() || mesh->GetPrimitiveCount() == 0 || GetGameObjectPtr() == nullptr)
        return nullptr;
    Matrix4x4f delta;
    const int type = GetOwnTransform().CalculateTransformMatrixScaleDelta(delta);
    IMeshCollisionData* shared = mesh->GetCollisionData();
    ReleasePrivateMesh();
    if (IsSkewedScaleDelta(delta, type) || shared == nullptr || shared->HasChanged())
    {
        m_UsesSharedPhysicsMesh = false;
        m_PrivateMesh = CreateCollisionMesh(*mesh, m_Convex, delta, type);
        m_PrivateMeshConvex = m_Convex;
        return m_PrivateMesh;
    }
    m_UsesSharedPhysicsMesh = true;
    scale = Vector3f(delta.Get(0, 0), delta.Get(1, 1), delta.Get(2, 2));
    return m_Convex ? shared->GetSharedNxConvexMesh(*mesh) : shared->GetSharedNxMesh(*mesh);
}
