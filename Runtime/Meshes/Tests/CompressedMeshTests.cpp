// The compressed form of a mesh: level sizes, round trips within each bit
// size's step, the skin-weight encoding, colours in both formats and the
// device's order, and stored data that disagrees with itself refused
// without touching the mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The helpers read vertex memory directly instead of going through a converting accessor, so the
// tests see the bytes and floats that Decompress really wrote.
class CompressedMeshTest : public MeshTest
{
protected:
    // Returns the channel as a flat array in which vertex v starts at v * dimension. The cast does
    // no conversion, so the channel must be stored as floats with at least that many components.
    // Byte colours have to be read with memcpy instead, as the round-trip test does.
    static std::vector<float> Channel(const Mesh& mesh, ShaderChannel channel, int dimension)
    {
        std::vector<float> out;
        for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
        {
            const float* p = reinterpret_cast<const float*>(mesh.GetChannelPointer(channel, v));
            out.insert(out.end(), p, p + dimension);
        }
        return out;
    }
    // Copies the whole vertex buffer, so a snapshot taken before a call can still be compared
    // after the mesh changes. A mesh without vertex data gives an empty vector, which avoids
    // building a range from a null pointer.
    static std::vector<uint8_t> VertexBytes(const Mesh& mesh)
    {
        const uint8_t* p = mesh.GetVertexDataPointer();
        return p != nullptr ? std::vector<uint8_t>(p, p + mesh.GetVertexDataSize()) : std::vector<uint8_t>();
    }
    // The distance between two neighbouring stored values: n bits give 2^n - 1 steps across the
    // range, so a range of 2 at 8 bits has steps of 2 / 255, about 0.0078. The shift is done in 64
    // bits so that a size of 32 still works. A bit size of 0 would divide by zero, so it must not
    // be passed in.
    static double Step(const PackedFloatVector& v) { return double(v.m_Range) / double((uint64_t(1) << v.m_BitSize) - 1); }
};
} // namespace

TEST(MeshCompressionBitSizes, LevelTable)
{
    struct Case
    {
        int level, vertex, normal, uv, color;
    };
    // Level 0 gives zero bits throughout, and a level past the table behaves like the highest one:
    // 200 yields the same sizes as 3.
    const Case cases[] = {{0, 0, 0, 0, 0}, {1, 20, 8, 16, 8}, {2, 16, 8, 10, 6}, {3, 10, 6, 8, 4}, {200, 10, 6, 8, 4}};
    for (const Case& c : cases)
    {
        const MeshCompressionBitSizes s = GetMeshCompressionBitSizes(c.level);
        EXPECT_EQ(s.vertex, c.vertex) << c.level;
        EXPECT_EQ(s.normal, c.normal) << c.level;
        EXPECT_EQ(s.uv, c.uv) << c.level;
        EXPECT_EQ(s.color, c.color) << c.level;
    }
}

