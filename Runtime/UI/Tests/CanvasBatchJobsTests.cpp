// The canvas batch job chain: which slots become elements, the prepare
// ranges, the canvas vertex written from a mesh (defaults, colour,
// normals), rebased indices in the device buffers, and canvases rebuilt on
// the workers through their updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/Tests/CanvasBatchTestSupport.h"

namespace
{
// n vertices of the given channels, vertex i at (i, 2i, 0); indices as given.
SharedMeshData* MakeMeshData(uint32_t vertexCount, uint32_t channels, const std::vector<uint16_t>& indices)
{
    // The new block starts with one reference, which belongs to the caller. Each test gives it
    // back with ReleaseSharedMeshData after its records have dropped theirs.
    SharedMeshData* data = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(kMemVertexData);
    data->m_VertexData.Resize(vertexCount, channels, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    // A channel mask without 0x01 has no position channel. The pointer is then null and the
    // positions are skipped.
    if (uint8_t* p = data->m_VertexData.GetChannelPointer(kShaderChannelVertex))
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const float v[3] = {float(i), float(2 * i), 0};
            // Steps by the channel's stride, not by 12 bytes, because other channels may sit
            // between one vertex's position and the next.
            std::memcpy(p + size_t(data->m_VertexData.GetChannelStride(kShaderChannelVertex)) * i, v, 12);
        }
    // Indices are 16 bits wide and the buffer is sized in bytes, hence the factor of two here and
    // in the copy.
    data->m_IndexBuffer.resize(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    return data;
}

// Copies sizeof(T) bytes, so T must have exactly the size of the channel's value. A wider type
// would run into whatever lies behind it.
template<class T>
void SetChannel(SharedMeshData& data, ShaderChannel channel, uint32_t vertex, const T& value)
{
    uint8_t* p = data.m_VertexData.GetChannelPointer(channel);
    // A fatal assertion leaves only this helper. The calling test records the failure but carries
    // on.
    ASSERT_NE(p, nullptr);
    std::memcpy(p + size_t(data.m_VertexData.GetChannelStride(channel)) * vertex, &value, sizeof(T));
}

// The byte layout FillCanvasVertices writes, as a struct the tests can read: 12 + 12 + 4 + 8 + 8 +
// 16 = 60 bytes. No member needs more than four-byte alignment, so there is no padding between
// them.
struct CanvasVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv0[2];
    float uv1[2];
    float tangent[4];
};
// Fill and the buffer checks reinterpret raw bytes as this struct, so a change to the canvas
// vertex must be made here as well.
static_assert(sizeof(CanvasVertex) == kCanvasVertexStride);

std::vector<CanvasVertex> Fill(SharedMeshData* data, const Matrix4x4f& matrix, const ColorRGBAf& color, bool swizzle = false,
                               bool linear = false)
{
    // Draws the whole mesh as one entry: the first vertex stays at the entry's default and the
    // count is the mesh's own. The entry only borrows the mesh; the caller's reference keeps it
    // alive during the fill.
    CanvasDrawEntry entry;
    entry.meshData = data;
    entry.vertexCount = data->m_VertexData.GetVertexCount();
    entry.matrix = matrix;
    entry.color = color;
    std::vector<CanvasVertex> out(entry.vertexCount);
    FillCanvasVertices(entry, reinterpret_cast<uint8_t*>(out.data()), swizzle, linear);
    return out;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A record of one quad-sized box drawing slots of data with the material.
CanvasRenderRecord Record(SharedMeshData* data, int material, uint32_t vertices, uint32_t indices)
{
    // The record takes its own reference through SetMeshData. Tests therefore call
    // SetMeshData(nullptr) on each record before they release the mesh.
    CanvasRenderRecord record;
    record.SetMeshData(data);
    record.slotCount = 1;
    record.materials[0] = material;
    record.subMeshes[0].vertexCount = vertices;
    record.subMeshes[0].indexCount = indices;
    record.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    // The canvas bounds are derived from localBounds and the matrix, so this call must come after
    // either of them changes.
    record.UpdateCanvasBounds();
    return record;
}
} // namespace

// Each row starts from the same drawable record and changes one thing, so a failure points at a
// single rule for what counts as drawable.
TEST_F(CanvasBatchJobsTest, OnlyDrawableSlotsBecomeVisibleElements)
{
    SharedMeshData* data = MakeMeshData(4, 0x01, {0, 1, 2});
    const int live = m_Material->GetInstanceID();
    const struct
    {
        const char* name;
        void (*change)(CanvasRenderRecord&);
        int slot;
        bool visible;
    } cases[] = {
        {"drawable", [](CanvasRenderRecord&) {}, 0, true},
        {"material not live", [](CanvasRenderRecord& r) { r.materials[0] = 987654; }, 0, false},
        {"no material", [](CanvasRenderRecord& r) { r.materials[0] = 0; }, 0, false},
        {"empty mesh", [](CanvasRenderRecord& r) { r.subMeshes[0].vertexCount = 0; }, 0, false},
        {"no indices", [](CanvasRenderRecord& r) { r.subMeshes[0].indexCount = 0; }, 0, false},
        {"no mesh data", [](CanvasRenderRecord& r) { r.SetMeshData(nullptr); }, 0, false},
        {"zero width",
         [](CanvasRenderRecord& r) {
             // Both x values are 5, which leaves a box of no width. The derived bounds must be
             // refreshed, or the element would still be judged by the old ones.
             r.localBounds = MinMaxAABB(Vector3f(5, 0, 0), Vector3f(5, 10, 0));
             r.UpdateCanvasBounds();
         },
         0, false},
        {"culled", [](CanvasRenderRecord& r) { r.cull = true; }, 0, false},
        {"zero colour alpha", [](CanvasRenderRecord& r) { r.color.a = 0; }, 0, false},
        {"zero group alpha", [](CanvasRenderRecord& r) { r.groupAlpha = 0; }, 0, false},
        {"slot past the count", [](CanvasRenderRecord&) {}, 1, false},
        {"nested canvas, no slots",
         [](CanvasRenderRecord& r) {
             // A nested canvas yields a visible element at slot 0 although it has no slots, since
             // it stands for another canvas and not for geometry.
             r.nestedCanvas = true;
             r.slotCount = 0;
         },
         0, true},
    };
    for (const auto& c : cases)
    {
        // Built anew for every row, so that changes do not pile up from one case to the next.
        CanvasRenderRecord record = Record(data, live, 4, 3);
        c.change(record);
        // Read after the change, because dropping the record's mesh lowers the count too. The
        // difference below is then only what MakeBatchElement took.
        const int before = data->GetRefCount();
        CanvasBatchElement element;
        MakeBatchElement(c.slot, record, FindLiveCanvasSlots(record), element);
        EXPECT_EQ(element.visible, c.visible) << c.name;
        // A drawn element keeps the mesh alive until the geometry job; others hold nothing.
        const bool holds = c.visible && !record.nestedCanvas;
        EXPECT_EQ(data->GetRefCount() - before, holds ? 1 : 0) << c.name;
        EXPECT_EQ(element.meshData, holds ? data : nullptr) << c.name;
        if (holds)
            ReleaseSharedMeshData(element.meshData);
        // Slot 1 of a record with one slot lies outside its list, so no material may be picked up
        // from there.
        if (c.slot >= 1)
        {
            EXPECT_EQ(element.material, 0) << c.name;
        }
        // Returns the record's reference, which brings the count back to the test's own before the
        // next row.
        record.SetMeshData(nullptr);
    }
    ReleaseSharedMeshData(data);
}

// More materials than a rebuild keeps in mind at once, a third of them
// destroyed, with material 0 and an ID never made, in random order over one
// canvas: inline and on the workers, exactly the records of live materials
// are drawn, each in a batch of its own material.
TEST_F(CanvasBatchJobsTest, OnlyRecordsOfLiveMaterialsAreDrawnAmongMany)
{
    // One mesh serves all 700 records, so only the material decides whether a record is drawn.
    SharedMeshData* data = MakeMeshData(4, 0x01, {0, 1, 2});
    std::vector<int> ids;
    std::vector<Velka::Material*> kept;
    std::map<int, bool> live;
    // Every third material, starting with the first, is destroyed: 30 of 90 go and 60 stay. Their
    // IDs remain in the list, so records can name materials that no longer exist.
    for (int m = 0; m < 90; ++m)
    {
        Velka::Material* material = MakeMaterial();
        ids.push_back(material->GetInstanceID());
        // The ID has to be read before the material is destroyed below.
        live[ids.back()] = m % 3 != 0;
        if (m % 3 == 0)
            DestroySingleObject(material);
        else
            kept.push_back(material);
    }
    ids.push_back(0);
    ids.push_back(987654);
    // A fixed seed gives the same canvas on every run, so a failure can be repeated.
    std::mt19937 random(77);
    std::vector<CanvasRenderRecord> records(700);
    std::map<int, uint32_t> expected;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const int material = ids[random() % ids.size()];
        records[i] = Record(data, material, 4, 3);
        records[i].ownIndex = int(i);
        // For 0 and the unknown ID the lookup adds an entry holding false, so they count as dead.
        // Dead materials get no key in expected, and one that was drawn would show up as an extra
        // key.
        if (live[material])
            expected[material] += 4;
    }
    CreateJobQueue(2);
    // The two limits force the two ways of running: kUnknownWork runs the groups inline and 0
    // hands them to the workers.
    for (const uint32_t limit : {JobQueue::kUnknownWork, 0u})
    {
        const uint32_t saved = JobQueue::SetInlineWorkLimitForTests(limit);
        CanvasBatchData batches;
        ScheduleCanvasBatchJobs(batches, m_Device, int(records.size()), records.data(), 1.0f, int(records.size()) * 4,
                                int(records.size()) * 3);
        // The batches are written by the jobs, so they may be read only after this wait. The
        // changed limit also stays in force until the jobs are done.
        WaitForCanvasBatchJobs(batches, &m_Device);
        JobQueue::SetInlineWorkLimitForTests(saved);
        std::map<int, uint32_t> drawn;
        // Sums vertices per material over all sub-batches, because one material can be spread over
        // several batches. Each drawn record adds its 4 vertices once.
        for (const CanvasBatch& batch : batches.batches)
            for (int b = 0; b < batch.subBatchCount; ++b)
                drawn[batch.material] += batches.subBatches[size_t(batch.firstSubBatch + b)].range.vertexCount;
        EXPECT_EQ(drawn, expected) << "inline limit " << limit;
        ClearCanvasBatchData(batches, &m_Device);
    }
    for (CanvasRenderRecord& r : records)
        r.SetMeshData(nullptr);
    // Only the survivors are left to destroy; the others went while the list was being built.
    for (Velka::Material* material : kept)
        DestroySingleObject(material);
    ReleaseSharedMeshData(data);
}

