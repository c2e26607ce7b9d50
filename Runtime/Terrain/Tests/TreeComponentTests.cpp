// The Tree component: the plain wind-zone force in the tree's local space,
// SpeedTree wind shared by the LOD levels of one tree and computed once per
// frame by its owner, ineligible materials, destruction resetting the
// sibling renderer, the module's registration and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
using ShaderTest::PassText;

// Every test drives the trees by hand: NextFrame moves the clock and the wind manager, Render
// sends the message a camera would cause, and the results are read back from the renderer's
// property block. Trees made by MeshTree share one shader and, unless told otherwise, one wind
// asset.
class TreeComponentTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Classes have to be registered before the derivation order below is built, so a class
        // used by a new test belongs in this list.
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                               &RegisterClass_MeshRenderer, &RegisterClass_BillboardRenderer, &RegisterClass_LODGroup,
                               &RegisterClass_TimeManager, &RegisterClass_WindZone, &RegisterClass_SpeedTreeWindAsset,
                               &RegisterClass_BillboardAsset, &RegisterTerrainModuleClasses});
        Velka::DerivationOrder::Build();
        // The render message reaches the tree through its game object's table.
        if (GetMessageIdentifierRegistry() == nullptr)
            InitializeMessageIdentifierRegistry();
        // Tree and BillboardRenderer initialize between the message identifiers and the handler
        // tables; another class that listens to messages has to go in the same place.
        Velka::GameObject::InitializeMessageIdentifiers();
        Tree::InitializeClass();
        BillboardRenderer::InitializeClass();
        Velka::GameObject::InitializeMessageHandlers();
        DestroyBillboardBatchManager();
        CreateRendererScene();
        // The LOD group claims its renderers through the manager.
        CreateLODGroupManager();
        // The manager is produced directly and put in the context by hand, so the tests own the
        // clock; NextFrame is what moves it.
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        CreateSpeedTreeWindManager();
        // The shader declares _WindQuality with default 0, while WindMaterial writes or erases the
        // material's own saved value.
        m_Shader = MakeShader("Shader \"Tree\" { Properties { _WindQuality (\"W\", Float) = 0 } SubShader { " + PassText("") + "} }");
        m_Asset = static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
        m_Asset->Reset();
        // Oscillation k is constant at 1 + k over all its samples, 1 for the first and 2 for the
        // second, so no curve is flat at zero and they can be told apart.
        for (int k = 0; k < kWindOscillationCount; ++k)
            for (float& sample : m_Asset->GetWindForManager().GetParameters().m_sParams.m_afOscillation[k])
                sample = 1.0f + float(k);
        // Called after the samples are filled in, so the asset wakes with its final curves.
        m_Asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // The wind and billboard managers go before the base teardown, the renderer scene and the
        // LOD group manager after it.
        DestroySpeedTreeWindManager();
        DestroyBillboardBatchManager();
        BillboardRenderer::CleanupClass();
        // The context holds a plain pointer, so it is cleared here and the next test's SetUp
        // installs its own manager.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        ShaderRuntimeTest::TearDown();
        DestroyRendererScene();
        DestroyLODGroupManager();
        CleanupMessageIdentifierRegistry();
    }

    // Adds a component along with those it requires. A failure is recorded with its error text but
    // does not stop the test, because a gtest ASSERT cannot be used in a function that returns a
    // value; callers then go on with null.
    template<class T>
    static T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* added = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(added, nullptr) << error.c_str();
        return added;
    }
    Velka::Material* WindMaterial(float quality, bool withProperty = true)
    {
        Velka::Material* material = Velka::Material::CreateMaterial(m_Shader, 0);
        auto& floats = material->GetSavedProperties().m_Floats;
        // The saved value is erased first, so without the property the material has no entry at
        // all, which is a different case from an entry of 0.
        floats.erase(FastPropertyName("_WindQuality"));
        if (withProperty)
            floats[FastPropertyName("_WindQuality")] = quality;
        return material;
    }
    // A unit box mesh renderer with a Tree at the position.
    MeshRenderer* MeshTree(const Vector3f& position, Velka::Material* material, bool withWindAsset = true)
    {
        Velka::GameObject* go = CreateGameObject("Tree", "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        auto* filter = Add<MeshFilter>(*go);
        auto* renderer = Add<MeshRenderer>(*go);
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        // The corners run from (-0.5, 0, -0.5) to (0.5, 1, 0.5), so this one triangle has the
        // bounds of a unit box standing on y = 0.
        const Vector3f v[3] = {Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 1, 0.5f)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        // The wind is evaluated at the renderer's bounds, so they must match the vertices before
        // the tree renders.
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        // The tree comes last, when its sibling renderer already has a mesh and a material.
        // Without the wind asset it takes the plain path and writes four floats; with it, the
        // SpeedTree path.
        Tree* tree = Add<Tree>(*go);
        if (withWindAsset)
            tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(m_Asset));
        // The renderer is returned because the results land on it; TreeOf leads from there to the
        // tree.
        return renderer;
    }
    WindZone* Zone(int mode, const Vector3f& position, float strength, float radius = 10.0f)
    {
        Velka::GameObject* go = CreateGameObject("Zone", "Transform", nullptr);
        auto* zone = Add<WindZone>(*go);
        zone->SetMode(mode);
        zone->SetWindMain(strength);
        // With turbulence and pulse at zero the zone's force is steady and set by its main
        // strength.
        zone->SetWindTurbulence(0.0f);
        zone->SetWindPulseMagnitude(0.0f);
        zone->SetRadius(radius);
        go->QueryComponentTransform()->SetPosition(position);
        return zone;
    }
    // A new frame: the game time moves on and the wind manager advances.
    void NextFrame()
    {
        m_Now += 0.1;
        // The frame number is the time in tenths, rounded: the first call moves 1.0 to 1.1 and
        // gives frame 11. Adding 0.5 keeps the error that builds up from adding 0.1 from
        // truncating to the previous frame's number.
        TimeManagerTestAccess::SetClocks(*m_Time, m_Now, m_Now, m_Now, int(m_Now * 10.0 + 0.5));
        // The manager gets the time as a float, which is why the tests compare a tree's last
        // update time with float(m_Now).
        GetSpeedTreeWindManager()->Update(float(m_Now));
    }
    // Nothing is drawn. Two calls without NextFrame between them act as two cameras in one frame.
    static void Render(Renderer& renderer) { renderer.SendMessage(kOnWillRenderObject); }
    static Tree* TreeOf(const Renderer& renderer) { return renderer.GetGameObject().QueryComponent<Tree>(); }
    // Null means the renderer has no custom properties, which is not the same as a block that was
    // emptied.
    static const MaterialPropertyBlock* Block(const Renderer& renderer) { return renderer.GetCustomProperties(); }
    // Copies the block's whole buffer, so a result stays valid when a later render rewrites the
    // block. A missing block and an empty one both give an empty vector; tests that care about the
    // difference ask Block.
    static std::vector<float> Values(const Renderer& renderer)
    {
        const MaterialPropertyBlock* block = Block(renderer);
        return block != nullptr ? std::vector<float>(block->GetBufferBegin(), block->GetBufferEnd()) : std::vector<float>();
    }
    // Returns the property's first float inside the block's own buffer, or null when the name is
    // absent. The pointer holds only until the block changes.
    static const float* Find(const MaterialPropertyBlock& block, const char* name)
    {
        const FastPropertyName id(name);
        for (const MaterialPropertyBlock::Property* p = block.GetPropertiesBegin(); p != block.GetPropertiesEnd(); ++p)
            if (p->name.index == id.index)
                return block.GetBufferBegin() + p->offset;
        return nullptr;
    }

    TimeManager* m_Time = nullptr;
    Shader* m_Shader = nullptr;
    SpeedTreeWindAsset* m_Asset = nullptr;
    // Starts at 1 and only grows, so no frame time can equal the -1 of a tree that has not
    // computed wind.
    double m_Now = 1.0;
};
} // namespace

