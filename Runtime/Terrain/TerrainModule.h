#pragma once
// The "Terrain" module: its registration function, which the player stores
// in the module manager's table, adds the registration of the terrain
// classes. Only TerrainData is built so far; the terrain component, the
// trees, their internal calls and the terrain manager's set-up and clean-up
// join this module as they are built.
// Threading: main thread, while the module manager loads the modules.
void RegisterModule_Terrain();
// The module's classes in registration order (for the module manager and
// the tests).
void RegisterTerrainModuleClasses();
