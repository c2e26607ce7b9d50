#pragma once
// The GUI manager: the script behaviours with an OnGUI method, run for every
// input event (front to back, until one uses it) and every repaint (back to
// front) in the depth order their layout passes leave, with Tab moving the
// keyboard focus and windows placed among them by depth. Input events a
// control used leave the input queue before scripts read it.
// Threading: main thread only.
// Ownership: one manager, made at module setup with the GUI state and
// destroyed at cleanup; it holds the keyboard state between events.
#include <memory>

#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIHooks.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"

// How the manager reaches a registered behaviour. The defaults work on
// script behaviours by instance ID, so a behaviour destroyed during a GUI
// pass is simply not found; tests give their own.
struct GUIBehaviourCalls
{
    int (*instanceIDOfNode)(ListElement& node) = nullptr;
    // False when the behaviour is gone.
    bool (*usesGUILayout)(int instanceID, bool& layout) = nullptr;
    // True when the event ended up used.
    bool (*runGUI)(int instanceID, int layoutMode, int skinMode) = nullptr;
    IDList* (*idList)(int instanceID) = nullptr;
    // The user-authorization dialog's behaviour while a request is pending,
    // else 0; asked once an event. While there is one it alone sees the GUI.
    int (*authorizationDialog)() = nullptr;
};

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void AddGUIBehaviour(ListElement& node);
    // The event's type is written back (12 when a behaviour used it).
    void DoGUI(InputEvent& event, bool frontToBack);
    void SetDidGUIWindowsEatLastEvent(bool value) { m_WindowsAteLastEvent = value; }
    bool GetDidGUIWindowsEatLastEvent() const { return m_WindowsAteLastEvent; }
    bool GetMouseUsedByLastEvent() const { return m_MouseUsedByLastEvent; }
    float GetLastInputEventTime() const { return m_LastInputEventTime; }
    const InputEvent& GetLastInputEvent() const { return m_LastInputEvent; }
    bool HasBehaviours() const { return !m_Behaviours.empty(); }

    void SetBehaviourCalls(const GUIBehaviourCalls& calls) { m_Calls = calls; }
    const GUIBehaviourCalls& GetBehaviourCalls() const { return m_Calls; }

    // The loop hooks: the GUIInput and GUIRepaint slots.
    static void ProcessInputEvents();
    static void Repaint();

    struct KeyboardState
    {
        int keyboardControl = 0;
        int focusShown = 1;
        GUIWindowStatePtr windowState;
        std::unique_ptr<GUINamedControls> namedControls;
    };

private:
    void MoveKeyboardStateIn();
    void MoveKeyboardStateOut();

    ListElementRoot m_Behaviours;
    bool m_MouseUsedByLastEvent = false;
    bool m_WindowsAteLastEvent = false;
    float m_LastInputEventTime = 0.0f;
    InputEvent m_LastInputEvent;
    KeyboardState m_KeyboardState;
    GUIBehaviourCalls m_Calls;
};

// Null before module setup and after cleanup.
GUIManager* GetGUIManager();
// The manager and the GUI state, and the loop hooks; and back.
void CreateGUIManager();
void DestroyGUIManager();
