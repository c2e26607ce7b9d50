#pragma once
// The skinned-animator game's character driven by the "AnimatorApiShow"
// script: it sets "Speed" by hash, cross-fades to "Move", records kRecorded
// frames and plays them back, builds a generic avatar of the character and
// a mixer playable of two of the controller's clips, evaluates an
// AnimationCurve, logs each answer, saves kPicture in frame kLastFrame
// ("Speed" still 0.5: the tree's first two clips half each) and quits two
// frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace AnimatorApiGame
{
inline constexpr int kRecorded = 30;
inline constexpr int kLastFrame = 40;
inline constexpr const char* kPicture = "AnimatorApi.png";
} // namespace AnimatorApiGame

std::vector<int64_t> AnimatorApiGameScriptIDs();
void AddAnimatorApiGame(SceneFileFixture& fixture);
