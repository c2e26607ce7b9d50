/*
 * Turns contours into convex polygons by way of GLU triangles. tessAddContour stores points and
 * index lists; tessTesselate feeds them to GLU, whose callbacks write triangle corners and extra
 * points straight into the tesselator. Points at one place then become one vertex, MergeTriangles
 * joins neighbours, and the result is packed into flat arrays for the getters. Indices tie the
 * steps together: into points up to the GLU run, into the distinct points while merging, into the
 * output vertices at the end.
 */
#include "External/Tess2/Tessellator.h"

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <utility>
#include <vector>

// Serves as GLU's polygon data as well, so the callbacks reach points, triangleCorners and failed
// through it.
struct TESStesselator
{
    // Input coordinates live in a deque, which never moves its elements:
    // GLU keeps pointers to them. A vertex is one element, so its three
    // coordinates never straddle two of the deque's blocks.
    std::deque<std::array<GLdouble, 3>> coordinates;
    std::vector<std::vector<int>> contours; // indices into points
    // Input points in the order they were added; OnCombine appends the points GLU makes.
    std::vector<std::pair<double, double>> points;
    // Set by a non-finite coordinate; tessTesselate then returns 0 before GLU sees a point.
    bool badInput = false;

    // One tessellation's state.
    std::vector<int> triangleCorners;
    // Set by OnError, or by tessTesselate when a corner index is out of range.
    bool failed = false;

    std::vector<TESSreal> vertices;
    std::vector<TESSindex> elements;
    // Doubles as the next free output index while the vertices are packed.
    int vertexCount = 0;
    int elementCount = 0;
};

namespace
{
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
// Undoes the plus one that the vertex data carries, so input index 0 arrives as 1 and is stored as
// 0.
void GLAPIENTRY OnVertex(void* vertex, void* data)
{
    static_cast<TESStesselator*>(data)->triangleCorners.push_back(int(reinterpret_cast<intptr_t>(vertex)) - 1);
}
// Appending first makes the new size equal the new index plus one, the form OnVertex expects: with
// 8 points, the new one has index 8 and goes out as 9. points may move its storage here, which is
// fine for GLU because its pointers lead into coordinates.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    auto* tess = static_cast<TESStesselator*>(data);
    tess->points.emplace_back(coords[0], coords[1]);
    *out = reinterpret_cast<void*>(intptr_t(tess->points.size()));
}
void GLAPIENTRY OnError(GLenum, void* data) { static_cast<TESStesselator*>(data)->failed = true; }

// Twice the signed area of the triangle o, a, b, positive when it runs counter-clockwise: (0,0),
// (1,0), (0,1) gives 1.
double Cross(const std::pair<double, double>& o, const std::pair<double, double>& a, const std::pair<double, double>& b)
{
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Expects counter-clockwise order and fails on the first clockwise turn. Collinear corners give
// zero and pass.
bool IsConvex(const std::vector<int>& polygon, const std::vector<std::pair<double, double>>& points)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross(points[size_t(polygon[i])], points[size_t(polygon[(i + 1) % n])], points[size_t(polygon[(i + 2) % n])]) < 0.0)
            return false;
    return true;
}

// p holds the edge a -> b, q the edge b -> a: p from b round to a, then q's
// vertices strictly between a and b.
std::vector<int> Merge(const std::vector<int>& p, size_t edgeInP, const std::vector<int>& q, size_t edgeInQ)
{
    // Example: p = {0, 1, 2} with edgeInP = 0 (edge 0 -> 1) and q = {1, 0, 3} with edgeInQ = 0
    // give 1, 2, 0 from p, then 3 from q: {1, 2, 0, 3}.
    std::vector<int> merged;
    const size_t np = p.size(), nq = q.size();
    for (size_t k = 0; k < np; ++k)
        merged.push_back(p[(edgeInP + 1 + k) % np]);
    // Skips q's first two vertices from the edge, b and a, which p has already supplied.
    for (size_t k = 2; k < nq; ++k)
        merged.push_back(q[(edgeInQ + k) % nq]);
    return merged;
}

