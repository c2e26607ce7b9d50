/*
 * Builds one hill scene with trees at three ranges of distance and offers it as two games, the
 * second adding an object whose script turns render textures off. The camera, terrain object, tree
 * prefabs and data options come from the terrain game's helpers, so both scenes share its local
 * IDs and constants. The trees are gathered in the options first, and only then is the terrain
 * data written.
 */
#include "Platform/Windows/Fixtures/TerrainBillboardGame.h"

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Platform/Windows/Fixtures/TerrainGame.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"

// A named namespace: the unity build joins this file with the other games.
namespace terrainbillboardgame
{
// Past the other terrain games' local IDs.
constexpr SInt64 kSwitchScript = 18060;
// Its script component is stored at 18072, two past the object.
constexpr SInt64 kSwitchObject = 18070;

void AddBillboardScene(SceneFileFixture& fixture)
{
    using namespace terraingame;
    using namespace TerrainBillboardGame;
    AddScreenshotAndQuit(fixture);
    AddTerrainCamera(fixture, TerrainGame::kHillCamera, TerrainGame::kHillPitch);
    // The 80 is the grass distance; the options below leave grass out, so it has nothing to act on
    // here.
    AddTerrainObject(fixture, 0, Vector3f(0, 0, 0), TerrainGame::kHillPixelError, 80.0f, kBillboardDistance, kTreeDistance);
    AddTreePrefabs(fixture);
    TerrainFileOptions options = TerrainGameDataOptions();
    // A tree's last value is an index into this list, so with one prefab every tree placed below
    // uses 0.
    options.treePrefabs = {kTreePrefab};
    // Tree positions are stored as fractions of the terrain, not in world units: x and z are
    // divided by its size, and the height comes from the hill's own formula so that the tree
    // stands on the ground.
    const auto place = [&](const float(&point)[2]) {
        options.trees.push_back(
            {Vector3f(point[0] / TerrainGame::kSize, HillHeight01(point[0], point[1]), point[1] / TerrainGame::kSize), 0});
    };
    for (const auto& point : TerrainGame::kTreePoints)
        place(point);
    for (const auto& point : kBillboardPoints)
        place(point);
    for (const auto& point : kBeyondPoints)
        place(point);
    AddTerrainFileObjects(fixture.Description(), options);
}
} // namespace terrainbillboardgame

std::vector<int64_t> TerrainBillboardGameScriptIDs() { return ScreenshotAndQuitScriptIDs(); }

void AddTerrainBillboardGame(SceneFileFixture& fixture) { terrainbillboardgame::AddBillboardScene(fixture); }

std::vector<int64_t> TerrainBillboardNoRenderTexturesGameScriptIDs()
{
    std::vector<int64_t> ids = ScreenshotAndQuitScriptIDs();
    // The base scene's scripts stay in the list, because this game contains that whole scene and
    // adds one script to it.
    ids.push_back(terrainbillboardgame::kSwitchScript);
    return ids;
}

void AddTerrainBillboardNoRenderTexturesGame(SceneFileFixture& fixture)
{
    using namespace terrainbillboardgame;
    AddBillboardScene(fixture);
    AddMonoScriptToDescription(fixture.Description(), kSwitchScript, GameAssemblyScript("Demo", "RenderTexturesOff"));
    AddGameObjectWithTransform(fixture, kSwitchObject, "Render Textures Off", {{114, kSwitchObject + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    // Must equal the component ID listed for the object above. The script has no stored fields, so
    // the plain behaviour writer is enough.
    behaviour.localID = kSwitchObject + 2;
    behaviour.gameObject = kSwitchObject;
    behaviour.script = kSwitchScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
