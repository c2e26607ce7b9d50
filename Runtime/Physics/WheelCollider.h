#pragma once
// WheelCollider (class 146): one wheel of the vehicle that the wheel
// colliders of one Rigidbody share (at most 20 wheels), with its suspension
// spring and damper, two tire friction curves, drive and brake torque and
// steering. It has no shape of its own: its suspension is a ray along the
// body's local down that the vehicle table casts with all others.
// Threading: main thread only; WheelTireForce runs inside the vehicle
// update of the fixed step and reads the curves in place. Errors: logged
// with the component as context; setters clamp (mass, damping, steering)
// and a refused value never reaches the vehicle.
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointTypes.h"

namespace physx
{
class PxVehicleNoDrive;
}

struct WheelFrictionCurve
{
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
    static constexpr const char* GetTypeString() { return "WheelFrictionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "m_ExtremumSlip", TransferMetaFlags(2048));
        transfer.Transfer(extremumValue, "m_ExtremumValue", TransferMetaFlags(2048));
        transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip", TransferMetaFlags(2048));
        transfer.Transfer(asymptoteValue, "m_AsymptoteValue", TransferMetaFlags(2048));
        transfer.Transfer(stiffness, "m_Stiffness", TransferMetaFlags(2048));
    }
    bool operator==(const WheelFrictionCurve&) const = default;
};

// What GetGroundHit fills, in the scripts' order.
struct WheelHit
{
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    Vector3f forwardDir{0, 0, 0};
    Vector3f sidewaysDir{0, 0, 0};
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    REGISTER_DERIVED_CLASS(WheelCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    WheelCollider(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() const override { return m_AttachedRigidbody; }
    // Cleanup, then a wheel on the body found (never the one CreateIgnoring names).
    void Create() override;
    void Cleanup() override;
    void CreateIfNeeded() override;

    int GetWheelIndex() const { return m_WheelIndex; }
    Rigidbody* GetAttachedRigidbody() const { return m_AttachedRigidbody; }
    // True with a wheel slot in a live vehicle.
    bool HasWheel() const;

    // Script side.
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Friction[0]; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Friction[1]; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    float GetMotorTorque() const;
    // A non-finite torque is refused and the vehicle keeps the old one.
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    // Degrees; see the clamps in the source.
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    float GetRpm() const;
    float GetSprungMass() const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    // The scaled lengths: |value x lossy scale y|, at least 1e-5.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;

    // Splits the mass over the vehicle's enabled wheels by their placement.
    static void UpdateSprungMasses(Rigidbody& body, physx::PxVehicleNoDrive& vehicle, float totalMass);
    // The friction curve at slip s >= 0.
    static float CurveValue(const WheelFrictionCurve& curve, float s);
    // The vehicle's tire-force function; shader data is the wheel's two curves.
    static void WheelTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber, float wheelOmega,
                               float wheelRadius, float recipWheelRadius, float restTireLoad, float normalisedTireLoad, float tireLoad,
                               float gravity, float recipGravity, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                               float& tireAlignMoment);

protected:
    ~WheelCollider() override = default;

private:
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignore) const;
    void CreateWheel(const Rigidbody* ignore);
    void AddWheel(Rigidbody& body);
    void SetupWheel(Rigidbody& body, physx::PxVehicleNoDrive& vehicle, int index);
    void UpdateWheelGeometry();
    void PlaceForcePoints();
    void WriteWheelData();
    void WriteSuspensionTravel();
    void WakeBody() const;
    physx::PxVehicleNoDrive* Vehicle() const;
    static void WheelTransformChanged(Object* receiver, int messageID, MessageData& data);
    static void WheelForceRecreate(Object* receiver, int messageID, MessageData& data);
    static void WheelLayersChanged(Object* receiver, int messageID, MessageData& data);
    void TransformChangedMask(int mask);

    Vector3f m_Center{0, 0, 0};
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    // Forward then sideways: the pair is the wheel's tire-force data.
    WheelFrictionCurve m_Friction[2] = {WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f},
                                        WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    Rigidbody* m_AttachedRigidbody = nullptr;
    int m_WheelIndex = -1;
};

// The wheel colliders in the slots of a vehicle, in slot order.
std::vector<WheelCollider*> WheelsOfVehicle(const physx::PxVehicleNoDrive* vehicle);

void RegisterClass_WheelCollider();

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The collider's material and trigger flag are not part of a wheel.
    Velka::Component::Transfer(transfer);
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", TransferMetaFlags(2048));
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", TransferMetaFlags(2048));
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", TransferMetaFlags(2048));
    transfer.Transfer(m_Mass, "m_Mass", TransferMetaFlags(2048));
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", TransferMetaFlags(2048));
    transfer.Transfer(m_Friction[0], "m_ForwardFriction");
    transfer.Transfer(m_Friction[1], "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(257));
    transfer.Align();
}