TEST_F(CompressedMeshTest, EveryLevelRoundTripsWithinItsSteps)
{
    // Level 0 is left out because its sizes are zero and Step has no meaning for them.
    for (int level = 1; level <= 3; ++level)
    {
        MeshFixtureOptions options;
        options.vertexCount = 40;
        Mesh* source = MakeFixtureMesh(options);
        CompressedMesh compressed;
        compressed.Compress(*source, GetMeshCompressionBitSizes(level));
        const MeshCompressionBitSizes bits = GetMeshCompressionBitSizes(level);
        // For 40 vertices: 3 position floats give 120 items, while normals keep x and y (80) plus
        // one sign bit for z (40). Tangents need two signs per vertex, one for z and one for w,
        // hence 80, and colours have four components, hence 160.
        EXPECT_EQ(compressed.m_Vertices.m_NumItems, 120u);
        EXPECT_EQ(compressed.m_Vertices.m_BitSize, bits.vertex);
        EXPECT_EQ(compressed.m_Normals.m_NumItems, 80u);
        EXPECT_EQ(compressed.m_NormalSigns.m_NumItems, 40u);
        EXPECT_EQ(compressed.m_TangentSigns.m_NumItems, 80u);
        EXPECT_EQ(compressed.m_FloatColors.m_NumItems, 160u);
        // Two 2-component sets.
        EXPECT_EQ(compressed.m_UVInfo, 0x55u);
        // Both sets share one packed vector: 40 vertices * 2 sets * 2 components. The nibble 5
        // appears once per set in the info word above.
        EXPECT_EQ(compressed.m_UV.m_NumItems, 160u);
        EXPECT_TRUE(compressed.IsValid());

        Mesh* target = MakeMesh("target");
        ASSERT_TRUE(compressed.Decompress(*target)) << level;
        ASSERT_EQ(target->GetVertexCount(), 40u);
        EXPECT_EQ(target->GetAvailableChannels(), source->GetAvailableChannels());
        // Indices are compared byte for byte, since packing integers must lose nothing at any
        // level.
        EXPECT_EQ(std::vector<uint8_t>(target->GetIndexBuffer().begin(), target->GetIndexBuffer().end()),
                  std::vector<uint8_t>(source->GetIndexBuffer().begin(), source->GetIndexBuffer().end()));

        // Rounding to the nearest stored value is off by at most half a step; the extra 1e-6
        // allows for float arithmetic. The two texture coordinate sets have the same tolerance
        // because they are packed together over a single range.
        const struct
        {
            ShaderChannel channel;
            int dimension;
            double tolerance;
        } channels[] = {
            {kShaderChannelVertex, 3, Step(compressed.m_Vertices) * 0.5 + 1e-6},
            {kShaderChannelTexCoord0, 2, Step(compressed.m_UV) * 0.5 + 1e-6},
            {kShaderChannelTexCoord1, 2, Step(compressed.m_UV) * 0.5 + 1e-6},
        };
        for (const auto& c : channels)
        {
            const std::vector<float> a = Channel(*source, c.channel, c.dimension), b = Channel(*target, c.channel, c.dimension);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], c.tolerance) << "level " << level << " channel " << c.channel << " item " << i;
        }
        // Normals and tangents: x and y within half a step, z from the unit
        // length with the stored sign, tangent w exactly +1 or -1.
        for (ShaderChannel channel : {kShaderChannelNormal, kShaderChannelTangent})
        {
            const int d = channel == kShaderChannelNormal ? 3 : 4;
            const double step = Step(channel == kShaderChannelNormal ? compressed.m_Normals : compressed.m_Tangents);
            const std::vector<float> a = Channel(*source, channel, d), b = Channel(*target, channel, d);
            for (uint32_t v = 0; v < 40; ++v)
            {
                const float* s = &a[size_t(v) * d];
                const float* t = &b[size_t(v) * d];
                ASSERT_NEAR(t[0], s[0], step * 0.5 + 1e-6) << "level " << level << " vertex " << v;
                ASSERT_NEAR(t[1], s[1], step * 0.5 + 1e-6) << "level " << level << " vertex " << v;
                EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f) << v;
                // A z of exactly 0 counts as negative, because the sign is set for z > 0 alone.
                // signbit is used instead of a comparison with 0 so that a rebuilt -0.0 is also
                // recognised as negative.
                EXPECT_EQ(std::signbit(t[2]), !(s[2] > 0.0f)) << "level " << level << " vertex " << v;
                // The bound is loose because z comes from sqrt(1 - x*x - y*y), which magnifies
                // small errors near z = 0. With 6 bits over a range of 2, half a step is about
                // 0.016; if x should be 1 but is short by that much, z becomes about sqrt(2 *
                // 0.016) = 0.18 instead of 0.
                EXPECT_NEAR(t[2], s[2], 0.2f) << v;
                if (d == 4)
                {
                    EXPECT_EQ(t[3], s[3]) << v;
                }
            }
        }
        for (uint32_t v = 0; v < 40; ++v)
        {
            uint8_t want[4], got[4];
            const uint32_t color = MeshFixtureColor(v);
            std::memcpy(want, &color, 4);
            std::memcpy(got, target->GetChannelPointer(kShaderChannelColor, v), 4);
            // The step is scaled to byte units, and 1 is added for the rounding back to a byte. At
            // level 3, 4 bits over a range of 1 give a step of 17 byte values, so the tolerance is
            // 8.5 + 1 = 9.5.
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], want[c], 255.0 * Step(compressed.m_FloatColors) * 0.5 + 1.0) << "level " << level << " vertex " << v;
        }
        // Skin weights come back in 31sts that sum to 1.
        ASSERT_EQ(target->GetSkin().size(), 40u);
        for (uint32_t v = 0; v < 40; ++v)
        {
            const BoneInfluence& a = source->GetSkin()[v];
            const BoneInfluence& b = target->GetSkin()[v];
            float sum = 0;
            for (int j = 0; j < 4; ++j)
            {
                sum += b.weight[j];
                EXPECT_NEAR(b.weight[j], a.weight[j], 1.0f / 31.0f + 1e-6f) << v;
                // The bone of an influence that came back with weight 0 need not survive the round
                // trip, so the index is compared just where the weight counts.
                if (b.weight[j] != 0.0f)
                {
                    EXPECT_EQ(b.boneIndex[j], a.boneIndex[j]) << v;
                }
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
        }
        DestroySingleObject(source);
        DestroySingleObject(target);
    }
}

