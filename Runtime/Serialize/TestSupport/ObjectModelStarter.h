#pragma once
// The object model's starter for tests, fuzz targets and benchmarks: the
// lowest layer of the test starters (the scene's starters build on it, the
// scene manager's on those). Main thread only; a start drops whatever an
// earlier test left (objects, classes, per-class callbacks), so tests keep
// no state between them.
#include <vector>

// Registers one class or a group of them before Object::InitializeAllClasses:
// a generated RegisterClass_X, or a test's own RegisterInitializeClassCallback
// calls.
using ClassRegistration = void (*)();

// Object itself (class 0), registered as the engine's start-up does.
void RegisterObjectClass();

// Deletes every live object; the classes stay.
void DeleteAllObjects();

// Deletes every live object, then drops the class registry and the
// per-class callbacks: the object model as before any start.
void ResetObjectModel();

// Resets the object model, then registers the classes, in order, and
// initialises them.
void StartObjectModel(const std::vector<ClassRegistration>& classes);

// Registers more classes on a started object model and initialises them
// again; what the start registered and made stays. For a fixture's classes
// on top of its base fixture's start, and for registrations that look at
// what is already registered (stand-ins that fill in only missing bases).
void AddObjectModelClasses(const std::vector<ClassRegistration>& classes);
