#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <utility>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

bool operator<(const CanvasSortKey& a, const CanvasSortKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.material != b.material)
        return a.material < b.material;
    if (a.texture != b.texture)
        return a.texture < b.texture;
    return a.index < b.index;
}

// Named: the sources of a library share translation units.
namespace canvasbatching
{
constexpr float kClipTolerance = 1e-6f;
// Cells past this distance from the origin share the boundary cells: a cell
// is only a bucket, the overlap test is exact, so depths keep their meaning
// while an absurd box can neither overflow the integer cells nor make the
// grid enumerate millions of them.
constexpr int kCellLimit = 64;

bool ClipRectsMatch(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipTolerance && std::fabs(a.y - b.y) <= kClipTolerance &&
           std::fabs(a.width - b.width) <= kClipTolerance && std::fabs(a.height - b.height) <= kClipTolerance;
}

// The cells [first, last] of one axis from the box's min and negated max;
// false when the box covers none (NaN included).
// std::floor without the library call where the float holds a fraction;
// beyond 2^23 every float is whole, and NaN goes to std::floor.
inline float Floor(float value)
{
    if (!(std::fabs(value) < 8388608.0f))
        return std::floor(value);
    const float truncated = float(int32_t(value));
    return truncated > value ? truncated - 1.0f : truncated;
}

inline bool CellRange(float min, float negatedMax, int& first, int& last)
{
    const float from = Floor(min / kCanvasDepthCellSize);
    const float to = -Floor(negatedMax / kCanvasDepthCellSize) - 1.0f;
    if (!(from <= to))
        return false;
    first = int(std::clamp(from, float(-kCellLimit), float(kCellLimit)));
    last = int(std::clamp(to, float(-kCellLimit), float(kCellLimit)));
    return true;
}

// Both axes' cells at once where every quotient is below 2^23 (what boxes
// on a canvas have): one division of the four values, and the same floor
// as Floor above, lane by lane; otherwise the scalar form. False when the
// box covers no cell.
inline bool CellRangesOf(const float* minForm, int& x0, int& x1, int& y0, int& y1)
{
    const __m128 quotients = _mm_div_ps(_mm_loadu_ps(minForm), _mm_set1_ps(kCanvasDepthCellSize));
    const __m128 magnitudes = _mm_andnot_ps(_mm_set1_ps(-0.0f), quotients);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitudes, _mm_set1_ps(8388608.0f))) != 0xF)
        return CellRange(minForm[0], minForm[2], x0, x1) && CellRange(minForm[1], minForm[3], y0, y1);
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(quotients));
    const __m128 floors = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, quotients), _mm_set1_ps(1.0f)));
    // (from x, from y, to x, to y): the max lanes negated back, less one.
    const __m128 ends = _mm_sub_ps(_mm_xor_ps(floors, _mm_set1_ps(-0.0f)), _mm_set1_ps(1.0f));
    const __m128 from = _mm_movelh_ps(floors, floors);
    const __m128 to = _mm_movehl_ps(ends, ends);
    if ((_mm_movemask_ps(_mm_cmple_ps(from, to)) & 0x3) != 0x3)
        return false;
    const __m128 ranges = _mm_shuffle_ps(floors, ends, _MM_SHUFFLE(3, 2, 1, 0));
    const __m128i cells = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(ranges, _mm_set1_ps(float(-kCellLimit))), _mm_set1_ps(float(kCellLimit))));
    alignas(16) int32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), cells);
    x0 = values[0];
    y0 = values[1];
    x1 = values[2];
    y1 = values[3];
    return true;
}

// The four tests at once (min aligned); a NaN fails as it would alone.
inline bool Overlaps(const float* min, __m128 max) { return _mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(min), max)) == 0xF; }

