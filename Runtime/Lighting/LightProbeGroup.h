#pragma once
// LightProbeGroup (class 220): marks where probes were placed when the
// scene was authored. It carries no probe data in the player (the scene's
// LightProbes asset does); it loads, keeps its enabled state and is linked
// in the process-wide list of groups while enabled and active.
// Threading: main thread only.
// Errors: none.
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ListNode.h"

class LightProbeGroup : public Behaviour
{
    REGISTER_DERIVED_CLASS(LightProbeGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeGroup(MemLabelId label, ObjectCreationMode mode);

    // Links at the front of the list (unlinking first when linked).
    void AddToManager() override;
    void RemoveFromManager() override;

    const ListNode<LightProbeGroup>& GetListNode() const { return m_ListNode; }

protected:
    ~LightProbeGroup() override;

private:
    ListNode<LightProbeGroup> m_ListNode;
};

// The groups now linked, most recently linked first.
ListHead& GetLightProbeGroupList();

void RegisterClass_LightProbeGroup();

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
