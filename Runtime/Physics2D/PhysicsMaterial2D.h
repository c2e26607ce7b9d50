#pragma once
// PhysicsMaterial2D (class 62): the friction and bounciness colliders give
// their solver fixtures when they build them. Changing a material reaches
// no fixture already built.
// Threading: main thread only. Errors: both values are clamped silently to
// [0, 100000], by the setters and for loaded data.
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

inline constexpr float kPhysicsMaterial2DDefaultFriction = 0.4f;
inline constexpr float kPhysicsMaterial2DDefaultBounciness = 0.0f;

class PhysicsMaterial2D : public NamedObject
{
    REGISTER_DERIVED_CLASS(PhysicsMaterial2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    // The loader does not check what it read: the wake clamps.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);

    // A new material from script: instance ID, Reset defaults, the name.
    static PhysicsMaterial2D* CreateFromScript(const char* name);

protected:
    ~PhysicsMaterial2D() override = default;

private:
    float m_Friction = kPhysicsMaterial2DDefaultFriction;
    float m_Bounciness = kPhysicsMaterial2DDefaultBounciness;
};

// The friction and bounciness a collider's fixtures take: its own material
// when that resolves, else the settings' default material, else 0.4 and 0.
struct PhysicsMaterial2DValues
{
    float friction;
    float bounciness;
};
PhysicsMaterial2DValues ResolvePhysicsMaterial2D(PhysicsMaterial2D* own);

void RegisterClass_PhysicsMaterial2D();

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}
