#pragma once
// VelkaEngine.MeshFilter, MeshRenderer and SkinnedMeshRenderer, Mesh's
// CombineMeshes and VelkaEngine.StaticBatchingUtility over the mesh
// renderers library. Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed receiver, BakeMesh's missing mesh and the combined
// mesh of InternalCombineIndices raise the null-reference exception; the
// combiner logs its own refusals.
struct InternalCallTable;
extern const InternalCallTable kMeshComponentGraphicsBindings;
