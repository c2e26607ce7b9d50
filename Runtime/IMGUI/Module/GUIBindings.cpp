// The GUI's script calls that the GUI state and manager answer: colours and
// flags of the GUI, and the native event behind Event.current. Each call
// outside module setup and cleanup (no GUI state) does nothing and answers
// 0.
#include <string>

#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/IMGUI/Module/IMGUIModuleBindings.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace guibindings
{
// Looked up again by each call and never kept here, as the state exists just between module setup
// and cleanup.
GUIState* State() { return GetGUIStatePtr(); }

// out is written on both paths, so the managed side never reads an unset value; without a state it
// gets a default-constructed colour. The other two colour getters follow the same pattern.
void GUI_INTERNAL_get_color(ColorRGBAf* out) { *out = State() ? State()->m_Color : ColorRGBAf(); }
void GUI_INTERNAL_set_color(const ColorRGBAf* value)
{
    // A colour set while there is no state is lost: nothing stores it for a later setup.
    if (State())
        State()->m_Color = *value;
}
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* out) { *out = State() ? State()->m_BackgroundColor : ColorRGBAf(); }
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value)
{
    if (State())
        State()->m_BackgroundColor = *value;
}
void GUI_INTERNAL_get_contentColor(ColorRGBAf* out) { *out = State() ? State()->m_ContentColor : ColorRGBAf(); }
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value)
{
    if (State())
        State()->m_ContentColor = *value;
}
bool GUI_get_changed() { return State() && State()->m_Changed != 0; }
void GUI_set_changed(bool value)
{
    if (State())
        State()->m_Changed = value ? 1 : 0;
}
// Without a state the GUI reads as disabled, so a script that sets true there still reads false.
bool GUI_get_enabled() { return State() && State()->m_Enabled != 0; }
void GUI_set_enabled(bool value)
{
    if (State())
        State()->m_Enabled = value ? 1 : 0;
}
int GUI_get_depth() { return State() ? State()->m_Depth : 0; }
void GUI_set_depth(int value)
{
    if (State())
        State()->m_Depth = value;
}
void GUI_SetNextControlName(MonoString* name)
{
    // A null name is passed on as null, not as an empty string. The converted string is a
    // temporary that dies at the end of this statement, so the state must copy a name it wants to
    // keep; the same holds for FocusControl.
    if (State())
        State()->SetNextControlName(name != nullptr ? scripting_cpp_string_for(name).c_str() : nullptr);
}
// Answers an empty string, not null, when there is no state; the tooltip getters below answer null
// instead.
MonoString* GUI_GetNameOfFocusedControl() { return scripting_string_new(State() ? State()->GetNameOfFocusedControl().c_str() : ""); }
void GUI_FocusControl(MonoString* name)
{
    if (State())
        State()->FocusControl(name != nullptr ? scripting_cpp_string_for(name).c_str() : nullptr);
}

