#pragma once
// Shared by the script-component tests: the test game loaded once per
// process (ScriptTest), a delayed-call manager in its slot, the classes of
// the test game's "Callbacks" namespace, game objects with script
// components made in code, and frames run through the real managers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

class MonoBehaviour;
class SceneFileFixture;
namespace Velka
{
class GameObject;
}

namespace ScriptComponentTest
{
// False (with a test failure) when the game cannot be loaded. moduleClasses:
// a feature module's classes, real in place of the table's test objects
// (taken by the process's first start only).
bool SetUp(const std::vector<ClassRegistration>& moduleClasses = {});
MonoClass* Class(const char* name);
// An active game object with a Transform and one script component of the
// class (through a run-time script asset), added the way scripts add them.
MonoBehaviour* AddScript(Velka::GameObject& gameObject, const char* className);
Velka::GameObject* NewGameObject(const char* name, bool active = true);
// Writes the fixture to path and loads that whole file as a scene, its
// objects integrated: the instance ID of each stored object by local ID,
// empty (with a test failure) when the load fails.
std::map<int64_t, int> LoadSceneFile(const SceneFileFixture& fixture, const std::string& path);
// One frame: start-of-frame calls, a fixed step, Update, LateUpdate and the
// frame calls after each, as the player loop orders them.
void Frame();
// The plain log lines of a capture (the scripts' Debug.Log journal).
std::vector<std::string> Journal(const LogCapture& log);
}