// One run of flat elements at a time. The cells each element covers do not
// depend on depths, so they are counted first and every cell gets one
// contiguous range of the run's entry array, kept sorted by key as it fills:
// the depth search reads each cell from its deepest entry down and stops at
// the first overlap or where no entry can raise the depth. The grid spans
// only the cells the run covers; its arrays are kept from run to run.
class CanvasDepthGrid
{
public:
    // Depths base + relative for elements [first, end), into keys; the
    // greatest one given raises greatest.
    void AddRun(const CanvasBatchElement* elements, int first, int end, int base, CanvasSortKey* keys, int& greatest)
    {
        m_Boxes.resize_uninitialized(size_t(end - first));
        int minX = kCellLimit, maxX = -kCellLimit, minY = kCellLimit, maxY = -kCellLimit;
        for (int i = first; i < end; ++i)
        {
            const CanvasBatchElement& element = elements[i];
            CellBox& box = m_Boxes[size_t(i - first)];
            box.valid = CellRangesOf(element.rectMin, box.x0, box.x1, box.y0, box.y1);
            if (!box.valid)
                continue;
            minX = std::min(minX, box.x0);
            maxX = std::max(maxX, box.x1);
            minY = std::min(minY, box.y0);
            maxY = std::max(maxY, box.y1);
        }
        const int columns = maxX >= minX ? maxX - minX + 1 : 0;
        const int rows = maxY >= minY ? maxY - minY + 1 : 0;
        m_Counts.resize_uninitialized(size_t(columns) * size_t(rows));
        std::fill(m_Counts.begin(), m_Counts.end(), 0);
        m_Starts.resize_uninitialized(m_Counts.size());
        int total = 0;
        for (CellBox& box : m_Boxes)
        {
            if (!box.valid)
                continue;
            // From here in the grid's own cells.
            box.x0 -= minX;
            box.x1 -= minX;
            box.y0 -= minY;
            box.y1 -= minY;
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x)
                    ++m_Counts[size_t(y * columns + x)];
            total += (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
        }
        int start = 0;
        for (size_t cell = 0; cell < m_Counts.size(); ++cell)
        {
            m_Starts[cell] = start;
            start += m_Counts[cell];
            m_Counts[cell] = 0; // from here: the entries filled
        }
        m_Rects.resize_uninitialized(size_t(total));
        m_Keys.resize_uninitialized(size_t(total));

        for (int i = first; i < end; ++i)
        {
            const CanvasBatchElement& element = elements[i];
            const CellBox& box = m_Boxes[size_t(i - first)];
            int relative = 0;
            if (box.valid)
            {
                const __m128 maxForm = _mm_loadu_ps(element.rectMax);
                for (int y = box.y0; y <= box.y1; ++y)
                    for (int x = box.x0; x <= box.x1; ++x)
                    {
                        const size_t cell = size_t(y * columns + x);
                        const size_t from = size_t(m_Starts[cell]);
                        // The cell holds its entries in key order, so the
                        // first overlap from the back is the first of the
                        // deepest; entries of depth relative - 1 or less
                        // (keys below floor) cannot raise relative.
                        const uint64_t floor = uint64_t(uint32_t(relative) + 1) << 32;
                        for (size_t n = from + size_t(m_Counts[cell]); n > from && m_Keys[n - 1] >= floor; --n)
                        {
                            if (!Overlaps(m_Rects[n - 1].value, maxForm))
                                continue;
                            const uint64_t best = m_Keys[n - 1];
                            const int32_t bestDepth = int32_t(best >> 32) - 1;
                            const int32_t bestPosition = int32_t(0xFFFFFFFFu - uint32_t(best));
                            relative = std::max(relative, bestDepth + (CannotBatch(elements[bestPosition], element) ? 1 : 0));
                            break;
                        }
                    }
                const uint64_t key = uint64_t(uint32_t(relative) + 1) << 32 | (0xFFFFFFFFu - uint32_t(i));
                for (int y = box.y0; y <= box.y1; ++y)
                    for (int x = box.x0; x <= box.x1; ++x)
                    {
                        const size_t cell = size_t(y * columns + x);
                        // Kept in key order: a new entry mostly has the
                        // greatest key (depths grow in draw order) and stays last.
                        const size_t from = size_t(m_Starts[cell]);
                        size_t n = from + size_t(m_Counts[cell]++);
                        for (; n > from && m_Keys[n - 1] > key; --n)
                        {
                            m_Keys[n] = m_Keys[n - 1];
                            m_Rects[n] = m_Rects[n - 1];
                        }
                        std::copy(element.rectMin, element.rectMin + 4, m_Rects[n].value);
                        m_Keys[n] = key;
                    }
            }
            const int32_t depth = base + relative;
            keys[i] = CanvasSortKey{element.index, depth, element.material, element.texture};
            greatest = std::max(greatest, depth);
        }
    }

private:
    // An entry is a min-form rect and a key, kept in two arrays so that
    // every rect is one aligned load. The key orders entries by depth, then
    // by position backwards: (depth + 1) << 32 | (0xFFFFFFFF - position).
    struct alignas(16) EntryRect
    {
        float value[4];
    };
    struct CellBox
    {
        int x0, x1, y0, y1;
        bool valid;
    };
    dynamic_array<int32_t> m_Counts{kMemTempAlloc};
    dynamic_array<int32_t> m_Starts{kMemTempAlloc};
    dynamic_array<CellBox> m_Boxes{kMemTempAlloc};
    dynamic_array<EntryRect> m_Rects{kMemTempAlloc};
    dynamic_array<uint64_t> m_Keys{kMemTempAlloc};
};

