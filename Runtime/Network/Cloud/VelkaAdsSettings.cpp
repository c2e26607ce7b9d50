#include "Runtime/Network/Cloud/VelkaAdsSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(VelkaAdsSettings)
IMPLEMENT_OBJECT_SERIALIZE(VelkaAdsSettings)

VelkaAdsSettings::VelkaAdsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void VelkaAdsSettings::Reset()
{
    Super::Reset();
    SetDefaults();
}

void VelkaAdsSettings::SetDefaults()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

bool VelkaAdsSettings::IsPlatformEnabled(int platform) const { return (m_EnabledPlatforms >> (uint32_t(platform) % 32u)) & 1u; }

void VelkaAdsSettings::SetPlatformEnabled(int platform, bool enabled)
{
    if (platform != kIosPlatform && platform != kAndroidPlatform)
        return;
    const uint32_t bit = 1u << uint32_t(platform);
    m_EnabledPlatforms = enabled ? (m_EnabledPlatforms | bit) : (m_EnabledPlatforms & ~bit);
}

VelkaStr VelkaAdsSettings::GetGameId(int platform) const
{
    if (platform == kIosPlatform)
        return m_IosGameId;
    if (platform == kAndroidPlatform)
        return m_AndroidGameId;
    ErrorString("Error: Trying to get gameId on unsupported platform");
    return VelkaStr();
}

void VelkaAdsSettings::SetGameId(int platform, const VelkaStr& id)
{
    if (platform == kIosPlatform)
        m_IosGameId = id;
    else if (platform == kAndroidPlatform)
        m_AndroidGameId = id;
    else
        ErrorString("Error: Trying to set gameId on unsupported platform");
}

VelkaAdsSettings* GetVelkaAdsSettingsPtr()
{
    return dynamic_cast<VelkaAdsSettings*>(GetManagerPtrFromContext(ManagerContext::kVelkaAdsSettings));
}
