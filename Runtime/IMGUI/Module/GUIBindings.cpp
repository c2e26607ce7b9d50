// VelkaEngine.GUI, GUILayoutUtility and GUISettings over the GUI state, its
// windows and the GUI's materials, and the order in which the module
// registers all of its tables. Each call outside module setup and cleanup
// (no GUI state) does nothing and answers 0.
#include <string>

#include "External/Win32/Caret.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"

#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/IMGUI/Module/IMGUIModuleBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"

namespace guibindings
{
GUIState* State() { return GetGUIStatePtr(); }

void GUI_INTERNAL_get_color(ColorRGBAf* out) { *out = State() ? State()->m_Color : ColorRGBAf(); }
void GUI_INTERNAL_set_color(const ColorRGBAf* value)
{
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
    if (State())
        State()->SetNextControlName(name != nullptr ? scripting_cpp_string_for(name).c_str() : nullptr);
}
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
        const UTF16String tooltip(scripting_cpp_string_for(text).c_str());
        State()->SetTooltip(&tooltip);
    }
}
MonoString* ToScriptString(const UTF16String* text)
{
    if (text == nullptr)
        return nullptr;
    const std::u16string terminated(text->text != nullptr ? text->text : u"", size_t(text->length));
    return scripting_string_new_utf16(terminated.c_str());
}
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
// The managed GUIContent's fields, found once per class.
struct ContentFields
{
    MonoClass* klass = nullptr;
    int text = -1;
    int image = -1;
    int tooltip = -1;
};

int FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    return field != nullptr ? int(monoapi::mono_field_get_offset(field)) : -1;
}

template<class T>
T FieldAt(MonoObject* object, int offset)
{
    return offset >= 0 ? *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset) : T();
}

// One record, reused by every call; a null content logs and reads as empty.
const GUIContent& ConvertGUIContent(MonoObject* content)
{
    static GUIContent s_Content;
    static ContentFields s_Fields;
    s_Content = GUIContent();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return s_Content;
    }
    MonoClass* klass = monoapi::mono_object_get_class(content);
    if (klass != s_Fields.klass)
    {
        s_Fields.klass = klass;
        s_Fields.text = FieldOffset(klass, "m_Text");
        s_Fields.image = FieldOffset(klass, "m_Image");
        s_Fields.tooltip = FieldOffset(klass, "m_Tooltip");
    }
    if (MonoString* text = FieldAt<MonoString*>(content, s_Fields.text))
        s_Content.text = UTF16String(scripting_cpp_string_for(text).c_str());
    if (MonoString* tooltip = FieldAt<MonoString*>(content, s_Fields.tooltip))
        s_Content.tooltip = UTF16String(scripting_cpp_string_for(tooltip).c_str());
    s_Content.image = Scripting::GetInstanceIDFromScriptingWrapper(FieldAt<MonoObject*>(content, s_Fields.image));
    return s_Content;
}

