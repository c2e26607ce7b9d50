#pragma once
// Unloading of unreferenced assets: a mark-and-sweep pass over every live
// object. Roots are the scene's components, objects flagged to stay loaded
// and the manager table's 25 slots; marking follows object references
// (direct paths for game objects and transforms, per-class paths that
// later subsystems register, and the generic reference walk for the rest);
// whatever is left unmarked is deleted through the batch-deletion thread.
// Scene game objects and transforms, and asset bundles, never take part.
//
// Threading: main thread, with the loading thread parked (the unload
// operation does not let it continue before integration). The object lock
// is held for the whole run, so other threads that create objects wait.
// Errors: an object count that changed while marking (something was
// loaded) is logged and the run goes on.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/BaseClasses/Object.h"

class Object;
struct GarbageCollectorSharedState;
struct LivenessState;
class RemapPPtrTransfer;

// One marking worker's state.
class GarbageCollectorThreadState
{
public:
    GarbageCollectorThreadState(GarbageCollectorSharedState& shared, RemapPPtrTransfer& transfer);

    // A referenced object: marked, and queued for traversal unless its class
    // holds no references. Unknown IDs, 0, removed and marked entries do
    // nothing.
    void MarkInstanceID(int instanceID);
    void MarkObjectPointer(const Object* object);
    // Every reference the object's transfer function names (the walk of
    // classes without a path of their own).
    void MarkReferencesByTransfer(Object& object);

    // The number of objects that take part in the run.
    int GetCollectableCount() const;
    // The scripting runtime's liveness walk of this run, or null.
    LivenessState* GetLivenessState() const { return m_LivenessState; }
    void SetLivenessState(LivenessState* state) { m_LivenessState = state; }

    // Takes roots until none are left, traversing what each one reaches.
    void MarkObjects();

    int GetProcessedRoots() const { return m_ProcessedRoots; }
    float GetElapsedSeconds() const { return m_Elapsed; }

private:
    void MarkObjectDependencies(int entryIndex);

    LivenessState* m_LivenessState = nullptr;
    GarbageCollectorSharedState* m_Shared;
    ObjectArray<int> m_Stack;
    int m_ProcessedRoots = 0;
    float m_Elapsed = 0.0f;
    RemapPPtrTransfer* m_Transfer;
};

// The marking path of a class whose references are not found by the
// generic walk alone (materials, renderers, mesh filters, colliders);
// registered by their subsystems at start-up. Null restores the walk.
using MarkDependenciesFunction = void (*)(Object& object, GarbageCollectorThreadState& state);
void SetMarkDependenciesFunction(int classID, MarkDependenciesFunction function);


// One whole collection; prints the summary on the console.
void CollectUnusedAssets(bool walkManagedObjects);
