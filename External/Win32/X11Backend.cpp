// X11 back end of the Win32 layer (Xlib, no toolkit).
// Real: one X11 window per window (a child of its parent's, or of a foreign
// X11 window adopted with Win32X11AdoptForeignWindow), mapped and unmapped
// with the window's visibility, moved and sized with it, titled (WM_NAME and
// _NET_WM_NAME in UTF-8), WM_DELETE_WINDOW as the close request, size hints
// from WM_GETMINMAXINFO's minimum (and min = max when the style has no thick
// frame), _MOTIF_WM_HINTS without decorations for popups, _NET_WM_STATE_ABOVE
// for HWND_TOPMOST, _NET_WM_STATE_FULLSCREEN on request, focus requests
// (never for WS_EX_NOACTIVATE windows, whose input hint is off). Events:
// ConfigureNotify -> WM_GETMINMAXINFO, WM_SIZE, WM_EXITSIZEMOVE (not while
// minimised); FocusIn/FocusOut and iconify/deiconify -> WM_ACTIVATE; Expose
// -> WM_PAINT; keys through a keysym table with Xkb's detectable auto-repeat
// (a repeat has bit 30); pointer motion and crossing -> WM_SETCURSOR and
// WM_MOUSEMOVE. Monitors from XRandR 1.5; display modes, the desktop mode
// and the virtual screen from XRandR 1.2 and the root window.
// The window manager's _NET_FRAME_EXTENTS make the frame around the client
// area: the X11 window is the client area, the window rectangle holds the
// frame too (until a window manager sets them, both are the same).
// Cursors: Xcursor ARGB images, the font arrow, a blank cursor while
// ShowCursor's counter is negative (one XDefineCursor per top-level window
// and change), clips as a pointer grab confined to an input-only window,
// SetCursorPos as a warp. A window manager may refuse the grab; the clip
// then holds nothing.
// Mouse: buttons 1-3 and 8/9 -> the L/M/R and X button messages (double
// clicks by the layer), 4/5 and 6/7 -> WM_MOUSEWHEEL and WM_MOUSEHWHEEL
// (+-120); keys carry their side, scan code (keycode - 8) and the text
// XLookupString gives (Latin-1 and Unicode keysyms). Raw mouse input is XI2's
// XI_RawMotion (valuators 0 and 1, rounded with the remainder carried, from
// relative devices; absolute ones give absolute records) and raw buttons 4-7
// on the root window; without XI2 registration fails. The
// mouse capture is an active pointer grab on the window (none while a clip
// holds the grab).
// Input methods: X11Ime.cpp (a context per top-level window, events
// filtered first, key text through it).
// Not modelled: WM_MOVE from the server, touch (XI 2.2),
// the clipboard, icons, DPI, several screens of one display.
#include "External/Win32/X11Backend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <unordered_map>
#include <vector>

#include "External/Win32/DialogState.h"
#include "External/Win32/TextUnits.h"
#include "External/Win32/WindowInput.h"
#include "External/Win32/WindowState.h"
#include "External/Win32/X11Hooks.h"
#include "External/Win32/X11Ime.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace
{
struct X11Window
{
    ::Window id = 0;
    bool foreign = false;
    bool mapped = false;
    bool hideRequested = false;
    bool minimized = false;
    bool noActivate = false;
    bool topLevel = false;
    int width = 0;
    int height = 0;
    int minWidth = 1;
    int minHeight = 1;
    RECT frame{};       // the window manager's extents
    void* ic = nullptr; // the input method's context (top-level windows)
};

struct X11State
{
    std::mutex mutex;
    Display* display = nullptr;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    Atom netWmName = 0;
    Atom utf8 = 0;
    Atom motifHints = 0;
    Atom netWmState = 0;
    Atom netWmStateFullscreen = 0;
    Atom netWmStateAbove = 0;
    Atom netActiveWindow = 0;
    Atom netFrameExtents = 0;
    // The cursor the windows show: blank while hidden, else the one set
    // (the arrow, which the server owns, when none is).
    Cursor blankCursor = 0;
    Cursor arrowCursor = 0;
    Cursor chosenCursor = 0;
    bool cursorShown = true;
    int cursorDefines = 0;
    // The pointer grab of a clip, confined to an input-only window over it.
    ::Window confineWindow = 0;
    bool pointerGrabbed = false;
    // The capture's grab, and raw motion through XI2 (opcode 0: none).
    bool captureGrabbed = false;
    int xiOpcode = 0;
    bool rawSelected = false;
    double rawRemainderX = 0.0;
    double rawRemainderY = 0.0;
    // Per source device: its valuators report relative motion (asked once).
    std::unordered_map<int, bool> rawRelative;
    std::unordered_map<HWND, X11Window> windows;
    std::unordered_map<::Window, HWND> byId;
};

X11State& X11()
{
    static X11State* state = new X11State;
    return *state;
}

// The open connection, for the loop's look without the back end's lock
// (Xlib locks itself; the connection opens and closes on the loop's thread).
std::atomic<Display*> g_LoopDisplay{ nullptr };
// Set by every request made outside the loop: a round trip may have left
// events in the client library's queues, where a poll of the socket does
// not see them.
std::atomic<bool> g_RequestsMade{ false };

void NoteRequests() { g_RequestsMade.store(true, std::memory_order_release); }

// Snapshot of a window object, taken under the layer's lock.
struct ObjectView
{
    bool live = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;
    std::u16string title;
    bool visible = false;
};

ObjectView ViewOf(HWND window)
{
    ObjectView view;
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (win32::WindowObject* object = win32::FindWindow(state, window))
    {
        view.live = true;
        view.style = object->style;
        view.exStyle = object->exStyle;
        view.rect = object->rect;
        view.parent = object->parent;
        view.title = object->title;
        view.visible = object->visible;
    }
    return view;
}

// Caller holds the back end's lock.
void ApplySizeHints(X11State& x, const X11Window& w, DWORD style, int minWidth, int minHeight)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    // The tracking minimum bounds the window rectangle; the hints are the client area's.
    hints->flags = PMinSize;
    hints->min_width = std::max<int>(1, minWidth - w.frame.left - w.frame.right);
    hints->min_height = std::max<int>(1, minHeight - w.frame.top - w.frame.bottom);
    if ((style & WS_THICKFRAME) == 0 && (style & WS_CHILD) == 0)
    {
        // Not resizable: the window manager offers no resize.
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = std::max(1, w.width);
        hints->min_height = hints->max_height = std::max(1, w.height);
    }
    XSetWMNormalHints(x.display, w.id, hints);
    XFree(hints);
}

