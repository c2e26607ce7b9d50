/*
 * Turns a text and its settings into a laid-out mesh and keeps the result in one list, so that
 * repeated requests reuse it. GetCachedTextMesh first normalises its arguments, then searches the
 * list by them, and on a miss runs a TextMeshGenerator whose vertices, rectangle and carets end up
 * in a new entry. A hit or a new entry is stamped with the current font frame, which
 * TrimTextMeshCache compares to decide what to drop. The cursor functions work on a finished
 * entry: they shift its carets by the anchor offset, so both directions need the same rectangle to
 * agree.
 */
#include "Runtime/Text/TextMeshCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
std::vector<CachedTextMesh*> s_Cache;
PPtr<Font> s_DefaultFont;
constexpr int kUnusedFramesKept = 5;
constexpr uint32_t kTextMeshChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

void AssertCacheThread() { Assert(Thread::mainThreadId == Thread::ThreadID() || Thread::CurrentThreadIsMainThread()); }

float PixelRound(float v) { return std::floor(v + 0.5f); }

Font* DefaultFont()
{
    Font* font = s_DefaultFont;
    if (font == nullptr)
    {
        font = dynamic_cast<Font*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Font), "Arial.ttf"));
        // A failed lookup stores ID 0, so the next call searches the resources again instead of
        // remembering the miss.
        s_DefaultFont = PPtr<Font>(font != nullptr ? font->GetInstanceID() : 0);
    }
    return font;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    // Lengths count UTF-16 units, so the byte count is doubled for memcmp. Two empty texts are
    // equal without their pointers being read.
    return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, size_t(a.length) * sizeof(char16_t)) == 0);
}

void DestroyEntry(CachedTextMesh* entry)
{
    if (entry->mesh != nullptr)
        DestroySingleObject(entry->mesh);
    delete entry;
}

void Generate(CachedTextMesh& entry, Font* font)
{
    // Four vertices per unit plus four for the line end the generator adds after the text. The
    // generator derives its character limit from this size, so a smaller vector would cut the
    // text: 10 units need 44 vertices.
    std::vector<UIVertex> vertices(size_t(entry.text.length) * 4 + 4);
    // A tab size no int holds (NaN, huge) takes the default of 4.
    const int tabSize = std::isfinite(entry.tabSize) && std::fabs(entry.tabSize) < 2147483520.0f ? int(entry.tabSize) : 4;
    // FLT_MAX as the height leaves only the wrap width to limit the layout.
    TextMeshGenerator generator(entry.text, font, entry.color, entry.fontSize, 1.0f, Vector2f(entry.wrapWidth, FLT_MAX), entry.richText,
                                entry.fontStyle, entry.lineSpacing, entry.alignment, tabSize, entry.pixelCorrect, entry.scale, true, false,
                                vertices);
    generator.Prepare();
    generator.Layout();
    // The rectangle is built from the widest line and the final cursor height, so it has meaning
    // only after Layout.
    entry.rect = generator.GetRect();
    if (entry.mesh == nullptr)
    {
        entry.mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        entry.mesh->Reset();
        entry.mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        entry.mesh->SetHideFlags(61);
    }
    // The vertices are copied into the mesh here, so the local vector may go away when this
    // function returns.
    FillTextMesh(*entry.mesh, vertices, generator, entry.rect);
    entry.carets = generator.GetCaretPositions();
}
} // namespace

