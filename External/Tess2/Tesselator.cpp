// The tessellator over GLU. What is real and what is not: see Tesselator.h.
#include "External/Tess2/Tesselator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

// Input gathers here over several tessAddContour calls; tessTesselate empties it and fills the
// output. The output vectors run in step: vertices holds two floats for each entry of
// vertexIndices, and elements holds polySize entries for each of elementCount polygons.
struct TESStesselator
{
    // Input, all contours.
    std::vector<double> coords; // x, y, 0 per vertex; GLU keeps pointers, so never resized during a run
    // Entry i holds i; the vector's size is the index the next input vertex gets.
    std::vector<int> inputIndex;
    // Each contour lists vertex indices; index i has its x at coords[3 * i].
    std::vector<std::vector<int>> contours;

    // One run's state.
    std::vector<int> triangleCorners;
    // Set by OnError, read once GLU is done.
    bool failed = false;

    // Output.
    std::vector<TESSreal> vertices;
    // Input index of each output vertex, or TESS_UNDEF for one that OnCombine made.
    std::vector<TESSindex> vertexIndices;
    std::vector<TESSindex> elements;
    int elementCount = 0;
};

namespace
{
// The polygon data handed to GLU, which passes it back to the callbacks. madeXY holds x, y pairs
// of the vertices OnCombine adds; their indices follow on from the input vertices.
struct Run
{
    TESStesselator* tess;
    std::vector<double> madeXY;
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnEnd(void*) {}

// The vertex pointer is an index in disguise and must never be dereferenced. Three calls in a row
// make one triangle.
void GLAPIENTRY OnVertex(void* vertex, void* data)
{
    static_cast<Run*>(data)->tess->triangleCorners.push_back(int(reinterpret_cast<intptr_t>(vertex)));
}

void GLAPIENTRY OnError(GLenum, void* data) { static_cast<Run*>(data)->tess->failed = true; }

// GLU calls this when it needs a vertex of its own, as where two edges cross. The new index is
// taken before the push: with 8 input vertices and 4 doubles in madeXY, it is 8 + 2 = 10. z is
// dropped, since the work is done in the xy plane.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    Run& run = *static_cast<Run*>(data);
    const int inputCount = int(run.tess->coords.size() / 3);
    const int index = inputCount + int(run.madeXY.size() / 2);
    run.madeXY.push_back(coords[0]);
    run.madeXY.push_back(coords[1]);
    *out = reinterpret_cast<void*>(intptr_t(index));
}

// Positive when b points counter-clockwise from a, zero when they are parallel.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Expects a counter-clockwise polygon and fails on the first clockwise turn. A straight corner
// gives zero and passes, so collinear vertices may stay in a merged polygon.
bool IsConvex(const std::vector<int>& poly, const std::vector<double>& xy)
{
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
    {
        const int a = poly[i], b = poly[(i + 1) % n], c = poly[(i + 2) % n];
        const double abx = xy[2 * b] - xy[2 * a], aby = xy[2 * b + 1] - xy[2 * a + 1];
        const double bcx = xy[2 * c] - xy[2 * b], bcy = xy[2 * c + 1] - xy[2 * b + 1];
        if (Cross(abx, aby, bcx, bcy) < 0.0)
            return false;
    }
    return true;
}

// The direction is part of the key: 1 -> 2 gives 0x0000000100000002, 2 -> 1 gives
// 0x0000000200000001. The cast to uint32_t keeps a sign from spilling into the upper half.
uint64_t EdgeKey(int from, int to) { return (uint64_t(uint32_t(from)) << 32) | uint32_t(to); }

// Joins a and b across the edge that a runs u -> v and b runs v -> u.
std::vector<int> Join(const std::vector<int>& a, size_t au, const std::vector<int>& b, size_t bv)
{
    // Example: a = {0, 1, 2} with au = 1 (edge 1 -> 2) and b = {2, 1, 3} with bv = 0 give 2, 0, 1
    // from a and then 3 from b: {2, 0, 1, 3}.
    std::vector<int> merged;
    const size_t na = a.size(), nb = b.size();
    // a from v round to u, then b after u round to before v.
    for (size_t k = 0; k < na; ++k)
        merged.push_back(a[(au + 1 + k) % na]);
    // Starts at 2 because b's first two vertices from bv are v and u, already taken from a.
    for (size_t k = 2; k < nb; ++k)
        merged.push_back(b[(bv + k) % nb]);
    return merged;
}

// Greedy, in polygon order, so the result depends only on the triangles.
void MergeConvex(std::vector<std::vector<int>>& polys, const std::vector<double>& xy, int polySize)
{
    // Maps each directed edge to its polygon. Counter-clockwise neighbours run their shared edge
    // in opposite directions, so looking up the reversed edge finds the polygon on the other side.
    std::unordered_map<uint64_t, size_t> owner;
    for (size_t p = 0; p < polys.size(); ++p)
        for (size_t k = 0; k < polys[p].size(); ++k)
            owner[EdgeKey(polys[p][k], polys[p][(k + 1) % polys[p].size()])] = p;
    // Absorbed polygons are only marked until the end, so the indices stored in owner stay valid.
    std::vector<bool> alive(polys.size(), true);
    for (size_t p = 0; p < polys.size(); ++p)
    {
        bool mergedOne = true;
        // After a merge the scan starts again, because polygon p now has new edges and perhaps new
        // neighbours.
        while (alive[p] && mergedOne)
        {
            mergedOne = false;
            const std::vector<int>& a = polys[p];
            for (size_t k = 0; k < a.size() && !mergedOne; ++k)
            {
                const int u = a[k], v = a[(k + 1) % a.size()];
                auto found = owner.find(EdgeKey(v, u));
                // No owner means an outline edge; the other two tests keep p from joining itself
                // or an absorbed polygon.
                if (found == owner.end() || found->second == p || !alive[found->second])
                    continue;
                const size_t q = found->second;
                const std::vector<int>& b = polys[q];
                // The two shared vertices count once: two triangles give 3 + 3 - 2 = 4.
                if (int(a.size() + b.size() - 2) > polySize)
                    continue;
                size_t bv = 0;
                // Ends inside b, because owner lists v -> u as an edge of q.
                while (b[bv] != v)
                    ++bv;
                std::vector<int> merged = Join(a, k, b, bv);
                if (!IsConvex(merged, xy))
                    continue;
                // Old edges must go before polys[p] and polys[q] change, since a and b refer to
                // those vectors. This also removes the shared edge, which is now interior; the
                // outer edges are entered again below with p as owner.
                for (size_t e = 0; e < a.size(); ++e)
                    owner.erase(EdgeKey(a[e], a[(e + 1) % a.size()]));
                for (size_t e = 0; e < b.size(); ++e)
                    owner.erase(EdgeKey(b[e], b[(e + 1) % b.size()]));
                polys[p] = std::move(merged);
                polys[q].clear();
                alive[q] = false;
                for (size_t e = 0; e < polys[p].size(); ++e)
                    owner[EdgeKey(polys[p][e], polys[p][(e + 1) % polys[p].size()])] = p;
                mergedOne = true;
            }
        }
    }
    // Closes the gaps but keeps the order, which the output then follows.
    std::vector<std::vector<int>> kept;
    for (size_t p = 0; p < polys.size(); ++p)
        if (alive[p])
            kept.push_back(std::move(polys[p]));
    polys = std::move(kept);
}

// GLU's rule values are positive, so -1 marks an unknown rule and tessTesselate refuses it.
GLdouble GluWinding(int rule)
{
    switch (rule)
    {
    case TESS_WINDING_ODD: return GLU_TESS_WINDING_ODD;
    case TESS_WINDING_NONZERO: return GLU_TESS_WINDING_NONZERO;
    case TESS_WINDING_POSITIVE: return GLU_TESS_WINDING_POSITIVE;
    case TESS_WINDING_NEGATIVE: return GLU_TESS_WINDING_NEGATIVE;
    case TESS_WINDING_ABS_GEQ_TWO: return GLU_TESS_WINDING_ABS_GEQ_TWO;
    default: return -1.0;
    }
}
} // namespace

