#pragma once
// A game whose one object has a static box collider (unit size, at the
// origin) and the "PhysicsProbe" script, which sets the gravity, ignores a
// layer pair, resizes the box, casts a ray at it from (0, 0, -10) along +z,
// logs each result ("PhysicsProbe: ..." lines) and quits in its first frame.
// Threading: one writer per process at a time. The box collider's class
// must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace PhysicsGame
{
// What the script sets; the tests compute the results from these.
inline constexpr float kGravityY = -4.5f;
inline constexpr float kBoxSize = 3.0f;
inline constexpr float kRayStartZ = -10.0f;
} // namespace PhysicsGame

std::vector<int64_t> PhysicsGameScriptIDs();
void AddPhysicsGame(SceneFileFixture& fixture);
