#pragma once
// HID layer: the raw-input device list, HID device files with overlapped
// report reads, the HID parsing functions and device-interface
// notifications, over the process's device source (HidSource.h).
// Real: the device list (RIM_TYPEHID for every node), device info (page 1
// usage 5 with BTN_GAMEPAD, usage 4 with BTN_JOYSTICK, usage 6 for other key
// devices, 0 otherwise), device paths, opening by path, one input report per
// SYN_REPORT (the device's whole state), button and value capabilities
// made from the evdev codes, HidP_GetData, arrivals and removals.
// Fake: GetOverlappedResult never waits (a read without a report stays
// incomplete); the preparsed data is the layer's own record, not a descriptor
// parse; one hat per device (HAT0X/HAT0Y); no output or feature reports, no
// force feedback; a device the user may not read is not listed. A pad with
// BTN_GAMEPAD and two analogue triggers (Z and RZ, or BRAKE and GAS) is an
// XInput pad: its path carries "IG_00" and its triggers are one combined Z
// axis (left towards the minimum, right towards the maximum).
//
// Threading: one thread (the message loop's). Errors: FALSE/INVALID_HANDLE
// with the last error set, HIDP_STATUS_* from the parsing functions.
// Tests can make the N-th call of a function fail (HidTestFailCall).
#include <cstdint>

#include "External/HID/HidSource.h"
#include "External/Win32/Handles.h"
#include "External/Win32/WinTypes.h"

#ifndef ERROR_INVALID_FUNCTION
#define ERROR_INVALID_FUNCTION 1L
#endif
#ifndef ERROR_IO_INCOMPLETE
#define ERROR_IO_INCOMPLETE 996L
#endif
#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997L
#endif

typedef uint32_t ULONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef UINT* PUINT;
typedef uint8_t BOOLEAN;
typedef LONG NTSTATUS;
typedef struct HidPreparsedRecord* PHIDP_PREPARSED_DATA;
typedef void* HDEVNOTIFY;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t(-1)))

// The system's GUID layout; the engine has a GUID type of its own.
struct InterfaceGuid
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
bool operator==(const InterfaceGuid& a, const InterfaceGuid& b) noexcept;

// Raw-input device list and info.
#define RIM_TYPEHID 2
#define RIDI_DEVICENAME 0x20000007
#define RIDI_DEVICEINFO 0x2000000b

struct RAWINPUTDEVICELIST
{
    HANDLE hDevice;
    DWORD dwType;
};

struct RID_DEVICE_INFO_HID
{
    DWORD dwVendorId;
    DWORD dwProductId;
    DWORD dwVersionNumber;
    USHORT usUsagePage;
    USHORT usUsage;
};

struct RID_DEVICE_INFO
{
    DWORD cbSize;
    DWORD dwType;
    RID_DEVICE_INFO_HID hid;
};

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, PUINT count, UINT size) noexcept;
// RIDI_DEVICENAME: size in characters, the terminator counted.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, LPVOID data, PUINT size) noexcept;

// Files and overlapped reads.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define OPEN_EXISTING 3u
#define FILE_FLAG_OVERLAPPED 0x40000000u

struct OVERLAPPED
{
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags, HANDLE templateFile) noexcept;
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, OVERLAPPED* overlapped) noexcept;
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, LPDWORD transferred, BOOL wait) noexcept;
BOOL CancelIo(HANDLE file) noexcept;
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name) noexcept;

// HID parsing.
#define HIDP_STATUS_SUCCESS NTSTATUS(0x00110000)
#define HIDP_STATUS_INVALID_PREPARSED_DATA NTSTATUS(0xC0110001)
#define HIDP_STATUS_BUFFER_TOO_SMALL NTSTATUS(0xC0110007)
#define HIDP_STATUS_INVALID_REPORT_LENGTH NTSTATUS(0xC0110003)

enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2
};

struct HIDP_CAPS
{
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
};

struct HIDP_RANGE
{
    USHORT UsageMin, UsageMax;
    USHORT DataIndexMin, DataIndexMax;
};

struct HIDP_NOT_RANGE
{
    USHORT Usage, Reserved1;
    USHORT DataIndex, Reserved2;
};

struct HIDP_BUTTON_CAPS
{
    USHORT UsagePage;
    BOOLEAN IsRange;
    union
    {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};

struct HIDP_VALUE_CAPS
{
    USHORT UsagePage;
    BOOLEAN IsRange;
    LONG LogicalMin;
    LONG LogicalMax;
    union
    {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};

struct HIDP_DATA
{
    USHORT DataIndex;
    USHORT Reserved;
    union
    {
        ULONG RawValue;
        BOOLEAN On;
    };
};

void HidD_GetHidGuid(InterfaceGuid* guid) noexcept;
BOOLEAN HidD_GetPreparsedData(HANDLE file, PHIDP_PREPARSED_DATA* data) noexcept;
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) noexcept;
// The product name as UTF-16 into size bytes, zero-terminated.
BOOLEAN HidD_GetProductString(HANDLE file, LPVOID buffer, ULONG size) noexcept;
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) noexcept;
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data) noexcept;
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data) noexcept;
ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data) noexcept;
// Pressed buttons (On) and every value, in data-index order.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, ULONG* length, PHIDP_PREPARSED_DATA data, const char* report,
                      ULONG reportLength) noexcept;

// Device-interface notifications: WM_DEVICECHANGE sent to the recipient for
// each arrival (DBT_DEVICEARRIVAL) and removal (DBT_DEVICEREMOVECOMPLETE),
// the broadcast valid during the call.
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 5
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x0
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x4

struct DEV_BROADCAST_HDR
{
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    InterfaceGuid dbcc_classguid;
    WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "the filter size the engine passes");

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) noexcept;
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) noexcept;
// Takes the source's changes and sends them to every registered window;
// the message loop calls it when the source's descriptor is readable.
void HidDeliverDeviceChanges() noexcept;

// Tests.
// The n-th call (1-based) from now of the named function fails with error
// (a Win32 code, or the status for HidP_* functions); 0 clears it.
void HidTestFailCall(const char* function, int n, DWORD error) noexcept;
void HidTestReset() noexcept;
int HidTestOpenHandles() noexcept;