TEST_F(CanvasBatchJobsTest, PrepareRangesFollowTheWorkers)
{
    JobRange ranges[kCanvasMaxPrepareJobs];
    // Must come before CreateJobQueue: without workers even 3000 records stay in a single range.
    EXPECT_EQ(ConfigureCanvasPrepareRanges(ranges, 3000), 1) << "no workers";
    CreateJobQueue(3);
    // The rows fit one range for each 1,024 records, rounded up: 1024 gives 1, 1025 gives 2 and
    // 3000 gives 3. 100000 would give 98 but stops at 8.
    const struct
    {
        int records;
        int ranges;
    } cases[] = {{3000, 3}, {1024, 1}, {1025, 2}, {100000, 8}};
    for (const auto& c : cases)
    {
        const int count = ConfigureCanvasPrepareRanges(ranges, c.records);
        EXPECT_EQ(count, c.ranges) << c.records;
        // Each range has to start where the previous one ended. With the sum check below, this
        // shows that no record is missed or prepared twice.
        int covered = 0;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].start, covered) << c.records;
            covered += ranges[i].count;
        }
        EXPECT_EQ(covered, c.records);
    }
}

TEST_F(CanvasBatchJobsTest, VerticesTakeDefaultsColourAndTransform)
{
    // Positions only: every other channel takes its default.
    SharedMeshData* bare = MakeMeshData(2, 0x01, {});
    Matrix4x4f move = Matrix4x4f::identity;
    // Element (0, 3) is the x translation. Vertex 1 lies at (1, 2, 0), so it ends up at x = 101
    // with y unchanged.
    move.Get(0, 3) = 100;
    const std::vector<CanvasVertex> plain = Fill(bare, move, ColorRGBAf(1, 1, 1, 0.5f));
    EXPECT_EQ(plain[1].position[0], 101.0f);
    EXPECT_EQ(plain[1].position[1], 2.0f);
    EXPECT_EQ(std::vector<float>(plain[1].normal, plain[1].normal + 3), (std::vector<float>{0, 0, -1}));
    // A mesh without colours counts as white. The tint's alpha of 0.5 gives 0.5 * 255 + 0.5 = 128
    // after truncation.
    EXPECT_EQ(std::vector<uint8_t>(plain[1].color, plain[1].color + 4), (std::vector<uint8_t>{255, 255, 255, 128}));
    // The range runs from the start of uv0 to the end of uv1, which follows it directly, so four
    // floats are compared at once.
    EXPECT_EQ(std::vector<float>(plain[1].uv0, plain[1].uv1 + 2), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(plain[1].tangent, plain[1].tangent + 4), (std::vector<float>{1, 0, 0, -1}));
    ReleaseSharedMeshData(bare);

    // This mask holds all the channels a canvas vertex has, so none of the defaults checked above
    // can hide a wrong read.
    SharedMeshData* coloured = MakeMeshData(1, 0x07 | 0x18 | 0x80, {});
    SetChannel(*coloured, kShaderChannelColor, 0, ColorRGBA32(255, 128, 0, 255));
    SetChannel(*coloured, kShaderChannelNormal, 0, Vector3f(0, 1, 0));
    SetChannel(*coloured, kShaderChannelTangent, 0, Vector4f(0, 1, 0, 1));
    SetChannel(*coloured, kShaderChannelTexCoord0, 0, Vector2f(0.25f, 0.75f));
    // The tint is white with half alpha in every row, so only the alpha byte drops to 128. In
    // linear mode just the green byte changes, since 0 and 255 map to themselves and alpha is not
    // converted.
    const struct
    {
        bool swizzle;
        bool linear;
        std::vector<uint8_t> bytes;
    } colours[] = {
        {false, false, {255, 128, 0, 128}},
        // Swizzled sources hold red in bits 16-23 and are written back there.
        {true, false, {255, 128, 0, 128}},
        {false, true, {255, uint8_t(int(GammaToLinearSpace(128 / 255.0f) * 255 + 0.5f)), 0, 128}},
    };
    for (const auto& c : colours)
    {
        const std::vector<CanvasVertex> v = Fill(coloured, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 0.5f), c.swizzle, c.linear);
        EXPECT_EQ(std::vector<uint8_t>(v[0].color, v[0].color + 4), c.bytes) << c.swizzle << c.linear;
        EXPECT_EQ(v[0].uv0[0], 0.25f);
        EXPECT_EQ(v[0].uv0[1], 0.75f);
    }
    // A tint without blue shows which byte each variant takes for red.
    SetChannel(*coloured, kShaderChannelColor, 0, ColorRGBA32(10, 20, 30, 255));
    // The tint's blue factor is 0. In a swizzled source, blue sits in the lowest byte, so the 10
    // is cleared and the 30 counts as red; in a straight source it is the 30 that goes.
    const std::vector<CanvasVertex> swizzled = Fill(coloured, Matrix4x4f::identity, ColorRGBAf(1, 1, 0, 1), true);
    EXPECT_EQ(std::vector<uint8_t>(swizzled[0].color, swizzled[0].color + 4), (std::vector<uint8_t>{0, 20, 30, 255}));
    const std::vector<CanvasVertex> straight = Fill(coloured, Matrix4x4f::identity, ColorRGBAf(1, 1, 0, 1), false);
    EXPECT_EQ(std::vector<uint8_t>(straight[0].color, straight[0].color + 4), (std::vector<uint8_t>{10, 20, 0, 255}));

    // Uniform scale keeps unit normals; scale along x alone does not renormalise.
    Matrix4x4f uniform = Matrix4x4f::identity;
    // Directions are divided by the length of the matrix's first column. Here that is 2, so the
    // normal (0, 1, 0) becomes (0, 2, 0) and then (0, 1, 0) again.
    uniform.Get(0, 0) = uniform.Get(1, 1) = uniform.Get(2, 2) = 2;
    const std::vector<CanvasVertex> scaled = Fill(coloured, uniform, ColorRGBAf(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(Length(scaled[0].normal), 1.0f);
    EXPECT_FLOAT_EQ(Length(scaled[0].tangent), 1.0f);
    // The fourth tangent component is a sign, not a direction, and must pass through the matrix
    // untouched.
    EXPECT_EQ(scaled[0].tangent[3], 1.0f);
    Matrix4x4f stretch = Matrix4x4f::identity;
    stretch.Get(0, 0) = 2;
    SetChannel(*coloured, kShaderChannelNormal, 0, Vector3f(0, 1, 0));
    const std::vector<CanvasVertex> stretched = Fill(coloured, stretch, ColorRGBAf(1, 1, 1, 1));
    // s = 1/2 from the first column: the untouched y axis shrinks.
    EXPECT_FLOAT_EQ(stretched[0].normal[1], 0.5f);
    ReleaseSharedMeshData(coloured);
}

// Random meshes of every mix of full channels, from a random first vertex,
// under random matrices and tints, in every colour mode: the bytes the
// fill writes are those of a plain vertex-by-vertex computation.
TEST_F(CanvasBatchJobsTest, RandomFullChannelVerticesMatchAPlainComputation)
{
    // The expected bytes are worked out here from scratch, sharing only GammaToLinearSpace with
    // the fill. Changes to the fill's arithmetic must keep the rounding, or this comparison fails.
    std::mt19937 random(20261231);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // Channel bits that may or may not be present; positions are decided apart, per round.
    const uint32_t optional[] = {0x02, 0x04, 0x08, 0x10, 0x80};
    // The plain conversion of one colour channel (bits at shift).
    const auto convert = [](uint32_t c, int shift, bool gamma, float tint) {
        // Takes one byte to 0..1, tints it and rounds it back into place. A byte of 128 with a
        // tint of 0.5 gives 0.251, then 64.
        float v = float((c >> shift) & 0xFF) / 255.0f;
        if (gamma)
            v = GammaToLinearSpace(v);
        // Tints may be negative or above 1. Without the clamp, the conversion back could leave the
        // byte and spill into its neighbours.
        v = std::clamp(v * tint, 0.0f, 1.0f);
        return uint32_t(int(v * 255.0f + 0.5f)) << shift;
    };
    for (int round = 0; round < 64; ++round)
    {
        // Every fourth round starts without positions, which covers meshes whose vertices all land
        // on the matrix's translation.
        uint32_t channels = round % 4 == 0 ? 0 : 0x01;
        for (uint32_t c : optional)
            channels |= random() % 2 ? c : 0;
        // With no channel drawn at all the mesh would hold no vertex data, so it gets colours.
        if (channels == 0)
            channels = 0x04;
        const uint32_t vertexCount = 1 + random() % 40;
        SharedMeshData* data = MakeMeshData(vertexCount, channels, {});
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            if (channels & 0x01)
                SetChannel(*data, kShaderChannelVertex, i, Vector3f(value(random), value(random), value(random)));
            if (channels & 0x02)
                SetChannel(*data, kShaderChannelNormal, i, Vector3f(value(random), value(random), value(random)));
            // One draw in four takes a fixed colour, so that equal colours also turn up on
            // neighbouring vertices. The cast matters: the generator's result type may be wider
            // than 32 bits, and SetChannel would copy all of it.
            if (channels & 0x04)
                SetChannel(*data, kShaderChannelColor, i, uint32_t(random() % 4 == 0 ? 0x80FF4010u : random()));
            if (channels & 0x08)
                SetChannel(*data, kShaderChannelTexCoord0, i, Vector2f(value(random), value(random)));
            if (channels & 0x10)
                SetChannel(*data, kShaderChannelTexCoord1, i, Vector2f(value(random), value(random)));
            if (channels & 0x80)
                SetChannel(*data, kShaderChannelTangent, i, Vector4f(value(random), value(random), value(random), value(random)));
        }
        CanvasDrawEntry entry;
        entry.meshData = data;
        // The first vertex is at most vertexCount - 1, which leaves at least one to write: 40
        // vertices starting at 39 leave one.
        entry.firstVertex = random() % vertexCount;
        entry.vertexCount = vertexCount - entry.firstVertex;
        // All sixteen values are random, the bottom row too. The computation below never reads
        // that row, so the fill must ignore it as well.
        for (float& m : entry.matrix.m_Data)
            m = value(random);
        // Red lies within 0..1, green is exactly 1, blue can be negative or up to 3, and alpha
        // reaches 299 / 255. Both ends of the clamp are therefore exercised.
        entry.color = ColorRGBAf(float(random() % 256) / 255.0f, 1.0f, value(random), float(random() % 300) / 255.0f);
        const VertexData& source = data->m_VertexData;
        // Gives null for a channel the mesh lacks, and each reader below then keeps the default it
        // has already written.
        const auto at = [&](ShaderChannel c, uint32_t i) {
            const uint8_t* p = source.GetChannelPointer(c);
            return p != nullptr ? p + size_t(source.GetChannelStride(c)) * i : nullptr;
        };
        for (const bool swizzle : {false, true})
            for (const bool linear : {false, true})
            {
                // Filled with a marker beforehand, so bytes that the fill leaves out are likely to
                // show as a difference.
                std::vector<uint8_t> written(size_t(entry.vertexCount) * kCanvasVertexStride, 0xCD);
                FillCanvasVertices(entry, written.data(), swizzle, linear);

                std::vector<uint8_t> expected(written.size());
                const float* m = entry.matrix.m_Data;
                const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                // Directions are scaled by one over the first column's length. A column shorter
                // than 1e-6 leaves the scale at 1 instead of blowing the result up, and without
                // normals and tangents (0x82) the scale is not needed.
                const float s = (channels & 0x82) == 0 ? 1.0f : (length > 1e-6f ? 1.0f / length : 1.0f);
                const float tint[4] = {entry.color.r, entry.color.g, entry.color.b, entry.color.a};
                // Bit positions of red, green, blue and alpha, in the order of tint. Swizzling
                // swaps red and blue, while green and alpha stay in place.
                const int shifts[4] = {swizzle ? 16 : 0, 8, swizzle ? 0 : 16, 24};
                for (uint32_t n = 0; n < entry.vertexCount; ++n)
                {
                    const uint32_t i = entry.firstVertex + n;
                    float q[4] = {0, 0, 0, 0};
                    // One vertex as 15 floats: position at 0, normal at 3, colour bits at 6, the
                    // two texture coordinates at 7 and 9, tangent at 11.
                    float out[15];
                    if (const uint8_t* p = at(kShaderChannelVertex, i))
                        std::memcpy(q, p, 12);
                    // The matrix is stored by columns, so the translation sits at 12 to 14. The
                    // result is compared byte for byte, and float sums depend on their order, so
                    // the terms must be added in the same order as in the fill.
                    for (int j = 0; j < 3; ++j)
                        out[j] = m[j] * q[0] + m[4 + j] * q[1] + m[8 + j] * q[2] + m[12 + j];
                    const float noNormal[3] = {0, 0, -1};
                    std::memcpy(out + 3, noNormal, 12);
                    if (const uint8_t* p = at(kShaderChannelNormal, i))
                    {
                        std::memcpy(q, p, 12);
                        for (int j = 0; j < 3; ++j)
                            out[3 + j] = (m[j] * q[0] + m[4 + j] * q[1] + m[8 + j] * q[2]) * s;
                    }
                    uint32_t colour = 0xFFFFFFFFu;
                    if (const uint8_t* p = at(kShaderChannelColor, i))
                        std::memcpy(&colour, p, 4);
                    uint32_t converted = 0;
                    // Gamma conversion applies to the first three channels only; alpha is linear
                    // in every mode.
                    for (int ch = 0; ch < 4; ++ch)
                        converted |= convert(colour, shifts[ch], linear && ch < 3, tint[ch]);
                    // Copies the colour's bits into the float slot. An assignment would convert
                    // the number and change the bytes.
                    std::memcpy(out + 6, &converted, 4);
                    const float none[4] = {0, 0, 0, 0};
                    // Sixteen bytes clear both texture coordinates, and the copies below replace
                    // those the mesh has.
                    std::memcpy(out + 7, none, 16);
                    if (const uint8_t* p = at(kShaderChannelTexCoord0, i))
                        std::memcpy(out + 7, p, 8);
                    if (const uint8_t* p = at(kShaderChannelTexCoord1, i))
                        std::memcpy(out + 9, p, 8);
                    const float noTangent[4] = {1, 0, 0, -1};
                    std::memcpy(out + 11, noTangent, 16);
                    if (const uint8_t* p = at(kShaderChannelTangent, i))
                    {
                        std::memcpy(q, p, 16);
                        for (int j = 0; j < 3; ++j)
                            out[11 + j] = (m[j] * q[0] + m[4 + j] * q[1] + m[8 + j] * q[2]) * s;
                        // The fourth component is copied as it is; only the direction goes through
                        // the matrix and the scale.
                        out[14] = q[3];
                    }
                    std::memcpy(expected.data() + size_t(n) * kCanvasVertexStride, out, kCanvasVertexStride);
                }
                EXPECT_TRUE(written == expected)
                    << "round " << round << " channels " << channels << " swizzle " << swizzle << " linear " << linear;
            }
        ReleaseSharedMeshData(data);
    }
}

