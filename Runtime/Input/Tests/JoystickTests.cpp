// HID joysticks and XInput pads over the scripted device source: devices
// reach a real window of the Win32 layer through the same calls the
// player's window procedure makes, and frames are the layer's begin step
// around the manager's own.
#include <atomic>
#include <chrono>
#include <cmath>
#include <linux/input.h>
#include <string>
#include <thread>
#include <vector>

#include "External/HID/Hid.h"
#include "External/HID/TestSupport/ScriptedHidSource.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "External/XInput/XInput.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Input/HidJoystick.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Input/XInputControllers.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The screen-window hook takes no argument and captures nothing, so it reads the window from here.
HWND g_JoystickTestWindow = nullptr;
// Atomic because the window procedure counts on the main thread while a helper thread polls the
// value.
std::atomic<int> g_DeviceChangeMessages{0};

// The input layer sees each message first, and only what it leaves unhandled goes to the default
// procedure. Device changes are counted before that, so the count includes those the layer answers
// itself.
LRESULT JoystickTestWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE)
        ++g_DeviceChangeMessages;
    bool handled = false;
    const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
    if (handled)
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// All scripted devices share one vendor and product id, which also appear in the device path. Only
// the node, and with it the path, tells two of them apart.
HidSourceDescription Stick(const std::string& node, const std::string& name, std::vector<uint16_t> keys, std::vector<HidSourceAxis> axes)
{
    HidSourceDescription d;
    d.node = node;
    d.vendor = 0x1234;
    d.product = 0x5678;
    d.name = name;
    d.keys = std::move(keys);
    d.axes = std::move(axes);
    return d;
}

std::vector<uint16_t> Buttons(uint16_t first, int count)
{
    std::vector<uint16_t> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(uint16_t(first + i));
    return keys;
}

// A plain pad: X, Y, Rx, Ry (-32768..32767), a hat and 8 buttons from BTN_A.
HidSourceDescription Pad(const std::string& node, const std::string& name)
{
    return Stick(node, name, Buttons(BTN_A, 8),
                 {{ABS_X, -32768, 32767, 0},
                  {ABS_Y, -32768, 32767, 0},
                  {ABS_RX, -32768, 32767, 0},
                  {ABS_RY, -32768, 32767, 0},
                  {ABS_HAT0X, -1, 1, 0},
                  {ABS_HAT0Y, -1, 1, 0}});
}

// A pad of the console kind: the triggers on Z and RZ (0..255).
HidSourceDescription ConsolePad(const std::string& node, const std::string& name)
{
    return Stick(node, name, Buttons(BTN_A, 11),
                 {{ABS_X, -32768, 32767, 0},
                  {ABS_Y, -32768, 32767, 0},
                  {ABS_Z, 0, 255, 0},
                  {ABS_RX, -32768, 32767, 0},
                  {ABS_RY, -32768, 32767, 0},
                  {ABS_RZ, 0, 255, 0},
                  {ABS_HAT0X, -1, 1, 0},
                  {ABS_HAT0Y, -1, 1, 0}});
}

HidSourceEvent Key(uint16_t code, bool down) { return {EV_KEY, code, down ? 1 : 0}; }
HidSourceEvent Abs(uint16_t code, int32_t value) { return {EV_ABS, code, value}; }

// The layer appends the system's own text to its log lines. Building the expectation from the same
// call keeps the tests independent of the exact wording.
std::string SystemText(DWORD code) { return winutils::ErrorCodeToMsg(int(code)).c_str(); }