// Left, right, top, bottom as the window manager sets them; none when the
// property is gone or malformed. Caller holds the back end's lock.
RECT ReadFrameExtents(X11State& x, ::Window id)
{
    RECT frame{};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, id, x.netFrameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32 && count == 4)
    {
        // Format 32 arrives as longs; a bogus width is clamped, never trusted.
        const long* values = reinterpret_cast<const long*>(data);
        auto width = [](long v) { return static_cast<LONG>(std::clamp<long>(v, 0, 0x7FFF)); };
        frame = { width(values[0]), width(values[2]), width(values[1]), width(values[3]) };
    }
    if (data != nullptr)
        XFree(data);
    return frame;
}

void ApplyMotifHints(X11State& x, const X11Window& w, DWORD style)
{
    // flags (decorations), functions, decorations, input mode, status.
    long hints[5] = { 2, 0, (style & WS_POPUP) != 0 || (style & WS_CAPTION) == 0 ? 0 : 1, 0, 0 };
    XChangeProperty(x.display, w.id, x.motifHints, x.motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

// _NET_WM_STATE: a request to the window manager once mapped, the property before.
void SetNetWmState(X11State& x, const X11Window& w, Atom atom, bool on)
{
    if (w.mapped)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.id;
        event.xclient.message_type = x.netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(atom);
        event.xclient.data.l[3] = 1;
        XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(x.display, w.id, x.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr)
    {
        const Atom* list = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (list[i] != atom)
                atoms.push_back(list[i]);
    }
    if (data != nullptr)
        XFree(data);
    if (on)
        atoms.push_back(atom);
    XChangeProperty(x.display, w.id, x.netWmState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

struct KeyMapping
{
    KeySym keysym;
    UINT virtualKey;
};
// Letters and digits map by range below; this is the rest.
const KeyMapping kKeyMappings[] = {
    { XK_BackSpace, 0x08 },    { XK_Tab, 0x09 },         { XK_Return, 0x0D },
    { XK_KP_Enter, 0x0D },     { XK_Shift_L, 0x10 },     { XK_Shift_R, 0x10 },
    { XK_Control_L, 0x11 },    { XK_Control_R, 0x11 },   { XK_Alt_L, 0x12 },
    { XK_Alt_R, 0x12 },        { XK_Pause, 0x13 },       { XK_Caps_Lock, 0x14 },
    { XK_Escape, 0x1B },       { XK_space, 0x20 },       { XK_Prior, 0x21 },
    { XK_Next, 0x22 },         { XK_End, 0x23 },         { XK_Home, 0x24 },
    { XK_Left, 0x25 },         { XK_Up, 0x26 },          { XK_Right, 0x27 },
    { XK_Down, 0x28 },         { XK_Print, 0x2C },       { XK_Insert, 0x2D },
    { XK_Delete, 0x2E },       { XK_Super_L, 0x5B },     { XK_Super_R, 0x5C },
    { XK_Menu, 0x5D },         { XK_KP_0, 0x60 },        { XK_KP_1, 0x61 },
    { XK_KP_2, 0x62 },         { XK_KP_3, 0x63 },        { XK_KP_4, 0x64 },
    { XK_KP_5, 0x65 },         { XK_KP_6, 0x66 },        { XK_KP_7, 0x67 },
    { XK_KP_8, 0x68 },         { XK_KP_9, 0x69 },        { XK_KP_Multiply, 0x6A },
    { XK_KP_Add, 0x6B },       { XK_KP_Subtract, 0x6D }, { XK_KP_Decimal, 0x6E },
    { XK_KP_Divide, 0x6F },    { XK_Num_Lock, 0x90 },    { XK_Scroll_Lock, 0x91 },
    { XK_semicolon, 0xBA },    { XK_equal, 0xBB },       { XK_comma, 0xBC },
    { XK_minus, 0xBD },        { XK_period, 0xBE },      { XK_slash, 0xBF },
    { XK_grave, 0xC0 },        { XK_bracketleft, 0xDB }, { XK_backslash, 0xDC },
    { XK_bracketright, 0xDD }, { XK_apostrophe, 0xDE },  { XK_ISO_Level3_Shift, 0x12 },
};

// The right-hand key of a pair (and the keypad's Enter): the extended bit.
bool IsRightHandKey(KeySym keysym)
{
    return keysym == XK_Shift_R || keysym == XK_Control_R || keysym == XK_Alt_R || keysym == XK_ISO_Level3_Shift || keysym == XK_KP_Enter;
}

// What the key types, as UTF-8: XLookupString's Latin-1, or the code point
// of a Unicode keysym. Delete types nothing, as on the desktop.
std::string KeyText(XKeyEvent& key)
{
    char buffer[32];
    KeySym keysym = 0;
    const int length = XLookupString(&key, buffer, sizeof(buffer), &keysym, nullptr);
    std::string text;
    if (keysym == XK_Delete || keysym == XK_KP_Delete)
        return text;
    if (length > 0)
    {
        for (int i = 0; i < length; ++i)
            win32::AppendUTF8(text, char32_t(static_cast<unsigned char>(buffer[i])));
    }
    else if ((keysym & 0xFF000000) == 0x01000000)
        win32::AppendUTF8(text, char32_t(keysym & 0x00FFFFFF));
    return text;
}

UINT VirtualKeyOf(KeySym keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<UINT>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<UINT>('0' + (keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<UINT>(0x70 + (keysym - XK_F1));
    for (const KeyMapping& mapping : kKeyMappings)
        if (mapping.keysym == keysym)
            return mapping.virtualKey;
    return 0;
}

// A request on a window that went (or a foreign id) must not end the process,
// as Xlib's default handler would.
int IgnoreX11Error(Display*, XErrorEvent*) { return 0; }

constexpr long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask | PointerMotionMask |
                            ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PropertyChangeMask;

// Raw motion since the last look, rounded with the remainder carried, and
// the raw wheel buttons: what the loop hands to the raw-input windows.
struct RawMouseMotion
{
    bool any = false;
    bool absolute = false;
    int dx = 0;
    int dy = 0;
    WORD buttonFlags = 0;
    int16_t buttonData = 0;
};

void ReadRawEvent(X11State& x, XGenericEventCookie& cookie, RawMouseMotion& raw)
{
    if (cookie.extension != x.xiOpcode || !XGetEventData(x.display, &cookie))
        return;
    const XIRawEvent* event = static_cast<const XIRawEvent*>(cookie.data);
    auto known = x.rawRelative.find(event->sourceid);
    if (known == x.rawRelative.end())
    {
        bool relative = true;
        int count = 0;
        if (XIDeviceInfo* info = XIQueryDevice(x.display, event->sourceid, &count))
        {
            for (int i = 0; i < info->num_classes; ++i)
                if (info->classes[i]->type == XIValuatorClass)
                {
                    const XIValuatorClassInfo* valuator = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[i]);
                    if (valuator->number == 0)
                        relative = valuator->mode == XIModeRelative;
                }
            XIFreeDeviceInfo(info);
        }
        known = x.rawRelative.emplace(event->sourceid, relative).first;
    }
    if (cookie.evtype == XI_RawMotion && !known->second)
    {
        // Tablets, touch screens and synthetic pointers: absolute positions,
        // which raw input reports as such and the relative sums leave out.
        raw.absolute = true;
        raw.any = true;
    }
    else if (cookie.evtype == XI_RawMotion)
    {
        const double* values = event->raw_values;
        double motion[2] = { 0.0, 0.0 };
        for (int axis = 0; axis < 2 && axis < event->valuators.mask_len * 8; ++axis)
            if (XIMaskIsSet(event->valuators.mask, axis))
                motion[axis] = *values++;
        x.rawRemainderX += motion[0];
        x.rawRemainderY += motion[1];
        const long dx = std::lround(x.rawRemainderX);
        const long dy = std::lround(x.rawRemainderY);
        x.rawRemainderX -= double(dx);
        x.rawRemainderY -= double(dy);
        raw.dx = int(dx);
        raw.dy = int(dy);
        raw.any = true;
    }
    else if (cookie.evtype == XI_RawButtonPress && event->detail >= 4 && event->detail <= 7)
    {
        // 4 away from the user and 7 to the right are the positive notches.
        raw.buttonFlags = event->detail <= 5 ? RI_MOUSE_WHEEL : RI_MOUSE_HWHEEL;
        raw.buttonData = (event->detail == 4 || event->detail == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        raw.any = true;
    }
    XFreeEventData(x.display, &cookie);
}
} // namespace

bool Win32OpenX11Display(const char* name) noexcept
{
    X11State& x = X11();
    if (Win32TestWindowCount() != 0)
    {
        std::fprintf(stderr, "Win32: the X11 back end is chosen before the first window\n");
        return false;
    }
    std::unique_lock<std::mutex> lock(x.mutex);
    if (x.display != nullptr)
        return true;
    static bool threadsInitialised = XInitThreads() != 0;
    (void)threadsInitialised;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
    {
        std::fprintf(stderr, "Win32: cannot open X11 display %s\n",
                     name != nullptr ? name : (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""));
        return false;
    }
    XSetErrorHandler(&IgnoreX11Error);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    x.display = display;
    NoteRequests();
    g_LoopDisplay.store(display, std::memory_order_release);
    x.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    x.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    x.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    x.utf8 = XInternAtom(display, "UTF8_STRING", False);
    x.motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    x.netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    x.netWmStateFullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    x.netWmStateAbove = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    x.netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    x.netFrameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    int event = 0, error = 0, opcode = 0;
    int major = 2, minor = 0;
    x.xiOpcode = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) && XIQueryVersion(display, &major, &minor) == Success
                     ? opcode
                     : 0;
    x.rawSelected = false;
    x.captureGrabbed = false;
    win32::X11ImeOpen(display);
    XkbStateRec keys{};
    const bool known = XkbGetState(display, XkbUseCoreKbd, &keys) == Success;
    lock.unlock();
    if (known)
        win32::SeedModifierKeys((keys.mods & ShiftMask) != 0, (keys.mods & ControlMask) != 0, (keys.mods & Mod1Mask) != 0);
    return true;
}

bool Win32CloseX11Display() noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return true;
    if (!x.windows.empty())
        return false;
    g_LoopDisplay.store(nullptr, std::memory_order_release);
    // The server frees the connection's cursors and windows with it.
    x.blankCursor = x.arrowCursor = x.chosenCursor = 0;
    x.confineWindow = 0;
    x.pointerGrabbed = false;
    x.cursorShown = true;
    win32::X11ImeClose();
    win32::CloseDialogConnection();
    XCloseDisplay(x.display);
    x.display = nullptr;
    x.byId.clear();
    return true;
}

void* Win32X11Display() noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    return x.display;
}

unsigned long Win32X11WindowOf(HWND window) noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    return it != x.windows.end() ? it->second.id : 0;
}

thread_local unsigned long t_Adopting = 0;

namespace win32
{
void X11WindowCreated(HWND window)
{
    NoteRequests();
    // Dialogs and their controls are drawn by the dialog layer on its own connection.
    if (IsDialogClassWindow(window))
        return;
    X11State& x = X11();
    {
        std::lock_guard<std::mutex> lock(x.mutex);
        if (x.display == nullptr)
            return;
        if (t_Adopting != 0)
        {
            // The stand-in of a foreign window: bound to it, never given one of its own.
            XWindowAttributes attributes{};
            if (x.byId.count(t_Adopting) != 0 || XGetWindowAttributes(x.display, t_Adopting, &attributes) == 0)
                return;
            X11Window w;
            w.id = t_Adopting;
            w.foreign = true;
            w.mapped = attributes.map_state == IsViewable;
            w.width = attributes.width;
            w.height = attributes.height;
            x.windows[window] = w;
            return;
        }
    }
    ObjectView view = ViewOf(window);
    if (!view.live)
        return;
    // The minimum tracking size becomes the size hint.
    MINMAXINFO info = {};
    CallProcedure(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));

    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return;
    ::Window parent = DefaultRootWindow(x.display);
    if (view.parent != nullptr)
    {
        auto it = x.windows.find(view.parent);
        if (it == x.windows.end())
            return; // a parent without an X11 window: nothing to hang it on
        parent = it->second.id;
    }
    X11Window w;
    w.width = std::max<int>(1, view.rect.right - view.rect.left);
    w.height = std::max<int>(1, view.rect.bottom - view.rect.top);
    w.noActivate = (view.exStyle & WS_EX_NOACTIVATE) != 0;
    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    attributes.background_pixel = BlackPixel(x.display, DefaultScreen(x.display));
    w.id = XCreateWindow(x.display, parent, view.rect.left, view.rect.top, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height),
                         0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    if (w.id == 0)
        return;
    XSetWMProtocols(x.display, w.id, &x.deleteWindow, 1);
    XWMHints* wmHints = XAllocWMHints();
    if (wmHints != nullptr)
    {
        wmHints->flags = InputHint;
        wmHints->input = w.noActivate ? False : True;
        XSetWMHints(x.display, w.id, wmHints);
        XFree(wmHints);
    }
    w.minWidth = std::max<int>(1, info.ptMinTrackSize.x);
    w.minHeight = std::max<int>(1, info.ptMinTrackSize.y);
    ApplySizeHints(x, w, view.style, w.minWidth, w.minHeight);
    if (view.parent == nullptr)
    {
        ApplyMotifHints(x, w, view.style);
        w.topLevel = true;
        if (Cursor shown = x.cursorShown ? x.chosenCursor : x.blankCursor)
            XDefineCursor(x.display, w.id, shown);
        w.ic = win32::X11ImeCreateContext(x.display, w.id, window);
    }
    std::string title = win32::ToUTF8(view.title);
    XStoreName(x.display, w.id, title.c_str());
    XChangeProperty(x.display, w.id, x.netWmName, x.utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    x.windows[window] = w;
    x.byId[w.id] = window;
    XFlush(x.display);
}

void X11WindowDestroyed(HWND window)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end())
        return;
    win32::X11ImeDestroyContext(it->second.ic);
    if (!it->second.foreign && x.display != nullptr)
    {
        XDestroyWindow(x.display, it->second.id);
        XFlush(x.display);
    }
    // Later events for the id find no window and are dropped.
    x.byId.erase(it->second.id);
    x.windows.erase(it);
}

