#pragma once
// A game of the camera, light, renderer and settings scripting API: a "Main
// Camera" at kCameraPosition looking along +z (kFieldOfView, black
// background) sees a cube of half size kCubeHalfSize at the origin in front
// of a wall at z = kWallZ, both drawn by a shader that fades to the fog
// colour with linear fog. The "CameraApiShow" script on the camera, in its
// first frame, makes a second camera that draws into a render texture, sets
// the "Sun" light's colour and intensity, the ambient light, linear fog of
// kFogColor from kFogStart to kFogEnd (the cube in front of the start, the
// wall behind the end), the quality level, and the cube renderer's own
// material colour kTint; it logs what it reads back. The game draws twelve
// frames; frame kShot saves the screen and frame 12 quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace CameraApiGame
{
inline const Vector3f kCameraPosition(0.0f, 0.0f, -10.0f);
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kCubeHalfSize = 1.0f;
inline constexpr float kWallZ = 30.0f;
inline constexpr float kWallHalfSize = 40.0f;
inline constexpr uint8_t kFogColor[3] = {60, 150, 90};
inline constexpr float kFogStart = 15.0f;
inline constexpr float kFogEnd = 35.0f;
inline constexpr uint8_t kTint[3] = {220, 40, 170};
inline constexpr int kShot = 10;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "CameraApi.png";
} // namespace CameraApiGame

std::vector<int64_t> CameraApiGameScriptIDs();
void AddCameraApiGame(SceneFileFixture& fixture);
