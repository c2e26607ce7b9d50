#pragma once
// VelkaEngine.LensFlare and VelkaEngine.Experimental.Director.DirectorPlayer
// over the camera library's components. Registered with the engine's own
// internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed component raises the null-reference exception.
struct InternalCallTable;
extern const InternalCallTable kRenderingComponentGraphicsBindings;
extern const InternalCallTable kRenderingComponentDirectorPlayerBindings;
