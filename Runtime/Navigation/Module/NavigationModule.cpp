/*
 * Plugs navigation into engine start-up by handing callbacks to the module manager. Registering
 * the module only stores them; classes and script bindings are registered, and set-up done, when
 * the manager runs them. Set-up then ties scene loading to NavMeshSettings and gives the height
 * sampler its source of terrain heights.
 */
#include "Runtime/Navigation/Module/NavigationModule.h"

#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Module/NavigationBindings.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Terrain heights for the height sampler, from the terrain module when the
// player has one.
bool TerrainDataHeight(const Object& terrainData, const Vector3f& terrainPosition, const Vector3f& point, float& height)
{
    // Looked up on each call, so nothing is held between calls. Without a manager the result is
    // false and height keeps the caller's value.
    ITerrainManager* terrains = GetITerrainManager();
    return terrains != nullptr && terrains->GetInterpolatedHeight(&terrainData, terrainPosition, point, height);
}
} // namespace

void RegisterNavigationClasses()
{
    RegisterClass_NavMeshAreas();
    RegisterClass_NavMeshData();
    RegisterClass_NavMeshObsolete();
    RegisterClass_NavMeshAgent();
    RegisterClass_NavMeshSettings();
    RegisterClass_OffMeshLink();
    RegisterClass_NavMeshObstacle();
}

void SetupNavigationModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Once, however often start-up runs.
    callbacks.beforeSceneAwake.Unregister(&NavMeshSettings::OnSceneObjectsLoaded);
    callbacks.beforeSceneAwake.Register(&NavMeshSettings::OnSceneObjectsLoaded, "beforeSceneAwake");
    // The sampler gets a plain function, so it needs no knowledge of the terrain interface.
    SetNavTerrainHeightFunction(&TerrainDataHeight);
}

void RegisterModule_AI()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda only adapts the signature; the class registration has no use for the context.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterNavigationClasses(); });
    modules.AddRegisterICallsCallback(&RegisterNavigationBindings);
    modules.AddSetupCallback(&SetupNavigationModule);
    modules.AddCleanupAllModulesCallback([] {});
}
