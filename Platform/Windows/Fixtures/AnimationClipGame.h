#pragma once
// A game that reads an animation clip from a script: "Reader" holds the
// "ClipReader" script, whose field "clip" names the scene's clip "Walk"
// (legacy, 24 frames a second, position keys from 0 to kLength seconds). In
// its first frame the script logs "ClipReader: length <s> frameRate <fps>
// legacy <True|False> humanMotion <..>" and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace AnimationClipGame
{
inline constexpr float kLength = 1.5f;
inline constexpr float kFrameRate = 24.0f;
} // namespace AnimationClipGame

std::vector<int64_t> AnimationClipGameScriptIDs();
void AddAnimationClipGame(SceneFileFixture& fixture);
