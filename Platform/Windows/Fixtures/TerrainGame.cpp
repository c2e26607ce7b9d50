#include "Platform/Windows/Fixtures/TerrainGame.h"

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"

// A named namespace: the unity build joins this file with the other games.
namespace terraingame
{
// Past the demo's and the other games' local IDs.
constexpr SInt64 kTerrainCamera = 18000;
constexpr SInt64 kTerrainObjects = 18010; // 10 apart
constexpr SInt64 kTerrainDataBase = 18100;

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
