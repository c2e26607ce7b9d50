/*
 * Holds the building blocks of the terrain games and the games made from them: a hill, a pair of
 * neighbouring terrains, a hill with grass and trees, and a ball on a terrain with a collider.
 * Each game adds its scripts and objects to the fixture's file, and a terrain object refers to the
 * terrain data by local ID. That reference resolves because TerrainGameDataOptions starts the
 * data's IDs at the same base AddTerrainObject uses. Trees must be in the options before
 * AddTerrainFileObjects is called, and their prefabs are added by AddTreePrefabs.
 */
#include "Platform/Windows/Fixtures/TerrainGame.h"

#include <cmath>
#include <string>

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Platform/Windows/Fixtures/MeshWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"
#include "Runtime/Terrain/Physics/Fixtures/TerrainColliderFixtures.h"

// A named namespace: the unity build joins this file with the other games.
namespace terraingame
{
// Past the demo's and the other games' local IDs.
constexpr SInt64 kTerrainCamera = 18000;
// Index 0 gives 18010 and index 1 gives 18020. An index of 3 would reach 18040, which is the
// ball's.
constexpr SInt64 kTerrainObjects = 18010; // 10 apart
constexpr SInt64 kTerrainDataBase = 18100;
// The box tree prefab (game object, transform, filter, renderer), its mesh,
// shader and material: past the terrain data's textures.
constexpr SInt64 kTreeMesh = 18504;
constexpr SInt64 kTreeShader = 18505;
constexpr SInt64 kTreeMaterial = 18506;
// The LOD-group tree: its root (transform, LOD group), its levels' box
// (transform, filter, renderer), and that box's shader and material.
constexpr SInt64 kLODTreePrefab = 18520;
// The box takes 18530 to 18533, so its shader and material sit just behind its components.
constexpr SInt64 kLODTreeBox = 18530;
constexpr SInt64 kLODTreeShader = 18535;
constexpr SInt64 kLODTreeMaterial = 18536;

constexpr SInt64 kBall = 18040;
constexpr SInt64 kBallScript = 18050;
// Used both in the game object's component list and as the type of the object written by
// AddTerrainCollider; the two have to agree.
constexpr int kTerrainColliderClass = 154;

// The pitch is in degrees and is turned into radians here: 90, as the pair game passes, becomes
// about 1.5708, a quarter turn about x.
void AddTerrainCamera(SceneFileFixture& fixture, const Vector3f& position, float pitch)
{
    AddGameObjectWithTransform(fixture, kTerrainCamera, "Main Camera", {{CLASS_ID(Camera), kTerrainCamera + 2}}, 5, position,
                               EulerToQuaternion(Vector3f(pitch * 0.017453292f, 0.0f, 0.0f)));
    // The object belongs to this function until AddOwnedComponentAndDelete writes and deletes it,
    // so the reference must not be used after that call.
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2); // solid colour
    camera.SetBackgroundColor(TerrainGame::kClear);
    camera.SetRenderingPath(1); // forward
    // Far enough that trees past the billboard game's tree distance of 250 are left out by that
    // distance and not by the far plane.
    camera.SetFar(1000.0f);
    AddOwnedComponentAndDelete(fixture, kTerrainCamera + 2, camera, kTerrainCamera);
}

