/*
 * Builds the scene of a text-drawing game into a fixture's serialized description instead of
 * loading it from anywhere. The font, its shader, material and texture go in first, then the probe
 * script, then a camera at the origin and a text object 10 units down z. Objects refer to one
 * another by local ID alone, so the same constant has to appear wherever a thing is stored and
 * wherever it is used.
 */
#include "Platform/Windows/Fixtures/TextGame.h"

#include <string>

#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace textgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kTextGameProbeScript = 4980;
constexpr SInt64 kTextGameShader = 9300;
constexpr SInt64 kTextGameFontTexture = 9301;
constexpr SInt64 kTextGameFontMaterial = 9302;
constexpr SInt64 kTextGameFont = 9303;
// Components take the IDs just after their object's, up to 9324 for the label, so the gap of ten
// keeps the two objects apart.
constexpr SInt64 kTextGameCameraObject = 9310;
constexpr SInt64 kTextGameLabelObject = 9320;
constexpr UInt16 kTextGameMainCameraTag = 5;


} // namespace textgame

// The same ID under which AddTextGame stores the script; the two have to stay in step.
std::vector<int64_t> TextGameScriptIDs() { return {textgame::kTextGameProbeScript}; }

void AddTextGame(SceneFileFixture& fixture)
{
    using namespace textgame;
    SerializedFileDescription& description = fixture.Description();
    // The ID order is shader, material, texture, font, which is not the numeric order of the
    // constants. All four are plain integers, so a swap would still compile.
    AddDynamicFontAssets(description, {kTextGameShader, kTextGameFontMaterial, kTextGameFontTexture, kTextGameFont},
                         FontShaderText("Test/Text", "Tags { \"LightMode\"=\"ForwardBase\" } "), "Bars", "Font Material",
                         TextGame::kFontSize, BarFontData("Bars", TextGame::kUnitsPerEm, 640, 320));
    AddMonoScriptToDescription(description, kTextGameProbeScript, GameAssemblyScript("Demo", "TextProbe"));

    // The listed component ID, 9312, has to be the one the camera is stored under below.
    AddGameObjectWithTransform(fixture, kTextGameCameraObject, "Main Camera", {{CLASS_ID(Camera), kTextGameCameraObject + 2}},
                               kTextGameMainCameraTag, Vector3f(0, 0, 0));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    fixture.AddOwnedComponent(kTextGameCameraObject + 2, *camera, kTextGameCameraObject);
    // The live camera serves only as the source of the stored component, so it is destroyed once
    // that is added.
    DeleteObjectUnlocked(camera);

    // 32-pixel letters at a tenth of a unit a pixel, 10 units in front of a
    // 60-degree camera: the text covers the middle of the screen.
    AddGameObjectWithTransform(
        fixture, kTextGameLabelObject, "Label",
        {{CLASS_ID(MeshRenderer), kTextGameLabelObject + 2}, {102, kTextGameLabelObject + 3}, {114, kTextGameLabelObject + 4}}, 0,
        Vector3f(0, 0, 10));
    MeshRenderer* renderer = ProduceObjectToWrite<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kTextGameFontMaterial)), 0);
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    fixture.AddOwnedComponent(kTextGameLabelObject + 2, *renderer, kTextGameLabelObject);
    DeleteObjectUnlocked(renderer);
    // At that distance the view is about 11.5 units high (2 * 10 * tan 30), and a 32-pixel em is
    // 3.2 units, a little over a quarter of it.
    StoredTextMesh text;
    text.gameObjectPathID = kTextGameLabelObject;
    text.text = TextGame::kFirstText;
    text.anchor = 4; // middle centre
    text.alignment = 1;
    text.fontPathID = kTextGameFont;
    // The text mesh is stored from a plain description, with no live object to produce or delete.
    AddTextMeshToDescription(description, text, kTextGameLabelObject + 3);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kTextGameLabelObject + 4;
    behaviour.gameObject = kTextGameLabelObject;
    behaviour.script = kTextGameProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
