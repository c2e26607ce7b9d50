#pragma once
// VelkaEngine.Skybox (the camera's own sky material) and
// VelkaEngine.GL::ClearWithSkybox over the camera library's sky drawing.
// Registered with the engine's own internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed component raises the null-reference
// exception; ClearWithSkybox without a camera or a sky does nothing.
struct InternalCallTable;
extern const InternalCallTable kSkyboxGraphicsBindings;
