/*
 * Carries out resolution, full-screen and cursor changes for the player's main window on each
 * supported renderer. A request is stored, picked up by ApplyRequestedResolution and run by
 * SetResolutionImmediate, which prepares the device, lets SwitchDisplayMode size the window and
 * try the renderer's own switch, and then either commits the new size or restores the old state.
 * m_State holds window, viewport and mode data shared by these steps, and m_SwitchInProgress keeps
 * resize notifications caused by a switch from starting another. OnWindowResized is the shorter
 * path for a size the user dragged.
 */
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"

#include <algorithm>
#include <cstdio>

#include "External/Win32/X11Backend.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

bool IsOpenGLFamilyRenderer(int type)
{
    return type == kGfxRendererOpenGL || type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

namespace
{
// With no device the type reads as the null renderer, so a resolution change before device
// creation takes the window-only branch.
int CurrentRendererType() { return IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull); }

int CurrentAntiAliasing()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}
} // namespace

// Null both when there is no screen manager and when the current one is of another class.
ScreenManagerWin* GetScreenManagerWin() { return dynamic_cast<ScreenManagerWin*>(GetScreenManager()); }

// The body must use m_Source, since the parameter has been moved from by then; the source is
// dereferenced at once and must not be null.
ScreenManagerWin::ScreenManagerWin(std::unique_ptr<IDisplayModeSource> source) : m_Source(std::move(source))
{
    m_State.ReadDesktopMetrics(*m_Source);
    // The renderer step is kept as a callable, so the retry loop does not depend on the back end.
    // It captures this, so it must not outlive the object. Types not named here go to
    // SwitchOpenGL, which accepts the null renderer without doing anything.
    m_RendererSwitch = [this](const RendererSwitchPass& pass) {
        if (pass.type == kGfxRendererD3D11)
            return SwitchD3D11(pass);
        if (pass.type == kGfxRendererD3D9)
            return SwitchD3D9(pass);
        return pass.type == kGfxRendererD3D12 ? SwitchD3D12(pass) : SwitchOpenGL(pass);
    };
}

ScreenManagerWin::~ScreenManagerWin()
{
    // Only the OpenGL family owns a window context and offscreen framebuffer here. The test needs
    // the device to exist still: without one the type reads as null and both calls are skipped.
    if (IsOpenGLFamilyRenderer(CurrentRendererType()))
    {
        DestroyWindowContext();
        m_State.DestroyOffscreenFramebuffer();
    }
}

// The message is passed as an argument to "%s", so a percent sign in it is not read as a format.
void ScreenManagerWin::ReportSwitchError(const char* text)
{
    // The list is the start-up dialog's; later it would only grow.
    if (m_StartupComplete)
        ErrorString(text);
    else
        AddErrorMessage("%s", text);
}

// Returns whether a request was waiting and was tried, not whether the switch worked. -1 marks a
// field as not requested, and a size counts only when both width and height are set.
bool ScreenManagerWin::ApplyRequestedResolution()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        const int width = m_RequestedWidth;
        const int height = m_RequestedHeight;
        const bool fullscreen = m_RequestedFullscreen == 1;
        const int refresh = m_RequestedRefreshRate;
        // The fields are copied and cleared before the switch runs, so the request is not repeated
        // on the next call and one made during the switch is not wiped out afterwards.
        m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
        SetResolutionImmediate(width, height, fullscreen, refresh);
        applied = true;
    }
    else if (m_RequestedFullscreen != -1)
    {
        const bool fullscreen = m_RequestedFullscreen == 1;
        m_RequestedFullscreen = -1;
        SetFullscreenImmediate(fullscreen);
        applied = true;
    }
    return applied;
}

