/*
 * Ties the transport to the module manager and the script runtime: registration hands over
 * callbacks for set-up and clean-up, while the frame step invokes a script method taken from the
 * common-class table.
 */
#include "Runtime/Network/Qorn/Module/QornModule.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/Qorn/QornManager.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RunQornStaticUpdate(const CommonScriptingClasses* common)
{
    if (common == nullptr || common->QornStaticUpdate.IsNull())
        return;
    ScriptingInvocation invocation(common->QornStaticUpdate);
    invocation.Invoke();
}

void QornStaticUpdate() { RunQornStaticUpdate(GetCommonScriptingClassesPtr()); }

void RegisterModule_Qorn()
{
    ModuleManager& modules = ModuleManager::Get();
    // The module adds no classes of its own, so this callback is empty.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
    modules.AddRegisterICallsCallback(&RegisterQornInternalCalls);
    modules.AddCleanupAllModulesCallback([] { qorn::TransportManager::Shutdown(); });
}
