/*
 * Writes a scene that places a camera-space canvas and a world-space canvas behind a lit cube, so
 * that drawing order by depth can be seen. Shaders, a white texture, materials and the cube mesh
 * are written first, then the camera, cube, light, both canvases and the script object.
 * AddCanvasWithPanel writes the parts the two canvases have in common, while the caller prepares
 * the canvas settings and the root transform that make them differ. All links are local IDs built
 * from a base constant plus an offset, and the script reaches the panels, material and texture
 * through the reference fields written at the end.
 */
#include "Platform/Windows/Fixtures/CanvasSpacesGame.h"

#include "Platform/Windows/Fixtures/CheckerTexture.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace canvasspacesgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 4979;
constexpr SInt64 kUIShader = 9960;
constexpr SInt64 kUIMaterial = 9961;
constexpr SInt64 kWhiteTexture = 9962;
constexpr SInt64 kLitShader = 9963;
constexpr SInt64 kCubeMaterial = 9964;
constexpr SInt64 kCubeMesh = 9965;
constexpr SInt64 kCamera = 9966;       // + 2 its camera
constexpr SInt64 kCube = 9970;         // + 2 filter, + 3 renderer
constexpr SInt64 kLight = 9975;        // + 2 its light
constexpr SInt64 kCameraCanvas = 9980; // + 1 rect transform, + 2 canvas
constexpr SInt64 kCameraPanel = 9985;  // + 1 rect transform, + 3 renderer
constexpr SInt64 kWorldCanvas = 9990;  // + 1 rect transform, + 2 canvas
constexpr SInt64 kWorldPanel = 9995;   // + 1 rect transform, + 3 renderer
constexpr SInt64 kDirector = 10000;    // + 2 the script
constexpr UInt16 kMainCameraTag = 5;
// Works out as 4900 - 4979 - 1 = -80, distinct from the number CanvasPanelGame.cpp derives from
// its own script ID.
constexpr SInt32 kShowType = SInt32(4900 - kShowScript - 1);
constexpr int kCanvasClass = 223;
constexpr int kRendererClass = 222;


// A root canvas at id with one renderer child at panel.
void AddCanvasWithPanel(SceneFileFixture& fixture, SInt64 id, const char* name, const StoredCanvas& canvas, StoredTransform root,
                        SInt64 panel, const char* panelName)
{
    // The canvas takes id, id + 1 and id + 2; the panel takes panel, panel + 1 and panel + 3. Both
    // ranges must be free in the file.
    StoredGameObject canvasObject;
    canvasObject.localID = id;
    canvasObject.name = name;
    canvasObject.components = {{CLASS_ID(RectTransform), id + 1}, {kCanvasClass, id + 2}};
    fixture.Add(canvasObject);
    // The caller's root is written unchanged, so it must already be the rect transform of this
    // canvas and list panel + 1 as its child; nothing here checks that.
    fixture.Add(root);
    AddCanvasToDescription(fixture.Description(), canvas, id + 2);
    StoredGameObject panelObject;
    panelObject.localID = panel;
    panelObject.name = panelName;
    panelObject.components = {{CLASS_ID(RectTransform), panel + 1}, {kRendererClass, panel + 3}};
    fixture.Add(panelObject);
    // The panel's father is the canvas's rect transform, id + 1, not its game object, and the
    // empty list means it has no children.
    fixture.Add(RectTransformOf(panel, id + 1, {}));
    fixture.AddComponent(panel + 3, kRendererClass, panel);
}
} // namespace canvasspacesgame

std::vector<int64_t> CanvasSpacesGameScriptIDs() { return {canvasspacesgame::kShowScript}; }

