#pragma once
// Shared by the player tests that check a line of text in the frame font
// (Platform/Windows/Fixtures/FrameFont.h) on a saved picture: the glyph
// quads a script logged, the frames and holes they must hold, and the
// pixels of the line. Test thread only; failures are reported through
// GoogleTest's EXPECT macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/FrameFont.h"
#include "TestSupport/TestImage.h"

namespace frametext
{
struct GlyphRect
{
    double xMin, yMin, xMax, yMax;
};

// The "<mark><x min> <y min> <x max> <y max>" lines in the order logged.
inline std::vector<GlyphRect> LoggedGlyphs(const std::string& log, const std::string& mark)
{
    std::vector<GlyphRect> glyphs;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        std::istringstream line(log.substr(at + mark.size(), log.find('\n', at) - at - mark.size()));
        GlyphRect rect{};
        if (line >> rect.xMin >> rect.yMin >> rect.xMax >> rect.yMax)
            glyphs.push_back(rect);
    }
    return glyphs;
}

inline bool Inside(const GlyphRect& r, double x, double y, double margin)
{
    return x > r.xMin + margin && x < r.xMax - margin && y > r.yMin + margin && y < r.yMax - margin;
}

struct Line
{
    std::vector<GlyphRect> frames, holes;
};

// The frames and holes of text's letters from the logged quads: one a
// printable letter, each the size of its outline at fontSize pixels (the
// rendered bitmap rounds its top up to a whole pixel), the next one an
// advance further on. Empty when the quads do not match the letters.
inline Line FramesOfLine(const std::vector<GlyphRect>& quads, const std::string& text, int fontSize)
{
    using namespace FrameFont;
    const auto pixels = [&](int units) { return double(units) / kUnitsPerEm * fontSize; };
    Line line;
    const size_t letters = size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
    EXPECT_EQ(quads.size(), letters) << text;
    if (quads.size() != letters || quads.empty())
        return line;
    double pen = quads[0].xMin - pixels(kGlyphLeft);
    size_t g = 0;
    for (const char c : text)
    {
        if (c == ' ')
        {
            pen += pixels(kSpaceAdvance);
            continue;
        }
        const GlyphRect& quad = quads[g++];
        const double width = pixels(GlyphRight(c) - kGlyphLeft), height = pixels(GlyphTop(c));
        EXPECT_NEAR(quad.xMax - quad.xMin, width, 1.0) << c;
        EXPECT_GE(quad.yMax - quad.yMin, height - 0.01) << c;
        EXPECT_LT(quad.yMax - quad.yMin, height + 1.0) << c;
        EXPECT_NEAR(quad.xMin, pen + pixels(kGlyphLeft), 1.0) << c;
        const GlyphRect frame{quad.xMin, quad.yMin, quad.xMin + width, quad.yMin + height};
        const double thick = pixels(kGlyphFrame);
        line.frames.push_back(frame);
        line.holes.push_back({frame.xMin + thick, frame.yMin + thick, frame.xMax - thick, frame.yMax - thick});
        pen += pixels(kGlyphAdvance);
    }
    return line;
}

struct LineCount
{
    int coloured = 0, dark = 0, darkInHoles = 0, wrong = 0;
};

// The line on the picture, its units pixels with y up from the pixel
// corner (originX, originRow): pixels whose centres lie a pixel and a half
// inside a frame's band show color; pixels of the line's box more than a
// pixel away from every band (the holes among them) show background; both
// within 8 a channel. saved() writes the picture and names it, on a failure only.
template<class Saved>
LineCount CheckLinePixels(const DecodedPng& picture, const Line& line, double originX, double originRow, const float* color,
                          const uint8_t* background, const Saved& saved)
{
    LineCount count;
    if (line.frames.empty())
        return count;
    GlyphRect box = line.frames[0];
    for (const GlyphRect& r : line.frames)
        box = {std::min(box.xMin, r.xMin), std::min(box.yMin, r.yMin), std::max(box.xMax, r.xMax), std::max(box.yMax, r.yMax)};
    const auto away = [](const uint8_t* p, const int* expected) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(p[c]) - expected[c]));
        return worst;
    };
    const int text[3] = {int(std::lround(color[0] * 255.0f)), int(std::lround(color[1] * 255.0f)), int(std::lround(color[2] * 255.0f))};
    const int back[3] = {background[0], background[1], background[2]};
    const int firstRow = std::max(0, int(std::floor(originRow - box.yMax)) - 4);
    const int lastRow = std::min(picture.height - 1, int(std::ceil(originRow - box.yMin)) + 4);
    const int firstColumn = std::max(0, int(std::floor(originX + box.xMin)) - 4);
    const int lastColumn = std::min(picture.width - 1, int(std::ceil(originX + box.xMax)) + 4);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
        {
            const double x = column + 0.5 - originX, y = originRow - row - 0.5;
            bool band = false, near = false, hole = false;
            for (size_t g = 0; g < line.frames.size(); ++g)
            {
                band = band || (Inside(line.frames[g], x, y, 1.5) && !Inside(line.holes[g], x, y, -1.5));
                near = near || (Inside(line.frames[g], x, y, -1.0) && !Inside(line.holes[g], x, y, 1.0));
                hole = hole || Inside(line.holes[g], x, y, 1.0);
            }
            const uint8_t* p = &picture.rgba[(size_t(row) * size_t(picture.width) + size_t(column)) * 4];
            if (band)
            {
                ++count.coloured;
                if (away(p, text) > 8 && count.wrong++ < 8)
                    ADD_FAILURE() << "glyph pixel (" << column << ", " << row << ") is " << int(p[0]) << " " << int(p[1]) << " "
                                  << int(p[2]) << " " << saved();
            }
            else if (!near)
            {
                ++count.dark;
                count.darkInHoles += hole ? 1 : 0;
                if (away(p, back) > 8 && count.wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << column << ", " << row << ") off the glyphs is " << int(p[0]) << " " << int(p[1]) << " "
                                  << int(p[2]) << " " << saved();
            }
        }
    return count;
}
} // namespace frametext
