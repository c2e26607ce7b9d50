#pragma once
// Win32 layer: dialog boxes from templates built in code, and the common
// controls that the player's dialogs use.
// Real: templates registered by number (the program's dialog resources),
// sizes in dialog units converted with the base units of "MS Shell Dlg" 8
// (6 x 13 pixels: x * 6 / 4, y * 13 / 8); dialog windows and their controls
// are window objects of the layer (ids, rectangles, visibility, the user
// data word); modal dialogs (DialogBoxParamW with its own loop, the owner
// disabled meanwhile), modeless ones (CreateDialogParamA), EndDialog,
// GetDlgItem, SendDlgItemMessage, EnableWindow, the messages of buttons,
// check boxes, combo boxes, report list views, tab controls and pictures
// listed below, WM_NOTIFY with NM_DBLCLK and TCN_SELCHANGE, Escape and the
// close box as IDCANCEL, Enter as the default button.
// On X11 (the layer's back end has a display) the dialogs are drawn with
// Xlib on a connection of their own and driven by keyboard and mouse (see
// Win32PumpDialogEvents). Headless nothing is drawn: a modal dialog runs its
// procedure's WM_INITDIALOG, then the answer source (tests) acts on it; when
// the source did not end it, or there is none, the default button is pressed.
// Fake: no fonts (text is drawn with the server's fixed font), no themes, no
// keyboard mnemonics, no scroll bars (a list shows the rows that fit).
//
// Threading: main thread only. Errors: failures answer 0, FALSE, -1 or null.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "External/Win32/MessageBox.h"
#include "External/Win32/Window.h"
#include "External/Win32/WindowInput.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct HBITMAP__* HBITMAP;
typedef struct HGDIOBJ__* HGDIOBJ;

inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id)); }
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }

#define WM_NOTIFY 0x004E
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define WS_TABSTOP 0x00010000L
#define WS_GROUP 0x00020000L
#define WS_EX_DLGMODALFRAME 0x00000001L

// Control styles.
#define BS_PUSHBUTTON 0x0L
#define BS_DEFPUSHBUTTON 0x1L
#define BS_AUTOCHECKBOX 0x3L
#define BS_GROUPBOX 0x7L
#define SS_LEFT 0x0L
#define SS_BITMAP 0xEL
#define CBS_DROPDOWNLIST 0x3L
#define LVS_REPORT 0x1L
#define LVS_SINGLESEL 0x4L
#define TCS_BOTTOM 0x0002
#define TCS_RIGHT 0x0002
#define TCS_VERTICAL 0x0080

// Buttons and check boxes.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0
// Pictures.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define IMAGE_BITMAP 0
// Combo boxes.
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CBN_SELCHANGE 1
// List views.
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_BORDERSELECT 0x00008000
#define LVCF_FMT 0x1
#define LVCF_WIDTH 0x2
#define LVCF_TEXT 0x4
#define LVCF_SUBITEM 0x8
// Tab controls.
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCIF_TEXT 0x1
#define TCIF_IMAGE 0x2
// Notifications.
#define NM_DBLCLK (-3)
#define TCN_SELCHANGE (-551)

#define ETDT_ENABLETAB 6

struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct NMITEMACTIVATE
{
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

struct LVCOLUMNA
{
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
};

struct LVITEMA
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVHITTESTINFO
{
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};

struct TCITEMA
{
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// The kinds of control a template can hold.
enum class Win32ControlKind
{
    kButton,   // push button (BS_DEFPUSHBUTTON for the default one)
    kCheckBox, // auto check box
    kGroupBox,
    kStatic,   // text
    kPicture,  // SS_BITMAP
    kComboBox, // drop-down list
    kListView, // report view
    kTabControl,
};

struct Win32DialogItem
{
    Win32ControlKind kind;
    int id;
    std::string text;
    int x, y, cx, cy; // dialog units
    DWORD style = 0;  // besides WS_CHILD | WS_VISIBLE, which every item gets
};

struct Win32DialogTemplate
{
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;                  // WS_CHILD for a page
    std::string fontName = "MS Shell Dlg";
    int fontSize = 8;
    std::vector<Win32DialogItem> items;
};

// The program's dialog resources: one template per number; a later one
// replaces the earlier.
void Win32RegisterDialogTemplate(WORD id, const Win32DialogTemplate& dialogTemplate) noexcept;

// Dialog units to pixels with the template font's base units.
int Win32DialogUnitsToPixelsX(int units) noexcept;
int Win32DialogUnitsToPixelsY(int units) noexcept;

// Modal: answers EndDialog's result, -1 when the template is unknown.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter) noexcept;
// Modeless: the dialog window, visible when its template has WS_VISIBLE;
// null when the template is unknown.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter) noexcept;
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept;
HWND GetDlgItem(HWND dialog, int id) noexcept;
int GetDlgCtrlID(HWND control) noexcept;
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
inline LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept;
// Previous state: TRUE when the window was disabled.
BOOL EnableWindow(HWND window, BOOL enable) noexcept;
BOOL IsWindowEnabled(HWND window) noexcept;
// Keyboard navigation for a message of the dialog or its controls; TRUE
// when the message was taken.
BOOL IsDialogMessageW(HWND dialog, MSG* message) noexcept;
typedef int16_t SHORT;
// The desktop: the X11 screen, headless 1024 x 768 at (0, 0).
void Win32DesktopRect(RECT& rect) noexcept;
// The top-level ancestor (GA_ROOT).
HWND GetAncestorRoot(HWND window) noexcept;
// Centres the window over the parent's window rectangle or, without one,
// over the desktop (the X11 screen, headless 1024 x 768).
BOOL CenterWindow(HWND window, HWND parent) noexcept;

// Bitmaps: LoadImage from a file (24- and 32-bit BMP, bottom-up or
// top-down); null for anything else. GetObject fills a BITMAP.
#define LR_LOADFROMFILE 0x0010
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept;
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) noexcept;
BOOL DeleteObject(HGDIOBJ object) noexcept;
inline BOOL DeleteObject(HBITMAP bitmap) noexcept { return DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap)); }
inline int GetObjectW(HBITMAP bitmap, int size, LPVOID buffer) noexcept
{
    return GetObjectW(reinterpret_cast<HGDIOBJ>(bitmap), size, buffer);
}
// A bitmap from BMP file bytes; null when they are no 24- or 32-bit BMP
// that fits the bytes given.
HBITMAP Win32CreateBitmapFromBmp(const uint8_t* bytes, size_t size) noexcept;
// The bitmap's pixels, 0xAARRGGBB, rows top-down; null for no bitmap.
const uint32_t* Win32BitmapPixels(HBITMAP bitmap, int* width, int* height) noexcept;

// Headless answers for modal dialogs, called once after WM_INITDIALOG with
// the dialog window; null removes it.
void Win32SetDialogAnswerSource(std::function<void(HWND dialog)> source) noexcept;

// On X11: reads the dialog connection's waiting events, draws what changed
// and turns input into control actions; keys and mouse buttons also reach
// the focused dialog window as WM_KEYDOWN/WM_KEYUP and WM_LBUTTONDOWN/UP
// (posted). Modal loops call it themselves; code that pumps its own loop
// while a modeless dialog is up calls it with the loop's messages.
void Win32PumpDialogEvents() noexcept;
// Waits up to timeoutMs for dialog input or a posted message.
void Win32WaitForDialogInput(int timeoutMs) noexcept;
// Key messages that the X11 drawing posts after navigating with them carry
// this bit in lParam (one of the reserved bits), so IsDialogMessageW passes
// them by.
constexpr LPARAM kWin32DialogHandledKey = LPARAM(1) << 25;
// True when dialogs are drawn (the back end has a display).
bool Win32DialogsDrawn() noexcept;
// The dialog's X11 window (0 when it has none), for tests that look at it.
unsigned long Win32DialogX11Window(HWND dialog) noexcept;
// The Xlib connection the dialogs are drawn on (null when headless).
void* Win32DialogX11Display() noexcept;
