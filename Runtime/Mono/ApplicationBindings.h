#pragma once
// VelkaEngine.AsyncOperation (the script handle of a reference-counted
// engine operation) and the VelkaEngine.Application calls the scripting
// library answers itself: the platform's constant answers, the command
// line, folders, names and version, log settings, external calls, opening
// URLs and the crash test.
// Threading: main thread, except AsyncOperation::InternalDestroy, which the
// collector's finalizer thread runs, and the log's entries below, which the
// log writer calls on the thread that logged.
// Errors: a handle without its operation raises NullReferenceException
// "GetRef"; an opener that cannot start is reported on the console.
#include "Runtime/Core/Logging/LogAssert.h"

struct InternalCallTable;
extern const InternalCallTable kAsyncOperationBindings;
extern const InternalCallTable kApplicationBindings;

class AsyncOperation;
struct MonoObject;

// The log writer's calls into the scripts (rows of MonoHookRows): entries of
// the main thread reach Application.logMessageReceived and ...Threaded once
// the script has a handler; entries of other threads only the threaded
// handlers. Nothing while no handler is set, and nothing on a thread the
// runtime does not know.
void ForwardMainThreadLogEntryToScripts(const VelkaStr& message, const VelkaStr& stackTrace, LogType type);
void ForwardThreadedLogEntryToScripts(const VelkaStr& message, const VelkaStr& stackTrace, LogType type);
// The log writer's stack texts while the stack-trace log type is ScriptOnly:
// the managed frames of the calling thread (StackTraceUtility's trace, the
// engine's own logging frames left out); empty outside managed code.
void FillScriptStackTrace(const VelkaStr& message, VelkaStr& stackTrace, VelkaStr& strippedStackTrace, int errorNum, VelkaStr& file,
                          int& line, int mode, int instanceID);
// A new script handle owning the operation's one reference; null (and the
// reference dropped) when the handle class is not known yet, or for none.
MonoObject* ScriptingAsyncOperationFor(AsyncOperation* operation);

// The program OpenURL hands the URL to, as its only argument; tests put a
// recorder in its place (the text is copied). Null restores the desktop's
// opener.
void SetURLOpenerForTests(const char* program);
