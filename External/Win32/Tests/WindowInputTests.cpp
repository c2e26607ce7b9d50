// Tests of the layer's input side, headless: mouse messages and double
// clicks, key lParam bits and key state, characters from TranslateMessage,
// capture, raw mouse records, touch records and the module table.
#include "External/Win32/WindowInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Injects mouse, key, raw and touch events into a headless window and checks the messages that
// come out. Injected events wait in the queue until Pump or a direct PeekMessageW takes them;
// dispatching then leads to the recording procedure, which appends to a shared list that the tests
// compare. Capture changes skip the queue and are recorded at once. Tests clear the list after
// setup traffic, so that indexes and exact sequences refer to their own events.
struct InputRecord
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<InputRecord> g_InputRecords;

// Records the input messages and passes everything on, so default handling still happens. Other
// traffic, such as creation messages, is left out because the tests compare whole sequences.
LRESULT InputRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The two ranges lean on the numbering of the message constants: one spans the key messages,
    // the other runs from mouse movement through buttons to both wheels.
    if (message == WM_CAPTURECHANGED || message == WM_CHAR || message == WM_INPUT || message == WM_TOUCH ||
        (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL))
        g_InputRecords.push_back({ message, wParam, lParam });
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives a test a fresh window of a class that accepts double clicks, and registers a second class
// without that style for comparison.
class Win32Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_InputRecords.clear();
        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        cls.style = CS_DBLCLKS;
        cls.lpfnWndProc = &InputRecordingProc;
        cls.lpszClassName = u"VelkaInputTestClass";
        RegisterClassExW(&cls);
        cls.style = 0;
        cls.lpszClassName = u"VelkaInputTestClassNoDbl";
        RegisterClassExW(&cls);
        // The position (100, 50) matters: the wheel test adds it to client points to get the
        // expected screen points.
        m_Window = CreateWindowExW(0, u"VelkaInputTestClass", u"", WS_OVERLAPPED, 100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Creation traffic is drained first and the list cleared after, so a test starts with an
        // empty record.
        Pump();
        g_InputRecords.clear();
    }
    void TearDown() override
    {
        // Keys left down would leak into the next test's key state.
        for (UINT vk : { VK_SHIFT, VK_CONTROL, VK_MENU })
            for (bool right : { false, true })
                Win32HeadlessKeyEx(m_Window, vk, false, false, right, 0, nullptr);
        // The releases are taken while their target window still exists.
        Pump();
        DestroyWindow(m_Window);
    }
    // Takes and dispatches everything, translating keys as the player does.
    static void Pump()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            // Translation comes before dispatch, since it is what turns a key press into WM_CHAR
            // messages.
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // Reduces the record to message numbers, for tests that care about the order and not the
    // parameters.
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const InputRecord& r : g_InputRecords)
            out.push_back(r.message);
        return out;
    }
    HWND m_Window = nullptr;
};

