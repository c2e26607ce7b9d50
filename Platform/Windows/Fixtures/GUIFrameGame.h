#pragma once
// A game of the immediate-mode GUI in the default skin: "Main Camera" clears
// the screen to black; the "GUIFrameShow" script asks for a kScreenWidth x
// kScreenHeight screen and, once it has it, its OnGUI declares window
// kWindowID at kWindowRect with no title and no style of its own, and the
// window's function draws a GUI.Box saying kBoxText, a GUI.Button saying
// kButtonText and a GUI.Label saying kLabelText at rects relative to the
// window, all in the built-in skin and its default font. kShotDelay frames
// after the first such repaint it logs "GUIFrameShow: drawn", saves the
// screen as kPicture and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace GUIFrameGame
{
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// x, y, width, height.
inline constexpr int kWindowID = 3;
inline constexpr float kWindowRect[4] = {120.0f, 80.0f, 360.0f, 300.0f};
inline constexpr float kBoxRect[4] = {20.0f, 30.0f, 200.0f, 80.0f};
inline constexpr const char* kBoxText = "Box";
inline constexpr float kButtonRect[4] = {20.0f, 140.0f, 160.0f, 50.0f};
inline constexpr const char* kButtonText = "OK";
inline constexpr float kLabelRect[4] = {20.0f, 220.0f, 260.0f, 40.0f};
inline constexpr const char* kLabelText = "Velka";
inline constexpr int kShotDelay = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "GUIFrame.png";
} // namespace GUIFrameGame

std::vector<int64_t> GUIFrameGameScriptIDs();
void AddGUIFrameGame(SceneFileFixture& fixture);
