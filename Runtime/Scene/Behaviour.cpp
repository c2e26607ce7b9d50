/*
 * Keeps each behaviour in its update passes exactly while it should run. Loading, enabling and
 * activation changes all lead to Reconcile, which compares the wanted state with m_IsAdded and
 * calls the virtual add or remove only when they differ. The pass managers are shared globals that
 * live from InitializeClass to CleanupClass.
 */
#include "Runtime/Scene/Behaviour.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Behaviour, &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

namespace
{
BaseBehaviourManager* s_BehaviourManager = nullptr;
BaseBehaviourManager* s_FixedBehaviourManager = nullptr;
BaseBehaviourManager* s_LateBehaviourManager = nullptr;
// The same kind of manager as s_BehaviourManager, but a separate instance with its own behaviours.
BaseBehaviourManager* s_UpdateManager = nullptr;

template<class T>
void DeleteManager(BaseBehaviourManager*& manager)
{
    if (manager == nullptr)
        return;
    VELKA_DELETE(manager, kMemBaseObject);
    // Cleared so that a later InitializeClass creates the manager again.
    manager = nullptr;
}
} // namespace

// The four getters dereference without a check, so they may be called only between InitializeClass
// and CleanupClass.
BaseBehaviourManager& GetBehaviourManager() { return *s_BehaviourManager; }
BaseBehaviourManager& GetFixedBehaviourManager() { return *s_FixedBehaviourManager; }
BaseBehaviourManager& GetLateBehaviourManager() { return *s_LateBehaviourManager; }
BaseBehaviourManager& GetUpdateManager() { return *s_UpdateManager; }

void Behaviour::InitializeClass()
{
    if (s_BehaviourManager == nullptr)
        s_BehaviourManager = VELKA_NEW(UpdatePassManager, kMemBaseObject)();
    if (s_FixedBehaviourManager == nullptr)
        s_FixedBehaviourManager = VELKA_NEW(FixedUpdatePassManager, kMemBaseObject)();
    if (s_LateBehaviourManager == nullptr)
        s_LateBehaviourManager = VELKA_NEW(LateUpdatePassManager, kMemBaseObject)();
    if (s_UpdateManager == nullptr)
        s_UpdateManager = VELKA_NEW(UpdatePassManager, kMemBaseObject)();
}

void Behaviour::CleanupClass()
{
    DeleteManager<UpdatePassManager>(s_BehaviourManager);
    DeleteManager<FixedUpdatePassManager>(s_FixedBehaviourManager);
    DeleteManager<LateUpdatePassManager>(s_LateBehaviourManager);
    DeleteManager<UpdatePassManager>(s_UpdateManager);
}

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_Enabled(1), m_IsAdded(false) {}

// The derived part is already gone here, so a virtual RemoveFromManager would no longer reach its
// override; the static ForgetBehaviour is used instead.
Behaviour::~Behaviour()
{
    // Its nodes left their lists as they died; the passes still hold it.
    if (m_IsAdded)
        BaseBehaviourManager::ForgetBehaviour(*this);
}

bool Behaviour::ShouldBeAdded() const
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->IsActive() && m_Enabled;
}

void Behaviour::Reconcile(bool shouldBeAdded)
{
    if (shouldBeAdded == m_IsAdded)
        return;
    // The flag goes first: the virtual call may reach this behaviour again.
    m_IsAdded = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (bool(m_Enabled) == enabled)
        return;
    // Stored before the check below, because ShouldBeAdded reads it.
    m_Enabled = enabled;
    Reconcile(ShouldBeAdded());
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have changed the enabled value either way, so this can add the behaviour or
    // remove it.
    Reconcile(ShouldBeAdded());
}

// Takes the active state from the caller rather than asking the game object.
void Behaviour::UpdateEnabledState(bool active) { Reconcile(active && m_Enabled); }

// Leaves the passes whatever the enabled value, which is kept, so a later activation can add the
// behaviour again.
void Behaviour::Deactivate(DeactivateOperation)
{
    if (!m_IsAdded)
        return;
    m_IsAdded = false;
    RemoveFromManager();
}
