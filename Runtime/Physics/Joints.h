#pragma once
// Joints: the abstract Joint (class 57) links the Rigidbody on its own game
// object to a connected Rigidbody or to the world through one joint of the
// physics layer, which exists only while the game object is active; the
// settings live in the component and are pushed whenever the layer's joint
// exists. FixedJoint (138), HingeJoint (59, a revolute joint, or a D6 one
// while its spring is on without its motor) and SpringJoint (145, a
// distance joint) are the simple kinds.
// Threading: main thread only. Errors: setters clamp as documented; a
// non-finite anchor, axis, limit, spring or motor is refused with one error
// and the old value kept; connecting a joint to its own body logs an error
// and keeps the old body. A joint the layer breaks is reported by the
// contacts code ("OnJointBreak") and destroyed there.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/JointTypes.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Rigidbody;
namespace physx
{
class PxJoint;
class PxRigidActor;
} // namespace physx

class Joint : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Joint, Component)
public:
    Joint(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // World anchor, axis and secondary direction.
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;
    // flags: 1 rotations, 2 positions, 3 both.
    virtual void ApplyAxes(int flags);

    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(PPtr<Rigidbody> body);
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool value);
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    physx::PxJoint* GetPxJoint() const { return m_Joint; }

protected:
    ~Joint() override = default;

    void SetupAxes(int flags);
    Vector3f CalculateWorldConnectedAnchor(bool autoConfigure);
    void FinalizeCreateImpl(bool swapBodies);
    void ReleaseJoint();
    void WakeActors();
    Rigidbody* OwnBody() const;
    Rigidbody* ResolvedConnectedBody() const;
    // The own body's actor (made if missing), or null without a body.
    physx::PxRigidActor* PrepareOwnActor();
    // The connected body's actor when it resolves and is active, else null.
    physx::PxRigidActor* PrepareConnectedActor();
    // Logs the refusal of a non-finite value once per call.
    bool Refuse(const char* what) const;
    bool CanApply() const;

    template<class TransferFunction>
    void TransferHead(TransferFunction& transfer, bool anchors, bool axis);
    template<class TransferFunction>
    void TransferTail(TransferFunction& transfer);

    physx::PxJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor{0, 0, 0};
    Vector3f m_ConnectedAnchor{0, 0, 0};
    Vector3f m_Axis{1, 0, 0};
    bool m_FramesDirty = true;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;
};

class FixedJoint final : public Joint
{
    REGISTER_DERIVED_CLASS(FixedJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    FixedJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    void Reset() override;
    void Create() override;

protected:
    ~FixedJoint() override = default;
};

class HingeJoint final : public Joint
{
    REGISTER_DERIVED_CLASS(HingeJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    void CheckConsistency() override;
    void Create() override;

    const JointMotor& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor& motor);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetSpring(const JointSpring& spring);
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseSpring(bool value);
    bool IsD6() const;
    // Degrees per second, and degrees in (-180, 180]; 0 without a joint.
    float GetVelocity() const;
    float GetAngle() const;

protected:
    ~HingeJoint() override = default;

private:
    void Rebuild();
    void ApplyMotor();
    void ApplyUseMotor();
    void ApplyUseLimits();
    void ApplyLimits();
    void ApplySpring();
    void SwitchKind(bool motorCall);

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_InitialRelativeRotation{0, 0, 0, 1};
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_UseD6 = false;
};

class SpringJoint final : public Joint
{
    REGISTER_DERIVED_CLASS(SpringJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float value);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float value);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float value);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float value);
    float GetTolerance() const { return m_Tolerance; }
    void SetTolerance(float value);

protected:
    ~SpringJoint() override = default;

private:
    void ApplyDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};

void RegisterClass_Joint();
void RegisterClass_FixedJoint();
void RegisterClass_HingeJoint();
void RegisterClass_SpringJoint();

template<class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool anchors, bool axis)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    if (anchors)
    {
        Vector3fField anchor{m_Anchor};
        transfer.Transfer(anchor, "m_Anchor", TransferMetaFlags(2048));
    }
    if (axis)
    {
        Vector3fField axisField{m_Axis};
        transfer.Transfer(axisField, "m_Axis", TransferMetaFlags(2048));
    }
    if (anchors)
    {
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", TransferMetaFlags(2048));
        transfer.Align();
        Vector3fField connected{m_ConnectedAnchor};
        transfer.Transfer(connected, "m_ConnectedAnchor", TransferMetaFlags(2048));
    }
}

template<class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, false, false);
    TransferTail(transfer);
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, true, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferHead(transfer, true, false);
    transfer.Transfer(m_Spring, "m_Spring", TransferMetaFlags(2048));
    transfer.Transfer(m_Damper, "m_Damper", TransferMetaFlags(2048));
    transfer.Transfer(m_MinDistance, "m_MinDistance", TransferMetaFlags(2048));
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", TransferMetaFlags(2048));
    transfer.Transfer(m_Tolerance, "m_Tolerance", TransferMetaFlags(2048));
    TransferTail(transfer);
}
