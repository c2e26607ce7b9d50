#pragma once
// PhysicMaterial (class 134): the friction and bounciness of a surface. Each
// woken material owns one engine material; the physics manager's default
// material also drives the engine's default one. Script setters validate:
// negative frictions become 0, bounciness is clamped to [0, 1], each with an
// error naming the material.
// Threading: main thread only. Ownership: the engine material lives from the
// first AwakeFromLoad until MainThreadCleanup.
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

struct EngineMaterial;

// Stored combine modes use the engine numbering (average 0, minimum 1,
// multiply 2, maximum 3); scripts exchange 1 and 2, other values are average.
int CombineModeFromScript(int scriptValue);
int CombineModeToScript(int storedValue);

class PhysicMaterial : public NamedObject
{
    REGISTER_DERIVED_CLASS(PhysicMaterial, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicMaterial(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);
    // Engine numbering.
    int GetFrictionCombine() const { return m_FrictionCombine; }
    int GetBounceCombine() const { return m_BounceCombine; }
    // Script numbering in and out.
    void SetScriptFrictionCombine(int scriptValue);
    void SetScriptBounceCombine(int scriptValue);

    EngineMaterial* GetEngineMaterial() const { return m_EngineMaterial; }
    void CopyPropertiesTo(EngineMaterial& material) const;
    // Copies the values onto the engine's default material when this is the
    // physics manager's default material.
    void ApplyToDefaultMaterial() const;
    void ReleaseEngineMaterial();
    int GetInstanceOwner() const { return m_InstanceOwner; }

    // The copy a collider's material getter hands out (see the .cpp).
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* material, int ownerInstanceID);
    // A new material from code: instance ID, Reset, woken.
    static PhysicMaterial* CreateFromCode(const char* name);

protected:
    ~PhysicMaterial() override = default;

private:
    bool IsDefaultMaterial() const;

    int m_FrictionCombine = 0;
    int m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    EngineMaterial* m_EngineMaterial = nullptr;
    int m_InstanceOwner = 0;
};

void RegisterClass_PhysicMaterial();

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", TransferMetaFlags(2048));
    transfer.Transfer(m_StaticFriction, "staticFriction", TransferMetaFlags(2048));
    transfer.Transfer(m_Bounciness, "bounciness", TransferMetaFlags(2048));
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