// The build's tint through 8 bits, in the active colour space: the same for
// every element, so worked out once a build.
ColorRGBAf BuildTint(const CanvasBuildSettings& settings)
{
    ColorRGBAf tint(NormalizedToByte(settings.tint.r) / 255.0f, NormalizedToByte(settings.tint.g) / 255.0f,
                    NormalizedToByte(settings.tint.b) / 255.0f, NormalizedToByte(settings.tint.a) / 255.0f);
    return settings.linear ? GammaToLinearSpace(tint) : tint;
}

ColorRGBAf FinalColor(const CanvasBatchElement& element, const ColorRGBAf& tint, bool linear)
{
    const ColorRGBAf color = linear ? GammaToLinearSpace(element.color) : element.color;
    ColorRGBAf result(tint.r * color.r, tint.g * color.g, tint.b * color.b, tint.a * color.a);
    result.a *= element.groupAlpha;
    return result;
}

// Looked up once a rebuild under one lock, not kept in statics (a number
// lives only as long as the registry that gave it) and never queued (a
// temporary name queued before start-up would leave the queue dangling).
struct SubBatchNames
{
    Corvex::FastPropertyName mainTex, textureSampleAdd, useClipRect, clipRect;

    SubBatchNames()
    {
        static const char* const kTexts[] = {"_MainTex", "_TextureSampleAdd", "_UseClipRect", "_ClipRect"};
        int32_t numbers[4];
        Corvex::PropertyNamesToIndices(kTexts, 4, numbers);
        mainTex.index = numbers[0];
        textureSampleAdd.index = numbers[1];
        useClipRect.index = numbers[2];
        clipRect.index = numbers[3];
    }
};

struct BuildContext
{
    const CanvasBatchElement* elements;
    // Positions into elements in draw order; none: elements are in order.
    const int32_t* order;
    int count;
    CanvasBatchData* output;
    CanvasDrawEntry* entries;
    const CanvasBuildSettings* settings;
    SubBatchNames names;
    ColorRGBAf tint;
    int next = 0;

    const CanvasBatchElement& At(int k) const { return elements[order != nullptr ? order[k] : k]; }
};

CanvasSubBatch& TakeSubBatch(CanvasBatchData& output)
{
    if (output.usedSubBatches == int(output.subBatches.size()))
    {
        CanvasSubBatch added;
        added.properties = VELKA_NEW(MaterialPropertyBlock, kMemRenderer)(kMemRenderer);
        output.subBatches.push_back(added);
    }
    CanvasSubBatch& subBatch = output.subBatches[size_t(output.usedSubBatches++)];
    subBatch.properties->Clear();
    subBatch.largeIndices = false;
    return subBatch;
}

