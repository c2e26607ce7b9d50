// LOD-group trees on a terrain: each instance gets a renderer per mesh
// renderer of its prefab's LODs and one for its billboard, the camera's own
// cull picks the level by distance through the tree renderer's LOD block,
// the visible ones take their tree's SpeedTree wind once per frame, a
// changed instance is placed as at creation, and the batch manager's
// references are returned with the renderers.
#include "Runtime/Terrain/Tests/TerrainLODTreeTest.h"


TEST_F(TerrainLODTreeTest, EachInstanceGetsItsPartsAndBillboardWithTheirLODMasks)
{
    TreeInstance turned = TreeAt(20, 50);
    turned.rotation = 1.5707964f; // a quarter turn about y
    turned.widthScale = 2.0f;
    turned.heightScale = 3.0f;
    Plant({Prefab()}, {TreeAt(50, 50), turned});
    CullFrom(10);
    ASSERT_NE(Trees(), nullptr);
    const dynamic_array<SceneNode>& nodes = Trees()->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(Trees()->GetInstanceMap()[0], 0);
    EXPECT_EQ(Trees()->GetInstanceMap()[1], 3);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[3 * i].lodIndexMask, 1u);
        EXPECT_EQ(nodes[3 * i + 1].lodIndexMask, 2u);
        EXPECT_EQ(nodes[3 * i + 2].lodIndexMask, 4u);
        EXPECT_EQ(nodes[3 * i].lodGroupIndex, nodes[3 * i + 2].lodGroupIndex);
        EXPECT_FALSE(nodes[3 * i + 2].pendingRemoval) << "the billboard has the batch manager's material";
    }
    EXPECT_NE(nodes[0].lodGroupIndex, nodes[3].lodGroupIndex);
    // The near part sits a metre along the prefab's z: turned a quarter
    // and scaled by the width, that is 2 m along +x from the tree.
    const Matrix4x4f& m = nodes[3].renderer->GetTransformInfo().worldMatrix;
    EXPECT_NEAR(m.GetPosition().x, 22.0f, 1e-4f);
    EXPECT_NEAR(m.GetPosition().z, 50.0f, 1e-4f);
    auto* board = static_cast<TreeBillboardIntermediateRenderer*>(nodes[5].renderer);
    const int batchIndex = board->GetBatchIndex();
    EXPECT_FLOAT_EQ(board->GetWidth(), 2.0f);
    EXPECT_FLOAT_EQ(board->GetHeight(), 3.0f);
    EXPECT_FLOAT_EQ(board->GetRotation(), turned.rotation);
    EXPECT_FALSE(board->AllowsBatching());
    // One entry, one reference with the batch manager besides the prefab's own.
    ASSERT_EQ(Trees()->GetBillboardAssetEntries().size(), 1u);
    const int held = GetBillboardBatchManager().GetEntry(batchIndex).refCount;
    EXPECT_EQ(Trees()->GetBillboardAssetEntries()[0].nodes.size(), 2u);
    m_Terrain->FlushRenderers();
    EXPECT_EQ(GetBillboardBatchManager().GetEntry(batchIndex).refCount, held - 1);
}

TEST_F(TerrainLODTreeTest, TheCameraPicksTheLevelByDistance)
{
    Plant({Prefab()}, {TreeAt(50, 50)});
    // Group size 10 at 60 degrees: heights 0.5, 0.2 and 0.05 of the screen
    // end near 17, 43 and 173 m.
    struct Case
    {
        float distance;
        const char* visible;
    };
    for (const Case& c : {Case{10, "near"}, Case{30, "middle"}, Case{100, "board"}, Case{300, ""}})
    {
        SCOPED_TRACE(c.distance);
        CullResults& results = CullFrom(c.distance);
        EXPECT_EQ(VisibleParts(results), c.visible);
        EXPECT_EQ(results.sceneCullingParameters.renderers[kTreeRenderer].rendererCount, 3);
        EXPECT_EQ(results.lodDataArrays.size(), 2u);
    }
}