// Runs a whole change at once. On success the device, preferences, input and cursor follow the new
// size; on failure the saved state is put back and false returned, and before start-up is complete
// the player is also told to quit with a message.
bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    bool stereo = false;
    if (gGraphicsCaps.hasStereoscopic3D && settings != nullptr && settings->m_Stereoscopic3D)
        stereo = PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0;

    // While this is set OnWindowResized ignores size changes, which the window reports as it is
    // being moved and sized below. Both ways out must clear it, or later resizes by the user would
    // be lost.
    m_SwitchInProgress = true;
    const bool previousFullScreen = IsFullscreen();
    // What a failure after start-up puts back.
    const WinScreenSize previousCurrent = m_State.current;
    const WinScreenSize previousWindowSize = m_State.windowSize;
    const WinScreenSize previousWindowed = m_State.windowed;
    const PlacementRect previousViewport = m_State.viewport;
    const bool previousStereo = m_Stereo;
    const float previousScaleX = m_ScaleX;
    const float previousScaleY = m_ScaleY;
    // Defaults for back ends that report nothing; of the switch functions below only SwitchD3D9
    // writes to the array.
    std::array<int, 4> backBufferValues = {4, 4, 4, 0};

    const int type = CurrentRendererType();
    bool switched = true;
    bool contextFailed = false;
    if (IsOpenGLFamilyRenderer(type))
    {
        GfxDevice& device = GetGfxDevice();
        // Ownership is given back before the result is looked at, so success and failure both
        // leave it released.
        device.AcquireThreadOwnership();
        switched = SwitchDisplayMode(type, width, height, fullscreen, false, stereo, refreshRate, backBufferValues);
        device.ReleaseThreadOwnership();
        if (switched)
        {
            if (GetPlayerShellHooks().subsystems.releaseAllRenderTextures != nullptr)
                GetPlayerShellHooks().subsystems.releaseAllRenderTextures();
            // Uses the size the switch arrived at, not the arguments, since SwitchDisplayMode may
            // have limited them to the monitor.
            if (!RecreateWindowContext(GetWidth(), GetHeight()))
            {
                char text[256];
                std::snprintf(text, sizeof(text), "Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width, height,
                              int(fullscreen), refreshRate, int(reinterpret_cast<uintptr_t>(m_State.window)));
                ReportSwitchError(text);
                if (!m_StartupComplete)
                    winutils::DisplayErrorMessagesAndQuit("Couldn't setup OpenGL for the requested monitor resolution");
                switched = false;
                // Tells the failure block that this error has already been reported, so a second,
                // more general message is not added.
                contextFailed = true;
            }
        }
    }
    else if (type == kGfxRendererD3D9 || type == kGfxRendererD3D11 || type == kGfxRendererD3D12)
    {
        // Render textures and dynamic resources go before the switch: Direct3D 9 refuses to reset
        // a device while default-pool resources are alive.
        ReloadGfxResources(kReleaseRenderTextures);
        GfxDevice& device = GetGfxDevice();
        device.AcquireThreadOwnership();
        if (GfxDevice* real = GetRealGfxDevice())
            real->ResetDynamicResources();
        // Full screen takes the display's own mode unless the settings ask
        // for a full-screen window (1 is their default).
        bool exclusive = fullscreen;
        // Direct3D 9 uses a full-screen window only if the setting is 1 and render-to-texture is
        // available; otherwise it takes the display mode. Direct3D 11 takes the mode only for
        // setting 0. With no settings object both read 1. Direct3D 12 consults no setting and
        // keeps exclusive equal to fullscreen.
        if (type == kGfxRendererD3D9)
            exclusive = fullscreen && !((settings != nullptr ? settings->d3d9FullscreenMode : 1) == 1 && gGraphicsCaps.hasRenderToTexture);
        else if (type == kGfxRendererD3D11)
            exclusive = fullscreen && (settings != nullptr ? settings->d3d11FullscreenMode : 1) == 0;
        switched = SwitchDisplayMode(type, width, height, fullscreen, exclusive, stereo, refreshRate, backBufferValues);
        device.ReleaseThreadOwnership();
    }
    else if (type == kGfxRendererNull)
    {
        // No device work, but the window still takes the size asked for:
        // committing the window's first size instead would overwrite the
        // stored resolution with it.
        switched = SwitchDisplayMode(type, width, height, fullscreen, false, false, refreshRate, backBufferValues);
    }
    else
    {
        ErrorString("Unknown graphics device?");
    }

    if (!switched)
    {
        if (!contextFailed)
        {
            char text[256];
            std::snprintf(text, sizeof(text), "Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, int(fullscreen),
                          refreshRate);
            ReportSwitchError(text);
            if (!m_StartupComplete)
                winutils::DisplayErrorMessagesAndQuit("Couldn't switch to requested monitor resolution");
        }
        // A script's request that cannot be met leaves the game as it was.
        m_State.current = previousCurrent;
        // The passes of SwitchDisplayMode overwrite these fields even when they fail, so all must
        // be restored before UpdateWindow puts the window back to the earlier size.
        m_State.windowSize = previousWindowSize;
        m_State.windowed = previousWindowed;
        m_State.viewport = previousViewport;
        m_State.fullScreen = previousFullScreen;
        m_Stereo = previousStereo;
        m_ScaleX = previousScaleX;
        m_ScaleY = previousScaleY;
        m_State.UpdateWindow(!previousFullScreen, previousFullScreen, false, previousWindowSize.width, previousWindowSize.height,
                             1 + 2 + 4 + 8);
        m_SwitchInProgress = false;
        return false;
    }

    if (IsGfxDeviceCreated())
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetGfxDevice().Clear(kGfxClearAll, black, 1.0f, 0);
    }
    // Input is told, and the window brought to the front, only when the mode really changed; the
    // state is read back because a full-screen request may have ended up windowed.
    if (IsFullscreen() != previousFullScreen)
    {
        if (GetPlayerShellHooks().subsystems.inputSetFullscreen != nullptr)
            GetPlayerShellHooks().subsystems.inputSetFullscreen(IsFullscreen());
        if (m_State.window != nullptr)
            SetForegroundWindow(m_State.window);
    }
    // Reached only after success, so a size that failed is never stored in the preferences.
    CommitScreenChange(GetWidth(), GetHeight(), IsFullscreen(), backBufferValues);
    // Looks redundant, but whether the pointer is shown depends on full screen as well as on the
    // wish, so the same wish is applied again after a mode change.
    SetCursorVisible(GetCursorVisible());
    m_SwitchInProgress = false;
    return true;
}

