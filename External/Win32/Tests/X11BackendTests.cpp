// Tests of the X11 back end under a private Xvfb: real X requests from a
// second connection (as a window manager or the user would make them) and
// the window messages they become; mapping, titles, the wake-up from other
// threads, events for windows that went, and the XRandR monitors.
#include "External/Win32/X11Backend.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "External/Win32/Tests/LoopWaitSupport.h"
#include "External/Win32/Window.h"
#include "External/Win32/WindowInput.h"
#include "External/Win32/X11Ime.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace
{
// One message as the window procedure received it. The peer's request goes to the X server, the
// server's event reaches the layer, PumpUntil takes and dispatches the resulting messages, and the
// tests search these records for them.
struct X11Record
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled on the thread that runs the loop and read by the test between turns. Tests clear it
// before an action so that older messages can't satisfy the next wait.
std::vector<X11Record> g_X11Records;

// The minimum of 128 by 128 answered here is what the first test later finds in the X11 size
// hints. Other messages take the default route, so a close request destroys the window.
LRESULT X11RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_X11Records.push_back({ window, message, wParam, lParam });
    if (message == WM_GETMINMAXINFO)
    {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = { 128, 128 };
        return 0;
    }
    if (message == WM_PAINT)
    {
        // An unvalidated window would be offered WM_PAINT without end, and the inner loop of
        // PumpUntil would never run dry.
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Xlib's default handler ends the process on a protocol error. Some tests ask about windows that
// are already destroyed, so errors have to be let through and show up in return values instead.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// One server serves the whole suite, while the layer's display and the peer's connection are
// opened anew for each test. Changes made to the server itself, such as monitors, modes or held
// keys, therefore outlive a test unless it undoes them.
class X11BackendTest : public testing::Test
{
protected:
    // Tests further down rely on this screen size of 1920 by 1080.
    static void SetUpTestSuite() { s_Server = new XvfbServer(1920, 1080); }
    static void TearDownTestSuite()
    {
        delete s_Server;
        s_Server = nullptr;
    }

    void SetUp() override
    {
        VELKA_REQUIRE_XVFB(*s_Server);
        ASSERT_TRUE(Win32OpenX11Display(s_Server->Display().c_str()));
        // The peer is a client of its own. What it does to a window reaches the layer only through
        // the server, as a window manager's requests would.
        m_Peer = XOpenDisplay(s_Server->Display().c_str());
        ASSERT_NE(m_Peer, nullptr);
        // The handler applies to the whole process, so it covers the peer's connection and the
        // layer's alike.
        XSetErrorHandler(&IgnoreErrors);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &X11RecordingProc;
        windowClass.lpszClassName = u"X11TestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        g_X11Records.clear();
    }
    // Windows go before their class, and both go before the layer's display is closed, because
    // destroying a window still needs the connection.
    void TearDown() override
    {
        for (HWND window : m_Windows)
            if (IsWindow(window))
                DestroyWindow(window);
        UnregisterClassW(u"X11TestClass", nullptr);
        if (m_Peer != nullptr)
            XCloseDisplay(m_Peer);
        // Closing the layer's display is expected to succeed only where a server was running for
        // the test.
        if (s_Server != nullptr && s_Server->IsRunning())
        {
            EXPECT_TRUE(Win32CloseX11Display());
        }
        g_X11Records.clear();
    }

    // The position (10, 20) is fixed because the frame test calculates with it. A created window
    // is noted for TearDown.
    HWND Create(DWORD style, int width, int height, const char16_t* title = u"Velka X11", DWORD exStyle = 0)
    {
        HWND window = CreateWindowExW(exStyle, u"X11TestClass", title, style, 10, 20, width, height, nullptr, nullptr, nullptr, nullptr);
        if (window != nullptr)
            m_Windows.push_back(window);
        return window;
    }

    // Runs the loop until the predicate holds or two seconds pass.
    template<class Predicate>
    bool PumpUntil(Predicate predicate)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // The sync returns once the server has handled the peer's requests, so their events
            // are on the way before the loop looks.
            XSync(m_Peer, False);
            MSG message;
            // The queue is emptied before the predicate is asked, so the test sees the effect of
            // complete batches. TranslateMessage is not called, so no WM_CHAR is made from key
            // messages here.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A predicate that is never true turns this into two seconds of plain pumping. The tests
        // that expect nothing to happen use it that way and ignore the answer.
        return false;
    }

    static bool Saw(HWND window, UINT message)
    {
        for (const X11Record& r : g_X11Records)
            if (r.window == window && r.message == message)
                return true;
        return false;
    }
    // Only the listed messages are kept, in the order received. Unrelated messages in between
    // can't break a comparison, but a repeated one still shows.
    static std::vector<UINT> Sequence(HWND window, const std::vector<UINT>& of)
    {
        std::vector<UINT> out;
        for (const X11Record& r : g_X11Records)
            if (r.window == window && std::find(of.begin(), of.end(), r.message) != of.end())
                out.push_back(r.message);
        return out;
    }

    // The question goes to the server over the peer's connection, so it tells the real state and
    // not what the layer believes. A destroyed window makes the request fail, which counts as not
    // viewable.
    bool Viewable(::Window id)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_Peer, id, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    static XvfbServer* s_Server;
    Display* m_Peer = nullptr;
    // TearDown destroys in list order, so a child has to stand before its parent.
    std::vector<HWND> m_Windows;
};
XvfbServer* X11BackendTest::s_Server = nullptr;

TEST_F(X11BackendTest, ARealWindowIsMappedTitledResizedFocusedAndClosed)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
    ASSERT_NE(window, nullptr);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    char* name = nullptr;
    // XFetchName allocates the string, so it is given back with XFree after the comparison.
    ASSERT_NE(XFetchName(m_Peer, id, &name), 0);
    EXPECT_STREQ(name, "Velka X11");
    XFree(name);
    SetWindowTextW(window, u"Renamed \u00e9");
    // The layer's requests are handled before the peer looks.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    Atom utf8 = XInternAtom(m_Peer, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XSync(m_Peer, False);
    // The length of 64 counts 32-bit units, so up to 256 bytes are read. For UTF-8 text the
    // returned count is in bytes and sets the length of the string compared below.
    ASSERT_EQ(XGetWindowProperty(m_Peer, id, XInternAtom(m_Peer, "_NET_WM_NAME", False), 0, 64, False, utf8, &type, &format, &count, &after,
                                 &data),
              Success);
    ASSERT_NE(data, nullptr);
    // The two bytes c3 a9 are the UTF-8 form of the é in the new title, so the test also covers
    // the conversion from UTF-16.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "Renamed \xc3\xa9");
    XFree(data);

    // The minimum tracking size is the size hint.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(m_Peer, id, &hints, &supplied), 0);
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 128);
    EXPECT_EQ(hints.min_height, 128);

    EXPECT_TRUE(PumpUntil([&] { return Saw(window, WM_PAINT); })) << "Expose becomes WM_PAINT";

    g_X11Records.clear();
    // The peer resizes the window as a window manager would. WM_EXITSIZEMOVE is the last message
    // expected, so waiting for it means the others are already recorded.
    XResizeWindow(m_Peer, id, 400, 300);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_EXITSIZEMOVE); }));
    // Equality also demands that each of the three came exactly once for the one resize.
    EXPECT_EQ(Sequence(window, { WM_GETMINMAXINFO, WM_SIZE, WM_EXITSIZEMOVE }),
              (std::vector<UINT>{ WM_GETMINMAXINFO, WM_SIZE, WM_EXITSIZEMOVE }));
    for (const X11Record& r : g_X11Records)
        if (r.message == WM_SIZE)
        {
            EXPECT_EQ(r.wParam, WPARAM(SIZE_RESTORED));
            EXPECT_EQ(r.lParam, MAKELPARAM(400, 300));
        }
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    g_X11Records.clear();
    XSetInputFocus(m_Peer, id, RevertToParent, CurrentTime);
    // Looks for the exact activation: WA_ACTIVE in the low word and 0 in the high word. Any other
    // WM_ACTIVATE doesn't end the wait.
    auto activated = [&] {
        for (const X11Record& r : g_X11Records)
            if (r.window == window && r.message == WM_ACTIVATE && LOWORD(r.wParam) == WA_ACTIVE && HIWORD(r.wParam) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(activated)) << "FocusIn becomes WM_ACTIVATE (WA_ACTIVE, not minimised)";
    g_X11Records.clear();
    ::Window other = XCreateSimpleWindow(m_Peer, DefaultRootWindow(m_Peer), 0, 0, 10, 10, 0, 0, 0);
    // The X server refuses the input focus to a window that isn't viewable, so the second window
    // is mapped before the focus moves to it.
    XMapWindow(m_Peer, other);
    XSync(m_Peer, False);
    XSetInputFocus(m_Peer, other, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_ACTIVATE); }));
    for (const X11Record& r : g_X11Records)
    {
        if (r.window == window && r.message == WM_ACTIVATE)
        {
            EXPECT_EQ(LOWORD(r.wParam), WA_INACTIVE) << "FocusOut";
        }
    }
    XDestroyWindow(m_Peer, other);

    g_X11Records.clear();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = id;
    close.xclient.message_type = XInternAtom(m_Peer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    // This is the usual close request of a window manager: WM_PROTOCOLS as the type and
    // WM_DELETE_WINDOW as the first value. With an empty event mask the server delivers it to the
    // client that made the window.
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Peer, "WM_DELETE_WINDOW", False));
    XSendEvent(m_Peer, id, False, NoEventMask, &close);
    // No code here destroys the window. WM_CLOSE reaches DefWindowProcW through the recording
    // procedure, and that ends it.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    EXPECT_EQ(Sequence(window, { WM_CLOSE, WM_DESTROY }), (std::vector<UINT>{ WM_CLOSE, WM_DESTROY }));
    // The layer's destroy request has to be handled before the peer asks whether the window is
    // still there.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    EXPECT_FALSE(Viewable(id)) << "the X11 window went with it";
}

