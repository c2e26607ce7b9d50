#pragma once
// SurfaceEffector2D (class 252): makes its colliders conveyor surfaces. Each
// fixed step it gives every touching dynamic body an impulse along the
// surface that closes the force scale's share of the gap to the target
// speed (one speed variation drawn per contact), and it can take friction
// and bounce off its contacts.
#include "Runtime/Physics2D/Effectors/Effector2D.h"

class SurfaceEffector2D final : public Effector2D
{
    REGISTER_DERIVED_CLASS(SurfaceEffector2D, Effector2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(Effector2DContact& contact) override;
    void OnContactPreSolve(Effector2DContact&) override {}
    void StepFixedUpdate(float dt) override;
    bool NeedsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    // The current contacts' friction and restitution from the two switches.
    void UpdateContactMaterials();

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool use);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool use);

protected:
    ~SurfaceEffector2D() override = default;

private:
    Rand m_Random{0};
    float m_Speed = 1;
    float m_SpeedVariation = 0;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};

void RegisterClass_SurfaceEffector2D();

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}
