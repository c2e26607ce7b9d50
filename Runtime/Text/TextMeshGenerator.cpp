/*
 * Lays out a text, with optional rich-text tags, as textured quads plus caret positions. Prepare
 * parses the tags, requests the glyphs from the font and sizes the arrays; Layout then walks the
 * characters once, keeping a cursor, a stack of formats and the last place where the line can
 * break. Each character owns the four vertices at index * 4, even when it draws nothing, so text
 * index, caret and vertices stay in step. A line is built as if left-aligned from the cursor and
 * is shifted into place when it closes. GetRect is to be read after Layout.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/HtmlColor.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Text/Font.h"

namespace
{
// The position in this table is the tag id that ParseRichTextTags and ApplyValue switch on, and
// kTagNameFlags runs parallel to it. Reordering one means changing all of them.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
const int kTagNameFlags[] = {kTagBold, kTagItalic, kTagColor, kTagSize, kTagMaterial, kTagQuad, 0, 0, 0, 0};
constexpr int kTagNameCount = 10;
constexpr int kQuadId = 5;

char LowerLowByte(char16_t c)
{
    const char b = char(c & 0xFF);
    return b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
}

// Tests for a prefix only: "b" also matches at "bold". Callers must check the character after the
// name.
bool NameAt(const char16_t* text, int length, int pos, const char* name)
{
    const int n = int(std::strlen(name));
    if (pos + n > length)
        return false;
    for (int k = 0; k < n; ++k)
        if (LowerLowByte(text[pos + k]) != name[k])
            return false;
    return true;
}

// Collects a value up to '>' (and a space inside a quad); pos ends on the stop.
std::string ReadValue(const char16_t* text, int length, int& pos, bool stopAtSpace)
{
    if (pos < length && text[pos] == u'=')
        ++pos;
    std::string value;
    while (pos < length && text[pos] != u'>' && !(stopAtSpace && text[pos] == u' '))
        value.push_back(char(text[pos++] & 0xFF));
    // Strips one pair of equal quotes, so 'red' in quotes becomes red. A value of two characters
    // or fewer is kept as it is.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

ColorRGBA32 ParseColorValue(const std::string& value)
{
    ColorRGBA32 color;
    // A colour that cannot be parsed becomes opaque white instead of making the tag invalid.
    if (!ParseHtmlColor(VelkaStr(value.c_str()), color))
        color = ColorRGBA32(0xFFFFFFFFu);
    return color;
}

// A quad starts with the quad flag alone, so each attribute found inside it must add its own flag.
// A plain tag already has its flag from the table.
void ApplyValue(RichTextTag& tag, int id, const std::string& value, bool inQuad)
{
    switch (id)
    {
    case 2:
        tag.color = ParseColorValue(value);
        if (inQuad)
            tag.flags |= kTagColor;
        break;
    case 3:
        tag.size = StringToInt(value.c_str());
        if (inQuad)
            tag.flags |= kTagSize;
        break;
    case 4:
        tag.materialIndex = StringToInt(value.c_str());
        if (inQuad)
            tag.flags |= kTagMaterial;
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        if (inQuad)
        {
            float v = 0.0f;
            // Text that is no number leaves the field at its default.
            if (std::sscanf(value.c_str(), "%f", &v) == 1)
                (id == 6 ? tag.x : id == 7 ? tag.y : id == 8 ? tag.width : tag.height) = v;
        }
        break;
    default: break;
    }
}
} // namespace

// Works in two passes: it collects everything that looks like a tag, then checks the nesting. The
// result is either a fully balanced list or an empty one, and with an empty list the layout shows
// the markup as ordinary characters.
std::vector<RichTextTag> ParseRichTextTags(const char16_t* text, int length)
{
    std::vector<RichTextTag> tags;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] != u'<' || i == length - 1)
            continue;
        const bool closing = text[i + 1] == u'/';
        const int nameStart = i + 1 + (closing ? 1 : 0);
        int id = -1;
        for (int k = 0; k < kTagNameCount && id < 0; ++k)
        {
            if (!NameAt(text, length, nameStart, kTagNames[k]))
                continue;
            const int after = nameStart + int(std::strlen(kTagNames[k]));
            if (after >= length)
                continue;
            const char16_t c = text[after];
            // The character after the name decides. "<b>" and "<size=20>" pass, "<bold>" fails on
            // the 'o', and only a quad may be followed by a space.
            if (c == u'>' || (c == u'=' && !closing) || (c == u' ' && k == kQuadId))
                id = k;
        }
        if (id < 0)
            continue;
        RichTextTag tag;
        tag.start = i;
        tag.flags = kTagNameFlags[id];
        int pos = nameStart + int(std::strlen(kTagNames[id]));
        if (closing)
            tag.flags |= kTagClosing;
        else if (id == kQuadId)
        {
            while (pos < length && text[pos] != u'>')
            {
                int attribute = -1;
                for (int k = 0; k < kTagNameCount && attribute < 0; ++k)
                {
                    const int n = int(std::strlen(kTagNames[k]));
                    if (NameAt(text, length, pos, kTagNames[k]) && pos + n < length && text[pos + n] == u'=')
                        attribute = k;
                }
                // Spaces and unknown words are stepped over one character at a time until a known
                // name followed by '=' begins.
                if (attribute < 0)
                {
                    ++pos;
                    continue;
                }
                // Leaves pos on the '=', which ReadValue skips.
                pos += int(std::strlen(kTagNames[attribute]));
                ApplyValue(tag, attribute, ReadValue(text, length, pos, true), true);
            }
        }
        else if (id >= 6)
            tag.flags = kTagClosing;
        else
            ApplyValue(tag, id, ReadValue(text, length, pos, false), false);
        // The value is read only to move pos to the '>'. Outside a quad these names carry just the
        // closing flag, which matches no open tag, so the check below rejects the whole markup.
        if (id >= 6 && !closing)
            ReadValue(text, length, pos, false);
        // A tag without '>' runs to the end of the text; the clamp keeps its length inside the
        // text.
        pos = std::min(pos, length - 1);
        // The length includes both brackets: "<b>" at 0 ends with pos 2 and has length 3.
        tag.length = pos - i + 1;
        tags.push_back(tag);
        // A quad has no closing tag in the text, so it gets one of length 0. Copying the flags,
        // attributes included, makes the pair match in the check below.
        if (id == kQuadId && !closing)
        {
            RichTextTag end = tag;
            end.flags |= kTagClosing;
            end.length = 0;
            tags.push_back(end);
        }
        i = pos;
    }
    std::vector<int> stack;
    for (const RichTextTag& tag : tags)
    {
        if ((tag.flags & kTagClosing) == 0)
        {
            stack.push_back(tag.flags);
            continue;
        }
        // A closing tag must match the innermost open one. "<b><i></b></i>" fails at "</b>",
        // because italic is on top of the stack.
        if (stack.empty() || stack.back() != (tag.flags & ~kTagClosing))
            return {};
        stack.pop_back();
    }
    if (!stack.empty())
        return {};
    return tags;
}

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, Font* font, ColorRGBA32 color, int fontSize, float sizeMultiplier,
                                     Vector2f extents, bool richText, int fontStyle, float lineSpacing, int alignment, int tabSize,
                                     bool pixelCorrect, float scale, bool swizzleColors, bool keepGoing, std::vector<UIVertex>& vertices)
    : m_Text(text)
    , m_Font(font)
    , m_Color(color)
    , m_SizeMultiplier(sizeMultiplier)
    , m_Extents(extents)
    , m_RichText(richText)
    , m_FontStyle(fontStyle)
    , m_LineSpacing(lineSpacing)
    , m_Alignment(alignment)
    , m_TabSize(tabSize)
    , m_PixelCorrect(pixelCorrect)
    , m_Scale(scale)
    , m_Swizzle(swizzleColors)
    , m_KeepGoing(keepGoing)
    , m_Vertices(vertices)
{
    // Adding 0.5 before the cast rounds to the nearest size: 13 * 1.5 = 19.5 becomes 20.
    const double scaled = double(fontSize) * double(scale) + 0.5;
    // Out-of-range or NaN sizes would be undefined as an int.
    m_ScaledFontSize = scaled >= 0.0 && scaled < 2147483647.0 ? int(scaled) : 0;
    TextFormat base;
    base.style = fontStyle;
    base.color = color;
    base.size = m_ScaledFontSize;
    // The base format stays at the bottom of the stack; ApplyTags does not pop it, so back() is
    // valid throughout the layout.
    m_Formats.push_back(base);
}

// Keeps the answer for the last size asked, since neighbouring characters mostly share one. A font
// with spacing 18 at size 16 gives 36 for size 32, times the line spacing factor. Size 0 takes the
// font's own spacing.
float TextMeshGenerator::LineHeightForSize(int size) const
{
    if (size == m_HeightSize)
        return m_HeightForSize;
    m_HeightSize = size;
    const float fontLineSpacing = m_Font->GetLineSpacing();
    const int fontSize = m_Font->GetFontSize();
    float scaled = fontLineSpacing;
    if (size != 0 && fontSize != 0)
        scaled = fontLineSpacing * float(std::min(size, kMaxFontSize)) / float(fontSize);
    m_HeightForSize = Round(m_LineSpacing * scaled);
    return m_HeightForSize;
}

ColorRGBA32 TextMeshGenerator::VertexColor(ColorRGBA32 c, bool swizzle) const
{
    if (swizzle && gGraphicsCaps.needsToSwizzleVertexColors)
        return ColorRGBA32(c.b, c.g, c.r, c.a);
    return c;
}

// Must run before Layout, which returns false while the caret array is empty. The result tells
// whether a first line of default height fits the extents.
bool TextMeshGenerator::Prepare()
{
    if (m_RichText && m_Text.length > 0)
        m_Tags = ParseRichTextTags(m_Text.text, m_Text.length);
    int smallest = m_ScaledFontSize;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & kTagSize) == 0)
            continue;
        // An explicit size is multiplied like the base size: size 20 with multiplier 1 and scale 2
        // gives 40. Size 0 falls back to the base size, which already contains the scale.
        const double size = tag.size != 0 ? double(tag.size) * m_SizeMultiplier * m_Scale : double(m_SizeMultiplier) * m_ScaledFontSize;
        tag.size = size > -2147483648.0 && size < 2147483647.0 ? int(size) : 0;
        // The smallest size sets the default line height, so a line holding only small text can be
        // low. Larger characters raise their own line through m_Heights.
        smallest = std::min(smallest, tag.size);
    }
    int largestMaterial = 0;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & (kTagMaterial | kTagQuad)) == 0)
            continue;
        if (tag.materialIndex < 0 || tag.materialIndex >= kMaxTextMaterials)
        {
            DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0, "Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
            tag.materialIndex = 0;
        }
        largestMaterial = std::max(largestMaterial, tag.materialIndex);
    }
    // Counts up to the highest index used: a text using only materials 0 and 3 gets four
    // sub-meshes, two of them empty.
    m_SubMeshCount = 1 + largestMaterial;

    std::vector<FontTextRun> runs;
    runs.reserve(m_Tags.size());
    // The runs tell the font which stretches need another size or style, so that those glyphs are
    // requested too, not only the base format's.
    for (const RichTextTag& tag : m_Tags)
        runs.push_back(FontTextRun{tag.start, tag.length, tag.flags, tag.size});
    // The earlier setting is saved and put back afterwards, so a caller that had already disabled
    // it finds it unchanged.
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    const uint16_t space = ' ';
    const int roundedScale = std::isfinite(m_Scale) && std::fabs(m_Scale) < 1e9f ? int(std::lround(m_Scale)) : 1;
    // The space is requested separately because its advance sets the tab width below, even if the
    // text contains none.
    m_Font->RequestCharactersInTexture(&space, 1, m_ScaledFontSize, roundedScale, m_FontStyle);
    m_Font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(m_Text.text), m_Text.length, m_ScaledFontSize, roundedScale,
                                       m_FontStyle, runs.data(), int(runs.size()));
    SetDisableImmediateDestruction(disabled);

    const float spaceAdvance = m_Font->GetCharacterAdvance(' ', m_ScaledFontSize, m_FontStyle);
    const float tabWidth = float(m_TabSize) * spaceAdvance;
    m_TabWidth = std::isfinite(tabWidth) && std::fabs(tabWidth) < 2147483647.0f ? float(int(tabWidth)) : 0.0f;
    // TabStep divides by the tab width, so zero has to be replaced here.
    if (m_TabWidth == 0.0f)
        m_TabWidth = 4.0f;

    m_DefaultLineHeight = LineHeightForSize(smallest);
    m_LineHeight = m_DefaultLineHeight;

    // The caller's vertex count limits the text: 44 vertices leave room for (44 - 4) / 4 = 10
    // characters, with the last four kept for the closing line end.
    const long long room = m_Vertices.size() >= 4 ? (long long)(m_Vertices.size() - 4) / 4 : 0;
    m_Count = int(std::min<long long>(m_Text.length, room));
    // The indices are 16-bit. With 16383 characters the vertices would number 65536, one more than
    // passes this test.
    if (m_Count * 4LL + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Count = kMaxTextMeshCharacters;
    }
    m_Indices[0].reserve(size_t(m_Count) * 6);
    m_LineStarts.reserve(16);
    m_LineHeights.reserve(16);
    // One element more than there are characters: the extra one belongs to the line end after the
    // text and holds the final caret.
    m_Carets.assign(size_t(m_Count) + 1, Vector2f());
    m_Advances.assign(size_t(m_Count) + 1, 0.0f);
    m_Heights.assign(size_t(m_Count) + 1, 0.0f);
    m_Fits = m_DefaultLineHeight <= m_Extents.y;
    return m_Fits;
}

// Collapses the character's four vertices into the cursor position. The slot has no area but still
// moves with its line, and the vertices of later characters stay at index * 4.
void TextMeshGenerator::WriteDegenerate(int index)
{
    const size_t base = size_t(index) * 4;
    if (base + 4 > m_Vertices.size())
        return;
    const ColorRGBA32 color = VertexColor(m_Formats.back().color, m_Swizzle);
    for (size_t k = 0; k < 4; ++k)
    {
        m_Vertices[base + k].position = m_Cursor;
        m_Vertices[base + k].color = color;
        m_Vertices[base + k].uv0 = Vector2f();
    }
}

void TextMeshGenerator::AppendQuadIndices(int index, int material)
{
    const uint16_t b = uint16_t(index * 4);
    // Two triangles sharing corner 0. Character 2 starts at vertex 8 and yields 9, 10, 8 and 10,
    // 11, 8. The limit set in Prepare keeps these values within 16 bits.
    const uint16_t quad[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
    m_Indices[material].insert(m_Indices[material].end(), quad, quad + 6);
}

// Applies the tags that start at or before index and moves index past their text, so the layout
// loop never sees the markup. On a normal return it has recorded the line height for the character
// that follows, which the step functions read.
void TextMeshGenerator::ApplyTags(int& index)
{
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= index)
    {
        const RichTextTag& tag = m_Tags[m_NextTag++];
        const int first = index;
        index += tag.length;
        // The tag reaches beyond the cut-off text. Layout continues at the final line end, and the
        // tag takes no effect.
        if (index > m_Count)
        {
            index = m_Count;
            m_Heights[size_t(index)] = m_LineHeight;
            return;
        }
        // The tag's own characters get the current caret and no advance, so a cursor index inside
        // the markup still has a position.
        for (int j = first; j < index; ++j)
        {
            m_Carets[size_t(j)] = Vector2f(m_Cursor.x, m_Cursor.y);
            m_Advances[size_t(j)] = 0.0f;
            WriteDegenerate(j);
            m_Heights[size_t(j)] = m_LineHeight;
        }
        if (tag.flags & kTagClosing)
        {
            if (m_Formats.size() > 1)
                m_Formats.pop_back();
            continue;
        }
        // A new format starts as a copy of the enclosing one, so nested tags add up: italic inside
        // bold gives both styles, and the closing tag restores bold alone.
        TextFormat format = m_Formats.back();
        format.style |= tag.flags & (kTagBold | kTagItalic);
        if (tag.flags & kTagColor)
            format.color = tag.color;
        if (tag.flags & kTagSize)
            format.size = tag.size;
        if (tag.flags & kTagMaterial)
            format.materialIndex = tag.materialIndex;
        m_Formats.push_back(format);
        // Only the visible quad goes on; its closing twin has already been popped above.
        if ((tag.flags & kTagQuad) == 0 || tag.length == 0)
            continue;
        const int fontSize = m_Font->GetFontSize();
        const float ascent = m_Font->GetAscent();
        const float s = format.size != 0 ? float(format.size) : float(fontSize);
        // The height follows the text size. With font size 16, ascent 12 and size 32 it is 32 / 16
        // * 12 = 24; a tag width twice its height then gives w = 48.
        const float h = fontSize != 0 ? s / float(fontSize) * ascent : ascent;
        const float w = tag.height != 0.0f ? h * (tag.width / tag.height) : 0.0f;
        // The picture takes the vertex slot of the tag's last character, replacing the degenerate
        // vertices written just above.
        const int last = index - 1;
        const size_t base = size_t(last) * 4;
        if (base + 4 <= m_Vertices.size())
        {
            const float x = m_Cursor.x, y = m_Cursor.y, z = m_Cursor.z;
            const ColorRGBA32 color = VertexColor(format.color, true);
            const Vector3f positions[4] = {{x, ascent + y - h, z}, {x + w, ascent + y - h, z}, {x + w, ascent + y, z}, {x, ascent + y, z}};
            const Vector2f uvs[4] = {
                {tag.x, tag.y + tag.height}, {tag.x + tag.width, tag.y + tag.height}, {tag.x + tag.width, tag.y}, {tag.x, tag.y}};
            for (size_t k = 0; k < 4; ++k)
            {
                m_Vertices[base + k].position = positions[k];
                m_Vertices[base + k].uv0 = uvs[k];
                m_Vertices[base + k].color = color;
            }
        }
        m_Cursor.x += Round(w);
        m_LineWidth = m_Cursor.x;
        m_LineHeight = std::max(m_LineHeight, w);
        AppendQuadIndices(last, format.materialIndex);
    }
    m_Heights[size_t(index)] = LineHeightForSize(m_Formats.back().size);
}

// Shifts the characters from "from" up to but not including "to". The carets flag exists because
// the vertical shift in LineEndStep moves the glyphs and leaves the carets where they are.
void TextMeshGenerator::MoveCharacters(int from, int to, float dx, float dy, bool carets)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    for (int j = std::max(from, 0); j < to && j <= m_Count; ++j)
    {
        const size_t base = size_t(j) * 4;
        if (base + 4 <= m_Vertices.size())
            for (size_t k = 0; k < 4; ++k)
            {
                m_Vertices[base + k].position.x += dx;
                m_Vertices[base + k].position.y += dy;
            }
        if (carets)
        {
            m_Carets[size_t(j)].x += dx;
            m_Carets[size_t(j)].y += dy;
        }
    }
}

void TextMeshGenerator::AlignLine(int from, int to, float width)
{
    // The line was built from x = 0 to width. Centring a width of 100 moves it by -50, so x = 0
    // becomes its middle; right alignment moves it by -100, so x = 0 becomes its right edge.
    // GetRect places its rectangle to match.
    if (m_Alignment == 1)
        MoveCharacters(from, to, -Round(width / 2.0f), 0.0f, true);
    else if (m_Alignment == 2)
        MoveCharacters(from, to, -width, 0.0f, true);
}

// How far a closed line's glyphs move down to make room for its tallest character. For a dynamic
// font the line height is turned back into a font size: if that is 32 for a font of size 16 and
// ascent 12, the shift is (2 - 1) * 12 = 12.
float TextMeshGenerator::VerticalOffset(float lineHeight) const
{
    if (!m_Font->IsDynamic())
        return lineHeight - m_DefaultLineHeight;
    const int fontSize = m_Font->GetFontSize();
    if (fontSize == 0)
        return 0.0f;
    // Line heights already contain the line spacing factor, so it is divided out before the font
    // is asked.
    const float spacing = m_LineSpacing != 0.0f ? lineHeight / m_LineSpacing : 0.0f;
    return Round((m_Font->FontSizeForLineSpacing(spacing) / float(fontSize) - 1.0f) * m_Font->GetAscent());
}

float TextMeshGenerator::MaxHeight(int from, int to) const
{
    float result = 0.0f;
    for (int j = std::max(from, 0); j < to && j <= m_Count; ++j)
        result = std::max(result, m_Heights[size_t(j)]);
    return result;
}

float TextMeshGenerator::KerningFor(int previous, unsigned c) const
{
    const auto& entries = m_Font->GetKerningValues().entries;
    if (!m_KerningPairsReady)
    {
        // The pairs of low bytes any entry has: most character pairs have no
        // entry, and answer 0 without the search.
        std::memset(m_KerningPairs, 0, sizeof(m_KerningPairs));
        for (const KerningPair& entry : entries)
        {
            const unsigned pair = (unsigned(entry.first.first & 0xFF) << 8) | unsigned(entry.first.second & 0xFF);
            // One bit per pair of low bytes, 65536 in all. 'A' and 'V' are 0x41 and 0x56, pair
            // 16726, which is bit 22 of word 261.
            m_KerningPairs[pair >> 6] |= uint64_t(1) << (pair & 63);
        }
        m_KerningPairsReady = true;
    }
    const unsigned pair = (unsigned(previous & 0xFF) << 8) | (c & 0xFF);
    if ((m_KerningPairs[pair >> 6] & (uint64_t(1) << (pair & 63))) == 0)
        return 0.0f;
    // Compares signed bytes, so the entries must be sorted that way for lower_bound to work: a
    // byte of 0x80 or more comes before the letters.
    const auto less = [](const KerningPair& a, std::pair<int8_t, int8_t> key) {
        const int8_t first = int8_t(a.first.first & 0xFF), second = int8_t(a.first.second & 0xFF);
        return first < key.first || (first == key.first && second < key.second);
    };
    const std::pair<int8_t, int8_t> key{int8_t(previous & 0xFF), int8_t(c & 0xFF)};
    const auto it = std::lower_bound(entries.begin(), entries.end(), key, less);
    // lower_bound gives the first entry not less than the key, which may be a different pair, so
    // both bytes are checked again.
    if (it == entries.end() || int8_t(it->first.first & 0xFF) != key.first || int8_t(it->first.second & 0xFF) != key.second)
        return 0.0f;
    float amount = it->second;
    const int fontSize = m_Font->GetFontSize();
    // Kerning is stored for the font's own size and scaled to the base size: -1 at size 16 becomes
    // -2 at size 32.
    if (m_ScaledFontSize != 0 && fontSize != 0)
        amount = Round(amount * float(m_ScaledFontSize) / float(fontSize));
    return amount;
}

// Places one glyph at the cursor, then wraps the line if the glyph goes past the width. The glyph
// is written first, so a wrap moves it together with the rest of its word. False means that the
// layout ends here.
bool TextMeshGenerator::GlyphStep(int index, unsigned c)
{
    const TextFormat& format = m_Formats.back();
    Rectf vert, uv;
    bool flipped = false;
    float fontAdvance = 0.0f;
    m_Font->GetCharacterRectsAndAdvance(c, format.size, format.style, vert, uv, flipped, fontAdvance);
    const float advance = Round(fontAdvance);
    const float x = Round(vert.x), y = Round(vert.y), w = Round(vert.width), h = Round(vert.height);
    m_Advances[size_t(index)] = advance;
    // Kerning moves the cursor before the glyph is placed, and the widths with it, so that the
    // wrap test and the alignment see the same position. A negative m_Previous means there is no
    // glyph to kern against.
    if (!m_Font->GetKerningValues().entries.empty() && m_Previous >= 0)
    {
        const float kerning = KerningFor(m_Previous, c);
        m_Cursor.x += kerning;
        m_LineWidth += kerning;
        m_WidthSinceBreak += kerning;
    }
    const float cx = m_Cursor.x, cy = m_Cursor.y, z = m_Cursor.z;
    const size_t base = size_t(index) * 4;
    if (base + 4 <= m_Vertices.size())
    {
        const Vector3f positions[4] = {
            {cx + x, cy - y, z}, {cx + x + w, cy - y, z}, {cx + x + w, cy - (y + h), z}, {cx + x, cy - (y + h), z}};
        // A flipped glyph is stored turned in the texture. Exchanging the coordinates of corners 0
        // and 2 turns it upright, while corners 1 and 3 are the same in both cases.
        const Vector2f uvs[4] = {flipped ? Vector2f(uv.x + uv.width, uv.y) : Vector2f(uv.x, uv.y + uv.height),
                                 Vector2f(uv.x + uv.width, uv.y + uv.height),
                                 flipped ? Vector2f(uv.x, uv.y + uv.height) : Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x, uv.y)};
        const ColorRGBA32 color = VertexColor(format.color, m_Swizzle);
        for (size_t k = 0; k < 4; ++k)
        {
            m_Vertices[base + k].position = positions[k];
            m_Vertices[base + k].uv0 = uvs[k];
            m_Vertices[base + k].color = color;
        }
    }
    const int material = format.materialIndex;
    AppendQuadIndices(index, material);
    m_LineHeight = std::max(m_LineHeight, m_Heights[size_t(index)]);

    // A width of zero or less turns wrapping off.
    if (m_Extents.x > 0.0f && m_Cursor.x + advance > m_Extents.x)
    {
        // The line has no space or tab to break at, so a word wider than the line is split in
        // front of this glyph.
        if (m_BreakIndex == m_LineStart)
        {
            m_BreakIndex = index;
            m_WidthSinceBreak = 0.0f;
            m_BreakX = m_SpaceRunX = m_Cursor.x;
            m_WordStart = m_LineStart;
        }
        // The closing line counts only the characters that stay. The part of the word that moves
        // down sets the height of the new line instead, so one large letter in it does not stretch
        // the line above.
        float closing = MaxHeight(m_LineStart, m_BreakIndex);
        const float newLineHeight = std::max(m_DefaultLineHeight, MaxHeight(m_BreakIndex, index + 1));
        const bool exceeds = m_Cursor.y + closing + newLineHeight > m_Extents.y;
        if (exceeds)
            m_Fits = false;
        const bool stopping = exceeds && !m_KeepGoing;
        // When the layout stops, nothing moves down, so the closing height covers everything up to
        // this glyph.
        if (stopping)
            closing = MaxHeight(m_LineStart, index);
        MoveCharacters(m_LineStart, stopping ? index : m_BreakIndex, 0.0f, VerticalOffset(closing), true);
        m_LineStarts.push_back(m_LineStart);
        m_LineHeights.push_back(closing);
        if (stopping)
        {
            // Takes back the six indices added above for this glyph and empties its slot, so the
            // glyph that did not fit is not drawn.
            m_Indices[material].resize(m_Indices[material].size() - 6);
            WriteDegenerate(index);
            const int end = m_SpaceCount > 0 ? m_WordStart : index;
            AlignLine(m_LineStart, end, m_Cursor.x - m_SpaceWidth);
            m_Widest = std::max(m_Widest, m_Cursor.x);
            m_Cursor.y += closing;
            return false;
        }
        // Alignment uses the x where the spaces before the word began, so trailing spaces do not
        // push a centred or right-aligned line to the left.
        AlignLine(m_LineStart, m_BreakIndex, m_SpaceRunX);
        m_Widest = std::max(m_Widest, m_BreakX);
        m_Cursor.y += closing;
        // Brings the started word to the beginning of the new line. With the break at x = 80, a
        // glyph at 95 goes to 15 and down by the closed line's height. The closed line has been
        // aligned separately, and the two ranges do not overlap.
        MoveCharacters(m_BreakIndex, index + 1, -m_BreakX, closing, true);
        m_LineWidth = m_WidthSinceBreak;
        m_Cursor.x -= m_BreakX;
        m_LineStart = m_WordStart = m_BreakIndex;
        m_BreakX = 0.0f;
        m_LineHeight = newLineHeight;
    }
    m_WidthSinceBreak += advance;
    m_Cursor.x += advance;
    m_LineWidth += advance;
    m_SpaceCount = 0;
    m_SpaceWidth = 0.0f;
    m_Previous = int(c);
    return true;
}

void TextMeshGenerator::SpaceStep(int index)
{
    WriteDegenerate(index);
    const TextFormat& format = m_Formats.back();
    const float advance = m_Font->GetCharacterAdvance(' ', format.size, format.style);
    m_Advances[size_t(index)] = advance;
    // Only the first space of a run records where the visible text ended; later ones merely widen
    // the gap.
    if (m_SpaceCount == 0)
    {
        m_SpaceRunX = m_Cursor.x;
        m_WordStart = index;
    }
    ++m_SpaceCount;
    m_SpaceWidth += advance;
    m_WidthSinceBreak = 0.0f;
    m_LineWidth += advance;
    // The line may break after this space, so the space stays on the old line. Spaces do no width
    // test themselves; the next glyph does it.
    m_BreakIndex = index + 1;
    m_Cursor.x += advance;
    m_BreakX = m_Cursor.x;
}

// Callers add the closed line's height to the cursor first, as only x is reset here.
void TextMeshGenerator::StartNextLine(int index)
{
    m_LineHeight = m_DefaultLineHeight;
    m_LineStart = m_WordStart = m_BreakIndex = index + 1;
    m_Cursor.x = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceCount = 0;
    m_SpaceWidth = 0.0f;
}

bool TextMeshGenerator::TabStep(int index)
{
    if (m_SpaceCount == 0)
    {
        m_SpaceRunX = m_Cursor.x;
        m_WordStart = index;
    }
    // Goes to the next multiple of the tab width. With width 32, a cursor at 40 goes to 64, and
    // one exactly at 32 also goes to 64, so a tab has a width even when it starts on a stop.
    const float stop = m_TabWidth * (std::floor(m_Cursor.x / m_TabWidth) + 1.0f);
    m_SpaceCount = 0;
    m_SpaceWidth = 0.0f;
    // A stop beyond the width makes the tab act as a line end: it gets no advance and the next
    // character starts a new line.
    if (m_Extents.x > 0.0f && stop > m_Extents.x)
    {
        WriteDegenerate(index);
        m_Advances[size_t(index)] = 0.0f;
        AlignLine(m_LineStart, index + 1, m_LineWidth);
        MoveCharacters(m_LineStart, index + 1, 0.0f, VerticalOffset(m_LineHeight), true);
        m_LineStarts.push_back(m_LineStart);
        m_LineHeights.push_back(m_LineHeight);
        m_Widest = std::max(m_Widest, m_LineWidth);
        m_Cursor.y += m_LineHeight;
        if (m_Heights[size_t(index)] + m_Cursor.y > m_Extents.y)
        {
            m_Fits = false;
            if (!m_KeepGoing)
                return false;
        }
        StartNextLine(index);
        return true;
    }
    // The width a caret record reports for the tab: the distance to its stop.
    m_Advances[size_t(index)] = stop - m_Cursor.x;
    m_Cursor.x = m_LineWidth = stop;
    WriteDegenerate(index);
    m_BreakX = stop;
    // A tab is a break point like a space, so the word after it can wrap on its own.
    m_BreakIndex = index + 1;
    m_WidthSinceBreak = 0.0f;
    return true;
}

// Closes the line in a fixed order: the line end joins the line, the line is aligned and shifted,
// its start and height are recorded, and only then does the cursor move down. The result is false
// if another line of this height would not fit below.
bool TextMeshGenerator::LineEndStep(int index)
{
    WriteDegenerate(index);
    m_Advances[size_t(index)] = 0.0f;
    AlignLine(m_LineStart, index + 1, m_LineWidth);
    MoveCharacters(m_LineStart, index + 1, 0.0f, VerticalOffset(m_LineHeight), false);
    m_LineStarts.push_back(m_LineStart);
    m_LineHeights.push_back(m_LineHeight);
    m_Widest = std::max(m_Widest, m_LineWidth);
    m_Cursor.y += m_LineHeight;
    const bool exceeds = m_Extents.y < m_Heights[size_t(index)] + m_Cursor.y;
    // Returns before the reset, so the cursor keeps its x on the last line when the layout stops
    // here.
    if (exceeds && !m_KeepGoing)
        return false;
    StartNextLine(index);
    return !exceeds;
}

bool TextMeshGenerator::Layout()
{
    if (m_Carets.empty()) // not prepared
        return false;
    // Runs one step past the text. That step acts as a newline, which closes the last line and
    // sets the caret behind the final character; an empty text thus still gets one line and one
    // caret.
    for (int index = 0; index <= m_Count; ++index)
    {
        // Set before the step, so a layout that stops early counts only the characters before this
        // one.
        m_VerticesWritten = index * 4;
        ApplyTags(index);
        const unsigned ch = index < m_Count ? unsigned(m_Text.text[index]) : unsigned('\n');
        // Written after the tags, because a quad moves the cursor. A later wrap or alignment still
        // shifts this caret with its line.
        m_Carets[size_t(index)] = Vector2f(m_Cursor.x, m_Cursor.y);
        if (ch == '\t')
        {
            if (!TabStep(index))
                return false;
        }
        else if (ch == '\n')
        {
            if (!LineEndStep(index))
            {
                // No room for a further line matters only if text remains. At the closing line end
                // nothing follows, so the text still counts as fitting.
                m_Fits = m_Fits && index == m_Count;
                if (!m_KeepGoing)
                    return m_Fits;
            }
        }
        else if (ch == ' ')
            SpaceStep(index);
        else if (!GlyphStep(index, ch))
            return false;
    }
    m_VerticesWritten = (m_Count + 1) * 4;
    return m_Fits;
}

// Converts no more of a long text than the layout can use. One unit above the limit is kept, so
// the result is still longer than the limit. Null or empty input gives an empty string without an
// allocation.
UTF16String ConvertTextForLayout(const char* utf8, size_t length)
{
    UTF16String result;
    constexpr size_t kKeptUnits = size_t(kMaxTextMeshCharacters) + 1;
    // Every unit takes at least a byte and no 3 bytes make fewer than one
    // unit, so this prefix always holds more than the kept units.
    const size_t bytes = std::min(length, kKeptUnits * 4);
    if (utf8 == nullptr || bytes == 0)
        return result;
    // No UTF-8 sequence makes more UTF-16 units than it has bytes, so one unit per byte is enough
    // room.
    std::vector<char16_t> units(bytes);
    const int converted = ConvertUTF8ToUTF16(utf8, int(bytes), units.data());
    const int kept = std::min(converted, int(kKeptUnits));
    result.text = static_cast<char16_t*>(VELKA_MALLOC_ALIGNED(kMemUTF16String, sizeof(char16_t) * size_t(kept), 16));
    std::memcpy(result.text, units.data(), sizeof(char16_t) * size_t(kept));
    result.length = kept;
    result.owns = true;
    return result;
}

// x follows the alignment: with a widest line of 100 it is 0, -50 or -100 for left, centre and
// right. The height is the sum of the closed lines' heights, and any other alignment gives a width
// of 0.
Rectf TextMeshGenerator::GetRect() const
{
    switch (m_Alignment)
    {
    case 0: return Rectf(0.0f, 0.0f, Round(m_Widest), m_Cursor.y);
    case 1: return Rectf(-Round(m_Widest / 2.0f), 0.0f, Round(m_Widest), m_Cursor.y);
    case 2: return Rectf(-Round(m_Widest), 0.0f, Round(m_Widest), m_Cursor.y);
    default: return Rectf(0.0f, 0.0f, 0.0f, m_Cursor.y);
    }
}