TESStesselator* tessNewTess(TESSalloc* alloc)
{
    if (alloc != nullptr)
        return nullptr;
    return new TESStesselator();
}

void tessDeleteTess(TESStesselator* tess) { delete tess; }

void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count)
{
    // A refused contour is ignored without a sign to the caller. With size 3 the stride must be at
    // least 12 bytes, though z is never read.
    if (tess == nullptr || pointer == nullptr || count <= 0 || (size != 2 && size != 3) || stride < int(sizeof(TESSreal)) * size)
        return;
    std::vector<int> contour;
    contour.reserve(size_t(count));
    const uint8_t* bytes = static_cast<const uint8_t*>(pointer);
    for (int i = 0; i < count; ++i)
    {
        TESSreal xy[2];
        // Copying bytes lets the caller's stride put vertices at unaligned addresses.
        std::memcpy(xy, bytes + size_t(i) * size_t(stride), sizeof(xy));
        // Non-finite points would make GLU's sweep loop on garbage.
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]))
            continue;
        tess->coords.push_back(xy[0]);
        tess->coords.push_back(xy[1]);
        tess->coords.push_back(0.0);
        // Read before inputIndex grows, so the index matches the row just added to coords.
        contour.push_back(int(tess->inputIndex.size()));
        tess->inputIndex.push_back(int(tess->inputIndex.size()));
    }
    // May be empty when no point was finite; tessTesselate skips such a contour.
    tess->contours.push_back(std::move(contour));
}

