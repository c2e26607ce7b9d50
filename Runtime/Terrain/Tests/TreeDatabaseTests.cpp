// The tree store: validation keeping order with one error per bad index,
// adding on the heightmap, removal by circle and prototype, the changes its
// users hear of, missing and unusable prefabs, the legacy-scale question
// and the instance matrix.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Holds one TerrainData with a single user, through which the change notices arrive. Record
// collects them in g_Changes, and tests compare that list as a whole, so an extra notice fails as
// surely as a missing one.
class TreeDatabaseTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // A plain test component is registered under the Terrain class, enough to receive notices
        // without a real terrain.
        AddObjectModelClasses(
            {&RegisterClass_TerrainData, [] { RegisterSceneTestClass(CLASS_ID(Terrain), &TestComponent<218>::Produce); }});
        Velka::DerivationOrder::Build();
        // The handler is global, so the previous one is kept and put back in TearDown.
        m_Previous = SetTerrainChangedHandler(&Record);
        g_Changes.clear();
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        // 33 samples a side make 32 steps over 100 units, and a height of 1 stands for 50 units.
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(100, 50, 100));
        GameObject* user = NewGameObject("terrain");
        Add(*user, CLASS_ID(Terrain), "t");
        m_Data->AddUser(user);
    }
    void TearDown() override
    {
        SetTerrainChangedHandler(m_Previous);
        SceneTest::TearDown();
    }
    // A tree index of -1 goes with a change to the whole set; a single replaced tree reports its
    // own index.
    static void Record(Component&, TerrainChangedFlags flags, int treeIndex) { g_Changes.push_back({int(flags), treeIndex}); }

    TreeDatabase& Trees() { return m_Data->GetTreeDatabase(); }
    // Resizes the list in place without going through SetTreePrototypes, so no prefab is looked at
    // and nothing is logged.
    void SetPrototypeCount(int count) { Trees().GetTreePrototypes().resize(size_t(count)); }
    // Positions are fractions of the terrain's size, 0 to 1 on each axis.
    static TreeInstance At(float x, float z, int index)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.5f, z);
        tree.index = index;
        return tree;
    }
    std::vector<int> Indices() const
    {
        std::vector<int> out;
        for (const TreeInstance& tree : m_Data->GetTreeDatabase().GetInstances())
            out.push_back(tree.index);
        return out;
    }

    struct Change
    {
        int flags, tree;
        bool operator==(const Change& o) const { return flags == o.flags && tree == o.tree; }
    };
    // Static because the handler is a plain function with no fixture to point at; SetUp empties it
    // for each test.
    static inline std::vector<Change> g_Changes;
    TerrainChangedHandler m_Previous = nullptr;
    TerrainData* m_Data = nullptr;
};
} // namespace

TEST_F(TreeDatabaseTest, ValidationKeepsOrderAndReportsEachBadIndexOnceAscending)
{
    SetPrototypeCount(2);
    auto& trees = Trees().GetInstances();
    // With two prototypes, 5 and 7 are out of range. Three trees go, leaving 0, 1, 1 in their old
    // order, and 5 is reported once though two trees had it.
    trees = {At(0.1f, 0.1f, 0), At(0.2f, 0.2f, 7), At(-0.5f, 1.5f, 1), At(0.3f, 0.3f, 5), At(0.4f, 0.4f, 5), At(0.5f, 0.5f, 1)};
    LogCapture log;
    Trees().ValidateTrees();
    EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Tree removed: invalid prototype 5", "Tree removed: invalid prototype 7"}));
    // The position (-0.5, 1.5) was clamped to the terrain, giving 0 and 1, with the height
    // untouched.
    EXPECT_EQ(trees[1].position, Vector3f(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(trees[2].position.x, 0.5f);
    EXPECT_TRUE(g_Changes.empty());
    // A stored NaN passes no clamp: it lands at 0.
    trees[0].position = Vector3f(std::nanf(""), 0.5f, std::nanf(""));
    Trees().ValidateTrees();
    EXPECT_EQ(trees[0].position, Vector3f(0.0f, 0.5f, 0.0f));
}

TEST_F(TreeDatabaseTest, AddingChecksTheIndexAndSitsOnTheHeightmap)
{
    SetPrototypeCount(2);
    std::vector<float> heights(33 * 33, 0.25f);
    m_Data->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
    // Forgets whatever the height change reported, so the list below holds only what AddTree
    // sends.
    g_Changes.clear();
    // The values just outside the valid range 0 to 1 on either side.
    for (int bad : {-1, 2})
    {
        LogCapture log;
        EXPECT_FALSE(Trees().AddTree(At(0.5f, 0.5f, bad)));
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Cannot add tree instance: invalid prototype index " + std::to_string(bad)});
    }
    EXPECT_TRUE(Trees().GetInstances().empty());
    EXPECT_TRUE(g_Changes.empty());
    TreeInstance tree = At(0.5f, 0.5f, 1);
    // The height given is ignored: the tree ends at the heightmap's 12.5 units out of 50, which is
    // 0.25.
    tree.position.y = 0.9f;
    EXPECT_TRUE(Trees().AddTree(tree));
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, m_Data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f) / 50.0f, 1e-6f);
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.25f, 1e-3f);
    EXPECT_EQ(g_Changes, (std::vector<Change>{{kTerrainChangedTrees, -1}}));
}

