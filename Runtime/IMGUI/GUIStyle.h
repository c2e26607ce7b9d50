#pragma once
// The immediate-mode GUI's style values as scripts hold them: RectOffset,
// GUIStyleState and GUIStyle, plain values with their stored layouts. The
// stored form of a style is fixed: its states, offsets and font are read by
// their children's names whatever type name was stored, its numbers and
// name are converted when stored under another type, and a child the data
// lacks keeps the value it had.
// Plain values: any thread, one thread per value.
#include <type_traits>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

namespace imgui_detail
{
// Children read by their own children's names in the tolerant reader; a
// plain named transfer for every other kind.
template<class T, class TransferFunction>
void TransferUnchecked(TransferFunction& transfer, T& value, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        ConversionFunction converter = nullptr;
        const int found = transfer.BeginTransfer(name, SerializeTraits<T>::GetTypeString(&value), &converter, true);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            SerializeTraits<T>::Transfer(value, transfer);
        else if (converter != nullptr)
            converter(&value, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(value, name);
}

// An object reference by instance ID, stored under a fixed class name.
template<const char* kTypeName>
struct Reference
{
    int instanceID = 0;
    static constexpr const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};
inline constexpr char kTexture2DReferenceName[] = "PPtr<Texture2D>";
inline constexpr char kFontReferenceName[] = "PPtr<Font>";

struct Offset2
{
    float x = 0, y = 0;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct StateColor
{
    ColorRGBAf& color;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r");
        transfer.Transfer(color.g, "g");
        transfer.Transfer(color.b, "b");
        transfer.Transfer(color.a, "a");
    }
};
} // namespace imgui_detail

struct RectOffset
{
    SInt32 left = 0, right = 0, top = 0, bottom = 0;

    static constexpr const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

struct GUIStyleState
{
    imgui_detail::Reference<imgui_detail::kTexture2DReferenceName> background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    static constexpr const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        imgui_detail::StateColor color{textColor};
        imgui_detail::TransferUnchecked(transfer, background, "m_Background");
        imgui_detail::TransferUnchecked(transfer, color, "m_TextColor");
    }
};

class Font;
struct GUIContent;
struct GUIStyleContext;
class UTF16String;

struct GUIStyle
{
    enum
    {
        kStateCount = 8
    };

    VelkaStr name;
    // Normal, hover, active, focused, then the four "on" states.
    GUIStyleState states[kStateCount];
    RectOffset border, margin, padding, overflow;
    imgui_detail::Reference<imgui_detail::kFontReferenceName> font;
    SInt32 fontSize = 0;
    SInt32 fontStyle = 0;
    SInt32 alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    SInt32 textClipping = 0;
    SInt32 imagePosition = 0;
    imgui_detail::Offset2 contentOffset;
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    bool stretchWidth = true;
    bool stretchHeight = false;
    // Set by scripts while they draw scrolled text; never stored.
    imgui_detail::Offset2 clipOffset;

    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Drawing and measuring, in the immediate-mode GUI's drawing library
    // (Runtime/IMGUI/Drawing/GUIStyleDrawing.h): only code linking it calls
    // these.
    const GUIStyleState& GetStyleState(const GUIStyleContext& context, bool hover, bool active, bool on, bool keyboardFocus) const;
    void Draw(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool keyboardFocus) const;
    void DrawWithControlID(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int controlID, bool on) const;
    void DrawCursor(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int index, const ColorRGBAf& cursorColor) const;
    void DrawWithTextSelection(GUIStyleContext& context, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                               bool keyboardFocus, bool drawSelectionAsComposition, int first, int last, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    Vector2f CalcSize(const GUIStyleContext& context, const GUIContent& content) const;
    float CalcHeight(const GUIStyleContext& context, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIStyleContext& context, const GUIContent& content, float* minWidth, float* maxWidth) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(const GUIStyleContext& context, const Rectf& rect, const GUIContent& content, int index) const;
    int GetCursorStringIndex(const GUIStyleContext& context, const Rectf& rect, const GUIContent& content, Vector2f position) const;
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;
    // The font styles without their own use (null: the built-in one).
    static void SetDefaultFont(Font* font);
};

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    using imgui_detail::TransferUnchecked;
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    transfer.Transfer(name, "m_Name");
    transfer.Align();
    for (int i = 0; i < kStateCount; ++i)
        TransferUnchecked(transfer, states[i], kStateNames[i]);
    TransferUnchecked(transfer, border, "m_Border");
    TransferUnchecked(transfer, margin, "m_Margin");
    TransferUnchecked(transfer, padding, "m_Padding");
    TransferUnchecked(transfer, overflow, "m_Overflow");
    TransferUnchecked(transfer, font, "m_Font");
    transfer.Transfer(fontSize, "m_FontSize");
    transfer.Transfer(fontStyle, "m_FontStyle");
    transfer.Transfer(alignment, "m_Alignment");
    transfer.Transfer(wordWrap, "m_WordWrap");
    transfer.Transfer(richText, "m_RichText");
    transfer.Align();
    transfer.Transfer(textClipping, "m_TextClipping");
    transfer.Transfer(imagePosition, "m_ImagePosition");
    TransferUnchecked(transfer, contentOffset, "m_ContentOffset");
    transfer.Transfer(fixedWidth, "m_FixedWidth");
    transfer.Transfer(fixedHeight, "m_FixedHeight");
    transfer.Transfer(stretchWidth, "m_StretchWidth");
    transfer.Transfer(stretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The nine references a style holds, in the order they are stored (the
// eight state backgrounds, then the font).
template<class F>
void ForEachStyleReference(GUIStyle& style, F&& f)
{
    for (GUIStyleState& state : style.states)
        f(state.background.instanceID);
    f(style.font.instanceID);
}
