/*
 * Exercises skinned mesh renderers against a recording graphics device: stored layout, blend-shape
 * weights, bone counts, baking, the per-frame skinning pass, the choice between device and
 * processor, and bounds. The skinning tests give a mesh bone weights and bind poses, pose it with
 * bone transforms or animator matrices, and compare the output with positions worked out by hand.
 * In the frame tests RendererBecameVisible queues a renderer, UpdateAllSkinnedMeshes starts its
 * skinning, and Render has to come before the output of a processor job is read, because it waits
 * for that job. Managers and hooks are shared state, so a test that installs them clears or
 * restores them at its end.
 */
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"
#include <algorithm>

namespace
{
struct SkinnedMeshRendererTest : MeshRendererTest
{
    using MeshRendererTest::MakeDrawnMesh;
    void SetUp() override
    {
        // The base names this thread the main one: before any worker reads it.
        MeshRendererTest::SetUp();
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // The job queue outlives the base teardown, mirroring SetUp, where it is made last.
        MeshRendererTest::TearDown();
        DestroyJobQueue();
    }
};

// Binds the vertex channel and nothing else, which suits meshes built with positions only.
ChannelAssigns SkinnedPositionsOnly()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    return channels;
}

// Makes a renderer that belongs to no game object, with its defaults filled in by Reset. The
// caller owns it and must end it with DestroySingleObject.
SkinnedMeshRenderer* LooseSkinned()
{
    auto* object =
        static_cast<SkinnedMeshRenderer*>(Object::Produce(CLASS_ID(SkinnedMeshRenderer), 0, kMemBaseObject, kObjectCreationLocked));
    object->Reset();
    return object;
}

// The channels are empty entries without frames or shape vertices. That is enough for tests of
// weight counts and storage, but such a channel deforms nothing. The caller owns the mesh.
Mesh* MeshWithChannels(int channelCount)
{
    Mesh* mesh = SkinnedMeshRendererTest::MakeDrawnMesh(4, (1u << kShaderChannelVertex), 1, "Shapes");
    BlendShapeData& shapes = mesh->GetWriteBlendShapeDataInternal();
    shapes.channels.resize(size_t(channelCount));
    return mesh;
}
} // namespace

TEST_F(SkinnedMeshRendererTest, SkinnedSettingsRoundTripInBothByteOrdersWithAndWithoutTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            Mesh* mesh = MeshWithChannels(3);
            SkinnedMeshRenderer* renderer = LooseSkinned();
            renderer->SetQuality(2);
            renderer->SetSortingOrder(5);
            // The mesh is set before the weight, because a weight index is checked against the
            // mesh's channel count: with 3 channels, index 1 is valid.
            renderer->SetMesh(mesh);
            renderer->SetBlendShapeWeight(1, 37.5f);
            dynamic_array<PPtr<Transform>> bones;
            // These references are not resolved to transforms in this test; the check after
            // reading compares the instance ID of the second one.
            bones.push_back(PPtr<Transform>(FixtureReference(0, 7)));
            bones.push_back(PPtr<Transform>(FixtureReference(0, 9)));
            renderer->SetBones(bones);
            // Setting the box also clears the dirty flag, so false is what gets stored. A renderer
            // left at its defaults would come back dirty.
            renderer->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
            SerializedFixture stored;
            MakeFixture(*renderer, stored, swap);

            SkinnedMeshRenderer* read = LooseSkinned();
            // The tree-guided read takes no swap argument, as the fixture carries what it needs.
            // The plain read sees nothing but bytes, so it must be told their order through the
            // flag.
            if (trees)
                SafeReadFixture(*read, stored);
            else
                ReadFromBytes(*read, stored.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            // The read renderer did not go through SetMesh, so its cached mesh is refreshed by
            // hand before the checks that follow.
            read->UpdateCachedMesh();
            EXPECT_EQ(read->GetQuality(), 2);
            EXPECT_EQ(read->GetSortingOrder(), 5);
            EXPECT_EQ(read->GetMesh(), mesh);
            ASSERT_EQ(read->GetBoneCount(), 2);
            EXPECT_EQ(read->GetBones()[1].GetInstanceID(), FixtureReference(0, 9));
            EXPECT_EQ(read->GetLocalAABB(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
            EXPECT_FALSE(read->IsLocalAABBDirty());
            // One weight was set but three are stored, since the list grows to the channel count:
            // 0, 37.5, 0.
            EXPECT_EQ(read->GetBlendShapeWeights().size(), 3u);
            EXPECT_FLOAT_EQ(read->GetBlendShapeWeight(1), 37.5f);
            for (Object* o : std::initializer_list<Object*>{renderer, read, mesh})
                DestroySingleObject(o);
        }
}

TEST_F(SkinnedMeshRendererTest, SkinnedStoredLayoutFollowsTheRendererFields)
{
    SkinnedMeshRenderer* renderer = LooseSkinned();
    SerializedFixture stored;
    MakeFixture(*renderer, stored);
    EXPECT_STREQ(stored.tree.Root().Type(), "SkinnedMeshRenderer");
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator f = stored.tree.Root().Children(); !f.IsNull(); f = f.Next())
        names.push_back(std::string(f.Name()) + " " + f.Type());
    // Pins the order and types of the skinned fields, because a read without a type tree depends
    // on exactly this layout. Adding, removing or moving a stored field has to change this list
    // too.
    const std::vector<std::string> tail = {"m_Quality int",
                                           "m_UpdateWhenOffscreen bool",
                                           "m_Mesh PPtr<Mesh>",
                                           "m_Bones vector",
                                           "m_BlendShapeWeights vector",
                                           "m_RootBone PPtr<Transform>",
                                           "m_AABB AABB",
                                           "m_DirtyAABB bool"};
    // Strictly greater, so that the later look at the field just before the tail stays inside the
    // list.
    ASSERT_GT(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(tail.size()), names.end()), tail);
    EXPECT_EQ(names[names.size() - tail.size() - 1], "m_SortingOrder SInt16");
    // A new renderer's bounds must be computed before use.
    EXPECT_TRUE(renderer->IsLocalAABBDirty());
    renderer->SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(2, 2, 2)));
    EXPECT_FALSE(renderer->IsLocalAABBDirty());
    EXPECT_EQ(renderer->GetSkinnedMeshLocalAABB(), AABB(Vector3f(1, 0, 0), Vector3f(2, 2, 2)));
    DestroySingleObject(renderer);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRejectOutOfRange)
{
    Mesh* mesh = MeshWithChannels(5);
    SkinnedMeshRenderer* renderer = LooseSkinned();
    renderer->SetMesh(mesh);
    {
        LogCapture log;
        // Index 5 is one past the last of the 5 channels. The size in the message is that of the
        // weight list, which is still empty, and the rejected call must not make it grow.
        renderer->SetBlendShapeWeight(5, 40.0f);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Array index (5) is out of bounds (size=0)"}));
        EXPECT_TRUE(renderer->GetBlendShapeWeights().empty());
    }
    // The first accepted write grows the list to all 5 channels at once and fills the others with
    // zero.
    renderer->SetBlendShapeWeight(3, 40.0f);
    EXPECT_EQ(std::vector<float>(renderer->GetBlendShapeWeights().begin(), renderer->GetBlendShapeWeights().end()),
              (std::vector<float>{0, 0, 0, 40, 0}));
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(3), 40.0f);
    // Reading an index past the list gives 0, the same as a channel without a weight.
    EXPECT_EQ(renderer->GetBlendShapeWeight(7), 0.0f);

    struct Case
    {
        std::vector<float> weights;
        // One more than the index of the last weight large enough to count, not the number of
        // nonzero weights. In the first case 50 at index 1 gives 2, as 0.00005 is too small. In
        // the third, 0.0002 counts but 0.0001 does not, which gives 1.
        unsigned valid;
    };
    const Case cases[] = {{{0, 50, 0.00005f}, 2}, {{0, 0, 0}, 0}, {{0.0002f, 0, 0, 0, 0.0001f}, 1}, {{1, 1, 1, 1, 1}, 5}};
    for (const Case& c : cases)
    {
        // All five weights are written each time, with zeros past the end of the case's list, so
        // nothing carries over from the case before.
        for (unsigned i = 0; i < 5; ++i)
            renderer->SetBlendShapeWeight(i, i < c.weights.size() ? c.weights[i] : 0.0f);
        EXPECT_EQ(renderer->GetValidBlendShapeWeightCount(), c.valid) << c.weights.size();
    }

    // A deleted mesh leaves no channels to count.
    DestroySingleObject(mesh);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetValidBlendShapeWeightCount(), 0u);
    DestroySingleObject(renderer);
}

