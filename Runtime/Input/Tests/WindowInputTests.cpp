// The window input layer, the event queue and touch, headless: messages
// injected into a real window of the Win32 layer go through the same two
// calls the player's window procedure makes, and frames are the layer's
// begin- and end-frame steps around the manager's own.
#include <cfloat>
#include <string>
#include <vector>

#include "External/Win32/WindowInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
// These globals are the test's half of the input hooks. The hooks installed in SetUp capture
// nothing, so they can't reach fixture members and read the window, the pause flag and the size
// from here. The values outlive a test: SetUp writes the window and the flag again, while the size
// stays at 640 by 480, which the expected positions in the tests are worked out from.
HWND g_InputTestWindow = nullptr;
bool g_InputTestPaused = false;
int g_InputTestWidth = 640;
int g_InputTestHeight = 480;

// A message goes to the input layer first and then to the event queue, whether or not the layer
// handled it. The handled flag only chooses the return value: the layer's own result, or that of
// DefWindowProcW.
LRESULT InputTestWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
    QueueInputEventFromMessage(window, message, wParam, lParam);
    if (handled)
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

void InputTestScreenSize(int* width, int* height)
{
    *width = g_InputTestWidth;
    *height = g_InputTestHeight;
}

// Gives each test a live window, an active input layer and a manager to read from. A test injects
// messages, lets Pump or BeginFrame deliver them, reads the manager, the raw input or the queue,
// and closes the frame with EndFrame, which wipes what was gathered for that frame.
class WindowInputTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        s_Unregistered = {13};
        ManagerTest::SetUp();
        AddObjectModelClasses({&InputManager::RegisterClass});
        InitializeManagerContext();
        InitializeKeyNames();
        m_Input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);

        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        // Windows sends double-click messages only to window classes with this style. Without it,
        // the second press of a quick pair arrives as a plain button-down message.
        cls.style = CS_DBLCLKS;
        cls.lpfnWndProc = &InputTestWndProc;
        cls.lpszClassName = u"VelkaWindowInputTest";
        RegisterClassExW(&cls);
        // The overlapped style includes a caption. The touch click test relies on that and later
        // swaps the style for a popup to get the other case.
        m_Window = CreateWindowExW(0, u"VelkaWindowInputTest", u"", WS_OVERLAPPEDWINDOW, 0, 0, g_InputTestWidth, g_InputTestHeight, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // The window has to be visible, because ScreenToInputPosition fails for a hidden one.
        ShowWindow(m_Window, SW_SHOW);
        g_InputTestWindow = m_Window;
        g_InputTestPaused = false;
        // The DPI matters to the tap tests: at 96 DPI, 0.4 cm is 0.4 / 2.54 * 96, or about 15
        // pixels.
        InputHooks hooks;
        hooks.getScreenSize = &InputTestScreenSize;
        hooks.getScreenDPI = [] { return 96.0f; };
        hooks.getScreenWindow = [] { return g_InputTestWindow; };
        hooks.isPlayerPaused = [] { return g_InputTestPaused; };
        SetInputHooks(hooks);
        // The window layer, the event code and the touch code keep state outside the fixture, so
        // all three are reset before raw input is set up for the new window.
        ResetWindowInputForTests();
        ResetInputEventStateForTests();
        ResetTouchInputForTests();
        ASSERT_TRUE(InitializeRawInput(m_Window));
        ActivateInput();
        // Showing the window and activating input can leave messages behind. Delivering them now
        // and emptying the queue lets the tests compare exact event counts.
        Pump();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        // Both sides of shift, control and alt are let go, since a test may end with one held: the
        // key message test leaves the right shift down.
        for (UINT vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
            for (bool right : {false, true})
                Win32HeadlessKeyEx(m_Window, vk, false, false, right, 0, nullptr);
        // The layer's button state outlives the window: a test that ends with
        // a button held would turn the next test's moves into drags.
        for (int button = 0; button < 3; ++button)
            Win32HeadlessMouseButton(m_Window, button, false, 0, 0);
        // The releases above take effect only when they are dispatched, so this comes while the
        // window and the raw input still exist.
        Pump();
        ShutdownRawInput();
        // The window goes before its class, because a class can't be unregistered while one of its
        // windows exists.
        DestroyWindow(m_Window);
        UnregisterClassW(u"VelkaWindowInputTest", nullptr);
        SetInputHooks(InputHooks());
        GetInputEventQueue().Clear();
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        ManagerTest::TearDown();
        s_Unregistered.clear();
        CleanupKeyNames();
    }
    // Empties the thread's whole message queue, for all of its windows. Messages leave through
    // DispatchPlayerMessage instead of a bare DispatchMessageW, so whatever that function holds
    // back doesn't reach InputTestWndProc.
    static void Pump()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchPlayerMessage(m);
    }
    // One frame: the layer's begin, the manager's processing, the reads,
    // then the end of the frame.
    void BeginFrame()
    {
        // Because the frame starts with a pump, a test can inject and call BeginFrame straight
        // away. The layer's step must come before InputProcess: it hands over the keys and motion
        // buffered since the last frame.
        Pump();
        InputBeginFrame();
        m_Input->InputProcess(0.1);
    }
    // Events still in the queue are discarded here, so a test that wants them has to call Events
    // before ending the frame.
    void EndFrame()
    {
        InputEndFrame();
        m_Input->ClearFrameInput();
        GetInputEventQueue().Clear();
    }
    // Drains the queue in order and leaves it empty. Some tests call it just for that and ignore
    // the result.
    std::vector<InputEvent> Events()
    {
        std::vector<InputEvent> out;
        InputEvent e;
        while (GetInputEventQueue().PopEvent(e))
            out.push_back(e);
        return out;
    }

    InputManager* m_Input = nullptr;
    HWND m_Window = nullptr;
};

