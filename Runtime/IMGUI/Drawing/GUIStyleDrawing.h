#pragma once
// Styles drawing and measuring immediate-mode GUI content: the state chosen
// for hover, active, on and keyboard focus; background, image and text
// placed in the padded rect and clipped through the clip texture; text
// cursors, selections and composition underlines; sizes for layout. Text
// goes through the text module's ITextRendering (none: no text, zero
// sizes). The GUIStyle members are declared with the stored values in
// Runtime/IMGUI/GUIStyle.h; GUIStyleContext carries what they read of the
// GUI state and what they report back.
// Threading: main thread only. Errors: a missing default font is logged
// ("Couldn't load default font or font material!") each time it is looked
// for in vain; sizes that are not numbers count as 0 and measured sizes are
// never negative.
#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Object;
struct CachedTextMesh;
struct GUIClipState;
struct InputEvent;

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int image = 0; // a Texture's instance ID, 0 for none
};

// What style drawing reads of the GUI state, and the flags and tooltips it
// sets there. clip and event may be null outside a GUI pass (then nothing
// is culled and the mouse is nowhere).
struct GUIStyleContext
{
    const GUIClipState* clip = nullptr;
    const InputEvent* event = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool enabled = true;
    bool allowHover = true;
    int hotControl = 0;
    int keyboardControl = 0;
    bool showKeyboardFocus = true;
    float pixelsPerPoint = 1.0f;
    // Outputs of DrawWithControlID.
    bool mouseUsed = false;
    UTF16String mouseTooltip;
    UTF16String keyboardTooltip;
};

// Where image and text go inside the padded rect, and the content's size.
struct GUIContentPlacement
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f size;
};
GUIContentPlacement PlaceGUIContent(const Rectf& padded, Vector2f imageSize, Vector2f textSize, int imagePosition, int alignment,
                                    Vector2f offset);

// The built-in "Arial.ttf", loaded once; null (and logged) while there is none.
Font* GetDefaultFont();
// A style's font, else the override GUIStyle::SetDefaultFont set, else the
// built-in font.
Font* GetGUIStyleFont(const GUIStyle& style);
// Slot 0 is the built-in game skin, loaded on first use; 1 and 2 stay empty.
Object* GetBuiltinSkin(int index);
Object* GetDefaultSkin();

// The cached mesh a style draws and measures text with; null without text
// rendering, with the image-only position or word wrap that leaves no width.
CachedTextMesh* GetGUIStyleTextMesh(const GUIStyle& style, const GUIStyleContext& context, const Rectf& rect, const GUIContent& content,
                                    ColorRGBA32 color);