void SetSubBatchProperties(const SubBatchNames& names, MaterialPropertyBlock& properties, const CanvasBatchElement& first)
{
    properties.AddPropertyTexture(names.mainTex, kTexDim2D, first.texture);
    properties.AddPropertyVector(names.textureSampleAdd, first.alphaTexture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
    properties.AddPropertyFloat(names.useClipRect, first.clipEnabled ? 1.0f : 0.0f);
    const Rectf& clip = first.clipRect;
    properties.AddPropertyVector(names.clipRect, Vector4f(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height));
}

void AppendEntry(BuildContext& context, const CanvasBatchElement& element, const CanvasSubBatch& subBatch)
{
    CanvasBatchData& output = *context.output;
    CanvasDrawEntry& entry = context.entries[output.entryCount++];
    entry.meshData = element.meshData;
    entry.firstVertex = element.subMesh.firstVertex;
    entry.vertexCount = element.subMesh.vertexCount;
    entry.firstIndexByte = element.subMesh.firstByte;
    entry.indexCount = element.subMesh.indexCount;
    entry.matrix = element.matrix;
    entry.color = FinalColor(element, context.tint, context.settings->linear);
    entry.baseVertex = int32_t(subBatch.range.baseVertex);
    entry.valid = true;
    entry.largeIndices = subBatch.largeIndices;
    output.vertexTotal += int(element.subMesh.vertexCount);
    if (subBatch.largeIndices)
        output.largeIndexTotal += int(element.subMesh.indexCount);
    else
        output.indexTotal += int(element.subMesh.indexCount);
    output.bounds.Encapsulate(element.canvasBounds.m_Min);
    output.bounds.Encapsulate(element.canvasBounds.m_Max);
}

// An element a sub-batch cannot hold: drawn alone with 32-bit indices, or
// kept out (its entry invalid, its mesh reference still handed on).
void BuildOversized(BuildContext& context, CanvasBatch& batch)
{
    const CanvasBatchElement& element = context.At(context.next++);
    CanvasBatchData& output = *context.output;
    if (!context.settings->supports32BitIndices)
    {
        CanvasDrawEntry& entry = context.entries[output.entryCount++];
        entry = CanvasDrawEntry();
        entry.meshData = element.meshData;
        output.oversizedRenderers.push_back(element.rendererInstanceID);
        return;
    }
    CanvasSubBatch& subBatch = TakeSubBatch(output);
    subBatch.largeIndices = true;
    SetSubBatchProperties(context.names, *subBatch.properties, element);
    subBatch.range = DrawBuffersRange{kPrimitiveTriangles, uint32_t(output.largeIndexTotal) * 4, 0, uint32_t(output.vertexTotal), 0, 0, 0};
    AppendEntry(context, element, subBatch);
    subBatch.range.vertexCount = uint32_t(output.vertexTotal) - subBatch.range.baseVertex;
    subBatch.range.indexCount = uint32_t(output.largeIndexTotal) - subBatch.range.firstIndexByte / 4;
    ++batch.subBatchCount;
}

bool JoinsSubBatch(const CanvasBatchElement& first, const CanvasBatchElement& element)
{
    if (element.nestedCanvas || element.material != first.material || element.clipEnabled != first.clipEnabled ||
        element.texture != first.texture || element.alphaTexture != first.alphaTexture)
        return false;
    return !first.clipEnabled || ClipRectsMatch(first.clipRect, element.clipRect);
}

void BuildSubBatch(BuildContext& context, CanvasBatch& batch)
{
    const CanvasBatchElement& first = context.At(context.next);
    // Checked before any index is rebased: past the cap they would wrap.
    if (first.subMesh.vertexCount > kCanvasMaxSubBatchVertices)
    {
        BuildOversized(context, batch);
        return;
    }
    CanvasBatchData& output = *context.output;
    CanvasSubBatch& subBatch = TakeSubBatch(output);
    SetSubBatchProperties(context.names, *subBatch.properties, first);
    subBatch.range = DrawBuffersRange{kPrimitiveTriangles, uint32_t(output.indexTotal) * 2, 0, uint32_t(output.vertexTotal), 0, 0, 0};
    uint32_t vertices = 0;
    do
    {
        const CanvasBatchElement& element = context.At(context.next++);
        AppendEntry(context, element, subBatch);
        vertices += element.subMesh.vertexCount;
    } while (context.next < context.count && JoinsSubBatch(first, context.At(context.next)) &&
             vertices + uint64_t(context.At(context.next).subMesh.vertexCount) <= kCanvasMaxSubBatchVertices);
    subBatch.range.vertexCount = uint32_t(output.vertexTotal) - subBatch.range.baseVertex;
    subBatch.range.indexCount = uint32_t(output.indexTotal) - subBatch.range.firstIndexByte / 2;
    ++batch.subBatchCount;
}
} // namespace canvasbatching

