// Win32 layer: key state, translation into characters, mouse messages and
// double clicks, capture, raw mouse input, touch records and the input
// injections (see WindowInput.h for what is real and what is faked).
#include "External/Win32/WindowInput.h"

#include "External/Win32/Modules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "External/Win32/TextUnits.h"
#include "External/Win32/WindowState.h"
#include "External/Win32/X11Hooks.h"

namespace win32
{
namespace
{
constexpr DWORD kDoubleClickMs = 500;
// The limit holds on each axis by itself and is inclusive: a second press 4 pixels right and 4
// down still counts, one 5 pixels right does not.
constexpr LONG kDoubleClickPixels = 4;

bool IsExtendedKey(UINT vk, bool right)
{
    switch (vk)
    {
    case VK_CONTROL:
    case VK_MENU:
    // These three share one virtual key between two physical keys, and only the right-hand one
    // (for Enter, the keypad's) is extended. Shift is left out on purpose of the table: its right
    // key falls to the default and gets no bit 24.
    case VK_RETURN: return right;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_DIVIDE:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
    default: return false;
    }
}

// The left- or right-hand code of a pair, 0 for other keys.
UINT SidedKey(UINT vk, bool right)
{
    switch (vk)
    {
    case VK_SHIFT: return right ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return right ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return right ? VK_RMENU : VK_LMENU;
    default: return 0;
    }
}

// What a US keyboard types for the key, empty for nothing.
std::u16string UsKeyboardText(const InputState& input, UINT vk)
{
    const bool shift = input.keyHeld[VK_SHIFT];
    // Ctrl together with Alt does not count as Ctrl, so Ctrl+Alt+Q types a plain q instead of a
    // control character.
    const bool control = input.keyHeld[VK_CONTROL] && !input.keyHeld[VK_MENU];
    if (vk >= 'A' && vk <= 'Z')
    {
        // Control characters follow the alphabet: C is 'C' - 'A' + 1 = 3, Z is 26.
        if (control)
            return std::u16string(1, char16_t(vk - 'A' + 1));
        // Shift and Caps Lock cancel each other: either one alone gives a capital, both together
        // give the small letter. Caps Lock matters for letters only; the digits and the table
        // below look at Shift alone.
        const bool upper = shift != input.keyToggled[VK_CAPITAL];
        return std::u16string(1, char16_t(upper ? vk : vk - 'A' + 'a'));
    }
    // From here on Ctrl suppresses the character, so even Ctrl with Enter or Space types nothing.
    if (control)
        return {};
    // The string is indexed by the digit, so it starts with the shifted 0: Shift+2 picks index 2,
    // the @.
    if (vk >= '0' && vk <= '9')
        return std::u16string(1, shift ? u")!@#$%^&*("[vk - '0'] : char16_t(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return std::u16string(1, char16_t('0' + (vk - VK_NUMPAD0)));
    struct Pair
    {
        UINT vk;
        char16_t plain;
        char16_t shifted;
    };
    static const Pair kPairs[] = {
        { VK_SPACE, u' ', u' ' },
        { VK_RETURN, 13, 13 },
        { VK_TAB, 9, 9 },
        { VK_BACK, 8, 8 },
        { VK_ESCAPE, 27, 27 },
        { VK_OEM_1, u';', u':' },
        { VK_OEM_PLUS, u'=', u'+' },
        { VK_OEM_COMMA, u',', u'<' },
        { VK_OEM_MINUS, u'-', u'_' },
        { VK_OEM_PERIOD, u'.', u'>' },
        { VK_OEM_2, u'/', u'?' },
        { VK_OEM_3, u'`', u'~' },
        { VK_OEM_4, u'[', u'{' },
        { VK_OEM_5, u'\\', u'|' },
        { VK_OEM_6, u']', u'}' },
        { VK_OEM_7, u'\'', u'"' },
        { VK_MULTIPLY, u'*', u'*' },
        { VK_ADD, u'+', u'+' },
        { VK_SUBTRACT, u'-', u'-' },
        { VK_DECIMAL, u'.', u'.' },
        { VK_DIVIDE, u'/', u'/' },
    };
    for (const Pair& pair : kPairs)
        if (pair.vk == vk)
            return std::u16string(1, shift ? pair.shifted : pair.plain);
    return {};
}

// Builds the MK_* word from the tracked state, not from what the sender claimed, so a message
// carries the buttons and modifiers as they stand when this runs.
WPARAM HeldButtonBits(const InputState& input)
{
    WPARAM bits = input.buttonsHeld;
    if (input.keyHeld[VK_SHIFT])
        bits |= MK_SHIFT;
    if (input.keyHeld[VK_CONTROL])
        bits |= MK_CONTROL;
    return bits;
}

struct ButtonMessages
{
    UINT down;
    UINT up;
    UINT doubleClick;
    UINT bit;
};

// Finds the table row for a press or release. Double-click messages match no row and give null,
// which makes QueueMouseMessage pass them through unchanged.
const ButtonMessages* ButtonOf(UINT message, WPARAM wParam)
{
    static const ButtonMessages kButtons[] = {
        { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON },  { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON },
        { WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON },  { WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON1 },
        { WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON2 },
    };
    for (const ButtonMessages& b : kButtons)
        if (message == b.down || message == b.up)
        {
            // Both X buttons share their message numbers, so the high word of wParam decides
            // between the last two rows. A high word that names neither X button ends in null.
            if (b.down == WM_XBUTTONDOWN && HIWORD(wParam) != (b.bit == MK_XBUTTON1 ? XBUTTON1 : XBUTTON2))
                continue;
            return &b;
        }
    return nullptr;
}

bool ClassHasDoubleClicks(State& state, HWND window)
{
    WindowObject* object = FindWindow(state, window);
    if (object == nullptr)
        return false;
    auto cls = state.classes.find(object->classAtom);
    return cls != state.classes.end() && (cls->second.style & CS_DBLCLKS) != 0;
}

POINT PointOf(LPARAM lParam)
{
    // The casts to int16_t restore the sign: a low word of 0xFFFB is x = -5, a point left of the
    // client area, as a captured mouse can report.
    return { static_cast<int16_t>(LOWORD(uintptr_t(lParam))), static_cast<int16_t>(HIWORD(uintptr_t(lParam))) };
}

// Wraps a ready message in an event so that it goes through the same Inject call as the keys. Its
// callers in this layer do not hold state.mutex when they get here; keep it so.
void PostInOrder(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo = 0)
{
    InjectedEvent event(InjectedEvent::kPost, window, false, false, 0, 0, 0);
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    event.extraInfo = extraInfo;
    Inject(event);
}

// Drops the record behind a taken handle and marks the slot free; 0 means that nothing is taken.
// Raw and touch handles come from one counter, so a number belongs to at most one of the two maps
// and erasing from both is harmless.
void ForgetHandle(InputState& input, uintptr_t& taken)
{
    if (taken == 0)
        return;
    input.rawRecords.erase(taken);
    input.touchRecords.erase(taken);
    taken = 0;
}
} // namespace

// Applies one key event to the tracked state and returns the lParam of its message. The text is
// filled in for presses only; on a release the caller's string stays as it was. No lock is taken
// here, the state is used as passed in.
LPARAM QueueKey(State& state, const InjectedEvent& event, std::u16string& text)
{
    InputState& input = state.input;
    const UINT vk = event.key & 0xFF;
    const UINT sided = SidedKey(vk, event.right);
    const UINT own = sided != 0 ? sided : vk;
    // Must be read before keyHeld is overwritten below: it tells a fresh press from a repeat and
    // becomes bit 30.
    const bool wasDown = input.keyHeld[own];
    const bool down = event.flag1;
    // Only a fresh press flips the toggle. Without the wasDown test, holding Caps Lock down would
    // switch it back and forth with every repeat.
    if (down && !wasDown)
        input.keyToggled[own] = !input.keyToggled[own];
    input.keyHeld[own] = down;
    if (sided != 0)
    {
        // The unsided code stays held as long as either side is: with both Shift keys down,
        // releasing the right one leaves VK_SHIFT held.
        input.keyHeld[vk] = input.keyHeld[SidedKey(vk, false)] || input.keyHeld[SidedKey(vk, true)];
        input.keyToggled[vk] = input.keyToggled[own];
    }
    // Comes after the state updates, since UsKeyboardText reads the modifiers and Caps Lock from
    // the same state.
    if (down)
        text = event.hasText ? event.text : UsKeyboardText(input, vk);
    // The low word is the repeat count, always 1. With scan code 0x1E and no extended or Alt bit,
    // a first press gives 0x001E0001, a repeat 0x401E0001 and the release 0xC01E0001.
    LPARAM lParam = 1 | (LPARAM(event.scanCode & 0xFF) << 16);
    if (IsExtendedKey(vk, event.right))
        lParam |= LPARAM(1) << 24;
    if (event.flag2)
        lParam |= LPARAM(1) << 29;
    if (wasDown)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(1) << 31;
    return lParam;
}

// Brings a mouse message in line with the tracked buttons: rewrites wParam in place and returns
// the message number to use, which differs from the one passed in only when a press becomes a
// double click. Messages that are neither moves, wheels, presses nor releases come back untouched.
UINT QueueMouseMessage(State& state, HWND window, UINT message, WPARAM& wParam, LPARAM lParam)
{
    InputState& input = state.input;
    if (message == WM_MOUSEMOVE)
    {
        wParam = HeldButtonBits(input);
        return message;
    }
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL)
    {
        // The high word is the wheel's signed distance and has to survive; only the low word is
        // replaced by the held buttons.
        wParam = MAKEWPARAM(static_cast<WORD>(HeldButtonBits(input)), HIWORD(wParam));
        return message;
    }
    const ButtonMessages* button = ButtonOf(message, wParam);
    if (button == nullptr)
        return message;
    // Saved before wParam is rebuilt, because the receiver needs it to tell the X buttons apart.
    // It is also part of the double-click comparison.
    const WORD xButton = HIWORD(wParam);
    if (message == button->up)
    {
        // The bit goes before wParam is built, so a release does not list its own button, while a
        // press, which sets the bit first, does.
        input.buttonsHeld &= ~button->bit;
        wParam = MAKEWPARAM(static_cast<WORD>(HeldButtonBits(input)), xButton);
        return message;
    }
    input.buttonsHeld |= button->bit;
    wParam = MAKEWPARAM(static_cast<WORD>(HeldButtonBits(input)), xButton);
    const DWORD now = MessageTime();
    const POINT point = PointOf(lParam);
    // A press right after a double click starts anew, so four quick presses give down, double,
    // down, double. The X button sits in the high word of the compared value, so the first X
    // button (0x0001020B) followed by the second (0x0002020B) is no pair. The time difference is
    // unsigned and stays right when the clock wraps: 0x10 - 0xFFFFFF00 is 272 ms.
    const bool isDouble = ClassHasDoubleClicks(state, window) && !input.lastClickWasDouble && input.lastClickWindow == window &&
                          input.lastClickMessage == (button->down | (DWORD(xButton) << 16)) &&
                          now - input.lastClickTime <= kDoubleClickMs && std::abs(point.x - input.lastClickPoint.x) <= kDoubleClickPixels &&
                          std::abs(point.y - input.lastClickPoint.y) <= kDoubleClickPixels;
    // Recorded for single and double presses alike, after the comparison above has used the old
    // values.
    input.lastClickWindow = window;
    input.lastClickMessage = button->down | (DWORD(xButton) << 16);
    input.lastClickTime = now;
    input.lastClickPoint = point;
    input.lastClickWasDouble = isDouble;
    return isDouble ? button->doubleClick : message;
}

// Bookkeeping for a message leaving the queue. A raw or touch record lives on while its message is
// the last one taken, and is dropped when a message with another lParam follows. A window
// procedure must therefore read the record before it fetches further messages.
void MessageTaken(State& state, const QueuedMessage& message)
{
    InputState& input = state.input;
    input.lastExtraInfo = message.extraInfo;
    const uintptr_t handle = uintptr_t(message.lParam);
    if (input.takenRaw != handle)
        ForgetHandle(input, input.takenRaw);
    if (input.takenTouch != handle)
        ForgetHandle(input, input.takenTouch);
    // Only a handle that has a record is remembered, so a WM_INPUT posted with an arbitrary lParam
    // leaves nothing to release later.
    if (message.message == WM_INPUT && input.rawRecords.count(handle) != 0)
        input.takenRaw = handle;
    if (message.message == WM_TOUCH && input.touchRecords.count(handle) != 0)
        input.takenTouch = handle;
    // Keeps the press along with its own text, because the MSG handed to TranslateMessage has no
    // room for text. Other messages leave this copy alone.
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN)
    {
        input.lastKey = message;
        input.lastKeyHasText = message.hasText;
        input.lastKeyText = message.text;
    }
}

// Overwrites both sides and the unsided code together, so the rule of QueueKey still holds: the
// unsided key is held exactly when one of its sides is. The toggles are not touched.
void SeedModifierKeys(bool shift, bool control, bool alt)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    InputState& input = state.input;
    const std::pair<UINT, bool> modifiers[] = { { VK_SHIFT, shift }, { VK_CONTROL, control }, { VK_MENU, alt } };
    for (const auto& [vk, held] : modifiers)
    {
        // The server does not say which side: the left one stands for both.
        input.keyHeld[SidedKey(vk, false)] = held;
        input.keyHeld[SidedKey(vk, true)] = false;
        input.keyHeld[vk] = held;
    }
}

