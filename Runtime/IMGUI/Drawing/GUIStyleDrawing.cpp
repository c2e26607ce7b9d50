/*
 * Draws and measures GUI styles: a background picked by control state, then an image and text
 * placed inside the padding. Drawing enters through Draw, DrawWithControlID or
 * DrawWithTextSelection, chooses a state in GetStyleState, and ends in DrawContent. Text for
 * drawing, measuring and cursor queries comes mostly from GetGUIStyleTextMesh, so these agree on
 * wrapping, font and size. The clip rect is shared drawing state: helpers that narrow it to the
 * padded area set it back to the visible rect afterwards. Script-supplied sizes and offsets pass
 * through Finite, so a NaN does not spread into the layout.
 */
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace
{
constexpr int kMonoBehaviourClassID = 114;
constexpr int kMonoScriptClassID = 115;
constexpr float kTabSize = 16.0f;

// Fonts and skins are remembered as instance IDs and resolved on each use, so no pointer is held
// past an object's destruction. 0 means nothing is remembered.
int s_DefaultFontID = 0;
int s_BuiltinFontID = 0;
int s_BuiltinSkinIDs[3] = {0, 0, 0};

// ID 0 gives null, and so does an object of another type, because of the dynamic_cast. Callers
// treat both as no texture.
Texture* ResolveTexture(int instanceID) { return instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr; }
Font* ResolveFont(int instanceID) { return instanceID != 0 ? dynamic_cast<Font*>(Object::IDToPointer(instanceID)) : nullptr; }
bool HasBackground(const GUIStyleState& state) { return ResolveTexture(state.background.instanceID) != nullptr; }

// Sizes and offsets a script set to something that is not a number count as 0.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
// Halves round upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2. std::round would give
// -3 for the latter, so shapes crossing zero would change size.
float Snap(float v) { return std::floor(v + 0.5f); }
// 0 stays 0, which GetLineHeight reads as the font's own size; negative sizes become 0 too.
int ClampFontSize(int size) { return std::clamp(size, 0, kMaxFontSize); }

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
// Fades by halving alpha alone, so an alpha of 0.8 becomes 0.4 and the hue stays.
ColorRGBAf Disabled(ColorRGBAf c, const GUIStyleContext& context)
{
    if (!context.enabled)
        c.a *= 0.5f;
    return c;
}
ColorRGBA32 To32(const ColorRGBAf& c) { return GUITextureDrawing::ToColor32(c.r, c.g, c.b, c.a); }

// Does not clamp: a width of 10 with 8 of padding on each side gives -6. Code using the result has
// to cope with negative sizes.
Rectf Shrink(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x + float(o.left), r.y + float(o.top), r.width - float(o.left + o.right), r.height - float(o.top + o.bottom));
}
Rectf Grow(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x - float(o.left), r.y - float(o.top), r.width + float(o.left + o.right), r.height + float(o.top + o.bottom));
}
// Rects that do not overlap give a size of 0, never a negative one.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}
bool ContainsPoint(const Rectf& r, Vector2f p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

// Outside a GUI pass nothing is culled.
Rectf VisibleRect(const GUIStyleContext& context)
{
    // The fallback equals the visible rect of a clip stack that holds just its root: -10000 to
    // 30000 on both axes.
    return context.clip != nullptr ? context.clip->visibleRect : Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
}

Vector2f TextureSize(const Texture* texture)
{
    return texture != nullptr ? Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight())) : Vector2f(0.0f, 0.0f);
}

Vector2f MeshSize(const CachedTextMesh* mesh) { return mesh != nullptr ? Vector2f(mesh->rect.width, mesh->rect.height) : Vector2f(0, 0); }

// The same colour product DrawContent uses for the normal state, so measuring a label and drawing
// it in that state request the same text colour.
ColorRGBA32 MeasureColor(const GUIStyle& style, const GUIStyleContext& context)
{
    return To32(Disabled(Multiply(Multiply(style.states[0].textColor, context.color), context.contentColor), context));
}

// Fills by tinting a white texture. If the texture or the clip material is unavailable, nothing is
// drawn and no error is raised.
void DrawQuad(const Rectf& rect, const ColorRGBAf& color)
{
    Texture2D* white = BuiltinTextures::GetWhiteTexture();
    Velka::Material* material = GUITextureDrawing::GetClipMaterial();
    if (white == nullptr || material == nullptr)
        return;
    DrawGUITexture(rect, white, To32(color), material);
}

