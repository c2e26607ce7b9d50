/*
 * Writes a scene for a script that draws its own window: a font with its shader, material and
 * texture, a camera, and an object carrying the script. The font is the one asset handed to the
 * script, through a stored reference. The window's rects, colours and texts are not stored in the
 * scene at all, so a change to those constants in the header does not alter what is written here.
 */
#include "Platform/Windows/Fixtures/GUIWindowGame.h"

#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace guiwindowgame
{
// Beside the other games' local IDs.
constexpr SInt64 kGUIWindowShowScript = 15500;
constexpr SInt64 kGUIWindowFontShader = 15510;
// Texture and material are numbered in the opposite order to the list AddDynamicFontAssets takes,
// so pass them by name and do not assume consecutive use.
constexpr SInt64 kGUIWindowFontTexture = 15511;
constexpr SInt64 kGUIWindowFontMaterial = 15512;
constexpr SInt64 kGUIWindowFont = 15513;
constexpr SInt64 kGUIWindowCamera = 15520;   // + 2 camera
constexpr SInt64 kGUIWindowDirector = 15530; // + 2 the script
constexpr UInt16 kGUIWindowMainCameraTag = 5;
// Gives 4900 - 15500 - 1 = -10601; changing the script ID changes this value with it.
constexpr SInt32 kGUIWindowShowType = SInt32(4900 - kGUIWindowShowScript - 1);
} // namespace guiwindowgame

std::vector<int64_t> GUIWindowGameScriptIDs() { return {guiwindowgame::kGUIWindowShowScript}; }

void AddGUIWindowGame(SceneFileFixture& fixture)
{
    using namespace guiwindowgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kGUIWindowShowScript, GameAssemblyScript("Demo", "GUIWindowShow"));
    // One family name goes to both the asset and the font data, so rename them together. At size
    // 24 the advance of 640 / 1024 em is 15 pixels, which makes "Velka" about 75 pixels wide.
    AddDynamicFontAssets(description, {kGUIWindowFontShader, kGUIWindowFontMaterial, kGUIWindowFontTexture, kGUIWindowFont},
                         FontShaderText("Test/GUIWindowText", ""), "GUIWindowBars", "GUIWindow Font Material", GUIWindowGame::kFontSize,
                         BarFontData("GUIWindowBars", GUIWindowGame::kUnitsPerEm, GUIWindowGame::kBarAdvance, 0));

    AddGameObjectWithTransform(fixture, kGUIWindowCamera, "Main Camera", {{CLASS_ID(Camera), kGUIWindowCamera + 2}},
                               kGUIWindowMainCameraTag, Vector3f(0, 0, 0));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The ID has to equal the one listed in the camera's component list above, and the last
    // argument names the owning game object.
    AddOwnedComponentAndDelete(fixture, kGUIWindowCamera + 2, camera, kGUIWindowCamera);

    AddGameObjectWithTransform(fixture, kGUIWindowDirector, "Director", {{114, kGUIWindowDirector + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kGUIWindowDirector + 2;
    behaviour.gameObject = kGUIWindowDirector;
    behaviour.script = kGUIWindowShowScript;
    // Refers to the font asset, not to its material or texture; the field name has to stay the one
    // the script declares, or the reference finds no field to fill.
    const std::vector<StoredValueField> fields = {StoredReferenceField("font", kGUIWindowFont, "Font")};
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "GUIWindowShow", fields),
                                 kGUIWindowShowType);
}