TEST_F(Win32Input, ButtonsCarryHeldButtonsAndTheClientPointAndDoubleClicksNeedTheClassStyle)
{
    Win32HeadlessMouseButton(m_Window, 0, true, 10, 20);
    Win32HeadlessMouseButton(m_Window, 1, true, 10, 20);
    // The y of -3 lies above the client area; it must survive as a signed 16-bit value in the high
    // half of lParam.
    Win32HeadlessMouseMove(m_Window, 12, -3);
    Win32HeadlessMouseButton(m_Window, 0, false, 12, 22);
    Win32HeadlessMouseButton(m_Window, 1, false, 12, 22);
    // The right press came between: no double click. Then a second left
    // press nearby is one, and the third a plain press again.
    for (int i = 0; i < 3; ++i)
    {
        Win32HeadlessMouseButton(m_Window, 0, true, 13, 23);
        Win32HeadlessMouseButton(m_Window, 0, false, 13, 23);
    }
    // Too far away: no double click.
    Win32HeadlessMouseButton(m_Window, 0, true, 30, 23);
    Win32HeadlessMouseButton(m_Window, 0, false, 30, 23);
    // Button index 4 is the second extra button. It is named in the high word of wParam, while the
    // low word holds the held-button flags.
    Win32HeadlessMouseButton(m_Window, 4, true, 1, 1);
    Pump();
    // The held-button flags describe the state after the event: a press includes its own button
    // and a release no longer does. Releasing left while right is down thus leaves MK_RBUTTON
    // alone. The press at x 30 follows a plain press at x 13, so the distance of 17 keeps it from
    // being a double click.
    const std::vector<InputRecord> expected = {
        { WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20) },
        { WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(10, 20) },
        { WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(12, WORD(-3)) },
        { WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(12, 22) },
        { WM_RBUTTONUP, 0, MAKELPARAM(12, 22) },
        { WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(13, 23) },
        { WM_LBUTTONUP, 0, MAKELPARAM(13, 23) },
        { WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(13, 23) },
        { WM_LBUTTONUP, 0, MAKELPARAM(13, 23) },
        { WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(13, 23) },
        { WM_LBUTTONUP, 0, MAKELPARAM(13, 23) },
        { WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 23) },
        { WM_LBUTTONUP, 0, MAKELPARAM(30, 23) },
        { WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(1, 1) },
    };
    // Stops on a length mismatch, because the loop indexes the record by the expected size.
    ASSERT_EQ(g_InputRecords.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "message " << i);
        EXPECT_EQ(g_InputRecords[i].message, expected[i].message);
        EXPECT_EQ(g_InputRecords[i].wParam, expected[i].wParam);
        EXPECT_EQ(g_InputRecords[i].lParam, expected[i].lParam);
    }
    // Lets go of the extra button, so its flag does not show up in the wParam of later messages.
    Win32HeadlessMouseButton(m_Window, 4, false, 1, 1);

    // The same quick pair of clicks on a class without CS_DBLCLKS stays two ordinary presses.
    HWND plain = CreateWindowExW(0, u"VelkaInputTestClassNoDbl", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Pump();
    g_InputRecords.clear();
    for (int i = 0; i < 2; ++i)
    {
        Win32HeadlessMouseButton(plain, 0, true, 5, 5);
        Win32HeadlessMouseButton(plain, 0, false, 5, 5);
    }
    Pump();
    EXPECT_EQ(Messages(), (std::vector<UINT>{ WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP }));
    DestroyWindow(plain);
}

TEST_F(Win32Input, WheelMessagesCarryNotchesAndTheScreenPoint)
{
    // Wheel events take no point of their own, so this move decides where they are reported.
    Win32HeadlessMouseMove(m_Window, 7, 9);
    Win32HeadlessMouseWheel(m_Window, -WHEEL_DELTA, false);
    Win32HeadlessMouseWheel(m_Window, WHEEL_DELTA, true);
    Pump();
    ASSERT_EQ(Messages(), (std::vector<UINT>{ WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MOUSEHWHEEL }));
    // HIWORD is unsigned and would read -120 as 65416; the cast brings the sign back.
    EXPECT_EQ(int16_t(HIWORD(g_InputRecords[1].wParam)), -120);
    EXPECT_EQ(int16_t(HIWORD(g_InputRecords[2].wParam)), 120);
    // Wheel messages use screen coordinates, unlike the button messages: 100 + 7 and 50 + 9.
    EXPECT_EQ(g_InputRecords[1].lParam, MAKELPARAM(107, 59));
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    POINT client = cursor;
    ASSERT_TRUE(ScreenToClient(m_Window, &client));
    EXPECT_EQ(client.x, 7);
    EXPECT_EQ(client.y, 9);
}

