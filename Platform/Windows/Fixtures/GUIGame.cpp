/*
 * Writes a scene that shows a bordered texture and a line of text through the legacy screen GUI,
 * plus a script that queries the GUI layer. AddGUIGame is the entry point: it stores the script
 * asset and the checker, then the camera with its layer, the panel, the label by way of AddLabel,
 * and last the script's object. The pieces are tied together by the local IDs in the guigame
 * namespace, so an ID changed there moves both an object and the references to it.
 */
#include "Platform/Windows/Fixtures/GUIGame.h"

#include "Platform/Windows/Fixtures/CheckerTexture.h"
#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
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
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/GUITextFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/Fixtures/GUIElementsFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace guigame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kGUIShowScript = 4998;
constexpr SInt64 kGUIChecker = 9990;
// The ranges touch: the camera's object takes 9991 to 9994, the panel 9995 to 9997 and the
// director 9998 to 10000. A further component on the camera or the panel would land on the next
// object's ID, so move the ranges before adding one.
constexpr SInt64 kGUICamera = 9991;   // + 2 camera, + 3 GUI layer
constexpr SInt64 kGUIPanel = 9995;    // + 2 GUI texture
constexpr SInt64 kGUIDirector = 9998; // + 2 the script
constexpr SInt64 kGUIFontShader = 9980;
constexpr SInt64 kGUIFontTexture = 9981;
constexpr SInt64 kGUIFontMaterial = 9982;
constexpr SInt64 kGUIFont = 9983;
constexpr SInt64 kGUILabel = 9985; // + 2 GUI text
constexpr UInt16 kGUIMainCameraTag = 5;
// Gives 4900 - 4998 - 1 = -99, a negative number that depends on the script ID alone, so games
// with different script IDs do not share one.
constexpr SInt32 kGUIShowType = SInt32(4900 - kGUIShowScript - 1);

void AddChecker(SerializedFileDescription& description)
{
    AddCheckerTexture(description, kGUIChecker, "GUIChecker", GUIGame::kCheckerSize, GUIGame::kChecker);
}


void AddLabel(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    // The ID list runs shader, material, texture, font, while the constants number the texture
    // (9981) before the material (9982). Keep the order of the list, not that of the numbers. A
    // bar advances 640 / 1024 of the em, so at size 32 the letters stand 20 pixels apart and
    // "Hello" takes about 100 pixels.
    AddDynamicFontAssets(description, {kGUIFontShader, kGUIFontMaterial, kGUIFontTexture, kGUIFont}, FontShaderText("Test/GUIText", ""),
                         "GUIBars", "GUI Font Material", GUIGame::kFontSize,
                         BarFontData("GUIBars", GUIGame::kUnitsPerEm, GUIGame::kBarAdvance, 0));

    constexpr int kGUITextClass = 132;
    StoredGameObject label;
    label.localID = kGUILabel;
    label.name = "Label";
    label.components = {{CLASS_ID(Transform), kGUILabel + 1}, {kGUITextClass, kGUILabel + 2}};
    fixture.Add(label);
    StoredTransform transform;
    transform.localID = kGUILabel + 1;
    transform.gameObject = kGUILabel;
    // The position is in viewport units from the bottom left: on a 640 x 480 screen (0.1, 0.9) is
    // the point 64 pixels in and 432 up.
    transform.position = Vector3f(GUIGame::kLabelPosition[0], GUIGame::kLabelPosition[1], 0.0f);
    fixture.Add(transform);
    StoredGUIText text;
    text.gameObjectPathID = kGUILabel;
    text.text = GUIGame::kText;
    text.fontPathID = kGUIFont;
    AddGUITextToDescription(description, text, kGUILabel + 2);
}
} // namespace guigame

// Has to list each script asset that AddGUIGame writes, so a second script there needs its ID
// added here.
std::vector<int64_t> GUIGameScriptIDs() { return {guigame::kGUIShowScript}; }

void AddGUIGame(SceneFileFixture& fixture)
{
    using namespace guigame;
    constexpr int kGUILayerClass = 92, kGUITextureClass = 131;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kGUIShowScript, GameAssemblyScript("Demo", "GUIShow"));
    AddChecker(description);

    AddGameObjectWithTransform(fixture, kGUICamera, "Main Camera", {{CLASS_ID(Camera), kGUICamera + 2}, {kGUILayerClass, kGUICamera + 3}},
                               kGUIMainCameraTag, Vector3f(0, 0, 0));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // Finish setting up the camera before this call and leave the reference alone afterwards,
    // since the helper deletes the object once it is stored.
    AddOwnedComponentAndDelete(fixture, kGUICamera + 2, camera, kGUICamera);
    AddStoredGUILayer(description, kGUICamera + 3, kGUICamera, true);

    // The panel is stored by hand, not through AddGameObjectWithTransform, because it needs a
    // scale and the calls to that helper pass only a position.
    StoredGameObject panel;
    panel.localID = kGUIPanel;
    panel.name = "Panel";
    panel.components = {{CLASS_ID(Transform), kGUIPanel + 1}, {kGUITextureClass, kGUIPanel + 2}};
    fixture.Add(panel);
    StoredTransform transform;
    transform.localID = kGUIPanel + 1;
    transform.gameObject = kGUIPanel;
    transform.position = Vector3f(0.5f, 0.5f, 0.0f);
    // With zero scale in x and y the screen size adds nothing to the rect, which leaves the inset
    // around the centre. On a 640 x 480 screen the panel covers x 170 to 470 and y 150 to 330.
    transform.scale = Vector3f(0.0f, 0.0f, 1.0f);
    fixture.Add(transform);
    StoredGUITexture texture;
    texture.gameObject = kGUIPanel;
    texture.texture = kGUIChecker;
    texture.pixelInset = Rectf(GUIGame::kInset[0], GUIGame::kInset[1], GUIGame::kInset[2], GUIGame::kInset[3]);
    // Taken by reference so that the assignment reaches the stored texture; all its borders get
    // the same width.
    for (int& border : texture.borders)
        border = GUIGame::kBorder;
    AddStoredGUITexture(description, kGUIPanel + 2, texture);
    AddLabel(fixture);

    AddGameObjectWithTransform(fixture, kGUIDirector, "Director", {{114, kGUIDirector + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kGUIDirector + 2;
    behaviour.gameObject = kGUIDirector;
    behaviour.script = kGUIShowScript;
    // The field points at the layer component (+ 3), not at the camera's game object, and its name
    // and type have to match the script's declaration.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("layer", kGUICamera + 3, "GUILayer"),
    };
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "GUIShow", fields), kGUIShowType);
}
