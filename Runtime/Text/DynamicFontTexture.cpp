// A dynamic font's glyph texture: glyphs rendered on demand are packed into
// square pages of the font's Alpha8 texture; a full texture is reset (and
// maybe grown) and refilled with what the request and the current frame use.
#include <algorithm>
#include <cstring>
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

struct RequestList
{
    std::vector<uint16_t> chars;
    std::vector<int> sizes;
    std::vector<int> styles;
    bool extended = false;
};
} // namespace

void Font::ResetTexturePage()
{
    m_PlacedRects.clear();
    m_Corners.clear();
    m_Corners.insert(Corner{0, 0});
    m_Cursor = m_Corners.begin();
}

bool Font::IsRectFree(int x, int y, int width, int height) const
{
    const int64_t side = int64_t(m_PageSide);
    if (x < 0 || y < 0 || int64_t(x) + width > side || int64_t(y) + height > side)
        return false;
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

bool Font::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    m_Unprovided.clear();
    const unsigned maximum = unsigned(std::min(4096, gGraphicsCaps.maxTextureSize));
    const bool tooLarge = m_TexWidth > maximum || m_TexHeight > maximum;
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
    Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture));
    if (texture == nullptr)
        return false;
    texture->SetIsUnreloadable(true);
    if (unsigned(texture->GetDataWidth()) != m_TexWidth || unsigned(texture->GetDataHeight()) != m_TexHeight || !texture->IsUploaded())
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1))
            return false;
        texture->UpdateImageData();
    }
    const size_t bytes = size_t(m_TexWidth) * m_TexHeight;
    if (bytes < 2000)
    {
        uint8_t zeros[2000] = {};
        Upload(*texture, zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
    }
    else
    {
        auto* zeros = static_cast<uint8_t*>(VELKA_CALLOC(kMemTempAlloc, bytes, 1));
        Upload(*texture, zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
        VELKA_FREE(kMemTempAlloc, zeros);
    }
    ResetTexturePage();
    m_PageIndex = 0;
    m_PageSide = std::min(m_TexWidth, std::max(m_PageSide, NextPowerOfTwo(unsigned(std::max(m_FontSize, 0)) * 8)));
    return !tooLarge;
}

bool Font::AddCharacterToTexture(unsigned c, int size, int, int style)
{
    RasterizedGlyph glyph = RasterizeGlyph(c, size, style | int(m_DefaultStyle));
    unsigned w = glyph.width, h = glyph.rows, pitch = glyph.pitch;
    const uint8_t* pixels = glyph.pixels;
    float advance = glyph.advance;
    Rectf vert = glyph.vert;
    if (pixels == nullptr && w * h != 0)
    {
        w = h = 0;
        advance = 0.0f;
    }
    bool flipped = false;
    std::vector<uint8_t> tight;
    if (pixels != nullptr && h < w)
    {
        // Wide glyphs are stored turned, so pages fill with tall rectangles.
        tight.resize(size_t(w) * h);
        for (unsigned j = 0; j < h; ++j)
            for (unsigned i = 0; i < w; ++i)
                tight[size_t(w - i) * h - j - 1] = pixels[i + size_t(j) * pitch];
        std::swap(w, h);
        pitch = w;
        flipped = true;
        pixels = tight.data();
    }
    else if (pixels != nullptr && w < pitch)
    {
        tight.resize(size_t(w) * h);
        for (unsigned j = 0; j < h; ++j)
            std::memcpy(&tight[size_t(j) * w], pixels + size_t(j) * pitch, w);
        pitch = w;
        pixels = tight.data();
    }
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
        for (auto it = m_Cursor; it != m_Corners.end(); ++it)
        {
            int x = it->x, y = it->y;
            if (!IsRectFree(x, y, W, H))
                continue;
            // One step at a time would stop at the first placed edge met, or
            // at 1: found directly.
            x = SlideLeft(x, y, W, H);
            y = SlideUp(x, y, W, H);
            m_PlacedRects.push_back(RectInt(x, y, W, H));
            m_Cursor = std::next(it);
            m_Corners.erase(it);
            m_Corners.insert(Corner{x + W, y});
            m_Corners.insert(Corner{x, y + H});
            const unsigned pageOffset = m_PageIndex * m_PageSide;
            const int X = x + int(pageOffset % m_TexWidth);
            const int Y = y + int(m_PageSide * (pageOffset / m_TexWidth));
            Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture));
            if (pixels != nullptr && texture != nullptr)
                Upload(*texture, pixels, X + P, Y + P, int(w), int(h));
            CharacterInfo info;
            info.index = uint32_t(c - unsigned(m_AsciiStartOffset));
            const float texW = float(m_TexWidth), texH = float(m_TexHeight);
            info.uv = Rectf(float(X) / texW, float(Y + int(h) + 2 * P) / texH, float(int(w) + 2 * P) / texW, -float(int(h) + 2 * P) / texH);
            info.vert = vert;
            info.width = advance;
            info.size = size == m_FontSize ? 0 : size;
            info.style = style;
            info.lastUsedFrame = CurrentFontFrame();
            info.flipped = flipped;
            m_CharacterRects.push_back(info);
            InsertIntoLookups(info);
            if (advance == 0.0f && info.index < 256 && info.size == 0 && info.style == 0)
                m_Unprovided.insert(AbsentKey{int(info.index), 0, 0});
            return true;
        }
        if (m_Cursor == m_Corners.begin())
        {
            if (m_PageIndex + 1 >= pages)
                return false;
            ++m_PageIndex;
            ResetTexturePage();
            continue;
        }
        m_Cursor = m_Corners.begin();
    }
}

bool Font::RequestCharactersInTexture(const uint16_t* chars, int count, int size, int scale, int style, const FontTextRun* runs,
                                      int runCount)
{
    if (!IsDynamic())
        return true;
    if (static_cast<Texture*>(m_Texture) == nullptr && !ResetDynamicTexture())
        return false;
    RequestList list;
    list.chars.assign(chars, chars + std::max(count, 0));
    int largest = 0;
    bool anyReset = false;
    for (;;)
    {
        struct Format
        {
            int style, size;
        };
        std::vector<Format> formats{{style, size}};
        int nextRun = 0;
        bool failed = false;
        const int total = int(list.chars.size());
        for (int position = 0; position < total;)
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
            if (position >= total)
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
            if (AddCharacterToTexture(c, charSize, scale, charStyle))
            {
                ++position;
                continue;
            }
            failed = true;
            break;
        }
        if (!failed)
            break;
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
        anyReset = true;
        if (!ResetDynamicTexture())
            return false;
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
