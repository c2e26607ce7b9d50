/*
 * Holds a font's glyph records and answers queries about their rectangles, advances and presence.
 * MakeKey turns a character, size and style into a key, which is looked up in a direct table for
 * plain keys with index below 256 or in a sorted overflow list for the rest. Both lookups hold
 * copies of m_CharacterRects, so they must be rebuilt after those records change. Loading first
 * converts old grid scaling, then rebuilds the lookups, and for dynamic fonts loads faces and
 * resets the texture.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Font, &Font::InitializeClass, nullptr, &Font::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Font)

namespace
{
bool SameKey(const CharacterInfo& a, const CharacterInfo& b) { return a.index == b.index && a.size == b.size && a.style == b.style; }
// Orders by index, then size, then style. It must compare the same fields as SameKey, because the
// overflow list is sorted with one and checked for duplicates with the other.
bool KeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}
} // namespace

int TruncatedFontSize(float size)
{
    // Written as a negated range test so that NaN fails it too; converting NaN or an out-of-range
    // float to int is undefined. 16.9 gives 16, while NaN and infinities give 0.
    if (!(size > -2147483648.0f && size < 2147483648.0f))
        return 0;
    return int(size);
}

Font::Font(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_FaceCache = VELKA_NEW(FontFaceCache, kMemFont)();
    for (CharacterInfo& slot : m_AsciiLookup)
        slot = CharacterInfo();
    m_Corners.push_back(Corner{0, 0});
    m_Cursor = 0;
}

Font::~Font() { VELKA_DELETE(m_FaceCache, kMemFont); }

void Font::MainThreadCleanup()
{
    VELKA_DELETE(m_FaceCache, kMemFont);
    // The destructor passes this pointer to VELKA_DELETE as well, so it must not keep the address
    // of the freed cache.
    m_FaceCache = nullptr;
    Super::MainThreadCleanup();
}

void Font::InitializeClass() { InitializeFontEngine(); }
void Font::CleanupClass()
{
    CleanupFontEngine();
    ReleaseZeroTexels();
}

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::SetFontData(const void* bytes, size_t size)
{
    const char* begin = static_cast<const char*>(bytes);
    m_FontData.assign(begin, begin + size);
}

void Font::SetCharacterRects(const CharacterInfos& rects)
{
    m_CharacterRects = rects;
    // The lookups copy the records, so without a rebuild queries would still answer from the old
    // ones.
    RebuildCharacterLookup();
}

void Font::RebuildCharacterLookup()
{
    for (CharacterInfo& slot : m_AsciiLookup)
        slot = CharacterInfo();
    m_OverflowLookup.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An index of all ones means none was assigned, and the record takes its position: the
        // third one gets index 2. The number is written back into m_CharacterRects, not just into
        // the lookup.
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        InsertIntoLookups(info);
    }
}

// ASCII slots: the last record wins; the overflow lookup keeps the first.
void Font::InsertIntoLookups(const CharacterInfo& info)
{
    // Size 0 stands for the font's own size, so plain requests end up here. FindCharacter must use
    // the same condition, or records would be searched for where they were not put.
    if (info.index < 256 && info.size == 0 && info.style == 0)
    {
        m_AsciiLookup[info.index] = info;
        return;
    }
    // Records mostly come in key order (a request's characters, a rebuild
    // from the lookups): those go at the end without a search.
    if (m_OverflowLookup.empty() || KeyLess(m_OverflowLookup.back(), info))
    {
        m_OverflowLookup.push_back(info);
        return;
    }
    // The insertion point keeps the list sorted, which the binary searches rely on; a record whose
    // key is already there is dropped.
    auto at = std::lower_bound(m_OverflowLookup.begin(), m_OverflowLookup.end(), info, KeyLess);
    if (at != m_OverflowLookup.end() && SameKey(*at, info))
        return;
    m_OverflowLookup.insert(at, info);
}

bool Font::MakeKey(unsigned c, int size, int style, CharacterKey& key) const
{
    int character = int(c);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        // Both case modes keep only the low byte, read as signed. In mode 1, 0x161 is cut to 0x61
        // and raised to 0x41, while 0xE9 becomes -23 and falls outside the letter range.
        const int8_t b = int8_t(uint8_t(c & 0xFF));
        int value = b;
        if (m_ConvertCase == 1 && value >= 0x61 && value <= 0x7A)
            value -= 0x20;
        else if (m_ConvertCase == 2 && value >= 0x41 && value <= 0x5A)
            value += 0x20;
        character = value;
    }
    // The font's own size shares key size 0, so on a font of size 16 a request for 16 finds the
    // same record as a request for 0. Doing this before the static font test also means such a
    // request raises no error.
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
    // Unsigned subtraction wraps without overflow: character 65 with start offset 32 gives 33, and
    // a character below the offset gives a huge unsigned index that fails the 256 test.
    key.index = int(uint32_t(character) - uint32_t(m_AsciiStartOffset));
    key.size = size;
    key.style = style;
    return true;
}

const CharacterInfo* Font::FindCharacter(const CharacterKey& key) const
{
    if (uint32_t(key.index) < 256 && key.size == 0 && key.style == 0)
    {
        const CharacterInfo& slot = m_AsciiLookup[key.index];
        // A zero width marks an unused slot, so a stored record of width 0 also counts as absent
        // here.
        if (slot.width != 0.0f)
            return &slot;
        // Records of such keys go to their slot only, never to the overflow.
        return nullptr;
    }
    CharacterInfo probe;
    probe.index = uint32_t(key.index);
    probe.size = key.size;
    probe.style = key.style;
    // A key past the last record, as a new character in order is, is absent.
    if (m_OverflowLookup.empty() || KeyLess(m_OverflowLookup.back(), probe))
        return nullptr;
    auto at = std::lower_bound(m_OverflowLookup.begin(), m_OverflowLookup.end(), probe, KeyLess);
    if (at != m_OverflowLookup.end() && SameKey(*at, probe))
        return &*at;
    return nullptr;
}

// as_const selects the const overload; without it this function would call itself forever. Casting
// const away is allowed because the object is not const here.
CharacterInfo* Font::FindCharacter(const CharacterKey& key) { return const_cast<CharacterInfo*>(std::as_const(*this).FindCharacter(key)); }

// The ASCII table answers the common case without a search.
const CharacterInfo* Font::LookUpCharacter(const CharacterKey& key) const
{
    if (uint32_t(key.index) < 256 && key.size == 0 && key.style == 0)
        return &m_AsciiLookup[key.index];
    return FindCharacter(key);
}

namespace
{
bool CopyCharacterRects(const CharacterInfo* info, Rectf& vert, Rectf& uv, bool& flipped)
{
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return false;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    return true;
}
} // namespace

bool Font::GetCharacterRects(unsigned c, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    CharacterKey key;
    MakeKey(c, size, style, key);
    const CharacterInfo* info = LookUpCharacter(key);
    return CopyCharacterRects(info, vert, uv, flipped);
}

// Returns 0 for a missing record, so callers cannot tell it from a character of zero width.
float Font::GetCharacterAdvance(unsigned c, int size, int style) const
{
    CharacterKey key;
    MakeKey(c, size, style, key);
    const CharacterInfo* info = LookUpCharacter(key);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

void Font::GetCharacterRectsAndAdvance(unsigned c, int size, int style, Rectf& vert, Rectf& uv, bool& flipped, float& advance) const
{
    CharacterKey key;
    MakeKey(c, size, style, key);
    // Each of the two queries says a static font's override once.
    if (!IsDynamic())
        MakeKey(c, size, style, key);
    const CharacterInfo* info = LookUpCharacter(key);
    advance = CopyCharacterRects(info, vert, uv, flipped) ? info->width * m_Kerning : 0.0f;
}

bool Font::HasCharacterInTexture(unsigned c, int size, int style)
{
    CharacterKey key;
    MakeKey(c, size, style, key);
    CharacterInfo* info = FindCharacter(key);
    if (info == nullptr)
        return false;
    // The frame is stamped on the lookup's copy, which is why the non-const FindCharacter is
    // needed; m_CharacterRects stays untouched.
    info->lastUsedFrame = CurrentFontFrame();
    return true;
}

// A dynamic font only has to be able to render the character, not hold it in its texture yet. A
// static font has just its records, and asking also stamps the one found.
bool Font::HasCharacter(unsigned c, int size, int style)
{
    if (IsDynamic())
        return IsRenderableCharacter(c);
    return HasCharacterInTexture(c, size, style);
}

float Font::FontSizeForLineSpacing(float lineSpacing) const
{
    // Scales the size by the ratio of the spacings: size 16 with line spacing 20 gives 32 for a
    // requested spacing of 40.
    return float((long double)m_FontSize * (long double)lineSpacing / (long double)m_LineSpacing);
}

Texture* Font::GetTexture() const
{
    // The font's own texture wins; the material's main texture is used only without one, and gives
    // null if it is not a Texture.
    if (Texture* texture = m_Texture)
        return texture;
    if (Velka::Material* material = m_DefaultMaterial)
        return dynamic_cast<Texture*>(material->GetTexture(Corvex::FastPropertyName("_MainTex")));
    return nullptr;
}

// Returns the index of the first character that pushes the sum past the width. With advances 5, 5,
// 5, a width of 12 gives 2, and a width of 15 gives 3, the count, because reaching the width
// exactly still fits. A character with no advance ends the search with -1.
int Font::GetCharacterIndexAtWidth(const uint16_t* text, int count, float width, int size, int style)
{
    RequestCharactersInTexture(text, count, 0, 1, 0);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return count;
}

void Font::SetFontNames(const FontNames& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.");
        return;
    }
    // Setting an equal list changes nothing and avoids throwing away the glyphs already in the
    // texture.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetDynamicTexture();
}

void Font::AddLegacyGridGlyphs(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning)
{
    // Bounded like the texture itself: a damaged count must not allocate without limit.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > 65536)
        return;
    const float fx = float(countX), fy = float(countY);
    const float cw = float(1.0 / double(fx));
    const float ch = float(1.0 / double(fy));
    const int total = countX * countY;
    for (int i = 0; i < total; ++i)
    {
        const int16_t col = int16_t(i % countX);
        const int16_t row = int16_t(i / countX);
        CharacterInfo info;
        info.index = uint32_t(i);
        info.uv.x = float(col * cw);
        // Rows count down from the top while v grows upward. In a 16 by 16 grid, glyph 17 is in
        // column 1, row 1: x is 0.0625, top 0.9375 and y 0.875.
        const float top = float(1.0f - float(row * ch));
        info.uv.y = float(top - ch);
        info.uv.width = float(float(info.uv.x + cw) - info.uv.x);
        info.uv.height = float(top - info.uv.y);
        info.vert = Rectf(0, 0, 1, -1);
        info.width = 1.0f;
        // Entries name the character before the start offset is taken off: 65 with offset 32 sets
        // glyph 33. The scan does not stop at a match, so the last duplicate wins.
        for (const auto& entry : perCharacterKerning)
            if (entry.first - m_AsciiStartOffset == i)
                info.width = entry.second;
        m_CharacterRects.push_back(info);
    }
}

void Font::ConvertLegacyGridScale()
{
    // A negative pixel scale marks unconverted grid data. The result is positive, so a second call
    // does nothing and the values are not scaled twice.
    if (!(m_PixelScale < 0.0f))
        return;
    float scale = 1.0f;
    // A texture without texels scales like none (its width would divide by zero).
    if (Texture* texture = GetTexture(); texture != nullptr && texture->GetDataWidth() > 0)
        scale = float(double(-m_PixelScale) / double(texture->GetDataWidth()));
    m_PixelScale = scale;
    for (CharacterInfo& info : m_CharacterRects)
    {
        info.vert = Rectf(0, 0, 1.0f / scale, -1.0f / scale);
        info.width = info.width / scale;
    }
    m_LineSpacing = m_LineSpacing / scale;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must run before the rebuild, since the lookups would otherwise copy unscaled rectangles and
    // widths.
    ConvertLegacyGridScale();
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            // Adds a default family so that LoadFaces below has a name to work with.
            m_FontNames.push_back("Arial");
        }
        LoadFaces();
        ResetDynamicTexture();
        // Mode 0 sends this notice and also refreshes the text meshes below. A mode with the
        // lowest bit set only sends the notice; other modes only refresh.
        if (mode == 0 || (int(mode) & 1) != 0)
            InvokeFontTextureRebuilt(*this);
    }
    if ((int(mode) & 1) == 0)
        RefreshAllTextMeshes();
}

Font* Font::CreateDynamicFontFromOSFont(const FontNames& names, int size)
{
    auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    font->Reset();
    font->SmartReset();
    texture->Reset();
    texture->SmartReset();
    material->Reset();
    material->SmartReset();
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    // Marked dynamic before the names are set, because SetFontNames refuses names on a static
    // font.
    font->m_ConvertCase = kDynamicFont;
    font->SetFontNames(names);
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    // The same upper limit that MakeKey puts on requested sizes.
    font->m_FontSize = std::min(size, kMaxFontSize);
    font->LoadFaces();
    // SetFontNames may already have reset the texture before one was assigned; this reset runs
    // with texture, size and faces in place.
    font->ResetDynamicTexture();
    // If the built-in shader is not found, the material keeps the shader it has and still gets the
    // font texture.
    if (Shader* shader = dynamic_cast<Shader*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Shader), "Font.shader")))
        material->SetShader(shader);
    material->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);
    return font;
}