// Fixture that joins a scripted HID source, a real window and an input manager. A test plugs
// devices, calls Start, pushes reports and runs Frame: messages are dispatched, the layer polls
// the devices into their joystick states and applies those to the manager, and the manager then
// computes its axes. EndFrame closes the frame. TearDown also checks that no handle, stream or
// joystick state is left.
class JoystickTest : public ManagerTest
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
        // The layer's frame step finds the manager through this slot, so it must be filled before
        // a test runs a frame.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = &JoystickTestWndProc;
        cls.lpszClassName = u"VelkaJoystickTest";
        RegisterClassExW(&cls);
        m_Window = CreateWindowExW(0, u"VelkaJoystickTest", u"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        ShowWindow(m_Window, SW_SHOW);
        g_JoystickTestWindow = m_Window;
        InputHooks hooks;
        hooks.getScreenSize = [](int* w, int* h) { *w = 640, *h = 480; };
        hooks.getScreenDPI = [] { return 96.0f; };
        hooks.getScreenWindow = [] { return g_JoystickTestWindow; };
        SetInputHooks(hooks);
        ResetWindowInputForTests();
        // The source has to be in place before InitializeRawInput, which lists the devices present
        // at start-up.
        SetHidDeviceSource(&m_Source);
        HidTestReset();
        XInputTestReset();
        InstallXInputModules();
        // Taken last, once the resets are done and the modules installed, so that later
        // differences come from the input layer alone. TearDown compares against it after shutting
        // the layer down.
        m_BaseHandles = HidTestOpenHandles();
    }
    void TearDown() override
    {
        // Shutdown comes before the checks because the running layer itself holds device handles,
        // a notification and references to joystick states.
        ShutdownRawInput();
        EXPECT_EQ(HidTestOpenHandles(), m_BaseHandles);
        EXPECT_EQ(GetLiveJoystickStatesForTests(), 0);
        XInputTestReset();
        EXPECT_EQ(m_Source.OpenStreams(), 0);
        SetHidDeviceSource(nullptr);
        HidTestReset();
        // A test may leave modules withheld, as WithoutXInputThePadHasNoTriggerAxes does. Undoing
        // it here keeps that from reaching the next test.
        Win32TestWithholdModule("xinput1_3.dll", false);
        Win32TestWithholdModule("xinput9_1_0.dll", false);
        Win32TestWithholdExport("xinput1_3.dll", "XInputGetState", false);
        DestroyWindow(m_Window);
        UnregisterClassW(u"VelkaJoystickTest", nullptr);
        SetInputHooks(InputHooks());
        // The slot is emptied before the base class tears down, so the manager cannot be reached
        // through it afterwards.
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        ManagerTest::TearDown();
        s_Unregistered.clear();
        CleanupKeyNames();
    }
    void Start()
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(InitializeRawInput(m_Window));
        ActivateInput();
    }
    // Messages are drained first, so an arrival or removal is handled before the devices are
    // polled and applied. Nothing is cleared here: a test looks at the keys after Frame and then
    // calls EndFrame, without which the transitions would run on into the next frame.
    void Frame()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchPlayerMessage(m);
        InputBeginFrame();
        m_Input->InputProcess(0.1);
    }
    void EndFrame() { m_Input->ClearFrameInput(); }
    // Counts joysticks from 1, as the key names do, because row 0 of the table is the merged row.
    // State counts from 0, so Axis(1, ...) and State(0) belong to the same device.
    float Axis(int joystick, int axis) const { return m_Input->GetJoystickAxis(joystick, axis); }
    static const JoystickState* State(int number)
    {
        // Needs a running layer. A number without a state gives null, and the state remains owned
        // by the map.
        auto it = GetRawInput()->GetJoystickStates().find(number);
        return it != GetRawInput()->GetJoystickStates().end() ? it->second : nullptr;
    }
    std::vector<std::string> Names()
    {
        std::vector<VelkaStr> names;
        GetJoystickNames(names);
        std::vector<std::string> out;
        for (const VelkaStr& n : names)
            out.emplace_back(n.c_str());
        return out;
    }

    ScriptedHidSource m_Source;
    InputManager* m_Input = nullptr;
    HWND m_Window = nullptr;
    int m_BaseHandles = 0;
};
} // namespace

