#pragma once
// VelkaEngine.Debug: script log calls and exceptions into the engine's log,
// plain lines into the log file and the build's debug flag.
// Threading: any thread (the log writer is thread-safe).
// Errors: none raised; a null context object or message is allowed.
struct InternalCallTable;
extern const InternalCallTable kDebugBindings;

// The log mode of a script log level: 0 log, 1 warning, 2 error, any other
// value an assert; each with the script-entry flag.
int ScriptLogMode(int level);
