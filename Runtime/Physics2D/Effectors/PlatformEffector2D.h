#pragma once
// PlatformEffector2D (class 251): makes its colliders one-way platforms. A
// contact that does not come from within the surface arc around the
// platform's up direction is switched off when it begins and stays off until
// it ends; contacts on the sides can lose their friction and bounce. It keeps
// no contacts and takes no fixed step.
#include "Runtime/Physics2D/Effectors/Effector2D.h"

class PlatformEffector2D final : public Effector2D
{
    REGISTER_DERIVED_CLASS(PlatformEffector2D, Effector2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlatformEffector2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(Effector2DContact& contact) override;
    void OnContactPreSolve(Effector2DContact&) override {}
    void StepFixedUpdate(float) override {}
    bool NeedsContacts() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool use);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool use);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool use);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool use);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float degrees);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float degrees);

protected:
    ~PlatformEffector2D() override = default;

private:
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SurfaceArc = 180;
    float m_SideArc = 1;
};

void RegisterClass_PlatformEffector2D();

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}
