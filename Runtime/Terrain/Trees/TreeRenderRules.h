#pragma once
// The per-camera rules of the tree renderer that are plain arithmetic: the
// distance bands (meshes up to the billboard start, squashed over the
// cross-fade, billboards up to the tree distance), a near mesh tree's fade,
// squash and colour, the bend of a tree in the wind, and how a run of
// LOD-group tree billboards is cut into batches.
// Pure functions: any thread, no allocation except the batch list.
#include <cstddef>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct TreeDistances
{
    float treeDistance = 0;
    float billboardStart = 0;
    float crossFade = 0;
    // Billboard start + cross-fade: trees beyond are whole billboards.
    float fullBillboardDistance = 0;
};
// Without an active imposter (no render textures) the tree distance is the
// billboard distance and nothing fades: no billboard is drawn.
TreeDistances ComputeTreeDistances(float treeDistance, float billboardDistance, float crossFadeLength, bool imposterActive);

// 1 up to the billboard start falling smoothly to 0 at the full-billboard
// distance; 1 throughout when there is no cross-fade.
float TreeMeshFade(const TreeDistances& distances, float distanceSqr);
inline float TreeSquashAmount(float fade) { return (1.0f - fade) * 0.04f + fade; }
// Per channel floor((lightmap + 1) x colour / 256) / 255.
ColorRGBAf TreeInstanceColor(const ColorRGBA32& color, const ColorRGBA32& lightmapColor);

// The bend matrix of a tree at bounds for the given wind force (xyz the
// direction, w the strength), bend amount and time.
Matrix4x4f CalculateTreeBend(const AABB& bounds, float bendAmount, float time, const Vector4f& wind);

// Running sums per batch of LOD-group tree billboards.
constexpr int kTreeBillboardBatchMaxVertices = 65535;
constexpr int kTreeBillboardBatchMaxIndices = 32000;
struct TreeBillboardBatch
{
    size_t first = 0;
    size_t count = 0;
};
// Consecutive batches of the run whose assets' vertex and index sums stay
// within the limits (a renderer over them alone is a batch of its own);
// every renderer alone when the run cannot batch.
std::vector<TreeBillboardBatch> PlanTreeBillboardBatches(const int* vertexCounts, const int* indexCounts, size_t count, bool allowBatching);
