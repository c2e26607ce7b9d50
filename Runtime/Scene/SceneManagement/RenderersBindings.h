#pragma once
// VelkaEngine.LineRenderer, TrailRenderer, BillboardAsset and
// BillboardRenderer over the renderers library. Registered with the core
// internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed receiver raises the null-reference exception; the line
// calls log their own errors.
struct InternalCallTable;
extern const InternalCallTable kRenderersGraphicsBindings;
extern const InternalCallTable kRenderersBillboardBindings;