bool CannotBatch(const CanvasBatchElement& earlier, const CanvasBatchElement& current)
{
    using namespace canvasbatching;
    if (&earlier == &current)
        return false;
    if (!current.flat || current.nestedCanvas || earlier.material != current.material || earlier.clipEnabled != current.clipEnabled ||
        earlier.texture != current.texture || earlier.alphaTexture != current.alphaTexture)
        return true;
    return current.clipEnabled && !ClipRectsMatch(earlier.clipRect, current.clipRect);
}

void ComputeCanvasSortKeys(const CanvasBatchElement* elements, int count, CanvasSortKey* keys)
{
    canvasbatching::CanvasDepthGrid grid;
    int greatest = 0;
    int base = 0;
    int i = 0;
    while (i < count)
    {
        if (elements[i].flat && !elements[i].nestedCanvas)
        {
            int end = i + 1;
            while (end < count && elements[end].flat && !elements[end].nestedCanvas)
                ++end;
            grid.AddRun(elements, i, end, base, keys, greatest);
            i = end;
            continue;
        }
        // A run of elements that cannot share depths, each above the last.
        while (i < count && (!elements[i].flat || elements[i].nestedCanvas))
        {
            keys[i] = CanvasSortKey{elements[i].index, ++greatest, 0, 0};
            ++i;
        }
        // The flat elements after it start a new grid one higher.
        if (i < count)
        {
            greatest += 1;
            base = greatest;
        }
    }
}