// Entries written side by side may be written in any order (ranges on
// other threads): a fill touches only its own vertices, whatever its
// count and channels.
TEST_F(CanvasBatchJobsTest, AFillWritesOnlyItsOwnVertices)
{
    // The mixes run from colours alone to every channel, since a fill may take a different path
    // for each combination.
    const uint32_t channelMixes[] = {0x01 | 0x04 | 0x08, 0x01 | 0x02 | 0x80, 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x80, 0x04};
    for (const uint32_t channels : channelMixes)
        for (const uint32_t count : {1u, 2u, 3u, 7u})
        {
            SharedMeshData* data = MakeMeshData(count, channels, {});
            CanvasDrawEntry entry;
            entry.meshData = data;
            entry.vertexCount = count;
            // One guard vertex on either side.
            std::vector<uint8_t> buffer(size_t(count + 2) * kCanvasVertexStride, 0xCD);
            // Starts one vertex into the buffer. For a count of 1 the buffer holds 180 bytes, of
            // which the fill may touch only 60 to 119.
            FillCanvasVertices(entry, buffer.data() + kCanvasVertexStride, false, false);
            const auto untouched = [](const uint8_t* from, size_t bytes) {
                return std::all_of(from, from + bytes, [](uint8_t b) { return b == 0xCD; });
            };
            EXPECT_TRUE(untouched(buffer.data(), kCanvasVertexStride)) << "channels " << channels << " count " << count;
            EXPECT_TRUE(untouched(buffer.data() + size_t(count + 1) * kCanvasVertexStride, kCanvasVertexStride))
                << "channels " << channels << " count " << count;
            // The last own vertex sits at index count because of the leading guard. This catches a
            // fill that passes the guard checks by stopping too early.
            EXPECT_FALSE(untouched(buffer.data() + size_t(count) * kCanvasVertexStride, kCanvasVertexStride))
                << "channels " << channels << " count " << count;
            ReleaseSharedMeshData(data);
        }
}