TEST_F(X11BackendTest, FrameExtentsPutTheWindowRectangleAroundTheClientArea)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
    ASSERT_NE(window, nullptr);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    Atom extents = XInternAtom(m_Peer, "_NET_FRAME_EXTENTS", False);
    // As a window manager sets them: left, right, top, bottom.
    auto setExtents = [&](std::vector<long> values) {
        XChangeProperty(m_Peer, id, extents, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    };
    auto windowRect = [&] {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    };
    auto clientSize = [&] {
        RECT rect{};
        GetClientRect(window, &rect);
        return std::make_pair(static_cast<long>(rect.right), static_cast<long>(rect.bottom));
    };

    setExtents({ 4, 6, 24, 2 });
    // The width becomes 320 + 4 + 6 = 330. The loop has to run until the layer has learned of the
    // changed property.
    ASSERT_TRUE(PumpUntil([&] { return windowRect().right - windowRect().left == 330; }));
    RECT rect = windowRect();
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 340);
    // The height is 240 + 24 + 2 = 266, so from the top at 20 the bottom edge is 286.
    EXPECT_EQ(rect.bottom, 286);
    EXPECT_EQ(clientSize(), std::make_pair(320L, 240L)) << "the client area keeps its size";
    POINT origin{ 0, 0 };
    ASSERT_TRUE(ClientToScreen(window, &origin));
    // The client area starts inside the frame: 10 + 4 = 14 across and 20 + 24 = 44 down.
    EXPECT_EQ(origin.x, 14) << "past the left border";
    EXPECT_EQ(origin.y, 44) << "past the title bar";

    // A placement names the window rectangle: the X11 window gets the client area.
    g_X11Records.clear();
    // The size is that of the outer rectangle. Without the frame, 410 - 10 = 400 and 326 - 26 =
    // 300 are left for the X11 window.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 410, 326, SWP_NOMOVE | SWP_NOZORDER));
    XSync(static_cast<Display*>(Win32X11Display()), False);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(m_Peer, id, &attributes), 0);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);
    EXPECT_EQ(clientSize(), std::make_pair(400L, 300L));
    for (const X11Record& r : g_X11Records)
        if (r.message == WM_SIZE)
        {
            EXPECT_EQ(r.lParam, MAKELPARAM(400, 300));
        }

    // A resize by the server: WM_SIZE with the client size, the frame around it.
    g_X11Records.clear();
    // This size is the client area's, unlike the one in SetWindowPos. The outer rectangle grows to
    // 500 + 10 = 510 by 400 + 26 = 426.
    XResizeWindow(m_Peer, id, 500, 400);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_EXITSIZEMOVE); }));
    for (const X11Record& r : g_X11Records)
        if (r.message == WM_SIZE)
        {
            EXPECT_EQ(r.lParam, MAKELPARAM(500, 400));
        }
    rect = windowRect();
    EXPECT_EQ(rect.right - rect.left, 510);
    EXPECT_EQ(rect.bottom - rect.top, 426);

    // Malformed extents (two values) and a removed property both mean no frame.
    setExtents({ 4, 6 });
    ASSERT_TRUE(PumpUntil([&] { return windowRect().right - windowRect().left == 500; }));
    EXPECT_EQ(windowRect().bottom - windowRect().top, 400);
    // A valid frame comes back first: 500 + 8 + 8 = 516. Without it the width would already be
    // 500, and removing the property would change nothing the test could see.
    setExtents({ 8, 8, 30, 8 });
    ASSERT_TRUE(PumpUntil([&] { return windowRect().right - windowRect().left == 516; }));
    XDeleteProperty(m_Peer, id, extents);
    ASSERT_TRUE(PumpUntil([&] { return windowRect().right - windowRect().left == 500; }));
    EXPECT_EQ(clientSize(), std::make_pair(500L, 400L));
}