TEST_F(TreeComponentTest, TheModuleRegistersTheSealedTreeWithItsRenderMessage)
{
    const Object::RTTI* rtti = Object::ClassIDToRTTI(CLASS_ID(Tree));
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "Tree");
    EXPECT_EQ(rtti->base->classID, CLASS_ID(Component));
    EXPECT_TRUE(rtti->isSealed);
    EXPECT_FALSE(rtti->isAbstract);

    MeshRenderer* renderer = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f), false);
    const Tree* tree = TreeOf(*renderer);
    // A last update time of -1 and a handle of 0 mark a tree that has computed nothing and holds
    // no wind.
    EXPECT_EQ(tree->GetLastWindUpdateTime(), -1.0f);
    EXPECT_EQ(tree->GetWindHandle(), 0);
    for (float clock : tree->GetWindParameters().clocks)
        EXPECT_EQ(clock, 0.0f);
    // The message reaches the tree through its game object.
    EXPECT_EQ(Block(*renderer), nullptr);
    Render(*renderer);
    ASSERT_NE(Block(*renderer), nullptr);
    EXPECT_NE(Find(*Block(*renderer), "_Wind"), nullptr);
}

// The expected value comes from ComputeWindForceAtBounds on the same bounds, so this test is about
// the turn into local space, not about the strength formula.
TEST_F(TreeComponentTest, PlainWindIsTheZonesForceInTheTreesLocalSpace)
{
    MeshRenderer* renderer = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f), false);
    // Without zones "_Wind" is still there, all zero, and alone.
    Render(*renderer);
    ASSERT_NE(Block(*renderer), nullptr);
    EXPECT_EQ(Values(*renderer), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(renderer->GetUseSpeedTreeWind());

    // A directional zone blows along world +z; the tree is turned 90 degrees
    // about y, so in its own space the wind comes along -x.
    Zone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 2.0f);
    // The angles are in radians; 1.5707964 is a quarter turn.
    renderer->GetGameObject().QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    AABB bounds;
    // Read after the rotation, because turning the tree also changes its world bounds.
    renderer->GetWorldAABB(bounds);
    const Vector4f world = ComputeWindForceAtBounds(bounds);
    // Makes sure there is a wind to turn; with a zero force the comparisons below would hold
    // whatever the rotation did.
    ASSERT_GT(world.z, 0.5f);
    Render(*renderer);
    const std::vector<float> local = Values(*renderer);
    ASSERT_EQ(local.size(), 4u);
    // After the quarter turn the tree's own x axis points along world -z and its z axis along
    // world +x. A world force (0, 0, f) therefore reads (-f, 0, 0) locally.
    EXPECT_NEAR(local[0], -world.z, 1e-5f);
    EXPECT_NEAR(local[1], world.y, 1e-5f);
    EXPECT_NEAR(local[2], world.x, 1e-5f);
    // The fourth component is not part of the direction and passes through unturned, hence the
    // exact comparison.
    EXPECT_EQ(local[3], world.w);
    EXPECT_FALSE(renderer->GetUseSpeedTreeWind());
}

