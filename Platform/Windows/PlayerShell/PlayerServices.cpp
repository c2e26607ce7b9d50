#include "Platform/Windows/PlayerShell/PlayerServices.h"

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerEngineHooks.h"
#include "Platform/Windows/PlayerShell/SingleInstance.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
bool PlayerSettingsIdentity(VelkaStr& companyName, VelkaStr& productName)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    companyName = settings->companyName;
    productName = settings->productName;
    return true;
}

class RegistryQualityPreferences : public IQualityPreferences
{
public:
    int GetInt(const char* key, int defaultValue) override { return PlayerPrefs::GetInt(key, defaultValue); }
    void SetInt(const char* key, int value) override { PlayerPrefs::SetInt(key, value); }
};
RegistryQualityPreferences s_QualityPreferences;

bool IsAnotherPlayerRunning() { return GetSingleInstance().IsAnotherInstanceRunning(); }
} // namespace

void InstallPlayerServices()
{
    InstallNativePluginHooks();
    PlayerPrefs::SetIdentityProvider(&PlayerSettingsIdentity);
    SetQualityPreferences(&s_QualityPreferences);
    GetPlayerEngineHooks().isAnotherInstanceRunning = &IsAnotherPlayerRunning;
}

LRESULT AnswerSingleInstanceIdentity(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return GetSingleInstance().AnswerIdentityMessage(window, message, wParam, lParam);
}
