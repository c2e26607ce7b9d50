#pragma once
// A game of light effects: a "Main Camera" at kCameraPosition (looking along
// +z, kFieldOfView, black background) with a disabled flare layer looks at
// a grey wall (kWallGrey, unlit) at z = kWallZ. The halo and the flare add
// their colours to the wall behind them. Inactive "Glow" carries a halo at kHaloPosition
// (kHaloColor, kHaloSize); "Lamp" a disabled point light that draws a halo
// at kLampPosition; "Sun" a disabled lens flare without a flare at
// kFlarePosition; "Slide" a projector at kProjectorPosition looking along +z
// (orthographic, half size kProjectorSize, square) without a material. In
// its first frame the "FlareShow" script on the camera activates the glow,
// enables the lamp,
// gives the lens flare the flare asset (one element at the source, kElementSize,
// kElementColor, over a white texture) with brightness 1 and a fade that
// completes within a frame, enables it and the flare layer, and gives the
// projector the pattern material, which casts the 2 x 2 texels kPattern
// (point filtered, row by row from the bottom) onto the wall. It saves the
// screen at frame kShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace FlareGame
{
inline const Vector3f kCameraPosition(0.0f, 0.0f, -10.0f);
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kWallZ = 5.0f;
inline constexpr float kWallHalfSize = 6.0f;
inline constexpr uint8_t kWallGrey = 80;
inline const Vector3f kHaloPosition(-3.0f, 1.5f, 0.0f);
inline constexpr uint8_t kHaloColor[4] = {60, 90, 140, 255};
inline constexpr float kHaloSize = 0.5f;
// The lamp: a point light of kLampColor at intensity 1 and range kLampRange;
// its halo takes the render settings' default halo strength.
inline const Vector3f kLampPosition(-3.0f, -1.5f, 0.0f);
inline constexpr float kLampColor[3] = {0.3f, 0.6f, 0.2f};
inline constexpr float kLampRange = 1.0f;
inline constexpr float kHaloStrength = 0.5f;
inline const Vector3f kFlarePosition(3.0f, 1.5f, 0.0f);
inline constexpr float kElementSize = 5.0f;
inline constexpr float kElementColor[3] = {0.25f, 0.5f, 0.125f};
inline const Vector3f kProjectorPosition(0.0f, -1.5f, 0.0f);
inline constexpr float kProjectorSize = 1.0f;
inline constexpr uint8_t kPattern[4][4] = {{230, 30, 30, 255}, {30, 200, 60, 255}, {40, 60, 230, 255}, {240, 220, 40, 255}};
inline constexpr int kShot = 6;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Flares.png";
} // namespace FlareGame

std::vector<int64_t> FlareGameScriptIDs();
void AddFlareGame(SceneFileFixture& fixture);
