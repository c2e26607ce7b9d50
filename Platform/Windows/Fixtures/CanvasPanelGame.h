#pragma once
// A game of one on-screen UI panel: "Main Camera" clears to black; "Panel
// Canvas" is an overlay canvas holding "Panel", a renderer with nothing to
// draw. In its first frame the "PanelShow" script gives the panel a quad
// from kPanelMin to kPanelMax (pixels from the canvas's centre, the checker
// texture's uv 0..1 across it), the "Fixtures/UI" material, the checker
// texture kChecker (kCheckerSize texels a side, point filtered, texel (i,
// j) from the bottom left taking colour (i + j) % 2), the tint kTint and the
// clip rect kClipMin..kClipMax in the same space. "Label", a second
// renderer on the canvas, gets the line kText laid out by a TextGenerator
// in the frame font (FrameFont.h) at kFontSize, colour kTextColor,
// upper left at kTextOrigin, drawn by the "Fixtures/UI Text" material with
// the font's Alpha8 texture; the script logs each glyph's quad as
// "PanelShow: glyph <x min> <y min> <x max> <y max>" in canvas units. It
// saves the screen at frame kShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace CanvasPanelGame
{
inline constexpr float kPanelMin[2] = {-200.0f, -120.0f};
inline constexpr float kPanelMax[2] = {200.0f, 120.0f};
inline constexpr float kClipMin[2] = {-200.0f, -120.0f};
inline constexpr float kClipMax[2] = {100.0f, 120.0f};
inline constexpr int kCheckerSize = 4;
inline constexpr uint8_t kChecker[2][4] = {{220, 200, 180, 255}, {40, 120, 200, 255}};
inline constexpr float kTint[4] = {1.0f, 0.5f, 0.75f, 1.0f};
inline constexpr const char* kText = "Velka UI";
inline constexpr int kFontSize = 48;
inline constexpr float kTextColor[4] = {0.25f, 1.0f, 0.5f, 1.0f};
inline constexpr float kTextOrigin[2] = {-200.0f, -150.0f};
inline constexpr int kShot = 6;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Panel.png";
} // namespace CanvasPanelGame

std::vector<int64_t> CanvasPanelGameScriptIDs();
void AddCanvasPanelGame(SceneFileFixture& fixture);
