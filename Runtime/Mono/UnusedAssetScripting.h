#pragma once
// The scripting side of the unreferenced-asset collection: its scripting
// hooks (SceneHooks::unusedAssets, rows of MonoHookRows) so that an engine object that
// managed code still reaches survives, and a script object about to be
// deleted hears of it first.
//
// - The managed roots: everything the static fields of the engine's and the
//   game's classes reach.
// - A script object: its script, and what its managed instance and the
//   enumerators of its coroutines reach (fields of any access, and the
//   objects behind them).
// - The unload notification: the behaviour's asset-script unload callbacks.
//
// The walk is the runtime's liveness walk (ScriptingLiveness.h). Without a
// running runtime or the engine assembly there is no managed walk, and a
// script object's references are found by its transfer function.
// Threading: filled on the main thread while no collection runs; the hooks
// run on the thread of the collection.
#include "Runtime/Scene/SceneHooks.h"

// The entries of SceneHooks::unusedAssets.
void MarkManagedScriptingRoots(GarbageCollectorThreadState& state);
void MarkScriptObjectReferences(Object& object, GarbageCollectorThreadState& state);
void EndManagedScriptingWalk(GarbageCollectorThreadState& state);
void WillUnloadScriptObject(Object& object);

// Points the liveness walk at the loaded script images and the live
// wrappers; a wiring step of the library, not a table entry.
void PointLivenessAtScripts();
// Takes back what is still this file's.
void ForgetLivenessScriptSources();