// Indices are written after ResizeVertices because they refer to the vertices by number. The
// vertex count is the whole vector, including the zero-area quads of spaces and tags.
void FillTextMesh(Mesh& mesh, const std::vector<UIVertex>& vertices, const TextMeshGenerator& generator, const Rectf& rect)
{
    mesh.Clear(true);
    const uint32_t count = uint32_t(vertices.size());
    mesh.ResizeVertices(count, kTextMeshChannels);
    mesh.SetVertexColorsSwizzled(gGraphicsCaps.needsToSwizzleVertexColors);
    for (uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(mesh.GetChannelPointer(kShaderChannelVertex, i), &vertices[i].position, sizeof(Vector3f));
        std::memcpy(mesh.GetChannelPointer(kShaderChannelColor, i), &vertices[i].color, sizeof(ColorRGBA32));
        std::memcpy(mesh.GetChannelPointer(kShaderChannelTexCoord0, i), &vertices[i].uv0, sizeof(Vector2f));
    }
    mesh.SetSubMeshCount(uint32_t(generator.GetSubMeshCount()), false);
    for (int m = 0; m < generator.GetSubMeshCount(); ++m)
    {
        const std::vector<uint16_t>& indices = generator.GetIndices(m);
        // A material that no glyph uses keeps an empty sub-mesh, so sub-mesh numbers still equal
        // material indices.
        if (!indices.empty())
            mesh.SetIndicesComplex(indices.data(), uint32_t(indices.size()), uint32_t(m), kPrimitiveTriangles, Mesh::kIndices16Bit);
    }
    AABB bounds;
    // Centre and half size of the rectangle. A centred text with x = -50 and width 100 gets centre
    // 0 and extent 50.
    bounds.m_Center = Vector3f((rect.x + (rect.x + rect.width)) / 2.0f, (rect.y + (rect.y + rect.height)) / 2.0f, 0.0f);
    bounds.m_Extent = Vector3f(((rect.x + rect.width) - rect.x) / 2.0f, ((rect.y + rect.height) - rect.y) / 2.0f, 0.0f);
    mesh.SetBounds(bounds);
    mesh.SetChannelsDirty(kTextMeshChannels, true);
}

CachedTextMesh* GetCachedTextMesh(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                  float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, float scale, int fontSize,
                                  int fontStyle)
{
    AssertCacheThread();
    if (font == nullptr)
        font = DefaultFont();
    bool warnOverrides = false;
    // Size and style are normalised before the search because they are part of the key. Requests
    // for sizes 600 and 700 of a dynamic font share the entry for 500, and a font that is not
    // dynamic has one entry whatever size is asked for.
    if (font != nullptr && font->IsDynamic())
        fontSize = std::min(fontSize, 500);
    else if (fontSize != 0 || fontStyle != 0)
    {
        // Only noted here: the warning is given on a miss, so a text served from the cache each
        // frame does not repeat it.
        warnOverrides = true;
        fontSize = 0;
        fontStyle = 0;
    }
    // The anchors 0 to 8 form a 3 by 3 grid, row by row. Anchor 5 gives 5 % 3 = 2, the right
    // column; an anchor outside the grid gives 0.
    if (alignment == 3)
        alignment = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const int fontID = font != nullptr ? font->GetInstanceID() : 0;
    const int frame = CurrentFontFrame();
    for (CachedTextMesh* entry : s_Cache)
    {
        if (entry->fontID == fontID && (anchor == 9 || (entry->anchor == anchor && entry->alignment == alignment)) &&
            entry->wrapWidth == wrapWidth && entry->tabSize == tabSize && entry->lineSpacing == lineSpacing &&
            entry->fontSize == fontSize && entry->scale == scale && entry->fontStyle == fontStyle && entry->richText == richText &&
            entry->pixelCorrect == pixelCorrect && entry->color == color && SameText(entry->text, text))
        {
            entry->lastUsedFrame = frame;
            return entry;
        }
    }
    if (warnOverrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    auto* entry = new CachedTextMesh;
    entry->fontID = fontID;
    // 9 is a search wildcard and not a position, so a new entry made for it is stored with anchor
    // 0.
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->pixelCorrect = pixelCorrect;
    entry->wrapWidth = wrapWidth;
    entry->alignment = alignment;
    entry->lineSpacing = lineSpacing;
    entry->tabSize = tabSize;
    entry->richText = richText;
    entry->fontSize = fontSize;
    entry->scale = scale;
    entry->fontStyle = fontStyle;
    entry->color = color;
    entry->text = text;
    // Without a font the entry is cached with a null mesh and no carets, so users of an entry must
    // allow for both.
    if (font != nullptr)
        Generate(*entry, font);
    entry->lastUsedFrame = frame;
    s_Cache.push_back(entry);
    return entry;
}

void TrimTextMeshCache()
{
    AssertCacheThread();
    const int frame = CurrentFontFrame();
    // Runs from the back so that an erase shifts only entries already visited.
    for (size_t i = s_Cache.size(); i-- > 0;)
    {
        // An entry last used in frame 10 survives the trim in frame 15 and is destroyed in frame
        // 16.
        if (frame - s_Cache[i]->lastUsedFrame > kUnusedFramesKept)
        {
            DestroyEntry(s_Cache[i]);
            s_Cache.erase(s_Cache.begin() + std::ptrdiff_t(i));
        }
    }
}

void FlushTextMeshCacheEntries()
{
    AssertCacheThread();
    std::vector<CachedTextMesh*> entries;
    // The shared list is emptied before the first entry is destroyed, so anything that reads the
    // cache during the destruction finds no dead pointers.
    entries.swap(s_Cache);
    for (CachedTextMesh* entry : entries)
        DestroyEntry(entry);
}

int GetTextMeshCacheSize() { return int(s_Cache.size()); }

Font* GetBuiltinTextFont() { return DefaultFont(); }

Vector2f GetTextOffset(const CachedTextMesh& entry, const Rectf& rect)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height, height = entry.rect.height;
    if (entry.anchor < 0 || entry.anchor > 8)
        return Vector2f(0.0f, 0.0f);
    float ox = x;
    switch (entry.anchor % 3)
    {
    // The middle column puts the origin at the centre of rect, which suits text whose vertices the
    // layout centred around x = 0.
    case 1: ox = entry.anchor == 7 ? ((x + w) + x) / 2.0f : x + w / 2.0f; break;
    case 2: ox = x + w; break;
    default: break;
    }
    float oy = y;
    switch (entry.anchor / 3)
    {
    // Centres the block vertically: y = 0, h = 100 and a text height of 20 give (100 + 0 - 20) / 2
    // = 40.
    case 1: oy = ((y + h) + y - height) / 2.0f; break;
    case 2: oy = (y + h) - height; break;
    default: break;
    }
    // Rounding the offset puts the whole block on full pixels without changing the distances
    // between its glyphs.
    if (entry.pixelCorrect)
        return Vector2f(PixelRound(ox), PixelRound(oy));
    return Vector2f(ox, oy);
}

Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index)
{
    index = std::clamp(index, 0, entry.text.length);
    // Mirrors the generator's limit for 16-bit indices. Index 16383 is the first to exceed it, as
    // 16383 * 4 + 4 = 65536.
    if (index * 4 + 4 > 65535)
        index = kMaxTextMeshCharacters;
    // The layout may have cut the text shorter than its length.
    if (entry.carets.empty())
        return GetTextOffset(entry, rect);
    index = std::min(index, int(entry.carets.size()) - 1);
    const Vector2f offset = GetTextOffset(entry, rect);
    return Vector2f(entry.carets[size_t(index)].x + offset.x, entry.carets[size_t(index)].y + offset.y);
}

