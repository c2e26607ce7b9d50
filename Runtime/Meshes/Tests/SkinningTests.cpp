/*
 * Checks how DeformSkinnedMesh turns source vertices into destination vertices: by blended bone
 * matrices, by blend shape frames, by both in turn, or by a plain copy or scale when there are
 * neither. A test fills the SkinMeshInfo block it gets from AllocateSkinMeshInfo, runs the deform,
 * frees the block with DeleteSkinMeshInfo and then reads the destination floats.
 * SkinningTest::Skin does this for the bone kernels, whose results are held against ReferenceSkin
 * or numbers worked out by hand, and BlendOne does it for a single vertex with blend shapes. The
 * pose and weight arrays lie inside the allocated block, so they must not be used after it is
 * freed.
 */
#include <cmath>
#include <memory>
#include <random>

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/SkinningKernels.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// Describes one interleaved vertex. Stride and offsets are in bytes, the position sits at 0, and
// an offset means something only while its flag is set.
struct SkinLayout
{
    const char* name;
    bool normals, tangents;
    int stride, normalOffset, tangentOffset;
};
// A position and a normal take 12 bytes each and a tangent with its w takes 16, so the full layout
// is 12 + 12 + 16 = 40. Tangents do not appear without normals.
constexpr SkinLayout kSkinLayouts[] = {
    {"P", false, false, 12, 0, 0},
    {"PN", true, false, 24, 12, 0},
    {"PNT", true, true, 40, 12, 24},
};

// Column-major like Matrix4x4f::GetPtr(), with the translation in elements 12 to 14. It starts at
// zero because the weighted bones are summed into it.
struct DoubleMatrix
{
    double m[16] = {};
};

// The bone blend computed on its own, in double precision: B = Σ w·M[i]
// (one bone: M[i0]; two bones: the first two weights scaled to sum to 1),
// p' = B·(p, 1), n' and t'.xyz = B·(v, 0), t'.w = t.w.
std::vector<float> ReferenceSkin(const std::vector<float>& in, int count, const SkinLayout& layout, const std::vector<Matrix4x4f>& bones,
                                 const std::vector<BoneInfluence>& skin, int bonesPerVertex)
{
    // Starting from a copy of the input lets the tangent's w through unchanged, since apply below
    // writes three floats per attribute.
    std::vector<float> out(in);
    const int floats = layout.stride / 4;
    for (int v = 0; v < count; ++v)
    {
        const BoneInfluence& s = skin[size_t(v)];
        double w[4] = {s.weight[0], s.weight[1], s.weight[2], s.weight[3]};
        int used = bonesPerVertex;
        if (bonesPerVertex == 1)
            w[0] = 1.0;
        // The weights 0.1 and 0.3 become 0.25 and 0.75. The sum must not be zero. Four weights are
        // used as they stand, and a single bone ignores its stored weight.
        if (bonesPerVertex == 2)
        {
            const double sum = w[0] + w[1];
            w[0] /= sum;
            w[1] /= sum;
        }
        DoubleMatrix b;
        for (int i = 0; i < used; ++i)
            for (int e = 0; e < 16; ++e)
                b.m[e] += w[i] * double(bones[size_t(s.boneIndex[i])].GetPtr()[e]);
        auto apply = [&](int offset, bool translate, int components) {
            const float* src = in.data() + v * floats + offset / 4;
            float* dst = out.data() + v * floats + offset / 4;
            for (int r = 0; r < 3; ++r)
            {
                // Only positions take the translation; normals and tangents are directions and get
                // just the upper 3x3 part. No inverse transpose is used, so a scaling bone also
                // scales the normal.
                double value = translate ? b.m[12 + r] : 0.0;
                for (int c = 0; c < 3; ++c)
                    value += b.m[c * 4 + r] * double(src[c]);
                dst[r] = float(value);
            }
            (void)components;
        };
        apply(0, true, 3);
        if (layout.normals)
            apply(layout.normalOffset, false, 3);
        if (layout.normals && layout.tangents)
            apply(layout.tangentOffset, false, 4);
    }
    return out;
}

