// Cooking of convex hulls and triangle meshes, and reading the cooked bytes
// back into meshes.
// Real: hulls come from the solver's hull computer; a hull over the vertex
// or polygon limit is rebuilt once from its support points along evenly
// spread directions (at most 129, so at most 254 faces). The cooked bytes
// are this layer's own: a tag, a version and the arrays, checked when read.
#include "External/PhysX/PxCooking.h"

#include "External/PhysX/PxBulletInternal.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace physx
{
namespace
{
// The two cook methods write their tag first and the two create methods compare it before reading
// further, so bytes of one kind are refused by the reader of the other.
constexpr PxU32 kConvexTag = 0x58564356u;    // "VCVX" read little-endian
constexpr PxU32 kTrianglesTag = 0x49525456u; // "VTRI"
// Put writes objects as they lie in memory, so a change to the layout of PxVec3 or PxHullPolygon,
// or to the order of the arrays, needs a new number here; otherwise older bytes would pass the
// check and be misread.
constexpr PxU32 kCookedVersion = 1;
// A closed hull of V vertices has at most 2V - 4 faces: 129 give 254, within kPxMaxHullPolygons
// (255), while 130 could give 256.
constexpr PxU32 kMaxReducedPoints = 129;

template<class T>
void Put(PxOutputStream& s, const T& v)
{
    s.write(&v, sizeof(T));
}

template<class T>
void PutArray(PxOutputStream& s, const std::vector<T>& v)
{
    // No count goes out with the array; the caller puts it in the header, where the reader can
    // check it before it allocates.
    if (!v.empty())
        s.write(v.data(), static_cast<PxU32>(v.size() * sizeof(T)));
}

template<class T>
bool Get(PxInputStream& s, T& v)
{
    // A short read gives false, which ends the && chains of the create methods at that field.
    return s.read(&v, sizeof(T)) == sizeof(T);
}

template<class T>
bool GetArray(PxInputStream& s, std::vector<T>& v, PxU32 count)
{
    // The memory is taken before a byte is read, so callers must bound count first; a corrupt
    // count would otherwise ask for a huge block.
    v.resize(count);
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    return bytes == 0 || s.read(v.data(), static_cast<PxU32>(bytes)) == bytes;
}

// Within 1e18 either way, the product of two coordinates is at most 1e36, which still fits a float
// (about 3.4e38).
bool SaneCoordinate(const PxVec3& v)
{
    return v.isFinite() && std::fabs(v.x) <= kPxMaxCookingCoordinate && std::fabs(v.y) <= kPxMaxCookingCoordinate &&
           std::fabs(v.z) <= kPxMaxCookingCoordinate;
}

// Copies strided points into a packed array. The count is checked before the resize, so memory
// stays bounded, and a stride of 0 means tightly packed. On a false return out may be partly
// filled, and the error has already been reported.
bool ReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out, const char* what)
{
    if (data.count > kPxMaxCookingVertices)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: %u points is more than the %u cooking takes", what,
                      data.count, kPxMaxCookingVertices);
        return false;
    }
    const PxU32 stride = data.stride != 0 ? data.stride : sizeof(PxVec3);
    if (data.data == nullptr || stride < sizeof(PxVec3))
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: the points are missing", what);
        return false;
    }
    out.resize(data.count);
    const auto* bytes = static_cast<const PxU8*>(data.data);
    for (PxU32 i = 0; i < data.count; ++i)
    {
        // With a stride of 32, point 2 is read from byte 64. The copy is bytewise because the
        // caller's data need not be aligned for PxVec3.
        std::memcpy(&out[i], bytes + static_cast<size_t>(i) * stride, sizeof(PxVec3));
        if (!SaneCoordinate(out[i]))
        {
            PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: point %u is not finite or lies beyond %g", what, i,
                          static_cast<double>(kPxMaxCookingCoordinate));
            return false;
        }
    }
    return true;
}

// Each polygon names a run of indices (mIndexBase, mNbVerts), and each index names a vertex. The
// three arrays only make sense together and are written to the stream together.
struct Hull
{
    std::vector<PxVec3> vertices;
    std::vector<PxHullPolygon> polygons;
    std::vector<PxU8> indices;
    double volume = 0.0;
};

