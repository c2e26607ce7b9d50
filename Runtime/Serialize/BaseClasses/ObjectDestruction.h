#pragma once
// Taking a single object out of the object model and freeing it.
// Threading: preparation (listeners, map entry, scripting wrapper) is main
// thread work; DestroyAndFreeObject of a prepared object may run on any
// thread. The functions that take the global object lock do so after the
// persistent manager has been told, keeping the lock order.
// Errors: none are reported; null objects are ignored.
class Object;

// Event code raised to listeners while an object is destroyed.
inline constexpr int kWillDestroyEvent = 2;

// Unpersists a persistent object (recording it as destroyed in its file),
// then prepares, destroys and frees it under the object lock.
void DestroySingleObject(Object* object);
// Forgets the ID in the persistent manager (without recording), then
// destroys the live object of that ID, if any, under the object lock.
void DestroyObjectByInstanceID(int instanceID);
void DeleteObjectLocked(Object* object);
// The caller holds the object lock, or no other thread runs.
void DeleteObjectUnlocked(Object* object);
// Raises the destroy event, leaves the map, tells the destroyed callback,
// runs MainThreadCleanup and detaches the scripting wrapper.
void PrepareObjectForDeletion(Object* object);
// Runs the destructor and frees the memory with the object's own label.
void DestroyAndFreeObject(Object* object);
