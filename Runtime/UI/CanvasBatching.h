#pragma once
// Turning a canvas's batch elements (one per draw slot, in draw order) into
// draw calls: the sort step gives every element a depth over a 120-unit
// overlap grid and orders the elements by depth, material, texture and
// position; the build step groups the sorted elements into batches of one
// material and sub-batches of one texture and clip state, at most 65,535
// vertices each, and writes one draw entry per element for the geometry job.
// Threading: both steps run on a job worker, one after the other; they touch
// only their arguments. The batch output belongs to the main thread outside
// the canvas's job chain.
// Ownership: elements and draw entries carry one mesh-data reference each;
// the build step hands it from element to entry, the geometry job drops it.
// The output owns its pooled property blocks.
// Errors: an element of more than 65,535 vertices cannot be addressed by the
// 16-bit index buffer. It gets a sub-batch of its own drawn with 32-bit
// indices when the device has them, else it is left out and its renderer
// listed in the output, for one warning on the main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Meshes/Mesh.h"

class MaterialPropertyBlock;
class VertexBuffer;
class IndexBuffer;
class VertexDeclaration;

// The most vertices one 16-bit sub-batch addresses.
inline constexpr uint32_t kCanvasMaxSubBatchVertices = 65535;
// Edge of one cell of the depth grid, in canvas units.
inline constexpr float kCanvasDepthCellSize = 120.0f;

struct CanvasBatchElement
{
    int32_t material = 0;
    TextureID texture = 0;
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    float rectMin[4] = {};
    float rectMax[4] = {};
    MinMaxAABB canvasBounds;
    ColorRGBAf color{1, 1, 1, 1};
    float groupAlpha = 1;
    Rectf clipRect{0, 0, 0, 0};
    bool alphaTexture = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;
    bool visible = true;
    // The canvas renderer the element comes from (0 for none), for messages.
    int32_t rendererInstanceID = 0;
};

struct CanvasSortKey
{
    int32_t index;
    int32_t depth;
    int32_t material;
    uint32_t texture;
};

// Depth, then material, then texture, then index.
bool operator<(const CanvasSortKey& a, const CanvasSortKey& b);

// Whether current may not share a depth with an overlapping earlier element.
bool CannotBatch(const CanvasBatchElement& earlier, const CanvasBatchElement& current);

// The sort keys of count elements, in array order.
void ComputeCanvasSortKeys(const CanvasBatchElement* elements, int count, CanvasSortKey* keys);
// The sort step: output receives the count elements in key order.
void SortCanvasBatchElements(const CanvasBatchElement* input, int count, CanvasBatchElement* output);
// The same order as positions into input: positions[k] is the element
// that SortCanvasBatchElements puts at k.
void SortCanvasBatchOrder(const CanvasBatchElement* input, int count, int32_t* positions);

struct CanvasBatch
{
    bool nestedCanvas = false;
    int32_t material = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

struct CanvasSubBatch
{
    MaterialPropertyBlock* properties = nullptr;
    DrawBuffersRange range{};
    // Drawn with 32-bit indices (an element past the 16-bit cap).
    bool largeIndices = false;
};

struct CanvasDrawEntry
{
    SharedMeshData* meshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    ColorRGBAf color{1, 1, 1, 1};
    int32_t baseVertex = 0;
    bool valid = false;
    // Its indices are written as 32-bit ones (the large-index region).
    bool largeIndices = false;
};

// A canvas's batches and buffers, kept from one rebuild to the next.
struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches{kMemRenderer};
    // The pool: entries up to usedSubBatches are this rebuild's.
    dynamic_array<CanvasSubBatch> subBatches{kMemRenderer};
    int usedSubBatches = 0;
    int vertexTotal = 0;
    int indexTotal = 0;
    // 32-bit indices, written after the 16-bit ones from this 4-aligned
    // byte offset of the one index buffer.
    int largeIndexTotal = 0;
    uint32_t largeIndexByteOffset = 0;
    int entryCount = 0;
    MinMaxAABB bounds;
    // Renderers left out of the last rebuild for their vertex count.
    dynamic_array<int32_t> oversizedRenderers{kMemRenderer};
    // Renderers already warned about, so each is named once.
    dynamic_array<int32_t> warnedRenderers{kMemRenderer};
    // The device buffers of the geometry job (see CanvasBatchJobs.h).
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    int vertexBufferBytes = 0;
    int indexBufferBytes = 0;
    uint32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    // The last rebuild's prepare group (its completion builds), and the
    // geometry job's fence.
    JobFence jobFence;
    uint32_t geometryFence = 0;
    // Whether the device draws 32-bit indices, for elements past the cap.
    bool supports32BitIndices = false;

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { ReleaseBatches(); }

    // Pooled property blocks deleted, arrays freed, counts 0 (the buffers
    // are the device's: ClearCanvasBatchData).
    void ReleaseBatches();
};

struct CanvasBuildSettings
{
    // Red, green, blue and alpha; passed through 8 bits.
    ColorRGBAf tint{1, 1, 1, 1};
    bool linear = false;
    bool supports32BitIndices = false;
};

// The build step: batches, sub-batches and their property blocks into
// output, count draw entries into entries.
void BuildCanvasBatches(const CanvasBatchElement* sorted, int count, CanvasBatchData& output, CanvasDrawEntry* entries,
                        const CanvasBuildSettings& settings);
// The same from unsorted elements and their order (from SortCanvasBatchOrder).
void BuildCanvasBatchesInOrder(const CanvasBatchElement* elements, const int32_t* order, int count, CanvasBatchData& output,
                               CanvasDrawEntry* entries, const CanvasBuildSettings& settings);

// Main thread, after the chain: one warning for each renderer newly listed
// as too large, naming its game object.
void ReportOversizedCanvasElements(CanvasBatchData& output);
