// A dynamic font's glyph texture: glyphs rendered on demand are packed into
// square pages of the font's Alpha8 texture; a full texture is reset (and
// maybe grown) and refilled with what the request and the current frame use.
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
int s_RebuildDepth = 0;

unsigned NextPowerOfTwo(unsigned v)
{
    if (v == 0)
        return 0;
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

void Upload(Texture2D& texture, const uint8_t* data, int x, int y, int width, int height)
{
    if (!IsGfxDeviceCreated())
        return;
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), data, width * height, 0, x, y, width, height, kTexFormatAlpha8,
                                          texture.GetActiveTextureColorSpace());
}

// Textures up to this size that a request empties are filled in memory and
// uploaded once, rather than emptied and then sent a glyph at a time.
constexpr size_t kComposedTextureTexels = size_t(1) << 20;

// Zeros to empty a texture with: a read-only anonymous mapping, which costs
// no allocation and no clearing, and whose pages read as the kernel's one
// zero page. Uploads copy their texels before they return.
void* s_Zeros = nullptr;
size_t s_ZeroBytes = 0;

const uint8_t* ZeroTexels(size_t bytes)
{
    if (bytes > s_ZeroBytes)
    {
        if (s_Zeros != nullptr)
            munmap(s_Zeros, s_ZeroBytes);
        s_Zeros = nullptr;
        s_ZeroBytes = 0;
        void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        s_Zeros = mapped;
        s_ZeroBytes = bytes;
    }
    return static_cast<const uint8_t*>(s_Zeros);
}

// Copies rows of width bytes, tight at from, to rows stride apart. Glyph
// rows are short: two overlapping moves each, rather than a call a row.
void CopyRows(uint8_t* to, size_t stride, const uint8_t* from, size_t width, int rows)
{
    const auto copy = [&](auto unit) {
        constexpr size_t n = sizeof(unit);
        for (int j = 0; j < rows; ++j, to += stride, from += width)
        {
            std::memcpy(&unit, from, n);
            std::memcpy(to, &unit, n);
            std::memcpy(&unit, from + width - n, n);
            std::memcpy(to + width - n, &unit, n);
        }
    };
    struct Bytes16
    {
        uint64_t a, b;
    };
    if (width >= 16 && width <= 32)
        copy(Bytes16{});
    else if (width >= 8 && width < 16)
        copy(uint64_t{});
    else if (width >= 4 && width < 8)
        copy(uint32_t{});
    else
        for (int j = 0; j < rows; ++j, to += stride, from += width)
            std::memcpy(to, from, width);
}

struct RequestList
{
    std::vector<uint16_t> chars;
    std::vector<int> sizes;
    std::vector<int> styles;
    bool extended = false;
};
} // namespace

// A glyph ready to place: its coverage rows tight (turned when wide) at
// offset in the byte store it was prepared into.
struct Font::PreparedGlyph
{
    unsigned c = 0;
    int size = 0, style = 0;
    size_t offset = 0;
    bool hasPixels = false;
    unsigned w = 0, h = 0;
    Rectf vert;
    float advance = 0.0f;
    bool flipped = false;
};

// A placed glyph's upload, made once the request no longer resets the texture.
// (offset into the request's byte store, which grows while it is placed.)
struct Font::GlyphUpload
{
    size_t offset;
    int x, y, w, h;
    size_t placement; // its glyph's GlyphPlacement, or kUntracked
};

// Where a glyph's rectangle sits on its page, kept so that a texture grown
// with pages of the same side can take the glyphs placed so far as they are.
struct Font::GlyphPlacement
{
    unsigned page;
    int x, y;
    unsigned w, h;
};

namespace
{
constexpr size_t kUntracked = ~size_t(0);

uint64_t BitsFrom(int from) { return from >= 64 ? 0 : ~uint64_t(0) << from; }
uint64_t BitsBelow(int to) { return to >= 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1; }

// The words of [x, x + w) in a row and the masks of its end words, worked
// out once for all the rows of a rectangle (w > 0).
struct RowSpan
{
    int first, end;
    uint64_t firstMask, endMask;

    RowSpan(int x, int w)
    {
        const int last = x + w - 1;
        first = x >> 6;
        end = last >> 6;
        firstMask = BitsFrom(x & 63);
        endMask = BitsBelow((last & 63) + 1);
        if (first == end)
            firstMask &= endMask;
    }

