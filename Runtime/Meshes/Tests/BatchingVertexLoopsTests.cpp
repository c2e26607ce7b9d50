#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/BatchingVertexLoops.h"

namespace
{
// A destination with a guard tail: the loops must write exactly `bytes`.
struct Output
{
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

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[12] = x;
    m.GetPtr()[13] = y;
    m.GetPtr()[14] = z;
    return m;
}

std::vector<float> Floats(const Output& out, size_t first, size_t count)
{
    std::vector<float> v;
    for (size_t i = 0; i < count; ++i)
        v.push_back(out.F(first + 4 * i));
    return v;
}
} // namespace

TEST(BatchingVertexLoops, FillsWriteDefaultsForWhatTheMeshLacks)
{
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const Matrix4x4f m = Translation(10, 20, 30);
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
        TransformVerticesForBatching(out.data.data(), m, 2, positions, -1, -1, 12, nullptr, 0, 0, c.flags);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(Floats(out, 0, 3), (std::vector<float>{11, 22, 33}));
        EXPECT_EQ(Floats(out, size_t(c.perVertex), 3), (std::vector<float>{14, 25, 36}));
        EXPECT_EQ(Floats(out, 12, c.second.size()), c.second);
        if (c.flags & kBatchFillColor)
        {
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
    rotation.SetIdentity();
    rotation.GetPtr()[0] = 0;
    rotation.GetPtr()[1] = 1;
    rotation.GetPtr()[4] = -1;
    rotation.GetPtr()[5] = 0;
    Output out(12 + 16);
    TransformVerticesForBatching(out.data.data(), rotation, 1, vertices, -1, 24, sizeof(Vertex), nullptr, 0, 0, 0);
    EXPECT_TRUE(out.GuardIntact());
    EXPECT_EQ(Floats(out, 12, 4), (std::vector<float>{0, 1, 0, -1}));
}

TEST(BatchingVertexLoops, StridedLoopsDropUniformScaleAndRepeatZeroStrides)
{
    Matrix4x4f scale3;
    scale3.SetScale(Vector3f(3, 3, 3));
    scale3.GetPtr()[12] = 1.0f;
    const float positions[2][3] = {{1, 0, 0}, {0, 2, 0}};
    const float normal[3] = {0, 1, 0};
    const uint32_t color = 0xA0B0C0D0u;
    const float uv0[2][2] = {{1, 2}, {3, 4}};
    const float tangent[4] = {1, 0, 0, -1};

    Output all((12 + 12 + 4 + 8 + 16) * 2);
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
    TransformVerticesStrided(positionsOnly.data.data(), scale3, 2, positions, 12, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(positionsOnly.GuardIntact());
    EXPECT_EQ(Floats(positionsOnly, 12, 3), (std::vector<float>{1, 6, 0}));

    // A degenerate matrix keeps its upper part as it is.
    Matrix4x4f flat;
    flat.SetScale(Vector3f(0, 2, 2));
    Output flatOut(24);
    TransformVerticesStrided(flatOut.data.data(), flat, 1, positions, 12, normal, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Floats(flatOut, 12, 3), (std::vector<float>{0, 2, 0}));
}
