// Script calls of VelkaEngine.GUIUtility and .GUIClip over the one GUI
// state: control IDs (one permanent counter for the process), hot and
// keyboard controls, the clipboard, the built-in skins, text-field input,
// and the clip stack with the GUI matrix, always with the current event.
// Outside module setup and cleanup (no GUI state) each call does nothing
// and answers 0, an empty rect or the identity.
#include "Platform/Windows/PlatformServices/ClipboardText.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModuleBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace utilitybindings
{
// Inline, so the position-independent build inlines it into every call.
inline GUIState* State() { return GetGUIStatePtr(); }

// Falls back to 1 rather than 0, so a script that multiplies by it keeps its sizes and one that
// divides by it gets a usable number.
float GUIUtility_Internal_GetPixelsPerPoint() { return State() ? State()->m_PixelsPerPoint : 1.0f; }
// The ID comes from the list that is current in GUIState. While a window function runs, that is
// the window's own list, because GUIWindow::OnGUI swaps it in and puts the earlier one back
// afterwards.
int GUIUtility_GetControlID(int hint, int focusType) { return State() ? State()->GetControlID(hint, focusType) : 0; }
// The rect comes as a pointer and is read without a null test, though only when there is a GUI
// state. With none, the answer is 0 and the pointer is not touched.
int GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focusType, const Rectf* rect)
{
    return State() ? State()->GetControlID(hint, focusType, *rect) : 0;
}
int GUIUtility_GetPermanentControlID() { return State() ? State()->GetPermanentControlID() : 0; }
int GUIUtility_Internal_GetHotControl() { return State() ? State()->GetHotControl() : 0; }
// Passing 0 lets go of the hot control, as DragWindow does on mouse up. While the ID is not 0,
// BeginWindows sends mouse up, move and drag events to the focused window instead of the one under
// the mouse, unless a modal window takes them.
void GUIUtility_Internal_SetHotControl(int id)
{
    if (State())
        State()->SetHotControl(id);
}
int GUIUtility_get_keyboardControl() { return State() ? State()->m_KeyboardControl : 0; }
void GUIUtility_set_keyboardControl(int id)
{
    if (State())
        State()->m_KeyboardControl = id;
}
// This flag lives in the GUIManager and not in the GUIState, so it is the manager that is tested
// for null here.
void GUIUtility_SetDidGUIWindowsEatLastEvent(bool value)
{
    if (GUIManager* manager = GetGUIManager())
        manager->SetDidGUIWindowsEatLastEvent(value);
}
// The clipboard calls do not test the GUI state, so they reach the system clipboard whether or not
// one exists. The text passes through c_str in both directions, so it ends at the first null
// character.
MonoString* GUIUtility_get_systemCopyBuffer() { return scripting_string_new(GetClipboardText().c_str()); }
void GUIUtility_set_systemCopyBuffer(MonoString* text) { SetClipboardText(scripting_cpp_string_for(text).c_str()); }
// The skin's own managed object; null for an empty slot or a missing skin.
MonoObject* GUIUtility_Internal_GetBuiltinSkin(int index)
{
    Object* skin = GetBuiltinSkin(index);
    // The null test has to come first, since the managed object is read from the skin itself.
    return skin != nullptr ? skin->GetCachedScriptingObject() : nullptr;
}
// The argument is ignored: the default skin is slot 0 whatever the script passes.
MonoObject* GUIUtility_Internal_GetDefaultSkin(int) { return GUIUtility_Internal_GetBuiltinSkin(0); }
int GUIUtility_Internal_GetGUIDepth() { return State() ? State()->m_OnGUIDepth : 0; }
// The state keeps this flag as an int, so it is turned into a bool here and back into 1 or 0 in
// the setter. GUIWindow::OnGUI also sets it to 1 when a repaint finds the mouse inside the window.
bool GUIUtility_get_mouseUsed() { return State() && State()->m_MouseUsed != 0; }
void GUIUtility_set_mouseUsed(bool value)
{
    if (State())
        State()->m_MouseUsed = value ? 1 : 0;
}
// The state test must stand on the left, because HasModalWindow takes a reference and the pointer
// may only be dereferenced once it is known not to be null.
bool GUIUtility_get_hasModalWindow() { return State() && GUIWindows::HasModalWindow(*State()); }
// Text-field input is a flag of the InputManager, so this pair depends on that manager existing
// and not on the GUI state. Without a manager the getter answers false and the setter drops the
// value.
bool GUIUtility_get_textFieldInput() { return GetInputManagerPtr() != nullptr && GetInputManagerPtr()->textFieldInput; }
void GUIUtility_set_textFieldInput(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->textFieldInput = value;
}