TEST_F(Win32Input, KeysCarryScanCodeExtendedBitAndSidesInTheKeyState)
{
    // The fifth argument selects the right-hand key and the sixth is the scan code that lParam
    // must carry.
    Win32HeadlessKeyEx(m_Window, VK_CONTROL, true, false, true, 0x1D, nullptr);
    Win32HeadlessKeyEx(m_Window, VK_SHIFT, true, false, true, 0x36, nullptr);
    Win32HeadlessKeyEx(m_Window, VK_LEFT, true, false, false, 0x4B, nullptr);
    Win32HeadlessKeyEx(m_Window, VK_RETURN, true, false, true, 0x1C, nullptr);
    Pump();
    // At least four, because Pump also translates keys and character messages can add to the
    // presses.
    ASSERT_GE(g_InputRecords.size(), 4u);
    // A repeat count of 1, the scan code from bit 16 and the extended flag in bit 24 give
    // 0x011D0001.
    EXPECT_EQ(g_InputRecords[0].lParam, 1 | LPARAM(0x1D) << 16 | LPARAM(1) << 24);
    EXPECT_EQ(g_InputRecords[1].lParam, 1 | LPARAM(0x36) << 16); // right shift is not extended
    // The arrow is extended by its key code alone; it was injected without the right-hand flag.
    EXPECT_EQ(g_InputRecords[2].lParam, 1 | LPARAM(0x4B) << 16 | LPARAM(1) << 24);
    // The high bit means held. The sided codes tell right from left, while plain VK_CONTROL reads
    // as held for either side.
    EXPECT_NE(GetAsyncKeyState(VK_RCONTROL) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LCONTROL) & 0x8000, 0);
    EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    // Right Shift is still held after these releases; TearDown lets go of both sides.
    Win32HeadlessKeyEx(m_Window, VK_RETURN, false, false, true, 0x1C, nullptr);
    Win32HeadlessKeyEx(m_Window, VK_LEFT, false, false, false, 0x4B, nullptr);
    Win32HeadlessKeyEx(m_Window, VK_CONTROL, false, false, true, 0x1D, nullptr);
    Pump();
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);

    // Caps Lock toggles its low bit on each press.
    const int before = GetKeyState(VK_CAPITAL) & 1;
    Win32HeadlessKey(m_Window, VK_CAPITAL, true, false);
    Win32HeadlessKey(m_Window, VK_CAPITAL, false, false);
    Pump();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, before ^ 1);
    // A second press flips the toggle back, so later tests find Caps Lock as it was.
    Win32HeadlessKey(m_Window, VK_CAPITAL, true, false);
    Win32HeadlessKey(m_Window, VK_CAPITAL, false, false);
    Pump();
}

