/*
 * Opens a game controller as a HID device and turns its input reports into axis values and button
 * changes. Opening reads the device's capabilities and builds a table from data index to handler,
 * then starts one overlapped read. ReadReports collects finished reads without waiting, passes
 * full reports to ParseReport and starts the next read. ParseReport looks each item up in the
 * table and writes to the shared JoystickState, comparing with the previous report so that only
 * changes of buttons and hats are passed on. Close undoes all the steps of opening and also serves
 * an open that stopped halfway.
 */
#include "Runtime/Input/HidJoystick.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "External/XInput/XInput.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/XInputControllers.h"

namespace
{
int s_LiveJoystickStates = 0;
// Bounds one ReadReports call, so a device that delivers reports as fast as they are read cannot
// hold up the caller forever.
constexpr int kMaxReadPasses = 1000;
// Hat directions run clockwise from up in steps of 45 degrees, as unit vectors with y up: position
// 0 is (0, 1), position 1 is (0.707, 0.707) and position 2 is (1, 0).
constexpr float kHatX[8] = {0.0f, 0.70710677f, 1.0f, 0.70710677f, 0.0f, -0.70710677f, -1.0f, -0.70710677f};
constexpr float kHatY[8] = {1.0f, 0.70710677f, 0.0f, -0.70710677f, -1.0f, -0.70710677f, 0.0f, 0.70710677f};

VelkaStr HidErrorText(DWORD code) { return winutils::ErrorCodeToMsg(int(code)); }
} // namespace

// The caller owns the one reference the new state starts with and gives it back through Release.
JoystickState* JoystickState::Create(int joystickNumber)
{
    JoystickState* state = new (std::nothrow) JoystickState;
    if (state == nullptr)
        return nullptr;
    ++s_LiveJoystickStates;
    state->joystickNumber = joystickNumber;
    state->buttonEvents.reserve(256);
    for (int b = 0; b < kButtons; ++b)
    {
        char name[40];
        // Joysticks count from 1 in key names but buttons from 0: joystick number 0 with button 3
        // gives "joystick 1 button 3". A name that does not fit gets code -1.
        const int length = std::snprintf(name, sizeof(name), "joystick %d button %d", joystickNumber + 1, b);
        state->buttonCodes[b] = length > 0 && length < int(sizeof(name)) ? StringToKey(name) : -1;
    }
    return state;
}

// The count is a plain int, so Retain and Release have to stay on one thread. The state can
// outlive the device that made it while another holder keeps a reference.
void JoystickState::Release()
{
    if (--referenceCount > 0)
        return;
    --s_LiveJoystickStates;
    delete this;
}

int GetLiveJoystickStatesForTests() { return s_LiveJoystickStates; }

bool IsGameController(unsigned usagePage, unsigned usage) { return (usagePage == 1 && (usage == 4 || usage == 5)) || usagePage == 2; }

bool IsSystemOrConsumerControl(unsigned usagePage, unsigned usage)
{
    return (usagePage == 1 && usage == 0x80) || (usagePage == 12 && usage == 1);
}

// The sliders and hats counters advance only when a record is accepted, so their sub-indices stay
// dense across calls for one device. The caller must start both at 0 and pass the same two
// variables for each capability.
bool ClassifyValueCap(unsigned topLevelPage, unsigned usage, int32_t logicalMin, int32_t logicalMax, uint16_t dataIndex, int& sliders,
                      int& hats, ValueRecord& record)
{
    record = {};
    record.dataIndex = dataIndex;
    record.minimum = 0;
    // Keeps the low 16 bits as an unsigned maximum: a logical maximum of -1 becomes 65535. Axes
    // and sliders use this with a minimum of 0, and only hats take the logical range as given.
    record.maximum = int32_t(uint32_t(logicalMax) & 0xFFFF);
    if (topLevelPage == 1 && usage >= 0x30 && usage <= 0x35)
    {
        // Sub-indices 0 to 5 follow the usage order X, Y, Z, Rx, Ry, Rz, whatever order the device
        // lists them in.
        record.kind = 0;
        record.subIndex = uint16_t(usage - 0x30);
        return true;
    }
    if ((topLevelPage == 1 && usage >= 0x36 && usage <= 0x38) || (topLevelPage == 2 && usage == 0xBB))
    {
        if (sliders >= 2)
            return false;
        record.kind = 1;
        record.subIndex = uint16_t(sliders++);
        return true;
    }
    if (topLevelPage == 2 && usage == 0xBA)
    {
        // The rudder shares sub-index 2 with usage 0x32, which is accepted only under the other
        // top-level page, so one device never yields both.
        record.kind = 0;
        record.subIndex = 2;
        return true;
    }
    if (topLevelPage == 1 && usage == 0x39)
    {
        // The hat tables have eight entries, so only a range of exactly eight positions is
        // accepted, such as 0 to 7 or 1 to 8. The 64-bit sum keeps extreme limits from
        // overflowing.
        if (int64_t(logicalMax) - logicalMin + 1 != 8 || hats >= 4)
            return false;
        record.kind = 2;
        record.subIndex = uint16_t(hats++);
        record.minimum = logicalMin;
        record.maximum = logicalMax;
        return true;
    }
    return false;
}