// The allowed error is 1e-5 up to a magnitude of 1 and grows with the value above that: 2e-3 for
// an expected 200. The fixed floor is needed because large terms can cancel to a result near zero,
// where a purely relative bound would be too tight.
bool NearRelative(float actual, float expected) { return std::fabs(actual - expected) <= 1e-5f * std::max(1.0f, std::fabs(expected)); }

class SkinningTest : public MeshTest
{
protected:
    // A mesh carrying only the skin, for the compact influence layouts it makes.
    Mesh* SkinMesh(const std::vector<BoneInfluence>& skin)
    {
        Mesh* mesh = MakeMesh("Skin");
        mesh->ResizeVertices(uint32_t(skin.size()), 0x01);
        EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
        return mesh;
    }

    // Skins through DeformSkinnedMesh into a destination followed by a
    // guard area, then into one of exactly the destination's size (which
    // the address sanitizer watches). Both must agree.
    std::vector<float> Skin(const std::vector<float>& source, int count, const SkinLayout& layout, std::vector<Matrix4x4f>& bones,
                            Mesh& mesh, int bonesPerVertex, std::vector<std::string>& faults)
    {
        const size_t bytes = size_t(count) * size_t(layout.stride);
        constexpr size_t kGuard = 64;
        // The source in a block of its own size too: reads past it are faults.
        std::unique_ptr<uint8_t[]> in(new uint8_t[bytes]);
        std::memcpy(in.get(), source.data(), bytes);
        std::unique_ptr<uint8_t[]> guarded(new uint8_t[bytes + kGuard]);
        std::memset(guarded.get(), 0xCD, bytes + kGuard);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes]);
        // Each pass allocates its own block and differs from the other in the destination alone.
        for (uint8_t* out : {guarded.get(), exact.get()})
        {
            SkinMeshInfo* info = AllocateSkinMeshInfo(int(bones.size()), 0);
            // Both the block and the matrix array in it must start on a 64-byte boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(info->cachedPose) % 64, 0u);
            std::memcpy(info->cachedPose, bones.data(), sizeof(Matrix4x4f) * bones.size());
            // The allocation size does not set this: boneCount is 0 in a new block and has to be
            // filled in by the caller.
            info->boneCount = int(bones.size());
            info->bonesPerVertex = bonesPerVertex;
            // The influence layout depends on the number of bones per vertex, so it must be
            // requested with the same number that bonesPerVertex carries.
            info->compactSkin = mesh.GetSkinInfluence(bonesPerVertex);
            info->inVertices = in.get();
            info->outVertices = out;
            info->inStride = info->outStride = layout.stride;
            info->normalOffset = layout.normalOffset;
            info->tangentOffset = layout.tangentOffset;
            info->skinNormals = layout.normals;
            info->skinTangents = layout.tangents;
            info->vertexCount = count;
            DeformSkinnedMesh(*info);
            DeleteSkinMeshInfo(info);
        }
        // Stops at the first changed guard byte, so a long overrun gives one message that tells
        // where it begins.
        for (size_t g = 0; g < kGuard; ++g)
            if (guarded[bytes + g] != 0xCD)
            {
                faults.push_back("guard byte " + std::to_string(g) + " written");
                break;
            }
        // Compares bytes, not rounded floats: with equal input both runs must give the same bits,
        // wherever the destination lies in memory.
        if (std::memcmp(guarded.get(), exact.get(), bytes) != 0)
            faults.push_back("the two destinations differ");
        std::vector<float> out(bytes / 4);
        std::memcpy(out.data(), exact.get(), bytes);
        return out;
    }
};

