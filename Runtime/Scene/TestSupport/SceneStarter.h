#pragma once
// The scene's starters for tests, fuzz targets and benchmarks, on the object
// model's (Runtime/Serialize/TestSupport/ObjectModelStarter.h): the scene's
// classes and message tables, and the manager table. The loading tests add
// their stand-in classes to StartScene; the scene manager's starter builds
// on it. Main thread only; each start first drops what an earlier one left.
#include <functional>
#include <vector>

#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// The scene's own classes: EditorExtension, GameObject, Component, Transform
// and Behaviour, as one StartObjectModel/StartScene registration.
void RegisterSceneClasses();

// What a test adds between the start's steps: message identifiers of its
// own classes (before the game object's), message handlers (after the
// classes' InitializeClass, before their PostInitializeClass).
struct SceneStartSteps
{
    std::function<void()> addMessageIdentifiers;
    std::function<void()> registerMessageHandlers;
};

// Starts the object model with the classes (list RegisterSceneClasses, or
// a registration that holds them, among them), installs the scene's rows,
// then builds the message tables in the engine's order.
void StartScene(const std::vector<ClassRegistration>& classes, const SceneStartSteps& steps = {});

// Drops what StartScene built: every object and class, the scene's rows,
// the component requirement tables and the message identifiers.
void ResetScene();

// Starts the object model with the classes, then an empty manager table.
void StartManagerTable(const std::vector<ClassRegistration>& classes);

// Empties every slot of the manager table (the managers are not deleted).
void ClearManagerTable();
