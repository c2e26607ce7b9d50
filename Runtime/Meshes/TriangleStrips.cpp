/*
 * Converts between triangle lists and triangle strips. Going to lists, each window of three strip
 * indices becomes a triangle, except that windows repeating a vertex are dropped. Going to strips,
 * Stripify links triangles across shared edges, grows strips greedily from the least connected
 * triangles and joins them into one with repeated vertices, which the first direction skips again.
 * The radix sorter serves both the edge matching and the choice of seeds. The stripper needs the
 * finished adjacency and tags triangles as it uses them.
 */
#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
template<class T>
bool IsDegenerate(const T* p)
{
    return p[0] == p[1] || p[1] == p[2] || p[0] == p[2];
}

// A strip of n indices has n - 2 windows, or none if n is below 3. In 0 1 2 3 3 7 7 8 9 four of
// the seven repeat a vertex, which leaves 3.
template<class T>
int CountStripTriangles(const T* strip, int count)
{
    int n = 0;
    for (int k = 0; k + 2 < count; ++k)
        if (!IsDegenerate(strip + k))
            ++n;
    return n;
}

// Which way a triangle runs follows from its position k, with dropped windows counted too: 0 1 2 3
// gives 0 1 2 and then 2 1 3.
template<class In, class Out>
void DestripifyInto(const In* strip, int count, Out* out)
{
    for (int k = 0; k + 2 < count; ++k)
    {
        const In* p = strip + k;
        if (IsDegenerate(p))
            continue;
        // Odd positions run the other way round.
        *out++ = Out((k & 1) == 0 ? p[0] : p[1]);
        *out++ = Out((k & 1) == 0 ? p[1] : p[0]);
        *out++ = Out(p[2]);
    }
}

// Appends after what out already holds, counting first to get the exact size. strip must not point
// into out, since the resize may move its storage.
template<class In, class Out>
void DestripifyAppend(const In* strip, int count, std::vector<Out>& out)
{
    const size_t before = out.size();
    out.resize(before + 3 * size_t(CountStripTriangles(strip, count)));
    DestripifyInto(strip, count, out.data() + before);
}

// Stable LSD radix sort of signed 32-bit keys into ranks. The ranks persist
// between calls, so sorting by C, then B, then A orders by A, B, C.
class RadixSorter
{
public:
    // Returns key numbers in ascending order of key. The pointer is into the sorter, so it is good
    // until the next call.
    const uint32_t* Sort(const uint32_t* keys, uint32_t n)
    {
        // A change in size starts again from the identity; with the same size the previous order
        // stays, which sorting by several keys relies on.
        if (n != m_Ranks.size())
        {
            m_Ranks.resize(n);
            m_Scratch.resize(n);
            for (uint32_t i = 0; i < n; ++i)
                m_Ranks[i] = i;
        }
        if (n == 0)
            return m_Ranks.data();
        std::memset(m_Histograms, 0, sizeof(m_Histograms));
        bool sorted = true;
        int32_t previous = int32_t(keys[m_Ranks[0]]);
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t key = keys[m_Ranks[i]];
            if (int32_t(key) < previous)
                sorted = false;
            previous = int32_t(key);
            for (int b = 0; b < 4; ++b)
                ++m_Histograms[b][(key >> (8 * b)) & 0xFFu];
        }
        if (sorted)
            return m_Ranks.data();
        for (int b = 0; b < 4; ++b)
        {
            const uint8_t first = uint8_t(keys[0] >> (8 * b));
            // Every key shares this byte: the pass changes nothing.
            if (m_Histograms[b][first] == n)
                continue;
            if (b < 3)
            {
                m_Offsets[0] = 0;
                for (int v = 1; v < 256; ++v)
                    m_Offsets[v] = m_Offsets[v - 1] + m_Histograms[b][v - 1];
            }
            else
            {
                // The sign byte: 128-255 (negative keys) come first.
                uint32_t offset = 0;
                for (int v = 128; v < 256; ++v)
                {
                    m_Offsets[v] = offset;
                    offset += m_Histograms[b][v];
                }
                for (int v = 0; v < 128; ++v)
                {
                    m_Offsets[v] = offset;
                    offset += m_Histograms[b][v];
                }
            }
            for (uint32_t i = 0; i < n; ++i)
            {
                const uint32_t r = m_Ranks[i];
                // Ranks are taken in order and each offset moves up after use, so equal bytes keep
                // their order. The later passes depend on that.
                m_Scratch[m_Offsets[(keys[r] >> (8 * b)) & 0xFFu]++] = r;
            }
            m_Ranks.swap(m_Scratch);
        }
        return m_Ranks.data();
    }

