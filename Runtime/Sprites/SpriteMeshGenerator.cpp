/*
 * Turns a rectangle of RGBA pixels into simplified outlines and a triangle mesh.
 * GenerateSpriteOutlineFromPixels copies the rectangle, runs Generate on the copy and converts the
 * results from region texels to units around a pivot. Generate thresholds alpha, grows the mask,
 * then peels outlines off m_Working one after another while m_Reference stays unchanged to tell
 * solids from holes. Each outline is simplified, shifted outward and stored as a Path, which is
 * then reduced. Solids run counter-clockwise (y up) and holes clockwise; the normals, the notch
 * test and the winding rule depend on it. GetPath, Triangulate and GetMeshRect read what Generate
 * left.
 */
#include "Runtime/Sprites/SpriteMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>

#include "External/Tess2/Tessellator.h"
#include "Runtime/Sprites/Polygon2D.h"

namespace
{
// Within 10 units in the last place, the way the reduction compares floats.
bool ApproximatelyUlps(float a, float b)
{
    if (a == b)
        return true;
    // Infinity's bit pattern is one step above FLT_MAX, so without this test the two would count
    // as equal.
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Negative floats order backwards as integers. Reflecting them makes the integers rise with
    // the floats through zero: -0.0f maps to 0 and the smallest negative denormal to -1.
    if (ia < 0)
        ia = int32_t(0x80000000u) - ia;
    if (ib < 0)
        ib = int32_t(0x80000000u) - ib;
    // The difference is taken in 64 bits because large values of opposite sign would overflow 32.
    // Close to zero ten steps are still denormals, so a comparison with 0.0f is nearly exact.
    return std::llabs(int64_t(ia) - int64_t(ib)) <= 10;
}

float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Twice the signed area of the triangle (a, b, e).
float T(const SpriteMeshGenerator::Vertex& a, float bx, float by, const SpriteMeshGenerator::Vertex& e)
{
    return (bx - a.x) * (e.y - a.y) - (by - a.y) * (e.x - a.x);
}

// The unit normal on the right of the direction of travel: a step along (1, 0) gives (0, -1). With
// solids counter-clockwise and holes clockwise, that side always faces away from the covered area.
// Points that nearly coincide give a zero normal instead of a division by zero.
void EdgeNormal(float fromX, float fromY, float toX, float toY, float& nx, float& ny)
{
    const float dx = toX - fromX, dy = toY - fromY;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.00001f)
    {
        nx = ny = 0;
        return;
    }
    nx = dy / length;
    ny = -dx / length;
}

// The normalised sum of the normals of the edges into and out of (x, y). For the corner (0, 0)
// between (0, 4) and (4, 0) the edges give (-1, 0) and (0, -1), so the result is about (-0.707,
// -0.707). Where the outline folds straight back the two cancel and the normal is zero.
void VertexNormal(float px, float py, float x, float y, float qx, float qy, float& nx, float& ny)
{
    float ax, ay, bx, by;
    EdgeNormal(x, y, qx, qy, ax, ay);
    EdgeNormal(px, py, x, y, bx, by);
    const float sx = ax + bx, sy = ay + by;
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length < 0.00001f)
    {
        nx = ny = 0;
        return;
    }
    nx = sx / length;
    ny = sy / length;
}

// Projects the point on the line and clamps to the ends, so a point in line with the segment but
// beyond it keeps a distance. A segment of zero length leaves t at 0 and measures to a.
float DistanceToSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    float t = 0;
    if (lengthSq > 0)
        t = std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / lengthSq, 0.0f, 1.0f);
    const float ex = a.x + t * dx - point.x, ey = a.y + t * dy - point.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Drops points that lie on the segment between their neighbours: from (0,0), (2,0), (4,0), (4,4)
// the second goes. After an erase i stays, so the next point is tested against the same anchor. A
// spike such as (0,0), (6,0), (4,0) stays, its tip being 2 from the segment.
void RemoveRedundantPoints(std::vector<Vector2f>& points)
{
    const float kTolerance = 0.0001f;
    if (points.size() < 3)
        return;
    size_t i = 0;
    while (i + 2 < points.size())
    {
        if (DistanceToSegment(points[i + 1], points[i], points[i + 2]) <= kTolerance)
            points.erase(points.begin() + std::ptrdiff_t(i + 1));
        else
            ++i;
    }
    // The loop never tests the first and last points, whose neighbours lie across the closing
    // seam.
    if (points.size() >= 3 && DistanceToSegment(points.front(), points.back(), points[1]) <= kTolerance)
        points.erase(points.begin());
    if (points.size() >= 3 && DistanceToSegment(points.back(), points[points.size() - 2], points.front()) <= kTolerance)
        points.pop_back();
}

