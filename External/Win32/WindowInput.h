#pragma once
// Win32 layer: the input side of windows, over both back ends.
// Real: mouse-button messages (MK_* in wParam, the client point in lParam),
// WM_xBUTTONDBLCLK for a second press of the same button within 500 ms and
// 4 pixels on a CS_DBLCLKS class, wheel messages (+-120 per notch, the
// screen point in lParam), key messages with scan code (bits 16-23), the
// extended bit 24 (right Ctrl and Alt, keypad Enter, the navigation block)
// and the ALT context bit 29, key state by virtual key (VK_LSHIFT/RSHIFT,
// LCONTROL/RCONTROL, LMENU/RMENU kept apart; VK_CAPITAL toggles), WM_CHAR
// made by TranslateMessage (UTF-16 units, a pair as two messages, the key's
// bit 31 copied), mouse capture with WM_CAPTURECHANGED to the window that
// loses it (an active pointer grab with X11), screen/client conversion, raw
// mouse input for registered windows (WM_INPUT and GetRawInputData's mouse
// records), message extra information, touch messages and their records,
// and "User32.dll"'s touch entry points through GetModuleHandleA and
// GetProcAddress (case-insensitive, withheld on request for tests).
// Fake: headless, TranslateMessage knows a US keyboard only (letters,
// digits, space, Enter, Tab, Backspace, Escape; Shift and Caps Lock; Ctrl
// with a letter gives 1-26) unless the key came with its own text; the
// asynchronous key state is the state of the last key message queued;
// SystemParametersInfoA knows only the mouse trails, which read 0 and are
// never changed; with X11 touch records come only from the injections.
//
// Threading: the injections from any thread; everything else on the thread
// that runs the message loop. Errors: as Window.h (FALSE, 0 or null with the
// last error set).
#include <cstdint>

#include "External/Win32/Window.h"

#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif

#define WM_INPUT 0x00FF
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_CAPTURECHANGED 0x0215
#define WM_DEVICECHANGE 0x0219
#define WM_TOUCH 0x0240

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
#define WHEEL_DELTA 120

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F15 0x7E
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_8 0xDF
#define VK_OEM_102 0xE2

typedef struct HRAWINPUT__* HRAWINPUT;
typedef struct HTOUCHINPUT__* HTOUCHINPUT;
// As the system's, called through a cast to the entry point's own type.
typedef void (*FARPROC)();

#define RIDEV_REMOVE 0x00000001
#define RIDEV_INPUTSINK 0x00000100
#define RID_INPUT 0x10000003
#define RIM_TYPEMOUSE 0
#define MOUSE_MOVE_RELATIVE 0
#define MOUSE_MOVE_ABSOLUTE 1
#define RI_MOUSE_WHEEL 0x0400
#define RI_MOUSE_HWHEEL 0x0800

struct RAWINPUTDEVICE
{
    WORD usUsagePage;
    WORD usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};

struct RAWINPUTHEADER
{
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};

struct RAWMOUSE
{
    WORD usFlags;
    WORD reserved;
    WORD usButtonFlags;
    WORD usButtonData;
    DWORD ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    DWORD ulExtraInformation;
};

struct RAWINPUT
{
    RAWINPUTHEADER header;
    union
    {
        RAWMOUSE mouse;
        BYTE padding[24];
    } data;
};

#define TOUCHEVENTF_MOVE 0x0001
#define TOUCHEVENTF_DOWN 0x0002
#define TOUCHEVENTF_UP 0x0004
#define TOUCHEVENTF_PRIMARY 0x0010

// 40 bytes, as the window procedure's readers expect.
struct TOUCHINPUT
{
    LONG x;
    LONG y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    ULONG_PTR dwExtraInfo;
};

#define SPI_SETMOUSETRAILS 0x005D
#define SPI_GETMOUSETRAILS 0x005E

// The signature touch and pen leave in a message's extra information.
#define MI_WP_SIGNATURE 0xFF515700u

// Key state: bit 15 (the sign of the SHORT) while held, bit 0 toggled by
// each press (Caps Lock's light).
int16_t GetKeyState(int virtualKey) noexcept;
int16_t GetAsyncKeyState(int virtualKey) noexcept;

BOOL ScreenToClient(HWND window, POINT* point) noexcept;

// Sends WM_CAPTURECHANGED to the window losing the capture.
HWND SetCapture(HWND window) noexcept;
BOOL ReleaseCapture() noexcept;
HWND GetCapture() noexcept;

// The extra information of the last message taken from the queue.
LPARAM GetMessageExtraInfo() noexcept;

// Raw input: the generic mouse (usage page 1, usage 2) only; RIDEV_REMOVE
// unregisters. A WM_INPUT's handle reads once; a handle the layer did not
// give out is refused with ERROR_INVALID_HANDLE.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) noexcept;
UINT GetRawInputData(HRAWINPUT rawInput, UINT command, LPVOID data, UINT* size, UINT headerSize) noexcept;

BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) noexcept;

// "User32.dll" (any case) is the layer's own module; its procedures
// "RegisterTouchWindow", "GetTouchInputInfo" and "CloseTouchInputHandle".
HMODULE GetModuleHandleA(LPCSTR name) noexcept;
FARPROC GetProcAddress(HMODULE module, LPCSTR name) noexcept;
BOOL RegisterTouchWindow(HWND window, DWORD flags) noexcept;
// Handles are valid until closed; an unknown one is refused.
BOOL GetTouchInputInfo(HTOUCHINPUT touch, UINT count, TOUCHINPUT* inputs, int size) noexcept;
BOOL CloseTouchInputHandle(HTOUCHINPUT touch) noexcept;
// Tests: GetProcAddress answers null for the touch entry points.
void Win32TestWithholdTouchFunctions(bool withhold) noexcept;

// Headless injections, delivered in order with the keys of Window.h.
// A key with its side (the right-hand Shift, Ctrl or Alt, a keypad Enter:
// `right`), its scan code, and the text TranslateMessage makes of it
// (UTF-8; null: the US keyboard's).
void Win32HeadlessKeyEx(HWND window, UINT virtualKey, bool down, bool alt, bool right, UINT scanCode, const char* text) noexcept;
// Button 0 left, 1 right, 2 middle, 3 and 4 the X buttons, at a client point.
void Win32HeadlessMouseButton(HWND window, int button, bool down, int x, int y) noexcept;
void Win32HeadlessMouseMove(HWND window, int x, int y) noexcept;
// delta in WHEEL_DELTA units, at the cursor's position.
void Win32HeadlessMouseWheel(HWND window, int delta, bool horizontal) noexcept;
// WM_CHAR for every UTF-16 unit of the UTF-8 text.
void Win32HeadlessText(HWND window, const char* text) noexcept;
// WM_INPUT to every window registered for raw mouse input: relative motion
// and wheel flags with their data.
void Win32HeadlessRawMouse(int dx, int dy, WORD buttonFlags, int16_t buttonData) noexcept;
// WM_INPUT for an absolute move (MOUSE_MOVE_ABSOLUTE, no position kept).
void Win32HeadlessRawMouseAbsolute() noexcept;
// WM_TOUCH with the records (at most 256), and the extra information that
// marks the pointer messages touch makes.
void Win32HeadlessTouch(HWND window, const TOUCHINPUT* inputs, int count) noexcept;
// A message posted in order with the injections, with extra information.
void Win32HeadlessPostWithExtraInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) noexcept;
// The pointer moved without a window seeing it (GetCursorPos answers it).
void Win32HeadlessCursorPosition(int x, int y) noexcept;
// Test observation: live raw and touch handles.
int Win32TestOpenInputHandles() noexcept;