private:
    std::vector<uint32_t> m_Ranks;
    std::vector<uint32_t> m_Scratch;
    uint32_t m_Histograms[4][256];
    uint32_t m_Offsets[256];
};

// 32-bit values in chained blocks (4096 bytes first, each next one twice the
// previous), copied out once.
class IntArrayBuilder
{
public:
    // m_Used counts the values in the last block. Full blocks stay where they are, so value 1025
    // opens a block of 2048 and copies nothing.
    void Add(uint32_t value)
    {
        if (m_Blocks.empty() || m_Used == m_BlockSizes.back())
        {
            const size_t size = m_BlockSizes.empty() ? 4096 / sizeof(uint32_t) : m_BlockSizes.back() * 2;
            m_Blocks.emplace_back(new uint32_t[size]);
            m_BlockSizes.push_back(size);
            m_Used = 0;
        }
        m_Blocks.back()[m_Used++] = value;
        ++m_Count;
    }
    size_t GetCount() const { return m_Count; }
    void CopyTo(uint32_t* out) const
    {
        for (size_t b = 0; b < m_Blocks.size(); ++b)
        {
            const size_t n = b + 1 == m_Blocks.size() ? m_Used : m_BlockSizes[b];
            std::memcpy(out, m_Blocks[b].get(), n * sizeof(uint32_t));
            out += n;
        }
    }

private:
    std::vector<std::unique_ptr<uint32_t[]>> m_Blocks;
    std::vector<size_t> m_BlockSizes;
    size_t m_Used = 0;
    size_t m_Count = 0;
};

// No real link can have this value: its top two bits would name edge 3, and edges run from 0 to 2.
constexpr uint32_t kNoLink = 0xFFFFFFFFu;
constexpr uint8_t kNoEdge = 255;

struct StripAdjacency
{
    uint32_t v[3];     // A, B, C
    uint32_t links[3]; // per edge: neighbour in bits 0-29, its shared edge in 30-31

    // 0 = A-B, 1 = A-C, 2 = B-C, unordered.
    uint8_t FindEdge(uint32_t a, uint32_t b) const
    {
        if ((v[0] == a && v[1] == b) || (v[0] == b && v[1] == a))
            return 0;
        if ((v[0] == a && v[2] == b) || (v[0] == b && v[2] == a))
            return 1;
        if ((v[1] == a && v[2] == b) || (v[1] == b && v[2] == a))
            return 2;
        return kNoEdge;
    }
    // 0 = A->B, 1 = C->A, 2 = B->C.
    uint8_t FindOrientedEdge(uint32_t a, uint32_t b) const
    {
        if (v[0] == a && v[1] == b)
            return 0;
        if (v[2] == a && v[0] == b)
            return 1;
        if (v[1] == a && v[2] == b)
            return 2;
        return kNoEdge;
    }
    uint32_t OppositeVertex(uint32_t a, uint32_t b) const
    {
        switch (FindEdge(a, b))
        {
        case 0: return v[2];
        case 1: return v[1];
        case 2: return v[0];
        default: return kNoLink;
        }
    }
};