int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Direction code of the step a -> b, -1 for coincident points.
int DirectionCode(const Vector2f& a, const Vector2f& b)
{
    // The codes run once round the circle in steps of 45 degrees, so neighbouring directions
    // differ by 1 modulo 8. A step to +x indexes 3 * -1 - 0 + 4 = 1 and has code 1; a step to +x
    // and +y indexes 2 and has code 2; a step to +y indexes 5 and has code 3.
    static const int kCodes[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return kCodes[3 * Sign(a.x - b.x) - Sign(a.y - b.y) + 4];
}

// Splits a run at its farthest point until each piece is straight to within half a pixel. The near
// part is handled by recursion and the far part by the loop, so kept stays in outline order. Only
// the end of a piece is recorded: its start is the end of the piece before, and for the first run
// it is the end of the last, n % n = 0.
void SimplifyRun(const std::vector<Vector2f>& q, size_t first, size_t last, std::vector<size_t>& kept)
{
    const size_t n = q.size();
    size_t start = first;
    for (;;)
    {
        const Vector2f& p1 = q[start % n];
        const Vector2f& p2 = q[last % n];
        if (last - start < 2)
        {
            kept.push_back(last % n);
            return;
        }
        // The line through p1 and p2 as a x + b y + k = 0. The values are distances scaled by the
        // segment's length, which the threshold below allows for without a square root.
        const float a = p1.y - p2.y, b = p2.x - p1.x, k = -(a * p1.x + b * p1.y);
        size_t farthest = start;
        float farthestValue = -1;
        for (size_t i = start; i <= last; ++i)
        {
            const float value = std::fabs(a * q[i % n].x + b * q[i % n].y + k);
            if (value > farthestValue)
            {
                farthestValue = value;
                farthest = i;
            }
        }
        // Dividing by the larger of |a| and |b| would give the deviation along the minor axis, so
        // this asks for more than half a pixel. From (0,0) to (4,2), a = -2 and b = 4: the point
        // (1,1) scores 2, not above 2, and is dropped, while (2,2) scores 4 and splits the run.
        if (!(farthestValue > 0.5f * std::max(std::fabs(a), std::fabs(b))) || farthest == start || farthest == last)
        {
            kept.push_back(last % n);
            return;
        }
        SimplifyRun(q, start, farthest, kept);
        start = farthest;
    }
}

// The straight-run simplification and the outward shift of one traced outline.
std::vector<SpriteMeshGenerator::Vertex> SimplifyAndShift(const std::vector<Vector2f>& q, float shiftDistance)
{
    const size_t n = q.size();
    std::vector<SpriteMeshGenerator::Vertex> out;
    if (n < 3)
    {
        for (const Vector2f& p : q)
        {
            SpriteMeshGenerator::Vertex v;
            v.x = p.x;
            v.y = p.y;
            out.push_back(v);
        }
        return out;
    }
    // Breakpoints cut the outline into runs that could each be one digitised straight line.
    std::vector<size_t> breakpoints = {0};
    std::set<int> seen;
    int base = -1;
    for (size_t i = 0; i < n; ++i)
    {
        const int code = DirectionCode(q[i], q[(i + 1) % n]);
        if (code < 0)
            continue;
        seen.insert(code);
        if (base < 0)
        {
            base = code;
            continue;
        }
        // A straight run uses at most two directions, and those are neighbours. Codes 1, 2, 1 stay
        // together; 1, 2, 0 are cut at the 0, which neighbours the base 1 but is the third code
        // seen.
        const int difference = (code - base + 8) % 8;
        if ((difference == 0 || difference == 1 || difference == 7) && seen.size() <= 2)
            continue;
        breakpoints.push_back(i);
        seen.clear();
        base = -1;
    }
    std::vector<size_t> kept;
    for (size_t b = 0; b < breakpoints.size(); ++b)
    {
        const size_t first = breakpoints[b];
        const size_t last = b + 1 < breakpoints.size() ? breakpoints[b + 1] : n;
        SimplifyRun(q, first, last, kept);
    }
    for (size_t index : kept)
    {
        SpriteMeshGenerator::Vertex v;
        v.x = q[index].x;
        v.y = q[index].y;
        out.push_back(v);
    }
    const size_t m = out.size();
    // All normals are computed before any point moves, because each one reads the unshifted
    // positions of both neighbours.
    std::vector<Vector2f> normals(m);
    for (size_t i = 0; i < m; ++i)
    {
        const auto& prev = out[(i + m - 1) % m];
        const auto& next = out[(i + 1) % m];
        VertexNormal(prev.x, prev.y, out[i].x, out[i].y, next.x, next.y, normals[i].x, normals[i].y);
    }
    for (size_t i = 0; i < m; ++i)
    {
        out[i].nx = normals[i].x;
        out[i].ny = normals[i].y;
        out[i].x += shiftDistance * normals[i].x;
        out[i].y += shiftDistance * normals[i].y;
    }
    return out;
}

// Both slots start at -1; returns the number of roots.
int SolveQuadraticRoots(float a, float b, float c, float& r0, float& r1)
{
    // ComputeCost ignores the returned count and relies on -1 standing for a missing root, since
    // it accepts no negative solution.
    r0 = r1 = -1;
    // With almost no quadratic term the equation is solved as linear, which avoids dividing by a
    // value near zero.
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) < 0.00001f)
            return 0;
        r0 = -c / b;
        return 1;
    }
    const float discriminant = b * b - 4 * a * c;
    if (discriminant < 0)
        return 0;
    const float root = std::sqrt(discriminant);
    r0 = (-b - root) / (2 * a);
    r1 = (-b + root) / (2 * a);
    return 2;
}
} // namespace