void X11WindowShown(HWND window, bool visible, bool minimized)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.foreign)
        return;
    X11Window& w = it->second;
    if (visible && minimized && w.mapped)
        XIconifyWindow(x.display, w.id, DefaultScreen(x.display));
    else if (visible && !w.mapped)
    {
        XMapWindow(x.display, w.id);
        w.hideRequested = false;
    }
    else if (!visible && w.mapped)
    {
        w.hideRequested = true;
        XUnmapWindow(x.display, w.id);
    }
    XFlush(x.display);
}

void X11WindowPlaced(HWND window, HWND insertAfter, const RECT& rect, bool moved, bool sized)
{
    NoteRequests();
    ObjectView view = ViewOf(window);
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.foreign)
        return;
    X11Window& w = it->second;
    // The rectangle holds the frame; the X11 window is the client area.
    int width = std::max<int>(1, rect.right - rect.left - w.frame.left - w.frame.right);
    int height = std::max<int>(1, rect.bottom - rect.top - w.frame.top - w.frame.bottom);
    if (sized)
    {
        w.width = width;
        w.height = height;
        // A fixed-size window's min = max hints follow its new size.
        ApplySizeHints(x, w, view.style, w.minWidth, w.minHeight);
    }
    if (moved && sized)
        XMoveResizeWindow(x.display, w.id, rect.left, rect.top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    else if (moved)
        XMoveWindow(x.display, w.id, rect.left, rect.top);
    else if (sized)
        XResizeWindow(x.display, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        SetNetWmState(x, w, x.netWmStateAbove, insertAfter == HWND_TOPMOST);
    else if (insertAfter == HWND_TOP)
        XRaiseWindow(x.display, w.id);
    XFlush(x.display);
}

void X11WindowTitled(HWND window, const std::u16string& title)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.foreign)
        return;
    std::string text = win32::ToUTF8(title);
    XStoreName(x.display, it->second.id, text.c_str());
    XChangeProperty(x.display, it->second.id, x.netWmName, x.utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XFlush(x.display);
}