TEST_F(TerrainLODTreeTest, VisiblePartsTakeTheirTreesWindOncePerFrame)
{
    // A second prototype whose material turns the wind off.
    Plant({Prefab(), Prefab(0.0f)}, {TreeAt(50, 50), TreeAt(51, 50, 1)});
    Velka::GameObject* zoneObject = CreateGameObject("Zone", "Transform", nullptr);
    Add<WindZone>(*zoneObject)->SetWindMain(1.0f);
    NextFrame();
    CullFrom(10);
    const dynamic_array<SceneNode>& nodes = Trees()->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 6u);
    auto* near = static_cast<TreeLODIntermediateRenderer*>(nodes[0].renderer);
    auto* middle = static_cast<TreeLODIntermediateRenderer*>(nodes[1].renderer);
    ASSERT_EQ(Trees()->GetWindInstances().size(), 2u);
    const TreeWindInstance& wind = Trees()->GetWindInstances()[0];
    EXPECT_EQ(wind.flags, TreeWindInstance::kEvaluated | TreeWindInstance::kHasWind);
    EXPECT_NE(wind.handle, 0);
    ASSERT_EQ(near->GetCustomProperties(), wind.lodBlock.get());
    EXPECT_EQ(near->GetCustomProperties()->GetBufferBegin()[0], 1.0f);
    EXPECT_TRUE(near->HasWind());
    EXPECT_FALSE(near->AllowsBatching());
    // Not visible this frame: nothing asked for.
    EXPECT_EQ(middle->GetCustomProperties(), nullptr);
    EXPECT_TRUE(middle->AllowsBatching());

    // "_WindQuality" 0: no block, batched, its tree never evaluated.
    auto* still = static_cast<TreeLODIntermediateRenderer*>(nodes[3].renderer);
    EXPECT_TRUE(still->GetNoWind());
    EXPECT_EQ(still->GetCustomProperties(), nullptr);
    EXPECT_TRUE(still->AllowsBatching());
    EXPECT_EQ(Trees()->GetWindInstances()[1].handle, 0);

    // The next cull clears the marks; evaluating again keeps one handle.
    const int handle = wind.handle;
    NextFrame();
    CullFrom(10);
    EXPECT_EQ(Trees()->GetWindInstances()[0].handle, handle);
    EXPECT_EQ(Trees()->GetWindInstances()[0].flags & TreeWindInstance::kEvaluated, TreeWindInstance::kEvaluated);

    // A wind asset destroyed between frames: the trees go on without wind.
    DestroySingleObject(m_WindAsset);
    m_WindAsset = nullptr;
    NextFrame();
    CullFrom(10);
    EXPECT_EQ(Trees()->GetWindInstances()[0].asset, nullptr);
    EXPECT_FALSE(near->HasWind());
    EXPECT_TRUE(near->AllowsBatching());
}

TEST_F(TerrainLODTreeTest, AChangedInstanceIsPlacedAsAtCreation)
{
    Plant({Prefab()}, {TreeAt(50, 50)});
    CullFrom(10);
    TreeInstance moved = TreeAt(30, 40);
    moved.rotation = 1.5707964f;
    m_Data->GetTreeDatabase().SetTreeInstance(0, moved);
    const dynamic_array<SceneNode>& nodes = Trees()->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 3u);
    // The near part keeps its metre along the prefab's z, now turned to +x.
    const Matrix4x4f& m = nodes[0].renderer->GetTransformInfo().worldMatrix;
    EXPECT_NEAR(m.GetPosition().x, 31.0f, 1e-4f);
    EXPECT_NEAR(m.GetPosition().z, 40.0f, 1e-4f);
    EXPECT_NEAR(Trees()->GetLODTreeBounds()[0].GetCenter().x, 31.0f, 0.6f);
    EXPECT_NEAR(nodes[2].renderer->GetTransformInfo().worldMatrix.GetPosition().x, 30.0f, 1e-4f);
    const LODGroupRecord& record = Trees()->GetLODGroupManager()->GetRecord(nodes[0].lodGroupIndex);
    EXPECT_FLOAT_EQ(record.worldReferencePoint.x, 30.0f);
    EXPECT_FLOAT_EQ(record.worldReferencePoint.z, 40.0f);
    // Scaled to nothing: every renderer of the instance is skipped.
    moved.heightScale = 0.0f;
    m_Data->GetTreeDatabase().SetTreeInstance(0, moved);
    for (const SceneNode& node : nodes)
        EXPECT_TRUE(node.pendingRemoval);
}

TEST_F(TerrainLODTreeTest, TwoPrototypesOfOneBillboardAssetHoldTwoReferencesUntilTheRenderersGo)
{
    Plant({Prefab(), Prefab()}, {TreeAt(50, 50), TreeAt(60, 50, 1)});
    CullFrom(10);
    const auto& entries = Trees()->GetBillboardAssetEntries();
    ASSERT_EQ(entries.size(), 2u);
    const int batch = entries[0].batchIndex;
    EXPECT_EQ(entries[1].batchIndex, batch);
    const int held = GetBillboardBatchManager().GetEntry(batch).refCount;
    // Both prototypes' billboards joined the first entry.
    EXPECT_EQ(entries[0].nodes.size(), 2u);
    EXPECT_TRUE(entries[1].nodes.empty());
    m_Terrain->FlushRenderers();
    EXPECT_EQ(GetBillboardBatchManager().GetEntry(batch).refCount, held - 2);
}

