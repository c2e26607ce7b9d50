#pragma once
// VelkaAdsSettings (class 292, manager slot 17): the project's settings of
// the advertising service, stored and served to scripts; nothing in the
// player acts on them and no ad is ever shown.
// Threading: main thread. Errors: the game ID of a platform other than 8
// and 11 is refused with a logged error.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

class VelkaAdsSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(VelkaAdsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kIosPlatform = 8;
    static constexpr int kAndroidPlatform = 11;

    VelkaAdsSettings(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetInitializeOnStartup() const { return m_InitializeOnStartup; }
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    bool GetTestMode() const { return m_TestMode; }
    void SetTestMode(bool value) { m_TestMode = value; }
    uint32_t GetEnabledPlatforms() const { return m_EnabledPlatforms; }
    // Bit (platform mod 32).
    bool IsPlatformEnabled(int platform) const;
    // Only platforms 8 and 11 change.
    void SetPlatformEnabled(int platform, bool enabled);
    VelkaStr GetGameId(int platform) const;
    void SetGameId(int platform, const VelkaStr& id);

protected:
    ~VelkaAdsSettings() override = default;

private:
    void SetDefaults();

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    VelkaStr m_IosGameId;
    VelkaStr m_AndroidGameId;
};

void RegisterClass_VelkaAdsSettings();
VelkaAdsSettings* GetVelkaAdsSettingsPtr();

template<class TransferFunction>
void VelkaAdsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_IosGameId, "m_IosGameId");
    transfer.Align();
    transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
    transfer.Align();
}
