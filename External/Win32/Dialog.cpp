// Dialogs from templates and their controls: the model that runs with or
// without a display (see Dialog.h for what is real and what is not).
#include "External/Win32/Dialog.h"

#include <algorithm>
#include <cstring>

#include "External/Win32/DialogState.h"
#include "External/Win32/TextUnits.h"
#include "External/Win32/WindowState.h"

namespace win32
{
DialogRegistry& Dialogs()
{
    static DialogRegistry* registry = new DialogRegistry;
    return *registry;
}

DialogControl* FindDialogControl(HWND window)
{
    auto it = Dialogs().controls.find(window);
    return it != Dialogs().controls.end() ? it->second.get() : nullptr;
}

DialogRecord* FindDialogRecord(HWND window)
{
    auto it = Dialogs().dialogs.find(window);
    return it != Dialogs().dialogs.end() ? it->second.get() : nullptr;
}

namespace
{
ATOM g_DialogClassAtom = 0;
ATOM g_ControlClassAtom = 0;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }

void NotifyParent(DialogControl& control, UINT code)
{
    SendMessageW(control.dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control.window));
}

LRESULT CopyText(const std::string& text, LPSTR buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    const size_t count = std::min(text.size(), size_t(capacity - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return LRESULT(count);
}

LRESULT ListViewMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        const DWORD previous = c.extendedStyle;
        const DWORD mask = wParam != 0 ? DWORD(wParam) : 0xFFFFFFFFu;
        c.extendedStyle = (c.extendedStyle & ~mask) | (DWORD(lParam) & mask);
        return LRESULT(previous);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return LRESULT(c.extendedStyle);
    case LVM_INSERTCOLUMNA:
    {
        const LVCOLUMNA* column = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (column == nullptr)
            return -1;
        DialogControl::Column record;
        if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr)
            record.text = column->pszText;
        if ((column->mask & LVCF_WIDTH) != 0)
            record.width = column->cx;
        const size_t at = std::min(size_t(wParam), c.columns.size());
        c.columns.insert(c.columns.begin() + long(at), record);
        for (auto& row : c.rows)
            row.insert(row.begin() + long(std::min(at, row.size())), std::string());
        return LRESULT(at);
    }
    case LVM_GETCOLUMNWIDTH: return wParam < c.columns.size() ? c.columns[wParam].width : 0;
    case LVM_SETITEMCOUNT:
        c.rows.resize(wParam, std::vector<std::string>(c.columns.size()));
        if (c.selectedRow >= int(c.rows.size()))
            c.selectedRow = -1;
        return TRUE;
    case LVM_GETITEMCOUNT: return LRESULT(c.rows.size());
    case LVM_SETITEMTEXTA:
    {
        const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (item == nullptr || wParam >= c.rows.size() || item->iSubItem < 0 || size_t(item->iSubItem) >= c.columns.size())
            return FALSE;
        std::vector<std::string>& row = c.rows[wParam];
        row.resize(c.columns.size());
        row[size_t(item->iSubItem)] = item->pszText != nullptr ? item->pszText : "";
        return TRUE;
    }
    case LVM_GETITEMTEXTA:
    {
        LVITEMA* item = reinterpret_cast<LVITEMA*>(lParam);
        if (item == nullptr || wParam >= c.rows.size() || item->iSubItem < 0 || size_t(item->iSubItem) >= c.rows[wParam].size())
            return 0;
        return CopyText(c.rows[wParam][size_t(item->iSubItem)], item->pszText, item->cchTextMax);
    }
    case LVM_SUBITEMHITTEST:
    {
        LVHITTESTINFO* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (info == nullptr)
            return -1;
        info->iItem = -1;
        info->iSubItem = -1;
        info->flags = 0;
        const int rowY = info->pt.y - kListHeaderHeight;
        if (rowY < 0 || info->pt.x < 0)
            return -1;
        const int row = rowY / kListRowHeight;
        if (row >= int(c.rows.size()))
            return -1;
        int left = 0;
        for (size_t column = 0; column < c.columns.size(); ++column)
        {
            if (info->pt.x < left + c.columns[column].width)
            {
                info->iItem = row;
                info->iSubItem = int(column);
                info->flags = 4; // LVHT_ONITEMLABEL
                return row;
            }
            left += c.columns[column].width;
        }
        return -1;
    }
    case LVM_GETSELECTIONMARK: return c.selectedRow;
    case LVM_SETSELECTIONMARK:
    {
        const int previous = c.selectedRow;
        c.selectedRow = lParam >= 0 && size_t(lParam) < c.rows.size() ? int(lParam) : -1;
        return previous;
    }
    default: return 0;
    }
}

