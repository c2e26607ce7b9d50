#pragma once
// A game of navigation on baked tiles of the tile writer. A perfect maze of
// 8 x 8 cells of 4 m from (0, 0, 8), over tiles of 8 m so paths cross tile
// borders; beside its first row, a platform 3 m up that an OffMeshLink
// between two transforms joins to the cell (7, 0), and a generated one-way
// link leaves for the cell (6, 0); an open hall of 30 x 30 m beside the
// maze. The walker ("MazeWalker") goes from the cell (0, 7) through the
// maze and over the link to the platform; a carving box ("ObstacleMover")
// slides across the maze's left part, off the walker's way, and stops; 50
// hall agents ("CrowdCrossing") cross the hall in two groups of 25, one
// along +x, the other along +z. The scripts log (lines headed "NavGame:"):
//   corners <n> x,y,z x,y,z ...        the walker's path before it starts
//   at <frame> <name> x,y,z            every fifth frame, every agent
//   link on x,y,z x,y,z / link off     the walker's link traversal
//   arrived <name> x,y,z               remaining distance within stopping
//   crate stopped x,y,z / crate sample <hit> triangles <before> <after>
//   after <n> x,y,z ...                a path the walker asks once the crate stands
//   done / gave up                     then the game quits
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;
struct StoredNavMeshData;

namespace NavigationGame
{
inline constexpr uint32_t kMazeSeed = 5;
inline constexpr int kMazeCells = 8;
inline constexpr float kCellSize = 4.0f;
inline constexpr float kMazeX = 0.0f, kMazeZ = 8.0f;
inline constexpr float kTileSize = 8.0f;
inline constexpr float kClimb = 0.4f;
// The platform: x, z rectangle at its height.
inline constexpr float kPlatformHeight = 3.0f;
inline constexpr float kPlatform[4] = {25.0f, 1.0f, 31.0f, 5.0f}; // x0, z0, x1, z1
// The hall: x, z rectangle on the ground.
inline constexpr float kHall[4] = {40.0f, 8.0f, 70.0f, 38.0f};
// The link component's transforms (one way: up), and the generated link (down).
inline const Vector3f kLinkStart(30.0f, 0.0f, 9.5f);
inline const Vector3f kLinkEnd(30.0f, 3.0f, 4.5f);
inline const Vector3f kDropStart(26.0f, 3.0f, 4.5f);
inline const Vector3f kDropEnd(26.0f, 0.0f, 9.5f);
inline const Vector3f kWalkerStart(2.0f, 0.0f, 38.0f);
inline const Vector3f kWalkerGoal(28.0f, 3.0f, 3.0f);
inline constexpr float kWalkerRadius = 0.5f;
inline constexpr float kStoppingDistance = 0.2f;
// The crate slides from kCrateStart to kCrateStop at kCrateSpeed and stays,
// over the inside corner of the cell (2, 2), where the way from the cell
// above to the cell on the left turns.
inline const Vector3f kCrateStart(2.0f, 0.0f, 18.4f);
inline const Vector3f kCrateStop(9.6f, 0.0f, 18.4f);
inline constexpr float kCrateSpeed = 2.0f;
inline constexpr float kCrateHalfSize = 0.25f;
// Where the walker asks for a path once the crate stands: the cell beside it.
inline const Vector3f kAfterGoal(6.0f, 0.0f, 18.0f);
// The hall's groups: 5 x 5 agents kHallSpacing apart from the group's
// corner, each sent kHallCrossing along its group's axis.
inline constexpr int kGroupSide = 5;
inline constexpr float kHallSpacing = 1.5f;
inline const Vector3f kGroupA(42.0f, 0.0f, 20.0f); // along +x
inline const Vector3f kGroupB(52.0f, 0.0f, 10.0f); // along +z
inline constexpr float kHallCrossing = 20.0f;
inline constexpr float kHallRadius = 0.4f;
// Frames at 50 a second (Time.captureFramerate) before the game gives up.
inline constexpr int kFrameLimit = 4000;

// The start of hall agent i (0..49: group A first) and its destination.
Vector3f HallStart(int i);
Vector3f HallGoal(int i);
} // namespace NavigationGame

// The baked mesh: the maze, the platform and the hall as tiles, with the
// generated link.
StoredNavMeshData NavigationGameNavMesh();
std::vector<int64_t> NavigationGameScriptIDs();
void AddNavigationGame(SceneFileFixture& fixture);