void SpriteMeshGenerator::Mask::Init(int w, int h)
{
    width = w;
    height = h;
    // Rows are packed without padding and the total is rounded up to whole words: 65 by 33 is 2145
    // bits, hence 34 words.
    bits.assign((size_t(w) * size_t(h) + 63) / 64, 0);
}

bool SpriteMeshGenerator::Mask::Get(int x, int y) const
{
    // Positions outside read as unset, so the outline walk can probe past the edges without tests
    // of its own.
    if (!Contains(x, y))
        return false;
    const size_t bit = size_t(x) + size_t(y) * size_t(width);
    return (bits[bit / 64] >> (bit % 64)) & 1u;
}

void SpriteMeshGenerator::Mask::Set(int x, int y, bool value)
{
    if (!Contains(x, y))
        return;
    const size_t bit = size_t(x) + size_t(y) * size_t(width);
    if (value)
        bits[bit / 64] |= uint64_t(1) << (bit % 64);
    else
        bits[bit / 64] &= ~(uint64_t(1) << (bit % 64));
}

void SpriteMeshGenerator::Mask::Toggle(int x, int y)
{
    if (Contains(x, y))
        Set(x, y, !Get(x, y));
}

// Rebuilds m_Paths from scratch; it stays empty for bad sizes or when no alpha exceeds
// alphaTolerance. Here detail is the strength of the reduction: 0 asks for the least, 1 for the
// most, and a negative value has it derived from area and point count.
void SpriteMeshGenerator::Generate(const ColorRGBA32* pixels, int width, int height, float detail, uint8_t alphaTolerance,
                                   bool holeDetection, uint32_t extrude, float shiftDistance)
{
    m_Paths.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);

    // The pixel mask grown by the city-block distance transform.
    std::vector<uint8_t> covered(count, 0);
    bool any = false;
    {
        std::vector<int32_t> distance(count);
        // Larger than any real distance in the region, which is at most (width - 1) + (height -
        // 1).
        const int32_t far = width + height;
        for (size_t i = 0; i < count; ++i)
        {
            const bool set = pixels[i].a > alphaTolerance;
            distance[i] = set ? 0 : far;
            any = any || set;
        }
        // Without a covered pixel every distance is w + h, which a large
        // extrude would otherwise turn into a fully covered region.
        if (any)
        {
            // This pass carries distances from lower x and y, the next from higher x and y. Both
            // are needed for the exact city-block distance, and each relies on its scan order
            // having finished the neighbours it reads.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    int32_t& d = distance[size_t(x) + size_t(y) * size_t(width)];
                    if (y > 0)
                        d = std::min(d, distance[size_t(x) + size_t(y - 1) * size_t(width)] + 1);
                    if (x > 0)
                        d = std::min(d, distance[size_t(x - 1) + size_t(y) * size_t(width)] + 1);
                }
            for (int y = height - 1; y >= 0; --y)
                for (int x = width - 1; x >= 0; --x)
                {
                    int32_t& d = distance[size_t(x) + size_t(y) * size_t(width)];
                    if (y + 1 < height)
                        d = std::min(d, distance[size_t(x) + size_t(y + 1) * size_t(width)] + 1);
                    if (x + 1 < width)
                        d = std::min(d, distance[size_t(x + 1) + size_t(y) * size_t(width)] + 1);
                }
            // With extrude 2, a texel offset by (1, 1) from a covered one has distance 2 and is
            // covered, while one offset by (2, 1) has distance 3 and is not. The 64-bit comparison
            // keeps a huge extrude from turning negative.
            for (size_t i = 0; i < count; ++i)
                covered[i] = int64_t(distance[i]) <= int64_t(extrude) ? 1 : 0;
        }
    }
    if (!any)
        return;
    // The mask holds texel corners, not texels, so it is one larger each way and outlines run from
    // 0 to width and 0 to height along texel edges.
    m_Reference.Init(width + 1, height + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (covered[size_t(x) + size_t(y) * size_t(width)])
            {
                m_Reference.Set(x, y, true);
                m_Reference.Set(x + 1, y, true);
                m_Reference.Set(x, y + 1, true);
                m_Reference.Set(x + 1, y + 1, true);
            }
    covered = {};
    m_Working = m_Reference;

    float totalArea = 0;
    std::vector<Vector2f> outline;
    int kind = '+';
    float area = 0;
    while (TraceNextOutline(outline, kind, area))
    {
        if (kind == '-')
        {
            // A skipped hole has already been taken out of m_Working, so moving on cannot find it
            // again.
            if (!holeDetection)
                continue;
            if (detail < 0 && area < 0.25f * float(width) * float(height))
                continue;
        }
        totalArea += kind == '+' ? area : -area;
        Path path;
        path.points = SimplifyAndShift(outline, shiftDistance);
        path.width = width;
        path.height = height;
        path.kind = kind;
        path.area = area;
        path.minX = FLT_MAX;
        path.minY = FLT_MAX;
        path.maxX = FLT_MIN;
        path.maxY = FLT_MIN;
        for (const Vertex& v : path.points)
        {
            path.minX = std::min(path.minX, v.x);
            path.minY = std::min(path.minY, v.y);
            path.maxX = std::max(path.maxX, v.x);
            path.maxY = std::max(path.maxY, v.y);
        }
        path.minX = std::clamp(path.minX, 0.0f, float(width));
        path.maxX = std::clamp(path.maxX, 0.0f, float(width));
        path.minY = std::clamp(path.minY, 0.0f, float(height));
        path.maxY = std::clamp(path.maxY, 0.0f, float(height));
        path.savedPoints = path.points;
        m_Paths.push_back(std::move(path));
    }
    m_Working = Mask();

    // Automatic detail weighs the net covered area against an estimate of the triangle count, a
    // solid of n points counting as n - 2. An area of 245760 scales to 100; with a budget of 400
    // the detail is 1 - 100 / 400 = 0.75. A larger area lowers the detail and so keeps more
    // points.
    if (detail < 0)
    {
        const float scale = 1000.0f / 2457600.0f;
        const float scaledArea = scale * totalArea;
        float budget = 0;
        for (const Path& path : m_Paths)
            budget += path.kind == '-' ? 2.0f : float(path.savedPoints.size()) - 2.0f;
        detail = budget > 0 ? std::clamp(1.0f - scaledArea / budget, 0.0f, 1.0f) : 0.0f;
    }
    for (Path& path : m_Paths)
    {
        path.Reduce(detail);
        for (Vertex& v : path.points)
        {
            // Rounds to whole texels with halves going up. Points can coincide or fall in line
            // after this, which GetPath cleans up.
            const float x = v.x + 0.5f, y = v.y + 0.5f;
            v.x = std::floor(x);
            v.y = std::floor(y);
        }
    }
}