namespace canvasbatching
{
// Bits that hold every value of [0, range].
inline int BitsFor(uint64_t range)
{
    int bits = 0;
    while (bits < 64 && (range >> bits) != 0)
        ++bits;
    return bits;
}

// Keys whose index is their position, packed into one 64-bit word each when
// the spans of depth, material and texture and the count fit: each field
// less its least value keeps its order, so the words sort as the keys do and
// the low bits give the position back. False when they do not fit.
bool SortPackedOrder(const CanvasSortKey* keys, int count, int32_t* positions)
{
    int32_t minDepth = keys[0].depth, maxDepth = keys[0].depth;
    int32_t minMaterial = keys[0].material, maxMaterial = keys[0].material;
    uint32_t minTexture = keys[0].texture, maxTexture = keys[0].texture;
    for (int i = 1; i < count; ++i)
    {
        const CanvasSortKey& k = keys[i];
        minDepth = std::min(minDepth, k.depth);
        maxDepth = std::max(maxDepth, k.depth);
        minMaterial = std::min(minMaterial, k.material);
        maxMaterial = std::max(maxMaterial, k.material);
        minTexture = std::min(minTexture, k.texture);
        maxTexture = std::max(maxTexture, k.texture);
    }
    const int indexBits = BitsFor(uint64_t(count - 1));
    const int textureBits = BitsFor(uint64_t(maxTexture - minTexture));
    const int materialBits = BitsFor(uint64_t(int64_t(maxMaterial) - minMaterial));
    const int depthBits = BitsFor(uint64_t(int64_t(maxDepth) - minDepth));
    if (indexBits + textureBits + materialBits + depthBits > 64)
        return false;
    const int textureShift = indexBits;
    const int materialShift = textureShift + textureBits;
    const int depthShift = materialShift + materialBits;
    // A shift by 64 (a field of no bits past a full word) is undefined.
    const auto place = [](uint64_t value, int shift) { return shift < 64 ? value << shift : 0; };
    dynamic_array<uint64_t> packed(kMemTempAlloc);
    packed.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const CanvasSortKey& k = keys[i];
        packed[size_t(i)] = place(uint64_t(int64_t(k.depth) - minDepth), depthShift) |
                            place(uint64_t(int64_t(k.material) - minMaterial), materialShift) |
                            place(uint64_t(k.texture - minTexture), textureShift) | uint64_t(i);
    }
    // The words are distinct (the index is in them): any sort gives the one
    // order. They are made in index order, so a stable sort by the bits
    // above the index finishes the job: digit by digit from the lowest of
    // those, when that is fewer passes than a comparison sort takes, with
    // every digit's counts taken in one read.
    const int used = depthShift + depthBits;
    const int keyBits = used - indexBits;
    const int passes = (keyBits + 7) / 8;
    if (passes <= 4 && count >= 64)
    {
        const int width = passes > 0 ? (keyBits + passes - 1) / passes : 0;
        const uint64_t digitMask = (uint64_t(1) << width) - 1;
        uint32_t starts[4][256] = {};
        for (int i = 0; i < count; ++i)
            for (int pass = 0; pass < passes; ++pass)
                ++starts[pass][(packed[size_t(i)] >> (indexBits + pass * width)) & digitMask];
        dynamic_array<uint64_t> spare(kMemTempAlloc);
        spare.resize_uninitialized(size_t(count));
        uint64_t* from = packed.data();
        uint64_t* to = spare.data();
        for (int pass = 0; pass < passes; ++pass)
        {
            const int shift = indexBits + pass * width;
            uint32_t sum = 0;
            for (uint32_t& start : starts[pass])
            {
                const uint32_t n = start;
                start = sum;
                sum += n;
            }
            for (int i = 0; i < count; ++i)
                to[starts[pass][(from[i] >> shift) & digitMask]++] = from[i];
            std::swap(from, to);
        }
        if (from != packed.data())
            std::copy(from, from + count, packed.data());
    }
    else
        std::sort(packed.begin(), packed.end());
    const uint64_t indexMask = indexBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << indexBits) - 1;
    for (int i = 0; i < count; ++i)
        positions[i] = int32_t(packed[size_t(i)] & indexMask);
    return true;
}
} // namespace canvasbatching

void SortCanvasBatchElements(const CanvasBatchElement* input, int count, CanvasBatchElement* output)
{
    if (count <= 0)
        return;
    dynamic_array<int32_t> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    SortCanvasBatchOrder(input, count, order.data());
    for (int i = 0; i < count; ++i)
        output[i] = input[order[size_t(i)]];
}

void SortCanvasBatchOrder(const CanvasBatchElement* input, int count, int32_t* positions)
{
    using namespace canvasbatching;
    if (count <= 0)
        return;
    // The key as two unsigned words that compare as operator< does (signed
    // fields with their sign bit flipped), the position breaking full ties.
    struct Ordered
    {
        uint64_t high;
        uint64_t low;
        int32_t position;
    };
    dynamic_array<CanvasSortKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(size_t(count));
    ComputeCanvasSortKeys(input, count, keys.data());
    constexpr uint32_t kSign = 0x80000000u;
    // Elements numbered by their positions (as the batch chain numbers
    // them) have keys that differ in the index at least: no tie is left for
    // the position to break, and the key alone, one 128-bit word, orders them.
    bool numberedInOrder = true;
    for (int i = 0; i < count && numberedInOrder; ++i)
        numberedInOrder = keys[size_t(i)].index == i;
    if (numberedInOrder && SortPackedOrder(keys.data(), count, positions))
        return;
    if (numberedInOrder)
    {
        using Key = unsigned __int128;
        dynamic_array<Key> ordered(kMemTempAlloc);
        ordered.resize_uninitialized(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const CanvasSortKey& k = keys[size_t(i)];
            const uint64_t high = uint64_t(uint32_t(k.depth) ^ kSign) << 32 | (uint32_t(k.material) ^ kSign);
            ordered[size_t(i)] = Key(high) << 64 | (uint64_t(k.texture) << 32 | (uint32_t(i) ^ kSign));
        }
        std::sort(ordered.begin(), ordered.end());
        for (int i = 0; i < count; ++i)
            positions[i] = int32_t(uint32_t(ordered[size_t(i)]) ^ kSign);
        return;
    }
    dynamic_array<Ordered> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const CanvasSortKey& k = keys[size_t(i)];
        order[size_t(i)] = Ordered{uint64_t(uint32_t(k.depth) ^ kSign) << 32 | (uint32_t(k.material) ^ kSign),
                                   uint64_t(k.texture) << 32 | (uint32_t(k.index) ^ kSign), i};
    }
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return a.position < b.position;
    });
    for (int i = 0; i < count; ++i)
        positions[i] = order[size_t(i)].position;
}

