#pragma once
// A game with a static "Edge" (an EdgeCollider2D along y = 0) and a 1 x 1
// box Rigidbody2D "Bob" hanging from a HingeJoint2D at kPivotHeight, kArm
// above its centre. The "HingeProbe" script gives the hinge the limits
// [0, kUpperLimit] degrees and a motor that turns it against the upper
// limit; after 200 fixed steps it casts Physics2D.Raycast from
// (kRayX, kRayHeight) straight down onto the edge and logs the hit, the
// joint angle and limit state and the hinge's reaction force
// ("HingeProbe: ..."); then the game quits.
// Threading: one writer per process at a time. The 2D classes must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace Hinge2DGame
{
inline constexpr float kPivotHeight = 5.0f;
inline constexpr float kArm = 2.0f;
inline constexpr float kUpperLimit = 30.0f;
inline constexpr float kRayX = 3.0f;
inline constexpr float kRayHeight = 4.0f;
} // namespace Hinge2DGame

std::vector<int64_t> Hinge2DGameScriptIDs();
void AddHinge2DGame(SceneFileFixture& fixture);