// Sorts the edges of all triangles so that equal ones sit side by side, then links the pairs. On
// false, faces may be partly linked.
bool BuildAdjacency(const uint32_t* indices, uint32_t triangleCount, std::vector<StripAdjacency>& faces)
{
    faces.resize(triangleCount);
    const uint32_t edgeCount = triangleCount * 3;
    std::vector<uint32_t> face(edgeCount), smaller(edgeCount), larger(edgeCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        StripAdjacency& f = faces[t];
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        f.v[0] = a;
        f.v[1] = b;
        f.v[2] = c;
        f.links[0] = f.links[1] = f.links[2] = kNoLink;
        const uint32_t pairs[3][2] = {{a, b}, {a, c}, {b, c}};
        for (int e = 0; e < 3; ++e)
        {
            face[3 * t + e] = t;
            // Ordered by value, so that 4-9 in one triangle and 9-4 in its neighbour get the same
            // keys.
            smaller[3 * t + e] = std::min(pairs[e][0], pairs[e][1]);
            larger[3 * t + e] = std::max(pairs[e][0], pairs[e][1]);
        }
    }
    RadixSorter sorter;
    sorter.Sort(face.data(), edgeCount);
    sorter.Sort(smaller.data(), edgeCount);
    // The last sort dominates: larger, then smaller, then face. Ids above 0x7FFFFFFF sort as
    // negative, but the scan below needs equal pairs adjacent, not a given order.
    const uint32_t* order = sorter.Sort(larger.data(), edgeCount);

    uint32_t runStart = 0;
    while (runStart < edgeCount)
    {
        const uint32_t first = order[runStart];
        uint32_t runEnd = runStart + 1;
        while (runEnd < edgeCount && smaller[order[runEnd]] == smaller[first] && larger[order[runEnd]] == larger[first])
            ++runEnd;
        const uint32_t run = runEnd - runStart;
        if (run > 2)
            return false; // a non-manifold edge
        // A run of one is a border edge and keeps kNoLink. A triangle 5 5 6 lists edge 5-6 twice
        // and links to itself; TrackStrip stops there because the triangle is already tagged.
        if (run == 2)
        {
            const uint32_t t0 = face[first], t1 = face[order[runStart + 1]];
            const uint32_t a = smaller[first], b = larger[first];
            const uint8_t e0 = faces[t0].FindEdge(a, b);
            const uint8_t e1 = faces[t1].FindEdge(a, b);
            if (e0 == kNoEdge || e1 == kNoEdge)
                return false;
            // For triangles 0 1 2 and 2 1 3, the shared edge is number 2 in the first and 0 in the
            // second, so the links are 1 and 0x80000000.
            faces[t0].links[e0] = t1 | (uint32_t(e1) << 30);
            faces[t1].links[e1] = t0 | (uint32_t(e0) << 30);
        }
        runStart = runEnd;
    }
    return true;
}

class Stripper
{
public:
    explicit Stripper(std::vector<StripAdjacency>& faces) : m_Faces(faces), m_Tags(faces.size(), 0)
    {
        for (int j = 0; j < 3; ++j)
        {
            // A strip over all n faces takes n + 2 vertices; the third extra one is for the
            // repeated first vertex in ComputeBestStrip.
            m_Strip[j].resize(faces.size() + 3);
            m_StripFaces[j].resize(faces.size() + 1);
        }
    }

    // Seeds go from few neighbours to many. Each strip returns the number of triangles it tagged,
    // so while done is below n an untagged one remains and next stays in range.
    void Compute()
    {
        const uint32_t n = uint32_t(m_Faces.size());
        std::vector<uint32_t> connectivity(n);
        for (uint32_t t = 0; t < n; ++t)
            for (uint32_t link : m_Faces[t].links)
                connectivity[t] += link != kNoLink ? 1u : 0u;
        RadixSorter sorter;
        const uint32_t* order = sorter.Sort(connectivity.data(), n);
        uint32_t done = 0, next = 0;
        while (done < n)
        {
            while (m_Tags[order[next]] != 0)
                ++next;
            done += ComputeBestStrip(order[next]);
        }
        ConnectAllStrips();
    }