// Lets a list of pairs be written inside EXPECT_EQ. The preprocessor splits macro arguments at
// commas within braces but not within parentheses, so the list needs a function call around it.
std::vector<std::pair<int, bool>> Pairs(std::initializer_list<std::pair<int, bool>> list) { return list; }
} // namespace

TEST_F(WindowInputTest, VirtualKeyTableCoversTheListedKeys)
{
    // Digits map to themselves and letters to their lower-case character. Plain VK_SHIFT and
    // VK_MENU give 0 because they don't tell the side, yet plain VK_CONTROL gives the left
    // control's 306. Two virtual keys may share a code, as VK_OEM_3 and VK_OEM_8 do with 96, so
    // the table can't be inverted. Keys without an entry, and numbers past the 8-bit range such as
    // 300, also give 0.
    const std::pair<unsigned, int> cases[] = {
        {VK_BACK, 8},      {VK_RETURN, 13},  {VK_SPACE, 32}, {VK_CONTROL, 306}, {VK_RCONTROL, 305}, {VK_CAPITAL, 301},
        {VK_PRIOR, 280},   {VK_HOME, 278},   {VK_UP, 273},   {VK_DOWN, 274},    {VK_SNAPSHOT, 317}, {VK_DELETE, 127},
        {'7', '7'},        {'A', 'a'},       {'Z', 'z'},     {VK_LWIN, 310},    {VK_APPS, 319},     {VK_NUMPAD0 + 9, 265},
        {VK_DECIMAL, 266}, {VK_DIVIDE, 267}, {VK_F1, 282},   {VK_F15, 296},     {VK_SCROLL, 302},   {VK_RSHIFT, 303},
        {VK_LMENU, 308},   {VK_OEM_3, 96},   {VK_OEM_8, 96}, {VK_OEM_102, 92},  {VK_OEM_7, 39},     {VK_SHIFT, 0},
        {VK_MENU, 0},      {0x7F, 0},        {300, 0},
    };
    for (const auto& [vk, code] : cases)
        EXPECT_EQ(KeyCodeForVirtualKey(vk), code) << "virtual key " << vk;
}

