// The manager's per-camera cull and draw of several terrains: the neighbours
// each renderer is given on its own side, which neighbours count as missing,
// the stitching across terrain borders from the first frame on, and the
// base-map distance of a terrain drawn with its heightmap alone, and the
// sets of a destroyed TerrainData or camera going without being read. The terrain
// data makes its base map in the cull, so the real texture classes are
// registered here instead of the scene tests' stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainQuadTreeChecks.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr float kSide = 128.0f;
constexpr int kHiddenLayer = 5;

class TerrainCullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData,
                    &RegisterClass_Terrain, &RegisterClass_Mesh, &RegisterClass_TimeManager});
        // The first registration of a class wins: a stand-in registered
        // before would take the base map's texture into an object too small.
        const auto* texture = Object::ClassIDToRTTI(CLASS_ID(Texture2D));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->size, int(sizeof(Texture2D)));
        Velka::DerivationOrder::Build();
        Terrain::InitializeClass();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, 1);
        m_Camera = CreateGameObject("camera", nullptr);
    }
    void TearDown() override
    {
        m_Output.Clear(0);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        // Each TerrainData first: its cleanup destroys the maps it made.
        for (int id : m_Data)
            if (Object* data = Object::IDToPointer(id))
                DestroySingleObject(data);
        Terrain::CleanupClass();
        ResetScene();
        Texture::CleanupClass();
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }

    // A 129 hill over 128 × 128 units, 40 high.
    TerrainData* NewTerrainData()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(129);
        map.SetSize(Vector3f(kSide, 40.0f, kSide));
        std::vector<float> samples(129 * 129);
        for (int z = 0; z < 129; ++z)
            for (int x = 0; x < 129; ++x)
                samples[size_t(z) * 129 + x] = 0.5f + 0.25f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.1f * std::sin(x * z * 0.003f);
        map.SetHeights(0, 0, 129, 129, samples.data(), false);
        m_Data.push_back(data->GetInstanceID());
        return data;
    }
    // A terrain at the given corner in the manager's list; its data is made
    // unless asked not to.
    Terrain* NewTerrain(const char* name, const Vector3f& corner, bool withData = true)
    {
        // Left inactive: the cull takes the terrains of this manager's list,
        // and an active one would make its materials without any shader here.
        Velka::GameObject* go = CreateGameObject(name, nullptr);
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        auto* transform = static_cast<Transform*>(AddComponentWithRequirements(*go, CLASS_ID(Transform), nullptr, &error));
        auto* terrain = static_cast<Terrain*>(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error));
        EXPECT_NE(terrain, nullptr) << error;
        transform->SetPosition(corner);
        if (withData)
            terrain->SetTerrainData(NewTerrainData());
        m_Manager.AddTerrain(*terrain);
        return terrain;
    }
    void Cull(const Vector3f& position, uint32_t mask = 0xFFFFFFFFu)
    {
        m_Output.Clear(0);
        TerrainCullView view;
        view.cameraID = m_Camera->GetInstanceID();
        view.cullingMask = mask;
        view.position = position;
        view.fieldOfView = 60.0f;
        view.viewportHeight = 600.0f;
        view.output = &m_Output;
        m_Manager.CullAllTerrains(view, mask);
    }
    TerrainRenderer* RendererOf(Terrain& terrain)
    {
        TerrainRendererSet* set = terrain.GetRenderers(m_Camera->GetInstanceID(), 0xFFFFFFFFu, false);
        return set != nullptr ? set->terrainRenderer.get() : nullptr;
    }
    // The edge-mask bit of every leaf on the renderer's +x (bit 1) or +z
    // (bit 2) border: set when drawn at full resolution there.
    static std::vector<bool> BorderBits(const TerrainRenderer& renderer, int bit)
    {
        std::vector<bool> bits;
        const int side = 1 << renderer.GetLevels();
        for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
        {
            const int far = ((bit == 1 ? leaf->x : leaf->z) + 1) << leaf->level;
            if (far == side)
                bits.push_back((leaf->edgeMask & (1 << bit)) != 0);
        }
        return bits;
    }
    static int Count(const std::vector<bool>& bits, bool value) { return int(std::count(bits.begin(), bits.end(), value)); }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    TimeManager* m_Time = nullptr;
    Velka::GameObject* m_Camera = nullptr;
    TerrainManager m_Manager;
    IntermediateRenderers m_Output;
    std::vector<int> m_Data;
};

