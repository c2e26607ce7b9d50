/*
 * Keeps a material's friction and bounciness in range and picks the pair that a collider's
 * fixtures are built with. The setters, the consistency check and the wake all go through one
 * clamp, so loaded data follows the same rule as script values. ResolvePhysicsMaterial2D returns
 * the two numbers by value, so its caller holds no link to the material.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include <algorithm>

#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(PhysicsMaterial2D)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

namespace
{
constexpr float kMaxMaterialValue = 100000.0f;

// NaN fails both tests and becomes 0.
float ClampMaterialValue(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    // Positive infinity passes the test above and is cut here: it gives 100000, as 250000 does,
    // while -0.5 has already returned 0.
    return std::min(value, kMaxMaterialValue);
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = kPhysicsMaterial2DDefaultFriction;
    m_Bounciness = kPhysicsMaterial2DDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float value) { m_Friction = ClampMaterialValue(value); }

void PhysicsMaterial2D::SetBounciness(float value) { m_Bounciness = ClampMaterialValue(value); }

PhysicsMaterial2D* PhysicsMaterial2D::CreateFromScript(const char* name)
{
    auto* material =
        static_cast<PhysicsMaterial2D*>(Object::Produce(CLASS_ID(PhysicsMaterial2D), 0, kMemBaseObject, kObjectCreationLocked));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->SmartReset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    material->SetName(name);
    return material;
}

PhysicsMaterial2DValues ResolvePhysicsMaterial2D(PhysicsMaterial2D* own)
{
    PhysicsMaterial2D* material = own;
    // Only a null own material leads to the default; an own material with friction 0 still wins.
    // Without settings or a default, the pointer stays null and the constants below apply.
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterialReference();
    if (material == nullptr)
        return {kPhysicsMaterial2DDefaultFriction, kPhysicsMaterial2DDefaultBounciness};
    return {material->GetFriction(), material->GetBounciness()};
}
