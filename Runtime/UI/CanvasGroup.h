#pragma once
// CanvasGroup (class 225): scales the opacity of a UI subtree and carries
// the interactable and blocks-raycasts switches. Every change is announced
// down the hierarchy with "OnCanvasGroupChanged", on which canvas renderers
// recompute their group alpha.
// Threading: main thread only. Errors: an alpha outside [0, 1], from a
// setter or stored data, is clamped silently.
#include "Runtime/Scene/Behaviour.h"

class Transform;

class CanvasGroup : public Behaviour
{
    REGISTER_DERIVED_CLASS(CanvasGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float value);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

protected:
    ~CanvasGroup() override = default;

private:
    static void OnParentChangedMessage(Object* receiver, int messageID, MessageData& data);
    void Announce();

    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

void RegisterClass_CanvasGroup();

// The combined alpha of the enabled groups from t up to stop (stop itself
// excluded; null walks to the root), times start unless a group ignoring its
// parents ends the walk first.
float ComputeGroupAlpha(const Transform* t, const Transform* stop, float start);

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}