// Greedy: neighbours across a shared edge join while the result stays
// convex and within polySize vertices.
std::vector<std::vector<int>> MergeTriangles(std::vector<std::vector<int>> polygons, int polySize,
                                             const std::vector<std::pair<double, double>>& points)
{
    // Keyed by direction: of two counter-clockwise neighbours one holds a -> b and the other b ->
    // a, so the reversed key finds the neighbour.
    std::map<std::pair<int, int>, size_t> edgeOwner;
    for (size_t i = 0; i < polygons.size(); ++i)
        for (size_t e = 0; e < polygons[i].size(); ++e)
            edgeOwner[{polygons[i][e], polygons[i][(e + 1) % polygons[i].size()]}] = i;
    // An absorbed polygon keeps its slot until the end, so the indices in edgeOwner do not shift.
    std::vector<bool> alive(polygons.size(), true);
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        bool grew = true;
        // Each merge changes polygon i's outline, so its edges are scanned again from the start
        // until nothing more fits.
        while (grew && alive[i])
        {
            grew = false;
            std::vector<int>& p = polygons[i];
            for (size_t e = 0; e < p.size() && !grew; ++e)
            {
                const int a = p[e], b = p[(e + 1) % p.size()];
                const auto found = edgeOwner.find({b, a});
                // An edge with no owner on the other side lies on the outline. Polygon i itself
                // and absorbed polygons are no partners either.
                if (found == edgeOwner.end() || found->second == i || !alive[found->second])
                    continue;
                const size_t j = found->second;
                const std::vector<int>& q = polygons[j];
                // The shared edge's two vertices count once: a quad and a triangle give 4 + 3 - 2
                // = 5.
                if (int(p.size() + q.size()) - 2 > polySize)
                    continue;
                size_t edgeInQ = 0;
                // Compares both ends of the edge, since a start vertex alone would not settle the
                // place if it occurred twice in q.
                while (edgeInQ < q.size() && !(q[edgeInQ] == b && q[(edgeInQ + 1) % q.size()] == a))
                    ++edgeInQ;
                // If q does not hold the edge after all, the pair is left unmerged.
                if (edgeInQ == q.size())
                    continue;
                std::vector<int> merged = Merge(p, e, q, edgeInQ);
                if (!IsConvex(merged, points))
                    continue;
                // The shared edge is now interior, so both directions leave the map. The merged
                // outline then overwrites the entries that named j, so later lookups lead to i.
                edgeOwner.erase({a, b});
                edgeOwner.erase({b, a});
                for (size_t k = 0; k < merged.size(); ++k)
                    edgeOwner[{merged[k], merged[(k + 1) % merged.size()]}] = i;
                alive[j] = false;
                polygons[j].clear();
                // p still names slot i, so this replaces the polygon in place; setting grew then
                // ends the edge scan, whose a and b belong to the old outline.
                p = std::move(merged);
                grew = true;
            }
        }
    }
    // Survivors keep their relative order, so the output order follows GLU's triangle order.
    std::vector<std::vector<int>> result;
    for (size_t i = 0; i < polygons.size(); ++i)
        if (alive[i])
            result.push_back(std::move(polygons[i]));
    return result;
}

// TESS_WINDING_ODD has no case of its own and takes the default, as does an unknown rule.
GLdouble GluWinding(int rule)
{
    switch (rule)
    {
    case TESS_WINDING_NONZERO: return GLU_TESS_WINDING_NONZERO;
    case TESS_WINDING_POSITIVE: return GLU_TESS_WINDING_POSITIVE;
    case TESS_WINDING_NEGATIVE: return GLU_TESS_WINDING_NEGATIVE;
    case TESS_WINDING_ABS_GEQ_TWO: return GLU_TESS_WINDING_ABS_GEQ_TWO;
    default: return GLU_TESS_WINDING_ODD;
    }
}
} // namespace

// If there is no memory for the object, the result is null rather than an exception.
TESStesselator* tessNewTess(TESSalloc*) { return new (std::nothrow) TESStesselator(); }

void tessDeleteTess(TESStesselator* tess) { delete tess; }

void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count)
{
    // Only x and y are read, so the stride need cover just two floats whatever size says.
    if (tess == nullptr || pointer == nullptr || count <= 0 || size < 2 || stride < int(sizeof(TESSreal)) * 2)
        return;
    std::vector<int> contour;
    contour.reserve(size_t(count));
    const auto* bytes = static_cast<const unsigned char*>(pointer);
    for (int i = 0; i < count; ++i)
    {
        TESSreal xy[2];
        std::memcpy(xy, bytes + size_t(i) * size_t(stride), sizeof(xy));
        // The point is still stored, which keeps the indices in step with the caller's vertices.
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]))
            tess->badInput = true;
        // Taken before points grows, so it is the index of the point added next.
        contour.push_back(int(tess->points.size()));
        tess->points.emplace_back(xy[0], xy[1]);
    }
    tess->contours.push_back(std::move(contour));
}