// One conversion is kept from vertex to vertex: each vertex still gets its own colour.
TEST_F(CanvasBatchJobsTest, ChannelsOfFewerComponentsLeaveTheRestAtZero)
{
    // Each channel one component short (normal two short), laid out one
    // after the other, so a read past a channel's own components would
    // pick up its neighbour's values.
    VertexChannelsLayout layout = kVertexChannelsDefault;
    // The other tests use the default layout. This one shrinks the component counts, so a fill
    // that assumes full-sized channels reads wrong values here.
    layout.channels[kShaderChannelVertex].dimension = 2;
    layout.channels[kShaderChannelNormal].dimension = 1;
    layout.channels[kShaderChannelTexCoord0].dimension = 1;
    layout.channels[kShaderChannelTexCoord1].dimension = 1;
    layout.channels[kShaderChannelTangent].dimension = 3;
    SharedMeshData* data = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(kMemVertexData);
    data->m_VertexData.Resize(3, 0x01 | 0x02 | 0x08 | 0x10 | 0x80, 0, kVertexStreamsDefault, layout);
    // Makes sure the custom layout took effect; otherwise the rest would test ordinary channels.
    ASSERT_EQ(data->m_VertexData.GetChannel(kShaderChannelVertex).dimension, 2);
    // Fills all vertex data with a pattern that reads as a non-zero float, so a value taken from
    // beyond a channel's components cannot pass for the expected zero.
    std::memset(data->m_VertexData.GetDataPtr(), 0x3F, data->m_VertexData.GetDataSize());
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The types written here match the reduced counts: two floats for the position, one for
        // the normal and three for the tangent.
        SetChannel(*data, kShaderChannelVertex, i, Vector2f(float(i), 10.0f));
        SetChannel(*data, kShaderChannelNormal, i, 1.0f);
        SetChannel(*data, kShaderChannelTexCoord0, i, 0.25f * float(i));
        SetChannel(*data, kShaderChannelTexCoord1, i, 0.5f);
        SetChannel(*data, kShaderChannelTangent, i, Vector3f(0, 1, 0));
    }
    Matrix4x4f move = Matrix4x4f::identity;
    // The missing z counts as 0, so the output z is the translation alone, 7.
    move.Get(2, 3) = 7;
    const std::vector<CanvasVertex> v = Fill(data, move, ColorRGBAf(1, 1, 1, 1));
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::vector<float>(v[i].position, v[i].position + 3), (std::vector<float>{float(i), 10, 7})) << i;
        EXPECT_EQ(std::vector<float>(v[i].normal, v[i].normal + 3), (std::vector<float>{1, 0, 0})) << i;
        EXPECT_EQ(std::vector<float>(v[i].uv0, v[i].uv1 + 2), (std::vector<float>{0.25f * float(i), 0, 0.5f, 0})) << i;
        // A tangent that is present but short gets 0 as its fourth component. The default of -1
        // belongs only to meshes without tangents.
        EXPECT_EQ(std::vector<float>(v[i].tangent, v[i].tangent + 4), (std::vector<float>{0, 1, 0, 0})) << i;
    }
    ReleaseSharedMeshData(data);
}

TEST_F(CanvasBatchJobsTest, EveryVertexKeepsItsOwnColour)
{
    SharedMeshData* data = MakeMeshData(5, 0x01 | 0x04, {});
    // The first colour repeats at once and comes back at the end after two others. A conversion
    // reused for the wrong vertex would fail at index 2, 3 or 4.
    const ColorRGBA32 colours[5] = {{10, 20, 30, 255}, {10, 20, 30, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}};
    for (uint32_t i = 0; i < 5; ++i)
        SetChannel(*data, kShaderChannelColor, i, colours[i]);
    const std::vector<CanvasVertex> v = Fill(data, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 0.5f));
    // Half alpha turns 255 into 128, while the fully transparent colour stays at 0 in every byte.
    const std::vector<std::vector<uint8_t>> expected = {
        {10, 20, 30, 128}, {10, 20, 30, 128}, {255, 255, 255, 128}, {0, 0, 0, 0}, {10, 20, 30, 128}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::vector<uint8_t>(v[i].color, v[i].color + 4), expected[i]) << "vertex " << i;
    ReleaseSharedMeshData(data);
}

