#pragma once
// Font (class 128): the asset text is drawn with. A static font holds glyphs
// baked into its texture; a dynamic font (m_ConvertCase -2) holds the font
// file bytes and family names and renders glyphs on demand into its own
// Alpha8 texture (FontEngine.cpp, DynamicFontTexture.cpp).
// Threading: main thread only; nothing is locked, and the face cache and
// FreeType are checked for the main thread in checked builds.
// Ownership: the font owns its arrays, its face cache and the faces in it;
// its texture and material are separate objects.
// Errors: bad queries log and answer an absent glyph; size and style
// overrides on a static font log and fall back to the font's own glyph.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

namespace Velka
{
class Material;
}
class Texture;
class Texture2D;
class FontFaceCache;

// Style bits of a character request.
enum FontStyleBits : int
{
    kStyleBold = 0x1,
    kStyleItalic = 0x2,
};

inline constexpr int kDynamicFont = -2;
inline constexpr int kMaxFontSize = 500;

// Rectf as it streams ("Rectf": x, y, width, height).
struct FontRectField
{
    Rectf& r;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    Rectf vert;
    float width = 0.0f;
    int size = 0;
    int style = 0;
    int lastUsedFrame = 0;
    bool flipped = false;

    static constexpr const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index");
        FontRectField uvField{uv};
        FontRectField vertField{vert};
        transfer.Transfer(uvField, "uv");
        transfer.Transfer(vertField, "vert");
        if (transfer.IsOldVersion(1))
            width = vert.width;
        else
            transfer.Transfer(width, "width");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
    }
};

