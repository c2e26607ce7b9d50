#pragma once
// ConstantForce2D (class 247): every fixed step pushes the Rigidbody2D on its
// own game object (never a parent's) with a world force, a body-space force
// and a torque given in degrees, all as continuous forces; kinematic bodies
// and game objects without a rigidbody are left alone.
// Threading: main thread only. Errors: none; values that are not finite are
// reset to zero by CheckConsistency.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

class ConstantForce2D final : public PhysicsUpdateBehaviour2D
{
    REGISTER_DERIVED_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    ConstantForce2D(MemLabelId label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void FixedUpdate() override;

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

protected:
    ~ConstantForce2D() override = default;

private:
    Vector2f m_Force{0, 0};
    Vector2f m_RelativeForce{0, 0};
    float m_Torque = 0;
};

void RegisterClass_ConstantForce2D();

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector2fField force{m_Force};
    transfer.Transfer(force, "m_Force");
    Vector2fField relativeForce{m_RelativeForce};
    transfer.Transfer(relativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}
