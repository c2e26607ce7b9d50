// Start-up form of the log writer: console output and the callback list.
// The logging work replaces it with the full writer (managed callback,
// stack traces, log file).
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
std::mutex& CallbackLock()
{
    static std::mutex m;
    return m;
}
std::vector<LogEntryHandler>& Callbacks()
{
    static std::vector<LogEntryHandler> v;
    return v;
}
thread_local bool t_InsideWriter = false;
}

LogType LogTypeFromMode(int mode)
{
    if (mode & 0x20000) return LogType_Exception;
    if (mode & 0x102951) return LogType_Error;
    if (mode & 0x200002) return LogType_Assert;
    if (mode & 0x1280) return LogType_Warning;
    return LogType_Log;
}

void AddLogCallback(LogEntryHandler fn)
{
    std::lock_guard<std::mutex> lock(CallbackLock());
    Callbacks().push_back(fn);
}

void RemoveLogCallback(LogEntryHandler fn)
{
    std::lock_guard<std::mutex> lock(CallbackLock());
    auto& v = Callbacks();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == fn) { v.erase(v.begin() + i); break; }
}

void CallLogCallbacks(LogType type, const char* format, ...)
{
    std::vector<LogEntryHandler> copy;
    {
        std::lock_guard<std::mutex> lock(CallbackLock());
        copy = Callbacks();
    }
    for (LogEntryHandler fn : copy)
    {
        va_list args;
        va_start(args, format);
        fn(type, format, args);
        va_end(args);
    }
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int, int, DebugReportCallback)
{
    if (t_InsideWriter)
        return;
    t_InsideWriter = true;
    LogType type = LogTypeFromMode(mode);
    if (errorNum != 0)
        CallLogCallbacks(type, "%s (Error: %d)\n\n", message, errorNum);
    else
        CallLogCallbacks(type, "%s\n\n", message);
    printf_console("%s \n(Filename: %s Line: %i)\n\n", message, file ? file : "", line);
    t_InsideWriter = false;
}
