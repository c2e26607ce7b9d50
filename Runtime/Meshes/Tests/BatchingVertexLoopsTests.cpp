/*
 * Checks the loops that transform vertices and pack them for batching, through three entries:
 * interleaved input with a block to copy, one pointer and stride per channel, and whole mesh
 * buffers. The tests write into an Output and compare exact values, using inputs that the
 * arithmetic does not round. Expected offsets follow the packed order position, normal, colour,
 * uv0, uv1, tangent, with absent channels taking no room.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/BatchingVertexLoops.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
// A destination with a guard tail: the loops must write exactly `bytes`.
struct Output
{
    // The body starts with the same 0xCD as the 32-byte tail, so a byte the loop did not write
    // shows up as 0xCD rather than as a plausible zero.
    explicit Output(size_t bytes) : size(bytes), data(bytes + 32, 0xCD) {}
    bool GuardIntact() const
    {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != 0xCD)
                return false;
        return true;
    }
    float F(size_t byte) const
    {
        float f;
        std::memcpy(&f, data.data() + byte, 4);
        return f;
    }
    uint32_t U(size_t byte) const
    {
        uint32_t u;
        std::memcpy(&u, data.data() + byte, 4);
        return u;
    }
    size_t size;
    std::vector<uint8_t> data;
};

// The matrix is stored by columns, so floats 12 to 14 are the translation.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[12] = x;
    m.GetPtr()[13] = y;
    m.GetPtr()[14] = z;
    return m;
}

// first is a byte offset while count is in floats. A count of 0 gives an empty vector, which the
// case with nothing after the position relies on.
std::vector<float> Floats(const Output& out, size_t first, size_t count)
{
    std::vector<float> v;
    for (size_t i = 0; i < count; ++i)
        v.push_back(out.F(first + 4 * i));
    return v;
}
} // namespace

// The source has positions alone, so whatever follows them in the output comes from the fill
// flags; without flags a vertex is just its 12 position bytes.
TEST(BatchingVertexLoops, FillsWriteDefaultsForWhatTheMeshLacks)
{
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const Matrix4x4f m = Translation(10, 20, 30);
    // perVertex is the packed size: 12 for the position, plus 12 for a normal, 4 for a colour, 8
    // for a uv and 16 for a tangent. Normal and colour together give 12 + 12 + 4 = 28.
    const struct
    {
        uint32_t flags;
        int perVertex;
        std::vector<float> second; // floats after the position of vertex 0 (colour read as bits)
    } cases[] = {
        {kBatchFillNormal | kBatchFillColor, 28, {0, 0, 1}},
        {kBatchFillTexCoord0, 20, {0, 0}},
        {kBatchFillTangent, 28, {1, 0, 0, 1}},
        {0, 12, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Output out(size_t(c.perVertex) * 2);
        // The two -1 offsets say that the source has no normal and no tangent; the null pointer,
        // that there is no block to copy.
        TransformVerticesForBatching(out.data.data(), m, 2, positions, -1, -1, 12, nullptr, 0, 0, c.flags);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(Floats(out, 0, 3), (std::vector<float>{11, 22, 33}));
        EXPECT_EQ(Floats(out, size_t(c.perVertex), 3), (std::vector<float>{14, 25, 36}));
        EXPECT_EQ(Floats(out, 12, c.second.size()), c.second);
        if (c.flags & kBatchFillColor)
        {
            // Compared as bits, since 0xFFFFFFFF read as a float is NaN and equals nothing, itself
            // included. It follows position and normal, at 12 + 12.
            EXPECT_EQ(out.U(24), 0xFFFFFFFFu);
        }
    }
}

TEST(BatchingVertexLoops, NormalsTangentsAndTheCopyBlockKeepTheirOrder)
{
    // Position, normal, tangent, then colour and uv in a block of their own.
    struct Vertex
    {
        float p[3], n[3], t[4];
    } vertices[2] = {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0, -1}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0, 1}}};
    struct Extra
    {
        uint32_t color;
        float uv[2];
        uint32_t unused;
    } extra[2] = {{0x11223344u, {0.25f, 0.5f}, 0}, {0x55667788u, {0.75f, 1.0f}, 0}};

    Matrix4x4f scaleX;
    scaleX.SetScale(Vector3f(2, 1, 1));
    // Doubling x turns the normal (1, 0, 0) into (2, 0, 0) by the matrix but into (0.5, 0, 0) by
    // its inverse transpose. The second vertex's normal lies along y, where both leave it alone.
    const struct
    {
        const char* name;
        uint32_t flags;
        std::vector<float> normal0, normal1;
    } cases[] = {
        {"plain", 0, {2, 0, 0}, {0, 1, 0}},
        {"inverse transpose", kBatchInverseTransposeNormals, {0.5f, 0, 0}, {0, 1, 0}},
        // Fill flags for channels the mesh has change nothing but the loop taken.
        {"filling loop", kBatchFillNormal | kBatchFillTangent, {2, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Position at 0, normal at 12, copied colour at 24 and uv at 28, tangent at 36, 52 bytes
        // in all. The copied 12 bytes go between normal and tangent although they come from
        // another pointer.
        const size_t perVertex = 12 + 12 + 12 + 16;
        Output out(perVertex * 2);
        TransformVerticesForBatching(out.data.data(), scaleX, 2, vertices, 12, 24, sizeof(Vertex), extra, sizeof(Extra), 12, c.flags);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(Floats(out, 0, 3), (std::vector<float>{2, 0, 0}));
        EXPECT_EQ(Floats(out, 12, 3), c.normal0);
        EXPECT_EQ(Floats(out, perVertex + 12, 3), c.normal1);
        EXPECT_EQ(out.U(24), 0x11223344u);
        EXPECT_EQ(Floats(out, 28, 2), (std::vector<float>{0.25f, 0.5f}));
        EXPECT_EQ(out.U(perVertex + 24), 0x55667788u);
        // Tangents by the matrix itself, never the inverse transpose; w kept.
        EXPECT_EQ(Floats(out, 36, 4), (std::vector<float>{2, 0, 0, -1}));
        EXPECT_EQ(Floats(out, perVertex + 36, 4), (std::vector<float>{0, 1, 0, 1}));
    }

    // A rotation about z by a quarter turn keeps the tangent's w.
    Matrix4x4f rotation;
    // The first column becomes (0, 1, 0) and the second (-1, 0, 0), so the tangent along x must
    // come out along y.
    rotation.SetIdentity();
    rotation.GetPtr()[0] = 0;
    rotation.GetPtr()[1] = 1;
    rotation.GetPtr()[4] = -1;
    rotation.GetPtr()[5] = 0;
    Output out(12 + 16);
    // The normal offset of -1 leaves the source's normals out, so the tangent follows the position
    // at byte 12.
    TransformVerticesForBatching(out.data.data(), rotation, 1, vertices, -1, 24, sizeof(Vertex), nullptr, 0, 0, 0);
    EXPECT_TRUE(out.GuardIntact());
    EXPECT_EQ(Floats(out, 12, 4), (std::vector<float>{0, 1, 0, -1}));
}

TEST(BatchingVertexLoops, StridedLoopsDropUniformScaleAndRepeatZeroStrides)
{
    Matrix4x4f scale3;
    scale3.SetScale(Vector3f(3, 3, 3));
    // Added after scaling: position (1, 0, 0) becomes (3 + 1, 0, 0) and (0, 2, 0) becomes (1, 6,
    // 0). Normal and tangent must show neither the translation nor the scale.
    scale3.GetPtr()[12] = 1.0f;
    const float positions[2][3] = {{1, 0, 0}, {0, 2, 0}};
    const float normal[3] = {0, 1, 0};
    const uint32_t color = 0xA0B0C0D0u;
    const float uv0[2][2] = {{1, 2}, {3, 4}};
    const float tangent[4] = {1, 0, 0, -1};

    Output all((12 + 12 + 4 + 8 + 16) * 2);
    // Strides of 0 give both vertices the same normal, colour and tangent, while positions and uv0
    // advance. The null uv1 takes no room in the output.
    TransformVerticesStrided(all.data.data(), scale3, 2, positions, 12, normal, 0, &color, 0, uv0, 8, nullptr, 0, tangent, 0);
    EXPECT_TRUE(all.GuardIntact());
    const size_t perVertex = 52;
    EXPECT_EQ(Floats(all, 0, 3), (std::vector<float>{4, 0, 0}));
    EXPECT_EQ(Floats(all, perVertex, 3), (std::vector<float>{1, 6, 0}));
    for (size_t v = 0; v < 2; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(Floats(all, v * perVertex + 12, 3), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(all.U(v * perVertex + 24), color);
        EXPECT_EQ(Floats(all, v * perVertex + 28, 2), (std::vector<float>{uv0[v][0], uv0[v][1]}));
        EXPECT_EQ(Floats(all, v * perVertex + 36, 4), (std::vector<float>{1, 0, 0, -1}));
    }

    Output positionsOnly(12 * 2);
    TransformVerticesStrided(positionsOnly.data.data(), scale3, 2, positions, 12, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                             0);
    EXPECT_TRUE(positionsOnly.GuardIntact());
    EXPECT_EQ(Floats(positionsOnly, 12, 3), (std::vector<float>{1, 6, 0}));

    // A degenerate matrix keeps its upper part as it is.
    Matrix4x4f flat;
    // With x scaled by 0 the normal (0, 1, 0) comes out as (0, 2, 0), where the uniform scale of 3
    // above left its length at 1.
    flat.SetScale(Vector3f(0, 2, 2));
    Output flatOut(24);
    TransformVerticesStrided(flatOut.data.data(), flat, 1, positions, 12, normal, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Floats(flatOut, 12, 3), (std::vector<float>{0, 2, 0}));
}

namespace
{
// Comparing words rather than floats lets colours and floats share one list and tells 0 from -0.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Three vertices of a mesh in a stream layout, vertex v: position (1 + v,
// 2, 3), normal (0, 1, 0), colour 0x11223344 + v, uv0 (0.5, 0.25 + v), uv1
// (7, 8 + v), tangent (1, 0, 0, -1); the channels of the mask only.
struct MeshVertices
{
    MeshVertices(uint32_t channels, const VertexStreamsLayout& streams)
    {
        data.Resize(3, channels, 0, streams, kVertexChannelsDefault);
        for (uint32_t v = 0; v < 3; ++v)
        {
            const float fv = float(v);
            Put(kShaderChannelVertex, v, std::vector<float>{1 + fv, 2, 3});
            Put(kShaderChannelNormal, v, std::vector<float>{0, 1, 0});
            Put(kShaderChannelColor, v, std::vector<uint32_t>{0x11223344u + v});
            Put(kShaderChannelTexCoord0, v, std::vector<float>{0.5f, 0.25f + fv});
            Put(kShaderChannelTexCoord1, v, std::vector<float>{7, 8 + fv});
            Put(kShaderChannelTangent, v, std::vector<float>{1, 0, 0, -1});
        }
        data.FillBufferData(buffer);
    }
    // A null channel pointer marks a channel the mask leaves out and is passed over, so the
    // constructor can offer all six. The stride comes from the vertex data, so the same code
    // serves any stream layout.
    template<class T>
    void Put(ShaderChannel channel, uint32_t v, const std::vector<T>& values)
    {
        if (uint8_t* p = data.GetChannelPointer(channel))
            std::memcpy(p + size_t(v) * data.GetChannelStride(channel), values.data(), values.size() * sizeof(T));
    }
    VertexData data;
    VertexBufferData buffer;
};
} // namespace

// The device's batching entry over mesh vertex buffers: vertices 1 and 2 by
// a scale of 2 and a translation of (10, 20, 30), the mesh's channels and
// the asked-for defaults packed in channel order, whatever the streams, and
// whether or not the layout is one the loops take.
TEST(BatchingVertexLoops, MeshVerticesArePackedInChannelOrderForAnyLayout)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 2, 2));
    m.GetPtr()[12] = 10;
    m.GetPtr()[13] = 20;
    m.GetPtr()[14] = 30;
    constexpr uint32_t P = 1u << kShaderChannelVertex, N = 1u << kShaderChannelNormal, C = 1u << kShaderChannelColor,
                       UV0 = 1u << kShaderChannelTexCoord0, UV1 = 1u << kShaderChannelTexCoord1, T = 1u << kShaderChannelTangent;
    // What vertex v (1 or 2) becomes, word by word.
    using Words = std::vector<uint32_t>;
    // The source x is 1 + v, so 2 * (1 + v) + 10 = 12 + 2v, which is 14 for vertex 1; y is 2 * 2 +
    // 20 = 24 and z is 2 * 3 + 30 = 36.
    const auto position = [](uint32_t v) { return Words{Bits(12 + 2 * float(v)), Bits(24), Bits(36)}; };
    const auto join = [](std::vector<Words> parts) {
        Words all;
        for (const Words& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The unit normal doubles under the matrix and halves under its inverse transpose; neither
    // result is renormalised.
    const Words normal = {Bits(0), Bits(2), Bits(0)}, inverseTransposed = {Bits(0), Bits(0.5f), Bits(0)};
    const Words tangent = {Bits(2), Bits(0), Bits(0), Bits(-1)};
    const Words defaultNormal = {Bits(0), Bits(0), Bits(1)}, white = {0xFFFFFFFFu}, zeroUV = {Bits(0), Bits(0)};
    const Words defaultTangent = {Bits(1), Bits(0), Bits(0), Bits(1)};
    const auto uv0 = [](uint32_t v) { return Words{Bits(0.5f), Bits(0.25f + float(v))}; };
    const auto uv1 = [](uint32_t v) { return Words{Bits(7), Bits(8 + float(v))}; };
    const auto color = [](uint32_t v) { return Words{0x11223344u + v}; };

    // expected lists one vertex's words in output order and so fixes the stride as well: every
    // fill around uv1 makes 3 + 3 + 1 + 2 + 2 + 4 = 15 words, 60 bytes.
    const struct
    {
        const char* name;
        VertexStreamsLayout streams;
        uint32_t channels;
        uint32_t flags;
        std::function<Words(uint32_t)> expected;
    } cases[] = {
        {"one stream", kVertexStreamsDefault, P | N | UV0 | T, 0,
         [&](uint32_t v) {
             return join({position(v), normal, uv0(v), tangent});
         }},
        {"skinned streams", kVertexStreamsSkinned, P | N | C | UV0 | T, kBatchInverseTransposeNormals,
         [&](uint32_t v) {
             return join({position(v), inverseTransposed, color(v), uv0(v), tangent});
         }},
        // The colour comes before the filled uv0: vertex by vertex.
        {"colour before a fill", kVertexStreamsDefault, P | C, kBatchFillNormal | kBatchFillTexCoord0,
         [&](uint32_t v) {
             return join({position(v), defaultNormal, color(v), zeroUV});
         }},
        {"every fill around uv1", kVertexStreamsDefault, P | UV1,
         kBatchFillNormal | kBatchFillColor | kBatchFillTexCoord0 | kBatchFillTangent,
         [&](uint32_t v) {
             return join({position(v), defaultNormal, white, zeroUV, uv1(v), defaultTangent});
         }},
        {"normal and uv1 apart", kVertexStreamsSkinned, P | N | UV1, kBatchFillColor,
         [&](uint32_t v) {
             return join({position(v), normal, white, uv1(v)});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshVertices mesh(c.channels, c.streams);
        const size_t stride = c.expected(1).size() * 4;
        Output out(stride * 2);
        // Starting at vertex 1 checks the offset into each stream: a loop that began at vertex 0
        // would give x = 12 where 14 is expected.
        TransformBatchVertices(out.data.data(), uint32_t(stride), m, mesh.buffer, 1, 2, c.channels, c.flags);
        EXPECT_TRUE(out.GuardIntact());
        for (uint32_t v = 1; v <= 2; ++v)
        {
            Words got;
            for (size_t w = 0; w < stride / 4; ++w)
                got.push_back(out.U((v - 1) * stride + 4 * w));
            EXPECT_EQ(got, c.expected(v)) << "vertex " << v;
        }
    }

    // Vertices past the source's are zeros: a degenerate draw, not a read past the block.
    MeshVertices mesh(P | N, kVertexStreamsDefault);
    Output out(24 * 2);
    // Vertices 2 and 3 are asked for, but the mesh ends at 2. Zeros are expected for both, even
    // for the one that exists, and the 0xCD prefill proves that they were written.
    TransformBatchVertices(out.data.data(), 24, m, mesh.buffer, 2, 2, P | N, 0);
    EXPECT_TRUE(out.GuardIntact());
    for (size_t w = 0; w < 12; ++w)
        EXPECT_EQ(out.U(4 * w), 0u) << w;
}