// Covers who computes, who copies and what a billboard receives, over four levels and two frames
// of rendering.
TEST_F(TreeComponentTest, TheLODGroupsFirstMeshTreeOwnsOneComputationSharedByEveryLevel)
{
    Zone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    // A spherical zone out of reach of every renderer but the far LOD 0:
    // a local wind shows that the union of the group's bounds was used.
    Zone(kWindZoneModeSpherical, Vector3f(40, 0, 0), 3.0f, 5.0f);
    // LOD 0 stands at the centre of the spherical zone, while LOD 1 and 2 are 40 units away from a
    // zone of radius 5.
    MeshRenderer* lod0 = MeshTree(Vector3f(40, 0, 0), WindMaterial(1.0f));
    MeshRenderer* lod1 = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f));
    MeshRenderer* lod2 = MeshTree(Vector3f(0, 0, 0), WindMaterial(2.0f));
    // The billboard's material is the batch manager's group material.
    auto* asset = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
    asset->Reset();
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetImages({Vector4f(0, 0, 1, 1)}, {0});
    asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
    asset->SetMaterial(WindMaterial(1.0f));
    Velka::GameObject* boardObject = CreateGameObject("Board", "Transform", nullptr);
    auto* board = Add<BillboardRenderer>(*boardObject);
    board->SetBillboard(asset);
    board->AddToScene();
    // The board is in the scene before the refresh, and the refresh gives it the material in use
    // that the next lines check and change.
    BillboardRenderer::RefreshBillboardMaterials();
    ASSERT_NE(board->GetMaterialInUse(), nullptr);
    board->GetMaterialInUse()->GetSavedProperties().m_Floats[FastPropertyName("_WindQuality")] = 1.0f;
    Add<Tree>(*boardObject)->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(m_Asset));
    Velka::GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    auto* group = Add<LODGroup>(*root);
    // The billboard is listed ahead of LOD 0's mesh and again in the last level, so picking simply
    // the first renderer of the group would pick the wrong owner.
    group->SetLODs({LOD{0.6f, 0, {LODRenderer{PPtr<Renderer>(board)}, LODRenderer{PPtr<Renderer>(lod0)}}},
                    LOD{0.4f, 0, {LODRenderer{PPtr<Renderer>(lod1)}}}, LOD{0.2f, 0, {LODRenderer{PPtr<Renderer>(lod2)}}},
                    LOD{0.1f, 0, {LODRenderer{PPtr<Renderer>(board)}}}});
    // All the sharing below rests on the four renderers belonging to this group, so the test stops
    // here if one was not claimed.
    for (Renderer* r : std::initializer_list<Renderer*>{lod0, lod1, lod2, board})
        ASSERT_EQ(r->GetLODGroup(), group);
    NextFrame();

    // LOD 1 renders first: LOD 0's tree (the first mesh renderer listed)
    // makes the computation, LOD 1 takes a copy.
    Render(*lod1);
    const Tree* owner = TreeOf(*lod0);
    EXPECT_EQ(owner->GetLastWindUpdateTime(), float(m_Now));
    EXPECT_NE(owner->GetWindHandle(), 0);
    // LOD 1 only received a copy: it holds no handle and its own update time stays at -1.
    EXPECT_EQ(TreeOf(*lod1)->GetWindHandle(), 0);
    EXPECT_EQ(TreeOf(*lod1)->GetLastWindUpdateTime(), -1.0f);
    // One local wind serves the whole group. LOD 1's own bounds, the renderer that triggered it,
    // would not have reached the zone.
    EXPECT_EQ(GetSpeedTreeWindManager()->GetLocalWindCount(), 1u);
    const std::vector<float> shared = Values(*lod0);
    ASSERT_EQ(shared.size(), size_t(kWindBlockFloatsFull));
    EXPECT_EQ(shared[0], 1.0f);
    EXPECT_EQ(Values(*lod1), shared);
    EXPECT_TRUE(lod1->GetUseSpeedTreeWind());
    EXPECT_FALSE(lod1->AllowsBatching());

    // The other mesh level copies; the billboard gets the reduced set and
    // the owner's first wind value.
    Render(*lod2);
    // LOD 2's own material has quality 2, yet its block equals the owner's float for float.
    EXPECT_EQ(Values(*lod2), shared);
    Render(*board);
    const std::vector<float> reduced = Values(*board);
    ASSERT_EQ(reduced.size(), size_t(kWindBlockFloatsBillboard));
    EXPECT_EQ(reduced[0], 1.0f);
    // The billboard's first five floats are those of the full block; index 0 was checked just
    // above.
    EXPECT_EQ(std::vector<float>(reduced.begin() + 1, reduced.begin() + 5), std::vector<float>(shared.begin() + 1, shared.begin() + 5));
    EXPECT_EQ(board->GetWindValue(), owner->GetWindParameters().clocks[0]);
    // Once the clocks have moved, the billboard alone rendering next frame
    // updates the owner and takes its new first value.
    NextFrame();
    NextFrame();
    Render(*board);
    // Only the billboard rendered in this frame, so the owner's new time shows it was updated on
    // the billboard's behalf.
    EXPECT_EQ(owner->GetLastWindUpdateTime(), float(m_Now));
    // Without this the equality below could hold as 0 == 0.
    EXPECT_NE(owner->GetWindParameters().clocks[0], 0.0f);
    EXPECT_EQ(board->GetWindValue(), owner->GetWindParameters().clocks[0]);
}