// Prototype -1 matches any tree, and the radius is inclusive.
TEST_F(TreeDatabaseTest, RemovalByCircleAndPrototype)
{
    SetPrototypeCount(2);
    struct Case
    {
        float radius;
        int prototype;
        std::vector<int> keptIndices;
        int removed;
    } cases[] = {
        {0.25f, -1, {0, 1}, 3}, // any prototype inside; the one at exactly 0.25 goes too
        {0.25f, 1, {0, 0, 0, 1}, 1},
        {0.125f, 0, {0, 0, 1, 1}, 1},
        {0.0625f, 1, {0, 0, 0, 1, 1}, 0}, // only a tree of another prototype is inside
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.prototype);
        // Around (0.5, 0.5), at distances 0, 0.125 and 0.25 (all exact), and two far.
        Trees().GetInstances() = {At(0.5f, 0.5f, 0), At(0.625f, 0.5f, 1), At(0.5f, 0.75f, 0), At(0.9f, 0.9f, 0), At(0.1f, 0.1f, 1)};
        // Every case refills the store directly, so the list is emptied to count only the notices
        // of its own removal.
        g_Changes.clear();
        EXPECT_EQ(Trees().RemoveTrees(Vector2f(0.5f, 0.5f), c.radius, c.prototype), c.removed);
        std::vector<int> kept = Indices();
        // Sorted because the test is about which trees remain, not about their order.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.keptIndices);
        // One notice covers the whole removal however many trees went, and a removal that finds
        // nothing stays silent.
        EXPECT_EQ(g_Changes.size(), c.removed == 0 ? 0u : 1u);
    }
}

TEST_F(TreeDatabaseTest, ReplacingOneTreeTellsItsIndexAndPositionsFollowHeights)
{
    SetPrototypeCount(1);
    Trees().GetInstances() = {At(0.2f, 0.2f, 0), At(0.7f, 0.3f, 0)};
    TreeInstance moved = At(0.6f, 0.6f, 0);
    moved.temporaryDistance = 12.0f;
    Trees().SetTreeInstance(1, moved);
    // The instance is stored as given, its temporary distance included.
    EXPECT_EQ(Trees().GetInstances()[1].temporaryDistance, 12.0f);
    EXPECT_EQ(g_Changes, (std::vector<Change>{{kTerrainChangedTrees, 1}}));

    // A ramp rising with x from 0 to 1: a tree at x = 0.2 lies at sample 6.4, where the height is
    // 6.4 / 32 = 0.2. The expected height therefore equals the tree's x.
    std::vector<float> heights(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            heights[size_t(z) * 33 + x] = x / 32.0f;
    m_Data->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
    g_Changes.clear();
    Trees().RecalculateTreePositions();
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.2f, 1e-3f);
    EXPECT_NEAR(Trees().GetInstances()[1].position.y, 0.6f, 1e-3f);
    EXPECT_EQ(g_Changes, (std::vector<Change>{{kTerrainChangedTrees, -1}}));
}