TEST_F(X11BackendTest, KeysMapToVirtualKeysAndAutoRepeatSetsBit30)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    // Key events go to the window with the input focus, so the test waits for the activation
    // before it presses anything.
    XSetInputFocus(m_Peer, id, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_ACTIVATE); }));
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_Peer, &eventBase, &errorBase, &major, &minor));
    g_X11Records.clear();
    KeyCode a = XKeysymToKeycode(m_Peer, XK_a);
    KeyCode alt = XKeysymToKeycode(m_Peer, XK_Alt_L);
    KeyCode enter = XKeysymToKeycode(m_Peer, XK_Return);
    // The range runs from WM_KEYDOWN to WM_SYSKEYUP and would include WM_CHAR as well, but
    // PumpUntil doesn't translate, so presses and releases are what is left.
    auto keys = [&] {
        std::vector<X11Record> out;
        for (const X11Record& r : g_X11Records)
            if (r.message >= WM_KEYDOWN && r.message <= WM_SYSKEYUP)
                out.push_back(r);
        return out;
    };
    // Held past the server's auto-repeat delay: repeats come as presses only.
    XTestFakeKeyEvent(m_Peer, a, True, 0);
    XSync(m_Peer, False);
    // Three records while the key is held mean one press and at least two repeats.
    ASSERT_TRUE(PumpUntil([&] { return keys().size() >= 3; })) << "no auto-repeat";
    XTestFakeKeyEvent(m_Peer, a, False, 0);
    XSync(m_Peer, False);
    ASSERT_TRUE(PumpUntil([&] { return !keys().empty() && keys().back().message == WM_KEYUP; }));
    std::vector<X11Record> held = keys();
    // Three presses or more and the final release make at least four. How many repeats there are
    // depends on timing, so only the first and the last record are told apart.
    ASSERT_GE(held.size(), 4u);
    for (size_t i = 0; i < held.size(); ++i)
    {
        bool last = i + 1 == held.size();
        EXPECT_EQ(held[i].message, UINT(last ? WM_KEYUP : WM_KEYDOWN)) << i;
        EXPECT_EQ(held[i].wParam, WPARAM('A')) << i;
        // Bit 30 is the previous state of the key: 0 for the first press, and 1 for the repeats
        // and the release, which find it already down.
        EXPECT_EQ((held[i].lParam >> 30) & 1, i == 0 ? 0 : 1) << "bit 30 on repeats and the release, " << i;
    }

    g_X11Records.clear();
    XTestFakeKeyEvent(m_Peer, alt, True, 0);
    XTestFakeKeyEvent(m_Peer, enter, True, 0);
    XTestFakeKeyEvent(m_Peer, enter, False, 0);
    XTestFakeKeyEvent(m_Peer, alt, False, 0);
    XSync(m_Peer, False);
    ASSERT_TRUE(PumpUntil([&] { return keys().size() >= 4; })) << keys().size();
    std::vector<X11Record> got = keys();
    struct Expected
    {
        UINT message;
        WPARAM key;
        bool previous;
    };
    // Alt itself arrives as a plain key message at both ends, while Enter, pressed and released
    // under Alt, uses the system variants.
    const Expected expected[] = {
        { WM_KEYDOWN, VK_MENU, false }, { WM_SYSKEYDOWN, VK_RETURN, false }, { WM_SYSKEYUP, VK_RETURN, true }, { WM_KEYUP, VK_MENU, true }
    };
    ASSERT_EQ(got.size(), std::size(expected)) << "Alt+Enter: one press, one release";
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].message, expected[i].message) << i;
        EXPECT_EQ(got[i].wParam, expected[i].key) << i;
        EXPECT_EQ((got[i].lParam >> 30) & 1, expected[i].previous ? 1 : 0) << i;
        // Bit 29 is expected on the system messages only, so it stays 0 even for the press of Alt
        // itself.
        EXPECT_EQ((got[i].lParam >> 29) & 1, got[i].message == WM_SYSKEYDOWN || got[i].message == WM_SYSKEYUP ? 1 : 0) << i;
    }
}

TEST_F(X11BackendTest, PointerMotionSetsTheCursorAndMoves)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    // The target is given relative to the window, so the client coordinates in WM_MOUSEMOVE must
    // be the same 50 and 60.
    XWarpPointer(m_Peer, None, id, 0, 0, 0, 0, 50, 60);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_MOUSEMOVE); }));
    EXPECT_TRUE(Saw(window, WM_SETCURSOR));
    for (const X11Record& r : g_X11Records)
    {
        if (r.message == WM_MOUSEMOVE)
        {
            EXPECT_EQ(r.lParam, MAKELPARAM(50, 60));
        }
    }
}

TEST_F(X11BackendTest, HiddenNoActivateWindowsAreNeverMappedNorFocused)
{
    // The style lacks WS_VISIBLE, so an X11 window exists but is not shown. The calls below try
    // the ways that could map or focus it by mistake.
    HWND window = Create(WS_OVERLAPPED, 100, 100, u"hidden", WS_EX_NOACTIVATE);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_NE(id, 0u);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 300, 200, SWP_NOACTIVATE | SWP_HIDEWINDOW);
    SetForegroundWindow(window);
    // Pumps for the full two seconds, so that a mapping or a focus change that comes late would
    // still be noticed.
    PumpUntil([] { return false; });
    EXPECT_FALSE(Viewable(id));
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_Peer, &focus, &revert);
    EXPECT_NE(focus, id);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(m_Peer, id, &attributes), 0);
    // The new size must reach the X11 window although it was never mapped.
    EXPECT_EQ(attributes.width, 300) << "positioned and sized all the same";
}

