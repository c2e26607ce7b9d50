#pragma once
// The "Terrain" module: its registration function, which the player stores
// in the module manager's table, adds the module's callbacks: the classes
// (TerrainData, Terrain, then the Tree component), the
// set-up that installs the terrain manager as ITerrainManager and the
// clean-up that takes it away; and the scripts' terrain calls (the Terrain
// and Tree table, then the TerrainData table).
// Threading: main thread, while the module manager loads the modules.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

void RegisterModule_Terrain();
// The module's classes in registration order (for the module manager and
// the tests).
void RegisterTerrainModuleClasses();
// The set-up and clean-up callbacks: the manager is created with kMemTerrain
// and installed (null when the allocation fails); clean-up destroys it and
// installs null.
void SetupTerrainModule();
void CleanupTerrainModule();
// What the camera asks of terrains while it culls.
std::span<const HookRow> TerrainHookRows();