// Writes only the object that draws; the heights, layers and trees come with
// AddTerrainFileObjects, which each game calls once.
void AddTerrainObject(SceneFileFixture& fixture, int index, const Vector3f& position, float pixelError, float detailDistance,
                      float treeBillboardDistance, float treeDistance)
{
    const SInt64 id = kTerrainObjects + 10 * index;
    AddGameObjectWithTransform(fixture, id, "Terrain", {{CLASS_ID(Terrain), id + 2}}, 0, position);
    StoredTerrain terrain;
    terrain.gameObject = FixtureReference(0, id);
    // The index plays no part in this ID, so several terrain objects share one set of terrain
    // data. It matches only while the data is written with kTerrainDataBase as its local ID base.
    terrain.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    terrain.heightmapPixelError = pixelError;
    terrain.splatMapDistance = TerrainGame::kBasemapDistance;
    terrain.castShadows = false;
    terrain.reflectionProbeUsage = 0;
    terrain.detailObjectDistance = detailDistance;
    terrain.treeBillboardDistance = treeBillboardDistance;
    terrain.treeDistance = treeDistance;
    AddTerrainComponentObject(fixture.Description(), terrain, id + 2);
}
// One flat unlit colour, both faces.
void AddFlatTreeMaterial(SerializedFileDescription& description, SInt64 shaderID, SInt64 materialID, const char* name, const ColorRGBA32& c)
{
    // The colour comes from the material, so that the Direct3D programs
    // beside the GLSL ones give it too; not as _Color, which the terrain
    // sets to each tree instance's colour.
    std::string glsl = GlcoreProgramText("_FlatColour");
    // The generated text uses _FlatColour but still declares _Color, so the declaration is swapped
    // here. The 20 is the exact length of the searched text; if that text were ever absent, find
    // would return npos and replace would throw std::out_of_range.
    glsl.replace(glsl.find("uniform vec4 _Color;"), 20, "uniform vec4 _FlatColour;");
    D3DProgramText pixel = D3DColorPixelProgram();
    // The Direct3D program's first parameter is renamed as well, so that it is bound to the same
    // material property as the GLSL uniform.
    pixel.params[0].name = "_FlatColour";
    // Both program blocks get the same GLSL text, while the Direct3D side has separate vertex and
    // pixel programs. The property's default is white, so a white tree means that the material's
    // colour was not applied.
    const std::string text =
        "Shader \"Fixtures/" + std::string(name) +
        "\" {\nProperties { _FlatColour (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader { Pass { Cull Off\n" +
        GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]", D3DPositionVertexProgram()) +
        GlcoreProgramBlock("fp", glsl, "Vector 0 [_FlatColour]", pixel) + "} }\n}\n";
    AddShaderAssets(description, {{shaderID, text, {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = materialID;
    material.name = name;
    material.shaderLocalID = shaderID;
    // Bytes become fractions of 255, so 51 gives 0.2 and 255 gives 1. Alpha is fixed at 1 whatever
    // c holds.
    material.colors = {{"_FlatColour", ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f)}};
    AddMaterialAssets(description, {material});
}

// Adds the filter at object + 2 and the renderer at object + 3; the caller's game object has to
// list exactly these. Both trees use the one mesh at kTreeMesh and differ only in material.
void AddBoxComponents(SceneFileFixture& fixture, SInt64 object, SInt64 material)
{
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kTreeMesh)));
    AddOwnedComponentAndDelete(fixture, object + 2, filter, object);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    // One slot has to exist before slot 0 is set.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, material)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    AddOwnedComponentAndDelete(fixture, object + 3, renderer, object);
}