    std::vector<uint32_t> m_Result;

private:
    // Adds the vertex opposite the current edge, then crosses the edge between the two newest
    // vertices while an untagged, matching neighbour lies there. Returns the vertices written, two
    // more than the triangles.
    uint32_t TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces, int parity)
    {
        uint32_t written = 0;
        strip[written++] = oldest;
        strip[written++] = middle;
        for (;;)
        {
            const StripAdjacency& f = m_Faces[triangle];
            const uint32_t newest = f.OppositeVertex(oldest, middle);
            strip[written++] = newest;
            *faces++ = triangle;
            m_Tags[triangle] = 1;
            parity ^= 1;
            const uint8_t edge = f.FindEdge(middle, newest);
            if (edge == kNoEdge || f.links[edge] == kNoLink)
                break;
            const uint32_t neighbour = f.links[edge] & 0x3FFFFFFFu;
            if (m_Tags[neighbour] != 0)
                break;
            const StripAdjacency& g = m_Faces[neighbour];
            // The neighbour must run along the shared edge in the direction its strip position
            // gives it. After 0 1 2, triangle 2 1 3 fits because it has 2->1; 1 2 3 would come out
            // flipped and ends the strip.
            if ((parity == 0 ? g.FindOrientedEdge(middle, newest) : g.FindOrientedEdge(newest, middle)) == kNoEdge)
                break;
            triangle = neighbour;
            oldest = middle;
            middle = newest;
        }
        return written;
    }

    // Grows a strip both ways from each of the seed's three edges, keeps the longest (the first on
    // a tie) and returns its triangle count.
    uint32_t ComputeBestStrip(uint32_t seed)
    {
        const StripAdjacency& f = m_Faces[seed];
        const uint32_t starts[3][2] = {{f.v[0], f.v[1]}, {f.v[2], f.v[0]}, {f.v[1], f.v[2]}};
        uint32_t lengths[3], forwards[3];
        int best = 0;
        for (int j = 0; j < 3; ++j)
        {
            uint32_t* strip = m_Strip[j].data();
            uint32_t* faces = m_StripFaces[j].data();
            const uint32_t forward = TrackStrip(seed, starts[j][0], starts[j][1], strip, faces, 0);
            // Reversed, the strip ends with the seed, so it can grow on past that end.
            std::reverse(strip, strip + forward);
            std::reverse(faces, faces + forward - 2);
            // Starts on the seed again, rewriting its three vertices and its face entry; hence the
            // 3 taken off the length. Parity is 1 because the seed now reads backwards.
            const uint32_t backward = TrackStrip(seed, strip[forward - 3], strip[forward - 2], strip + forward - 3, faces + forward - 3, 1);
            lengths[j] = forward + backward - 3;
            forwards[j] = forward;
            // Each start sees the tags as they were: undo this one's.
            for (uint32_t t = 0; t + 2 < lengths[j]; ++t)
                m_Tags[faces[t]] = 0;
            if (lengths[j] > lengths[best])
                best = j;
        }
        std::vector<uint32_t>& strip = m_Strip[best];
        uint32_t length = lengths[best];
        for (uint32_t t = 0; t + 2 < length; ++t)
            m_Tags[m_StripFaces[best][t]] = 1;
        // The seed sits at an even position reading against its winding.
        if ((forwards[best] & 1) != 0)
        {
            // Swapping the middle pair flips both triangles of a b c d, giving a c b and c b d. A
            // lone triangle flips the same way.
            if (length == 3 || length == 4)
                std::swap(strip[1], strip[2]);
            else
            {
                std::reverse(strip.begin(), strip.begin() + length);
                // After reversing, the seed starts at length - forward. If that is odd, as in 6 -
                // 3, repeating the first vertex moves it to an even position.
                if (((length - forwards[best]) & 1) != 0)
                {
                    std::memmove(strip.data() + 1, strip.data(), length * sizeof(uint32_t));
                    ++length;
                }
            }
        }
        for (uint32_t i = 0; i < length; ++i)
            m_StripIndices.Add(strip[i]);
        m_StripLengths.Add(length);
        // Taken from lengths, not length, as the repeated vertex adds no triangle.
        return lengths[best] - 2;
    }

    void ConnectAllStrips()
    {
        std::vector<uint32_t> lengths(m_StripLengths.GetCount()), indices(m_StripIndices.GetCount());
        m_StripLengths.CopyTo(lengths.data());
        m_StripIndices.CopyTo(indices.data());
        std::vector<uint32_t>& out = m_Result;
        out.reserve(indices.size() + 4 * lengths.size());
        const uint32_t* strip = indices.data();
        for (size_t s = 0; s < lengths.size(); ++s)
        {
            uint32_t length = lengths[s];
            const uint32_t* first = strip;
            if (s != 0)
            {
                // Repeating the last vertex and the next first one makes the windows across the
                // join degenerate: 0 1 2 3 and 7 8 9 become 0 1 2 3 3 7 7 8 9.
                out.push_back(out.back());
                out.push_back(first[0]);
                // Keep the strip's first triangle at an even position.
                if ((out.size() & 1) != 0)
                {
                    if (length > 1 && first[0] == first[1])
                    {
                        // Dropping the strip's own repeat shifts the rest by one, just as adding
                        // an index would, with a shorter result.
                        ++first;
                        --length;
                    }
                    else
                        out.push_back(first[0]);
                }
            }
            out.insert(out.end(), first, first + length);
            // Steps by the stored length, since the local one may have been cut by one.
            strip += lengths[s];
        }
    }

    std::vector<StripAdjacency>& m_Faces;
    std::vector<uint8_t> m_Tags;
    std::vector<uint32_t> m_Strip[3];
    std::vector<uint32_t> m_StripFaces[3];
    IntArrayBuilder m_StripLengths;
    IntArrayBuilder m_StripIndices;
};
} // namespace