TEST_F(SkinnedMeshRendererTest, BonesPerVertexFollowTheQualityLevelOnlyAtZero)
{
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    SkinnedMeshRenderer* renderer = LooseSkinned();
    // The renderer's own quality is still zero here, so its bone count must follow each change of
    // the level.
    for (int levelWeights : {4, 2, 1})
    {
        quality->SetBlendWeights(levelWeights);
        EXPECT_EQ(renderer->GetBonesPerVertexCount(), levelWeights);
    }
    // The level now stays at 4, so answers of 1 and 2 can come only from the renderer's own
    // setting.
    quality->SetBlendWeights(4);
    for (int bones : {1, 2, 4})
    {
        renderer->SetQuality(bones);
        EXPECT_EQ(renderer->GetBonesPerVertexCount(), bones);
    }
    Mesh* mesh = MeshWithChannels(0);
    renderer->SetMesh(mesh);
    EXPECT_FALSE(renderer->IsOptimized()); // no bind poses
    EXPECT_FALSE(renderer->ShouldRecalculateBoundingVolumeEveryFrame());
    Velka::GameObject* root = NewObject("Root");
    // The root bone is the one thing that changes between the two checks of the per-frame bounds
    // rule.
    renderer->SetRootBone(root->QueryComponentTransform());
    EXPECT_EQ(renderer->GetRootBone(), root->QueryComponentTransform());
    EXPECT_TRUE(renderer->ShouldRecalculateBoundingVolumeEveryFrame());
    DestroyObjectHighLevel(root);
    // The context lets go of the manager before the object is destroyed, so it is not left with a
    // dangling pointer.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    DestroySingleObject(quality);
    DestroySingleObject(renderer);
    DestroySingleObject(mesh);
}

