// Stand-ins for the style, style state, rect offset, GUIUtility and GUIClip
// registrars until their own bindings files land; GUIUtility keeps the rows
// the GUI state already answers.
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModuleBindings.h"
#include "Runtime/Mono/InputBindings.h"
#include "Runtime/Mono/InternalCalls.h"

namespace guiutilitypending
{
// Fetched anew for each use and possibly null. Without a state the getters below answer 0, false
// or a scale of 1, and the setters do nothing.
GUIState* State() { return GetGUIStatePtr(); }

int GUIUtility_GetControlID(int hint, int focusType) { return State() ? State()->GetControlID(hint, focusType) : 0; }
// The rect arrives by pointer and is read whenever a state exists, so the caller has to pass a
// valid one.
int GUIUtility_Internal_GetNextControlID2(int hint, int focusType, const Rectf* rect)
{
    return State() ? State()->GetControlID(hint, focusType, *rect) : 0;
}
int GUIUtility_GetPermanentControlID() { return State() ? State()->GetPermanentControlID() : 0; }
int GUIUtility_get_keyboardControl() { return State() ? State()->m_KeyboardControl : 0; }
// Written straight into the state; unlike the hot control below, no setter of the state is
// involved.
void GUIUtility_set_keyboardControl(int id)
{
    if (State())
        State()->m_KeyboardControl = id;
}
int GUIUtility_Internal_GetHotControl() { return State() ? State()->GetHotControl() : 0; }
void GUIUtility_Internal_SetHotControl(int id)
{
    if (State())
        State()->SetHotControl(id);
}
// The field is a number: any value but 0 reads as true, while the setter stores just 1 or 0.
bool GUIUtility_get_mouseUsed() { return State() && State()->m_MouseUsed != 0; }
void GUIUtility_set_mouseUsed(bool value)
{
    if (State())
        State()->m_MouseUsed = value ? 1 : 0;
}
// Counts the OnGUI scopes that are open, which is not the drawing depth a script sets through
// GUI.depth (m_Depth).
int GUIUtility_Internal_GetGUIDepth() { return State() ? State()->m_OnGUIDepth : 0; }
// The fallback is 1 and not 0, so sizes multiplied or divided by it stay as they are.
float GUIUtility_Internal_GetPixelsPerPoint() { return State() ? State()->m_PixelsPerPoint : 1.0f; }
// The flag lives in the GUI manager and not in the GUI state, hence the separate null test.
void GUIUtility_SetDidGUIWindowsEatLastEvent(bool value)
{
    if (GUIManager* manager = GetGUIManager())
        manager->SetDidGUIWindowsEatLastEvent(value);
}
// The null test has to come first, because HasModalWindow takes the state by reference.
bool GUIUtility_get_hasModalWindow() { return State() && GUIWindows::HasModalWindow(*State()); }
} // namespace guiutilitypending

// Each row pairs the full managed name of a call with the function that answers it, and the table
// macro below supplies X. A new call needs its function above and a row here; without the row the
// function compiles but is not in the table.
#define VELKA_GUI_UTILITY_PENDING_LIST(X)                                                                                           \
    X("VelkaEngine.GUIUtility::GetControlID", guiutilitypending::GUIUtility_GetControlID)                                           \
    X("VelkaEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", guiutilitypending::GUIUtility_Internal_GetNextControlID2) \
    X("VelkaEngine.GUIUtility::GetPermanentControlID", guiutilitypending::GUIUtility_GetPermanentControlID)                         \
    X("VelkaEngine.GUIUtility::get_keyboardControl", guiutilitypending::GUIUtility_get_keyboardControl)                             \
    X("VelkaEngine.GUIUtility::set_keyboardControl", guiutilitypending::GUIUtility_set_keyboardControl)                             \
    X("VelkaEngine.GUIUtility::Internal_GetHotControl", guiutilitypending::GUIUtility_Internal_GetHotControl)                       \
    X("VelkaEngine.GUIUtility::Internal_SetHotControl", guiutilitypending::GUIUtility_Internal_SetHotControl)                       \
    X("VelkaEngine.GUIUtility::get_mouseUsed", guiutilitypending::GUIUtility_get_mouseUsed)                                         \
    X("VelkaEngine.GUIUtility::set_mouseUsed", guiutilitypending::GUIUtility_set_mouseUsed)                                         \
    X("VelkaEngine.GUIUtility::Internal_GetGUIDepth", guiutilitypending::GUIUtility_Internal_GetGUIDepth)                           \
    X("VelkaEngine.GUIUtility::Internal_GetPixelsPerPoint", guiutilitypending::GUIUtility_Internal_GetPixelsPerPoint)               \
    X("VelkaEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", guiutilitypending::GUIUtility_SetDidGUIWindowsEatLastEvent)           \
    X("VelkaEngine.GUIUtility::get_hasModalWindow", guiutilitypending::GUIUtility_get_hasModalWindow)
VELKA_INTERNAL_CALL_TABLE(kGUIUtilityPendingBindings, VELKA_GUI_UTILITY_PENDING_LIST)
#undef VELKA_GUI_UTILITY_PENDING_LIST

void RegisterGUIStyleStateBindings() {}
void RegisterRectOffsetBindings() {}
void RegisterGUIStyleBindings() {}
void RegisterGUIUtilityBindings()
{
    // The calls of GUIUtility are split over two tables, this one and the one from the input
    // bindings, so both have to be registered here for scripts to reach the full set.
    RegisterInternalCallTable(kGUIUtilityPendingBindings);
    RegisterInternalCallTable(kInputGUIUtilityBindings);
}
void RegisterGUIClipBindings() {}