TEST_F(WindowInputTest, KeyMessagesBufferTheirCodesUntilTheFrame)
{
    struct Case
    {
        const char* name;
        UINT vk;
        bool alt;
        bool right;
        // What one press must append to the buffer, in order. The release is expected to append
        // the same codes in the same order, marked up.
        std::vector<std::pair<int, bool>> downPairs;
    };
    // One message can buffer two codes. The right alt yields 313 as well as its own 307, and a
    // control press with the alt bit set yields 313 before 306. The right flag turns return, 13,
    // into the keypad's 271. The key after F15 has no code and must leave the buffer empty.
    const Case cases[] = {
        {"return", VK_RETURN, false, false, Pairs({{13, true}})},
        {"keypad enter", VK_RETURN, false, true, Pairs({{271, true}})},
        {"right ctrl", VK_CONTROL, false, true, Pairs({{305, true}})},
        {"alt gr as ctrl with the alt bit", VK_CONTROL, true, false, Pairs({{313, true}, {306, true}})},
        {"right alt", VK_MENU, false, true, Pairs({{313, true}, {307, true}})},
        {"left alt", VK_MENU, false, false, Pairs({{308, true}})},
        {"letter", 'W', false, false, Pairs({{'w', true}})},
        {"no key code", VK_F15 + 1, false, false, Pairs({})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Win32HeadlessKeyEx(m_Window, c.vk, true, c.alt, c.right, 0, nullptr);
        Pump();
        EXPECT_EQ(GetRawInput()->GetKeyEvents(), c.downPairs);
        Win32HeadlessKeyEx(m_Window, c.vk, false, c.alt, c.right, 0, nullptr);
        Pump();
        // For the right alt this builds {313, down}, {307, down}, {313, up}, {307, up}. The
        // presses are still there because no frame has run yet.
        std::vector<std::pair<int, bool>> both = c.downPairs;
        for (const auto& [code, down] : c.downPairs)
            both.emplace_back(code, false);
        EXPECT_EQ(GetRawInput()->GetKeyEvents(), both);
        // Applied once, at the frame, and then forgotten.
        BeginFrame();
        // The press and the release both fell between two frames, and the frame must report both.
        // A tap shorter than a frame would otherwise be lost.
        for (const auto& [code, down] : c.downPairs)
            EXPECT_TRUE(m_Input->GetKeyDown(code) && m_Input->GetKeyUp(code)) << code;
        EXPECT_TRUE(GetRawInput()->GetKeyEvents().empty());
        EndFrame();
    }
    // Shift reads both sides, whatever the message says.
    Win32HeadlessKeyEx(m_Window, VK_SHIFT, true, false, true, 0x36, nullptr);
    Pump();
    EXPECT_EQ(GetRawInput()->GetKeyEvents(), Pairs({{304, false}, {303, true}}));
}

TEST_F(WindowInputTest, RawMotionAndWheelBecomeTheFramesDeltas)
{
    // The motion adds up to (10, 4) and the frame's delta is (5, -2): half of it, with y turned to
    // point up. For the wheel, each of these records counts as one step in its direction, whatever
    // its size. So 240, 120 and 120 make 3 rather than 4, and -360 makes -1 on the horizontal
    // axis.
    Win32HeadlessRawMouse(6, 1, 0, 0);
    Win32HeadlessRawMouse(4, 3, RI_MOUSE_WHEEL, 240);
    Win32HeadlessRawMouse(0, 0, RI_MOUSE_WHEEL, 120);
    Win32HeadlessRawMouse(0, 0, RI_MOUSE_WHEEL, 120);
    Win32HeadlessRawMouse(0, 0, RI_MOUSE_HWHEEL, -360);
    Pump();
    EXPECT_EQ(GetRawInput()->GetWheelSums(), Vector2f(-1.0f, 3.0f));
    BeginFrame();
    EXPECT_EQ(m_Input->mouseDelta, Vector2f(5.0f, -2.0f));
    EXPECT_EQ(m_Input->mouseScrollDelta, Vector2f(-1.0f, 3.0f));
    // The axes scale the frame's deltas by a tenth: 5 becomes 0.5, and 3 wheel steps become 0.3.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 0.5f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.3f);
    EndFrame();
    // Motion while paused is thrown away, not applied later.
    Win32HeadlessRawMouse(8, 8, 0, 0);
    // The motion has to be in the sums before the paused frame starts, or there would be nothing
    // for that frame to drop.
    Pump();
    g_InputTestPaused = true;
    // Only the layer's step runs while paused. The sums must already be zero after it, and the
    // normal frame that follows must not see the motion either.
    InputBeginFrame();
    g_InputTestPaused = false;
    EXPECT_EQ(GetRawInput()->GetMouseSums(), Vector2f(0.0f, 0.0f));
    BeginFrame();
    EXPECT_EQ(m_Input->mouseDelta, Vector2f(0.0f, 0.0f));
    EndFrame();
    // The last record goes once the next message is taken.
    PostMessageW(m_Window, WM_NULL, 0, 0);
    Pump();
    EXPECT_EQ(Win32TestOpenInputHandles(), 0);
}

TEST_F(WindowInputTest, FocusLossReleasesHeldKeysAndAxesFallBack)
{
    Win32HeadlessKey(m_Window, 'W', true, false);
    Win32HeadlessMouseButton(m_Window, 0, true, 5, 5);
    BeginFrame();
    EXPECT_TRUE(m_Input->GetKey('w'));
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey));
    EndFrame();
    // The axis is sampled in a second frame with the key still held, so that there is a raised
    // value to fall from.
    BeginFrame();
    const float held = m_Input->GetAxis("Vertical");
    EXPECT_GT(held, 0.0f);
    EndFrame();
    // No release message is sent here. Losing the focus alone must let go of the key and the mouse
    // button, and the next frame reports the key as released. The axis only has to have started
    // back, not to have reached zero.
    DeactivateInput();
    BeginFrame();
    EXPECT_FALSE(m_Input->GetKey('w'));
    EXPECT_TRUE(m_Input->GetKeyUp('w'));
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey));
    EXPECT_LT(m_Input->GetAxis("Vertical"), held);
    EndFrame();
    // The key buffer was emptied without giving up its reserved storage, and it hasn't grown past
    // it.
    EXPECT_EQ(GetRawInput()->GetKeyEvents().capacity(), RawInput::kKeyEventCapacity);
    ActivateInput();
    // The simulated keyboard and mouse still hold W and button 0, as only the input layer dropped
    // them. These releases bring both sides back in step.
    Win32HeadlessKey(m_Window, 'W', false, false);
    Win32HeadlessMouseButton(m_Window, 0, false, 5, 5);
    Pump();
}

