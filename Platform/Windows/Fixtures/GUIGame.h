#pragma once
// A game of the legacy screen GUI: "Main Camera" clears to black and carries
// a GUI layer. "Panel" is a GUITexture at the screen's centre (zero scale,
// so its rect is its pixel inset kInset), drawing the checker kChecker
// (kCheckerSize texels a side, point filtered, texel (i, j) from the bottom
// left taking colour (i + j) % 2) with borders of kBorder pixels, in the
// half-grey tint that shows the texture as it is. "Label" is a GUIText
// saying kText in white at viewport kLabelPosition (anchor upper left, pixel
// correct), in the game's own dynamic font of kFontSize whose printable
// letters are bars kBarAdvance font units apart (kUnitsPerEm a em), drawn
// by an alpha-blended shader taking the coverage from the font texture.
// The "GUIShow" script logs
// what the layer's hit test finds at the panel's centre and beside it,
// saves the screen at frame kShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace GUIGame
{
inline constexpr float kInset[4] = {-150.0f, -90.0f, 300.0f, 180.0f}; // x, y, width, height from the centre
inline constexpr int kCheckerSize = 8;
inline constexpr int kBorder = 2;
inline constexpr uint8_t kChecker[2][4] = {{220, 200, 180, 255}, {40, 120, 200, 255}};
inline constexpr int kShot = 6;
inline constexpr const char* kText = "Hello";
inline constexpr float kLabelPosition[2] = {0.1f, 0.9f};
inline constexpr int kFontSize = 32;
inline constexpr int kUnitsPerEm = 1024;
inline constexpr int kBarAdvance = 640;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "GUI.png";
} // namespace GUIGame

std::vector<int64_t> GUIGameScriptIDs();
void AddGUIGame(SceneFileFixture& fixture);