// 24,000 vertices on four workers are written in several ranges side by
// side: every vertex and every rebased index lands where one writer would put it.
TEST_F(CanvasBatchJobsTest, GeometryWrittenInRangesMatchesTheCanvasOrder)
{
    CreateJobQueue(4);
    // 24 records of 1000 vertices and 1500 indices make 24,000 vertices and 36,000 indices.
    constexpr uint32_t kRecords = 24, kVertices = 1000, kIndices = 1500;
    std::vector<uint16_t> indices;
    for (uint32_t j = 0; j < kIndices; ++j)
        indices.push_back(uint16_t(j * 7 % kVertices));
    SharedMeshData* mesh = MakeMeshData(kVertices, 0x01, indices);
    std::vector<CanvasRenderRecord> records(kRecords);
    for (uint32_t r = 0; r < kRecords; ++r)
    {
        records[r] = Record(mesh, m_Material->GetInstanceID(), kVertices, kIndices);
        records[r].ownIndex = int32_t(r);
        // The x position tells record and vertex apart: vertex 5 of record 3 lies at 30005. The
        // largest value, 230999, is still exact in a float.
        records[r].matrix.SetTranslate(Vector3f(float(r) * 10000.0f, 0, 0));
        records[r].UpdateCanvasBounds();
    }
    CanvasBatchData data;
    ScheduleCanvasBatchJobs(data, m_Device, int(kRecords), records.data(), 1.0f, int(kRecords * kVertices), int(kRecords * kIndices));
    WaitForCanvasBatchJobs(data, &m_Device);
    // Fatal, because the loops below index the buffers by the full totals.
    ASSERT_EQ(data.vertexTotal, int(kRecords * kVertices));
    const auto* vertexBuffer = static_cast<const RecordingVertexBuffer*>(data.vertexBuffer);
    // The device buffer may be larger than the data, so only a lower bound is checked.
    ASSERT_GE(vertexBuffer->m_Data.size(), size_t(kRecords * kVertices) * kCanvasVertexStride);
    const std::vector<uint16_t> written = IndexBufferContents(data, int(kRecords * kIndices));
    // Mismatches are counted and checked once at the end, so a broken fill does not report
    // thousands of separate failures.
    int wrongVertices = 0, wrongIndices = 0;
    for (uint32_t r = 0; r < kRecords; ++r)
    {
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            CanvasVertex vertex;
            std::memcpy(&vertex, vertexBuffer->m_Data.data() + size_t(r * kVertices + i) * kCanvasVertexStride, sizeof(vertex));
            wrongVertices +=
                vertex.position[0] != float(r) * 10000.0f + float(i) || vertex.position[1] != float(2 * i) || vertex.color[3] != 255;
        }
        // The sub-batch of 65,535 vertices at most restarts the rebase.
        const uint32_t base = r * kVertices - (r * kVertices / (kCanvasMaxSubBatchVertices / kVertices * kVertices)) *
                                                  (kCanvasMaxSubBatchVertices / kVertices * kVertices);
        // At 1000 vertices per record, 65 records fit into one sub-batch, so all 24 share the
        // first one and base is r * 1000. Record 23 thus starts at 23000, and its indices stay
        // within 16 bits.
        for (uint32_t j = 0; j < kIndices; ++j)
            wrongIndices += written[r * kIndices + j] != uint16_t(base + j * 7 % kVertices);
    }
    EXPECT_EQ(wrongVertices, 0);
    EXPECT_EQ(wrongIndices, 0);
    for (CanvasRenderRecord& r : records)
        r.SetMeshData(nullptr);
    ReleaseSharedMeshData(mesh);
    ClearCanvasBatchData(data, &m_Device);
}

// Follows two small meshes through the whole chain, with expected indices small enough to check by
// hand.
TEST_F(CanvasBatchJobsTest, IndicesAreRebasedIntoTheCanvasBuffers)
{
    CreateJobQueue(2);
    const int live = m_Material->GetInstanceID();
    // Ten vertices first, then an entry whose sub-mesh starts at vertex 4.
    SharedMeshData* first = MakeMeshData(10, 0x01, {0, 1, 2, 7, 8, 9});
    SharedMeshData* second = MakeMeshData(8, 0x01, {4, 5, 6, 99});
    std::vector<CanvasRenderRecord> records(2);
    records[0] = Record(first, live, 10, 6);
    records[1] = Record(second, live, 3, 3);
    // Moves the entry's window to vertices 4 to 6 of a mesh with eight. Only those three may reach
    // the buffer.
    records[1].subMeshes[0].firstVertex = 4;
    records[1].ownIndex = 1;
    // The last source index (99) lies past the mesh's vertices: clamped to the entry's first.
    records[1].subMeshes[0].indexCount = 4;
    CanvasBatchData data;
    // The totals passed in are the sums over both records: 10 + 3 vertices and 6 + 4 indices.
    ScheduleCanvasBatchJobs(data, m_Device, 2, records.data(), 1.0f, 13, 10);
    WaitForCanvasBatchJobs(data, &m_Device);
    // Both records share a material and end up in one batch, so their indices count from the same
    // base.
    ASSERT_EQ(data.batches.size(), 1u);
    EXPECT_EQ(data.vertexTotal, 13);
    EXPECT_EQ(data.indexTotal, 10);
    // The second entry lands at vertex 10. Its indices 4, 5 and 6 become 10, 11 and 12, and 99
    // becomes 10, the entry's first vertex.
    EXPECT_EQ(IndexBufferContents(data, 10), (std::vector<uint16_t>{0, 1, 2, 7, 8, 9, 10, 11, 12, 10}));
    const auto* vertices = static_cast<const RecordingVertexBuffer*>(data.vertexBuffer);
    ASSERT_GE(vertices->m_Data.size(), 13u * kCanvasVertexStride);
    CanvasVertex tenth;
    std::memcpy(&tenth, vertices->m_Data.data() + 10 * kCanvasVertexStride, sizeof(tenth));
    // Vertex 4 of the second mesh.
    EXPECT_EQ(tenth.position[0], 4.0f);
    EXPECT_EQ(tenth.position[1], 8.0f);
    // Each element's reference went with the geometry job.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(second->GetRefCount(), 2);
    for (CanvasRenderRecord& r : records)
        r.SetMeshData(nullptr);
    ReleaseSharedMeshData(first);
    ReleaseSharedMeshData(second);
    ClearCanvasBatchData(data, &m_Device);
}

// Runs one CanvasBatchData through several rebuilds without clearing it, as happens to a canvas
// that turns invisible.
TEST_F(CanvasBatchJobsTest, TransparentOrNestedOnlyCanvasesBuildNoGeometry)
{
    CreateJobQueue(2);
    SharedMeshData* mesh = MakeMeshData(4, 0x01, {0, 1, 2});
    std::vector<CanvasRenderRecord> records(1);
    records[0] = Record(mesh, m_Material->GetInstanceID(), 4, 3);
    CanvasBatchData data;
    ScheduleCanvasBatchJobs(data, m_Device, 1, records.data(), 1.0f, 4, 3);
    WaitForCanvasBatchJobs(data, &m_Device);
    ASSERT_EQ(data.batches.size(), 1u);
    // Remembered from a visible rebuild, to show that an invisible one keeps the vertex buffer
    // instead of giving it up.
    VertexBuffer* kept = data.vertexBuffer;
    // NaN must count as transparent too. A plain test for alpha <= 0 would let it through, because
    // comparisons with NaN are false.
    for (float alpha : {0.0f, -1.0f, std::nanf("")})
    {
        ScheduleCanvasBatchJobs(data, m_Device, 1, records.data(), alpha, 4, 3);
        WaitForCanvasBatchJobs(data, &m_Device);
        EXPECT_TRUE(data.batches.empty()) << alpha;
        EXPECT_EQ(data.vertexBuffer, kept) << alpha;
    }

    // Only nested canvases: one batch each and no geometry fence.
    std::vector<CanvasRenderRecord> nested(2);
    for (CanvasRenderRecord& r : nested)
        r.nestedCanvas = true;
    // The nested records carry no mesh, so both totals are 0 and nothing has to be written to a
    // buffer.
    ScheduleCanvasBatchJobs(data, m_Device, 2, nested.data(), 1.0f, 0, 0);
    EXPECT_EQ(data.geometryFence, 0u);
    WaitForCanvasBatchJobs(data, &m_Device);
    ASSERT_EQ(data.batches.size(), 2u);
    EXPECT_TRUE(data.batches[0].nestedCanvas && data.batches[1].nestedCanvas);
    records[0].SetMeshData(nullptr);
    // Only the test's own reference is left, so none of the rebuilds above kept one, the
    // transparent ones included.
    EXPECT_EQ(mesh->GetRefCount(), 1);
    ReleaseSharedMeshData(mesh);
    ClearCanvasBatchData(data, &m_Device);
}

