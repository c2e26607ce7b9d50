#pragma once
// A game of a script's own immediate-mode GUI: "Main Camera" clears the
// screen to black; the "GUIWindowShow" script's OnGUI declares window
// kWindowID at kWindowRect (GUI points from the top left of the screen) in
// a style whose background is kWindowColour with a border of kWindowBorder,
// and the window's function draws, at rects relative to the window:
//   - a label saying kLabelText in kLabelColour with the padding kLabelPadding
//     (left, top) and no background, in the game's bar font of kFontSize;
//   - a button whose background is kButtonFrame with a ring of
//     kButtonBorder texels in kButtonEdge, the style's border the same size,
//     so the ring stays kButtonBorder pixels wide however the button stretches;
//   - a toggle, kToggleOff when off and kToggleOn when on (its "on" state);
//   - a text field named kFieldName (a keyboard control), kFieldNormal
//     unless it has the keyboard focus, then kFieldFocused.
// The script makes every texture (point filtered, clamped) and style
// itself, focuses the field (and so the window) in its first GUI pass, logs
// "GUIWindowShow: first frame", "GUIWindowShow: focus <name>" when the
// focused control changes, and for a click on the button
// "GUIWindowShow: clicked, GUI.changed True"; the click flips the toggle
// ("GUIWindowShow: toggle on" on the repaint that shows it). kShotDelay
// frames after that repaint it saves the screen as kPicture and quits two
// frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace GUIWindowGame
{
// x, y, width, height.
inline constexpr int kWindowID = 7;
inline constexpr float kWindowRect[4] = {100.0f, 60.0f, 400.0f, 320.0f};
inline constexpr int kWindowBorder = 4;
inline constexpr uint8_t kWindowColour[3] = {50, 70, 130};
inline constexpr float kLabelRect[4] = {20.0f, 40.0f, 240.0f, 40.0f};
inline constexpr int kLabelPadding[2] = {12, 6};
inline constexpr uint8_t kLabelColour[3] = {250, 220, 40};
inline constexpr const char* kLabelText = "Velka";
inline constexpr float kButtonRect[4] = {20.0f, 100.0f, 200.0f, 60.0f};
inline constexpr int kButtonBorder = 2;
inline constexpr uint8_t kButtonEdge[3] = {120, 20, 20};
inline constexpr uint8_t kButtonFrame[3] = {230, 90, 50};
inline constexpr float kToggleRect[4] = {20.0f, 180.0f, 200.0f, 40.0f};
inline constexpr uint8_t kToggleOff[3] = {70, 70, 70};
inline constexpr uint8_t kToggleOn[3] = {40, 200, 90};
inline constexpr float kFieldRect[4] = {20.0f, 240.0f, 300.0f, 40.0f};
inline constexpr const char* kFieldName = "name";
inline constexpr uint8_t kFieldNormal[3] = {200, 200, 200};
inline constexpr uint8_t kFieldFocused[3] = {60, 190, 230};
inline constexpr int kFontSize = 24;
inline constexpr int kUnitsPerEm = 1024;
inline constexpr int kBarAdvance = 640;
inline constexpr int kShotDelay = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "GUIWindow.png";
} // namespace GUIWindowGame

std::vector<int64_t> GUIWindowGameScriptIDs();
void AddGUIWindowGame(SceneFileFixture& fixture);