TEST(JoystickValueCaps, ClassifyByTheTopLevelPage)
{
    struct Case
    {
        unsigned page, usage;
        int32_t min, max;
        bool kept;
        uint16_t kind, sub;
        int32_t recordMax;
    };
    // Columns are page, usage, minimum, maximum, kept, kind, sub-index and recorded maximum. Kind
    // 0 is an axis numbered from its usage (0x35 - 0x30 = 5), kind 1 a slider, kind 2 a hat. Page
    // 2 accepts only its own usages here, so 0x30 is refused there. A hat needs eight positions: 0
    // to 7 and 1 to 8 pass, 0 to 3 does not.
    const Case cases[] = {
        {1, 0x30, 0, 255, true, 0, 0, 255},
        {1, 0x35, 0, 1023, true, 0, 5, 1023},
        {1, 0x31, -5, 0x12345, true, 0, 1, 0x2345}, // low 16 bits of the maximum, minimum 0
        {1, 0x36, 0, 255, true, 1, 0, 255},
        {1, 0x38, 0, 255, true, 1, 0, 255},
        {2, 0xBB, 0, 255, true, 1, 0, 255},
        {2, 0xBA, 0, 255, true, 0, 2, 255},
        {1, 0xBA, 0, 255, false, 0, 0, 0}, // rudder only on page 2
        {2, 0x30, 0, 255, false, 0, 0, 0},
        {1, 0x39, 0, 7, true, 2, 0, 7},
        {1, 0x39, 1, 8, true, 2, 0, 8},
        {1, 0x39, 0, 3, false, 0, 0, 0},
        {1, 0x40, 0, 255, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Counters start afresh for each case, which is why each slider and hat here expects
        // sub-index 0.
        int sliders = 0, hats = 0;
        ValueRecord record;
        EXPECT_EQ(ClassifyValueCap(c.page, c.usage, c.min, c.max, 9, sliders, hats, record), c.kept) << std::hex << c.usage;
        if (!c.kept)
            continue;
        EXPECT_EQ(record.kind, c.kind) << std::hex << c.usage;
        EXPECT_EQ(record.subIndex, c.sub) << std::hex << c.usage;
        EXPECT_EQ(record.maximum, c.recordMax) << std::hex << c.usage;
        // Only hats keep their minimum, since their positions may begin at 1. For axes and sliders
        // it is recorded as 0, even when the device reports -5.
        EXPECT_EQ(record.minimum, c.kind == 2 ? c.min : 0);
        EXPECT_EQ(record.dataIndex, 9);
    }
    // At most two sliders and four hats, numbered as found.
    int sliders = 0, hats = 0;
    // The counters now run on across calls. The third slider and the fifth hat are refused, which
    // the loops record as -1.
    ValueRecord record;
    std::vector<int> subIndices;
    for (int i = 0; i < 3; ++i)
        subIndices.push_back(ClassifyValueCap(1, 0x36, 0, 255, 0, sliders, hats, record) ? record.subIndex : -1);
    for (int i = 0; i < 5; ++i)
        subIndices.push_back(ClassifyValueCap(1, 0x39, 0, 7, 0, sliders, hats, record) ? record.subIndex : -1);
    EXPECT_EQ(subIndices, (std::vector<int>{0, 1, -1, 0, 1, 2, 3, -1}));
}

TEST(JoystickValueCaps, StableSortByKindThenSubIndex)
{
    // Fields are kind, sub-index, data index, minimum and maximum. Records 13 and 14 compare
    // equal, so a stable sort is needed to keep them in the order the device listed them; the
    // sorted order decides which table column a control gets.
    std::vector<ValueRecord> records = {{2, 0, 10, 0, 7},   {1, 0, 11, 0, 255}, {0, 3, 12, 0, 255},
                                        {0, 2, 13, 0, 255}, {0, 2, 14, 0, 255}, {0, 0, 15, 0, 255}};
    std::stable_sort(records.begin(), records.end(), CompareValueRecords);
    std::vector<int> order;
    for (const ValueRecord& r : records)
        order.push_back(r.dataIndex);
    EXPECT_EQ(order, (std::vector<int>{15, 13, 14, 12, 11, 10}));
}

TEST(JoystickValueCaps, GameControllerAndSystemControlUsages)
{
    // On page 1, usage 4 is a joystick, 5 a game pad, 2 a mouse and 6 a keyboard. Page 2 is
    // accepted as a game controller as a whole.
    EXPECT_TRUE(IsGameController(1, 4));
    EXPECT_TRUE(IsGameController(1, 5));
    EXPECT_TRUE(IsGameController(2, 0x99));
    EXPECT_FALSE(IsGameController(1, 6));
    EXPECT_FALSE(IsGameController(1, 2));
    EXPECT_TRUE(IsSystemOrConsumerControl(1, 0x80));
    EXPECT_TRUE(IsSystemOrConsumerControl(12, 1));
    EXPECT_FALSE(IsSystemOrConsumerControl(1, 5));
}

TEST_F(JoystickTest, StickAxesAndHatReachTheAxisTable)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    Start();
    // Controls fill the columns in sorted order without gaps: X, Y, Rx and Ry take 0 to 3 and the
    // hat takes 4 and 5. The stick's Y keeps its sign, so -32768 reads -1.
    m_Source.PushReport("event0", {Abs(ABS_X, 32767), Abs(ABS_Y, -32768), Abs(ABS_RX, -32768), Abs(ABS_RY, 32767), Abs(ABS_HAT0X, 1)});
    Frame();
    EXPECT_EQ(Axis(1, 0), 1.0f);
    EXPECT_EQ(Axis(1, 1), -1.0f);
    EXPECT_EQ(Axis(1, 2), -1.0f);
    EXPECT_EQ(Axis(1, 3), 1.0f);
    // Hat 2 (right) is (1, 0).
    EXPECT_EQ(Axis(1, 4), 1.0f);
    EXPECT_EQ(Axis(1, 5), 0.0f);
    EndFrame();
    struct HatCase
    {
        int x, y;
        float ax, ay;
    };
    // The source reports up as -1, and the axis table has up as +1. Diagonals are unit vectors, so
    // each part is 0.7071 rather than 1, and the centred hat brings both columns back to 0.
    const HatCase hats[] = {{0, -1, 0.0f, 1.0f},
                            {1, -1, 0.70710677f, 0.70710677f},
                            {-1, 1, -0.70710677f, -0.70710677f},
                            {0, 1, 0.0f, -1.0f},
                            {0, 0, 0.0f, 0.0f}};
    for (const HatCase& h : hats)
    {
        m_Source.PushReport("event0", {Abs(ABS_HAT0X, h.x), Abs(ABS_HAT0Y, h.y)});
        Frame();
        EXPECT_EQ(Axis(1, 4), h.ax) << h.x << "," << h.y;
        EXPECT_EQ(Axis(1, 5), h.ay) << h.x << "," << h.y;
        EndFrame();
    }
}

TEST_F(JoystickTest, ByteRangeMapsEndsToPlusMinusOne)
{
    m_Source.Plug(Stick("event0", "Wheel", Buttons(BTN_TRIGGER, 4), {{ABS_X, 0, 255, 0}}), false);
    Start();
    // The mapping is 2 * raw / 255 - 1. A byte range has no exact middle, so 128 gives (256 - 255)
    // / 255 = 1/255 and not 0; 64 gives (128 - 255) / 255.
    const std::pair<int, float> cases[] = {{0, -1.0f}, {255, 1.0f}, {128, 1.0f / 255.0f}, {64, -127.0f / 255.0f}};
    for (const auto& [raw, expected] : cases)
    {
        m_Source.PushReport("event0", {Abs(ABS_X, raw)});
        Frame();
        EXPECT_FLOAT_EQ(Axis(1, 0), expected) << raw;
        EndFrame();
    }
}