TEST_F(WindowInputTest, CharacterMessagesFilterControlUnitsAndJoinSurrogatePairs)
{
    struct Case
    {
        const char* name;
        std::vector<char16_t> units;
        std::string expected;
    };
    // Units arrive one message at a time, so a high surrogate has to wait for the next unit. D834
    // then DD1E joins to U+1D11E, four bytes in UTF-8. If a letter follows instead, the lone half
    // becomes U+FFFD, the bytes EF BF BD, and the letter is kept after it. That literal is split
    // in two because "a" is a hex digit and would be read as part of the escape before it.
    const Case cases[] = {
        {"kept control units", {8, 10, 13, 127}, "\x08\x0A\x0D\x7F"},
        {"dropped control units", {9, 27, 1}, ""},
        {"basic plane", {u'h', 0x00E9, 0x20AC}, "h\xC3\xA9\xE2\x82\xAC"},
        {"a pair", {0xD834, 0xDD1E}, "\xF0\x9D\x84\x9E"},
        {"lone high then a letter",
         {0xD834, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"lone low", {0xDD1E}, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (char16_t unit : c.units)
            PostMessageW(m_Window, WM_CHAR, unit, 1);
        Pump();
        EXPECT_EQ(std::string(m_Input->inputString.c_str()), c.expected);
        // Characters collect in inputString until it is cleared, so without this each case would
        // also see the text of the ones before it.
        m_Input->ClearFrameInput();
    }
}

TEST_F(WindowInputTest, ATextFieldThatEatsKeysStillGetsCharacters)
{
    // With both flags set the key press is withheld from GetKeyDown, while its character still
    // reaches inputString.
    m_Input->textFieldInput = true;
    m_Input->eatKeyPressOnTextFieldFocus = true;
    Win32HeadlessKey(m_Window, 'A', true, false);
    BeginFrame();
    EXPECT_FALSE(m_Input->GetKeyDown('a'));
    EXPECT_EQ(std::string(m_Input->inputString.c_str()), "a");
    EndFrame();
    // The text field keeps the focus, but with eating switched off the press of B is reported
    // again.
    m_Input->eatKeyPressOnTextFieldFocus = false;
    Win32HeadlessKey(m_Window, 'A', false, false);
    Win32HeadlessKey(m_Window, 'B', true, false);
    BeginFrame();
    EXPECT_TRUE(m_Input->GetKeyDown('b'));
    EndFrame();
    Win32HeadlessKey(m_Window, 'B', false, false);
    Pump();
}

TEST_F(WindowInputTest, NestedButtonsKeepTheCaptureUntilTheLastRelease)
{
    // The capture belongs to the held buttons together. Two presses and one release leave a count
    // of 1 and the window still capturing, although the button that started the capture is up.
    // Button 1 then goes up and button 3 comes and goes, and only then is the capture released.
    Win32HeadlessMouseButton(m_Window, 0, true, 5, 5);
    Win32HeadlessMouseButton(m_Window, 1, true, 5, 5);
    Win32HeadlessMouseButton(m_Window, 0, false, 5, 5);
    Pump();
    m_Input->ClearFrameInput();
    EXPECT_EQ(GetCapture(), m_Window);
    EXPECT_EQ(GetMouseCaptureCountForTests(), 1);
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey + 1));
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey));
    Win32HeadlessMouseButton(m_Window, 1, false, 5, 5);
    Win32HeadlessMouseButton(m_Window, 3, true, 5, 5);
    Pump();
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey + 3));
    Win32HeadlessMouseButton(m_Window, 3, false, 5, 5);
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetMouseCaptureCountForTests(), 0);
}

TEST_F(WindowInputTest, ScreenPositionsRoundClampAndFlip)
{
    struct Case
    {
        int x, y;
        Vector2f expected;
    };
    // Without a mapping, y is flipped as 479 - y, so the top row 0 becomes 479 and row 20 becomes
    // 459. Clamping runs to the full size, not to the last pixel: y = -7 would give 486 and stops
    // at 480, and x = 700 stops at 640.
    const Case cases[] = {
        {0, 0, {0.0f, 479.0f}}, {10, 20, {10.0f, 459.0f}}, {639, 479, {639.0f, 0.0f}}, {-5, -7, {0.0f, 480.0f}}, {700, 900, {640.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Vector2f position;
        ASSERT_TRUE(ScreenToInputPosition(m_Window, c.x, c.y, position));
        EXPECT_EQ(position, c.expected) << c.x << ", " << c.y;
    }
    // A scaled mapping rounds each product to the nearest pixel.
    InputHooks hooks = GetInputHooks();
    // The mapping is an offset, taken off first, and then a scale for each axis. It is set on a
    // copy of the current hooks so that the size and window hooks stay in place.
    hooks.getWindowMapping = [](float* ox, float* oy, float* kx, float* ky) {
        *ox = 1.0f;
        *oy = 0.0f;
        *kx = 0.5f;
        *ky = 0.25f;
    };
    SetInputHooks(hooks);
    Vector2f position;
    ASSERT_TRUE(ScreenToInputPosition(m_Window, 4, 6, position));
    // Rounding comes before the flip: 479 - 2 = 477, whereas flipping 1.5 first would give 477.5
    // and round to 478.
    EXPECT_EQ(position, Vector2f(2.0f, 477.0f)); // (4 - 1) * 0.5 = 1.5 -> 2; 6 * 0.25 = 1.5 -> 2
    // A hidden window has no usable position, so the call reports failure.
    ShowWindow(m_Window, SW_HIDE);
    EXPECT_FALSE(ScreenToInputPosition(m_Window, 4, 6, position));
    ShowWindow(m_Window, SW_SHOW);
}

TEST_F(WindowInputTest, TouchClicksInsideACaptionedViewAreNotDispatched)
{
    // Windows puts this signature in the extra info of mouse messages it makes from pen or touch
    // input, and the 0x80 bit marks touch. It is how such a click can be told from one of a real
    // mouse.
    const LPARAM touch = LPARAM(MI_WP_SIGNATURE | 0x80);
    Win32HeadlessPostWithExtraInfo(m_Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), touch);
    Pump();
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey));
    // Outside the client area the message goes on.
    Win32HeadlessPostWithExtraInfo(m_Window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 2000), touch);
    Pump();
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey + 1));
    // An extra info of 0 makes this an ordinary mouse release, which is let through even though it
    // lies inside the client area.
    Win32HeadlessPostWithExtraInfo(m_Window, WM_RBUTTONUP, 0, MAKELPARAM(10, 10), 0);
    Pump();
    m_Input->ClearFrameInput();
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey + 1));
    // Without a caption every touch pointer message is dropped.
    SetWindowLongPtrW(m_Window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    Win32HeadlessPostWithExtraInfo(m_Window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 2000), touch);
    Pump();
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey + 1));
    // The layer's own button state goes back up.
    Win32HeadlessMouseButton(m_Window, 0, false, 1, 1);
    Win32HeadlessMouseButton(m_Window, 1, false, 1, 1);
    Pump();
}