TEST_F(SkinnedMeshRendererTest, BakeMeshFreezesThePoseInTheRenderersUnscaledSpace)
{
    Mesh* source = MakeMesh("Skin");
    const Vector3f positions[3] = {{1, 1, 1}, {-1, 0, 2}, {0, 3, 0}};
    const Vector3f normals[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    source->SetVertices(positions, 3);
    source->SetNormals(normals, 3);
    source->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    // Each entry holds four weights and then four bone indices. Vertex 0 follows bone 0, vertex 1
    // follows bone 1, and vertex 2 takes half of each.
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(source->SetBoneWeights(skin, 3));
    Matrix4x4f bind[2];
    // With identity bind poses and unrotated bones, a vertex simply moves by the weighted
    // positions of its bones.
    bind[0].SetIdentity();
    bind[1].SetIdentity();
    source->SetBindposes(bind, 2);

    Velka::GameObject* go = NewObject("Skinned");
    go->QueryComponentTransform()->SetPosition(Vector3f(0, 0, 5));
    go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    auto* renderer = Add<SkinnedMeshRenderer>(*go, CLASS_ID(SkinnedMeshRenderer));
    Velka::GameObject* bone0 = NewObject("Bone0");
    Velka::GameObject* bone1 = NewObject("Bone1");
    Velka::GameObject* root = NewObject("Root");
    bone0->QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    bone1->QueryComponentTransform()->SetPosition(Vector3f(0, 2, 0));
    // The root bone sits far away on purpose: a bake measured from it would be off by 100 in x.
    root->QueryComponentTransform()->SetPosition(Vector3f(100, 0, 0));
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(bone0->QueryComponentTransform()->GetInstanceID()));
    bones.push_back(PPtr<Transform>(bone1->QueryComponentTransform()->GetInstanceID()));
    renderer->SetBones(bones);
    // Two bones per vertex are needed, because vertex 2 blends both.
    renderer->SetQuality(2);
    renderer->SetMesh(source);
    renderer->SetRootBone(root->QueryComponentTransform());

    Mesh* target = MakeMesh("Baked");
    // Vertex 0 is (1, 1, 1) plus bone 0's (1, 0, 0), so (2, 1, 1) in the world; taking off the
    // renderer's z of 5 gives (2, 1, -4). Vertex 2 adds half of both bones, (0.5, 1, 0), to (0, 3,
    // 0) and ends at (0.5, 4, -5). The renderer's scale of 2 does not halve these numbers.
    renderer->BakeMesh(*target);
    // World p + bone offset, back into the renderer's space without its scale.
    const Vector3f expected[3] = {{2, 1, -4}, {-1, 2, -3}, {0.5f, 4, -5}};
    ASSERT_EQ(target->GetVertexCount(), 3u);
    const MinMaxAABB box(target->GetLocalAABB());
    for (int v = 0; v < 3; ++v)
    {
        SCOPED_TRACE(v);
        Vector3f p, n;
        // Twelve bytes are the three floats of one position or normal.
        std::memcpy(&p, target->GetChannelPointer(kShaderChannelVertex, uint32_t(v)), 12);
        std::memcpy(&n, target->GetChannelPointer(kShaderChannelNormal, uint32_t(v)), 12);
        EXPECT_NEAR(p.x, expected[v].x, 1e-5f);
        EXPECT_NEAR(p.y, expected[v].y, 1e-5f);
        EXPECT_NEAR(p.z, expected[v].z, 1e-5f);
        EXPECT_NEAR(n.x, normals[v].x, 1e-5f);
        EXPECT_NEAR(n.y, normals[v].y, 1e-5f);
        EXPECT_NEAR(n.z, normals[v].z, 1e-5f);
        // The box has to contain the baked points within the tolerance; one that is larger than
        // needed passes as well.
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_LE(box.GetMin()[a], expected[v][a] + 1e-5f);
            EXPECT_GE(box.GetMax()[a], expected[v][a] - 1e-5f);
        }
    }
    // The pose is now part of the vertices, so the result has no bone weights, while indices,
    // submeshes and channels match the source.
    EXPECT_TRUE(target->GetSkin().empty());
    EXPECT_EQ(target->GetIndexBuffer(), source->GetIndexBuffer());
    EXPECT_EQ(target->GetSubMeshCount(), 1u);
    EXPECT_EQ(target->GetVertexData().GetChannelMask(), source->GetVertexData().GetChannelMask());
    // Baking must leave the renderer's root bone as it was.
    EXPECT_EQ(renderer->GetRootBone(), root->QueryComponentTransform());

    // The renderer goes with its game object. The two meshes belong to no object and are destroyed
    // on their own.
    for (Velka::GameObject* o : {go, bone0, bone1, root})
        DestroyObjectHighLevel(o);
    DestroySingleObject(source);
    DestroySingleObject(target);
}

namespace
{
// A renderer at the origin whose one bone sits at offset, over a triangle
// bound wholly to that bone.
struct SkinnedRig
{
    Velka::GameObject* go;
    Velka::GameObject* bone;
    Mesh* mesh;
    SkinnedMeshRenderer* renderer;
};

// Every vertex has full weight on the one bone and the bind pose is identity, so a skinned vertex
// is the mesh position plus the offset. The mesh's vertices are (0, 0, 0), (1, 2, -1) and (2, 4,
// -2), so an offset of (10, 0, 0) gives (10, 0, 0), (11, 2, -1) and (12, 4, -2). The caller ends
// the rig with DestroyRig.
SkinnedRig MakeRig(const Vector3f& offset)
{
    SkinnedRig rig{};
    rig.mesh = SkinnedMeshRendererTest::MakeDrawnMesh(3, 1u << kShaderChannelVertex, 1, "Rig");
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    // A fatal assertion cannot be used in a function that returns a value, so a failure here is
    // recorded and the rig is built all the same.
    EXPECT_TRUE(rig.mesh->SetBoneWeights(skin, 3));
    Matrix4x4f bind;
    bind.SetIdentity();
    rig.mesh->SetBindposes(&bind, 1);
    rig.go = CreateGameObject("Rig", "Transform", nullptr);
    rig.bone = CreateGameObject("Bone", "Transform", nullptr);
    rig.bone->QueryComponentTransform()->SetPosition(offset);
    VelkaStr error;
    rig.renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*rig.go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(rig.bone->QueryComponentTransform()->GetInstanceID()));
    rig.renderer->SetBones(bones);
    rig.renderer->SetQuality(1);
    rig.renderer->SetMesh(rig.mesh);
    return rig;
}