    // Whether any bit of the span is set in the row.
    bool AnySet(const uint64_t* row) const
    {
        if (first == end)
            return (row[first] & firstMask) != 0;
        if (row[first] & firstMask)
            return true;
        for (int i = first + 1; i < end; ++i)
            if (row[i] != 0)
                return true;
        return (row[end] & endMask) != 0;
    }

    // Whether any of the rows from row, stride words apart, has a bit of the
    // span set. A span inside one word, the usual glyph, tests a word a row.
    bool AnySetInRows(const uint64_t* row, size_t stride, int rows) const
    {
        if (first == end)
        {
            const uint64_t* word = row + first;
            for (int j = 0; j < rows; ++j, word += stride)
                if (*word & firstMask)
                    return true;
            return false;
        }
        for (int j = 0; j < rows; ++j, row += stride)
            if (AnySet(row))
                return true;
        return false;
    }

    void Set(uint64_t* row) const
    {
        row[first] |= firstMask;
        if (first == end)
            return;
        for (int i = first + 1; i < end; ++i)
            row[i] = ~uint64_t(0);
        row[end] |= endMask;
    }
};

// The highest set bit of [low, x) of the row, or -1.
int HighestBitBelow(const uint64_t* row, int x, int low)
{
    if (x <= low)
        return -1;
    const int lowWord = low >> 6;
    for (int i = (x - 1) >> 6; i >= lowWord; --i)
    {
        uint64_t bits = row[i];
        if (i == (x - 1) >> 6)
            bits &= BitsBelow(((x - 1) & 63) + 1);
        if (i == lowWord)
            bits &= BitsFrom(low & 63);
        if (bits != 0)
            return i * 64 + 63 - __builtin_clzll(bits);
    }
    return -1;
}
} // namespace

void Font::ReleaseZeroTexels()
{
    if (s_Zeros != nullptr)
        munmap(s_Zeros, s_ZeroBytes);
    s_Zeros = nullptr;
    s_ZeroBytes = 0;
}

// A corner ordered before the cursor's moves the cursor on, so the cursor
// stays on the same corner (or past the end).
void Font::InsertCorner(Corner corner)
{
    const auto at = std::lower_bound(m_Corners.begin(), m_Corners.end(), corner, CornerOrder());
    if (at != m_Corners.end() && at->x == corner.x && at->y == corner.y)
        return;
    if (size_t(at - m_Corners.begin()) <= m_Cursor)
        ++m_Cursor;
    m_Corners.insert(at, corner);
}

void Font::ResetTexturePage()
{
    m_PlacedRects.clear();
    m_Corners.clear();
    m_Corners.push_back(Corner{0, 0});
    m_Cursor = 0;
    m_OccupancySide = 0;
    m_OccupancyRects = 0;
    m_OccupancyRefused = false;
}

inline bool Font::OccupancyAnswers() const
{
    return m_OccupancySide != 0 && m_OccupancySide == m_PageSide && m_OccupancyRects == m_PlacedRects.size();
}

void Font::MarkOccupied(const RectInt& r)
{
    const RowSpan span(r.x, r.width);
    const size_t stride = m_OccupancyWords;
    uint64_t* row = m_Occupancy.data() + size_t(r.y) * stride;
    for (int j = 0; j < r.height; ++j, row += stride)
        span.Set(row);
}

// Builds the bitmap for the page as it stands, when its rectangles allow.
void Font::SyncOccupancy()
{
    if (m_PlainGlyphPath || m_OccupancyRefused || OccupancyAnswers())
        return;
    m_OccupancySide = 0;
    const int side = int(m_PageSide);
    if (side <= 0)
        return;
    for (const RectInt& r : m_PlacedRects)
        if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 || r.x + r.width > side || r.y + r.height > side)
        {
            m_OccupancyRefused = true;
            return;
        }
    m_OccupancyWords = unsigned((side + 63) / 64);
    m_Occupancy.assign(size_t(m_OccupancyWords) * size_t(side), 0);
    for (const RectInt& r : m_PlacedRects)
        MarkOccupied(r);
    m_OccupancySide = m_PageSide;
    m_OccupancyRects = m_PlacedRects.size();
}

