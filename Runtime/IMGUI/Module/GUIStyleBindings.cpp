// Script calls of VelkaEngine.GUIStyleState, .RectOffset and .GUIStyle.
// Each managed object keeps its native record in its first field: one its
// Init made (freed by its Cleanup), or for a state or offset taken from a
// style, a record inside the style's, which the managed object keeps alive
// by holding its style. Instance calls on an object without a record raise
// the null-reference exception "GetRef"; the static drawing and measuring
// calls take the style's record and do nothing (or answer 0) without one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModuleBindings.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace stylebindings
{
template<class T>
T& Record(MonoObject* self)
{
    T* record = self != nullptr ? WrapperNativeSlot<T>(self) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}


// The instance ID of an argument whose native object still exists, else 0.
int LiveInstanceID(MonoObject* wrapper)
{
    if (wrapper == nullptr || Scripting::GetCachedPtrFromScriptingWrapper(wrapper) == nullptr)
        return 0;
    const int id = Scripting::GetInstanceIDFromScriptingWrapper(wrapper);
    LockObjectCreation();
    const bool alive = Object::IDToPointer(id) != nullptr;
    UnlockObjectCreation();
    return alive ? id : 0;
}

// ---------------------------------------------------------------------------
// GUIStyleState

void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    GUIStyleState& state = Record<GUIStyleState>(self);
    state.background.instanceID = LiveInstanceID(texture);
}
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceIDThreadSafe(Record<GUIStyleState>(self).background.instanceID);
}
void GUIStyleState_INTERNAL_get_textColor(MonoObject* self, ColorRGBAf* out) { *out = Record<GUIStyleState>(self).textColor; }
void GUIStyleState_INTERNAL_set_textColor(MonoObject* self, const ColorRGBAf* value) { Record<GUIStyleState>(self).textColor = *value; }

// ---------------------------------------------------------------------------
// RectOffset

int RectOffset_get_left(MonoObject* self) { return Record<RectOffset>(self).left; }
void RectOffset_set_left(MonoObject* self, int value) { Record<RectOffset>(self).left = value; }
int RectOffset_get_right(MonoObject* self) { return Record<RectOffset>(self).right; }
void RectOffset_set_right(MonoObject* self, int value) { Record<RectOffset>(self).right = value; }
int RectOffset_get_top(MonoObject* self) { return Record<RectOffset>(self).top; }
void RectOffset_set_top(MonoObject* self, int value) { Record<RectOffset>(self).top = value; }
int RectOffset_get_bottom(MonoObject* self) { return Record<RectOffset>(self).bottom; }
void RectOffset_set_bottom(MonoObject* self, int value) { Record<RectOffset>(self).bottom = value; }
int RectOffset_get_horizontal(MonoObject* self)
{
    const RectOffset& offset = Record<RectOffset>(self);
    return offset.left + offset.right;
}
int RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset& offset = Record<RectOffset>(self);
    return offset.top + offset.bottom;
}
void RectOffset_INTERNAL_CALL_Add(MonoObject* self, const Rectf* rect, Rectf* out)
{
    const RectOffset& o = Record<RectOffset>(self);
    *out = Rectf(rect->x - float(o.left), rect->y - float(o.top), rect->width + float(o.left + o.right),
                 rect->height + float(o.top + o.bottom));
}
void RectOffset_INTERNAL_CALL_Remove(MonoObject* self, const Rectf* rect, Rectf* out)
{
    const RectOffset& o = Record<RectOffset>(self);
    *out = Rectf(rect->x + float(o.left), rect->y + float(o.top), rect->width - float(o.left + o.right),
                 rect->height - float(o.top + o.bottom));
}

// ---------------------------------------------------------------------------
// GUIStyle: records

