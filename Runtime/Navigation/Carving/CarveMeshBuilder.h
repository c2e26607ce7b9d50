#pragma once
// The editable polygon mesh of one tile rebuild: vertices welded within a
// tolerance, convex polygons of at most 6 vertices that remember the baked
// polygon they came from, cutting by carve items, and the clean-up passes
// that drop slivers, repeated and unused vertices and rebuild the adjacency.
// One builder lives on one worker for one rebuild; its arrays use
// kMemTempAlloc. Positions are relative to the tile centre.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct CarvePoly
{
    uint16_t neis[6]; // per edge i -> i+1: neighbour polygon index + 1, 0 none
    uint16_t verts[6];
    uint8_t vertCount;
    uint8_t carved; // 1 for pieces made by cutting
};

// A convex prism of vertical planes and the baked polygons it may touch.
struct CarveItem
{
    CarveItem() : planes(kMemTempAlloc), polys(kMemTempAlloc) {}
    dynamic_array<Vector4f> planes;
    dynamic_array<int32_t> polys;
};

// Welding grid: cells of 10 x tolerance, 2048 hashed buckets of chains.
class VertexWelder
{
public:
    static const int kBucketCount = 2048;
    VertexWelder();
    void Init(float tolerance, dynamic_array<Vector3f>* vertices);
    int Add(const Vector3f& position);
    // The first stored vertex strictly closer than the tolerance, else Add.
    int FindOrAdd(const Vector3f& position);

private:
    int Bucket(int cx, int cy, int cz) const;
    int Cell(float v) const;

    float m_Tolerance;
    dynamic_array<Vector3f>* m_Vertices;
    dynamic_array<int32_t> m_Next;
    int32_t m_Heads[kBucketCount];
};

class CarveMeshBuilder
{
public:
    CarveMeshBuilder();
    void Init(float tolerance);
    void Reserve(int vertexCapacity, int polygonCapacity);
    int AddVertex(const Vector3f& position);
    void AddPolygon(const uint16_t* verts, int count, int32_t source);
    void GetPolygonPositions(int polygon, dynamic_array<Vector3f>& out) const;
    void ReplaceVertex(uint16_t from, uint16_t to);
    // True when at least one polygon was cut.
    bool Carve(const dynamic_array<CarveItem>& items);
    void Compact();

    void RemoveThinPolygons();
    void CollapsePolygon(int polygon);
    void RemoveRepeatedVertices();
    void CompactVertices();
    void BuildAdjacency();
    void RemovePolygon(int polygon);

    // A vertex index past 0xFFFF was handed out: the 16-bit indices no longer
    // name the vertices and the result must not be written.
    bool Overflowed() const { return m_Overflowed; }

    dynamic_array<CarvePoly> polys;
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> sources;
    VertexWelder welder;
    float tolerance;

private:
    uint16_t CheckedIndex(int index);
    bool m_Overflowed;
};

// Edge tags: the tag of a clipped vertex names the edge ending at it; below
// kCarvePlaneTag an edge of the uncut polygon (from vertex t - 1 to t),
// kCarvePlaneTag | p an edge on plane p of the item.
static const uint16_t kCarvePlaneTag = 0x8000;
typedef dynamic_array<Vector3f> CarvePolygon;
typedef dynamic_array<CarvePolygon> CarvePieces;

bool IsThinPolygon(const Vector3f* positions, int count, float tolerance);
// -1 inside (kept), 1 wholly outside, 0 cut into out (the side n.p + d <= 0).
int ClassifyAndClipPolygon(const Vector4f& plane, CarvePolygon& out, const CarvePolygon& in, float tolerance, dynamic_array<uint16_t>& tags,
                           int planeIndex);
void ClipPolygonWithEdgeTags(CarvePolygon& out, const CarvePolygon& in, const float* distances, dynamic_array<uint16_t>& tags,
                             int planeIndex);
// The polygon becomes its intersection with the item's volume, or empty.
void IntersectPolygonWithVolume(CarvePolygon& polygon, const CarveItem& item, CarvePolygon& scratch, dynamic_array<uint16_t>& tags,
                                float tolerance);
// Triangles covering the uncut polygon outside the clipped part.
void BuildOutsidePieces(CarvePieces& pieces, const CarvePolygon& uncut, const CarvePolygon& clipped, const dynamic_array<uint16_t>& tags,
                        const CarveItem& item, float tolerance);
void MergePieces(CarvePieces& pieces);
bool MergeConvexPair(CarvePolygon& merged, const CarvePolygon& a, const CarvePolygon& b);
bool IsStrictlyConvexXZ(const CarvePolygon& polygon);
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c);
