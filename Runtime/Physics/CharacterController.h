#pragma once
// CharacterController (class 143): a collider that moves a capsule through
// the scene without dynamics, over one capsule controller of the physics
// layer's controller manager (one manager per main scene). Move slides
// along walls, climbs steps up to the step offset and refuses slopes above
// the slope limit; SimpleMove adds gravity; hits of a move are sent to the
// game object as "OnControllerColliderHit" with a ControllerColliderHit.
// Threading: main thread only. Errors: setters clamp with the messages the
// component is known by; a failed creation logs why, and the component then
// moves nothing.
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Physics/Collider.h"

namespace physx
{
class PxController;
class PxControllerManager;
} // namespace physx

class CharacterController;

// What "OnControllerColliderHit" carries (message data type 100003).
struct ControllerColliderHit
{
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    Vector3f moveDirection{0, 0, 0};
    float moveLength = 0.0f;
    int push = 0;
};

// The managed form of a hit (a MonoObject*), made by the bindings; null
// without the scripting runtime.
void* ConvertControllerHitToManaged(const ControllerColliderHit& hit);

// Collision flags of a move.
enum CollisionFlags : int
{
    kCollisionSides = 1,
    kCollisionAbove = 2,
    kCollisionBelow = 4,
};

class CharacterController final : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterController(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void Create() override;
    void Cleanup() override;
    void SetIsTrigger(bool trigger) override;

    // Returns the collision flags.
    int Move(const Vector3f& displacement);
    // Returns whether it is grounded afterwards.
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kCollisionBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return m_CollisionFlags; }
    // The world box of the capsule.
    AABB GetControllerBounds() const;
    physx::PxController* GetController() const { return m_Controller; }
    // The manager went away with the controller in it.
    void ForgetController();

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float limit);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    // The scaled capsule: radius and the cylinder's height.
    void GetScaledCapsule(float& radius, float& height) const;

protected:
    ~CharacterController() override = default;
    void ScaleChanged() override;
    void TransformChanged(int mask) override;

private:
    void DestroyController();
    void ApplySize();
    void Validate();
    Vector3f WorldCenter() const;

    physx::PxController* m_Controller = nullptr;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center{0, 0, 0};
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity{0, 0, 0};
    Vector3f m_LastGroundedSpeed{0, 0, 0};
    int m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
    bool m_MovingItself = false;
};

void RegisterClass_CharacterController();

// The controller manager of the main scene, made with it; null without one.
physx::PxControllerManager* GetControllerManager();
void CreateControllerManager();
void ReleaseControllerManager();

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", TransferMetaFlags(2048));
    transfer.Transfer(m_Radius, "m_Radius", TransferMetaFlags(2048));
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", TransferMetaFlags(2048));
    transfer.Transfer(m_StepOffset, "m_StepOffset", TransferMetaFlags(2048));
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", TransferMetaFlags(2048));
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    if (transfer.IsReading() && transfer.IsOldVersion(1) && m_SlopeLimit > 45.0f)
        m_SlopeLimit = 45.0f;
}