void DrawBackground(const GUIStyle& style, const GUIStyleContext& context, const GUIStyleState& state, const Rectf& rect)
{
    GUITextureDrawing::SetClipRect(VisibleRect(context));
    Texture* background = ResolveTexture(state.background.instanceID);
    if (background == nullptr)
        return;
    const ColorRGBAf c = Disabled(Multiply(context.color, context.backgroundColor), context);
    const RectOffset& b = style.border;
    // Overflow enlarges only the painted background; the content is still placed from the
    // unexpanded rect. The border values are passed on so that the edges can be kept apart from
    // the stretched middle.
    GUITextureDrawing::DrawTexture(Grow(rect, style.overflow), background, b.left, b.right, b.top, b.bottom, c.r, c.g, c.b, c.a);
}

void DrawContent(const GUIStyle& style, GUIStyleContext& context, const GUIStyleState& state, const Rectf& rect, const GUIContent& content)
{
    const ColorRGBAf textColor = Disabled(Multiply(Multiply(state.textColor, context.color), context.contentColor), context);
    // The state's text colour is left out, so it does not tint images.
    const ColorRGBAf imageColor = Disabled(Multiply(context.color, context.contentColor), context);
    CachedTextMesh* mesh = nullptr;
    // Image position 2 shows the image alone and 3 the text alone, so the unwanted part is never
    // fetched and counts as size 0 in the placement.
    if (style.imagePosition != 2 && content.text.length > 0)
        mesh = GetGUIStyleTextMesh(style, context, rect, content, To32(textColor));
    Texture* image = style.imagePosition != 3 ? ResolveTexture(content.image) : nullptr;
    const Rectf padded = Shrink(rect, style.padding);
    const Vector2f offset(Finite(style.contentOffset.x), Finite(style.contentOffset.y));
    const GUIContentPlacement placed =
        PlaceGUIContent(padded, TextureSize(image), MeshSize(mesh), style.imagePosition, style.alignment, offset);

    const Rectf visible = VisibleRect(context);
    bool clipped = false;
    // The narrower clip is used when the content is larger than the padded area. Text 80 wide in a
    // padded width of 100 keeps the visible rect, even if contentOffset moves it over the edge.
    if (style.textClipping == 1 && (placed.size.x > padded.width || placed.size.y > padded.height))
    {
        const Rectf clip = Intersect(Rectf(padded.x + offset.x + Finite(style.clipOffset.x),
                                           padded.y + offset.y + Finite(style.clipOffset.y), padded.width, padded.height),
                                     visible);
        // The negated tests also stop on NaN. Returning here is fine for the clip rect, since it
        // has not been changed yet.
        if (!(clip.width > 0.0f) || !(clip.height > 0.0f))
            return;
        GUITextureDrawing::SetClipRect(clip);
        clipped = true;
    }
    else
        GUITextureDrawing::SetClipRect(visible);
    if (placed.textRect.width > 0.0f && mesh != nullptr)
        GUITextureDrawing::DrawTextMesh(GetGUIStyleFont(style), placed.textRect, *mesh);
    if (placed.imageRect.width > 0.0f && image != nullptr)
        GUITextureDrawing::DrawTexture(placed.imageRect, image, 0, 0, 0, 0, imageColor.r, imageColor.g, imageColor.b, imageColor.a);
    // Later draws would otherwise stay confined to this style's padded area.
    if (clipped)
        GUITextureDrawing::SetClipRect(visible);
}

// The padded rect the cursor, selection and underline quads stay in, loaded
// as the clip rect when the style clips.
Rectf LoadTextClip(const GUIStyle& style, const GUIStyleContext& context, const Rectf& rect)
{
    const Rectf visible = VisibleRect(context);
    GUITextureDrawing::SetClipRect(visible);
    Rectf padded = Shrink(rect, style.padding);
    if (style.textClipping == 1)
    {
        const Rectf i = Intersect(padded, visible);
        padded = Rectf(i.x + Finite(style.contentOffset.x) + Finite(style.clipOffset.x),
                       i.y + Finite(style.contentOffset.y) + Finite(style.clipOffset.y), i.width, i.height);
        GUITextureDrawing::SetClipRect(padded);
    }
    return padded;
}

