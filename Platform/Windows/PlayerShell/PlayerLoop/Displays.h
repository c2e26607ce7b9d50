#pragma once
// The displays: up to eight monitors, enumerated once at engine start-up
// from a monitor source, ordered, with one primary display. The window code,
// cameras (a camera draws only on an active display), the graphics back ends
// and scripts share the records. Scripts activate further displays; an
// activation turns the main window into a borderless window on display 0
// and asks the graphics back end for an output on the other display.
//
// Threading: main thread only. Ownership: the table is static; the monitor
// source belongs to the caller and is read only inside InitializeDisplays.
// Errors: out-of-range indices answer null, false or leave the outputs as
// documented; a monitor past the eighth is dropped.
#include <cstdint>
#include <vector>

#include "External/Win32/WinTypes.h"

constexpr int kMaxDisplays = 8;
constexpr int kDisplayNameSize = 32; // 31 characters and the terminator

struct DisplayRecord
{
    HWND window;
    int32_t outputIndex;
    int32_t outputIndexForDevice; // handed to the graphics back end on activation
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t monitorLeft;
    int32_t monitorTop;
    int32_t windowLeft;
    int32_t windowTop;
    int32_t refreshRate;
    char deviceName[kDisplayNameSize];
    uint8_t present;
    uint8_t active;
    uint8_t mainDisplay; // the first enumerated device: never a second output
};

// One monitor as the system reports it: its own identity (the name the
// records are matched by), its rectangle in virtual-screen coordinates
// and whether the system calls it primary.
struct MonitorInfo
{
    const char* name;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    bool primary;
};

class IMonitorSource
{
public:
    virtual ~IMonitorSource() = default;
    // In the system's enumeration order.
    virtual std::vector<MonitorInfo> EnumerateMonitors() = 0;
};

// No display server: one primary monitor of the configured desktop size at (0, 0).
class HeadlessMonitorSource : public IMonitorSource
{
public:
    HeadlessMonitorSource(int width, int height) : m_Width(width), m_Height(height) {}
    std::vector<MonitorInfo> EnumerateMonitors() override;

private:
    int m_Width;
    int m_Height;
};

// Enumerates from source, or from a headless source of 1920 x 1080 when null.
// Always true.
bool InitializeDisplays(IMonitorSource* source);
void EnumerateDisplays(IMonitorSource& source);

int GetDisplayCount();
int GetPrimaryDisplayIndex();
// Null when index is out of range.
const DisplayRecord* GetDisplayInfo(int index);
bool IsDisplayActive(int index);
// Outputs untouched when index is out of range.
void GetDisplaySystemSize(int index, int* width, int* height);
// The graphics device's answer (ActivateDisplay of the output index) for
// displays other than 0, false without a device; true for display 0 once
// multi-display mode is entered.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
// True when the display's window was moved and the new size stored.
bool SetDisplayParams(int index, int width, int height, int x, int y);
// Origin at the bottom left of display 0, y upward. The display under the
// point with the point relative to it; -1 with the point unchanged when
// no active display is there.
int DisplayAtPoint(int x, int y, int* outX, int* outY);
// Activations of displays other than 0 so far.
int GetDisplayActivationCount();
// Hands the display list to the managed "Display" class once the scripting
// runtime's common classes exist; until then it does nothing.
void SendDisplayListToScripts();
