#pragma once
// VelkaEngine.Cursor: the cursor image a script sets, handed to the player
// shell's cursor manager through the runtime's hooks. Registered with the
// engine's own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed texture goes back to the default cursor;
// without the shell's hook the request is dropped.
struct InternalCallTable;
extern const InternalCallTable kCursorBindings;