TEST_F(TerrainCullTest, EachNeighbourIsGivenOnItsOwnSideAndStitchesFromTheFirstFrame)
{
    // The centre terrain sees finely; its neighbours, later in the list,
    // see coarsely, so the centre's borders facing them are stitched.
    Terrain* centre = NewTerrain("centre", Vector3f(0.0f, 0.0f, 0.0f));
    Terrain* right = NewTerrain("right", Vector3f(kSide, 0.0f, 0.0f));
    Terrain* top = NewTerrain("top", Vector3f(0.0f, 0.0f, kSide));
    Terrain* left = NewTerrain("left", Vector3f(-kSide, 0.0f, 0.0f));
    Terrain* bottom = NewTerrain("bottom", Vector3f(0.0f, 0.0f, -kSide));
    centre->SetHeightmapPixelError(1.0f);
    for (Terrain* t : {right, top, left, bottom})
        t->SetHeightmapPixelError(200.0f);
    centre->SetNeighbors(left, top, right, bottom);
    right->SetNeighbors(centre, nullptr, nullptr, nullptr);
    top->SetNeighbors(nullptr, nullptr, nullptr, centre);
    left->SetNeighbors(nullptr, nullptr, centre, nullptr);
    bottom->SetNeighbors(nullptr, centre, nullptr, nullptr);

    Cull(Vector3f(64.0f, 30.0f, 64.0f));
    TerrainRenderer* c = RendererOf(*centre);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(RendererOf(*right), nullptr);
    ASSERT_NE(RendererOf(*top), nullptr);
    EXPECT_EQ(c->GetRightNeighbor(), RendererOf(*right));
    EXPECT_EQ(c->GetTopNeighbor(), RendererOf(*top));
    EXPECT_EQ(c->GetLeftNeighbor(), RendererOf(*left));
    EXPECT_EQ(c->GetBottomNeighbor(), RendererOf(*bottom));
    EXPECT_EQ(RendererOf(*right)->GetLeftNeighbor(), c);
    EXPECT_EQ(RendererOf(*right)->GetRightNeighbor(), nullptr);
    EXPECT_EQ(RendererOf(*top)->GetBottomNeighbor(), c);
    EXPECT_EQ(RendererOf(*left)->GetRightNeighbor(), c);
    EXPECT_EQ(RendererOf(*bottom)->GetTopNeighbor(), c);

    // Already in the first frame the coarser neighbours are known: the
    // centre's +x and +z borders are stitched and no leaf is beside one
    // two levels coarser.
    for (int bit : {1, 2})
    {
        SCOPED_TRACE("bit " + std::to_string(bit));
        const std::vector<bool> bits = BorderBits(*c, bit);
        ASSERT_FALSE(bits.empty());
        EXPECT_GT(Count(bits, false), 0);
    }
    for (Terrain* t : {centre, right, top, left, bottom})
        EXPECT_EQ(TerrainCoarseJumps(*RendererOf(*t)), 0) << t->GetGameObject().GetName();
    // The cull made each data's base map with the real texture class.
    for (Terrain* t : {centre, right, top, left, bottom})
        EXPECT_NE(t->GetTerrainData()->GetSplatDatabase().GetBasemap(), nullptr);
}

TEST_F(TerrainCullTest, ANeighbourThatIsHiddenHasNoSetOrDrawsNoHeightmapCountsAsMissing)
{
    struct Case
    {
        const char* name;
        bool withData;
        int layer;
        int renderFlags;
    };
    const Case cases[] = {
        {"hidden layer", true, kHiddenLayer, kTerrainRenderAll},
        {"no terrain data", false, 0, kTerrainRenderAll},
        {"no heightmap drawn", true, 0, kTerrainRenderTrees | kTerrainRenderDetails},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Terrain* centre = NewTerrain("centre", Vector3f(0.0f, 0.0f, 0.0f));
        Terrain* right = NewTerrain("right", Vector3f(kSide, 0.0f, 0.0f), k.withData);
        centre->SetHeightmapPixelError(1.0f);
        right->SetHeightmapPixelError(200.0f);
        right->GetGameObject().SetLayer(k.layer);
        right->SetRenderFlags(k.renderFlags);
        centre->SetNeighbors(nullptr, nullptr, right, nullptr);
        right->SetNeighbors(centre, nullptr, nullptr, nullptr);

        Cull(Vector3f(64.0f, 30.0f, 64.0f), ~(1u << kHiddenLayer));
        TerrainRenderer* c = RendererOf(*centre);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetRightNeighbor(), nullptr);
        // Without a neighbour the border stays at full resolution.
        const std::vector<bool> bits = BorderBits(*c, 1);
        ASSERT_FALSE(bits.empty());
        EXPECT_EQ(Count(bits, false), 0);

        m_Manager.RemoveTerrain(*centre);
        m_Manager.RemoveTerrain(*right);
    }
}

