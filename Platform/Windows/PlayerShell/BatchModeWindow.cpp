#include "Platform/Windows/PlayerShell/BatchModeWindow.h"

#include <new>

#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerServices.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"

namespace
{
int s_Registrations = 0;
ATOM s_ClassAtom = 0;

VelkaStr LastErrorText() { return winutils::ErrorCodeToMsg(int(GetLastError())); }

LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A copy started with "-single-instance" asks this one too.
    if (LRESULT answer = AnswerSingleInstanceIdentity(window, message, wParam, lParam))
        return answer;
    switch (message)
    {
    case WM_CREATE:
    {
        BatchModeWindow* object = static_cast<BatchModeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetLastError(0);
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(object));
        if (GetLastError() != 0)
        {
            AddErrorMessage("Failed to initialize batch mode window: %s", winutils::ErrorCodeToMsg(int(GetLastError())).c_str());
            return -1;
        }
        object->window = window;
        return 0;
    }
    case WM_CLOSE:
        // Through the shell's quit path, so the accepted quit is recorded and
        // shutdown does not ask for it again.
        GetBatchModeWindowObject(window);
        if (TryQuitPlayer(false) && !DestroyWindow(window))
            printf_console("Failed to destroy batch mode window: %s\n", LastErrorText().c_str());
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        if (BatchModeWindow* object = GetBatchModeWindowObject(window))
            object->window = nullptr;
        SetWindowLongPtrW(window, 0, 0);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool AddRegistration()
{
    if (s_Registrations == 0)
    {
        // The shell-version check of other systems always passes here.
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &BatchModeWindowProc;
        windowClass.cbWndExtra = int(sizeof(LONG_PTR));
        windowClass.hInstance = winutils::GetInstanceHandle();
        windowClass.lpszClassName = u"Velka.BatchModeWindow";
        s_ClassAtom = RegisterClassExW(&windowClass);
        if (s_ClassAtom == 0)
        {
            AddErrorMessage("Failed to register batch mode window class: %s", winutils::ErrorCodeToMsg(int(GetLastError())).c_str());
            return false;
        }
    }
    ++s_Registrations;
    return true;
}

void ReleaseRegistration()
{
    if (s_Registrations == 0 || --s_Registrations > 0)
        return;
    if (!UnregisterClassW(MAKEINTATOM(s_ClassAtom), winutils::GetInstanceHandle()))
        printf_console("Failed to unregister batch mode window class: %s\n", LastErrorText().c_str());
    s_ClassAtom = 0;
}
} // namespace

BatchModeWindow* CreateBatchModeWindow(LPCWSTR title)
{
    if (!AddRegistration())
        return nullptr;
    BatchModeWindow* object = new (std::nothrow) BatchModeWindow();
    if (object == nullptr)
    {
        AddErrorMessage("Failed to create batch mode window: Out of memory.");
        ReleaseRegistration();
        return nullptr;
    }
    HWND window = CreateWindowExW(0, MAKEINTATOM(s_ClassAtom), title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, winutils::GetInstanceHandle(), object);
    if (window == nullptr)
    {
        AddErrorMessage("Failed to create batch mode window: %s", winutils::ErrorCodeToMsg(int(GetLastError())).c_str());
        delete object;
        ReleaseRegistration();
        return nullptr;
    }
    return object;
}

void DestroyBatchModeWindow(BatchModeWindow* object)
{
    if (object == nullptr)
        return;
    if (object->window != nullptr && !DestroyWindow(object->window))
        printf_console("Failed to destroy batch mode window: %s\n", LastErrorText().c_str());
    delete object;
    ReleaseRegistration();
}

BatchModeWindow* GetBatchModeWindowObject(HWND window)
{
    SetLastError(0);
    const LONG_PTR stored = GetWindowLongPtrW(window, 0);
    if (stored == 0 && GetLastError() != 0)
    {
        GetPlayerShellHooks().engine.requestQuit(true);
        winutils::DisplayErrorMessagesAndQuit("Invalid batch mode window handle.");
    }
    return reinterpret_cast<BatchModeWindow*>(stored);
}

int GetBatchModeWindowClassRegistrations() { return s_Registrations; }