bool Font::IsRectFree(int x, int y, int width, int height) const
{
    const int64_t side = int64_t(m_PageSide);
    if (x < 0 || y < 0 || int64_t(x) + width > side || int64_t(y) + height > side)
        return false;
    if (width > 0 && height > 0 && OccupancyAnswers())
    {
        const RowSpan span(x, width);
        return !span.AnySetInRows(m_Occupancy.data() + size_t(y) * m_OccupancyWords, m_OccupancyWords, height);
    }
    for (const RectInt& r : m_PlacedRects)
        if (r.x + r.width > x && r.y + r.height > y && r.x < x + width && r.y < y + height)
            return false;
    return true;
}

// Where a free rectangle at (x, y) stops when moved left a texel at a time
// while it stays free and x stays above 0: at the nearest right edge of a
// placed rectangle beside it, else at 1.
int Font::SlideLeft(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0)
    {
        // An empty rectangle slips past one-texel edges: step it.
        while (x - 1 > 0 && IsRectFree(x - 1, y, width, height))
            --x;
        return x;
    }
    int stop = std::min(x, 1);
    if (OccupancyAnswers())
    {
        // The rectangle is free, so a row's last set texel left of it is
        // the right edge of the rectangle there.
        const size_t stride = m_OccupancyWords;
        const uint64_t* row = m_Occupancy.data() + size_t(y) * stride;
        for (int j = 0; j < height && stop < x; ++j, row += stride)
        {
            const int at = HighestBitBelow(row, x, stop);
            if (at >= 0)
                stop = at + 1;
        }
        return stop;
    }
    for (const RectInt& r : m_PlacedRects)
        if (r.y + r.height > y && r.y < y + height && r.x + r.width <= x)
            stop = std::max(stop, r.x + r.width);
    return stop;
}

int Font::SlideUp(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0)
    {
        while (y - 1 > 0 && IsRectFree(x, y - 1, width, height))
            --y;
        return y;
    }
    int stop = std::min(y, 1);
    if (OccupancyAnswers())
    {
        if (y - 1 < stop)
            return stop;
        const RowSpan span(x, width);
        const size_t stride = m_OccupancyWords;
        const uint64_t* row = m_Occupancy.data() + size_t(y - 1) * stride;
        for (int j = y - 1; j >= stop; --j, row -= stride)
            if (span.AnySet(row))
                return j + 1;
        return stop;
    }
    for (const RectInt& r : m_PlacedRects)
        if (r.x + r.width > x && r.x < x + width && r.y + r.height <= y)
            stop = std::max(stop, r.y + r.height);
    return stop;
}

void Font::GrowTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_PageSide = std::min(m_TexWidth, std::max(m_PageSide, NextPowerOfTwo(unsigned(std::max(largestSize, 0)) * 4)));
}

// The records' half of a reset; answers the texture to empty, null when
// there is none (the reset then fails).
Texture2D* Font::ResetTextureRecords(bool& tooLarge)
{
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    m_Unprovided.clear();
    const unsigned maximum = unsigned(std::min(4096, gGraphicsCaps.maxTextureSize));
    tooLarge = m_TexWidth > maximum || m_TexHeight > maximum;
    if (tooLarge)
    {
        ErrorString(
            Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size "
                   "%i). Try using less text or a smaller font size.",
                   GetName(), int(maximum))
                .c_str());
        m_TexWidth = maximum;
        m_TexHeight = maximum;
        // The texture is still emptied at the maximum size: left full, no
        // later request could place a glyph again without failing anew.
    }
    return dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture));
}