void BuildCanvasBatches(const CanvasBatchElement* sorted, int count, CanvasBatchData& output, CanvasDrawEntry* entries,
                        const CanvasBuildSettings& settings)
{
    BuildCanvasBatchesInOrder(sorted, nullptr, count, output, entries, settings);
}

void BuildCanvasBatchesInOrder(const CanvasBatchElement* elements, const int32_t* order, int count, CanvasBatchData& output,
                               CanvasDrawEntry* entries, const CanvasBuildSettings& settings)
{
    using namespace canvasbatching;
    output.batches.clear();
    output.oversizedRenderers.clear();
    output.usedSubBatches = 0;
    output.vertexTotal = 0;
    output.indexTotal = 0;
    output.largeIndexTotal = 0;
    output.largeIndexByteOffset = 0;
    output.entryCount = 0;
    output.bounds = MinMaxAABB();
    BuildContext context{elements, order, count, &output, entries, &settings, SubBatchNames(), BuildTint(settings)};
    while (context.next < count)
    {
        const CanvasBatchElement& current = context.At(context.next);
        CanvasBatch batch;
        if (current.nestedCanvas)
        {
            batch.nestedCanvas = true;
            CanvasDrawEntry& entry = entries[output.entryCount++];
            entry = CanvasDrawEntry();
            entry.meshData = current.meshData;
            ++context.next;
            output.batches.push_back(batch);
            continue;
        }
        batch.material = current.material;
        batch.firstSubBatch = output.usedSubBatches;
        do
            BuildSubBatch(context, batch);
        while (context.next < count && !context.At(context.next).nestedCanvas && context.At(context.next).material == batch.material);
        // An oversized element left out may leave nothing to draw.
        if (batch.subBatchCount > 0)
            output.batches.push_back(batch);
    }
    // The 32-bit region follows the 16-bit indices, 4-aligned.
    output.largeIndexByteOffset = (uint32_t(output.indexTotal) * 2 + 3) & ~3u;
    for (int i = 0; i < output.usedSubBatches; ++i)
        if (output.subBatches[size_t(i)].largeIndices)
            output.subBatches[size_t(i)].range.firstIndexByte += output.largeIndexByteOffset;
}

void CanvasBatchData::ReleaseBatches()
{
    for (CanvasSubBatch& subBatch : subBatches)
        VELKA_DELETE(subBatch.properties, kMemRenderer);
    subBatches = dynamic_array<CanvasSubBatch>(kMemRenderer);
    batches = dynamic_array<CanvasBatch>(kMemRenderer);
    usedSubBatches = 0;
    vertexTotal = 0;
    indexTotal = 0;
    largeIndexTotal = 0;
    entryCount = 0;
    bounds = MinMaxAABB();
}

void ReportOversizedCanvasElements(CanvasBatchData& output)
{
    for (int32_t id : output.oversizedRenderers)
    {
        if (std::find(output.warnedRenderers.begin(), output.warnedRenderers.end(), id) != output.warnedRenderers.end())
            continue;
        output.warnedRenderers.push_back(id);
        Object* object = Object::IDToPointer(id);
        const char* name = object != nullptr ? object->GetName() : "";
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, id,
                                   "Canvas element of game object \"%s\" has more than 65535 vertices and this device has no 32-bit "
                                   "indices; it is not drawn.",
                                   name);
    }
}
