#pragma once
// PointEffector2D (class 250): pushes bodies touching its colliders away from
// a source point (a positive magnitude) or pulls them towards it (negative),
// with a constant, inverse-linear or inverse-squared law whose divisor never
// drops below 1, and slows them by its drags; one force per contact.
#include "Runtime/Physics2D/Effectors/Effector2D.h"

class PointEffector2D final : public Effector2D
{
    REGISTER_DERIVED_CLASS(PointEffector2D, Effector2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PointEffector2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(Effector2DContact&) override {}
    void OnContactPreSolve(Effector2DContact&) override {}
    void StepFixedUpdate(float dt) override;
    bool NeedsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    // 0 the effector's rigidbody, 1 its collider.
    uint8_t GetForceSource() const { return m_ForceSource; }
    void SetForceSource(uint8_t source) { m_ForceSource = source; }
    // 0 the other body's centre of mass, 1 the other collider.
    uint8_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(uint8_t target) { m_ForceTarget = target; }
    // 0 constant, 1 inverse linear, 2 inverse squared.
    uint8_t GetForceMode() const { return m_ForceMode; }
    void SetForceMode(uint8_t mode) { m_ForceMode = mode; }

protected:
    ~PointEffector2D() override = default;

private:
    Rand m_Random{0};
    float m_ForceMagnitude = -10;
    float m_ForceVariation = 0;
    float m_DistanceScale = 1;
    float m_Drag = 0;
    float m_AngularDrag = 0;
    uint8_t m_ForceSource = 0;
    uint8_t m_ForceTarget = 0;
    uint8_t m_ForceMode = 0;
};

void RegisterClass_PointEffector2D();

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}
