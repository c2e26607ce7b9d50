#pragma once
// Discrete input events for the immediate-mode GUI and for scripts, and the
// process-wide first-in-first-out queue of them (emptied at the end of
// every frame). Positions have their origin at the top left.
// Threading: main thread only. Errors: none; messages that make no event
// queue nothing.
#include <cstdint>
#include <deque>

#include "External/Win32/WinTypes.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent
{
    enum Type : int
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kIgnore = 11,
        kUsed = 12,
    };
    enum Modifiers : int
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kCapsLock = 32,
        kFunctionKey = 64,
    };

    InputEvent() = default;
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    int type = kIgnore;
    Vector2f mousePosition{0.0f, 0.0f};
    Vector2f delta{0.0f, 0.0f};
    int button = 0;
    int modifiers = 0;
    float pressure = 0.0f;
    int clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    // Owned, duplicated on copy; input never sets it.
    char* commandName = nullptr;
};

class GUIEventManager
{
public:
    // Appends a copy unless the type is 11 or 16.
    void QueueEvent(const InputEvent& event);
    // False when empty (the record is left alone).
    bool PopEvent(InputEvent& event);
    const InputEvent& GetEvent(size_t index) const { return m_Events[index]; }
    InputEvent& GetEvent(size_t index) { return m_Events[index]; }
    void RemoveEvent(size_t index);
    void Clear() { m_Events.clear(); }
    size_t GetEventCount() const { return m_Events.size(); }

private:
    std::deque<InputEvent> m_Events;
};

// Made by the ordered start-up callbacks ("GUIEventManager"), never null
// between them.
GUIEventManager& GetInputEventQueue();

InputEvent MakeInputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Builds and queues; nothing while the player is paused (no frame would
// empty the queue).
void QueueInputEventFromMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
InputEvent MakeMouseEvent();
void QueueMouseButtonEvent(int button, bool down);
void QueueSimulatedMouseEvents(bool left, bool right);
void QueueMouseEventsFromKeyState();
// Tests: the shared last mouse position and the simulated buttons' memory.
void ResetInputEventStateForTests();