TEST_F(WindowInputTest, MessagesBecomeEvents)
{
    // Thirteen messages make twelve events, as the repeated move is dropped. The second press of
    // button 0 at the same spot counts as click 2, while releases report 1 each time. A move with
    // buttons 1 and 2 held becomes a drag with button 3. One wheel notch of 120 is a delta of 3,
    // negated for the vertical wheel only.
    Win32HeadlessMouseMove(m_Window, 10, 20);
    Win32HeadlessMouseMove(m_Window, 10, 20);
    Win32HeadlessMouseButton(m_Window, 0, true, 10, 20);
    Win32HeadlessMouseButton(m_Window, 0, false, 10, 20);
    Win32HeadlessMouseButton(m_Window, 0, true, 10, 20);
    Win32HeadlessMouseButton(m_Window, 0, false, 10, 20);
    Win32HeadlessMouseButton(m_Window, 1, true, 10, 20);
    Win32HeadlessMouseButton(m_Window, 2, true, 10, 20);
    Win32HeadlessMouseMove(m_Window, 12, 20);
    Win32HeadlessMouseButton(m_Window, 2, false, 12, 20);
    Win32HeadlessMouseButton(m_Window, 1, false, 12, 20);
    Win32HeadlessMouseWheel(m_Window, 120, false);
    Win32HeadlessMouseWheel(m_Window, 120, true);
    Pump();
    struct Expected
    {
        int type;
        int button;
        int clickCount;
        Vector2f delta;
    };
    const Expected expected[] = {
        {InputEvent::kMouseMove, 0, 0, {10.0f, 21.0f}}, // the same place again makes no event
        {InputEvent::kMouseDown, 0, 1, {0.0f, 0.0f}},   {InputEvent::kMouseUp, 0, 1, {0.0f, 0.0f}},
        {InputEvent::kMouseDown, 0, 2, {0.0f, 0.0f}},   {InputEvent::kMouseUp, 0, 1, {0.0f, 0.0f}},
        {InputEvent::kMouseDown, 1, 1, {0.0f, 0.0f}},   {InputEvent::kMouseDown, 2, 1, {0.0f, 0.0f}},
        {InputEvent::kMouseDrag, 3, 0, {2.0f, 0.0f}},   {InputEvent::kMouseUp, 2, 1, {0.0f, 0.0f}},
        {InputEvent::kMouseUp, 1, 1, {0.0f, 0.0f}},     {InputEvent::kScrollWheel, 0, 0, {0.0f, -3.0f}},
        {InputEvent::kScrollWheel, 0, 0, {3.0f, 0.0f}},
    };
    const std::vector<InputEvent> events = Events();
    // The loop below indexes both lists together, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "event " << i);
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].button, expected[i].button);
        EXPECT_EQ(events[i].clickCount, expected[i].clickCount);
        EXPECT_EQ(events[i].delta, expected[i].delta);
        EXPECT_EQ(events[i].pressure, 1.0f);
    }
    // The event's y comes back from the flipped input position: client row 20 is 479 - 20 = 459,
    // and 480 - 459 = 21. It therefore ends up one more than the row in the message. The first
    // move's delta is the same pair, measured from (0, 0).
    EXPECT_EQ(events[0].mousePosition, Vector2f(10.0f, 21.0f)); // top-left origin again
}

TEST_F(WindowInputTest, KeysAndCharactersBecomeEvents)
{
    struct Case
    {
        const char* name;
        std::vector<UINT> modifiers;
        UINT vk;
        std::vector<std::pair<int, int>> downEvents; // (key code, character)
        int modifierBits;
    };
    // A key and its character arrive as separate events, the key with character 0 and the
    // character with key code 0. Enter's character is the line feed 10. Tab does send its
    // character 9, although inputString drops that unit. Control+A, backspace and F1 send no
    // character event, and the last two carry the function key bit. The shifted key expects ';' as
    // its code and ':' as its character.
    const Case cases[] = {
        {"enter", {}, VK_RETURN, {{13, 0}, {0, 10}}, 0},
        {"tab", {}, VK_TAB, {{9, 0}, {0, 9}}, 0},
        {"ctrl+a", {VK_CONTROL}, 'A', {{97, 0}}, InputEvent::kControl},
        {"backspace", {}, VK_BACK, {{8, 0}}, InputEvent::kFunctionKey},
        {"f1", {}, VK_F1, {{282, 0}}, InputEvent::kFunctionKey},
        {"shifted oem key", {VK_SHIFT}, VK_OEM_1, {{59, 0}, {0, ':'}}, InputEvent::kShift},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (UINT m : c.modifiers)
            Win32HeadlessKey(m_Window, m, true, false);
        // The modifiers go down and their events are thrown away first, so the lists below hold
        // only what the tested key produces.
        Pump();
        GetInputEventQueue().Clear();
        Win32HeadlessKey(m_Window, c.vk, true, false);
        Win32HeadlessKey(m_Window, c.vk, false, false);
        Pump();
        // These releases are injected but not pumped until the end of the case. Events therefore
        // can't see them yet, and the count of key-up events stays at one.
        for (UINT m : c.modifiers)
            Win32HeadlessKey(m_Window, m, false, false);
        std::vector<std::pair<int, int>> downs;
        int ups = 0;
        for (const InputEvent& e : Events())
        {
            if (e.type == InputEvent::kKeyDown)
            {
                downs.emplace_back(e.keyCode, e.character);
                EXPECT_EQ(e.modifiers, c.modifierBits);
            }
            else if (e.type == InputEvent::kKeyUp)
                ++ups;
        }
        EXPECT_EQ(downs, c.downEvents);
        EXPECT_EQ(ups, 1);
        Pump();
    }
}