// Puts axes first, then sliders, then hats, each by sub-index. This order decides the axis numbers
// that BuildValueHandlers hands out.
bool CompareValueRecords(const ValueRecord& a, const ValueRecord& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind;
    return a.subIndex < b.subIndex;
}

HidDevice::~HidDevice() { Close(); }

void HidDevice::Release()
{
    if (--m_ReferenceCount <= 0)
        delete this;
}

// An already open device is closed first, and a failed open is rolled back through Close, so
// OpenSteps can return from any point without its own cleanup. The path is kept after a failure.
bool HidDevice::Open(const std::u16string& path, uint32_t claimedXInput)
{
    Close();
    m_Path = path;
    if (OpenSteps(claimedXInput))
        return true;
    Close();
    return false;
}

void HidDevice::SetHandler(int dataIndex, const UsageHandler& handler)
{
    // Data indices come from the system; a wild one must not make a huge table.
    if (dataIndex < 0 || dataIndex > 0xFFFF)
        return;
    if (size_t(dataIndex) >= m_Handlers.size())
        m_Handlers.resize(size_t(dataIndex) + 1);
    m_Handlers[size_t(dataIndex)] = handler;
}

// Axis numbers are given by position in the sorted records, not by usage. X, Y, one slider and one
// hat become axes 0, 1, 2 and the pair 3 and 4.
void HidDevice::BuildValueHandlers(const std::vector<ValueRecord>& records)
{
    int axis = 0;
    for (const ValueRecord& record : records)
    {
        if (record.kind == 2)
        {
            SetHandler(record.dataIndex, {kHatHandler, axis, record.minimum, record.maximum});
            // Both positions start at -1, so a hat that is centred in the first report counts as
            // unchanged.
            m_Hats.push_back({axis, -1, -1});
            axis += 2;
            continue;
        }
        // An empty range would divide by zero into the axis table: the axis stays 0.
        if (record.maximum != record.minimum)
            SetHandler(record.dataIndex, {kAxisHandler, axis, record.minimum, record.maximum});
        // An axis with an empty range still uses up its number, so the axes after it do not shift.
        ++axis;
    }
}

