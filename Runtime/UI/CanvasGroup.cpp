/*
 * Holds per-object alpha and input flags for a subtree of the UI and broadcasts a change message
 * from the object's transform whenever a setter, load, enabling, disabling or reparenting may
 * alter the result. The combined alpha is not stored here: ComputeGroupAlpha works it out by
 * walking up the parents.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>

#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(CanvasGroup, &CanvasGroup::InitializeClass, nullptr, &CanvasGroup::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

namespace
{
float ClampAlpha(float value) { return std::min(std::max(value, 0.0f), 1.0f); }
} // namespace

void CanvasGroup::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(CanvasGroup), kTransformParentChanged, &CanvasGroup::OnParentChangedMessage,
                                              kMessageDataNone);
}

void CanvasGroup::CleanupClass() {}

CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Silent while the object is missing, inactive or without a transform.
void CanvasGroup::Announce()
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    Transform* transform = go->QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kCanvasGroupChanged, data);
}

void CanvasGroup::SetAlpha(float value)
{
    if (value == m_Alpha)
        return;
    // Clamped to 0..1 before the broadcast, so receivers read the final value.
    m_Alpha = ClampAlpha(value);
    Announce();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    Announce();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    Announce();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    Announce();
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Skips the broadcast only when both bits of 0x5 are set: modes 5 and 7 stay silent, 1 and 4
    // announce.
    if ((int(mode) & 0x5) != 0x5)
        Announce();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = ClampAlpha(m_Alpha);
}

// Enabling and disabling matter to receivers because ComputeGroupAlpha passes over disabled
// groups.
void CanvasGroup::AddToManager() { Announce(); }

void CanvasGroup::RemoveFromManager() { Announce(); }

void CanvasGroup::OnParentChangedMessage(Object* receiver, int, MessageData&) { static_cast<CanvasGroup*>(receiver)->Announce(); }

// Multiplies the enabled groups from t up to, but not including, stop. Alphas 0.5 and 0.8 with
// start 0.5 give 0.2; if the 0.5 group ignores its parents, the walk ends there and returns 0.5,
// leaving out start as well.
float ComputeGroupAlpha(const Transform* t, const Transform* stop, float start)
{
    float a = 1.0f;
    for (; t != nullptr && t != stop; t = t->GetParent())
    {
        auto* group = static_cast<CanvasGroup*>(t->GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(CanvasGroup)));
        if (group == nullptr || !group->GetEnabled())
            continue;
        a *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return a;
    }
    return start * a;
}
