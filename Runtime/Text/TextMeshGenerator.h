#pragma once
// Text layout: a UTF-16 string, a font and the layout settings become one
// quad of four vertices per character (tag characters get degenerate quads),
// 16-bit triangle lists per material index, a caret per character and a
// record per line. Rich-text markup that does not nest exactly is laid out
// as plain text.
// Threading: main thread (it asks the font for characters).
// Ownership: the generator copies the text and writes into the caller's
// vertex array, whose size on entry bounds the number of characters.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Font;

struct UIVertex
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, -1.0f};
    ColorRGBA32 color{0xFFFFFFFFu};
    Vector2f uv0{0.0f, 0.0f};
    Vector2f uv1{0.0f, 0.0f};
    Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
};

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};

struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
};

enum RichTextTagFlags : int
{
    kTagBold = 0x1,
    kTagItalic = 0x2,
    kTagColor = 0x4,
    kTagSize = 0x8,
    kTagMaterial = 0x10,
    kTagQuad = 0x20,
    kTagClosing = 0x8000,
};

struct RichTextTag
{
    int32_t start = 0;
    int32_t length = 0;
    ColorRGBA32 color{0xFFFFFFFFu};
    int32_t size = 0;
    int32_t materialIndex = 0;
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
    int32_t flags = 0;
};

struct TextFormat
{
    int32_t style = 0;
    ColorRGBA32 color;
    int32_t size = 0;
    int32_t materialIndex = 0;
    float carried[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

inline constexpr int kMaxTextMeshCharacters = 16382;
inline constexpr int kMaxTextMaterials = 8;

// UTF-8 text as the layout takes it: converted only up to one unit past the
// character limit, so text of any size costs a bounded conversion while the
// layout still sees that it was too long.
UTF16String ConvertTextForLayout(const char* utf8, size_t length);

// Parses the markup of text; an empty list when it does not nest exactly.
std::vector<RichTextTag> ParseRichTextTags(const char16_t* text, int length);

class TextMeshGenerator
{
public:
    TextMeshGenerator(const UTF16String& text, Font* font, ColorRGBA32 color, int fontSize, float sizeMultiplier, Vector2f extents,
                      bool richText, int fontStyle, float lineSpacing, int alignment, int tabSize, bool pixelCorrect, float scale,
                      bool swizzleColors, bool keepGoing, std::vector<UIVertex>& vertices);

    // Parses, requests the characters and sizes the arrays; false when the
    // default line height exceeds the height limit.
    bool Prepare();
    bool Layout();
    Rectf GetRect() const;

    int GetCharacterCount() const { return m_Count; }
    int GetSubMeshCount() const { return m_SubMeshCount; }
    float GetDefaultLineHeight() const { return m_DefaultLineHeight; }
    const std::vector<RichTextTag>& GetTags() const { return m_Tags; }
    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    const std::vector<Vector2f>& GetCaretPositions() const { return m_Carets; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<int>& GetLineStarts() const { return m_LineStarts; }
    const std::vector<float>& GetLineHeights() const { return m_LineHeights; }
    // The height of the line the layout stopped in.
    float GetCurrentLineHeight() const { return m_LineHeight; }
    // Vertices of the characters the layout finished (4 each).
    int GetVerticesWritten() const { return m_VerticesWritten; }

private:
    float Round(float v) const { return m_PixelCorrect ? std::floor(v + 0.5f) : v; }
    float LineHeightForSize(int size) const;
    ColorRGBA32 VertexColor(ColorRGBA32 c, bool swizzle) const;
    void ApplyTags(int& index);
    void WriteDegenerate(int index);
    void MoveCharacters(int from, int to, float dx, float dy, bool carets);
    void AlignLine(int from, int to, float width);
    float VerticalOffset(float lineHeight) const;
    void AppendQuadIndices(int index, int material);
    float MaxHeight(int from, int to) const;
    float KerningFor(int previous, unsigned c) const;
    bool GlyphStep(int index, unsigned c);
    void SpaceStep(int index);
    bool TabStep(int index);
    bool LineEndStep(int index);
    void StartNextLine(int index);

    UTF16String m_Text;
    Font* m_Font;
    ColorRGBA32 m_Color;
    float m_SizeMultiplier;
    Vector2f m_Extents;
    bool m_RichText;
    int m_FontStyle;
    float m_LineSpacing;
    int m_Alignment;
    int m_TabSize;
    bool m_PixelCorrect;
    float m_Scale;
    bool m_Swizzle;
    bool m_KeepGoing;
    std::vector<UIVertex>& m_Vertices;

    int m_ScaledFontSize = 0;
    // The last size asked of LineHeightForSize and its answer: most text
    // asks for one size character after character.
    mutable int m_HeightSize = -1;
    mutable float m_HeightForSize = 0.0f;
    std::vector<RichTextTag> m_Tags;
    size_t m_NextTag = 0;
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    int m_SubMeshCount = 1;
    std::vector<TextFormat> m_Formats;
    std::vector<float> m_Heights;
    std::vector<Vector2f> m_Carets;
    std::vector<float> m_Advances;
    std::vector<int> m_LineStarts;
    std::vector<float> m_LineHeights;
    int m_Count = 0;
    int m_VerticesWritten = 0;
    float m_TabWidth = 4.0f;
    float m_DefaultLineHeight = 0.0f;
    Vector3f m_Cursor;
    int m_LineStart = 0;
    int m_BreakIndex = 0;
    int m_WordStart = 0;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WidthSinceBreak = 0.0f;
    float m_SpaceRunX = 0.0f;
    float m_BreakX = 0.0f;
    int m_SpaceCount = 0;
    float m_SpaceWidth = 0.0f;
    float m_Widest = 0.0f;
    int m_Previous = -1;
    bool m_Fits = true;
    // A bit per (left, right) pair of low bytes with a kerning entry, made
    // on the first kerning lookup (the font's entries do not change during
    // a layout).
    mutable bool m_KerningPairsReady = false;
    mutable uint64_t m_KerningPairs[1024];
};
