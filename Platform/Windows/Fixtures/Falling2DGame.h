#pragma once
// A game with two 2D rigidbodies and no colliders, both at kDropHeight: the
// "Faller" (mass kMass) and the "Smooth" one, which interpolates. Each has the
// "Falling2DProbe" script, which logs its height every frame for the first
// tenth of a second and after 50 fixed steps ("Falling2DProbe: ..." lines);
// then the game quits.
// Threading: one writer per process at a time. Rigidbody2D must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace Falling2DGame
{
inline constexpr float kDropHeight = 10.0f;
inline constexpr float kMass = 3.0f;
} // namespace Falling2DGame

std::vector<int64_t> Falling2DGameScriptIDs();
void AddFalling2DGame(SceneFileFixture& fixture);
