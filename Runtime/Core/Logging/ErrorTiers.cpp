/*
 * Formats printf-style messages and passes them to DebugStringToFile, once per flag in
 * RefuseNonFiniteOnce, or logs a last message and ends the process in FatalError.
 */
#include "Runtime/Core/Logging/ErrorTiers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Strings/StringUtility.h"

void DebugStringToFileFormatted(const char* file, int line, int mode, int instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VelkaStr message = VFormat(format, args);
    va_end(args);
    DebugStringToFile(message.c_str(), 0, file, line, mode, instanceID);
}

bool RefuseNonFiniteOnce(std::atomic<bool>& logged, const char* file, int line, int instanceID, const char* format, ...)
{
    // exchange returns the old value, so when several threads refuse at once only the first logs.
    // The test comes before VFormat, so later refusals format nothing.
    if (logged.exchange(true, std::memory_order_relaxed))
        return false;
    va_list args;
    va_start(args, format);
    VelkaStr message = VFormat(format, args);
    va_end(args);
    DebugStringToFile(message.c_str(), 0, file, line, kError, instanceID);
    return false;
}

void FatalError(const char* message, const char* file, int line)
{
    DebugStringToFile(message, 0, file, line, kFatalErrorMode);
    // The cleaned log and any other stream opened with stdio are flushed too.
    fflush(nullptr);
    CloseLogFile();
    abort();
}
