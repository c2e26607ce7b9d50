#pragma once
// The scene manager's starter for tests, on the scene's
// (Runtime/Scene/TestSupport/SceneStarter.h): the engine's classes as the
// player registers them, with placeholders for the managers of subsystems
// not built, the scene's message tables and the manager table. Main thread
// only; the calling thread becomes the main thread.
#include <vector>

#include "Runtime/Scene/TestSupport/SceneStarter.h"

// Starts the scene with every engine class (RegisterAllClasses) and the
// placeholder managers, then the given classes of the test.
void StartSceneManagement(const std::vector<ClassRegistration>& classes = {});

// Drops what StartSceneManagement built, and the module manager.
void ResetSceneManagement();
