#pragma once
// HID joysticks: one game controller read as a HID device with overlapped
// report reads, decoded into up to 20 axes and the button bits of its
// reference-counted JoystickState, which RawInput's joystick map shares.
// Threading: main thread only. Errors: failed system calls are logged with
// their text and leave the device closed; access denied is silent.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "External/HID/Hid.h"
#include "Runtime/Core/Containers/VelkaStr.h"

// One joystick number's state. Freed when its last reference goes.
struct JoystickState
{
    static constexpr int kButtons = 20;
    static constexpr int kAxes = 20;

    // Null when out of memory.
    static JoystickState* Create(int joystickNumber);
    void Retain() { ++referenceCount; }
    void Release();

    int referenceCount = 1;
    int joystickNumber = 0;
    // 0 plain HID, 1 also an XInput controller.
    int kind = 0;
    int xinputUserIndex = 0;
    int buttonCodes[kButtons] = {};
    // (button, down) since the last frame.
    std::vector<std::pair<int, bool>> buttonEvents;
    float axes[kAxes] = {};
};
int GetLiveJoystickStatesForTests();

bool IsGameController(unsigned usagePage, unsigned usage);
bool IsSystemOrConsumerControl(unsigned usagePage, unsigned usage);

// A value capability's record while opening: kind 0 axis, 1 slider, 2 hat.
struct ValueRecord
{
    uint16_t kind = 0;
    uint16_t subIndex = 0;
    uint16_t dataIndex = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};
// Classifies one data index of a value capability by the device's top-level
// page; sliders and hats count the ones found so far. False: ignored.
bool ClassifyValueCap(unsigned topLevelPage, unsigned usage, int32_t logicalMin, int32_t logicalMax, uint16_t dataIndex, int& sliders,
                      int& hats, ValueRecord& record);
bool CompareValueRecords(const ValueRecord& a, const ValueRecord& b);

class HidDevice
{
public:
    explicit HidDevice(int joystickNumber) : m_JoystickNumber(joystickNumber) {}
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    void Retain() { ++m_ReferenceCount; }
    void Release();

    // claimedXInput: bit i set when user index i is held by another joystick.
    bool Open(const std::u16string& path, uint32_t claimedXInput);
    void Close();
    // False stops this frame's application of buffered input.
    bool ReadReports();
    bool ParseReport(const char* report);
    bool SetActive(bool active);

    bool IsOpen() const { return m_File != INVALID_HANDLE_VALUE; }
    int GetJoystickNumber() const { return m_JoystickNumber; }
    const std::u16string& GetPath() const { return m_Path; }
    const VelkaStr& GetProductName() const { return m_ProductName; }
    JoystickState* GetJoystickState() const { return m_State; }
    int GetButtonCount() const { return m_ButtonCount; }

private:
    enum HandlerKind : uint8_t
    {
        kNoHandler,
        kButtonHandler,
        kAxisHandler,
        kHatHandler
    };
    struct UsageHandler
    {
        HandlerKind handler = kNoHandler;
        int index = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
    };
    struct HatValue
    {
        int axis;
        int current;
        int previous;
    };
    void SetHandler(int dataIndex, const UsageHandler& handler);
    bool OpenSteps(uint32_t claimedXInput);
    void BuildValueHandlers(const std::vector<ValueRecord>& records);

    int m_ReferenceCount = 1;
    int m_JoystickNumber;
    HANDLE m_File = INVALID_HANDLE_VALUE;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
    std::u16string m_Path;
    VelkaStr m_ProductName;
    std::vector<char> m_Report;
    HANDLE m_ReadEvent = nullptr;
    OVERLAPPED m_Overlapped = {};
    // By data index (dense: the indices run from 0).
    std::vector<UsageHandler> m_Handlers;
    std::vector<HIDP_DATA> m_DataList;
    int m_ButtonCount = 0;
    std::vector<uint8_t> m_Buttons;
    std::vector<uint8_t> m_PreviousButtons;
    // By axis index; -1 when none.
    std::vector<HatValue> m_Hats;
    JoystickState* m_State = nullptr;
    bool m_ReadPending = false;
};
