/*
 * Holds the one installed screen object, the shared logic of every screen kind, and the headless
 * kind. A resolution request is only stored; ApplyRequestedResolution later fills its gaps from
 * the present state and passes it to the virtual SetResolutionImmediate, where a concrete screen
 * does the switch. The free functions create, replace and release the object, and those that use
 * it accept that there is none. A headless size must be set before InitScreenManager to have
 * effect.
 */
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"

#include <cstdlib>
#include <memory>

#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
int s_HeadlessWidth = 1024;
int s_HeadlessHeight = 768;
} // namespace

// Overwrites all four fields, so the last request before the apply wins. A field given as -1 keeps
// its present value.
void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = preferredRefreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 && m_RequestedRefreshRate == -1)
        return false;
    // Example: after RequestFullscreen(true) alone on a 1024 x 768 window at 60 Hz, the switch is
    // asked for 1024 x 768, full screen, 60.
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen != 0 : IsFullscreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    SetResolutionImmediate(width, height, fullscreen, refresh);
    // Cleared whatever the switch answered, so a failed request is not repeated every frame.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int) { return false; }

std::vector<Resolution> ScreenManager::GetResolutions(int, int) { return {}; }

// The base class knows no refresh rate and reports 0, which LimitFrameRate reads as 60.
Resolution ScreenManager::GetCurrentResolution() { return {GetWidth(), GetHeight(), 0}; }

void ScreenManager::SetCursorInsideView(bool inside)
{
    m_CursorInView = inside;
    // Sets the same visibility again on purpose: what is shown also depends on the flag just
    // stored, so that must come first.
    SetCursorVisible(GetCursorVisible());
}

void ScreenManager::SetAutorotation(int bit, bool enabled)
{
    // A shift outside 0 to 31 would be undefined. Bit 2 gives mask 4: enabling it turns 1 into 5,
    // disabling it turns 5 back into 1.
    if (bit < 0 || bit > 31)
        return;
    const int mask = int(1u << bit);
    m_AllowedAutorotation = enabled ? (m_AllowedAutorotation | mask) : (m_AllowedAutorotation & ~mask);
}

void ScreenManager::SetAllowCursorLock(bool allowed)
{
    m_AllowCursorLock = allowed;
    // Allowing the lock again later does not bring the old lock state back.
    if (!allowed)
        SetCursorLockState(kCursorLockNone);
}

void ScreenManager::SetFullscreenImmediate(bool fullscreen)
{
    if (fullscreen == IsFullscreen())
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

int ScreenManager::FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    int bestCost = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int cost = std::abs(width - resolutions[i].width) + std::abs(height - resolutions[i].height);
        // The first entry is taken unconditionally, so the initial bestCost is never compared. For
        // 1000 x 700, 800 x 600 costs 300 and 1024 x 768 costs 92, so the latter wins.
        if (best == -1 || cost < bestCost)
        {
            best = int(i);
            bestCost = cost;
        }
    }
    return best;
}

ScreenManagerHeadless::ScreenManagerHeadless(int width, int height) : m_Width(width), m_Height(height) {}

bool ScreenManagerHeadless::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    // Recorded before the failure test, so refused switches are in the list too.
    m_Switches.push_back({width, height, fullscreen, refreshRate});
    if (m_FailSwitches)
        return false;
    m_Width = width;
    m_Height = height;
    m_IsFullscreen = fullscreen;
    // A rate of 0 or less keeps the previous one.
    if (refreshRate > 0)
        m_RefreshRate = refreshRate;
    return true;
}

std::vector<Resolution> ScreenManagerHeadless::GetResolutions(int, int) { return m_Resolutions; }

void ScreenManagerHeadless::SetCursorVisible(bool visible)
{
    m_CursorVisible = visible;
    // Hidden only when not visible and inside the view; outside it the cursor is shown regardless.
    m_CursorShown = visible || !IsCursorInsideView();
}

bool ScreenManagerHeadless::GetCursorPosition(int& x, int& y)
{
    // x and y are left untouched, so callers must test the answer first.
    if (!m_CursorKnown)
        return false;
    x = m_CursorX;
    y = m_CursorY;
    return true;
}

void ScreenManagerHeadless::SetCursorPosition(int x, int y)
{
    m_CursorKnown = true;
    m_CursorX = x;
    m_CursorY = y;
}

bool ScreenManagerHeadless::EnterMultiDisplayMode()
{
    if (m_FailMultiDisplay)
        return false;
    m_MultiDisplay = true;
    return true;
}

void SetHeadlessScreenSize(int width, int height)
{
    s_HeadlessWidth = width;
    s_HeadlessHeight = height;
}

void InitScreenManager()
{
    if (s_ScreenManager != nullptr)
        return;
    if (IsX11DisplayBackEnd())
        s_ScreenManager = new ScreenManagerWin(std::make_unique<X11DisplayModeSource>());
    else
        s_ScreenManager = new ScreenManagerHeadless(s_HeadlessWidth, s_HeadlessHeight);
}

void SetScreenManager(ScreenManager* screen)
{
    // Without this test, installing the current screen again would delete it and keep a dangling
    // pointer. Passing null just removes the present one.
    if (screen == s_ScreenManager)
        return;
    delete s_ScreenManager;
    s_ScreenManager = screen;
}

ScreenManager* GetScreenManager() { return s_ScreenManager; }

ScreenManagerHeadless* GetHeadlessScreenManager() { return dynamic_cast<ScreenManagerHeadless*>(s_ScreenManager); }

void ReleaseScreenManager()
{
    delete s_ScreenManager;
    // Lets GetScreenManager answer null and InitScreenManager create a new screen afterwards.
    s_ScreenManager = nullptr;
}

ScreenResolutionRequest ScreenPendingOrCurrentResolution()
{
    ScreenResolutionRequest request;
    ScreenManager* screen = s_ScreenManager;
    if (screen == nullptr)
        return request;
    request.width = screen->GetRequestedWidth() != -1 ? screen->GetRequestedWidth() : screen->GetWidth();
    request.height = screen->GetRequestedHeight() != -1 ? screen->GetRequestedHeight() : screen->GetHeight();
    // The request stores 1 for full screen, 0 for windowed and -1 for not asked, so -1 must be
    // ruled out before the comparison.
    request.fullScreen = screen->GetRequestedFullscreen() != -1 ? screen->GetRequestedFullscreen() == 1 : screen->IsFullscreen();
    request.refreshRate =
        screen->GetRequestedRefreshRate() != -1 ? screen->GetRequestedRefreshRate() : screen->GetCurrentResolution().refreshRate;
    return request;
}

void ScreenRequestResolution(const ScreenResolutionRequest& request)
{
    if (s_ScreenManager != nullptr)
        s_ScreenManager->RequestResolution(request.width, request.height, request.fullScreen, request.refreshRate);
}
