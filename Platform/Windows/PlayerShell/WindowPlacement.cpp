/*
 * Works out where the main window goes, how large it is and which style it has. DecideWindowUpdate
 * picks the steps for a change, ComputeWindowStyle and ComputeWindowPlacement produce the values,
 * and ApplyWindowPlacement is the one function here that touches the window. Sizes enter as client
 * sizes and leave ComputeWindowPlacement as outer sizes with the borders added.
 */
#include "Platform/Windows/PlayerShell/WindowPlacement.h"

#include <algorithm>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"

int ChooseTargetMonitorIndex(int monitorOption, int monitorPreference, int primaryIndex, int displayCount)
{
    int index = monitorOption >= 0 ? monitorOption : (monitorPreference >= 0 ? monitorPreference : primaryIndex);
    // The inner max keeps the upper bound at 0 with no displays, since std::clamp needs ordered
    // bounds. Option 3 with two displays gives 1.
    return std::clamp(index, 0, std::max(displayCount - 1, 0));
}

PlacementRect GetTargetMonitorRect()
{
    int index = ChooseTargetMonitorIndex(GetPlayerStartupSettings().selectedMonitor, PlayerPrefs::GetInt("VelkaSelectMonitor", -1),
                                         GetPrimaryDisplayIndex(), GetDisplayCount());
    // Stays all zero when there is no record; a framed window then fails the fit test in
    // ComputeWindowPlacement and is centred on the virtual screen.
    PlacementRect rect;
    if (const DisplayRecord* display = GetDisplayInfo(index))
    {
        rect.left = display->monitorLeft;
        rect.top = display->monitorTop;
        rect.width = display->renderingWidth;
        rect.height = display->renderingHeight;
    }
    return rect;
}

WindowUpdateSteps DecideWindowUpdate(const WindowUpdateInputs& in)
{
    WindowUpdateSteps steps;
    steps.width = in.width;
    steps.height = in.height;
    // Compares the size as requested, before clamping. The force bit only gets past this test:
    // flags of 8 alone request neither style nor placement, just the foreground step.
    if (in.fullScreen == in.previousFullScreen && in.width == in.currentWidth && in.height == in.currentHeight &&
        (in.flags & kWindowUpdateForce) == 0)
    {
        steps.nothing = true;
        return steps;
    }
    if (!in.fullScreen)
    {
        steps.width = std::min(steps.width, in.virtualScreen.width);
        steps.height = std::min(steps.height, in.virtualScreen.height);
    }
    steps.setStyle = (in.flags & kWindowUpdateSetStyle) != 0;
    if ((in.flags & kWindowUpdatePlace) != 0)
    {
        // Full screen needs both place bits, so flags of 1 place only a windowed window and 3
        // places either. A user resize blocks windowed placement alone, as the user is already
        // sizing the window.
        steps.place = (in.fullScreen && (in.flags & kWindowUpdatePlaceFullScreen) != 0) || (!in.fullScreen && !in.userResizeInProgress);
        steps.enableNonClientRendering = steps.place && !in.fullScreen;
    }
    steps.bringToForeground = !in.secondScreenBridge;
    return steps;
}

DWORD ComputeWindowStyle(DWORD style, bool fullScreen, bool resizableWindow, bool popupWindow, bool multiDisplay, bool child)
{
    if (child)
        return style;
    if (multiDisplay)
        return static_cast<DWORD>(WS_POPUP | WS_VISIBLE);
    DWORD caption =
        resizableWindow ? static_cast<DWORD>(WS_OVERLAPPEDWINDOW) : static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    if (!fullScreen && !popupWindow)
    {
        // Cleared before the caption bits are added, so a window that is no longer resizable loses
        // them while WS_OVERLAPPEDWINDOW puts them back. Unrelated bits such as WS_VISIBLE
        // survive.
        style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
        style &= ~static_cast<DWORD>(WS_POPUP);
        return style | caption;
    }
    // The sizing bits are named separately because the caption set of a fixed-size window does not
    // contain them.
    style &= ~(caption | static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX));
    return style | static_cast<DWORD>(WS_POPUP);
}

WindowPlacement ComputeWindowPlacement(int width, int height, bool fullScreen, bool exclusive, const WindowPlacementInputs& in)
{
    PlacementRect monitor = exclusive ? PlacementRect{0, 0, in.desktopWidth, in.desktopHeight} : in.monitor;
    int clientWidth = width;
    int clientHeight = height;
    // Borderless full screen ignores the requested size and fills the monitor; exclusive mode
    // keeps the requested size.
    if (fullScreen && !exclusive)
    {
        clientWidth = monitor.width;
        clientHeight = monitor.height;
    }
    WindowPlacement placement;
    // A client area of 800x600 with borders of 8, 31, 8 and 8 becomes 816x639. On a 1920x1080
    // monitor at (0,0) it is placed at x = 1104 / 2 = 552 and y = 441 / 2 = 220.
    placement.width = clientWidth + in.frameLeft + in.frameRight;
    placement.height = clientHeight + in.frameTop + in.frameBottom;
    // C++ division truncates toward zero, as the centring wants.
    if (fullScreen || (placement.width <= monitor.width && placement.height <= monitor.height))
    {
        placement.x = (monitor.width - placement.width) / 2 + monitor.left;
        placement.y = (monitor.height - placement.height) / 2 + monitor.top;
    }
    else
    {
        placement.x = (in.virtualScreen.width - placement.width) / 2 + in.virtualScreen.left;
        placement.y = (in.virtualScreen.height - placement.height) / 2 + in.virtualScreen.top;
    }
    // HWND_NOTOPMOST also takes away the topmost state that an earlier full-screen placement may
    // have set.
    placement.insertAfter = !fullScreen ? HWND_NOTOPMOST : (in.visibleInBackground ? HWND_TOP : HWND_TOPMOST);
    placement.restoreFirst = fullScreen;
    placement.flags = SWP_NOCOPYBITS | SWP_NOACTIVATE | (in.secondScreenBridge ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    return placement;
}

bool ApplyWindowPlacement(HWND window, const WindowPlacement& placement)
{
    // Restoring brings back the window's saved position and size, so it must precede SetWindowPos
    // or it could undo the new placement.
    if (placement.restoreFirst && IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    return SetWindowPos(window, placement.insertAfter, placement.x, placement.y, placement.width, placement.height, placement.flags) != 0;
}