TEST_F(JoystickTest, EmptyRangesGetNoHandlerAndStayZero)
{
    // X never moves; Y's maximum 65536 leaves 0 in its low 16 bits; Rx works.
    m_Source.Plug(Stick("event0", "Odd", Buttons(BTN_TRIGGER, 2), {{ABS_X, 5, 5, 5}, {ABS_Y, 0, 65536, 0}, {ABS_RX, 0, 100, 0}}), false);
    Start();
    m_Source.PushReport("event0", {Abs(ABS_Y, 70), Abs(ABS_RX, 100)});
    Frame();
    EXPECT_EQ(Axis(1, 0), 0.0f);
    EXPECT_EQ(Axis(1, 1), 0.0f);
    // Rx is found in column 2: controls with an empty range still take up their columns, so the
    // axis numbers of those behind them do not shift.
    EXPECT_EQ(Axis(1, 2), 1.0f);
    // Dividing by a range of zero would leave an infinity or a NaN in the state, and comparisons
    // in later steps would go wrong quietly.
    for (float a : State(0)->axes)
        EXPECT_TRUE(std::isfinite(a));
}

TEST_F(JoystickTest, TwoControllersNumberedInOrderAndReplugKeepsTheNumber)
{
    EXPECT_EQ(StringToKey("joystick 1 button 0"), 350);
    EXPECT_EQ(StringToKey("joystick 2 button 0"), 370);
    m_Source.Plug(Pad("event3", "Pad A"), false);
    m_Source.Plug(Pad("event5", "Pad B"), false);
    Start();
    // The press sets two codes: the second joystick's own, 330 + 40 + 0 = 370, and the shared 330
    // for any joystick.
    m_Source.PushReport("event5", {Key(BTN_A, true)});
    Frame();
    EXPECT_TRUE(m_Input->GetKey(370));
    EXPECT_FALSE(m_Input->GetKey(350));
    EXPECT_TRUE(m_Input->GetKey(StringToKey("joystick button 0")));
    EndFrame();

    LogCapture log;
    // The second argument tells the source to send the window a device-change message. Without it,
    // the layer learns of the removal only when a read fails.
    m_Source.Unplug("event3", true);
    Frame();
    EndFrame();
    m_Source.Plug(Pad("event3", "Pad A"), true);
    Frame();
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Joystick disconnected (\"Pad A\")."}));
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Joystick reconnected (\"Pad A\")."}));
    m_Source.PushReport("event3", {Key(BTN_A, true)});
    EndFrame();
    Frame();
    EXPECT_TRUE(m_Input->GetKey(350));
    // The returning pad is recognised by its path and reopens its old entry, so the list does not
    // grow and its buttons are still found from 350 on.
    EXPECT_EQ(GetRawInput()->GetDevices().size(), 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pad A", "Pad B"}));

    // A new controller gets the next number, never a freed one.
    m_Source.Plug(Pad("event9", "Pad C"), true);
    Frame();
    EXPECT_EQ(log.Messages(LogType_Log).back(), "Joystick connected (\"Pad C\").");
    // Device numbers count from 0, so 2 is the third controller added.
    EXPECT_EQ(GetRawInput()->GetDevices().back()->GetJoystickNumber(), 2);
}

TEST_F(JoystickTest, DevicePathsMatchIgnoringCaseAndTheQuestionMarkPrefix)
{
    m_Source.Plug(Pad("event1", "Pad A"), false);
    Start();
    std::u16string path = GetRawInput()->GetDevices()[0]->GetPath();
    ASSERT_EQ(path.substr(0, 4), u"\\\\?\\");
    std::u16string other = path;
    other[1] = u'?';
    other[2] = u'?';
    for (char16_t& c : other)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    LogCapture log;
    GetRawInput()->OnDeviceChange(other.c_str(), false);
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Joystick disconnected (\"Pad A\")."}));
    // Already closed: nothing more.
    GetRawInput()->OnDeviceChange(other.c_str(), false);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(JoystickTest, KeyboardsAndUnreadableDevicesAreDroppedSilently)
{
    m_Source.Plug(Stick("event0", "Keyboard", {KEY_A, KEY_B}, {}), false);
    Start();
    EXPECT_TRUE(GetRawInput()->GetDevices().empty());
    LogCapture log;
    m_Source.Plug(Stick("event1", "Keyboard 2", {KEY_A, KEY_B}, {}), true);
    Frame();
    HidSourceDescription locked = Pad("event2", "Locked");
    // Plugged without a message, so that the open error can be set before the test reports the
    // arrival by hand. The path must be the one the source gives to this node.
    m_Source.Plug(locked, false);
    // Readable at the arrival, denied at opening.
    std::u16string path = u"\\\\?\\HID#VID_1234&PID_5678#event2#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    m_Source.SetOpenError("event2", ERROR_ACCESS_DENIED);
    GetRawInput()->OnDeviceChange(path.c_str(), true);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(GetRawInput()->GetDevices().empty());
}

