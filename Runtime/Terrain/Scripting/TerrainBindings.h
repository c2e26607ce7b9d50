#pragma once
// The scripts' terrain API: the internal calls of VelkaEngine.Terrain and
// VelkaEngine.Tree in one table, those of VelkaEngine.TerrainData in the
// other; the terrain module registers them in that order. Every instance
// call raises the null-object exception for a null or destroyed receiver
// before anything else, and checks its arguments before the native call, so
// an exception leaves the native state as it was.
// Threading: main thread (script calls).
struct InternalCallTable;
class Object;

extern const InternalCallTable kTerrainBindings;
extern const InternalCallTable kTerrainDataBindings;

// Both tables, Terrain and Tree first.
void RegisterTerrainBindings();
