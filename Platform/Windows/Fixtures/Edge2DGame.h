#pragma once
// A game with a static "Edge" (an EdgeCollider2D from (-kEdgeHalfWidth, 0)
// to (kEdgeHalfWidth, 0)) and two 1 x 1 box Rigidbody2Ds at kDropHeight
// above it: the "Lander" and the "Ghost", a child of the edge that ignores
// its pair with it. Each has the "EdgeLander" script, which logs the
// collision messages it gets and, after 150 fixed steps, where its body is
// ("EdgeLander: ..." lines); then the game quits.
// Threading: one writer per process at a time. The 2D classes must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace Edge2DGame
{
inline constexpr float kDropHeight = 5.0f;
inline constexpr float kEdgeHalfWidth = 5.0f;
inline constexpr float kLanderX = -2.0f;
inline constexpr float kGhostX = 2.0f;
} // namespace Edge2DGame

std::vector<int64_t> Edge2DGameScriptIDs();
void AddEdge2DGame(SceneFileFixture& fixture);
