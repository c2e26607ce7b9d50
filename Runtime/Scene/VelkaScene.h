#pragma once
// A scene record and the part of the scene manager that a scene load's
// main-thread integration brackets itself with. The scene manager proper
// (records, handles, unloading) implements SceneManager and installs itself
// with SetSceneManager; until then a scene integrates without a bracket.
// Threading: main thread only; a loading thread reads a record's paths only
// while the main thread leaves the record alone (the operation is queued).
// Ownership: the scene manager owns its records; an operation loading a
// record points at it and the record outlives the operation's integration.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

struct VelkaScene
{
    int handle = 0;
    VelkaStr path;             // the serialized file of the scene's objects
    VelkaStr sharedAssetsPath; // the file of what it shares; may be empty
    int buildIndex = -1;       // -1 for an asset-bundle scene
    bool loaded = false;       // set by EndIntegrateMainThread
    ObjectArray<int> roots;    // root transforms' instance IDs, in awake-queue order
};

class SceneManager
{
public:
    using LoadingMode = SceneLoadingMode;

    virtual ~SceneManager() = default;
    // Pushes the scene being integrated; End marks it loaded and pops it.
    virtual void BeginIntegrateMainThread(VelkaScene& scene) = 0;
    virtual void EndIntegrateMainThread() = 0;
    // The loaded or loading scene with this handle; null when none.
    virtual VelkaScene* GetScene(int) const { return nullptr; }
    // The scenes in load order.
    virtual int GetSceneCount() const { return 0; }
    virtual VelkaScene* GetSceneAt(int) const { return nullptr; }
};

// Null when no scene manager is installed.
SceneManager* GetSceneManagerPtr();
void SetSceneManager(SceneManager* manager);