// Finds the lowest set corner of m_Working in row order, walks round its region and removes it,
// until an outline is large enough to return. Returns false once the mask is empty. The outline
// comes back oriented by kind, with area positive.
bool SpriteMeshGenerator::TraceNextOutline(std::vector<Vector2f>& outline, int& kind, float& area)
{
    static const int kDirections[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (;;)
    {
        int sx = -1, sy = -1;
        const size_t total = size_t(m_Working.width) * size_t(m_Working.height);
        for (size_t word = 0; word < m_Working.bits.size() && sx < 0; ++word)
        {
            if (m_Working.bits[word] == 0)
                continue;
            const size_t bit = word * 64 + size_t(__builtin_ctzll(m_Working.bits[word]));
            if (bit < total)
            {
                sx = int(bit % size_t(m_Working.width));
                sy = int(bit / size_t(m_Working.width));
            }
        }
        if (sx < 0)
            return false;
        // Removing a region toggles its inside, so its holes become set in m_Working though unset
        // in m_Reference. An island inside a hole is toggled twice and shows up as a solid again.
        kind = m_Reference.Get(sx, sy) ? '+' : '-';
        outline.clear();
        area = 0;
        // The walk pretends to arrive from the left, where nothing is set because the start is the
        // first set corner of its row.
        int px = sx - 1, py = sy, qx = sx, qy = sy;
        // A walk that never meets its start again would not end; no outline
        // of the mask is longer than its corner count.
        const size_t limit = total + 8;
        for (size_t step = 0; step < limit; ++step)
        {
            outline.push_back(Vector2f(float(qx), float(qy)));
            int back = 0;
            for (int d = 0; d < 8; ++d)
                if (kDirections[d][0] == Sign(float(px - qx)) && kDirections[d][1] == Sign(float(py - qy)))
                    back = d;
            bool found = false;
            int nx = 0, ny = 0;
            for (int k = 1; k <= 8 && !found; ++k)
            {
                // Turns counter-clockwise from the corner just left, which keeps the outside on
                // the right of the walk. The eighth try is that corner itself, so the walk can
                // back out of a dead end one corner wide.
                const int d = (back + k) % 8;
                nx = qx + kDirections[d][0];
                ny = qy + kDirections[d][1];
                found = m_Working.Get(nx, ny);
            }
            if (!found)
                break;
            // One shoelace term; the sum is positive for a counter-clockwise walk.
            area += (float(qx) * float(ny) - float(nx) * float(qy)) * 0.5f;
            if (nx == sx && ny == sy)
                break;
            px = qx;
            py = qy;
            qx = nx;
            qy = ny;
        }
        // Must run for small outlines too, or the next scan would find the same start forever. It
        // must also precede the reversal, because the choice of x in each row depends on the
        // direction of the walk.
        RemoveTracedRegion(outline);
        // Area is measured between corners: a 2 by 2 block of texels has area 4 and stays, a row
        // of three has 3 and is dropped. A hole is traced along its unset corners, so an opening
        // of 4 by 4 texels has 3 by 3 of them and just reaches 4.
        if (std::fabs(area) < 4)
            continue;
        if ((kind == '+' && area < 0) || (kind == '-' && area > 0))
            std::reverse(outline.begin(), outline.end());
        area = std::fabs(area);
        return true;
    }
}

// Inverts everything inside the outline and clears the outline itself. Each row the outline passes
// is toggled from a fixed column to the crossing, so to one side of both crossings the toggles
// cancel and only the inside changes.
void SpriteMeshGenerator::RemoveTracedRegion(const std::vector<Vector2f>& outline)
{
    const size_t n = outline.size();
    if (n == 0)
        return;
    const int xr = int(outline[0].x);
    int yp = int(outline[n - 1].y);
    auto toggleSpan = [&](int y, int chosenX) {
        for (int x = std::min(xr, chosenX); x < std::max(xr, chosenX); ++x)
            m_Working.Toggle(x, y);
    };
    size_t i = 0;
    while (i < n)
    {
        const int y = int(outline[i].y);
        int chosenX = int(outline[i].x);
        size_t j = i;
        while (j + 1 < n && int(outline[j + 1].y) == y)
        {
            ++j;
            const int x = int(outline[j].x);
            // A horizontal stretch counts as one crossing: its largest x when the walk came from a
            // lower row, its smallest when it came from a higher one.
            if ((x > chosenX && yp < y) || (x < chosenX && yp > y))
                chosenX = x;
        }
        toggleSpan(y, chosenX);
        // The outline turns back to the row it came from, which makes two crossings here; the
        // second toggle undoes the first.
        if (j + 1 < n && yp != y && int(outline[j + 1].y) == yp)
            toggleSpan(y, chosenX);
        yp = y;
        i = j + 1;
    }
    // Toggling alone would leave some outline corners set, since the spans exclude their upper
    // end. Clearing them all ensures that each trace shrinks the work left.
    for (const Vector2f& p : outline)
        m_Working.Set(int(p.x), int(p.y), false);
}

void SpriteMeshGenerator::Path::ComputeNormal(int i)
{
    const int n = int(points.size());
    const Vertex& p = points[size_t((i + n - 1) % n)];
    const Vertex& q = points[size_t((i + 1) % n)];
    Vertex& c = points[size_t(i)];
    VertexNormal(p.x, p.y, c.x, c.y, q.x, q.y, c.nx, c.ny);
}

// Marks whether a vertex is a notch (1) or a protrusion (-1) by the side of the line from p to q
// it lies on. Covered area is on the left of travel for solids and holes alike, so one sign serves
// both.
void SpriteMeshGenerator::Path::ComputeSide(int i)
{
    const int n = int(points.size());
    if (n < 3)
        return;
    const Vertex& p = points[size_t((i + n - 1) % n)];
    const Vertex& q = points[size_t((i + 1) % n)];
    Vertex& c = points[size_t(i)];
    const float d = (q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x);
    bool notch = d > 0;
    // A vertex in line with its neighbours has no side, so the direction from p to q decides:
    // upward, or leftward when level, counts as a notch.
    if (d == 0)
        notch = p.y != q.y ? (p.y - q.y < 0) : (q.x - p.x < 0);
    c.side = notch ? 1 : -1;
}

// Prices the removal of a vertex as twice the area the shape would gain; -1 means it may not be
// removed. Normals and sides must be current for the vertex, and normals for both neighbours.
void SpriteMeshGenerator::Path::ComputeCost(int i)
{
    const int n = int(points.size());
    if (n < 3)
        return;
    const Vertex& p = points[size_t((i + n - 1) % n)];
    const Vertex& q = points[size_t((i + 1) % n)];
    Vertex& c = points[size_t(i)];
    // Dropping a notch fills the triangle p, c, q and moves nothing, so its price is that
    // triangle. A vertex in line costs 0.
    if (c.side == 1)
    {
        float d = (q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x);
        if (ApproximatelyUlps(d, 0.0f))
            d = 0;
        c.cost = d >= 0 ? d : -1;
        c.shift = 0;
        return;
    }
    if (n < 5)
        return;
    const float dot = p.nx * q.nx + p.ny * q.ny;
    c.cost = -1;
    c.shift = 0;
    if (dot < 0 || ApproximatelyUlps(dot, 0.0f) || ApproximatelyUlps(dot, 1.0f))
        return;
    // Solves for the distance s that p and q must slide along their normals until the line between
    // them passes through c. For p = (0,0), q = (4,0), c = (2,-1) and normals (-0.6,-0.8) and
    // (0.6,-0.8) the equation is 0.96 s^2 + 2 s - 4 = 0. Its roots are about -3.33 and 1.25, so s
    // = 1.25 puts p at (-0.75,-1) and q at (4.75,-1).
    const float ax = q.x - p.x, ay = q.y - p.y;
    const float bx = q.nx - p.nx, by = q.ny - p.ny;
    const float cx = c.x - p.x, cy = c.y - p.y;
    const float dx = -p.nx, dy = -p.ny;
    float r0, r1;
    SolveQuadraticRoots(Cross(bx, by, dx, dy), Cross(ax, ay, dx, dy) + Cross(bx, by, cx, cy), Cross(ax, ay, cx, cy), r0, r1);
    // Takes the smaller shift when both are positive, otherwise the larger root. The negated test
    // below also turns away a NaN.
    const float s = (r0 > 0 && r1 > 0) ? std::min(r0, r1) : std::max(r0, r1);
    if (!(s >= 0))
        return;
    const Vertex& p2 = points[size_t((i + n - 2) % n)];
    const Vertex& q2 = points[size_t((i + 2) % n)];
    const float ppx = p.x + s * p.nx, ppy = p.y + s * p.ny;
    const float qqx = q.x + s * q.nx, qqy = q.y + s * q.ny;
    Vertex pMoved = p;
    pMoved.x = ppx;
    pMoved.y = ppy;
    // The four triangles cover the strip between the old outline and the new one from p2 to q2.
    c.cost = T(p2, ppx, ppy, p) + T(pMoved, c.x, c.y, p) + T(c, qqx, qqy, q) + T(Vertex{qqx, qqy}, q2.x, q2.y, q);
    c.shift = s;
}

// Tests the segment from a to b against each edge of the closed path, touching included.
bool SpriteMeshGenerator::Path::SegmentIntersectsPath(float ax, float ay, float bx, float by) const
{
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vertex& e0 = points[i];
        const Vertex& e1 = points[(i + 1) % n];
        // Edges that share an end point with the segment meet it there by construction and do not
        // count. The comparison is exact, which suits coordinates copied unchanged from the path.
        if ((e0.x == ax && e0.y == ay) || (e0.x == bx && e0.y == by) || (e1.x == ax && e1.y == ay) || (e1.x == bx && e1.y == by))
            continue;
        const float rx = bx - ax, ry = by - ay;
        const float sx = e1.x - e0.x, sy = e1.y - e0.y;
        const float denominator = Cross(rx, ry, sx, sy);
        // Parallel edges are passed over, as the division below would have no usable result.
        if (std::fabs(denominator) < 0.00001f)
            continue;
        const float t = Cross(e0.x - ax, e0.y - ay, sx, sy) / denominator;
        const float u = Cross(e0.x - ax, e0.y - ay, rx, ry) / denominator;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
            return true;
    }
    return false;
}

