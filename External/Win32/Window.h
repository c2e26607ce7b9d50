#pragma once
// Win32 layer: window classes, window objects, the message queue and the
// default window procedure, over a headless back end that needs no display.
// Real: classes (registered by name or atom, unregistering refused while a
// window of the class exists), windows with their style, title, rectangles,
// visibility, minimised state, parent and extra bytes (GWLP_USERDATA and the
// class's extra bytes, pointer-sized), the creation and destruction messages
// (WM_NCCREATE, WM_CREATE with the creation parameter, WM_DESTROY and
// WM_NCDESTROY, children first), WM_SHOWWINDOW, WM_WINDOWPOSCHANGING and
// WM_WINDOWPOSCHANGED with WM_MOVE and WM_SIZE from the default procedure, a
// window's "needs painting" state (WM_PAINT made by the queue when nothing
// is posted, until the window is validated), registered window messages
// (one number per name, case-insensitive, 0xC000-0xFFFF, shared with class
// atoms as on Windows), one message queue for the process with posts from
// any thread, WM_QUIT after everything posted, a signal-safe wake-up.
// Fake: there is no screen: windows have no frame (the client rectangle is
// the window rectangle), no z-order, focus or capture; CW_USEDEFAULT places a
// window at (0, 0) with 640 x 480; the instance handle is accepted and not
// compared; EnumWindows sees this process's windows only; TranslateMessage
// makes no character messages; timeBeginPeriod and timeEndPeriod do nothing.
// What a display server would report (activation, close requests, resizes,
// keys) is injected with the Win32Headless* calls below.
//
// Threading: a window belongs to the thread that created it; only that thread
// may send to it, destroy, show, move or size it (other threads are refused with
// ERROR_WINDOW_OF_OTHER_THREAD, or ERROR_ACCESS_DENIED for SendMessage: a
// send is a direct call, never a hand-over to the owner). PostMessageW,
// PostQuitMessage, the queries, titles, window longs and the injections work
// from any thread. The
// queue is read by one thread, the one that runs the message loop.
// Errors: failures answer FALSE, 0 or null and set the thread's last error;
// window procedures run with no lock of the layer held.
#include <cstddef>

#include "External/Win32/WinTypes.h"

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

struct POINT
{
    LONG x;
    LONG y;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS
{
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(static_cast<DWORD>(low | (DWORD(high) << 16))); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(static_cast<DWORD>(low | (DWORD(high) << 16))); }
// A class named by its atom instead of its name.
inline LPCWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)); }

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_EXITSIZEMOVE 0x0232
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define SC_SIZE 0xF000
#define SC_KEYMENU 0xF100
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_NOACTIVATE 0x08000000L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

#define TIMERR_NOERROR 0

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F4 0x73

// Classes. Class names compare case-insensitively (ASCII); a name of the form
// MAKEINTATOM(atom) names the class by its atom.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept;
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) noexcept;

// Windows.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                     HMENU menu, HINSTANCE instance, LPVOID param) noexcept;
BOOL DestroyWindow(HWND window) noexcept;
BOOL IsWindow(HWND window) noexcept;
BOOL IsWindowVisible(HWND window) noexcept;
BOOL IsIconic(HWND window) noexcept;
HWND GetParent(HWND window) noexcept;
BOOL ShowWindow(HWND window, int command) noexcept;
BOOL UpdateWindow(HWND window) noexcept;
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) noexcept;
BOOL GetWindowRect(HWND window, RECT* rect) noexcept;
BOOL GetClientRect(HWND window, RECT* rect) noexcept;
// Client coordinates to screen coordinates: past the frame, and through the
// parents' client areas for a child window.
BOOL ClientToScreen(HWND window, POINT* point) noexcept;
// A null rectangle means the whole client area; the layer keeps one
// "needs painting" state per window, not a region.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) noexcept;
BOOL ValidateRect(HWND window, const RECT* rect) noexcept;
BOOL SetWindowTextW(HWND window, LPCWSTR text) noexcept;
// Copies at most count - 1 characters and a terminating zero; answers the
// characters copied.
int GetWindowTextW(HWND window, LPWSTR buffer, int count) noexcept;
int GetWindowTextLengthW(HWND window) noexcept;
// Offsets of 0 and more address the class's extra window bytes; an access
// that does not fit them fails with ERROR_INVALID_INDEX. A result of 0 is a
// failure only when the last error is set (the layer clears it on success).
LONG_PTR GetWindowLongPtrW(HWND window, int index) noexcept;
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept;
BOOL SetForegroundWindow(HWND window) noexcept;
HWND GetForegroundWindow() noexcept;
// Top-level windows of this process, oldest first, until the callback answers FALSE.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter) noexcept;