TEST_F(TreeComponentTest, ASecondCameraInTheSameFrameReusesTheBlock)
{
    Zone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    MeshRenderer* renderer = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f));
    NextFrame();
    Render(*renderer);
    ASSERT_EQ(Values(*renderer).size(), size_t(kWindBlockFloatsFull));
    EXPECT_TRUE(renderer->GetUseSpeedTreeWind());
    // Emptied behind the tree's back: a second render this frame leaves it
    // as it is, the next frame computes it again.
    renderer->GetPropertyBlockRememberToUpdateHash().Clear();
    Render(*renderer);
    EXPECT_TRUE(Values(*renderer).empty());
    // The wind flag fell with the emptied block, and the second render does not raise it again.
    EXPECT_FALSE(renderer->GetUseSpeedTreeWind());
    NextFrame();
    Render(*renderer);
    EXPECT_EQ(Values(*renderer).size(), size_t(kWindBlockFloatsFull));
    EXPECT_TRUE(renderer->GetUseSpeedTreeWind());
}

// Each case starts from a tree that already has wind, so it checks that the old state is taken
// back and not merely that none appears.
TEST_F(TreeComponentTest, AMaterialWithoutWindQualityGetsNoBlock)
{
    Zone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    struct Case
    {
        const char* name;
        bool withProperty;
        float quality;
        bool withMaterial;
    };
    // The quality is unused in the first case, where the material has no entry, and in the last,
    // where the renderer has no material.
    for (const Case& c : {Case{"no property", false, 0, true}, Case{"zero", true, 0.0f, true}, Case{"no material", true, 1.0f, false}})
    {
        MeshRenderer* renderer = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f));
        NextFrame();
        Render(*renderer);
        ASSERT_TRUE(renderer->GetUseSpeedTreeWind()) << c.name;
        if (c.withMaterial)
            renderer->SetMaterial(PPtr<Velka::Material>(WindMaterial(c.quality, c.withProperty)), 0);
        else
            renderer->SetMaterialCount(0);
        // A new frame is needed, since a second render in the same frame would leave the first
        // one's block in place.
        NextFrame();
        Render(*renderer);
        // The block is gone altogether, not just empty, and the tree's update time is back at -1.
        EXPECT_EQ(Block(*renderer), nullptr) << c.name;
        EXPECT_EQ(TreeOf(*renderer)->GetLastWindUpdateTime(), -1.0f) << c.name;
        EXPECT_FALSE(renderer->GetUseSpeedTreeWind()) << c.name;
    }
}

