/*
 * Holds surface properties and mirrors them into an engine material that is created on the first
 * wake. Fields can be filled by loading, by Reset, by the setters or by copying from another
 * material; whatever skips the setters reaches the engine through AwakeFromLoad, which pushes all
 * values with CopyPropertiesTo. Combine modes are stored in engine numbering and converted where
 * scripts hand them in.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PhysicMaterial, &PhysicMaterial::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

namespace
{
float ClampedRestitution(float value) { return std::clamp(value, 0.0f, 1.0f); }
} // namespace

int CombineModeFromScript(int scriptValue)
{
    switch (scriptValue)
    {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

// Swapping 1 and 2 is its own inverse, so one function serves both ways: script 1 is stored as 2,
// and stored 2 reads back as 1. An unknown value such as 7 becomes 0 and stays 0.
int CombineModeToScript(int storedValue) { return CombineModeFromScript(storedValue); }

PhysicMaterial::PhysicMaterial(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Lets data saved under the older spelling load into the field that Transfer calls "bounciness".
void PhysicMaterial::InitializeClass() { RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness"); }

// Touches only the serialized values; the engine material and the instance owner stay as they are,
// so a wake must follow for the engine to see the defaults.
void PhysicMaterial::Reset()
{
    Super::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Waking can happen more than once. The engine material is made only if there is none, and
    // later wakes just refresh it.
    if (m_EngineMaterial == nullptr)
    {
        // NaN bounciness stays NaN through the clamp; the engine gets 0.
        const float restitution = m_Bounciness == m_Bounciness ? ClampedRestitution(m_Bounciness) : 0.0f;
        m_EngineMaterial = CreateEngineMaterial(m_StaticFriction, m_DynamicFriction, restitution);
        if (m_EngineMaterial == nullptr)
            ErrorStringObject("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.",
                              GetInstanceID());
    }
    // Needed even right after creation, because CreateEngineMaterial receives no combine modes.
    if (m_EngineMaterial != nullptr)
        CopyPropertiesTo(*m_EngineMaterial);
    ApplyToDefaultMaterial();
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleaseEngineMaterial();
    Super::MainThreadCleanup();
}

// The leading :: selects the free function; unqualified, the name would find this member, which
// takes no argument. Clearing the pointer makes the setters skip the engine and lets a later wake
// create a new material.
void PhysicMaterial::ReleaseEngineMaterial()
{
    ::ReleaseEngineMaterial(m_EngineMaterial);
    m_EngineMaterial = nullptr;
}

void PhysicMaterial::CopyPropertiesTo(EngineMaterial& material) const
{
    material.dynamicFriction = m_DynamicFriction;
    material.staticFriction = m_StaticFriction;
    // Loaded values have not passed SetBounciness, so they are limited here: 1.5 reaches the
    // engine as 1 and NaN as 0, while m_Bounciness keeps what was loaded.
    material.restitution = m_Bounciness == m_Bounciness ? ClampedRestitution(m_Bounciness) : 0.0f;
    material.frictionCombine = m_FrictionCombine;
    material.restitutionCombine = m_BounceCombine;
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Compares instance IDs, not pointers. Without a physics manager no material counts as the
    // default.
    return manager != nullptr && manager->GetDefaultMaterialReference().GetInstanceID() == GetInstanceID();
}

void PhysicMaterial::ApplyToDefaultMaterial() const
{
    if (IsDefaultMaterial())
        CopyPropertiesTo(GetDefaultEngineMaterial());
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // Friction has no upper limit: 1.5 is kept, while -0.5 is logged with its original value and
    // stored as 0.
    if (value < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have dynamicFriction = %f", GetName(), double(value)).c_str());
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_EngineMaterial != nullptr)
        m_EngineMaterial->dynamicFriction = value;
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have staticFriction = %f", GetName(), double(value)).c_str());
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_EngineMaterial != nullptr)
        m_EngineMaterial->staticFriction = value;
}

void PhysicMaterial::SetBounciness(float value)
{
    // NaN fails both comparisons, so it is stored without an error and GetBounciness returns it;
    // the engine gets 0 instead. A value of 1.5 is logged and stored as 1.
    if (value < 0.0f || value > 1.0f)
    {
        ErrorString(Format("Physics material %s cannot have bounciness = %f", GetName(), double(value)).c_str());
        value = ClampedRestitution(value);
    }
    m_Bounciness = value;
    if (m_EngineMaterial != nullptr)
        m_EngineMaterial->restitution = m_Bounciness == m_Bounciness ? m_Bounciness : 0.0f;
    ApplyToDefaultMaterial();
}

void PhysicMaterial::SetScriptFrictionCombine(int scriptValue)
{
    // Script value 1 is stored, and sent to the engine, as 2.
    m_FrictionCombine = CombineModeFromScript(scriptValue);
    if (m_EngineMaterial != nullptr)
        m_EngineMaterial->frictionCombine = m_FrictionCombine;
    ApplyToDefaultMaterial();
}

void PhysicMaterial::SetScriptBounceCombine(int scriptValue)
{
    m_BounceCombine = CombineModeFromScript(scriptValue);
    if (m_EngineMaterial != nullptr)
        m_EngineMaterial->restitutionCombine = m_BounceCombine;
    ApplyToDefaultMaterial();
}

PhysicMaterial* PhysicMaterial::CreateFromCode(const char* name)
{
    auto* material = static_cast<PhysicMaterial*>(Object::Produce(CLASS_ID(PhysicMaterial), 0, kMemBaseObject, kObjectCreationLocked));
    // The values must be set before the wake, which reads them to create the engine material. A
    // caller that writes fields directly afterwards has to wake the material again.
    material->Reset();
    material->SmartReset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    material->SetName(name);
    return material;
}

// A material already made for this owner is its own instance; any other
// becomes a named copy owned by the collider; none becomes a copy of the
// defaults.
PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* material, int ownerInstanceID)
{
    // If owner 42 passes "Ice", it gets a copy named "Ice (Instance)", and passing that copy again
    // returns it unchanged. If owner 43 passes the same copy, it gets a further one, "Ice
    // (Instance) (Instance)".
    if (material != nullptr && material->m_InstanceOwner == ownerInstanceID)
        return material;
    const std::string name = material != nullptr ? std::string(material->GetName()) + " (Instance)" : std::string("Default (Instance)");
    PhysicMaterial* copy = CreateFromCode(name.c_str());
    if (material != nullptr)
    {
        // Written straight to the fields, so the source's values are taken over without the
        // setters' checks or messages.
        copy->m_DynamicFriction = material->m_DynamicFriction;
        copy->m_StaticFriction = material->m_StaticFriction;
        copy->m_Bounciness = material->m_Bounciness;
        copy->m_FrictionCombine = material->m_FrictionCombine;
        copy->m_BounceCombine = material->m_BounceCombine;
    }
    copy->m_InstanceOwner = ownerInstanceID;
    // CreateFromCode has already woken the copy with default values; this second wake pushes the
    // copied ones into the same engine material.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}