// The prefabs stand behind the camera, out of its view: only their trees
// show. The mesh tree is a box; the LOD-group tree a group whose levels
// both show a child box of its own colour.
void AddTreePrefabs(SceneFileFixture& fixture)
{
    using namespace TerrainGame;
    SerializedFileDescription& description = fixture.Description();
    AddFlatTreeMaterial(description, kTreeShader, kTreeMaterial, "FlatTree", kTreeColour);
    AddFlatTreeMaterial(description, kLODTreeShader, kLODTreeMaterial, "FlatLODTree", kLODTreeColour);
    WrittenMeshData box = BoxMeshData(Vector3f(kTreeWidth, kTreeHeight, kTreeWidth));
    // The box is centred on its origin, so lifting it by half its height makes it run from 0 to
    // kTreeHeight. A tree's position is a point on the ground, and without the lift the lower half
    // would be buried.
    for (Vector3f& p : box.positions)
        p.y += 0.5f * kTreeHeight;
    AddMeshToWrite(description, kTreeMesh, "Tree", box);

    AddGameObjectWithTransform(fixture, kTreePrefab, "Tree",
                               {{CLASS_ID(MeshFilter), kTreePrefab + 2}, {CLASS_ID(MeshRenderer), kTreePrefab + 3}}, 0,
                               Vector3f(128.0f, 90.0f, -1000.0f));
    AddBoxComponents(fixture, kTreePrefab, kTreeMaterial);

    // The root and its box are stored by hand because their transforms have to name each other as
    // parent and child.
    StoredGameObject root;
    root.localID = kLODTreePrefab;
    root.name = "LOD Tree";
    root.components = {{CLASS_ID(Transform), kLODTreePrefab + 1}, {CLASS_ID(LODGroup), kLODTreePrefab + 2}};
    fixture.Add(root);
    StoredTransform rootTransform;
    rootTransform.localID = kLODTreePrefab + 1;
    rootTransform.gameObject = kLODTreePrefab;
    rootTransform.position = Vector3f(160.0f, 90.0f, -1000.0f);
    // The hierarchy is stored on both sides: this child entry and the box's father below must
    // agree. Both hold the IDs of transforms (+ 1), not of game objects.
    rootTransform.children = {kLODTreeBox + 1};
    fixture.Add(rootTransform);
    StoredGameObject boxObject;
    boxObject.localID = kLODTreeBox;
    boxObject.name = "LOD Box";
    boxObject.components = {
        {CLASS_ID(Transform), kLODTreeBox + 1}, {CLASS_ID(MeshFilter), kLODTreeBox + 2}, {CLASS_ID(MeshRenderer), kLODTreeBox + 3}};
    fixture.Add(boxObject);
    StoredTransform boxTransform;
    boxTransform.localID = kLODTreeBox + 1;
    boxTransform.gameObject = kLODTreeBox;
    boxTransform.father = kLODTreePrefab + 1;
    fixture.Add(boxTransform);
    AddBoxComponents(fixture, kLODTreeBox, kLODTreeMaterial);
    LODGroup& group = ProduceResetObjectToWrite<LODGroup>();
    // The box in both levels: the stored quality settings start at level 1,
    // and a group without a level there would not be drawn.
    LOD near, far;
    // The heights are fractions of the screen's height and must fall from level to level. A group
    // covering a tenth of the screen is below 0.5 and so takes the second level; below 0.001 it is
    // not drawn at all.
    near.screenRelativeHeight = 0.5f;
    far.screenRelativeHeight = 0.001f;
    near.renderers.push_back({PPtr<Renderer>(FixtureReference(0, kLODTreeBox + 3))});
    // Copied after the renderer was added to the near level, so both levels refer to the same one.
    far.renderers = near.renderers;
    group.SetLODs({near, far});
    // The middle of the lifted box. Together with the size, the box's height, it gives the screen
    // height that is compared with the levels above.
    group.SetLocalReferencePoint(Vector3f(0.0f, 0.5f * kTreeHeight, 0.0f));
    group.SetSize(kTreeHeight);
    AddOwnedComponentAndDelete(fixture, kLODTreePrefab + 2, group, kLODTreePrefab);
}

// The stored hills' normalized height at a terrain point (FillHillsHeightmap).
float HillHeight01(float x, float z)
{
    using namespace TerrainGame;
    // Two full waves along x and one and a half along z, with results between 0.25 and 0.75. At u
    // = 0.125 and v = 0 the sine and cosine are both 1, which gives 0.75; at u = 0 it is 0.5.
    // Trees are placed by this value, so it has to follow the formula of the stored heightmap or
    // they would float or sink.
    const double u = x / kSize, v = z / kSize;
    return float(0.5 + 0.25 * std::sin(u * 6.2831853 * 2.0) * std::cos(v * 6.2831853 * 1.5));
}

