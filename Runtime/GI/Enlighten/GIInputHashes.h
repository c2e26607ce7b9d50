#pragma once
// Change detection of the realtime GI inputs: quantised hashes of a 4 x 4
// matrix and of a 3-vector, so float noise below half a thousandth counts as
// no change, and a content hash of a material's saved properties.
// Threading: pure functions; HashMaterialContent reads the material, so it
// runs where the material may be read (the main thread).
// Errors: none; a null material hashes to the zero hash.
#include "Runtime/Core/Utilities/Hash128.h"

namespace Velka
{
class Material;
}

// Each float becomes trunc(x * 1000 + 0.5) as a 32-bit integer, computed in
// double precision and clamped to the integer range (NaN as 0).
int32_t QuantizeGIHashValue(float value);
// The 16 floats in memory order.
Hash128 HashQuantizedMatrix(const float* matrix16);
Hash128 HashQuantizedVector3(const float* vector3);
Hash128 HashMaterialContent(const Velka::Material* material);