// Destroying the game object takes the renderer with it, before the bone and mesh it refers to.
// The pointers in rig are not cleared and must not be used afterwards.
void DestroyRig(SkinnedRig& rig)
{
    DestroyObjectHighLevel(rig.go);
    DestroyObjectHighLevel(rig.bone);
    DestroySingleObject(rig.mesh);
}

// Reads the bytes the recording device keeps for a buffer. The cast is unchecked, so the buffer
// must come from that device, and a skinning job that writes it must have finished.
std::vector<float> Positions(VertexBuffer* buffer)
{
    const std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(buffer)->m_Data;
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}
} // namespace

// An optimised renderer (bind poses, no bone transforms) skins with the
// matrices the animator's skeleton gives; without that hook, or when no
// skeleton drives it, it keeps its bind pose; bones that do not match skip
// the skin.
namespace animatorskin
{
int g_AnimatorSkinCalls = 0;
// g_AnimatorSkinAnswer: 0 no skeleton, 1 one that fits, 2 one whose bones do not match.
int g_AnimatorSkinAnswer = 1;
// A call with count 0 writes nothing and just asks whether a skeleton drives the renderer; a call
// with a larger count wants the matrices. Answer 2 says yes to the first and no to the second,
// which is how bones that do not match appear to the renderer.
bool AnimatorSkinMatrices(SkinnedMeshRenderer&, Matrix4x4f* out, int count)
{
    ++g_AnimatorSkinCalls;
    for (int i = 0; i < count; ++i)
        out[i].SetTranslate(i == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 2, 0));
    return g_AnimatorSkinAnswer == 1 || (g_AnimatorSkinAnswer == 2 && count == 0);
}
} // namespace animatorskin

TEST_F(SkinnedMeshRendererTest, AnOptimisedRendererSkinsWithTheAnimatorSkeletonsMatrices)
{
    using namespace animatorskin;
    Mesh* source = MakeMesh("Skin");
    const Vector3f positions[3] = {{1, 1, 1}, {-1, 0, 2}, {0, 3, 0}};
    source->SetVertices(positions, 3);
    source->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(source->SetBoneWeights(skin, 3));
    Matrix4x4f bind[2];
    bind[0].SetIdentity();
    bind[1].SetIdentity();
    source->SetBindposes(bind, 2);
    Velka::GameObject* go = NewObject("Skinned");
    auto* renderer = Add<SkinnedMeshRenderer>(*go, CLASS_ID(SkinnedMeshRenderer));
    renderer->SetQuality(2);
    renderer->SetMesh(source);
    // Bind poses are set but SetBones is not called, and that combination is what makes the
    // renderer optimised.
    ASSERT_TRUE(renderer->IsOptimized());

    struct Case
    {
        const char* name;
        bool hooked;
        int answer;
        // No calls without the hook, one when the first question is answered with no, and two when
        // the matrices are then asked for.
        int calls;
        // False where the skin is skipped, which leaves the target mesh without vertices.
        bool baked;
        Vector3f expected[3];
        // Has a default so that only the scaled case needs to name it.
        Vector3f scale = Vector3f(1, 1, 1);
    };
    // The skeleton is in the renderer's unscaled space: the renderer's scale,
    // which bone transforms would carry, applies on top of it.
    const Case cases[] = {
        {"unhooked", false, 1, 0, true, {positions[0], positions[1], positions[2]}},
        {"driven", true, 1, 2, true, {{2, 1, 1}, {-1, 2, 2}, {0.5f, 4, 0}}},
        {"driven and scaled", true, 1, 2, true, {{4, 3, 1}, {-2, 6, 2}, {1, 12, 0}}, Vector3f(2, 3, 1)},
        {"no skeleton", true, 0, 1, true, {positions[0], positions[1], positions[2]}},
        {"bones do not match", true, 2, 2, false, {}},
    };
    // In the driven case vertex 2 is (0, 3, 0) plus half of both translations, (0.5, 1, 0), so
    // (0.5, 4, 0). With the scale (2, 3, 1) applied after skinning it becomes (1, 12, 0).
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        go->QueryComponentTransform()->SetLocalScale(c.scale);
        // The current hooks are read, changed in one place and set again, so the other hooks keep
        // their values.
        MeshRenderersHooks hooks = GetMeshRenderersHooks();
        hooks.calculateAnimatorSkinMatrices = c.hooked ? &AnimatorSkinMatrices : nullptr;
        SetMeshRenderersHooks(hooks);
        g_AnimatorSkinCalls = 0;
        g_AnimatorSkinAnswer = c.answer;
        // A new empty target for each case, so that a vertex count of zero proves the bake wrote
        // nothing into it.
        Mesh* target = MakeMesh("Baked");
        renderer->BakeMesh(*target);
        EXPECT_EQ(g_AnimatorSkinCalls, c.calls);
        ASSERT_EQ(target->GetVertexCount(), c.baked ? 3u : 0u);
        for (int v = 0; v < int(target->GetVertexCount()); ++v)
        {
            SCOPED_TRACE(v);
            Vector3f p;
            std::memcpy(&p, target->GetChannelPointer(kShaderChannelVertex, uint32_t(v)), 12);
            EXPECT_NEAR(p.x, c.expected[v].x, 1e-5f);
            EXPECT_NEAR(p.y, c.expected[v].y, 1e-5f);
            EXPECT_NEAR(p.z, c.expected[v].z, 1e-5f);
        }
        DestroySingleObject(target);
    }
    MeshRenderersHooks hooks = GetMeshRenderersHooks();
    hooks.calculateAnimatorSkinMatrices = nullptr;
    SetMeshRenderersHooks(hooks);
    DestroyObjectHighLevel(go);
    DestroySingleObject(source);
}

