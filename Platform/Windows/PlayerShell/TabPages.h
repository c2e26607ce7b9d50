#pragma once
// Tab-control pages for dialogs: one modeless child dialog per tab, made
// from the program's dialog templates, centred in the tab control's display
// area and switched when another tab is selected. The last set initialised
// or notified is the active one; the shared page procedure hands every page
// message but WM_INITDIALOG to its callback.
//
// Threading: user-interface (main) thread only. Ownership: the caller owns
// the TabPages record and the caption and template arrays; the page array
// is the record's until DestroyTabPages. Errors: a template that cannot be
// made leaves a null page, which showing and hiding skip.
#include "External/Win32/Dialog.h"

struct TabPages;
typedef INT_PTR (*TabPageCallback)(TabPages* tabPages, HWND page, UINT message, WPARAM wParam, LPARAM lParam);

struct TabPages
{
    HWND tabControl = nullptr;
    HWND currentPage = nullptr;
    int currentIndex = 0;
    HWND* pages = nullptr;
    const char* const* captions = nullptr;
    const LPCSTR* templateNames = nullptr; // ended by a null entry
    int pageCount = 0;
    TabPageCallback callback = nullptr;
};

void InitTabPages(TabPages* tabPages, HWND tabControl, const char* const* captions, const LPCSTR* templateNames, int initialIndex,
                  TabPageCallback callback);
// 1 when the notification was TCN_SELCHANGE and the pages were switched.
int HandleTabNotify(const NMHDR* header);
int SwitchTabPage();
void DestroyTabPages(TabPages* tabPages);
HWND GetTabPage(TabPages* tabPages, int index);
HWND GetTabPageItem(TabPages* tabPages, int index, int controlId);
INT_PTR TabPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The active set (null before the first InitTabPages).
TabPages* GetActiveTabPages();

// The display area in the parent's client coordinates from the control's
// rectangle there, the size of the first tab and the control's style.
struct TabDisplayArea
{
    int x;
    int y;
    int width;
    int height;
};
TabDisplayArea ComputeTabDisplayArea(int x, int y, int width, int height, int tabWidth, int tabHeight, DWORD style);
// Where a page of the given client size goes in the area: moved right and
// down by half of what it is narrower or lower.
POINT CenterPageInArea(const TabDisplayArea& area, int pageWidth, int pageHeight);