TEST_F(JoystickTest, ButtonsPastTwentyChangeBitsButHaveNoCodes)
{
    m_Source.Plug(Stick("event0", "Big", Buttons(BTN_TRIGGER, 32), {{ABS_X, 0, 255, 128}}), false);
    Start();
    EXPECT_EQ(GetRawInput()->GetDevices()[0]->GetButtonCount(), 32);
    // Only the first 20 buttons have codes. Applied without a check, button 25 would be 350 + 25 =
    // 375, which is button 5 of the second joystick.
    m_Source.PushReport("event0", {Key(BTN_TRIGGER + 19, true), Key(BTN_TRIGGER + 25, true)});
    // Polled directly, since Frame would already have applied the buffered events and the test
    // could not look at them.
    ASSERT_TRUE(GetRawInput()->PollDevices());
    EXPECT_EQ(State(0)->buttonEvents, (std::vector<std::pair<int, bool>>{{19, true}, {25, true}}));
    Frame(); // polls nothing new, applies the buffered events
    EXPECT_TRUE(m_Input->GetKey(StringToKey("joystick 1 button 19")));
    EXPECT_TRUE(m_Input->GetKey(StringToKey("joystick button 19")));
    for (int b = 0; b < 19; ++b)
        EXPECT_FALSE(m_Input->GetKey(StringToKey(Format("joystick 1 button %d", b))));
}

TEST_F(JoystickTest, AFloodIsReadAThousandReportsAFrame)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    Start();
    // Presses and releases alternate, so each report changes the button and adds one event. A
    // thousand are read in one poll, the other 500 in the next, and none is lost; the cap keeps a
    // device that reports without pause from holding up the frame.
    for (int i = 0; i < 1500; ++i)
        m_Source.PushReport("event0", {Key(BTN_A, i % 2 == 0)});
    ASSERT_TRUE(GetRawInput()->PollDevices());
    EXPECT_EQ(State(0)->buttonEvents.size(), 1000u);
    ASSERT_TRUE(GetRawInput()->PollDevices());
    EXPECT_EQ(State(0)->buttonEvents.size(), 1500u);
    ASSERT_TRUE(GetRawInput()->PollDevices());
    EXPECT_EQ(State(0)->buttonEvents.size(), 1500u);
}

TEST_F(JoystickTest, DeactivationReleasesEverything)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    Start();
    m_Source.PushReport("event0", {Key(BTN_A, true), Abs(ABS_X, 32767)});
    Frame();
    ASSERT_TRUE(m_Input->GetKey(350));
    EndFrame();
    // Deactivation clears the joystick state, but the manager sees the releases and the zero axis
    // only when the next frame applies them.
    DeactivateInput();
    Frame();
    EXPECT_FALSE(m_Input->GetKey(350));
    EXPECT_FALSE(m_Input->GetKey(StringToKey("joystick button 0")));
    EXPECT_EQ(Axis(1, 0), 0.0f);
    EndFrame();
    // The held button is news again after activation.
    ActivateInput();
    // The report repeats a button the device has kept down. It counts as a change only because
    // deactivation cleared the remembered button bits.
    m_Source.PushReport("event0", {Key(BTN_A, true)});
    Frame();
    EXPECT_TRUE(m_Input->GetKey(350));
}

TEST_F(JoystickTest, UnpluggedStickStaysAppliedUntilDeactivation)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    Start();
    m_Source.PushReport("event0", {Key(BTN_B, true), Abs(ABS_X, 32767)});
    Frame();
    EndFrame();
    m_Source.Unplug("event0", true);
    // No report says that the button went up, so the last state is applied again each frame.
    // Several rounds show that it lasts, and is not just one late frame.
    for (int i = 0; i < 3; ++i)
    {
        Frame();
        EXPECT_EQ(Axis(1, 0), 1.0f);
        EXPECT_TRUE(m_Input->GetKey(351));
        EndFrame();
    }
    DeactivateInput();
    Frame();
    EXPECT_EQ(Axis(1, 0), 0.0f);
    EXPECT_FALSE(m_Input->GetKey(351));
}

TEST_F(JoystickTest, TheSharedButtonCodeIsReleasedByEitherJoystick)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    m_Source.Plug(Pad("event1", "Pad B"), false);
    Start();
    m_Source.PushReport("event0", {Key(BTN_A, true)});
    m_Source.PushReport("event1", {Key(BTN_A, true)});
    Frame();
    EndFrame();
    // The shared code follows the last change from whichever joystick and keeps no count of
    // holders, so Pad B's release clears it although Pad A still holds its button. The joysticks'
    // own codes stay separate.
    m_Source.PushReport("event1", {Key(BTN_A, false)});
    Frame();
    EXPECT_FALSE(m_Input->GetKey(StringToKey("joystick button 0")));
    EXPECT_TRUE(m_Input->GetKey(350));
    EXPECT_FALSE(m_Input->GetKey(370));
}