void GUIStyle_InitCopy(MonoObject* self, MonoObject* source)
{
    if (self == nullptr)
        return;
    const GUIStyle* from = source != nullptr ? WrapperNativeSlot<GUIStyle>(source) : nullptr;
    if (from == nullptr)
    {
        CleanupWrapperNativeValue<GUIStyle>(self);
        Scripting::RaiseNullException("GetRef");
    }
    GUIStyle* copy = VELKA_NEW(GUIStyle, kMemMono)(*from);
    CleanupWrapperNativeValue<GUIStyle>(self);
    WrapperNativeSlot<GUIStyle>(self) = copy;
}
MonoString* GUIStyle_get_name(MonoObject* self) { return scripting_string_new(Record<GUIStyle>(self).name.c_str()); }
void GUIStyle_set_name(MonoObject* self, MonoString* name)
{
    GUIStyle& style = Record<GUIStyle>(self);
    style.name = scripting_cpp_string_for(name);
}

// The style's states and offsets by index; an index outside them is refused.
GUIStyleState& StateAt(GUIStyle& style, int index)
{
    if (index < 0 || index >= GUIStyle::kStateCount)
        Scripting::RaiseOutOfRangeException("GUIStyle state index %d is outside 0 to %d", index, GUIStyle::kStateCount - 1);
    return style.states[index];
}
RectOffset& OffsetAt(GUIStyle& style, int index)
{
    RectOffset* const offsets[] = {&style.border, &style.margin, &style.padding, &style.overflow};
    if (index < 0 || index >= int(std::size(offsets)))
        Scripting::RaiseOutOfRangeException("GUIStyle offset index %d is outside 0 to 3", index);
    return *offsets[index];
}
void* GUIStyle_GetStyleStatePtr(MonoObject* self, int index) { return &StateAt(Record<GUIStyle>(self), index); }
void GUIStyle_AssignStyleState(MonoObject* self, int index, const GUIStyleState* source)
{
    GUIStyleState& state = StateAt(Record<GUIStyle>(self), index);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    state = *source;
}
void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int index) { return &OffsetAt(Record<GUIStyle>(self), index); }
void GUIStyle_AssignRectOffset(MonoObject* self, int index, const RectOffset* source)
{
    RectOffset& offset = OffsetAt(Record<GUIStyle>(self), index);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    offset = *source;
}

int GUIStyle_get_imagePosition(MonoObject* self) { return Record<GUIStyle>(self).imagePosition; }
void GUIStyle_set_imagePosition(MonoObject* self, int value) { Record<GUIStyle>(self).imagePosition = value; }
int GUIStyle_get_alignment(MonoObject* self) { return Record<GUIStyle>(self).alignment; }
void GUIStyle_set_alignment(MonoObject* self, int value) { Record<GUIStyle>(self).alignment = value; }
bool GUIStyle_get_wordWrap(MonoObject* self) { return Record<GUIStyle>(self).wordWrap; }
void GUIStyle_set_wordWrap(MonoObject* self, bool value) { Record<GUIStyle>(self).wordWrap = value; }
int GUIStyle_get_clipping(MonoObject* self) { return Record<GUIStyle>(self).textClipping; }
void GUIStyle_set_clipping(MonoObject* self, int value) { Record<GUIStyle>(self).textClipping = value; }
void GUIStyle_INTERNAL_get_contentOffset(MonoObject* self, Vector2f* out)
{
    const imgui_detail::Offset2& offset = Record<GUIStyle>(self).contentOffset;
    *out = Vector2f(offset.x, offset.y);
}
void GUIStyle_INTERNAL_set_contentOffset(MonoObject* self, const Vector2f* value)
{
    imgui_detail::Offset2& offset = Record<GUIStyle>(self).contentOffset;
    offset.x = value->x;
    offset.y = value->y;
}
void GUIStyle_INTERNAL_get_Internal_clipOffset(MonoObject* self, Vector2f* out)
{
    const imgui_detail::Offset2& offset = Record<GUIStyle>(self).clipOffset;
    *out = Vector2f(offset.x, offset.y);
}
void GUIStyle_INTERNAL_set_Internal_clipOffset(MonoObject* self, const Vector2f* value)
{
    imgui_detail::Offset2& offset = Record<GUIStyle>(self).clipOffset;
    offset.x = value->x;
    offset.y = value->y;
}
float GUIStyle_get_fixedWidth(MonoObject* self) { return Record<GUIStyle>(self).fixedWidth; }
void GUIStyle_set_fixedWidth(MonoObject* self, float value) { Record<GUIStyle>(self).fixedWidth = value; }
float GUIStyle_get_fixedHeight(MonoObject* self) { return Record<GUIStyle>(self).fixedHeight; }
void GUIStyle_set_fixedHeight(MonoObject* self, float value) { Record<GUIStyle>(self).fixedHeight = value; }
bool GUIStyle_get_stretchWidth(MonoObject* self) { return Record<GUIStyle>(self).stretchWidth; }
void GUIStyle_set_stretchWidth(MonoObject* self, bool value) { Record<GUIStyle>(self).stretchWidth = value; }
bool GUIStyle_get_stretchHeight(MonoObject* self) { return Record<GUIStyle>(self).stretchHeight; }
void GUIStyle_set_stretchHeight(MonoObject* self, bool value) { Record<GUIStyle>(self).stretchHeight = value; }
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font)
{
    GUIStyle& style = Record<GUIStyle>(self);
    style.font.instanceID = LiveInstanceID(font);
}
MonoObject* GUIStyle_GetFontInternal(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceIDThreadSafe(Record<GUIStyle>(self).font.instanceID);
}
int GUIStyle_get_fontSize(MonoObject* self) { return Record<GUIStyle>(self).fontSize; }
void GUIStyle_set_fontSize(MonoObject* self, int value) { Record<GUIStyle>(self).fontSize = value; }
int GUIStyle_get_fontStyle(MonoObject* self) { return Record<GUIStyle>(self).fontStyle; }
void GUIStyle_set_fontStyle(MonoObject* self, int value) { Record<GUIStyle>(self).fontStyle = value; }
bool GUIStyle_get_richText(MonoObject* self) { return Record<GUIStyle>(self).richText; }
void GUIStyle_set_richText(MonoObject* self, bool value) { Record<GUIStyle>(self).richText = value; }

