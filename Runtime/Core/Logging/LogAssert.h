#pragma once
// The single entry point for errors, warnings, assertions and log lines, and
// the console stream behind it.
//
// Threading: any thread may call DebugStringToFile, WriteDebugString,
// printf_console and DebugStringToFileOnce. A message logged by a thread that
// is already inside the writer (from the scripts' callback, say) goes to the
// log and the console but not to the scripts; one logged deeper still is
// dropped. Hooks, the log path, the stack-trace log type and the callback
// list are set at start-up, from the main thread or at shutdown.
// Errors: nothing here reports failures; a failing sink never stops the others
// and a failed redirection falls back to standard output.
#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Containers/VelkaStr.h"

// No sink of the player builds one; it only names the report callback's argument.
struct CppLogEntry;

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};

enum StackTraceLogType : int
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Mode bits as the engine's callers use them. The writer gives them no other
// meaning than the log type they select and, for kErrorWithLocation and
// kWarning, a console line that always carries file and line. Bits named
// ...BitNNN only select their log type; no caller gives them a role of its own.
enum LogMessageFlags
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    // With kError (0x11) for errors such as a failed file-move rollback.
    kSevereError = 0x10,
    // The scripting bridge's kLog | kBridgeError (0x44) logs as an error.
    kBridgeError = 0x40,
    kWarningBit80 = 0x80,
    kErrorWithLocation = 0x100,
    // The ordinary warning.
    kWarning = 0x200,
    kLogLine = 0x400,
    // With kLog (0x804) for script message-signature errors.
    kSignatureError = 0x800,
    kWarningBit1000 = 0x1000,
    kErrorBit2000 = 0x2000,
    // Marks an entry as fatal (kFatalErrorMode). The writer logs it as the
    // error of its other bits; ending the process is FatalError's part.
    kFatalMarker = 0x8000,
    kScriptingException = 0x20000,
    kErrorBit100000 = 0x100000,
    kAssertBit200000 = 0x200000,
};

// The mode of fatal entries and of the reports logged like them (the
// allocator's out-of-memory report, a file read out of bounds).
constexpr int kFatalErrorMode = kError | kSevereError | kFatalMarker;

// The log-type mapping tests these in order, first match wins; anything else
// is a Log.
constexpr int kExceptionModeMask = kScriptingException;
constexpr int kErrorModeMask =
    kError | kSevereError | kBridgeError | kErrorWithLocation | kSignatureError | kErrorBit2000 | kErrorBit100000;
constexpr int kAssertModeMask = kAssert | kAssertBit200000;
constexpr int kWarningModeMask = kWarningBit80 | kWarning | kWarningBit1000;
// Entries with these bits show file and line on the console in every stack-trace mode.
constexpr int kFileAndLineModeMask = kErrorWithLocation | kWarning;
static_assert(kExceptionModeMask == 0x20000 && kErrorModeMask == 0x102951 && kAssertModeMask == 0x200002 && kWarningModeMask == 0x1280 &&
                  kFileAndLineModeMask == 0x300,
              "log-type masks differ from the documented values");
static_assert(kFatalErrorMode == 0x8011, "fatal mode differs from the documented value");

LogType LogTypeFromMode(int mode);

using DebugReportCallback = void (*)(const CppLogEntry&);

// instanceID, identifier and reportCallback are printed by no sink;
// instanceID reaches only the stack-trace hook.
void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int instanceID = 0, int identifier = 0,
                       DebugReportCallback reportCallback = nullptr);

// The writer behind DebugStringToFile. Null stack texts select the single-line
// console formats.
void WriteDebugString(const char* message, const char* stackTrace, const char* strippedStackTrace, int errorNum, const char* file, int line,
                      int mode, int instanceID = 0, int identifier = 0, DebugReportCallback reportCallback = nullptr);

