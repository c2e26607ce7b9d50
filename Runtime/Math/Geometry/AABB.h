#pragma once
// Axis-aligned boxes: AABB (centre and half sizes) and MinMaxAABB (corners),
// their corners, distances, containment, overlap and transforms. Plain values
// and pure functions: any thread, no allocation, no error reports. Output
// parameters may alias the inputs.
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

class MinMaxAABB;

class AABB
{
public:
    // Field names are the serialized ones ("m_Center", "m_Extent").
    Vector3f m_Center;
    Vector3f m_Extent;

    // The empty box (no bounds): centre and extents zero.
    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    static constexpr const char* GetTypeString() { return "AABB"; }

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e)
    {
        m_Center = c;
        m_Extent = e;
    }
    Vector3f CalculateMin() const { return m_Center - m_Extent; }
    Vector3f CalculateMax() const { return m_Center + m_Extent; }

    // c - e <= p <= c + e on every axis: the boundary is inside.
    bool IsInside(const Vector3f& p) const;

    constexpr bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    constexpr bool operator!=(const AABB& b) const { return !(*this == b); }

    static const AABB zero;
};

inline constexpr AABB AABB::zero{};

class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    // An inverted box (+inf ... -inf) that the first Encapsulate replaces.
    MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.CalculateMin()), m_Max(box.CalculateMax()) {}

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = min(m_Min, p);
        m_Max = max(m_Max, p);
    }
    bool IsInside(const Vector3f& p) const;

    constexpr bool operator==(const MinMaxAABB& b) const { return m_Min == b.m_Min && m_Max == b.m_Max; }
};

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

// Corner i has +extent on x when bit 0 of i is set, on y for bit 1, on z for
// bit 2: 0 (-,-,-), 1 (+,-,-), 2 (-,+,-), 3 (+,+,-), 4 (-,-,+) ...
void GetAABBCorners(const AABB& box, Vector3f out[8]);
// The face-ring order: 0-3 run around the min-z face (min, +x, +x+y, +y),
// 4-7 the same around the max-z face, i and i + 4 share an edge.
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8]);

// Inside the box, outPoint is p itself (bit for bit) and the distance 0.
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float CalculateSqrDistance(const Vector3f& p, const AABB& box);

// Faces may touch.
bool IsContainedInAABB(const AABB& inner, const AABB& outer);
// Touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABBInclusive(const MinMaxAABB& a, const MinMaxAABB& b);
// As the inclusive test; when they overlap, out is the overlap (flat when
// only faces touch). out is left alone otherwise.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// By the affine part of m (projective parts are ignored).
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
// Box of the eight corners transformed without division by w.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
// Rotated by rotation, then moved by position.
void RotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Brought into the space of that position and rotation.
void InverseRotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