// ---------------------------------------------------------------------------
// GUIStyle: drawing and measuring

// At most what layout keeps: a huge script string costs no more than that.
constexpr int kKeptTextUnits = kMaxTextMeshCharacters + 1;

// The helpers every call runs are inline, so that the position-independent
// build inlines them into the calls.
// The string is read in the runtime's layout (MonoTypes.h) directly.
inline int KeptLength(MonoString* text)
{
    if (text == nullptr)
        return 0;
    int32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(text) + kMonoStringLengthOffset, sizeof(length));
    return std::min(int(length), kKeptTextUnits);
}

// Empties a text in place: a borrowed one owns nothing to free, and
// assigning an empty string would go through its copy and release.
inline void ClearText(UTF16String& out)
{
    if (out.owns)
        out = UTF16String();
    out.text = nullptr;
    out.length = 0;
}

// Borrows the text into units, which grow to the longest text seen: a
// converted content costs no allocation once they are big enough.
inline void BorrowText(MonoString* text, std::vector<char16_t>& units, UTF16String& out)
{
    ClearText(out);
    const int length = KeptLength(text);
    if (length <= 0)
        return;
    if (units.size() < size_t(length))
        units.resize(size_t(length));
    std::memcpy(units.data(), reinterpret_cast<const char*>(text) + kMonoStringCharsOffset, sizeof(char16_t) * size_t(length));
    out.text = units.data();
    out.length = length;
}

// Where a managed GUIContent keeps its text, image and tooltip; looked up
// once for each class (by its vtable).
struct ContentLayout
{
    // An object's first word, its vtable, is one per class and domain.
    const void* vtable = nullptr;
    int text = -1, image = -1, tooltip = -1;
};

template<class T>
T FieldAt(MonoObject* object, int offset)
{
    T value{};
    if (offset > 0)
        std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

int FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    return field != nullptr ? scripting_field_get_offset(field) : -1;
}

// The managed content in a native record; a null content is warned about
// and shows nothing.
// A converted content with the buffers its texts borrow, which live as long
// as it does.
struct HeldContent
{
    GUIContent content;
    std::vector<char16_t> textUnits;
    std::vector<char16_t> tooltipUnits;
};