// Opens a clip that the script must close with GUIClip_Pop. The current event goes along with the
// clip stack because its mouse position is expressed in the coordinates of the current clip, so
// both have to change together. The three pointers are read without null tests.
void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, bool resetOffset)
{
    if (GUIState* state = State())
        GUIClip::Push(state->m_Clip, state->GetEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset);
}
void GUIClip_Pop()
{
    if (GUIState* state = State())
        GUIClip::Pop(state->m_Clip, state->GetEvent());
}
// Structs go back to the script through an out pointer instead of a return value. It is written in
// both cases, so the caller never reads an unset rect.
void GUIClip_GetTopRect(Rectf* out) { *out = State() ? GUIClip::GetTopRect(State()->m_Clip) : Rectf(); }
bool GUIClip_get_enabled() { return State() && State()->m_Clip.enabled; }
// Converts in place: the pointer is both input and result. Without a GUI state the point keeps the
// value the script passed in. The other three Clip and Unclip calls work the same way.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point)
{
    if (State())
        *point = GUIClip::Unclip(State()->m_Clip, *point);
}
void GUIClip_INTERNAL_get_topmostRect(Rectf* out) { *out = State() ? GUIClip::GetTopmostRect(State()->m_Clip) : Rectf(); }
void GUIClip_INTERNAL_CALL_Unclip_Rect(Rectf* rect)
{
    if (State())
        *rect = GUIClip::Unclip(State()->m_Clip, *rect);
}
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point)
{
    if (State())
        *point = GUIClip::Clip(State()->m_Clip, *point);
}
void GUIClip_INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect)
{
    if (State())
        *rect = GUIClip::Clip(State()->m_Clip, *rect);
}
// Needs the event as Push and Pop do, while the Clip, Unclip and getter calls only read the clip
// state and leave the event alone.
void GUIClip_Reapply()
{
    if (GUIState* state = State())
        GUIClip::Reapply(state->m_Clip, state->GetEvent());
}
void GUIClip_GetMatrix(Matrix4x4f* out) { *out = State() ? GUIClip::GetMatrix(State()->m_Clip) : Matrix4x4f::identity; }
// Changing the matrix also changes where the mouse is in GUI coordinates, which is why the event
// is passed. WindowUnderMouse relies on this when it reads the mouse position again after each
// SetMatrix.
void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    if (GUIState* state = State())
        GUIClip::SetMatrix(state->m_Clip, state->GetEvent(), *matrix);
}
// Read straight from the clip state, as the enabled flag and the absolute mouse position are, with
// no call into GUIClip.
void GUIClip_INTERNAL_get_visibleRect(Rectf* out) { *out = State() ? State()->m_Clip.visibleRect : Rectf(); }
void GUIClip_Internal_GetAbsoluteMousePosition(Vector2f* out)
{
    *out = State() ? State()->m_Clip.absoluteMousePosition : Vector2f(0.0f, 0.0f);
}
} // namespace utilitybindings

