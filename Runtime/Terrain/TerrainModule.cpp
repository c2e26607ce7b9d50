#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Terrain/TerrainData.h"

void RegisterTerrainModuleClasses() { RegisterClass_TerrainData(); }

void RegisterModule_Terrain()
{
    ModuleManager::Get().AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterTerrainModuleClasses(); });
}