// Runs GLU to get triangles, turns them counter-clockwise, merges them into convex polygons and
// packs the result. The callbacks only collect indices, so coordinates are looked up again
// afterwards.
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const TESSreal*)
{
    if (tess == nullptr)
        return 0;
    // Cleared before any check, so a failed call leaves no results of an earlier run behind.
    tess->vertices.clear();
    tess->vertexIndices.clear();
    tess->elements.clear();
    tess->elementCount = 0;
    tess->triangleCorners.clear();
    tess->failed = false;
    const GLdouble winding = GluWinding(windingRule);
    // Bad arguments use up the contours too, so the next call starts with no input.
    if (elementType != TESS_POLYGONS || polySize < 3 || vertexSize != 2 || winding < 0.0)
    {
        tess->contours.clear();
        tess->coords.clear();
        tess->inputIndex.clear();
        return 0;
    }

    // Must outlive gluTessEndPolygon, since the callbacks write through its address.
    Run run{tess, {}};
    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return 0;
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag)); // forces plain triangles
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&OnEnd));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, winding);
    // A fixed normal keeps GLU from working out a plane itself, so counter-clockwise contours
    // count as positive winding.
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(glu, &run);
    for (const std::vector<int>& contour : tess->contours)
    {
        if (contour.empty())
            continue;
        gluTessBeginContour(glu);
        for (int index : contour)
            gluTessVertex(glu, &tess->coords[size_t(index) * 3], reinterpret_cast<void*>(intptr_t(index)));
        gluTessEndContour(glu);
    }
    // GLU does the tessellation inside this call, so coords and run must still be intact here.
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);

    // Taken before coords is cleared; below it also tells input vertices from made ones.
    const int inputCount = int(tess->coords.size() / 3);
    std::vector<double> xy;
    xy.reserve(size_t(inputCount) * 2 + run.madeXY.size());
    for (int i = 0; i < inputCount; ++i)
    {
        xy.push_back(tess->coords[size_t(i) * 3]);
        xy.push_back(tess->coords[size_t(i) * 3 + 1]);
    }
    // Made points go after the input points, matching the numbering in OnCombine, so one index
    // reaches either kind.
    xy.insert(xy.end(), run.madeXY.begin(), run.madeXY.end());
    tess->contours.clear();
    tess->coords.clear();
    tess->inputIndex.clear();
    if (tess->failed || tess->triangleCorners.size() % 3 != 0)
        return 0;

    std::vector<std::vector<int>> polys;
    for (size_t t = 0; t + 2 < tess->triangleCorners.size(); t += 3)
    {
        // area is twice the signed area. Zero-area triangles are dropped and clockwise ones get
        // two corners swapped, because IsConvex and the reversed-edge lookup in MergeConvex rely
        // on counter-clockwise order.
        const int a = tess->triangleCorners[t], b = tess->triangleCorners[t + 1], c = tess->triangleCorners[t + 2];
        const double area =
            Cross(xy[2 * b] - xy[2 * a], xy[2 * b + 1] - xy[2 * a + 1], xy[2 * c] - xy[2 * a], xy[2 * c + 1] - xy[2 * a + 1]);
        if (area == 0.0)
            continue;
        if (area > 0.0)
            polys.push_back({a, b, c});
        else
            polys.push_back({a, c, b});
    }
    // With a limit of 3 no merge could fit, as the smallest one has 4 vertices.
    if (polySize > 3)
        MergeConvex(polys, xy, polySize);

    // Output vertices in order of first use.
    std::unordered_map<int, int> outIndex;
    // Example with polySize 4: polygons {7, 2, 5, 9} and {2, 8, 5} give elements 0, 1, 2, 3 and 1,
    // 4, 2, TESS_UNDEF, with vertices 7, 2, 5, 9, 8 written once each.
    for (const std::vector<int>& poly : polys)
    {
        for (size_t k = 0; k < size_t(polySize); ++k)
        {
            if (k >= poly.size())
            {
                tess->elements.push_back(TESS_UNDEF);
                continue;
            }
            // emplace leaves a known vertex alone, so it->second is right whether or not this is
            // the first use.
            auto [it, inserted] = outIndex.emplace(poly[k], int(tess->vertexIndices.size()));
            if (inserted)
            {
                tess->vertices.push_back(TESSreal(xy[2 * size_t(poly[k])]));
                tess->vertices.push_back(TESSreal(xy[2 * size_t(poly[k]) + 1]));
                tess->vertexIndices.push_back(poly[k] < inputCount ? poly[k] : TESS_UNDEF);
            }
            tess->elements.push_back(it->second);
        }
    }
    // Zero polygons still count as success, for example when no contour was added.
    tess->elementCount = int(polys.size());
    return 1;
}

int tessGetVertexCount(TESStesselator* tess) { return tess ? int(tess->vertexIndices.size()) : 0; }
const TESSreal* tessGetVertices(TESStesselator* tess) { return tess ? tess->vertices.data() : nullptr; }
const TESSindex* tessGetVertexIndices(TESStesselator* tess) { return tess ? tess->vertexIndices.data() : nullptr; }
int tessGetElementCount(TESStesselator* tess) { return tess ? tess->elementCount : 0; }
const TESSindex* tessGetElements(TESStesselator* tess) { return tess ? tess->elements.data() : nullptr; }
