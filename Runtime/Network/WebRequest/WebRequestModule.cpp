#include "Runtime/Network/WebRequest/WebRequestModule.h"

#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Network/WebRequest/WebRequestBindings.h"
#include "Runtime/Network/WebRequest/WebRequestHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

namespace
{
WebRequestHooks s_Hooks;

void SetLoopSlot(void (*callback)())
{
    if (s_Hooks.setPlayerLoopSlot != nullptr)
        s_Hooks.setPlayerLoopSlot(PlayerLoopSlot::WebRequestsUpdate, callback);
}
} // namespace

const WebRequestHooks& GetWebRequestHooks() { return s_Hooks; }
void SetWebRequestHooks(const WebRequestHooks& hooks) { s_Hooks = hooks; }

void SetupWebRequestModule()
{
    InitializeWebRequestModule();
    SetLoopSlot(&PumpWebRequests);
}

void CleanupWebRequestModule()
{
    SetLoopSlot(nullptr);
    ShutdownWebRequestModule();
}

void RegisterModule_VelkaWebRequest()
{
    ModuleManager& modules = ModuleManager::Get();
    // No engine classes of its own.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
    modules.AddRegisterICallsCallback(&RegisterWebRequestInternalCalls);
    modules.AddSetupCallback(&SetupWebRequestModule);
    modules.AddCleanupAllModulesCallback(&CleanupWebRequestModule);
}