TEST_F(WindowInputTest, SimulatedReleasesAndTheQueueOnPauseAndReset)
{
    // Popping from an empty queue returns false and leaves the caller's event as it was.
    InputEvent untouched;
    untouched.type = InputEvent::kRepaint;
    EXPECT_FALSE(GetInputEventQueue().PopEvent(untouched));
    EXPECT_EQ(untouched.type, InputEvent::kRepaint);

    // The function compares the button states with those of its previous call. The press gives one
    // event, but the release gives two: a normal one and another at FLT_MAX, a position beyond any
    // screen.
    QueueSimulatedMouseEvents(true, false);
    QueueSimulatedMouseEvents(false, false);
    std::vector<InputEvent> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[1].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[2].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[2].mousePosition, Vector2f(FLT_MAX, FLT_MAX));
    // Motion with both buttons held since the last call: a right drag.
    QueueSimulatedMouseEvents(true, true);
    m_Input->mouseDelta = Vector2f(0.01f, 0.0f);
    QueueSimulatedMouseEvents(true, true);
    events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[2].button, 1);
    // Lets go of the simulated buttons and discards the resulting events, so that the counts below
    // start from an empty queue.
    QueueSimulatedMouseEvents(false, false);
    Events();

    // Nothing is queued while paused, and a reset empties the queue.
    g_InputTestPaused = true;
    Win32HeadlessMouseMove(m_Window, 3, 3);
    Pump();
    EXPECT_EQ(GetInputEventQueue().GetEventCount(), 0u);
    g_InputTestPaused = false;
    // A new position is used because a move to the same place makes no event.
    Win32HeadlessMouseMove(m_Window, 4, 4);
    Pump();
    EXPECT_EQ(GetInputEventQueue().GetEventCount(), 1u);
    ResetInput();
    EXPECT_EQ(GetInputEventQueue().GetEventCount(), 0u);
}

TEST_F(WindowInputTest, EventsCopyTheirCommandName)
{
    InputEvent a;
    a.type = InputEvent::kKeyDown;
    // Five bytes hold the four letters and the terminator.
    a.commandName = static_cast<char*>(std::malloc(5));
    std::memcpy(a.commandName, "Copy", 5);
    GetInputEventQueue().QueueEvent(a);
    // Neither an event left at its default type nor one of type 16 is accepted, so the count stays
    // at 1.
    InputEvent ignored;
    GetInputEventQueue().QueueEvent(ignored);
    ignored.type = 16;
    GetInputEventQueue().QueueEvent(ignored);
    ASSERT_EQ(GetInputEventQueue().GetEventCount(), 1u);
    InputEvent b;
    ASSERT_TRUE(GetInputEventQueue().PopEvent(b));
    ASSERT_NE(b.commandName, nullptr);
    // The popped event has its own buffer. If the two shared one, freeing or changing the name in
    // one event would affect the other.
    EXPECT_NE(b.commandName, a.commandName);
    EXPECT_STREQ(b.commandName, "Copy");
}

namespace
{
// TOUCHINPUT holds coordinates in hundredths of a pixel, so pixel 100 is stored as 10000.
TOUCHINPUT TouchAt(int x, int y, DWORD id, DWORD flags, DWORD timeMs)
{
    return TOUCHINPUT{x * 100, y * 100, nullptr, id, flags, 0, timeMs, 0};
}
} // namespace

