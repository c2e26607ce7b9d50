#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "External/Win32/MessageBox.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"

extern char** environ;

namespace winutils
{
namespace
{
HINSTANCE s_Instance = nullptr;
bool s_DialogsDisabled = false;
int (*s_CrashForward)() = nullptr;
std::atomic<int> s_CrashEntries{0};

void WriteText(const char* text)
{
    size_t left = strlen(text);
    while (left > 0)
    {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}
} // namespace

void SetInstanceHandle(HINSTANCE instance) { s_Instance = instance; }
HINSTANCE GetInstanceHandle() { return s_Instance; }

void SetDialogsDisabled(bool disabled)
{
    s_DialogsDisabled = disabled;
    Win32SetDialogsEnabled(!disabled);
}
bool GetDialogsDisabled() { return s_DialogsDisabled; }

void ShowErrorMessage(const char* text)
{
    if (s_DialogsDisabled)
        return;
    WideString wideText;
    ConvertUTF8ToWide(text, int(strlen(text)), wideText);
    const VelkaStr details = GetErrorMessages();
    if (details.empty())
    {
        MessageBoxW(nullptr, wideText.c_str(), u"Fatal error", MB_OK | MB_ICONERROR);
        return;
    }
    WideString wideDetails;
    ConvertUTF8ToWide(details.c_str(), int(details.size()), wideDetails);
    Win32MessageBoxWithDetailsW(nullptr, wideText.c_str(), u"Error", wideDetails.c_str(), MB_OK | MB_ICONERROR);
}

void DisplayErrorMessagesAndQuit(const char* text)
{
    ShowErrorMessage(text);
    if (auto beforeFatalExit = GetPlatformHooks().beforeFatalExit)
        beforeFatalExit();
    fflush(nullptr);
    // No static destructors: the engine's state is half built.
    _exit(1);
}

ATOM RegisterWindowClass(LPCWSTR className, WNDPROC windowProcedure, UINT classStyle)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = s_Instance;
    windowClass.lpszClassName = className;
    const ATOM atom = RegisterClassExW(&windowClass);
    if (atom == 0)
    {
        VelkaStr name;
        ConvertWideToUTF8(className, name);
        printf_console("Failed to register window class %s: %s\n", name.c_str(), ErrorCodeToMsg(int(GetLastError())).c_str());
    }
    return atom;
}

void UnregisterWindowClass(LPCWSTR className) { UnregisterClassW(className, s_Instance); }

int ProcessInternalCrash(bool forward)
{
    const int entry = s_CrashEntries.fetch_add(1) + 1;
    if (entry == 2)
    {
        WriteText("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n");
        return 0;
    }
    if (entry > 2)
    {
        s_CrashEntries.store(3);
        return 0;
    }
    WriteText("Crash!!!\n");
    WriteText("\n========== OUTPUTING STACK TRACE ==================\n\n");
    // backtrace_symbols_fd writes without allocating; backtrace itself was
    // warmed up when the filter was installed (its first call may load libgcc).
    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    WriteText("\n========== END OF STACKTRACE ===========\n\n");
    if (forward && s_CrashForward)
        return s_CrashForward();
    return 0;
}

void SetCrashReporterForwardForTests(int (*forward)()) { s_CrashForward = forward; }

void ResetCrashReentryCounter() { s_CrashEntries.store(0); }

void InstallUnhandledExceptionFilter()
{
    void* warmUp[1];
    backtrace(warmUp, 1);
    // One fault-signal entry for the process: the crash handler's, which
    // prints this console report first and then writes the crash report.
    velka::SetCrashConsoleReport([] { ProcessInternalCrash(false); });
    velka::InstallCrashSignals();
}

bool OpenURL(const char* url)
{
    if (url == nullptr || url[0] == '-')
        return false;
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            return false;
    bool allowed = false;
    for (const char* scheme : {"http:", "https:", "mailto:"})
        allowed = allowed || strncasecmp(url, scheme, strlen(scheme)) == 0;
    if (!allowed)
        return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        printf_console("OpenURL failed with error %i\n", error);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        printf_console("OpenURL failed with error %i\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}
} // namespace winutils