std::vector<Matrix4x4f> RandomBones(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    std::vector<Matrix4x4f> bones(static_cast<size_t>(count));
    for (Matrix4x4f& m : bones)
    {
        for (int e = 0; e < 16; ++e)
            m.GetPtr()[e] = d(rng);
        // Makes the bottom row 0, 0, 0, 1. ReferenceSkin never works out a fourth coordinate, so
        // the bones have to be affine for the two results to be comparable.
        m.GetPtr()[3] = m.GetPtr()[7] = m.GetPtr()[11] = 0.0f;
        m.GetPtr()[15] = 1.0f;
    }
    return bones;
}
} // namespace

TEST_F(SkinningTest, KernelsMatchTheFormulaAndWriteNothingPastTheDestination)
{
    std::mt19937 rng(66);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    std::vector<Matrix4x4f> bones = RandomBones(rng, 5);
    for (int count : {1, 2, 7})
    {
        std::vector<BoneInfluence> skin(static_cast<size_t>(count));
        for (int v = 0; v < count; ++v)
        {
            // The first weight cycles through 0.1, 0.3 and 0.5, and the last takes what is left of
            // 1: 0.45, 0.25 or 0.05. So all four stay positive, and the first two do not sum to 1,
            // which makes the two-bone kernels rescale them.
            float w[4] = {0.1f + float(v % 3) * 0.2f, 0.3f, 0.15f, 0};
            w[3] = 1.0f - w[0] - w[1] - w[2];
            // The offsets 0, 2, 3 and 1 modulo 5 give each vertex four different bones; vertex 4
            // gets 4, 1, 2, 0. A kernel that mixes up the influence slots therefore picks a wrong
            // matrix.
            skin[size_t(v)] = BoneInfluence{{w[0], w[1], w[2], w[3]}, {v % 5, (v + 2) % 5, (v + 3) % 5, (v + 1) % 5}};
        }
        Mesh* mesh = SkinMesh(skin);
        for (const SkinLayout& layout : kSkinLayouts)
            for (int bonesPerVertex : {1, 2, 4})
            {
                SCOPED_TRACE(std::string(layout.name) + std::to_string(bonesPerVertex) + " x" + std::to_string(count));
                std::vector<float> source(size_t(count) * size_t(layout.stride) / 4);
                for (float& f : source)
                    f = d(rng);
                std::vector<std::string> faults;
                const std::vector<float> actual = Skin(source, count, layout, bones, *mesh, bonesPerVertex, faults);
                // The message is evaluated only when the expectation fails, so faults[0] is not
                // read from an empty list.
                EXPECT_TRUE(faults.empty()) << faults[0];
                const std::vector<float> expected = ReferenceSkin(source, count, layout, bones, skin, bonesPerVertex);
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_PRED2(NearRelative, actual[i], expected[i]) << "float " << i;
            }
    }
}

TEST_F(SkinningTest, TwoBoneKernelsRenormaliseAndFourBoneKernelsDoNot)
{
    // Two bones of weight 0.25 each; bone 0 doubles, bone 1 is the identity.
    std::vector<Matrix4x4f> bones(2);
    bones[0].SetScale(Vector3f(2, 2, 2));
    bones[1].SetIdentity();
    Mesh* mesh = SkinMesh({BoneInfluence{{0.25f, 0.25f, 0, 0}, {0, 1, 0, 0}}});
    const std::vector<float> source = {1, 2, 3};
    const struct
    {
        int bones;
        float scale;
    } cases[] = {{2, 1.5f}, {4, 0.75f}, {1, 2.0f}};
    // Two bones: the weights become 0.5 each, giving 0.5 * 2 + 0.5 * 1 = 1.5. Four bones: 0.25 * 2
    // + 0.25 * 1 = 0.75, as the missing half is not made up. One bone: bone 0 counts in full,
    // giving 2. These numbers are exact in binary, so the floats can be compared for equality.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bones);
        std::vector<std::string> faults;
        const std::vector<float> out = Skin(source, 1, kSkinLayouts[0], bones, *mesh, c.bones, faults);
        EXPECT_TRUE(faults.empty());
        EXPECT_EQ(out, (std::vector<float>{c.scale, 2 * c.scale, 3 * c.scale}));
    }
}

