#pragma once
// The tiers of error handling, each logging with its caller's file and line:
// - contract checks of our own code: Assert / AssertMsg (LogAssert.h), debug
//   builds only;
// - bad data from outside (files, peers, callers' input): log an error and
//   return a safe value with VELKA_ERROR_RETURN and its variants below. This
//   is the engine's normal way; the caller goes on with the safe value;
// - a value from outside that is not a finite number: refused with an error
//   by VELKA_FINITE_OR_ERROR and its variants below, since a NaN or infinity
//   would spread through everything computed from it;
// - warnings: WarningString / WarningStringObject (LogAssert.h), or
//   VELKA_WARNING_RETURN when the function then returns a safe value;
// - what cannot continue: VELKA_FATAL logs with the fatal marker, flushes and
//   closes the log and aborts the process. Start-up failures that the player
//   shell reports keep their own path and exit code.
//
// Threading: any thread, as DebugStringToFile. VELKA_FATAL from a thread that
// is already inside the writer loses its message but still ends the process.
// The return forms are statements: they return from the enclosing function.
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>

// printf-style message, then DebugStringToFile with (file, line, mode, instanceID).
void DebugStringToFileFormatted(const char* file, int line, int mode, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Logs message with kFatalErrorMode, flushes every stream, closes the log
// (CloseLogFile) and aborts, so a crash handler or core dump sees the state.
[[noreturn]] void FatalError(const char* message, const char* file, int line);

#define VELKA_LOG_RETURN(message, mode, value)                       \
    do                                                               \
    {                                                                \
        DebugStringToFile((message), 0, __FILE__, __LINE__, (mode)); \
        return value;                                                \
    } while (0)

#define VELKA_ERROR_RETURN(message, value) VELKA_LOG_RETURN(message, kError, value)
#define VELKA_ERROR_RETURN_VOID(message) VELKA_LOG_RETURN(message, kError, )
#define VELKA_WARNING_RETURN(message, value) VELKA_LOG_RETURN(message, kWarning, value)
#define VELKA_WARNING_RETURN_VOID(message) VELKA_LOG_RETURN(message, kWarning, )

// The message is formatted; value comes first because the format arguments end the list.
#define VELKA_ERROR_FORMAT_RETURN(value, ...)                                   \
    do                                                                          \
    {                                                                           \
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, __VA_ARGS__); \
        return value;                                                           \
    } while (0)

// Names the object concerned, for the stack-trace hook.
#define VELKA_ERROR_OBJECT_RETURN(message, instanceID, value)                      \
    do                                                                             \
    {                                                                              \
        DebugStringToFile((message), 0, __FILE__, __LINE__, kError, (instanceID)); \
        return value;                                                              \
    } while (0)

// Any mode, naming the object concerned.
#define VELKA_LOG_OBJECT_RETURN(message, mode, instanceID, value)                  \
    do                                                                             \
    {                                                                              \
        DebugStringToFile((message), 0, __FILE__, __LINE__, (mode), (instanceID)); \
        return value;                                                              \
    } while (0)

// Logs the formatted error unless logged was already set, sets it and returns
// false: the refusal of VELKA_FINITE_OR_ERROR_ONCE.
bool RefuseNonFiniteOnce(std::atomic<bool>& logged, const char* file, int line, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Finite, or log and return. Expressions: true when finite is true, else
// false after logging the printf-style message as an error naming the object
// (instanceID, 0 for none). The _ONCE form logs only the first refusal of its
// call site for the whole run, for values a script may send every frame; the
// _RETURN form is a statement that returns value from the enclosing function.
#define VELKA_FINITE_OR_ERROR(finite, instanceID, ...) \
    ((finite) || (DebugStringToFileFormatted(__FILE__, __LINE__, kError, (instanceID), __VA_ARGS__), false))
#define VELKA_FINITE_OR_ERROR_ONCE(finite, instanceID, ...)        \
    ((finite) || RefuseNonFiniteOnce(                              \
                     []() -> std::atomic<bool>& {                  \
                         static std::atomic<bool> s_Logged{false}; \
                         return s_Logged;                          \
                     }(),                                          \
                     __FILE__, __LINE__, (instanceID), __VA_ARGS__))
#define VELKA_FINITE_OR_ERROR_RETURN_ONCE(finite, value, instanceID, ...) \
    do                                                                    \
    {                                                                     \
        if (!VELKA_FINITE_OR_ERROR_ONCE(finite, instanceID, __VA_ARGS__)) \
            return value;                                                 \
    } while (0)

#define VELKA_FATAL(message) FatalError((message), __FILE__, __LINE__)
