#pragma once
// ConstantForce (class 75): pushes the Rigidbody on its own game object by
// four fixed vectors every fixed step: a world force, a local force, a world
// torque and a local torque, all as continuous forces.
// Threading: main thread only. Errors: without a Rigidbody on the same game
// object each step logs "ConstantForce requires a Rigidbody component, but
// non is present." and applies nothing.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

class ConstantForce : public Behaviour
{
    REGISTER_DERIVED_CLASS(ConstantForce, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ConstantForce(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& v) { m_Force = v; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& v) { m_RelativeForce = v; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& v) { m_Torque = v; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& v) { m_RelativeTorque = v; }

protected:
    ~ConstantForce() override = default;

private:
    Vector3f m_Force{0, 0, 0};
    Vector3f m_RelativeForce{0, 0, 0};
    Vector3f m_Torque{0, 0, 0};
    Vector3f m_RelativeTorque{0, 0, 0};
    BehaviourListNode m_FixedUpdateNode{this};
};

void RegisterClass_ConstantForce();

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector3fField force{m_Force};
    transfer.Transfer(force, "m_Force");
    Vector3fField relativeForce{m_RelativeForce};
    transfer.Transfer(relativeForce, "m_RelativeForce");
    Vector3fField torque{m_Torque};
    transfer.Transfer(torque, "m_Torque");
    Vector3fField relativeTorque{m_RelativeTorque};
    transfer.Transfer(relativeTorque, "m_RelativeTorque");
}
