/*
 * Keeps the screen manager's sizes and applies mode and size changes to the attached window.
 * Desktop metrics come from a mode source and must be read before a windowed UpdateWindow, whose
 * size is clamped to the virtual screen. UpdateWindow gathers the state, lets DecideWindowUpdate
 * choose the steps, then runs SetWindowStyle and PlaceWindow in that order. It does not write the
 * current size or the full-screen flag, so recording the new state is left to the caller.
 */
#include "Platform/Windows/PlayerShell/WinScreenState.h"

#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
// One flag for the whole process, not per window. Whoever sets it must clear it when the resize is
// over, or later windowed updates keep skipping the placement.
bool s_UserResizeInProgress = false;
} // namespace

bool IsUserResizeInProgress() { return s_UserResizeInProgress; }

void SetUserResizeInProgress(bool inProgress) { s_UserResizeInProgress = inProgress; }

void WinScreenState::ReadDesktopMetrics(IDisplayModeSource& source)
{
    source.GetVirtualScreen(virtualScreen.left, virtualScreen.top, virtualScreen.width, virtualScreen.height);
    const DisplayModeRecord mode = source.GetDesktopMode();
    desktop = {mode.width, mode.height};
    // As a Win32 display frequency, 0 and 1 both mean the hardware default, so they are folded
    // into 0; 60 stays 60.
    desktopRefreshRate = mode.refreshRate == 1 ? 0 : mode.refreshRate;
}

void WinScreenState::EnumerateDisplayModes(IDisplayModeSource& source)
{
    // Returning without a graphics device leaves the flag unset, so a later call tries again. Once
    // a list has been built the flag stays set, even if the list came out empty.
    if (modesEnumerated || !IsGfxDeviceCreated())
        return;
    const std::vector<DisplayModeRecord> found = source.EnumerateModes();
    // Has to come before the desktop record below, which is filled from the members this call
    // sets.
    ReadDesktopMetrics(source);
    DisplayModeRecord desktopMode{desktop.width, desktop.height, desktopRefreshRate, source.GetDesktopMode().bitsPerPixel};
    modes = BuildDisplayModeGroups(found, desktopMode, GetPlayerSettingsPtr());
    printf_console("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", desktop.width, desktop.height, desktopRefreshRate, virtualScreen.width,
                   virtualScreen.height, virtualScreen.left, virtualScreen.top);
    modesEnumerated = true;
}

std::vector<std::pair<int, int>> WinScreenState::GetModeSizes(IDisplayModeSource& source)
{
    // Before a graphics device exists this builds nothing, and the result is empty.
    EnumerateDisplayModes(source);
    std::vector<std::pair<int, int>> sizes;
    for (const DisplayModeGroup& group : modes)
        sizes.emplace_back(group.width, group.height);
    return sizes;
}

void WinScreenState::AttachWindow(HWND attached)
{
    window = attached;
    RECT client{};
    // With a null handle or a failed query the earlier sizes stay as they were.
    if (window != nullptr && GetClientRect(window, &client))
    {
        current = {client.right - client.left, client.bottom - client.top};
        windowed = current;
    }
}

void WinScreenState::SetWindowedSize(int width, int height)
{
    // UpdateWindow compares against this size. Recording a new size here first makes a following
    // update to the same size return early, unless the mode changes or kWindowUpdateForce is set.
    current = {width, height};
    windowed = current;
    if (!fullScreen)
        viewport = {0, 0, width, height};
}

void WinScreenState::UpdateWindow(bool previousFullScreen, bool full, bool exclusive, int width, int height, uint32_t flags)
{
    WindowUpdateInputs inputs;
    inputs.previousFullScreen = previousFullScreen;
    inputs.fullScreen = full;
    inputs.width = width;
    inputs.height = height;
    inputs.flags = flags;
    inputs.currentWidth = current.width;
    inputs.currentHeight = current.height;
    inputs.virtualScreen = virtualScreen;
    inputs.userResizeInProgress = IsUserResizeInProgress();
    // The mere presence of the option counts: it keeps the window from being brought to the front
    // here and makes PlaceWindow hide it.
    inputs.secondScreenBridge = HasARGV("nscreenid");
    const WindowUpdateSteps steps = DecideWindowUpdate(inputs);
    if (steps.nothing)
        return;
    // The style goes first because PlaceWindow measures the borders around the client area, and
    // those depend on the style.
    if (steps.setStyle)
        SetWindowStyle(full);
    if (steps.place)
        PlaceWindow(steps.width, steps.height, full, exclusive);
    // The non-client rendering step has no counterpart on X11.
    if (steps.bringToForeground && window != nullptr)
        SetForegroundWindow(window);
}

void WinScreenState::PlaceWindow(int width, int height, bool full, bool exclusive)
{
    if (window == nullptr)
        return;
    WindowPlacementInputs inputs;
    inputs.monitor = GetTargetMonitorRect();
    inputs.virtualScreen = virtualScreen;
    inputs.desktopWidth = desktop.width;
    inputs.desktopHeight = desktop.height;
    // What the window manager puts around the client area now.
    RECT outer{};
    RECT client{};
    POINT origin{0, 0};
    // If one of these queries fails the borders stay 0, and the outer size is then taken as equal
    // to the client size.
    if (GetWindowRect(window, &outer) && GetClientRect(window, &client) && ClientToScreen(window, &origin))
    {
        // The client origin in screen coordinates separates the borders. With outer x from 100 to
        // 916, origin x 108 and a client width of 800, left is 108 - 100 = 8 and right is 916 -
        // 108 - 800 = 8.
        inputs.frameLeft = origin.x - outer.left;
        inputs.frameTop = origin.y - outer.top;
        inputs.frameRight = outer.right - origin.x - client.right;
        inputs.frameBottom = outer.bottom - origin.y - client.bottom;
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    inputs.visibleInBackground = settings != nullptr && settings->visibleInBackground;
    inputs.secondScreenBridge = HasARGV("nscreenid");
    ApplyWindowPlacement(window, ComputeWindowPlacement(width, height, full, exclusive, inputs));
}

void WinScreenState::SetWindowStyle(bool full)
{
    if (window == nullptr)
        return;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool resizable = settings != nullptr && settings->resizableWindow;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD next =
        ComputeWindowStyle(style, full, resizable, GetPlayerStartupSettings().popupWindow, multiDisplay, GetParent(window) != nullptr);
    // Written only on a real change; a window with a parent gets its own style back and is left
    // alone.
    if (next != style)
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(next));
}

bool WinScreenState::CreateOffscreenFramebuffer(int width, int height)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    // The leading :: is required, since the member of the same name hides the free function.
    // Without quality settings the anti-aliasing value is 0.
    return ::CreateOffscreenFramebuffer(offscreen, width, height, antiAliasing, GetActiveColorSpace() == 1);
}

void WinScreenState::DestroyOffscreenFramebuffer() { ::DestroyOffscreenFramebuffer(offscreen); }

void WinScreenState::UnbindOffscreenFramebuffer() { ::UnbindOffscreenFramebuffer(offscreen); }