TEST_F(SkinnedMeshRendererTest, TheFramePassSkinsVisibleRenderersOldestFirstIntoTheirBuffers)
{
    // An empty queue touches no device.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
    EXPECT_TRUE(m_Device.Lines().empty());

    SkinnedRig first = MakeRig(Vector3f(10, 0, 0));
    SkinnedRig second = MakeRig(Vector3f(0, 0, -3));
    SkinnedRig hidden = MakeRig(Vector3f(1, 1, 1));
    // The second rig becomes visible first, so the queue order differs from the order of creation.
    // The pass must follow the queue.
    second.renderer->RendererBecameVisible();
    first.renderer->RendererBecameVisible();
    ASSERT_EQ(SkinnedMeshRenderer::GetVisibleQueueLength(), 2);
    m_Device.ClearLog();

    std::vector<SkinnedMeshRenderer*> taken;
    // The cloth pass must leave these two in the queue, since the normal pass right after it still
    // has to find them.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &taken);
    EXPECT_TRUE(taken.empty()); // neither has a cloth
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, &taken);
    EXPECT_EQ(taken, (std::vector<SkinnedMeshRenderer*>{second.renderer, first.renderer}));
    EXPECT_EQ(Take("BeginVertexBufferWrite").size(), 2u);
    // This renderer was not queued, so no output buffer was made for it.
    EXPECT_EQ(hidden.renderer->GetSkinnedVertexBuffer(), nullptr);

    // The draw waits for the job, then reads the skinned buffer in place of stream 0.
    second.renderer->Render(0, SkinnedPositionsOnly());
    first.renderer->Render(0, SkinnedPositionsOnly());
    EXPECT_EQ(Positions(first.renderer->GetSkinnedVertexBuffer()), (std::vector<float>{10, 0, 0, 11, 2, -1, 12, 4, -2}));
    EXPECT_EQ(Positions(second.renderer->GetSkinnedVertexBuffer()), (std::vector<float>{0, 0, -3, 1, 2, -4, 2, 4, -5}));
    const std::vector<std::string> draws = Take("DrawBuffers");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find(static_cast<RecordingVertexBuffer*>(second.renderer->GetSkinnedVertexBuffer())->m_Name), std::string::npos)
        << draws[0];

    // A renderer that turns invisible leaves the queue.
    first.renderer->RendererBecameInvisible();
    // The second renderer is taken again without becoming visible again, so a pass does not empty
    // the queue. The list handed in still holds the two earlier entries, which shows that the pass
    // replaces its contents.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, &taken);
    EXPECT_EQ(taken, (std::vector<SkinnedMeshRenderer*>{second.renderer}));
    for (SkinnedRig* rig : {&first, &second, &hidden})
        DestroyRig(*rig);
    // The second renderer was still visible when its rig was destroyed, so destruction itself must
    // take a renderer off the queue.
    EXPECT_EQ(SkinnedMeshRenderer::GetVisibleQueueLength(), 0);
}

TEST_F(SkinnedMeshRendererTest, ADeletedMeshStopsTheSkinnedDraw)
{
    SkinnedRig rig = MakeRig(Vector3f(1, 0, 0));
    // The renderer is queued while its mesh is still alive, so the pass below meets a queued
    // renderer whose mesh has gone.
    rig.renderer->RendererBecameVisible();
    DestroySingleObject(rig.mesh);
    rig.mesh = nullptr;
    m_Device.ClearLog();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
    rig.renderer->Render(0, SkinnedPositionsOnly());
    EXPECT_TRUE(Take("DrawBuffers").empty());
    EXPECT_TRUE(Take("BeginVertexBufferWrite").empty());
    // The mesh is already destroyed, so the two objects are taken down here one by one instead of
    // through DestroyRig.
    DestroyObjectHighLevel(rig.go);
    DestroyObjectHighLevel(rig.bone);
}

namespace
{
using SkinnedMeshRendererThreadsTest = SkinnedMeshRendererTest;

// Shifts the triangle along x by the round number, so that a vertex taken from the wrong round
// shows up in x.
void Shape(Mesh& mesh, int round)
{
    const Vector3f positions[3] = {{float(round), 0, 0}, {1.0f + float(round), 2, -1}, {2.0f + float(round), 4, -2}};
    mesh.SetVertices(positions, 3);
}
} // namespace

