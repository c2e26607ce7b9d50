/*
 * Follows a mesh from the filter to the device: SetSharedMesh on the filter hands it to the
 * renderer, which caches it, joins the mesh's user list and draws one sub-mesh for each Render
 * call. The tests read the outcome from the device log, the user list and the bounds. That user
 * list carries changes the other way, so new bounds or a deleted mesh reach the renderer without a
 * call on it. Static batching is checked through the subset indices, which pick the sub-meshes
 * that count for the bounds and decide whether the renderer reports a batch mesh. Most steps start
 * by clearing the log or a counter, as both gather everything done since.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The smallest input a draw here needs: positions, bound to input 0. The stream test adds colours
// to it.
ChannelAssigns PositionsOnly()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    return channels;
}

// The index count of each draw the device recorded.
std::vector<int> IndexCounts(const std::vector<std::string>& draws)
{
    std::vector<int> counts;
    for (const std::string& line : draws)
    {
        unsigned topology = 0, firstByte = 0, indexCount = 0;
        const size_t open = line.find('[');
        // Reads from the first bracket on: "[0 6 3" gives 3, and the numbers after that are
        // ignored. A line that doesn't fit is left out, so the result can be shorter than the
        // input.
        if (open != std::string::npos && std::sscanf(line.c_str() + open, "[%u %u %u", &topology, &firstByte, &indexCount) == 3)
            counts.push_back(int(indexCount));
    }
    return counts;
}

AABB LocalBounds(MeshRenderer& r)
{
    // The getter below returns the stored box as it is, so the box has to be worked out first.
    r.UpdateLocalAABB();
    return r.GetTransformInfoDoNotUpdate().localAABB;
}
} // namespace

TEST_F(MeshRendererTest, TheFilterPushesItsMeshToTheRendererAndTheEmitter)
{
    Mesh* first = MakeDrawnMesh(4, 0x01, 1, "First");
    Mesh* second = MakeDrawnMesh(4, 0x01, 1, "Second");
    Velka::GameObject* go = NewObject("go");
    auto* filter = Add<MeshFilter>(*go, CLASS_ID(MeshFilter));
    // Set while the object has neither a renderer nor an emitter, so both must fetch the mesh when
    // they are added.
    filter->SetSharedMesh(PPtr<Mesh>(first));

    // Added after the filter got its mesh: drawn without another call.
    auto* renderer = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    EXPECT_EQ(renderer->GetCachedMesh(), first);
    // The mesh lists the renderer as a user; through this link it can tell the renderer about
    // changes and its own deletion.
    EXPECT_TRUE(first->HasObjectUser(*renderer));
    auto* emitter = Add<Velka::Component>(*go, CLASS_ID(MeshParticleEmitter));
    EXPECT_EQ(g_EmitterMeshes[emitter], PPtr<Mesh>(first));

    // Both hear every set, the same reference included.
    g_EmitterSets = 0;
    filter->SetSharedMesh(PPtr<Mesh>(first));
    EXPECT_EQ(g_EmitterSets, 1);
    filter->SetSharedMesh(PPtr<Mesh>(second));
    EXPECT_EQ(renderer->GetCachedMesh(), second);
    // The link has to move with the mesh, or the renderer would go on hearing from one it no
    // longer draws.
    EXPECT_FALSE(first->HasObjectUser(*renderer));
    EXPECT_TRUE(second->HasObjectUser(*renderer));
    EXPECT_EQ(g_EmitterMeshes[emitter], PPtr<Mesh>(second));

    // A component added later re-pushes, but only where the mesh differs.
    g_EmitterSets = 0;
    Add<Velka::Component>(*go, CLASS_ID(BoxCollider));
    // The emitter already holds the second mesh, so the collider's arrival causes no set.
    EXPECT_EQ(g_EmitterSets, 0);

    // Null clears the renderer's mesh: nothing drawn, empty bounds.
    filter->SetSharedMesh(PPtr<Mesh>());
    EXPECT_EQ(filter->GetSharedMesh(), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_FALSE(second->HasObjectUser(*renderer));
    EXPECT_EQ(LocalBounds(*renderer), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // Rendering without a mesh is allowed and simply records no draw.
    renderer->Render(0, PositionsOnly());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(MeshRendererTest, TheInstantiatedMeshIsMadeOnceAndNotifiesOnce)
{
    Mesh* shared = MakeDrawnMesh(4, 0x01, 1, "Shared");
    Velka::GameObject* go = NewObject("go");
    auto* filter = Add<MeshFilter>(*go, CLASS_ID(MeshFilter));
    auto* renderer = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    Add<Velka::Component>(*go, CLASS_ID(MeshParticleEmitter));
    filter->SetSharedMesh(PPtr<Mesh>(shared));
    // Set to zero after the shared mesh was pushed, so that only the copy's push is counted.
    g_EmitterSets = 0;
    LogCapture log; // outside play mode the copy is reported as a leak
    // The first call copies the shared mesh, adds " Instance" to the name, makes the copy the
    // filter's mesh and pushes it to renderer and emitter.
    Mesh* copy = filter->GetInstantiatedMesh();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Shared Instance");
    EXPECT_EQ(filter->GetSharedMesh(), copy);
    EXPECT_EQ(renderer->GetCachedMesh(), copy);
    EXPECT_EQ(g_EmitterSets, 1);
    // The filter now holds its own copy, so the second call returns that one and pushes nothing.
    EXPECT_EQ(filter->GetInstantiatedMesh(), copy);
    EXPECT_EQ(g_EmitterSets, 1);
}

TEST_F(MeshRendererTest, EachSubMeshDrawsItsOwnRangeAndThePropertyBlockGoesFirst)
{
    Mesh* mesh = MakeDrawnMesh(8, 0x01, 3);
    Velka::GameObject* go = NewObject("go");
    Add<MeshFilter>(*go, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* renderer = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    // Drops what making the mesh and the components sent, so each pass of the loop finds exactly
    // its own draw.
    m_Device.ClearLog();
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        renderer->Render(s, PositionsOnly());
        const std::vector<std::string> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        const DrawBuffersRange range = mesh->GetSubMeshDrawBuffersRange(unsigned(s), false);
        char expected[96];
        // The same six numbers in the same order as the device logs them. The leading space and
        // both brackets make the search match the whole group, not a piece of a longer one.
        std::snprintf(expected, sizeof(expected), " [%u %u %u %u %u %u]", range.topology, range.firstIndexByte, range.indexCount,
                      range.baseVertex, range.firstVertex, range.vertexCount);
        EXPECT_NE(draws[0].find(expected), std::string::npos) << draws[0];
        // Indices take 2 bytes and a sub-mesh has 3, so the ranges start at bytes 0, 6 and 12.
        EXPECT_EQ(range.firstIndexByte, uint32_t(s) * 6u);
        EXPECT_EQ(range.indexCount, 3u);
    }
    // The first draw asked the device for the declaration; later ones come from the cache.
    EXPECT_EQ(m_Device.m_Requested.size(), 1u);

    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_Glow"), 2.0f);
    renderer->SetPropertyBlock(block);
    // The whole log is compared next, not only the draws, so it must hold nothing but this one
    // Render.
    m_Device.ClearLog();
    renderer->Render(1, PositionsOnly());
    const std::vector<std::string>& lines = m_Device.Lines();
    // Exactly two lines: the properties must reach the device before the draw that uses them.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SetShaderProperties");
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the word.
    EXPECT_EQ(lines[1].rfind("DrawBuffers", 0), 0u);
}

TEST_F(MeshRendererTest, AdditionalStreamsAddTheChannelsTheyHold)
{
    Mesh* mesh = MakeDrawnMesh(4, 0x01, 1);
    // Has colours only, with no positions and no sub-meshes: it can serve as a stream but draws
    // nothing by itself.
    Mesh* colours = MakeDrawnMesh(4, 0x04, 0, "Colours");
    colours->CreateMesh();
    Velka::GameObject* go = NewObject("go");
    Add<MeshFilter>(*go, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* renderer = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    renderer->SetAdditionalVertexStreams(colours);
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), colours);
    // The draw side is given the added mesh's draw interface, not the mesh, so both views of the
    // setting are checked.
    EXPECT_EQ(renderer->GetDrawInterface().GetAdditionalVertexStreams(), &colours->GetDrawInterface());
    ChannelAssigns channels = PositionsOnly();
    channels.Bind(kShaderChannelColor, 2);
    // Emptied so that the request made for this draw is the one at index 0.
    m_Device.m_Requested.clear();
    m_Device.ClearLog();
    renderer->Render(0, channels);
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_EQ(m_Device.m_Requested.size(), 1u);
    // Positions from the renderer's mesh (stream 0), colours from the added one (stream 1).
    EXPECT_EQ(m_Device.m_Requested[0].channels[kShaderChannelVertex].stream, 0);
    EXPECT_EQ(m_Device.m_Requested[0].channels[kShaderChannelColor].stream, 1);
    EXPECT_EQ(m_Device.m_Requested[0].channels[kShaderChannelColor].dimension, 4);

    // Null takes the added stream away again.
    renderer->SetAdditionalVertexStreams(nullptr);
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), nullptr);
}

TEST_F(MeshRendererTest, StaticBatchSubsetsGiveTheUnionOfTheirBounds)
{
    Mesh* mesh = MakeDrawnMesh(8, 0x01, 6);
    // Sub-mesh s is centred at x = 10 * s and reaches s + 1 in y, so each box can be told from the
    // others: sub-mesh 3 has centre 30 and y extent 4.
    for (unsigned s = 0; s < 6; ++s)
        mesh->SetBounds(s, AABB(Vector3f(float(s) * 10.0f, 0, 0), Vector3f(1, float(s) + 1.0f, 1)));
    // Far larger than any union of the boxes above, so a renderer that wrongly falls back on the
    // whole mesh is noticed.
    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100)));
    Velka::GameObject* go = NewObject("go");
    Add<MeshFilter>(*go, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* r = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    const struct
    {
        std::vector<int> subsets; // empty: not statically batched
        int materials;
        // Without subsets the whole mesh's box counts. The last two cases differ only in order,
        // which must not change the union.
        AABB expected;
    } cases[] = {
        {{}, 2, AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100))},
        {{3}, 1, AABB(Vector3f(30, 0, 0), Vector3f(1, 4, 1))},
        // x from 29 to 51, y from -6 to 6.
        {{3, 5}, 2, AABB(Vector3f(40, 0, 0), Vector3f(11, 6, 1))},
        {{5, 3}, 2, AABB(Vector3f(40, 0, 0), Vector3f(11, 6, 1))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.subsets.size());
        // Takes the renderer out of the previous case's batch, so no subset carries over.
        r->ClearSubsetIndices();
        // Subset indices belong to material slots, so there must be a slot for each index set
        // below.
        r->SetMaterialCount(c.materials);
        for (size_t m = 0; m < c.subsets.size(); ++m)
            r->SetSubsetIndex(int(m), c.subsets[m]);
        // A batched renderer is identified by its mesh's instance ID, any other by 0.
        EXPECT_EQ(r->GetStaticBatchIndex(), c.subsets.empty() ? 0 : mesh->GetInstanceID());
        EXPECT_EQ(LocalBounds(*r), c.expected);
    }

    // A new mesh leaves the batch: subsets cleared, bounds follow the new mesh.
    Mesh* other = MakeDrawnMesh(4, 0x01, 1, "Other");
    other->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    go->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_FALSE(r->IsPartOfStaticBatch());
    EXPECT_EQ(r->GetStaticBatchIndex(), 0);
    EXPECT_EQ(LocalBounds(*r), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_EQ(r->GetMeshIDSmall(), other->GetInternalMeshID());
    // 0 is what a renderer without a mesh returns, so a real mesh must give something else.
    EXPECT_NE(r->GetMeshIDSmall(), 0u);
}

// The draw loops' static-batch question follows every change that moves
// the renderer into or out of a batch or changes its mesh.
TEST_F(MeshRendererTest, TheStaticBatchMeshFollowsSubsetsAndMeshChanges)
{
    Mesh* mesh = MakeDrawnMesh(4, 0x01, 2);
    Velka::GameObject* go = NewObject("go");
    auto* filter = Add<MeshFilter>(*go, CLASS_ID(MeshFilter));
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* r = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    r->SetMaterialCount(2);
    // Fetched once and kept as a reference, so every change below has to be written into this same
    // object.
    DrawUtilRenderer& draw = r->GetDrawInterface();
    EXPECT_EQ(draw.GetStaticBatchMesh(), nullptr);

    // One subset index, on the second slot alone, is enough to join the batch.
    r->SetSubsetIndex(1, 0);
    EXPECT_EQ(draw.GetStaticBatchMesh(), &mesh->GetDrawInterface());
    r->ClearSubsetIndices();
    EXPECT_EQ(draw.GetStaticBatchMesh(), nullptr);

    dynamic_array<PPtr<Velka::Material>> materials(kMemTempAlloc);
    // Two empty materials, matching the two subsets. The batch depends on the subsets, not on the
    // materials being set.
    materials.resize_initialized(2);
    dynamic_array<uint32_t> subsets(kMemTempAlloc);
    subsets.push_back(1);
    subsets.push_back(0);
    // The other way into a batch: materials and subsets set in one call must update the batch mesh
    // just as SetSubsetIndex does.
    r->SetMaterialArray(materials, subsets);
    EXPECT_EQ(draw.GetStaticBatchMesh(), &mesh->GetDrawInterface());

    // A new mesh leaves the batch.
    Mesh* other = MakeDrawnMesh(4, 0x01, 1, "Other");
    filter->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_EQ(draw.GetStaticBatchMesh(), nullptr);

    // A batched renderer whose mesh is deleted has nothing to draw from.
    r->SetSubsetIndex(0, 0);
    EXPECT_EQ(draw.GetStaticBatchMesh(), &other->GetDrawInterface());
    // The draw interface holds a plain pointer obtained from the mesh, which must be cleared on
    // deletion or the draw loops would follow it into freed memory.
    DestroySingleObject(other);
    EXPECT_EQ(draw.GetStaticBatchMesh(), nullptr);
}

TEST_F(MeshRendererTest, ADeletedMeshStopsTheDrawingAndKeepsTheReference)
{
    Mesh* mesh = MakeDrawnMesh(4, 0x01, 1);
    // Taken now, as the mesh can't be asked for it after its deletion.
    const int meshID = mesh->GetInstanceID();
    Velka::GameObject* go = NewObject("go");
    auto* filter = Add<MeshFilter>(*go, CLASS_ID(MeshFilter));
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* r = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    DestroySingleObject(mesh);
    // The cached pointer and the stored reference part ways here: the pointer becomes null so
    // nothing is drawn, while the reference keeps the ID.
    EXPECT_EQ(r->GetCachedMesh(), nullptr);
    EXPECT_EQ(r->GetSharedMeshReference().GetInstanceID(), meshID);
    EXPECT_EQ(r->GetMeshIDSmall(), 0u);
    m_Device.ClearLog();
    r->Render(0, PositionsOnly());
    EXPECT_TRUE(Draws().empty());

    Mesh* next = MakeDrawnMesh(6, 0x01, 2, "Next");
    // Told directly, past the filter, to show that the renderer recovers from a deleted mesh as
    // soon as it gets a new one.
    r->OnMeshChanged(PPtr<Mesh>(next));
    r->Render(1, PositionsOnly());
    // Sub-mesh 1 is one triangle, so the single draw has 3 indices.
    EXPECT_EQ(IndexCounts(Draws()), std::vector<int>{3});
    // The renderer going first unlinks itself from the mesh's users.
    DestroyObjectHighLevel(go);
    EXPECT_TRUE(next->GetObjectUserList().empty());
}

TEST_F(MeshRendererTest, MeshChangesDirtyTheBounds)
{
    Mesh* mesh = MakeDrawnMesh(4, 0x01, 1);
    Velka::GameObject* go = NewObject("go");
    Add<MeshFilter>(*go, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* r = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    AABB world;
    // Brings the renderer's box up to date first. Only then does the check below show that the
    // change to the mesh marked it as outdated.
    r->GetWorldAABB(world);
    EXPECT_EQ(world.GetCenter(), mesh->GetLocalAABB().GetCenter());
    // Called on the mesh alone; the renderer hears of it as one of the mesh's users.
    mesh->SetBounds(AABB(Vector3f(7, 8, 9), Vector3f(1, 1, 1)));
    AABB local;
    r->GetLocalAABB(local);
    EXPECT_EQ(local, AABB(Vector3f(7, 8, 9), Vector3f(1, 1, 1)));
}

TEST_F(MeshRendererTest, AMoveReTransformsTheMeshBoxAndADeletedMeshEmptiesItOnTheNextMove)
{
    Mesh* mesh = MakeDrawnMesh(4, 0x01, 1);
    Velka::GameObject* go = NewObject("go");
    Add<MeshFilter>(*go, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* r = Add<MeshRenderer>(*go, CLASS_ID(MeshRenderer));
    const AABB meshBox = mesh->GetLocalAABB();
    // The box must have a size to begin with, or finding it empty at the end would prove nothing.
    ASSERT_NE(meshBox.GetExtent(), Vector3f(0, 0, 0));
    AABB world;
    r->GetWorldAABB(world);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    r->GetWorldAABB(world);
    // A pure move shifts the centre by 10 in x and leaves the extent alone.
    EXPECT_EQ(world, AABB(meshBox.GetCenter() + Vector3f(10, 0, 0), meshBox.GetExtent()));

    DestroySingleObject(mesh);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(20, 0, 0));
    r->GetWorldAABB(world);
    // With no mesh the local box is a point at the origin, which the second move carries to (20,
    // 0, 0).
    EXPECT_EQ(world, AABB(Vector3f(20, 0, 0), Vector3f(0, 0, 0)));
    DestroyObjectHighLevel(go);
}
