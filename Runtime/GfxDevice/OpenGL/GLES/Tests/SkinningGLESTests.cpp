// Transform-feedback skinning: the program key, bone-buffer choice and
// layout, the generated text and the job queue on the recording GL, and
// vertices moved by a bone on Mesa through EGL (which must start).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
using SkinningGLES_Fake = FakeApiGLESTest;

// Fills the matrix column by column, so elements 12 to 14 are the translation column.
// BoneBufferHolderGLES turns this order into three rows of four floats a bone.
std::vector<float> TranslationBone(float x, float y, float z)
{
    std::vector<float> m(16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
} // namespace

TEST(SkinningKeys, KeyAndBoneBufferKind)
{
    // The bone count goes in from bit 25 up: 24 << 25 is 0x30000000. The mask 0x82 sits in the low
    // bits, and the two middle arguments together make 0x000A0000.
    EXPECT_EQ(SkinningProgramKey(0x82, 2, 1, 24), 0x300A0082u);
    // In 32 bits these two would be one key: 200 << 25 is 0x190000000, which cut to 32 bits is
    // 0x90000000, exactly 72 << 25. A shared key would hand one count the program built for the
    // other's array size.
    EXPECT_NE(SkinningProgramKey(0x82, 2, 0, 200), SkinningProgramKey(0x82, 2, 0, 72));
    EXPECT_EQ(SkinningProgramKey(0, 0, 0, 1u << 10), uint64_t(1) << 35) << "computed in 64 bits";

    SkinningCapsGLES caps;
    caps.maxVertexUniformComponents = 1024; // uniform arrays while n < 82
    // A bone takes three vec4, so 80 bones need 960 components and stay under 1024, while 88 need
    // 1056. With uniform-buffer bones not enabled, 88 bones are left with the texture.
    EXPECT_EQ(ChooseBoneBufferKind(caps, 80), kBoneBufferUniformArray);
    EXPECT_EQ(ChooseBoneBufferKind(caps, 88), kBoneBufferTexture);
    caps.useUniformBufferBones = true;
    // The block holds 100 bones at 48 bytes each. A count that fills it exactly still fits; 104
    // bones take 4992 bytes and fall back to the texture.
    caps.maxUniformBlockSize = 48 * 100;
    EXPECT_EQ(ChooseBoneBufferKind(caps, 88), kBoneBufferUniformBuffer);
    EXPECT_EQ(ChooseBoneBufferKind(caps, 100), kBoneBufferUniformBuffer);
    EXPECT_EQ(ChooseBoneBufferKind(caps, 104), kBoneBufferTexture);
}

TEST(SkinningSource, GeneratedTextPieces)
{
    // Arguments are the attribute mask, the bones per vertex, the array size and the buffer kind.
    // With one bone per vertex the index is a plain int and its matrix is used unweighted.
    const VelkaStr one = GenerateSkinningShaderSource(0, 1, 8, kBoneBufferUniformArray);
    EXPECT_EQ(one.find("#version 300 es\n\nconst int max_bone_count = 8;\n"), 0u);
    EXPECT_NE(one.find("layout(location=4) in int in_boneIndices;\n"), VelkaStr::npos);
    EXPECT_NE(one.find("uniform vec4 bones[max_bone_count*3];\n"), VelkaStr::npos);
    EXPECT_NE(one.find(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"), VelkaStr::npos);
    EXPECT_EQ(one.find("out_normal"), VelkaStr::npos);
    EXPECT_EQ(one.substr(one.size() - 2), "}\n");

    // In the texture lookup, 0.833 is 2.5 / 3, the middle of the third of a bone's three texels,
    // and the bone index picks the row. The tangent is multiplied with w set to 0, which keeps the
    // translation out of it, and its own w is passed on unchanged.
    const VelkaStr four = GenerateSkinningShaderSource(kSkinNormalBit | kSkinTangentBit, 4, 24, kBoneBufferTexture);
    for (const char* piece :
         {"layout(location=2) in vec3 in_normal;\n", "layout(location=3) in vec4 in_tangent;\n",
          "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n",
          "out vec3 out_pos;\nout vec3 out_normal;\nout vec4 out_tangent;\n\n", "uniform sampler2D bones;\n",
          "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ",
          "\tif(in_boneWeights[3] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ",
          "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n"})
        EXPECT_NE(four.find(piece), VelkaStr::npos) << piece;

    const VelkaStr block = GenerateSkinningShaderSource(kSkinNormalBit, 2, 16, kBoneBufferUniformBuffer);
    EXPECT_NE(block.find("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"), VelkaStr::npos);
    EXPECT_NE(block.find("in ivec2 in_boneIndices;\n"), VelkaStr::npos);
    EXPECT_EQ(block.find("in_boneWeights[2]"), VelkaStr::npos);
}

TEST_F(SkinningGLES_Fake, HoldersRoundBoneCountsAndKeepRows)
{
    Start();
    SkinningCapsGLES skin;
    BoneBufferHolderGLES holder(api);
    std::vector<float> bones;
    for (int i = 0; i < 20; ++i)
    {
        std::vector<float> m = TranslationBone(float(i), 0, 0);
        // An off-diagonal value makes the transposition visible: it goes in at index 4 and must
        // come out at index 1 of the bone's 12 floats, as the x translation moves from 12 to 3.
        m[4] = 100.0f + i; // element (0, 1)
        bones.insert(bones.end(), m.begin(), m.end());
    }
    holder.UpdateBonePoses(skin, bones.data(), 20);
    // Counts go up to a multiple of eight: 20 becomes 24, and the single bone of the tests below
    // becomes 8. The rounded count is what the shader's array size and the program key work with.
    EXPECT_EQ(holder.GetBoneCount(), 24);
    EXPECT_EQ(holder.GetKind(), kBoneBufferUniformArray);
    ASSERT_EQ(holder.GetFloats().size(), 24u * 12u);
    // Bone 19, row 0: (1, 100 + 19, 0, 19).
    const float* row = holder.GetFloats().data() + 19 * 12;
    EXPECT_EQ(row[0], 1.0f);
    EXPECT_EQ(row[1], 119.0f);
    EXPECT_EQ(row[3], 19.0f);
    for (size_t i = 20 * 12; i < holder.GetFloats().size(); ++i)
        EXPECT_EQ(holder.GetFloats()[i], 0.0f) << "bones past the given ones stay untouched";
}

TEST_F(SkinningGLES_Fake, JobsAreDroppedWithTheirHolderOrBuffer)
{
    Start();
    SkinningCapsGLES skin;
    std::vector<float> bone = TranslationBone(1, 2, 3);
    auto holder = std::make_unique<BoneBufferHolderGLES>(api);
    holder->UpdateBonePoses(skin, bone.data(), 1);
    // The braces hold the source buffer, its stride in bytes, the influence buffer and the
    // destination buffer, so 12 is three floats and not a buffer name. Passing false leaves the
    // job queued for FlushSkinningJobs; true runs it at once.
    ASSERT_TRUE(SkinOnGPUGLES(api, {11, 12, 13, 14}, *holder, 3, 1, 0, false, 8, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {21, 12, 23, 24}, *holder, 3, 1, 0, false, 8, 0));
    EXPECT_EQ(GetPendingSkinningJobCount(), 2u);
    EXPECT_EQ(GetSkinningProgramCount(), 1u) << "one program for equal settings";

    // The mesh goes away between scheduling and the flush.
    holder.reset();
    EXPECT_EQ(GetPendingSkinningJobCount(), 0u);
    fake.ClearCalls();
    FlushSkinningJobs(api, 8, 0);
    EXPECT_EQ(fake.CountOf("glBeginTransformFeedback"), 0u);

    BoneBufferHolderGLES second(api);
    second.UpdateBonePoses(skin, bone.data(), 1);
    ASSERT_TRUE(SkinOnGPUGLES(api, {31, 12, 33, 34}, second, 3, 1, 0, false, 8, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {41, 12, 43, 44}, second, 3, 1, 0, false, 8, 0));
    // Only the first of the two jobs writes to 34. The one writing to 44 must survive and be the
    // single capture in the flush.
    DropSkinningJobsUsingBuffer(34); // a destination deleted before the flush
    EXPECT_EQ(GetPendingSkinningJobCount(), 1u);
    fake.ClearCalls();
    FlushSkinningJobs(api, 8, 0);
    EXPECT_EQ(fake.CountOf("glBeginTransformFeedback"), 1u);
    EXPECT_EQ(fake.CountOf("glEnable"), 1u) << "one rasterizer-discard enable per flush";
    EXPECT_EQ(GetPendingSkinningJobCount(), 0u);
    // The program cache is reached through free functions and outlives the test. The count of 1
    // expected above holds only if earlier tests leave no programs of other settings behind.
    ReleaseSkinningPrograms(api);
    EXPECT_EQ(GetSkinningProgramCount(), 0u);
}

TEST_F(SkinningGLES_Fake, UniformBufferBonesComeFromTheDevicePool)
{
    Start();
    DestroyBufferManagerGLES();
    // The pool is the device's, process-wide: it goes with this test's GL, also on a failed assertion.
    struct PoolGuard
    {
        // Locals die in reverse order, so the holder declared further down gives its buffer back
        // while the pool still exists, even when an assertion leaves the test early.
        ~PoolGuard() { DestroyBufferManagerGLES(); }
    } poolGuard;
    BufferManagerGLES& pool = GetBufferManagerGLES();
    for (int i = 0; i < 4; ++i)
        pool.FrameTick(); // past the frames in which every buffer counts as in use
    SkinningCapsGLES skin;
    skin.maxVertexUniformComponents = 64; // no uniform array for 8 bones
    skin.useUniformBufferBones = true;
    skin.maxUniformBlockSize = 16384;
    const std::vector<float> bone = TranslationBone(1, 2, 3);
    auto holder = std::make_unique<BoneBufferHolderGLES>(api);

    holder->UpdateBonePoses(skin, bone.data(), 1);
    ASSERT_EQ(holder->GetKind(), kBoneBufferUniformBuffer);
    const DataBufferGLES* first = holder->GetUniformBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUsage(), kDataBufferConstants);
    // One bone is rounded up to eight: 8 bones * 12 floats * 4 bytes = 384 bytes, which is also
    // the length mapped below.
    EXPECT_GE(first->GetSize(), 8u * 12u * sizeof(float));
    const GLuint firstName = first->GetName();
    ASSERT_NE(firstName, 0u);
    const std::vector<std::string> maps = fake.CallsOf("glMapBufferRange");
    ASSERT_EQ(maps.size(), 1u);
    // Target 0x8F37 is GL_COPY_WRITE_BUFFER, and 0xA joins GL_MAP_WRITE_BIT (2) and
    // GL_MAP_INVALIDATE_BUFFER_BIT (8).
    EXPECT_EQ(maps[0], "glMapBufferRange(0x8F37, 0, 384, 0xA)") << "written through a mapping that drops the old contents";
    EXPECT_EQ(fake.CallsOf("glBindBuffer"), std::vector<std::string>{"glBindBuffer(0x8F37, " + std::to_string(firstName) + ")"});

    fake.ClearCalls();
    ASSERT_TRUE(SkinOnGPUGLES(api, {11, 12, 13, 14}, *holder, 3, 1, 0, true, 8, 8));
    const std::string bound = "glBindBufferBase(0x8A11, 0, " + std::to_string(firstName) + ")";
    EXPECT_NE(IndexOf(bound), -1) << "bound to uniform-buffer binding 0";
    EXPECT_NE(IndexOf("glBindBufferBase(0x8A11, 0, 0)"), -1) << "and unbound after the flush";

    // Drawn from this frame: the next write takes another buffer and the pool keeps the first back.
    holder->UpdateBonePoses(skin, bone.data(), 1);
    const DataBufferGLES* second = holder->GetUniformBuffer();
    EXPECT_NE(second->GetName(), firstName);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    // Never drawn: it goes straight back and is handed out again.
    const uint64_t reused = pool.GetReuseCount();
    holder->UpdateBonePoses(skin, bone.data(), 1);
    EXPECT_EQ(holder->GetUniformBuffer(), second);
    EXPECT_EQ(pool.GetReuseCount(), reused + 1);

    // The second buffer was never drawn and turns free at once. The first stays pending, since no
    // FrameTick has passed since its draw.
    holder.reset();
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    EXPECT_EQ(fake.CountOf("glDeleteBuffers"), 0u) << "the pool keeps both for reuse";
    ReleaseSkinningPrograms(api);
}

namespace
{
// Runs the skinning on a real context, so shaders are compiled and transform feedback writes real
// memory. SetUp takes the limits from the driver, SkinThree does one round from upload to
// read-back, and TearDown clears the process-wide state for the next test.
class MesaSkinningGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "2", 1);
        // Buffers a pool kept from another GL are no use on this context.
        if (HasBufferManagerGLES())
        {
            GetBufferManagerGLES().Forget();
            DestroyBufferManagerGLES();
        }
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs and therefore has
        // to cope with api being null.
        ASSERT_EQ(CreateMasterGraphicsContext(2), 2) << "EGL with Mesa must start for these tests";
        GraphicsContext* master = GetMasterGraphicsContext();
        ASSERT_TRUE(master && wglMakeCurrent(master->hdc, master->hglrc));
        api = std::make_unique<ApiGLES>();
        api->Init(caps, 2);
        skinCaps.maxVertexUniformComponents = api->GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
        skinCaps.maxUniformBlockSize = api->GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        skinCaps.maxTextureSize = api->GetInteger(GL_MAX_TEXTURE_SIZE);
        maxAttribs = std::min(api->GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
        maxUniformBufferBindings = api->GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS);
    }
    void TearDown() override
    {
        // The pool's buffers and the programs go while the context is still current; once it is
        // released below, GL calls have nothing to act on.
        DestroyBufferManagerGLES();
        if (api)
            ReleaseSkinningPrograms(*api);
        api.reset();
        wglMakeCurrent(nullptr, nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        ResetGLContextCreationForTests();
        EXPECT_TRUE(WGLShutdown());
    }

    // Skins three vertices with one bone translating by (1, 2, 3); the captured floats.
    // Caps that make a holder of 8 bones take the given kind.
    void ForceBoneKind(int kind)
    {
        if (kind == kBoneBufferUniformArray)
            return;
        skinCaps.maxVertexUniformComponents = 40;
        skinCaps.useUniformBufferBones = kind == kBoneBufferUniformBuffer;
    }

    // floatsIn and floatsOut count floats per vertex and have to match the mask: 3 for a position,
    // 6 with a normal, 10 with a tangent as well. Vertex 2 starts at (2, 20, -2) and comes back at
    // (3, 22, 1). The kind is only checked here; the caps choose it.
    std::vector<float> SkinThree(uint32_t mask, int floatsIn, int floatsOut, int kind = kBoneBufferUniformArray)
    {
        std::vector<float> vertices(3 * floatsIn, 0.0f);
        for (int v = 0; v < 3; ++v)
        {
            vertices[v * floatsIn + 0] = float(v);
            vertices[v * floatsIn + 1] = float(10 * v);
            vertices[v * floatsIn + 2] = -float(v);
            for (int i = 3; i < floatsIn; ++i)
                vertices[v * floatsIn + i] = i == 3 || i == 6 ? 1.0f : 0.0f; // unit normal (1,0,0), tangent (1,0,0,w=0)
        }
        const int32_t indices[3] = {0, 0, 0};
        GLuint source = api->CreateBuffer(kGLESArray, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
        GLuint influences = api->CreateBuffer(kGLESArray, sizeof(indices), indices, GL_STATIC_DRAW);
        GLuint destination = api->CreateBuffer(kGLESArray, 3 * floatsOut * 4, nullptr, GL_STREAM_COPY);
        BoneBufferHolderGLES holder(*api);
        const std::vector<float> bone = TranslationBone(1, 2, 3);
        holder.UpdateBonePoses(skinCaps, bone.data(), 1);
        EXPECT_EQ(holder.GetKind(), kind);
        EXPECT_EQ(holder.GetUniformBuffer() != nullptr, kind == kBoneBufferUniformBuffer) << "a pool buffer only for uniform-buffer bones";
        ConsoleCapture console;
        // Flushed at once, so the capture is already issued when the destination is read back. A
        // message printed while the program is built or run fails the test.
        EXPECT_TRUE(SkinOnGPUGLES(*api, {source, floatsIn * 4, influences, destination}, holder, 3, 1, mask, true, maxAttribs,
                                  maxUniformBufferBindings));
        const std::string printed = console.Finish();
        EXPECT_EQ(printed, "");
        api->gl.glFinish();
        // No expected result is -99, so a mapping that fails shows up as wrong values instead of
        // passing for captured zeros.
        std::vector<float> captured(3 * floatsOut, -99.0f);
        api->BindArrayBuffer(destination);
        if (void* mapped = api->gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(captured.size() * 4), GL_MAP_READ_BIT))
        {
            std::memcpy(captured.data(), mapped, captured.size() * 4);
            api->gl.glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        api->DeleteBuffer(source);
        api->DeleteBuffer(influences);
        api->DeleteBuffer(destination);
        return captured;
    }

    GraphicsCapsGLES caps;
    std::unique_ptr<ApiGLES> api;
    SkinningCapsGLES skinCaps;
    int maxAttribs = 8;
    int maxUniformBufferBindings = 0;
};
} // namespace

TEST_F(MesaSkinningGLES, OneBoneMovesPositionsByItsTranslation)
{
    // Through each bone-buffer kind: uniform array, pool uniform buffer, float textures.
    for (const int kind : {kBoneBufferUniformArray, kBoneBufferUniformBuffer, kBoneBufferTexture})
    {
        SCOPED_TRACE("bone buffer kind " + std::to_string(kind));
        const SkinningCapsGLES saved = skinCaps;
        ForceBoneKind(kind);
        const std::vector<float> out = SkinThree(0, 3, 3, kind);
        skinCaps = saved;
        for (int v = 0; v < 3; ++v)
        {
            // Exact comparison works because small whole numbers and their sums are not rounded in
            // a float.
            EXPECT_EQ(out[v * 3 + 0], float(v) + 1.0f) << v;
            EXPECT_EQ(out[v * 3 + 1], float(10 * v) + 2.0f) << v;
            EXPECT_EQ(out[v * 3 + 2], -float(v) + 3.0f) << v;
        }
    }
}

TEST_F(MesaSkinningGLES, NormalsAndTangentsAreCapturedInterleaved)
{
    // Position and normal: 6 floats per vertex; with a tangent 10.
    const std::vector<float> six = SkinThree(kSkinNormalBit, 6, 6);
    for (int v = 0; v < 3; ++v)
    {
        // Each captured vertex is one block of six floats, position at 0 and normal at 3, so
        // vertex 2 begins at index 12.
        EXPECT_EQ(six[v * 6 + 0], float(v) + 1.0f);
        EXPECT_FLOAT_EQ(six[v * 6 + 3], 1.0f) << "a translation leaves the normal";
        EXPECT_FLOAT_EQ(six[v * 6 + 4], 0.0f);
    }
    const std::vector<float> ten = SkinThree(kSkinNormalBit | kSkinTangentBit, 10, 10);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ(ten[v * 10 + 1], float(10 * v) + 2.0f);
        EXPECT_FLOAT_EQ(ten[v * 10 + 3], 1.0f);
        EXPECT_FLOAT_EQ(ten[v * 10 + 6], 1.0f) << "tangent x";
        // The tangent starts at 6, after position and normal. Its w is the 0 of the input, copied
        // and not transformed.
        EXPECT_FLOAT_EQ(ten[v * 10 + 9], 0.0f) << "tangent w";
    }
}
