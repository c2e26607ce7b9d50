/*
 * Checks that WeldVertexArray merges equal vertices in place, rewrites the 16-bit triangle indices
 * to match and reports whether anything was merged. The helpers copy between std::vector, which
 * takes brace lists and compares easily, and the dynamic_array that the welding code works on. The
 * tests go from a cube with shared corners, through pairs that must or must not merge, with and
 * without skin weights, to the vertex limit and indices out of range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/VertexWelding.h"

namespace
{
dynamic_array<Vector3f> WeldPositions(const std::vector<Vector3f>& v)
{
    dynamic_array<Vector3f> out(kMemDynamicArray);
    out.assign(v.begin(), v.end());
    return out;
}
dynamic_array<uint16_t> WeldIndices(const std::vector<uint16_t>& v)
{
    dynamic_array<uint16_t> out(kMemDynamicArray);
    out.assign(v.begin(), v.end());
    return out;
}
template<class T>
std::vector<T> WeldVec(const dynamic_array<T>& a)
{
    return std::vector<T>(a.begin(), a.end());
}
// Two weights that add up to 1, on neighbouring bones: WeldSkin(0.6f, 1) puts 0.6 on bone 1 and
// 0.4 on bone 2.
BoneInfluence WeldSkin(float w0, int bone) { return BoneInfluence{{w0, 1.0f - w0, 0, 0}, {bone, bone + 1, 0, 0}}; }
} // namespace

TEST(VertexWelding, TheCubesTwentyFourCornersWeldToEightFirstOccurrences)
{
    // Six faces of four corners each, corner k of the unit cube at (k&1, k>>1&1, k>>2&1).
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<Vector3f> input;
    std::vector<uint16_t> triangles;
    for (const auto& face : faces)
    {
        // Taken before this face's corners are added, so that the local indices 0 to 3 land on
        // them: the second face starts at 4.
        const uint16_t base = uint16_t(input.size());
        for (int k : face)
            input.emplace_back(float(k & 1), float(k >> 1 & 1), float(k >> 2 & 1));
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            triangles.push_back(uint16_t(base + i));
    }
    dynamic_array<Vector3f> vertices = WeldPositions(input);
    dynamic_array<uint16_t> indices = WeldIndices(triangles);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    ASSERT_TRUE(WeldVertexArray(vertices, indices, remap));
    // Kept in the order of their first occurrence.
    std::vector<Vector3f> expected;
    for (const Vector3f& p : input)
        if (std::find(expected.begin(), expected.end(), p) == expected.end())
            expected.push_back(p);
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(WeldVec(vertices), expected);
    ASSERT_EQ(indices.size(), 36u);
    // One entry per input vertex, old number to new. Input 10 is cube corner 5, first seen as
    // input 7; the first eight inputs are all distinct, so remap[10] is 7.
    ASSERT_EQ(remap.size(), 24u);
    for (size_t i = 0; i < 36; ++i)
    {
        ASSERT_LT(indices[i], 8);
        // A triangle corner must keep the position it had before welding, whatever its new number.
        EXPECT_EQ(vertices[indices[i]], input[triangles[i]]);
        EXPECT_EQ(remap[triangles[i]], indices[i]);
    }
}

TEST(VertexWelding, WhatStaysApart)
{
    const float negZero = -0.0f;
    const struct
    {
        const char* name;
        std::vector<Vector3f> vertices;
        // Empty means that the vertices are compared by position alone.
        std::vector<BoneInfluence> skin;
        bool welds;
        size_t kept;
    } cases[] = {
        {"distinct", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, false, 3},
        {"empty", {}, {}, false, 0},
        {"weights 0.5 and 0.6 with skin", {{1, 2, 3}, {1, 2, 3}}, {WeldSkin(0.5f, 1), WeldSkin(0.6f, 1)}, false, 2},
        {"weights 0.5 and 0.6 without skin", {{1, 2, 3}, {1, 2, 3}}, {}, true, 1},
        {"weights within 1e-6", {{1, 2, 3}, {1, 2, 3}}, {WeldSkin(0.5f, 1), WeldSkin(0.5000005f, 1)}, true, 1},
        {"other bone", {{1, 2, 3}, {1, 2, 3}}, {WeldSkin(0.5f, 1), WeldSkin(0.5f, 2)}, false, 2},
        // Equal as floats; the sign bit is masked out of the hash, so they meet.
        {"signed zero", {{0, 1, 0}, {negZero, 1, 0}}, {}, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> vertices = WeldPositions(c.vertices);
        dynamic_array<BoneInfluence> skin(kMemDynamicArray);
        skin.assign(c.skin.begin(), c.skin.end());
        std::vector<uint16_t> before;
        // Counts down, so that indices left alone can be told from a fresh 0, 1, 2 numbering.
        for (size_t i = 0; i < c.vertices.size(); ++i)
            before.push_back(uint16_t(c.vertices.size() - 1 - i));
        dynamic_array<uint16_t> indices = WeldIndices(before);
        dynamic_array<uint16_t> remap(kMemDynamicArray);
        EXPECT_EQ(WeldVertexArray(vertices, skin, indices, remap), c.welds);
        EXPECT_EQ(vertices.size(), c.kept);
        // Rows that weld end with one vertex, so their indices must all be 0. In the other rows
        // positions and indices must come back as they went in.
        if (!c.welds)
        {
            EXPECT_EQ(WeldVec(vertices), c.vertices);
            EXPECT_EQ(WeldVec(indices), before);
            EXPECT_EQ(skin.size(), c.skin.size());
        }
        else
            for (uint16_t i : indices)
                EXPECT_EQ(i, 0);
    }
}

TEST(VertexWelding, TooManyVerticesAndStrayIndicesAreLeftAlone)
{
    // One vertex above what 16-bit numbers hold: no welding, although all are equal.
    dynamic_array<Vector3f> many(kMaxWeldVertexCount + 1, Vector3f(1, 1, 1), kMemDynamicArray);
    // 65535 is the highest value an index can hold, and it still names a vertex here.
    dynamic_array<uint16_t> indices = WeldIndices({0, 1, 65535});
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    EXPECT_FALSE(WeldVertexArray(many, indices, remap));
    EXPECT_EQ(many.size(), size_t(kMaxWeldVertexCount) + 1);
    EXPECT_EQ(WeldVec(indices), (std::vector<uint16_t>{0, 1, 65535}));

    // Exactly 65,536 still welds.
    dynamic_array<Vector3f> most(kMaxWeldVertexCount, Vector3f(1, 1, 1), kMemDynamicArray);
    indices = WeldIndices({65535, 3});
    EXPECT_TRUE(WeldVertexArray(most, indices, remap));
    EXPECT_EQ(most.size(), 1u);
    EXPECT_EQ(WeldVec(indices), (std::vector<uint16_t>{0, 0}));

    // An index naming no vertex stays as it was.
    dynamic_array<Vector3f> pair = WeldPositions({{2, 2, 2}, {5, 5, 5}, {2, 2, 2}});
    // Of the three vertices, 2 merges into 0 and 1 keeps its number, while 7 and 40000 are past
    // the end.
    indices = WeldIndices({2, 1, 7, 40000});
    EXPECT_TRUE(WeldVertexArray(pair, indices, remap));
    EXPECT_EQ(WeldVec(indices), (std::vector<uint16_t>{0, 1, 7, 40000}));
}
