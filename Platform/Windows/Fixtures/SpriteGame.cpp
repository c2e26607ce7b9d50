/*
 * Writes the sprite scene into the fixture's file: shader, material and ring texture first, then
 * the camera, the three renderers and last the script component that ties them together. The
 * renderers are stored with a material but no sprite, and the script's fields carry the texture
 * and the renderers it works on. All links are local IDs worked out from the constants below, so
 * moving a base ID moves its object and the references to it together.
 */
#include "Platform/Windows/Fixtures/SpriteGame.h"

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
#include "Runtime/Shaders/Material.h"
#include "Runtime/Sprites/Fixtures/SpriteFixtures.h"
#include "Runtime/Sprites/SpriteRenderer.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace spritegame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kSpriteShowScript = 4985;
constexpr SInt64 kSpriteShader = 9400;
constexpr SInt64 kSpriteMaterial = 9401;
constexpr SInt64 kRingTexture = 9402;
constexpr SInt64 kCameraObject = 9410;
// Each object takes its base ID and has its renderer at base + 2, which gives the renderers 9422,
// 9432 and 9442.
constexpr SInt64 kRendererObjects = 9420; // three, 10 apart
constexpr UInt16 kMainCameraTag = 5;
// 4900 - 4985 - 1 = -86, which differs from the stored type of any script with another ID in this
// numbering.
constexpr SInt32 kSpriteShowType = SInt32(4900 - kSpriteShowScript - 1);
// Both name tables run by the same index as the renderer IDs: entry i names the game object and
// the script field that refers to its renderer.
const char* const kRendererNames[3] = {"Red", "Green", "Blue"};
const char* const kFieldNames[3] = {"red", "green", "blue"};
} // namespace spritegame

std::vector<int64_t> SpriteGameScriptIDs() { return {spritegame::kSpriteShowScript}; }

void AddSpriteGame(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description, {{spritegame::kSpriteShader, SpritesDefaultShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = spritegame::kSpriteMaterial;
    material.name = "Sprites";
    material.shaderLocalID = spritegame::kSpriteShader;
    material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), 0}};
    AddMaterialAssets(description, {material});
    AddSpriteTextureFixture(description, spritegame::kRingTexture, "Ring", SpriteFixturePattern::kRing, kTexFormatRGBA32);
    AddMonoScriptToDescription(description, spritegame::kSpriteShowScript, GameAssemblyScript("Demo", "SpriteShow"));

    AddGameObjectWithTransform(fixture, spritegame::kCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), spritegame::kCameraObject + 2}, {114, spritegame::kCameraObject + 3}},
                               spritegame::kMainCameraTag, Vector3f(0, 0, -10));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    camera->Reset();
    // 2 clears to the solid background colour set on the next line.
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    camera->SetOrthographic(true);
    // An orthographic size is half the view's height, so 1.25 shows y from -1.25 to 1.25 around
    // the camera.
    camera->SetOrthographicSize(SpriteGame::kOrthoSize);
    fixture.AddOwnedComponent(spritegame::kCameraObject + 2, *camera, spritegame::kCameraObject);
    DeleteObjectUnlocked(camera);

    for (int i = 0; i < 3; ++i)
    {
        // For i = 0, 1 and 2 the IDs are 9420, 9430 and 9440 and the x positions -0.8, 0 and 0.8,
        // so the middle object sits on the camera's axis.
        const SInt64 id = spritegame::kRendererObjects + 10 * i;
        AddGameObjectWithTransform(fixture, id, spritegame::kRendererNames[i], {{CLASS_ID(SpriteRenderer), id + 2}}, 0,
                                   Vector3f(SpriteGame::kSpacing * float(i - 1), 0, 0));
        SpriteRenderer* renderer = ProduceObjectToWrite<SpriteRenderer>(CLASS_ID(SpriteRenderer));
        // The count comes first because SetMaterial fills slot 0, which has to exist by then.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, spritegame::kSpriteMaterial)), 0);
        fixture.AddOwnedComponent(id + 2, *renderer, id);
        DeleteObjectUnlocked(renderer);
    }

    StoredMonoBehaviour behaviour;
    // The same ID, 9413, that the camera object lists for its script component above.
    behaviour.localID = spritegame::kCameraObject + 3;
    behaviour.gameObject = spritegame::kCameraObject;
    behaviour.script = spritegame::kSpriteShowScript;
    std::vector<StoredValueField> fields;
    StoredValueField sheet;
    sheet.name = "sheet";
    sheet.type = StoredValueType::Reference;
    sheet.references = {spritegame::kRingTexture};
    sheet.referenceClass = "Texture2D";
    fields.push_back(sheet);
    for (int i = 0; i < 3; ++i)
    {
        StoredValueField renderer;
        renderer.name = spritegame::kFieldNames[i];
        renderer.type = StoredValueType::Reference;
        // The + 2 makes the field refer to the renderer component, as referenceClass says; the
        // bare base ID would be the game object.
        renderer.references = {spritegame::kRendererObjects + 10 * i + 2};
        renderer.referenceClass = "SpriteRenderer";
        fields.push_back(renderer);
    }
    // This comes after both the sheet and the renderer fields are collected, since the value file
    // is made from the list as it stands here.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "SpriteShow", fields),
                                 spritegame::kSpriteShowType);
}