// Removes the window from all input state that names it. Clearing lastClickWindow keeps a later
// window that gets the same handle from completing a double click begun on this one. The capture
// is dropped without a WM_CAPTURECHANGED.
void ForgetInputWindow(State& state, HWND window)
{
    InputState& input = state.input;
    if (input.capture == window)
        input.capture = nullptr;
    if (input.lastClickWindow == window)
        input.lastClickWindow = nullptr;
    input.rawMouseWindows.erase(std::remove(input.rawMouseWindows.begin(), input.rawMouseWindows.end(), window),
                                input.rawMouseWindows.end());
    input.touchWindows.erase(std::remove(input.touchWindows.begin(), input.touchWindows.end(), window), input.touchWindows.end());
}
} // namespace win32

int16_t GetKeyState(int virtualKey) noexcept
{
    // keyHeld and keyToggled are indexed directly with the code, so anything outside 0 to 255 has
    // to stop here.
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const win32::InputState& input = state.input;
    bool held = input.keyHeld[virtualKey];
    // Mouse messages change buttonsHeld and not keyHeld, so these three buttons are answered from
    // there.
    if (virtualKey == VK_LBUTTON)
        held = (input.buttonsHeld & MK_LBUTTON) != 0;
    else if (virtualKey == VK_RBUTTON)
        held = (input.buttonsHeld & MK_RBUTTON) != 0;
    else if (virtualKey == VK_MBUTTON)
        held = (input.buttonsHeld & MK_MBUTTON) != 0;
    // Bit 15 makes the result negative, so a caller may test for less than 0: held and toggled is
    // 0x8001, or -32767.
    return static_cast<int16_t>((held ? 0x8000 : 0) | (input.keyToggled[virtualKey] ? 1 : 0));
}