TEST_F(SkinnedMeshRendererThreadsTest, AThousandRenderersSkinWhileTheirMeshesAndBonesChange)
{
    constexpr int kRenderers = 1000;
    constexpr int kRounds = 3;
    std::vector<SkinnedRig> rigs;
    for (int i = 0; i < kRenderers; ++i)
    {
        rigs.push_back(MakeRig(Vector3f(0, 0, 0)));
        // Sets the shape for round 0; after that, each round prepares the next one's shape while
        // its own jobs may still be running.
        Shape(*rigs.back().mesh, 0);
        rigs.back().renderer->RendererBecameVisible();
    }
    // Mismatches are counted and checked once at the end, so a broken run reports one number and
    // not up to 3000 failures.
    int mismatches = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // The bone's y holds the renderer's index and its z the round, so output that belongs to
        // another renderer or an older pose differs from what is expected.
        for (int i = 0; i < kRenderers; ++i)
            rigs[size_t(i)].bone->QueryComponentTransform()->SetPosition(Vector3f(0, float(i), float(round)));
        m_Device.ClearLog();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
        ASSERT_EQ(Take("BeginVertexBufferWrite").size(), size_t(kRenderers));
        // The next shape while the jobs read this one.
        for (SkinnedRig& rig : rigs)
            Shape(*rig.mesh, round + 1);
        // The meshes already hold the shape for round + 1, yet the expected values use round: a
        // job must deliver the vertices as they were when the pass started it.
        for (int i = 0; i < kRenderers; ++i)
        {
            SkinnedRig& rig = rigs[size_t(i)];
            rig.renderer->Render(0, SkinnedPositionsOnly());
            const float x = float(round), y = float(i), z = float(round);
            // For renderer 7 in round 2, mesh vertex 1 is (3, 2, -1) and the bone is at (0, 7, 2),
            // which gives (3, 9, 1). All values are small whole numbers, so an exact float
            // comparison works.
            const std::vector<float> expected = {x, y, z, x + 1, y + 2, z - 1, x + 2, y + 4, z - 2};
            if (Positions(rig.renderer->GetSkinnedVertexBuffer()) != expected)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (SkinnedRig& rig : rigs)
        DestroyRig(rig);
}

namespace
{
struct SkinChoiceCase
{
    const char* name;
    bool deviceCanSkin; // the device hands out a bone buffer
    bool capsSkin;      // the caps report device skinning
    bool setting;       // the "gpuSkinning" player setting
    int quality;        // m_Quality; 0 takes the quality level's 4
    float blendWeight;  // weight of the mesh's one blend-shape channel
    bool cloth;
    const char* expected; // "device", "processor" or "none"
    // The bone count the device is told to use, compared in the "device" rows. A quality of 3 is
    // rounded up to 4.
    int bonesPerVertex;
};

// A blend-shape channel of one frame moving vertex 0 by (0, 0, 1) at weight 100.
void AddOneShape(Mesh& mesh)
{
    BlendShapeData& shapes = mesh.GetWriteBlendShapeDataInternal();
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 1), Vector3f::zero, Vector3f::zero, 0});
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    shapes.channels.push_back(MeshBlendShapeChannel{"Lift", 1, 0, 1});
    // The full weight is 100, so a channel weight of 50 moves vertex 0 by half the stored offset,
    // (0, 0, 0.5).
    shapes.fullWeights.push_back(100.0f);
}
} // namespace