TEST_F(TerrainCullTest, OnlyAHeightmapOnlyTerrainIsDrawnNearAtAnyDistance)
{
    struct Case
    {
        int renderFlags;
        bool allNear;
    };
    // With a base-map distance of 0 every leaf would take the base map.
    const Case cases[] = {
        {kTerrainRenderHeightmap, true}, {kTerrainRenderHeightmap | kTerrainRenderTrees, false}, {kTerrainRenderAll, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE("render flags " + std::to_string(k.renderFlags));
        Terrain* terrain = NewTerrain("terrain", Vector3f(0.0f, 0.0f, 0.0f));
        terrain->SetBasemapDistance(0.0f);
        terrain->SetRenderFlags(k.renderFlags);
        Cull(Vector3f(-500.0f, 80.0f, -500.0f));
        TerrainRenderer* r = RendererOf(*terrain);
        ASSERT_NE(r, nullptr);
        const std::vector<const QuadTreeNode*> leaves = TerrainLeaves(*r);
        ASSERT_FALSE(leaves.empty());
        int near = 0;
        for (const QuadTreeNode* leaf : leaves)
            near += (leaf->flags & QuadTreeNode::kFlagNear) != 0 ? 1 : 0;
        EXPECT_EQ(near, k.allNear ? int(leaves.size()) : 0);
        m_Manager.RemoveTerrain(*terrain);
    }
}

TEST_F(TerrainCullTest, ATerrainOnALayerTheCullLeavesOutGetsNoSet)
{
    Terrain* shown = NewTerrain("shown", Vector3f(0.0f, 0.0f, 0.0f));
    Terrain* hidden = NewTerrain("hidden", Vector3f(kSide, 0.0f, 0.0f));
    hidden->GetGameObject().SetLayer(kHiddenLayer);
    Cull(Vector3f(64.0f, 30.0f, 64.0f), ~(1u << kHiddenLayer));
    EXPECT_NE(RendererOf(*shown), nullptr);
    EXPECT_EQ(RendererOf(*hidden), nullptr);
    EXPECT_TRUE(hidden->GetRendererSets().empty());
}

TEST_F(TerrainCullTest, ATerrainDataDestroyedBetweenFramesFlushesItsSetsAndAReloadedOneDraws)
{
    Terrain* terrain = NewTerrain("terrain", Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f eye(64.0f, 30.0f, 64.0f);
    Cull(eye);
    ASSERT_NE(RendererOf(*terrain), nullptr);
    EXPECT_FALSE(TerrainLeaves(*RendererOf(*terrain)).empty());

    // The frame's renderers go with the frame; then the data is destroyed
    // under the set, whose renderer built its patches from its heightmap.
    m_Output.Clear(0);
    DestroySingleObject(static_cast<TerrainData*>(terrain->GetTerrainData()));
    TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, 2);
    Cull(eye);
    EXPECT_TRUE(terrain->GetRendererSets().empty());

    // A new TerrainData, as a reload gives, draws from the next frame on.
    terrain->SetTerrainData(NewTerrainData());
    TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, 3);
    Cull(eye);
    ASSERT_NE(RendererOf(*terrain), nullptr);
    EXPECT_FALSE(TerrainLeaves(*RendererOf(*terrain)).empty());
}

TEST_F(TerrainCullTest, TheSetOfADestroyedCameraGoesAtTheNextCullWhileAnotherCameraDraws)
{
    Terrain* terrain = NewTerrain("terrain", Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f eye(64.0f, 30.0f, 64.0f);
    Velka::GameObject* kept = m_Camera;
    m_Camera = CreateGameObject("second camera", nullptr);
    const int goneID = m_Camera->GetInstanceID();
    Cull(eye);
    m_Camera = kept;
    Cull(eye);
    ASSERT_EQ(terrain->GetRendererSets().size(), 2u);

    m_Output.Clear(0);
    DestroyObjectHighLevel(Object::IDToPointer(goneID));
    // The next cull drops the set by its camera's ID alone, long before
    // the idle limit; the living camera's set draws on.
    TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, 2);
    Cull(eye);
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    EXPECT_EQ(terrain->GetRendererSets()[0].cameraID, kept->GetInstanceID());
    ASSERT_NE(RendererOf(*terrain), nullptr);
    EXPECT_FALSE(TerrainLeaves(*RendererOf(*terrain)).empty());
}
} // namespace