// Tries the requested setup and then weaker ones until the renderer accepts. Each failure lowers
// the mode index; when full screen runs out of indices stereo is dropped, then full screen, each
// time starting again at startIndex. From index 2 in full-screen stereo that is 2, 1, 0 with
// stereo, 2, 1, 0 without, then one windowed pass. A windowed request is not stepped through lower
// modes.
bool ScreenManagerWin::SwitchDisplayMode(int type, int width, int height, bool fullscreen, bool exclusive, bool stereo, int refreshRate,
                                         std::array<int, 4>& backBufferValues)
{
    m_State.EnumerateDisplayModes(*m_Source);
    const PlacementRect monitor = GetTargetMonitorRect();
    const bool previousFullScreen = m_State.fullScreen;
    // Renderers that do not take a display mode start at 0, so their first failure leaves no lower
    // index and goes straight to the stereo and windowed fallbacks.
    const int startIndex = (exclusive || IsOpenGLFamilyRenderer(type))
                               ? FindBestModeIndex(m_State.modes, width, height, fullscreen, m_State.desktop.width, m_State.desktop.height)
                               : 0;
    int index = startIndex;
    for (;;)
    {
        int refresh = 0;
        if (exclusive && index >= 0 && index < int(m_State.modes.size()))
        {
            // An exclusive switch must use a size the display lists, so the mode's size replaces
            // the one asked for.
            width = m_State.modes[size_t(index)].width;
            height = m_State.modes[size_t(index)].height;
            refresh = ChooseRefreshRate(m_State.modes, index, refreshRate, m_State.desktopRefreshRate);
        }
        else if (fullscreen)
        {
            // Each axis is limited on its own: 1600x1200 on a 1920x1080 monitor becomes 1600x1080,
            // which changes the shape of the picture.
            width = std::min(width, monitor.width);
            height = std::min(height, monitor.height);
        }
        else
        {
            width = std::min(width, m_State.virtualScreen.width);
            height = std::min(height, m_State.virtualScreen.height);
        }

        int windowWidth = width;
        int windowHeight = height;
        m_State.viewport = {0, 0, width, height};
        m_ScaleX = m_ScaleY = 1.0f;
        // The window covers the monitor while the picture keeps its own size, so the viewport says
        // where the picture lies and the scale factors how it is stretched.
        if (fullscreen && !exclusive)
        {
            windowWidth = monitor.width;
            windowHeight = monitor.height;
            const ScaledViewport scaled = ComputeFullScreenViewport(monitor.width, monitor.height, width, height);
            m_State.viewport = {scaled.x, scaled.y, scaled.width, scaled.height};
            m_ScaleX = scaled.scaleX;
            m_ScaleY = scaled.scaleY;
        }
        // windowSize is the window and current, set below, the picture. For 1280x720 in a
        // full-screen window on a 1920x1080 monitor they are 1920x1080 and 1280x720.
        m_State.windowSize = {windowWidth, windowHeight};
        m_State.UpdateWindow(previousFullScreen, fullscreen, exclusive, windowWidth, windowHeight, 1 + 2 + 4);
        // The window manager is told too, so it drops its frame and panels.
        if (m_State.window != nullptr && fullscreen != m_State.fullScreen)
            Win32X11SetFullScreen(m_State.window, fullscreen);
        m_State.current = {width, height};
        // Left alone in full screen, so the last windowed size is remembered.
        if (!fullscreen)
            m_State.windowed = {width, height};
        // Must come after the comparison above, which needs the earlier value to notice a change
        // of mode.
        m_State.fullScreen = fullscreen;
        m_Stereo = stereo;

        RendererSwitchPass pass;
        pass.type = type;
        pass.width = width;
        pass.height = height;
        pass.windowWidth = windowWidth;
        pass.windowHeight = windowHeight;
        pass.modeIndex = index;
        // Only the exclusive branch has chosen a rate by now; the other cases choose theirs here
        // from the same list.
        pass.refreshRate = exclusive ? refresh : ChooseRefreshRate(m_State.modes, index, refreshRate, m_State.desktopRefreshRate);
        pass.fullScreen = fullscreen;
        pass.exclusive = exclusive;
        pass.backBufferValues = &backBufferValues;
        pass.stereo = stereo;
        if (m_RendererSwitch(pass))
            return true;

        char text[128];
        std::snprintf(text, sizeof(text), "Switching to resolution %dx%d failed, trying lower one", width, height);
        ReportSwitchError(text);
        --index;
        if (index >= 0 && fullscreen)
            continue;
        if (stereo)
        {
            stereo = false;
            index = startIndex;
            continue;
        }
        if (fullscreen)
        {
            fullscreen = false;
            index = startIndex;
            continue;
        }
        ReportSwitchError("All resolution switches have failed");
        return false;
    }
}

