#pragma once
// VelkaEngine.Material: its shader, every property by name number, tags,
// keywords, lerping, copying and creation, and SetPass, which sets up one
// pass on the default pass context for the immediate drawing that follows
// and keeps the shader with the pass's channels for those draws.
// Registered with the engine's own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed material, and a missing material or shader to create
// from or lerp between, raise the null-reference exception; a pass outside
// the pass count logs and answers false; copying from no material logs.
struct InternalCallTable;
extern const InternalCallTable kMaterialShaderBindings;
