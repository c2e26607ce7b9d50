#pragma once
// Compute shader and shader variant collection assets for tests, fuzz seeds
// and benchmarks. The compute shader carries a GLSL kernel "CSMain" ("#version
// 430") that writes i * 3 into element i of its storage buffer "Data", for
// the OpenGL core device at level 13 with copies at levels 12 and 10 for the
// fallback cases, an OpenGL ES 3 variant at level 3, and a Direct3D 11
// variant first whose bindings and constant buffers are given in full
// (resourcesResolved set). Written in either byte order, with or without
// type trees; one object leaves resourcesResolved out of its type.
// Threading: one writer per process at a time.
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/ComputeShader.h"

// The kernel text of the OpenGL core variants.
extern const char* const kFixtureComputeKernelGLSL;
inline constexpr int kFixtureComputeGroupSize = 16;

std::vector<ComputeShaderVariant> MakeFixtureComputeVariants();
// The layout and bytes of a compute shader whose stored type has no
// resourcesResolved field (as files of older editors have).
void MakeComputeShaderFixtureWithoutResourcesResolved(SerializedFixture& fixture, bool swap);

// The compute shader under local ID 1.
void WriteComputeShaderFile(SerializeByteArray& out, bool bigEndian, bool typeTrees);
// The same shader under local ID 2, its type without resourcesResolved.
void WriteOldComputeShaderFile(SerializeByteArray& out, bool bigEndian, bool typeTrees);
// The linked shader fixtures (from local ID 10) and, at 2 and 3, a
// collection listing variants of two of them and an empty one.
void WriteShaderVariantCollectionFile(SerializeByteArray& out, bool bigEndian, bool typeTrees);
