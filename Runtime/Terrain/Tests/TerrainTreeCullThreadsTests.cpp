// The camera's cull of a terrain's trees on the job queue's workers: the
// culling jobs read the tree nodes and bounds the terrain manager collected
// while nothing writes them, and let through the same renderers as a cull on
// the calling thread alone.
#include <set>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Terrain/Tests/TerrainLODTreeTest.h"

namespace
{
class TerrainTreeCullThreads : public TerrainLODTreeTest
{
protected:
    void TearDown() override
    {
        DestroyJobQueue();
        TerrainLODTreeTest::TearDown();
    }

    // A mesh tree: one renderer on the prefab's root, no LOD group.
    Velka::GameObject* MeshTreePrefab()
    {
        Velka::GameObject* root = CreateGameObject("Pine", "Transform", nullptr);
        auto* filter = Add<MeshFilter>(*root);
        auto* renderer = Add<MeshRenderer>(*root);
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {Vector3f(-1, 0, -1), Vector3f(1, 0, 1), Vector3f(0, 4, 0)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(TreeMaterial(0.0f)), 0);
        return root;
    }

    // What one cull let through, sorted: the block jobs may merge their
    // lists in another order than a single pass.
    struct Frame
    {
        std::vector<const BaseRenderer*> visible;
        std::vector<int> visibleTreeNodes;
        std::vector<int> nearMeshTrees;
        size_t treeNodes = 0;
        size_t boards = 0;
    };
    Frame CullFrame(const Vector3f& position, float yaw)
    {
        Transform* transform = m_Camera->GetGameObject().QueryComponentTransform();
        transform->SetPosition(position);
        transform->SetLocalEulerAngles(Vector3f(10, yaw, 0));
        CullResults results;
        m_Camera->Cull(results);
        results.SyncAllJobs();
        Frame frame;
        for (const VisibleRenderer& v : results.visibleRenderers)
            frame.visible.push_back(v.renderer);
        std::sort(frame.visible.begin(), frame.visible.end());
        const IndexList& trees = results.sceneCullingOutput.visible[kTreeRenderer];
        frame.visibleTreeNodes.assign(trees.indices, trees.indices + trees.size);
        std::sort(frame.visibleTreeNodes.begin(), frame.visibleTreeNodes.end());
        frame.treeNodes = results.treeSceneNodes.size();
        TreeRenderer* renderer = Trees();
        if (renderer != nullptr)
        {
            frame.nearMeshTrees.assign(renderer->GetNearMeshTrees().begin(), renderer->GetNearMeshTrees().end());
            // Each LOD tree's third renderer is its billboard.
            const dynamic_array<SceneNode>& lodNodes = renderer->GetLODTreeNodes();
            for (size_t i = 2; i < lodNodes.size(); i += 3)
                frame.boards += size_t(std::binary_search(frame.visible.begin(), frame.visible.end(), lodNodes[i].renderer));
            // The next cull chooses the levels afresh, not from this one's.
            if (renderer->GetLODGroupManager() != nullptr)
                renderer->GetLODGroupManager()->RemoveCameraLODData(m_Camera);
        }
        if (LODGroupManager* scene = GetLODGroupManagerPtr())
            scene->RemoveCameraLODData(m_Camera);
        return frame;
    }
};
} // namespace

TEST_F(TerrainTreeCullThreads, WorkersLetThroughTheSameTreesAsOneThreadEveryFrame)
{
    // 400 trees on a 5 m grid, mesh trees and LOD-group trees in turn; LOD
    // trees go to their billboard past about 43 m and vanish past about 173 m.
    std::vector<TreeInstance> trees;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            trees.push_back(TreeAt(2.5f + 5.0f * float(i), 2.5f + 5.0f * float(j), (i + j) % 2));
    Plant({MeshTreePrefab(), Prefab()}, trees);
    m_Terrain->SetTreeDistance(150.0f);
    m_Terrain->SetTreeBillboardDistance(30.0f);
    m_Terrain->SetTreeCrossFadeLength(5.0f);

    const int frames = 16;
    size_t meshTreesSeen = 0, lodPartsSeen = 0, boardsSeen = 0;
    std::set<size_t> visibleCounts;
    for (int k = 0; k < frames; ++k)
    {
        SCOPED_TRACE(k);
        NextFrame();
        // From outside the terrain's corner, over it, to beyond the far side,
        // turning as it goes.
        const float t = float(k) / float(frames - 1);
        const Vector3f position(-40.0f + 180.0f * t, 2.0f + 20.0f * t, -30.0f + 120.0f * t);
        const float yaw = 30.0f + 150.0f * t;

        DestroyJobQueue();
        ASSERT_EQ(GetJobQueue(), nullptr);
        const Frame alone = CullFrame(position, yaw);
        CreateJobQueue(4);
        ASSERT_NE(GetJobQueue(), nullptr);
        const Frame workers = CullFrame(position, yaw);

        EXPECT_EQ(workers.treeNodes, alone.treeNodes);
        EXPECT_EQ(workers.visibleTreeNodes, alone.visibleTreeNodes);
        EXPECT_EQ(workers.visible, alone.visible);
        EXPECT_EQ(workers.nearMeshTrees, alone.nearMeshTrees);

        meshTreesSeen += alone.nearMeshTrees.size();
        lodPartsSeen += alone.visibleTreeNodes.size() - std::min(alone.visibleTreeNodes.size(), alone.nearMeshTrees.size());
        boardsSeen += alone.boards;
        visibleCounts.insert(alone.visible.size());
    }
    // The path must have shown every kind and changed what was seen, or the
    // comparison proves little.
    EXPECT_GT(meshTreesSeen, 0u);
    EXPECT_GT(lodPartsSeen, 0u);
    EXPECT_GT(boardsSeen, 0u);
    EXPECT_GT(visibleCounts.size(), 3u);
}
