/*
 * Writes a scene for exercising engine scripting calls: a camera with the driving script, a tower
 * with two overlapping quads, and a text asset reached by path. Shared assets are added first and
 * later objects refer to them by local ID, so the live mesh can be deleted once it is written.
 * Each object's components take the IDs just after its own, and the script's stored references
 * rely on that numbering. EngineApiGameResources supplies the path entry for the text and has to
 * go into the game's resource list for the load by path to work.
 */
#include "Platform/Windows/Fixtures/EngineApiGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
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

// A named namespace: the unity build joins this file with the other games' writers.
namespace engineapigame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kEngineShowScript = 15200;
// Assets take single IDs. Objects are ten apart, which leaves room for their components: "Near"
// uses 15230 to 15233.
constexpr SInt64 kEngineShader = 15201;
constexpr SInt64 kEngineMaterial = 15202;
constexpr SInt64 kEngineQuad = 15203;
constexpr SInt64 kGreetingAsset = 15204;
constexpr SInt64 kEngineCameraObject = 15210;
constexpr SInt64 kTowerObject = 15220;
constexpr SInt64 kNearObject = 15230;
constexpr SInt64 kFarObject = 15240;
constexpr UInt16 kEngineMainCameraTag = 5;
// Gives 4900 - 15200 - 1 = -10301, a negative number derived from the script's own ID so that each
// script gets a different one.
constexpr SInt32 kEngineShowType = SInt32(4900 - kEngineShowScript - 1);

void AddEngineApiAssets(SerializedFileDescription& description)
{
    AddShaderAssets(description, {{kEngineShader, GlcoreShaderText("Fixtures/EngineFlat", "Cull Off"), {}, false, false}}, 0);
    MaterialAssetFixture flat;
    flat.localID = kEngineMaterial;
    flat.name = "Flat";
    flat.shaderLocalID = kEngineShader;
    // The colour is set on the material, so both quads, which share it, look the same.
    flat.colors = {{"_Color", ColorRGBAf(0.8f, 0.6f, 0.2f, 1)}};
    AddMaterialAssets(description, {flat});

    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Quad");
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    // Two triangles share the diagonal from corner 0 to corner 2. Seen from the camera at z = -10,
    // both run clockwise: bottom left, top left, top right for the first.
    const uint16_t indices[6] = {0, 3, 2, 0, 2, 1};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // The bounds are derived from the vertices, so this has to follow SetVertices.
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kEngineQuad);
    DeleteObjectUnlocked(mesh);

    StoredTextAsset greeting;
    greeting.name = "greeting";
    // The text holds a two-byte UTF-8 character, so its byte length is one more than its character
    // count.
    greeting.script = EngineApiGame::kGreeting;
    AddTextAssetToDescription(description, kGreetingAsset, greeting);
}

// A quad renderer under the tower.
void AddLevel(SceneFileFixture& fixture, SInt64 localID, const char* name)
{
    // The object uses four consecutive IDs: itself, transform, mesh filter and renderer. The
    // script fields count on the renderer being at localID + 3.
    StoredGameObject go;
    go.localID = localID;
    go.name = name;
    go.components = {{CLASS_ID(Transform), localID + 1}, {CLASS_ID(MeshFilter), localID + 2}, {CLASS_ID(MeshRenderer), localID + 3}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = localID + 1;
    transform.gameObject = localID;
    // No position is set, so both levels lie at the same place and the LOD group decides which of
    // them shows. The tower's children list must name this transform too.
    transform.father = kTowerObject + 1;
    fixture.Add(transform);
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    // Refers to the mesh by its local ID, since the mesh object was already deleted after writing.
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kEngineQuad)));
    AddOwnedComponentAndDelete(fixture, localID + 2, filter, localID);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    // The material slot must exist before slot 0 is filled.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kEngineMaterial)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    AddOwnedComponentAndDelete(fixture, localID + 3, renderer, localID);
}
} // namespace engineapigame

std::vector<int64_t> EngineApiGameScriptIDs() { return {engineapigame::kEngineShowScript}; }

std::vector<std::pair<VelkaStr, int64_t>> EngineApiGameResources()
{
    // The path differs from the asset's own name, "greeting": a load by path uses this entry, not
    // the name.
    return {{EngineApiGame::kGreetingPath, engineapigame::kGreetingAsset}};
}

void AddEngineApiGame(SceneFileFixture& fixture)
{
    using engineapigame::kEngineCameraObject, engineapigame::kTowerObject, engineapigame::kNearObject, engineapigame::kFarObject;
    SerializedFileDescription& description = fixture.Description();
    engineapigame::AddEngineApiAssets(description);
    AddMonoScriptToDescription(description, engineapigame::kEngineShowScript, GameAssemblyScript("Demo", "EngineApiShow"));

    // The listed components start at + 2, which leaves + 1 for the transform that the helper adds.
    AddGameObjectWithTransform(fixture, kEngineCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), kEngineCameraObject + 2}, {114, kEngineCameraObject + 3}},
                               engineapigame::kEngineMainCameraTag, Vector3f(0, 0, -10));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    AddOwnedComponentAndDelete(fixture, kEngineCameraObject + 2, camera, kEngineCameraObject);

    StoredGameObject tower;
    tower.localID = kTowerObject;
    tower.name = "Tower";
    tower.components = {{CLASS_ID(Transform), kTowerObject + 1}, {CLASS_ID(LODGroup), kTowerObject + 2}};
    fixture.Add(tower);
    StoredTransform towerTransform;
    towerTransform.localID = kTowerObject + 1;
    towerTransform.gameObject = kTowerObject;
    towerTransform.children = {kNearObject + 1, kFarObject + 1};
    fixture.Add(towerTransform);
    // The group is stored without any levels. The script gets it and both renderers as references
    // and sets the levels at run time.
    LODGroup& group = ProduceResetObjectToWrite<LODGroup>();
    AddOwnedComponentAndDelete(fixture, kTowerObject + 2, group, kTowerObject);
    engineapigame::AddLevel(fixture, kNearObject, "Near");
    engineapigame::AddLevel(fixture, kFarObject, "Far");

    StoredMonoBehaviour behaviour;
    behaviour.localID = kEngineCameraObject + 3;
    behaviour.gameObject = kEngineCameraObject;
    behaviour.script = engineapigame::kEngineShowScript;
    // References point at components rather than game objects, and each type name must fit the
    // component at that ID: + 2 is the tower's LOD group, + 3 a level's renderer.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("tower", kTowerObject + 2, "LODGroup"),
        StoredReferenceField("near", kNearObject + 3, "MeshRenderer"),
        StoredReferenceField("far", kFarObject + 3, "MeshRenderer"),
    };
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "EngineApiShow", fields),
                                 engineapigame::kEngineShowType);
}