TEST_F(TreeComponentTest, DestroyingTheTreeResetsItsRendererAndReleasesItsWind)
{
    Zone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    // Within a spherical zone, so the tree holds a local wind.
    Zone(kWindZoneModeSpherical, Vector3f(0, 0, 0), 3.0f, 5.0f);
    MeshRenderer* renderer = MeshTree(Vector3f(0, 0, 0), WindMaterial(1.0f));
    NextFrame();
    Render(*renderer);
    ASSERT_TRUE(renderer->GetUseSpeedTreeWind());
    ASSERT_EQ(GetSpeedTreeWindManager()->GetLocalWindCount(), 1u);
    // Only the component is destroyed. The game object and its renderer live on, so the tree has
    // to undo what it set on them.
    DestroyObjectHighLevel(TreeOf(*renderer));
    EXPECT_EQ(TreeOf(*renderer), nullptr);
    EXPECT_FALSE(renderer->GetUseSpeedTreeWind());
    EXPECT_EQ(Block(*renderer), nullptr);
    EXPECT_TRUE(renderer->AllowsBatching());
    // The count drops from 1 to 0, so the handle was given back to the manager.
    EXPECT_EQ(GetSpeedTreeWindManager()->GetLocalWindCount(), 0u);
}

TEST_F(TreeComponentTest, StoredFormReadsInBothByteOrders)
{
    // Four passes: each byte order, with and without a type tree. With one the safe read matches
    // fields by it; without one the bytes are read straight through.
    for (const bool swap : {false, true})
        for (const bool withTree : {false, true})
        {
            StoredTree stored;
            // The stored form refers to the asset by instance ID, which must resolve to m_Asset
            // again after reading.
            stored.windAsset = m_Asset->GetInstanceID();
            SerializedFixture fixture;
            MakeFixtureInForm(stored, fixture, swap, withTree);
            auto* tree = static_cast<Tree*>(Object::Produce(CLASS_ID(Tree), 0, kMemBaseObject, kObjectCreationLocked));
            if (withTree)
                SafeReadFixture(*tree, fixture);
            else
                ReadFromBytes(*tree, fixture.data, swap);
            const std::string form = FixtureFormName("tree", swap, withTree);
            EXPECT_EQ(tree->GetSpeedTreeWindAsset(), PPtr<SpeedTreeWindAsset>(m_Asset)) << form;
            SerializeByteArray expected, written;
            // The tree is written back in the byte order it was read from and must give exactly
            // the bytes of the stored form.
            WriteToBytes(stored, expected, swap);
            WriteToBytes(*tree, written, swap);
            EXPECT_EQ(written, expected) << form;
            // The tree belongs to no game object, so each pass destroys its own.
            DestroySingleObject(tree);
        }
}
