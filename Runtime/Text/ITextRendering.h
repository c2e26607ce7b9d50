#pragma once
// The text module's interface for callers below it (the immediate-mode
// GUI): cached text meshes, caret queries, the cache flush and measuring.
// It exists between the module's setup and cleanup; GetITextRendering
// answers null otherwise and every caller tests for that.
// Threading: main thread only. Ownership: the module owns the object and the
// cached meshes; a cached mesh is valid for the frame that asked for it.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Font;
class UTF16String;
struct CachedTextMesh;

class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    // Never null; a null font takes the built-in "Arial.ttf".
    virtual CachedTextMesh* GetGenerator(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                         float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, float scale, int fontSize,
                                         int fontStyle) = 0;
    virtual Vector2f GetCursorPosition(const CachedTextMesh& generator, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndex(const CachedTextMesh& generator, const Rectf& rect, Vector2f position) = 0;
    virtual void FlushCache() = 0;
    // Leading characters whose advances fit in width; the count when all
    // fit, -1 when a character has no advance.
    virtual int GetCharacterCountInWidth(Font& font, const uint16_t* text, int count, float width, int size, int style) = 0;
};
