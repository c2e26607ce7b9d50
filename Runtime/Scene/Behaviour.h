#pragma once
// Behaviour (class 8): a component that can be switched on and off and that
// takes part in the update passes. It is registered with its managers
// exactly while it is enabled and its game object is active.
// Threading: main thread only.
// Ownership: concrete behaviours own their list nodes (one per manager they
// use) and link them in AddToManager; a node unlinks itself when it dies.
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class Behaviour : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Behaviour, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // Added after Component's virtuals.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAdded; }
    // Whether the managers' direct-call provider describes this behaviour's
    // calls (the scene hooks' describeDirectCall).
    bool HasDirectCalls() const { return m_HasDirectCalls; }
    // Reconciles with the activity the caller gives.
    void UpdateEnabledState(bool active);

protected:
    ~Behaviour() override;
    void SetHasDirectCalls() { m_HasDirectCalls = true; }

private:
    bool ShouldBeAdded() const;
    void Reconcile(bool shouldBeAdded);

    uint8_t m_Enabled;
    bool m_IsAdded;
    bool m_HasDirectCalls = false;
};

void RegisterClass_Behaviour();

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
}
