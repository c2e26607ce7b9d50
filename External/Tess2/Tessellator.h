#pragma once
// The polygon tessellator: closed 2D contours in, convex polygons of at most
// a given number of vertices out, under a winding rule.
// Real: the odd, non-zero, positive, negative and |winding| >= 2 rules, with
// crossings and overlaps resolved (by the GLU tessellator), and the merge of
// its triangles into convex polygons; the output vertices are the distinct
// points the polygons use.
// Not done: the connected-polygon and boundary-contour outputs (no elements),
// a caller's allocator (the default heap is always used), 3D input (the z
// coordinate and the normal are ignored; everything lies in the z = 0 plane).
// Threading: a tessellator is used by one thread at a time.
// Errors: a contour the tessellator cannot take, or one with a coordinate
// that is not finite, makes tessTesselate fail (0) with no elements.
#include <cstdint>

struct TESStesselator;
struct TESSalloc;

using TESSreal = float;
using TESSindex = int;

enum TessWindingRule
{
    TESS_WINDING_ODD = 0,
    TESS_WINDING_NONZERO = 1,
    TESS_WINDING_POSITIVE = 2,
    TESS_WINDING_NEGATIVE = 3,
    TESS_WINDING_ABS_GEQ_TWO = 4,
};

enum TessElementType
{
    TESS_POLYGONS = 0,
    TESS_CONNECTED_POLYGONS = 1,
    TESS_BOUNDARY_CONTOURS = 2,
};

inline constexpr TESSindex TESS_UNDEF = ~TESSindex(0);

// Null allocator: the default one. Null when out of memory.
TESStesselator* tessNewTess(TESSalloc* allocator);
void tessDeleteTess(TESStesselator* tess);
// size coordinates a vertex (2 or 3), stride bytes between vertices.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
// 1 on success. polySize: the most vertices a polygon may have (at least 3).
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const TESSreal* normal);
int tessGetVertexCount(TESStesselator* tess);
// vertexSize coordinates a vertex.
const TESSreal* tessGetVertices(TESStesselator* tess);
int tessGetElementCount(TESStesselator* tess);
// polySize indices an element, the unused ones TESS_UNDEF.
const TESSindex* tessGetElements(TESStesselator* tess);
