#pragma once
// The hill with box trees near, far and past the trees' reach, without
// grass, photographed like the other terrain games (TerrainGame.h). Trees
// nearer than the billboard distance are drawn as their meshes; the ones
// between the billboard distance (and its cross-fade) and the tree
// distance as billboards cut from the imposter, which pictures the box in
// its flat colour; the ones beyond the tree distance not at all. The
// second game is the same scene whose "RenderTexturesOff" script turns
// render textures off in its Awake: without an imposter the tree distance
// is the billboard distance, so only the near meshes are drawn.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace TerrainBillboardGame
{
inline constexpr float kBillboardDistance = 150.0f;
inline constexpr float kCrossFadeLength = 5.0f;
inline constexpr float kTreeDistance = 250.0f;
// Terrain points (x, z): horizontally about 190 to 215 from the camera,
// and about 258 to 262, on the hill's sides that slope down to its edges.
inline constexpr float kBillboardPoints[][2] = {{96.0f, 160.0f}, {160.0f, 170.0f}, {128.0f, 185.0f}};
inline constexpr float kBeyondPoints[][2] = {{12.0f, 200.0f}, {244.0f, 205.0f}};
} // namespace TerrainBillboardGame

std::vector<int64_t> TerrainBillboardGameScriptIDs();
void AddTerrainBillboardGame(SceneFileFixture& fixture);
std::vector<int64_t> TerrainBillboardNoRenderTexturesGameScriptIDs();
void AddTerrainBillboardNoRenderTexturesGame(SceneFileFixture& fixture);
