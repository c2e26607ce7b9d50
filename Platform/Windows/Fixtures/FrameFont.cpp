/*
 * Builds an outline font in memory and stores it together with the shader, material and texture
 * that draw it. FrameFontData turns the header's size formulas into contours and serializes them.
 * AddFrameFontAssets embeds those bytes in the description under four consecutive local IDs, which
 * the caller has to keep free.
 */
#include "Platform/Windows/Fixtures/FrameFont.h"

#include <algorithm>

#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

std::vector<char> FrameFontData()
{
    OutlineFont outline;
    outline.family = "Frames";
    outline.unitsPerEm = uint16_t(FrameFont::kUnitsPerEm);
    // 900 + 124 gives the 1024 units of the em, and 900 is also the tallest GlyphTop, so no letter
    // rises above the ascender.
    outline.ascender = 900;
    outline.descender = -124;
    OutlineGlyph space;
    space.character = ' ';
    space.advance = uint16_t(FrameFont::kSpaceAdvance);
    outline.glyphs.push_back(space);
    for (uint16_t c = 0x21; c < 0x7F; ++c)
    {
        // 'A' (65) spans 64 to 512 across and 0 to 500 up, with a hole from 192 to 384 and from
        // 128 to 372. The right edge never passes 640, which leaves at least 64 units before the
        // next letter's origin.
        OutlineGlyph glyph = OutlineSquareGlyph(c, FrameFont::kGlyphLeft, 0, FrameFont::GlyphRight(char(c)), FrameFont::GlyphTop(char(c)),
                                                uint16_t(FrameFont::kGlyphAdvance));
        std::vector<OutlinePoint> hole = OutlineRectangle(FrameFont::kGlyphLeft + FrameFont::kGlyphFrame, FrameFont::kGlyphFrame,
                                                          FrameFont::GlyphRight(char(c)) - FrameFont::kGlyphFrame,
                                                          FrameFont::GlyphTop(char(c)) - FrameFont::kGlyphFrame);
        // Counter-clockwise: a hole in the clockwise outer contour.
        std::reverse(hole.begin(), hole.end());
        glyph.contours.push_back(hole);
        outline.glyphs.push_back(glyph);
    }
    return WriteOutlineFont(outline);
}

void AddFrameFontAssets(SerializedFileDescription& description, int64_t firstLocalID, int fontSize)
{
    AddDynamicFontAssets(description,
                         {firstLocalID + FrameFont::kShaderOffset, firstLocalID + FrameFont::kMaterialOffset,
                          firstLocalID + FrameFont::kTextureOffset, firstLocalID + FrameFont::kFontOffset},
                         UITextShaderText(), "Frames", "UI Text", fontSize, FrameFontData());
}
