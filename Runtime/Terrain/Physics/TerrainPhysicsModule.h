#pragma once
// The "TerrainPhysics" module: its registration function, which the player
// stores in the module manager's table, adds the terrain collider's class,
// its two internal calls, the set-up that installs ITerrainPhysics (made
// under kMemTerrainPhysics; null when the allocation fails) and the
// clean-up that frees it and installs null.
// Threading: main thread, while the module manager loads the modules.
struct InternalCallTable;

void RegisterModule_TerrainPhysics();
void RegisterTerrainPhysicsModuleClasses();
void SetupTerrainPhysicsModule();
void CleanupTerrainPhysicsModule();
// "VelkaEngine.TerrainCollider::get_terrainData" and "::set_terrainData".
extern const InternalCallTable kTerrainColliderBindings;
