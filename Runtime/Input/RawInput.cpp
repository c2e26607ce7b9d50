/*
 * Gathers mouse, keyboard, touch and game controller input and passes it to the input manager.
 * ProcessInputMessage writes mouse buttons, characters and cursor positions to the manager at
 * once, while raw mouse motion and key changes wait in the RawInput object until Update hands them
 * over with the joystick state. InputBeginFrame runs that Update, after device arrivals and
 * removals have been delivered. One global RawInput exists between InitializeRawInput and
 * ShutdownRawInput. An unplugged controller is closed but stays in the device list, so a reconnect
 * can find it by path.
 */
#include "Runtime/Input/RawInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "External/HID/Hid.h"
#include "External/Win32/WindowInput.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/VirtualKeyTable.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/XInputControllers.h"

namespace
{
RawInput* s_RawInput = nullptr;
HWND s_CaptureWindow = nullptr;
// Number of button presses holding the capture, so that letting go of one of two held buttons does
// not end it.
int s_CaptureCount = 0;
// Mouse trails switched off for full screen (0: nothing saved).
int s_SavedMouseTrails = 0;
// A high surrogate waiting for its low half.
char16_t s_PendingHighSurrogate = 0;
HDEVNOTIFY s_DeviceNotification = nullptr;
constexpr size_t kMaxDevicePath = 1024;

// "\??\" prefixes become "\\?\", the form the device list gives.
std::u16string NormalizeDevicePath(const char16_t* path)
{
    std::u16string copy;
    // A null path gives an empty string, and anything beyond 1024 units is cut off.
    for (size_t i = 0; path != nullptr && path[i] != 0 && i < kMaxDevicePath; ++i)
        copy += path[i];
    if (copy.size() >= 3 && copy[0] == u'\\' && copy[1] == u'?' && copy[2] == u'?')
        copy[1] = u'\\';
    return copy;
}

bool SameDevicePath(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    // Folds ASCII letters only; all other units have to match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// These values are positions in the key name table, for example 271 for "enter" and 313 for "alt
// gr", so both places must change together.
constexpr int kKeyReturn = 13;
constexpr int kKeyEnter = 271;
constexpr int kKeyRightShift = 303;
constexpr int kKeyLeftShift = 304;
constexpr int kKeyRightCtrl = 305;
constexpr int kKeyLeftCtrl = 306;
constexpr int kKeyRightAlt = 307;
constexpr int kKeyLeftAlt = 308;
constexpr int kKeyAltGr = 313;
constexpr int kLastMouseButtonKey = 329;
constexpr int kLastKeyboardKey = 322;

// Reads the thread's last error, so it has to run before another system call can replace that
// value.
VelkaStr SystemErrorText() { return winutils::ErrorCodeToMsg(int(GetLastError())); }

// Floor as truncation after moving negative values down by one step below 1.
int FloorfToIntForInput(float value) { return int(value >= 0.0f ? value : value - 0.99999994f); }

void AppendCodePoint(VelkaStr& out, char32_t c)
{
    // Four bytes for the longest UTF-8 sequence plus the terminator that the append below relies
    // on.
    char buffer[5] = {};
    if (c < 0x80)
        buffer[0] = char(c);
    else if (c < 0x800)
    {
        buffer[0] = char(0xC0 | (c >> 6));
        buffer[1] = char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // For example U+20AC gives 0xE0 | 0x2 = E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
        buffer[0] = char(0xE0 | (c >> 12));
        buffer[1] = char(0x80 | ((c >> 6) & 0x3F));
        buffer[2] = char(0x80 | (c & 0x3F));
    }
    else
    {
        buffer[0] = char(0xF0 | (c >> 18));
        buffer[1] = char(0x80 | ((c >> 12) & 0x3F));
        buffer[2] = char(0x80 | ((c >> 6) & 0x3F));
        buffer[3] = char(0x80 | (c & 0x3F));
    }
    out += buffer;
}

// A character message: control units other than backspace, line feed and
// carriage return are dropped; a surrogate pair becomes one character, a
// lone half U+FFFD.
void AppendCharacterMessage(char16_t unit)
{
    InputManager* input = GetInputManagerPtr();
    if (unit < 32 && unit != 8 && unit != 10 && unit != 13)
        return;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    VelkaStr text;
    // A waiting high half is settled first: a low half completes it, while any other unit turns it
    // into U+FFFD and is then handled on its own below.
    if (s_PendingHighSurrogate != 0)
    {
        if (low)
        {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            const char32_t c = 0x10000 + ((char32_t(s_PendingHighSurrogate) - 0xD800) << 10) + (char32_t(unit) - 0xDC00);
            s_PendingHighSurrogate = 0;
            AppendCodePoint(text, c);
            if (input != nullptr)
                input->inputString += text;
            return;
        }
        AppendCodePoint(text, 0xFFFD);
        s_PendingHighSurrogate = 0;
    }
    if (high)
        s_PendingHighSurrogate = unit;
    else
        AppendCodePoint(text, low ? char32_t(0xFFFD) : char32_t(unit));
    if (input != nullptr)
        input->inputString += text;
}

void SetMousePositionFromScreen(HWND window, int screenX, int screenY)
{
    Vector2f position;
    // A hidden window or a failed conversion leaves the last known position in place.
    if (!ScreenToInputPosition(window, screenX, screenY, position))
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->mousePosition = position;
}

void SetKey(int code, bool down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(code, down);
}

// The top bit holds the current state of the key; the other bits are ignored.
bool AsyncDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool IsXButtonMessage(UINT message) { return message == WM_XBUTTONDOWN || message == WM_XBUTTONUP || message == WM_XBUTTONDBLCLK; }
} // namespace

int KeyCodeForVirtualKey(unsigned virtualKey)
{
    // Makes sure the table is filled before it is read. The result 0 means that the key has no
    // code, and OnKeyMessage queues nothing for it.
    InitVirtualKeyTable();
    return virtualKey < 256 ? int(VirtualKeyToKeyCode[virtualKey]) : 0;
}

RawInput::RawInput(float dpi) : m_Touch(dpi)
{
    m_KeyEvents.reserve(kKeyEventCapacity);
    for (int b = 0; b < kJoystickButtons; ++b)
    {
        char name[40];
        const int length = std::snprintf(name, sizeof(name), "joystick button %d", b);
        // Names are resolved once here, so Update needs no string lookups; button 3 becomes code
        // 333. A name that did not fit the buffer is marked -1, which Update skips.
        m_AnyJoystickButtonCodes[b] = length > 0 && length < int(sizeof(name)) ? StringToKey(name) : -1;
    }
}

RawInput::~RawInput()
{
    UnloadXInput();
    ReleaseJoysticks();
    m_Window = nullptr;
}

void RawInput::ReleaseJoysticks()
{
    // The map holds its own reference to each joystick state, taken in AddDevice, besides the
    // references to the devices released below.
    for (auto& [number, joystick] : m_Joysticks)
        joystick->Release();
    m_Joysticks.clear();
    for (HidDevice* device : m_Devices)
        device->Release();
    m_Devices.clear();
    // The next device added is again constructed with 0, as after a fresh start.
    m_DevicesAdded = 0;
}

bool RawInput::EnumerateDevices()
{
    UINT count = 0;
    // With a null list the call only reports how many devices there are.
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == UINT(-1))
    {
        VELKA_ERROR_RETURN(Format("<RI> Failed to get device count:\r\n%s", SystemErrorText().c_str()).c_str(), false);
    }
    LoadXInput();
    std::vector<RAWINPUTDEVICELIST> list(count);
    UINT listed = 0;
    // A device plugged in between the count and this call makes the list too short, so the call is
    // repeated with a larger one.
    for (;;)
    {
        UINT capacity = UINT(list.size());
        listed = GetRawInputDeviceList(list.data(), &capacity, sizeof(RAWINPUTDEVICELIST));
        if (listed != UINT(-1))
            break;
        if (GetLastError() != DWORD(ERROR_INSUFFICIENT_BUFFER))
        {
            VELKA_ERROR_RETURN(Format("<RI> Failed to get devices:\r\n%s", SystemErrorText().c_str()).c_str(), false);
        }
        // Growing by at least one entry guarantees progress even if the reported capacity is no
        // larger than before.
        list.resize(std::max<size_t>(capacity, list.size() + 1));
    }
    for (UINT i = 0; i < listed && i < list.size(); ++i)
    {
        if (list[i].dwType != RIM_TYPEHID)
            continue;
        RID_DEVICE_INFO info = {};
        info.cbSize = sizeof(info);
        UINT size = sizeof(info);
        // A device that cannot be queried is skipped with a warning, so it does not keep the
        // others from being found.
        if (GetRawInputDeviceInfoW(list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == UINT(-1))
        {
            WarningString(Format("<RI> Failed to get device info:\r\n%s", SystemErrorText().c_str()).c_str());
            continue;
        }
        if (!IsGameController(info.hid.usUsagePage, info.hid.usUsage))
            continue;
        char16_t name[kMaxDevicePath] = {};
        // For RIDI_DEVICENAME the size counts characters, not bytes.
        UINT nameSize = UINT(kMaxDevicePath);
        if (GetRawInputDeviceInfoW(list[i].hDevice, RIDI_DEVICENAME, name, &nameSize) == UINT(-1))
        {
            WarningString(Format("<RI> Failed to get device name:\r\n%s", SystemErrorText().c_str()).c_str());
            continue;
        }
        name[kMaxDevicePath - 1] = 0;
        AddDevice(name, false);
    }
    return true;
}

HidDevice* RawInput::FindDevice(const std::u16string& path)
{
    // Closed devices are searched too, which is what lets a reconnect reuse the existing object.
    // The caller gets no reference of its own.
    for (HidDevice* device : m_Devices)
        if (SameDevicePath(device->GetPath(), path))
            return device;
    return nullptr;
}

void RawInput::AddDevice(const char16_t* devicePath, bool arrived)
{
    const std::u16string path = NormalizeDevicePath(devicePath);
    // Bit mask of XInput user indices already in use, handed to Open; joysticks on indices 0 and 2
    // give binary 101, which is 5.
    uint32_t claimed = 0;
    for (const auto& [number, joystick] : m_Joysticks)
    {
        if (joystick->kind != 1)
            continue;
        // A joystick whose device has been closed gives up its index, so a returning controller
        // can take it again.
        const bool closed = std::any_of(m_Devices.begin(), m_Devices.end(), [joystickNumber = number](const HidDevice* d) {
            return d->GetJoystickNumber() == joystickNumber && !d->IsOpen();
        });
        if (!closed && joystick->xinputUserIndex >= 0 && joystick->xinputUserIndex < 32)
            claimed |= 1u << joystick->xinputUserIndex;
    }
    // Only arrivals can meet a known device. The scan at start-up runs on lists that Shutdown has
    // just emptied.
    if (arrived)
        if (HidDevice* device = FindDevice(path))
        {
            if (!device->Open(path, claimed))
                return;
            // The map's reference moves to the state the device has after reopening, which
            // replaces whatever stood under that number.
            JoystickState*& entry = m_Joysticks[device->GetJoystickNumber()];
            if (entry != nullptr)
                entry->Release();
            entry = device->GetJoystickState();
            entry->Retain();
            LogString(Format("Joystick reconnected (\"%s\").", device->GetProductName().c_str()).c_str());
            return;
        }
    HidDevice* device = new (std::nothrow) HidDevice(m_DevicesAdded);
    if (device == nullptr)
    {
        VELKA_WARNING_RETURN_VOID("<RI> Out of memory.");
    }
    // A failed open gives the new object back and leaves m_DevicesAdded as it was, so the next
    // device is constructed with the same value.
    if (!device->Open(path, claimed))
    {
        device->Release();
        return;
    }
    m_Devices.push_back(device);
    JoystickState*& entry = m_Joysticks[device->GetJoystickNumber()];
    if (entry != nullptr)
        entry->Release();
    entry = device->GetJoystickState();
    entry->Retain();
    ++m_DevicesAdded;
    if (arrived)
        LogString(Format("Joystick connected (\"%s\").", device->GetProductName().c_str()).c_str());
}

bool RawInput::RegisterRawMouse(HWND window)
{
    // RIDEV_INPUTSINK delivers mouse input even while the window is in the background and requires
    // a target window. Registering again with another window moves delivery there, which SetWindow
    // relies on.
    RAWINPUTDEVICE device = {1, 2, RIDEV_INPUTSINK, window};
    if (RegisterRawInputDevices(&device, 1, sizeof(device)))
        return true;
    VELKA_ERROR_RETURN(Format("<RI> Failed to register devices:\r\n%s", SystemErrorText().c_str()).c_str(), false);
}

bool RawInput::Initialize(HWND window)
{
    // Starting from an empty state makes a repeated call possible; both failure paths below return
    // to that state.
    Shutdown();
    m_Window = window;
    if (!EnumerateDevices())
    {
        Shutdown();
        return false;
    }
    if (!RegisterRawMouse(window))
    {
        Shutdown();
        return false;
    }
    printf_console("<RI> Input initialized.\r\n");
    return true;
}

void RawInput::Shutdown()
{
    UnloadXInput();
    ReleaseJoysticks();
    m_Window = nullptr;
}

void RawInput::GetJoystickNames(std::vector<VelkaStr>& names)
{
    names.clear();
    // Starting at -1 makes the size 0 when there are no devices.
    int largest = -1;
    for (const HidDevice* device : m_Devices)
        largest = std::max(largest, device->GetJoystickNumber());
    names.resize(size_t(largest + 1));
    // The index in the list is the joystick number, so closed devices and unused numbers leave
    // empty strings. With open devices 0 and 2 the result has three entries, the middle one empty.
    for (const HidDevice* device : m_Devices)
        if (device->IsOpen())
            names[size_t(device->GetJoystickNumber())] = device->GetProductName();
}

void RawInput::ZeroAccumulators()
{
    m_MouseX = m_MouseY = 0.0f;
    m_HorizontalWheel = m_VerticalWheel = 0.0f;
}

bool RawInput::BaseSetActive(bool active)
{
    // Activation only resets the accumulators. Deactivation goes on to release everything held,
    // because key-up messages go to another window once focus is lost and the keys would otherwise
    // stay down.
    m_Active = active;
    ZeroAccumulators();
    if (active)
        return true;
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
    {
        input->mouseDelta = Vector2f(0.0f, 0.0f);
        input->mouseScrollDelta = Vector2f(0.0f, 0.0f);
    }
    for (int code = kFirstMouseButtonKey; code <= kLastMouseButtonKey; ++code)
        SetKey(code, false);
    // Queued changes are dropped as well, or the next active Update would replay presses from
    // before the focus change.
    m_KeyEvents.clear();
    for (int code = 0; code <= kLastKeyboardKey; ++code)
        SetKey(code, false);
    for (auto& [number, joystick] : m_Joysticks)
    {
        joystick->buttonEvents.clear();
        for (float& axis : joystick->axes)
            axis = 0.0f;
        // The manager's joystick numbers are one higher than the device's, here as in Update.
        if (input != nullptr)
            for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
                input->SetJoystickAxis(joystick->joystickNumber + 1, axis, 0.0f);
        for (int b = 0; b < kJoystickButtons; ++b)
        {
            SetKey(m_AnyJoystickButtonCodes[b], false);
            SetKey(joystick->buttonCodes[b], false);
        }
    }
    return true;
}

// The order differs by direction: activation prepares the shared state before the devices, while
// deactivation stops the devices first so that the final clearing also covers what they leave
// behind.
bool RawInput::SetActive(bool active)
{
    bool ok = true;
    if (active)
        ok = BaseSetActive(true);
    for (HidDevice* device : m_Devices)
        ok = device->SetActive(active) && ok;
    if (!active)
        ok = BaseSetActive(false) && ok;
    return ok;
}

bool RawInput::SetWindow(HWND window)
{
    m_Window = window;
    return RegisterRawMouse(window);
}

void RawInput::UpdateCursorPosition()
{
    POINT point = {};
    if (!GetCursorPos(&point))
    {
        // Access is denied while another desktop, such as the lock screen, is showing; this runs
        // each frame, so it passes without an error.
        if (GetLastError() != DWORD(ERROR_ACCESS_DENIED))
            ErrorString(Format("<I> Failed to get cursor position:\r\n%s", SystemErrorText().c_str()).c_str());
        return;
    }
    SetMousePositionFromScreen(m_Window, point.x, point.y);
}

bool RawInput::PollDevices()
{
    // Touches are brought up to date and turned into simulated mouse input before the controllers
    // are read.
    m_Touch.MergeQuickTaps();
    SimulateMouseWithTouches(m_Touch);
    bool ok = true;
    for (HidDevice* device : m_Devices)
        ok = device->ReadReports() && ok;
    return ok;
}

bool RawInput::Update(bool discard)
{
    // The cursor is followed even while input is inactive; only discarding skips it.
    if (!discard)
        UpdateCursorPosition();
    if (!m_Active)
        return true;
    // On failure the accumulated motion and queued keys are kept and go out with the next
    // successful update.
    if (!PollDevices())
        return false;
    InputManager* input = GetInputManagerPtr();
    if (!discard && input != nullptr)
    {
        // Raw counts are halved and y changes sign because raw y grows downwards: a movement of
        // (10, 4) becomes (5, -2).
        input->mouseDelta = Vector2f(m_MouseX * 0.5f, m_MouseY * -0.5f);
        input->mouseScrollDelta = Vector2f(m_HorizontalWheel, m_VerticalWheel);
        // A text field that eats key presses gets the characters only.
        if (!(input->eatKeyPressOnTextFieldFocus && input->textFieldInput))
            for (const auto& [code, down] : m_KeyEvents)
                input->SetKeyState(code, down);
        // Axes are written as current values, whereas buttons are replayed as events, so a press
        // and release within one frame both reach the manager in order.
        for (auto& [number, joystick] : m_Joysticks)
        {
            for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
                input->SetJoystickAxis(joystick->joystickNumber + 1, axis, joystick->axes[axis]);
            for (const auto& [button, down] : joystick->buttonEvents)
            {
                if (button < 0 || button >= kJoystickButtons)
                    continue;
                // One event can set two codes: the one shared by all joysticks and the joystick's
                // own. A code of -1 means there is none.
                if (m_AnyJoystickButtonCodes[button] != -1)
                    input->SetKeyState(m_AnyJoystickButtonCodes[button], down);
                if (joystick->buttonCodes[button] != -1)
                    input->SetKeyState(joystick->buttonCodes[button], down);
            }
        }
    }
    // Discarded input is cleared here too, which is how a paused player, a window change and a
    // reset drop their backlog.
    ZeroAccumulators();
    m_KeyEvents.clear();
    for (auto& [number, joystick] : m_Joysticks)
        joystick->buttonEvents.clear();
    return true;
}

LRESULT RawInput::OnKeyMessage(HWND, UINT, WPARAM wParam, LPARAM lParam)
{
    const uintptr_t bits = uintptr_t(lParam);
    // Bit 31 is clear for a press and set for a release, and auto-repeat counts as a press. Bit 24
    // marks extended keys: 0x011C0001 with VK_RETURN is the keypad Enter going down, code 271.
    const bool down = (bits & (uintptr_t(1) << 31)) == 0;
    const bool extended = (bits & (uintptr_t(1) << 24)) != 0;
    auto add = [this](int code, bool isDown) { m_KeyEvents.emplace_back(code, isDown); };
    switch (wParam)
    {
    case VK_RETURN: add(extended ? kKeyEnter : kKeyReturn, down); break;
    case VK_SHIFT:
        // The message does not say which shift changed: ask for both.
        add(kKeyLeftShift, AsyncDown(VK_LSHIFT));
        add(kKeyRightShift, AsyncDown(VK_RSHIFT));
        break;
    case VK_CONTROL:
        // Both Ctrl keys send VK_CONTROL; the extended bit tells the right one from the left.
        if (extended)
            add(kKeyRightCtrl, down);
        else
        {
            // Alt Gr arrives as left Ctrl with the ALT context bit.
            if (bits & (uintptr_t(1) << 29))
                add(kKeyAltGr, down);
            add(kKeyLeftCtrl, down);
        }
        break;
    case VK_MENU:
        if (extended)
        {
            // The right Alt key reports two codes, so bindings to either "alt gr" or "right alt"
            // respond.
            add(kKeyAltGr, down);
            add(kKeyRightAlt, down);
        }
        else
            add(kKeyLeftAlt, down);
        break;
    default:
        if (wParam < 256)
            if (const int code = KeyCodeForVirtualKey(unsigned(wParam)); code != 0)
                add(code, down);
        break;
    }
    return 0;
}

LRESULT RawInput::OnRawInput(HWND, UINT, WPARAM, LPARAM rawInput)
{
    // Records of up to 1024 bytes need no allocation. The alignment is required because the bytes
    // are read as a RAWINPUT below.
    alignas(RAWINPUT) unsigned char stackBuffer[1024];
    std::unique_ptr<unsigned char[]> heapBuffer;
    unsigned char* buffer = stackBuffer;
    UINT capacity = sizeof(stackBuffer);
    const HRAWINPUT handle = reinterpret_cast<HRAWINPUT>(rawInput);
    UINT read = UINT(-1);
    // The limit on attempts keeps a call that goes on reporting a short buffer from looping
    // forever.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        UINT size = capacity;
        read = GetRawInputData(handle, RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER));
        if (read != UINT(-1))
            break;
        if (GetLastError() != DWORD(ERROR_INSUFFICIENT_BUFFER))
        {
            VELKA_ERROR_RETURN(Format("<RI> Failed to get input data:\r\n%s", SystemErrorText().c_str()).c_str(), 0);
        }
        // The failed call has stored the needed size, so the next attempt uses a heap buffer of
        // that size.
        if (size > capacity)
        {
            heapBuffer.reset(new (std::nothrow) unsigned char[size]);
            if (heapBuffer == nullptr)
            {
                VELKA_ERROR_RETURN("<RI> Out of memory.", 0);
            }
            buffer = heapBuffer.get();
            capacity = size;
        }
    }
    if (read == UINT(-1) || read < sizeof(RAWINPUTHEADER))
        return 0;
    const RAWINPUT* record = reinterpret_cast<const RAWINPUT*>(buffer);
    // The record must be complete before its mouse part is read; keyboard and HID records end
    // here.
    if (record->header.dwType != RIM_TYPEMOUSE || read < sizeof(RAWINPUT))
        return 0;
    const RAWMOUSE& mouse = record->data.mouse;
    // Absolute movement, as some tablets and remote sessions send, is not added to the motion.
    if (mouse.usFlags == MOUSE_MOVE_RELATIVE)
    {
        m_MouseX += float(mouse.lLastX);
        m_MouseY += float(mouse.lLastY);
    }
    // The wheel amount is signed but stored unsigned: 0xFF88 is -120 and clamps to -1. One message
    // thus adds at most one step, whatever its size, and the value counts only if a wheel flag is
    // set.
    const float wheel = std::fmax(-1.0f, std::fmin(1.0f, float(int16_t(mouse.usButtonData))));
    if (mouse.usButtonFlags & RI_MOUSE_WHEEL)
        m_VerticalWheel += wheel;
    if (mouse.usButtonFlags & RI_MOUSE_HWHEEL)
        m_HorizontalWheel += wheel;
    return 0;
}

