/*
 * Builds GUI input events from window messages or from the polled mouse state and keeps them in
 * one queue until they are popped. Message events pass through MakeInputEventFromMessage, which
 * marks unwanted ones as ignored so that QueueEvent drops them. The simulated path compares the
 * current buttons with those of the last call and queues moves, drags, presses and releases. Both
 * paths take the pointer position from InputManager, flipped so that y runs downwards, and the
 * message path keeps the last position to work out movement.
 */
#include "Runtime/Input/InputEvent.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/RawInput.h"

namespace
{
StaticInstanceHolder<GUIEventManager> s_GUIEventManager(ProcessStatic::GUIEventManager, kMemInput, "", "GUIEventManager");
// The last mouse event's position, shared by every message.
Vector2f s_LastMousePosition{0.0f, 0.0f};
// The buttons as the last QueueSimulatedMouseEvents call left them; a difference from these is
// what makes a press or release event.
bool s_SimulatedLeft = false;
bool s_SimulatedRight = false;

// Allocates with malloc because the events release their name with free. Null comes back for a
// null name and also when memory runs out.
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr)
        std::memcpy(copy, name, length);
    return copy;
}

int ScreenHeightForEvents()
{
    int width = 0, height = 0;
    GetInputScreenSize(width, height);
    return height;
}

Vector2f GUIMousePosition()
{
    const InputManager* input = GetInputManagerPtr();
    const Vector2f mouse = input != nullptr ? input->mousePosition : Vector2f(0.0f, 0.0f);
    // InputManager counts y from the bottom: on a screen 600 high, y 100 becomes 500.
    return Vector2f(mouse.x, float(ScreenHeightForEvents()) - mouse.y);
}

// GetKeyState reflects the messages this thread has already taken from its queue, so the modifiers
// fit the message being handled. The mask picks the held bit and drops the toggle bit.
bool KeyHeldForEvent(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

int CurrentModifiers()
{
    int modifiers = 0;
    if (KeyHeldForEvent(VK_SHIFT))
        modifiers |= InputEvent::kShift;
    if (KeyHeldForEvent(VK_CONTROL))
        modifiers |= InputEvent::kControl;
    if (KeyHeldForEvent(VK_MENU))
        modifiers |= InputEvent::kAlt;
    if (KeyHeldForEvent(VK_LWIN) || KeyHeldForEvent(VK_RWIN))
        modifiers |= InputEvent::kCommand;
    if (KeyHeldForEvent(VK_CAPITAL))
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

// Lets tab, line feed and carriage return through and rejects the other control characters, such
// as the code 1 that Ctrl+A produces.
bool IsIgnoredCharacter(unsigned unit) { return unit <= 8 || unit == 11 || unit == 12 || (unit >= 14 && unit <= 31) || unit == 127; }
} // namespace

// Each event owns its own copy of the command name. A new field has to be added both here and in
// the assignment operator, or copies lose it.
InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , commandName(DuplicateName(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    char* name = DuplicateName(other.commandName);
    std::free(commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent() { std::free(commandName); }

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    // Message handling marks an event as ignored instead of returning nothing, so this is where
    // those events disappear.
    if (event.type == InputEvent::kIgnore || event.type == 16)
        return;
    m_Events.push_back(event);
}

// On an empty queue the caller's event is left unchanged.
bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEvent(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + std::ptrdiff_t(index));
}

GUIEventManager& GetInputEventQueue() { return *s_GUIEventManager.Get(); }

InputEvent MakeInputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    InputEvent event;
    bool mouse = true;
    bool wheel = false;
    bool character = false;
    bool key = false;
    switch (message)
    {
    case WM_MOUSEMOVE:
        // The button tests that follow override one another: with left and right both held, the
        // move becomes a drag of button 1.
        event.type = InputEvent::kMouseMove;
        if (wParam & MK_LBUTTON)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 0;
        }
        if (wParam & MK_RBUTTON)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        if (wParam & MK_MBUTTON)
        {
            event.type = InputEvent::kMouseDrag;
            event.button |= 2;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    {
        // Each button's three messages are consecutive: down, up, double click.
        const UINT first = message <= WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : message <= WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        const UINT which = message - first;
        // A double click arrives as another press with a click count of 2, not as a type of its
        // own.
        event.type = which == 1 ? InputEvent::kMouseUp : InputEvent::kMouseDown;
        event.button = first == WM_LBUTTONDOWN ? 0 : first == WM_RBUTTONDOWN ? 1 : 2;
        event.clickCount = which == 2 ? 2 : 1;
        break;
    }
    case WM_MOUSEWHEEL:
        event.type = InputEvent::kScrollWheel;
        // One wheel notch is 120 units and counts as 3. Turning up by one notch gives -3, since y
        // runs downwards here; the signed cast keeps the opposite turn negative before the sign
        // flips.
        event.delta.y = -float(int16_t(HIWORD(wParam))) / 120.0f * 3.0f;
        wheel = true;
        break;
    case WM_MOUSEHWHEEL:
        event.type = InputEvent::kScrollWheel;
        event.delta.x = float(int16_t(HIWORD(wParam))) / 120.0f * 3.0f;
        wheel = true;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        event.type = InputEvent::kKeyDown;
        mouse = false;
        key = true;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        event.type = InputEvent::kKeyUp;
        mouse = false;
        key = true;
        break;
    case WM_CHAR:
        // Bit 31 is set when the key is being released; such characters are ignored.
        event.type = (uintptr_t(lParam) & (uintptr_t(1) << 31)) == 0 ? InputEvent::kKeyDown : InputEvent::kIgnore;
        mouse = false;
        character = true;
        break;
    default:
        event.type = InputEvent::kIgnore;
        mouse = false;
        break;
    }
    if (event.type != InputEvent::kIgnore)
        event.modifiers = CurrentModifiers();
    event.mousePosition = GUIMousePosition();
    if (mouse)
    {
        event.pressure = 1.0f;
        // A wheel event keeps its scroll amount in delta and leaves the last position alone, so
        // the next move still measures its full distance.
        if (!wheel)
        {
            event.delta = event.mousePosition - s_LastMousePosition;
            s_LastMousePosition = event.mousePosition;
            // Windows can send move messages without movement, and they would only fill the queue.
            // Button events stay, even with a zero delta.
            if ((event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag) && event.delta == Vector2f(0.0f, 0.0f))
                event.type = InputEvent::kIgnore;
        }
    }
    else
    {
        event.button = 0;
        event.pressure = 0.0f;
        event.delta = Vector2f(0.0f, 0.0f);
        event.clickCount = 0;
    }
    event.character = 0;
    event.keyCode = 0;
    if (character)
    {
        const unsigned unit = unsigned(wParam & 0xFFFF);
        // Return arrives as 13 and is passed on as a line feed, 10. The ignore test looks at the
        // original unit.
        event.character = uint16_t(unit == 13 ? 10 : unit);
        if (IsIgnoredCharacter(unit))
            event.type = InputEvent::kIgnore;
    }
    if (key)
    {
        unsigned vk = unsigned(wParam & 0xFFFF);
        // Bit 24 marks the extended keys, which for Control and Alt are the right-hand ones; the
        // message itself names only the common key.
        const bool extended = (uintptr_t(lParam) & (uintptr_t(1) << 24)) != 0;
        if (vk == VK_CONTROL)
            vk = extended ? VK_RCONTROL : VK_LCONTROL;
        else if (vk == VK_MENU)
            vk = extended ? VK_RMENU : VK_LMENU;
        event.keyCode = uint16_t(KeyCodeForVirtualKey(vk));
        if (event.keyCode == 0)
            event.type = InputEvent::kIgnore;
        // Navigation keys such as the left arrow (37) and function keys from F1 (112) up get the
        // flag, while the punctuation keys in 186 to 223 are kept out.
        if (((vk >= 33 && vk <= 47) || vk >= 112) && !(vk >= 186 && vk <= 223))
            event.modifiers |= InputEvent::kFunctionKey;
        if (event.keyCode == 8)
            event.modifiers |= InputEvent::kFunctionKey;
    }
    return event;
}

void QueueInputEventFromMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A paused player runs no frame, and nothing would empty the queue.
    if (IsInputPlayerPaused())
        return;
    // Not reached while paused, so the last position stays as it was and the first move afterwards
    // carries the whole distance.
    const InputEvent event = MakeInputEventFromMessage(message, wParam, lParam);
    GetInputEventQueue().QueueEvent(event);
}