TEST_F(CompressedMeshTest, SkinWeightsInThirtyFirsts)
{
    // The middle fields are the packed streams for a single vertex. Their lengths vary with the
    // weights, so the decoder has to walk both streams in step to know where the next vertex
    // begins.
    struct Case
    {
        BoneInfluence in;
        std::vector<uint32_t> weights, bones;
        BoneInfluence out;
    };
    // Weights are whole 31sts that must add up to 31. Two halves would be 15.5 each, so they
    // become 15 and 16. In the second case 12 + 9 + 6 = 27, so the fourth weight is not stored but
    // comes back as 31 - 27 = 4, while its bone index still is stored. A vertex with no weight at
    // all is given fully to its first bone, here 7.
    const Case cases[] = {
        {{{0.5f, 0.5f, 0, 0}, {3, 4, 0, 0}}, {15, 16}, {3, 4}, {{15 / 31.0f, 16 / 31.0f, 0, 0}, {3, 4, 0, 0}}},
        {{{0.4f, 0.3f, 0.2f, 0.1f}, {1, 2, 3, 4}}, {12, 9, 6}, {1, 2, 3, 4}, {{12 / 31.0f, 9 / 31.0f, 6 / 31.0f, 4 / 31.0f}, {1, 2, 3, 4}}},
        {{{0, 0, 0, 0}, {7, 8, 9, 1}}, {31}, {7}, {{1.0f, 0, 0, 0}, {7, 0, 0, 0}}},
        // The running total reaching 31 drops the rest, the fourth bone too.
        {{{1.0f, 0.0f, 0.0f, 0.5f}, {5, 6, 7, 8}}, {31}, {5}, {{1.0f, 0, 0, 0}, {5, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh();
        // A single vertex keeps the streams free of other entries, so they can be compared whole
        // with the table.
        FillVertices(*mesh, 1, 1u << kShaderChannelVertex);
        mesh->SetBoneWeights(&c.in, 1);
        CompressedMesh compressed;
        compressed.Compress(*mesh, GetMeshCompressionBitSizes(1));
        // UnpackInts writes through a bare pointer, so the vectors are given their full size from
        // the stored counts beforehand.
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
        ASSERT_TRUE(compressed.m_Weights.UnpackInts(weights.data()));
        ASSERT_TRUE(compressed.m_BoneIndices.UnpackInts(bones.data()));
        EXPECT_EQ(weights, c.weights);
        EXPECT_EQ(bones, c.bones);

        Mesh* target = MakeMesh();
        ASSERT_TRUE(compressed.Decompress(*target));
        ASSERT_EQ(target->GetSkin().size(), 1u);
        const BoneInfluence& b = target->GetSkin()[0];
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(b.weight[j], c.out.weight[j]) << j;
            // Slots that were dropped return with bone 0, not with their old index: bones 8, 9 and
            // 1 of the third case are gone.
            EXPECT_EQ(b.boneIndex[j], c.out.boneIndex[j]) << j;
        }
        DestroySingleObject(mesh);
        DestroySingleObject(target);
    }
}

TEST_F(CompressedMeshTest, ColoursOutsideZeroToOneComeBackAsFloatsAndByteColoursInTheDevicesOrder)
{
    // Float colours beyond 1 keep the float format.
    VertexChannelsLayout floatColors = kVertexChannelsDefault;
    floatColors.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatFloat, 4};
    Mesh* bright = MakeMesh();
    // The layout must be in place before the colours are copied in: each memcpy below writes 16
    // bytes, which fits a vertex colour of four floats but would overrun one of four bytes.
    bright->ResizeVertices(2, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor), floatColors);
    const float colors[8] = {0.0f, 0.5f, 2.0f, 1.0f, 1.0f, 0.25f, 0.0f, 0.5f};
    std::memcpy(bright->GetChannelPointer(kShaderChannelColor, 0), colors, 16);
    std::memcpy(bright->GetChannelPointer(kShaderChannelColor, 1), colors + 4, 16);
    CompressedMesh compressed;
    compressed.Compress(*bright, GetMeshCompressionBitSizes(1));
    Mesh* target = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(*target));
    EXPECT_EQ(target->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    const std::vector<float> back = Channel(*target, kShaderChannelColor, 4);
    // At 8 bits the values from 0 to 2 lie 2 / 255 apart, so the tolerance is one full step.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back[i], colors[i], 2.0 / 255.0) << i;

    // Byte colours read red first even from a swizzled mesh, and land swizzled
    // where the device wants that.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    MeshFixtureOptions options;
    options.vertexCount = 8;
    options.swizzled = true;
    Mesh* swizzled = MakeFixtureMesh(options);
    // The object still holds the bright mesh's two float colours. Filling it again must replace
    // them, or the eight vertices and the byte format checked below would not come out right.
    compressed.Compress(*swizzled, GetMeshCompressionBitSizes(1));
    Mesh* loaded = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(*loaded));
    EXPECT_TRUE(loaded->GetVertexColorsSwizzled());
    EXPECT_EQ(loaded->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    for (uint32_t v = 0; v < 8; ++v)
    {
        uint8_t want[4], got[4];
        const uint32_t color = MeshFixtureColor(v);
        std::memcpy(want, &color, 4);
        std::memcpy(got, loaded->GetChannelPointer(kShaderChannelColor, v), 4);
        // Red and blue trade places, so byte 0 is compared with byte 2 of the red-first colour and
        // the other way round, while alpha stays in byte 3. The tolerance of 1 covers the rounding
        // at 8 bits.
        EXPECT_NEAR(got[0], want[2], 1) << v;
        EXPECT_NEAR(got[2], want[0], 1) << v;
        EXPECT_NEAR(got[3], want[3], 1) << v;
    }
    for (Mesh* m : {bright, target, swizzled, loaded})
        DestroySingleObject(m);
}