void GUI_Internal_SetTooltip(MonoString* text)
{
    if (State() == nullptr)
        return;
    if (text == nullptr)
        State()->SetTooltip(nullptr);
    else
    {
        // The text is converted into a local that is gone after this block, so SetTooltip must not
        // keep its address.
        const UTF16String tooltip(scripting_cpp_string_for(text).c_str());
        State()->SetTooltip(&tooltip);
    }
}
MonoString* ToScriptString(const UTF16String* text)
{
    if (text == nullptr)
        return nullptr;
    // The text comes as a pointer and a length and need not end in a zero, while the call below
    // gets no length. The copy adds the terminator: a tooltip of length 3 becomes 3 units and a
    // zero. A null pointer is swapped for u"" because the constructor may not take null; its
    // length must then be 0, since u"" holds a single unit.
    const std::u16string terminated(text->text != nullptr ? text->text : u"", size_t(text->length));
    return scripting_string_new_utf16(terminated.c_str());
}
// Null can mean no state or no tooltip; a tooltip of length 0 gives an empty string instead.
MonoString* GUI_Internal_GetTooltip() { return State() ? ToScriptString(State()->GetTooltip()) : nullptr; }
MonoString* GUI_Internal_GetMouseTooltip() { return State() ? ToScriptString(State()->GetMouseTooltip()) : nullptr; }
void GUI_INTERNAL_CALL_DragWindow(const Rectf* rect)
{
    if (State())
        GUIWindows::DragWindow(*State(), *rect);
}
void GUI_BringWindowToFront(int id)
{
    if (State())
        GUIWindows::BringWindowToFront(*State(), id);
}
void GUI_BringWindowToBack(int id)
{
    if (State())
        GUIWindows::BringWindowToBack(*State(), id);
}
void GUI_FocusWindow(int id)
{
    if (State())
        GUIWindows::FocusWindow(*State(), id);
}
// Unfocusing is focusing the id -1, so a script calling FocusWindow(-1) gets the same result.
void GUI_UnfocusWindow() { GUI_FocusWindow(-1); }
void GUI_Internal_BeginWindows()
{
    if (State())
        GUIWindows::BeginWindows(*State(), false, true);
}
void GUI_Internal_EndWindows()
{
    if (State())
        GUIWindows::EndWindows(*State(), true);
}
void GUILayoutUtility_Internal_GetWindowRect(int id, Rectf* out) { *out = State() ? GUIWindows::GetWindowRect(*State(), id) : Rectf(); }
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect)
{
    if (State())
        GUIWindows::MoveWindow(*State(), id, *rect);
}
void GUILayoutUtility_GetWindowsBounds(Rectf* out) { *out = State() ? GUIWindows::GetWindowsBounds(*State()) : Rectf(); }
// The master event wraps the state's own record, which the state keeps.
void* Event_Internal_GetNativeEvent() { return State() ? &State()->GetEvent() : nullptr; }
int Event_GetTypeForControl(MonoObject* self, int controlID)
{
    // The record pointer sits straight after the object header, the same slot the calls in
    // EventBindings.cpp use, so a change to that layout must be made in both places.
    InputEvent* event = self != nullptr ? *reinterpret_cast<InputEvent**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize) : nullptr;
    // Three cases: no record (or a null self) gives kIgnore, with or without a state; a record
    // without a state gives its stored type; with both, the state decides for the control. Nothing
    // is raised here.
    if (event == nullptr || State() == nullptr)
        return event != nullptr ? event->type : int(InputEvent::kIgnore);
    return State()->GetTypeForControl(*event, controlID);
}
// A null string leaves the matching member as GUIContent constructs it. The image is passed
// through as an instance ID, which DoWindow below copies to imageInstanceID.
GUIContent ContentOf(MonoString* text, MonoString* tooltip, int image)
{
    GUIContent content;
    if (text != nullptr)
        content.text = UTF16String(scripting_cpp_string_for(text).c_str());
    if (tooltip != nullptr)
        content.tooltip = UTF16String(scripting_cpp_string_for(tooltip).c_str());
    content.image = image;
    return content;
}
// A script's style, or for none (or one never constructed) a blank style
// that draws nothing.
GUIStyle& StyleOf(MonoObject* style)
{
    if (GUIStyle* native = WrapperNativeValue<GUIStyle>(style))
        return *native;
    // Static, so the returned reference outlives this function. It is rebuilt on each use because
    // callers pass it on as a non-const style, and a change made during one draw would otherwise
    // show in the next. Calls without a style share this one object, so the reference must not be
    // kept past the call.
    static GUIStyle s_Blank;
    s_Blank = GUIStyle();
    return s_Blank;
}
void GUI_INTERNAL_CALL_DoLabel(const Rectf* rect, MonoString* text, MonoString* tooltip, int image, MonoObject* style)
{
    // The content is a temporary that lasts until DoLabel returns, so the state must not keep
    // pointers into it. Without a state neither content nor style is built.
    if (State())
        State()->DoLabel(*rect, ContentOf(text, tooltip, image), StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoButton(const Rectf* rect, MonoString* text, MonoString* tooltip, int image, MonoObject* style)
{
    // The && stops before the strings are converted when there is no state, and the button reads
    // as not pressed.
    return State() && State()->DoButton(*rect, ContentOf(text, tooltip, image), StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoToggle(const Rectf* rect, int id, bool value, MonoString* text, MonoString* tooltip, int image, MonoObject* style)
{
    // Without a state the toggle keeps its value: true comes back as true. A fixed false would
    // read as the user switching it off.
    if (State() == nullptr)
        return value;
    return State()->DoToggle(*rect, id, value, ContentOf(text, tooltip, image), StyleOf(style));
}
void GUI_INTERNAL_CALL_DoWindow(int id, const Rectf* rect, MonoObject* function, MonoString* text, MonoString* tooltip, int image,
                                MonoObject* style, bool forceRect, bool modal, Rectf* out)
{
    // The caller's rectangle is handed back unchanged, so a window keeps its place and size while
    // there is no state.
    if (State() == nullptr)
    {
        *out = *rect;
        return;
    }
    const GUIContent content = ContentOf(text, tooltip, image);
    GUIWindows::Content title;
    title.title = content.text;
    title.tooltip = content.tooltip;
    title.imageInstanceID = content.image;
    *out = GUIWindows::DoWindow(*State(), id, *rect, function, title, style, nullptr, forceRect, modal);
}
} // namespace guibindings

// Two Event calls are listed here besides those in EventBindings.cpp, so a change to how scripts
// reach an event's record must cover both files. A backslash must end each row but the last.
#define VELKA_IMGUI_BINDINGS_LIST(X)                                                                                                      \
    X("VelkaEngine.GUI::INTERNAL_get_color", guibindings::GUI_INTERNAL_get_color)                                                         \
    X("VelkaEngine.GUI::INTERNAL_set_color", guibindings::GUI_INTERNAL_set_color)                                                         \
    X("VelkaEngine.GUI::INTERNAL_get_backgroundColor", guibindings::GUI_INTERNAL_get_backgroundColor)                                     \
    X("VelkaEngine.GUI::INTERNAL_set_backgroundColor", guibindings::GUI_INTERNAL_set_backgroundColor)                                     \
    X("VelkaEngine.GUI::INTERNAL_get_contentColor", guibindings::GUI_INTERNAL_get_contentColor)                                           \
    X("VelkaEngine.GUI::INTERNAL_set_contentColor", guibindings::GUI_INTERNAL_set_contentColor)                                           \
    X("VelkaEngine.GUI::get_changed", guibindings::GUI_get_changed)                                                                       \
    X("VelkaEngine.GUI::set_changed", guibindings::GUI_set_changed)                                                                       \
    X("VelkaEngine.GUI::get_enabled", guibindings::GUI_get_enabled)                                                                       \
    X("VelkaEngine.GUI::set_enabled", guibindings::GUI_set_enabled)                                                                       \
    X("VelkaEngine.GUI::get_depth", guibindings::GUI_get_depth)                                                                           \
    X("VelkaEngine.GUI::set_depth", guibindings::GUI_set_depth)                                                                           \
    X("VelkaEngine.GUI::SetNextControlName", guibindings::GUI_SetNextControlName)                                                         \
    X("VelkaEngine.GUI::GetNameOfFocusedControl", guibindings::GUI_GetNameOfFocusedControl)                                               \
    X("VelkaEngine.GUI::FocusControl", guibindings::GUI_FocusControl)                                                                     \
    X("VelkaEngine.GUI::Internal_SetTooltip", guibindings::GUI_Internal_SetTooltip)                                                       \
    X("VelkaEngine.GUI::Internal_GetTooltip", guibindings::GUI_Internal_GetTooltip)                                                       \
    X("VelkaEngine.GUI::Internal_GetMouseTooltip", guibindings::GUI_Internal_GetMouseTooltip)                                             \
    X("VelkaEngine.GUI::INTERNAL_CALL_DragWindow", guibindings::GUI_INTERNAL_CALL_DragWindow)                                             \
    X("VelkaEngine.GUI::BringWindowToFront", guibindings::GUI_BringWindowToFront)                                                         \
    X("VelkaEngine.GUI::BringWindowToBack", guibindings::GUI_BringWindowToBack)                                                           \
    X("VelkaEngine.GUI::FocusWindow", guibindings::GUI_FocusWindow)                                                                       \
    X("VelkaEngine.GUI::UnfocusWindow", guibindings::GUI_UnfocusWindow)                                                                   \
    X("VelkaEngine.GUI::Internal_BeginWindows", guibindings::GUI_Internal_BeginWindows)                                                   \
    X("VelkaEngine.GUI::Internal_EndWindows", guibindings::GUI_Internal_EndWindows)                                                       \
    X("VelkaEngine.GUILayoutUtility::Internal_GetWindowRect", guibindings::GUILayoutUtility_Internal_GetWindowRect)                       \
    X("VelkaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", guibindings::GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow) \
    X("VelkaEngine.GUILayoutUtility::GetWindowsBounds", guibindings::GUILayoutUtility_GetWindowsBounds)                                   \
    X("VelkaEngine.Event::Internal_GetNativeEvent", guibindings::Event_Internal_GetNativeEvent)                                           \
    X("VelkaEngine.Event::GetTypeForControl", guibindings::Event_GetTypeForControl)                                                       \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoLabel", guibindings::GUI_INTERNAL_CALL_DoLabel)                                                   \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoButton", guibindings::GUI_INTERNAL_CALL_DoButton)                                                 \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoToggle", guibindings::GUI_INTERNAL_CALL_DoToggle)                                                 \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoWindow", guibindings::GUI_INTERNAL_CALL_DoWindow)
VELKA_INTERNAL_CALL_TABLE(kIMGUIBindings, VELKA_IMGUI_BINDINGS_LIST)
#undef VELKA_IMGUI_BINDINGS_LIST

void RegisterIMGUIInternalCalls()
{
    // The table above goes in first; the style, rect offset, utility and clip calls have
    // registration functions of their own.
    RegisterInternalCallTable(kIMGUIBindings);
    RegisterGUIStyleStateBindings();
    RegisterRectOffsetBindings();
    RegisterGUIStyleBindings();
    RegisterGUIUtilityBindings();
    RegisterGUIClipBindings();
}
