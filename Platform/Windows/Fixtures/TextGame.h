#pragma once
// A game that draws 3D text: "Main Camera" looks at "Label", whose TextMesh
// (anchor middle centre, white) says kFirstText in the game's own dynamic
// font, drawn by an alpha-blended shader that takes the coverage from the
// font texture. Every printable letter of the font is a bar whose height
// comes from its character code, so two texts of the same length draw
// different pixels. The "TextProbe" script saves the screen at frame
// kFirstShot, sets the text to kSecondText at frame kChangeFrame, lays the
// same text out with a TextGenerator (anchor upper left, pivot (0, 1), no
// wrapping) and logs "TextProbe: text <text> vertices <n> lines <m> caret
// <x> <y>", saves the screen again at kSecondShot and quits.
// Threading: one writer per process at a time. The texture classes must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace TextGame
{
inline constexpr const char* kFirstText = "Hello";
inline constexpr const char* kSecondText = "World";
inline constexpr int kFirstShot = 3;
inline constexpr int kChangeFrame = 5;
inline constexpr int kSecondShot = 8;
// Written into the data folder, where the player works.
inline constexpr const char* kFirstPicture = "TextFirst.png";
inline constexpr const char* kSecondPicture = "TextSecond.png";
// The font's units per em; a letter's bar spans these font units.
inline constexpr int kUnitsPerEm = 1024;
inline constexpr int kFontSize = 32;
} // namespace TextGame

std::vector<int64_t> TextGameScriptIDs();
void AddTextGame(SceneFileFixture& fixture);
