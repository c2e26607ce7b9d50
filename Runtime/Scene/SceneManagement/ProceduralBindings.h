#pragma once
// VelkaEngine.ProceduralMaterial and VelkaEngine.ProceduralTexture over the
// procedural library: input descriptions, queries and changes by name,
// rebuilds, caching hints, presets, visibility and the generated textures.
// Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed material or texture raises the null-reference
// exception; input names no input has answer neutral values and changes to
// them do nothing.
struct InternalCallTable;
extern const InternalCallTable kProceduralBindings;