// The texture's half: sized (again, when asked) and emptied.
bool Font::EmptyTexture(Texture2D& texture, bool initialize, const uint8_t* image)
{
    texture.SetIsUnreloadable(true);
    if (initialize || unsigned(texture.GetDataWidth()) != m_TexWidth || unsigned(texture.GetDataHeight()) != m_TexHeight ||
        !texture.IsUploaded())
    {
        if (!texture.InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1))
            return false;
        texture.UpdateImageData();
    }
    const size_t bytes = size_t(m_TexWidth) * m_TexHeight;
    if (image != nullptr)
        Upload(texture, image, 0, 0, int(m_TexWidth), int(m_TexHeight));
    else if (bytes < 2000)
    {
        uint8_t zeros[2000] = {};
        Upload(texture, zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
    }
    else if (const uint8_t* mapped = ZeroTexels(bytes))
        Upload(texture, mapped, 0, 0, int(m_TexWidth), int(m_TexHeight));
    else
    {
        auto* zeros = static_cast<uint8_t*>(VELKA_CALLOC(kMemTempAlloc, bytes, 1));
        Upload(texture, zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
        VELKA_FREE(kMemTempAlloc, zeros);
    }
    return true;
}

unsigned Font::RestartedPageSide() const
{
    return std::min(m_TexWidth, std::max(m_PageSide, NextPowerOfTwo(unsigned(std::max(m_FontSize, 0)) * 8)));
}

void Font::RestartPages()
{
    ResetTexturePage();
    m_PageIndex = 0;
    m_PageSide = RestartedPageSide();
}

inline void Font::PageOrigin(unsigned page, int& x, int& y) const
{
    const unsigned pageOffset = page * m_PageSide;
    x = int(pageOffset % m_TexWidth);
    y = int(m_PageSide * (pageOffset / m_TexWidth));
}

inline Rectf Font::GlyphUV(int x, int y, unsigned w, unsigned h) const
{
    const int P = m_CharacterPadding;
    const float texW = float(m_TexWidth), texH = float(m_TexHeight);
    return Rectf(float(x) / texW, float(y + int(h) + 2 * P) / texH, float(int(w) + 2 * P) / texW, -float(int(h) + 2 * P) / texH);
}

// After the texture grew with pages of the same side: the glyphs placed so
// far keep their page and place on it; their texels and uv follow where the
// pages now lie. The records are all this pass's, one per placement.
void Font::MovePlacedGlyphs(const GlyphPlacements& placements, GlyphUploads& uploads)
{
    const int P = m_CharacterPadding;
    for (size_t i = 0; i < placements.size(); ++i)
    {
        const GlyphPlacement& at = placements[i];
        int x = 0, y = 0;
        PageOrigin(at.page, x, y);
        m_CharacterRects[i].uv = GlyphUV(at.x + x, at.y + y, at.w, at.h);
    }
    // The lookups hold copies: an ASCII slot the last record of its key, the
    // overflow lookup the first.
    for (const CharacterInfo& info : m_CharacterRects)
        if (info.index < 256 && info.size == 0 && info.style == 0)
            m_AsciiLookup[info.index].uv = info.uv;
    for (size_t i = m_CharacterRects.size(); i-- > 0;)
    {
        const CharacterInfo& info = m_CharacterRects[i];
        if (info.index < 256 && info.size == 0 && info.style == 0)
            continue;
        auto found =
            std::lower_bound(m_OverflowLookup.begin(), m_OverflowLookup.end(), info, [](const CharacterInfo& a, const CharacterInfo& b) {
                if (a.index != b.index)
                    return a.index < b.index;
                if (a.size != b.size)
                    return a.size < b.size;
                return a.style < b.style;
            });
        if (found != m_OverflowLookup.end() && found->index == info.index && found->size == info.size && found->style == info.style)
            found->uv = info.uv;
    }
    for (GlyphUpload& upload : uploads)
        if (upload.placement != kUntracked)
        {
            const GlyphPlacement& at = placements[upload.placement];
            int x = 0, y = 0;
            PageOrigin(at.page, x, y);
            upload.x = at.x + x + P;
            upload.y = at.y + y + P;
        }
}

bool Font::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    bool tooLarge = false;
    Texture2D* texture = ResetTextureRecords(tooLarge);
    if (texture == nullptr || !EmptyTexture(*texture, false, nullptr))
        return false;
    RestartPages();
    return !tooLarge;
}

