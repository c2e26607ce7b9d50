#pragma once
// The outline font "Frames" of the canvas text games and the demo's title:
// each printable letter a rectangular frame GlyphRight(c) - kGlyphLeft wide
// and GlyphTop(c) high (font units, from kGlyphLeft and the baseline),
// kGlyphFrame thick around a hole, so the letters of a line differ and a
// test can tell the coverage of the font texture from the quad around it.
// AddFrameFontAssets writes the font (dynamic, at a size), its Alpha8
// texture and a "Fixtures/UI Text" material and shader, at four local IDs
// from firstLocalID on: shader, material, texture, font.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

struct SerializedFileDescription;

namespace FrameFont
{
inline constexpr int kUnitsPerEm = 1024;
inline constexpr int kGlyphLeft = 64;
inline constexpr int kGlyphFrame = 128;
inline constexpr int kGlyphAdvance = 704;
inline constexpr int kSpaceAdvance = 320;
constexpr int GlyphRight(char c) { return 448 + (c % 4) * 64; }
constexpr int GlyphTop(char c) { return 500 + (c % 5) * 100; }
// Offsets of the assets from firstLocalID.
inline constexpr int64_t kShaderOffset = 0, kMaterialOffset = 1, kTextureOffset = 2, kFontOffset = 3;
} // namespace FrameFont

std::vector<char> FrameFontData();
void AddFrameFontAssets(SerializedFileDescription& description, int64_t firstLocalID, int fontSize);