// Covers teardown in the unusual order, with the job queue destroyed before the canvas data that
// still refers to its jobs.
TEST_F(CanvasBatchJobsTest, ACanvasOutlivingTheWorkersStillClears)
{
    CreateJobQueue(2);
    SharedMeshData* mesh = MakeMeshData(4, 0x01, {0, 1, 2});
    std::vector<CanvasRenderRecord> records(1);
    records[0] = Record(mesh, m_Material->GetInstanceID(), 4, 3);
    CanvasBatchData data;
    ScheduleCanvasBatchJobs(data, m_Device, 1, records.data(), 1.0f, 4, 3);
    // The geometry job drops the element's reference last: then the chain is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mesh->GetRefCount() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Two references remain, the test's and the record's. A third would mean that the element
    // still holds the mesh.
    ASSERT_EQ(mesh->GetRefCount(), 2);
    // Gone with the canvas's fence still set: nothing is waited for.
    DestroyJobQueue();
    EXPECT_TRUE(data.geometryFence != 0 || !data.jobFence.IsEmpty());
    // Must return although no queue is left to finish the fences, and must still give up the
    // buffers through the device.
    ClearCanvasBatchData(data, &m_Device);
    EXPECT_EQ(data.vertexBuffer, nullptr);
    EXPECT_TRUE(data.jobFence.IsEmpty());
    records[0].SetMeshData(nullptr);
    ReleaseSharedMeshData(mesh);
}

// Drives the jobs through real canvases and renderers, where changes to a record must first wait
// for jobs that may be reading it.
TEST_F(CanvasBatchUpdateTest, CanvasesRebuildOnTheWorkersAndWaitBeforeChangingRecords)
{
    CreateJobQueue(3);
    Mesh* mesh = MakeQuadMesh();
    Canvas* canvas = MakeCanvas("canvas");
    std::vector<CanvasRenderer*> renderers;
    for (int i = 0; i < 3; ++i)
        renderers.push_back(MakeQuad(canvas, mesh, float(i) * 20));
    Canvas::UpdateCanvas(canvas, true);
    const CanvasBatchData* data = canvas->GetBatchData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(canvas->AreBatchJobsInFlight());
    ASSERT_EQ(data->batches.size(), 1u);
    // Three quads give 3 * 4 vertices and 3 * 6 indices. Each quad's indices are the first quad's
    // plus 4 or 8.
    EXPECT_EQ(data->vertexTotal, 12);
    EXPECT_EQ(IndexBufferContents(*data, 18), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));

    // A renderer destroyed while the jobs run: its record waits for them.
    renderers[1]->SetColor(ColorRGBAf(1, 0, 0, 1));
    Canvas::UpdateCanvas(canvas, false);
    EXPECT_TRUE(canvas->AreBatchJobsInFlight());
    DestroyObjectHighLevel(renderers[1], true);
    // Checked straight after the destruction with no other call between, so it must have been the
    // destruction that waited.
    EXPECT_FALSE(canvas->AreBatchJobsInFlight());
    Canvas::UpdateCanvas(canvas, false);
    data = canvas->GetBatchData();
    // Two quads are left, at four vertices each.
    EXPECT_EQ(data->vertexTotal, 8);

    // And the canvas itself, destroyed in flight, waits before freeing.
    renderers[0]->SetColor(ColorRGBAf(0, 1, 0, 1));
    // Nothing reads the batches after this update, so the canvas is destroyed with its jobs
    // possibly still running.
    Canvas::UpdateCanvas(canvas, false);
    DestroyObjectHighLevel(canvas, true);
    DestroySingleObject(mesh);
}

// Frames after the first: an update rebuilds the batches of the canvases
// whose records changed and of no other.
TEST_F(CanvasBatchUpdateTest, OnlyTheChangedCanvasRebuildsOnALaterFrame)
{
    // The canvases are set up so that each row's change belongs to one of them, with the nested
    // canvas sitting inside the first.
    CreateJobQueue(2);
    Mesh* mesh = MakeQuadMesh();
    Canvas* first = MakeCanvas("first");
    Canvas* second = MakeCanvas("second");
    Canvas* nested = MakeCanvas("nested", first);
    CanvasRenderer* inFirst = MakeQuad(first, mesh, 0);
    Velka::GameObject* grouped = CreateGameObject("grouped", "RectTransform", "CanvasGroup", nullptr);
    grouped->QueryComponentTransform()->SetParent(first->GetGameObject().QueryComponentTransform());
    // MakeQuad puts the quad directly under the canvas, so it is moved below the group afterwards.
    // Without that the group's alpha would reach no renderer and its row would see no rebuild.
    Velka::GameObject& groupedQuad = MakeQuad(first, mesh, 20)->GetGameObject();
    groupedQuad.QueryComponentTransform()->SetParent(grouped->QueryComponentTransform());
    CanvasRenderer* inSecond = MakeQuad(second, mesh, 0);
    CanvasRenderer* inNested = MakeQuad(nested, mesh, 40);
    Canvas* const canvases[] = {first, second, nested};
    // The first update builds every canvas once, which gives the rows below a settled starting
    // point.
    UpdateAll();
    for (Canvas* canvas : canvases)
        EXPECT_EQ(canvas->GetBatchRebuildCount(), 1) << canvas->GetName();

    // The changes stay in effect from row to row. A nested canvas rebuilds alone: its colour
    // change leaves the first canvas as it is, and the reverse holds as well.
    const struct
    {
        const char* change;
        std::function<void()> apply;
        bool rebuilds[3]; // first, second, nested
    } rows[] = {
        {"nothing", [] {}, {false, false, false}},
        {"a colour in the second canvas", [&] { inSecond->SetColor(ColorRGBAf(1, 0, 0, 1)); }, {false, true, false}},
        {"a group's alpha in the first canvas", [&] { grouped->QueryComponent<CanvasGroup>()->SetAlpha(0.5f); }, {true, false, false}},
        {"a renderer moved in the first canvas",
         [&] { inFirst->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5, 5, 0)); },
         {true, false, false}},
        {"a colour in the nested canvas", [&] { inNested->SetColor(ColorRGBAf(0, 1, 0, 1)); }, {false, false, true}},
    };
    for (const auto& row : rows)
    {
        // The counters keep growing over the whole test, so each row compares with the values from
        // just before its change.
        int before[3];
        for (int c = 0; c < 3; ++c)
            before[c] = canvases[c]->GetBatchRebuildCount();
        row.apply();
        UpdateAll();
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(canvases[c]->GetBatchRebuildCount() - before[c], row.rebuilds[c] ? 1 : 0)
                << row.change << ": " << canvases[c]->GetName();
    }
    // The nested canvas is a child of the first and needs no call of its own. The shared mesh goes
    // last, after everything that draws it.
    DestroyObjectHighLevel(first, true);
    DestroyObjectHighLevel(second, true);
    DestroySingleObject(mesh);
}

// Many canvases rebuilt on eight workers every frame, read, changed, and
// made and destroyed while their jobs run (the thread sanitizer runs this).
class CanvasBatchThreads : public CanvasBatchUpdateTest
{
};

