#pragma once
// The one state of the immediate-mode GUI that every GUI call of an OnGUI
// shares: the current event, colours and flags, keyboard and hot controls,
// tooltips, named controls and the control-ID list of the behaviour or
// window being run. The GUI manager makes it at module setup and destroys
// it at cleanup; keyboard control, named controls and windows travel
// between it and the manager around every event.
// Threading: main thread only.
// Errors: none of its own; an ID asked for while the event is used is -1,
// which matches no control.
#include <map>
#include <memory>
#include <string>

#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/IDList.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"

struct InputEvent;
struct GUIWindowState;
struct GUIContent;
struct GUIStyle;
struct GUIStyleContext;

// Focus types: 0 and kPassive never take the keyboard; kPassive records no name.
inline constexpr int kGUIFocusTypeNative = 0;
inline constexpr int kGUIFocusTypeKeyboard = 1;
inline constexpr int kGUIFocusTypePassive = 2;

// The hint every native button asks with.
inline constexpr int kGUIButtonHint = 2001146706;

struct GUIStateCounters
{
    int nextControlID = 1;
    int hotControl = 0;
    bool hoverAllowed = true;
};

struct GUINamedControl
{
    int controlID;
    int windowID;
};
using GUINamedControls = std::map<std::string, GUINamedControl>;

struct GUIWindowStateDeleter
{
    void operator()(GUIWindowState* state) const;
};
using GUIWindowStatePtr = std::unique_ptr<GUIWindowState, GUIWindowStateDeleter>;

class GUIState
{
public:
    GUIState();
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes the managed master event current, then copies the event.
    void SetEvent(const InputEvent& event);
    // Takes the event by pointer (freeing an owned one first); not owned,
    // but a script's record is held until the state lets go of it.
    void SetEventPointer(InputEvent* event);
    bool OwnsEvent() const { return m_OwnsEvent; }
    InputEvent& GetEvent() { return *m_Event; }
    const InputEvent& GetEvent() const { return *m_Event; }

    void BeginOnGUI(IDList& ids);
    void EndOnGUI();

    int GetControlID(int hint, int focusType);
    int GetControlID(int hint, int focusType, const Rectf& rect);
    int GetPermanentControlID() { return m_Counters->nextControlID++; }

    void CycleKeyboardFocus(IDList* const* lists, int count, bool forward);

    void SetNextControlName(const char* name);
    std::string GetNameOfFocusedControl() const;
    void FocusControl(const char* name);

    int GetEventType(const InputEvent& event) const;
    int GetTypeForControl(const InputEvent& event, int controlID) const;

    void SetTooltip(const UTF16String* text);
    const UTF16String* GetTooltip() const { return m_MouseTooltip ? m_MouseTooltip.get() : m_KeyboardTooltip.get(); }
    const UTF16String* GetMouseTooltip() const { return m_MouseTooltip.get(); }

    void DoLabel(const Rectf& rect, const GUIContent& content, GUIStyle& style);
    bool DoButton(const Rectf& rect, const GUIContent& content, GUIStyle& style);
    bool DoToggle(const Rectf& rect, int controlID, bool value, const GUIContent& content, GUIStyle& style);

    // A fresh clip stack for the event, in the state's pixels per point.
    void BeginClip(InputEvent& event);
    // What style drawing reads of the state; TakeStyleResults copies back
    // the mouse-used flag and the tooltips it set.
    GUIStyleContext MakeStyleContext() const;
    void TakeStyleResults(const GUIStyleContext& context);

    int GetHotControl() const { return m_Counters->hotControl; }
    void SetHotControl(int id) { m_Counters->hotControl = id; }
    GUIStateCounters& GetCounters() { return *m_Counters; }
    IDList* GetCurrentIDList() const { return m_CurrentIDList; }
    void SetCurrentIDList(IDList* ids) { m_CurrentIDList = ids; }

    int m_KeyboardControl = 0;
    std::unique_ptr<GUINamedControls> m_NamedControls;
    GUIWindowStatePtr m_WindowState;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int m_Enabled = 1;
    int m_Changed = 0;
    int m_Depth = 0;
    int m_KeyboardFocusShown = 1;
    std::unique_ptr<std::string> m_NextControlName;
    std::unique_ptr<UTF16String> m_MouseTooltip;
    std::unique_ptr<UTF16String> m_KeyboardTooltip;
    int m_MouseUsed = 0;
    int m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    GUIClipState m_Clip;

private:
    void FreeOwnedEvent();
    int GetControlIDWithRect(int hint, int focusType, const Rectf* rect);
    bool DoToggleOrButton(const Rectf& rect, int id, bool value, const GUIContent& content, GUIStyle& style, bool toggle);

    IDList* m_CurrentIDList = nullptr;
    GUIStateCounters* m_Counters;
    InputEvent* m_Event;
    bool m_OwnsEvent = true;
};

namespace guistate
{
extern GUIState* s_State;
}

// The one state; null before module setup and after cleanup. Inline, so the
// position-independent build inlines it into every script call.
inline GUIState* GetGUIStatePtr() { return guistate::s_State; }
inline GUIState& GetGUIState() { return *guistate::s_State; }
void CreateGUIState();
void DestroyGUIState();