void X11WindowStyled(HWND window)
{
    NoteRequests();
    ObjectView view = ViewOf(window);
    if (!view.live)
        return;
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.foreign)
        return;
    if (view.parent == nullptr)
        ApplyMotifHints(x, it->second, view.style);
    ApplySizeHints(x, it->second, view.style, it->second.minWidth, it->second.minHeight);
    XFlush(x.display);
}

void X11WindowFocused(HWND window)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.noActivate || !it->second.mapped)
        return;
    XSetInputFocus(x.display, it->second.id, RevertToParent, CurrentTime);
    XFlush(x.display);
}

int X11ConnectionDescriptor()
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    return x.display != nullptr ? ConnectionNumber(x.display) : -1;
}

bool X11EventsQueued()
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    return x.display != nullptr && XEventsQueued(x.display, QueuedAfterFlush) > 0;
}

void X11PumpEvents()
{
    // The common turn: nothing from the server, no lock of the back end, and
    // a poll of the socket, cheaper than the read attempt of XPending.
    Display* display = g_LoopDisplay.load(std::memory_order_acquire);
    if (display == nullptr)
        return;
    if (!g_RequestsMade.exchange(false, std::memory_order_acq_rel) && XEventsQueued(display, QueuedAlready) == 0)
    {
        pollfd socket = { ConnectionNumber(display), POLLIN, 0 };
        if (poll(&socket, 1, 0) <= 0)
            return;
    }
    X11State& x = X11();
    for (;;)
    {
        // What the input method's callbacks collected, with no lock held.
        win32::X11ImeDeliver();
        XEvent event;
        HWND window = nullptr;
        RECT frame{};
        RawMouseMotion raw;
        void* ic = nullptr;
        {
            std::lock_guard<std::mutex> lock(x.mutex);
            if (x.display == nullptr || XPending(x.display) == 0)
                return;
            XNextEvent(x.display, &event);
            if (win32::X11ImeFilter(&event))
                continue;
            // Raw input is not for one window: it goes to the registered ones.
            if (event.type == GenericEvent)
            {
                if (x.rawSelected)
                    ReadRawEvent(x, event.xcookie, raw);
            }
            else if (auto id = x.byId.find(event.xany.window); id != x.byId.end())
                window = id->second;
            if (window == nullptr && !raw.any)
                continue; // a window that went, or never was ours
            X11Window* tracked = raw.any ? nullptr : &x.windows[window];
            if (tracked != nullptr)
            {
                X11Window& w = *tracked;
                ic = w.ic;
                switch (event.type)
                {
                case MapNotify:
                    w.mapped = true;
                    if (w.minimized)
                    {
                        w.minimized = false;
                        event.type = LASTEvent; // deiconified: delivered below
                    }
                    else
                        continue;
                    break;
                case UnmapNotify:
                    w.mapped = false;
                    if (w.hideRequested)
                        continue;
                    w.minimized = true; // unmapped by the window manager: iconified
                    break;
                case ConfigureNotify:
                    if (w.minimized || (event.xconfigure.width == w.width && event.xconfigure.height == w.height))
                        continue;
                    w.width = event.xconfigure.width;
                    w.height = event.xconfigure.height;
                    break;
                case PropertyNotify:
                    if (event.xproperty.atom != x.netFrameExtents)
                        continue;
                    w.frame = ReadFrameExtents(x, w.id);
                    frame = w.frame;
                    break;
                default: break;
                }
            }
        }
        if (raw.any)
        {
            if (raw.absolute)
                Win32HeadlessRawMouseAbsolute();
            else
                Win32HeadlessRawMouse(raw.dx, raw.dy, raw.buttonFlags, raw.buttonData);
            continue;
        }
        switch (event.type)
        {
        case LASTEvent: Win32HeadlessActivate(window, true, false); break;
        case UnmapNotify: Win32HeadlessActivate(window, false, true); break;
        case ConfigureNotify: Win32HeadlessResize(window, event.xconfigure.width, event.xconfigure.height); break;
        case PropertyNotify: win32::SetWindowFrame(window, frame); break;
        case Expose:
            if (event.xexpose.count == 0)
                InvalidateRect(window, nullptr, FALSE);
            break;
        case FocusIn:
        case FocusOut:
            if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
            {
                win32::X11ImeFocus(ic, event.type == FocusIn);
                Win32HeadlessActivate(window, event.type == FocusIn, false);
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == x.protocols && static_cast<Atom>(event.xclient.data.l[0]) == x.deleteWindow)
                Win32HeadlessRequestClose(window);
            break;
        case KeyPress:
        case KeyRelease:
        {
            KeySym keysym = XLookupKeysym(&event.xkey, 0);
            const bool down = event.type == KeyPress;
            std::string text;
            if (down)
                text = ic != nullptr ? win32::X11ImeLookup(ic, &event.xkey) : KeyText(event.xkey);
            if (keysym == XK_Delete || keysym == XK_KP_Delete)
                text.clear();
            UINT virtualKey = VirtualKeyOf(keysym);
            if (virtualKey == 0)
            {
                // Text the input method composed arrives with no key.
                if (event.xkey.keycode == 0 && !text.empty())
                    Win32HeadlessText(window, text.c_str());
                break;
            }
            Win32HeadlessKeyEx(window, virtualKey, down, (event.xkey.state & Mod1Mask) != 0 && virtualKey != 0x12, IsRightHandKey(keysym),
                               (event.xkey.keycode - 8) & 0xFF, text.c_str());
            break;
        }
        case ButtonPress:
        case ButtonRelease:
        {
            const unsigned button = event.xbutton.button;
            const bool down = event.type == ButtonPress;
            if (button >= 4 && button <= 7)
            {
                // 4 away from the user and 7 to the right: +120.
                if (down)
                    Win32HeadlessMouseWheel(window, (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA, button >= 6);
                break;
            }
            static const int kButtonOf[] = { -1, 0, 2, 1, -1, -1, -1, -1, 3, 4 };
            if (button < sizeof(kButtonOf) / sizeof(kButtonOf[0]) && kButtonOf[button] >= 0)
                Win32HeadlessMouseButton(window, kButtonOf[button], down, event.xbutton.x, event.xbutton.y);
            break;
        }
        case MotionNotify:
            SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(1 /* HTCLIENT */, WM_MOUSEMOVE));
            Win32HeadlessMouseMove(window, event.xmotion.x, event.xmotion.y);
            break;
        case EnterNotify: SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(1, WM_MOUSEMOVE)); break;
        default: break;
        }
    }
}
} // namespace win32