void Font::PrepareGlyph(unsigned c, int size, int style, PreparedGlyph& glyph, std::vector<uint8_t>& bytes)
{
    const RasterizedGlyph raster = RasterizeGlyph(c, size, style | int(m_DefaultStyle));
    unsigned w = raster.width, h = raster.rows;
    const unsigned pitch = raster.pitch;
    const uint8_t* pixels = raster.pixels;
    glyph.c = c;
    glyph.size = size;
    glyph.style = style;
    glyph.advance = raster.advance;
    glyph.vert = raster.vert;
    glyph.flipped = false;
    if (pixels == nullptr && w * h != 0)
    {
        w = h = 0;
        glyph.advance = 0.0f;
    }
    glyph.hasPixels = pixels != nullptr;
    glyph.offset = bytes.size();
    if (pixels != nullptr && h >= w)
    {
        // Appended as they come: nothing cleared first only to be overwritten.
        if (pitch == w)
            bytes.insert(bytes.end(), pixels, pixels + size_t(w) * h);
        else
            for (unsigned j = 0; j < h; ++j)
                bytes.insert(bytes.end(), pixels + size_t(j) * pitch, pixels + size_t(j) * pitch + w);
    }
    else if (pixels != nullptr)
    {
        // Wide glyphs are stored turned, so pages fill with tall rectangles.
        bytes.resize(glyph.offset + size_t(w) * h);
        uint8_t* tight = bytes.data() + glyph.offset;
        for (unsigned j = 0; j < h; ++j)
            for (unsigned i = 0; i < w; ++i)
                tight[size_t(w - i) * h - j - 1] = pixels[i + size_t(j) * pitch];
        std::swap(w, h);
        glyph.flipped = true;
    }
    glyph.w = w;
    glyph.h = h;
}

bool Font::PlaceGlyph(unsigned c, int size, int style, const PreparedGlyph& glyph, const uint8_t* pixels, GlyphUploads* deferred,
                      GlyphPlacements* placements)
{
    const unsigned w = glyph.w, h = glyph.h;
    const float advance = glyph.advance;
    Rectf vert = glyph.vert;
    const int P = m_CharacterPadding, G = m_CharacterSpacing;
    vert.x -= float(P);
    vert.y += float(P);
    vert.width += float(2 * P);
    vert.height -= float(2 * P);
    const int W = int(w) + G + 2 * P;
    const int H = int(h) + G + 2 * P;

    const unsigned pages = m_PageSide != 0 ? (m_TexHeight / m_PageSide) * (m_TexWidth / m_PageSide) : 0;
    for (;;)
    {
        SyncOccupancy();
        // IsRectFree's bitmap test, with what it checks per call taken out
        // of the walk over the corners.
        const bool bits = W > 0 && H > 0 && OccupancyAnswers();
        const int64_t side = int64_t(m_PageSide);
        const size_t stride = m_OccupancyWords;
        for (size_t at = m_Cursor; at < m_Corners.size(); ++at)
        {
            int x = m_Corners[at].x, y = m_Corners[at].y;
            if (bits)
            {
                if (x < 0 || y < 0 || int64_t(x) + W > side || int64_t(y) + H > side ||
                    RowSpan(x, W).AnySetInRows(m_Occupancy.data() + size_t(y) * stride, stride, H))
                    continue;
            }
            else if (!IsRectFree(x, y, W, H))
                continue;
            // One step at a time would stop at the first placed edge met, or
            // at 1: found directly.
            x = SlideLeft(x, y, W, H);
            y = SlideUp(x, y, W, H);
            const RectInt placed(x, y, W, H);
            const bool tracked = OccupancyAnswers();
            m_PlacedRects.push_back(placed);
            if (tracked)
            {
                if (W > 0 && H > 0)
                {
                    MarkOccupied(placed);
                    ++m_OccupancyRects;
                }
                else
                {
                    m_OccupancySide = 0;
                    m_OccupancyRefused = true;
                }
            }
            m_Corners.erase(m_Corners.begin() + std::ptrdiff_t(at));
            m_Cursor = at;
            InsertCorner(Corner{x + W, y});
            InsertCorner(Corner{x, y + H});
            int X = 0, Y = 0;
            PageOrigin(m_PageIndex, X, Y);
            X += x;
            Y += y;
            if (glyph.hasPixels)
            {
                if (deferred != nullptr)
                    deferred->push_back(
                        GlyphUpload{glyph.offset, X + P, Y + P, int(w), int(h), placements != nullptr ? placements->size() : kUntracked});
                else if (Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture)))
                    Upload(*texture, pixels, X + P, Y + P, int(w), int(h));
            }
            CharacterInfo info;
            info.index = uint32_t(c - unsigned(m_AsciiStartOffset));
            info.uv = GlyphUV(X, Y, w, h);
            info.vert = vert;
            info.width = advance;
            info.size = size == m_FontSize ? 0 : size;
            info.style = style;
            info.lastUsedFrame = CurrentFontFrame();
            info.flipped = glyph.flipped;
            if (placements != nullptr)
                placements->push_back(GlyphPlacement{m_PageIndex, x, y, w, h});
            m_CharacterRects.push_back(info);
            InsertIntoLookups(info);
            if (advance == 0.0f && info.index < 256 && info.size == 0 && info.style == 0)
                m_Unprovided.insert(AbsentKey{int(info.index), 0, 0});
            return true;
        }
        if (m_Cursor == 0)
        {
            if (m_PageIndex + 1 >= pages)
                return false;
            ++m_PageIndex;
            ResetTexturePage();
            continue;
        }
        m_Cursor = 0;
    }
}

