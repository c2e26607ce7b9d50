#pragma once
// VelkaEngine.Input, its fixed sensors (Gyroscope, Compass,
// LocationService), Application.CancelQuit and VelkaEngine.Event's
// native record and queue, over the input manager, the window input layer
// and the event queue. Registered with the engine's
// own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: bad key codes, key names, mouse buttons and touch indices raise
// the managed exceptions of the API; without an input manager every query
// reads as nothing pressed and writes are lost.
struct InternalCallTable;
extern const InternalCallTable kInputBindings;
extern const InternalCallTable kInputApplicationBindings;
extern const InternalCallTable kInputEventBindings;