TEST_F(WindowInputTest, ATapBetweenFramesReportsBeganThenEnded)
{
    // Windows sends touch messages only to a window registered for them.
    ASSERT_TRUE(RegisterTouchWindow(m_Window, 0));
    const TOUCHINPUT down = TouchAt(100, 100, 5, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 1000);
    const TOUCHINPUT up = TouchAt(100, 100, 5, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 1050);
    // Both contacts arrive before the first frame. The tracker spreads them out: that frame
    // reports the touch as begun, the next as ended, and the third has no touch. Otherwise code
    // that polls once a frame would miss the start of the tap.
    Win32HeadlessTouch(m_Window, &down, 1);
    Win32HeadlessTouch(m_Window, &up, 1);
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    BeginFrame();
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    Touch touch{};
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchBegan);
    EXPECT_EQ(touch.tapCount, 1);
    // Finger ids are handed out from 0 and don't follow the system's contact id, which is 5 here.
    EXPECT_EQ(touch.fingerId, 0);
    // Touch positions are flipped like the mouse: 479 - 100 = 379.
    EXPECT_EQ(touch.position, Vector2f(100.0f, 379.0f));
    EXPECT_EQ(touch.fixedValues[0], 1.0f);
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey)) << "the touch drives mouse 0";
    EndFrame();
    BeginFrame();
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchEnded);
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey));
    EndFrame();
    BeginFrame();
    EXPECT_EQ(tracker.GetTouchCount(), 0);
    EXPECT_FALSE(tracker.GetTouch(0, touch));
    EndFrame();
    // The handle that came with each touch message must have been closed by now.
    EXPECT_EQ(Win32TestOpenInputHandles(), 0);
}

TEST_F(WindowInputTest, QuickTapsCountUpAtOnePlaceFromOneSource)
{
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    // The last argument is the number of time units per second, so with 1000 the times are in
    // milliseconds and each tap lasts 20 ms.
    auto tap = [&](int source, float x, int64_t timeMs) {
        tracker.AddTouchEvent(source, x, 100.0f, kTouchBegan, timeMs, 1000);
        tracker.AddTouchEvent(source, x, 100.0f, kTouchEnded, timeMs + 20, 1000);
    };
    // The first frame shows the begun touch with its tap count. The second lets the ended touch
    // leave its slot, so the next tap starts from an empty tracker. The result is 0 if no touch
    // began.
    auto tapCountAfter = [&]() {
        BeginFrame();
        int count = 0;
        for (int i = 0; i < tracker.GetTouchCount(); ++i)
        {
            Touch t{};
            tracker.GetTouch(i, t);
            if (t.phase == kTouchBegan)
                count = t.tapCount;
        }
        EndFrame();
        BeginFrame();
        EndFrame();
        return count;
    };
    // 0.4 cm at 96 DPI is about 15 pixels.
    tap(1, 100.0f, 1000);
    tap(1, 102.0f, 1100);
    EXPECT_EQ(tapCountAfter(), 2) << "the second of two quick taps, merged";
    tap(1, 100.0f, 1200);
    EXPECT_EQ(tapCountAfter(), 3);
    tap(1, 100.0f, 1800);
    EXPECT_EQ(tapCountAfter(), 1) << "0.5 s later";
    tap(1, 140.0f, 1900);
    EXPECT_EQ(tapCountAfter(), 1) << "1 cm away";
    tap(2, 140.0f, 2000);
    EXPECT_EQ(tapCountAfter(), 1) << "another source";
}

TEST_F(WindowInputTest, FingerIdsStaySmallAndCancelsSpread)
{
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchBegan, 1000, 1000);
    tracker.AddTouchEvent(2, 50.0f, 10.0f, kTouchBegan, 1000, 1000);
    BeginFrame();
    EndFrame();
    // One frame reports the ended touch and the next frees its slot, so two frames pass before the
    // id can be used again.
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchEnded, 1100, 1000);
    BeginFrame();
    EndFrame();
    BeginFrame();
    EndFrame();
    // Id 0 is free again (its slot ended); a new finger takes it.
    tracker.AddTouchEvent(3, 200.0f, 200.0f, kTouchBegan, 3000, 1000);
    BeginFrame();
    std::vector<int> ids;
    for (int i = 0; i < tracker.GetTouchCount(); ++i)
    {
        Touch t{};
        tracker.GetTouch(i, t);
        ids.push_back(t.fingerId);
    }
    // The new finger gets id 0, the lowest free one, while source 2 keeps its 1 although the
    // finger before it is gone.
    EXPECT_EQ(ids, (std::vector<int>{0, 1}));
    EndFrame();
    // One canceled finger cancels the other live one in the next frame.
    tracker.AddTouchEvent(2, 50.0f, 10.0f, kTouchCanceled, 3100, 1000);
    // This frame reports the cancel of source 2 itself. By the next one that touch is gone, and
    // the only entry left is the finger of source 3, now canceled as well.
    BeginFrame();
    EndFrame();
    BeginFrame();
    std::vector<int> phases;
    for (int i = 0; i < tracker.GetTouchCount(); ++i)
    {
        Touch t{};
        tracker.GetTouch(i, t);
        phases.push_back(t.phase);
    }
    EXPECT_EQ(phases, (std::vector<int>{kTouchCanceled}));
    EndFrame();
}