// Removes at most one vertex, the one with the lowest price, and leaves in activeIndices the
// vertices Reduce must price again. Returns false when nothing can be removed.
bool SpriteMeshGenerator::Path::CollapseCheapestVertex()
{
    const int n = int(points.size());
    // A removal reads two neighbours on each side, and below five vertices those are no longer
    // distinct.
    if (n < 5)
        return false;
    // Each refused candidate is priced at -1, so at most n refusals pass before the search comes
    // up empty.
    for (int attempt = 0; attempt <= n; ++attempt)
    {
        int best = -1;
        float bestValue = 0;
        for (int i = 0; i < n; ++i)
        {
            const Vertex& v = points[size_t(i)];
            if (!(v.cost >= 0))
                continue;
            // The error a vertex inherited from removed neighbours counts as well, which spreads
            // the removals round the outline.
            const float value = v.accumulatedError + v.cost;
            if (best < 0 || value < bestValue)
            {
                best = i;
                bestValue = value;
            }
        }
        if (best < 0)
            return false;
        Vertex& c = points[size_t(best)];
        const int ip2 = (best + n - 2) % n, ip = (best + n - 1) % n, iq = (best + 1) % n, iq2 = (best + 2) % n;
        Vertex& p = points[size_t(ip)];
        Vertex& q = points[size_t(iq)];
        const Vertex& p2 = points[size_t(ip2)];
        const Vertex& q2 = points[size_t(iq2)];
        if (c.side == -1)
        {
            const float ppx = p.x + c.shift * p.nx, ppy = p.y + c.shift * p.ny;
            const float qqx = q.x + c.shift * q.nx, qqy = q.y + c.shift * q.ny;
            if (SegmentIntersectsPath(ppx, ppy, qqx, qqy) || SegmentIntersectsPath(p2.x, p2.y, ppx, ppy) ||
                SegmentIntersectsPath(qqx, qqy, q2.x, q2.y))
            {
                c.cost = -1;
                continue;
            }
            p.x = ppx;
            p.y = ppy;
            q.x = qqx;
            q.y = qqy;
            p.accumulatedError += c.cost;
            q.accumulatedError += c.cost;
            activeIndices.insert(activeIndices.end(), {ip2, ip, iq, iq2});
        }
        else
        {
            if (SegmentIntersectsPath(p.x, p.y, q.x, q.y))
            {
                c.cost = -1;
                continue;
            }
            p.accumulatedError += c.cost;
            q.accumulatedError += c.cost;
            activeIndices.insert(activeIndices.end(), {best % n, (best + 1) % n});
        }
        points.erase(points.begin() + best);
        const int remaining = n - 1;
        for (int& index : activeIndices)
        {
            if (index > best)
                --index;
            // Kept inside the shorter path (the index past the end wraps).
            index %= remaining;
        }
        return true;
    }
    return false;
}