TEST_F(X11BackendTest, PopupTopmostAndFixedSizeHints)
{
    HWND window = Create(WS_POPUP | WS_VISIBLE, 300, 200);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    Atom motif = XInternAtom(m_Peer, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_Peer, id, motif, 0, 5, False, motif, &type, &format, &count, &after, &data), Success);
    // The hints consist of five values, and the third, at index 2, holds the decorations. They are
    // read as long because the property has format 32.
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[2], 0) << "no decorations";
    XFree(data);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(m_Peer, id, &hints, &supplied), 0);
    // An equal minimum and maximum width is how X11 is told that a window has a fixed size. The
    // value is the window's own 300 and not the 128 of the minimum tracking size.
    EXPECT_TRUE((hints.flags & PMaxSize) && hints.max_width == 300 && hints.min_width == 300) << "no thick frame: not resizable";

    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(Win32X11SetFullScreen(window, true));
    // The layer's requests have to be handled by the server before the peer reads the state
    // property.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    data = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_Peer, id, XInternAtom(m_Peer, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type, &format, &count,
                                 &after, &data),
              Success);
    std::vector<Atom> states(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    XFree(data);
    // Both states have to be in the list: going full screen must not push out the topmost state
    // set just before.
    EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(m_Peer, "_NET_WM_STATE_ABOVE", False)), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(m_Peer, "_NET_WM_STATE_FULLSCREEN", False)), states.end());
}

TEST_F(X11BackendTest, APostFromAnotherThreadWakesTheLoop)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    // Waits until the window is up and painted, so that the messages of its start don't keep the
    // loop busy when it should go to sleep.
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_PAINT); }));
    std::thread poster([&] {
        EXPECT_TRUE(WaitUntilWin32LoopWaits());
        PostMessageW(window, WM_APP + 5, 7, 0);
    });
    MSG message{};
    // The filter lets only the posted message end the call. Anything else that arrives from the
    // server meanwhile leaves it waiting.
    BOOL got = GetMessageW(&message, nullptr, WM_APP + 5, WM_APP + 5);
    poster.join();
    EXPECT_EQ(got, TRUE);
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(X11BackendTest, EventsForWindowsThatWentAreDropped)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    // A peer's own window: its events never reach the layer's connection.
    ::Window stranger = XCreateSimpleWindow(m_Peer, DefaultRootWindow(m_Peer), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(m_Peer, stranger);
    ASSERT_TRUE(DestroyWindow(window));
    // The destruction has just recorded messages of its own. They are dropped, so whatever shows
    // up afterwards came from the old id.
    g_X11Records.clear();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = id;
    close.xclient.message_type = XInternAtom(m_Peer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Peer, "WM_DELETE_WINDOW", False));
    // The test doesn't sync the layer's connection, so these requests may meet the window shortly
    // before or after its end on the server. In both cases no window procedure may be called.
    XSendEvent(m_Peer, id, False, NoEventMask, &close);
    XResizeWindow(m_Peer, id, 50, 50);
    // Two seconds of pumping give a stray event time to arrive before the list is checked for
    // being empty.
    PumpUntil([] { return false; });
    EXPECT_TRUE(g_X11Records.empty());
    XDestroyWindow(m_Peer, stranger);
}

TEST_F(X11BackendTest, AThousandWindowsComeAndGo)
{
    for (int i = 0; i < 1000; ++i)
    {
        // These windows bypass Create, so they aren't noted for TearDown, and each turn has to
        // destroy its own.
        HWND window =
            CreateWindowExW(0, u"X11TestClass", u"w", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(Win32X11WindowOf(window), 0u);
        ASSERT_TRUE(DestroyWindow(window));
        MSG message;
        // The queue is emptied on every turn, so messages left from destroyed windows don't pile
        // up over the thousand rounds.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    EXPECT_EQ(Win32TestWindowCount(), 0);
    // Without this sync the peer could count windows whose destroy requests the server has not
    // handled yet.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(m_Peer, DefaultRootWindow(m_Peer), &root, &parent, &children, &count), 0);
    // The server's list comes back as null when there are no children, so it is freed only when
    // present.
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(count, 0u) << "every X11 window was destroyed";
}

TEST_F(X11BackendTest, AForeignParentHoldsTheChildWindow)
{
    ::Window host = XCreateSimpleWindow(m_Peer, DefaultRootWindow(m_Peer), 5, 6, 640, 360, 0, 0, 0);
    XMapWindow(m_Peer, host);
    // The host belongs to the peer's connection. The server has to know it before the layer asks
    // about it over its own connection.
    XSync(m_Peer, False);
    HWND parent = Win32X11WrapForeignWindow(host);
    ASSERT_NE(parent, nullptr);
    m_Windows.push_back(parent);
    RECT rect{};
    GetWindowRect(parent, &rect);
    // The wrapper must take its size from the existing X11 window, as no size is passed in.
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 360);
    HWND child = CreateWindowExW(0, u"X11TestClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 360, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // The child goes to the front, so that if an assertion ends the test early, TearDown destroys
    // it before its parent.
    m_Windows.insert(m_Windows.begin(), child);
    XSync(static_cast<Display*>(Win32X11Display()), False);
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(m_Peer, Win32X11WindowOf(child), &root, &up, &children, &count), 0);
    if (children != nullptr)
        XFree(children);
    // The child's X11 window must sit directly inside the host and not under the root.
    EXPECT_EQ(up, host);
    EXPECT_EQ(Win32X11WrapForeignWindow(0x7FFFFFF), nullptr) << "an id that names no window";
    DestroyWindow(child);
    DestroyWindow(parent);
    XSync(static_cast<Display*>(Win32X11Display()), False);
    XWindowAttributes attributes{};
    // Destroying the wrapper must not destroy the window it wraps. The host stays the peer's
    // property, and the peer removes it on the next line.
    EXPECT_NE(XGetWindowAttributes(m_Peer, host, &attributes), 0) << "the host's window stays";
    XDestroyWindow(m_Peer, host);
}

TEST_F(X11BackendTest, MonitorsComeFromXRandR)
{
    int major = 0, minor = 0;
    ASSERT_TRUE(XRRQueryVersion(m_Peer, &major, &minor));
    // The monitor requests used below came with version 1.5 of the extension.
    ASSERT_TRUE(major > 1 || minor >= 5) << "Xvfb without XRandR 1.5";
    std::vector<Win32X11Monitor> one = Win32X11Monitors();
    ASSERT_GE(one.size(), 1u);

    // Two monitors side by side on the one screen, one with a long name.
    ::Window root = DefaultRootWindow(m_Peer);
    int existing = 0;
    XRRMonitorInfo* old = XRRGetMonitors(m_Peer, root, False, &existing);
    // Monitors that are already defined are removed first, so that the two set below don't lie
    // over them.
    for (int i = 0; i < existing; ++i)
        XRRDeleteMonitor(m_Peer, root, old[i].name);
    XRRFreeMonitors(old);
    // The 0 asks for a monitor without outputs. It is only a named rectangle, which is enough to
    // split the one screen of Xvfb in two.
    XRRMonitorInfo* left = XRRAllocateMonitor(m_Peer, 0);
    left->name = XInternAtom(m_Peer, "LEFT", False);
    left->x = 0;
    left->y = 0;
    left->width = 960;
    left->height = 1080;
    left->mwidth = 300;
    left->mheight = 300;
    left->primary = False;
    XRRSetMonitor(m_Peer, root, left);
    XRRMonitorInfo* right = XRRAllocateMonitor(m_Peer, 0);
    // The name has 37 characters. The layer's list is expected to keep the first 31, which end in
    // THIR.
    right->name = XInternAtom(m_Peer, "A-MONITOR-NAME-LONGER-THAN-THIRTY-ONE", False);
    right->x = 960;
    right->y = 0;
    right->width = 960;
    right->height = 1080;
    right->mwidth = 300;
    right->mheight = 300;
    right->primary = True;
    XRRSetMonitor(m_Peer, root, right);
    // The layer reads the monitors over another connection, so the changes have to be complete on
    // the server first.
    XSync(m_Peer, False);
    // The server keeps its output's own monitor beside the two set here.
    std::vector<Win32X11Monitor> listed = Win32X11Monitors();
    const Win32X11Monitor* first = nullptr;
    const Win32X11Monitor* second = nullptr;
    // Searches by name, because neither the order nor the number of entries is fixed. The pointers
    // stay valid because the list isn't changed after this.
    for (const Win32X11Monitor& monitor : listed)
    {
        if (std::strcmp(monitor.name, "LEFT") == 0)
            first = &monitor;
        if (std::strcmp(monitor.name, "A-MONITOR-NAME-LONGER-THAN-THIR") == 0)
            second = &monitor;
    }
    ASSERT_TRUE(first && second) << listed.size() << " monitors";
    EXPECT_EQ(std::strlen(second->name), 31u);
    EXPECT_EQ(first->width, 960);
    EXPECT_FALSE(first->primary);
    EXPECT_EQ(second->left, 960);
    EXPECT_EQ(second->width, 960);
    EXPECT_TRUE(second->primary);
    // The server is shared by the suite, so the two monitors are removed before the next test sees
    // them.
    XRRDeleteMonitor(m_Peer, root, left->name);
    XRRDeleteMonitor(m_Peer, root, right->name);
    XFree(left);
    XFree(right);
    XSync(m_Peer, False);
}
} // namespace

