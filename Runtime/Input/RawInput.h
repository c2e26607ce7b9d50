#pragma once
// The window input layer: one process-wide RawInput object receives what
// the window procedure hands it (keys, characters, mouse, raw input,
// touch), buffers raw motion and key transitions between frames, polls the
// cursor and applies everything to the input manager once a frame. The
// free functions are what the player shell calls.
// Threading: main thread only. Errors: failed system calls are logged with
// the system's text and the operation is skipped; without the object the
// free functions do nothing unless they say otherwise.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Input/HidJoystick.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Vector2.h"

class RawInput
{
public:
    static constexpr size_t kKeyEventCapacity = 256;
    static constexpr int kJoystickButtons = 20;

    explicit RawInput(float dpi);
    virtual ~RawInput();
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    virtual bool Initialize(HWND window);
    virtual void Shutdown();
    virtual void GetJoystickNames(std::vector<VelkaStr>& names);
    virtual bool SetActive(bool active);
    virtual bool SetWindow(HWND window);
    virtual bool Update(bool discard);
    virtual LRESULT OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRawInput(HWND window, UINT message, WPARAM wParam, LPARAM rawInput);
    virtual LRESULT OnDeviceChange(const char16_t* deviceName, bool arrived);
    virtual bool PollDevices();

    // A HID game controller found at start-up or arrived later.
    void AddDevice(const char16_t* path, bool arrived);
    void UpdateCursorPosition();
    TouchTracker& GetTouchTracker() { return m_Touch; }
    bool IsActive() const { return m_Active; }
    HWND GetWindow() const { return m_Window; }
    const std::vector<std::pair<int, bool>>& GetKeyEvents() const { return m_KeyEvents; }
    Vector2f GetMouseSums() const { return {m_MouseX, m_MouseY}; }
    Vector2f GetWheelSums() const { return {m_HorizontalWheel, m_VerticalWheel}; }
    // Joystick number -> its state (one reference held by the map).
    const std::map<int, JoystickState*>& GetJoystickStates() const { return m_Joysticks; }
    const std::vector<HidDevice*>& GetDevices() const { return m_Devices; }
    int GetAnyJoystickButtonCode(int button) const { return m_AnyJoystickButtonCodes[button]; }

private:
    bool RegisterRawMouse(HWND window);
    void ZeroAccumulators();
    bool BaseSetActive(bool active);
    bool EnumerateDevices();
    void ReleaseJoysticks();
    HidDevice* FindDevice(const std::u16string& path);

    float m_MouseX = 0.0f;
    float m_MouseY = 0.0f;
    float m_HorizontalWheel = 0.0f;
    float m_VerticalWheel = 0.0f;
    std::vector<std::pair<int, bool>> m_KeyEvents;
    std::map<int, JoystickState*> m_Joysticks;
    HWND m_Window = nullptr;
    TouchTracker m_Touch;
    int m_AnyJoystickButtonCodes[kJoystickButtons] = {};
    bool m_Active = false;
    std::vector<HidDevice*> m_Devices;
    // Devices added so far: the next joystick number.
    int m_DevicesAdded = 0;
};

// The object, null while input is not initialized.
RawInput* GetRawInput();

bool InitializeRawInput(HWND window);
bool IsInputInitialized();
void ShutdownRawInput();
void SetInputWindow(HWND window, bool fullScreen);
void RetargetInputWindow(HWND window);
void ActivateInput();
void DeactivateInput();
void InputBeginFrame();
void InputEndFrame();
// Also resets the input manager's state and empties the event queue.
void ResetInput();
void GetJoystickNames(std::vector<VelkaStr>& names);
// Device-interface notifications for the window (again: the old ones go).
void RegisterDeviceNotifications(HWND window);
void UnregisterDeviceNotifications();

// Called by the window procedure for every message while the engine runs;
// when it sets handled, the procedure answers the result.
LRESULT ProcessInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
// The message loop's translate-and-dispatch step, which drops pointer
// messages that touch or pen made inside the game view.
void DispatchPlayerMessage(const MSG& message);
void CaptureMouse(HWND window);
void ReleaseMouse();
bool ScreenToInputPosition(HWND window, int screenX, int screenY, Vector2f& position);

// The platform's virtual-key table with a bounds check: 0 for none.
int KeyCodeForVirtualKey(unsigned virtualKey);

// Tests: the capture count and the pending high surrogate.
int GetMouseCaptureCountForTests();
void ResetWindowInputForTests();
