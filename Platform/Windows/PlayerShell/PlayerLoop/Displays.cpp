/*
 * Keeps a static table of monitors that the rest of the player addresses by index. Enumeration
 * rebuilds the table from a monitor source, may sort it by desktop position, picks the primary
 * display and marks only that one active. Activation then goes through the screen manager and, for
 * displays other than 0, the graphics device, whose answer becomes the active flag. The point
 * lookup considers active displays only, and the script call passes on the current indices.
 * Enumeration has to come first: until then the count is 0 and every index is out of range.
 */
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"

#include <algorithm>
#include <cstring>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// Only the first s_DisplayCount records are valid. Pointers from GetDisplayInfo lead straight into
// this array, so another enumeration changes what they show.
DisplayRecord s_Displays[kMaxDisplays];
int s_DisplayCount = 0;
int s_PrimaryDisplay = 0;
// Not reset by a new enumeration, unlike the count and the primary index.
int s_Activations = 0;

// With an empty table this refuses index 0 as well, so the primary index of 0 then has no record
// behind it.
bool InRange(int index) { return index >= 0 && index < s_DisplayCount; }
} // namespace

// The name is a string literal, so the pointer in the result stays valid after this source is
// gone.
std::vector<MonitorInfo> HeadlessMonitorSource::EnumerateMonitors() { return {MonitorInfo{"HEADLESS-0", 0, 0, m_Width, m_Height, true}}; }

bool InitializeDisplays(IMonitorSource* source)
{
    HeadlessMonitorSource headless(1920, 1080);
    EnumerateDisplays(source != nullptr ? *source : headless);
    return true;
}

void EnumerateDisplays(IMonitorSource& source)
{
    // Clears windows and active flags from an earlier run. The zeroed names also matter below,
    // where a name relies on its last byte being 0.
    std::memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
    // A new table starts from display 0 as primary, as at start-up.
    s_PrimaryDisplay = 0;
    const std::vector<MonitorInfo> monitors = source.EnumerateMonitors();
    // The system's device list and its monitor list are one list here: a
    // monitor's identity is its name, so each monitor makes its own record.
    int sourcePrimary = -1;
    for (const MonitorInfo& monitor : monitors)
    {
        if (s_DisplayCount == kMaxDisplays)
            break;
        DisplayRecord& record = s_Displays[s_DisplayCount];
        // Set before the sort and moved along with the record, so a display's index in the table
        // can later differ from the number the device knows it by.
        record.outputIndex = record.outputIndexForDevice = s_DisplayCount;
        record.mainDisplay = s_DisplayCount == 0;
        // Copies at most 31 characters; byte 32 stays 0 from the memset and ends a longer name. A
        // null name becomes an empty one.
        std::strncpy(record.deviceName, monitor.name != nullptr ? monitor.name : "", kDisplayNameSize - 1);
        record.window = nullptr;
        record.present = 1;
        record.systemWidth = record.renderingWidth = monitor.width;
        record.systemHeight = record.renderingHeight = monitor.height;
        record.monitorLeft = record.windowLeft = monitor.left;
        record.monitorTop = record.windowTop = monitor.top;
        // The first monitor flagged as primary wins; later flags are ignored.
        if (monitor.primary && sourcePrimary == -1)
            sourcePrimary = s_DisplayCount;
        ++s_DisplayCount;
    }
    if (s_DisplayCount == 0)
        return;
    // With this argument the source's order stands and display 0 stays primary, whatever the
    // source flagged.
    if (!HasARGV("multidisplay"))
    {
        // The sort moves records, so sourcePrimary no longer points at the right one afterwards.
        // The name is saved first to find it again.
        char primaryName[kDisplayNameSize] = {};
        if (sourcePrimary != -1)
            std::memcpy(primaryName, s_Displays[sourcePrimary].deviceName, kDisplayNameSize);
        // Orders left to right, then top to bottom. With monitors enumerated at (0, 0) and (-1920,
        // 0), the second becomes display 0 and the first display 1; the search for the origin then
        // makes 1 the primary index, while that record keeps device output 0.
        std::stable_sort(s_Displays, s_Displays + s_DisplayCount, [](const DisplayRecord& a, const DisplayRecord& b) {
            return a.monitorLeft != b.monitorLeft ? a.monitorLeft < b.monitorLeft : a.monitorTop < b.monitorTop;
        });
        // The record at the desktop origin; without one, the source's own choice.
        int primary = -1;
        for (int i = 0; i < s_DisplayCount && primary == -1; ++i)
            if (s_Displays[i].monitorLeft == 0 && s_Displays[i].monitorTop == 0)
                primary = i;
        for (int i = 0; i < s_DisplayCount && primary == -1 && sourcePrimary != -1; ++i)
            if (std::memcmp(s_Displays[i].deviceName, primaryName, kDisplayNameSize) == 0)
                primary = i;
        if (primary != -1)
            s_PrimaryDisplay = primary;
    }
    if (!InRange(s_PrimaryDisplay))
        s_PrimaryDisplay = 0;
    // The other displays stay inactive until ActivateDisplay succeeds for them.
    s_Displays[s_PrimaryDisplay].present = 1;
    s_Displays[s_PrimaryDisplay].active = 1;
}

int GetDisplayCount() { return s_DisplayCount; }

