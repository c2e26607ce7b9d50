/*
 * Writes a scene of one camera and one empty watcher object, each with a script behaviour that has
 * no stored field values. AddCameraScriptsGame adds both script assets, then each game object, and
 * the behaviours under the IDs the objects list. The second camera and the callbacks come from the
 * scripts at run time, so the scene stores just the main camera.
 */
#include "Platform/Windows/Fixtures/CameraScriptsGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace camerascriptsgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 17700;
constexpr SInt64 kWatcherScript = 17701;
constexpr SInt64 kCameraObject = 17710;
constexpr SInt64 kWatcherObject = 17720;
constexpr UInt16 kMainCameraTag = 5;

// Gives each script its own negative type number: 17700 becomes 4900 - 17700 - 1 = -12801, and
// 17701 becomes -12802. Two behaviours with different scripts must not share a number.
SInt32 ScriptType(SInt64 script) { return SInt32(4900 - script - 1); }
} // namespace camerascriptsgame

std::vector<int64_t> CameraScriptsGameScriptIDs() { return {camerascriptsgame::kShowScript, camerascriptsgame::kWatcherScript}; }

void AddCameraScriptsGame(SceneFileFixture& fixture)
{
    using namespace camerascriptsgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kShowScript, GameAssemblyScript("Demo", "CameraScriptsShow"));
    AddMonoScriptToDescription(description, kWatcherScript, GameAssemblyScript("Demo", "RenderObjectWatcher"));

    AddGameObjectWithTransform(fixture, kCameraObject, "Main Camera", {{CLASS_ID(Camera), kCameraObject + 2}, {114, kCameraObject + 3}},
                               kMainCameraTag, Vector3f(0, 0, -10));
    // What is not set here, such as the field of view, keeps its reset value.
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    AddOwnedComponentAndDelete(fixture, kCameraObject + 2, camera, kCameraObject);

    // The behaviour sits at base + 3, as on the camera object, although nothing is listed at base
    // + 2. The list entry and the watcher's localID below must stay equal.
    AddGameObjectWithTransform(fixture, kWatcherObject, "Watcher", {{114, kWatcherObject + 3}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour watcher;
    watcher.localID = kWatcherObject + 3;
    watcher.gameObject = kWatcherObject;
    watcher.script = kWatcherScript;
    AddBehaviourWithScriptFields(description, watcher, MakeScriptValueFile(description.bigEndian, true, "RenderObjectWatcher", {}),
                                 ScriptType(kWatcherScript));

    StoredMonoBehaviour show;
    show.localID = kCameraObject + 3;
    show.gameObject = kCameraObject;
    show.script = kShowScript;
    AddBehaviourWithScriptFields(description, show, MakeScriptValueFile(description.bigEndian, true, "CameraScriptsShow", {}),
                                 ScriptType(kShowScript));
}
