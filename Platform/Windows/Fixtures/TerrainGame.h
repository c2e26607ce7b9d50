#pragma once
// Games that draw terrains, photographed by the "ScreenshotAndQuit" script
// (screenshot.png in the data folder, frame 3). The hill: one 129 terrain
// of generated hills with two solid splat layers, red on its lower-x half
// and green on the rest through the alpha map, seen at a slant by a camera
// over a magenta clear: the near patches draw the splat passes, the far
// ones the base map. The pair:
// two such terrains side by side along x, with pixel errors far apart so
// that their patches meet at different levels, seen from straight above.
// The grassy hill: the hill with grass and a few box trees near the camera
// (all nearer than the billboard distance, so drawn as meshes). The ball: a
// sphere rolling down the hill's collider. The test projects
// its probes from the same constants and the hills' heights.
// Threading: one writer per process at a time. The real classes of the
// camera and the textures must be registered.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class SceneFileFixture;
struct TerrainFileOptions;

namespace TerrainGame
{
inline constexpr int kHeightmapLevels = 3; // 129 samples a side
inline constexpr float kSampleSpacing = 2.0f;
inline constexpr float kSize = 256.0f; // 128 samples of 2 units
inline constexpr float kHeightScale = 40.0f;
// The hill's nearest point is about 95 away and its farthest about 300.
inline constexpr float kBasemapDistance = 160.0f;
inline constexpr float kFieldOfView = 60.0f;
inline const ColorRGBA32 kLeftColour(255, 0, 0, 255);
inline const ColorRGBA32 kRightColour(0, 255, 0, 255);
inline const ColorRGBAf kClear(1.0f, 0.0f, 1.0f, 1.0f);
// The hill's camera: above the near edge's middle, pitched down about x.
inline const Vector3f kHillCamera(128.0f, 90.0f, -30.0f);
inline constexpr float kHillPitch = 32.0f;
inline constexpr float kHillPixelError = 1.0f;
// The pair: the second terrain at x = kSize; the camera looks straight down
// on the shared edge's middle.
inline const Vector3f kPairCamera(256.0f, 300.0f, 128.0f);
inline constexpr float kPairPixelErrors[2] = {1.0f, 60.0f};
inline constexpr const char* kScreenshot = "screenshot.png";
// The grassy hill: the hill with blue grass (healthy and dry alike, on a
// white texture) four to a square unit, drawn within the detail distance.
inline constexpr float kGrassDistance = 140.0f;
inline const ColorRGBAf kGrassColour(0.0f, 0.0f, 1.0f, 1.0f);
// Its trees: boxes of one flat unlit colour standing on the hill at these
// terrain points (x, z), their base at the hill's height there.
inline constexpr float kTreeWidth = 6.0f;
inline constexpr float kTreeHeight = 24.0f;
inline const ColorRGBA32 kTreeColour(255, 255, 0, 255);
inline constexpr float kTreePoints[][2] = {{80.0f, 40.0f}, {128.0f, 60.0f}, {176.0f, 40.0f}, {110.0f, 110.0f}};
inline constexpr float kTreeBillboardDistance = 400.0f;
// And LOD-group trees: a group whose two levels both show the same box,
// in a colour of its own.
inline const ColorRGBA32 kLODTreeColour(0, 255, 255, 255);
inline constexpr float kLODTreePoints[][2] = {{150.0f, 100.0f}, {60.0f, 90.0f}};

// The ball: a sphere rigidbody of kBallRadius dropped kBallDrop above the
// hill's surface at kBallStart (x, z), on the steep flank of a bowl whose
// floor lies at lower x. Its "BallRoller" script logs its position every
// kBallLogSteps fixed steps ("BallRoller: step <n> <x> <y> <z>") and quits
// after kBallSteps of 0.02.
inline constexpr float kBallRadius = 0.5f;
inline constexpr float kBallDrop = 0.5f;
inline constexpr float kBallStartX = 64.0f, kBallStartZ = kSize / 3.0f;
// The hills are at half the height scale along x = 64.
inline constexpr float kBallStartY = 0.5f * kHeightScale + kBallRadius + kBallDrop;
inline constexpr int kBallLogSteps = 5;
inline constexpr int kBallSteps = 150;
} // namespace TerrainGame

// The terrain data both games store (its local IDs moved past the scene's).
TerrainFileOptions TerrainGameDataOptions();
std::vector<int64_t> TerrainHillGameScriptIDs();
void AddTerrainHillGame(SceneFileFixture& fixture);
std::vector<int64_t> TerrainPairGameScriptIDs();
void AddTerrainPairGame(SceneFileFixture& fixture);
std::vector<int64_t> TerrainGrassGameScriptIDs();
void AddTerrainGrassGame(SceneFileFixture& fixture);
// The hill without a camera, with its TerrainCollider and the ball; the
// ball's start height comes from the stored heights.
std::vector<int64_t> TerrainBallGameScriptIDs();
void AddTerrainBallGame(SceneFileFixture& fixture);

// What the terrain games' fixture files share.
namespace terraingame
{
// The box tree prefab (game object, transform, filter, renderer).
inline constexpr int64_t kTreePrefab = 18500;
void AddTerrainCamera(SceneFileFixture& fixture, const Vector3f& position, float pitch);
void AddTerrainObject(SceneFileFixture& fixture, int index, const Vector3f& position, float pixelError, float detailDistance = 80.0f,
                      float treeBillboardDistance = 50.0f, float treeDistance = 5000.0f);
// Both tree prefabs, behind the camera.
void AddTreePrefabs(SceneFileFixture& fixture);
// The stored hills' normalized height at a terrain point.
float HillHeight01(float x, float z);
} // namespace terraingame