bool Font::AddCharacterToTexture(unsigned c, int size, int, int style)
{
    std::vector<uint8_t> bytes;
    PreparedGlyph glyph;
    PrepareGlyph(c, size, style, glyph, bytes);
    return PlaceGlyph(c, size, style, glyph, bytes.data() + glyph.offset, nullptr, nullptr);
}

// Whether a request without runs finds every character in the texture (or
// remembered as no face's), so its pass would add nothing: the same records
// are marked used this frame.
bool Font::AllRequestedInTexture(const uint16_t* chars, int count, int size, int style)
{
    int charSize = size == m_FontSize ? 0 : size;
    if (charSize > kMaxFontSize)
        charSize = kMaxFontSize;
    const int charStyle = style & (kStyleBold | kStyleItalic);
    const int frame = CurrentFontFrame();
    for (int i = 0; i < count; ++i)
    {
        const unsigned c = chars[i];
        if (!IsRenderableCharacter(c))
            continue;
        CharacterKey key;
        MakeKey(c, charSize, charStyle, key);
        if (CharacterInfo* info = FindCharacter(key))
        {
            info->lastUsedFrame = frame;
            continue;
        }
        const int index = int(c - unsigned(m_AsciiStartOffset));
        if (charSize == 0 && charStyle == 0 && m_Unprovided.count(AbsentKey{index, 0, 0}) != 0)
        {
            m_AsciiLookup[index & 255].lastUsedFrame = frame;
            continue;
        }
        return false;
    }
    return true;
}

