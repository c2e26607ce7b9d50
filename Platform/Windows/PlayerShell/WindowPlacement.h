#pragma once
// Main window placement and style: which monitor the window goes to, what
// a mode or size change does to the window (style, place, foreground), the
// style bits for windowed, full-screen and multi-display modes, and the
// position, size and z-order of the window. The decisions are pure
// functions of their inputs; ApplyWindowPlacement and the monitor lookup
// read the window, the displays, the command line and the preferences.
//
// Threading: main thread. Errors: none; out-of-range monitor indices clamp.
#include <cstdint>

#include "External/Win32/Window.h"

struct PlacementRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// "monitor" option minus one when given (>= 0), else the preference (-1:
// none), else the primary index; clamped to 0 ... count - 1.
int ChooseTargetMonitorIndex(int monitorOption, int monitorPreference, int primaryIndex, int displayCount);
// The chosen display record's left, top and rendering size, reading the
// start-up settings, "VelkaSelectMonitor" and the display table.
PlacementRect GetTargetMonitorRect();

// Bits of UpdateWindow's flags.
enum WindowUpdateFlags : uint32_t
{
    kWindowUpdatePlace = 1,
    kWindowUpdatePlaceFullScreen = 2,
    kWindowUpdateSetStyle = 4,
    kWindowUpdateForce = 8,
};
struct WindowUpdateInputs
{
    bool previousFullScreen = false;
    bool fullScreen = false;
    int width = 0;
    int height = 0;
    uint32_t flags = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    PlacementRect virtualScreen;
    bool userResizeInProgress = false;
    bool secondScreenBridge = false; // "nscreenid"
};
struct WindowUpdateSteps
{
    bool nothing = false;
    int width = 0; // after clamping
    int height = 0;
    bool setStyle = false;
    bool place = false;
    bool enableNonClientRendering = false;
    bool bringToForeground = false;
};
WindowUpdateSteps DecideWindowUpdate(const WindowUpdateInputs& inputs);

// The style after a mode change; the style unchanged for a child window.
DWORD ComputeWindowStyle(DWORD style, bool fullScreen, bool resizableWindow, bool popupWindow, bool multiDisplay, bool child);

struct WindowPlacementInputs
{
    PlacementRect monitor; // GetTargetMonitorRect's
    PlacementRect virtualScreen;
    int desktopWidth = 0; // the exclusive mode's monitor
    int desktopHeight = 0;
    // What the current style adds around the client area.
    int frameLeft = 0;
    int frameTop = 0;
    int frameRight = 0;
    int frameBottom = 0;
    bool visibleInBackground = false;
    bool secondScreenBridge = false;
};
struct WindowPlacement
{
    int x = 0;
    int y = 0;
    int width = 0; // outer size
    int height = 0;
    HWND insertAfter = HWND_NOTOPMOST;
    UINT flags = 0;
    bool restoreFirst = false; // full screen: back to the normal show state first
};
WindowPlacement ComputeWindowPlacement(int width, int height, bool fullScreen, bool exclusive, const WindowPlacementInputs& inputs);
// Restores a minimised or maximised window first when asked, then moves,
// sizes and orders it with the placement's flags; false when the window is
// refused.
bool ApplyWindowPlacement(HWND window, const WindowPlacement& placement);