bool HidDevice::OpenSteps(uint32_t claimedXInput)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // This first handle is synchronous and serves only the capability queries; the reports are
    // read through a second, overlapped handle opened further down.
    m_File = CreateFileW(m_Path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_File == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (error != DWORD(ERROR_ACCESS_DENIED))
            ErrorString(Format("<RI.Hid> Failed to create device file:\r\n %x %s", unsigned(error), HidErrorText(error).c_str()).c_str());
        return false;
    }
    if (!HidD_GetPreparsedData(m_File, &m_Preparsed))
    {
        const DWORD error = GetLastError();
        m_Preparsed = nullptr;
        if (error != DWORD(ERROR_INVALID_FUNCTION) && error != DWORD(ERROR_INVALID_PARAMETER))
            ErrorString(Format("<RI.Hid> Failed to get preparsed data: %s", HidErrorText(error).c_str()).c_str());
        return false;
    }
    char16_t product[256] = {};
    if (HidD_GetProductString(m_File, product, sizeof(product)))
    {
        product[255] = 0;
        ConvertWideToUTF8(product, m_ProductName);
    }
    HIDP_CAPS caps = {};
    NTSTATUS status = HidP_GetCaps(m_Preparsed, &caps);
    if (status != HIDP_STATUS_SUCCESS)
    {
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", unsigned(status), m_ProductName.c_str()).c_str(),
                           false);
    }
    if (IsSystemOrConsumerControl(caps.UsagePage, caps.Usage) || !IsGameController(caps.UsagePage, caps.Usage))
        return false;
    // The buffer has the exact report length, which ReadReports later uses to tell a complete read
    // from a failed one.
    m_Report.assign(caps.InputReportByteLength, 0);

    std::vector<HIDP_BUTTON_CAPS> buttonCaps(caps.NumberInputButtonCaps);
    USHORT buttonCapCount = caps.NumberInputButtonCaps;
    status = HidP_GetButtonCaps(HidP_Input, buttonCaps.data(), &buttonCapCount, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS)
    {
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", unsigned(status), m_ProductName.c_str()).c_str(),
                           false);
    }
    m_ButtonCount = 0;
    for (USHORT c = 0; c < buttonCapCount && c < buttonCaps.size(); ++c)
    {
        const HIDP_BUTTON_CAPS& cap = buttonCaps[c];
        const int first = cap.IsRange ? cap.Range.DataIndexMin : cap.NotRange.DataIndex;
        const int last = cap.IsRange ? cap.Range.DataIndexMax : cap.NotRange.DataIndex;
        // Buttons are numbered in the order the capabilities list them, across all ranges: ranges
        // of 10 and 2 data indices give buttons 0 to 9 and 10 to 11.
        for (int index = first; index <= last; ++index)
            SetHandler(index, {kButtonHandler, m_ButtonCount++, 0, 0});
    }
    // The two arrays must keep equal sizes, because ParseReport swaps them and compares them entry
    // by entry.
    m_Buttons.assign(size_t(std::max(20, m_ButtonCount)), 0);
    m_PreviousButtons.assign(m_Buttons.size(), 0);

    std::vector<HIDP_VALUE_CAPS> valueCaps(caps.NumberInputValueCaps);
    USHORT valueCapCount = caps.NumberInputValueCaps;
    status = HidP_GetValueCaps(HidP_Input, valueCaps.data(), &valueCapCount, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS)
    {
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", unsigned(status), m_ProductName.c_str()).c_str(),
                           false);
    }
    std::vector<ValueRecord> records;
    int sliders = 0, hats = 0;
    for (USHORT c = 0; c < valueCapCount && c < valueCaps.size(); ++c)
    {
        const HIDP_VALUE_CAPS& cap = valueCaps[c];
        const int first = cap.IsRange ? cap.Range.DataIndexMin : cap.NotRange.DataIndex;
        const int last = cap.IsRange ? cap.Range.DataIndexMax : cap.NotRange.DataIndex;
        unsigned usage = cap.IsRange ? cap.Range.UsageMin : cap.NotRange.Usage;
        for (int index = first; index <= last; ++index)
        {
            ValueRecord record;
            if (ClassifyValueCap(caps.UsagePage, usage, cap.LogicalMin, cap.LogicalMax, uint16_t(index), sliders, hats, record))
                records.push_back(record);
            // Usage and data index advance together through a range, but the usage stops at its
            // maximum, so surplus data indices reuse the last usage.
            if (cap.IsRange && usage < cap.Range.UsageMax)
                ++usage;
        }
    }
    // The sort is stable, so two records with the same kind and sub-index keep the device's order
    // and get the same axis numbers at each open.
    std::stable_sort(records.begin(), records.end(), CompareValueRecords);
    BuildValueHandlers(records);

    const ULONG dataLength = HidP_MaxDataListLength(HidP_Input, m_Preparsed);
    // The length sizes the item list that receives each decoded report; without it no report could
    // be decoded.
    if (dataLength == 0)
    {
        VELKA_ERROR_RETURN("<RI.Hid> Failed to get maximum data list length.", false);
    }
    m_DataList.assign(dataLength, HIDP_DATA{});

    m_State = JoystickState::Create(m_JoystickNumber);
    if (m_State == nullptr)
    {
        VELKA_ERROR_RETURN("<RI.Hid> Out of memory.", false);
    }
    int userIndex = 0;
    // Only a device whose path marks it as an XInput one takes a user index, and only one that no
    // other joystick has claimed. Otherwise it stays plain HID.
    if (IsXInputDevicePath(m_Path.c_str()) && FindFreeXInputUserIndex(claimedXInput, userIndex))
    {
        m_State->kind = 1;
        m_State->xinputUserIndex = userIndex;
    }

    CloseHandle(m_File);
    // If this fails, m_File holds the invalid value again, so Close does not close the first
    // handle twice. m_Preparsed was taken from the first handle and stays in use for decoding.
    m_File = CreateFileW(m_Path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_File == INVALID_HANDLE_VALUE)
    {
        VELKA_ERROR_RETURN(
            Format("<RI.Hid> Failed to open asynchronous device handle:\r\n%s", HidErrorText(GetLastError()).c_str()).c_str(), false);
    }
    // Auto-reset and initially unsignalled.
    m_ReadEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_ReadEvent == nullptr)
    {
        VELKA_ERROR_RETURN(
            Format("<RI.Hid> Failed to create input event for %s:\r\n%s", m_ProductName.c_str(), HidErrorText(GetLastError()).c_str())
                .c_str(),
            false);
    }
    m_Overlapped = {};
    m_Overlapped.hEvent = m_ReadEvent;
    // The first read is started here. Pending is the usual answer, and an immediate success is
    // handled alike: ReadReports fetches the byte count for both.
    if (!ReadFile(m_File, m_Report.data(), DWORD(m_Report.size()), nullptr, &m_Overlapped) && GetLastError() != DWORD(ERROR_IO_PENDING))
    {
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(),
                                  HidErrorText(GetLastError()).c_str())
                               .c_str(),
                           false);
    }
    m_ReadPending = true;
    return true;
}