TEST_F(JoystickTest, NamesKeepAHoleForAClosedDevice)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    m_Source.Plug(Pad("event1", "Pad B"), false);
    m_Source.Plug(Pad("event2", "Pad C"), false);
    Start();
    m_Source.Unplug("event1", true);
    Frame();
    // The position in the list is the joystick number. Dropping the closed entry would move Pad C
    // to the number of Pad B.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pad A", "", "Pad C"}));
}

TEST_F(JoystickTest, EnumerationFailuresAreReported)
{
    struct Case
    {
        const char* function;
        int call;
        DWORD error;
        bool initialized;
        LogType type;
        std::string message;
    };
    // The call number picks the step: the first list call asks for the count, the second for the
    // devices; the first info call asks for the details, the second for the name. Failing to list
    // is an error that stops initialization. Failing on one device is a warning, and only that
    // device is left out.
    const Case cases[] = {
        {"GetRawInputDeviceList", 1, ERROR_READ_FAULT, false, LogType_Error,
         "<RI> Failed to get device count:\r\n" + SystemText(ERROR_READ_FAULT)},
        {"GetRawInputDeviceList", 2, ERROR_READ_FAULT, false, LogType_Error,
         "<RI> Failed to get devices:\r\n" + SystemText(ERROR_READ_FAULT)},
        {"GetRawInputDeviceInfoW", 1, ERROR_READ_FAULT, true, LogType_Warning,
         "<RI> Failed to get device info:\r\n" + SystemText(ERROR_READ_FAULT)},
        {"GetRawInputDeviceInfoW", 2, ERROR_READ_FAULT, true, LogType_Warning,
         "<RI> Failed to get device name:\r\n" + SystemText(ERROR_READ_FAULT)},
    };
    m_Source.Plug(Pad("event0", "Pad A"), false);
    for (const Case& c : cases)
    {
        HidTestFailCall(c.function, c.call, c.error);
        LogCapture log;
        EXPECT_EQ(InitializeRawInput(m_Window), c.initialized) << c.message;
        EXPECT_EQ(log.Messages(c.type), (std::vector<std::string>{c.message}));
        // After a failed initialization there may be no object to ask.
        if (GetRawInput() != nullptr)
        {
            EXPECT_TRUE(GetRawInput()->GetDevices().empty());
        }
        ShutdownRawInput();
        // Takes the planned failure back, so that it cannot strike in the next case.
        HidTestFailCall(c.function, 0, 0);
    }
}

TEST_F(JoystickTest, EveryOpeningStepFailsWithItsMessage)
{
    struct Case
    {
        const char* function;
        int call;
        DWORD error;
        std::string message; // empty: silent
    };
    const std::string read = SystemText(ERROR_READ_FAULT);
    // The cases go through the opening of a device in order, so each later one fails with more
    // already acquired. A denied file and the two "invalid" errors are silent because they are
    // ordinary for devices that cannot be used as joysticks. The "1e" in the second case is the
    // read-fault code 30 in hexadecimal.
    const Case cases[] = {
        {"CreateFileW", 1, ERROR_ACCESS_DENIED, ""},
        {"CreateFileW", 1, ERROR_READ_FAULT, "<RI.Hid> Failed to create device file:\r\n 1e " + read},
        {"HidD_GetPreparsedData", 1, ERROR_INVALID_FUNCTION, ""},
        {"HidD_GetPreparsedData", 1, ERROR_INVALID_PARAMETER, ""},
        {"HidD_GetPreparsedData", 1, ERROR_READ_FAULT, "<RI.Hid> Failed to get preparsed data: " + read},
        {"HidP_GetCaps", 1, DWORD(HIDP_STATUS_INVALID_PREPARSED_DATA), "<RI.Hid> Failed to get device caps (0xc0110001) for Pad A."},
        {"HidP_GetButtonCaps", 1, DWORD(HIDP_STATUS_INVALID_PREPARSED_DATA), "<RI.Hid> Failed to get button caps (0xc0110001) for Pad A."},
        {"HidP_GetValueCaps", 1, DWORD(HIDP_STATUS_INVALID_PREPARSED_DATA), "<RI.Hid> Failed to get value caps (0xc0110001) for Pad A."},
        {"HidP_MaxDataListLength", 1, 0, "<RI.Hid> Failed to get maximum data list length."},
        {"CreateFileW", 2, ERROR_READ_FAULT, "<RI.Hid> Failed to open asynchronous device handle:\r\n" + read},
        {"CreateEventW", 1, ERROR_READ_FAULT, "<RI.Hid> Failed to create input event for Pad A:\r\n" + read},
        {"ReadFile", 1, ERROR_READ_FAULT, "<RI.Hid> Failed to start reading input report for Pad A:\r\n" + read},
    };
    m_Source.Plug(Pad("event0", "Pad A"), false);
    for (const Case& c : cases)
    {
        HidTestFailCall(c.function, c.call, c.error);
        LogCapture log;
        ASSERT_TRUE(InitializeRawInput(m_Window));
        const std::vector<std::string> expected = c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.function << " " << c.call;
        EXPECT_TRUE(GetRawInput()->GetDevices().empty()) << c.function;
        ShutdownRawInput();
        // Whatever the step, the handles and streams opened before it must have been closed again.
        // The count is taken after shutdown because the layer has a handle of its own while it
        // runs.
        EXPECT_EQ(HidTestOpenHandles(), m_BaseHandles) << c.function;
        EXPECT_EQ(m_Source.OpenStreams(), 0) << c.function;
        HidTestFailCall(c.function, 0, 0);
    }
}