TEST_F(SkinnedMeshRendererTest, TheDeviceSkinsWhenSettingsCapsAndRendererAllowIt)
{
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset();
    // Among the rows that skin on the device with two or one bones, 4 cannot be mistaken for the
    // renderer's own setting, so the row with quality 0 shows that the level was used.
    quality->SetBlendWeights(4);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    auto* settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);

    const SkinChoiceCase cases[] = {
        {"all allow", true, true, true, 2, 0, false, "device", 2},
        {"quality level's weights", true, true, true, 0, 0, false, "device", 4},
        {"one bone", true, true, true, 1, 0, false, "device", 1},
        {"three bones take four", true, true, true, 3, 0, false, "device", 4},
        {"three bones on the processor", true, true, false, 3, 0, false, "processor", 4},
        {"setting off", true, true, false, 2, 0, false, "processor", 2},
        {"caps without skinning", true, false, true, 2, 0, false, "processor", 2},
        {"device without bone buffers", false, true, true, 2, 0, false, "processor", 2},
        {"a blend weight", true, true, true, 2, 50, false, "processor", 2},
        {"a weight too small to count", true, true, true, 2, 0.00005f, false, "device", 2},
        {"a cloth", true, true, true, 2, 0, true, "none", 2},
    };
    for (const SkinChoiceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The device, caps and setting are put in place before the rig is built, so the renderer
        // meets this row's conditions from the start.
        m_Device.m_CanSkin = c.deviceCanSkin;
        gGraphicsCaps.hasGPUSkinning = c.capsSkin;
        settings->gpuSkinning = c.setting;
        SkinnedRig rig = MakeRig(Vector3f(0, 0, 5));
        AddOneShape(*rig.mesh);
        // The shape was added after SetMesh, so the cached mesh is refreshed before a weight is
        // set on channel 0.
        rig.renderer->UpdateCachedMesh();
        rig.renderer->SetQuality(c.quality);
        rig.renderer->SetBlendShapeWeight(0, c.blendWeight);
        // Made for every row, whether or not it is attached, so the cleanup below needs no
        // condition.
        Velka::GameObject* clothObject = NewObject("Cloth");
        if (c.cloth)
            rig.renderer->SetCloth(clothObject);
        // Blend weights are not part of this answer: the row with weight 50 qualifies here and is
        // still skinned on the processor.
        EXPECT_EQ(rig.renderer->DoesQualifyForGPUSkinning(), c.deviceCanSkin && c.capsSkin && c.setting && !c.cloth);
        rig.renderer->RendererBecameVisible();
        m_Device.ClearLog();

        std::vector<SkinnedMeshRenderer*> taken;
        // The statistics cover the skinning pass alone, so a draw counted here is the device
        // skinning itself: one call over 3 vertices, or none on the processor.
        m_Device.GetFrameStats().ResetFrame();
        m_Device.GetFrameStats().BeginFrameStats();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, &taken);
        m_Device.GetFrameStats().EndFrameStats();
        const GfxDeviceStats::DrawStats draws = m_Device.GetFrameStats().GetDrawStats();
        const std::vector<std::string> lines = m_Device.Lines();
        std::vector<std::string> device, jobs, updates;
        for (const std::string& line : lines)
        {
            // Searching backwards from position 0 can match only at the start of the line, so
            // these are prefix tests.
            if (line.rfind("SkinOnGPU", 0) == 0 || line.rfind("UpdateSkinSourceData", 0) == 0)
                device.push_back(line);
            if (line.rfind("BeginVertexBufferWrite", 0) == 0)
                jobs.push_back(line);
            if (line.rfind("UpdateVertexBuffer", 0) == 0)
                updates.push_back(line);
        }
        const std::string expected = c.expected;
        EXPECT_EQ(taken.size(), expected == "none" ? 0u : 1u);
        if (expected == "device")
        {
            VertexBuffer* out = rig.renderer->GetSkinnedVertexBuffer();
            ASSERT_NE(out, nullptr);
            const std::string skin = RecordingGfxDevice::NameOf(rig.renderer->GetGPUSkinBoneBuffer());
            // The order counts as well: the bone matrices must be uploaded before the skinning
            // call that reads them.
            ASSERT_EQ(device.size(), 2u);
            EXPECT_EQ(device[0], "UpdateSkinSourceData " + skin + " bones=1");
            EXPECT_NE(device[1].find(" weights=vb"), std::string::npos) << device[1];
            EXPECT_NE(device[1].find(skin + " into " + RecordingGfxDevice::NameOf(out) +
                                     " vertices=3 bones=" + std::to_string(c.bonesPerVertex) + " mask=1 last=1"),
                      std::string::npos)
                << device[1];
            EXPECT_TRUE(jobs.empty());
            EXPECT_EQ(draws.calls, 1);
            EXPECT_EQ(draws.vertices, 3);
            // The output is a stream-output buffer of the skinned stream's size.
            const std::string made = "UpdateVertexBuffer " + RecordingGfxDevice::NameOf(out) + " mode=3 usage=0 size=36";
            // Exactly one such update is allowed. The 36 bytes are 3 vertices of three 4-byte
            // floats.
            EXPECT_EQ(std::count_if(updates.begin(), updates.end(), [&](const std::string& u) { return u.rfind(made, 0) == 0; }), 1)
                << ::testing::PrintToString(updates);
            // The pose reaches the device: the bone's world matrix (bind pose identity).
            const std::vector<Matrix4x4f>& bones = RecordingGfxDevice::BonesOf(rig.renderer->GetGPUSkinBoneBuffer());
            ASSERT_EQ(bones.size(), 1u);
            EXPECT_EQ(bones[0].GetPosition(), Vector3f(0, 0, 5));
        }
        else if (expected == "processor")
        {
            EXPECT_TRUE(device.empty());
            EXPECT_EQ(jobs.size(), 1u);
            EXPECT_EQ(draws.calls, 0);
            ASSERT_FALSE(updates.empty());
            // The processor path writes into a buffer of another mode than the device path, which
            // expects mode=3 above.
            EXPECT_NE(updates.back().find("mode=1"), std::string::npos) << updates.back();
            rig.renderer->Render(0, SkinnedPositionsOnly());
            // A weight of 50 lifts vertex 0 by 0.5, from z 5 to 5.5. The other two vertices have
            // no entry in the shape and stay at z 4 and 3.
            const float lift = c.blendWeight / 100.0f;
            EXPECT_EQ(Positions(rig.renderer->GetSkinnedVertexBuffer()), (std::vector<float>{0, 0, 5 + lift, 1, 2, 4, 2, 4, 3}));
        }
        else
        {
            EXPECT_TRUE(device.empty());
            EXPECT_TRUE(jobs.empty());
            // The cloth pass takes it, on the processor, into its cloth copy, and hands that to the cloth.
            static Object* s_Cloth;
            static std::vector<float> s_Handed;
            // The hook below captures nothing and reports through these two statics. They outlive
            // a single row, so they are cleared before use.
            s_Cloth = nullptr;
            s_Handed.clear();
            // Kept so that the hooks can be put back as they were right after the cloth pass.
            const MeshRenderersHooks saved = GetMeshRenderersHooks();
            MeshRenderersHooks hooks = saved;
            hooks.setClothSkinningInput = [](Object& cloth, const void* positions, const void* normals, const void* tangents, int stride,
                                             bool refresh) {
                s_Cloth = &cloth;
                // The rig's mesh has positions only, so normals and tangents arrive as null and
                // the stride is the 12 bytes of a packed position.
                EXPECT_EQ(normals, nullptr);
                EXPECT_EQ(tangents, nullptr);
                EXPECT_EQ(stride, 12);
                EXPECT_FALSE(refresh);
                // Copies the 9 floats during the call, so the later comparison does not depend on
                // how long the passed pointer stays valid.
                s_Handed.assign(static_cast<const float*>(positions), static_cast<const float*>(positions) + 9);
            };
            SetMeshRenderersHooks(hooks);
            SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &taken);
            SetMeshRenderersHooks(saved);
            EXPECT_EQ(taken, (std::vector<SkinnedMeshRenderer*>{rig.renderer}));
            const dynamic_array<uint8_t>& cloth = rig.renderer->GetClothVertexData();
            ASSERT_EQ(cloth.size(), 36u);
            std::vector<float> positions(9);
            std::memcpy(positions.data(), cloth.data(), 36);
            EXPECT_EQ(positions, (std::vector<float>{0, 0, 5, 1, 2, 4, 2, 4, 3}));
            EXPECT_EQ(s_Cloth, clothObject);
            EXPECT_EQ(s_Handed, positions);
        }
        DestroyObjectHighLevel(clothObject);
        // The name is read before the rig is destroyed, because the renderer is gone by the time
        // the log is checked.
        const std::string skin = RecordingGfxDevice::NameOf(rig.renderer->GetGPUSkinBoneBuffer());
        m_Device.ClearLog();
        DestroyRig(rig);
        // The bone buffer goes with the renderer.
        if (c.deviceCanSkin)
        {
            // Rows skinned on the processor are checked too: the bone buffer exists whenever the
            // device can make one, whichever path the pass then picks.
            EXPECT_EQ(Take("DeleteGPUSkinningInfo"), std::vector<std::string>{"DeleteGPUSkinningInfo " + skin});
        }
    }
    m_Device.m_CanSkin = false;
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    DestroySingleObject(settings);
    DestroySingleObject(quality);
}