// Each entry pairs the script-side name, written Namespace.Class::Method, with the function that
// serves it. A new call needs both the function above and a line here. UpdateUndoName and
// Internal_ExitGUI are bound to DoNothing, so scripts can call them without any effect.
#define VELKA_GUI_UTILITY_BINDINGS_LIST(X)                                                                              \
    X("VelkaEngine.GUIUtility::Internal_GetPixelsPerPoint", utilitybindings::GUIUtility_Internal_GetPixelsPerPoint)     \
    X("VelkaEngine.GUIUtility::GetControlID", utilitybindings::GUIUtility_GetControlID)                                 \
    X("VelkaEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",                                               \
      utilitybindings::GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2)                                             \
    X("VelkaEngine.GUIUtility::GetPermanentControlID", utilitybindings::GUIUtility_GetPermanentControlID)               \
    X("VelkaEngine.GUIUtility::Internal_GetHotControl", utilitybindings::GUIUtility_Internal_GetHotControl)             \
    X("VelkaEngine.GUIUtility::Internal_SetHotControl", utilitybindings::GUIUtility_Internal_SetHotControl)             \
    X("VelkaEngine.GUIUtility::UpdateUndoName", SharedInternalCall::DoNothing)                                          \
    X("VelkaEngine.GUIUtility::get_keyboardControl", utilitybindings::GUIUtility_get_keyboardControl)                   \
    X("VelkaEngine.GUIUtility::set_keyboardControl", utilitybindings::GUIUtility_set_keyboardControl)                   \
    X("VelkaEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", utilitybindings::GUIUtility_SetDidGUIWindowsEatLastEvent) \
    X("VelkaEngine.GUIUtility::get_systemCopyBuffer", utilitybindings::GUIUtility_get_systemCopyBuffer)                 \
    X("VelkaEngine.GUIUtility::set_systemCopyBuffer", utilitybindings::GUIUtility_set_systemCopyBuffer)                 \
    X("VelkaEngine.GUIUtility::Internal_GetDefaultSkin", utilitybindings::GUIUtility_Internal_GetDefaultSkin)           \
    X("VelkaEngine.GUIUtility::Internal_GetBuiltinSkin", utilitybindings::GUIUtility_Internal_GetBuiltinSkin)           \
    X("VelkaEngine.GUIUtility::Internal_ExitGUI", SharedInternalCall::DoNothing)                                        \
    X("VelkaEngine.GUIUtility::Internal_GetGUIDepth", utilitybindings::GUIUtility_Internal_GetGUIDepth)                 \
    X("VelkaEngine.GUIUtility::get_mouseUsed", utilitybindings::GUIUtility_get_mouseUsed)                               \
    X("VelkaEngine.GUIUtility::set_mouseUsed", utilitybindings::GUIUtility_set_mouseUsed)                               \
    X("VelkaEngine.GUIUtility::get_hasModalWindow", utilitybindings::GUIUtility_get_hasModalWindow)                     \
    X("VelkaEngine.GUIUtility::get_textFieldInput", utilitybindings::GUIUtility_get_textFieldInput)                     \
    X("VelkaEngine.GUIUtility::set_textFieldInput", utilitybindings::GUIUtility_set_textFieldInput)
// Expands the list into the table that RegisterGUIUtilityBindings hands over. The list macro is
// only needed for this one expansion and is undefined right after it.
VELKA_INTERNAL_CALL_TABLE(kGUIUtilityBindings, VELKA_GUI_UTILITY_BINDINGS_LIST)
#undef VELKA_GUI_UTILITY_BINDINGS_LIST

#define VELKA_GUI_CLIP_BINDINGS_LIST(X)                                                                                   \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_Push", utilitybindings::GUIClip_INTERNAL_CALL_Push)                             \
    X("VelkaEngine.GUIClip::Pop", utilitybindings::GUIClip_Pop)                                                           \
    X("VelkaEngine.GUIClip::GetTopRect", utilitybindings::GUIClip_GetTopRect)                                             \
    X("VelkaEngine.GUIClip::get_enabled", utilitybindings::GUIClip_get_enabled)                                           \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", utilitybindings::GUIClip_INTERNAL_CALL_Unclip_Vector2)         \
    X("VelkaEngine.GUIClip::INTERNAL_get_topmostRect", utilitybindings::GUIClip_INTERNAL_get_topmostRect)                 \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", utilitybindings::GUIClip_INTERNAL_CALL_Unclip_Rect)               \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", utilitybindings::GUIClip_INTERNAL_CALL_Clip_Vector2)             \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect", utilitybindings::GUIClip_INTERNAL_CALL_Internal_Clip_Rect) \
    X("VelkaEngine.GUIClip::Reapply", utilitybindings::GUIClip_Reapply)                                                   \
    X("VelkaEngine.GUIClip::GetMatrix", utilitybindings::GUIClip_GetMatrix)                                               \
    X("VelkaEngine.GUIClip::INTERNAL_CALL_SetMatrix", utilitybindings::GUIClip_INTERNAL_CALL_SetMatrix)                   \
    X("VelkaEngine.GUIClip::INTERNAL_get_visibleRect", utilitybindings::GUIClip_INTERNAL_get_visibleRect)                 \
    X("VelkaEngine.GUIClip::Internal_GetAbsoluteMousePosition", utilitybindings::GUIClip_Internal_GetAbsoluteMousePosition)
VELKA_INTERNAL_CALL_TABLE(kGUIClipBindings, VELKA_GUI_CLIP_BINDINGS_LIST)
#undef VELKA_GUI_CLIP_BINDINGS_LIST

void RegisterGUIUtilityBindings() { RegisterInternalCallTable(kGUIUtilityBindings); }
// The clip calls have a table of their own, so registering the utility calls does not bring them
// in; both functions have to run.
void RegisterGUIClipBindings() { RegisterInternalCallTable(kGUIClipBindings); }