inline GUIContent& ConvertContent(MonoObject* content, HeldContent& held)
{
    GUIContent& out = held.content;
    out.image = 0;
    if (content == nullptr)
    {
        ClearText(out.text);
        ClearText(out.tooltip);
        WarningString("GUIContent is null. Use GUIContent.none.");
        return out;
    }
    static ContentLayout s_Layout;
    const void* vtable = nullptr;
    std::memcpy(&vtable, content, sizeof(vtable));
    if (vtable != s_Layout.vtable)
    {
        MonoClass* klass = scripting_object_get_class(content);
        s_Layout.vtable = vtable;
        s_Layout.text = FieldOffset(klass, "m_Text");
        s_Layout.image = FieldOffset(klass, "m_Image");
        s_Layout.tooltip = FieldOffset(klass, "m_Tooltip");
    }
    BorrowText(FieldAt<MonoString*>(content, s_Layout.text), held.textUnits, out.text);
    BorrowText(FieldAt<MonoString*>(content, s_Layout.tooltip), held.tooltipUnits, out.tooltip);
    MonoObject* image = FieldAt<MonoObject*>(content, s_Layout.image);
    out.image = image != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(image) : 0;
    return out;
}

// The record every control's content is converted into, and the prefix
// label's own, so that a label drawn for a control keeps the control's.
inline HeldContent& ControlContent()
{
    static HeldContent s_Content;
    return s_Content;
}
inline HeldContent& PrefixLabelContent()
{
    static HeldContent s_Content;
    return s_Content;
}

// The GUI state's view for one style call, its results given back after.
struct StyleCall
{
    // Made in place: assigning a context copies its two tooltip texts.
    GUIStyleContext context = GetGUIStatePtr() != nullptr ? GetGUIStatePtr()->MakeStyleContext() : GUIStyleContext();
    ~StyleCall()
    {
        if (GUIState* state = GetGUIStatePtr())
            state->TakeStyleResults(context);
    }
};

// The record of Internal_Draw, as the managed struct lays it out.
struct DrawRecord
{
    const GUIStyle* style;
    Rectf position;
    int isHover, isActive, on, hasKeyboardFocus;
};
static_assert(sizeof(DrawRecord) == 40, "a pointer, a rect and four flags");

// The record of Internal_DrawWithTextSelection.
struct SelectionDrawRecord
{
    const GUIStyle* style;
    Rectf position;
    int firstPos, lastPos;
    ColorRGBAf cursorColor, selectionColor;
    int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};
static_assert(sizeof(SelectionDrawRecord) == 88, "a pointer, a rect, two indices, two colours and five flags");

float GUIStyle_Internal_GetLineHeight(const GUIStyle* style) { return style != nullptr ? style->GetLineHeight() : 0.0f; }

