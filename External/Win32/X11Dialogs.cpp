// Dialogs drawn with Xlib, on a connection of their own to the back end's
// display, so their events never pass through the main windows' loop.
// Real: one X11 window per visible top-level dialog (a fixed-size,
// titled window with the close box as WM_DELETE_WINDOW), moved with it;
// buttons, check boxes, group boxes, static text, pictures, combo boxes with
// a drop list, report list views and tab strips drawn with the server's
// "fixed" font; Tab/Shift+Tab focus, Space, Enter, Escape, arrows in lists,
// combos and tabs; clicks and double clicks (two presses within 400 ms and
// 4 pixels); keys and the left button also posted to the dialog window.
// Fake: a 24-bit TrueColor visual is assumed for the colours; no fonts,
// themes, scroll bars or keyboard mnemonics; the whole dialog is redrawn on
// every change.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "External/Win32/DialogState.h"
#include "External/Win32/TextUnits.h"
#include "External/Win32/WindowState.h"
#include "External/Win32/X11Backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{
// What the X server was last told about one dialog. SyncDialogWindows compares these values with
// the dialog's present state and sends requests just for the differences.
struct DialogX11Window
{
    ::Window id = 0;
    // Records the last map or unmap request sent, not the server's answer, so it can be true
    // before MapNotify arrives.
    bool mapped = false;
    // Starts true so that a new window is painted by the first pump that maps it; DrawDialog
    // clears it.
    bool dirty = true;
    RECT rect{};
    std::u16string title;
};

// The connection and what was made on it. The font, the GC and the windows belong to display, so
// they must be released before it closes. A null display marks the whole set as closed, whatever
// the other fields still hold.
struct DialogDrawing
{
    Display* display = nullptr;
    // The back end's connection that was current when display was opened. DialogDisplay compares
    // it by address to notice that the back end has moved; nothing is drawn through it.
    Display* openedFor = nullptr;
    // Null when the server has no "fixed" font; TextAscent and TextWidth then use fixed estimates.
    XFontStruct* font = nullptr;
    GC gc = nullptr;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    // Entries are added by SyncDialogWindows once a top-level dialog is visible and stay while it
    // is hidden; destroying the dialog or closing the connection removes them.
    std::unordered_map<HWND, DialogX11Window> windows;
};

// Allocated once and not deleted, so it outlives static destructors that may still destroy
// dialogs.
DialogDrawing& Drawing()
{
    static DialogDrawing* drawing = new DialogDrawing;
    return *drawing;
}

// Xlib's default handler ends the process on a protocol error. With this one a failed request,
// such as focusing a window that is not viewable yet, is dropped. Xlib keeps one handler for the
// whole process, not one per connection.
int IgnoreDialogX11Error(Display*, XErrorEvent*) { return 0; }

} // namespace

// Releases the X11 side and leaves the dialogs themselves alone: the map is emptied, so a later
// pump with a display makes new windows for those still visible. Does nothing when no connection
// is open.
void win32::CloseDialogConnection() noexcept
{
    DialogDrawing& d = Drawing();
    if (d.display == nullptr)
        return;
    for (auto& entry : d.windows)
        XDestroyWindow(d.display, entry.second.id);
    d.windows.clear();
    if (d.font != nullptr)
        XFreeFont(d.display, d.font);
    XFreeGC(d.display, d.gc);
    XCloseDisplay(d.display);
    d.display = nullptr;
    d.font = nullptr;
    d.openedFor = nullptr;
}

namespace
{
// The dialog connection, opened the first time it is needed while the back
// end has a display, and re-opened if the back end moved to another one.
Display* DialogDisplay()
{
    DialogDrawing& d = Drawing();
    Display* backEnd = static_cast<Display*>(Win32X11Display());
    // The back end went headless, so the dialog windows must go too.
    if (backEnd == nullptr && d.display != nullptr)
        win32::CloseDialogConnection();
    if (backEnd == nullptr)
        return nullptr;
    if (d.display != nullptr && d.openedFor == backEnd)
        return d.display;
    // The back end has another connection now. The old windows and resources mean nothing on the
    // new one, so they are released here and SyncDialogWindows builds the windows again.
    if (d.display != nullptr)
    {
        for (auto& entry : d.windows)
            XDestroyWindow(d.display, entry.second.id);
        d.windows.clear();
        if (d.font != nullptr)
            XFreeFont(d.display, d.font);
        XFreeGC(d.display, d.gc);
        XCloseDisplay(d.display);
        d.display = nullptr;
        d.font = nullptr;
    }
    // DisplayString names the server the back end is on, so both connections show on the same
    // screen. If opening fails, display stays null and the next call tries again.
    d.display = XOpenDisplay(DisplayString(backEnd));
    if (d.display == nullptr)
        return nullptr;
    d.openedFor = backEnd;
    XSetErrorHandler(&IgnoreDialogX11Error);
    d.font = XLoadQueryFont(d.display, "fixed");
    // A GC works with drawables of the same root and depth as the one it was made for. The dialog
    // windows copy their depth from the root, so this one serves them all.
    d.gc = XCreateGC(d.display, DefaultRootWindow(d.display), 0, nullptr);
    if (d.font != nullptr)
        XSetFont(d.display, d.gc, d.font->fid);
    d.protocols = XInternAtom(d.display, "WM_PROTOCOLS", False);
    d.deleteWindow = XInternAtom(d.display, "WM_DELETE_WINDOW", False);
    return d.display;
}

DWORD DialogStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }

// A dialog with WS_CHILD gets no X11 window of its own; its controls are drawn into the window of
// its root.
bool IsTopLevelDialog(HWND window) { return (DialogStyleOf(window) & WS_CHILD) == 0; }

// Colours are 0xRRGGBB and go to the server as pixel values without any allocation, which works
// because of the assumed visual. kSelection, for instance, is red 0x30, green 0x70, blue 0xD0.
constexpr unsigned long kFace = 0xF0F0F0;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kShadow = 0xA0A0A0;
constexpr unsigned long kDark = 0x404040;
constexpr unsigned long kText = 0x000000;
constexpr unsigned long kGreyText = 0x808080;
constexpr unsigned long kSelection = 0x3070D0;

int TextAscent()
{
    DialogDrawing& d = Drawing();
    return d.font != nullptr ? d.font->ascent : 10;
}

// Without a font each byte counts as 6 pixels, so "Cancel" measures 36.
int TextWidth(const std::string& text)
{
    DialogDrawing& d = Drawing();
    return d.font != nullptr ? XTextWidth(d.font, text.c_str(), int(text.size())) : int(text.size()) * 6;
}

void FillBox(::Window w, unsigned long colour, int x, int y, int width, int height)
{
    DialogDrawing& d = Drawing();
    // The sizes are cast to unsigned below, where a negative one would become huge. Callers
    // subtract margins freely and rely on this test when a control is very small.
    if (width <= 0 || height <= 0)
        return;
    XSetForeground(d.display, d.gc, colour);
    XFillRectangle(d.display, w, d.gc, x, y, unsigned(width), unsigned(height));
}

void FrameBox(::Window w, unsigned long colour, int x, int y, int width, int height)
{
    DialogDrawing& d = Drawing();
    if (width <= 1 || height <= 1)
        return;
    XSetForeground(d.display, d.gc, colour);
    // XDrawRectangle covers one pixel more than the size it is given. With 1 taken off, a 13-pixel
    // frame at x = 10 covers pixels 10 to 22, the same as FillBox with the same arguments.
    XDrawRectangle(d.display, w, d.gc, x, y, unsigned(width - 1), unsigned(height - 1));
}

// y is the top of the text, while XDrawString wants the baseline, hence the added ascent: with the
// fallback of 10, y = 20 draws at 30.
void DrawText(::Window w, unsigned long colour, int x, int y, const std::string& text)
{
    DialogDrawing& d = Drawing();
    XSetForeground(d.display, d.gc, colour);
    XDrawString(d.display, w, d.gc, x, y + TextAscent(), text.c_str(), int(text.size()));
}

// Lines split at "\n", carriage returns dropped.
void DrawLines(::Window w, unsigned long colour, int x, int y, const std::string& text)
{
    size_t start = 0;
    int line = 0;
    // With <= an empty text or one ending in a newline still yields a last, empty line. For
    // "ab\r\ncd" (6 characters) the newline is at 3, giving "ab"; start becomes 4, giving "cd";
    // then start is 7 and the loop ends.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        part.erase(std::remove(part.begin(), part.end(), '\r'), part.end());
        DrawText(w, colour, x, y + line * 13, part);
        ++line;
        start = end + 1;
    }
}

