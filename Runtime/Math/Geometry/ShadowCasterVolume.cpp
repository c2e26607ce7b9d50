/*
 * Finds the points a light-space fit must cover by clipping a frustum slice to an axis-aligned box
 * and extending the result towards the light, and folds a clipped, projected light volume into a
 * bounding box. The first job passes the slice through six plane clips, with two polyhedra
 * swapping the roles of source and target after each plane. Both jobs rest on
 * ClipPolygonAgainstPlane, which handles one face and also reports where the plane crossed it.
 * LocalBuffer supplies growing scratch arrays for the first job, while the second gets by with
 * fixed arrays.
 */
#include "Runtime/Math/Geometry/ShadowCasterVolume.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/PolygonClipping.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// An array of trivially copyable values that starts in its own inline block
// and moves to the temporary heap only when asked for more room than that.
template<class T, int kInline>
class LocalBuffer
{
public:
    LocalBuffer() = default;
    // Copying is barred because m_Data may point into the object's own inline block: a copied
    // pointer would refer to another object's storage, or have its heap block freed twice.
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    ~LocalBuffer()
    {
        if (m_Data != InlineData())
            VELKA_FREE(kMemTempAlloc, m_Data);
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    int size() const { return m_Size; }
    T* end() { return m_Data + m_Size; }
    // Keeps the current block, so a buffer that has grown once is reused at its larger size by
    // later passes.
    void clear() { m_Size = 0; }
    T& operator[](int i) { return m_Data[i]; }
    const T& operator[](int i) const { return m_Data[i]; }

    // Room for n more past size().
    void ReserveMore(int n)
    {
        if (n > m_Capacity - m_Size)
            Grow(m_Size + n);
    }
    // Takes in elements written past size() after ReserveMore.
    void Commit(int n) { m_Size += n; }
    // Does no capacity check, so the room must have been reserved beforehand.
    void SetSize(int n) { m_Size = n; }
    void push_back(const T& v)
    {
        ReserveMore(1);
        m_Data[m_Size++] = v;
    }
    // The values must come from outside this buffer, since growing may free the old block before
    // they are copied.
    void Append(const T* values, int n)
    {
        ReserveMore(n);
        std::memcpy(m_Data + m_Size, values, sizeof(T) * size_t(n));
        m_Size += n;
    }

private:
    T* InlineData() { return reinterpret_cast<T*>(m_Inline); }
    // Doubles the capacity, or takes exactly what is needed if that is more. From 256 with 260
    // needed it goes to 512; with 850 needed it goes to 850. Pointers taken from data() or end()
    // before this call are stale afterwards.
    void Grow(int needed)
    {
        int capacity = m_Capacity * 2;
        if (capacity < needed)
            capacity = needed;
        T* grown = static_cast<T*>(VELKA_MALLOC(kMemTempAlloc, sizeof(T) * size_t(capacity)));
        std::memcpy(grown, m_Data, sizeof(T) * size_t(m_Size));
        if (m_Data != InlineData())
            VELKA_FREE(kMemTempAlloc, m_Data);
        m_Data = grown;
        m_Capacity = capacity;
    }

    // Raw bytes, so no element constructors run for unused room. m_Data starts here, and comparing
    // it with this address is how the destructor and Grow tell whether there is a heap block to
    // free.
    alignas(T) unsigned char m_Inline[sizeof(T) * kInline];
    T* m_Data = InlineData();
    int m_Size = 0;
    int m_Capacity = kInline;
};

// Faces as vertex loops one after another.
struct Polyhedron
{
    LocalBuffer<Vector3f, 256> vertices;
    // One count per face. The faces carry no offsets, so readers walk the vertices by adding up
    // these counts in order.
    LocalBuffer<int, 64> faceCounts;