bool Win32X11SetFullScreen(HWND window, bool fullScreen) noexcept
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.foreign)
        return false;
    SetNetWmState(x, it->second, x.netWmStateFullscreen, fullScreen);
    XFlush(x.display);
    return true;
}

namespace
{
LRESULT ForeignWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

HWND Win32X11WrapForeignWindow(unsigned long xWindow) noexcept
{
    NoteRequests();
    Display* display = static_cast<Display*>(Win32X11Display());
    if (display == nullptr || xWindow == 0)
        return nullptr;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xWindow, &attributes) == 0)
        return nullptr;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ForeignWindowProc;
    windowClass.lpszClassName = u"Win32ForeignX11Window";
    RegisterClassExW(&windowClass); // once; later calls find it registered
    t_Adopting = xWindow;
    HWND window = CreateWindowExW(0, u"Win32ForeignX11Window", u"", 0, attributes.x, attributes.y, attributes.width, attributes.height,
                                  nullptr, nullptr, nullptr, nullptr);
    t_Adopting = 0;
    if (window != nullptr && Win32X11WindowOf(window) != xWindow)
    {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

std::vector<Win32X11Monitor> Win32X11Monitors() noexcept
{
    NoteRequests();
    std::vector<Win32X11Monitor> out;
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return out;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(x.display, &eventBase, &errorBase) || !XRRQueryVersion(x.display, &major, &minor) ||
        (major < 1 || (major == 1 && minor < 5)))
        return out;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x.display, DefaultRootWindow(x.display), True, &count);
    if (monitors == nullptr)
        return out;
    try
    {
        // A screen never needs more; the rest would only grow the display list.
        for (int i = 0; i < count && i < 8; ++i)
        {
            Win32X11Monitor monitor{};
            char* name = XGetAtomName(x.display, monitors[i].name);
            if (name != nullptr)
            {
                std::strncpy(monitor.name, name, sizeof(monitor.name) - 1);
                XFree(name);
            }
            monitor.left = monitors[i].x;
            monitor.top = monitors[i].y;
            monitor.width = monitors[i].width;
            monitor.height = monitors[i].height;
            monitor.primary = monitors[i].primary != 0;
            out.push_back(monitor);
        }
    }
    catch (...)
    {
        out.clear();
    }
    XRRFreeMonitors(monitors);
    return out;
}

