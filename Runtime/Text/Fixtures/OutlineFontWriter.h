#pragma once
// A small TrueType writer for tests: font files made from glyph outlines the
// test defines (polygons of on-curve points on the em grid, no hinting
// instructions), with a chosen family and style, so the coverage FreeType
// renders can be computed by the test. Tables: head, hhea, maxp, hmtx,
// loca, glyf, cmap (format 4, one segment per character) and name.
// Threading: any thread; pure functions.
#include <cstdint>
#include <string>
#include <vector>

struct OutlinePoint
{
    int16_t x, y;
};

struct OutlineGlyph
{
    uint16_t character = 0;
    uint16_t advance = 0;
    std::vector<std::vector<OutlinePoint>> contours;
};

struct OutlineFont
{
    std::string family = "Outline";
    std::string styleName = "Regular";
    bool bold = false;
    bool italic = false;
    uint16_t unitsPerEm = 1024;
    int16_t ascender = 1024;
    int16_t descender = 0;
    std::vector<OutlineGlyph> glyphs; // characters ascending
};

// An axis-aligned rectangle contour (x0, y0) to (x1, y1) in font units.
std::vector<OutlinePoint> OutlineRectangle(int x0, int y0, int x1, int y1);
// A glyph of one rectangle.
OutlineGlyph OutlineSquareGlyph(uint16_t character, int x0, int y0, int x1, int y1, uint16_t advance);

std::vector<char> WriteOutlineFont(const OutlineFont& font);
