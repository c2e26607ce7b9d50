/*
 * Writes a scene of two game objects, a camera and a script carrier, into the fixture's serialized
 * file description. Objects refer to each other by local ID alone, so the same ID has to appear
 * where a game object lists a component and where that component is written. The script asset goes
 * in first, and the behaviour at the end names it by ID.
 */
#include "Platform/Windows/Fixtures/GUIFrameGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace guiframegame
{
// Beside the other games' local IDs.
constexpr SInt64 kGUIFrameShowScript = 15600;
constexpr SInt64 kGUIFrameCamera = 15620;   // + 2 camera
constexpr SInt64 kGUIFrameDirector = 15630; // + 2 the script
constexpr UInt16 kGUIFrameMainCameraTag = 5;
// Gives 4900 - 15600 - 1 = -10701. A script ID from 4900 up yields a negative value, and different
// script IDs yield different ones.
constexpr SInt32 kGUIFrameShowType = SInt32(4900 - kGUIFrameShowScript - 1);
} // namespace guiframegame

std::vector<int64_t> GUIFrameGameScriptIDs() { return {guiframegame::kGUIFrameShowScript}; }

void AddGUIFrameGame(SceneFileFixture& fixture)
{
    using namespace guiframegame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kGUIFrameShowScript, GameAssemblyScript("Demo", "GUIFrameShow"));

    AddGameObjectWithTransform(fixture, kGUIFrameCamera, "Main Camera", {{CLASS_ID(Camera), kGUIFrameCamera + 2}}, kGUIFrameMainCameraTag,
                               Vector3f(0, 0, 0));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    // Clear flags 2 means a solid colour in Unity, so the black set next is what fills the screen.
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    AddOwnedComponentAndDelete(fixture, kGUIFrameCamera + 2, camera, kGUIFrameCamera);

    AddGameObjectWithTransform(fixture, kGUIFrameDirector, "Director", {{114, kGUIFrameDirector + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kGUIFrameDirector + 2;
    behaviour.gameObject = kGUIFrameDirector;
    behaviour.script = kGUIFrameShowScript;
    // The script gets no stored field values; the value file still has to share the description's
    // byte order.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "GUIFrameShow", {}),
                                 kGUIFrameShowType);
}