// Logs (message, 0, "", 0, mode, instanceID) only the first time the triple
// (message, mode, instanceID) is seen; always logs while the set does not exist
// (before the init registry ran or after its cleanup).
void DebugStringToFileOnce(const char* message, int mode, int instanceID);
void ClearReportedOnceMessages();

// printf-style text to the console stream only (not a log entry).
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleOutputV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Prints a long multi-line text line by line, cutting lines longer than
// maxLength characters (-1 means 1023).
void PrintLongTextToConsole(const char* text, int maxLength = -1);

void SetStackTraceLogType(int type);
StackTraceLogType GetStackTraceLogType();

// The types of the log's upward hooks (CoreHooks, Runtime/Core/CoreHooks.h).
using ManagedLogCallback = void (*)(const VelkaStr& message, const VelkaStr& stackTrace, LogType type);
using StackTraceHook = void (*)(const VelkaStr& message, VelkaStr& stackTrace, VelkaStr& strippedStackTrace, int errorNum, VelkaStr& file,
                                int& line, int mode, int instanceID);
using PlayerLogSettingQuery = bool (*)(bool& usePlayerLog);

// Log callbacks receive every entry as (log type, format, arguments); the
// cleaned log file and tests use them. Results are ignored.
using LogEntryHandler = bool (*)(LogType type, const char* format, va_list args);
void AddLogCallback(LogEntryHandler fn);
void RemoveLogCallback(LogEntryHandler fn);
void CallLogCallbacks(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Deletes the list and clears the log file path.
void CleanupLogCallbacks();

// Registers a callback writing each bare message to stream (not owned).
void SetCleanedLogFile(FILE* stream);

// Stores path; a non-empty path is replaced by a non-empty "VELKA_LOG_FILE".
// Returns the stored path.
VelkaStr SetLogFilePath(const VelkaStr& path);
// Deletes the previous log at path, so a run starts a new one, but only when
// it is a regular file (not followed when it is a link).
void RemovePreviousLogFile(const VelkaStr& path);
// Appends standard output and standard error to the log file (whatever it
// is: a device or a pipe with a reader works too); undone by CloseLogFile.
// A log that cannot be opened is said once on the console and the streams
// stay as they were.
void RedirectStandardStreamsToLogFile();
// Forgets the console stream, restores descriptors 1 and 2, clears the path.
void CloseLogFile();
// Opens the log file in the desktop's viewer: xdg-open from PATH, run with
// the path as its one argument (no shell), when DISPLAY or WAYLAND_DISPLAY
// is set. Without a log file, a desktop or xdg-open it logs why instead.
void OpenLogFileInShell();

// One line per frame of the calling thread, starting at its caller.
VelkaStr NativeStackTrace(int skipFrames);

#define VELKA_LOG_ENTRY(msg, mode) DebugStringToFile((msg), 0, __FILE__, __LINE__, (mode))
#define ErrorString(msg) VELKA_LOG_ENTRY(msg, kError)
#define WarningString(msg) VELKA_LOG_ENTRY(msg, kWarning)
#define LogString(msg) VELKA_LOG_ENTRY(msg, kLog)
#define ErrorStringObject(msg, instanceID) DebugStringToFile((msg), 0, __FILE__, __LINE__, kError, (instanceID))
#define WarningStringObject(msg, instanceID) DebugStringToFile((msg), 0, __FILE__, __LINE__, kWarning, (instanceID))

// Debug-only contract checks; bad outside data is logged and handled instead.
#if VELKA_ASSERTS
#define AssertMsg(cond, msg)                                          \
    do                                                                \
    {                                                                 \
        if (!(cond))                                                  \
            DebugStringToFile((msg), 0, __FILE__, __LINE__, kAssert); \
    } while (0)
#define Assert(cond) AssertMsg(cond, "Assertion failed on expression: '" #cond "'")
#else
#define AssertMsg(cond, msg) \
    do                       \
    {                        \
    } while (0)
#define Assert(cond) \
    do               \
    {                \
    } while (0)
#endif