TEST_F(CompressedMeshTest, NormalsTooLongForAUnitZAreRenormalisedAndSignsGiveZ)
{
    // The streams are packed by hand because this input needs an x and y that no unit normal could
    // have. Index, texture coordinate and skin streams stay empty, which Decompress accepts.
    CompressedMesh compressed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
    // The first pair leaves 1 - 0.36 = 0.64 for z squared, so z is 0.8, and sign 0 makes it -0.8.
    // The second pair already has a squared length of 1.62, so no real z exists: z becomes 0 and x
    // and y are divided by sqrt(1.62), giving 0.9 / 1.2728 = 0.7071.
    const float xy[4] = {0.6f, 0.0f, 0.9f, 0.9f};
    compressed.m_Normals.PackFloats(xy, 2, 8, 2, 16, false);
    const uint32_t signs[2] = {0, 1};
    compressed.m_NormalSigns.PackInts(signs, 2);
    Mesh* mesh = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(*mesh));
    const std::vector<float> n = Channel(*mesh, kShaderChannelNormal, 3);
    EXPECT_NEAR(n[0], 0.6f, 1e-4f);
    EXPECT_NEAR(n[2], -0.8f, 1e-3f);
    EXPECT_NEAR(n[3], 0.70710677f, 1e-4f);
    EXPECT_NEAR(n[4], 0.70710677f, 1e-4f);
    EXPECT_EQ(n[5], 0.0f);
    DestroySingleObject(mesh);
}