TEST_F(SkinningTest, BonesPerVertexOutsideOneTwoFourSkinsNothing)
{
    std::vector<Matrix4x4f> bones(1);
    bones[0].SetScale(Vector3f(2, 2, 2));
    std::vector<float> in = {1, 2, 3};
    std::vector<float> out = {9, 9, 9};
    SkinMeshInfo* info = AllocateSkinMeshInfo(1, 0);
    std::memcpy(info->cachedPose, bones.data(), sizeof(Matrix4x4f));
    int32_t bone = 0;
    info->boneCount = 1;
    info->bonesPerVertex = 3;
    // One index is a whole influence in the one-bone layout, where no weight is stored. With three
    // bones per vertex it must not be read at all.
    info->compactSkin = &bone;
    info->inVertices = in.data();
    info->outVertices = out.data();
    info->inStride = info->outStride = 12;
    info->vertexCount = 1;
    DeformSkinnedMesh(*info);
    EXPECT_EQ(out, (std::vector<float>{9, 9, 9}));
    // A null destination (the device mapped nothing) is skipped.
    info->bonesPerVertex = 1;
    info->outVertices = nullptr;
    DeformSkinnedMesh(*info);
    DeleteSkinMeshInfo(info);
    DeleteSkinMeshInfo(nullptr);
}

TEST_F(SkinningTest, AllocationReservesMatricesAndWeightsOnlyWhenAsked)
{
    // With neither bones nor blend shapes a matrix is still reserved, because that path can scale
    // by it. With blend shapes alone there is none, and cachedPose is null.
    const struct
    {
        int bones, blends;
        bool pose, weights;
    } cases[] = {{0, 0, true, false}, {3, 0, true, false}, {0, 2, false, true}, {4, 5, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bones) + " " + std::to_string(c.blends));
        SkinMeshInfo* info = AllocateSkinMeshInfo(c.bones, c.blends);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->cachedPose != nullptr, c.pose);
        EXPECT_EQ(info->blendshapeWeights != nullptr, c.weights);
        // A new block has no destination and no bones, whatever sizes were asked for; the caller
        // fills these in.
        EXPECT_EQ(info->outVertices, nullptr);
        EXPECT_EQ(info->boneCount, 0);
        if (c.pose)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(info->cachedPose) % 64, 0u);
            EXPECT_GE(reinterpret_cast<uint8_t*>(info->cachedPose), reinterpret_cast<uint8_t*>(info + 1));
        }
        // Weights after every matrix; writing them all must stay in the block.
        if (c.weights)
        {
            EXPECT_GE(reinterpret_cast<uint8_t*>(info->blendshapeWeights),
                      reinterpret_cast<uint8_t*>(info->cachedPose != nullptr ? info->cachedPose + c.bones
                                                                             : reinterpret_cast<Matrix4x4f*>(info + 1)));
            for (int i = 0; i < c.blends; ++i)
                info->blendshapeWeights[i] = 1.0f;
        }
        // Zero bones still means one matrix here, hence the maximum with 1. Writing to all of them
        // shows that they fit in the block.
        if (c.pose)
            for (int i = 0; i < std::max(c.bones, 1); ++i)
                info->cachedPose[i].SetIdentity();
        DeleteSkinMeshInfo(info);
    }
}

