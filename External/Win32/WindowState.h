#pragma once
// Win32 layer, private: the state that the window and queue sources share.
// Everything is guarded by the one mutex; procedures are called with it
// released.
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "External/Win32/Window.h"
#include "External/Win32/WindowInput.h"

namespace win32
{
struct WindowClass
{
    ATOM atom = 0;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int windowExtra = 0;
    int windows = 0;
};

struct WindowObject
{
    HWND handle = nullptr;
    ATOM classAtom = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
    RECT rect = {}; // the window rectangle, frame included
    // The window manager's frame around the client area (left, top, right,
    // bottom widths); none while headless.
    RECT frame = {};
    bool visible = false;
    bool minimized = false;
    bool needsPaint = false;
    bool destroying = false;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<unsigned char> extra;
    std::thread::id owner;
    uint64_t order = 0;
};

struct InjectedEvent
{
    enum Kind
    {
        kActivate,
        kClose,
        kResize,
        kKey,
        kPost // a message posted in order with the rest (WindowInput.h)
    };
    InjectedEvent() = default;
    InjectedEvent(Kind k, HWND w, bool f1, bool f2, int wd, int ht, UINT vk)
        : kind(k), window(w), flag1(f1), flag2(f2), width(wd), height(ht), key(vk)
    {
    }
    Kind kind = kActivate;
    HWND window = nullptr;
    bool flag1 = false; // active / key down
    bool flag2 = false; // minimised / alt
    int width = 0;
    int height = 0;
    UINT key = 0;
    // Keys: the right-hand key of a pair, the scan code, the text (null: the
    // US keyboard's). Posts: the message.
    bool right = false;
    UINT scanCode = 0;
    bool hasText = false;
    std::u16string text;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LPARAM extraInfo = 0;
};

// A posted message with what GetMessageExtraInfo and TranslateMessage read.
struct QueuedMessage : MSG
{
    QueuedMessage(const MSG& from, LPARAM extra = 0) : MSG(from), extraInfo(extra) {}
    LPARAM extraInfo = 0;
    bool hasText = false;
    std::u16string text;
};

// The input side (WindowInput.cpp): key state, capture, double clicks, raw
// and touch handles. Guarded by the state's mutex.
struct InputState
{
    bool keyHeld[256] = {};
    bool keyToggled[256] = {};
    HWND capture = nullptr;
    // The last button press, for double clicks.
    HWND lastClickWindow = nullptr;
    UINT lastClickMessage = 0;
    DWORD lastClickTime = 0;
    POINT lastClickPoint = {};
    bool lastClickWasDouble = false;
    UINT buttonsHeld = 0; // MK_* bits
    std::vector<HWND> rawMouseWindows;
    uintptr_t nextHandle = 0x1000;
    std::map<uintptr_t, RAWINPUT> rawRecords;
    std::map<uintptr_t, std::vector<TOUCHINPUT>> touchRecords;
    std::vector<HWND> touchWindows;
    // The raw and touch handles of the last messages taken: they stay
    // readable until the next message is taken (or the touch one is closed).
    uintptr_t takenRaw = 0;
    uintptr_t takenTouch = 0;
    bool withholdTouch = false;
    LPARAM lastExtraInfo = 0;
    // The last key-down taken: TranslateMessage's text for it.
    MSG lastKey = {};
    bool lastKeyHasText = false;
    std::u16string lastKeyText;
};

struct SignalSlot
{
    bool used = false;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct State
{
    std::mutex mutex;
    std::unordered_map<HWND, std::unique_ptr<WindowObject>> windows;
    uintptr_t nextHandle = 0x10000;
    uint64_t nextOrder = 0;
    std::map<std::u16string, ATOM> atoms;
    ATOM nextAtom = 0xC000;
    bool atomsExhausted = false;
    std::map<ATOM, WindowClass> classes;
    std::deque<QueuedMessage> queue;
    // The loop is about to block or blocked: posts must wake it.
    bool waiting = false;
    bool quitPending = false;
    int quitCode = 0;
    std::deque<InjectedEvent> injected;
    SignalSlot signalSlots[kWin32SignalSlots];
    HWND foreground = nullptr;
    int cursorCount = 0;
    RECT cursorClip = {};
    bool cursorClipped = false;
    POINT cursorPos = {};
    HCURSOR cursor = nullptr;
    InputState input;
};

// Created on first use and never destroyed, so windows may outlive static
// destruction; also creates the wake-up descriptor.
State& GetState();
// Caller holds the mutex.
WindowObject* FindWindow(State& state, HWND window);
// The client area's size: the window rectangle less the frame.
inline int ClientWidth(const WindowObject& object)
{
    const int width = object.rect.right - object.rect.left - object.frame.left - object.frame.right;
    return width > 0 ? width : 0;
}
inline int ClientHeight(const WindowObject& object)
{
    const int height = object.rect.bottom - object.rect.top - object.frame.top - object.frame.bottom;
    return height > 0 ? height : 0;
}
// A new frame from the window manager: the client area keeps its size and
// the window rectangle grows or shrinks around it.
void SetWindowFrame(HWND window, const RECT& frame);

// Calls fn with the live window the handle names and answers what fn answers;
// for any other handle sets ERROR_INVALID_WINDOW_HANDLE and answers `error`.
// Caller holds the mutex.
template<class T, class Fn>
T WithWindow(State& state, HWND window, T error, Fn&& fn)
{
    WindowObject* object = FindWindow(state, window);
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return error;
    }
    return fn(*object);
}

// As above, under the mutex, which fn must not take again.
template<class T, class Fn>
T WithWindow(HWND window, T error, Fn&& fn)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return WithWindow(state, window, error, fn);
}

// True when the handle names a live window, else sets the last error as
// WithWindow does. Caller holds the mutex.
inline bool IsLiveWindow(State& state, HWND window)
{
    return WithWindow(state, window, false, [](WindowObject&) { return true; });
}
// The atom for a name, made on first use (case-insensitive); 0 when used up.
ATOM FindOrAddAtom(State& state, const std::u16string& name);
// Wakes a blocked GetMessageW; async-signal-safe.
void Wake();
// Calls the window's procedure with no lock held; 0 when the window is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Removes every posted message for the window (caller holds the mutex).
void PurgeMessages(State& state, HWND window);
DWORD MessageTime();
// WindowInput.cpp, caller holds the mutex: a key about to be queued updates
// the key state and answers its lParam and text; a posted mouse-button
// message becomes a double click where it is one, and the buttons held
// follow; a message taken from the queue sets the extra information and
// the key text TranslateMessage reads.
LPARAM QueueKey(State& state, const InjectedEvent& event, std::u16string& text);
UINT QueueMouseMessage(State& state, HWND window, UINT message, WPARAM& wParam, LPARAM lParam);
void MessageTaken(State& state, const QueuedMessage& message);
// Queues an injected event and wakes the loop (any thread).
void Inject(const InjectedEvent& event);
// The X11 back end as it opens its display: Shift, Ctrl and Alt as the
// server holds them, since no key message told of keys held before (the
// screen selector's show rule reads them). Takes the mutex.
void SeedModifierKeys(bool shift, bool control, bool alt);
// The window is going: its capture, raw registration and touch registration.
void ForgetInputWindow(State& state, HWND window);
} // namespace win32
