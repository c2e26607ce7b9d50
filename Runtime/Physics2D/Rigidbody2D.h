#pragma once
// Rigidbody2D (class 50): puts its game object under 2D physics. It owns one
// solver body in the 2D world while its game object is active, is the body's
// owner (the solver asks it for mass, inertia and centre at every mass
// reset), keeps the body's settings in its stored fields and carries the pose
// record the world manager writes back and interpolates with.
// Threading: main thread only. Errors: values are clamped silently;
// operations that need a body do nothing without one; a script operation
// given a non-finite value logs one error and leaves the body unchanged.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/ListNode.h"

class Collider2D;
class Rigidbody2D;
class Transform;
struct RootMotionData;
class b2Joint;
class b2World;
struct MessageData;

// Flags of m_Constraints.
enum Rigidbody2DConstraints : int
{
    kRigidbody2DFreezePositionX = 1,
    kRigidbody2DFreezePositionY = 2,
    kRigidbody2DFreezeRotation = 4,
};

enum Rigidbody2DInterpolation : uint8_t
{
    kRigidbody2DInterpolateNone = 0,
    kRigidbody2DInterpolate = 1,
    kRigidbody2DExtrapolate = 2,
};

// What the world manager writes back and interpolates with.
struct Rigidbody2DPoseRecord : ListElement
{
    Rigidbody2D* owner = nullptr;
    Vector3f previousPosition{0, 0, 0};
    Quaternionf previousRotation{0, 0, 0, 1};
    Vector3f writtenPosition{0, 0, 0};
    Quaternionf writtenRotation{0, 0, 0, 1};
    Vector3f currentPosition{0, 0, 0};
    Quaternionf currentRotation{0, 0, 0, 1};
    Vector2f savedLinearVelocity{0, 0};
    float savedAngularVelocity = 0.0f; // radians per second
    bool writing = false;
    bool previousPoseValid = false;
    bool positionMovePending = false;
    bool rotationMovePending = false;
};

class Rigidbody2D final : public Velka::Component, public b2BodyOwner
{
    REGISTER_DERIVED_CLASS(Rigidbody2D, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;

    // The body's life.
    void Create();
    // handOverColliders false: the colliders on the body forget its fixtures
    // instead of moving to the next body up.
    void DestroyBody(DeactivateOperation operation, bool handOverColliders = true);
    // The world goes away with the body still in it: let go without touching it.
    void ForgetBody();
    b2Body* GetBody() const { return m_Body; }
    bool IsBodyActive() const { return m_Body != nullptr && m_Body->IsActive(); }

    // b2BodyOwner: the engine's mass rules.
    float GetBodyMass() const override { return m_Mass; }
    bool UsesCustomInertia() const override { return m_InertiaOverrideSet; }
    float GetCustomInertia() const override { return m_InertiaOverride; }
    bool UsesCustomCenterOfMass() const override { return m_CenterOfMassOverrideSet; }
    b2Vec2 GetCustomCenterOfMass() const override { return b2Vec2(m_CenterOfMassOverride.x, m_CenterOfMassOverride.y); }
    // Fixed rotation and the position freezes from m_Constraints.
    void ApplyConstraints(bool removeOnly = false) override;

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kRigidbody2DFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(uint8_t mode);
    uint8_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(uint8_t mode);
    uint8_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(uint8_t mode);
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    void SetInertia(float inertia);
    float GetInertia() const;
    void SetSimulated(bool simulated);
    bool IsSimulated() const;
    bool IsSleeping() const;
    void SetSleeping(bool sleeping);

    // Velocity as scripts read it: the saved one while a move is pending.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);

    // The body's origin; without a body the transform's (x, y).
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    // Degrees; without a body the transform's turn about z.
    float GetRotation() const;
    void SetRotation(float degrees);
    // Towards a target within the next fixed step: the velocity that gets
    // there, restored with the drag once the step is over.
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);

    // Mode 0 a force until the step, else an impulse; dynamic bodies only.
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    // In the body's units (radians).
    void AddTorque(float torque, int mode);

    // Between world space and the body's; (0, 0) without a body.
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;

    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(int layerMask) const;

