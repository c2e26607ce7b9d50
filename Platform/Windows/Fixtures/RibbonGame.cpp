/*
 * Writes the assets and objects of the ribbon scene into a scene file description, one after
 * another, under fixed local IDs. The shaders, materials, script and billboard asset go in first,
 * then the camera, line, trail and billboard objects, and last the behaviour whose fields tie the
 * script to the three renderers. Nothing is looked up by pointer between the steps: an object
 * refers to another through its local ID, so the constants below are what keeps the scene
 * connected.
 */
#include "Platform/Windows/Fixtures/RibbonGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace ribbongame
{
// Beside the demo's own local IDs.
constexpr SInt64 kShowScript = 4983;
// The type number is derived from the script's local ID: 4900 - 4983 - 1 = -84. A script with the
// next higher ID gets the next lower number, so two scripts with different IDs never share one.
constexpr SInt32 kShowType = SInt32(4900 - kShowScript - 1);
constexpr SInt64 kLinesShader = 12700;
constexpr SInt64 kLinesMaterial = 12701;
constexpr SInt64 kBillboardShader = 12702;
constexpr SInt64 kBillboardMaterial = 12703;
constexpr SInt64 kBillboardAsset = 12704;
// Game object IDs stand ten apart because their components take the IDs just above them: the
// camera component is 12712 and the script on it 12713. Keep that gap when adding objects.
constexpr SInt64 kCamera = 12710;
constexpr SInt64 kLine = 12720;
constexpr SInt64 kTrail = 12730;
constexpr SInt64 kBillboard = 12740;
constexpr UInt16 kMainCameraTag = 5;
} // namespace ribbongame

std::vector<int64_t> RibbonGameScriptIDs() { return {ribbongame::kShowScript}; }

// Call it once per fixture, since a second call would add the same local IDs again.
void AddRibbonGame(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description,
                    {{ribbongame::kLinesShader, LinesShaderText(), {}, false, false},
                     {ribbongame::kBillboardShader, BillboardShaderText(), {}, false, false}},
                    0);
    MaterialAssetFixture lines;
    lines.localID = ribbongame::kLinesMaterial;
    lines.name = "Ribbons";
    lines.shaderLocalID = ribbongame::kLinesShader;
    MaterialAssetFixture billboard;
    billboard.localID = ribbongame::kBillboardMaterial;
    billboard.name = "Billboard";
    billboard.shaderLocalID = ribbongame::kBillboardShader;
    AddMaterialAssets(description, {lines, billboard});
    AddMonoScriptToDescription(description, ribbongame::kShowScript, GameAssemblyScript("Demo", "RibbonShow"));

    // A square centred on its place showing the whole (white) texture.
    BillboardAsset& asset = ProduceResetObjectToWrite<BillboardAsset>();
    asset.SetName("Square");
    asset.SetWidth(RibbonGame::kBillboardSize);
    asset.SetHeight(RibbonGame::kBillboardSize);
    // The bottom edge lies half a size below the object's place: with a size of 0.6 the square
    // reaches from -0.3 to 0.3. Without this the square would not be centred vertically.
    asset.SetBottom(-RibbonGame::kBillboardSize / 2);
    asset.SetImages({Vector4f(0, 0, 1, 1)}, {0});
    // Four corners in the unit square, cut along the diagonal from corner 0 to corner 2 into two
    // triangles.
    asset.SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
    asset.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, ribbongame::kBillboardMaterial)));
    AddObjectToDescription(description, asset, ribbongame::kBillboardAsset);
    // The object served to produce the written data, so it is deleted once the description has it;
    // asset must not be used below this line.
    DeleteObjectUnlocked(&asset);

    AddGameObjectWithTransform(fixture, ribbongame::kCamera, "Main Camera",
                               {{CLASS_ID(Camera), ribbongame::kCamera + 2}, {114, ribbongame::kCamera + 3}}, ribbongame::kMainCameraTag,
                               Vector3f(0, 0, -RibbonGame::kCameraDistance));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(RibbonGame::kBackground);
    camera.SetRenderingPath(1); // forward
    camera.SetOrthographic(true);
    // A half height of 2 shows y from -2 to 2. The line at 1.2, the trail at 0 and the billboard
    // at -1.2 are 0.3, 0.3 and 0.6 high, so they stay apart in the picture.
    camera.SetOrthographicSize(RibbonGame::kOrthoSize);
    AddOwnedComponentAndDelete(fixture, ribbongame::kCamera + 2, camera, ribbongame::kCamera);

    AddGameObjectWithTransform(fixture, ribbongame::kLine, "Line", {{CLASS_ID(LineRenderer), ribbongame::kLine + 2}}, 0, Vector3f(0, 0, 0));
    LineRenderer& line = ProduceResetObjectToWrite<LineRenderer>();
    line.SetMaterialCount(1);
    line.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, ribbongame::kLinesMaterial)), 0);
    // The file stores no points; the line has nothing to draw until the script sets them.
    line.SetVertexCount(0);
    AddOwnedComponentAndDelete(fixture, ribbongame::kLine + 2, line, ribbongame::kLine);

    AddGameObjectWithTransform(fixture, ribbongame::kTrail, "Trail", {{CLASS_ID(TrailRenderer), ribbongame::kTrail + 2}}, 0,
                               RibbonGame::kTrailStart);
    TrailRenderer& trail = ProduceResetObjectToWrite<TrailRenderer>();
    trail.SetMaterialCount(1);
    trail.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, ribbongame::kLinesMaterial)), 0);
    // The time and the autodestruct flag stored here differ from what the script sets in its first
    // frame, so they are starting values and not those in force at the shot.
    trail.SetTime(1.0f);
    trail.SetMinVertexDistance(0.1f);
    trail.SetAutodestruct(true); // the script turns it off
    for (int i = 0; i < 5; ++i)
        trail.GetColors()[i] = ColorRGBA32(0, 255, 0, 255);
    AddOwnedComponentAndDelete(fixture, ribbongame::kTrail + 2, trail, ribbongame::kTrail);

    AddGameObjectWithTransform(fixture, ribbongame::kBillboard, "Billboard", {{CLASS_ID(BillboardRenderer), ribbongame::kBillboard + 2}}, 0,
                               RibbonGame::kBillboardPosition);
    BillboardRenderer& renderer = ProduceResetObjectToWrite<BillboardRenderer>();
    renderer.SetBillboardReferenceForFiles(PPtr<BillboardAsset>(FixtureReference(0, ribbongame::kBillboardAsset)));
    AddOwnedComponentAndDelete(fixture, ribbongame::kBillboard + 2, renderer, ribbongame::kBillboard);

    StoredMonoBehaviour behaviour;
    behaviour.localID = ribbongame::kCamera + 3;
    behaviour.gameObject = ribbongame::kCamera;
    behaviour.script = ribbongame::kShowScript;
    // The references name the renderer components (+ 2), not their game objects. The field names
    // and types must match the fields of the RibbonShow class, and the IDs those given to the
    // components above.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("line", ribbongame::kLine + 2, "LineRenderer"),
        StoredReferenceField("trail", ribbongame::kTrail + 2, "TrailRenderer"),
        StoredReferenceField("billboard", ribbongame::kBillboard + 2, "BillboardRenderer"),
    };
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "RibbonShow", fields),
                                 ribbongame::kShowType);
}
