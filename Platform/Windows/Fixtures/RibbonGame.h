#pragma once
// A game of ribbons and a billboard: a "Main Camera" at z = -kCameraDistance
// (orthographic, half height kOrthoSize, background kBackground) looks at
// "Line", a line renderer without points, "Trail", a green trail renderer at
// kTrailStart, and "Billboard", a billboard renderer at kBillboardPosition
// whose asset is a kBillboardSize square centred on its place, drawn white
// by the billboard shader. In its first frame the "RibbonShow" script on the
// camera gives the line kLinePoints points from kLineStart to kLineEnd,
// kWidth wide, red to blue, and the trail kWidth, a long time and no
// autodestruct; in frames 1 to kMoves it moves the trail kStep along x; it
// saves the screen (kPicture) at frame kShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace RibbonGame
{
inline constexpr float kCameraDistance = 10.0f;
inline constexpr float kOrthoSize = 2.0f;
inline const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);
inline constexpr int kLinePoints = 4;
inline const Vector3f kLineStart(-1.6f, 1.2f, 0.0f);
inline const Vector3f kLineEnd(1.6f, 1.2f, 0.0f);
inline constexpr float kWidth = 0.3f;
inline const Vector3f kTrailStart(-1.6f, 0.0f, 0.0f);
inline constexpr float kStep = 0.2f;
inline constexpr int kMoves = 12;
inline const Vector3f kBillboardPosition(1.2f, -1.2f, 0.0f);
inline constexpr float kBillboardSize = 0.6f;
inline constexpr int kShot = 15;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Ribbons.png";
} // namespace RibbonGame

std::vector<int64_t> RibbonGameScriptIDs();
void AddRibbonGame(SceneFileFixture& fixture);