int GetPrimaryDisplayIndex() { return s_PrimaryDisplay; }

const DisplayRecord* GetDisplayInfo(int index) { return InRange(index) ? &s_Displays[index] : nullptr; }

bool IsDisplayActive(int index) { return InRange(index) && s_Displays[index].active != 0; }

void GetDisplaySystemSize(int index, int* width, int* height)
{
    if (!InRange(index))
        return;
    if (width != nullptr)
        *width = s_Displays[index].systemWidth;
    if (height != nullptr)
        *height = s_Displays[index].systemHeight;
}

// Multi-display mode is entered before the record is touched, so a failure up to that point leaves
// the record as it was.
bool ActivateDisplay(int index, int width, int height, int refreshRate)
{
    if (!InRange(index) || !s_Displays[index].present)
        return false;
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr || !screen->EnterMultiDisplayMode())
        return false;
    DisplayRecord& record = s_Displays[index];
    // Display 0 is shown by the main window and needs no further device output; the size and
    // refresh rate arguments are ignored for it.
    if (index == 0)
    {
        record.window = screen->GetWindow();
        return true;
    }
    // Both sizes must be positive or neither is used. Each is capped by the monitor: asking for
    // 2560 x 900 on a 1920 x 1080 monitor stores 1920 x 900.
    if (width > 0 && height > 0)
    {
        record.renderingWidth = std::min(record.systemWidth, width);
        record.renderingHeight = std::min(record.systemHeight, height);
    }
    record.refreshRate = refreshRate;
    bool opened = false;
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        // The answer is kept in a variable so that ownership is released exactly when it was taken
        // here.
        const bool own = !IsRealGfxDeviceThread();
        if (own)
            device.AcquireThreadOwnership();
        opened = device.ActivateDisplay(record.outputIndexForDevice);
        if (own)
            device.ReleaseThreadOwnership();
    }
    // A refusal clears the flag even for a display that was active before, and the attempt is
    // still counted.
    record.active = opened ? 1 : 0;
    ++s_Activations;
    if (HWND window = screen->GetWindow())
    {
        SetWindowPos(window, nullptr, s_Displays[0].monitorLeft, s_Displays[0].monitorTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(window, SW_SHOW);
    }
    return opened;
}

bool SetDisplayParams(int index, int width, int height, int x, int y)
{
    if (!InRange(index))
        return false;
    DisplayRecord& record = s_Displays[index];
    const int newWidth = width >= 1 ? std::min(record.systemWidth, width) : record.renderingWidth;
    const int newHeight = height >= 1 ? std::min(record.systemHeight, height) : record.renderingHeight;
    const int left = record.monitorLeft + x;
    const int top = record.monitorTop + y;
    if (record.window == nullptr ||
        !SetWindowPos(record.window, nullptr, left, top, record.renderingWidth, record.renderingHeight, SWP_NOZORDER | SWP_SHOWWINDOW))
        return false;
    // Stored only after the window call has succeeded, so a failure leaves the record unchanged.
    record.renderingWidth = newWidth;
    record.renderingHeight = newHeight;
    record.windowLeft = left;
    record.windowTop = top;
    return true;
}

// Window positions grow downward while the point's y grows upward, so each rectangle is flipped
// against display 0's height. In these flipped values topEdge is the smaller y and bottom the
// larger. With display 0 at 1080 high and an active 1280 x 720 window at (1920, 0), bottom is 1080
// and topEdge 360, so the point (2000, 400) gives (80, 40) on that display.
int DisplayAtPoint(int x, int y, int* outX, int* outY)
{
    // Written before the search, so a miss hands back the point as given.
    if (outX != nullptr)
        *outX = x;
    if (outY != nullptr)
        *outY = y;
    if (s_DisplayCount == 0)
        return -1;
    const int reference = s_Displays[0].systemHeight;
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        const DisplayRecord& record = s_Displays[i];
        if (!record.active)
            continue;
        const int bottom = reference - record.windowTop;
        const int topEdge = bottom - record.renderingHeight;
        // The left and lower edges belong to the window, the other two do not, so a point on the
        // border between two adjoining windows matches only one.
        if (x >= record.windowLeft && x < record.windowLeft + record.renderingWidth && y >= topEdge && y < bottom)
        {
            if (outX != nullptr)
                *outX = x - record.windowLeft;
            if (outY != nullptr)
                *outY = y - topEdge;
            return i;
        }
    }
    return -1;
}

int GetDisplayActivationCount() { return s_Activations; }

void SendDisplayListToScripts()
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr || common->RecreateDisplayList.IsNull() || common->IntPtr == nullptr)
        return;
    // The managed side keeps each display's index in a pointer-sized field.
    MonoArray* indices = scripting_array_new(common->IntPtr, int(sizeof(void*)), s_DisplayCount);
    if (indices == nullptr)
        return;
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        // The copy takes as many bytes as a pointer has, so the source must be that wide too; a
        // plain int would be too short in a 64-bit process.
        const intptr_t index = i;
        std::memcpy(scripting_array_element_ptr(indices, i, int(sizeof(void*))), &index, sizeof(index));
    }
    ScriptingInvocation invocation(common->RecreateDisplayList);
    invocation.AddArray(indices);
    invocation.Invoke();
}