// Draws at original size from the top left corner, cutting off what passes the given limits;
// nothing is scaled.
void DrawBitmap(::Window w, HBITMAP bitmap, int x, int y, int maxWidth, int maxHeight)
{
    DialogDrawing& d = Drawing();
    int width = 0;
    int height = 0;
    const uint32_t* pixels = Win32BitmapPixels(bitmap, &width, &height);
    if (pixels == nullptr)
        return;
    width = std::min(width, maxWidth);
    height = std::min(height, maxHeight);
    if (width <= 0 || height <= 0)
        return;
    // width may have been cut by now, but stepping from one source row to the next needs the
    // bitmap's whole width. A 100-pixel bitmap in a 60-pixel control copies 60 pixels per row and
    // advances by 100.
    int fullWidth = 0;
    Win32BitmapPixels(bitmap, &fullWidth, nullptr);
    // XDestroyImage frees the data with free().
    char* data = static_cast<char*>(std::malloc(size_t(width) * size_t(height) * 4));
    if (data == nullptr)
        return;
    for (int row = 0; row < height; ++row)
        std::memcpy(data + size_t(row) * size_t(width) * 4, pixels + size_t(row) * size_t(fullWidth), size_t(width) * 4);
    XImage* image = XCreateImage(d.display, DefaultVisual(d.display, DefaultScreen(d.display)),
                                 unsigned(DefaultDepth(d.display, DefaultScreen(d.display))), ZPixmap, 0, data, unsigned(width),
                                 unsigned(height), 32, width * 4);
    // No image took ownership of the buffer, so it has to be freed here.
    if (image == nullptr)
    {
        std::free(data);
        return;
    }
    XPutImage(d.display, w, d.gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
    // XPutImage has already copied the pixels into its request, so the image and the buffer can
    // go.
    XDestroyImage(image);
}

void DrawControl(::Window w, const win32::DialogControl& c, const RECT& r, bool focused, bool enabled)
{
    const int x = r.left;
    const int y = r.top;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const unsigned long text = enabled ? kText : kGreyText;
    switch (c.kind)
    {
    case Win32ControlKind::kButton:
    {
        FillBox(w, 0xE1E1E1, x, y, width, height);
        FrameBox(w, (c.style & BS_DEFPUSHBUTTON) != 0 ? kSelection : kShadow, x, y, width, height);
        // A second frame inside the first gives the default button a border two pixels thick.
        if ((c.style & BS_DEFPUSHBUTTON) != 0)
            FrameBox(w, kSelection, x + 1, y + 1, width - 2, height - 2);
        // Centres the caption: 36 pixels of text in a 75-pixel button start 19 pixels in. A
        // caption wider than the button starts left of its edge.
        DrawText(w, text, x + (width - TextWidth(c.text)) / 2, y + (height - 13) / 2, c.text);
        if (focused)
            FrameBox(w, kDark, x + 3, y + 3, width - 6, height - 6);
        break;
    }
    case Win32ControlKind::kCheckBox:
    {
        const int box = 13;
        const int top = y + (height - box) / 2;
        FillBox(w, kWhite, x, top, box, box);
        FrameBox(w, kDark, x, top, box, box);
        // Any check value other than BST_CHECKED shows as an empty box.
        if (c.check == BST_CHECKED)
        {
            DialogDrawing& d = Drawing();
            XSetForeground(d.display, d.gc, text);
            XDrawLine(d.display, w, d.gc, x + 3, top + 6, x + 5, top + 9);
            XDrawLine(d.display, w, d.gc, x + 5, top + 9, x + 10, top + 3);
        }
        DrawText(w, text, x + box + 4, y + (height - 13) / 2, c.text);
        if (focused)
            FrameBox(w, kDark, x + box + 2, y + (height - 13) / 2 - 1, TextWidth(c.text) + 4, 15);
        break;
    }
    case Win32ControlKind::kGroupBox:
        // The frame starts 6 pixels down so that its top edge runs through the middle of the
        // 13-pixel caption; the fill below then breaks the line behind the text.
        FrameBox(w, kShadow, x, y + 6, width, height - 6);
        if (!c.text.empty())
        {
            FillBox(w, kFace, x + 6, y, TextWidth(c.text) + 4, 13);
            DrawText(w, text, x + 8, y, c.text);
        }
        break;
    case Win32ControlKind::kStatic: DrawLines(w, text, x, y, c.text); break;
    case Win32ControlKind::kPicture: DrawBitmap(w, c.bitmap, x, y, width, height); break;
    case Win32ControlKind::kComboBox:
    {
        // A combo box's rectangle can include room for its drop list, so at most the top 21 pixels
        // are drawn as the box. DrawDialog and HandleClick place the list with the same 21; change
        // them together.
        const int boxHeight = std::min(height, 21);
        FillBox(w, enabled ? kWhite : kFace, x, y, width, boxHeight);
        FrameBox(w, kShadow, x, y, width, boxHeight);
        FillBox(w, 0xE1E1E1, x + width - 17, y + 1, 16, boxHeight - 2);
        DialogDrawing& d = Drawing();
        XSetForeground(d.display, d.gc, text);
        XPoint arrow[3] = { { short(x + width - 13), short(y + 8) },
                            { short(x + width - 5), short(y + 8) },
                            { short(x + width - 9), short(y + 13) } };
        XFillPolygon(d.display, w, d.gc, arrow, 3, Convex, CoordModeOrigin);
        // Painted before the text, which is then white. The width stops short of the arrow button:
        // the bar ends at width - 19 and the button starts at width - 17.
        if (focused)
            FillBox(w, kSelection, x + 2, y + 2, width - 21, boxHeight - 4);
        // A selection of -1, or one past the end of the items, leaves the box blank.
        if (c.selection >= 0 && size_t(c.selection) < c.items.size())
            DrawText(w, focused ? kWhite : text, x + 4, y + (boxHeight - 13) / 2, c.items[size_t(c.selection)]);
        break;
    }
    case Win32ControlKind::kListView:
    {
        FillBox(w, kWhite, x, y, width, height);
        FrameBox(w, kShadow, x, y, width, height);
        int left = x + 1;
        for (const auto& column : c.columns)
        {
            FillBox(w, 0xE8E8E8, left, y + 1, column.width, win32::kListHeaderHeight);
            FrameBox(w, kShadow, left, y + 1, column.width, win32::kListHeaderHeight);
            DrawText(w, text, left + 4, y + 3, column.text);
            left += column.width;
        }
        // Counts just the rows that fit whole between the header and the frame; later rows are not
        // drawn. The max keeps a list shorter than its header at zero rows.
        const int rowsShown = std::max(0, (height - win32::kListHeaderHeight - 2) / win32::kListRowHeight);
        for (int row = 0; row < int(c.rows.size()) && row < rowsShown; ++row)
        {
            const int top = y + 1 + win32::kListHeaderHeight + row * win32::kListRowHeight;
            const bool selected = row == c.selectedRow;
            if (selected)
                FillBox(w, kSelection, x + 1, top, width - 2, win32::kListRowHeight);
            int cell = x + 1;
            // A row may have fewer cells than there are columns, or more: missing cells stay blank
            // and surplus ones are not drawn.
            for (size_t column = 0; column < c.columns.size() && column < c.rows[size_t(row)].size(); ++column)
            {
                DrawText(w, selected ? kWhite : text, cell + 4, top + 1, c.rows[size_t(row)][column]);
                cell += c.columns[column].width;
            }
        }
        if (focused)
            FrameBox(w, kDark, x + 1, y + 1, width - 2, height - 2);
        break;
    }
    case Win32ControlKind::kTabControl:
    {
        FillBox(w, kWhite, x, y + win32::kTabHeight + 2, width, height - win32::kTabHeight - 2);
        FrameBox(w, kShadow, x, y + win32::kTabHeight + 2, width, height - win32::kTabHeight - 2);
        for (int i = 0; i < int(c.tabs.size()); ++i)
        {
            // TabItemRect is relative to the tab control, so x and y are added when drawing.
            const RECT tab = win32::TabItemRect(c, i);
            const bool selected = i == c.tabSelection;
            // The selected tab starts 2 pixels higher and is made 2 taller, so its bottom edge
            // does not move with the lift. A tab from 2 to 20 is filled from 0 with a height of 21
            // when selected. HandleClick allows for the same 2 pixels.
            const int lift = selected ? 2 : 0;
            FillBox(w, selected ? kWhite : 0xE8E8E8, x + tab.left, y + tab.top - lift, tab.right - tab.left,
                    tab.bottom - tab.top + lift + 1);
            FrameBox(w, kShadow, x + tab.left, y + tab.top - lift, tab.right - tab.left, tab.bottom - tab.top + lift + (selected ? 1 : 0));
            DrawText(w, text, x + tab.left + win32::kTabPadding / 2, y + tab.top + 3 - lift, c.tabs[size_t(i)]);
            if (selected && focused)
                FrameBox(w, kDark, x + tab.left + 2, y + tab.top, tab.right - tab.left - 4, tab.bottom - tab.top - 2);
        }
        break;
    }
    }
}

// Repaints the dialog from the background up. Controls are drawn in controlOrder, so later ones
// cover earlier ones, and ControlAt must search the opposite way. Controls of child dialogs are
// included, since the test is on the root window.
void DrawDialog(HWND dialog, DialogX11Window& w)
{
    DialogDrawing& d = Drawing();
    win32::DialogRecord* record = win32::FindDialogRecord(dialog);
    FillBox(w.id, kFace, 0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
    // The open combo is remembered and its list painted after the loop; painted in turn, it would
    // be covered by controls that come later in the order.
    const win32::DialogControl* dropped = nullptr;
    RECT droppedRect{};
    for (HWND window : win32::Dialogs().controlOrder)
    {
        const win32::DialogControl* control = win32::FindDialogControl(window);
        if (control == nullptr || GetAncestorRoot(window) != dialog || !win32::EffectivelyVisible(window))
            continue;
        const RECT r = win32::RectInRoot(window);
        const bool focused = record != nullptr && record->focus == window;
        DrawControl(w.id, *control, r, focused, win32::EffectivelyEnabled(window));
        if (control->kind == Win32ControlKind::kComboBox && control->dropped)
        {
            dropped = control;
            droppedRect = r;
        }
    }
    if (dropped != nullptr)
    {
        // The drop list lies over everything below the box.
        const int top = droppedRect.top + 21;
        const int width = droppedRect.right - droppedRect.left;
        // The extra 2 pixels are the top and bottom of the frame; the items start one pixel inside
        // it.
        const int height = int(dropped->items.size()) * win32::kComboItemHeight + 2;
        FillBox(w.id, kWhite, droppedRect.left, top, width, height);
        FrameBox(w.id, kDark, droppedRect.left, top, width, height);
        for (int i = 0; i < int(dropped->items.size()); ++i)
        {
            const bool lit = i == dropped->dropHighlight;
            if (lit)
                FillBox(w.id, kSelection, droppedRect.left + 1, top + 1 + i * win32::kComboItemHeight, width - 2, win32::kComboItemHeight);
            DrawText(w.id, lit ? kWhite : kText, droppedRect.left + 4, top + 2 + i * win32::kComboItemHeight, dropped->items[size_t(i)]);
        }
    }
    XFlush(d.display);
    w.dirty = false;
}

// Brings the X11 windows in line with the dialog windows: made, shown,
// hidden, moved, titled.
void SyncDialogWindows(Display* display)
{
    DialogDrawing& d = Drawing();
    for (auto& entry : win32::Dialogs().dialogs)
    {
        HWND dialog = entry.first;
        if (!IsTopLevelDialog(dialog))
            continue;
        const bool visible = IsWindowVisible(dialog) != FALSE;
        auto found = d.windows.find(dialog);
        if (found == d.windows.end())
        {
            // A dialog that has not been shown yet gets no X11 window. Once made, the window is
            // kept and merely unmapped while the dialog is hidden.
            if (!visible)
                continue;
            DialogX11Window w;
            GetWindowRect(dialog, &w.rect);
            // X11 refuses a window with a zero width or height, so an empty rectangle becomes 1 by
            // 1.
            const int width = std::max<int>(1, w.rect.right - w.rect.left);
            const int height = std::max<int>(1, w.rect.bottom - w.rect.top);
            XSetWindowAttributes attributes{};
            attributes.event_mask =
                ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
            attributes.background_pixel = kFace;
            w.id = XCreateWindow(display, DefaultRootWindow(display), w.rect.left, w.rect.top, unsigned(width), unsigned(height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
            // Makes the close box send a ClientMessage, which the pump turns into WM_CLOSE.
            // Without it the window manager may cut the connection, taking the other dialogs'
            // windows along.
            XSetWMProtocols(display, w.id, &d.deleteWindow, 1);
            XSizeHints* hints = XAllocSizeHints();
            if (hints != nullptr)
            {
                // Equal minimum and maximum sizes tell the window manager that the window cannot
                // be resized.
                hints->flags = PPosition | PMinSize | PMaxSize;
                hints->x = w.rect.left;
                hints->y = w.rect.top;
                hints->min_width = hints->max_width = width;
                hints->min_height = hints->max_height = height;
                XSetWMNormalHints(display, w.id, hints);
                XFree(hints);
            }
            HWND owner = GetParent(dialog);
            if (owner != nullptr)
            {
                // The hint is set when the owner's root is a dialog with a window in this map;
                // other owners have no entry here and get none.
                auto ownerWindow = d.windows.find(GetAncestorRoot(owner));
                if (ownerWindow != d.windows.end())
                    XSetTransientForHint(display, w.id, ownerWindow->second.id);
            }
            // The stored copy is still unmapped and untitled, so the steps below give it its title
            // and map it in this same pass.
            found = d.windows.emplace(dialog, w).first;
        }
        DialogX11Window& w = found->second;
        WCHAR title[256] = {};
        // The buffer cuts titles to 255 characters plus the terminator.
        GetWindowTextW(dialog, title, 256);
        if (w.title != title || w.id == 0)
        {
            w.title = title;
            const std::string text = win32::ToUTF8(w.title);
            // The plain name property is Latin-1 by convention, so the title is also stored as
            // UTF-8 in _NET_WM_NAME, which current window managers prefer.
            XStoreName(display, w.id, text.c_str());
            XChangeProperty(display, w.id, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        }
        RECT rect{};
        GetWindowRect(dialog, &rect);
        // Compares with the position last set from here, not with where the window is on screen. A
        // dialog dragged by the user is therefore not pulled back until the program itself moves
        // it.
        if (rect.left != w.rect.left || rect.top != w.rect.top)
        {
            w.rect = rect;
            XMoveWindow(display, w.id, rect.left, rect.top);
        }
        if (visible && !w.mapped)
        {
            XMapRaised(display, w.id);
            w.mapped = true;
            // The server need not keep the contents of an unmapped window, so it is painted again
            // when shown.
            w.dirty = true;
        }
        else if (!visible && w.mapped)
        {
            XUnmapWindow(display, w.id);
            w.mapped = false;
        }
    }
    XFlush(display);
}

// Null for an id not in the map, as with events still queued for a dialog that has since been
// destroyed; the pump skips those.
HWND DialogOfX11Window(::Window id)
{
    for (auto& entry : Drawing().windows)
        if (entry.second.id == id)
            return entry.first;
    return nullptr;
}

// Expects the unshifted keysym. 0 means the key has no counterpart here, and the pump then drops
// it.
UINT DialogVirtualKeyOf(KeySym keysym)
{
    // Virtual keys of letters are the upper-case ASCII codes: XK_c is 2 past XK_a and gives 'C',
    // 0x43.
    if (keysym >= XK_a && keysym <= XK_z)
        return UINT('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return UINT('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return UINT('0' + (keysym - XK_0));
    // 0x70 is VK_F1 and the function keys follow in order, so F5 gives 0x74.
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return UINT(0x70 + (keysym - XK_F1));
    switch (keysym)
    {
    case XK_Tab:
    // Shift+Tab can arrive as this keysym. The direction is not lost, as the pump passes the shift
    // state separately.
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_BackSpace: return VK_BACK;
    case XK_Left: return VK_LEFT;
    case XK_Right: return VK_RIGHT;
    case XK_Up: return VK_UP;
    case XK_Down: return VK_DOWN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    default: return 0;
    }
}

// The control under a point of the dialog's client area: an open drop list
// first, then the last drawn (topmost) control.
HWND ControlAt(HWND dialog, int x, int y)
{
    // HandleClick deals with an open drop list before calling this, so just the controls
    // themselves are searched here.
    const std::vector<HWND>& order = win32::Dialogs().controlOrder;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        win32::DialogControl* control = win32::FindDialogControl(*it);
        // A disabled control is passed over rather than blocking the click, so an enabled one
        // beneath it can still be found.
        if (control == nullptr || GetAncestorRoot(*it) != dialog || !win32::EffectivelyVisible(*it) || !win32::EffectivelyEnabled(*it))
            continue;
        // These kinds do not react to clicks, and a group box would otherwise swallow those meant
        // for the controls inside it.
        if (control->kind == Win32ControlKind::kGroupBox || control->kind == Win32ControlKind::kStatic ||
            control->kind == Win32ControlKind::kPicture)
            continue;
        const RECT r = win32::RectInRoot(*it);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return *it;
    }
    return nullptr;
}

void HandleClick(HWND dialog, win32::DialogRecord& record, int x, int y, bool doubleClick)
{
    // An open drop list takes the click: an item picks it, anywhere else closes it.
    for (HWND window : win32::Dialogs().controlOrder)
    {
        win32::DialogControl* combo = win32::FindDialogControl(window);
        if (combo == nullptr || combo->kind != Win32ControlKind::kComboBox || !combo->dropped || GetAncestorRoot(window) != dialog)
            continue;
        const RECT r = win32::RectInRoot(window);
        // Skips the 21-pixel box and the list's top frame line, matching DrawDialog: a combo at y
        // = 100 has its first item at 122.
        const int top = r.top + 21 + 1;
        combo->dropped = false;
        // A click on the box itself lies above the first item, so it just closes the list.
        if (x >= r.left && x < r.right && y >= top)
        {
            const int item = (y - top) / win32::kComboItemHeight;
            if (item < int(combo->items.size()))
                win32::SelectComboItem(*combo, item, true);
        }
        win32::X11DialogChanged(window);
        // The click is used up here, so the control lying under the list does not react to it as
        // well.
        return;
    }
    HWND window = ControlAt(dialog, x, y);
    win32::DialogControl* control = win32::FindDialogControl(window);
    if (control == nullptr)
        return;
    // Focus moves before the control acts, so code run by the click already finds the new focus.
    // Controls without WS_TABSTOP leave the focus where it was.
    if ((control->style & WS_TABSTOP) != 0)
        record.focus = window;
    const RECT r = win32::RectInRoot(window);
    const int localX = x - r.left;
    const int localY = y - r.top;
    switch (control->kind)
    {
    case Win32ControlKind::kButton:
    case Win32ControlKind::kCheckBox: win32::ClickButton(*control); break;
    case Win32ControlKind::kComboBox:
        control->dropped = true;
        // With no selection (-1) the highlight starts on the first item.
        control->dropHighlight = std::max(control->selection, 0);
        break;
    case Win32ControlKind::kListView:
    {
        LVHITTESTINFO hit = {};
        hit.pt = { localX, localY };
        // Asks the list through its own message, in coordinates relative to the list. A miss gives
        // a negative item and leaves the selected row alone.
        SendMessageW(window, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0)
            control->selectedRow = hit.iItem;
        // Reported after the row is selected, so the receiver sees the row that was clicked.
        if (doubleClick)
            win32::NotifyListDoubleClick(*control, localX, localY);
        break;
    }
    case Win32ControlKind::kTabControl:
        for (int i = 0; i < int(control->tabs.size()); ++i)
        {
            const RECT tab = win32::TabItemRect(*control, i);
            // Reaches 2 pixels above the tab because the selected one is drawn that much higher.
            if (localX >= tab.left && localX < tab.right && localY >= tab.top - 2 && localY < tab.bottom)
                win32::SelectTab(*control, i, true);
        }
        break;
    default: break;
    }
    win32::X11DialogChanged(dialog);
}

// Gives the keyboard to a remaining dialog after one is destroyed. Newest is judged by the larger
// handle value; hidden and disabled dialogs are passed over.
void FocusTopDialog(Display* display)
{
    // The newest visible, enabled top-level dialog takes the keyboard.
    DialogDrawing& d = Drawing();
    HWND best = nullptr;
    for (auto& entry : d.windows)
    {
        if (!entry.second.mapped || !IsWindowEnabled(entry.first))
            continue;
        if (best == nullptr || entry.first > best)
            best = entry.first;
    }
    if (best != nullptr)
        XSetInputFocus(display, d.windows[best].id, RevertToPointerRoot, CurrentTime);
}
} // namespace

namespace win32
{
// Nothing to do at once: the next pump sees that the dialog is visible and makes or maps its
// window.
void X11DialogShown(HWND) {}

void X11DialogDestroyed(HWND dialog)
{
    DialogDrawing& d = Drawing();
    auto found = d.windows.find(dialog);
    if (found == d.windows.end() || d.display == nullptr)
        return;
    XDestroyWindow(d.display, found->second.id);
    // The entry must be gone before FocusTopDialog runs, or the destroyed window could be picked
    // again.
    d.windows.erase(found);
    FocusTopDialog(d.display);
    XFlush(d.display);
}

// Takes a control or a dialog and just marks its root's window. Painting waits for the end of the
// pump, so several changes in between cost one redraw.
void X11DialogChanged(HWND window)
{
    DialogDrawing& d = Drawing();
    if (d.windows.empty())
        return;
    auto found = d.windows.find(GetAncestorRoot(window));
    if (found != d.windows.end())
        found->second.dirty = true;
}
} // namespace win32

// Asks the back end alone and does not open the dialog connection.
bool Win32DialogsDrawn() noexcept { return Win32X11Display() != nullptr; }

void* Win32DialogX11Display() noexcept { return DialogDisplay(); }

// 0 for a child dialog, and for a top-level one that no pump has yet seen visible.
unsigned long Win32DialogX11Window(HWND dialog) noexcept
{
    auto found = Drawing().windows.find(dialog);
    return found != Drawing().windows.end() ? found->second.id : 0;
}

// One pass: bring the windows in line, handle what has arrived, bring them in line again, then
// paint what is dirty. It does not wait for input; Win32WaitForDialogInput does that.
void Win32PumpDialogEvents() noexcept
{
    Display* display = DialogDisplay();
    if (display == nullptr)
        return;
    DialogDrawing& d = Drawing();
    SyncDialogWindows(display);
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        HWND dialog = DialogOfX11Window(event.xany.window);
        if (dialog == nullptr)
            continue;
        win32::DialogRecord* record = win32::FindDialogRecord(dialog);
        if (record == nullptr)
            continue;
        // This refers into the map, and X11DialogDestroyed erases the entry. After a call that can
        // run the program's code, use just the handle, checked with IsWindow.
        DialogX11Window& w = d.windows[dialog];
        switch (event.type)
        {
        case MapNotify:
            w.dirty = true;
            // Focus is set on MapNotify because the server refuses it for a window that is not
            // viewable yet.
            if (IsWindowEnabled(dialog))
                XSetInputFocus(display, w.id, RevertToPointerRoot, CurrentTime);
            break;
        case Expose:
            // count tells how many Expose events are still to follow; since the whole dialog is
            // repainted, the last one is enough.
            if (event.xexpose.count == 0)
                w.dirty = true;
            break;
        case ClientMessage:
            // A disabled dialog, such as one waiting behind a modal dialog, ignores its close box
            // just as it ignores keys and clicks.
            if (event.xclient.message_type == d.protocols && Atom(event.xclient.data.l[0]) == d.deleteWindow && IsWindowEnabled(dialog))
                SendMessageW(dialog, WM_CLOSE, 0, 0);
            break;
        case KeyPress:
        case KeyRelease:
        {
            // Index 0 picks the unshifted symbol, so Shift does not change which virtual key is
            // found.
            const UINT virtualKey = DialogVirtualKeyOf(XLookupKeysym(&event.xkey, 0));
            if (virtualKey == 0 || !IsWindowEnabled(dialog))
                break;
            const bool down = event.type == KeyPress;
            if (down)
                win32::DialogNavigateKey(dialog, virtualKey, (event.xkey.state & ShiftMask) != 0);
            // Also to the window, for code that reads keys while a dialog is up.
            LPARAM bits = 1 | kWin32DialogHandledKey;
            // Sets bits 30 and 31, the "was down" and "being released" bits that WM_KEYUP carries.
            if (!down)
                bits |= LPARAM(3) << 30;
            // The key may have closed the dialog, as Escape can, and then there is no window to
            // post to.
            if (IsWindow(dialog))
                PostMessageW(dialog, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, bits);
            break;
        }
        case ButtonPress:
        case ButtonRelease:
        {
            if (event.xbutton.button != Button1 || !IsWindowEnabled(dialog))
                break;
            // A release can come from outside the window with negative coordinates. The cast keeps
            // their low 16 bits, so -5 becomes 0xFFFB and reads back as -5 when taken as a signed
            // short.
            const LPARAM point = MAKELPARAM(WORD(event.xbutton.x), WORD(event.xbutton.y));
            if (event.type == ButtonPress)
            {
                const bool doubleClick = event.xbutton.time - record->lastClickTime < 400 &&
                                         std::abs(event.xbutton.x - record->lastClickX) <= 4 &&
                                         std::abs(event.xbutton.y - record->lastClickY) <= 4;
                // Clearing the time after a double click keeps a third press from forming another.
                // Presses at 10000, 10300 and 10500 ms give single, double, single. The fields are
                // written before HandleClick, which may close the dialog.
                record->lastClickTime = doubleClick ? 0 : event.xbutton.time;
                record->lastClickX = event.xbutton.x;
                record->lastClickY = event.xbutton.y;
                HandleClick(dialog, *record, event.xbutton.x, event.xbutton.y, doubleClick);
                if (IsWindow(dialog))
                    PostMessageW(dialog, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 1, point);
            }
            else if (IsWindow(dialog))
                PostMessageW(dialog, WM_LBUTTONUP, 0, point);
            break;
        }
        default: break;
        }
    }
    // The handlers may have opened, closed, moved or retitled dialogs, so this second pass lets
    // the changes show in the same pump.
    SyncDialogWindows(display);
    for (auto& entry : d.windows)
        if (entry.second.mapped && entry.second.dirty)
            DrawDialog(entry.first, entry.second);
}

void Win32WaitForDialogInput(int timeoutMs) noexcept
{
    Display* display = DialogDisplay();
    if (display == nullptr)
    {
        // With no descriptors poll is a plain sleep, so a caller's loop keeps its pace when
        // headless.
        poll(nullptr, 0, timeoutMs);
        return;
    }
    // Events that Xlib has already read sit in its queue and no longer make the socket readable,
    // so poll alone could sleep on them. XPending also sends requests still buffered.
    if (XPending(display) > 0)
        return;
    pollfd socket = { ConnectionNumber(display), POLLIN, 0 };
    // Input and timeout are not told apart; the caller pumps to find out. Just the dialog
    // connection is watched.
    poll(&socket, 1, timeoutMs);
}

// The right and bottom edges are exclusive: 1920 by 1080 at the origin gives { 0, 0, 1920, 1080 }.
// Headless, or with an empty size, 1024 by 768 stands in.
void Win32DesktopRect(RECT& rect) noexcept
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (Win32X11VirtualScreen(left, top, width, height) && width > 0 && height > 0)
        rect = { left, top, left + width, top + height };
    else
        rect = { 0, 0, 1024, 768 };
}
