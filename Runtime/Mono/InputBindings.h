#pragma once
// VelkaEngine.Input, its fixed sensors (Gyroscope, Compass,
// LocationService) and Application.CancelQuit, over the input manager and
// the window input layer. Registered with the engine's
// own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: bad key codes, key names, mouse buttons and touch indices raise
// the managed exceptions of the API; without an input manager every query
// reads as nothing pressed and writes are lost.
struct InternalCallTable;
extern const InternalCallTable kInputBindings;
extern const InternalCallTable kInputApplicationBindings;