// Needs at least one point, since it takes the address of the first. The two zeros switch off
// shrinking, so the hull touches the outermost points. A previous result in computer is replaced.
void ComputeHull(const std::vector<PxVec3>& points, btConvexHullComputer& computer)
{
    computer.compute(&points[0].x, static_cast<int>(sizeof(PxVec3)), static_cast<int>(points.size()), 0.0f, 0.0f);
}

// Polygons of the computer's hull; false when a face is too large to index.
bool ExtractHull(const btConvexHullComputer& c, Hull& hull)
{
    hull.vertices.clear();
    hull.polygons.clear();
    hull.indices.clear();
    for (int i = 0; i < c.vertices.size(); ++i)
        hull.vertices.push_back(FromBt(c.vertices[i]));
    // Corners are stored as single bytes, 0 to 255, so 256 vertices is the most they can name.
    if (hull.vertices.size() > 256)
        return false;
    // Reference point for the volume sum. Any point gives the same total in exact arithmetic; one
    // on the hull keeps the numbers small when the hull lies far from the origin.
    const PxVec3 o = hull.vertices.empty() ? PxVec3() : hull.vertices[0];
    hull.volume = 0.0;
    for (int f = 0; f < c.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* start = &c.edges[c.faces[f]];
        const btConvexHullComputer::Edge* e = start;
        PxHullPolygon poly{};
        // Sixteen bits are enough: 256 vertices allow at most 3 * 256 - 6 = 762 edges, each shared
        // by two faces, hence 1524 corners.
        poly.mIndexBase = static_cast<PxU16>(hull.indices.size());
        PxU32 guard = 0;
        // Follows the edges round the face until the first one comes back, storing the vertex each
        // edge points to. The guard ends the walk after 256 corners should the ring not close.
        do
        {
            hull.indices.push_back(static_cast<PxU8>(e->getTargetVertex()));
            e = e->getNextEdgeOfFace();
        } while (e != start && ++guard < 256);
        poly.mNbVerts = static_cast<PxU16>(hull.indices.size() - poly.mIndexBase);
        // Newell's normal of the counter-clockwise corners, pointing out.
        PxVec3 n, centre;
        // Summing over all corners, with the last wrapping to the first, gives a vector of twice
        // the face's area, so a few collinear corners do not spoil it. The unit square (0,0),
        // (1,0), (1,1), (0,1) gives (0, 0, 2).
        for (PxU16 i = 0; i < poly.mNbVerts; ++i)
        {
            const PxVec3& a = hull.vertices[hull.indices[poly.mIndexBase + i]];
            const PxVec3& b = hull.vertices[hull.indices[poly.mIndexBase + (i + 1) % poly.mNbVerts]];
            n += PxVec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
            centre += a;
        }
        n = n.getNormalized();
        centre = centre * (1.0f / static_cast<PxReal>(std::max<PxU16>(poly.mNbVerts, 1)));
        poly.mPlane[0] = n.x;
        poly.mPlane[1] = n.y;
        poly.mPlane[2] = n.z;
        // Points p on the face satisfy n.p + d = 0; a face at z = 2 facing up is stored as (0, 0,
        // 1, -2).
        poly.mPlane[3] = -n.dot(centre);
        // Fans the face into triangles and adds the signed volume of the tetrahedron each forms
        // with o. For a unit cube the three faces through o add 0 and the other three add 1/3
        // each, making 1.
        for (PxU16 i = 1; i + 1 < poly.mNbVerts; ++i)
        {
            const PxVec3 a = hull.vertices[hull.indices[poly.mIndexBase]] - o;
            const PxVec3 b = hull.vertices[hull.indices[poly.mIndexBase + i]] - o;
            const PxVec3 d = hull.vertices[hull.indices[poly.mIndexBase + i + 1]] - o;
            hull.volume += static_cast<double>(a.dot(b.cross(d))) / 6.0;
        }
        hull.polygons.push_back(poly);
    }
    return true;
}

