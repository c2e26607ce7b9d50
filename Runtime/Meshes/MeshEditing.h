#pragma once
// Limits of the mesh editing operations (the operations are Mesh members,
// Mesh.h). The vertex limit is the largest 16-bit index; its error text says
// 65000 and is kept as it has always read.
// Threading: constants only.
#include <cstdint>

constexpr uint32_t kMeshMaxVertexCount = 65535;
constexpr int kMeshTexCoordSetCount = 4;
constexpr int kMeshMaxTexCoordComponents = 4;
