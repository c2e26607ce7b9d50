/*
 * Builds a set of dialog pages for a tab control and shows one at a time. InitTabPages stores the
 * record's address in the control's user data, which is how HandleTabNotify gets from a
 * notification back to the record. SwitchTabPage and TabPageProc have no record argument, so they
 * work on the shared active pointer, which must be set before either runs. DestroyTabPages ends
 * the cycle and clears that pointer if it still names the set.
 */
#include "Platform/Windows/PlayerShell/TabPages.h"

namespace
{
TabPages* s_ActiveTabPages = nullptr;

void CenterTabPage(TabPages* tabPages, HWND page)
{
    if (page == nullptr)
        return;
    RECT control = {};
    GetWindowRect(tabPages->tabControl, &control);
    // Tab 0 stands for the size of the whole tab strip, so at least one tab must be inserted
    // before a page is centred.
    RECT item = {};
    SendMessageA(tabPages->tabControl, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(tabPages->tabControl, GWL_STYLE));
    const TabDisplayArea area = ComputeTabDisplayArea(control.left, control.top, control.right - control.left, control.bottom - control.top,
                                                      item.right - item.left, item.bottom - item.top, style);
    RECT client = {};
    GetClientRect(page, &client);
    const POINT at = CenterPageInArea(area, client.right - client.left, client.bottom - client.top);
    SetWindowPos(page, nullptr, at.x, at.y, client.right - client.left, client.bottom - client.top, SWP_NOZORDER);
}
} // namespace

TabDisplayArea ComputeTabDisplayArea(int x, int y, int width, int height, int tabWidth, int tabHeight, DWORD style)
{
    // The orientation has to be tested first, because TCS_BOTTOM and TCS_RIGHT are the same bit
    // and only TCS_VERTICAL tells them apart.
    if ((style & TCS_VERTICAL) == 0)
    {
        if ((style & TCS_BOTTOM) != 0)
            return {x + 4, y + 6, width - 12, height - tabHeight - 16};
        // A 400x300 control at (10,10) with 60x20 tabs gives the area (14,36) sized 388x264.
        return {x + 4, y + tabHeight + 6, width - 12, height - tabHeight - 16};
    }
    if ((style & TCS_RIGHT) != 0)
        return {x + 4, y + 6, width - tabWidth - 12, height - 12};
    return {x + tabWidth + 4, y + 6, width - tabWidth - 12, height - 12};
}

POINT CenterPageInArea(const TabDisplayArea& area, int pageWidth, int pageHeight)
{
    // A page larger than the area keeps the area's top-left corner and runs over the right or
    // bottom edge, since no negative offset is applied. A 300 wide page in a 388 wide area moves
    // right by 44.
    POINT at = {area.x, area.y};
    if (pageWidth < area.width)
        at.x += (area.width - pageWidth) / 2;
    if (pageHeight < area.height)
        at.y += (area.height - pageHeight) / 2;
    return at;
}

void InitTabPages(TabPages* tabPages, HWND tabControl, const char* const* captions, const LPCSTR* templateNames, int initialIndex,
                  TabPageCallback callback)
{
    // The record must stay at this address while the control can send notifications.
    // DestroyTabPages has to run before the same record is initialised again, because the page
    // array pointer is overwritten below.
    SetWindowLongPtrW(tabControl, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tabPages));
    s_ActiveTabPages = tabPages;
    tabPages->tabControl = tabControl;
    tabPages->captions = captions;
    tabPages->templateNames = templateNames;
    tabPages->callback = callback;
    int count = 0;
    while (templateNames[count] != nullptr)
        ++count;
    tabPages->pageCount = count;
    // The parentheses null every entry, so a callback that runs while pages are still being
    // created finds null for those not yet stored.
    tabPages->pages = new HWND[size_t(count)]();
    // No themes on this platform: the page texture call has nothing to do.
    HWND parent = GetParent(tabControl);
    for (int i = 0; i < count; ++i)
    {
        TCITEMA item = {};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<LPSTR>(captions[i]);
        item.iImage = -1;
        SendMessageA(tabControl, TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        // Creating a page already sends messages to TabPageProc, so the active pointer and the
        // callback are set before this loop.
        tabPages->pages[i] = CreateDialogParamA(nullptr, templateNames[i], parent, &TabPageProc, 0);
        CenterTabPage(tabPages, tabPages->pages[i]);
    }
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the first page is shown by hand here. An index
    // outside the templates shows no page.
    SendMessageA(tabControl, TCM_SETCURSEL, WPARAM(initialIndex), 0);
    HWND initial = initialIndex >= 0 && initialIndex < count ? tabPages->pages[initialIndex] : nullptr;
    if (initial != nullptr)
        ShowWindow(initial, SW_SHOW);
    tabPages->currentIndex = initialIndex;
    tabPages->currentPage = initial;
}

int HandleTabNotify(const NMHDR* header)
{
    if (header == nullptr)
        return 0;
    // The user data is cast unchecked, so callers may only pass notifications from controls whose
    // user data is null or a TabPages pointer.
    TabPages* tabPages = reinterpret_cast<TabPages*>(GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
    if (tabPages == nullptr)
        return 0;
    s_ActiveTabPages = tabPages;
    if (static_cast<int>(header->code) != TCN_SELCHANGE)
        return 0;
    return SwitchTabPage();
}

int SwitchTabPage()
{
    TabPages* tabPages = s_ActiveTabPages;
    if (tabPages == nullptr)
        return 1;
    const int index = static_cast<int>(SendMessageA(tabPages->tabControl, TCM_GETCURSEL, 0, 0));
    // The old page is hidden before the new index is checked, so a selection without a page leaves
    // the area empty.
    if (tabPages->currentPage != nullptr)
        ShowWindow(tabPages->currentPage, SW_HIDE);
    HWND page = index >= 0 && index < tabPages->pageCount ? tabPages->pages[index] : nullptr;
    if (page != nullptr)
        ShowWindow(page, SW_SHOWNORMAL);
    tabPages->currentIndex = index;
    tabPages->currentPage = page;
    return 1;
}

void DestroyTabPages(TabPages* tabPages)
{
    if (tabPages == nullptr || tabPages->pages == nullptr)
        return;
    for (int i = 0; i < tabPages->pageCount; ++i)
        if (tabPages->pages[i] != nullptr)
            DestroyWindow(tabPages->pages[i]);
    delete[] tabPages->pages;
    tabPages->pages = nullptr;
    tabPages->currentPage = nullptr;
    // Cleared only after the windows are gone, so the active set's callback still gets the
    // messages sent during destruction.
    if (s_ActiveTabPages == tabPages)
        s_ActiveTabPages = nullptr;
}

HWND GetTabPage(TabPages* tabPages, int index)
{
    if (tabPages == nullptr || tabPages->pages == nullptr || index < 0 || index >= tabPages->pageCount)
        return nullptr;
    return tabPages->pages[index];
}

HWND GetTabPageItem(TabPages* tabPages, int index, int controlId) { return GetDlgItem(GetTabPage(tabPages, index), controlId); }

INT_PTR TabPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The callback does not see WM_INITDIALOG; controls on a page can be filled through
    // GetTabPageItem once InitTabPages has returned.
    if (message == WM_INITDIALOG)
        return DefWindowProcW(page, message, wParam, lParam);
    TabPages* tabPages = s_ActiveTabPages;
    if (tabPages == nullptr || tabPages->callback == nullptr)
        return 0;
    return tabPages->callback(tabPages, page, message, wParam, lParam);
}

TabPages* GetActiveTabPages() { return s_ActiveTabPages; }