// The first of the points with the greatest dot product with (dx, dy, dz),
// as a plain scan finds it: eight points at a time in two independent sets
// of four lanes, each lane keeping its first maximum, then the lanes and the
// tail joined by value, ties going to the lower index. The dot products are
// the scan's, operation for operation.
int FirstMaxDot(const std::vector<btScalar>& xs, const std::vector<btScalar>& ys, const std::vector<btScalar>& zs, btScalar dx, btScalar dy,
                btScalar dz)
{
    const int count = static_cast<int>(xs.size());
    // Rounds down to a multiple of eight: of 21 points, 16 go through the lanes and 5 through the
    // plain loop at the end.
    const int wide = count & ~7;
    const __m128 vx = _mm_set1_ps(dx), vy = _mm_set1_ps(dy), vz = _mm_set1_ps(dz);
    auto dots = [&](int at) {
        const size_t k = static_cast<size_t>(at);
        // The loads are unaligned because a vector of floats promises no 16-byte boundary. The
        // order of the additions must stay that of the tail loop, or rounding would break ties
        // differently.
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&xs[k]), vx), _mm_mul_ps(_mm_loadu_ps(&ys[k]), vy)),
                          _mm_mul_ps(_mm_loadu_ps(&zs[k]), vz));
    };
    // Selects per lane without a branch. The comparison is strict, so an equal value later in the
    // lane does not displace the earlier index.
    auto keep = [](__m128 d, __m128i at, __m128& best, __m128i& bestIndex) {
        const __m128 better = _mm_cmpgt_ps(d, best);
        best = _mm_or_ps(_mm_and_ps(better, d), _mm_andnot_ps(better, best));
        const __m128i mask = _mm_castps_si128(better);
        bestIndex = _mm_or_si128(_mm_and_si128(mask, at), _mm_andnot_si128(mask, bestIndex));
    };
    // An index of -1 marks a lane that has seen nothing above minus infinity; offer skips such
    // lanes.
    __m128 best0 = _mm_set1_ps(-SIMD_INFINITY), best1 = best0;
    __m128i bestIndex0 = _mm_set1_epi32(-1), bestIndex1 = bestIndex0;
    // Each lane carries the index of its current point and moves on by eight: lane 5 sees points
    // 5, 13, 21 and so on.
    __m128i index0 = _mm_setr_epi32(0, 1, 2, 3), index1 = _mm_setr_epi32(4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi32(8);
    for (int i = 0; i < wide; i += 8)
    {
        keep(dots(i), index0, best0, bestIndex0);
        keep(dots(i + 4), index1, best1, bestIndex1);
        index0 = _mm_add_epi32(index0, eight);
        index1 = _mm_add_epi32(index1, eight);
    }
    // The aligned stores below fault on addresses that are not multiples of 16.
    alignas(16) btScalar laneBest[8];
    alignas(16) int laneIndex[8];
    _mm_store_ps(laneBest, best0);
    _mm_store_ps(laneBest + 4, best1);
    _mm_store_si128(reinterpret_cast<__m128i*>(laneIndex), bestIndex0);
    _mm_store_si128(reinterpret_cast<__m128i*>(laneIndex + 4), bestIndex1);
    btScalar top = -SIMD_INFINITY;
    int chosen = -1;
    auto offer = [&](btScalar value, int at) {
        if (at < 0)
            return;
        // Lanes arrive in lane order, not point order, so a tie has to compare indices: if lane 0
        // offers point 8 and lane 3 offers point 3 with the same value, point 3 wins.
        if (value > top || (value == top && (chosen < 0 || at < chosen)))
        {
            top = value;
            chosen = at;
        }
    };
    for (int lane = 0; lane < 8; ++lane)
        offer(laneBest[lane], laneIndex[lane]);
    for (int i = wide; i < count; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        offer(xs[k] * dx + ys[k] * dy + zs[k] * dz, i);
    }
    return chosen;
}

