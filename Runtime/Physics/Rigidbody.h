#pragma once
// Rigidbody (class 54): makes its game object a simulated body. It owns one
// dynamic actor of the physics layer; the colliders on its game object and
// on descendants without a body of their own put their shapes on it. The
// component keeps the stored settings (mass, drags, gravity, kinematic,
// constraints, interpolation, collision detection), pushes them to the
// actor and is the scripts' face of the body.
// Threading: main thread only. Errors: masses are clamped to [1e-7, 1e9];
// non-unit rotations and non-positive inertia tensors are refused with an
// error; forces on kinematic bodies, bodies outside the scene and zero
// vectors are ignored.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/ListNode.h"

class Rigidbody;
class Collider;
struct MessageData;

namespace physx
{
class PxRigidDynamic;
class PxActor;
class PxVehicleNoDrive;
struct PxWheelQueryResult;
} // namespace physx

// Constraint bits of m_Constraints.
enum RigidbodyConstraints : int
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
};

// Force modes as scripts pass them; any other value acts as kForceModeForce.
enum ScriptForceMode : int
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

// The pose a body had before the last fixed step, for interpolation.
struct RigidbodyInterpolationNode : ListElement
{
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    Rigidbody* body = nullptr;
    // Held back until the next fixed step (set at creation and by teleports).
    int skip = 1;
};

class Rigidbody : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Rigidbody, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override {}
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(DeactivateOperation operation) override;

    // Engine side.
    // Makes sure an actor exists, in the scene exactly when active.
    void Create(bool active);
    void ReleaseActor(bool reattachColliders);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void SyncActorFromTransform();
    void WakeUp();
    static void WakeUpActor(physx::PxActor* actor);
    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsActorInScene() const { return m_ActorInScene; }
    bool GetKinematicPoseFromTransform() const { return m_KinematicPoseFromTransform; }
    RigidbodyInterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    ListNode<Rigidbody>& GetDepthListNode() { return m_DepthListNode; }
    // The game object's layer (what queries and sweeps use).
    int GetLayer() const;

    // Script side.
    float GetMass() const;
    void SetMass(float mass);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    bool GetAutomaticMassDistribution() const { return m_AutomaticMassDistribution; }
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetPosition() const;
    void SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    void AddForce(const Vector3f& force, int mode = kForceModeForce);
    void AddRelativeForce(const Vector3f& force, int mode = kForceModeForce);
    void AddTorque(const Vector3f& torque, int mode = kForceModeForce);
    void AddRelativeTorque(const Vector3f& torque, int mode = kForceModeForce);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode = kForceModeForce);
    void AddExplosionForce(float explosionForce, const Vector3f& position, float radius, float upwardsModifier, int mode = kForceModeForce);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& point) const;
    // The nearest point of the shapes' world boxes (the earlier shape wins
    // a tie); without shapes the world centre of mass.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float* squaredDistance = nullptr) const;
    void SetDensity(float density);
    void Sleep();
    bool IsSleeping() const;

    // The vehicle its wheel colliders built, its index in the vehicle table
    // (-1 without one) and one query result per wheel slot.
    physx::PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    void SetVehicle(physx::PxVehicleNoDrive* vehicle) { m_Vehicle = vehicle; }
    int GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicleIndex(int index) { m_VehicleIndex = index; }
    physx::PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    // Takes ownership of the array (allocated with new[]); frees the old one.
    void SetWheelQueryResults(physx::PxWheelQueryResult* results);
    // Every wheel of the vehicle lets go of it, which frees the vehicle.
    void ReleaseVehicle();

    // The fixed step's view: pose write-back and interpolation.
    void WritePoseToTransform();
    void Interpolate(float t, float elapsed);
    // True while a body's simulated or interpolated pose is being written
    // to its Transform: the shapes on bodies keep their frames then.
    static bool IsWritingPoses();

protected:
    ~Rigidbody() override;

private:
    void ApplyMass();
    void RemoveInterpolationNode();
    void UpdateInterpolationNode();
    void ReCreateColliders();
    bool CheckUnitRotation(const Quaternionf& q) const;
    bool ForcesApply(const Vector3f& v) const;
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);

    ListNode<Rigidbody> m_DepthListNode;
    physx::PxRigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_ActorInScene = false;
    bool m_AutomaticMassDistribution = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int m_Constraints = 0;
    int m_CollisionDetection = 0;
    int m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint8_t m_Interpolate = 0;
    bool m_KinematicPoseFromTransform = false;
    RigidbodyInterpolationNode* m_InterpolationNode = nullptr;
    physx::PxVehicleNoDrive* m_Vehicle = nullptr;
    int m_VehicleIndex = -1;
    physx::PxWheelQueryResult* m_WheelQueryResults = nullptr;
};

void RegisterClass_Rigidbody();

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", TransferMetaFlags(2048));
    transfer.Transfer(m_Drag, "m_Drag", TransferMetaFlags(2048));
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", TransferMetaFlags(2048));
    transfer.Transfer(m_UseGravity, "m_UseGravity", TransferMetaFlags(2048));
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        transfer.Align();
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(4194305));
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