LRESULT TabMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case TCM_INSERTITEMA:
    {
        const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
        if (item == nullptr)
            return -1;
        const size_t at = std::min(size_t(wParam), c.tabs.size());
        c.tabs.insert(c.tabs.begin() + long(at), (item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr ? item->pszText : "");
        if (c.tabSelection < 0)
            c.tabSelection = 0;
        else if (int(at) <= c.tabSelection)
            ++c.tabSelection;
        return LRESULT(at);
    }
    case TCM_GETITEMCOUNT: return LRESULT(c.tabs.size());
    case TCM_GETCURSEL: return c.tabSelection;
    case TCM_SETCURSEL:
    {
        if (wParam >= c.tabs.size())
            return -1;
        const int previous = c.tabSelection;
        c.tabSelection = int(wParam);
        return previous;
    }
    case TCM_GETITEMRECT:
    {
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr || wParam >= c.tabs.size())
            return FALSE;
        *rect = TabItemRect(c, int(wParam));
        return TRUE;
    }
    default: return 0;
    }
}

LRESULT ControlMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case BM_GETCHECK: return c.check;
    case BM_SETCHECK: c.check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED; return 0;
    case BM_CLICK: ClickButton(c); return 0;
    case STM_SETIMAGE:
    {
        HBITMAP previous = c.bitmap;
        c.bitmap = reinterpret_cast<HBITMAP>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(c.bitmap);
    case CB_ADDSTRING: c.items.push_back(lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""); return LRESULT(c.items.size() - 1);
    case CB_GETCOUNT: return LRESULT(c.items.size());
    case CB_RESETCONTENT:
        c.items.clear();
        c.selection = -1;
        return TRUE;
    case CB_SETCURSEL:
        if (LRESULT(wParam) < 0 || wParam >= c.items.size())
        {
            c.selection = -1;
            return CB_ERR;
        }
        c.selection = int(wParam);
        return c.selection;
    case CB_GETCURSEL: return c.selection;
    case CB_GETLBTEXTLEN: return wParam < c.items.size() ? LRESULT(c.items[wParam].size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (wParam >= c.items.size() || lParam == 0)
            return CB_ERR;
        std::memcpy(reinterpret_cast<char*>(lParam), c.items[wParam].c_str(), c.items[wParam].size() + 1);
        return LRESULT(c.items[wParam].size());
    default:
        if (message >= LVM_FIRST && message < LVM_FIRST + 0x100)
            return ListViewMessage(c, message, wParam, lParam);
        if (message >= TCM_FIRST && message < TCM_FIRST + 0x100)
            return TabMessage(c, message, wParam, lParam);
        return 0;
    }
}