void AddCanvasSpacesGame(SceneFileFixture& fixture)
{
    using namespace canvasspacesgame;
    using namespace CanvasSpacesGame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kShowScript, GameAssemblyScript("Demo", "CanvasSpacesShow"));
    AddShaderAssets(description,
                    {{kUIShader, UIDepthShaderText(), {}, false, false}, {kLitShader, LitTexturedShaderText(), {}, false, false}}, 0);
    // With a size of 1 the only texel is (0, 0), which takes colour (0 + 0) % 2 = 0. The second
    // entry is there because the parameter is an array of exactly two colours.
    constexpr uint8_t kWhite[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    AddCheckerTexture(description, kWhiteTexture, "White", 1, kWhite);
    MaterialAssetFixture ui;
    ui.localID = kUIMaterial;
    ui.name = "UI Depth";
    ui.shaderLocalID = kUIShader;
    MaterialAssetFixture cube;
    cube.localID = kCubeMaterial;
    cube.name = "Cube";
    cube.shaderLocalID = kLitShader;
    // Binds the white texture at scale one and offset zero under the property name the shader
    // looks up, so the cube's shading comes from the light and not from a pattern.
    cube.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kWhiteTexture}};
    AddMaterialAssets(description, {ui, cube});
    AddDemoCubeMesh(description, kCubeMesh);

    AddGameObjectWithTransform(fixture, kCamera, "Main Camera", {{CLASS_ID(Camera), kCamera + 2}}, kMainCameraTag, Vector3f(0, 0, 0));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetFov(kFieldOfView);
    // The clip range has to enclose the whole scene along z: the cube from 7 to 9, the world
    // canvas at 12 and the camera canvas at 20 all lie between 0.3 and 100.
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    camera.SetRenderingPath(1); // forward
    AddOwnedComponentAndDelete(fixture, kCamera + 2, camera, kCamera);

    StoredGameObject cubeObject;
    cubeObject.localID = kCube;
    cubeObject.name = "Cube";
    cubeObject.components = {{CLASS_ID(Transform), kCube + 1}, {CLASS_ID(MeshFilter), kCube + 2}, {CLASS_ID(MeshRenderer), kCube + 3}};
    fixture.Add(cubeObject);
    // The transform is filled in by hand because it carries a scale as well as a position. Centred
    // at z = 8 with size 2, the cube has its near face at z = 7.
    StoredTransform cubeTransform;
    cubeTransform.localID = kCube + 1;
    cubeTransform.gameObject = kCube;
    cubeTransform.position = Vector3f(kCubePosition[0], kCubePosition[1], kCubePosition[2]);
    cubeTransform.scale = Vector3f(kCubeSize, kCubeSize, kCubeSize);
    fixture.Add(cubeTransform);
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    // File index 0 means the file being written, so the mesh is found by its local ID alone.
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kCubeMesh)));
    AddOwnedComponentAndDelete(fixture, kCube + 2, filter, kCube);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    // The slot has to exist before a material can be put at index 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kCubeMaterial)), 0);
    // The cube neither casts nor receives shadows, and the light has them off too, so the panels'
    // and cube's colours do not depend on shadow settings.
    renderer.SetShadowCastingMode(kShadowCastingOff);
    renderer.SetReceiveShadows(false);
    AddOwnedComponentAndDelete(fixture, kCube + 3, renderer, kCube);

    // Shining along +z and a little down and right: the face toward the camera is lit.
    AddGameObjectWithTransform(fixture, kLight, "Directional Light", {{CLASS_ID(Light), kLight + 2}}, 0, Vector3f(0, 3, 0),
                               EulerToQuaternion(Vector3f(20.0f, -20.0f, 0.0f) * 0.017453292f));
    Light& light = ProduceResetObjectToWrite<Light>();
    light.SetType(kLightDirectional);
    light.SetColor(ColorRGBAf(1, 1, 1, 1));
    light.SetIntensity(1.0f);
    light.SetShadows(0);
    AddOwnedComponentAndDelete(fixture, kLight + 2, light, kLight);

    StoredCanvas cameraCanvas;
    cameraCanvas.gameObject = kCameraCanvas;
    cameraCanvas.renderMode = 1;
    // This refers to the Camera component, 9966 + 2 = 9968, and not to the game object that owns
    // it.
    cameraCanvas.camera = kCamera + 2;
    // At 20 units the canvas plane lies behind both the cube and the world canvas, so either can
    // cover the camera panel where they overlap on screen.
    cameraCanvas.planeDistance = kPlaneDistance;
    AddCanvasWithPanel(fixture, kCameraCanvas, "Camera Canvas", cameraCanvas, RectTransformOf(kCameraCanvas, 0, {kCameraPanel + 1}),
                       kCameraPanel, "Camera Panel");

    StoredCanvas worldCanvas;
    worldCanvas.gameObject = kWorldCanvas;
    worldCanvas.renderMode = 2;
    StoredTransform worldRoot = RectTransformOf(kWorldCanvas, 0, {kWorldPanel + 1});
    // Position and anchored position carry the same x and y, 0.5 and -1.5, and should be changed
    // together. The depth of 12 is stored only in the position.
    worldRoot.position = Vector3f(kWorldCanvasPosition[0], kWorldCanvasPosition[1], kWorldCanvasPosition[2]);
    worldRoot.anchoredPosition = Vector2f(kWorldCanvasPosition[0], kWorldCanvasPosition[1]);
    // Canvas units shrink to hundredths of a world unit: the 300 by 250 panel becomes 3 by 2.5
    // and, starting at the canvas's position, reaches from (0.5, -1.5) to (3.5, 1).
    worldRoot.scale = Vector3f(kWorldCanvasScale, kWorldCanvasScale, kWorldCanvasScale);
    AddCanvasWithPanel(fixture, kWorldCanvas, "World Canvas", worldCanvas, worldRoot, kWorldPanel, "World Panel");

    AddGameObjectWithTransform(fixture, kDirector, "Director", {{114, kDirector + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kDirector + 2;
    behaviour.gameObject = kDirector;
    behaviour.script = kShowScript;
    // Both panels share one material and one texture. What tells them apart is set by the script,
    // which therefore needs the two renderer components (+ 3) as separate fields.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("cameraPanel", kCameraPanel + 3, "CanvasRenderer"),
        StoredReferenceField("worldPanel", kWorldPanel + 3, "CanvasRenderer"),
        StoredReferenceField("ui", kUIMaterial, "Material"),
        StoredReferenceField("white", kWhiteTexture, "Texture2D"),
    };
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "CanvasSpacesShow", fields),
                                 kShowType);
}
