#pragma once
// VelkaAnalyticsManager (class 303, manager slot 20): the project's settings
// of the analytics service and its two test endpoints, served to the
// managed analytics code; the player neither checks nor contacts the URLs.
// Threading: main thread. Errors: none.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

class VelkaAnalyticsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(VelkaAnalyticsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    VelkaAnalyticsManager(MemLabelId label, ObjectCreationMode mode);
    // The three flags' defaults; both URLs stay.
    void Reset() override;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetInitializeOnStartup() const { return m_InitializeOnStartup; }
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    bool GetTestMode() const { return m_TestMode; }
    void SetTestMode(bool value) { m_TestMode = value; }
    const VelkaStr& GetTestEventUrl() const { return m_TestEventUrl; }
    void SetTestEventUrl(const VelkaStr& url) { m_TestEventUrl = url; }
    const VelkaStr& GetTestConfigUrl() const { return m_TestConfigUrl; }
    void SetTestConfigUrl(const VelkaStr& url) { m_TestConfigUrl = url; }

protected:
    ~VelkaAnalyticsManager() override = default;

private:
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    VelkaStr m_TestEventUrl;
    VelkaStr m_TestConfigUrl;
};

void RegisterClass_VelkaAnalyticsManager();
VelkaAnalyticsManager* GetVelkaAnalyticsManagerPtr();

template<class TransferFunction>
void VelkaAnalyticsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Align();
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
}
