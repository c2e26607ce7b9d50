#include "Runtime/Network/Cloud/CloudModule.h"

#include "Runtime/Network/Cloud/CloudBindings.h"
#include "Runtime/Network/Cloud/CloudWebServicesManager.h"
#include "Runtime/Network/Cloud/VelkaAdsSettings.h"
#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RegisterModule_VelkaAds()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterClass_VelkaAdsSettings(); });
    modules.AddRegisterICallsCallback(&RegisterVelkaAdsInternalCalls);
    modules.AddSetupCallback([] {});
    modules.AddCleanupAllModulesCallback([] {});
}

void RegisterModule_CloudWebServices()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterClass_CloudWebServicesManager(); });
    modules.AddRegisterICallsCallback(&RegisterCloudServiceInternalCalls);
    modules.AddSetupCallback([] {});
    modules.AddCleanupAllModulesCallback([] {});
}

void RegisterModule_VelkaAnalytics()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterClass_VelkaAnalyticsManager(); });
    modules.AddRegisterICallsCallback(&RegisterVelkaAnalyticsInternalCalls);
    modules.AddSetupCallback([] {});
    modules.AddCleanupAllModulesCallback([] {});
}