namespace
{
TEST(X11RefreshRate, DotClockOverTotalsRoundedAndBounded)
{
    struct Row
    {
        unsigned long dotClock;
        unsigned int hTotal;
        unsigned int vTotal;
        int expected;
    } rows[] = {
        { 148500000, 2200, 1125, 60 },                                                            // 1920x1080 at 60
        { 25175000, 800, 525, 60 },                                                               // 59.94 rounds up
        { 65000000, 1344, 806, 60 },                                                              // 60.004
        { 74250000, 2200, 1125, 30 },  { 0, 2200, 1125, 0 },                                      // no timing
        { 148500000, 0, 1125, 0 },     { 148500000, 2200, 0, 0 }, { 2200 * 1125, 2200, 1125, 0 }, // 1 Hz: the server's "default"
        { 4000000000UL, 10, 10, 0 },                                                              // absurd
        { ~0UL, 65535, 65535, 0 },                                                                // no overflow, still absurd
    };
    // A total of zero would mean a division by zero, so those rows expect 0 like the missing
    // clock. In the last row the product 4294836225 only just fits an unsigned 32-bit number, and
    // the clock is the largest possible, so adding to it for rounding would wrap.
    for (const Row& row : rows)
        EXPECT_EQ(Win32X11RefreshRate(row.dotClock, row.hTotal, row.vTotal), row.expected)
            << row.dotClock << " / " << row.hTotal << " x " << row.vTotal;
}

TEST_F(X11BackendTest, DisplayModesAndDesktopComeFromThePrimaryOutput)
{
    ::Window root = DefaultRootWindow(m_Peer);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_Peer, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(resources->noutput, 0);
    RROutput output = XRRGetOutputPrimary(m_Peer, root);
    // Without a primary output the first one is taken, so the test has an output to give its mode
    // to.
    if (output == 0)
        output = resources->outputs[0];
    // A mode of our own with a known timing on the output: 1000x700 at 75 Hz.
    XRRModeInfo added{};
    added.width = 1000;
    added.height = 700;
    added.hTotal = 1200;
    added.vTotal = 800;
    // The clock is built backwards from the wanted rate: 1200 * 800 * 75 = 72000000, which divided
    // by the totals gives exactly 75.
    added.dotClock = 1200UL * 800UL * 75UL;
    char name[] = "velka-1000x700";
    added.name = name;
    // The length excludes the terminating zero, which sizeof counts.
    added.nameLength = sizeof(name) - 1;
    const RRMode mode = XRRCreateMode(m_Peer, root, &added);
    ASSERT_NE(mode, 0u);
    XRRAddOutputMode(m_Peer, output, mode);
    // The new mode must be in place on the server before the layer lists the modes over its own
    // connection.
    XSync(m_Peer, False);

    const std::vector<Win32X11DisplayMode> modes = Win32X11DisplayModes();
    bool sawAdded = false;
    bool sawScreen = false;
    for (const Win32X11DisplayMode& m : modes)
    {
        EXPECT_EQ(m.bitsPerPixel, 32) << "a depth of 24 counts as 32";
        EXPECT_GE(m.refreshRate, 0);
        // The flags gather over the whole list, since the position of the added mode and the modes
        // around it aren't fixed.
        sawAdded |= m.width == 1000 && m.height == 700 && m.refreshRate == 75;
        sawScreen |= m.width == 1920 && m.height == 1080;
    }
    EXPECT_TRUE(sawAdded) << modes.size() << " modes";
    EXPECT_TRUE(sawScreen);

    Win32X11DisplayMode desktop{};
    ASSERT_TRUE(Win32X11DesktopMode(desktop));
    EXPECT_EQ(desktop.width, 1920);
    EXPECT_EQ(desktop.height, 1080);
    // The starting values differ from the expected 0, 0, 1920 and 1080, so each check proves that
    // its value was written.
    int left = -1, top = -1, width = 0, height = 0;
    ASSERT_TRUE(Win32X11VirtualScreen(left, top, width, height));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    // The mode is taken off the output first, because the server refuses to destroy one that is
    // still in use. Both steps keep it from reaching later tests on the shared server.
    XRRDeleteOutputMode(m_Peer, output, mode);
    XRRDestroyMode(m_Peer, mode);
    XSync(m_Peer, False);
    XRRFreeScreenResources(resources);
}

TEST(X11DisplayModes, HeadlessAnswersNothing)
{
    // This test doesn't use the fixture and needs the layer without a display. The fixture's
    // TearDown closes it after each test, and this check stops the test if it is open after all.
    ASSERT_EQ(Win32X11Display(), nullptr);
    Win32X11DisplayMode desktop{};
    EXPECT_TRUE(Win32X11DisplayModes().empty());
    EXPECT_FALSE(Win32X11DesktopMode(desktop));
    int left, top, width, height;
    EXPECT_FALSE(Win32X11VirtualScreen(left, top, width, height));
}
} // namespace