// Messages.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
inline LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return SendMessageW(window, message, wParam, lParam);
}
// As SendMessageW; a window of another thread answers 0 with ERROR_TIMEOUT
// without waiting (the layer has no cross-thread sends).
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            ULONG_PTR* result) noexcept;
// A null window posts to the queue itself (the message has no window).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
inline BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return PostMessageW(window, message, wParam, lParam);
}
void PostQuitMessage(int exitCode) noexcept;
// 0 for WM_QUIT, -1 for a window filter that is no window, else nonzero.
// Blocks until a message arrives. minMessage = maxMessage = 0 takes every
// message; WM_QUIT passes every filter.
BOOL GetMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage) noexcept;
BOOL PeekMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage, UINT removeFlags) noexcept;
inline BOOL GetMessageA(MSG* message, HWND window, UINT minMessage, UINT maxMessage) noexcept
{
    return GetMessageW(message, window, minMessage, maxMessage);
}
inline BOOL PeekMessageA(MSG* message, HWND window, UINT minMessage, UINT maxMessage, UINT removeFlags) noexcept
{
    return PeekMessageW(message, window, minMessage, maxMessage, removeFlags);
}
BOOL TranslateMessage(const MSG* message) noexcept;
LRESULT DispatchMessageW(const MSG* message) noexcept;
inline LRESULT DispatchMessageA(const MSG* message) noexcept { return DispatchMessageW(message); }
// WM_CLOSE destroys the window; WM_NCCREATE answers TRUE; WM_PAINT validates;
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE for what changed; everything
// else answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
inline LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return DefWindowProcW(window, message, wParam, lParam);
}
// One number per name from 0xC000 up; 0 for a null or empty name and once the
// numbers are used up.
UINT RegisterWindowMessageA(LPCSTR name) noexcept;

UINT timeBeginPeriod(UINT periodMs) noexcept;
UINT timeEndPeriod(UINT periodMs) noexcept;
// The cursor's display counter, confinement, position and image are kept;
// with the X11 back end they are applied too (a blank cursor while the
// counter is negative, a pointer grab confined to the clip, a warp).
// SetCursorPos keeps the point inside a clip. Headless, GetCursorPos
// answers the last point set.
int ShowCursor(BOOL show) noexcept;
BOOL ClipCursor(const RECT* rect) noexcept;
BOOL SetCursorPos(int x, int y) noexcept;
BOOL GetCursorPos(POINT* point) noexcept;
HCURSOR SetCursor(HCURSOR cursor) noexcept;
HCURSOR GetCursor() noexcept;

// Signal-safe wake-up: a slot registered on an ordinary thread names a
// message; Win32RaiseSignalMessage(slot), which a signal handler may call
// (it only stores to a lock-free atomic and writes to an eventfd), has the
// message loop post that message to its window the next time it looks at the
// queue, and wakes a blocked GetMessageW. A slot raised several times before
// the loop sees it posts once. -1 when every slot is taken.
constexpr int kWin32SignalSlots = 8;
int Win32RegisterSignalMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
void Win32UnregisterSignalMessage(int slot) noexcept;
void Win32RaiseSignalMessage(int slot) noexcept;

// Headless back end: what a display server reports, injected from any
// thread and delivered by the message loop's next GetMessageW/PeekMessageW,
// in order. Activation, close requests and resizes are sent to the window
// procedure from inside that call (as Windows sends them while the loop
// pumps); keys are posted.
// WM_ACTIVATE with WA_ACTIVE or WA_INACTIVE and the minimised word; the
// window's minimised state follows.
void Win32HeadlessActivate(HWND window, bool active, bool minimized) noexcept;
// WM_CLOSE, as from the window's close button.
void Win32HeadlessRequestClose(HWND window) noexcept;
// A frame resize to the given client size: WM_GETMINMAXINFO (its minimum
// tracking size bounds the size), then WM_SIZE (SIZE_RESTORED) and
// WM_EXITSIZEMOVE.
void Win32HeadlessResize(HWND window, int width, int height) noexcept;
// WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP with alt held: repeat
// count 1, bit 29 for alt, bit 30 set when the key was already down (an
// auto-repeat), bit 31 on release.
void Win32HeadlessKey(HWND window, UINT virtualKey, bool down, bool alt) noexcept;

// Test observation: live windows and registered classes.
int Win32TestWindowCount() noexcept;
int Win32TestClassCount() noexcept;
// ShowCursor's counter and the clip (false when none).
int Win32TestCursorCount() noexcept;
bool Win32TestCursorClip(RECT* clip) noexcept;
