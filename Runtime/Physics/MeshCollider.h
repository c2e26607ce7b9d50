#pragma once
// MeshCollider (class 64): collides with a Mesh, as a convex hull or as its
// triangles. The physics mesh is the mesh's shared cooked form with the
// Transform's scale in the geometry, or, under skewing or mirroring scale
// (or a stale shared form), a private mesh cooked with the scale baked in.
// Concave triggers are refused from either side.
// Threading: main thread only. Ownership: a private mesh belongs to the
// collider; the shared one to the Mesh.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Scene/ListNode.h"

// Whether the scale-delta matrix of a Transform cannot be put into a mesh
// scale: non-uniform scale with an off-diagonal element outside
// [-0.01, 0.01] or a negative diagonal element.
bool IsSkewedScaleDelta(const Matrix4x4f& scaleDelta, int transformType);

class MeshCollider : public Collider
{
    REGISTER_DERIVED_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void SmartReset() override {}
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    // The shape of the physics mesh; a non-convex collider under a moving
    // body, or a non-convex trigger, gets none and queues its warning.
    void Create() override;

    // Refused with "Triggers on concave MeshColliders are not supported".
    void SetIsTrigger(bool trigger) override;
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    PPtr<Mesh> GetSharedMeshReference() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);

    // The physics mesh for the current Transform, or null (no mesh, no
    // vertex data, no primitives, cooking failed); scale is what the
    // geometry must carry. Releases an earlier private mesh.
    void* GetPhysicsMesh(Vector3f& scale);
    bool UsesSharedPhysicsMesh() const { return m_UsesSharedPhysicsMesh; }
    // The warning waiting for the next fixed step, or null.
    const char* GetPendingWarning() const { return m_PendingMessageNode.IsInList() ? m_PendingMessage : nullptr; }
    // Logs the queued warnings with their colliders' context, then empties
    // the list (the fixed step's first work).
    static void ReportPendingWarnings(ListHead& list);

protected:
    ~MeshCollider() override = default;
    void ScaleChanged() override;

private:
    void ReleasePrivateMesh();
    void UnlinkNodes();
    static void MeshDeletedMessage(Object* receiver, int messageID, MessageData& data);

    bool m_Convex = false;
    bool m_UsesSharedPhysicsMesh = false;
    PPtr<Mesh> m_Mesh;
    void* m_PrivateMesh = nullptr;
    bool m_PrivateMeshConvex = false;
    PPtr<Mesh> m_AppliedMesh;
    ListNode<Object> m_MeshUserNode{this};
    ListNode<MeshCollider> m_PendingMessageNode{this};
    const char* m_PendingMessage = nullptr;
};

void RegisterClass_MeshCollider();

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