TEST_F(TreeDatabaseTest, MissingAndUnusablePrefabsStayNotRenderable)
{
    GameObject* bare = NewGameObject("Bare");
    // The first prototype keeps its default, with no prefab set; the second has an object with
    // nothing to render.
    TreePrototype prototypes[3];
    prototypes[1].prefab = bare;
    prototypes[2].prefab = PPtr<GameObject>(987654); // resolves to nothing
    // Planted before the prototypes are set, so that setting them has to validate: with three
    // prototypes, index 3 is out of range and index 2 is not.
    Trees().GetInstances() = {At(0.5f, 0.5f, 2), At(0.5f, 0.5f, 3)};
    LogCapture log;
    Trees().SetTreePrototypes(prototypes, 3);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Tree removed: invalid prototype 3", "A tree couldn't be loaded because the prefab is missing.",
                                        "A tree couldn't be loaded because the prefab is missing."}));
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer."});
    // Failed prototypes keep their slot, so the indices stored in the instances still point at the
    // right entry.
    ASSERT_EQ(Trees().GetPrototypes().size(), 3u);
    for (const TreeDatabase::Prototype& p : Trees().GetPrototypes())
        EXPECT_EQ(p.kind, TreeDatabase::kPrototypeNotRenderable);
    EXPECT_EQ(Trees().GetPrototypes()[1].prefab, bare->GetInstanceID());
    // The instance of a prototype that failed stays planted.
    EXPECT_EQ(Indices(), std::vector<int>{2});
    EXPECT_EQ(g_Changes, (std::vector<Change>{{kTerrainChangedFlushAll, -1}}));
}

// The question is yes only when the legacy flag is set and the prefab's scale really differs from
// 1; 1.000001 still counts as 1, while 1.0001 does not.
TEST_F(TreeDatabaseTest, LegacyScaleQuestionAndEditorOnlyRemoval)
{
    GameObject* scaled = NewGameObject("Scaled");
    Transform* transform = static_cast<Transform*>(Add(*scaled, CLASS_ID(Transform), "tr"));
    ASSERT_NE(transform, nullptr);
    Trees().GetTreePrototypes().resize(1);
    Trees().GetTreePrototypes()[0].prefab = scaled;
    struct Case
    {
        bool legacy;
        Vector3f scale;
        bool upgrade;
    } cases[] = {{false, Vector3f(2, 2, 2), false},
                 {true, Vector3f(1, 1, 1), false},
                 {true, Vector3f(1, 1, 1.000001f), false},
                 {true, Vector3f(1, 1, 1.0001f), true}};
    for (const Case& c : cases)
    {
        // Changed on the prefab after it was assigned, so the answer has to come from its current
        // scale.
        transform->SetLocalScale(c.scale);
        Trees().SetLegacyPrototypeScale(c.legacy);
        EXPECT_EQ(Trees().NeedUpgradeScaledPrototypes(), c.upgrade) << c.legacy << " " << c.scale.z;
    }
    LogCapture log;
    // The call logs an error and leaves the single prototype in the list.
    Trees().RemoveTreePrototype(0);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"only implemented in editor"});
    EXPECT_EQ(Trees().GetTreePrototypes().size(), 1u);
}

TEST_F(TreeDatabaseTest, InstanceMatrixTurnsOnlyLODGroupTrees)
{
    TreeDatabase::Prototype p;
    p.scale = Vector3f(2, 3, 4);
    TreeInstance tree;
    tree.widthScale = 0.5f;
    tree.heightScale = 2.0f;
    tree.rotation = float(M_PI) / 2;
    for (int kind : {TreeDatabase::kPrototypeMesh, TreeDatabase::kPrototypeLODGroup})
    {
        p.kind = kind;
        Matrix4x4f m;
        // The position is passed in separately and becomes the translation as it is; the tree
        // supplies only its scales and rotation.
        p.GetInstanceMatrix(m, Vector3f(10, 20, 30), tree);
        EXPECT_EQ(m.MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(10, 20, 30));
        const Vector3f x = m.MultiplyVector3(Vector3f(1, 0, 0));
        const Vector3f y = m.MultiplyVector3(Vector3f(0, 1, 0));
        // The height is the prototype's 3 times the tree's 2, which is 6, and a turn about y does
        // not affect it.
        EXPECT_NEAR(y.y, 6.0f, 1e-5f);
        // The width is 2 times 0.5, which is 1. A mesh tree keeps it along x although its rotation
        // is set to a quarter turn.
        if (kind == TreeDatabase::kPrototypeMesh)
            EXPECT_NEAR(x.x, 1.0f, 1e-5f);
        else
        {
            // A quarter turn about y takes x to -z.
            EXPECT_NEAR(x.x, 0.0f, 1e-5f);
            EXPECT_NEAR(x.z, -1.0f, 1e-5f);
        }
    }
}
