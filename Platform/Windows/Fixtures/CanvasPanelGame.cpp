/*
 * Writes the assets and scene of a one-canvas UI game into a SceneFileFixture. The script, shader,
 * material, checker texture and font assets go in first, followed by the camera, the canvas with
 * its two child renderers and the object that carries the script. Objects name each other by local
 * ID: a game object takes a base constant, and its transform and components sit at small offsets
 * from it. The two renderers get no geometry or material here; the last behaviour written holds
 * references to them and to the assets, which is how the running script finds what it has to fill
 * in.
 */
#include "Platform/Windows/Fixtures/CanvasPanelGame.h"

#include "Platform/Windows/Fixtures/CheckerTexture.h"
#include "Platform/Windows/Fixtures/FrameFont.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace canvaspanelgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kPanelShowScript = 4977;
// CanvasSpacesGame.cpp also numbers its assets and objects from 9960, so the two games' objects
// would clash if they were written into one file.
constexpr SInt64 kUIShader = 9960;
constexpr SInt64 kUIMaterial = 9961;
constexpr SInt64 kCheckerTexture = 9962;
constexpr SInt64 kPanelCamera = 9963;   // + 2 its camera
constexpr SInt64 kPanelCanvas = 9966;   // + 1 rect transform, + 2 canvas
constexpr SInt64 kPanel = 9970;         // + 1 rect transform, + 3 renderer
constexpr SInt64 kPanelDirector = 9975; // + 2 the script
constexpr SInt64 kFontAssets = 9980;    // the frame font's four
// These three are offsets from the base that AddFrameFontAssets receives, so moving kFontAssets
// moves the script's font references with it.
constexpr SInt64 kTextMaterial = kFontAssets + FrameFont::kMaterialOffset;
constexpr SInt64 kFontTexture = kFontAssets + FrameFont::kTextureOffset;
constexpr SInt64 kFont = kFontAssets + FrameFont::kFontOffset;
constexpr SInt64 kLabel = 9985; // + 1 rect transform, + 3 renderer
constexpr UInt16 kPanelMainCameraTag = 5;
// Derived from the script's local ID, so scripts with different IDs get different numbers, here
// 4900 - 4977 - 1 = -78.
constexpr SInt32 kPanelShowType = SInt32(4900 - kPanelShowScript - 1);

void AddChecker(SerializedFileDescription& description)
{
    AddCheckerTexture(description, kCheckerTexture, "Checker", CanvasPanelGame::kCheckerSize, CanvasPanelGame::kChecker);
}

} // namespace canvaspanelgame

std::vector<int64_t> CanvasPanelGameScriptIDs() { return {canvaspanelgame::kPanelShowScript}; }

void AddCanvasPanelGame(SceneFileFixture& fixture)
{
    using namespace canvaspanelgame;
    constexpr int kCanvasClass = 223;
    constexpr int kRendererClass = 222;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kPanelShowScript, GameAssemblyScript("Demo", "PanelShow"));
    AddShaderAssets(description, {{kUIShader, UIShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kUIMaterial;
    material.name = "UI";
    material.shaderLocalID = kUIShader;
    AddMaterialAssets(description, {material});
    AddChecker(description);
    AddFrameFontAssets(description, kFontAssets, CanvasPanelGame::kFontSize);

    AddGameObjectWithTransform(fixture, kPanelCamera, "Main Camera", {{CLASS_ID(Camera), kPanelCamera + 2}}, kPanelMainCameraTag,
                               Vector3f(0, 0, 0));
    // A real Camera is filled through its setters and then serialized; the helper that adds it
    // also deletes it, so the reference must not be used after that call.
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    AddOwnedComponentAndDelete(fixture, kPanelCamera + 2, camera, kPanelCamera);

    StoredGameObject canvasObject;
    canvasObject.localID = kPanelCanvas;
    canvasObject.name = "Panel Canvas";
    canvasObject.components = {{CLASS_ID(RectTransform), kPanelCanvas + 1}, {kCanvasClass, kPanelCanvas + 2}};
    fixture.Add(canvasObject);
    // Parent and child links are stored on both sides: this list names the children's rect
    // transforms (9971 and 9986), and each child names kPanelCanvas + 1 as its father. A further
    // child needs both entries.
    fixture.Add(RectTransformOf(kPanelCanvas, 0, {kPanel + 1, kLabel + 1}));
    StoredCanvas canvas;
    canvas.gameObject = kPanelCanvas;
    // Mode 0 is the overlay canvas, which is why no camera is assigned to it, unlike the mode 1
    // canvas in CanvasSpacesGame.cpp.
    canvas.renderMode = 0;
    AddCanvasToDescription(description, canvas, kPanelCanvas + 2);

    StoredGameObject panelObject;
    panelObject.localID = kPanel;
    panelObject.name = "Panel";
    // The IDs listed here must match those the parts are written under: the rect transform at 9971
    // and the renderer at 9973.
    panelObject.components = {{CLASS_ID(RectTransform), kPanel + 1}, {kRendererClass, kPanel + 3}};
    fixture.Add(panelObject);
    fixture.Add(RectTransformOf(kPanel, kPanelCanvas + 1, {}));
    fixture.AddComponent(kPanel + 3, kRendererClass, kPanel);

    StoredGameObject labelObject;
    labelObject.localID = kLabel;
    labelObject.name = "Label";
    labelObject.components = {{CLASS_ID(RectTransform), kLabel + 1}, {kRendererClass, kLabel + 3}};
    fixture.Add(labelObject);
    fixture.Add(RectTransformOf(kLabel, kPanelCanvas + 1, {}));
    fixture.AddComponent(kLabel + 3, kRendererClass, kLabel);

    AddGameObjectWithTransform(fixture, kPanelDirector, "Director", {{114, kPanelDirector + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kPanelDirector + 2;
    behaviour.gameObject = kPanelDirector;
    behaviour.script = kPanelShowScript;
    // The first argument is the name of the script's field, so it has to stay in step with the
    // script. The renderer references use the component's ID, kPanel + 3 = 9973, not the game
    // object's 9970.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("panel", kPanel + 3, "CanvasRenderer"),
        StoredReferenceField("ui", kUIMaterial, "Material"),
        StoredReferenceField("checker", kCheckerTexture, "Texture2D"),
        StoredReferenceField("label", kLabel + 3, "CanvasRenderer"),
        StoredReferenceField("font", kFont, "Font"),
        StoredReferenceField("text", kTextMaterial, "Material"),
        StoredReferenceField("fontTexture", kFontTexture, "Texture2D"),
    };
    // The field values are built in the byte order of the file that will hold them, so
    // description.bigEndian must be settled before this point.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "PanelShow", fields),
                                 kPanelShowType);
}
