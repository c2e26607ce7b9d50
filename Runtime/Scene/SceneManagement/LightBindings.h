#pragma once
// VelkaEngine.Light and VelkaEngine.Graphics.SetupVertexLights over the
// lighting library. Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed light raises the null-reference exception; a type
// outside 0..3 raises the argument exception "Invalid value for type" and
// a render mode outside 0..2 "Invalid value for renderMode", both leaving
// the light unchanged.
struct InternalCallTable;
extern const InternalCallTable kLightGraphicsBindings;
extern const InternalCallTable kLightBindings;
