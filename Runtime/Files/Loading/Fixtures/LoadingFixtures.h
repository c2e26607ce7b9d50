#pragma once
// Test data for background loading: scene files holding game objects and
// transforms next to materials, sprites, textures, meshes, animation clips,
// the per-scene managers and a stray global manager, and shared-asset files
// ("sharedassets%d.assets") with a PreloadData at file ID 1, stored with or
// without its "m_Dependencies" field. Objects are written through stand-ins
// that store exactly the values given. Used by the loading tests, the fuzz
// seeds and the benchmarks.
// Threading: one description per thread. Every class used must be
// registered (its name heads the type tree).
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// An object of the class storing only "m_Name" (an asset), or nothing at all
// when name is null (a manager, or a class whose stand-in has no fields).
void AddStoredObject(SerializedFileDescription& description, SInt64 localID, int classID, const char* name = nullptr);

struct StoredPreloadData
{
    VelkaStr name;
    // (file number, local ID) pairs: 0 is the file itself, n its n-th external.
    std::vector<std::pair<int, SInt64>> assets;
    std::vector<VelkaStr> dependencies;
    // The older layout has no "m_Dependencies"; it needs type trees.
    bool dependenciesField = true;
};
// At file ID 1, as the scene load looks for it.
void AddStoredPreloadData(SerializedFileDescription& description, const StoredPreloadData& data);

// "sharedassets%d.assets".
VelkaStr SharedAssetsFileName(int index);

// Local IDs of the scene AddLoadingScene writes.
struct LoadingSceneIDs
{
    // Game objects and their transforms: Root (root) with Child under it,
    // and Second (another root).
    SInt64 root = 1, rootTransform = 2, child = 3, childTransform = 4, second = 5, secondTransform = 6;
    // Assets: material 21, sprite 213, texture 28, mesh 43, clip 74.
    SInt64 material = 10, sprite = 11, texture = 12, mesh = 13, clip = 14;
    // Per-scene managers 29, 104, 157, 196 and the global manager 30.
    SInt64 sceneSettings = 20, renderSettings = 21, lightmapSettings = 22, navMeshSettings = 23, globalManager = 24;
};
void AddLoadingScene(SceneFileFixture& fixture, const LoadingSceneIDs& ids = LoadingSceneIDs());
