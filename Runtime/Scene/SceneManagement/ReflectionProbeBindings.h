#pragma once
// VelkaEngine.ReflectionProbe (RenderProbe, IsFinishedRendering, texture)
// and Renderer.GetClosestReflectionProbes over the lighting library.
// Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed probe or renderer raises the null-reference exception.
void RegisterReflectionProbeInternalCalls();