// A binary search over the carets, which follow the text: down by line, then rightwards within a
// line. The result is the caret nearest to the point on the line that contains it.
int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, Vector2f point)
{
    const Vector2f offset = GetTextOffset(entry, rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    float lineHeight = 0.0f;
    if (const Font* font = dynamic_cast<Font*>(Object::IDToPointer(entry.fontID)))
    {
        // Scales the font's own line spacing to the entry's size; size 0 means the font's own
        // size. If the font no longer exists, the height stays 0.
        const int size = std::min(entry.fontSize, 500);
        lineHeight = font->GetLineSpacing();
        if (size != 0 && font->GetFontSize() != 0)
            lineHeight = lineHeight * float(size) / float(font->GetFontSize());
        if (entry.pixelCorrect)
            lineHeight = PixelRound(lineHeight);
    }
    const int last = int(entry.carets.size()) - 1;
    int lo = 0, hi = last;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f c = entry.carets[size_t(mid)];
        // This caret's line ends above the point, so the answer lies later in the text.
        if (c.y <= p.y - lineHeight)
        {
            lo = mid + 1;
            continue;
        }
        if (c.y <= p.y)
        {
            const int next = std::min(mid + 1, last);
            // A next caret on another line counts as x = 10000. The last caret of a line at x = 50
            // thus accepts points up to (50 + 10000) / 2 = 5025.
            const float nextX = entry.carets[size_t(next)].y == c.y ? entry.carets[size_t(next)].x : 10000.0f;
            if ((c.x + nextX) / 2.0f < p.x)
            {
                lo = mid + 1;
                continue;
            }
            float previousX = -10000.0f;
            if (mid == 0)
                previousX = 0.0f;
            else if (entry.carets[size_t(mid - 1)].y == c.y)
                previousX = entry.carets[size_t(mid - 1)].x;
            // The borders lie halfway between neighbours. With carets at 10, 20 and 30, the middle
            // one takes x from 15 to 25.
            if ((previousX + c.x) / 2.0f <= p.x)
                return mid;
        }
        hi = mid - 1;
    }
    // hi drops to -1 for a point before the first caret and for an entry without carets; both
    // answer 0.
    return std::max(hi, 0);
}
