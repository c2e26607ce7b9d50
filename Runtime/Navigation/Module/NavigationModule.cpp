#include "Runtime/Navigation/Module/NavigationModule.h"

#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

void RegisterNavigationClasses()
{
    RegisterClass_NavMeshAreas();
    RegisterClass_NavMeshData();
    RegisterClass_NavMeshObsolete();
    RegisterClass_NavMeshSettings();
}

void SetupNavigationModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Once, however often start-up runs.
    callbacks.beforeSceneAwake.Unregister(&NavMeshSettings::OnSceneObjectsLoaded);
    callbacks.beforeSceneAwake.Register(&NavMeshSettings::OnSceneObjectsLoaded, "beforeSceneAwake");
}

void RegisterModule_AI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterNavigationClasses(); });
    modules.AddSetupCallback(&SetupNavigationModule);
    modules.AddCleanupAllModulesCallback([] {});
}
