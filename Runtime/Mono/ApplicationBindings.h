#pragma once
// VelkaEngine.AsyncOperation (the script handle of a reference-counted
// engine operation) and the VelkaEngine.Application calls the scripting
// library answers itself: the platform's constant answers, the command
// line, folders, names and version, log settings, external calls, opening
// URLs and the crash test.
// Threading: main thread, except AsyncOperation::InternalDestroy, which the
// collector's finalizer thread runs.
// Errors: a handle without its operation raises NullReferenceException
// "GetRef"; an opener that cannot start is reported on the console.
struct InternalCallTable;
extern const InternalCallTable kAsyncOperationBindings;
extern const InternalCallTable kApplicationBindings;

class AsyncOperation;
struct MonoObject;
// A new script handle owning the operation's one reference; null (and the
// reference dropped) when the handle class is not known yet, or for none.
MonoObject* ScriptingAsyncOperationFor(AsyncOperation* operation);

// The program OpenURL hands the URL to, as its only argument; tests put a
// recorder in its place (the text is copied). Null restores the desktop's
// opener.
void SetURLOpenerForTests(const char* program);
