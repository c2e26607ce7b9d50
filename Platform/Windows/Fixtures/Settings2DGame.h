#pragma once
// A game with a static "Floor" (an EdgeCollider2D from (-kFloorHalfWidth, 0)
// to (kFloorHalfWidth, 0)) and a 1 x 1 box Rigidbody2D, the "Dropped", at
// kDropHeight above it, with the "Settings2DProbe" script. The script sets
// the 2D gravity to kGravityY and the iterations (kVelocityIterations, and
// 0 for the position iterations, which reads back as 1), ignores the
// layer pair 8 and 9, and logs what the settings read back; it logs the
// landing, puts the box to sleep after kSleepStep fixed steps and wakes it
// one step later, and after kLastStep steps logs where the box is and quits
// ("Settings2DProbe: ..." lines). A second box, the "Breaker", at
// kBreakerX with the same script, destroys its own rigidbody in its landing
// message and logs what a call on the destroyed body raises.
// Threading: one writer per process at a time. The 2D classes must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace Settings2DGame
{
inline constexpr float kDropHeight = 3.0f;
inline constexpr float kFloorHalfWidth = 5.0f;
inline constexpr float kBreakerX = 3.0f;
inline constexpr float kGravityY = -20.0f;
inline constexpr int kVelocityIterations = 12;
inline constexpr int kSleepStep = 45;
inline constexpr int kLastStep = 60;
} // namespace Settings2DGame

std::vector<int64_t> Settings2DGameScriptIDs();
void AddSettings2DGame(SceneFileFixture& fixture);
