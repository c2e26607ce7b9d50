#pragma once
// The layout behind the scripts' TextGenerator: a populate runs the text
// layout straight into the generator's own vertex, caret and line arrays,
// placed in a box by an anchor and a pivot, optionally searching for the
// largest font size that fits (best fit). It keeps no mesh.
// Threading: main thread (the layout asks the font for characters).
// Ownership: the generator owns its arrays; they hold the last populate's
// results until the next one. Errors: no font leaves the generator invalid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Text/TextMeshGenerator.h"

class Font;

struct TextGenerationSettings
{
    ColorRGBA32 color{0xFFFFFFFFu};
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int minSize = 0;
    int maxSize = 0;
    int verticalOverflow = 0;   // 1 = overflow
    int horizontalOverflow = 0; // 1 = overflow
    bool updateBounds = false;
    int anchor = 0; // 0..8, rows top to bottom, columns left to right
    Vector2f extents{0.0f, 0.0f};
    Vector2f pivot{0.0f, 0.0f};
    bool swizzleColors = false;
    bool keepGoing = false;
};

class TextGenerator
{
public:
    void Populate(const char* utf8, size_t length, Font* font, const TextGenerationSettings& settings);

    bool IsValid() const { return m_Valid; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetFontSizeUsedForBestFit() const { return m_FontSizeUsedForBestFit; }
    const std::vector<UIVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UICharInfo>& GetCharacters() const { return m_Characters; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }

private:
    std::vector<UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    std::vector<UILineInfo> m_Lines;
    bool m_Valid = false;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    int32_t m_VertexCount = 0;
    int32_t m_FontSizeUsedForBestFit = 0;
};
