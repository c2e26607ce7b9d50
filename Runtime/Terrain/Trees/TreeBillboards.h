#pragma once
// Billboard meshes of mesh trees: four vertices per tree at its world
// position (colour, the prototype's imposter rectangle, the corner offsets
// in the billboard plane), two triangles per quad, and the quad order of a
// cell sorted far to near for the camera's region around the cell.
// Threading: main thread. The meshes belong to the caller.
#include <cstddef>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class TreeDatabase;
struct TreeCell;

// Position, colour, uv0 and uv1: 32 bytes a vertex.
constexpr unsigned kTreeBillboardChannels = 29;
constexpr int kTreeBillboardHideFlags = 61;
// What 16-bit indices reach: trees of a list past this many (a leaf of
// trees that cannot be separated, a crowded near list) are left out rather
// than drawn over other quads.
constexpr size_t kTreeBillboardMaxQuads = 16384;

struct TreeBillboardSource
{
    const TreeDatabase* trees = nullptr;
    Vector3f terrainPosition{0, 0, 0};
    Vector3f terrainSize{0, 0, 0};
    // The imposter's rectangle of each prototype (a missing one is empty).
    const std::vector<Rectf>* areas = nullptr;
    // Colours converted to linear space first.
    bool linear = false;
};

// Writes the listed instances' quads (and their indices in list order when
// withIndices), sets the bounds and marks the channels dirty.
void BuildTreeBillboardMesh(Mesh& mesh, const TreeBillboardSource& source, const int* indices, size_t count, bool withIndices);
// Quad q of the mesh draws order[q]'s four vertices (order[q] below the
// mesh's quad count).
void SetTreeBillboardQuadOrder(Mesh& mesh, const int* order, size_t count);

// The camera's place around the box on the horizontal plane: column
// (x at or below min, inside, above max) + 3 x row (z above max, inside,
// at or below min). 4 is inside the footprint.
int GetCellCameraRegion(const MinMaxAABB& bounds, const Vector3f& camera);
// Orders the cell mesh's quads by the instances' normalised positions along
// the region's direction, smallest (farthest) first; region 4 keeps the
// list order.
void SortCellBillboards(TreeCell& cell, int region);