// The hull's support points along up to count directions spread evenly over
// the sphere.
std::vector<PxVec3> SupportPoints(const btConvexHullComputer& c, PxU32 count)
{
    const size_t n = static_cast<size_t>(c.vertices.size());
    // Separate coordinate arrays let FirstMaxDot load four x, y or z values at once; they are
    // filled once and serve every direction.
    std::vector<btScalar> xs(n), ys(n), zs(n);
    for (size_t v = 0; v < n; ++v)
    {
        xs[v] = c.vertices[static_cast<int>(v)].x();
        ys[v] = c.vertices[static_cast<int>(v)].y();
        zs[v] = c.vertices[static_cast<int>(v)].z();
    }
    std::vector<int> chosen;
    // The golden angle, about 137.5 degrees. Turning by it from one direction to the next keeps
    // neighbouring bands from lining up.
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (PxU32 i = 0; i < count; ++i)
    {
        // Takes the middle of count bands of equal height, which cover equal areas of the sphere:
        // four directions get y = 0.75, 0.25, -0.25 and -0.75.
        const double y = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(count);
        const double r = std::sqrt(std::max(0.0, 1.0 - y * y));
        const double phi = golden * static_cast<double>(i);
        const int best = FirstMaxDot(xs, ys, zs, static_cast<btScalar>(std::cos(phi) * r), static_cast<btScalar>(y),
                                     static_cast<btScalar>(std::sin(phi) * r));
        if (best >= 0)
            chosen.push_back(best);
    }
    // Several directions often meet the same vertex, so the result can be shorter than count. The
    // sort is needed because unique only removes neighbours.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<PxVec3> out;
    for (int v : chosen)
        out.push_back(FromBt(c.vertices[v]));
    return out;
}
} // namespace

bool PxConvexMeshDesc::isValid() const
{
    // Looks at the description alone, not at the coordinates. cookConvexMesh does not call it but
    // makes its own checks, so that it can give a condition for each failure.
    return points.data != nullptr && points.count >= 4 && vertexLimit >= 4 && vertexLimit <= 256 &&
           (points.stride == 0 || points.stride >= sizeof(PxVec3));
}

bool PxTriangleMeshDesc::isValid() const
{
    // The count is in triangles, not indices, and a stride that is given must hold three indices:
    // 6 bytes when they are 16-bit, 12 when 32-bit.
    const PxU32 indexSize = (flags & PxMeshFlag::e16_BIT_INDICES) != 0 ? 2u : 4u;
    return points.data != nullptr && points.count >= 3 && triangles.data != nullptr && triangles.count >= 1 &&
           (points.stride == 0 || points.stride >= sizeof(PxVec3)) && (triangles.stride == 0 || triangles.stride >= 3 * indexSize);
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                         "PxCreateCooking: the version asked for is not the one of this layer");
        return nullptr;
    }
    return PxLayerAccess::NewCooking(foundation, params);
}