TEST_F(CanvasBatchThreads, CanvasesChangingEveryFrameRebuildConsistently)
{
    // 20 canvases of 60 quads make 1200 renderers, enough to keep several rebuilds running at the
    // same time.
    constexpr int kCanvases = 20;
    constexpr int kRenderers = 60;
    constexpr int kFrames = 40;
    CreateJobQueue(8);
    Mesh* mesh = MakeQuadMesh();
    std::vector<Canvas*> canvases;
    std::vector<std::vector<CanvasRenderer*>> renderers(kCanvases);
    for (int c = 0; c < kCanvases; ++c)
    {
        canvases.push_back(MakeCanvas("canvas"));
        // The quads fall on ten x positions, 0 to 108, six on each, so many of them share a place.
        for (int r = 0; r < kRenderers; ++r)
            renderers[size_t(c)].push_back(MakeQuad(canvases.back(), mesh, float(r % 10) * 12));
    }
    std::mt19937 random(7);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int c = 0; c < kCanvases; ++c)
            for (int k = 0; k < 5; ++k)
            {
                // One renderer can be picked more than once in a frame, in which case its last
                // colour counts. The check below reads the colours back, so the choices need not
                // be recorded.
                CanvasRenderer* r = renderers[size_t(c)][random() % kRenderers];
                // Every third change hides the quad.
                r->SetColor(ColorRGBAf(float(random() % 256) / 255.0f, 0, 0, random() % 3 == 0 ? 0.0f : 1.0f));
            }
        // A canvas that lives for one rebuild.
        Canvas* passing = MakeCanvas("passing");
        for (int r = 0; r < 5; ++r)
            MakeQuad(passing, mesh, float(r) * 12);
        UpdateAll();
        // Destroyed right after the update that scheduled its jobs, so the canvas has to wait for
        // them before it frees anything.
        DestroyObjectHighLevel(passing, true);
        // Half the canvases are read while the others' jobs still run.
        for (int c = frame % 2; c < kCanvases; c += 2)
        {
            const CanvasBatchData* data = canvases[size_t(c)]->GetBatchData();
            ASSERT_NE(data, nullptr);
            int visible = 0;
            for (CanvasRenderer* r : renderers[size_t(c)])
                visible += r->GetColor().a > 0 ? 1 : 0;
            // Hidden quads add no vertices: with 40 of 60 visible, the total is 160.
            ASSERT_EQ(data->vertexTotal, visible * 4) << "frame " << frame << " canvas " << c;
        }
    }
    for (Canvas* canvas : canvases)
        DestroyObjectHighLevel(canvas, true);
    DestroySingleObject(mesh);
}

namespace
{
// What a rebuild leaves for drawing: batches, sub-batch ranges and the bytes
// of both buffers.
struct RebuildResult
{
    // Per batch: nested, material, first sub-batch, sub-batch count.
    std::vector<int32_t> batches;
    // The sub-batches' ranges as bytes.
    std::vector<uint8_t> ranges;
    // Raw bytes of the part of the buffers in use, so two rebuilds can be compared without regard
    // to how large their buffers are.
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    int vertexTotal = 0;
    int indexTotal = 0;
};

// The batches, ranges and totals of a rebuild; its vertices and indices are
// gathered apart, since each path keeps them in its own place.
RebuildResult BatchesOf(const CanvasBatchData& data)
{
    RebuildResult result;
    // Four numbers per batch in a flat list, which makes comparing two rebuilds a plain vector
    // comparison.
    for (const CanvasBatch& b : data.batches)
        result.batches.insert(result.batches.end(), {int32_t(b.nestedCanvas), b.material, b.firstSubBatch, b.subBatchCount});
    // Goes by usedSubBatches and not by the container's size, so entries beyond the used ones are
    // left out.
    for (int i = 0; i < data.usedSubBatches; ++i)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&data.subBatches[size_t(i)].range);
        result.ranges.insert(result.ranges.end(), bytes, bytes + sizeof(DrawBuffersRange));
    }
    result.vertexTotal = data.vertexTotal;
    result.indexTotal = data.indexTotal;
    return result;
}
} // namespace

