#pragma once
// The one screen object: size, full-screen state, display modes, the
// cursor, orientation and stereo. Script requests to change the size or
// mode are stored and applied once per frame by the player loop
// (ApplyRequestedResolution); direct switches come from start-up, the
// window procedure and display activation. InitScreenManager makes the X11
// one (ScreenManagerWin) when the X11 back end is in use, else the headless
// one below: a window handle, a configured size and a record of every
// switch asked of it.
//
// Threading: main thread only. Ownership: InitScreenManager creates the
// instance, ReleaseScreenManager destroys it; GetScreenManager is null
// outside that span and every caller tests it. Errors: nothing is logged;
// a switch the implementation cannot make answers false.
#include <vector>

#include "External/Win32/WinTypes.h"
#include "Runtime/Math/Rect.h"

// A display mode; a refresh rate of 0 is one the system did not report.
struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    bool operator==(const Resolution& other) const
    {
        return width == other.width && height == other.height && refreshRate == other.refreshRate;
    }
};

// The managed CursorLockMode values.
enum CursorLockMode : int
{
    kCursorLockNone = 0,
    kCursorLockLocked = 1,
    kCursorLockConfined = 2,
};

class ScreenManager
{
public:
    ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;
    virtual ~ScreenManager() = default;

    // Stored until ApplyRequestedResolution; nothing else happens.
    virtual void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
    // False with nothing requested; otherwise the missing fields come from
    // the present state, SetResolutionImmediate runs and the request is cleared.
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    // The second argument is passed as 0 and not read.
    virtual std::vector<Resolution> GetResolutions(int preferredRefreshRate, int reserved);
    virtual Resolution QueryCurrentResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();

    virtual bool GetCursorVisible() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual int GetCursorLockState() = 0;
    virtual void SetCursorLockState(int mode) = 0;

    // Other platforms give these a role; on the desktop they answer fixed values.
    virtual bool GetPlatformQuery() { return true; }
    virtual void SetPlatformValue(int) {}
    // -1: never sleep.
    virtual int GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int) {}
    // The desktop player always has focus at start-up (the first focus message).
    virtual bool HasFocus() { return true; }
    virtual void SetPlatformFocusValue(int) {}

    // Not virtual: the cursor asks on every SetCursor and window message.
    bool IsCursorInsideView() const { return m_CursorInView; }
    // Stores the flag and recomputes the effective cursor visibility.
    virtual void SetCursorInsideView(bool inside);

    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual float GetDPI() { return 0.0f; }
    virtual bool IsFullscreen() { return m_IsFullscreen; }
    virtual bool IsStereoscopic() { return false; }
    virtual bool IsMultiDisplayMode() { return false; }

    // The desktop player never rotates: these only store what they are given.
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // bit 0 portrait, 1 portrait upside down, 2 landscape left, 3 landscape right.
    virtual void SetAutorotation(int bit, bool enabled);

    // The main window once attached (null before), the viewport the game
    // draws into within it, and the cursor in client coordinates when known.
    virtual HWND GetWindow() { return nullptr; }
    virtual RectT<int> GetViewportRect() { return RectT<int>(0, 0, GetWidth(), GetHeight()); }
    virtual bool GetCursorPosition(int& x, int& y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // Display activation turns the main window into a borderless window on display 0.
    virtual bool EnterMultiDisplayMode() { return false; }

    // False also clears a confined or locked cursor at once.
    void SetAllowCursorLock(bool allowed);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Only the full-screen field of the request.
    void RequestFullscreen(bool fullscreen) { m_RequestedFullscreen = fullscreen ? 1 : 0; }
    void SetFullscreenImmediate(bool fullscreen);
    // -1 for an empty list; the smallest |dw| + |dh|, the first on ties.
    static int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height);

    // The pending request, -1 for each field not asked for.
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    int GetAllowedAutorotation() const { return m_AllowedAutorotation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullscreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_CursorInView = false;
    bool m_IsFullscreen = false;
    int m_AllowedAutorotation = 0;
    int m_ScreenOrientation = 1;
    int m_RequestedOrientation = 0;
};

// The screen of a player without a display server: every switch is kept
// in m_Switches and succeeds unless m_FailSwitches is set; the cursor state
// is stored, not shown.
class ScreenManagerHeadless : public ScreenManager
{
public:
    struct Switch
    {
        int width;
        int height;
        bool fullscreen;
        int refreshRate;
    };

    ScreenManagerHeadless(int width, int height);

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    std::vector<Resolution> GetResolutions(int preferredRefreshRate, int reserved) override;
    Resolution GetCurrentResolution() override { return {m_Width, m_Height, m_RefreshRate}; }
    bool GetCursorVisible() override { return m_CursorVisible; }
    void SetCursorVisible(bool visible) override;
    int GetCursorLockState() override { return m_CursorLock; }
    void SetCursorLockState(int mode) override { m_CursorLock = mode; }
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }
    bool IsMultiDisplayMode() override { return m_MultiDisplay; }
    HWND GetWindow() override { return m_Window; }
    bool GetCursorPosition(int& x, int& y) override;
    bool EnterMultiDisplayMode() override;

    void SetWindow(HWND window) { m_Window = window; }
    void SetResolutionList(const std::vector<Resolution>& resolutions) { m_Resolutions = resolutions; }
    // Where the cursor is, in client coordinates; ForgetCursorPosition: unknown.
    void SetCursorPosition(int x, int y);
    void ForgetCursorPosition() { m_CursorKnown = false; }
    // The visibility last applied: hidden while inside the view and not visible.
    bool IsCursorShown() const { return m_CursorShown; }

    std::vector<Switch> m_Switches;
    bool m_FailSwitches = false;
    bool m_FailMultiDisplay = false;

private:
    HWND m_Window = nullptr;
    int m_Width;
    int m_Height;
    int m_RefreshRate = 60;
    bool m_CursorVisible = true;
    bool m_CursorShown = true;
    int m_CursorLock = kCursorLockNone;
    bool m_MultiDisplay = false;
    bool m_CursorKnown = false;
    int m_CursorX = 0;
    int m_CursorY = 0;
    std::vector<Resolution> m_Resolutions;
};

// The size the headless screen starts with (1024 x 768 unless set).
void SetHeadlessScreenSize(int width, int height);
void InitScreenManager();
// Installs a made screen manager (owned from then on), the previous one destroyed.
void SetScreenManager(ScreenManager* screen);
ScreenManager* GetScreenManager();
// The headless screen, or null when none (or another kind) is installed.
ScreenManagerHeadless* GetHeadlessScreenManager();
void ReleaseScreenManager();

// What the quality settings ask of the screen (their hook entries): the
// pending request with each missing part taken from the present state, and
// a new request. Without a screen manager: zeros, and nothing.
struct ScreenResolutionRequest;
ScreenResolutionRequest ScreenPendingOrCurrentResolution();
void ScreenRequestResolution(const ScreenResolutionRequest& request);