TEST_F(WindowInputTest, SmallMovesKeepATouchStationaryButMoveIt)
{
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchBegan, 1000, 1000);
    BeginFrame();
    EndFrame();
    // A move of 0.3 pixels is too small to change the phase, but position and delta still follow
    // it, so nothing is lost when small moves add up. The delta time is (1016 - 1000) / 1000 =
    // 0.016 s.
    tracker.AddTouchEvent(1, 10.3f, 10.0f, kTouchMoved, 1016, 1000);
    BeginFrame();
    Touch t{};
    ASSERT_TRUE(tracker.GetTouch(0, t));
    EXPECT_EQ(t.phase, kTouchStationary);
    EXPECT_FLOAT_EQ(t.position.x, 10.3f);
    EXPECT_NEAR(t.deltaPosition.x, 0.3f, 1e-5f);
    EXPECT_NEAR(t.deltaTime, 0.016f, 1e-6f);
    EndFrame();
    // This is 0.7 pixels from the last position and 1.0 from where the touch began, enough to
    // count as moved.
    tracker.AddTouchEvent(1, 11.0f, 10.0f, kTouchMoved, 1032, 1000);
    BeginFrame();
    ASSERT_TRUE(tracker.GetTouch(0, t));
    EXPECT_EQ(t.phase, kTouchMoved);
    EndFrame();
}

TEST_F(WindowInputTest, ThreeFingersHoldThreeMouseButtons)
{
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    for (int finger = 0; finger < 3; ++finger)
        tracker.AddTouchEvent(finger + 1, 10.0f * float(finger + 1), 10.0f, kTouchBegan, 1000, 1000);
    BeginFrame();
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey + b)) << b;
    // The mouse sits at the mean of the touches: x is (10 + 20 + 30) / 3 = 20.
    EXPECT_EQ(m_Input->mousePosition, Vector2f(20.0f, 10.0f));
    EndFrame();
    // The number of fingers down sets how many buttons are held, not which finger lifts. The first
    // finger goes, yet button 0 stays down and button 2 is released.
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchEnded, 1100, 1000);
    BeginFrame();
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey));
    EXPECT_TRUE(m_Input->GetKey(kFirstMouseButtonKey + 1));
    EXPECT_FALSE(m_Input->GetKey(kFirstMouseButtonKey + 2));
    EndFrame();
}

TEST_F(WindowInputTest, OneFingerOnlyWithoutMultiTouch)
{
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    tracker.SetMultiTouchEnabled(false);
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchBegan, 1000, 1000);
    BeginFrame();
    EndFrame();
    // The first finger is still down, so this one is ignored and the count stays at 1.
    tracker.AddTouchEvent(2, 50.0f, 10.0f, kTouchBegan, 1010, 1000);
    BeginFrame();
    EXPECT_EQ(tracker.GetTouchCount(), 1);
    EndFrame();
    // Once the first touch has ended and left its slot, the second source can start a touch of its
    // own.
    tracker.AddTouchEvent(1, 10.0f, 10.0f, kTouchEnded, 1020, 1000);
    BeginFrame();
    EndFrame();
    BeginFrame();
    EndFrame();
    tracker.AddTouchEvent(2, 50.0f, 10.0f, kTouchBegan, 1030, 1000);
    BeginFrame();
    EXPECT_EQ(tracker.GetTouchCount(), 1);
    EndFrame();
}

TEST_F(WindowInputTest, ExpiringAFreeSlotIsReported)
{
    LogCapture log;
    // No touch has begun in this test, so slot 7 is free. The call must log exactly this one
    // error.
    GetRawInput()->GetTouchTracker().ExpireTouch(7);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Trying to expire empty touch slot!"}));
}

TEST_F(WindowInputTest, WithoutTouchEntryPointsTouchStaysOffSilently)
{
    // Touch is reset first so that the initialization below starts afresh with the system
    // functions withheld. They are given back right after the call, and the second reset keeps the
    // result from reaching later tests.
    ResetTouchInputForTests();
    Win32TestWithholdTouchFunctions(true);
    LogCapture log;
    InitializeTouchInput(m_Window);
    Win32TestWithholdTouchFunctions(false);
    // No message of any type is allowed, not just no errors: a system without touch is an ordinary
    // case.
    EXPECT_TRUE(log.Messages().empty());
    ResetTouchInputForTests();
}

TEST_F(WindowInputTest, ManyMessagesOverManyFramesKeepTheBuffersBounded)
{
    for (int frame = 0; frame < 1000; ++frame)
    {
        for (int i = 0; i < 20; ++i)
        {
            // Even steps press and odd steps release, and the letter changes with each step. A is
            // pressed and B released, so many keys get repeated presses without a release of their
            // own.
            Win32HeadlessKey(m_Window, 'A' + UINT(i % 26), (i & 1) == 0, false);
            Win32HeadlessMouseMove(m_Window, i, frame % 400);
            Win32HeadlessRawMouse(1, -1, 0, 0);
            Win32HeadlessText(m_Window, "x");
            Win32HeadlessMouseButton(m_Window, i % 3, (i & 1) == 0, i, i);
        }
        // In each hundred frames the input is inactive from frame 50 to 59 while messages keep
        // coming. The switch comes before BeginFrame, so this frame's messages are still waiting
        // when the focus changes.
        if (frame % 100 == 50)
            DeactivateInput();
        if (frame % 100 == 60)
            ActivateInput();
        BeginFrame();
        EndFrame();
    }
    // After 100,000 injected inputs the key buffer still has its original capacity, the event
    // queue is empty and no input handle is open.
    EXPECT_EQ(GetRawInput()->GetKeyEvents().capacity(), RawInput::kKeyEventCapacity);
    EXPECT_EQ(GetInputEventQueue().GetEventCount(), 0u);
    EXPECT_EQ(Win32TestOpenInputHandles(), 0);
}