// One kerning entry: (left, right) character codes and the value in pixels.
using KerningPair = std::pair<std::pair<uint16_t, uint16_t>, float>;
// The stored "map", kept as an array in stored order.
struct KerningValues
{
    std::vector<KerningPair, stl_allocator<KerningPair, MemLabelIdentifier::kMemFont>> entries;
};
template<>
struct SerializeTraits<KerningValues>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(KerningValues& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

// A rasterised glyph: the coverage bytes stay valid until the next
// rasterisation (FreeType's slot or the shared conversion bitmap).
struct RasterizedGlyph
{
    const uint8_t* pixels = nullptr;
    unsigned width = 0;
    unsigned rows = 0;
    unsigned pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

// One formatting run of rich text as far as character requests care.
struct FontTextRun
{
    int start = 0;  // code-unit index of the markup
    int length = 0; // code units of the markup, skipped
    int flags = 0;  // 0x1 bold, 0x2 italic, 0x8 size, 0x8000 closing
    int size = 0;
};

class Font : public NamedObject
{
    REGISTER_DERIVED_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    using CharacterInfos = std::vector<CharacterInfo, stl_allocator<CharacterInfo, MemLabelIdentifier::kMemFont>>;
    using FontNames = std::vector<VelkaStr, stl_allocator<VelkaStr, MemLabelIdentifier::kMemFont>>;
    using FallbackFonts = std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, MemLabelIdentifier::kMemFont>>;
    using FontData = std::vector<char, stl_allocator<char, MemLabelIdentifier::kMemFont>>;

    Font(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Closes the faces: FreeType is the main thread's, and a deleted object's
    // destructor may run on the batch-deletion thread.
    void MainThreadCleanup() override;

    // Queries (character codes are UTF-16 code units).
    bool GetCharacterRects(unsigned c, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetCharacterAdvance(unsigned c, int size, int style) const;
    // What GetCharacterRects and GetCharacterAdvance answer, from one lookup.
    void GetCharacterRectsAndAdvance(unsigned c, int size, int style, Rectf& vert, Rectf& uv, bool& flipped, float& advance) const;
    bool HasCharacterInTexture(unsigned c, int size, int style);
    bool HasCharacter(unsigned c, int size, int style);
    static bool IsRenderableCharacter(unsigned c) { return c >= 32; }
    float FontSizeForLineSpacing(float lineSpacing) const;
    Texture* GetTexture() const;
    int GetCharacterIndexAtWidth(const uint16_t* text, int count, float width, int size, int style);

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int value) { m_FontSize = value; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float value) { m_Ascent = value; }
    float GetKerning() const { return m_Kerning; }
    void SetKerning(float value) { m_Kerning = value; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int value) { m_ConvertCase = value; }
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int value) { m_AsciiStartOffset = value; }
    int GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int value) { m_CharacterSpacing = value; }
    int GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int value) { m_CharacterPadding = value; }
    float GetPixelScale() const { return m_PixelScale; }
    unsigned GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(unsigned value) { m_DefaultStyle = value; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int value) { m_FontRenderingMode = value; }
    const KerningValues& GetKerningValues() const { return m_KerningValues; }
    KerningValues& GetKerningValues() { return m_KerningValues; }
    PPtr<Velka::Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Velka::Material> material) { m_DefaultMaterial = material; }
    PPtr<Texture> GetTextureReference() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    const FontNames& GetFontNames() const { return m_FontNames; }
    void SetFontNames(const FontNames& names);
    // Replaces the list without the checks and the reset (loading, tests).
    void SetFontNamesDirect(const FontNames& names) { m_FontNames = names; }
    const FallbackFonts& GetFallbackFonts() const { return m_FallbackFonts; }
    void SetFallbackFonts(const FallbackFonts& fonts) { m_FallbackFonts = fonts; }
    const FontData& GetFontData() const { return m_FontData; }
    void SetFontData(const void* bytes, size_t size);
    const CharacterInfos& GetCharacterRects() const { return m_CharacterRects; }
    void SetCharacterRects(const CharacterInfos& rects);
    void RebuildCharacterLookup();
    // The lookups, for tests and the text bindings.
    const CharacterInfo& GetAsciiSlot(int index) const { return m_AsciiLookup[index & 255]; }
    const CharacterInfos& GetOverflowLookup() const { return m_OverflowLookup; }

    static Font* CreateDynamicFontFromOSFont(const FontNames& names, int size);

    // Font engine (FontEngine.cpp).
    void LoadFaces();
    RasterizedGlyph RasterizeGlyph(unsigned c, int size, int style);
    // Null once the object's main-thread clean-up has run.
    FontFaceCache* GetFaceCache() { return m_FaceCache; }

    // Dynamic texture (DynamicFontTexture.cpp).
    bool RequestCharactersInTexture(const uint16_t* chars, int count, int size, int scale, int style, const FontTextRun* runs = nullptr,
                                    int runCount = 0);
    bool AddCharacterToTexture(unsigned c, int size, int scale, int style);
    bool ResetDynamicTexture();
    void GrowTexture(int largestSize);
    void ResetTexturePage();
    bool IsRectFree(int x, int y, int width, int height) const;
    unsigned GetTexWidth() const { return m_TexWidth; }
    unsigned GetTexHeight() const { return m_TexHeight; }
    unsigned GetPageSide() const { return m_PageSide; }
    unsigned GetPageIndex() const { return m_PageIndex; }
    const std::vector<RectInt, stl_allocator<RectInt, MemLabelIdentifier::kMemFont>>& GetPlacedRects() const { return m_PlacedRects; }
    // Tests: requests render every glyph afresh after a reset, upload each
    // as it is placed and pack by scanning the placed rectangles.
    void SetPlainGlyphPathForTests(bool plain) { m_PlainGlyphPath = plain; }

protected:
    ~Font() override;