namespace
{
// One vertex (position, normal, tangent) moved by frames whose deltas are
// powers of two, so each frame's share can be read off the result.
struct BlendFrameCase
{
    const char* name;
    // The channel weight at which each frame applies in full, in rising order.
    std::vector<float> fullWeights;
    float weight;
    // The part of each frame's delta expected in the result.
    std::vector<float> frameShares;
};

// Builds one channel whose frames are separate one-vertex shapes, stored in order from index 0.
// Positions move along x, normals along y and tangents along z, so the three deltas end up in
// different floats of the output.
BlendShapeData MakeChannel(const std::vector<float>& fullWeights, bool normals)
{
    BlendShapeData data;
    for (size_t f = 0; f < fullWeights.size(); ++f)
    {
        const float delta = float(1 << (4 * f)); // 1, 16, 256
        data.vertices.push_back(BlendShapeVertex{Vector3f(delta, 0, 0), Vector3f(0, delta, 0), Vector3f(0, 0, delta), 0});
        MeshBlendShape shape;
        shape.firstVertex = uint32_t(f);
        shape.vertexCount = 1;
        // The vertices carry normal and tangent deltas either way. These flags alone decide
        // whether they are applied, which the test with positions only relies on.
        shape.hasNormals = normals;
        shape.hasTangents = normals;
        data.shapes.push_back(shape);
        data.fullWeights.push_back(fullWeights[f]);
    }
    MeshBlendShapeChannel channel;
    channel.name = "c";
    channel.frameIndex = 0;
    channel.frameCount = int(fullWeights.size());
    data.channels.push_back(channel);
    return data;
}

std::vector<float> BlendOne(const BlendShapeData& data, float weight, const SkinLayout& layout, int bones, const Matrix4x4f* pose,
                            const void* skin)
{
    std::vector<float> in(size_t(layout.stride / 4), 0.0f);
    in[0] = 0.0f;
    // Float 9 follows three floats each of position, normal and tangent direction. A value of -1
    // differs from both the zeros of the input and the filler of the output.
    if (layout.tangents)
        in[9] = -1.0f; // tangent w
    std::vector<float> out(in.size(), 7.0f);
    SkinMeshInfo* info = AllocateSkinMeshInfo(bones, 1);
    // With a blend shape but no bones the block has no matrix array, so there is nothing to copy
    // into and pose may be null.
    if (bones > 0)
        std::memcpy(info->cachedPose, pose, sizeof(Matrix4x4f) * size_t(bones));
    info->boneCount = bones;
    info->bonesPerVertex = 1;
    info->compactSkin = skin;
    info->blendshapeWeights[0] = weight;
    info->blendshapeCount = 1;
    // The block holds a pointer to the data, which therefore has to outlive the deform.
    info->blendshapes = &data;
    info->inVertices = in.data();
    info->outVertices = out.data();
    info->inStride = info->outStride = layout.stride;
    info->normalOffset = layout.normalOffset;
    info->tangentOffset = layout.tangentOffset;
    info->skinNormals = layout.normals;
    info->skinTangents = layout.tangents;
    info->vertexCount = 1;
    DeformSkinnedMesh(*info);
    DeleteSkinMeshInfo(info);
    return out;
}
} // namespace