namespace
{
TEST_F(X11BackendTest, CursorChangesDefineOncePerChangeOnTopLevelWindows)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
    ASSERT_NE(window, nullptr);
    // The child is there to be left out: if cursor changes were applied to it as well, the counts
    // below would rise by two.
    HWND child = CreateWindowExW(0, u"X11TestClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, window, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // The counts are compared with this starting value, because earlier steps may already have
    // defined a cursor.
    const int start = Win32X11CursorDefineCount();
    // The display counter falls from 0 to -1 and the cursor disappears, which is one change.
    ShowCursor(FALSE);
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 1) << "the top-level window only";
    ShowCursor(FALSE);
    ShowCursor(TRUE);
    // The counter went to -2 and back to -1. The cursor shows only from 0 up, so nothing visible
    // changed and nothing was sent.
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 1) << "still hidden: the counter stays negative";
    ShowCursor(TRUE);
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 2);

    // One 32-bit value per pixel with alpha in the top byte: this one is opaque red.
    std::vector<uint32_t> pixels(32 * 32, 0xFFFF0000u);
    HCURSOR red = Win32X11CreateCursorARGB(32, 32, 16, 16, pixels.data());
    ASSERT_NE(red, nullptr);
    SetCursor(red);
    SetCursor(red);
    // Setting the same cursor twice is one change, so the count rises to start + 3 and no further.
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 3);
    // Hidden, a new image waits for the cursor to show again.
    ShowCursor(FALSE);
    SetCursor(nullptr);
    // Only the hiding counted. The change to no cursor is remembered and takes effect with the
    // ShowCursor below, which makes it five.
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 4);
    ShowCursor(TRUE);
    EXPECT_EQ(Win32X11CursorDefineCount(), start + 5);
    // By now the current cursor is null, so red is no longer in use when it is destroyed.
    Win32X11DestroyCursor(red);
    XSync(m_Peer, False);
    EXPECT_GT(Win32X11CursorSize(), 0);
    EXPECT_NE(Win32X11ArrowCursor(), nullptr);
    DestroyWindow(child);
}

TEST_F(X11BackendTest, CursorImagesOutsideTheLimitsAreRefused)
{
    // Large enough for each size in the table, so a row is refused for its numbers and not for
    // missing pixels.
    std::vector<uint32_t> pixels(300 * 300, 0xFFFFFFFFu);
    struct Case
    {
        int width, height, hotX, hotY;
        // Sizes from 1 to 256 fit, and the hot spot must lie inside the image: 255 is the last
        // column of 256, while 32 is already outside a width of 32.
        bool made;
    } cases[] = {
        { 32, 32, 0, 0, true },   { 256, 256, 255, 255, true }, { 0, 0, 0, 0, false },    { 0, 32, 0, 0, false },
        { 257, 32, 0, 0, false }, { 32, 300, 0, 0, false },     { 32, 32, 32, 0, false }, { 32, 32, -1, 0, false },
    };
    for (const Case& c : cases)
    {
        HCURSOR cursor = Win32X11CreateCursorARGB(c.width, c.height, c.hotX, c.hotY, pixels.data());
        EXPECT_EQ(cursor != nullptr, c.made) << c.width << "x" << c.height << " hot " << c.hotX << "," << c.hotY;
        // Refused rows pass null here, so the call is also tried without a cursor.
        Win32X11DestroyCursor(cursor);
    }
    // Valid sizes without pixel data must be refused as well.
    EXPECT_EQ(Win32X11CreateCursorARGB(32, 32, 0, 0, nullptr), nullptr);
}

TEST_F(X11BackendTest, AClipConfinesThePointerAndSetCursorPosWarps)
{
    HWND window = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(Win32X11WindowOf(window)); }));
    SetCursorPos(700, 500);
    int x = 0, y = 0;
    ASSERT_TRUE(Win32X11PointerPosition(x, y));
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 500);

    // The right and bottom edges are exclusive, so the pointer may reach x = 299 and y = 199 at
    // most, as the check below demands.
    const RECT clip = { 100, 100, 300, 200 };
    ClipCursor(&clip);
    // The user (here a peer) pushes the pointer far outside.
    XWarpPointer(m_Peer, None, DefaultRootWindow(m_Peer), 0, 0, 0, 0, 1500, 900);
    XSync(m_Peer, False);
    ASSERT_TRUE(Win32X11PointerPosition(x, y));
    EXPECT_TRUE(x >= 100 && x < 300 && y >= 100 && y < 200) << x << "," << y;

    ClipCursor(nullptr);
    XWarpPointer(m_Peer, None, DefaultRootWindow(m_Peer), 0, 0, 0, 0, 1500, 900);
    XSync(m_Peer, False);
    ASSERT_TRUE(Win32X11PointerPosition(x, y));
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 900);
}
} // namespace

namespace
{
// Kept apart from g_X11Records because it holds raw input in a packed form. The fixture doesn't
// clear it, so each test does that before it counts.
std::vector<X11Record> g_X11InputRecords;

LRESULT X11InputRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INPUT)
    {
        // The record goes with the next message taken: read it now.
        RAWINPUT record{};
        UINT size = sizeof(record);
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)) == sizeof(RAWINPUT))
        {
            const RAWMOUSE& mouse = record.data.mouse;
            // The mouse data is packed into one record: flags in bits 0 to 15, button flags in 16
            // to 31, button data in 32 to 47, and the motion in lParam. The cast to uint16_t keeps
            // the button data within its 16 bits, and the test unpacks it with the same shifts.
            g_X11InputRecords.push_back(
                { window, message, WPARAM(mouse.usFlags) | WPARAM(mouse.usButtonFlags) << 16 | WPARAM(uint16_t(mouse.usButtonData)) << 32,
                  MAKELPARAM(WORD(mouse.lLastX), WORD(mouse.lLastY)) });
        }
        return 0;
    }
    // The comparison excludes WM_MOUSEMOVE itself, so pointer motion can't change the number of
    // button and wheel messages that the test compares.
    if (message == WM_CHAR || (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || (message > WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL))
        g_X11InputRecords.push_back({ window, message, wParam, lParam });
    // Passing the message on fills the general list too, so Saw works for windows of this class.
    return X11RecordingProc(window, message, wParam, lParam);
}
} // namespace

