/*
 * Connects the terrain code to the engine: the module manager gets callbacks for classes, script
 * bindings, set-up and clean-up, and the camera gets a table of hooks. Each hook asks for the
 * installed manager when it is called, so culling simply does nothing before set-up, after
 * clean-up or when the manager could not be allocated.
 */
#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/Scripting/TerrainBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"

namespace
{
bool HasTerrainManager() { return GetITerrainManager() != nullptr; }

void CullTerrains(Camera& camera, CullResults& results)
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->CullAllTerrains(camera, results.sceneCullingParameters);
}

constexpr HookRow kTerrainHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, culling.hasTerrainManager, &HasTerrainManager),
    VELKA_HOOK_ROW(CameraHooks, culling.cullTerrains, &CullTerrains),
};
} // namespace

std::span<const HookRow> TerrainHookRows() { return HookRows(kTerrainHookRows); }

void RegisterTerrainModuleClasses()
{
    RegisterClass_TerrainData();
    RegisterClass_Terrain();
    RegisterClass_Tree();
}

void SetupTerrainModule()
{
    // A failed allocation answers null: the module is then absent.
    SetITerrainManager(VELKA_NEW(TerrainManager, kMemTerrain)());
}

void CleanupTerrainModule()
{
    auto* manager = static_cast<TerrainManager*>(GetITerrainManager());
    // The pointer is taken first and the interface cleared before the delete, so nothing called
    // during destruction can find a half-destroyed manager. The cast above relies on the installed
    // manager being the one made by SetupTerrainModule.
    SetITerrainManager(nullptr);
    VELKA_DELETE(manager, kMemTerrain);
}

void RegisterModule_Terrain()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterTerrainModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterTerrainBindings);
    modules.AddSetupCallback(&SetupTerrainModule);
    modules.AddCleanupAllModulesCallback(&CleanupTerrainModule);
}