// Random canvases from small to large, rebuilt with every group handed to
// the workers and with every group run inline where the scheduler stands:
// the same batches, the same vertices and indices, byte for byte.
TEST_F(CanvasBatchJobsTest, InlineAndWorkerRebuildsOfRandomCanvasesAgree)
{
    // Four results are compared for each canvas: run on the workers, run inline, run at the
    // configured limit, and computed step by step on this thread.
    CreateJobQueue(4);
    // The first material belongs to the fixture. Only the two made here are destroyed at the end.
    std::vector<Velka::Material*> materials = {m_Material, MakeMaterial(), MakeMaterial()};
    std::mt19937 random(20261230);
    // Meshes with every channel the fill reads, and with positions only.
    std::vector<SharedMeshData*> meshes;
    for (uint32_t channels : {0x01u, 0x01u | 0x02u | 0x04u | 0x08u | 0x10u | 0x80u, 0x01u | 0x04u | 0x08u})
    {
        const uint32_t vertexCount = 4 + random() % 60;
        std::vector<uint16_t> indices;
        // Three indices for every two vertices, the ratio of a quad: 60 vertices get 90 indices.
        // Their values are random, so triangles may repeat vertices.
        for (uint32_t j = 0; j < vertexCount * 3 / 2; ++j)
            indices.push_back(uint16_t(random() % vertexCount));
        SharedMeshData* data = MakeMeshData(vertexCount, channels, indices);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            if (channels & 0x02)
                SetChannel(*data, kShaderChannelNormal, i, Vector3f(value(random), value(random), value(random)));
            // Two vertices in three share one colour, so runs of equal colours and changes between
            // them both occur.
            if (channels & 0x04)
                SetChannel(*data, kShaderChannelColor, i, uint32_t(random() % 3 == 0 ? random() : 0xFF8040C0u));
            if (channels & 0x08)
                SetChannel(*data, kShaderChannelTexCoord0, i, Vector2f(value(random), value(random)));
            if (channels & 0x10)
                SetChannel(*data, kShaderChannelTexCoord1, i, Vector2f(value(random), value(random)));
            if (channels & 0x80)
            {
                const float tangent[4] = {value(random), value(random), value(random), random() % 2 ? 1.0f : -1.0f};
                // T is deduced as an array of four floats here, so SetChannel copies all 16 bytes
                // and not the size of a pointer.
                SetChannel(*data, kShaderChannelTangent, i, tangent);
            }
        }
        meshes.push_back(data);
    }

    // Runs the real chain once from start to end. Everything of interest is copied out before the
    // data is cleared, because clearing gives up the device buffers.
    const auto rebuild = [&](const std::vector<CanvasRenderRecord>& records, int vertexTotal, int indexTotal, float alpha) {
        CanvasBatchData data;
        ScheduleCanvasBatchJobs(data, m_Device, int(records.size()), records.data(), alpha, vertexTotal, indexTotal);
        WaitForCanvasBatchJobs(data, &m_Device);
        RebuildResult result = BatchesOf(data);
        const auto* vb = static_cast<const RecordingVertexBuffer*>(data.vertexBuffer);
        // Copies only the vertices in use, since the buffer may be larger and whatever lies behind
        // them is not part of the result.
        result.vertices.assign(vb->m_Data.begin(), vb->m_Data.begin() + std::ptrdiff_t(data.vertexTotal) * kCanvasVertexStride);
        const auto* ib = static_cast<const RecordingIndexBuffer*>(data.indexBuffer);
        result.indices.assign(ib->m_Data.begin(), ib->m_Data.begin() + std::ptrdiff_t(data.indexTotal) * 2);
        ClearCanvasBatchData(data, &m_Device);
        return result;
    };

    // The chain's steps one by one on this thread through their plain
    // forms: elements copied into draw order, each entry's channels looked
    // up afresh, indices rebased here.
    const auto stepByStep = [&](const std::vector<CanvasRenderRecord>& records, float alpha) {
        std::vector<CanvasBatchElement> elements;
        for (const CanvasRenderRecord& record : records)
        {
            // Looked up once per record and handed to each of its slots, since MakeBatchElement
            // does not search for the materials itself.
            const uint8_t live = FindLiveCanvasSlots(record);
            // A record without slots still gets one pass, because a nested canvas shows up as an
            // element at slot 0.
            for (int s = 0; s < int(std::max<uint32_t>(record.slotCount, 1)); ++s)
            {
                CanvasBatchElement element;
                MakeBatchElement(s, record, live, element);
                // Elements that are not visible hold no mesh reference and can simply be dropped.
                if (element.visible)
                    elements.push_back(element);
            }
        }
        // Numbers the visible elements without gaps, in draw order. This has to happen after the
        // others are dropped and before sorting.
        for (size_t i = 0; i < elements.size(); ++i)
            elements[i].index = int32_t(i);
        std::vector<CanvasBatchElement> sorted(elements.size());
        SortCanvasBatchElements(elements.data(), int(elements.size()), sorted.data());
        CanvasBuildSettings settings;
        // Alpha is reduced to a byte first: 0.75 gives 191, so the tint is 191 / 255 and not 0.75.
        // The vertices would differ from the chain's without this step.
        settings.tint = ColorRGBAf(1, 1, 1, float(int(alpha * 255.0f + 0.5f)) / 255.0f);
        settings.linear = GetActiveColorSpace() == kLinearColorSpace;
        CanvasBatchData data;
        // One entry per element is room enough, and entryCount tells how many were filled.
        std::vector<CanvasDrawEntry> entries(sorted.size());
        BuildCanvasBatches(sorted.data(), int(sorted.size()), data, entries.data(), settings);
        RebuildResult result = BatchesOf(data);
        result.vertices.resize(size_t(data.vertexTotal) * kCanvasVertexStride);
        // Counts the vertices written so far, which is also where the next entry's vertices begin.
        uint32_t written = 0;
        for (int e = 0; e < data.entryCount; ++e)
        {
            const CanvasDrawEntry& entry = entries[size_t(e)];
            if (entry.valid)
            {
                FillCanvasVertices(entry, result.vertices.data() + size_t(written) * kCanvasVertexStride,
                                   gGraphicsCaps.needsToSwizzleVertexColors, settings.linear);
                for (uint32_t j = 0; j < entry.indexCount; ++j)
                {
                    uint16_t index;
                    // firstIndexByte is an offset in bytes, so the index number is doubled. The
                    // copy avoids reading a 16-bit value through a byte pointer.
                    std::memcpy(&index, entry.meshData->m_IndexBuffer.data() + entry.firstIndexByte + j * 2, 2);
                    // Outside the element's own vertices: its first vertex.
                    const bool inWindow = index >= entry.firstVertex && index < entry.firstVertex + entry.vertexCount;
                    const uint32_t relative = inWindow ? index - entry.firstVertex : 0;
                    // Moves the index from the mesh's window to the sub-batch. With a window
                    // starting at 4, 10 vertices written and a base of 0, index 6 becomes 2 + 10 =
                    // 12.
                    const uint16_t rebased = uint16_t(relative + written - uint32_t(entry.baseVertex));
                    // Low byte first, which matches how a little-endian machine stores the 16-bit
                    // indices of the device buffer.
                    result.indices.insert(result.indices.end(), {uint8_t(rebased & 0xFF), uint8_t(rebased >> 8)});
                }
                written += entry.vertexCount;
            }
            // Done for entries that are not valid too, since every visible element with a mesh
            // took a reference.
            ReleaseSharedMeshData(entry.meshData);
        }
        return result;
    };

    // The sizes go from a single record to several times the 1,024 that fit one prepare range, so
    // both single and split ranges occur.
    for (int records : {1, 7, 300, 1500, 3000})
    {
        std::vector<CanvasRenderRecord> canvas(static_cast<size_t>(records));
        int vertexTotal = 0, indexTotal = 0;
        for (int i = 0; i < records; ++i)
        {
            SharedMeshData* mesh = meshes[random() % meshes.size()];
            const uint32_t vertexCount = mesh->m_VertexData.GetVertexCount();
            const uint32_t indexCount = uint32_t(mesh->m_IndexBuffer.size() / 2);
            CanvasRenderRecord& r = canvas[size_t(i)];
            r = Record(mesh, materials[random() % materials.size()]->GetInstanceID(), vertexCount, indexCount);
            // A window of the mesh's vertices and indices: indices outside
            // the window are clamped to its first vertex.
            if (random() % 2 == 0)
            {
                SubMesh& window = r.subMeshes[0];
                // The window starts in the first half of the mesh, so at least half of its
                // vertices remain.
                window.firstVertex = random() % (vertexCount / 2);
                window.vertexCount = vertexCount - window.firstVertex;
                // An even byte offset, as indices take two bytes. Skipping 10 of 90 indices gives
                // firstByte 20 and leaves 80.
                window.firstByte = 2 * (random() % (indexCount / 2));
                window.indexCount = indexCount - window.firstByte / 2;
            }
            r.ownIndex = i;
            r.texture = TextureID(1 + random() % 4);
            // One record in ten is fully transparent and must vanish from all four results.
            r.color = ColorRGBAf(float(random() % 256) / 255.0f, 1.0f, 0.5f, random() % 10 == 0 ? 0.0f : 1.0f);
            Matrix4x4f scale;
            scale.SetScale(Vector3f(1.0f + float(random() % 3), 1.0f, 1.0f));
            r.matrix.SetTranslate(Vector3f(float(random() % 400), float(random() % 300), 0));
            // Scales first and translates afterwards, so the translation is not stretched. The x
            // scale of 1, 2 or 3 also makes the fill rescale normals and tangents.
            r.matrix = r.matrix * scale;
            r.UpdateCanvasBounds();
            // Transparent records are counted as well, so the totals handed to the scheduler are
            // an upper bound on what is drawn.
            vertexTotal += int(r.subMeshes[0].vertexCount);
            indexTotal += int(r.subMeshes[0].indexCount);
        }
        // Every reference a rebuild takes (in bulk for neighbours of one
        // mesh) is dropped again by the time it is cleared.
        std::vector<int> references;
        // Taken after the records have their references and before the first rebuild, so any later
        // difference comes from a rebuild.
        for (SharedMeshData* mesh : meshes)
            references.push_back(mesh->GetRefCount());
        const auto referencesBalance = [&] {
            for (size_t m = 0; m < meshes.size(); ++m)
                if (meshes[m]->GetRefCount() != references[m])
                    return false;
            return true;
        };
        // The configured limit is saved here and put back before the third rebuild, which then
        // runs the way a normal one does.
        const uint32_t saved = JobQueue::SetInlineWorkLimitForTests(0);
        const RebuildResult onWorkers = rebuild(canvas, vertexTotal, indexTotal, 0.75f);
        EXPECT_TRUE(referencesBalance()) << records;
        JobQueue::SetInlineWorkLimitForTests(JobQueue::kUnknownWork);
        const RebuildResult inlined = rebuild(canvas, vertexTotal, indexTotal, 0.75f);
        EXPECT_TRUE(referencesBalance()) << records;
        JobQueue::SetInlineWorkLimitForTests(saved);
        const RebuildResult asConfigured = rebuild(canvas, vertexTotal, indexTotal, 0.75f);
        const RebuildResult oneByOne = stepByStep(canvas, 0.75f);

        // Keeps the comparisons below from passing on empty results. A canvas of one record has a
        // batch only if that record came out opaque, which depends on the seed and the order of
        // the draws.
        EXPECT_GT(onWorkers.batches.size(), 0u) << records;
        // The worker rebuild is the common reference: if the other three equal it, all four agree.
        for (const RebuildResult* other : {&inlined, &asConfigured, &oneByOne})
        {
            EXPECT_TRUE(other->batches == onWorkers.batches) << records;
            EXPECT_TRUE(other->ranges == onWorkers.ranges) << records;
            EXPECT_EQ(other->vertexTotal, onWorkers.vertexTotal) << records;
            EXPECT_EQ(other->indexTotal, onWorkers.indexTotal) << records;
            EXPECT_TRUE(other->vertices == onWorkers.vertices) << records;
            EXPECT_TRUE(other->indices == onWorkers.indices) << records;
        }
        // The canvas's records drop their references before the next size is built, so the counts
        // start again from the meshes' own.
        for (CanvasRenderRecord& r : canvas)
            r.SetMeshData(nullptr);
    }
    for (SharedMeshData* data : meshes)
        ReleaseSharedMeshData(data);
    DestroySingleObject(materials[1]);
    DestroySingleObject(materials[2]);
}