// The screen selector's show rule: a modifier held on the server when the back
// end opens its display reads as held, though no key message told of it.
TEST_F(X11BackendTest, ModifiersHeldWhenTheDisplayOpensReadAsHeld)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_Peer, &eventBase, &errorBase, &major, &minor));
    const struct
    {
        int virtualKey;
        KeySym symbol;
    } cases[] = { { VK_SHIFT, XK_Shift_L }, { VK_CONTROL, XK_Control_L }, { VK_MENU, XK_Alt_L } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "virtual key " << c.virtualKey);
        const KeyCode code = XKeysymToKeycode(m_Peer, c.symbol);
        // Held comes first and released second, so each key is up again on the shared server when
        // its turn ends.
        for (bool held : { true, false })
        {
            // The layer is disconnected while the key changes, so no event can tell it. It has to
            // ask for the state when it opens the display.
            ASSERT_TRUE(Win32CloseX11Display());
            XTestFakeKeyEvent(m_Peer, code, held ? True : False, 0);
            XSync(m_Peer, False);
            ASSERT_TRUE(Win32OpenX11Display(s_Server->Display().c_str()));
            // The top bit of the 16-bit state says that the key is down. The display stays open
            // after the last round, as TearDown expects to close it.
            EXPECT_EQ((GetKeyState(c.virtualKey) & 0x8000) != 0, held);
        }
    }
}

TEST_F(X11BackendTest, XTestInputReachesButtonWheelKeyCharacterAndRawMessages)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Only a class with this style gets WM_LBUTTONDBLCLK. Without it the second click would come
    // as another WM_LBUTTONDOWN.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &X11InputRecordingProc;
    windowClass.lpszClassName = u"X11InputTestClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window = CreateWindowExW(0, u"X11InputTestClass", u"input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    m_Windows.push_back(window);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    XSetInputFocus(m_Peer, id, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_ACTIVATE); }));
    // Page 1 and usage 2 name the mouse. RIDEV_INPUTSINK needs a target window, which is the last
    // member.
    RAWINPUTDEVICE device = { 1, 2, RIDEV_INPUTSINK, window };
    ASSERT_TRUE(RegisterRawInputDevices(&device, 1, sizeof(device)));
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_Peer, &eventBase, &errorBase, &major, &minor));

    // Unlike PumpUntil this loop calls TranslateMessage, which is what makes WM_CHAR from key
    // messages. A thousand turns with a pause of two milliseconds give it at least two seconds.
    auto translatedPumpUntil = [&](auto predicate) {
        for (int turn = 0; turn < 1000; ++turn)
        {
            XSync(m_Peer, False);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    auto count = [&](UINT message) {
        size_t n = 0;
        for (const X11Record& r : g_X11InputRecords)
            n += r.message == message;
        return n;
    };

    // The pointer over the window, then a double click and the other buttons.
    XWarpPointer(m_Peer, None, id, 0, 0, 0, 0, 50, 40);
    ASSERT_TRUE(translatedPumpUntil([&] { return Saw(window, WM_MOUSEMOVE); }));
    g_X11InputRecords.clear();
    // Button 1 twice in a row makes the double click. Then follow right (3), middle (2) and the
    // first extra button (8), in X11 numbering.
    for (unsigned button : { 1u, 1u, 3u, 2u, 8u })
    {
        XTestFakeButtonEvent(m_Peer, button, True, 0);
        XTestFakeButtonEvent(m_Peer, button, False, 0);
    }
    // X11 reports wheel steps as button clicks: 4 is up and 7 is right. A press and its release
    // together must give one wheel message.
    XTestFakeButtonEvent(m_Peer, 4, True, 0);
    XTestFakeButtonEvent(m_Peer, 4, False, 0);
    XTestFakeButtonEvent(m_Peer, 7, True, 0);
    XTestFakeButtonEvent(m_Peer, 7, False, 0);
    // Button 7 was sent last, so its WM_MOUSEHWHEEL shows that the clicks before it have arrived.
    ASSERT_TRUE(translatedPumpUntil([&] { return count(WM_MOUSEHWHEEL) == 1 && count(WM_INPUT) >= 2; }));
    std::vector<X11Record> mouse;
    std::vector<X11Record> raw;
    // The raw records are split off because their place among the button messages isn't part of
    // the check.
    for (const X11Record& r : g_X11InputRecords)
        (r.message == WM_INPUT ? raw : mouse).push_back(r);
    // Five clicks give ten messages, and the two wheel steps add one each, since the release of a
    // wheel button stays silent.
    const UINT expected[] = { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                              WM_MBUTTONDOWN, WM_MBUTTONUP, WM_XBUTTONDOWN,   WM_XBUTTONUP, WM_MOUSEWHEEL,  WM_MOUSEHWHEEL };
    ASSERT_EQ(mouse.size(), std::size(expected));
    for (size_t i = 0; i < mouse.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "message " << i);
        EXPECT_EQ(mouse[i].message, expected[i]);
        // Wheel messages carry the pointer in screen coordinates, so the client point doesn't
        // apply to them.
        if (expected[i] != WM_MOUSEWHEEL && expected[i] != WM_MOUSEHWHEEL)
        {
            EXPECT_EQ(mouse[i].lParam, MAKELPARAM(50, 40)) << "the client point";
        }
    }
    EXPECT_EQ(mouse[0].wParam, WPARAM(MK_LBUTTON));
    EXPECT_EQ(HIWORD(mouse[8].wParam), XBUTTON1);
    // The distance is signed and sits in the high word, so it is cast to int16_t before the
    // comparison.
    EXPECT_EQ(int16_t(HIWORD(mouse[10].wParam)), 120) << "button 4 is a notch away from the user";
    EXPECT_EQ(int16_t(HIWORD(mouse[11].wParam)), 120) << "button 7 is a notch to the right";
    // The raw wheel notches come as raw records too.
    std::vector<std::pair<WORD, int16_t>> notches;
    // Keeps the raw records with button flags. The list expected below has only the two wheel
    // steps, so the clicks sent before them must not appear in it.
    for (const X11Record& r : raw)
        if ((r.wParam >> 16) & 0xFFFF)
            notches.emplace_back(WORD((r.wParam >> 16) & 0xFFFF), int16_t((r.wParam >> 32) & 0xFFFF));
    EXPECT_EQ(notches, (std::vector<std::pair<WORD, int16_t>>{ { RI_MOUSE_WHEEL, 120 }, { RI_MOUSE_HWHEEL, 120 } }));

    // Relative motion: raw records of the motion, summed.
    g_X11InputRecords.clear();
    XTestFakeRelativeMotionEvent(m_Peer, 10, 4, 0);
    // The motion may arrive in several raw records, so they are added up until the total is 10 by
    // 4. The casts keep negative parts negative.
    ASSERT_TRUE(translatedPumpUntil([&] {
        int x = 0, y = 0;
        for (const X11Record& r : g_X11InputRecords)
            if (r.message == WM_INPUT && (r.wParam & 0xFFFF) == MOUSE_MOVE_RELATIVE)
            {
                x += int16_t(LOWORD(r.lParam));
                y += int16_t(HIWORD(r.lParam));
            }
        return x == 10 && y == 4;
    }));

    // Keys with their scan codes and sides, and the characters they type.
    g_X11InputRecords.clear();
    const KeyCode h = XKeysymToKeycode(m_Peer, XK_h);
    const KeyCode i = XKeysymToKeycode(m_Peer, XK_i);
    const KeyCode shift = XKeysymToKeycode(m_Peer, XK_Shift_L);
    const KeyCode rightCtrl = XKeysymToKeycode(m_Peer, XK_Control_R);
    for (KeyCode key : { h, i })
    {
        XTestFakeKeyEvent(m_Peer, key, True, 0);
        XTestFakeKeyEvent(m_Peer, key, False, 0);
    }
    // Shift and h together should type a capital, while the virtual key stays H with or without
    // Shift.
    XTestFakeKeyEvent(m_Peer, shift, True, 0);
    XTestFakeKeyEvent(m_Peer, h, True, 0);
    XTestFakeKeyEvent(m_Peer, h, False, 0);
    XTestFakeKeyEvent(m_Peer, shift, False, 0);
    XTestFakeKeyEvent(m_Peer, rightCtrl, True, 0);
    XTestFakeKeyEvent(m_Peer, rightCtrl, False, 0);
    // Five keys are released: h, i, h again, Shift and right Ctrl. By the last release the
    // characters before it have been recorded.
    ASSERT_TRUE(translatedPumpUntil([&] { return count(WM_KEYUP) == 5; }));
    std::u16string typed;
    for (const X11Record& r : g_X11InputRecords)
    {
        if (r.message == WM_CHAR)
            typed += char16_t(r.wParam);
        if (r.message == WM_KEYDOWN && r.wParam == 'H')
        {
            // The scan code in bits 16 to 23 is the X11 key code less 8, so a key code of 43 gives
            // 35.
            EXPECT_EQ((r.lParam >> 16) & 0xFF, LPARAM((h - 8) & 0xFF));
        }
        if (r.message == WM_KEYDOWN && r.wParam == VK_CONTROL)
        {
            // Bit 24 marks an extended key. The virtual key is VK_CONTROL for both sides, so this
            // bit is what names the right one.
            EXPECT_EQ((r.lParam >> 24) & 1, 1) << "right Ctrl is extended";
        }
    }
    EXPECT_EQ(typed, u"hiH");
    // The window must go before its class can be unregistered. TearDown finds the handle dead and
    // skips it.
    DestroyWindow(window);
    UnregisterClassW(u"X11InputTestClass", nullptr);
}

