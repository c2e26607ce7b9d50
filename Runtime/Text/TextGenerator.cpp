/*
 * Lays text out into the generator's own vertex, line and caret arrays and places it around a
 * pivot. Populate settles the box and the size range, runs one layout pass or a search over sizes,
 * then shifts the vertices and carets of the last pass by one common offset. The result counts as
 * invalid until the very end, so a null font leaves the old arrays in place with IsValid() false.
 */
#include "Runtime/Text/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Text/Font.h"

namespace
{
// A product above the int range gives 500, while NaN or one below the range gives 0. Others are
// truncated and capped: 13 * 1.5 becomes 19.
int ScaledSize(float size, float scale)
{
    const float v = size * scale;
    // NaN and out-of-range products take the smallest size instead of an
    // undefined conversion.
    if (!(v > -2147483648.0f && v < 2147483647.0f))
        return v > 0.0f ? 500 : 0;
    return std::min(int(v), 500);
}
} // namespace

void TextGenerator::Populate(const char* utf8, size_t length, Font* font, const TextGenerationSettings& s)
{
    m_Valid = false;
    if (font == nullptr)
        return;
    const int anchor = s.anchor >= 0 && s.anchor <= 8 ? s.anchor : 0;
    const int column = anchor % 3;
    const int alignment = column;
    const float boxWidth = s.extents.x * s.scaleFactor + 0.0001f;
    const float boxHeight = s.extents.y * s.scaleFactor + 0.0001f;
    const Vector2f layoutExtents(s.horizontalOverflow == 1 ? FLT_MAX : boxWidth, s.verticalOverflow == 1 ? FLT_MAX : boxHeight);

    int requested = ScaledSize(float(s.fontSize), s.scaleFactor);
    const int minimum = ScaledSize(float(s.minSize), s.scaleFactor);
    const int maximum = ScaledSize(float(std::max(s.maxSize, s.minSize)), s.scaleFactor);
    // std::clamp needs a lower bound that is not above the upper one, and a negative scale factor
    // can put minimum above maximum.
    if (s.bestFit)
        requested = std::clamp(requested, std::min(minimum, maximum), maximum);
    int current = requested, best = current, low = minimum, high = maximum;

    const UTF16String text = ConvertTextForLayout(utf8, length);
    // Four vertices per UTF-16 unit plus four spare, so 5 units need 24; the array is cut to the
    // written count at the end.
    const size_t needed = size_t(text.length) * 4 + 4;
    if (m_Vertices.size() < needed)
        m_Vertices.resize(needed);

    std::unique_ptr<TextMeshGenerator> layout;
    bool last = !s.bestFit;
    for (;;)
    {
        const float scale = requested == 0 ? 0.0f : float(current) / float(requested);
        layout = std::make_unique<TextMeshGenerator>(text, font, s.color, requested, s.scaleFactor, layoutExtents, s.richText, s.fontStyle,
                                                     s.lineSpacing, alignment, 4, true, scale, s.swizzleColors, s.keepGoing, m_Vertices);
        bool fits = layout->Prepare();
        if (fits)
            fits = layout->Layout();
        if (last)
            break;
        if (fits)
            best = low = current;
        else
            high = current - 1;
        if (high < low)
            high = low = minimum;
        // With sizes 10 to 40, 20 requested and 26 the largest that fits, the trials are 20, 30,
        // 25, 27, 26. The half step must round up: at low 25 and high 26 it tries 26, while
        // rounding down would retry 25 forever.
        if (high == low)
        {
            // One more pass at the best size, since each trial writes over m_Vertices and the
            // results below come from the last layout.
            current = best;
            last = true;
        }
        else
            current = low + int(std::ceil(float(high - low) / 2.0f));
    }
    m_FontSizeUsedForBestFit = current;

    int row = anchor / 3;
    if (layout->GetCurrentLineHeight() > layoutExtents.y)
        row = 0;
    const Rectf rect = layout->GetRect();
    m_Width = s.horizontalOverflow == 1 && s.updateBounds ? rect.width : boxWidth;
    m_Height = s.verticalOverflow == 1 && s.updateBounds ? rect.height : boxHeight;
    const float w = m_Width, h = m_Height, textHeight = rect.height;
    const float columnOffset = column == 0 ? 0.0f : column == 1 ? RoundToNearest(w / 2.0f) : RoundToNearest(w);
    const float rowOffset = row == 0 ? 0.0f : row == 1 ? RoundToNearest((h - textHeight) / 2.0f) : RoundToNearest(h - textHeight);
    const float dx = columnOffset - s.pivot.x * w;
    // pivot.y counts from the bottom but layout y runs down, hence 1 - pivot.y here and the sign
    // flip below. For the middle row with h 100, text height 40 and pivot 0.5, dy is 30 - 50 =
    // -20, so y 0 ends at 20.
    const float dy = rowOffset - (1.0f - s.pivot.y) * h;

    const int written = std::min(layout->GetVerticesWritten(), int(m_Vertices.size()));
    for (int i = 0; i < written; ++i)
    {
        Vector3f& p = m_Vertices[size_t(i)].position;
        p.x += dx;
        p.y = -(p.y + dy);
    }
    m_Lines.clear();
    const std::vector<int>& starts = layout->GetLineStarts();
    const std::vector<float>& heights = layout->GetLineHeights();
    for (size_t i = 0; i < starts.size(); ++i)
    {
        const float height = i < heights.size() ? heights[i] : 0.0f;
        m_Lines.push_back(UILineInfo{starts[i], std::isfinite(height) && std::fabs(height) < 2147483647.0f ? int32_t(height) : 0});
    }
    m_Characters.clear();
    const std::vector<Vector2f>& carets = layout->GetCaretPositions();
    const std::vector<float>& advances = layout->GetAdvances();
    for (size_t i = 0; i < carets.size(); ++i)
    {
        UICharInfo info;
        info.cursorPos = Vector2f(carets[i].x + dx, -(carets[i].y + dy));
        info.charWidth = i < advances.size() ? advances[i] : 0.0f;
        m_Characters.push_back(info);
    }
    m_VertexCount = written;
    m_Vertices.resize(size_t(written));
    m_Valid = true;
}