int Win32X11RefreshRate(unsigned long dotClock, unsigned int hTotal, unsigned int vTotal) noexcept
{
    const unsigned long long pixels = static_cast<unsigned long long>(hTotal) * vTotal;
    if (pixels == 0)
        return 0;
    const unsigned long long rate = (static_cast<unsigned long long>(dotClock) + pixels / 2) / pixels;
    if (rate <= 1 || rate > 1000)
        return 0;
    return static_cast<int>(rate);
}

namespace
{
const int kMaxX11Modes = 1024;
const int kMaxX11ModeSide = 32767;

int BitsPerPixelOf(Display* display)
{
    const int depth = DefaultDepth(display, DefaultScreen(display));
    return depth == 24 ? 32 : depth;
}

// The output whose modes are the desktop's: the primary, else the first
// connected one. Caller holds the lock; 0 when none.
RROutput PrimaryOutput(Display* display, XRRScreenResources* resources)
{
    RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    if (primary != 0)
        return primary;
    for (int i = 0; i < resources->noutput; ++i)
    {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        const bool connected = info != nullptr && info->connection == RR_Connected;
        if (info != nullptr)
            XRRFreeOutputInfo(info);
        if (connected)
            return resources->outputs[i];
    }
    return 0;
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources* resources, RRMode id)
{
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    return nullptr;
}

bool HasRandR(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
}
} // namespace

