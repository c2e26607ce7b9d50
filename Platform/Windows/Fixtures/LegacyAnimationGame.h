#pragma once
// A game played by the legacy Animation component: "Dancer" holds an
// Animation with the clips "Bend" (its child "Bone" turns 0 to 90 degrees
// about z over a second, an event "OnBend" with "half" and 0.5 at 0.1 s) and
// "Wave" (the bone held at -kWaveDegrees), and the "LegacyDancer" script,
// which plays Bend, cross-fades to Wave in frame 10, in frame 40 logs the
// states and the bone's rotation and plays a clip it builds, and in frame
// 60 logs that clip's effect and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace LegacyAnimationGame
{
inline constexpr float kBendDegrees = 90.0f;
inline constexpr float kWaveDegrees = 30.0f;
} // namespace LegacyAnimationGame

std::vector<int64_t> LegacyAnimationGameScriptIDs();
void AddLegacyAnimationGame(SceneFileFixture& fixture);
