#pragma once
// The tessellator: closed 2D contours in, convex polygons out.
//
// Implemented for real: contours with an explicit stride, the odd, non-zero,
// positive, negative and abs-geq-two winding rules, polygon output of at most
// N vertices per polygon. The triangles come from the GLU tessellator; the
// layer merges neighbouring triangles into convex polygons of up to N
// vertices, in a fixed order, so one input always gives one output.
// Not implemented: boundary-contour and connected-polygon output, custom
// allocators (the allocator argument must be null), 3D input (the z of a
// 3-coordinate contour is ignored).
//
// Threading: one tessellator per thread; different tessellators may run at
// once. Errors: tessTesselate returns 0 on failure (bad arguments, a GLU
// error) and leaves no output; every pointer it returns lives until the next
// tessTesselate or tessDeleteTess.

typedef float TESSreal;
typedef int TESSindex;
typedef struct TESStesselator TESStesselator;
typedef struct TESSalloc TESSalloc;

enum TessWindingRule
{
    TESS_WINDING_ODD,
    TESS_WINDING_NONZERO,
    TESS_WINDING_POSITIVE,
    TESS_WINDING_NEGATIVE,
    TESS_WINDING_ABS_GEQ_TWO,
};

enum TessElementType
{
    TESS_POLYGONS,
    TESS_CONNECTED_POLYGONS,
    TESS_BOUNDARY_CONTOURS,
};

// Unused slots of a polygon with fewer than N vertices.
constexpr TESSindex TESS_UNDEF = ~0;

// Null allocator: the default one. Null when the allocator is not null.
TESStesselator* tessNewTess(TESSalloc* alloc);
void tessDeleteTess(TESStesselator* tess);

// size: 2 or 3 coordinates per vertex; stride in bytes between vertices.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);

// Only TESS_POLYGONS output, vertexSize 2; normal ignored (the plane is xy).
// Polygons run counter-clockwise with y up. Consumes the contours added.
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const TESSreal* normal);

int tessGetVertexCount(TESStesselator* tess);
const TESSreal* tessGetVertices(TESStesselator* tess);
// Per output vertex, the index of the input vertex it came from (counting
// over all contours), or TESS_UNDEF for one made at an intersection.
const TESSindex* tessGetVertexIndices(TESStesselator* tess);
int tessGetElementCount(TESStesselator* tess);
// polySize indices per element, TESS_UNDEF padded.
const TESSindex* tessGetElements(TESStesselator* tess);
