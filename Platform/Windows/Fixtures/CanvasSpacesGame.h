#pragma once
// A game of canvases in the scene: "Main Camera" at the origin looks along
// +z (kFieldOfView degrees, black clear) at a lit cube of kCubeSize at
// kCubePosition. "Camera Canvas" is a screen-space camera canvas of that
// camera at kPlaneDistance; "World Canvas" is a world-space canvas at
// kWorldCanvasPosition scaled by kWorldCanvasScale. Each holds one renderer
// with nothing to draw; in its first frame the "CanvasSpacesShow" script
// gives them quads (kCameraPanelMin..Max and kWorldPanelMin..Max in their
// canvas's units), the "Fixtures/UI Depth" material, a white texture and
// the colours kCameraPanelColor and kWorldPanelColor. Both panels reach
// behind the cube. The script saves the screen at frame kFirstShot, turns
// the world panel to kWorldPanelSecondColor at frame kChangeFrame, saves
// the screen again at kSecondShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace CanvasSpacesGame
{
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kCubePosition[3] = {0.0f, 0.0f, 8.0f};
inline constexpr float kCubeSize = 2.0f;
inline constexpr float kPlaneDistance = 20.0f;
inline constexpr float kWorldCanvasPosition[3] = {0.5f, -1.5f, 12.0f};
inline constexpr float kWorldCanvasScale = 0.01f;
inline constexpr float kCameraPanelMin[2] = {-320.0f, -60.0f};
inline constexpr float kCameraPanelMax[2] = {-40.0f, 180.0f};
inline constexpr float kWorldPanelMin[2] = {0.0f, 0.0f};
inline constexpr float kWorldPanelMax[2] = {300.0f, 250.0f};
inline constexpr float kCameraPanelColor[4] = {1.0f, 0.25f, 0.25f, 1.0f};
inline constexpr float kWorldPanelColor[4] = {0.25f, 0.5f, 1.0f, 1.0f};
inline constexpr float kWorldPanelSecondColor[4] = {1.0f, 0.875f, 0.25f, 1.0f};
inline constexpr int kFirstShot = 5;
inline constexpr int kChangeFrame = 6;
inline constexpr int kSecondShot = 9;
// Written into the data folder, where the player works.
inline constexpr const char* kFirstPicture = "Spaces.png";
inline constexpr const char* kSecondPicture = "SpacesSecond.png";
} // namespace CanvasSpacesGame

std::vector<int64_t> CanvasSpacesGameScriptIDs();
void AddCanvasSpacesGame(SceneFileFixture& fixture);
