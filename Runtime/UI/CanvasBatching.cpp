#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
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
bool CellRange(float min, float negatedMax, int& first, int& last)
{
    const float from = std::floor(min / kCanvasDepthCellSize);
    const float to = -std::floor(negatedMax / kCanvasDepthCellSize) - 1.0f;
    if (!(from <= to))
        return false;
    first = int(std::clamp(from, float(-kCellLimit), float(kCellLimit)));
    last = int(std::clamp(to, float(-kCellLimit), float(kCellLimit)));
    return true;
}

bool Overlaps(const float* min, const float* max) { return min[0] < max[0] && min[1] < max[1] && min[2] < max[2] && min[3] < max[3]; }

class CanvasDepthGrid
{
public:
    int base = 0;

    // The element's depth (base + relative), after adding it to its cells.
    int32_t Insert(const CanvasBatchElement* elements, int position)
    {
        const CanvasBatchElement& element = elements[position];
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        if (!CellRange(element.rectMin[0], element.rectMin[2], x0, x1) || !CellRange(element.rectMin[1], element.rectMin[3], y0, y1))
            return base;
        int relative = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
            {
                Cell& cell = m_Cells[{x, y}];
                const Entry* best = nullptr;
                for (const Entry& entry : cell)
                    if (Overlaps(entry.rectMin, element.rectMax) && (best == nullptr || entry.depth > best->depth))
                        best = &entry;
                if (best != nullptr)
                    relative = std::max(relative, best->depth + (CannotBatch(elements[best->position], element) ? 1 : 0));
            }
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
            {
                Entry entry;
                std::copy(element.rectMin, element.rectMin + 4, entry.rectMin);
                entry.depth = relative;
                entry.position = position;
                m_Cells[{x, y}].push_back(entry);
            }
        return base + relative;
    }

    void Restart(int newBase)
    {
        m_Cells.clear();
        base = newBase;
    }

private:
    struct Entry
    {
        float rectMin[4];
        int32_t depth;
        int32_t position;
    };
    using Cell = std::vector<Entry, stl_allocator<Entry, MemLabelIdentifier::kMemTempAlloc>>;
    using CellKey = std::pair<int32_t, int32_t>;
    std::map<CellKey, Cell, std::less<CellKey>, stl_allocator<std::pair<const CellKey, Cell>, MemLabelIdentifier::kMemTempAlloc>> m_Cells;
};

ColorRGBAf FinalColor(const CanvasBatchElement& element, const CanvasBuildSettings& settings)
{
    ColorRGBAf tint(NormalizedToByte(settings.tint.r) / 255.0f, NormalizedToByte(settings.tint.g) / 255.0f,
                    NormalizedToByte(settings.tint.b) / 255.0f, NormalizedToByte(settings.tint.a) / 255.0f);
    ColorRGBAf color = element.color;
    if (settings.linear)
    {
        tint = GammaToLinearSpace(tint);
        color = GammaToLinearSpace(color);
    }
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
    const CanvasBatchElement* sorted;
    int count;
    CanvasBatchData* output;
    CanvasDrawEntry* entries;
    const CanvasBuildSettings* settings;
    SubBatchNames names;
    int next = 0;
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
    entry.color = FinalColor(element, *context.settings);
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
    const CanvasBatchElement& element = context.sorted[context.next++];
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
    const CanvasBatchElement& first = context.sorted[context.next];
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
        const CanvasBatchElement& element = context.sorted[context.next++];
        AppendEntry(context, element, subBatch);
        vertices += element.subMesh.vertexCount;
    } while (context.next < context.count && JoinsSubBatch(first, context.sorted[context.next]) &&
             vertices + uint64_t(context.sorted[context.next].subMesh.vertexCount) <= kCanvasMaxSubBatchVertices);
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
    int i = 0;
    while (i < count)
    {
        const CanvasBatchElement& element = elements[i];
        if (element.flat && !element.nestedCanvas)
        {
            const int32_t depth = grid.Insert(elements, i);
            keys[i] = CanvasSortKey{element.index, depth, element.material, element.texture};
            greatest = std::max(greatest, depth);
            ++i;
            continue;
        }
        // A run of elements that cannot share depths, each above the last.
        while (i < count && (!elements[i].flat || elements[i].nestedCanvas))
        {
            keys[i] = CanvasSortKey{elements[i].index, ++greatest, 0, 0};
            ++i;
        }
        if (i < count)
        {
            greatest += 1;
            grid.Restart(greatest);
        }
    }
}

void SortCanvasBatchElements(const CanvasBatchElement* input, int count, CanvasBatchElement* output)
{
    if (count <= 0)
        return;
    struct Ordered
    {
        CanvasSortKey key;
        int32_t position;
    };
    dynamic_array<CanvasSortKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(size_t(count));
    ComputeCanvasSortKeys(input, count, keys.data());
    dynamic_array<Ordered> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = Ordered{keys[size_t(i)], i};
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) { return a.key < b.key; });
    for (int i = 0; i < count; ++i)
        output[i] = input[order[size_t(i)].position];
}

void BuildCanvasBatches(const CanvasBatchElement* sorted, int count, CanvasBatchData& output, CanvasDrawEntry* entries,
                        const CanvasBuildSettings& settings)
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
    BuildContext context{sorted, count, &output, entries, &settings, SubBatchNames()};
    while (context.next < count)
    {
        const CanvasBatchElement& current = sorted[context.next];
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
        while (context.next < count && !sorted[context.next].nestedCanvas && sorted[context.next].material == batch.material);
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
