#pragma once
// The repairs that run once per integrated load, after all its objects are
// read and before any is woken (the persistent manager calls them through
// its loaded-objects hook, which the transform class installs):
// 1. the links of every loaded transform (child lists against fathers),
//    then father cycles are broken by detaching the transform that closes
//    each one;
// 2. CheckConsistency of every loaded object but game objects, in the awake
//    queue's order;
// 3. CheckConsistency of every loaded game object, in two rounds: the
//    component lists of all of them, then their transforms (merging one away
//    destroys it, and by then only its own game object lists it).
// Child lists come first so that the messages of the later passes only ever
// walk a consistent, finite hierarchy.
// Threading: main thread, inside the integration. Errors: every repair logs
// an error with the instance ID it concerns and goes on.
class AwakeFromLoadQueue;

void CheckLoadedSceneObjects(AwakeFromLoadQueue& loaded);
// Forgets the component instance IDs that reads keep for the repair.
void ClearStoredComponentIDs();