private:
    struct CharacterKey
    {
        int index;
        int size;
        int style;
    };
    bool MakeKey(unsigned c, int size, int style, CharacterKey& key) const;
    const CharacterInfo* FindCharacter(const CharacterKey& key) const;
    CharacterInfo* FindCharacter(const CharacterKey& key);
    const CharacterInfo* LookUpCharacter(const CharacterKey& key) const;
    void InsertIntoLookups(const CharacterInfo& info);
    int SlideLeft(int x, int y, int width, int height) const;
    int SlideUp(int x, int y, int width, int height) const;
    struct PreparedGlyph;
    struct GlyphUpload;
    using GlyphUploads = std::vector<GlyphUpload>;
    struct GlyphPlacement;
    using GlyphPlacements = std::vector<GlyphPlacement>;
    void PrepareGlyph(unsigned c, int size, int style, PreparedGlyph& glyph, std::vector<uint8_t>& bytes);
    bool PlaceGlyph(unsigned c, int size, int style, const PreparedGlyph& glyph, const uint8_t* pixels, GlyphUploads* deferred,
                    GlyphPlacements* placements = nullptr);
    void PageOrigin(unsigned page, int& x, int& y) const;
    Rectf GlyphUV(int x, int y, unsigned w, unsigned h) const;
    unsigned RestartedPageSide() const;
    void MovePlacedGlyphs(const GlyphPlacements& placements, GlyphUploads& uploads);
    static void ReleaseZeroTexels();
    bool AllRequestedInTexture(const uint16_t* chars, int count, int size, int style);
    Texture2D* ResetTextureRecords(bool& tooLarge);
    bool EmptyTexture(Texture2D& texture, bool initialize, const uint8_t* image);
    void RestartPages();
    bool OccupancyAnswers() const;
    void SyncOccupancy();
    void MarkOccupied(const RectInt& r);
    void AddLegacyGridGlyphs(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning);
    void ConvertLegacyGridScale();

    struct Corner
    {
        int x, y;
    };
    struct CornerOrder
    {
        bool operator()(const Corner& a, const Corner& b) const
        {
            if (a.x + a.y != b.x + b.y)
                return a.x + a.y < b.x + b.y;
            return a.x < b.x;
        }
    };
    // Kept sorted by CornerOrder, each corner once; the cursor is an index.
    using CornerList = std::vector<Corner, stl_allocator<Corner, MemLabelIdentifier::kMemFont>>;
    void InsertCorner(Corner corner);
    struct AbsentKey
    {
        int index, size, style;
        bool operator<(const AbsentKey& o) const
        {
            if (index != o.index)
                return index < o.index;
            if (size != o.size)
                return size < o.size;
            return style < o.style;
        }
    };

    float m_LineSpacing = 0.1f;
    int m_FontSize = 0;
    PPtr<Velka::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_Kerning = 1.0f;
    int m_CharacterSpacing = 1;
    int m_CharacterPadding = 0;
    int m_AsciiStartOffset = 0;
    int m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    CharacterInfos m_CharacterRects;
    CharacterInfos m_OverflowLookup;
    CharacterInfo m_AsciiLookup[256];
    FontData m_FontData;
    FontNames m_FontNames;
    FallbackFonts m_FallbackFonts;
    std::vector<RectInt, stl_allocator<RectInt, MemLabelIdentifier::kMemFont>> m_PlacedRects;
    CornerList m_Corners;
    size_t m_Cursor = 0;
    // A bit per texel of the current page, set under the placed rectangles,
    // so the packer's tests need not scan them all. It answers only while it
    // holds every placed rectangle of a page of its side; a page with an
    // empty or inverted rectangle is scanned as before.
    std::vector<uint64_t, stl_allocator<uint64_t, MemLabelIdentifier::kMemFont>> m_Occupancy;
    unsigned m_OccupancySide = 0;
    unsigned m_OccupancyWords = 0;
    size_t m_OccupancyRects = 0;
    bool m_OccupancyRefused = false;
    bool m_PlainGlyphPath = false;
    unsigned m_TexWidth = 256;
    unsigned m_TexHeight = 256;
    unsigned m_PageSide = 1;
    unsigned m_PageIndex = 0;
    unsigned m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    int m_FontRenderingMode = 0;
    FontFaceCache* m_FaceCache = nullptr;
    // Characters no face provides whose records would read as absent from
    // the ASCII lookup: kept until the next reset so each takes one square.
    std::set<AbsentKey, std::less<AbsentKey>, stl_allocator<AbsentKey, MemLabelIdentifier::kMemFont>> m_Unprovided;
};

void RegisterClass_Font();

// The stored float size toward zero; values no int holds (and NaN) give 0.
int TruncatedFontSize(float size);

// Resets every dynamic font's texture, then refreshes every text user.
void RebuildAllDynamicFontTextures();

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if (IsDynamic())
    {
        // A dynamic font's glyphs live only in its texture.
        CharacterInfos unused;
        transfer.Transfer(unused, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture", TransferMetaFlags(1));
    transfer.Transfer(m_KerningValues, "m_KerningValues", TransferMetaFlags(1));
    if (transfer.IsOldVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale", TransferMetaFlags(1));
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        bool gridFont = false;
        transfer.Transfer(gridFont, "m_GridFont");
        if (gridFont)
        {
            int countX = 0, countY = 0;
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            m_PixelScale = -float(countX);
            std::vector<std::pair<int, float>> perCharacterKerning;
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            AddLegacyGridGlyphs(countX, countY, perCharacterKerning);
        }
    }
    transfer.Transfer(m_FontData, "m_FontData", TransferMetaFlags(1));
    transfer.Align();
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", TransferMetaFlags(1));
    m_FontSize = TruncatedFontSize(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", TransferMetaFlags(1));
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", TransferMetaFlags(1));
    transfer.Transfer(m_FontNames, "m_FontNames", TransferMetaFlags(1));
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", TransferMetaFlags(1));
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}
