#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(VelkaAnalyticsManager)
IMPLEMENT_OBJECT_SERIALIZE(VelkaAnalyticsManager)

VelkaAnalyticsManager::VelkaAnalyticsManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void VelkaAnalyticsManager::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

VelkaAnalyticsManager* GetVelkaAnalyticsManagerPtr()
{
    return dynamic_cast<VelkaAnalyticsManager*>(GetManagerPtrFromContext(ManagerContext::kVelkaAnalyticsManager));
}
