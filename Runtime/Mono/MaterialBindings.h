#pragma once
// VelkaEngine.Material::SetPass: sets up one pass of a material's shader on
// the default pass context for the immediate drawing that follows, and keeps
// the shader with the pass's channels for those draws (the shader forgets
// them when its runtime shader goes).
// Registered with the engine's own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed material raises the null-reference exception; a pass
// index outside the active sub-shader sets nothing and answers false.
struct InternalCallTable;
extern const InternalCallTable kMaterialShaderBindings;