TEST_F(JoystickTest, ReadFailuresSplitByError)
{
    m_Source.Plug(Pad("event0", "Pad A"), false);
    Start();
    const std::string read = SystemText(ERROR_READ_FAULT);
    {
        // A failed result is said and the next read starts.
        HidTestFailCall("GetOverlappedResult", 1, ERROR_READ_FAULT);
        LogCapture log;
        EXPECT_TRUE(GetRawInput()->PollDevices());
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"<RI.Hid> Failed to read input report:\r\n" + read}));
    }
    {
        // A failed start stops the frame's application.
        m_Source.PushReport("event0", {Key(BTN_A, true)});
        // The failing call is the one that starts the next read after the report was taken. The
        // press is therefore already buffered in the joystick state and survives until a frame
        // gets through.
        HidTestFailCall("ReadFile", 1, ERROR_READ_FAULT);
        LogCapture log;
        Frame();
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"<RI.Hid> Failed to start reading input report:\r\n" + read}));
        EXPECT_FALSE(m_Input->GetKey(350));
        EndFrame();
        // The buffered press is applied in a later frame.
        Frame();
        EXPECT_TRUE(m_Input->GetKey(350));
    }
    {
        // A removal seen by the read closes the device with a warning.
        m_Source.Unplug("event0", false);
        LogCapture log;
        EXPECT_FALSE(GetRawInput()->PollDevices());
        EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Joystick disconnected (\"Pad A\")."}));
        EXPECT_FALSE(GetRawInput()->GetDevices()[0]->IsOpen());
    }
}

TEST_F(JoystickTest, ArrivalsAndRemovalsComeAsDeviceChangeMessages)
{
    Start();
    LogCapture log;
    m_Source.Plug(Pad("event4", "Pad A"), true);
    Frame();
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Joystick connected (\"Pad A\")."}));
    // A second arrival of a present node (its permissions changed) is no news.
    m_Source.Plug(Pad("event4", "Pad A"), true);
    Frame();
    EXPECT_EQ(log.Messages().size(), 1u);
    m_Source.Unplug("event4", true);
    Frame();
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Joystick disconnected (\"Pad A\")."}));
    // A broadcast of another class is not ours.
    DEV_BROADCAST_DEVICEINTERFACE_W other = {};
    other.dbcc_size = sizeof(other);
    other.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // Sent rather than posted: the procedure has finished when the call returns, so the log can be
    // checked without running a frame.
    SendMessageW(m_Window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(JoystickTest, AnArrivalWakesABlockedMessageLoop)
{
    Start();
    LogCapture log;
    g_DeviceChangeMessages = 0;
    // Once the message arrived, a post ends the wait; without it the wait
    // never ends and the test's timeout fails it.
    std::thread poster([window = m_Window] {
        while (g_DeviceChangeMessages.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PostMessageW(window, WM_APP, 0, 0);
    });
    m_Source.Plug(Pad("event6", "Pad W"), true);
    MSG m;
    // GetMessageW gives 0 for a quit message and -1 for an error. Testing for more than 0 ends the
    // loop on both instead of dispatching a message that was not filled in.
    while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != WM_APP)
        DispatchPlayerMessage(m);
    // Joined before the checks, because destroying a thread object that is still joinable would
    // end the process.
    poster.join();
    EXPECT_EQ(g_DeviceChangeMessages.load(), 1);
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Joystick connected (\"Pad W\")."}));
}

TEST_F(JoystickTest, PlugCyclesLeaveNothingBehind)
{
    Start();
    for (int i = 0; i < 1000; ++i)
    {
        // Both kinds of pad take turns on one node, so each device returns many times. Their paths
        // differ, which keeps them from being taken for each other.
        m_Source.Plug(i % 2 ? ConsolePad("event0", "Pad") : Pad("event0", "Pad"), true);
        m_Source.PushReport("event0", {Key(BTN_A, true), Abs(ABS_X, 100)});
        Frame();
        EndFrame();
        m_Source.Unplug("event0", true);
        Frame();
        EndFrame();
        // Holds for rounds 50, 150 and so on up to 950, so ten times the layer is switched off and
        // on with no pad plugged in.
        if (i % 100 == 50)
        {
            DeactivateInput();
            ActivateInput();
        }
    }
    // The console pad's path carries the XInput marker: two devices, each
    // reconnected under its own number, each state stuck in the map.
    EXPECT_EQ(GetRawInput()->GetDevices().size(), 2u);
    EXPECT_EQ(GetLiveJoystickStatesForTests(), 2);
    EXPECT_EQ(HidTestOpenHandles(), m_BaseHandles + 1); // the notification
}