void PxCooking::release() { PxLayerAccess::DeleteCooking(this); }

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxConvexMeshCookingResult::Enum* condition)
{
    auto fail = [&](PxConvexMeshCookingResult::Enum why, const char* text) {
        if (condition != nullptr)
            *condition = why;
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCooking::cookConvexMesh: %s", text);
        return false;
    };
    if (desc.vertexLimit < 4 || desc.vertexLimit > 256)
        return fail(PxConvexMeshCookingResult::eFAILURE, "the vertex limit must be 4 to 256");
    if (desc.points.count < 4)
        return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED, "a hull needs at least four points");
    std::vector<PxVec3> points;
    // ReadPoints has reported the error itself, so only the condition is set here; calling fail
    // would report it twice.
    if (!ReadPoints(desc.points, points, "PxCooking::cookConvexMesh"))
    {
        if (condition != nullptr)
            *condition = PxConvexMeshCookingResult::eFAILURE;
        return false;
    }
    btConvexHullComputer computer;
    ComputeHull(points, computer);
    Hull hull;
    bool limited = false;
    // The counts are compared first, so ExtractHull runs only on a hull within both limits.
    const bool fits = computer.vertices.size() <= desc.vertexLimit && computer.faces.size() <= static_cast<int>(kPxMaxHullPolygons) &&
                      ExtractHull(computer, hull);
    if (!fits)
    {
        limited = true;
        // A limit of 64 gives 64 directions and so at most 64 vertices; a limit of 256 is cut to
        // 129 to bound the faces. The points are copied out here, before computer is reused for
        // the smaller hull.
        const std::vector<PxVec3> support = SupportPoints(computer, std::min<PxU32>(desc.vertexLimit, kMaxReducedPoints));
        if (support.size() < 4)
            return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED, "the points are degenerate");
        ComputeHull(support, computer);
        if (computer.faces.size() > static_cast<int>(kPxMaxHullPolygons) || !ExtractHull(computer, hull))
            return fail(PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED, "the hull could not be reduced");
    }
    PxVec3 lo(PX_MAX_F32), hi(-PX_MAX_F32);
    for (const PxVec3& v : hull.vertices)
    {
        lo = PxVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = PxVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    const PxVec3 size = hi - lo;
    const double extent = std::max({static_cast<double>(size.x), static_cast<double>(size.y), static_cast<double>(size.z)});
    // The volume is measured against the cube of the largest side, so the test does not depend on
    // scale: a sheet 10 by 10 must be thicker than about 1e-8. The negated comparison also catches
    // an extent that is not a number.
    if (hull.vertices.size() < 4 || hull.polygons.size() < 4 || !(extent > 0.0) || hull.volume <= 1e-9 * extent * extent * extent)
        return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED, "the points are degenerate (fewer than four off one plane)");

    // Nothing is written before this point, so a refused hull leaves the stream untouched.
    // createConvexMesh reads the same fields in the same order; change both together.
    Put(stream, kConvexTag);
    Put(stream, kCookedVersion);
    Put(stream, static_cast<PxU32>(hull.vertices.size()));
    Put(stream, static_cast<PxU32>(hull.polygons.size()));
    Put(stream, static_cast<PxU32>(hull.indices.size()));
    PutArray(stream, hull.vertices);
    PutArray(stream, hull.polygons);
    PutArray(stream, hull.indices);
    if (condition != nullptr)
        *condition = limited ? PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED : PxConvexMeshCookingResult::eSUCCESS;
    return true;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    auto fail = [&](const char* text) {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCooking::cookTriangleMesh: %s", text);
        return false;
    };
    if (!desc.isValid())
        return fail("the description is not valid");
    if (desc.triangles.count > kPxMaxCookingTriangles)
        return fail("too many triangles");
    std::vector<PxVec3> points;
    if (!ReadPoints(desc.points, points, "PxCooking::cookTriangleMesh"))
        return false;
    const bool narrow = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = narrow ? 2u : 4u;
    const PxU32 stride = desc.triangles.stride != 0 ? desc.triangles.stride : 3 * indexSize;
    const auto* bytes = static_cast<const PxU8*>(desc.triangles.data);
    std::vector<PxU32> indices;
    std::vector<PxU32> remap;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        PxU32 idx[3];
        for (int k = 0; k < 3; ++k)
        {
            const PxU8* at = bytes + static_cast<size_t>(t) * stride + static_cast<size_t>(k) * indexSize;
            if (narrow)
            {
                PxU16 v;
                std::memcpy(&v, at, 2);
                idx[k] = v;
            }
            else
                std::memcpy(&idx[k], at, 4);
            // Must come before the corners are used to look up points below.
            if (idx[k] >= points.size())
                return fail("a triangle names a vertex beyond the points");
        }
        // Exchanging two corners reverses the winding and with it the side the triangle faces.
        if ((desc.flags & PxMeshFlag::eFLIPNORMALS) != 0)
            std::swap(idx[1], idx[2]);
        const PxVec3 n = (points[idx[1]] - points[idx[0]]).cross(points[idx[2]] - points[idx[0]]);
        // Zero when corners coincide or lie on one line, and also when a tiny triangle underflows:
        // sides of 1e-12 square to about 1e-48, below the smallest float. The negated test drops
        // results that are not a number too.
        if (!(n.magnitudeSquared() > 0.0f))
            continue;
        indices.insert(indices.end(), idx, idx + 3);
        // Entry i is the source number of kept triangle i: if the second of three is dropped, the
        // table is 0, 2. Points are not removed, so the indices keep their meaning.
        remap.push_back(t);
    }
    if (remap.empty())
        return fail("every triangle is degenerate");
    Put(stream, kTrianglesTag);
    Put(stream, kCookedVersion);
    Put(stream, static_cast<PxU32>(points.size()));
    Put(stream, static_cast<PxU32>(remap.size()));
    PutArray(stream, points);
    PutArray(stream, indices);
    PutArray(stream, remap);
    return true;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    PxU32 tag = 0, version = 0, nv = 0, np = 0, ni = 0;
    std::vector<PxVec3> vertices;
    std::vector<PxHullPolygon> polygons;
    std::vector<PxU8> indices;
    // The order matters: each count is held to its limit before GetArray allocates by it, and the
    // first failure skips the remaining reads.
    bool ok = Get(stream, tag) && tag == kConvexTag && Get(stream, version) && version == kCookedVersion && Get(stream, nv) &&
              Get(stream, np) && Get(stream, ni) && nv >= 4 && nv <= 256 && np >= 4 && np <= kPxMaxHullPolygons &&
              ni <= 256u * kPxMaxHullPolygons && GetArray(stream, vertices, nv) && GetArray(stream, polygons, np) &&
              GetArray(stream, indices, ni);
    for (PxU32 i = 0; ok && i < nv; ++i)
        ok = SaneCoordinate(vertices[i]);
    // The sum is made in int, so two 16-bit values cannot wrap round and slip under ni.
    for (PxU32 i = 0; ok && i < np; ++i)
        ok = polygons[i].mNbVerts >= 3 && polygons[i].mIndexBase + polygons[i].mNbVerts <= ni;
    for (PxU32 i = 0; ok && i < ni; ++i)
        ok = indices[i] < nv;
    if (!ok)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxPhysics::createConvexMesh: the bytes are not a cooked convex mesh");
        return nullptr;
    }
    // The mesh is created only after all checks, so the failure path has nothing to free and the
    // count stays unchanged.
    PxConvexMesh* mesh = PxLayerAccess::NewConvex();
    PxLayerAccess::Physics(*mesh) = this;
    PxLayerAccess::Vertices(*mesh) = std::move(vertices);
    PxLayerAccess::Polygons(*mesh) = std::move(polygons);
    PxLayerAccess::Indices(*mesh) = std::move(indices);
    ++mConvexCount;
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    PxU32 tag = 0, version = 0, nv = 0, nt = 0;
    std::vector<PxVec3> vertices;
    std::vector<PxU32> indices, remap;
    // The triangle limit also keeps nt * 3 far from overflow: 2^21 triangles make 6291456 indices,
    // about 25 MB.
    bool ok = Get(stream, tag) && tag == kTrianglesTag && Get(stream, version) && version == kCookedVersion && Get(stream, nv) &&
              Get(stream, nt) && nv >= 3 && nv <= kPxMaxCookingVertices && nt >= 1 && nt <= kPxMaxCookingTriangles &&
              GetArray(stream, vertices, nv) && GetArray(stream, indices, nt * 3) && GetArray(stream, remap, nt);
    for (PxU32 i = 0; ok && i < nv; ++i)
        ok = SaneCoordinate(vertices[i]);
    for (PxU32 i = 0; ok && i < nt * 3; ++i)
        ok = indices[i] < nv;
    if (!ok)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxPhysics::createTriangleMesh: the bytes are not a cooked triangle mesh");
        return nullptr;
    }
    auto bt = std::make_unique<PxBulletTriangles>();
    bt->vertices.reserve(static_cast<size_t>(nv) * 3);
    for (const PxVec3& v : vertices)
        bt->vertices.insert(bt->vertices.end(), {v.x, v.y, v.z});
    // A second copy, as int for Bullet; the unsigned one moves into the mesh below. Every index is
    // below nv, at most 2^20, so the conversion loses nothing.
    bt->indices.assign(indices.begin(), indices.end());
    // Bullet keeps these pointers and does not copy the data, so both vectors must be full by now
    // and must not grow while the shape lives.
    bt->array =
        std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(nt), bt->indices.data(), static_cast<int>(3 * sizeof(int)),
                                                     static_cast<int>(nv), bt->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    // Builds the bounding tree at once from the array, which therefore has to exist first and
    // outlive the shape. True selects quantized boxes.
    bt->shape = std::make_unique<btBvhTriangleMeshShape>(bt->array.get(), true);
    PxTriangleMesh* mesh = PxLayerAccess::NewTriangles();
    PxLayerAccess::Physics(*mesh) = this;
    PxLayerAccess::Vertices(*mesh) = std::move(vertices);
    PxLayerAccess::Indices(*mesh) = std::move(indices);
    PxLayerAccess::Remap(*mesh) = std::move(remap);
    // Until here the unique_ptr frees the Bullet data if something throws; from here the mesh
    // holds it.
    PxLayerAccess::Bullet(*mesh) = bt.release();
    ++mTriangleMeshCount;
    return mesh;
}
} // namespace physx