// Starts again from savedPoints, so calls with different details do not build on one another. A
// path of fewer than five points is not thinned, but a solid is still clipped.
void SpriteMeshGenerator::Path::Reduce(float detail)
{
    points = savedPoints;
    const int n = int(points.size());
    const float t = std::clamp(detail, 0.0f, 1.0f);
    int target = int((1.0f - t) * float(n));
    if (target < 5)
        target = 5;
    if (n >= 5)
    {
        activeIndices.clear();
        for (int i = 0; i < n; ++i)
            activeIndices.push_back(i);
        bool collapsed = true;
        int m = n;
        do
        {
            // m is the count before the removal, and the loop condition compares that. With 20
            // points and detail 0.5 the target is 10; the pass that starts with 10 is the last and
            // can leave 9.
            m = int(points.size());
            for (int i : activeIndices)
            {
                ComputeNormal(i);
                ComputeSide(i);
            }
            // A separate loop, because a price reads the normals of both neighbours and all of
            // them must be updated first.
            for (int i : activeIndices)
                ComputeCost(i);
            activeIndices.clear();
            collapsed = CollapseCheapestVertex();
        } while (collapsed && m > target);
        activeIndices.clear();
    }
    // The outward shift can carry a solid past its clamped bounds, so it is cut back to them last.
    if (kind == '+')
        Clip();
}

