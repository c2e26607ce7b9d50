#pragma once
// The single entry point for errors, warnings, assertions and log lines.
// Any thread may log; a message logged by a thread that is already inside the
// writer is dropped. The log type is derived from the mode bits.
#include <cstdarg>

struct CppLogEntry;

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};

// Mode bits as the engine's callers use them.
enum LogMessageFlags
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    kFatal = 0x10,
    kAssetImportError = 0x40,
    kAssetImportWarning = 0x80,
    kScriptingError = 0x100,
    kScriptingWarning = 0x200,
    kScriptingLog = 0x400,
    kScriptCompileError = 0x800,
    kScriptCompileWarning = 0x1000,
    kStickyError = 0x2000,
    kMayIgnoreLineNumber = 0x4000,
    kReportBug = 0x8000,
    kDisplayPreviousErrorInStatusBar = 0x10000,
    kScriptingException = 0x20000,
    kDontExtractStacktrace = 0x40000,
    kShouldClearOnPlay = 0x80000,
    kGraphCompileError = 0x100000,
    kScriptingAssertion = 0x200000,
};

LogType LogTypeFromMode(int mode);

using DebugReportCallback = void (*)(const CppLogEntry&);

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                       int instanceID = 0, int identifier = 0, DebugReportCallback reportCallback = nullptr);

// printf-style text to the console stream only (not a log entry).
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Log callbacks receive every entry as (log type, format, arguments); the
// cleaned log file and tests use them.
using LogEntryHandler = bool (*)(LogType type, const char* format, va_list args);
void AddLogCallback(LogEntryHandler fn);
void RemoveLogCallback(LogEntryHandler fn);
void CallLogCallbacks(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define VELKA_LOG_ENTRY(msg, mode) DebugStringToFile((msg), 0, __FILE__, __LINE__, (mode))
#define ErrorString(msg) VELKA_LOG_ENTRY(msg, kError)
#define WarningString(msg) VELKA_LOG_ENTRY(msg, kScriptingWarning)
#define LogString(msg) VELKA_LOG_ENTRY(msg, kLog)
#define ErrorStringObject(msg, instanceID) DebugStringToFile((msg), 0, __FILE__, __LINE__, kError, (instanceID))
#define WarningStringObject(msg, instanceID) DebugStringToFile((msg), 0, __FILE__, __LINE__, kScriptingWarning, (instanceID))

// Debug-only contract checks; bad outside data is logged and handled instead.
#if VELKA_ASSERTS
#define AssertMsg(cond, msg) do { if (!(cond)) DebugStringToFile((msg), 0, __FILE__, __LINE__, kAssert); } while (0)
#define Assert(cond) AssertMsg(cond, "Assertion failed on expression: '" #cond "'")
#else
#define AssertMsg(cond, msg) do { } while (0)
#define Assert(cond) do { } while (0)
#endif
