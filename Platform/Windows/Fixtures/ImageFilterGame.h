#pragma once
// A game of scripts' image filters: a high-range "Main Camera" at
// kCameraPosition looking along +z (background kBackground) whose
// "ImageFilterShow" script turns multisampling off (so the camera draws
// high-range) and draws a quad of kQuadColor over the left half of the
// screen every frame. Its other scripts, in component order, filter the
// picture: "LowRangeCopy" (ImageEffectTransformsToLDR) copies it,
// "InvertFilter" inverts it with Graphics.Blit and the "Invert" material,
// and "OpaqueCopy" (ImageEffectOpaque) copies it after the opaque geometry.
// Each notes its turn and its source's format in frame 2. In frame
// kThrowFrom the show adds "ThrowingFilter", which copies its source and
// then throws every frame, until "InvertFilter" destroys it in frame
// kThrowUntil while the filters run; the frame after, the show disables
// "InvertFilter". Frames kShot, kSecondShot and kThirdShot save the screen;
// frame kQuit quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace ImageFilterGame
{
inline const Vector3f kCameraPosition(0.0f, 0.0f, -10.0f);
inline constexpr uint8_t kBackground[3] = {200, 60, 20};
inline constexpr uint8_t kQuadColor[3] = {40, 120, 220};
inline constexpr int kShot = 4;
inline constexpr int kThrowFrom = 6;
inline constexpr int kSecondShot = 9;
inline constexpr int kThrowUntil = 10;
inline constexpr int kThirdShot = 12;
inline constexpr int kQuit = 14;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "ImageFilter.png";
inline constexpr const char* kSecondPicture = "ImageFilterThrown.png";
inline constexpr const char* kThirdPicture = "ImageFilterPlain.png";
} // namespace ImageFilterGame

std::vector<int64_t> ImageFilterGameScriptIDs();
void AddImageFilterGame(SceneFileFixture& fixture);