// Layout keeps no more characters than a mesh holds, as the other text
// users cut their strings: a huge label costs no more than that.
const UTF16String& LayoutText(const UTF16String& text, UTF16String& storage)
{
    // Keeps one unit more than the limit, so a shortened string is still longer than the limit.
    constexpr int kKeptUnits = kMaxTextMeshCharacters + 1;
    if (text.length <= kKeptUnits)
        return text;
    // The result refers either to the caller's text or to this buffer, so storage has to outlive
    // every use of the returned reference.
    storage.text = static_cast<char16_t*>(VELKA_MALLOC_ALIGNED(kMemUTF16String, sizeof(char16_t) * size_t(kKeptUnits), 16));
    std::copy_n(text.text, kKeptUnits, storage.text);
    storage.length = kKeptUnits;
    storage.owns = true;
    return storage;
}

// GetCursorPixelPosition adds clipOffset, while glyphs are drawn without it. Subtracting it again
// puts cursor, selection and underline quads in line with the text.
Vector2f Minus(Vector2f a, const imgui_detail::Offset2& b) { return Vector2f(a.x - Finite(b.x), a.y - Finite(b.y)); }
} // namespace

// Scales the image down to fit, never up, then aligns image and text as one block inside p. A part
// with no width gets no rect, which is how DrawContent knows to skip it. Image heights must be
// above 0 whenever the width is, because both are divisors.
GUIContentPlacement PlaceGUIContent(const Rectf& p, Vector2f imageSize, Vector2f textSize, int imagePosition, int alignment,
                                    Vector2f offset)
{
    GUIContentPlacement out;
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    float w = 0.0f, h = 0.0f;
    auto scaleImage = [&](float s) {
        iw = std::floor(s * iw);
        ih = std::floor(s * ih);
    };
    switch (imagePosition)
    {
    case 0:
        // The image gets the room the text leaves. With p 100 x 20, an image of 40 x 40 and text
        // 50 wide, the factors are 0.5 and 1.25, so the image becomes 20 x 20 and the block 70
        // wide. Text wider than p makes the second factor negative; the clamp turns it into 0 and
        // the image vanishes.
        if (iw > 0.0f)
            scaleImage(std::clamp(std::min(p.height / ih, (p.width - tw) / iw), 0.0f, 1.0f));
        w = tw + iw;
        h = std::max(th, ih);
        break;
    case 1:
        // Here the text takes height instead: p 100 x 60 with text 20 high leaves 40, so an image
        // of 80 x 80 is halved.
        if (iw > 0.0f)
            scaleImage(std::clamp(std::min(p.width / iw, (p.height - th) / ih), 0.0f, 1.0f));
        w = std::max(tw, iw);
        h = th + ih;
        break;
    case 2:
        // There is no lower clamp, so a negative p yields a negative image size, which the width
        // test further down rejects.
        if (iw > 0.0f)
            scaleImage(std::min({p.height / ih, p.width / iw, 1.0f}));
        w = iw;
        h = ih;
        break;
    case 3:
        w = tw;
        h = th;
        break;
    default: break;
    }
    out.size = Vector2f(w, h);
    // Alignments 0 to 8 run row by row through a 3 x 3 grid. 5 gives fx = 1 and fy = 0.5, the
    // middle of the right edge. Any other value falls back to the top left.
    const bool known = alignment >= 0 && alignment <= 8;
    const float fx = known ? float(alignment % 3) * 0.5f : 0.0f;
    const float fy = known ? float(alignment / 3) * 0.5f : 0.0f;
    // Adding 0.5 before floor rounds the block to whole pixels. Content larger than p gives a
    // negative slack, so centred content sticks out evenly on both sides: 120 in 100 starts 10 to
    // the left.
    const float x = std::floor((p.width - w) * fx + p.x + offset.x + 0.5f);
    const float y = std::floor((p.height - h) * fy + p.y + offset.y + 0.5f);
    switch (imagePosition)
    {
    case 0:
        if (iw > 0.0f)
            out.imageRect = Rectf(x, y + (h - ih) / 2.0f, iw, ih);
        // Text starts one pixel after the image. That pixel is not part of out.size, and it is
        // dropped when there is no image.
        if (tw > 0.0f)
            out.textRect = Rectf(x + (iw > 0.0f ? iw + 1.0f : 0.0f), y + (h - th) / 2.0f, tw, th);
        break;
    case 1:
        // The narrower part is centred over the wider one; floor keeps it on whole pixels when the
        // difference is odd.
        if (iw > 0.0f)
            out.imageRect = Rectf(std::floor(x + (w - iw) / 2.0f), y, iw, ih);
        if (tw > 0.0f)
            out.textRect = Rectf(std::floor(x + (w - tw) / 2.0f), y + ih, tw, th);
        break;
    case 2:
        if (iw > 0.0f)
            out.imageRect = Rectf(std::floor(x + (w - iw) / 2.0f), y, iw, ih);
        break;
    case 3:
        if (tw > 0.0f)
            out.textRect = Rectf(x, y, tw, th);
        break;
    default: break;
    }
    return out;
}

