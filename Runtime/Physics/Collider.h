#pragma once
// Collider (class 56, abstract): what every collision shape kind shares: the
// shared material, the trigger and enabled flags, the contact offset, the
// sorted list of colliders this one ignores, the contact-report flags its
// game objects' scripts request and the frames handed to the physics engine,
// which are refused (with an error naming the scene path) when not finite.
// Threading: main thread only. Ownership: the ignore list holds plain
// pointers; a deactivated collider leaves every list it is in.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Transform;
class Rigidbody;
struct MessageData;

namespace physx
{
class PxGeometry;
class PxShape;
class PxRigidStatic;
class PxRigidActor;
class PxMaterial;
} // namespace physx

// What a raycast against one collider found.
struct ColliderRaycastHit
{
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    float distance = 0.0f;
};

class Collider : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Collider, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;
    // Trigger pairs of the collider start getting stays once its game
    // object handles "OnTriggerStay".
    void SupportedMessagesDidChange(int mask) override;

    // The shape, on the collider's own static actor in the physics
    // manager's scene; none until the game object is active, the collider
    // enabled and the physics layer up. Kinds build their geometry.
    virtual void Create() {}
    virtual void CreateIfNeeded();
    // Create, attaching to a body other than the one given (a body that
    // lets its colliders go).
    void CreateIgnoring(Rigidbody* ignore);
    // With a shape: Cleanup, then Create.
    void ReCreate();
    // Releases the shape (and the static actor); kinds that own more release it too.
    virtual void Cleanup();
    // The body whose actor carries the shape, or null (no shape, static).
    virtual Rigidbody* GetRigidbody() const;
    // The body on the game object, else on the nearest ancestor, whose game
    // object is active and which is not the one to ignore.
    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignore) const;
    physx::PxShape* GetShape() const { return m_Shape; }
    // Moves the static actor to GetStaticPoseMatrix, or on a body the shape
    // to GetRelativeMatrix; a non-finite frame is reported and leaves the
    // shape where it was.
    void SetStaticPose();
    // Without a shape nothing is stored; a value not greater than 0 (NaN
    // included) is refused with "Contact offset must be greater than zero".
    void SetContactOffset(float offset);
    // The world box of the shape; without one the Transform's position with
    // no extent.
    AABB GetBounds() const;
    // False without a shape, and for rays starting inside or on it.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, ColliderRaycastHit& hit) const;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    // With a shape its flags follow, and the body's mass is recomputed.
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // The world frame of the shape: the Transform's world rotation and
    // position, no scale; kinds with a centre or an axis override it.
    virtual void GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const;

    PPtr<PhysicMaterial> GetMaterialReference() const { return m_Material; }
    // Refused with an error on kinds without materials.
    void SetMaterial(PPtr<PhysicMaterial> material);
    // The material getter of scripts: an "(Instance)" copy owned by this
    // collider, made once and then assigned as the shared material.
    PhysicMaterial* GetInstantiatedMaterial();
    float GetContactOffset() const { return m_ContactOffset; }

    // The frame relative to the body's Transform (its world-to-local matrix
    // without scale times GetTransformMatrix); false with the error when an
    // element is not finite.
    bool GetRelativeMatrix(const Transform& bodyTransform, Matrix4x4f& out) const;
    // The static actor's frame, the same check applied.
    bool GetStaticPoseMatrix(Matrix4x4f& out) const;

    // The contact-report flags of the game object's scripts, joined with
    // those of the body's game object when one is given.
    uint32_t GetContactReportFlags(const Velka::GameObject* bodyObject) const;

    // Sorted by address, no duplicates; the collider itself is never stored.
    void SetIgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoring(const Collider& other) const;
    size_t GetIgnoredCount() const { return m_IgnoredColliders.size(); }

protected:
    ~Collider() override = default;
    const Transform& GetOwnTransform() const;
    void ReportNonFiniteMatrix() const;
    void CreateWithGeometry(const physx::PxGeometry& geometry);
    // After a kind's setter moved or resized the shape: the mass frame of
    // the body carrying it follows.
    void UpdateBodyMassFrame();
    // Scale bit of a Transform change: kinds rebuild their geometry.
    virtual void ScaleChanged() {}
    // Every Transform change a shape saw, after the collider's own handling.
    virtual void TransformChanged(int) {}
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void ForceRecreateMessage(Object* receiver, int messageID, MessageData& data);
    // The game object's layer (or tag) changed: the shape's filter words
    // take the layer, and its pairs are filtered again.
    static void LayerChangedMessage(Object* receiver, int messageID, MessageData& data);
    // The layer material of m_Material, else the layer's default.
    physx::PxMaterial* GetLayerMaterial() const;
    bool CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, physx::PxMaterial& material, int mode, bool disabled);

    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset = 0.0f;
    physx::PxShape* m_Shape = nullptr;
    physx::PxRigidStatic* m_StaticActor = nullptr;
    // The body Create must pass over, while CreateIgnoring runs.
    const Rigidbody* m_CreateIgnoring = nullptr;
};

void RegisterClass_Collider();

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", TransferMetaFlags(2048));
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", TransferMetaFlags(2048));
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(257));
    transfer.Align();
}
