#pragma once
// AreaEffector2D (class 249): pushes every body touching its colliders in one
// direction, the angle local to the effector or global, and slows them by its
// drags; one force and one drag per contact, so a body touching through two
// colliders is pushed twice. The magnitude's variation is drawn once per step
// from the effector's own generator, seeded with 0 when it is made.
#include "Runtime/Physics2D/Effectors/Effector2D.h"

class AreaEffector2D final : public Effector2D
{
    REGISTER_DERIVED_CLASS(AreaEffector2D, Effector2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    AreaEffector2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(Effector2DContact&) override {}
    void OnContactPreSolve(Effector2DContact&) override {}
    void StepFixedUpdate(float dt) override;
    bool NeedsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float degrees);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    // 0 the other body's centre of mass, 1 the centre of the other collider's box.
    uint8_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(uint8_t target) { m_ForceTarget = target; }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool global) { m_UseGlobalAngle = global; }

protected:
    ~AreaEffector2D() override = default;

private:
    Rand m_Random{0};
    float m_ForceAngle = 0;
    float m_ForceMagnitude = 10;
    float m_ForceVariation = 0;
    float m_Drag = 0;
    float m_AngularDrag = 0;
    uint8_t m_ForceTarget = 0;
    bool m_UseGlobalAngle = false;
};

void RegisterClass_AreaEffector2D();

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // Older data gave the angle in world space.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_UseGlobalAngle = true;
}
