#pragma once
// Test data for the scene manager: a data folder holding "mainData" (the
// global managers with build settings naming three scenes, then the first
// scene), "level0" and "level1" (build indices 1 and 2), and
// "sharedassets0.assets" to "sharedassets2.assets" (each a PreloadData at
// file ID 1 listing one material of the same file). Every scene holds the
// per-scene managers (29, 104, 157, 196) and the same hierarchy under names
// of its own: "<scene>/Root" with "<scene>/Child" under it, and the root
// "<scene>/Second"; <scene> is "mainData", "level0" or "level1".
// Threading: one writer at a time. The classes written must be registered:
// 1, 4, 21, 150, the per-scene managers and the 21 global managers.
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

struct SceneDataFolderOptions
{
    // Build settings' scenes: index 0 is "mainData", i is "level<i-1>".
    std::vector<VelkaStr> scenes = {"Assets/Scenes/Main.scene", "Assets/Levels/Forest.scene", "Other/Cave.scene"};
    // "level1" cut to this many bytes (-1: whole).
    long truncateLevel1To = -1;
    // Called with each scene's objects (index 0: "mainData") before it is
    // written: a test's own objects, or its own in place of a manager's.
    void (*editScene)(int index, SerializedFileDescription& scene) = nullptr;
};

// Local IDs of every scene's objects (the managers of "mainData" come first).
struct SceneHierarchyIDs
{
    SInt64 root = 101, rootTransform = 102, child = 103, childTransform = 104, second = 105, secondTransform = 106;
    SInt64 sceneSettings = 110, renderSettings = 111, lightmapSettings = 112, navMeshSettings = 113;
};
// Of the shared-asset files.
constexpr SInt64 kSharedMaterialLocalID = 2;

// The scene names the hierarchy's objects carry, in build order.
extern const char* const kSceneFileNames[3];

// Writes the files into folder (made when missing); false with a reason.
bool WriteSceneDataFolder(const std::string& folder, const SceneDataFolderOptions& options = {}, std::string* error = nullptr);