int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const TESSreal*)
{
    if (tess == nullptr)
        return 0;
    // Emptied ahead of the checks, so a refused call reports zero vertices and elements.
    tess->vertices.clear();
    tess->elements.clear();
    tess->vertexCount = tess->elementCount = 0;
    if (tess->badInput || polySize < 3 || (vertexSize != 2 && vertexSize != 3))
        return 0;
    // Other element types return success with empty output.
    if (elementType != TESS_POLYGONS)
        return 1;

    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return 0;
    tess->triangleCorners.clear();
    tess->failed = false;
    // The _DATA callbacks get the pointer given to gluTessBeginPolygon, here the tesselator.
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    // An edge-flag callback makes GLU emit plain triangles, never fans or strips.
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, GluWinding(windingRule));
    // Fixes the plane to xy with z up, so GLU need not derive a normal and counter-clockwise
    // contours wind positively.
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    // Dropped only now, before GLU is given pointers to the new elements; they must stay put until
    // gluTessEndPolygon returns.
    tess->coordinates.clear();
    gluTessBeginPolygon(glu, tess);
    for (const std::vector<int>& contour : tess->contours)
    {
        gluTessBeginContour(glu);
        for (int index : contour)
        {
            const auto& p = tess->points[size_t(index)];
            tess->coordinates.push_back({p.first, p.second, 0.0});
            // Vertex data is the index plus one: GLU takes a null pointer
            // for "no data".
            gluTessVertex(glu, tess->coordinates.back().data(), reinterpret_cast<void*>(intptr_t(index) + 1));
        }
        gluTessEndContour(glu);
    }
    // The sweep runs in here, and with it OnCombine, so points can be longer afterwards than the
    // input was.
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    // Corners are used as subscripts below, so one outside points fails the run.
    for (int corner : tess->triangleCorners)
        if (corner < 0 || size_t(corner) >= tess->points.size())
            tess->failed = true;
    if (tess->failed)
        return 0;

    // Points at the same place are one vertex, so neighbours share edges.
    std::map<std::pair<double, double>, int> byPlace;
    // Maps a point index to its distinct point. If points 2 and 5 are both (1,1), the second
    // emplace finds the first entry and both get the same number. Only exactly equal coordinates
    // match; there is no tolerance. The map's ordering needs finite values, which the badInput
    // check ensures.
    std::vector<int> remap(tess->points.size(), -1);
    std::vector<std::pair<double, double>> distinct;
    for (size_t i = 0; i < tess->points.size(); ++i)
    {
        const auto inserted = byPlace.emplace(tess->points[i], int(distinct.size()));
        if (inserted.second)
            distinct.push_back(tess->points[i]);
        remap[i] = inserted.first->second;
    }
    std::vector<std::vector<int>> triangles;
    for (size_t t = 0; t + 2 < tess->triangleCorners.size(); t += 3)
    {
        // Corners change to distinct numbering here; otherwise two triangles meeting at duplicate
        // points would not share an edge in MergeTriangles.
        std::vector<int> triangle = {remap[size_t(tess->triangleCorners[t])], remap[size_t(tess->triangleCorners[t + 1])],
                                     remap[size_t(tess->triangleCorners[t + 2])]};
        // Keep every triangle counter-clockwise.
        if (Cross(distinct[size_t(triangle[0])], distinct[size_t(triangle[1])], distinct[size_t(triangle[2])]) < 0.0)
            std::swap(triangle[1], triangle[2]);
        triangles.push_back(std::move(triangle));
    }
    const std::vector<std::vector<int>> polygons = MergeTriangles(std::move(triangles), polySize, distinct);

    // Only the vertices the polygons use, in first-use order.
    std::vector<int> outputIndex(distinct.size(), -1);
    // -1 marks a vertex not yet written. Its first use takes the next number and stores the
    // coordinates, and later uses repeat only the number.
    for (const std::vector<int>& polygon : polygons)
    {
        for (int v : polygon)
        {
            if (outputIndex[size_t(v)] < 0)
            {
                outputIndex[size_t(v)] = tess->vertexCount++;
                tess->vertices.push_back(TESSreal(distinct[size_t(v)].first));
                tess->vertices.push_back(TESSreal(distinct[size_t(v)].second));
                // The third coordinate is always zero; it gives callers who asked for three floats
                // per vertex that layout.
                if (vertexSize == 3)
                    tess->vertices.push_back(0.0f);
            }
            tess->elements.push_back(outputIndex[size_t(v)]);
        }
        // Pads to a fixed width: a triangle with polySize 6 gets three TESS_UNDEF, so polygon i
        // starts at elements[i * polySize].
        for (size_t k = polygon.size(); k < size_t(polySize); ++k)
            tess->elements.push_back(TESS_UNDEF);
    }
    tess->elementCount = int(polygons.size());
    return 1;
}

int tessGetVertexCount(TESStesselator* tess) { return tess != nullptr ? tess->vertexCount : 0; }
const TESSreal* tessGetVertices(TESStesselator* tess)
{
    // Null when there is no output, so read the count first.
    return tess != nullptr && !tess->vertices.empty() ? tess->vertices.data() : nullptr;
}
int tessGetElementCount(TESStesselator* tess) { return tess != nullptr ? tess->elementCount : 0; }
const TESSindex* tessGetElements(TESStesselator* tess)
{
    return tess != nullptr && !tess->elements.empty() ? tess->elements.data() : nullptr;
}