bool Font::RequestCharactersInTexture(const uint16_t* chars, int count, int size, int scale, int style, const FontTextRun* runs,
                                      int runCount)
{
    if (!IsDynamic())
        return true;
    if (static_cast<Texture*>(m_Texture) == nullptr && !ResetDynamicTexture())
        return false;
    if (runCount <= 0 && AllRequestedInTexture(chars, count, size, style))
        return true;
    RequestList list;
    list.chars.assign(chars, chars + std::max(count, 0));
    int largest = 0;
    bool anyReset = false;
    // Each glyph is rendered once per request: a reset places the glyphs
    // kept from the passes before it again, and only the last pass's
    // placements are uploaded.
    std::vector<uint8_t> keptBytes;
    // Room for about the coverage of the request's glyphs, so the store is
    // not copied again and again while it grows.
    const size_t glyphSide = size_t(std::clamp(size > 0 ? size : m_FontSize, 1, 128));
    keptBytes.reserve(std::min(size_t(std::max(count, 0)) * glyphSide * glyphSide / 2, size_t(16) << 20));
    std::vector<PreparedGlyph> kept;
    std::vector<int> keptAt;
    GlyphUploads uploads;
    // A glyph a character at most, before a reset brings more back.
    const size_t expected = size_t(std::max(count, 0));
    kept.reserve(expected);
    uploads.reserve(expected);
    m_CharacterRects.reserve(m_CharacterRects.size() + expected);
    // An unknown rendering mode is said at each rendering, so it keeps the plain path.
    const bool plain = m_PlainGlyphPath || m_FontRenderingMode < 0 || m_FontRenderingMode > 3;
    GlyphUploads* deferred = plain ? nullptr : &uploads;
    bool emptyPending = false, initializePending = false;
    unsigned emptyWidth = 0, emptyHeight = 0;
    // The texture is sized and emptied once, for the pass that fits; it is
    // the same texture the resets in between would have left.
    auto notePendingEmpty = [&] {
        if (emptyPending && (emptyWidth != m_TexWidth || emptyHeight != m_TexHeight))
            initializePending = true;
        emptyPending = true;
        emptyWidth = m_TexWidth;
        emptyHeight = m_TexHeight;
    };
    // What a pass that ran out of room leaves for the next, before the reset.
    auto growForNextPass = [&] {
        if (!list.extended)
        {
            // The glyphs text already laid out this frame must come back after the reset.
            const int frame = CurrentFontFrame();
            const size_t oldCount = list.chars.size();
            list.sizes.assign(oldCount, -1);
            list.styles.assign(oldCount, -1);
            auto append = [&](const CharacterInfo& info) {
                if (info.lastUsedFrame != frame)
                    return;
                list.chars.push_back(uint16_t(info.index + uint32_t(m_AsciiStartOffset)));
                list.sizes.push_back(info.size);
                list.styles.push_back(info.style);
            };
            for (const CharacterInfo& slot : m_AsciiLookup)
                if (slot.width != 0.0f || slot.index != 0xFFFFFFFFu)
                    append(slot);
            for (const CharacterInfo& info : m_OverflowLookup)
                append(info);
            list.extended = true;
            if (double(list.chars.size()) > 0.8 * double(m_CharacterRects.size()))
                GrowTexture(largest);
        }
        else
            GrowTexture(largest);
    };
    // Whether the texture holds nothing and its pages stand as a reset
    // leaves them, so the first pass starts as a pass after a reset does.
    bool startedEmpty = deferred != nullptr && m_CharacterRects.empty() && m_OverflowLookup.empty() && m_Unprovided.empty() &&
                        m_PageIndex == 0 && m_PlacedRects.empty() && !m_OccupancyRefused && m_Cursor == 0 && m_Corners.size() == 1 &&
                        m_Corners[0].x == 0 && m_Corners[0].y == 0 && m_PageSide == RestartedPageSide();
    for (const CharacterInfo& slot : m_AsciiLookup)
        startedEmpty = startedEmpty && slot.width == 0.0f && slot.index == 0xFFFFFFFFu;
    bool grown = false;
    GlyphPlacements placements;
    placements.reserve(expected);
    for (;;)
    {
        uploads.clear();
        placements.clear();
        // A pass after a reset starts on an empty texture. Should it run out
        // of pages, a texture grown with pages of the same side would be
        // packed the same up to here (and the glyphs the reset brings back
        // are the ones placed): its pass goes on from the glyph that did not
        // fit instead of starting over.
        const bool fromEmpty = deferred != nullptr && (list.extended || startedEmpty);
        auto growInPlace = [&] {
            if (!fromEmpty || placements.size() != m_CharacterRects.size())
                return false;
            const unsigned side = m_PageSide;
            growForNextPass();
            grown = true;
            const unsigned maximum = unsigned(std::min(4096, gGraphicsCaps.maxTextureSize));
            if (RestartedPageSide() != side || m_TexWidth > maximum || m_TexHeight > maximum ||
                dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture)) == nullptr)
                return false;
            grown = false;
            m_PageSide = side;
            anyReset = true;
            notePendingEmpty();
            MovePlacedGlyphs(placements, uploads);
            return true;
        };
        struct Format
        {
            int style, size;
        };
        std::vector<Format> formats{{style, size}};
        int nextRun = 0;
        bool failed = false;
        for (int position = 0; position < int(list.chars.size());)
        {
            bool skipped = false;
            while (nextRun < runCount && runs[nextRun].start <= position)
            {
                const FontTextRun& run = runs[nextRun++];
                position += std::max(run.length, 0);
                if (run.flags & 0x8000)
                {
                    if (formats.size() > 1)
                        formats.pop_back();
                }
                else
                {
                    Format top = formats.back();
                    if (run.flags & 0x1)
                        top.style |= kStyleBold;
                    if (run.flags & 0x2)
                        top.style |= kStyleItalic;
                    if (run.flags & 0x8)
                        top.size = run.size;
                    formats.push_back(top);
                }
                skipped = true;
            }
            if (skipped)
                continue;
            if (position >= int(list.chars.size()))
                break;
            int charSize = formats.back().size, charStyle = formats.back().style;
            if (list.extended && list.sizes[position] != -1)
            {
                charSize = list.sizes[position];
                charStyle = list.styles[position];
            }
            if (charSize == m_FontSize)
                charSize = 0;
            if (charSize > kMaxFontSize)
                charSize = kMaxFontSize;
            charStyle &= kStyleBold | kStyleItalic;
            largest = std::max(largest, charSize);
            const unsigned c = list.chars[position];
            if (!IsRenderableCharacter(c) || HasCharacterInTexture(c, charSize, charStyle))
            {
                ++position;
                continue;
            }
            const int index = int(c - unsigned(m_AsciiStartOffset));
            if (charSize == 0 && charStyle == 0 && m_Unprovided.count(AbsentKey{index, 0, 0}) != 0)
            {
                m_AsciiLookup[index & 255].lastUsedFrame = CurrentFontFrame();
                ++position;
                continue;
            }
            if (plain)
            {
                if (AddCharacterToTexture(c, charSize, scale, charStyle))
                {
                    ++position;
                    continue;
                }
                failed = true;
                break;
            }
            if (keptAt.size() < list.chars.size())
                keptAt.resize(list.chars.size(), -1);
            int& at = keptAt[size_t(position)];
            if (at < 0 || kept[size_t(at)].c != c || kept[size_t(at)].size != charSize || kept[size_t(at)].style != charStyle)
            {
                at = int(kept.size());
                kept.emplace_back();
                PrepareGlyph(c, charSize, charStyle, kept.back(), keptBytes);
            }
            const PreparedGlyph& glyph = kept[size_t(at)];
            if (PlaceGlyph(c, charSize, charStyle, glyph, keptBytes.data() + glyph.offset, deferred, fromEmpty ? &placements : nullptr))
            {
                ++position;
                continue;
            }
            if (growInPlace())
                continue;
            failed = true;
            break;
        }
        if (!failed)
        {
            Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture));
            if (emptyPending && texture == nullptr)
                return false;
            // A small emptied texture is filled in memory and uploaded whole.
            const size_t texels = size_t(m_TexWidth) * m_TexHeight;
            bool compose = emptyPending && texels <= kComposedTextureTexels;
            for (size_t i = 0; compose && i < uploads.size(); ++i)
            {
                const GlyphUpload& u = uploads[i];
                compose = u.x >= 0 && u.y >= 0 && u.w >= 0 && u.h >= 0 && int64_t(u.x) + u.w <= int64_t(m_TexWidth) &&
                          int64_t(u.y) + u.h <= int64_t(m_TexHeight);
            }
            if (compose)
            {
                auto* image = static_cast<uint8_t*>(VELKA_CALLOC(kMemTempAlloc, texels, 1));
                for (const GlyphUpload& u : uploads)
                    CopyRows(image + size_t(u.y) * m_TexWidth + size_t(u.x), m_TexWidth, keptBytes.data() + u.offset, size_t(u.w), u.h);
                const bool emptied = EmptyTexture(*texture, initializePending, image);
                VELKA_FREE(kMemTempAlloc, image);
                if (!emptied)
                    return false;
                break;
            }
            if (emptyPending && !EmptyTexture(*texture, initializePending, nullptr))
                return false;
            if (texture != nullptr)
                for (const GlyphUpload& upload : uploads)
                    Upload(*texture, keptBytes.data() + upload.offset, upload.x, upload.y, upload.w, upload.h);
            break;
        }
        if (!grown)
            growForNextPass();
        grown = false;
        anyReset = true;
        if (deferred == nullptr)
        {
            if (!ResetDynamicTexture())
                return false;
            continue;
        }
        bool tooLarge = false;
        Texture2D* texture = ResetTextureRecords(tooLarge);
        if (texture == nullptr)
            return false;
        notePendingEmpty();
        RestartPages();
        if (tooLarge)
        {
            EmptyTexture(*texture, initializePending, nullptr);
            return false;
        }
    }
    if (anyReset)
    {
        ++s_RebuildDepth;
        RefreshAllTextMeshes();
        --s_RebuildDepth;
        if (s_RebuildDepth == 0)
            InvokeFontTextureRebuilt(*this);
    }
    return true;
}

void RebuildAllDynamicFontTextures()
{
    ObjectArray<Object*> fonts;
    Object::FindObjectsOfType(CLASS_ID(Font), fonts);
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetDynamicTexture();
    RefreshAllTextMeshes();
}