LRESULT ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY)
    {
        DialogRegistry& registry = Dialogs();
        registry.controls.erase(window);
        registry.controlOrder.erase(std::remove(registry.controlOrder.begin(), registry.controlOrder.end(), window),
                                    registry.controlOrder.end());
        return DefWindowProcW(window, message, wParam, lParam);
    }
    DialogControl* control = FindDialogControl(window);
    if (control == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    const bool known = message == BM_GETCHECK || message == BM_SETCHECK || message == BM_CLICK || message == STM_SETIMAGE ||
                       message == STM_GETIMAGE || (message >= CB_ADDSTRING && message <= CB_SETCURSEL) ||
                       (message >= LVM_FIRST && message < LVM_FIRST + 0x100) || (message >= TCM_FIRST && message < TCM_FIRST + 0x100);
    if (!known)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = ControlMessage(*control, message, wParam, lParam);
    X11DialogChanged(window);
    return result;
}

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY)
    {
        X11DialogDestroyed(window);
        Dialogs().dialogs.erase(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    DialogRecord* record = FindDialogRecord(window);
    if (record != nullptr && record->procedure != nullptr)
    {
        const INT_PTR handled = record->procedure(window, message, wParam, lParam);
        if (handled != 0)
        {
            X11DialogChanged(window);
            return handled;
        }
    }
    switch (message)
    {
    case WM_CLOSE:
        // The close box is Cancel, as in every dialog.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterDialogClasses()
{
    if (g_DialogClassAtom != 0)
        return;
    WNDCLASSEXW dialogClass = {};
    dialogClass.cbSize = sizeof(dialogClass);
    dialogClass.style = CS_DBLCLKS;
    dialogClass.lpfnWndProc = &DialogWindowProc;
    dialogClass.lpszClassName = u"#32770";
    g_DialogClassAtom = RegisterClassExW(&dialogClass);
    WNDCLASSEXW controlClass = dialogClass;
    controlClass.lpfnWndProc = &ControlWindowProc;
    controlClass.lpszClassName = u"VelkaDialogControl";
    g_ControlClassAtom = RegisterClassExW(&controlClass);
}

int MulDivRounded(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator : (product - denominator / 2) / denominator);
}

HWND CreateDialogFromTemplate(WORD id, HWND parent, DLGPROC procedure, LPARAM parameter, bool modal)
{
    DialogRegistry& registry = Dialogs();
    auto found = registry.templates.find(id);
    if (found == registry.templates.end())
    {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const Win32DialogTemplate dialogTemplate = found->second; // the procedure may register templates
    RegisterDialogClasses();
    const DWORD pageStyle = dialogTemplate.style & WS_CHILD;
    const DWORD style = (dialogTemplate.style & ~WS_VISIBLE) | (pageStyle != 0 ? 0 : WS_CAPTION | WS_SYSMENU);
    const std::u16string caption = ToUTF16(dialogTemplate.caption);
    HWND dialog = CreateWindowExW(0, MAKEINTATOM(g_DialogClassAtom), caption.c_str(), style, Win32DialogUnitsToPixelsX(dialogTemplate.x),
                                  Win32DialogUnitsToPixelsY(dialogTemplate.y), Win32DialogUnitsToPixelsX(dialogTemplate.cx),
                                  Win32DialogUnitsToPixelsY(dialogTemplate.cy), parent, nullptr, nullptr, nullptr);
    if (dialog == nullptr)
        return nullptr;
    auto record = std::make_unique<DialogRecord>();
    record->window = dialog;
    record->modal = modal;
    DialogRecord* dialogRecord = record.get();
    registry.dialogs[dialog] = std::move(record);
    for (const Win32DialogItem& item : dialogTemplate.items)
    {
        const std::u16string text = ToUTF16(item.text);
        DWORD itemStyle = WS_CHILD | WS_VISIBLE | item.style;
        if (item.kind == Win32ControlKind::kButton || item.kind == Win32ControlKind::kCheckBox ||
            item.kind == Win32ControlKind::kComboBox || item.kind == Win32ControlKind::kListView ||
            item.kind == Win32ControlKind::kTabControl)
            itemStyle |= WS_TABSTOP;
        HWND control =
            CreateWindowExW(0, MAKEINTATOM(g_ControlClassAtom), text.c_str(), itemStyle, Win32DialogUnitsToPixelsX(item.x),
                            Win32DialogUnitsToPixelsY(item.y), Win32DialogUnitsToPixelsX(item.cx), Win32DialogUnitsToPixelsY(item.cy),
                            dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
        if (control == nullptr)
            continue;
        auto controlRecord = std::make_unique<DialogControl>();
        controlRecord->kind = item.kind;
        controlRecord->window = control;
        controlRecord->dialog = dialog;
        controlRecord->id = item.id;
        controlRecord->style = itemStyle;
        controlRecord->text = item.text;
        registry.controls[control] = std::move(controlRecord);
        registry.controlOrder.push_back(control);
    }
    dialogRecord->procedure = procedure;
    const std::vector<HWND> order = FocusOrder(dialog);
    HWND first = order.empty() ? nullptr : order.front();
    if (procedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) != 0)
    {
        if (DialogRecord* live = FindDialogRecord(dialog))
            live->focus = first;
    }
    if (!IsWindow(dialog))
        return nullptr;
    if ((dialogTemplate.style & WS_VISIBLE) != 0 || modal)
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

HWND DefaultButton(HWND dialog)
{
    for (HWND window : Dialogs().controlOrder)
    {
        DialogControl* control = FindDialogControl(window);
        if (control != nullptr && control->dialog == dialog && control->kind == Win32ControlKind::kButton &&
            (control->style & BS_DEFPUSHBUTTON) != 0)
            return window;
    }
    return nullptr;
}
} // namespace

bool IsDialogClassWindow(HWND window)
{
    if (g_DialogClassAtom == 0)
        return false;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    WindowObject* object = FindWindow(state, window);
    return object != nullptr && (object->classAtom == g_DialogClassAtom || object->classAtom == g_ControlClassAtom);
}

RECT TabItemRect(const DialogControl& tab, int index)
{
    RECT rect = { 2, 2, 2, 2 + kTabHeight };
    for (int i = 0; i <= index && i < int(tab.tabs.size()); ++i)
    {
        rect.left = rect.right;
        rect.right = rect.left + int(tab.tabs[size_t(i)].size()) * kTabCharWidth + kTabPadding;
    }
    return rect;
}

bool EffectivelyVisible(HWND window)
{
    for (HWND at = window; at != nullptr; at = GetParent(at))
    {
        if ((StyleOf(at) & WS_VISIBLE) == 0)
            return false;
        if ((StyleOf(at) & WS_CHILD) == 0)
            break;
    }
    return window != nullptr;
}

bool EffectivelyEnabled(HWND window)
{
    for (HWND at = window; at != nullptr; at = GetParent(at))
    {
        if ((StyleOf(at) & WS_DISABLED) != 0)
            return false;
        if ((StyleOf(at) & WS_CHILD) == 0)
            break;
    }
    return window != nullptr;
}

RECT RectInRoot(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    int dx = 0;
    int dy = 0;
    for (HWND at = window; (StyleOf(at) & WS_CHILD) != 0;)
    {
        at = GetParent(at);
        if (at == nullptr)
            break;
        if ((StyleOf(at) & WS_CHILD) == 0)
            break;
        RECT parentRect = {};
        GetWindowRect(at, &parentRect);
        dx += parentRect.left;
        dy += parentRect.top;
    }
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    return rect;
}

std::vector<HWND> FocusOrder(HWND dialog)
{
    std::vector<HWND> order;
    for (HWND window : Dialogs().controlOrder)
    {
        DialogControl* control = FindDialogControl(window);
        if (control == nullptr || (control->style & WS_TABSTOP) == 0 || GetAncestorRoot(window) != dialog)
            continue;
        if (EffectivelyVisible(window) && EffectivelyEnabled(window))
            order.push_back(window);
    }
    return order;
}

void ClickButton(DialogControl& control)
{
    if (control.kind == Win32ControlKind::kCheckBox)
        control.check = control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (control.kind == Win32ControlKind::kButton || control.kind == Win32ControlKind::kCheckBox)
        NotifyParent(control, BN_CLICKED);
    X11DialogChanged(control.window);
}

void SelectTab(DialogControl& tab, int index, bool notify)
{
    if (index < 0 || index >= int(tab.tabs.size()) || index == tab.tabSelection)
        return;
    tab.tabSelection = index;
    if (notify)
    {
        NMHDR header = { tab.window, UINT_PTR(tab.id), UINT(TCN_SELCHANGE) };
        SendMessageW(tab.dialog, WM_NOTIFY, WPARAM(tab.id), reinterpret_cast<LPARAM>(&header));
    }
    X11DialogChanged(tab.window);
}

void SelectComboItem(DialogControl& combo, int index, bool notify)
{
    if (index < 0 || index >= int(combo.items.size()))
        return;
    const bool changed = index != combo.selection;
    combo.selection = index;
    if (changed && notify)
        NotifyParent(combo, CBN_SELCHANGE);
    X11DialogChanged(combo.window);
}

void NotifyListDoubleClick(DialogControl& list, int x, int y)
{
    LVHITTESTINFO hit = {};
    hit.pt = { x, y };
    ListViewMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.iItem >= 0)
        list.selectedRow = hit.iItem;
    NMITEMACTIVATE activate = {};
    activate.hdr = { list.window, UINT_PTR(list.id), UINT(NM_DBLCLK) };
    activate.iItem = hit.iItem;
    activate.iSubItem = hit.iSubItem;
    activate.ptAction = { x, y };
    X11DialogChanged(list.window);
    SendMessageW(list.dialog, WM_NOTIFY, WPARAM(list.id), reinterpret_cast<LPARAM>(&activate));
}

bool DialogNavigateKey(HWND dialog, UINT virtualKey, bool shift)
{
    DialogRecord* record = FindDialogRecord(dialog);
    if (record == nullptr)
        return false;
    const std::vector<HWND> order = FocusOrder(dialog);
    if (std::find(order.begin(), order.end(), record->focus) == order.end())
        record->focus = order.empty() ? nullptr : order.front();
    DialogControl* focused = FindDialogControl(record->focus);
    if (focused != nullptr && focused->kind == Win32ControlKind::kComboBox && focused->dropped)
    {
        // An open drop list takes the arrows, Enter and Escape itself.
        if (virtualKey == VK_UP || virtualKey == VK_DOWN)
        {
            const int count = int(focused->items.size());
            if (count > 0)
                focused->dropHighlight = std::clamp(focused->dropHighlight + (virtualKey == VK_DOWN ? 1 : -1), 0, count - 1);
            X11DialogChanged(focused->window);
            return true;
        }
        if (virtualKey == VK_RETURN || virtualKey == VK_SPACE || virtualKey == VK_ESCAPE)
        {
            focused->dropped = false;
            if (virtualKey != VK_ESCAPE)
                SelectComboItem(*focused, focused->dropHighlight, true);
            X11DialogChanged(focused->window);
            return true;
        }
    }
    switch (virtualKey)
    {
    case VK_TAB:
    {
        if (order.empty())
            return true;
        auto at = std::find(order.begin(), order.end(), record->focus);
        size_t index = at == order.end() ? 0 : size_t(at - order.begin());
        index = shift ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
        record->focus = order[index];
        X11DialogChanged(dialog);
        return true;
    }
    case VK_ESCAPE: SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return true;
    case VK_RETURN:
    {
        if (focused != nullptr && focused->kind == Win32ControlKind::kButton)
            ClickButton(*focused);
        else if (HWND button = DefaultButton(dialog))
            ClickButton(*FindDialogControl(button));
        else
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    case VK_SPACE:
        if (focused != nullptr && (focused->kind == Win32ControlKind::kButton || focused->kind == Win32ControlKind::kCheckBox))
            ClickButton(*focused);
        else if (focused != nullptr && focused->kind == Win32ControlKind::kComboBox)
        {
            focused->dropped = true;
            focused->dropHighlight = std::max(focused->selection, 0);
            X11DialogChanged(focused->window);
        }
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    {
        if (focused == nullptr)
            return true;
        const int step = virtualKey == VK_UP || virtualKey == VK_LEFT ? -1 : 1;
        if (focused->kind == Win32ControlKind::kComboBox)
            SelectComboItem(*focused, std::clamp(focused->selection + step, 0, std::max(0, int(focused->items.size()) - 1)), true);
        else if (focused->kind == Win32ControlKind::kListView && !focused->rows.empty())
        {
            focused->selectedRow = std::clamp(focused->selectedRow + step, 0, int(focused->rows.size()) - 1);
            X11DialogChanged(focused->window);
        }
        else if (focused->kind == Win32ControlKind::kTabControl)
            SelectTab(*focused, focused->tabSelection + step, true);
        return true;
    }
    default: return false;
    }
}
} // namespace win32

void Win32RegisterDialogTemplate(WORD id, const Win32DialogTemplate& dialogTemplate) noexcept
{
    win32::Dialogs().templates[id] = dialogTemplate;
}

int Win32DialogUnitsToPixelsX(int units) noexcept { return win32::MulDivRounded(units, 6, 4); }

int Win32DialogUnitsToPixelsY(int units) noexcept { return win32::MulDivRounded(units, 13, 8); }

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter) noexcept
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(templateName);
    if (procedure == nullptr || id > 0xFFFF)
        return -1;
    const BOOL parentWasDisabled = parent != nullptr ? EnableWindow(parent, FALSE) : FALSE;
    HWND dialog = win32::CreateDialogFromTemplate(WORD(id), parent, procedure, parameter, true);
    INT_PTR result = -1;
    if (dialog != nullptr)
    {
        win32::DialogRecord* record = win32::FindDialogRecord(dialog);
        if (!Win32DialogsDrawn())
        {
            if (record != nullptr && !record->ended && win32::Dialogs().answerSource)
                win32::Dialogs().answerSource(dialog);
            record = win32::FindDialogRecord(dialog);
            if (record != nullptr && !record->ended)
            {
                if (HWND button = win32::DefaultButton(dialog))
                    win32::ClickButton(*win32::FindDialogControl(button));
            }
        }
        else
        {
            while ((record = win32::FindDialogRecord(dialog)) != nullptr && !record->ended)
            {
                Win32PumpDialogEvents();
                MSG message;
                bool quit = false;
                while (!quit && (record = win32::FindDialogRecord(dialog)) != nullptr && !record->ended &&
                       PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                {
                    if (message.message == WM_QUIT)
                    {
                        // Left for the caller's loop; the dialog ends as cancelled.
                        PostQuitMessage(int(message.wParam));
                        quit = true;
                        break;
                    }
                    if (!IsDialogMessageW(dialog, &message))
                    {
                        TranslateMessage(&message);
                        DispatchMessageW(&message);
                    }
                }
                if (quit)
                {
                    EndDialog(dialog, IDCANCEL);
                    break;
                }
                record = win32::FindDialogRecord(dialog);
                if (record != nullptr && !record->ended)
                    Win32WaitForDialogInput(50);
            }
        }
        record = win32::FindDialogRecord(dialog);
        result = record != nullptr && record->ended ? record->result : 0;
        DestroyWindow(dialog);
    }
    if (parent != nullptr)
        EnableWindow(parent, parentWasDisabled ? FALSE : TRUE);
    return result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter) noexcept
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(templateName);
    if (procedure == nullptr || id > 0xFFFF)
        return nullptr;
    return win32::CreateDialogFromTemplate(WORD(id), parent, procedure, parameter, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) noexcept
{
    win32::DialogRecord* record = win32::FindDialogRecord(dialog);
    if (record == nullptr)
        return FALSE;
    record->ended = true;
    record->result = result;
    if (!record->modal)
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) noexcept
{
    for (HWND window : win32::Dialogs().controlOrder)
    {
        win32::DialogControl* control = win32::FindDialogControl(window);
        if (control != nullptr && control->dialog == dialog && control->id == id)
            return window;
    }
    // Pages are children too, named by their id (0 unless given).
    return nullptr;
}

int GetDlgCtrlID(HWND control) noexcept { return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID)); }

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept
{
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return FALSE;
    const std::u16string wide = win32::ToUTF16(text != nullptr ? text : "");
    if (!SetWindowTextW(control, wide.c_str()))
        return FALSE;
    if (win32::DialogControl* record = win32::FindDialogControl(control))
        record->text = text != nullptr ? text : "";
    win32::X11DialogChanged(control);
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) noexcept
{
    if (!IsWindow(window))
        return FALSE;
    const DWORD style = win32::StyleOf(window);
    const BOOL wasDisabled = (style & WS_DISABLED) != 0 ? TRUE : FALSE;
    const DWORD changed = enable ? (style & ~DWORD(WS_DISABLED)) : (style | DWORD(WS_DISABLED));
    if (changed != style)
    {
        SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(changed));
        if (win32::DialogControl* control = win32::FindDialogControl(window))
            control->style = changed;
        win32::X11DialogChanged(window);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) noexcept { return IsWindow(window) && (win32::StyleOf(window) & WS_DISABLED) == 0 ? TRUE : FALSE; }