// No input-method server runs on the private display: whatever XMODIFIERS
// names, the library's local method stands in and keys type through the
// window's context with plain lookup.
TEST_F(X11BackendTest, WithoutAnInputMethodServerKeysTypeThroughPlainLookup)
{
    // The input method is set up as the display opens, so the layer is closed, the variable
    // changed and the display opened again.
    ASSERT_TRUE(Win32CloseX11Display());
    const char* previous = std::getenv("XMODIFIERS");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XMODIFIERS", "@im=velka-no-such-server", 1);
    const bool opened = Win32OpenX11Display(s_Server->Display().c_str());
    // The environment is restored before the result is asserted, so a failed open doesn't leave
    // the changed variable to later tests.
    if (previous != nullptr)
        setenv("XMODIFIERS", saved.c_str(), 1);
    else
        unsetenv("XMODIFIERS");
    ASSERT_TRUE(opened);
    // The layer's own report of the style shows that plain lookup is in use before any key is
    // pressed.
    EXPECT_STREQ(win32::X11ImeStyle(), "plain");

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &X11InputRecordingProc;
    windowClass.lpszClassName = u"X11ImeTestClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window = CreateWindowExW(0, u"X11ImeTestClass", u"ime", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    m_Windows.push_back(window);
    ::Window id = Win32X11WindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(id); }));
    XSetInputFocus(m_Peer, id, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Saw(window, WM_ACTIVATE); }));
    g_X11InputRecords.clear();
    const KeyCode o = XKeysymToKeycode(m_Peer, XK_o);
    const KeyCode k = XKeysymToKeycode(m_Peer, XK_k);
    const KeyCode del = XKeysymToKeycode(m_Peer, XK_Delete);
    // Delete is included because Xlib's plain lookup gives it the control character 0x7F, which
    // must not arrive as typed text.
    for (KeyCode key : { o, k, del })
    {
        XTestFakeKeyEvent(m_Peer, key, True, 0);
        XTestFakeKeyEvent(m_Peer, key, False, 0);
    }
    std::u16string typed;
    // This loop translates each message before it is dispatched, because the typed text is read
    // from WM_CHAR.
    auto translatedPumpUntil = [&](auto predicate) {
        for (int turn = 0; turn < 1000; ++turn)
        {
            XSync(m_Peer, False);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    // Waits for all three releases. The characters come from the presses before them, so the text
    // is complete when the third one is recorded.
    ASSERT_TRUE(translatedPumpUntil([&] {
        size_t ups = 0;
        for (const X11Record& r : g_X11InputRecords)
            ups += r.message == WM_KEYUP;
        return ups == 3;
    }));
    for (const X11Record& r : g_X11InputRecords)
        if (r.message == WM_CHAR)
            typed += char16_t(r.wParam);
    EXPECT_EQ(typed, u"ok") << "Delete types nothing";
    // Destroyed here and not left to TearDown, because this class is unregistered within the test
    // and can't have windows then.
    DestroyWindow(window);
    UnregisterClassW(u"X11ImeTestClass", nullptr);
}
