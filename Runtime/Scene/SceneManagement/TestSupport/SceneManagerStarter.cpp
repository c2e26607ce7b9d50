#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerStarter.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"

void StartSceneManagement(const std::vector<ClassRegistration>& classes)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // A module list loaded earlier in the process (the scripting runtime's
    // start loads it for its calls) would keep the modules of its time and
    // skip the ones the class registration installs now.
    ModuleManager::Destroy();
    // Without the physics module: its manager's slot takes the stand-in;
    // so do the navigation managers' unless the test stored the AI module.
    std::vector<ClassRegistration> all = {
        &RegisterAllClasses, [] { RegisterPlaceholderManagersOfUnbuiltSubsystems(GetModuleRegistrationFunction(kModuleAI) == nullptr); },
        &RegisterPlaceholderPhysicsManager};
    all.insert(all.end(), classes.begin(), classes.end());
    StartScene(all);

    // This layer's wiring: the manager table and the scene manager's rows
    // (the meshes' collision data), as the player installs them.
    InitializeManagerContext();
    InstallHookRows(SceneManagementHookRows());
}

void ResetSceneManagement()
{
    UninstallHookRows(SceneManagementHookRows());
    ResetScene();
    ModuleManager::Destroy();
}
