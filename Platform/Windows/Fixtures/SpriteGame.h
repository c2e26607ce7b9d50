#pragma once
// A game that draws sprites: an orthographic "Main Camera" (size kOrthoSize,
// black background) looks at three game objects with sprite renderers and no
// sprite, at x = -kSpacing, 0 and kSpacing. The "SpriteShow" script on the
// camera makes a tight sprite of the readable ring texture "Ring" (the
// sprite fixtures' ring pattern) with Sprite.Create (pivot in the middle,
// kPixelsPerUnit), gives it to the three renderers tinted red, green and
// blue, logs "SpriteShow: <vertices> vertices <indices> indices packed
// <packed>", saves the screen at frame kShot and quits two frames later.
// The renderers draw with the default sprite shader's text (vertex colour
// times texture, alpha blended).
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace SpriteGame
{
inline constexpr float kOrthoSize = 1.25f;
inline constexpr float kSpacing = 0.8f;
inline constexpr float kPixelsPerUnit = 96.0f;
inline constexpr int kShot = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Sprites.png";
} // namespace SpriteGame

std::vector<int64_t> SpriteGameScriptIDs();
void AddSpriteGame(SceneFileFixture& fixture);
