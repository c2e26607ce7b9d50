#pragma once
// A game in which a unit cube with a rigidbody falls from kDropHeight onto
// a static box whose top is at y = 0. The cube's "CubeDropper" script logs
// its first "OnCollisionEnter" (contact normal, relative velocity and its
// own velocity, "CubeDropper: enter ..." lines), and after kSettleSeconds of
// fixed steps its position, then quits.
// Threading: one writer per process at a time. The collider and rigidbody
// classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace FallingCubeGame
{
inline constexpr float kDropHeight = 5.0f;
inline constexpr float kGroundTop = 0.0f;
inline constexpr float kSettleSeconds = 3.0f;
} // namespace FallingCubeGame

std::vector<int64_t> FallingCubeGameScriptIDs();
void AddFallingCubeGame(SceneFileFixture& fixture);
