#pragma once
// The built-in resource file's six primitive meshes for tests: small
// meshes under the built-in table's names and local IDs, each with a
// vertex count of its own so a test can tell them apart. Mesh must be
// registered. Main thread; never linked into the engine.
#include <cstdint>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// The vertex count of the fixture mesh of a primitive type (0 … 5).
inline uint32_t PrimitiveFixtureVertexCount(int type) { return uint32_t(4 + 2 * type); }

void WriteBuiltinPrimitiveMeshFile(SerializeByteArray& out, bool bigEndian, bool typeTrees);