void GUIStyle_Internal_Draw(MonoObject* content, const DrawRecord* record)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (record == nullptr || record->style == nullptr)
        return;
    StyleCall call;
    record->style->Draw(call.context, record->position, converted, record->isHover != 0, record->isActive != 0, record->on != 0,
                        record->hasKeyboardFocus != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(const GUIStyle* style, const Rectf* position, MonoObject* content, int controlID, bool on)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (style == nullptr)
        return;
    StyleCall call;
    style->DrawWithControlID(call.context, *position, converted, controlID, on);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(const GUIStyle* style, const Rectf* position, MonoObject* content, int controlID,
                                                     bool on)
{
    GUIContent& converted = ConvertContent(content, PrefixLabelContent());
    if (style == nullptr)
        return;
    StyleCall call;
    style->DrawWithControlID(call.context, *position, converted, controlID, on);
}
float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* manager = GetGUIManager();
    return manager != nullptr ? manager->GetLastInputEventTime() : 0.0f;
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(const GUIStyle* style, const Rectf* position, MonoObject* content, int index,
                                                const ColorRGBAf* cursorColor)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (style == nullptr)
        return;
    StyleCall call;
    style->DrawCursor(call.context, *position, converted, index, *cursorColor);
}
void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const SelectionDrawRecord* record)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (record == nullptr || record->style == nullptr)
        return;
    StyleCall call;
    record->style->DrawWithTextSelection(call.context, record->position, converted, record->isHover != 0, record->isActive != 0,
                                         record->on != 0, record->hasKeyboardFocus != 0, record->drawSelectionAsComposition != 0,
                                         record->firstPos, record->lastPos, record->cursorColor, record->selectionColor);
}
void GUIStyle_SetDefaultFont(MonoObject* font)
{
    const int id = LiveInstanceID(font);
    GUIStyle::SetDefaultFont(id != 0 ? dynamic_cast<Font*>(Object::IDToPointer(id)) : nullptr);
}
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(const GUIStyle* style, const Rectf* position, MonoObject* content, int index,
                                                            Vector2f* out)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    *out = Vector2f(0.0f, 0.0f);
    if (style == nullptr)
        return;
    StyleCall call;
    *out = style->GetCursorPixelPosition(call.context, *position, converted, index);
}
int GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(const GUIStyle* style, const Rectf* position, MonoObject* content,
                                                         const Vector2f* cursorPixelPosition)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (style == nullptr)
        return 0;
    StyleCall call;
    return style->GetCursorStringIndex(call.context, *position, converted, *cursorPixelPosition);
}
int GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(const GUIStyle* style, MonoString* text, float width)
{
    if (style == nullptr)
        return 0;
    thread_local std::vector<char16_t> t_Units;
    UTF16String converted;
    BorrowText(text, t_Units, converted);
    return style->GetNumCharactersThatFitWithinWidth(converted, width);
}
void GUIStyle_Internal_CalcSize(const GUIStyle* style, MonoObject* content, Vector2f* out)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    *out = Vector2f(0.0f, 0.0f);
    if (style == nullptr)
        return;
    StyleCall call;
    *out = style->CalcSize(call.context, converted);
}
float GUIStyle_Internal_CalcHeight(const GUIStyle* style, MonoObject* content, float width)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    if (style == nullptr)
        return 0.0f;
    StyleCall call;
    return style->CalcHeight(call.context, converted, width);
}
void GUIStyle_Internal_CalcMinMaxWidth(const GUIStyle* style, MonoObject* content, float* minWidth, float* maxWidth)
{
    GUIContent& converted = ConvertContent(content, ControlContent());
    *minWidth = *maxWidth = 0.0f;
    if (style == nullptr)
        return;
    StyleCall call;
    style->CalcMinMaxWidth(call.context, converted, minWidth, maxWidth);
}
} // namespace stylebindings

#define VELKA_GUI_STYLE_STATE_BINDINGS_LIST(X)                                                                  \
    X("VelkaEngine.GUIStyleState::Init", InitWrapperNativeValue<GUIStyleState>)                                 \
    X("VelkaEngine.GUIStyleState::Cleanup", CleanupWrapperNativeValue<GUIStyleState>)                           \
    X("VelkaEngine.GUIStyleState::SetBackgroundInternal", stylebindings::GUIStyleState_SetBackgroundInternal)   \
    X("VelkaEngine.GUIStyleState::GetBackgroundInternal", stylebindings::GUIStyleState_GetBackgroundInternal)   \
    X("VelkaEngine.GUIStyleState::INTERNAL_get_textColor", stylebindings::GUIStyleState_INTERNAL_get_textColor) \
    X("VelkaEngine.GUIStyleState::INTERNAL_set_textColor", stylebindings::GUIStyleState_INTERNAL_set_textColor)
VELKA_INTERNAL_CALL_TABLE(kGUIStyleStateBindings, VELKA_GUI_STYLE_STATE_BINDINGS_LIST)
#undef VELKA_GUI_STYLE_STATE_BINDINGS_LIST