TEST_F(SkinningTest, BlendFramesInterpolateByTheirFullWeights)
{
    // Below the first frame the share runs from 0: 25 of 50 is 0.5. Between frames it is split by
    // distance: 30 lies halfway from 20 to 40, so the result is 0.5 * 16 + 0.5 * 256 = 136. Past
    // the last frame it stays at 1. A weight of 0.0001 would move the vertex by 1e-6 if applied,
    // which the comparison with 0 would reject, and a negative weight does not push backwards.
    const BlendFrameCase cases[] = {
        {"one frame, half", {100}, 50, {0.5f}},
        {"one frame, clamped", {100}, 150, {1.0f}},
        {"below the first frame", {50, 100}, 25, {0.5f, 0}},
        {"between frames", {50, 100}, 75, {0.5f, 0.5f}},
        {"at the last frame", {50, 100}, 100, {0, 1.0f}},
        {"above the last frame", {50, 100}, 200, {0, 1.0f}},
        {"three frames", {10, 20, 40}, 30, {0, 0.5f, 0.5f}},
        {"at the threshold", {100}, 0.0001f, {0}},
        {"negative", {100}, -20, {0}},
    };
    for (const BlendFrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendShapeData data = MakeChannel(c.fullWeights, true);
        const std::vector<float> out = BlendOne(data, c.weight, kSkinLayouts[2], 0, nullptr, nullptr);
        float expected = 0;
        for (size_t f = 0; f < c.frameShares.size(); ++f)
            expected += c.frameShares[f] * float(1 << (4 * f));
        EXPECT_FLOAT_EQ(out[0], expected);
        EXPECT_FLOAT_EQ(out[4], expected); // normal y
        EXPECT_FLOAT_EQ(out[8], expected); // tangent z
        EXPECT_EQ(out[9], -1.0f);          // tangent w kept
    }
    // Returns the lower frame of the pair to blend. A weight equal to a frame's full weight stays
    // in the pair below it, so 20 gives 0, with frame 1 taking the whole share, and 21 gives 1.
    // Above the last full weight the last index comes back, and there is no frame after it to
    // blend with.
    EXPECT_EQ(FindBlendShapeFrame(3, std::vector<float>{10, 20, 40}.data(), 20), 0);
    EXPECT_EQ(FindBlendShapeFrame(3, std::vector<float>{10, 20, 40}.data(), 21), 1);
    EXPECT_EQ(FindBlendShapeFrame(3, std::vector<float>{10, 20, 40}.data(), 41), 2);
}

TEST_F(SkinningTest, FramesWithoutNormalsLeaveTheNormalsAndBlendShapesComeBeforeTheBones)
{
    const BlendShapeData positionsOnly = MakeChannel({100}, false);
    const std::vector<float> out = BlendOne(positionsOnly, 100, kSkinLayouts[2], 0, nullptr, nullptr);
    EXPECT_EQ(out, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0, -1}));

    // Moved to x = 1 first, then doubled and shifted by the bone.
    Matrix4x4f bone;
    bone.SetScale(Vector3f(2, 2, 2));
    bone.GetPtr()[12] = 10.0f;
    const int32_t skin = 0;
    const BlendShapeData full = MakeChannel({100}, true);
    // The position goes 0 + 1 = 1, then 1 * 2 + 10 = 12; with the bone first it would be 0 * 2 +
    // 10 + 1 = 11. The normal goes from 0 to 1 to 2: it takes no translation and is not brought
    // back to unit length.
    const std::vector<float> skinned = BlendOne(full, 100, kSkinLayouts[1], 1, &bone, &skin);
    EXPECT_EQ(skinned, (std::vector<float>{12, 0, 0, 0, 2, 0}));
}

TEST_F(SkinningTest, NeitherShapesNorBonesCopiesOrScalesForCloth)
{
    std::vector<float> in = {1, 2, 3, 0, 1, 0};
    std::vector<float> out(6, 9.0f);
    SkinMeshInfo* info = AllocateSkinMeshInfo(0, 0);
    info->inVertices = in.data();
    info->outVertices = out.data();
    info->inStride = info->outStride = 24;
    info->normalOffset = 12;
    info->skinNormals = true;
    info->vertexCount = 1;
    // Asking for zero bones still reserved this one matrix, so it can be written.
    info->cachedPose->SetScale(Vector3f(2, 3, 4));
    DeformSkinnedMesh(*info);
    // Positions in the root's scale, normals copied as they are.
    EXPECT_EQ(out, (std::vector<float>{2, 6, 12, 0, 1, 0}));
    // Clearing the pointer selects the plain copy. The matrix belongs to the block, so nothing is
    // lost and DeleteSkinMeshInfo still frees it.
    info->cachedPose = nullptr;
    // Refilled so that the second result cannot be left over from the first run.
    std::fill(out.begin(), out.end(), 9.0f);
    DeformSkinnedMesh(*info);
    EXPECT_EQ(out, in);
    DeleteSkinMeshInfo(info);
}