// ---------------------------------------------------------------- fonts and skins

void GUIStyle::SetDefaultFont(Font* font) { s_DefaultFontID = font != nullptr ? font->GetInstanceID() : 0; }

// Loads the built-in font on first use and again once the remembered one is gone. A failed load
// stores 0, so the next call tries and logs again, and callers must accept null.
Font* GetDefaultFont()
{
    if (Font* font = ResolveFont(s_BuiltinFontID))
        return font;
    Font* font = dynamic_cast<Font*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Font), VelkaStr("Arial.ttf")));
    s_BuiltinFontID = font != nullptr ? font->GetInstanceID() : 0;
    if (font == nullptr)
        LogString("Couldn't load default font or font material!");
    return font;
}

// Tries the style's font, then the one given to SetDefaultFont, then the built-in one. A font that
// no longer resolves simply passes the turn to the next.
Font* GetGUIStyleFont(const GUIStyle& style)
{
    if (Font* font = ResolveFont(style.font.instanceID))
        return font;
    if (Font* font = ResolveFont(s_DefaultFontID))
        return font;
    return GetDefaultFont();
}

// The load happens before the index is checked, so an invalid index still brings in skin 0
// although the call returns null. A failed load leaves 0 and is tried again on the next call.
Object* GetBuiltinSkin(int index)
{
    if (Object::IDToPointer(s_BuiltinSkinIDs[0]) == nullptr)
    {
        // The skin script first, quietly: a script object loaded ahead of its
        // script finds no class to bind and comes up without its styles.
        InstanceIDToObjectUnchecked(GetBuiltinResourceManager().GetResourceInstanceID(kMonoScriptClassID, VelkaStr("GUISkin")));
        Object* skin = GetBuiltinResourceManager().GetResource(kMonoBehaviourClassID, VelkaStr("GameSkin/GameSkin.guiskin"));
        s_BuiltinSkinIDs[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    if (index < 0 || index > 2)
        return nullptr;
    return Object::IDToPointer(s_BuiltinSkinIDs[index]);
}

Object* GetDefaultSkin() { return GetBuiltinSkin(0); }

// ---------------------------------------------------------------- text

CachedTextMesh* GetGUIStyleTextMesh(const GUIStyle& style, const GUIStyleContext& context, const Rectf& rect, const GUIContent& content,
                                    ColorRGBA32 color)
{
    // Without the text module there is no mesh; MeshSize turns that null into a size of 0.
    ITextRendering* text = GetITextRendering();
    if (text == nullptr)
        return nullptr;
    const Rectf padded = Shrink(rect, style.padding);
    float wrapWidth = 0.0f;
    if (style.wordWrap)
    {
        // An image-only style has no text to wrap, so it gets no mesh.
        if (style.imagePosition == 2)
            return nullptr;
        wrapWidth = padded.width;
        const Texture* image = style.imagePosition == 0 ? ResolveTexture(content.image) : nullptr;
        if (image != nullptr && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float iw = float(image->GetDataWidth()), ih = float(image->GetDataHeight());
            // Text beside an image wraps in the width the scaled image leaves. A padded area of
            // 200 x 20 with an image of 40 x 40 gives s = 0.5, so 20 goes to the image and
            // wrapWidth is 180. Image position 1 keeps the full width, as the image sits above the
            // text.
            const float s = std::clamp(std::min(padded.width / iw, padded.height / ih), 0.0f, 1.0f);
            wrapWidth = padded.width - std::floor(s * iw);
        }
        wrapWidth = Finite(wrapWidth);
    }
    // A zero, negative or non-finite pixel density counts as 1.
    const float scale = context.pixelsPerPoint > 0.0f && std::isfinite(context.pixelsPerPoint) ? context.pixelsPerPoint : 1.0f;
    UTF16String storage;
    return text->GetGenerator(LayoutText(content.text, storage), GetGUIStyleFont(style), style.alignment, 3, wrapWidth, kTabSize, 1.0f,
                              style.richText, true, color, scale, ClampFontSize(style.fontSize), style.fontStyle);
}

// ---------------------------------------------------------------- GUIStyle

const GUIStyleState& GUIStyle::GetStyleState(const GUIStyleContext& context, bool hover, bool active, bool on, bool keyboardFocus) const
{
    // The eight states are two groups of four, off at 0 and on at 4, each ordered normal, hover,
    // active, focused.
    const int base = on ? 4 : 0;
    const GUIStyleState &normal = states[base], &hovered = states[base + 1], &pressed = states[base + 2], &focused = states[base + 3];
    const GUIStyleState* s = nullptr;
    // Later tests override earlier ones, so active beats focus and focus beats hover. A state
    // takes part only if its background resolves; one that sets just a text colour is passed over.
    if (hover && HasBackground(hovered))
        s = &hovered;
    if (keyboardFocus)
    {
        if (HasBackground(focused))
            s = &focused;
        else if (HasBackground(hovered))
            s = &hovered;
    }
    // Pressed needs hover as well, so dragging off a held control takes away its pressed look.
    if (active && hover && HasBackground(pressed))
        s = &pressed;
    if (!on)
    {
        if (!context.enabled)
            s = &normal;
    }
    else if (s == nullptr || !HasBackground(*s) || !context.enabled)
        s = &normal;
    // The last resort is the plain normal state, with or without a background. A control that is
    // on, but whose style has no backgrounds in states 4 to 7, therefore looks as if it were off.
    return s != nullptr && HasBackground(*s) ? *s : states[0];
}

void GUIStyle::Draw(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                    bool keyboardFocus) const
{
    // 0 means not fixed, and a non-finite value counts as 0.
    const float width = Finite(fixedWidth) != 0.0f ? Finite(fixedWidth) : rect.width;
    const float height = Finite(fixedHeight) != 0.0f ? Finite(fixedHeight) : rect.height;
    // Rounds the edges rather than the size, so neighbours meet without a gap: x = 0.4 with width
    // 10.2 ends at 11, exactly where a rect starting at 10.6 begins.
    const float x0 = Snap(rect.x), y0 = Snap(rect.y), x1 = Snap(rect.x + width), y1 = Snap(rect.y + height);
    const Rectf r(x0, y0, x1 - x0, y1 - y0);
    // A rect that is not a number is drawn nowhere.
    if (!IsFinite(r))
        return;
    const Rectf visible = VisibleRect(context);
    // Culls by height alone; rects off to the side are still drawn and left to the clip rect.
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    const GUIStyleState& state = GetStyleState(context, hover && context.allowHover, active, on, keyboardFocus);
    DrawBackground(*this, context, state, r);
    DrawContent(*this, context, state, r, content);
}

void GUIStyle::DrawWithControlID(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int controlID, bool on) const
{
    const int hot = context.hotControl;
    const bool mouseInside = context.event != nullptr && ContainsPoint(rect, context.event->mousePosition);
    const bool clipInside = context.clip != nullptr && context.clip->enabled;
    // While another control is hot this one shows no hover; 0 means that no control is hot. The
    // event's mouse position is local to the current clip entry, the same space as rect.
    const bool hover = mouseInside && clipInside && (hot == controlID || hot == 0);
    // Recorded even if another control is hot, unlike hover.
    if (mouseInside && clipInside)
        context.mouseUsed = true;
    const bool active = hot == controlID && context.enabled && mouseInside;
    const bool focus = context.keyboardControl == controlID && context.enabled && context.showKeyboardFocus;
    Draw(context, rect, content, hover, active, on, focus);
    if (content.tooltip.length > 0)
    {
        // A hot control keeps its tooltip while the mouse is dragged outside its rect. Mouse and
        // keyboard tooltips are stored separately, so a focused control does not replace the one
        // under the mouse.
        if (hover || active || hot == controlID)
            context.mouseTooltip = content.tooltip;
        if (focus)
            context.keyboardTooltip = content.tooltip;
    }
}

void GUIStyle::DrawCursor(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int index,
                          const ColorRGBAf& cursorColor) const
{
    if (!context.enabled)
        return;
    const Vector2f p = Minus(GetCursorPixelPosition(context, rect, content, index), clipOffset);
    DrawQuad(Rectf(p.x, p.y, 1.0f, GetLineHeight()), Multiply(cursorColor, context.color));
}

void GUIStyle::DrawWithTextSelection(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, bool hover, bool active,
                                     bool on, bool keyboardFocus, bool drawSelectionAsComposition, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const float width = Finite(fixedWidth) != 0.0f ? Finite(fixedWidth) : rect.width;
    const float height = Finite(fixedHeight) != 0.0f ? Finite(fixedHeight) : rect.height;
    // Position and size are rounded separately here, whereas Draw rounds both edges. Cursor
    // queries below use this rounded rect, so the quads match the text DrawContent places in it.
    const Rectf r(Snap(rect.x), Snap(rect.y), Snap(width), Snap(height));
    if (!IsFinite(r))
        return;
    const GUIStyleState& state = GetStyleState(context, hover, active, on, keyboardFocus);
    DrawBackground(*this, context, state, r);
    // Selection and cursor are painted between background and content, which keeps the glyphs on
    // top of the highlight.
    if (keyboardFocus && context.enabled)
    {
        const float lineHeight = GetLineHeight();
        if (drawSelectionAsComposition)
        {
            const Rectf p = LoadTextClip(*this, context, r);
            const ColorRGBAf c = Multiply(Multiply(state.textColor, context.color), context.contentColor);
            const Vector2f a = Minus(GetCursorPixelPosition(context, r, content, std::min(first, last)), clipOffset);
            const Vector2f b = Minus(GetCursorPixelPosition(context, r, content, std::max(first, last)), clipOffset);
            // The underline is at least one pixel thick and ends at 95 percent of the line. For a
            // line height of 20, t is 1 and d is 18.
            const float t = std::max(0.03f * lineHeight, 1.0f), d = 0.95f * lineHeight - t;
            const float step = std::ceil(lineHeight);
            float x = a.x, y = a.y;
            // A line height under a pixel would never reach the last line.
            if (step >= 1.0f)
                while (y < b.y - 0.01f)
                {
                    DrawQuad(Rectf(x, y + d, p.x + p.width - x + 1.0f, t), c);
                    y += step;
                    x = p.x;
                }
            DrawQuad(Rectf(x, y + d, b.x - x + 1.0f, t), c);
            if (textClipping == 1)
                GUITextureDrawing::SetClipRect(VisibleRect(context));
            // Collapses the range, so the code below draws a cursor at the end of the composition
            // instead of a highlight over it.
            first = last;
        }
        const Rectf p = LoadTextClip(*this, context, r);
        if (first == last)
        {
            Vector2f c = Minus(GetCursorPixelPosition(context, r, content, first), clipOffset);
            // At the end of text that reaches the right edge the cursor would fall just outside.
            // With r from 10 to 110, a cursor at 110 moves to 109.
            if (first == content.text.length && c.x >= r.x + r.width)
                c.x -= 1.0f;
            DrawQuad(Rectf(c.x, c.y, 1.0f, lineHeight), Multiply(cursorColor, context.color));
        }
        else
        {
            const ColorRGBAf c = Multiply(selectionColor, context.color);
            const Vector2f a = Minus(GetCursorPixelPosition(context, r, content, std::min(first, last)), clipOffset);
            const Vector2f b = Minus(GetCursorPixelPosition(context, r, content, std::max(first, last)), clipOffset);
            if (a.y == b.y)
                DrawQuad(Rectf(a.x, a.y, b.x - a.x + 1.0f, lineHeight), c);
            else
            {
                DrawQuad(Rectf(a.x, a.y, p.x + p.width - a.x, lineHeight), c);
                // Covers the full lines between the first and the last. With a.y = 0, b.y = 60 and
                // a line height of 20 it starts at 20 and is 40 high; for two adjacent lines the
                // height is 0.
                DrawQuad(Rectf(p.x, a.y + lineHeight, p.width, b.y - a.y - lineHeight), c);
                // A selection that ends at the start of a line needs no quad there; the extra
                // pixel of width would otherwise show as a sliver.
                if (b.x != p.x)
                    DrawQuad(Rectf(p.x, b.y, b.x - p.x + 1.0f, lineHeight), c);
            }
        }
        if (textClipping == 1)
            GUITextureDrawing::SetClipRect(VisibleRect(context));
    }
    DrawContent(*this, context, state, r, content);
}

Vector2f GUIStyle::CalcSize(const GUIStyleContext& context, const GUIContent& content) const
{
    const float fw = Finite(fixedWidth), fh = Finite(fixedHeight);
    // With both sizes fixed the content cannot matter, so no text mesh is requested.
    if (fw != 0.0f && fh != 0.0f)
        return Vector2f(std::max(fw, 0.0f), std::max(fh, 0.0f));
    Vector2f text(0.0f, 0.0f), image(0.0f, 0.0f);
    const bool hasText = content.text.length > 0 && imagePosition != 2;
    if (hasText)
        text = MeshSize(GetGUIStyleTextMesh(*this, context, Rectf(), content, MeasureColor(*this, context)));
    const Texture* texture = imagePosition != 3 ? ResolveTexture(content.image) : nullptr;
    if (texture != nullptr)
        image = TextureSize(texture);
    Vector2f size(0.0f, 0.0f);
    switch (imagePosition)
    {
    case 0: size = Vector2f(text.x + image.x, std::max(image.y, text.y)); break;
    case 1: size = Vector2f(std::max(image.x, text.x), text.y + image.y); break;
    case 2: size = image; break;
    case 3: size = text; break;
    default: break;
    }
    // Empty content still gets one line of height, so with a line height of 18 and 3 of padding
    // above and below the result is 24. Image-only styles are left out.
    if (!hasText && texture == nullptr && imagePosition != 2)
        size.y = GetLineHeight();
    size.x += float(padding.left + padding.right);
    size.y += float(padding.top + padding.bottom);
    // Fixed sizes replace the sum after padding was added, so they include the padding.
    if (fw != 0.0f)
        size.x = fw;
    if (fh != 0.0f)
        size.y = fh;
    return Vector2f(std::max(Finite(size.x), 0.0f), std::max(Finite(size.y), 0.0f));
}

float GUIStyle::CalcHeight(const GUIStyleContext& context, const GUIContent& content, float width) const
{
    if (Finite(fixedHeight) != 0.0f)
        return std::max(Finite(fixedHeight), 0.0f);
    float th = 0.0f, ih = 0.0f;
    if (content.text.length > 0)
        th = MeshSize(GetGUIStyleTextMesh(*this, context, Rectf(0.0f, 0.0f, Finite(width), 1000.0f), content, MeasureColor(*this, context)))
                 .y;
    if (const Texture* texture = ResolveTexture(content.image))
        ih = TextureSize(texture).y;
    float h = 0.0f;
    // Both heights are known by now, and the switch ignores the one the image position does not
    // show. Empty content yields the padding alone, without the one-line minimum of CalcSize.
    switch (imagePosition)
    {
    case 0: h = std::max(ih, th); break;
    case 1: h = ih + th; break;
    case 2: h = ih; break;
    case 3: h = th; break;
    default: break;
    }
    h += float(padding.top + padding.bottom);
    return std::max(Finite(h), 0.0f);
}

void GUIStyle::CalcMinMaxWidth(const GUIStyleContext& context, const GUIContent& content, float* minWidth, float* maxWidth) const
{
    float lo = 0.0f, hi = 0.0f;
    if (Finite(fixedWidth) != 0.0f)
        lo = hi = Finite(fixedWidth);
    else
    {
        float tw = 0.0f;
        ITextRendering* text = GetITextRendering();
        if (text != nullptr && content.text.length > 0)
        {
            // The style's font size and font style count only with its own font; a fallback font
            // is measured with 0 for both.
            const bool ownFont = ResolveFont(font.instanceID) != nullptr;
            const float scale = context.pixelsPerPoint > 0.0f && std::isfinite(context.pixelsPerPoint) ? context.pixelsPerPoint : 1.0f;
            UTF16String storage;
            const CachedTextMesh* mesh =
                text->GetGenerator(LayoutText(content.text, storage), GetGUIStyleFont(*this), alignment, 3, 0.0f, kTabSize, 1.0f, richText,
                                   true, ColorRGBA32(0xFFFFFFFFu), scale, ownFont ? ClampFontSize(fontSize) : 0, ownFont ? fontStyle : 0);
            tw = MeshSize(mesh).x;
        }
        hi = tw;
        // A wrapping label may shrink to 32, or to its own width if that is smaller. Text 200 wide
        // gives 32 and 200; text 20 wide gives 20 for both. An image of 16 beside the former makes
        // it 48 and 216.
        lo = wordWrap ? std::min(tw, 32.0f) : tw;
        if (const Texture* texture = ResolveTexture(content.image))
        {
            const float iw = TextureSize(texture).x;
            switch (imagePosition)
            {
            case 0:
                lo += iw;
                hi += iw;
                break;
            case 1:
                lo = std::max(lo, iw);
                hi = std::max(hi, iw);
                break;
            case 2: lo = hi = iw; break;
            default: break;
            }
        }
        lo += float(padding.left + padding.right);
        hi += float(padding.left + padding.right);
    }
    *minWidth = std::max(Finite(lo), 0.0f);
    *maxWidth = std::max(Finite(hi), 0.0f);
}

float GUIStyle::GetLineHeight() const
{
    const Font* used = GetGUIStyleFont(*this);
    if (used == nullptr)
        return 0.0f;
    const int size = ClampFontSize(fontSize);
    float height = used->GetLineSpacing();
    // Line spacing belongs to the font's own size and is scaled to the requested one: spacing 18
    // at size 16 becomes 27 at size 24. Testing the font's size for 0 prevents a division by zero.
    if (size != 0 && used->GetFontSize() != 0)
        height = height * float(size) / float(used->GetFontSize());
    // A font with unusable line spacing gives lines of no height.
    return std::max(Finite(height), 0.0f);
}

// Returns the position with contentOffset and clipOffset both added; callers that draw take
// clipOffset off again through Minus. Without a mesh the result is (0, 0), not the corner of rect.
Vector2f GUIStyle::GetCursorPixelPosition(const GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int index) const
{
    ITextRendering* text = GetITextRendering();
    const CachedTextMesh* mesh = GetGUIStyleTextMesh(*this, context, rect, content, MeasureColor(*this, context));
    if (text == nullptr || mesh == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = text->GetCursorPosition(*mesh, Shrink(rect, padding), index);
    return Vector2f(p.x + Finite(contentOffset.x) + Finite(clipOffset.x), p.y + Finite(contentOffset.y) + Finite(clipOffset.y));
}

int GUIStyle::GetCursorStringIndex(const GUIStyleContext& context, const Rectf& rect, const GUIContent& content, Vector2f position) const
{
    ITextRendering* text = GetITextRendering();
    const CachedTextMesh* mesh = GetGUIStyleTextMesh(*this, context, rect, content, MeasureColor(*this, context));
    if (text == nullptr || mesh == nullptr)
        return 0;
    // Takes off the same two offsets that GetCursorPixelPosition adds, so a position obtained
    // there leads back to the same place in the text.
    const Vector2f p(position.x - Finite(contentOffset.x) - Finite(clipOffset.x),
                     position.y - Finite(contentOffset.y) - Finite(clipOffset.y));
    return text->GetCursorIndex(*mesh, Shrink(rect, padding), p);
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    ITextRendering* rendering = GetITextRendering();
    Font* used = GetGUIStyleFont(*this);
    if (rendering == nullptr || used == nullptr)
        return 0;
    // The width includes the padding, so that is subtracted first. The cast only changes the type
    // of the 16-bit units, and the text is passed at full length, without the cut LayoutText
    // makes.
    return rendering->GetCharacterCountInWidth(*used, reinterpret_cast<const uint16_t*>(text.text), text.length,
                                               Finite(width) - float(padding.left + padding.right), ClampFontSize(fontSize), fontStyle);
}