// Masks off the toggle bit: the result is nonzero only while the key is held, whatever Caps Lock's
// light says.
int16_t GetAsyncKeyState(int virtualKey) noexcept { return static_cast<int16_t>(GetKeyState(virtualKey) & 0x8000); }

// Turns a key press into WM_CHAR messages at the head of the queue. WM_SYSKEYDOWN is not
// translated, so keys that arrive as system keys produce no characters.
BOOL TranslateMessage(const MSG* message) noexcept
{
    if (message == nullptr || message->message != WM_KEYDOWN)
        return FALSE;
    std::u16string text;
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        const win32::InputState& input = state.input;
        const MSG& last = input.lastKey;
        // All four fields must match the last press taken before its stored text is used. Any
        // other message, such as one the caller built itself, is translated with the US keyboard
        // and the modifiers held at the time of this call.
        if (last.hwnd == message->hwnd && last.message == message->message && last.wParam == message->wParam &&
            last.lParam == message->lParam && input.lastKeyHasText)
            text = input.lastKeyText;
        else
            text = win32::UsKeyboardText(input, UINT(message->wParam & 0xFF));
        // The characters come next, before anything posted after the key.
        for (size_t i = text.size(); i-- > 0;)
        {
            // The copy keeps the window and the key's lParam. Since each unit is pushed to the
            // front, the loop runs backwards: for the text ab, b goes in first and a lands ahead
            // of it. A surrogate pair thus also comes out high half first.
            MSG character = *message;
            character.message = WM_CHAR;
            character.wParam = WPARAM(text[i]);
            state.queue.push_front(character);
        }
    }
    return text.empty() ? FALSE : TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) noexcept
{
    if (point == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The client area's origin in screen coordinates is the offset to take away: with the origin
    // at (100, 50), the screen point (130, 70) becomes (30, 20). If the window has no such origin,
    // the point stays unchanged.
    POINT origin = { 0, 0 };
    if (!ClientToScreen(window, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Stores the new owner first and notifies afterwards, so GetCapture already answers the new window
// while the old one handles WM_CAPTURECHANGED. Null means either that nobody had the capture or
// that the window is not live; in the latter case the capture stays where it was.
HWND SetCapture(HWND window) noexcept
{
    HWND previous = nullptr;
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!win32::IsLiveWindow(state, window))
            return nullptr;
        previous = state.input.capture;
        state.input.capture = window;
    }
    // The lock must be released by now: the window procedure called below may itself call
    // GetCapture or SetCapture, and locking the same std::mutex again on this thread would hang.
    win32::X11CaptureChanged(window);
    // Capturing again for the window that already has it sends nothing.
    if (previous != nullptr && previous != window)
        win32::CallProcedure(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture() noexcept
{
    HWND previous = nullptr;
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        previous = state.input.capture;
        state.input.capture = nullptr;
    }
    // Releasing without a capture still succeeds, but sends no message. As in SetCapture, the
    // procedure runs outside the lock and finds the capture already cleared.
    if (previous != nullptr)
    {
        win32::X11CaptureChanged(nullptr);
        win32::CallProcedure(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.capture;
}

LPARAM GetMessageExtraInfo() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.lastExtraInfo;
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) noexcept
{
    if (devices == nullptr || count == 0 || size != sizeof(RAWINPUTDEVICE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool registered = false;
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        std::vector<HWND>& windows = state.input.rawMouseWindows;
        // The entries apply in order, so the last one decides: a removal followed by a
        // registration leaves that window registered.
        for (UINT i = 0; i < count; ++i)
        {
            const RAWINPUTDEVICE& device = devices[i];
            if (device.usUsagePage != 1 || device.usUsage != 2)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            if (device.dwFlags & RIDEV_REMOVE)
            {
                // A removal empties the list whatever hwndTarget says.
                windows.clear();
                continue;
            }
            if (device.hwndTarget == nullptr || !win32::IsLiveWindow(state, device.hwndTarget))
            {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            // One target per device class, as the system keeps it.
            windows.assign(1, device.hwndTarget);
        }
        registered = !windows.empty();
    }
    // Told after the lock is gone whether any window is left. On refusal the list is emptied
    // again, so that PostRawMouseRecord finds no window to post to.
    if (!win32::X11RawMouseRegistered(registered))
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.input.rawMouseWindows.clear();
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return TRUE;
}

// Serves the usual two calls: with null data it stores the needed size and returns 0, with a
// buffer it copies the record and returns the byte count. Failure is UINT(-1), so 0 must not be
// taken for an error. Reading does not remove the record; MessageTaken does that.
UINT GetRawInputData(HRAWINPUT rawInput, UINT command, LPVOID data, UINT* size, UINT headerSize) noexcept
{
    if (size == nullptr || command != RID_INPUT || headerSize != sizeof(RAWINPUTHEADER))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.input.rawRecords.find(reinterpret_cast<uintptr_t>(rawInput));
    if (it == state.input.rawRecords.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return UINT(-1);
    }
    if (data == nullptr)
    {
        *size = sizeof(RAWINPUT);
        return 0;
    }
    if (*size < sizeof(RAWINPUT))
    {
        *size = sizeof(RAWINPUT);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return UINT(-1);
    }
    std::memcpy(data, &it->second, sizeof(RAWINPUT));
    return sizeof(RAWINPUT);
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) noexcept
{
    switch (action)
    {
    case SPI_GETMOUSETRAILS:
        // Leaves the switch, so a null target ends in the same parameter error as an unknown
        // action.
        if (data == nullptr)
            break;
        *static_cast<int*>(data) = 0;
        return TRUE;
    case SPI_SETMOUSETRAILS: return TRUE;
    default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

namespace
{
// The layer's own "User32.dll": a handle nothing else answers with.
char g_User32Module;

struct Win32ProcEntry
{
    const char* name;
    FARPROC proc;
};
} // namespace

HMODULE GetModuleHandleA(LPCSTR name) noexcept
{
    // A null name is refused like any unknown one; it does not stand for the program's own module.
    if (name != nullptr && (strcasecmp(name, "User32.dll") == 0 || strcasecmp(name, "User32") == 0))
        return reinterpret_cast<HMODULE>(&g_User32Module);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) noexcept
{
    static const Win32ProcEntry kUser32[] = {
        { "RegisterTouchWindow", reinterpret_cast<FARPROC>(&RegisterTouchWindow) },
        { "GetTouchInputInfo", reinterpret_cast<FARPROC>(&GetTouchInputInfo) },
        { "CloseTouchInputHandle", reinterpret_cast<FARPROC>(&CloseTouchInputHandle) },
    };
    // Registered procedures come first. When the lookup answers true with a null procedure, that
    // is final: the built-in table is not consulted.
    if (FARPROC registered = nullptr; win32::LookupRegisteredProc(module, name, registered))
    {
        if (registered == nullptr)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return registered;
    }
    if (module == reinterpret_cast<HMODULE>(&g_User32Module) && name != nullptr)
    {
        bool withheld = false;
        {
            win32::State& state = win32::GetState();
            std::lock_guard<std::mutex> lock(state.mutex);
            withheld = state.input.withholdTouch;
        }
        // Unlike the module's name, a procedure's name has to match in case.
        for (const Win32ProcEntry& entry : kUser32)
            if (!withheld && std::strcmp(entry.name, name) == 0)
                return entry.proc;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Affects later GetProcAddress calls only; a pointer fetched earlier keeps working, and so do
// direct calls of the touch functions.
void Win32TestWithholdTouchFunctions(bool withhold) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.input.withholdTouch = withhold;
}

BOOL RegisterTouchWindow(HWND window, DWORD) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!win32::IsLiveWindow(state, window))
        return FALSE;
    std::vector<HWND>& windows = state.input.touchWindows;
    // Registering twice keeps a single entry and still succeeds.
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
    return TRUE;
}

BOOL GetTouchInputInfo(HTOUCHINPUT touch, UINT count, TOUCHINPUT* inputs, int size) noexcept
{
    if (inputs == nullptr || count == 0 || size != int(sizeof(TOUCHINPUT)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.input.touchRecords.find(reinterpret_cast<uintptr_t>(touch));
    if (it == state.input.touchRecords.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Copies what fits on both sides: with 3 records and room for 5, the first three entries are
    // written, the other two stay as they were, and the call succeeds. The real number is in the
    // wParam of WM_TOUCH.
    const size_t n = std::min<size_t>(count, it->second.size());
    std::memcpy(inputs, it->second.data(), n * sizeof(TOUCHINPUT));
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT touch) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(touch);
    if (state.input.touchRecords.erase(handle) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Clears the slot as well, so MessageTaken does not go on tracking a closed handle. Closing
    // twice fails with ERROR_INVALID_HANDLE.
    if (state.input.takenTouch == handle)
        state.input.takenTouch = 0;
    return TRUE;
}

void Win32HeadlessKeyEx(HWND window, UINT virtualKey, bool down, bool alt, bool right, UINT scanCode, const char* text) noexcept
{
    // The function is noexcept, so an exception from the text conversion or the queue would end
    // the program. It is swallowed and the key is lost instead.
    try
    {
        win32::InjectedEvent event(win32::InjectedEvent::kKey, window, down, alt, 0, 0, virtualKey);
        event.right = right;
        event.scanCode = scanCode;
        // Kept apart from the text itself: an empty string means that the key types nothing, null
        // leaves the choice to UsKeyboardText.
        event.hasText = text != nullptr;
        if (text != nullptr)
            event.text = win32::ToUTF16(text);
        win32::Inject(event);
    }
    catch (...)
    {
    }
}

void Win32HeadlessMouseButton(HWND window, int button, bool down, int x, int y) noexcept
{
    static const UINT kDown[] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN };
    static const UINT kUp[] = { WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP };
    if (button < 0 || button > 4)
        return;
    const WORD xButton = button == 3 ? XBUTTON1 : button == 4 ? XBUTTON2 : 0;
    // The low word stays 0, since QueueMouseMessage works out the held buttons itself: button 4
    // pressed alone starts as 0x00020000 and becomes 0x00020040 there. Negative coordinates wrap
    // to 16 bits here and PointOf turns them back.
    win32::PostInOrder(window, down ? kDown[button] : kUp[button], MAKEWPARAM(0, xButton),
                       MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void Win32HeadlessMouseMove(HWND window, int x, int y) noexcept
{
    POINT screen = { x, y };
    // The cursor is kept in screen coordinates, the message carries the client point. The cursor
    // moves at once, not when the message is taken; if the conversion fails it stays put, but the
    // message is still posted.
    if (ClientToScreen(window, &screen))
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.cursorPos = screen;
    }
    win32::PostInOrder(window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void Win32HeadlessMouseWheel(HWND window, int delta, bool horizontal) noexcept
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    // The distance travels as a signed 16-bit value in the high word: -120 becomes 0xFF88.
    win32::PostInOrder(window, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<int16_t>(delta))),
                       MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
}

void Win32HeadlessText(HWND window, const char* text) noexcept
{
    if (text == nullptr)
        return;
    try
    {
        // Posts the characters directly, with no key messages and no change to the key state. The
        // lParam of 1 is a repeat count of one without a scan code. A character outside the basic
        // plane, such as U+1F600, takes two messages.
        for (char16_t unit : win32::ToUTF16(text))
            win32::PostInOrder(window, WM_CHAR, WPARAM(unit), 1);
    }
    catch (...)
    {
    }
}

namespace
{
void PostRawMouseRecord(WORD moveFlags, int dx, int dy, WORD buttonFlags, int16_t buttonData)
{
    // Collected under the lock and posted after it is released. If storing a record throws,
    // nothing is posted at all.
    std::vector<std::pair<HWND, uintptr_t>> posts;
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (HWND window : state.input.rawMouseWindows)
        {
            RAWINPUT record = {};
            record.header.dwType = RIM_TYPEMOUSE;
            record.header.dwSize = sizeof(RAWINPUT);
            record.data.mouse.usFlags = moveFlags;
            record.data.mouse.usButtonFlags = buttonFlags;
            record.data.mouse.usButtonData = static_cast<WORD>(buttonData);
            record.data.mouse.lLastX = dx;
            record.data.mouse.lLastY = dy;
            // Each window gets a record and handle of its own, because MessageTaken drops a record
            // once its message has been passed; a shared one would be gone before the next window
            // read it.
            const uintptr_t handle = state.input.nextHandle++;
            state.input.rawRecords.emplace(handle, record);
            posts.emplace_back(window, handle);
        }
    }
    catch (...)
    {
        return;
    }
    for (const auto& [window, handle] : posts)
        win32::PostInOrder(window, WM_INPUT, 0, LPARAM(handle));
}
} // namespace

void Win32HeadlessRawMouseAbsolute() noexcept { PostRawMouseRecord(MOUSE_MOVE_ABSOLUTE, 0, 0, 0, 0); }

void Win32HeadlessRawMouse(int dx, int dy, WORD buttonFlags, int16_t buttonData) noexcept
{
    PostRawMouseRecord(MOUSE_MOVE_RELATIVE, dx, dy, buttonFlags, buttonData);
}

void Win32HeadlessTouch(HWND window, const TOUCHINPUT* inputs, int count) noexcept
{
    // The upper bound also limits how many records are copied below; a count outside 1 to 256 is
    // ignored silently.
    if (inputs == nullptr || count <= 0 || count > 256)
        return;
    uintptr_t handle = 0;
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        const std::vector<HWND>& windows = state.input.touchWindows;
        // Without an earlier RegisterTouchWindow the touch vanishes: no record and no message, so
        // no handle is left open.
        if (std::find(windows.begin(), windows.end(), window) == windows.end())
            return;
        handle = state.input.nextHandle++;
        // The records are copied, so the caller's array may go away before the message is read.
        state.input.touchRecords.emplace(handle, std::vector<TOUCHINPUT>(inputs, inputs + count));
    }
    catch (...)
    {
        return;
    }
    win32::PostInOrder(window, WM_TOUCH, WPARAM(count), LPARAM(handle));
}

void Win32HeadlessPostWithExtraInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) noexcept
{
    win32::PostInOrder(window, message, wParam, lParam, extraInfo);
}

// Posts no message, unlike Win32HeadlessMouseMove.
void Win32HeadlessCursorPosition(int x, int y) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.cursorPos = { x, y };
}

// Also counts records whose message is still waiting in the queue, so take all messages, and one
// more after the last input message, before expecting 0.
int Win32TestOpenInputHandles() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return int(state.input.rawRecords.size() + state.input.touchRecords.size());
}