// The terrain object's collider, on the terrain data it draws.
void AddTerrainCollider(SerializedFileDescription& description, int index, SInt64 localID)
{
    // The collider is written from a stored struct and not from a live component, so its type
    // entry, type tree and bytes are put together here. The index must be that of the terrain
    // object whose component list names localID.
    StoredTerrainCollider collider;
    collider.gameObject = FixtureReference(0, kTerrainObjects + 10 * index);
    collider.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    description.types.emplace_back();
    description.types.back().typeID = kTerrainColliderClass;
    // The tree is generated from the same struct whose bytes are written below, so the described
    // layout and the data stay in step.
    GenerateTypeTree(collider, description.types.back().tree);
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = kTerrainColliderClass;
    entry.classID = SInt16(kTerrainColliderClass);
    {
        // The inner block ends the scope as soon as the collider's bytes, with its two references,
        // are written.
        FixtureReferenceScope references;
        WriteToBytes(collider, entry.data, description.bigEndian, kTransferFromFile);
    }
    // The entry is moved, so nothing may read it after this line.
    description.objects.push_back(std::move(entry));
}

// Takes the class ID from T itself, so the cast cannot disagree with it, and resets the component
// to its defaults. The caller owns the result and, after adding it to the fixture, deletes it with
// DeleteObjectUnlocked.
template<class T>
T& NewComponent()
{
    auto* c = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(c);
    c->Reset();
    return *c;
}
} // namespace terraingame

// The data shared by the games: each caller gets its own copy and may add trees or grass before
// writing it, without changing what the others get.
TerrainFileOptions TerrainGameDataOptions()
{
    TerrainFileOptions options;
    options.heightmapLevels = TerrainGame::kHeightmapLevels;
    options.scale = Vector3f(TerrainGame::kSampleSpacing, TerrainGame::kHeightScale, TerrainGame::kSampleSpacing);
    options.tileSize = 16.0f;
    options.alphamapResolution = 32;
    options.baseMapResolution = 32;
    options.halves = true;
    TerrainFileLayer left, right;
    left.solid = right.solid = true;
    left.solidColour = TerrainGame::kLeftColour;
    right.solidColour = TerrainGame::kRightColour;
    // The order counts, since layers are known by their index: left is 0 and right is 1.
    options.layers = {left, right};
    // Must stay the base that the terrain objects and the collider add kTerrainFileDataLocalID to,
    // or their references would point at nothing.
    options.localIDBase = terraingame::kTerrainDataBase;
    return options;
}

std::vector<int64_t> TerrainHillGameScriptIDs() { return ScreenshotAndQuitScriptIDs(); }

void AddTerrainHillGame(SceneFileFixture& fixture)
{
    using namespace terraingame;
    AddScreenshotAndQuit(fixture);
    AddTerrainCamera(fixture, TerrainGame::kHillCamera, TerrainGame::kHillPitch);
    AddTerrainObject(fixture, 0, Vector3f(0, 0, 0), TerrainGame::kHillPixelError);
    AddTerrainFileObjects(fixture.Description(), TerrainGameDataOptions());
}

std::vector<int64_t> TerrainPairGameScriptIDs() { return ScreenshotAndQuitScriptIDs(); }

void AddTerrainPairGame(SceneFileFixture& fixture)
{
    using namespace terraingame;
    AddScreenshotAndQuit(fixture);
    AddTerrainCamera(fixture, TerrainGame::kPairCamera, 90.0f);
    AddTerrainObject(fixture, 0, Vector3f(0, 0, 0), TerrainGame::kPairPixelErrors[0]);
    // Placed one terrain size along x, so its left edge meets the first terrain's right edge. Both
    // draw the same data, and the hill formula gives 0.5 at u = 0 and at u = 1, so the heights
    // agree along the seam although the pixel errors are set separately.
    AddTerrainObject(fixture, 1, Vector3f(TerrainGame::kSize, 0, 0), TerrainGame::kPairPixelErrors[1]);
    // Written once for both terrains; a second call would store the same local IDs again.
    AddTerrainFileObjects(fixture.Description(), TerrainGameDataOptions());
}

std::vector<int64_t> TerrainGrassGameScriptIDs() { return ScreenshotAndQuitScriptIDs(); }

