#pragma once
// The text-mesh cache: one laid-out mesh per (text, font, settings) key,
// kept while it is requested each frame and dropped 5 frames after its last
// request, or on a flush (font texture rebuilds, scene integration).
// Threading: main thread only (checked).
// Ownership: the cache owns its entries and their meshes; a caller may use
// an entry and its mesh only within the frame it obtained them.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Mesh;
class TextMeshGenerator;
struct UIVertex;

struct CachedTextMesh
{
    Mesh* mesh = nullptr;
    int fontID = 0;
    Rectf rect;
    int anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = false;
    int fontSize = 0;
    float scale = 1.0f;
    int fontStyle = 0;
    ColorRGBA32 color{0xFFFFFFFFu};
    UTF16String text;
    std::vector<Vector2f> carets;
    int lastUsedFrame = 0;
};

// Never null. Anchor 9 matches any anchor and alignment; alignment 3 takes
// the anchor's column.
CachedTextMesh* GetCachedTextMesh(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                  float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, float scale, int fontSize,
                                  int fontStyle);
// Destroys the entries unused for more than 5 frames.
void TrimTextMeshCache();
// Destroys every entry (also the hook the fonts call on a texture rebuild).
void FlushTextMeshCacheEntries();
int GetTextMeshCacheSize();
// The built-in "Arial.ttf", looked up once and kept; null when the resource
// file has none.
Font* GetBuiltinTextFont();

// Where the entry's text block starts inside rect for its anchor.
Vector2f GetTextOffset(const CachedTextMesh& entry, const Rectf& rect);
Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index);
int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, Vector2f point);

// Fills mesh (cleared, keeping its layout) from a finished layout: position,
// colour and UV0 per vertex, a sub-mesh per material, bounds from rect.
void FillTextMesh(Mesh& mesh, const std::vector<UIVertex>& vertices, const TextMeshGenerator& generator, const Rectf& rect);
