#pragma once
// VelkaEngine.ReflectionProbe (its settings, bounds, RenderProbe,
// IsFinishedRendering, texture, BlendCubemap), Renderer.GetClosestReflectionProbes
// over the lighting library, and Camera.Render and Camera.RenderToCubemap.
// Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed probe, renderer, camera or texture raises the null-reference exception.
struct InternalCallTable;
extern const InternalCallTable kReflectionProbeGraphicsBindings;
extern const InternalCallTable kReflectionProbeBindings;
extern const InternalCallTable kReflectionProbeCameraBindings;