void AddTerrainGrassGame(SceneFileFixture& fixture)
{
    using namespace terraingame;
    AddScreenshotAndQuit(fixture);
    AddTerrainCamera(fixture, TerrainGame::kHillCamera, TerrainGame::kHillPitch);
    AddTerrainObject(fixture, 0, Vector3f(0, 0, 0), TerrainGame::kHillPixelError, TerrainGame::kGrassDistance,
                     TerrainGame::kTreeBillboardDistance);
    AddTreePrefabs(fixture);
    TerrainFileOptions options = TerrainGameDataOptions();
    // The order fixes the prototype numbers used below: 0 is the box tree and 1 the LOD-group
    // tree.
    options.treePrefabs = {kTreePrefab, kLODTreePrefab};
    const auto place = [&](const float(&point)[2], int prototype) {
        using namespace TerrainGame;
        // Position as fractions of the terrain's size, with the height taken from the hill
        // formula, so that the tree's foot is on the surface.
        options.trees.push_back({Vector3f(point[0] / kSize, HillHeight01(point[0], point[1]), point[1] / kSize), prototype});
    };
    for (const auto& point : TerrainGame::kTreePoints)
        place(point, 0);
    for (const auto& point : TerrainGame::kLODTreePoints)
        place(point, 1);
    options.grass = true;
    options.grassColour = TerrainGame::kGrassColour;
    // 32 patches of 8 one-unit samples a side.
    options.detailResolution = 256;
    // 256 samples divided by 8 gives the 32 patches a side, so the resolution has to remain a
    // multiple of this.
    options.detailPerPatch = 8;
    options.grassCount = 4;
    AddTerrainFileObjects(fixture.Description(), options);
}

std::vector<int64_t> TerrainBallGameScriptIDs() { return {terraingame::kBallScript}; }

void AddTerrainBallGame(SceneFileFixture& fixture)
{
    using namespace terraingame;
    using namespace TerrainGame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kBallScript, GameAssemblyScript("Demo", "BallRoller"));
    // The terrain object as the others, plus its collider.
    const SInt64 terrainID = kTerrainObjects;
    // AddTerrainObject lists only the terrain component, so the object is put together here with
    // the collider as a second one. No distances or pixel error are set below, which leaves those
    // at the stored struct's defaults.
    AddGameObjectWithTransform(fixture, terrainID, "Terrain", {{CLASS_ID(Terrain), terrainID + 2}, {kTerrainColliderClass, terrainID + 3}},
                               0, Vector3f(0, 0, 0));
    StoredTerrain terrain;
    terrain.gameObject = FixtureReference(0, terrainID);
    terrain.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    terrain.castShadows = false;
    AddTerrainComponentObject(description, terrain, terrainID + 2);
    // Index 0 makes the collider refer to 18010, the same object as terrainID; its own ID is the +
    // 3 listed above.
    AddTerrainCollider(description, 0, terrainID + 3);
    AddTerrainFileObjects(description, TerrainGameDataOptions());

    // The collider, body and script are stored at 18042, 18043 and 18044, in the order of this
    // list. The ball needs both a collider and a rigidbody: the first gives it a shape to touch
    // the terrain with, the second lets physics move it.
    AddGameObjectWithTransform(fixture, kBall, "Ball",
                               {{CLASS_ID(SphereCollider), kBall + 2}, {CLASS_ID(Rigidbody), kBall + 3}, {114, kBall + 4}}, 0,
                               Vector3f(kBallStartX, kBallStartY, kBallStartZ));
    SphereCollider& sphere = NewComponent<SphereCollider>();
    // Everything but the radius stays as Reset left it, and the body below is written with its
    // reset values alone.
    sphere.SetRadius(kBallRadius);
    fixture.AddOwnedComponent(kBall + 2, sphere, kBall);
    DeleteObjectUnlocked(&sphere);
    Rigidbody& body = NewComponent<Rigidbody>();
    fixture.AddOwnedComponent(kBall + 3, body, kBall);
    DeleteObjectUnlocked(&body);
    StoredMonoBehaviour behaviour;
    // The last of the three listed components. The script has no stored fields, so only its object
    // and script are named.
    behaviour.localID = kBall + 4;
    behaviour.gameObject = kBall;
    behaviour.script = kBallScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
