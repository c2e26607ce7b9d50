#pragma once
// The cached placement and bounds of a renderer, refreshed lazily from its
// dirty flags and copied into every visible-renderer record.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

// Bit 2 of the transform type: an odd number of negative scale axes.
struct TransformInfo
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    AABB worldAABB;
    AABB localAABB;
    int transformType = 0;
};
