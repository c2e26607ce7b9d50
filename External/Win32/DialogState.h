#pragma once
// Win32 layer, private: the records of dialogs and their controls that the
// dialog model and its X11 drawing share. Main thread only, so no lock.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "External/Win32/Dialog.h"

namespace win32
{
struct DialogControl
{
    Win32ControlKind kind = Win32ControlKind::kStatic;
    HWND window = nullptr;
    HWND dialog = nullptr;
    int id = 0;
    DWORD style = 0;
    std::string text;
    int check = BST_UNCHECKED;
    HBITMAP bitmap = nullptr;
    // Combo box.
    std::vector<std::string> items;
    int selection = -1;
    bool dropped = false;
    int dropHighlight = -1;
    // List view.
    struct Column
    {
        std::string text;
        int width = 0;
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    int selectedRow = -1;
    DWORD extendedStyle = 0;
    // Tab control.
    std::vector<std::string> tabs;
    int tabSelection = -1;
};

struct DialogRecord
{
    HWND window = nullptr;
    DLGPROC procedure = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = nullptr;
    // Double clicks: the last press, on X11 time.
    unsigned long lastClickTime = 0;
    int lastClickX = -100;
    int lastClickY = -100;
};

struct DialogRegistry
{
    std::map<WORD, Win32DialogTemplate> templates;
    std::unordered_map<HWND, std::unique_ptr<DialogControl>> controls;
    std::unordered_map<HWND, std::unique_ptr<DialogRecord>> dialogs;
    // Controls in creation order, for focus order and drawing.
    std::vector<HWND> controlOrder;
    std::function<void(HWND)> answerSource;
};

DialogRegistry& Dialogs();
DialogControl* FindDialogControl(HWND window);
DialogRecord* FindDialogRecord(HWND window);
// True for windows of the dialog window class (the X11 back end leaves them
// to the dialog drawing).
bool IsDialogClassWindow(HWND window);
// Closes the dialog layer's own X connection, with its windows; the back end
// calls it before it closes its display, while the server is still there.
void CloseDialogConnection() noexcept;

// Layout shared by the model (hit tests, item rectangles) and the drawing.
constexpr int kListHeaderHeight = 18;
constexpr int kListRowHeight = 16;
constexpr int kTabHeight = 20;
constexpr int kTabCharWidth = 6;
constexpr int kTabPadding = 12;
constexpr int kComboItemHeight = 16;
RECT TabItemRect(const DialogControl& tab, int index);

// Model actions that keyboard and mouse share.
void ClickButton(DialogControl& control);
void SelectTab(DialogControl& tab, int index, bool notify);
void SelectComboItem(DialogControl& combo, int index, bool notify);
void NotifyListDoubleClick(DialogControl& list, int x, int y);
// Keyboard navigation inside the top-level dialog; true when taken.
bool DialogNavigateKey(HWND dialog, UINT virtualKey, bool shift);
// The focusable controls of the dialog and its visible pages, in order.
std::vector<HWND> FocusOrder(HWND dialog);
// Visible and enabled, with every parent up to the top-level dialog.
bool EffectivelyVisible(HWND window);
bool EffectivelyEnabled(HWND window);
// The control's rectangle in the client coordinates of its top-level dialog.
RECT RectInRoot(HWND window);

// The X11 drawing's side (X11Dialogs.cpp); all do nothing while headless.
void X11DialogShown(HWND dialog);
void X11DialogDestroyed(HWND dialog);
// Something the dialog of this window shows changed: redraw on the next pump.
void X11DialogChanged(HWND window);
} // namespace win32