TEST_F(JoystickTest, WithoutXInputThePadHasNoTriggerAxes)
{
    Win32TestWithholdModule("xinput1_3.dll", true);
    Win32TestWithholdModule("xinput9_1_0.dll", true);
    m_Source.Plug(ConsolePad("event0", "Console Pad"), false);
    // Capture starts before the layer does, because the loading messages are printed during
    // start-up.
    ConsoleCapture console;
    Start();
    const std::string text = console.Finish();
    EXPECT_NE(text.find("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n"), std::string::npos);
    EXPECT_NE(text.find("XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n"),
              std::string::npos);
    EXPECT_EQ(State(0)->kind, 0);
    m_Source.PushReport("event0", {Abs(ABS_RZ, 255), Abs(ABS_X, 32767)});
    Frame();
    EXPECT_EQ(Axis(1, 0), 1.0f);
    // Columns 8 and 9 are the separate triggers, which come from XInput. Without it they stay 0
    // even though RZ is fully pressed, and the trigger is seen only in the combined axis that the
    // HID report carries.
    EXPECT_EQ(Axis(1, 8), 0.0f);
    EXPECT_EQ(Axis(1, 9), 0.0f);
    // The combined trigger axis sits after X, Y, Rx, Ry... sorted as Z.
    EXPECT_GT(Axis(1, 2), 0.99f);
}

TEST_F(JoystickTest, XInputLoadingFallsBackAndNeedsItsEntryPoint)
{
    {
        Win32TestWithholdModule("xinput1_3.dll", true);
        ConsoleCapture console;
        EXPECT_TRUE(LoadXInput());
        EXPECT_EQ(console.Finish(), "XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        // Unloaded before the newer module is made available again, so the next block starts with
        // nothing loaded.
        UnloadXInput();
        Win32TestWithholdModule("xinput1_3.dll", false);
    }
    {
        // A module that loads but lacks the entry point is a different failure: the older module
        // is not tried, and the load count shows that the first one was released.
        Win32TestWithholdExport("xinput1_3.dll", "XInputGetState", true);
        ConsoleCapture console;
        EXPECT_FALSE(LoadXInput());
        EXPECT_EQ(console.Finish(), "XInputGetState not found in the XInput DLL.\n");
        EXPECT_EQ(Win32TestModuleLoadCount("xinput1_3.dll"), 0);
        Win32TestWithholdExport("xinput1_3.dll", "XInputGetState", false);
    }
    XINPUT_STATE state = {};
    // An arbitrary mark. With no XInput loaded, the call must report a missing device and leave
    // the caller's structure as it was.
    state.dwPacketNumber = 77;
    EXPECT_EQ(GetXInputState(0, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(state.dwPacketNumber, 77u);
    // The marker that counts is "IG_" in the path, in either case. The same vendor and product
    // without it is not an XInput device.
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&IG_00#x"));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\hid#vid_045e&pid_028e&ig_00#x"));
    EXPECT_FALSE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E#x"));
    int index = -1;
    // No index is taken, yet none is free either, because without the library no pad answers at
    // all.
    EXPECT_FALSE(FindFreeXInputUserIndex(0, index));
}

TEST_F(JoystickTest, TwoConsolePadsTakeUserIndicesInOrderWithTriggerAxes)
{
    m_Source.Plug(ConsolePad("event0", "Console A"), false);
    m_Source.Plug(ConsolePad("event1", "Console B"), false);
    Start();
    ASSERT_EQ(State(0)->kind, 1);
    ASSERT_EQ(State(1)->kind, 1);
    EXPECT_EQ(State(0)->xinputUserIndex, 0);
    EXPECT_EQ(State(1)->xinputUserIndex, 1);
    int index = -1;
    // The first argument is a bit mask of the indices already in use. 1 has index 0 taken, so 1 is
    // the answer; 3 has both pads taken, and indices without a connected pad are not offered.
    EXPECT_TRUE(FindFreeXInputUserIndex(1u, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindFreeXInputUserIndex(3u, index));

    // RZ belongs to column 9, scaled from 0 when released to 1 when fully pressed: 128 / 255 is
    // about 0.502.
    m_Source.PushReport("event0", {Abs(ABS_RZ, 128)});
    Frame();
    EXPECT_NEAR(Axis(1, 9), 0.5f, 0.01f);
    EXPECT_EQ(Axis(1, 8), 0.0f);
    EndFrame();

    // The pad's XInput side fails: both triggers read 0 after the next report.
    XInputTestReset();
    m_Source.SetOpenError("event0", ERROR_ACCESS_DENIED);
    m_Source.SetOpenError("event1", ERROR_ACCESS_DENIED);
    m_Source.PushReport("event0", {Abs(ABS_Z, 255)});
    Frame();
    EXPECT_EQ(Axis(1, 8), 0.0f);
    EXPECT_EQ(Axis(1, 9), 0.0f);
}