// Cuts the polygon by one side of the bounds after another, each side working on the result of the
// one before. A new point is made wherever an edge crosses the bound.
void SpriteMeshGenerator::Path::Clip()
{
    enum Side
    {
        kLeft,
        kRight,
        kBottom,
        kTop
    };
    for (int side = kLeft; side <= kTop; ++side)
    {
        const float bound = side == kLeft ? minX : side == kRight ? maxX : side == kBottom ? minY : maxY;
        auto inside = [&](const Vertex& v) {
            switch (side)
            {
            case kLeft: return v.x >= bound;
            case kRight: return v.x <= bound;
            case kBottom: return v.y >= bound;
            default: return v.y <= bound;
            }
        };
        auto intersect = [&](const Vertex& in, const Vertex& other) {
            // For a left bound of 0, in = (2, 1) and other = (-2, 3), the slope is -0.5 and the
            // intercept 2, so the new point is (0, 2). A vertical edge has an infinite slope, and
            // then the point keeps in.x.
            const float k = (other.y - in.y) / (other.x - in.x);
            const float intercept = in.y - k * in.x;
            Vertex v;
            if (side == kLeft || side == kRight)
            {
                v.x = bound;
                v.y = bound * k + intercept;
            }
            else
            {
                v.x = std::isfinite(k) ? (bound - intercept) / k : in.x;
                v.y = bound;
            }
            return v;
        };
        std::vector<Vertex> clipped;
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
        {
            const Vertex& c = points[i];
            const Vertex& q = points[(i + 1) % n];
            if (inside(q))
            {
                if (!inside(c))
                    clipped.push_back(intersect(q, c));
                clipped.push_back(q);
            }
            else if (inside(c))
                clipped.push_back(intersect(c, q));
        }
        points = std::move(clipped);
    }
}

// Returns the reduced outline in region texels, without its redundant points; an index out of
// range gives an empty list.
std::vector<Vector2f> SpriteMeshGenerator::GetPath(size_t index) const
{
    std::vector<Vector2f> out;
    if (index >= m_Paths.size())
        return out;
    for (const Vertex& v : m_Paths[index].points)
        out.push_back(Vector2f(v.x, v.y));
    RemoveRedundantPoints(out);
    return out;
}

// Without paths the outputs are left as they were; otherwise they are cleared first, so a failed
// tessellation leaves them empty.
void SpriteMeshGenerator::Triangulate(std::vector<Vector2f>& outPoints, std::vector<int>& outIndices) const
{
    if (m_Paths.empty())
        return;
    outPoints.clear();
    outIndices.clear();
    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const std::vector<Vector2f> cleaned = GetPath(i);
        std::vector<Vertex> contour(cleaned.size());
        for (size_t k = 0; k < cleaned.size(); ++k)
        {
            contour[k].x = cleaned[k].x;
            contour[k].y = cleaned[k].y;
        }
        // The tessellator reads two floats at the start of each Vertex and steps by its size, so x
        // and y must remain its first members.
        if (!contour.empty())
            tessAddContour(tess, 2, contour.data(), int(sizeof(Vertex)), int(contour.size()));
    }
    // Solids wind once one way and holes once the other, so the winding inside a hole sums to zero
    // and it stays unfilled.
    if (tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr))
    {
        const TESSreal* vertices = tessGetVertices(tess);
        const TESSindex* elements = tessGetElements(tess);
        const int elementCount = tessGetElementCount(tess);
        for (int e = 0; e < elementCount; ++e)
            for (int corner = 0; corner < 3; ++corner)
            {
                const TESSindex vertex = elements[e * 3 + corner];
                const float x = vertices[vertex * 2], y = vertices[vertex * 2 + 1];
                int found = -1;
                // Corners at the same position share one index. The search is linear, so the cost
                // grows with the square of the point count.
                for (size_t k = 0; k < outPoints.size() && found < 0; ++k)
                    if (std::fabs(outPoints[k].x - x) <= 0.00001f && std::fabs(outPoints[k].y - y) <= 0.00001f)
                        found = int(k);
                if (found < 0)
                {
                    found = int(outPoints.size());
                    outPoints.push_back(Vector2f(x, y));
                }
                outIndices.push_back(found);
            }
    }
    for (Vector2f& p : outPoints)
    {
        p.x = std::floor(p.x + 0.5f);
        p.y = std::floor(p.y + 0.5f);
    }
    tessDeleteTess(tess);
}