TEST_F(TerrainLODTreeTest, BillboardRunsAreBatchedWithinTheIndexLimit)
{
    // 5 x 6401 indices pass 32000 with the fifth billboard, which still joins.
    m_BoardIndexCount = 6401;
    std::vector<TreeInstance> trees;
    for (int i = 0; i < 6; ++i)
        trees.push_back(TreeAt(40.0f + 2.0f * float(i), 50));
    Plant({Prefab()}, trees);
    CullFrom(100);
    const dynamic_array<SceneNode>& nodes = Trees()->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 18u);
    std::vector<RenderMultipleMeshItem> items;
    for (size_t j = 2; j < nodes.size(); j += 3)
    {
        ASSERT_FALSE(nodes[j].pendingRemoval);
        items.push_back({nodes[j].renderer->GetTransformInfo().worldMatrix, nodes[j].renderer->GetDrawUtilRenderer(), 0, 0});
    }
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    channels.Bind(kShaderChannelTexCoord1, 3);
    struct Row
    {
        bool batching;
        std::vector<std::string> chunks;
    };
    const Row rows[] = {
        {true, {"GetChunk stride=40 vertices=20 indices=32005 mode=0", "GetChunk stride=40 vertices=4 indices=6401 mode=0"}},
        {false, std::vector<std::string>(6, "GetChunk stride=40 vertices=4 indices=6401 mode=0")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.batching);
        m_Device.ClearLog();
        RenderMultipleMeshData data;
        data.items = items.data();
        data.count = int(items.size());
        data.dynamicBatching = row.batching;
        nodes[2].renderer->RenderMultiple(data, channels);
        std::vector<std::string> chunks;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("GetChunk", 0) == 0)
                chunks.push_back(line);
        EXPECT_EQ(chunks, row.chunks);
    }
}

TEST_F(TerrainLODTreeTest, ABillboardOnlyPrefabGetsOneBillboardOfTheFirstLOD)
{
    Velka::GameObject* root = CreateGameObject("Board tree", "Transform", nullptr);
    Velka::GameObject* boardObject = Child(*root, "board", Vector3f(0, 0, 0));
    auto* board = Add<BillboardRenderer>(*boardObject);
    board->SetBillboardReferenceForFiles(PPtr<BillboardAsset>(BoardAsset()));
    auto* group = Add<LODGroup>(*root);
    group->SetSize(10.0f);
    group->SetLODs({LOD{0.05f, 0, {LODRenderer{PPtr<Renderer>(board)}}}});
    Plant({root}, {TreeAt(50, 50)});
    CullFrom(100);
    const dynamic_array<SceneNode>& nodes = Trees()->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].lodIndexMask, 1u);
    EXPECT_TRUE(Trees()->GetPrototypeCaches()[0].parts.empty());
    const auto visible = [&](float d) {
        const CullResults& results = CullFrom(d);
        return std::any_of(results.visibleRenderers.begin(), results.visibleRenderers.end(),
                           [&](const VisibleRenderer& v) { return v.renderer == Trees()->GetLODTreeNodes()[0].renderer; });
    };
    EXPECT_TRUE(visible(100));
    EXPECT_FALSE(visible(300));
}

TEST_F(TerrainLODTreeTest, PartsThatBlendProbesTakeTheTerrainsProbeOfTheirInstance)
{
    Velka::GameObject* prefab = Prefab(1.0f, true);
    std::vector<TreeInstance> trees;
    for (int i = 0; i <= 100; ++i)
        trees.push_back(TreeAt(float(i % 10) * 9.0f + 5.0f, float(i / 10) * 9.0f + 2.0f));
    Plant({prefab}, trees);
    CullFrom(10);
    TreeRenderer* renderers = Trees();
    renderers->SetLightProbeRange(10, 100);
    const dynamic_array<SceneNode>& nodes = renderers->GetLODTreeNodes();
    ASSERT_EQ(nodes.size(), 303u);
    struct Case
    {
        size_t node;
        int mode;
        int probe;
    };
    // Instance 5's blending part and billboard take probe 15; its other
    // part keeps probes off; instance 100 lies past the range and blends.
    for (const Case& c : {Case{15, 2, 15}, Case{16, 0, -1}, Case{300, 1, -1}, Case{301, 0, -1}})
    {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(nodes[c.node].renderer->GetLightProbeMode(), c.mode);
        EXPECT_EQ(nodes[c.node].renderer->GetSpecifiedLightProbeIndex(), c.probe);
    }
}