// Can be called on a device that is closed or only partly opened, since each resource is tested
// and then reset. CancelIo reaches only requests issued by the calling thread, so this belongs on
// the thread that does the reading.
void HidDevice::Close()
{
    if (m_File != INVALID_HANDLE_VALUE)
        CancelIo(m_File);
    m_ReadPending = false;
    if (m_ReadEvent != nullptr)
        CloseHandle(m_ReadEvent);
    m_ReadEvent = nullptr;
    m_Overlapped = {};
    m_Buttons.clear();
    m_PreviousButtons.clear();
    m_Hats.clear();
    if (m_State != nullptr)
        m_State->Release();
    // Drops only this device's reference; other holders keep the axes and the queued button
    // events.
    m_State = nullptr;
    m_ProductName.clear();
    m_Handlers.clear();
    m_DataList.clear();
    m_ButtonCount = 0;
    if (m_Preparsed != nullptr)
        HidD_FreePreparsedData(m_Preparsed);
    m_Preparsed = nullptr;
    if (m_File != INVALID_HANDLE_VALUE)
        CloseHandle(m_File);
    m_File = INVALID_HANDLE_VALUE;
}

bool HidDevice::ReadReports()
{
    if (!IsOpen())
        return true;
    for (int pass = 0; pass < kMaxReadPasses; ++pass)
    {
        DWORD bytes = 0;
        if (m_ReadPending)
        {
            if (!GetOverlappedResult(m_File, &m_Overlapped, &bytes, FALSE))
            {
                const DWORD error = GetLastError();
                // The read is still under way. m_ReadPending stays true, so the next call asks
                // about the same read and starts no second one into the same buffer.
                if (error == DWORD(ERROR_IO_INCOMPLETE))
                    break;
                if (error != DWORD(ERROR_DEVICE_NOT_CONNECTED))
                    ErrorString(Format("<RI.Hid> Failed to read input report:\r\n%s", HidErrorText(error).c_str()).c_str());
                bytes = 0;
            }
            m_ReadPending = false;
        }
        // A failed read set bytes to 0, which does not match the length of a non-empty report, so
        // stale buffer content is not decoded.
        if (bytes == m_Report.size())
            ParseReport(m_Report.data());
        if (ReadFile(m_File, m_Report.data(), DWORD(m_Report.size()), nullptr, &m_Overlapped))
        {
            // Even a read that finished at once is marked pending, so the next pass gets its
            // length from the OVERLAPPED and parses it.
            m_ReadPending = true;
            continue;
        }
        const DWORD error = GetLastError();
        if (error == DWORD(ERROR_IO_PENDING))
        {
            m_ReadPending = true;
            break;
        }
        if (error == DWORD(ERROR_DEVICE_NOT_CONNECTED))
        {
            // Copied first because Close clears the product name that the warning needs.
            const VelkaStr name = m_ProductName;
            Close();
            WarningString(Format("Joystick disconnected (\"%s\").", name.c_str()).c_str());
            return false;
        }
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to start reading input report:\r\n%s", HidErrorText(error).c_str()).c_str(), false);
    }
    return true;
}