// The union of the bounds Generate stored, which were taken before the reduction. Returns false
// without paths and leaves rect alone.
bool SpriteMeshGenerator::GetMeshRect(Rectf& rect) const
{
    if (m_Paths.empty())
        return false;
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const Path& path : m_Paths)
    {
        minX = std::min(minX, path.minX);
        minY = std::min(minY, path.minY);
        maxX = std::max(maxX, path.maxX);
        maxY = std::max(maxY, path.maxY);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// Returns false for a missing texture or a rectangle that does not fit. Pixels without any covered
// texel still succeed, with no paths, the mesh outputs untouched and the whole region as mesh
// rect.
bool GenerateSpriteOutlineFromPixels(const ColorRGBA32* texture, int texWidth, int texHeight, float pixelsToUnits, const Rectf& rect,
                                     const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude,
                                     const SpriteOutlineOutputs& outputs)
{
    if (texture == nullptr || texWidth <= 0 || texHeight <= 0)
        return false;
    // A NaN would pass the range comparisons below and reach the conversion to int, which is
    // undefined for it.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return false;
    const double fx0 = std::floor(double(rect.x)), fy0 = std::floor(double(rect.y));
    const double fx1 = std::ceil(double(rect.x) + double(rect.width)), fy1 = std::ceil(double(rect.y) + double(rect.height));
    // One texel past the edge is accepted: on a texture 30 wide, x 10.25 and width 20.5 end at 31,
    // which passes and is then cut to 30, so w is 20. Checking in double before the conversion
    // keeps huge values out of int.
    if (fx0 < 0 || fy0 < 0 || fx1 > double(texWidth) + 1 || fy1 > double(texHeight) + 1)
        return false;
    const int x0 = int(fx0), y0 = int(fy0);
    // The texel of slack past the edge is clipped here, at the fetch.
    const int x1 = std::min(int(fx1), texWidth), y1 = std::min(int(fy1), texHeight);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<ColorRGBA32> region(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        std::memcpy(&region[size_t(r) * size_t(w)], &texture[size_t(y0 + r) * size_t(texWidth) + size_t(x0)],
                    size_t(w) * sizeof(ColorRGBA32));

    // The caller's detail means points kept, the generator's means points removed: 0.25 becomes
    // 0.75. Negative values stay negative and select the automatic detail.
    const float generatorDetail = detail < 0 ? -1.0f : 1.0f - std::clamp(detail, 0.0f, 1.0f);
    const uint32_t clampedExtrude = std::clamp<uint32_t>(extrude, 1, 32);
    SpriteMeshGenerator generator;
    generator.Generate(region.data(), w, h, generatorDetail, alphaTolerance, holeDetection, clampedExtrude, 1.0f);
    region = {};

    const float p = pixelsToUnits;
    // The pivot in region texels. With a whole-number rect 20 wide and no offset it is 10, so at
    // 100 pixels per unit the left edge lands at (0 - 10) / 100 = -0.1.
    const float px = float(w) * 0.5f + offset.x - (rect.x - float(x0));
    const float py = float(h) * 0.5f + offset.y - (rect.y - float(y0));
    if (outputs.uvTransform)
    {
        // Scale and offset per axis, which take a position back to texels: position * p + offset.
        outputs.uvTransform[0] = p;
        outputs.uvTransform[1] = rect.x + px;
        outputs.uvTransform[2] = p;
        outputs.uvTransform[3] = rect.y + py;
    }
    if (outputs.paths)
    {
        std::vector<std::vector<Vector2f>> paths(generator.GetPaths().size());
        for (size_t i = 0; i < paths.size(); ++i)
        {
            paths[i] = generator.GetPath(i);
            for (Vector2f& point : paths[i])
                point = Vector2f((point.x - px) / p, (point.y - py) / p);
        }
        outputs.paths->SetPaths(std::move(paths));
    }
    if (outputs.meshVertices)
    {
        std::vector<Vector2f> points;
        std::vector<int> indices;
        generator.Triangulate(points, indices);
        // An empty triangulation keeps the caller's previous mesh. Indices are written only when
        // vertices are requested too, so the two always match.
        if (!indices.empty())
        {
            outputs.meshVertices->clear();
            for (const Vector2f& point : points)
                outputs.meshVertices->push_back(Vector2f((point.x - px) / p, (point.y - py) / p));
            if (outputs.meshIndices)
            {
                outputs.meshIndices->clear();
                // Reading the list backwards flips the winding of each triangle: 0,1,2, 0,2,3
                // becomes 3,2,0, 2,1,0.
                for (auto it = indices.rbegin(); it != indices.rend(); ++it)
                    outputs.meshIndices->push_back(uint16_t(*it));
            }
        }
    }
    if (outputs.meshRect && !generator.GetMeshRect(*outputs.meshRect))
        *outputs.meshRect = Rectf(0, 0, float(w), float(h));
    return true;
}