// The caller has to set the type and button. The click count is at least 1 and rises with the
// largest tap count of the touch tracker.
InputEvent MakeMouseEvent()
{
    InputEvent event;
    const InputManager* input = GetInputManagerPtr();
    event.mousePosition = GUIMousePosition();
    event.delta = input != nullptr ? input->mouseDelta : Vector2f(0.0f, 0.0f);
    event.pressure = 1.0f;
    int clickCount = 1;
    if (RawInput* raw = GetRawInput())
        clickCount = std::max(clickCount, raw->GetTouchTracker().GetLargestTapCount());
    event.clickCount = clickCount;
    return event;
}

void QueueMouseButtonEvent(int button, bool down)
{
    InputEvent event = MakeMouseEvent();
    event.button = button;
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GUIEventManager& queue = GetInputEventQueue();
    queue.QueueEvent(event);
    if (down)
        return;
    // Far away, so nothing under the pointer stays hot.
    InputEvent away;
    // Queued after the real release, which must first reach whatever is under the pointer.
    away.type = InputEvent::kMouseUp;
    away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
    queue.QueueEvent(away);
}

void QueueSimulatedMouseEvents(bool left, bool right)
{
    const InputManager* input = GetInputManagerPtr();
    const Vector2f delta = input != nullptr ? input->mouseDelta : Vector2f(0.0f, 0.0f);
    const Vector2f scroll = input != nullptr ? input->mouseScrollDelta : Vector2f(0.0f, 0.0f);
    // Compares squared lengths, so the limit is a distance of 0.001. Scrolling alone also passes
    // and gives a move event with a zero delta.
    if (SqrMagnitude(delta) + SqrMagnitude(scroll) > 1e-6f)
    {
        InputEvent event = MakeMouseEvent();
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button down both now and at the last call. If the pointer moves in the
        // call that sees the press, a plain move comes first, then the press; drags start with the
        // next call.
        if (left && s_SimulatedLeft)
            event.type = InputEvent::kMouseDrag;
        if (right && s_SimulatedRight)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        GetInputEventQueue().QueueEvent(event);
    }
    if (left != s_SimulatedLeft)
    {
        QueueMouseButtonEvent(0, left);
        s_SimulatedLeft = left;
    }
    if (right != s_SimulatedRight)
    {
        QueueMouseButtonEvent(1, right);
        s_SimulatedRight = right;
    }
}

void QueueMouseEventsFromKeyState()
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    QueueSimulatedMouseEvents(input->GetKey(kFirstMouseButtonKey), input->GetKey(kFirstMouseButtonKey + 1));
}

// Clears the remembered position and buttons as well as the queue, or one test's pointer state
// would shape the first events of the next.
void ResetInputEventStateForTests()
{
    s_LastMousePosition = Vector2f(0.0f, 0.0f);
    s_SimulatedLeft = s_SimulatedRight = false;
    GetInputEventQueue().Clear();
}