    void Clear()
    {
        vertices.clear();
        faceCounts.clear();
    }
    void AddFace(const Vector3f* v, int count)
    {
        vertices.Append(v, count);
        faceCounts.push_back(count);
    }
};

// Clips every face of src into dst, dropping faces that vanish; the crossing
// points are appended to cuts.
void ClipPolyhedron(const Polyhedron& src, const Plane& plane, Polyhedron& dst, LocalBuffer<Vector3f, 256>& cuts)
{
    // src and dst must be different objects, because this pointer stays fixed in src while dst
    // grows.
    const Vector3f* face = src.vertices.data();
    for (int f = 0; f < src.faceCounts.size(); ++f)
    {
        const int count = src.faceCounts[f];
        // Both reservations come before end() and data() are read in the call below, as growing
        // moves the storage. The clipper writes straight into that room.
        dst.vertices.ReserveMore(GetClipPolygonOutputCapacity(count));
        cuts.ReserveMore(count);
        int outCount = 0;
        // Starts at the current size so that the crossings of this face land behind those of
        // earlier faces.
        int cutCount = cuts.size();
        if (ClipPolygonAgainstPlane(count, face, plane, outCount, dst.vertices.end(), cutCount, cuts.data()))
        {
            dst.vertices.Commit(outCount);
            dst.faceCounts.push_back(outCount);
        }
        // Runs for vanished faces too, so whatever crossing count the clipper leaves is taken
        // over.
        cuts.SetSize(cutCount);
        face += count;
    }
}
}

void CalculateShadowCasterVolumePoints(const Vector3f slice[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                       ShadowCasterPoints& out)
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    // The normals point into the box, so inside points have a non-negative distance to each plane.
    // With lo.y = 2 and hi.y = 10, a point at y = 5 gives 5 - 2 = 3 and -5 + 10 = 5.
    const Plane planes[6] = {
        Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
        Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z),
    };
    // Corner indices of the six sides, with corners 0-3 at one end of the slice and 4-7 at the
    // other. Each corner belongs to three faces.
    static const int kFaces[6][4] = {
        {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
    };

    Polyhedron first, second;
    Polyhedron* src = &first;
    Polyhedron* dst = &second;
    for (const auto& face : kFaces)
    {
        const Vector3f quad[4] = {slice[face[0]], slice[face[1]], slice[face[2]], slice[face[3]]};
        src->AddFace(quad, 4);
    }

    LocalBuffer<Vector3f, 256> cuts;
    for (int p = 0; p < 6; ++p)
    {
        dst->Clear();
        cuts.clear();
        ClipPolyhedron(*src, planes[p], *dst, cuts);
        // The cut points close the polyhedron for the next plane; after the
        // last plane nothing clips against the cap any more.
        if (p < 5 && cuts.size() > 0)
            dst->AddFace(cuts.data(), cuts.size());
        // After the swap src is the newest result, which is why both the emptiness test and the
        // final loop read src.
        std::swap(src, dst);
        if (src->faceCounts.size() == 0)
            return;
    }

    // Shared corners are counted once per face, so out receives duplicates. A slice that no plane
    // crosses has 6 * 4 = 24 vertices and reserves room for 48 points.
    const int vertexCount = src->vertices.size();
    out.reserve(out.size() + 2 * size_t(vertexCount));
    const Vector3f towardsLight = -lightDirection;
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = src->vertices[i];
        out.push_back(v);
        Vector3f exit;
        if (RayMinMaxAABBExitPoint(v, towardsLight, box, exit))
            out.push_back(exit);
    }
}

void ClipPolyhedronAndProjectBounds(const Vector3f* vertices, const uint8_t* faceCounts, int faceCount, const Plane& plane,
                                    const Matrix4x4f& m, MinMaxAABB& box)
{
    // Faces are folded into box one at a time, so only one clipped face is
    // ever held; its size is bounded by the byte-sized input count.
    Vector3f clipped[GetClipPolygonOutputCapacity(255)];
    // A face has at most 255 vertices because its count is a byte, which bounds its crossings
    // here.
    Vector3f cuts[255];
    const Vector3f* face = vertices;
    for (int f = 0; f < faceCount; ++f)
    {
        const int count = faceCounts[f];
        int outCount = 0;
        int cutCount = 0;
        if (ClipPolygonAgainstPlane(count, face, plane, outCount, clipped, cutCount, cuts))
        {
            for (int i = 0; i < outCount; ++i)
            {
                Vector3f projected;
                // The return value is not needed: a vertex with w near zero arrives as the origin
                // and is folded in like the others.
                m.PerspectiveMultiplyPoint3(clipped[i], projected);
                box.Encapsulate(projected);
            }
        }
        face += count;
    }
    // Only x and y are limited and z keeps its full range. An x range of -3 to 0.5 becomes -1 to
    // 0.5.
    for (int axis = 0; axis < 2; ++axis)
    {
        if (box.m_Min[axis] < -1.0f)
            box.m_Min[axis] = -1.0f;
        if (box.m_Max[axis] > 1.0f)
            box.m_Max[axis] = 1.0f;
    }
}
