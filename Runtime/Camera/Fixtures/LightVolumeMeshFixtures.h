#pragma once
// The built-in resource file's three light-volume meshes for tests and
// data folders: "icosahedron.fbx" (12 vertices), "icosphere.fbx" (the
// icosahedron split once, 42 vertices), both holding the unit sphere
// (their faces touch it from outside), and "pyramid.fbx" (5 vertices), its
// apex at the origin and its base the square x, y in -1..1 at z = 1.
// Positions and normals, one triangle list each, front faces clockwise
// seen from outside. Mesh must be registered. Main thread; never linked
// into the engine.
#include <cstdint>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

inline constexpr uint32_t kIcosahedronFixtureVertexCount = 12;
inline constexpr uint32_t kIcosphereFixtureVertexCount = 42;
inline constexpr uint32_t kPyramidFixtureVertexCount = 5;

// One of the three by its built-in name; null for another name, or when
// the process has no producer for meshes.
Mesh* MakeLightVolumeMesh(const char* name);
// The three under the built-in table's local IDs, but those named in
// missing; none when meshes cannot be made here.
void AddLightVolumeMeshes(SerializedFileDescription& description, const std::vector<const char*>& missing = {});
void WriteLightVolumeMeshFile(SerializeByteArray& out, const std::vector<const char*>& missing = {});