// Takes the quality settings by reference, so they must exist by the time a Direct3D 12 switch
// runs. The mode size is the window's and the render size the picture's; the two differ in a
// full-screen window.
bool ScreenManagerWin::SwitchD3D12(const RendererSwitchPass& pass)
{
    // The swap chain is made on the first pass and set up on each.
    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    D3D12ScreenSetup setup;
    setup.modeWidth = pass.windowWidth;
    setup.modeHeight = pass.windowHeight;
    setup.renderWidth = pass.width;
    setup.renderHeight = pass.height;
    setup.refreshRate = pass.refreshRate;
    setup.fullScreen = pass.fullScreen;
    setup.stereo = pass.stereo;
    setup.vSyncCount = quality.vSyncCount;
    setup.antiAliasing = quality.antiAliasing;
    return SetupD3D12SwapChainForScreen(m_State.window, setup);
}

// Fills the same kind of setup as the Direct3D 12 path, but passes the quality level's
// anti-aliasing in a field of its own, with -1 in antiAliasing.
bool ScreenManagerWin::SwitchD3D11(const RendererSwitchPass& pass)
{
    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    D3D11ScreenSetup setup;
    setup.windowWidth = pass.windowWidth;
    setup.windowHeight = pass.windowHeight;
    setup.renderWidth = pass.width;
    setup.renderHeight = pass.height;
    setup.refreshRate = pass.refreshRate;
    setup.fullScreen = pass.fullScreen;
    setup.stereo = pass.stereo;
    setup.vSyncCount = quality.vSyncCount;
    setup.antiAliasing = -1;
    setup.qualityAntiAliasing = quality.antiAliasing;
    return SetupD3D11SwapChainForScreen(m_State.window, setup);
}