BOOL IsDialogMessageW(HWND dialog, MSG* message) noexcept
{
    if (message == nullptr || dialog == nullptr || message->hwnd == nullptr)
        return FALSE;
    if (message->hwnd != dialog && GetAncestorRoot(message->hwnd) != dialog)
        return FALSE;
    if (message->message == WM_KEYDOWN)
    {
        if ((message->lParam & kWin32DialogHandledKey) != 0)
            return TRUE; // navigated already, where the event came in
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        return win32::DialogNavigateKey(dialog, UINT(message->wParam), shift) ? TRUE : FALSE;
    }
    if (message->message == WM_KEYUP || message->message == WM_CHAR)
        return TRUE;
    return FALSE;
}

HWND GetAncestorRoot(HWND window) noexcept
{
    HWND at = window;
    while (at != nullptr && (win32::StyleOf(at) & WS_CHILD) != 0)
    {
        HWND parent = GetParent(at);
        if (parent == nullptr)
            break;
        at = parent;
    }
    return at;
}

BOOL CenterWindow(HWND window, HWND parent) noexcept
{
    RECT rect = {};
    if (!GetWindowRect(window, &rect))
        return FALSE;
    RECT area = { 0, 0, 1024, 768 };
    if (parent != nullptr)
        GetWindowRect(parent, &area);
    else
        Win32DesktopRect(area);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void Win32SetDialogAnswerSource(std::function<void(HWND dialog)> source) noexcept { win32::Dialogs().answerSource = std::move(source); }