#define VELKA_RECT_OFFSET_BINDINGS_LIST(X)                                                      \
    X("VelkaEngine.RectOffset::Init", InitWrapperNativeValue<RectOffset>)                       \
    X("VelkaEngine.RectOffset::Cleanup", CleanupWrapperNativeValue<RectOffset>)                 \
    X("VelkaEngine.RectOffset::get_left", stylebindings::RectOffset_get_left)                   \
    X("VelkaEngine.RectOffset::set_left", stylebindings::RectOffset_set_left)                   \
    X("VelkaEngine.RectOffset::get_right", stylebindings::RectOffset_get_right)                 \
    X("VelkaEngine.RectOffset::set_right", stylebindings::RectOffset_set_right)                 \
    X("VelkaEngine.RectOffset::get_top", stylebindings::RectOffset_get_top)                     \
    X("VelkaEngine.RectOffset::set_top", stylebindings::RectOffset_set_top)                     \
    X("VelkaEngine.RectOffset::get_bottom", stylebindings::RectOffset_get_bottom)               \
    X("VelkaEngine.RectOffset::set_bottom", stylebindings::RectOffset_set_bottom)               \
    X("VelkaEngine.RectOffset::get_horizontal", stylebindings::RectOffset_get_horizontal)       \
    X("VelkaEngine.RectOffset::get_vertical", stylebindings::RectOffset_get_vertical)           \
    X("VelkaEngine.RectOffset::INTERNAL_CALL_Add", stylebindings::RectOffset_INTERNAL_CALL_Add) \
    X("VelkaEngine.RectOffset::INTERNAL_CALL_Remove", stylebindings::RectOffset_INTERNAL_CALL_Remove)
VELKA_INTERNAL_CALL_TABLE(kRectOffsetBindings, VELKA_RECT_OFFSET_BINDINGS_LIST)
#undef VELKA_RECT_OFFSET_BINDINGS_LIST