LRESULT RawInput::OnDeviceChange(const char16_t* deviceName, bool arrived)
{
    if (arrived)
    {
        AddDevice(deviceName, true);
        return 0;
    }
    HidDevice* device = FindDevice(NormalizeDevicePath(deviceName));
    // A second removal notice finds the device closed and is ignored, so the warning appears once
    // per disconnect.
    if (device == nullptr || !device->IsOpen())
        return 0;
    const VelkaStr name = device->GetProductName();
    // The device is closed but not released, because AddDevice looks for it when the same path
    // arrives again.
    device->Close();
    WarningString(Format("Joystick disconnected (\"%s\").", name.c_str()).c_str());
    return 0;
}

void RegisterDeviceNotifications(HWND window)
{
    // At most one registration is held, so a new window takes over from the old one without
    // duplicate notices.
    UnregisterDeviceNotifications();
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // With all interface classes requested the filter's class is ignored, which is why it stays
    // unset and ProcessInputMessage picks out the HID class itself.
    s_DeviceNotification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

void UnregisterDeviceNotifications()
{
    if (s_DeviceNotification != nullptr)
        UnregisterDeviceNotification(s_DeviceNotification);
    s_DeviceNotification = nullptr;
}

RawInput* GetRawInput() { return s_RawInput; }

bool InitializeRawInput(HWND window)
{
    // A second call succeeds without looking at its window; SetInputWindow is the way to change
    // that.
    if (s_RawInput != nullptr)
        return true;
    InitVirtualKeyTable();
    printf_console("<RI> Initializing input.\r\n");
    s_RawInput = new RawInput(GetInputScreenDPI());
    if (s_RawInput->Initialize(window))
    {
        RegisterDeviceNotifications(window);
        return true;
    }
    // Without this, IsInputInitialized would answer true after a failed start.
    delete s_RawInput;
    s_RawInput = nullptr;
    printf_console("<RI> Input initialization failed.\r\n");
    return false;
}

bool IsInputInitialized() { return s_RawInput != nullptr; }

void ShutdownRawInput()
{
    if (s_RawInput == nullptr)
        return;
    UnregisterDeviceNotifications();
    s_RawInput->Shutdown();
    delete s_RawInput;
    s_RawInput = nullptr;
}

void SetInputWindow(HWND window, bool fullScreen)
{
    if (s_RawInput == nullptr)
        return;
    s_RawInput->SetWindow(window);
    RegisterDeviceNotifications(window);
    // The layer stands in for a system that has mouse trails (5.1 and up).
    if (fullScreen)
    {
        int trails = 0;
        // Values 0 and 1 mean that trails are off. A setting of 7 is saved, turned off and
        // restored on return to windowed mode; a repeated full-screen call reads 0 and so cannot
        // overwrite the saved 7.
        if (SystemParametersInfoA(SPI_GETMOUSETRAILS, 0, &trails, 0) && trails > 1)
        {
            s_SavedMouseTrails = trails;
            SystemParametersInfoA(SPI_SETMOUSETRAILS, 0, nullptr, 0);
        }
    }
    else if (s_SavedMouseTrails != 0)
    {
        SystemParametersInfoA(SPI_SETMOUSETRAILS, UINT(s_SavedMouseTrails), nullptr, 0);
        s_SavedMouseTrails = 0;
    }
}

void RetargetInputWindow(HWND window)
{
    if (s_RawInput != nullptr)
    {
        s_RawInput->SetWindow(window);
        // Discards the motion and key changes gathered for the previous window.
        s_RawInput->Update(true);
    }
    if (InputManager* input = GetInputManagerPtr())
        input->ClearFrameInput();
}

void ActivateInput()
{
    if (s_RawInput != nullptr)
        s_RawInput->SetActive(true);
}

void DeactivateInput()
{
    if (s_RawInput != nullptr)
        s_RawInput->SetActive(false);
}

void InputBeginFrame()
{
    // Arrivals and removals reach the window as WM_DEVICECHANGE first.
    if (s_RawInput != nullptr)
        HidDeliverDeviceChanges();
    // While the player is paused the devices are still read, but the results are thrown away, so
    // nothing piles up for the moment it resumes.
    if (s_RawInput != nullptr)
        s_RawInput->Update(IsInputPlayerPaused());
}

void InputEndFrame()
{
    if (s_RawInput != nullptr)
        s_RawInput->GetTouchTracker().EndFrame();
}

void ResetInput()
{
    // Pending device input goes first; otherwise the next frame would apply it on top of the reset
    // state.
    if (s_RawInput != nullptr)
        s_RawInput->Update(true);
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputState();
    // Nothing else would empty the queue while no frame runs.
    GetInputEventQueue().Clear();
}

void GetJoystickNames(std::vector<VelkaStr>& names)
{
    names.clear();
    if (s_RawInput != nullptr)
        s_RawInput->GetJoystickNames(names);
}

void CaptureMouse(HWND window)
{
    if (s_CaptureWindow == window && s_CaptureCount > 0)
    {
        ++s_CaptureCount;
        return;
    }
    // Releasing or setting the capture can send WM_CAPTURECHANGED, whose handler clears both
    // variables, so they are assigned only after these calls.
    if (s_CaptureWindow != nullptr)
        ReleaseCapture();
    SetCapture(window);
    s_CaptureWindow = window;
    s_CaptureCount = 1;
}

void ReleaseMouse()
{
    // With two buttons held the count goes from 2 to 1 and the capture stays; the second release
    // finds 1 and ends it.
    const int count = s_CaptureCount--;
    if (count == 1)
    {
        // WM_CAPTURECHANGED comes back from inside; the count is 0 already.
        s_CaptureWindow = nullptr;
        ReleaseCapture();
    }
    // A release without a matching press, for instance after the capture was lost, would otherwise
    // leave the count at -1 and upset the next press.
    if (s_CaptureCount < 0)
        s_CaptureCount = 0;
}

bool ScreenToInputPosition(HWND window, int screenX, int screenY, Vector2f& position)
{
    if (!IsWindowVisible(window))
        return false;
    POINT point = {screenX, screenY};
    if (!ScreenToClient(window, &point))
    {
        VELKA_ERROR_RETURN(Format("<I.Mouse> Failed to convert screen coordinates to client:\r\n%s", SystemErrorText().c_str()).c_str(),
                           false);
    }
    // Without a mapping hook these values leave client coordinates unchanged.
    float ox = 0.0f, oy = 0.0f, kx = 1.0f, ky = 1.0f;
    if (GetInputHooks().getWindowMapping != nullptr)
        GetInputHooks().getWindowMapping(&ox, &oy, &kx, &ky);
    const float productX = (float(point.x) - ox) * kx;
    const float productY = (float(point.y) - oy) * ky;
    // Adding one half before the floor rounds to the nearest integer, also below zero: -2.3
    // becomes -1.8 and then -2.
    const int x = FloorfToIntForInput(productX + 0.5f);
    const int y = FloorfToIntForInput(productY + 0.5f);
    int width = 0, height = 0;
    GetInputScreenSize(width, height);
    position.x = float(std::clamp(x, 0, std::max(width, 0)));
    // Client y grows downwards and input y upwards: with a height of 600, row 0 becomes 599 and
    // row 599 becomes 0.
    position.y = float(std::clamp(height - y - 1, 0, std::max(height, 0)));
    return true;
}

LRESULT ProcessInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    InputManager* input = GetInputManagerPtr();
    // The capture is taken before a press is reported and dropped after a release is, so a button
    // let go outside the window is still seen.
    auto button = [&](int code, bool down) {
        if (down)
            CaptureMouse(window);
        if (input != nullptr)
            input->SetKeyState(code, down);
        if (!down)
            ReleaseMouse();
    };
    switch (message)
    {
    case WM_INPUT:
        if (s_RawInput != nullptr)
            s_RawInput->OnRawInput(window, message, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (s_RawInput != nullptr)
            s_RawInput->OnKeyMessage(window, message, wParam, lParam);
        return 0;
    case WM_CHAR: AppendCharacterMessage(char16_t(wParam & 0xFFFF)); return 0;
    case WM_MOUSEMOVE:
    {
        // The casts keep the sign, since a captured mouse can be left of or above the window;
        // 0xFFFF has to read as -1.
        POINT point = {int16_t(LOWORD(uintptr_t(lParam))), int16_t(HIWORD(uintptr_t(lParam)))};
        if (ClientToScreen(window, &point))
            SetMousePositionFromScreen(window, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONDOWN:
    // Windows sends the double-click message in place of the second press, so it must count as one
    // to pair with the following release.
    case WM_LBUTTONDBLCLK: button(kFirstMouseButtonKey, true); return 0;
    case WM_LBUTTONUP: button(kFirstMouseButtonKey, false); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: button(kFirstMouseButtonKey + 1, true); return 0;
    case WM_RBUTTONUP: button(kFirstMouseButtonKey + 1, false); return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: button(kFirstMouseButtonKey + 2, true); return 0;
    case WM_MBUTTONUP: button(kFirstMouseButtonKey + 2, false); return 0;
    case WM_MOUSEWHEEL:
        // The wheel reaches the input manager through raw input only.
        handled = true;
        return 0;
    case WM_CAPTURECHANGED:
        // The system has already moved the capture, so only the bookkeeping is cleared and
        // ReleaseCapture is not called.
        s_CaptureWindow = nullptr;
        s_CaptureCount = 0;
        return 0;
    case WM_TOUCH: ProcessTouchMessage(window, message, wParam, lParam); return 0;
    case WM_DEVICECHANGE:
    {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if ((wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) || header == nullptr ||
            header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || s_RawInput == nullptr)
            return 0;
        const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
        InterfaceGuid hidGuid;
        HidD_GetHidGuid(&hidGuid);
        // Notices for all interface classes arrive here; those outside the HID class are dropped
        // before any device is opened.
        if (!(broadcast->dbcc_classguid == hidGuid))
            return 0;
        return s_RawInput->OnDeviceChange(broadcast->dbcc_name, wParam == DBT_DEVICEARRIVAL);
    }
    default: break;
    }
    if (IsXButtonMessage(message))
    {
        const WORD which = HIWORD(wParam);
        if (which != XBUTTON1 && which != XBUTTON2)
            return 0;
        // XBUTTON1 becomes code 326 and XBUTTON2 becomes 327; of the three X button messages only
        // WM_XBUTTONUP is a release.
        button(which == XBUTTON1 ? kFirstMouseButtonKey + 3 : kFirstMouseButtonKey + 4, message != WM_XBUTTONUP);
    }
    return 0;
}

void DispatchPlayerMessage(const MSG& message)
{
    const DWORD extra = DWORD(GetMessageExtraInfo());
    const HWND screen = GetInputScreenWindow();
    // Windows puts this signature into the extra information of mouse messages it makes from touch
    // or pen input.
    if ((extra & MI_WP_SIGNATURE) == MI_WP_SIGNATURE && screen != nullptr && message.hwnd == screen)
    {
        const DWORD style = DWORD(GetWindowLongPtrW(screen, GWL_STYLE));
        RECT client = {};
        GetClientRect(screen, &client);
        const int x = LOWORD(uintptr_t(message.lParam));
        const int y = HIWORD(uintptr_t(message.lParam));
        // In a window with a caption only points inside the client area are dropped, so the title
        // bar and borders still respond to touch.
        const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
        // Touch drives the game view itself; its pointer copies would click twice.
        if ((style & WS_CAPTION) != WS_CAPTION || inside)
            return;
    }
    // Translation posts the WM_CHAR messages that fill the input string.
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int GetMouseCaptureCountForTests() { return s_CaptureCount; }

// Resets the variables alone: a capture still held is not released and saved mouse trails are not
// restored.
void ResetWindowInputForTests()
{
    s_CaptureWindow = nullptr;
    s_CaptureCount = 0;
    s_PendingHighSurrogate = 0;
    s_SavedMouseTrails = 0;
}
