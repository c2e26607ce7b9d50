#include "Platform/Windows/Fixtures/TerrainGame.h"

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"
#include "Runtime/Terrain/Physics/Fixtures/TerrainColliderFixtures.h"

// A named namespace: the unity build joins this file with the other games.
namespace terraingame
{
// Past the demo's and the other games' local IDs.
constexpr SInt64 kTerrainCamera = 18000;
constexpr SInt64 kTerrainObjects = 18010; // 10 apart
constexpr SInt64 kTerrainDataBase = 18100;
constexpr SInt64 kBall = 18040;
constexpr SInt64 kBallScript = 18050;
constexpr int kTerrainColliderClass = 154;

void AddTerrainCamera(SceneFileFixture& fixture, const Vector3f& position, float pitch)
{
    AddGameObjectWithTransform(fixture, kTerrainCamera, "Main Camera", {{CLASS_ID(Camera), kTerrainCamera + 2}}, 5, position,
                               EulerToQuaternion(Vector3f(pitch * 0.017453292f, 0.0f, 0.0f)));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2); // solid colour
    camera.SetBackgroundColor(TerrainGame::kClear);
    camera.SetRenderingPath(1); // forward
    camera.SetFar(1000.0f);
    AddOwnedComponentAndDelete(fixture, kTerrainCamera + 2, camera, kTerrainCamera);
}

void AddTerrainObject(SceneFileFixture& fixture, int index, const Vector3f& position, float pixelError, float detailDistance = 80.0f)
{
    const SInt64 id = kTerrainObjects + 10 * index;
    AddGameObjectWithTransform(fixture, id, "Terrain", {{CLASS_ID(Terrain), id + 2}}, 0, position);
    StoredTerrain terrain;
    terrain.gameObject = FixtureReference(0, id);
    terrain.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    terrain.heightmapPixelError = pixelError;
    terrain.splatMapDistance = TerrainGame::kBasemapDistance;
    terrain.castShadows = false;
    terrain.reflectionProbeUsage = 0;
    terrain.detailObjectDistance = detailDistance;
    AddTerrainComponentObject(fixture.Description(), terrain, id + 2);
}
// The terrain object's collider, on the terrain data it draws.
void AddTerrainCollider(SerializedFileDescription& description, int index, SInt64 localID)
{
    StoredTerrainCollider collider;
    collider.gameObject = FixtureReference(0, kTerrainObjects + 10 * index);
    collider.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    description.types.emplace_back();
    description.types.back().typeID = kTerrainColliderClass;
    GenerateTypeTree(collider, description.types.back().tree);
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = kTerrainColliderClass;
    entry.classID = SInt16(kTerrainColliderClass);
    {
        FixtureReferenceScope references;
        WriteToBytes(collider, entry.data, description.bigEndian, kTransferFromFile);
    }
    description.objects.push_back(std::move(entry));
}

template<class T>
T& NewComponent()
{
    auto* c = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(c);
    c->Reset();
    return *c;
}
} // namespace terraingame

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
    options.layers = {left, right};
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
    AddTerrainObject(fixture, 1, Vector3f(TerrainGame::kSize, 0, 0), TerrainGame::kPairPixelErrors[1]);
    AddTerrainFileObjects(fixture.Description(), TerrainGameDataOptions());
}

std::vector<int64_t> TerrainGrassGameScriptIDs() { return ScreenshotAndQuitScriptIDs(); }

void AddTerrainGrassGame(SceneFileFixture& fixture)
{
    using namespace terraingame;
    AddScreenshotAndQuit(fixture);
    AddTerrainCamera(fixture, TerrainGame::kHillCamera, TerrainGame::kHillPitch);
    AddTerrainObject(fixture, 0, Vector3f(0, 0, 0), TerrainGame::kHillPixelError, TerrainGame::kGrassDistance);
    TerrainFileOptions options = TerrainGameDataOptions();
    options.grass = true;
    options.grassColour = TerrainGame::kGrassColour;
    // 32 patches of 8 one-unit samples a side.
    options.detailResolution = 256;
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
    AddGameObjectWithTransform(fixture, terrainID, "Terrain", {{CLASS_ID(Terrain), terrainID + 2}, {kTerrainColliderClass, terrainID + 3}},
                               0, Vector3f(0, 0, 0));
    StoredTerrain terrain;
    terrain.gameObject = FixtureReference(0, terrainID);
    terrain.terrainData = FixtureReference(0, kTerrainDataBase + kTerrainFileDataLocalID);
    terrain.castShadows = false;
    AddTerrainComponentObject(description, terrain, terrainID + 2);
    AddTerrainCollider(description, 0, terrainID + 3);
    AddTerrainFileObjects(description, TerrainGameDataOptions());

    AddGameObjectWithTransform(fixture, kBall, "Ball",
                               {{CLASS_ID(SphereCollider), kBall + 2}, {CLASS_ID(Rigidbody), kBall + 3}, {114, kBall + 4}}, 0,
                               Vector3f(kBallStartX, kBallStartY, kBallStartZ));
    SphereCollider& sphere = NewComponent<SphereCollider>();
    sphere.SetRadius(kBallRadius);
    fixture.AddOwnedComponent(kBall + 2, sphere, kBall);
    DeleteObjectUnlocked(&sphere);
    Rigidbody& body = NewComponent<Rigidbody>();
    fixture.AddOwnedComponent(kBall + 3, body, kBall);
    DeleteObjectUnlocked(&body);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kBall + 4;
    behaviour.gameObject = kBall;
    behaviour.script = kBallScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