#define VELKA_GUI_STYLE_BINDINGS_LIST(X)                                                                                              \
    X("VelkaEngine.GUIStyle::Init", InitWrapperNativeValue<GUIStyle>)                                                                 \
    X("VelkaEngine.GUIStyle::InitCopy", stylebindings::GUIStyle_InitCopy)                                                             \
    X("VelkaEngine.GUIStyle::Cleanup", CleanupWrapperNativeValue<GUIStyle>)                                                           \
    X("VelkaEngine.GUIStyle::get_name", stylebindings::GUIStyle_get_name)                                                             \
    X("VelkaEngine.GUIStyle::set_name", stylebindings::GUIStyle_set_name)                                                             \
    X("VelkaEngine.GUIStyle::GetStyleStatePtr", stylebindings::GUIStyle_GetStyleStatePtr)                                             \
    X("VelkaEngine.GUIStyle::AssignStyleState", stylebindings::GUIStyle_AssignStyleState)                                             \
    X("VelkaEngine.GUIStyle::GetRectOffsetPtr", stylebindings::GUIStyle_GetRectOffsetPtr)                                             \
    X("VelkaEngine.GUIStyle::AssignRectOffset", stylebindings::GUIStyle_AssignRectOffset)                                             \
    X("VelkaEngine.GUIStyle::get_imagePosition", stylebindings::GUIStyle_get_imagePosition)                                           \
    X("VelkaEngine.GUIStyle::set_imagePosition", stylebindings::GUIStyle_set_imagePosition)                                           \
    X("VelkaEngine.GUIStyle::get_alignment", stylebindings::GUIStyle_get_alignment)                                                   \
    X("VelkaEngine.GUIStyle::set_alignment", stylebindings::GUIStyle_set_alignment)                                                   \
    X("VelkaEngine.GUIStyle::get_wordWrap", stylebindings::GUIStyle_get_wordWrap)                                                     \
    X("VelkaEngine.GUIStyle::set_wordWrap", stylebindings::GUIStyle_set_wordWrap)                                                     \
    X("VelkaEngine.GUIStyle::get_clipping", stylebindings::GUIStyle_get_clipping)                                                     \
    X("VelkaEngine.GUIStyle::set_clipping", stylebindings::GUIStyle_set_clipping)                                                     \
    X("VelkaEngine.GUIStyle::INTERNAL_get_contentOffset", stylebindings::GUIStyle_INTERNAL_get_contentOffset)                         \
    X("VelkaEngine.GUIStyle::INTERNAL_set_contentOffset", stylebindings::GUIStyle_INTERNAL_set_contentOffset)                         \
    X("VelkaEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", stylebindings::GUIStyle_INTERNAL_get_Internal_clipOffset)             \
    X("VelkaEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", stylebindings::GUIStyle_INTERNAL_set_Internal_clipOffset)             \
    X("VelkaEngine.GUIStyle::get_fixedWidth", stylebindings::GUIStyle_get_fixedWidth)                                                 \
    X("VelkaEngine.GUIStyle::set_fixedWidth", stylebindings::GUIStyle_set_fixedWidth)                                                 \
    X("VelkaEngine.GUIStyle::get_fixedHeight", stylebindings::GUIStyle_get_fixedHeight)                                               \
    X("VelkaEngine.GUIStyle::set_fixedHeight", stylebindings::GUIStyle_set_fixedHeight)                                               \
    X("VelkaEngine.GUIStyle::get_stretchWidth", stylebindings::GUIStyle_get_stretchWidth)                                             \
    X("VelkaEngine.GUIStyle::set_stretchWidth", stylebindings::GUIStyle_set_stretchWidth)                                             \
    X("VelkaEngine.GUIStyle::get_stretchHeight", stylebindings::GUIStyle_get_stretchHeight)                                           \
    X("VelkaEngine.GUIStyle::set_stretchHeight", stylebindings::GUIStyle_set_stretchHeight)                                           \
    X("VelkaEngine.GUIStyle::Internal_GetLineHeight", stylebindings::GUIStyle_Internal_GetLineHeight)                                 \
    X("VelkaEngine.GUIStyle::SetFontInternal", stylebindings::GUIStyle_SetFontInternal)                                               \
    X("VelkaEngine.GUIStyle::GetFontInternal", stylebindings::GUIStyle_GetFontInternal)                                               \
    X("VelkaEngine.GUIStyle::get_fontSize", stylebindings::GUIStyle_get_fontSize)                                                     \
    X("VelkaEngine.GUIStyle::set_fontSize", stylebindings::GUIStyle_set_fontSize)                                                     \
    X("VelkaEngine.GUIStyle::get_fontStyle", stylebindings::GUIStyle_get_fontStyle)                                                   \
    X("VelkaEngine.GUIStyle::set_fontStyle", stylebindings::GUIStyle_set_fontStyle)                                                   \
    X("VelkaEngine.GUIStyle::get_richText", stylebindings::GUIStyle_get_richText)                                                     \
    X("VelkaEngine.GUIStyle::set_richText", stylebindings::GUIStyle_set_richText)                                                     \
    X("VelkaEngine.GUIStyle::Internal_Draw", stylebindings::GUIStyle_Internal_Draw)                                                   \
    X("VelkaEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", stylebindings::GUIStyle_INTERNAL_CALL_Internal_Draw2)                     \
    X("VelkaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel", stylebindings::GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel) \
    X("VelkaEngine.GUIStyle::Internal_GetCursorFlashOffset", stylebindings::GUIStyle_Internal_GetCursorFlashOffset)                   \
    X("VelkaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", stylebindings::GUIStyle_INTERNAL_CALL_Internal_DrawCursor)           \
    X("VelkaEngine.GUIStyle::Internal_DrawWithTextSelection", stylebindings::GUIStyle_Internal_DrawWithTextSelection)                 \
    X("VelkaEngine.GUIStyle::SetDefaultFont", stylebindings::GUIStyle_SetDefaultFont)                                                 \
    X("VelkaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",                                                          \
      stylebindings::GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition)                                                          \
    X("VelkaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",                                                            \
      stylebindings::GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex)                                                            \
    X("VelkaEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",                                                            \
      stylebindings::GUIStyle_Internal_GetNumCharactersThatFitWithinWidth)                                                            \
    X("VelkaEngine.GUIStyle::Internal_CalcSize", stylebindings::GUIStyle_Internal_CalcSize)                                           \
    X("VelkaEngine.GUIStyle::Internal_CalcHeight", stylebindings::GUIStyle_Internal_CalcHeight)                                       \
    X("VelkaEngine.GUIStyle::Internal_CalcMinMaxWidth", stylebindings::GUIStyle_Internal_CalcMinMaxWidth)
VELKA_INTERNAL_CALL_TABLE(kGUIStyleBindings, VELKA_GUI_STYLE_BINDINGS_LIST)
#undef VELKA_GUI_STYLE_BINDINGS_LIST

void RegisterGUIStyleStateBindings() { RegisterInternalCallTable(kGUIStyleStateBindings); }
void RegisterRectOffsetBindings() { RegisterInternalCallTable(kRectOffsetBindings); }
void RegisterGUIStyleBindings() { RegisterInternalCallTable(kGUIStyleBindings); }
