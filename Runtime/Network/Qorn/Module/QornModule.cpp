#include "Runtime/Network/Qorn/Module/QornModule.h"

#include "Runtime/Network/Qorn/QornManager.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RegisterModule_Qorn()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
    modules.AddRegisterICallsCallback(&RegisterQornInternalCalls);
    modules.AddCleanupAllModulesCallback([] { qorn::TransportManager::Shutdown(); });
}