namespace
{
AABB WorldBounds(SkinnedMeshRenderer& renderer)
{
    AABB box;
    renderer.GetWorldAABB(box);
    return box;
}

// Copies the 16 elements into a vector, so that one comparison covers the whole matrix exactly and
// a failure prints the values.
std::vector<float> Floats(const Matrix4x4f& m) { return std::vector<float>(m.GetPtr(), m.GetPtr() + 16); }

// The extent is half the size: the rig's triangle reaches from 0 to 2 in x, 0 to 4 in y and -2 to
// 0 in z, so its box has centre (1, 2, -1) and extent (1, 2, 1).
void ExpectBox(const AABB& actual, const Vector3f& center, const Vector3f& extent)
{
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(actual.m_Center[a], center[a], 1e-4f) << a;
        EXPECT_NEAR(actual.m_Extent[a], extent[a], 1e-4f) << a;
    }
}
} // namespace

// The rig's triangle spans (0, 0, -2)-(2, 4, 0) around its bone.
TEST_F(SkinnedMeshRendererTest, BoundsComeFromTheBones)
{
    {
        SCOPED_TRACE("updating offscreen: the bones' boxes every frame");
        SkinnedRig rig = MakeRig(Vector3f(10, 0, 0));
        rig.renderer->SetUpdateWhenOffscreen(true);
        ExpectBox(WorldBounds(*rig.renderer), Vector3f(11, 2, -1), Vector3f(1, 2, 1));
        rig.bone->QueryComponentTransform()->SetPosition(Vector3f(0, 5, 0));
        // UpdateRenderer runs after the bone has moved, and the box then follows to (1, 2, -1) +
        // (0, 5, 0). The local box has the same numbers because the renderer sits at the origin.
        rig.renderer->UpdateRenderer();
        ExpectBox(WorldBounds(*rig.renderer), Vector3f(1, 7, -1), Vector3f(1, 2, 1));
        ExpectBox(rig.renderer->GetSkinnedMeshLocalAABB(), Vector3f(1, 7, -1), Vector3f(1, 2, 1));
        DestroyRig(rig);
    }
    {
        SCOPED_TRACE("not updating: the stored box, made once from the bones while dirty");
        SkinnedRig rig = MakeRig(Vector3f(10, 0, 0));
        // Moving the renderer up by 1 tells the two boxes apart: the skin's world centre stays at
        // y 2, as the bones place it, while the stored local centre is at y 1.
        rig.renderer->GetTransform().SetPosition(Vector3f(0, 1, 0));
        EXPECT_TRUE(rig.renderer->IsLocalAABBDirty());
        ExpectBox(rig.renderer->GetSkinnedMeshLocalAABB(), Vector3f(11, 1, -1), Vector3f(1, 2, 1));
        EXPECT_FALSE(rig.renderer->IsLocalAABBDirty());
        ExpectBox(WorldBounds(*rig.renderer), Vector3f(11, 2, -1), Vector3f(1, 2, 1));
        // The bones move; the stored box stays and moves with the renderer.
        rig.bone->QueryComponentTransform()->SetPosition(Vector3f(0, 0, 0));
        rig.renderer->GetTransform().SetPosition(Vector3f(0, 2, 0));
        // The stored centre (11, 1, -1) plus the renderer's (0, 2, 0) gives (11, 3, -1). A box
        // rebuilt from the bone, now at the origin, would be centred on (1, 2, -1).
        ExpectBox(WorldBounds(*rig.renderer), Vector3f(11, 3, -1), Vector3f(1, 2, 1));
        DestroyRig(rig);
    }
    {
        SCOPED_TRACE("a scaled root: the world box still holds the skin");
        SkinnedRig rig = MakeRig(Vector3f(10, 0, 0));
        rig.renderer->GetTransform().SetLocalScale(Vector3f(2, 2, 2));
        // The bone places the skin in the world, so the renderer's scale of 2 changes neither the
        // centre nor the size of the world box.
        ExpectBox(WorldBounds(*rig.renderer), Vector3f(11, 2, -1), Vector3f(1, 2, 1));
        // A skin is placed by the root's translation and rotation only.
        EXPECT_EQ(Floats(rig.renderer->GetTransformInfoDoNotUpdate().worldMatrix), Floats(Matrix4x4f::identity));
        DestroyRig(rig);
    }
    {
        SCOPED_TRACE("a mesh without bone weights under a scaled root: its full matrix");
        Velka::GameObject* go = NewObject("Rigid");
        go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
        auto* renderer = Add<SkinnedMeshRenderer>(*go, CLASS_ID(SkinnedMeshRenderer));
        Mesh* mesh = MakeDrawnMesh(3, 1u << kShaderChannelVertex, 1, "Rigid");
        renderer->SetMesh(mesh);
        // With no bone weights the scale does apply: centre (1, 2, -1) and extent (1, 2, 1) both
        // double.
        ExpectBox(WorldBounds(*renderer), Vector3f(2, 4, -2), Vector3f(2, 4, 2));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(2, 2, 2));
        EXPECT_EQ(Floats(renderer->GetTransformInfoDoNotUpdate().worldMatrix), Floats(scale));
        // The local box stays that of the mesh, as the scale enters only through the world matrix.
        EXPECT_EQ(renderer->GetLocalAABB(), mesh->GetLocalAABB());
        DestroyObjectHighLevel(go);
        DestroySingleObject(mesh);
    }
}