TEST_F(Win32Input, TranslateMessageMakesCharactersAfterTheirKey)
{
    struct Case
    {
        const char* name;
        // Held down around the key and released after it, all before the queue is pumped.
        std::vector<UINT> modifiers;
        UINT vk;
        // With null the character is worked out from the key and modifiers. Otherwise this UTF-8
        // text is used in its place, as with 'G' producing a musical symbol.
        const char* text;
        std::u16string expected;
    };
    const Case cases[] = {
        { "letter", {}, 'A', nullptr, u"a" },
        { "shifted letter", { VK_SHIFT }, 'A', nullptr, u"A" },
        { "Ctrl+A", { VK_CONTROL }, 'A', nullptr, u"\x01" },
        { "Enter", {}, VK_RETURN, nullptr, u"\r" },
        { "Tab", {}, VK_TAB, nullptr, u"\t" },
        { "shifted digit", { VK_SHIFT }, '1', nullptr, u"!" },
        { "no character", {}, VK_F1, nullptr, u"" },
        { "own text, outside the basic plane", {}, 'G', "\xF0\x9D\x84\x9E", u"\U0001D11E" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (UINT m : c.modifiers)
            Win32HeadlessKey(m_Window, m, true, false);
        Win32HeadlessKeyEx(m_Window, c.vk, true, false, false, 0x20, c.text);
        // Queued behind the key before anything is pumped, so it shows whether characters are put
        // ahead of messages that were already waiting.
        Win32HeadlessMouseMove(m_Window, 1, 1);
        Win32HeadlessKey(m_Window, c.vk, false, false);
        for (UINT m : c.modifiers)
            Win32HeadlessKey(m_Window, m, false, false);
        // The injected messages are still in the queue, so this drops just the previous case's
        // records.
        g_InputRecords.clear();
        Pump();
        std::u16string typed;
        // Zero can stand for "no move seen yet" because the key press comes first, which puts a
        // move at index 1 or later.
        size_t keyAt = 0, moveAt = 0;
        for (size_t i = 0; i < g_InputRecords.size(); ++i)
        {
            const InputRecord& r = g_InputRecords[i];
            if (r.message == WM_CHAR)
            {
                // One WM_CHAR carries one UTF-16 unit, so U+1D11E arrives as two messages, 0xD834
                // and 0xDD1E, and appending them restores the pair.
                typed += char16_t(r.wParam);
                EXPECT_GT(i, keyAt);
                EXPECT_EQ(moveAt, 0u) << "characters come before later messages";
                // A character keeps the scan code of the key that made it, here the 0x20 passed in
                // above.
                EXPECT_EQ(r.lParam & (LPARAM(0xFF) << 16), LPARAM(0x20) << 16);
            }
            else if (r.message == WM_KEYDOWN && r.wParam == c.vk)
                keyAt = i;
            else if (r.message == WM_MOUSEMOVE)
                moveAt = i;
        }
        EXPECT_EQ(typed, c.expected);
    }
}

TEST_F(Win32Input, CaptureMovesWithWmCaptureChangedToTheLoser)
{
    HWND other = CreateWindowExW(0, u"VelkaInputTestClass", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Pump();
    g_InputRecords.clear();
    // SetCapture returns the previous holder, null at first, and with no loser there is nobody to
    // notify.
    EXPECT_EQ(SetCapture(m_Window), nullptr);
    EXPECT_EQ(GetCapture(), m_Window);
    EXPECT_TRUE(g_InputRecords.empty());
    EXPECT_EQ(SetCapture(other), m_Window);
    // No Pump is needed before this check: the notice is sent straight to the window procedure.
    // Its lParam names the window that gained the capture.
    ASSERT_EQ(Messages(), (std::vector<UINT>{ WM_CAPTURECHANGED }));
    EXPECT_EQ(g_InputRecords[0].lParam, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Releasing notifies the holder as well, which adds the second record.
    EXPECT_EQ(Messages(), (std::vector<UINT>{ WM_CAPTURECHANGED, WM_CAPTURECHANGED }));
    SetCapture(other);
    // Destroying the holder must drop the capture, or GetCapture would return a dead window.
    DestroyWindow(other);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Win32Input, RawMouseRecordsReachRegisteredWindowsAndLiveUntilTheNextMessage)
{
    Win32HeadlessRawMouse(5, 5, 0, 0);
    Pump();
    EXPECT_TRUE(g_InputRecords.empty()) << "no raw input before registration";
    RAWINPUTDEVICE device = { 1, 2, RIDEV_INPUTSINK, m_Window };
    ASSERT_TRUE(RegisterRawInputDevices(&device, 1, sizeof(device)));
    Win32HeadlessRawMouse(10, -4, RI_MOUSE_WHEEL, -240);
    MSG m;
    // Taken but not dispatched, so the test can read the record by its handle before another
    // message retires it.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(m.message, UINT(WM_INPUT));
    UINT size = 0;
    const HRAWINPUT handle = reinterpret_cast<HRAWINPUT>(m.lParam);
    // A null buffer asks for the size: the call returns 0 and puts the needed bytes in size.
    ASSERT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    ASSERT_EQ(size, sizeof(RAWINPUT));
    RAWINPUT record{};
    // Eight bytes cannot hold the record, so the call fails with -1 and leaves the record readable
    // for the next attempt.
    UINT small = 8;
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &small, sizeof(RAWINPUTHEADER)), UINT(-1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), sizeof(RAWINPUT));
    EXPECT_EQ(record.header.dwType, DWORD(RIM_TYPEMOUSE));
    EXPECT_EQ(record.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ(record.data.mouse.lLastX, 10);
    EXPECT_EQ(record.data.mouse.lLastY, -4);
    EXPECT_EQ(record.data.mouse.usButtonFlags, RI_MOUSE_WHEEL);
    // usButtonData is unsigned, so the cast restores the sign; -240 is two wheel notches
    // backwards.
    EXPECT_EQ(int16_t(record.data.mouse.usButtonData), -240);
    // The next message taken retires the record; unknown handles are refused.
    PostMessageW(m_Window, WM_NULL, 0, 0);
    Pump();
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Win32TestOpenInputHandles(), 0);
    // Removes the registration, which would otherwise outlast this test's window.
    device.dwFlags = RIDEV_REMOVE;
    ASSERT_TRUE(RegisterRawInputDevices(&device, 1, sizeof(device)));
}

TEST_F(Win32Input, TouchRecordsThroughTheModuleTableForRegisteredWindows)
{
    // The mixed-case name checks that module lookup ignores case.
    HMODULE user32 = GetModuleHandleA("user32.DLL");
    ASSERT_NE(user32, nullptr);
    using Register = BOOL (*)(HWND, DWORD);
    using Read = BOOL (*)(HTOUCHINPUT, UINT, TOUCHINPUT*, int);
    using Close = BOOL (*)(HTOUCHINPUT);
    // GetProcAddress returns an untyped function pointer, so the signatures declared above must
    // match the real functions exactly.
    auto registerTouch = reinterpret_cast<Register>(GetProcAddress(user32, "RegisterTouchWindow"));
    auto read = reinterpret_cast<Read>(GetProcAddress(user32, "GetTouchInputInfo"));
    auto close = reinterpret_cast<Close>(GetProcAddress(user32, "CloseTouchInputHandle"));
    ASSERT_TRUE(registerTouch && read && close);
    EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
    // Makes the lookup fail as it would where touch functions do not exist, then restores it for
    // the rest of the test.
    Win32TestWithholdTouchFunctions(true);
    EXPECT_EQ(GetProcAddress(user32, "RegisterTouchWindow"), nullptr);
    Win32TestWithholdTouchFunctions(false);

    TOUCHINPUT inputs[2] = {};
    // Touch coordinates are in hundredths of a pixel, so 1050 is 10.5 pixels.
    inputs[0] = { 1050, 2000, nullptr, 7, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 0, 1234, 0 };
    inputs[1] = { 3000, 4000, nullptr, 8, TOUCHEVENTF_MOVE, 0, 1235, 0 };
    Win32HeadlessTouch(m_Window, inputs, 2);
    Pump();
    EXPECT_TRUE(g_InputRecords.empty()) << "an unregistered window gets no touch";
    ASSERT_TRUE(registerTouch(m_Window, 0));
    Win32HeadlessTouch(m_Window, inputs, 2);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(m.message, UINT(WM_TOUCH));
    // The low word of wParam is the number of touch points, and lParam is the handle to read them
    // with.
    EXPECT_EQ(LOWORD(m.wParam), 2);
    TOUCHINPUT out[2] = {};
    ASSERT_TRUE(read(reinterpret_cast<HTOUCHINPUT>(m.lParam), 2, out, sizeof(TOUCHINPUT)));
    EXPECT_EQ(out[0].x, 1050);
    EXPECT_EQ(out[1].dwID, 8u);
    EXPECT_EQ(out[1].dwTime, 1235u);
    EXPECT_TRUE(close(reinterpret_cast<HTOUCHINPUT>(m.lParam)));
    // A handle is good until it is closed; after that it is refused just like one that was not
    // handed out.
    EXPECT_FALSE(read(reinterpret_cast<HTOUCHINPUT>(m.lParam), 2, out, sizeof(TOUCHINPUT)));
    EXPECT_FALSE(read(reinterpret_cast<HTOUCHINPUT>(m.lParam + 1000), 2, out, sizeof(TOUCHINPUT)));
    EXPECT_EQ(Win32TestOpenInputHandles(), 0);

    // Extra information travels with its message and becomes readable once that message is taken.
    Win32HeadlessPostWithExtraInfo(m_Window, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1), LPARAM(MI_WP_SIGNATURE | 0x80));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // Compared as 32 bits, so sign extension in the wider LPARAM cannot upset the result.
    EXPECT_EQ(DWORD(GetMessageExtraInfo()), MI_WP_SIGNATURE | 0x80);
    Win32HeadlessMouseButton(m_Window, 0, false, 1, 1);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // Taking an ordinary message replaces the earlier value with zero, so a touch mark does not
    // stick to later mouse input.
    EXPECT_EQ(GetMessageExtraInfo(), 0);
}

TEST_F(Win32Input, MouseTrailsReadZero)
{
    // Starts at a value other than zero, so the check proves that the call wrote its answer.
    int trails = 5;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSETRAILS, 0, &trails, 0));
    EXPECT_EQ(trails, 0);
}
} // namespace
