#pragma once
// VelkaEngine.Renderer over the renderer base class: enabling, shadows,
// material slots (the shared references, or the renderer's own copies),
// bounds, lightmap and probe fields, sorting and static batching.
// Registered with the core internal calls (the graphics slot).
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed renderer raises the null-reference exception;
// a null material array raises "material array is null".
struct InternalCallTable;
extern const InternalCallTable kRendererGraphicsBindings;
