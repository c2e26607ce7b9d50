#pragma once
// The screen manager of a windowed player on the X11 back end: the display
// half (WinScreenState: desktop, modes, window, sizes, offscreen
// framebuffer), resolution and window-mode switching with its fall-backs,
// and the commit of each change to the device, the cameras and the player
// preferences. The OpenGL path never changes the display mode: full screen
// is a full-screen window, with the picture in the offscreen framebuffer
// and scaled into the viewport when the window is larger than the picture.
//
// Threading: main thread. Ownership: made by InitScreenManager when the X11
// back end is in use. Errors: a switch that fails on every fall-back ends
// the process during start-up (the start-up error list is the dialog's
// text); after start-up it is logged and the previous mode stays.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Windows/PlayerShell/DisplayModes.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/WinScreenState.h"

struct GraphicsContext;

// What one pass of the switch loop asks of the renderer.
struct RendererSwitchPass
{
    int type = 0;
    int width = 0;
    int height = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int modeIndex = -1;
    int refreshRate = 0;
    bool fullScreen = false;
    bool exclusive = false;
    bool stereo = false;
    // The colour, desktop and depth bytes and samples a back end reports.
    std::array<int, 4>* backBufferValues = nullptr;
};

class ScreenManagerWin : public ScreenManager
{
public:
    // Desktop metrics from the source now; modes on first need.
    explicit ScreenManagerWin(std::unique_ptr<IDisplayModeSource> source);
    ~ScreenManagerWin() override;

    bool ApplyRequestedResolution() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    std::vector<Resolution> GetResolutions(int preferredRefreshRate, int reserved) override;
    Resolution GetCurrentResolution() override;

    bool GetCursorVisible() override { return m_CursorVisible; }
    void SetCursorVisible(bool visible) override;
    int GetCursorLockState() override { return m_CursorLock; }
    void SetCursorLockState(int mode) override;

    int GetWidth() override { return m_State.current.width; }
    int GetHeight() override { return m_State.current.height; }
    bool IsFullscreen() override { return m_State.fullScreen; }
    bool IsStereoscopic() override { return m_Stereo; }
    bool IsMultiDisplayMode() override { return m_State.multiDisplay; }
    HWND GetWindow() override { return m_State.window; }
    RectT<int> GetViewportRect() override;
    bool EnterMultiDisplayMode() override;
    // The pointer in client coordinates, from the server with X11.
    bool GetCursorPosition(int& x, int& y) override;
    // The show state last handed to ShowCursor.
    bool IsCursorShown() const { return m_CursorShown; }

    // On the OpenGL family the window's own context goes first; a non-null
    // window is attached.
    void SetWindow(HWND window);
    // A user resize: ignored while switching or in full screen.
    bool OnWindowResized(int width, int height);
    void CommitScreenChange(int width, int height, bool fullscreen, const std::array<int, 4>& backBufferValues);
    bool SwitchDisplayMode(int type, int width, int height, bool fullscreen, bool exclusive, bool stereo, int refreshRate,
                           std::array<int, 4>& backBufferValues);

    // Until called, failures are fatal and go to the start-up error list.
    void SetStartupComplete() { m_StartupComplete = true; }
    bool IsStartupComplete() const { return m_StartupComplete; }
    bool IsSwitchInProgress() const { return m_SwitchInProgress; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    WinScreenState& GetState() { return m_State; }
    IDisplayModeSource& GetModeSource() { return *m_Source; }
    GraphicsContext* GetWindowContext() const { return m_WindowContext; }

    // The renderer's part of a pass (default: the OpenGL family's
    // offscreen-framebuffer choice); tests script results with it.
    void SetRendererSwitch(std::function<bool(const RendererSwitchPass&)> rendererSwitch) { m_RendererSwitch = std::move(rendererSwitch); }

private:
    bool SwitchOpenGL(const RendererSwitchPass& pass);
    bool SwitchD3D11(const RendererSwitchPass& pass);
    bool SwitchD3D9(const RendererSwitchPass& pass);
    bool SwitchD3D12(const RendererSwitchPass& pass);
    bool RecreateWindowContext(int width, int height);
    void DestroyWindowContext();
    void ReportSwitchError(const char* text);

    WinScreenState m_State;
    std::unique_ptr<IDisplayModeSource> m_Source;
    std::function<bool(const RendererSwitchPass&)> m_RendererSwitch;
    GraphicsContext* m_WindowContext = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    bool m_Stereo = false;
    bool m_SwitchInProgress = false;
    bool m_StartupComplete = false;
    bool m_MultiDisplayEntered = false;
    // Requested and applied: ShowCursor's counter moves only on a real change.
    bool m_CursorVisible = true;
    bool m_CursorShown = true;
    int m_CursorLock = kCursorLockNone;
};

// The one instance when the X11 screen is installed, else null.
ScreenManagerWin* GetScreenManagerWin();
bool IsOpenGLFamilyRenderer(int type);
