/*
 * Links each group into one shared list through a node it holds itself, so joining or leaving the
 * list needs no allocation.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(LightProbeGroup)
IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)

ListHead& GetLightProbeGroupList()
{
    // Built on the first call, so it is ready whatever the order of static initialisation.
    static ListHead s_Groups;
    return s_Groups;
}

LightProbeGroup::LightProbeGroup(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_ListNode(this) {}

LightProbeGroup::~LightProbeGroup() = default;

void LightProbeGroup::AddToManager()
{
    m_ListNode.RemoveFromList();
    GetLightProbeGroupList().push_front(m_ListNode);
}

void LightProbeGroup::RemoveFromManager() { m_ListNode.RemoveFromList(); }