// Works without quality settings, unlike the two functions above: vertical sync and anti-aliasing
// then count as 0.
bool ScreenManagerWin::SwitchD3D9(const RendererSwitchPass& pass)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    D3D9ScreenSwitch mode;
    mode.window = m_State.window;
    mode.windowWidth = pass.windowWidth;
    mode.windowHeight = pass.windowHeight;
    mode.width = pass.width;
    mode.height = pass.height;
    mode.refreshRate = pass.refreshRate;
    mode.exclusive = pass.exclusive;
    mode.vsyncCount = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    mode.samples = ChooseAntiAliasingForVideoMemory(pass.width, pass.height, 4, 4, 1, CurrentAntiAliasing());
    // The last two entries are width and height, not the right and bottom edges.
    const PlacementRect& viewport = m_State.viewport;
    mode.presentRect[0] = viewport.left;
    mode.presentRect[1] = viewport.top;
    mode.presentRect[2] = viewport.width;
    mode.presentRect[3] = viewport.height;
    // A plain array is needed for the call; its values are copied to the caller afterwards,
    // whether or not the switch worked.
    int values[4] = {4, 4, 4, 0};
    const bool switched = SwitchD3D9Resolution(mode, values);
    if (pass.backBufferValues != nullptr)
        *pass.backBufferValues = {values[0], values[1], values[2], values[3]};
    return switched;
}

// Chooses between drawing to the window and to an offscreen framebuffer. In full screen, 1280x720
// on a 1920x1080 window gets a framebuffer of 1280x720; a picture that fills the window, or any
// windowed one, unbinds it. Other renderers get true, so a null device's switch succeeds with the
// window work alone.
bool ScreenManagerWin::SwitchOpenGL(const RendererSwitchPass& pass)
{
    if (!IsOpenGLFamilyRenderer(pass.type))
        return true;
    // The display mode is never changed here, and X11 has no test change of
    // one: the picture keeps the size asked for.
    if (pass.fullScreen && (pass.windowWidth > pass.width || pass.windowHeight > pass.height))
        return m_State.CreateOffscreenFramebuffer(pass.width, pass.height);
    m_State.UnbindOffscreenFramebuffer();
    return true;
}

void ScreenManagerWin::DestroyWindowContext()
{
    if (m_WindowContext == nullptr)
        return;
    // Returning to the master deletes the current context itself.
    if (m_WindowContext == GetCurrentGraphicsContext())
        ReturnToMasterGraphicsContext();
    else
        DestroyGraphicsContext(m_WindowContext);
    // Cleared in both cases, so a repeated call returns early instead of destroying the context
    // twice.
    m_WindowContext = nullptr;
}

// With no window or no master context there is nothing to rebuild, and that counts as success;
// false means the new context could not be made.
bool ScreenManagerWin::RecreateWindowContext(int width, int height)
{
    if (m_State.window == nullptr || !IsMasterGraphicsContextCreated())
        return true;
    DestroyWindowContext();
    // The old window context may just have been the current one, so the master is made current
    // before a new context is set up.
    ActivateMasterGraphicsContext();
    // With the offscreen framebuffer in use the window only receives the picture, so multisampling
    // it would gain nothing.
    const int samples = m_State.offscreen.inUse ? 1 : CurrentAntiAliasing();
    m_WindowContext = SetupWindowGraphicsContext(m_State.window, width, height, samples, nullptr);
    return m_WindowContext != nullptr;
}