bool HidDevice::ParseReport(const char* report)
{
    ULONG count = ULONG(m_DataList.size());
    const NTSTATUS status = HidP_GetData(HidP_Input, m_DataList.data(), &count, m_Preparsed, report, ULONG(m_Report.size()));
    if (status != HIDP_STATUS_SUCCESS)
    {
        VELKA_ERROR_RETURN(Format("<RI.Hid> Failed to get report data (0x%.8x).", unsigned(status)).c_str(), false);
    }
    // Done only after the report decoded, so a failed decode leaves the button and hat history
    // intact. The swap makes the last state the previous one without copying.
    m_PreviousButtons.swap(m_Buttons);
    // A report's data lists only the buttons that are down, so one that is missing from the list
    // has to read as released. The hats likewise fall back to -1.
    std::fill(m_Buttons.begin(), m_Buttons.end(), uint8_t(0));
    for (HatValue& hat : m_Hats)
    {
        hat.previous = hat.current;
        hat.current = -1;
    }
    for (ULONG i = 0; i < count && i < m_DataList.size(); ++i)
    {
        const HIDP_DATA& item = m_DataList[i];
        if (item.DataIndex >= m_Handlers.size())
            continue;
        const UsageHandler& handler = m_Handlers[item.DataIndex];
        switch (handler.handler)
        {
        case kNoHandler: break;
        case kButtonHandler:
            if (handler.index < m_ButtonCount)
                m_Buttons[size_t(handler.index)] = item.On != 0;
            break;
        case kAxisHandler:
            if (handler.index >= 0 && handler.index < JoystickState::kAxes)
            {
                // Maps the range to -1 through 1 in 64-bit arithmetic: with 0 to 255, raw 0 gives
                // -1, 255 gives 1 and 128 gives 1/255. The range is never 0 here, as such axes got
                // no handler.
                const int64_t range = int64_t(handler.maximum) - handler.minimum;
                const int64_t numerator = 2 * (int64_t(int32_t(item.RawValue)) - handler.minimum) - range;
                m_State->axes[handler.index] = float(numerator) / float(range);
            }
            break;
        case kHatHandler:
            for (HatValue& hat : m_Hats)
                if (hat.axis == handler.index)
                    hat.current = int(int32_t(item.RawValue) - handler.minimum);
            break;
        }
    }
    if (m_State->kind == 1)
    {
        XINPUT_STATE state = {};
        if (GetXInputState(DWORD(m_State->xinputUserIndex), &state) == ERROR_SUCCESS)
        {
            // The triggers come from XInput as separate values from 0 to 1, and replace what the
            // axis handlers wrote to these two slots.
            m_State->axes[8] = float(state.Gamepad.bLeftTrigger) / 255.0f;
            m_State->axes[9] = float(state.Gamepad.bRightTrigger) / 255.0f;
        }
        else
            m_State->axes[8] = m_State->axes[9] = 0.0f;
    }
    for (int b = 0; b < m_ButtonCount; ++b)
        if (m_Buttons[size_t(b)] != m_PreviousButtons[size_t(b)])
            m_State->buttonEvents.emplace_back(b, bool(m_Buttons[size_t(b)]));
    for (const HatValue& hat : m_Hats)
    {
        if (hat.current == hat.previous)
            continue;
        // A position outside 0 to 7 counts as centred and sets both axes to 0. With a range of 0
        // to 7, a raw 8 ends here.
        const bool known = hat.current >= 0 && hat.current <= 7;
        const float x = known ? kHatX[hat.current] : 0.0f;
        const float y = known ? kHatY[hat.current] : 0.0f;
        if (hat.axis < JoystickState::kAxes)
            m_State->axes[hat.axis] = x;
        if (hat.axis < JoystickState::kAxes - 1)
            m_State->axes[hat.axis + 1] = y;
    }
    return true;
}

bool HidDevice::SetActive(bool active)
{
    if (!active && IsOpen())
    {
        // Forgets which buttons were down without queueing releases, so a button still held in the
        // next report is recorded as a new press.
        std::fill(m_Buttons.begin(), m_Buttons.end(), uint8_t(0));
        std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), uint8_t(0));
        for (HatValue& hat : m_Hats)
            hat.current = hat.previous = -1;
    }
    return true;
}