std::vector<Win32X11DisplayMode> Win32X11DisplayModes() noexcept
{
    NoteRequests();
    std::vector<Win32X11DisplayMode> out;
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr || !HasRandR(x.display))
        return out;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x.display, DefaultRootWindow(x.display));
    if (resources == nullptr)
        return out;
    const int bits = BitsPerPixelOf(x.display);
    const RROutput output = PrimaryOutput(x.display, resources);
    XRROutputInfo* info = output != 0 ? XRRGetOutputInfo(x.display, resources, output) : nullptr;
    try
    {
        for (int i = 0; info != nullptr && i < info->nmode && static_cast<int>(out.size()) < kMaxX11Modes; ++i)
        {
            const XRRModeInfo* mode = FindModeInfo(resources, info->modes[i]);
            if (mode == nullptr || mode->width == 0 || mode->height == 0 || mode->width > kMaxX11ModeSide || mode->height > kMaxX11ModeSide)
                continue;
            out.push_back({ static_cast<int>(mode->width), static_cast<int>(mode->height),
                            Win32X11RefreshRate(mode->dotClock, mode->hTotal, mode->vTotal), bits });
        }
    }
    catch (...)
    {
        out.clear();
    }
    if (info != nullptr)
        XRRFreeOutputInfo(info);
    XRRFreeScreenResources(resources);
    return out;
}

bool Win32X11DesktopMode(Win32X11DisplayMode& desktop) noexcept
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return false;
    const int screen = DefaultScreen(x.display);
    desktop = { DisplayWidth(x.display, screen), DisplayHeight(x.display, screen), 0, BitsPerPixelOf(x.display) };
    if (!HasRandR(x.display))
        return true;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x.display, DefaultRootWindow(x.display));
    if (resources == nullptr)
        return true;
    const RROutput output = PrimaryOutput(x.display, resources);
    XRROutputInfo* info = output != 0 ? XRRGetOutputInfo(x.display, resources, output) : nullptr;
    XRRCrtcInfo* crtc = info != nullptr && info->crtc != 0 ? XRRGetCrtcInfo(x.display, resources, info->crtc) : nullptr;
    if (crtc != nullptr && crtc->mode != 0)
    {
        if (const XRRModeInfo* mode = FindModeInfo(resources, crtc->mode))
        {
            desktop.width = std::min<int>(static_cast<int>(mode->width), kMaxX11ModeSide);
            desktop.height = std::min<int>(static_cast<int>(mode->height), kMaxX11ModeSide);
            desktop.refreshRate = Win32X11RefreshRate(mode->dotClock, mode->hTotal, mode->vTotal);
        }
    }
    if (crtc != nullptr)
        XRRFreeCrtcInfo(crtc);
    if (info != nullptr)
        XRRFreeOutputInfo(info);
    XRRFreeScreenResources(resources);
    return true;
}

bool Win32X11VirtualScreen(int& left, int& top, int& width, int& height) noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return false;
    const int screen = DefaultScreen(x.display);
    left = 0;
    top = 0;
    width = DisplayWidth(x.display, screen);
    height = DisplayHeight(x.display, screen);
    return true;
}

namespace
{
const int kCursorSizeLimit = 256;

// Caller holds the lock; the display is open.
void EnsureStandardCursors(X11State& x)
{
    if (x.arrowCursor == 0)
        x.arrowCursor = XCreateFontCursor(x.display, XC_left_ptr);
    if (x.chosenCursor == 0)
        x.chosenCursor = x.arrowCursor;
    if (x.blankCursor == 0)
    {
        XcursorImage* image = XcursorImageCreate(1, 1);
        if (image != nullptr)
        {
            image->xhot = 0;
            image->yhot = 0;
            image->pixels[0] = 0;
            x.blankCursor = XcursorImageLoadCursor(x.display, image);
            XcursorImageDestroy(image);
        }
    }
}

void DefineOnTopLevelWindows(X11State& x)
{
    const Cursor shown = x.cursorShown ? x.chosenCursor : x.blankCursor;
    for (auto& [handle, w] : x.windows)
    {
        (void)handle;
        if (w.foreign || !w.topLevel)
            continue;
        XDefineCursor(x.display, w.id, shown);
        ++x.cursorDefines;
    }
    XFlush(x.display);
}
} // namespace