// Brings what depends on the screen size up to date, then stores the size. The preferences are
// written outside the device check, so a run without a device keeps its resolution too.
void ScreenManagerWin::CommitScreenChange(int width, int height, bool fullscreen, const std::array<int, 4>& backBufferValues)
{
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        // State cached by the device may no longer match after the switch, so it is dropped before
        // cameras or surfaces are touched.
        device.InvalidateState();
        if (GetPlayerShellHooks().subsystems.camerasWindowSizeChanged != nullptr)
            GetPlayerShellHooks().subsystems.camerasWindowSizeChanged();
        RenderSurfaceHandle color;
        RenderSurfaceHandle depth;
        device.GetBackBufferColorSurface(&color);
        device.GetBackBufferDepthSurface(&depth);
        for (RenderSurfaceHandle* surface : {&color, &depth})
        {
            // A device may have no valid back-buffer surface. The valid ones have their size
            // changed in place, so existing handles to them see the new size.
            if (!surface->IsValid())
                continue;
            surface->object->width = width;
            surface->object->height = height;
        }
        // The four values belong to the back ends; none here reads them.
        (void)backBufferValues;
        device.SetInvertProjectionMatrix(false);
    }
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
}

// Handles a size set from outside. Full-screen sizes and those caused by a running switch are
// refused with false, as the switch commits its own.
bool ScreenManagerWin::OnWindowResized(int width, int height)
{
    if (m_SwitchInProgress || IsFullscreen())
        return false;
    if (CurrentRendererType() == kGfxRendererD3D9)
    {
        // The device is reset for the new size, which commits the change.
        SetResolutionImmediate(width, height, false, m_State.desktopRefreshRate);
        return true;
    }
    m_State.SetWindowedSize(width, height);
    m_State.windowSize = {width, height};
    // Only the Direct3D 11 and 12 swap chains need an explicit resize; other renderers go straight
    // to the commit.
    if (CurrentRendererType() == kGfxRendererD3D12)
        ResizeD3D12SwapChainForScreen(width, height);
    else if (CurrentRendererType() == kGfxRendererD3D11)
        ResizeD3D11SwapChainForScreen(width, height);
    CommitScreenChange(width, height, false, {-1, -1, -1, -1});
    return true;
}

// Does its work once: later calls return the first outcome without switching again, even if that
// outcome was a failure.
bool ScreenManagerWin::EnterMultiDisplayMode()
{
    if (m_MultiDisplayEntered)
        return m_State.multiDisplay;
    m_MultiDisplayEntered = true;
    // Set before the switch so that code reading it during the switch already sees multi-display
    // mode; the result then replaces it.
    m_State.multiDisplay = true;
    const DisplayRecord* first = GetDisplayInfo(0);
    // Without a record for the first display the current size is kept.
    const int width = first != nullptr ? first->renderingWidth : GetWidth();
    const int height = first != nullptr ? first->renderingHeight : GetHeight();
    m_State.multiDisplay = SetResolutionImmediate(width, height, false, 0);
    return m_State.multiDisplay;
}

void ScreenManagerWin::SetWindow(HWND window)
{
    // The context belongs to the old window, so it must go before another window is attached.
    if (IsOpenGLFamilyRenderer(CurrentRendererType()))
        DestroyWindowContext();
    if (window != nullptr)
        m_State.AttachWindow(window);
}

// Reads the display's modes afresh on each call and returns one entry per mode, with the rate
// ChooseRefreshRate picks for the preferred one. The second argument is ignored.
std::vector<Resolution> ScreenManagerWin::GetResolutions(int preferredRefreshRate, int)
{
    m_State.EnumerateDisplayModes(*m_Source);
    std::vector<Resolution> out;
    for (size_t i = 0; i < m_State.modes.size(); ++i)
        out.push_back({m_State.modes[i].width, m_State.modes[i].height,
                       ChooseRefreshRate(m_State.modes, int(i), preferredRefreshRate, m_State.desktopRefreshRate)});
    return out;
}