TEST_F(CompressedMeshTest, CorruptStoredDataLeavesTheMeshUnchanged)
{
    MeshFixtureOptions options;
    options.vertexCount = 12;
    Mesh* source = MakeFixtureMesh(options);
    CompressedMesh good;
    good.Compress(*source, GetMeshCompressionBitSizes(2));
    // The starting point has to be valid, otherwise the refusals below could not be put down to
    // the damage done in each case.
    ASSERT_TRUE(good.IsValid());

    const float ten[10] = {};
    // The mesh has 12 vertices, so 11 is the last usable index and 12 is the first one out of
    // range.
    const uint32_t bigIndex[3] = {0, 1, 12};
    const struct
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    } cases[] = {
        {"10 position items", [&](CompressedMesh& c) { c.m_Vertices.PackFloats(ten, 10, 40, 1, 8, false); }},
        {"normals for another vertex count",
         [](CompressedMesh& c) {
             // Count and data are shortened together, so the vector still agrees with itself and
             // just the comparison with the vertex count can expose it: 22 items are normals for
             // 11 vertices, not 12.
             c.m_Normals.m_NumItems -= 2;
             c.m_Normals.m_Data.resize(PackedBitByteCount(c.m_Normals.m_NumItems, c.m_Normals.m_BitSize));
         }},
        {"normal signs missing", [](CompressedMesh& c) { c.m_NormalSigns = PackedIntVector(); }},
        {"tangent signs for half the vertices",
         [](CompressedMesh& c) {
             // This leaves 12 signs, one per vertex where two are needed.
             c.m_TangentSigns.m_NumItems /= 2;
             c.m_TangentSigns.m_Data.resize(PackedBitByteCount(c.m_TangentSigns.m_NumItems, c.m_TangentSigns.m_BitSize));
         }},
        {"colours for another vertex count",
         [](CompressedMesh& c) {
             // Four more items make 52, the colours of 13 vertices.
             c.m_FloatColors.m_NumItems += 4;
             c.m_FloatColors.m_Data.resize(PackedBitByteCount(c.m_FloatColors.m_NumItems, c.m_FloatColors.m_BitSize));
         }},
        {"texture coordinates fewer than the sets named", [](CompressedMesh& c) { c.m_UVInfo |= 0x700u; }},
        {"a bit size of 40", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 40; }},
        {"a data byte short", [](CompressedMesh& c) { c.m_UV.m_Data.pop_back(); }},
        {"an index naming a missing vertex", [&](CompressedMesh& c) { c.m_Triangles.PackInts(bigIndex, 3); }},
        {"weights for more vertices",
         [](CompressedMesh& c) {
             std::vector<uint32_t> w(c.m_Weights.m_NumItems);
             c.m_Weights.UnpackInts(w.data());
             // A weight of 31 completes a vertex by itself, so this entry belongs to a thirteenth
             // vertex that the mesh does not have.
             w.push_back(31);
             c.m_Weights.PackInts(w.data(), w.size());
         }},
        {"a bone index short",
         [](CompressedMesh& c) {
             std::vector<uint32_t> b(c.m_BoneIndices.m_NumItems);
             c.m_BoneIndices.UnpackInts(b.data());
             // The weights still call for the removed index, so the bone stream runs out before
             // the last vertex is complete.
             b.pop_back();
             c.m_BoneIndices.PackInts(b.data(), b.size());
         }},
        {"bone indices without weights", [](CompressedMesh& c) { c.m_Weights = PackedIntVector(); }},
        {"a million zero-bit vertices",
         [](CompressedMesh& c) {
             c = CompressedMesh();
             // Items of zero bits take up no data, so comparing the data size with the count
             // cannot catch this. Without a limit on the count, a few stored bytes could ask for a
             // million vertices.
             c.m_Vertices.m_NumItems = 3000000;
         }},
        {"zero-bit indices past the item limit",
         [](CompressedMesh& c) {
             c.m_Triangles.m_NumItems = 0xFFFFFFFFu;
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_Data.clear();
         }},
    };
    for (const auto& c : cases)
    {
        // Damage is done to a fresh copy, so the cases do not add up.
        CompressedMesh bad = good;
        c.damage(bad);
        EXPECT_FALSE(bad.IsValid()) << c.what;
        // The target starts with content of its own, so a partial write or a clearing before the
        // refusal would show in the snapshots below.
        Mesh* target = MakeFixtureMesh(MeshFixtureOptions{});
        const std::vector<uint8_t> vertices = VertexBytes(*target);
        const MeshIndexBuffer indices = target->GetIndexBuffer();
        const size_t skin = target->GetSkin().size();
        // Capturing begins after the setup, so the single expected message must come from
        // Decompress.
        LogCapture log;
        EXPECT_FALSE(bad.Decompress(*target)) << c.what;
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Corrupt compressed mesh"}) << c.what;
        EXPECT_EQ(VertexBytes(*target), vertices) << c.what;
        EXPECT_TRUE(target->GetIndexBuffer() == indices) << c.what;
        EXPECT_EQ(target->GetSkin().size(), skin) << c.what;
        DestroySingleObject(target);
    }
    DestroySingleObject(source);
}