int CountTrianglesInStrip(const uint16_t* strip, int count) { return CountStripTriangles(strip, count); }
int CountTrianglesInStrip(const uint32_t* strip, int count) { return CountStripTriangles(strip, count); }

// The caller sizes out: three entries for each triangle that CountTrianglesInStrip finds.
void DestripifyIndices(const uint16_t* strip, int count, uint16_t* out) { DestripifyInto(strip, count, out); }
void DestripifyIndices(const uint16_t* strip, int count, uint32_t* out) { DestripifyInto(strip, count, out); }
void DestripifyIndices(const uint32_t* strip, int count, uint32_t* out) { DestripifyInto(strip, count, out); }

void Destripify(const uint16_t* strip, int count, std::vector<uint16_t>& out) { DestripifyAppend(strip, count, out); }
void Destripify(const uint16_t* strip, int count, std::vector<uint32_t>& out) { DestripifyAppend(strip, count, out); }
void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& out) { DestripifyAppend(strip, count, out); }

// out is cleared first, so indices must not point into it, and it is empty when the result is
// false. One or two indices left over at the end are ignored: 7 give two triangles.
bool Stripify(const uint32_t* indices, int count, std::vector<uint32_t>& out)
{
    out.clear();
    // Links keep a triangle index in 30 bits.
    if (count <= 0 || indices == nullptr || uint32_t(count / 3) > 0x3FFFFFFFu || count / 3 == 0)
        return false;
    try
    {
        std::vector<StripAdjacency> faces;
        if (!BuildAdjacency(indices, uint32_t(count / 3), faces))
            return false;
        Stripper stripper(faces);
        stripper.Compute();
        std::vector<uint32_t>(stripper.m_Result.begin(), stripper.m_Result.end()).swap(out);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        out = std::vector<uint32_t>();
        return false;
    }
}