// In full screen this is the picture's size, which can be smaller than the monitor; windowed it is
// the desktop's, not the window's.
Resolution ScreenManagerWin::GetCurrentResolution()
{
    if (IsFullscreen())
        return {GetWidth(), GetHeight(), m_State.desktopRefreshRate};
    return {m_State.desktop.width, m_State.desktop.height, m_State.desktopRefreshRate};
}

RectT<int> ScreenManagerWin::GetViewportRect()
{
    return RectT<int>(m_State.viewport.left, m_State.viewport.top, m_State.viewport.width, m_State.viewport.height);
}

void ScreenManagerWin::SetCursorVisible(bool visible)
{
    // The wish is stored apart from what is shown: hiding the pointer while it is outside a
    // windowed view leaves it visible, and the wish can be applied again later.
    m_CursorVisible = visible;
    // Windowed, a pointer off the game view belongs to the desktop.
    const bool effective = visible || (!IsFullscreen() && !IsCursorInsideView());
    // ShowCursor raises or lowers a counter rather than setting a flag, so calling it without a
    // change would unbalance the count and a later call might have no visible effect.
    if (effective == m_CursorShown)
        return;
    ShowCursor(effective ? TRUE : FALSE);
    m_CursorShown = effective;
}

// Stores the mode that is really applied: when locking is not allowed, any request is recorded as
// none.
void ScreenManagerWin::SetCursorLockState(int mode)
{
    if (!GetAllowCursorLock())
        mode = kCursorLockNone;
    m_CursorLock = mode;
    RECT outer{};
    const bool haveRect = m_State.window != nullptr && GetWindowRect(m_State.window, &outer);
    // Locking and confining both need the window's rectangle, so without one the pointer is
    // released rather than left under an older clip.
    if (mode == kCursorLockNone || ((mode == kCursorLockLocked || mode == kCursorLockConfined) && !haveRect))
    {
        ClipCursor(nullptr);
        return;
    }
    if (mode == kCursorLockLocked)
    {
        // A window from (100, 50) to (900, 650) puts the pointer at (500, 350); the clip rectangle
        // of no size then holds it there.
        const int x = (outer.left + outer.right) / 2;
        const int y = (outer.top + outer.bottom) / 2;
        SetCursorPos(x, y);
        const RECT point = {x, y, x, y};
        ClipCursor(&point);
    }
    else if (mode == kCursorLockConfined)
    {
        RECT clip = outer;
        // For a window at the origin with a viewport starting at 240 and 1440 wide, the pointer
        // may move from 240 to 1680.
        if (IsFullscreen())
        {
            // The picture, not the bars around it.
            clip.left = outer.left + m_State.viewport.left;
            clip.top = outer.top + m_State.viewport.top;
            clip.right = clip.left + m_State.viewport.width;
            clip.bottom = clip.top + m_State.viewport.height;
        }
        ClipCursor(&clip);
    }
}

// Gives the pointer relative to the client area. x and y are written only on success, so a caller
// must check the result before using them.
bool ScreenManagerWin::GetCursorPosition(int& x, int& y)
{
    if (m_State.window == nullptr)
        return false;
    POINT pointer{};
    // With an X11 display open the position comes from the X server, in root-window coordinates;
    // otherwise Win32 is asked. Both are screen positions, so the code below serves either.
    if (Win32X11Display() != nullptr)
    {
        int rootX = 0;
        int rootY = 0;
        if (!Win32X11PointerPosition(rootX, rootY))
            return false;
        pointer = {rootX, rootY};
    }
    else if (!GetCursorPos(&pointer))
        return false;
    POINT origin{0, 0};
    if (!ClientToScreen(m_State.window, &origin))
        return false;
    // Pointer (500, 400) with the client area at (100, 80) gives (400, 320). The result is not
    // limited to the window, so it is negative to the left of or above it.
    x = pointer.x - origin.x;
    y = pointer.y - origin.y;
    return true;
}