namespace win32
{
void X11CursorShown(bool shown)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return;
    EnsureStandardCursors(x);
    x.cursorShown = shown;
    DefineOnTopLevelWindows(x);
}

void X11CursorSet(HCURSOR cursor)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return;
    EnsureStandardCursors(x);
    const Cursor chosen = cursor != nullptr ? static_cast<Cursor>(reinterpret_cast<uintptr_t>(cursor)) : x.arrowCursor;
    if (chosen == x.chosenCursor)
        return;
    x.chosenCursor = chosen;
    // Hidden, the windows keep the blank cursor: nothing to define now.
    if (x.cursorShown)
        DefineOnTopLevelWindows(x);
}

void X11CursorClipped(const RECT* rect)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return;
    if (x.pointerGrabbed)
    {
        XUngrabPointer(x.display, CurrentTime);
        x.pointerGrabbed = false;
    }
    if (rect == nullptr)
    {
        XFlush(x.display);
        return;
    }
    // An empty clip holds the pointer at its corner: a 1 x 1 window there.
    const int width = std::max<int>(1, rect->right - rect->left);
    const int height = std::max<int>(1, rect->bottom - rect->top);
    if (x.confineWindow == 0)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        x.confineWindow = XCreateWindow(x.display, DefaultRootWindow(x.display), rect->left, rect->top, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        if (x.confineWindow == 0)
            return;
    }
    else
    {
        XMoveResizeWindow(x.display, x.confineWindow, rect->left, rect->top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    XMapWindow(x.display, x.confineWindow);
    x.pointerGrabbed = XGrabPointer(x.display, DefaultRootWindow(x.display), True, PointerMotionMask | ButtonPressMask | ButtonReleaseMask,
                                    GrabModeAsync, GrabModeAsync, x.confineWindow, None, CurrentTime) == GrabSuccess;
    XFlush(x.display);
}

void X11CaptureChanged(HWND window)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr || x.pointerGrabbed)
        return; // a clip's grab holds the pointer already
    if (x.captureGrabbed)
    {
        XUngrabPointer(x.display, CurrentTime);
        x.captureGrabbed = false;
    }
    auto it = window != nullptr ? x.windows.find(window) : x.windows.end();
    if (it != x.windows.end() && !it->second.foreign)
        x.captureGrabbed = XGrabPointer(x.display, it->second.id, False, PointerMotionMask | ButtonPressMask | ButtonReleaseMask,
                                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    XFlush(x.display);
}

bool X11RawMouseRegistered(bool registered)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return true;
    if (x.xiOpcode == 0)
        return !registered;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (registered)
    {
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawButtonPress);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(x.display, DefaultRootWindow(x.display), &mask, 1);
    x.rawSelected = registered;
    x.rawRemainderX = x.rawRemainderY = 0.0;
    x.rawRelative.clear();
    // A round trip: the selection holds once the call returns, so input that
    // another client makes right after it is already reported.
    XSync(x.display, False);
    return true;
}

void X11CursorMoved(int xPosition, int yPosition)
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return;
    XWarpPointer(x.display, None, DefaultRootWindow(x.display), 0, 0, 0, 0, xPosition, yPosition);
    XFlush(x.display);
}
} // namespace win32

HCURSOR Win32X11CreateCursorARGB(int width, int height, int hotX, int hotY, const uint32_t* pixels) noexcept
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kCursorSizeLimit || height > kCursorSizeLimit || hotX < 0 || hotY < 0 ||
        hotX >= width || hotY >= height)
        return nullptr;
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return nullptr;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr)
        return nullptr;
    image->xhot = static_cast<XcursorDim>(hotX);
    image->yhot = static_cast<XcursorDim>(hotY);
    std::memcpy(image->pixels, pixels, sizeof(uint32_t) * size_t(width) * size_t(height));
    const Cursor cursor = XcursorImageLoadCursor(x.display, image);
    XcursorImageDestroy(image);
    return cursor != 0 ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(cursor)) : nullptr;
}

void Win32X11DestroyCursor(HCURSOR cursor) noexcept
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    const Cursor id = static_cast<Cursor>(reinterpret_cast<uintptr_t>(cursor));
    if (x.display == nullptr || id == 0 || id == x.arrowCursor || id == x.blankCursor)
        return;
    if (id == x.chosenCursor)
    {
        // The windows still show it: back to the arrow first.
        x.chosenCursor = x.arrowCursor;
        if (x.cursorShown)
            DefineOnTopLevelWindows(x);
    }
    XFreeCursor(x.display, id);
    XFlush(x.display);
}

HCURSOR Win32X11ArrowCursor() noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return nullptr;
    EnsureStandardCursors(x);
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(x.arrowCursor));
}

int Win32X11CursorSize() noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    return x.display != nullptr ? XcursorGetDefaultSize(x.display) : 0;
}

int Win32X11CursorSizeLimit() noexcept { return kCursorSizeLimit; }

int Win32X11CursorDefineCount() noexcept
{
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    return x.cursorDefines;
}

bool Win32X11PointerPosition(int& xPosition, int& yPosition) noexcept
{
    NoteRequests();
    X11State& x = X11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display == nullptr)
        return false;
    ::Window root = 0;
    ::Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    return XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &xPosition, &yPosition, &windowX, &windowY, &mask) != 0;
}
