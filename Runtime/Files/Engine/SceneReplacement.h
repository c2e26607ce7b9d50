#pragma once
// The replacement of the running scenes when a scene finishes loading in
// single mode: everything not kept with DontDestroyOnLoad (or already
// marked don't-save) is destroyed, the old scene records go, and the new
// scene's objects are woken, bound into the manager table and told that
// the level was loaded. UnloadTime prints "UnloadTime: %f ms" once per
// single load.
// Threading: main thread, inside the scene's integration bracket.
// Ownership: the objects belong to the object model; survivors carry the
// don't-save mark only while the old objects are destroyed.
// Errors: a survivor that cannot be found is skipped.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

class AwakeFromLoadQueue;
class LoadSceneOperation;
struct VelkaScene;

// The loading library's single-load hook.
void IntegrateSingleScene(LoadSceneOperation& operation, AwakeFromLoadQueue& queue, VelkaScene& scene);
// Drops the loaded scene records and destroys every game object that is
// neither persistent nor marked don't-save, roots first, then the
// per-scene managers.
void UnloadTime();
// The clean-up after the new scene woke.
void PostLoadSceneCleanup();

// The clean-up's answers from the libraries below: the core log forgets the
// messages it logged once, and the scripting runtime collects in full.
std::span<const HookRow> SceneReplacementHookRows();
