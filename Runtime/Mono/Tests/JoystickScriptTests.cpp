// A script reads a game controller end to end: a scripted pad reaches the
// window input layer through the HID layer, a frame applies it, and the
// script logs Input.GetJoystickNames, a joystick axis and button codes.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <string>

#include "External/HID/TestSupport/ScriptedHidSource.h"
#include "External/Win32/WindowInput.h"
#include "External/XInput/XInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// The test's window hands each message to the input layer first. The result counts only when the
// handled flag comes back set; otherwise the message takes the default route.
LRESULT JoystickScriptWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

// Both pads get the same four buttons and two axes, so they differ only by node and name.
HidSourceDescription ScriptPad(const std::string& node, const std::string& name)
{
    HidSourceDescription d;
    d.node = node;
    d.name = name;
    d.keys = {BTN_A, BTN_B, BTN_X, BTN_Y};
    d.axes = {{ABS_X, -32768, 32767, 0}, {ABS_Y, -32768, 32767, 0}};
    return d;
}
} // namespace

TEST(JoystickScript, AScriptSeesThePadsAxisButtonsAndNames)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("JoystickScript.AScriptSeesThePadsAxisButtonsAndNames");
    // InputManager's class is registered before Produce makes one by class ID, and the manager
    // context is set up before the new manager is stored in it.
    StartObjectModel({&RegisterClass_InputManager});
    InitializeManagerContext();
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
    SetManagerPtrInContext(ManagerContext::kInputManager, input);

    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = &JoystickScriptWndProc;
    cls.lpszClassName = u"VelkaJoystickScript";
    RegisterClassExW(&cls);
    HWND window = CreateWindowExW(0, u"VelkaJoystickScript", u"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ScriptedHidSource source;
    source.Plug(ScriptPad("event0", "Pad A"), false);
    source.Plug(ScriptPad("event1", "Pad B"), false);
    // The source is set before raw input starts, with both pads already plugged in. The expected
    // names follow the order of plugging.
    SetHidDeviceSource(&source);
    InstallXInputModules();
    ASSERT_TRUE(InitializeRawInput(window));
    ActivateInput();

    // Only the second pad reports. Its X value is the top of the range declared in ScriptPad, so
    // 32767 reads as 1, and BTN_A is the one button held.
    source.PushReport("event1", {{EV_ABS, ABS_X, 32767}, {EV_KEY, BTN_A, 1}});
    InputBeginFrame();
    input->InputProcess(0.1);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("InputProbe", "Joysticks", nullptr), "Pad A,Pad B|1|False|True");

    // Raw input stops while the window and the source still exist. The source is a local, so the
    // global pointer to it is cleared before the test ends.
    ShutdownRawInput();
    SetHidDeviceSource(nullptr);
    DestroyWindow(window);
    FinishNewTestProcess();
}
