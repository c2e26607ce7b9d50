#pragma once
// VelkaEngine.Mesh: creation from scripts, vertex channels, sub-mesh indices
// and triangles, bounds and normals, bone weights and bind poses, over the
// mesh library's editing operations. Registered with the engine's own
// internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed mesh raises the null-reference exception; a mesh that
// is not readable logs "Not allowed to ..." with its name and changes
// nothing (getters answer empty arrays); the mesh library logs the rest.
struct InternalCallTable;
extern const InternalCallTable kMeshGraphicsBindings;
