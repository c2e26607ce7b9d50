/*
 * Creates the main window, pumps its messages and runs an engine frame when the queue is empty.
 * The window procedure and the loop work together through s_State and the pause state: the
 * procedure records activation and quitting, and the loop reads them to choose between blocking,
 * drawing the splash and running a frame. A close or an engine quit request first asks the
 * requestQuit hook, which may refuse. The running flag is off while it is asked, so messages
 * arriving then skip input and cursor handling.
 */
#include "Platform/Windows/PlayerShell/MessageLoop.h"

#include <cstdlib>

#include "External/Win32/X11Backend.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerServices.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/ScreenManagerIme.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/QuitRequest.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Textures/SplashScreen.h"

namespace
{
PlayerState s_State;
constexpr char16_t kMainWindowClass[] = u"VelkaWndClass";
} // namespace

PlayerState& GetPlayerState() { return s_State; }

HWND CreateMainWindow()
{
    // Without WS_VISIBLE a top-level window starts hidden; only the child style below shows it at
    // creation.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    int width = 320;
    int height = 240;
    if (HasARGV("nscreenid"))
    {
        style &= ~DWORD(WS_VISIBLE);
        exStyle = WS_EX_NOACTIVATE;
    }
    // Tested after -nscreenid so that the child style replaces that option's styles when both are
    // given.
    if (HasARGV("parentHWND"))
    {
        style = WS_CHILD | WS_VISIBLE;
        exStyle = 0;
        // The host's handle, in any base; on a display it names the host's
        // X11 window, which our window is made inside.
        const unsigned long long handle = strtoull(GetFirstValueForARGV("parentHWND").c_str(), nullptr, 0);
        parent = IsX11DisplayBackEnd() ? Win32X11WrapForeignWindow(static_cast<unsigned long>(handle)) : reinterpret_cast<HWND>(handle);
        if (parent == nullptr)
            ErrorString("A valid value has to be passed to -parentHWND");
        RECT rect = {};
        GetWindowRect(parent, &rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    HWND window = CreateWindowExW(exStyle, kMainWindowClass, u"", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height, parent, nullptr,
                                  winutils::GetInstanceHandle(), nullptr);
    if (window == nullptr)
        winutils::DisplayErrorMessagesAndQuit("Failed to create window");
    // Set only once creation returns, so messages sent during creation reach the window procedure
    // before this handle is known.
    s_State.mainWindow = window;
    WideString title;
    const VelkaStr product = PlayerProductName();
    ConvertUTF8ToWide(product.c_str(), int(product.size()), title);
    SetWindowTextW(window, title.c_str());
    return window;
}

bool TryQuitPlayer(bool postQuitMessage)
{
    // A quit already accepted is not put to the hook a second time.
    if (s_State.shutDown || s_State.quitting)
        return true;
    s_State.running = false;
    if (GetPlayerShellHooks().engine.requestQuit(false))
    {
        s_State.quitting = true;
        if (postQuitMessage)
            PostQuitMessage(0);
        return true;
    }
    // A refused quit leaves later simulations their full length.
    ClearExternalQuitRequest();
    s_State.running = true;
    return false;
}

void HandleWindowResize(int height, HWND window, int width)
{
    // Only the windowed screen manager follows the window's size.
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (screen == nullptr || window != screen->GetWindow())
        return;
    // Drops repeated reports of a size already taken. In full screen each report goes through.
    if (!screen->IsFullscreen() && width == screen->GetWidth() && height == screen->GetHeight())
        return;
    // The old value is put back instead of false, so a nested call does not end an outer resize
    // early.
    const bool previous = IsUserResizeInProgress();
    SetUserResizeInProgress(true);
    screen->OnWindowResized(width, height);
    SetUserResizeInProgress(previous);
}

int RunMessageLoop()
{
    MSG message = {};
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    // The peek left its message in the queue, so the copy is blanked; the loop test must only see
    // messages the loop itself took out.
    message.message = WM_NULL;
    // Asks for 1 ms timer resolution; the timeEndPeriod call after the loop must pass the same
    // value.
    timeBeginPeriod(1);
    const PlayerEngineHooks& hooks = GetPlayerShellHooks().engine;
    while (message.message != WM_QUIT)
    {
        // Blocking in GetMessageA keeps an inactive player from spinning. Pausing still polls,
        // because one more frame is due. A blocked read counts as retrieved even for WM_QUIT, for
        // which GetMessageA returns 0.
        const bool poll = s_State.windowActive || (!s_State.quitting && GetRunInBackground()) || GetPlayerPause() == kPlayerPausing;
        const bool retrieved =
            poll ? PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE : (GetMessageA(&message, nullptr, 0, 0), true);
        if (retrieved)
        {
            if (message.message != WM_QUIT)
                DispatchPlayerMessage(message);
            // Goes back for the next message, so a frame runs only when the queue is empty.
            continue;
        }
        // No frames run once a quit is accepted; the loop just waits for WM_QUIT.
        if (s_State.quitting)
            continue;
        if (GetQuitRequested())
        {
            if (s_State.shutDown || s_State.quitting)
                continue;
            s_State.running = false;
            if (hooks.requestQuit(false))
            {
                s_State.quitting = true;
                PostQuitMessage(0);
                continue;
            }
            s_State.running = true;
        }
        if (s_State.showingSplash)
        {
            if (!IsSplashScreenFinished())
            {
                DrawSplashScreen(true);
                continue;
            }
            // The pass that finds the splash finished starts the scene and goes on to run its
            // first frame.
            s_State.showingSplash = false;
            StartFirstScene();
        }
        if (GetPlayerPause() == kPlayerPaused)
            continue;
        // Losing focus sets pausing, not paused. The state advances here, this frame still runs,
        // and the next pass stops at the test above.
        if (GetPlayerPause() == kPlayerPausing)
            SetPlayerPause(kPlayerPaused, true);
        InputBeginFrame();
        hooks.playerLoop(s_State.batchMode, true);
        InputEndFrame();
        if (++s_State.frames == 1)
            printf_console("Player: first frame done\n");
    }
    timeEndPeriod(1);
    // The exit code given to PostQuitMessage.
    return int(message.wParam);
}

LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Another copy of the game asking whether this one runs.
    if (LRESULT answer = AnswerSingleInstanceIdentity(window, message, wParam, lParam))
        return answer;
    if (s_State.running)
    {
        bool handled = false;
        const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
        // Queued even when the message was handled, so this has to stay ahead of the early return.
        QueueInputEventFromMessage(window, message, wParam, lParam);
        if (handled)
            return result;
    }
    switch (message)
    {
    case WM_DESTROY:
        s_State.quitting = true;
        s_State.running = false;
        PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SIZE:
        // A minimized window reports an empty client area, which must not become the screen size.
        // The height is the first argument and the width the last.
        if (wParam != SIZE_MINIMIZED)
            HandleWindowResize(HIWORD(uintptr_t(lParam)), window, LOWORD(uintptr_t(lParam)));
        break;
    case WM_EXITSIZEMOVE:
    {
        // Passes on the size at the end of a drag; if WM_SIZE already applied it, a windowed
        // player ignores the repeat.
        RECT rect = {};
        GetClientRect(window, &rect);
        HandleWindowResize(rect.bottom - rect.top, window, rect.right - rect.left);
        break;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
        {
            // Reads the old flag, which is updated only at the end of the branch, so repeated
            // activation does not resume again.
            if (!s_State.windowActive)
                SetPlayerPause(kPlayerRunning, true);
            if (ScreenManager* screen = GetScreenManager())
                screen->SetAllowCursorLock(true);
            // A non-zero high word means the window is minimized, so focus and input wait.
            if (HIWORD(wParam) == 0)
            {
                SendFocusMessage(true);
                ActivateInput();
            }
            s_State.windowActive = true;
        }
        else
        {
            if (s_State.windowActive && !s_State.quitting && !GetRunInBackground())
                SetPlayerPause(kPlayerPausing, true);
            if (ScreenManager* screen = GetScreenManager())
                screen->SetAllowCursorLock(false);
            SendFocusMessage(false);
            DeactivateInput();
            s_State.windowActive = false;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
        // The loop draws no splash frames while paused.
        if (s_State.showingSplash && GetPlayerPause() == kPlayerPaused)
            DrawSplashScreen(true);
        // Without this the update region stays dirty and Windows keeps sending WM_PAINT.
        ValidateRect(window, nullptr);
        return 0;
    case WM_CLOSE:
        // No quit message is asked for here because DestroyWindow sends WM_DESTROY, which posts
        // it. The class can be unregistered only after its window is gone.
        if (TryQuitPlayer(false))
        {
            DestroyWindow(window);
            winutils::UnregisterWindowClass(kMainWindowClass);
            if (window == s_State.mainWindow)
                s_State.mainWindow = nullptr;
        }
        return 0;
    // DefWindowProcW would apply the minimum and maximum tracking sizes here, so skipping it
    // leaves a requested size unclamped.
    case WM_WINDOWPOSCHANGING: return 0;
    // Reports the background as erased, so nothing is painted over the last frame.
    case WM_ERASEBKGND: return 1;
    case WM_GETMINMAXINFO:
    {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 128;
        info->ptMinTrackSize.y = 128;
        break;
    }
    case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down, so holding Alt+Enter toggles once.
        if (wParam == VK_RETURN && (uintptr_t(lParam) & (uintptr_t(1) << 30)) == 0)
        {
            GetPlayerShellHooks().engine.toggleFullscreen();
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
    {
        // The system uses the low four bits itself, so they are masked off: 0xF142 still matches
        // SC_SCREENSAVE, 0xF140.
        const WPARAM command = wParam & ~WPARAM(0xF);
        if (command == SC_KEYMENU || command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            return 0;
        break;
    }
    default: break;
    }
    // The game's cursor over the game view; WM_SETCURSOR is answered then.
    if (s_State.running && GetCursorManager().HandleSetCursorMessage(message))
        return 1;
    // Input-method composition, last of all.
    LRESULT imeResult = 0;
    if (ImeHandleMessage(window, message, wParam, lParam, imeResult))
        return imeResult;
    return DefWindowProcW(window, message, wParam, lParam);
}
