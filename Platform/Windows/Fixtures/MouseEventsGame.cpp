/*
 * Writes a scene with three mouse targets of different kinds: a 3D box, a 2D box and a GUI
 * texture. Each carries its own behaviour of the same probe script, while the camera object
 * carries the camera and the GUI layer. Game objects are stored with their component IDs first,
 * and the components follow under those IDs. The GUI panel is put together by hand, since its
 * transform needs a scale as well as a position.
 */
#include "Platform/Windows/Fixtures/MouseEventsGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/UI/GUIElements/Fixtures/GUIElementsFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace mouseeventsgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kProbeScript = 16710;
constexpr SInt64 kCamera = 16720;   // + 2 camera
constexpr SInt64 kTarget = 16730;   // + 2 box collider, + 3 the script
constexpr SInt64 kTarget2D = 16740; // + 2 2D box collider, + 3 the script
constexpr SInt64 kPanel = 16750;    // + 2 GUI texture, + 3 the script
// Numbers for the two GUI classes, used in the component lists in place of CLASS_ID.
constexpr int kGUILayerClass = 92, kGUITextureClass = 131;

// Puts the probe script on an object at ID object + 3. The object's component list must name that
// ID with class 114, as the three targets do. The camera object keeps its GUI layer at + 3, so
// this must not be called for it.
void AddProbe(SceneFileFixture& fixture, SInt64 object)
{
    StoredMonoBehaviour behaviour;
    behaviour.localID = object + 3;
    behaviour.gameObject = object;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
} // namespace mouseeventsgame

std::vector<int64_t> MouseEventsGameScriptIDs() { return {mouseeventsgame::kProbeScript}; }

void AddMouseEventsGame(SceneFileFixture& fixture)
{
    using namespace mouseeventsgame;
    SerializedFileDescription& description = fixture.Description();
    // Stored once; the three behaviours share it through kProbeScript.
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "MouseProbe"));

    AddGameObjectWithTransform(fixture, kCamera, "Main Camera", {{CLASS_ID(Camera), kCamera + 2}, {kGUILayerClass, kCamera + 3}}, 0,
                               Vector3f(0, 0, MouseEventsGame::kCameraZ));
    // Keeps the values Reset gives it, apart from the position, which belongs to the transform.
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    AddOwnedComponentAndDelete(fixture, kCamera + 2, camera, kCamera);
    // Uses the same ID that the camera object's list pairs with the GUI layer class.
    AddStoredGUILayer(description, kCamera + 3, kCamera, true);

    AddGameObjectWithTransform(fixture, kTarget, "Target", {{CLASS_ID(BoxCollider), kTarget + 2}, {114, kTarget + 3}}, 0,
                               Vector3f(0, 0, 0));
    // No size is set, so the collider has its reset shape around the object's origin.
    BoxCollider& box = ProduceResetObjectToWrite<BoxCollider>();
    AddOwnedComponentAndDelete(fixture, kTarget + 2, box, kTarget);
    AddProbe(fixture, kTarget);

    // Moved along x only, so it stands beside the 3D target at the same depth.
    AddGameObjectWithTransform(fixture, kTarget2D, "Target2D", {{CLASS_ID(BoxCollider2D), kTarget2D + 2}, {114, kTarget2D + 3}}, 0,
                               Vector3f(MouseEventsGame::kTarget2DX, 0, 0));
    AddOwnedComponentAndDelete(fixture, kTarget2D + 2, ProduceResetObjectToWrite<BoxCollider2D>(), kTarget2D);
    AddProbe(fixture, kTarget2D);

    // Zero scale: the element's rectangle is its pixel inset around its place.
    StoredGameObject panel;
    panel.localID = kPanel;
    panel.name = "Panel";
    // The transform is listed explicitly at + 1, because this object does not go through
    // AddGameObjectWithTransform.
    panel.components = {{CLASS_ID(Transform), kPanel + 1}, {kGUITextureClass, kPanel + 2}, {114, kPanel + 3}};
    fixture.Add(panel);
    StoredTransform transform;
    transform.localID = kPanel + 1;
    transform.gameObject = kPanel;
    // For a GUI element x and y are viewport fractions, not world units: 0.5 would be the middle
    // of the screen.
    transform.position = Vector3f(MouseEventsGame::kPanelViewport[0], MouseEventsGame::kPanelViewport[1], 0.0f);
    transform.scale = Vector3f(0.0f, 0.0f, 1.0f);
    fixture.Add(transform);
    StoredGUITexture texture;
    texture.gameObject = kPanel;
    // Starts half a size left of and below the place and is twice that wide and high, which
    // centres it: a half size of 10 would run from -10 to 10 pixels.
    texture.pixelInset = Rectf(-MouseEventsGame::kPanelHalfSize, -MouseEventsGame::kPanelHalfSize, 2 * MouseEventsGame::kPanelHalfSize,
                               2 * MouseEventsGame::kPanelHalfSize);
    AddStoredGUITexture(description, kPanel + 2, texture);
    AddProbe(fixture, kPanel);
}