// A script's style, or for none (or one never constructed) a blank style
// that draws nothing.
GUIStyle& StyleOf(MonoObject* style)
{
    if (GUIStyle* native = WrapperNativeValue<GUIStyle>(style))
        return *native;
    static GUIStyle s_Blank;
    s_Blank = GUIStyle();
    return s_Blank;
}
void GUI_INTERNAL_CALL_DoLabel(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    const GUIContent& converted = ConvertGUIContent(content);
    if (State())
        State()->DoLabel(*rect, converted, StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoButton(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    const GUIContent& converted = ConvertGUIContent(content);
    return State() && State()->DoButton(*rect, converted, StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoToggle(const Rectf* rect, int id, bool value, MonoObject* content, MonoObject* style)
{
    const GUIContent& converted = ConvertGUIContent(content);
    if (State() == nullptr)
        return value;
    return State()->DoToggle(*rect, id, value, converted, StyleOf(style));
}
void DoWindow(int id, const Rectf* rect, MonoObject* function, MonoObject* content, MonoObject* style, MonoObject* skin, bool forceRect,
              bool modal, Rectf* out)
{
    const GUIContent& converted = ConvertGUIContent(content);
    if (State() == nullptr)
    {
        *out = *rect;
        return;
    }
    GUIWindows::Content title;
    title.title = converted.text;
    title.tooltip = converted.tooltip;
    title.imageInstanceID = converted.image;
    *out = GUIWindows::DoWindow(*State(), id, *rect, function, title, style, skin, forceRect, modal);
}
void GUI_INTERNAL_CALL_DoWindow(int id, const Rectf* rect, MonoObject* function, MonoObject* title, MonoObject* style, MonoObject* skin,
                                bool forceRect, Rectf* out)
{
    DoWindow(id, rect, function, title, style, skin, forceRect, false, out);
}
void GUI_INTERNAL_CALL_DoModalWindow(int id, const Rectf* rect, MonoObject* function, MonoObject* content, MonoObject* style,
                                     MonoObject* skin, Rectf* out)
{
    DoWindow(id, rect, function, content, style, skin, true, true, out);
}
void GUI_InitializeGUIClipTexture() { GUITextureDrawing::InitializeClipTexture(); }
MonoObject* GUI_get_blendMaterial()
{
    GUITextureDrawing::InitializeClipTexture();
    return Scripting::ScriptingWrapperFor(GUITextureDrawing::GetClipMaterial());
}
MonoObject* GUI_get_blitMaterial()
{
    GUITextureDrawing::InitializeClipTexture();
    return Scripting::ScriptingWrapperFor(GUITextureDrawing::GetBlitMaterial());
}
bool GUI_get_usePageScrollbars() { return true; }

// 1000 / the blink time in float: no blinking (INFINITE) is near 0, and 0 is +infinity.
float GUISettings_Internal_GetCursorFlashSpeed() { return float(1000.0 / double(unsigned(GetCaretBlinkTime()))); }
} // namespace guibindings

#define VELKA_GUI_BINDINGS_LIST(X)                                                                    \
    X("VelkaEngine.GUI::INTERNAL_get_color", guibindings::GUI_INTERNAL_get_color)                     \
    X("VelkaEngine.GUI::INTERNAL_set_color", guibindings::GUI_INTERNAL_set_color)                     \
    X("VelkaEngine.GUI::INTERNAL_get_backgroundColor", guibindings::GUI_INTERNAL_get_backgroundColor) \
    X("VelkaEngine.GUI::INTERNAL_set_backgroundColor", guibindings::GUI_INTERNAL_set_backgroundColor) \
    X("VelkaEngine.GUI::INTERNAL_get_contentColor", guibindings::GUI_INTERNAL_get_contentColor)       \
    X("VelkaEngine.GUI::INTERNAL_set_contentColor", guibindings::GUI_INTERNAL_set_contentColor)       \
    X("VelkaEngine.GUI::get_changed", guibindings::GUI_get_changed)                                   \
    X("VelkaEngine.GUI::set_changed", guibindings::GUI_set_changed)                                   \
    X("VelkaEngine.GUI::get_enabled", guibindings::GUI_get_enabled)                                   \
    X("VelkaEngine.GUI::set_enabled", guibindings::GUI_set_enabled)                                   \
    X("VelkaEngine.GUI::Internal_GetTooltip", guibindings::GUI_Internal_GetTooltip)                   \
    X("VelkaEngine.GUI::Internal_SetTooltip", guibindings::GUI_Internal_SetTooltip)                   \
    X("VelkaEngine.GUI::Internal_GetMouseTooltip", guibindings::GUI_Internal_GetMouseTooltip)         \
    X("VelkaEngine.GUI::get_depth", guibindings::GUI_get_depth)                                       \
    X("VelkaEngine.GUI::set_depth", guibindings::GUI_set_depth)                                       \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoLabel", guibindings::GUI_INTERNAL_CALL_DoLabel)               \
    X("VelkaEngine.GUI::InitializeGUIClipTexture", guibindings::GUI_InitializeGUIClipTexture)         \
    X("VelkaEngine.GUI::get_blendMaterial", guibindings::GUI_get_blendMaterial)                       \
    X("VelkaEngine.GUI::get_blitMaterial", guibindings::GUI_get_blitMaterial)                         \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoButton", guibindings::GUI_INTERNAL_CALL_DoButton)             \
    X("VelkaEngine.GUI::SetNextControlName", guibindings::GUI_SetNextControlName)                     \
    X("VelkaEngine.GUI::GetNameOfFocusedControl", guibindings::GUI_GetNameOfFocusedControl)           \
    X("VelkaEngine.GUI::FocusControl", guibindings::GUI_FocusControl)                                 \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoToggle", guibindings::GUI_INTERNAL_CALL_DoToggle)             \
    X("VelkaEngine.GUI::get_usePageScrollbars", guibindings::GUI_get_usePageScrollbars)               \
    X("VelkaEngine.GUI::InternalRepaintEditorWindow", SharedInternalCall::DoNothing)                  \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoModalWindow", guibindings::GUI_INTERNAL_CALL_DoModalWindow)   \
    X("VelkaEngine.GUI::INTERNAL_CALL_DoWindow", guibindings::GUI_INTERNAL_CALL_DoWindow)             \
    X("VelkaEngine.GUI::INTERNAL_CALL_DragWindow", guibindings::GUI_INTERNAL_CALL_DragWindow)         \
    X("VelkaEngine.GUI::BringWindowToFront", guibindings::GUI_BringWindowToFront)                     \
    X("VelkaEngine.GUI::BringWindowToBack", guibindings::GUI_BringWindowToBack)                       \
    X("VelkaEngine.GUI::FocusWindow", guibindings::GUI_FocusWindow)                                   \
    X("VelkaEngine.GUI::UnfocusWindow", guibindings::GUI_UnfocusWindow)                               \
    X("VelkaEngine.GUI::Internal_BeginWindows", guibindings::GUI_Internal_BeginWindows)               \
    X("VelkaEngine.GUI::Internal_EndWindows", guibindings::GUI_Internal_EndWindows)
VELKA_INTERNAL_CALL_TABLE(kGUIBindings, VELKA_GUI_BINDINGS_LIST)
#undef VELKA_GUI_BINDINGS_LIST

#define VELKA_GUI_LAYOUT_UTILITY_BINDINGS_LIST(X)                                                                                         \
    X("VelkaEngine.GUILayoutUtility::Internal_GetWindowRect", guibindings::GUILayoutUtility_Internal_GetWindowRect)                       \
    X("VelkaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", guibindings::GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow) \
    X("VelkaEngine.GUILayoutUtility::GetWindowsBounds", guibindings::GUILayoutUtility_GetWindowsBounds)
VELKA_INTERNAL_CALL_TABLE(kGUILayoutUtilityBindings, VELKA_GUI_LAYOUT_UTILITY_BINDINGS_LIST)
#undef VELKA_GUI_LAYOUT_UTILITY_BINDINGS_LIST

#define VELKA_GUI_SETTINGS_BINDINGS_LIST(X) \
    X("VelkaEngine.GUISettings::Internal_GetCursorFlashSpeed", guibindings::GUISettings_Internal_GetCursorFlashSpeed)
VELKA_INTERNAL_CALL_TABLE(kGUISettingsBindings, VELKA_GUI_SETTINGS_BINDINGS_LIST)
#undef VELKA_GUI_SETTINGS_BINDINGS_LIST

void RegisterGUIBindings() { RegisterInternalCallTable(kGUIBindings); }
void RegisterGUILayoutUtilityBindings() { RegisterInternalCallTable(kGUILayoutUtilityBindings); }
void RegisterGUISettingsBindings() { RegisterInternalCallTable(kGUISettingsBindings); }

void RegisterIMGUIInternalCalls()
{
    RegisterEventBindings();
    RegisterGUIBindings();
    RegisterGUILayoutUtilityBindings();
    RegisterGUISettingsBindings();
    RegisterGUIStyleStateBindings();
    RegisterRectOffsetBindings();
    RegisterGUIStyleBindings();
    RegisterGUIUtilityBindings();
    RegisterGUIClipBindings();
}
