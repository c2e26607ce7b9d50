#pragma once
// VelkaEngine.Camera over the camera library and the render manager: the
// projection, viewport, clear and target settings, matrices and their
// resets, point conversions, cameras of the render manager, rendering on
// demand, layer cull distances, the oblique projection and the ray test of
// mouse events. Registered with the core internal calls (the camera slot).
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed camera raises the null-reference exception,
// except where an argument check comes first; a value that is not a finite
// number for a plane, the field of view, the orthographic size or the
// aspect is logged and not stored; a camera rendering already is not
// rendered again from a script (logged).
struct InternalCallTable;
extern const InternalCallTable kCameraBindings;