    // "OnAnimatorMoveBuiltin".
    void AnimatorMove(RootMotionData& motion);

    // The world manager's operations on the pose record.
    Rigidbody2DPoseRecord& GetPoseRecord() { return m_Pose; }
    const Rigidbody2DPoseRecord& GetPoseRecord() const { return m_Pose; }
    ListNode<Rigidbody2D>& GetDepthListNode() { return m_DepthListNode; }
    void ShiftPoses();
    void ResetPoses(bool toWritten);
    // The pending moves end here; they come with the script operations.
    void EndPositionMove();
    void EndRotationMove();
    // A body whose pose is not finite goes back to the origin, at rest.
    void ResetNonFiniteBody();
    // The body's pose onto the transform (the write-back of a fixed step).
    void WriteBodyPoseToTransform();
    // The same inside the world manager's write-back, while this
    // rigidbody's own receipt of the transform's change is a no-op: the
    // transform and whether another component on the game object receives
    // the change are kept from the last write-back with the same stamp
    // (Physics2DManager::GetListenerStamp), and the change goes unsent when
    // nobody else would hear it.
    void WriteBodyPoseToTransformInStep(uint64_t listenerStamp);
    // A hint for the write-back a body or two ahead: starts loading the
    // solver body and the kept transform. Changes nothing.
    void PrefetchWriteBack() const;

    // "OnTransformChanged".
    void TransformChanged(int changeMask);

    // Rebuilds the joint components' solver joints on the body.
    void RefreshJoints();
    // The contact filter looks again at the body's fixtures.
    void RefilterAttachedColliders();

    b2Joint* GetFreezeXJoint() const { return m_FreezeXJoint; }
    b2Joint* GetFreezeYJoint() const { return m_FreezeYJoint; }

protected:
    ~Rigidbody2D() override;

private:
    void WakeBody();
    // heard false: nobody but this rigidbody receives the transform's change.
    void WritePoseTo(Transform& transform, bool heard);
    void RecreateCollidersBelow(Transform& transform);
    void ClampStoredValues();
    b2Joint* CreateFreezeJoint(b2World& world, b2Body& ground, const b2Vec2& axis);
    static void DestroyFreezeJoint(b2World& world, b2Joint*& joint);
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void AnimatorMoveMessage(Object* receiver, int messageID, MessageData& data);
    void MoveRotationRadians(float target);
    void AddForceAt(const b2Vec2& force, const b2Vec2& point, int mode);

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_IsKinematic = false;
    int m_Constraints = 0;
    uint8_t m_Interpolate = kRigidbody2DInterpolateNone;
    uint8_t m_SleepingMode = 1;
    uint8_t m_CollisionDetection = 0;
    bool m_CenterOfMassOverrideSet = false;
    bool m_InertiaOverrideSet = false;
    Vector2f m_CenterOfMassOverride{0, 0};
    float m_InertiaOverride = 1.0f;
    b2Body* m_Body = nullptr;
    b2Joint* m_FreezeXJoint = nullptr;
    b2Joint* m_FreezeYJoint = nullptr;
    ListNode<Rigidbody2D> m_DepthListNode;
    // The write-back's view of the game object, next to the depth node so
    // that the write-back finds it on a line it reads anyway; 0 is no stamp.
    Transform* m_WriteBackTransform = nullptr;
    uint64_t m_WriteBackStamp = 0;
    bool m_WriteBackHeard = true;
    Rigidbody2DPoseRecord m_Pose;
};

// The Rigidbody2D a collider on the game object attaches to: the object's own
// or the nearest ancestor's, skipping inactive ones and the excluded one.
Rigidbody2D* FindAttachedRigidbody2D(Velka::GameObject* gameObject, const Rigidbody2D* excluded);

// The 2D angle of a rotation, radians: 2 atan2(z, w) with q negated when w < 0.
float Physics2DAngleOf(const Quaternionf& rotation);

void RegisterClass_Rigidbody2D();

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(0x400001));
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        if (transfer.DidReadLastProperty())
            m_Constraints = fixedAngle ? (m_Constraints | kRigidbody2DFreezeRotation) : (m_Constraints & ~kRigidbody2DFreezeRotation);
    }
}
