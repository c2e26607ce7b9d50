// The terrain component: its stored form in every version and form, the
// reader rules, the setters, the height query, the quad mesh, the material
// family table and the per-camera renderer sets' lifetimes.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TestSupport/StoredFieldLayout.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "TestSupport/LogCapture.h"

namespace
{
class TerrainComponentTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_TerrainData, &RegisterClass_Terrain, &RegisterClass_Mesh, &RegisterClass_TimeManager});
        // Runs after the registration above, so that the order covers the classes just added.
        Velka::DerivationOrder::Build();
        // The class's set-up: the terrain hears of its data's changes.
        Terrain::InitializeClass();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        // The frame number is read through the manager context, so the object has to be installed
        // there before a terrain makes or expires a renderer set.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        SetFrame(1);
    }
    void TearDown() override
    {
        // The context entry is cleared before the base fixture goes on to tear the scene down, so
        // it does not keep pointing at the time manager.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        Terrain::CleanupClass();
        SceneTest::TearDown();
    }
    // The clocks stay at zero; the tests here depend on the frame number alone.
    void SetFrame(int frame) { TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, frame); }

    // A 33 heightmap over 32 × 32 units, 100 high, sample (x, z) at
    // (x + 2z) / 128 of the height.
    static TerrainData* NewTerrainData(Vector3f size = Vector3f(32.0f, 100.0f, 32.0f))
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        // 33 samples span 32 intervals, so with the default size one sample step is one unit.
        map.SetResolution(33);
        map.SetSize(size);
        // Stored row by row, x running fastest. One step in x adds 1/128 and one in z adds 2/128,
        // so swapped axes would be noticed. The added 1 makes the first sample 1/128 instead of
        // zero, which tells it from a "no height" answer of 0; the last is 97/128, still below 1.
        std::vector<float> samples(33 * 33);
        for (int z = 0; z < 33; ++z)
            for (int x = 0; x < 33; ++x)
                samples[size_t(z) * 33 + x] = (x + 2.0f * z + 1.0f) / 128.0f;
        map.SetHeights(0, 0, 33, 33, samples.data(), false);
        return data;
    }
    // A terrain on a game object of its own; not yet enabled unless asked.
    Terrain* NewTerrain(const char* name, TerrainData* data, bool active = false)
    {
        // Created inactive so that the components and the terrain data are in place before
        // activation enables the terrain.
        GameObject* go = NewGameObject(name, false);
        Add(*go, CLASS_ID(Transform));
        auto* terrain = Add<Terrain>(*go, CLASS_ID(Terrain), name);
        terrain->SetTerrainData(data);
        if (active)
            go->Activate();
        return terrain;
    }
    // A camera as the sets see it: an object that lives while the camera
    // does, and a culling mask.
    struct ViewingCamera
    {
        Component* object;
        uint32_t mask;
        // The sets are keyed by the instance ID of the component, so destroying its game object is
        // what makes the camera count as gone.
        int GetInstanceID() const { return object->GetInstanceID(); }
        GameObject* GetGameObjectPtr() const { return object->GetGameObjectPtr(); }
    };
    // The default mask has all 32 bits set, so such a camera renders every layer.
    ViewingCamera* NewCamera(const char* name, uint32_t mask = 0xFFFFFFFFu)
    {
        GameObject* go = NewGameObject(name);
        // Each camera is allocated on its own, so the pointers handed out stay valid when the
        // vector grows.
        m_Cameras.push_back(std::make_unique<ViewingCamera>(ViewingCamera{Add(*go, CLASS_ID(Camera), name), mask}));
        return m_Cameras.back().get();
    }
    // With create false this looks up a set without making one. The lookup still counts as use,
    // and the expiry test depends on that.
    static TerrainRendererSet* Sets(Terrain& terrain, const ViewingCamera& camera, bool create)
    {
        return terrain.GetRenderers(camera.GetInstanceID(), camera.mask, create);
    }
    // A terrain without game object, read from stored bytes.
    static Terrain* LooseTerrain()
    {
        // Nothing owns the result, so each test that asks for one destroys it at its end.
        auto* terrain = static_cast<Terrain*>(Object::Produce(CLASS_ID(Terrain), 0, kMemBaseObject, kObjectCreationLocked));
        terrain->Reset();
        return terrain;
    }

    TimeManager* m_Time = nullptr;
    std::vector<std::unique_ptr<ViewingCamera>> m_Cameras;
};

struct TerrainForm
{
    // swap stands for data in the other byte order, tree for a read that matches fields by name
    // through the type tree instead of taking the bytes straight.
    bool swap, tree;
};
constexpr TerrainForm kTerrainForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
} // namespace

// These defaults are also the values a field keeps when older data does not store it, as the
// version test below relies on.
TEST_F(TerrainComponentTest, ResetGivesTheDefaults)
{
    Terrain* t = LooseTerrain();
    EXPECT_EQ(t->GetTreeDistance(), 5000.0f);
    EXPECT_EQ(t->GetTreeBillboardDistance(), 50.0f);
    EXPECT_EQ(t->GetTreeCrossFadeLength(), 5.0f);
    EXPECT_EQ(t->GetTreeMaximumFullLODCount(), 50);
    EXPECT_EQ(t->GetDetailObjectDistance(), 80.0f);
    EXPECT_EQ(t->GetDetailObjectDensity(), 1.0f);
    EXPECT_EQ(t->GetHeightmapPixelError(), 5.0f);
    EXPECT_EQ(t->GetBasemapDistance(), 1000.0f);
    EXPECT_EQ(t->GetHeightmapMaximumLOD(), 0);
    EXPECT_EQ(t->GetLegacySpecular(), ColorRGBA32(127, 127, 127, 255));
    EXPECT_EQ(t->GetLegacyShininess(), 0.078125f);
    // Both 16-bit halves are 65535, the value that setting an index of -1 stores. The
    // scale-offsets below are neutral: scale 1, offset 0.
    EXPECT_EQ(t->GetLightmapIndices().packed, 0xFFFFFFFFu);
    EXPECT_EQ(t->GetLightmapScaleOffset(0), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(t->GetLightmapScaleOffset(1), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(t->GetMaterialType(), 0);
    EXPECT_EQ(t->GetReflectionProbeUsage(), 1);
    EXPECT_EQ(t->GetRenderFlags(), 7);
    EXPECT_TRUE(t->GetCastShadows() && t->GetDrawHeightmap() && t->GetDrawTreesAndFoliage() && t->GetBakeLightProbesForTrees());
    DestroySingleObject(t);
}

// Reads one stored terrain in all four forms, then writes it back and compares bytes. The byte
// comparison also covers fields not checked through a getter, such as the chunk rectangle.
TEST_F(TerrainComponentTest, TheStoredFormReadsBackInEveryFormAndTheTerrainWritesTheSameBytes)
{
    StoredTerrain stored;
    stored.terrainData = 0;
    // The values from here on differ from the reset defaults, so a field that was skipped in
    // reading would keep its default and fail.
    stored.treeDistance = 900.0f;
    stored.treeMaximumFullLODCount = 7;
    stored.detailObjectDensity = 0.25f;
    stored.heightmapPixelError = 12.0f;
    stored.splatMapDistance = 300.0f;
    stored.heightmapMaximumLOD = 2;
    stored.castShadows = false;
    stored.reflectionProbeUsage = 3;
    stored.materialType = 2;
    // Red is the lowest byte: 0x80402010 reads back as red 0x10, green 0x20, blue 0x40 and alpha
    // 0x80.
    stored.legacySpecular = 0x80402010u;
    stored.legacyShininess = 0.5f;
    stored.lightmapIndex = 4;
    stored.lightmapIndexDynamic = 9;
    stored.lightmapTilingOffset = {2, 3, 0.5f, 0.25f};
    stored.lightmapTilingOffsetDynamic = {0.5f, 0.5f, 0.125f, 0};
    stored.bakeLightProbesForTrees = false;
    // Combined with the dynamic scale-offset above, the effective one works out as 0.5 * 0.5 =
    // 0.25, 0.5 * 0.25 = 0.125, 0.5 * 0.5 + 0.125 = 0.375 and 0.75 * 0.5 + 0 = 0.375. The chunk
    // rectangle does not enter into it.
    stored.dynamicUVST = {0.5f, 0.25f, 0.5f, 0.75f};
    stored.chunkDynamicUVST = {4, 4, 1, 1};
    for (const TerrainForm& form : kTerrainForms)
    {
        SCOPED_TRACE(FixtureFormName("terrain", form.swap, form.tree));
        SerializedFixture fixture;
        MakeFixtureInForm(stored, fixture, form.swap, form.tree);
        Terrain* t = LooseTerrain();
        // A name-based read takes the layout from the fixture's tree. The direct read has just the
        // bytes, so it must be told whether to swap them.
        if (form.tree)
            SafeReadFixture(*t, fixture);
        else
            ReadFromBytes(*t, fixture.data, form.swap, form.swap ? UInt32(kTransferSwapBytes) : 0u);
        EXPECT_EQ(t->GetTreeDistance(), 900.0f);
        EXPECT_EQ(t->GetTreeMaximumFullLODCount(), 7);
        EXPECT_EQ(t->GetDetailObjectDensity(), 0.25f);
        EXPECT_EQ(t->GetHeightmapPixelError(), 12.0f);
        EXPECT_EQ(t->GetBasemapDistance(), 300.0f);
        EXPECT_EQ(t->GetHeightmapMaximumLOD(), 2);
        EXPECT_FALSE(t->GetCastShadows());
        EXPECT_EQ(t->GetReflectionProbeUsage(), 3);
        EXPECT_EQ(t->GetMaterialType(), 2);
        EXPECT_EQ(t->GetLegacySpecular(), ColorRGBA32(0x10, 0x20, 0x40, 0x80));
        EXPECT_EQ(t->GetLegacyShininess(), 0.5f);
        EXPECT_EQ(t->GetLightmapIndices().GetStatic(), 4);
        EXPECT_EQ(t->GetLightmapIndices().GetDynamic(), 9);
        EXPECT_EQ(t->GetLightmapScaleOffset(0), Vector4f(2, 3, 0.5f, 0.25f));
        EXPECT_EQ(t->GetDynamicUVST(), Vector4f(0.5f, 0.25f, 0.5f, 0.75f));
        EXPECT_FALSE(t->GetBakeLightProbesForTrees());
        // The realtime scale-offset the renderers get: (s.x u.x, s.y u.y, u.z s.x + s.z, u.w s.y + s.w).
        EXPECT_EQ(t->GetEffectiveRealtimeScaleOffset(), Vector4f(0.25f, 0.125f, 0.375f, 0.375f));

        SerializeByteArray written;
        // Written in the byte order the fixture has, since otherwise the same values would give
        // different bytes.
        WriteToBytes(*t, written, form.swap);
        EXPECT_EQ(written, fixture.data);
        DestroySingleObject(t);
    }
}

// Pins the order, types, flags and padding of the stored fields. A change here breaks the direct
// read of existing bytes, which has no names to go by.
TEST_F(TerrainComponentTest, TheStoredLayoutFlagsTheLightmapFieldsAndAlignsAfterTheTwoBoolRuns)
{
    Terrain* t = LooseTerrain();
    SerializedFixture fixture;
    MakeFixture(*t, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 3);
    // Each row gives name, type, flags and whether padding follows. The three bools from
    // m_CastShadows on take 3 bytes and are padded to 4 after the last; m_BakeLightProbesForTrees
    // is padded alone. The two 16-bit indices fill 4 bytes together and need none.
    const StoredFieldRow rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, false},
        {"m_Enabled", "UInt8", 0x101, true},
        {"m_TerrainData", "PPtr<TerrainData>", 0, false},
        {"m_TreeDistance", "float", 0, false},
        {"m_TreeBillboardDistance", "float", 0, false},
        {"m_TreeCrossFadeLength", "float", 0, false},
        {"m_TreeMaximumFullLODCount", "int", 0, false},
        {"m_DetailObjectDistance", "float", 0, false},
        {"m_DetailObjectDensity", "float", 0, false},
        {"m_HeightmapPixelError", "float", 0, false},
        {"m_SplatMapDistance", "float", 0, false},
        {"m_HeightmapMaximumLOD", "int", 0, false},
        {"m_CastShadows", "bool", 0, false},
        {"m_DrawHeightmap", "bool", 0, false},
        {"m_DrawTreesAndFoliage", "bool", 0, true},
        {"m_ReflectionProbeUsage", "int", 0, false},
        {"m_MaterialType", "int", 0, false},
        {"m_LegacySpecular", "ColorRGBA", 0, false},
        {"m_LegacyShininess", "float", 0, false},
        {"m_MaterialTemplate", "PPtr<Material>", 0, false},
        {"m_LightmapIndex", "UInt16", 0x800001, false},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001, false},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001, false},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001, false},
        {"m_BakeLightProbesForTrees", "bool", 0, true},
        {"m_DynamicUVST", "Vector4f", 0x800001, false},
        {"m_ChunkDynamicUVST", "Vector4f", 0x800001, false},
    };
    ExpectStoredFields(fixture.tree, rows);
    DestroySingleObject(t);
}

// Version 2 data has its stored family replaced according to whether a template is set; version 3
// data keeps what it stores.
TEST_F(TerrainComponentTest, OlderDataTakesItsMaterialFamilyFromTheTemplate)
{
    // The stored types are chosen to contradict the result: type 0 with template 5000 becomes 3,
    // and type 2 without a template becomes 1. The last row has both a template and type 2 and
    // must stay at 2.
    const struct
    {
        int version;
        int storedType;
        int32_t templateID;
        int expected;
    } cases[] = {
        {2, 0, 5000, 3}, // a template: the custom family
        {2, 2, 0, 1},    // none: the built-in diffuse one
        {3, 2, 5000, 2}, // current data keeps its stored family
    };
    for (const auto& c : cases)
        for (const TerrainForm& form : kTerrainForms)
        {
            // Leaves eight runs: the two tree forms for each of the two older rows and all four
            // forms for the current one.
            if (!form.tree && c.version != 3)
                continue; // older data is only read by name
            SCOPED_TRACE(FixtureFormName(("v" + std::to_string(c.version) + " template " + std::to_string(c.templateID)).c_str(), form.swap,
                                         form.tree));
            StoredTerrain stored;
            stored.version = c.version;
            stored.materialType = c.storedType;
            stored.materialTemplate = c.templateID;
            // Set in every case, though it arrives just with version 3. The differing expectation
            // below shows whether the field was really in the data.
            stored.dynamicUVST = {2, 2, 2, 2};
            SerializedFixture fixture;
            MakeFixtureInForm(stored, fixture, form.swap, form.tree);
            Terrain* t = LooseTerrain();
            if (form.tree)
                SafeReadFixture(*t, fixture);
            else
                ReadFromBytes(*t, fixture.data, form.swap, form.swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_EQ(t->GetMaterialType(), c.expected);
            // The reference is compared by its ID. No material with ID 5000 is made here, and the
            // number has to survive the read all the same.
            EXPECT_EQ(t->GetMaterialTemplate().GetInstanceID(), c.templateID);
            // Version 2 stores no UV rectangle: the default stays.
            EXPECT_EQ(t->GetDynamicUVST(), c.version == 2 ? Vector4f(1, 1, 0, 0) : Vector4f(2, 2, 2, 2));
            DestroySingleObject(t);
        }
}

// Walks the terrain's references with a functor that records each ID it is shown.
TEST_F(TerrainComponentTest, TheRemapperSeesBothReferencesButTheTerrainKeepsItsOwn)
{
    Terrain* t = LooseTerrain();
    // Plain numbers are enough, as the references are compared by ID and never resolved here.
    t->SetTerrainData(PPtr<TerrainData>(41));
    t->SetMaterialTemplate(PPtr<Velka::Material>(43));
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int id, TransferMetaFlags) override
        {
            // Returning a shifted ID makes a write-back visible: the terrain would then hold 1041
            // and 1043 instead of 41 and 43.
            seen.push_back(id);
            return id + 1000;
        }
    } recorder;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&recorder);
    t->VirtualRedirectTransfer(remap);
    // The leading 0 is the reference to the game object, which this terrain lacks. The data and
    // the template follow in their stored order.
    EXPECT_EQ(recorder.seen, (std::vector<int>{0, 41, 43}));
    EXPECT_EQ(t->GetTerrainData().GetInstanceID(), 41);
    EXPECT_EQ(t->GetMaterialTemplate().GetInstanceID(), 43);
    DestroySingleObject(t);
}

// The first three families have rows of their own. The custom family 3 and numbers outside the
// table, such as 7 and -1, get the names of the diffuse one, so a bad stored type still yields a
// usable set of names.
TEST_F(TerrainComponentTest, TheMaterialFamilyTableNamesItsShaders)
{
    const struct
    {
        int type;
        const char *first, *add, *basemap;
    } rows[] = {
        {0, "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"},
        {1, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
        {2, "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Specular-Base"},
        {3, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
        {7, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
        {-1, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
    };
    for (const auto& row : rows)
    {
        const SplatShaderNames names = GetTerrainShaderNames(row.type);
        EXPECT_EQ(names.firstPass, row.first) << row.type;
        EXPECT_EQ(names.addPass, row.add) << row.type;
        EXPECT_EQ(names.basemap, row.basemap) << row.type;
    }
}

// Covers three setters; for the two lightmap ones the second argument picks the half: 0 for
// static, 1 for realtime.
TEST_F(TerrainComponentTest, SettersClampStoreAndKeepTheOtherHalf)
{
    Terrain* t = LooseTerrain();
    const struct
    {
        // The range is 0 to 1 with both ends allowed: 1.5 is stored as 1, -0.5 as 0, and 0.25
        // passes unchanged.
        float set, stored;
    } densities[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
    for (const auto& d : densities)
    {
        t->SetDetailObjectDensity(d.set);
        EXPECT_EQ(t->GetDetailObjectDensity(), d.stored) << d.set;
    }

    t->SetLightmapIndex(3, 0);
    t->SetLightmapIndex(6, 1);
    // The static index fills the low 16 bits and the dynamic one the high 16, so 3 and 6 pack to
    // 0x00060003.
    EXPECT_EQ(t->GetLightmapIndices().packed, 0x00060003u);
    t->SetLightmapIndex(-1, 0);
    // -1 becomes 0xFFFF in its own half and must not spill its sign bits into the other, where the
    // 6 stays.
    EXPECT_EQ(t->GetLightmapIndices().packed, 0x0006FFFFu);
    t->SetLightmapIndex(-1, 1);
    EXPECT_EQ(t->GetLightmapIndices().packed, 0xFFFFFFFFu);

    t->SetLightmapScaleOffset(Vector4f(2, 2, 0, 0), 0);
    t->SetLightmapScaleOffset(Vector4f(4, 4, 1, 1), 1);
    // The second call must leave the first slot alone, so both are read after both were written.
    EXPECT_EQ(t->GetLightmapScaleOffset(0), Vector4f(2, 2, 0, 0));
    EXPECT_EQ(t->GetLightmapScaleOffset(1), Vector4f(4, 4, 1, 1));
    DestroySingleObject(t);
}

TEST_F(TerrainComponentTest, NeighboursAreStoredOneSidedAndAMissingOneIsNone)
{
    Terrain* a = NewTerrain("a", nullptr);
    Terrain* b = NewTerrain("b", nullptr);
    // The arguments run left, top, right, bottom. A terrain may even be given as its own
    // neighbour; the setter does not refuse it.
    a->SetNeighbors(nullptr, b, nullptr, a);
    EXPECT_EQ(a->GetLeftNeighborID(), 0);
    EXPECT_EQ(a->GetTopNeighborID(), b->GetInstanceID());
    EXPECT_EQ(a->GetRightNeighborID(), 0);
    EXPECT_EQ(a->GetBottomNeighborID(), a->GetInstanceID());
    // Linking a to b tells b nothing, so a caller who wants both directions has to set both
    // terrains.
    EXPECT_EQ(b->GetTopNeighborID(), 0);
}

TEST_F(TerrainComponentTest, SampleHeightReadsTheHeightmapUnderTheWorldPoint)
{
    TerrainData* data = NewTerrainData();
    Terrain* t = NewTerrain("t", data);
    // The height of 7 is there to show that it plays no part in the result, unlike in the
    // manager's query, which adds the origin's height.
    t->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(100.0f, 7.0f, -50.0f));
    const Heightmap& map = data->GetHeightmap();
    // At its own position: the first sample, not offset by the terrain's height.
    EXPECT_FLOAT_EQ(t->SampleHeight(Vector3f(100.0f, 0.0f, -50.0f)), map.GetHeight(0, 0));
    // Subtracting the position gives (32, 32), the far corner and so the last sample.
    EXPECT_FLOAT_EQ(t->SampleHeight(Vector3f(132.0f, 0.0f, -18.0f)), map.GetHeight(32, 32));
    // (108 - 100) / 32 = 0.25 and (-46 + 50) / 32 = 0.125 are the normalised coordinates, x first
    // and then z.
    EXPECT_FLOAT_EQ(t->SampleHeight(Vector3f(108.0f, 0.0f, -46.0f)), map.GetInterpolatedHeight(0.25f, 0.125f));

    // Starts after the good queries, so the log holds just what the terrain without data reports.
    // That query returns 0 rather than failing.
    LogCapture log;
    Terrain* empty = NewTerrain("empty", nullptr);
    EXPECT_EQ(empty->SampleHeight(Vector3f(1.0f, 2.0f, 3.0f)), 0.0f);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Terrain has no valid TerrainData!"});
}

// A zero width or length would make the division by the size meaningless. The terrain then answers
// with its first sample, while the manager reports that the point has no height.
TEST_F(TerrainComponentTest, ATerrainOfNoExtentAnswersItsFirstSampleAndTheManagerNoHeight)
{
    TerrainManager manager;
    for (const Vector3f size : {Vector3f(0.0f, 100.0f, 32.0f), Vector3f(32.0f, 100.0f, 0.0f), Vector3f(0.0f, 100.0f, 0.0f)})
    {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.z));
        TerrainData* data = NewTerrainData(size);
        Terrain* t = NewTerrain("flat", data);
        // Not zero, because the first sample is 1/128 of the height, so the checks below differ
        // from a mere 0 result.
        const float first = data->GetHeightmap().GetHeight(0, 0);
        EXPECT_FLOAT_EQ(t->SampleHeight(Vector3f(0.0f, 0.0f, 0.0f)), first);
        EXPECT_FLOAT_EQ(t->SampleHeight(Vector3f(5.0f, 0.0f, 5.0f)), first);
        // A marker value: a refused query has to leave the output untouched.
        float height = -1.0f;
        EXPECT_FALSE(manager.GetInterpolatedHeight(data, Vector3f(0, 0, 0), Vector3f(0, 0, 0), height));
        EXPECT_EQ(height, -1.0f);
    }
}

// The mesh is made on the first request, kept by the terrain and destroyed together with it.
TEST_F(TerrainComponentTest, TheQuadMeshIsAHiddenUnitSquareMadeOnce)
{
    Terrain* t = NewTerrain("t", nullptr);
    Mesh* mesh = t->GetQuadMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(t->GetQuadMesh(), mesh);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    // The square lies in the xz plane, and its texture coordinates equal x and z, so one table
    // serves both checks.
    const Vector3f expected[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    Vector3f positions[4];
    float uvs[8];
    mesh->ExtractVertexArray(positions);
    // Two floats for each of the four vertices fill the eight entries as u, v pairs.
    mesh->ExtractUvArray(0, uvs, 2);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(positions[i], expected[i]) << i;
        EXPECT_EQ(uvs[2 * i], expected[i].x) << i;
        EXPECT_EQ(uvs[2 * i + 1], expected[i].z) << i;
    }
    std::vector<uint32_t> triangles;
    // The two triangles share the edge between vertices 1 and 2 and wind the same way, so both
    // face the same side.
    mesh->GetTriangles(triangles, 0);
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    // The terrain takes its mesh with it.
    const int meshID = mesh->GetInstanceID();
    // After this the mesh pointer may dangle, so the check goes by the ID taken before.
    DestroyObjectHighLevel(t->GetGameObjectPtr());
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
}

// Follows the sets through making, reuse, ageing and dropping. The frame numbers depend on each
// other, so the steps cannot be reordered.
TEST_F(TerrainComponentTest, RendererSetsAreMadeForCamerasThatRenderTheLayerAndExpireAfterAHundredIdleFrames)
{
    TerrainData* data = NewTerrainData();
    Terrain* t = NewTerrain("t", data);
    t->GetGameObject().SetLayer(3);
    ViewingCamera* first = NewCamera("first");
    ViewingCamera* second = NewCamera("second");
    // All bits but the one for layer 3, the terrain's layer, so this camera does not render the
    // terrain.
    ViewingCamera* blind = NewCamera("blind", ~(1u << 3));

    EXPECT_EQ(Sets(*t, *first, false), nullptr);
    EXPECT_TRUE(t->GetRendererSets().empty());
    // Refused even though creation is asked for. The count of two further down confirms that no
    // entry was left behind.
    EXPECT_EQ(Sets(*t, *blind, true), nullptr);
    TerrainRendererSet* set = Sets(*t, *first, true);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->terrainRenderer, nullptr);
    EXPECT_EQ(set->terrainRenderer->GetTerrainData(), PPtr<TerrainData>(data));
    EXPECT_EQ(Sets(*t, *first, true), set);
    ASSERT_NE(Sets(*t, *second, true), nullptr);
    EXPECT_EQ(t->GetRendererSets().size(), 2u);

    // The first camera looks again at frame 50; the second not after frame 1.
    SetFrame(50);
    // A mere lookup renews the set: the first camera's last use is now frame 50.
    Sets(*t, *first, false);
    SetFrame(101);
    // The second set was last used at frame 1, so at frame 101 it has been idle for exactly 100
    // frames and stays. At frame 102 it is 101 and the set goes, while the first set has 52.
    t->ExpireRenderers();
    EXPECT_EQ(t->GetRendererSets().size(), 2u) << "100 idle frames keep a set";
    SetFrame(102);
    t->ExpireRenderers();
    ASSERT_EQ(t->GetRendererSets().size(), 1u) << "the 101st idle frame drops it";
    EXPECT_EQ(t->GetRendererSets()[0].cameraID, first->GetInstanceID());

    // A changed TerrainData drops every set.
    Sets(*t, *second, true);
    // The renderers were built from the old data, so the sets cannot be carried over. Without this
    // the count would still be two.
    t->SetTerrainData(NewTerrainData());
    EXPECT_TRUE(t->GetRendererSets().empty());

    // Without TerrainData none is made.
    t->SetTerrainData(nullptr);
    EXPECT_EQ(Sets(*t, *first, true), nullptr);
}

TEST_F(TerrainComponentTest, ASetWhoseCameraIsDestroyedGoesAtTheNextExpiry)
{
    Terrain* t = NewTerrain("t", NewTerrainData());
    ViewingCamera* kept = NewCamera("kept");
    ViewingCamera* gone = NewCamera("gone");
    Sets(*t, *kept, true);
    Sets(*t, *gone, true);
    // The frame number does not change in this test, so idle time cannot be the reason the set
    // goes; the missing camera object is.
    DestroyObjectHighLevel(gone->GetGameObjectPtr());
    t->ExpireRenderers();
    ASSERT_EQ(t->GetRendererSets().size(), 1u);
    EXPECT_EQ(t->GetRendererSets()[0].cameraID, kept->GetInstanceID());
}

// A data change is either gathered as bits until ApplyPendingChanges, the step taken at a cull, or
// acted on inside the notification.
TEST_F(TerrainComponentTest, ChangesOfTheTerrainDataFlushAtOnceOrWaitForTheNextCull)
{
    TerrainData* data = NewTerrainData();
    Terrain* t = NewTerrain("t", data);
    ViewingCamera* camera = NewCamera("camera");
    // The terrain is not enabled here, so it has not made itself a user of the data; without this
    // line no notification would reach it.
    data->AddUser(t->GetGameObjectPtr());

    Sets(*t, *camera, true);
    data->NotifyUsers(kTerrainChangedHeights);
    data->NotifyUsers(kTerrainChangedHeights);
    data->NotifyUsers(kTerrainChangedHeightsDeferred);
    // The changes are combined as bits, so the repeated height change adds nothing and the
    // deferred one is kept beside it.
    EXPECT_EQ(t->GetPendingChanges(), kTerrainChangedHeights | kTerrainChangedHeightsDeferred);
    EXPECT_EQ(t->GetRendererSets().size(), 1u) << "heights wait for the cull";
    t->ApplyPendingChanges();
    EXPECT_EQ(t->GetPendingChanges(), 0);
    EXPECT_EQ(t->GetRendererSets().size(), 1u) << "a rebuild keeps the set";

    data->NotifyUsers(kTerrainChangedFlushAll);
    // No ApplyPendingChanges comes in between, and nothing is left pending for the next cull
    // either.
    EXPECT_TRUE(t->GetRendererSets().empty()) << "flush-all drops the sets at once";
    EXPECT_EQ(t->GetPendingChanges(), 0);
}

TEST_F(TerrainComponentTest, ATerrainDataDestroyedUnderItsSetsFlushesThemAtTheNextCull)
{
    TerrainData* data = NewTerrainData();
    Terrain* t = NewTerrain("t", data);
    ViewingCamera* camera = NewCamera("camera");
    ASSERT_NE(Sets(*t, *camera, true), nullptr);
    // The terrain was never added as a user, so it gets no notification. ApplyPendingChanges has
    // to find out by itself that its reference no longer leads to an object.
    DestroySingleObject(data);
    t->ApplyPendingChanges();
    EXPECT_TRUE(t->GetRendererSets().empty());
    // A new TerrainData under the same reference draws again.
    EXPECT_EQ(Sets(*t, *camera, true), nullptr);
}

TEST_F(TerrainComponentTest, AMovedTerrainDropsItsSetsAndOneThatStaysKeepsThem)
{
    Terrain* t = NewTerrain("t", NewTerrainData());
    ViewingCamera* camera = NewCamera("camera");
    // Records the starting position before a set exists; otherwise the later call could take the
    // first recording for a move.
    t->UpdateLastPosition();
    Sets(*t, *camera, true);
    EXPECT_FALSE(t->UpdateLastPosition());
    EXPECT_EQ(t->GetRendererSets().size(), 1u);
    t->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // The call both reports the move and drops the sets, in contrast to the one above, which found
    // the position unchanged.
    EXPECT_TRUE(t->UpdateLastPosition());
    EXPECT_TRUE(t->GetRendererSets().empty());
}

// Tests the plain function and needs no scene. An index moves if it is at least first and is not
// 65534 or 65535.
TEST(TerrainLightmapIndices, ShiftingMovesOnlyOrdinaryIndicesFromTheFirstOne)
{
    // With first 2 and delta 3, index 2 becomes 5 while 1 stays. The two top values are left out
    // on purpose: 65535 + 3 would wrap to 2 in 16 bits and look like a real lightmap. A negative
    // delta moves down, 9 to 7.
    const struct
    {
        uint16_t index;
        int first, delta;
        uint16_t expected;
    } cases[] = {
        {2, 2, 3, 5}, {5, 2, 3, 8}, {0, 2, 3, 0}, {1, 2, 3, 1}, {65534, 2, 3, 65534}, {65535, 2, 3, 65535}, {7, 2, 0, 7}, {9, 0, -2, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftTerrainLightmapIndex(c.index, c.first, c.delta), c.expected) << c.index << " from " << c.first << " by " << c.delta;
}

// The static indices are shifted from 2 on by 3, and the dynamic ones by 0, so the dynamic column
// must come out as it went in.
TEST_F(TerrainComponentTest, TheManagerShiftsEveryActiveTerrainsIndicesThroughItsSetter)
{
    TerrainManager manager;
    ViewingCamera* camera = NewCamera("camera");
    const struct
    {
        uint16_t staticIndex, dynamicIndex, staticAfter;
    } rows[] = {{2, 4, 5}, {5, 65534, 8}, {0, 1, 0}, {1, 65535, 1}, {65534, 2, 65534}, {65535, 9, 65535}};
    std::vector<Terrain*> terrains;
    for (const auto& row : rows)
    {
        Terrain* t = NewTerrain("t", NewTerrainData());
        LightmapIndices indices;
        indices.Set(row.staticIndex, row.dynamicIndex);
        t->SetLightmapIndices(indices);
        // Made before the shift, so the renderer already holds the old index and has to be told of
        // the new one.
        Sets(*t, *camera, true);
        // Added by hand to the local manager, because a terrain that is not enabled does not
        // enlist itself.
        manager.AddTerrain(*t);
        terrains.push_back(t);
    }
    manager.ShiftLightmapIndices(2, 3, 0, 0);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        EXPECT_EQ(terrains[i]->GetLightmapIndices().GetStatic(), rows[i].staticAfter) << i;
        EXPECT_EQ(terrains[i]->GetLightmapIndices().GetDynamic(), rows[i].dynamicIndex) << i;
        // The sets' renderers follow.
        EXPECT_EQ(terrains[i]->GetRendererSets()[0].terrainRenderer->GetLightmapIndex(), rows[i].staticAfter) << i;
    }
}

// The area covered is x from 10 to 42 and z from 20 to 52, with both borders included.
TEST_F(TerrainComponentTest, TheManagerAnswersHeightsInsideTheTerrainUpToItsFarCorner)
{
    TerrainManager manager;
    TerrainData* data = NewTerrainData();
    const Heightmap& map = data->GetHeightmap();
    const Vector3f origin(10.0f, 5.0f, 20.0f);
    // For the point (18, 36) the coordinates are (18 - 10) / 32 = 0.25 and (36 - 20) / 32 = 0.5.
    // The points at x 9.9 and z 52.5 lie just outside, each on one axis only.
    const struct
    {
        Vector3f world;
        bool inside;
        float u, v;
    } cases[] = {
        {Vector3f(10.0f, 0.0f, 20.0f), true, 0.0f, 0.0f},  {Vector3f(42.0f, 0.0f, 52.0f), true, 1.0f, 1.0f},
        {Vector3f(18.0f, 0.0f, 36.0f), true, 0.25f, 0.5f}, {Vector3f(9.9f, 0.0f, 30.0f), false, 0, 0},
        {Vector3f(30.0f, 0.0f, 52.5f), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        float height = -1.0f;
        ASSERT_EQ(manager.GetInterpolatedHeight(data, origin, c.world, height), c.inside) << c.world.x << ", " << c.world.z;
        if (c.inside)
        {
            // The manager answers in world space, so the origin's height of 5 is added to the
            // heightmap's value.
            EXPECT_FLOAT_EQ(height, map.GetInterpolatedHeight(c.u, c.v) + origin.y);
        }
    }
    float height = 0.0f;
    EXPECT_FALSE(manager.GetInterpolatedHeight(nullptr, origin, origin, height));
    // An object of another class is turned down by its type instead of being read as terrain data.
    EXPECT_FALSE(manager.GetInterpolatedHeight(NewGameObject("not terrain data"), origin, origin, height));
}

TEST_F(TerrainComponentTest, TheActiveListKeepsTheOrderOfAdditionWithoutDuplicates)
{
    TerrainManager manager;
    Terrain* a = NewTerrain("a", nullptr);
    Terrain* b = NewTerrain("b", nullptr);
    Terrain* c = NewTerrain("c", nullptr);
    EXPECT_EQ(manager.GetActiveTerrain(), nullptr);
    // The second a is ignored and keeps its first place, which gives a, b, c.
    for (Terrain* t : {a, b, a, c})
        manager.AddTerrain(*t);
    EXPECT_EQ(std::vector<Terrain*>(manager.GetActiveTerrains().begin(), manager.GetActiveTerrains().end()),
              (std::vector<Terrain*>{a, b, c}));
    manager.RemoveTerrain(*a);
    // Removing a terrain that is no longer listed changes nothing, as the count of two below
    // confirms.
    manager.RemoveTerrain(*a);
    // The active terrain is the first in the list, so it passes to b once a is gone.
    EXPECT_EQ(manager.GetActiveTerrain(), b);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 2u);
}

// Runs a terrain through enabling, a change of data, re-registration and disabling, using the
// module's own manager in place of a local one.
TEST_F(TerrainComponentTest, AnEnabledTerrainIsInTheManagersListAndAUserOfItsData)
{
    // The manager must exist before the terrains are activated, since they enlist with it at that
    // moment.
    SetupTerrainModule();
    ASSERT_NE(GetITerrainManager(), nullptr);
    ITerrainManager& manager = *GetITerrainManager();
    LogCapture log;
    TerrainData* data = NewTerrainData();
    TerrainData* other = NewTerrainData();
    Terrain* t = NewTerrain("t", data, true);
    // A terrain without data is listed too; it merely has nothing to be a user of.
    Terrain* u = NewTerrain("u", nullptr, true);
    EXPECT_TRUE(t->IsRegistered());
    EXPECT_EQ(manager.GetActiveTerrain(), t);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 2u);
    EXPECT_TRUE(data->HasUser(t->GetGameObjectPtr()));
    EXPECT_NE(t->GetSplatMaterials(), nullptr);

    // While registered a new TerrainData takes the registration along.
    t->SetTerrainData(other);
    EXPECT_FALSE(data->HasUser(t->GetGameObjectPtr()));
    EXPECT_TRUE(other->HasUser(t->GetGameObjectPtr()));

    // A terrain that lost its registration with its data gets it back.
    other->RemoveUser(t->GetGameObjectPtr());
    manager.ReregisterTerrains();
    EXPECT_TRUE(other->HasUser(t->GetGameObjectPtr()));
    // The list was t, u. Taking t out and adding it again gives u, t, and u, having no data, is
    // left in its place.
    EXPECT_EQ(manager.GetActiveTerrain(), u) << "re-registration moves it to the end";

    // Disabling undoes everything enabling did: the list entry, the use of the data and the splat
    // materials. Activation then registers with the data set last, not with the first one.
    t->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_FALSE(t->IsRegistered());
    EXPECT_FALSE(other->HasUser(t->GetGameObjectPtr()));
    EXPECT_EQ(t->GetSplatMaterials(), nullptr);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 1u);
    t->GetGameObject().Activate();
    EXPECT_TRUE(other->HasUser(t->GetGameObjectPtr()));
    EXPECT_EQ(manager.GetActiveTerrains().size(), 2u);

    // Without the terrain shaders each material set says so.
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message,
                  "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
    CleanupTerrainModule();
    EXPECT_EQ(GetITerrainManager(), nullptr);
}

// The hooks and the manager have separate lifetimes: the entries are callable as soon as they are
// installed, and hasTerrainManager answers false until the module is set up.
TEST_F(TerrainComponentTest, TheModuleFillsTheCamerasTerrainEntries)
{
    InstallHookRows(TerrainHookRows());
    const CameraCullingHooks& culling = GetCameraHooks().culling;
    ASSERT_NE(culling.hasTerrainManager, nullptr);
    ASSERT_NE(culling.cullTerrains, nullptr);
    EXPECT_FALSE(culling.hasTerrainManager());
    SetupTerrainModule();
    EXPECT_TRUE(culling.hasTerrainManager());
    CleanupTerrainModule();
    EXPECT_FALSE(culling.hasTerrainManager());
    UninstallHookRows(TerrainHookRows());
    // Uninstalling clears the entries again, so later tests do not find the terrain's functions in
    // the camera hooks.
    EXPECT_EQ(GetCameraHooks().culling.cullTerrains, nullptr);
}

// The caller passes just the data; the game object, its transform and the terrain come from the
// manager, already active.
TEST_F(TerrainComponentTest, CreateTerrainGameObjectMakesAnActiveTerrainOfTheData)
{
    TerrainManager manager;
    TerrainData* data = NewTerrainData();
    GameObject* go = manager.CreateTerrainGameObject(data);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Terrain");
    EXPECT_TRUE(go->IsActive());
    EXPECT_NE(go->QueryComponent<Transform>(), nullptr);
    auto* terrain = go->QueryComponent<Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetTerrainData(), PPtr<TerrainData>(data));
}

// Works on the objects in the load queue, so the terrains need not be in the manager's list.
TEST_F(TerrainComponentTest, ALoadedScenesTerrainsMoveTheirOrdinaryIndicesByTheOffsets)
{
    TerrainManager manager;
    const struct
    {
        // Static indices move by 4 and dynamic ones by 2, from 0 upwards: (0, 0) becomes (4, 2).
        // The values 65534 and 65535 stay in either half, while the other half still moves, as (3,
        // 65534) to (7, 65534) shows.
        uint16_t staticIndex, dynamicIndex, staticAfter, dynamicAfter;
    } rows[] = {{0, 0, 4, 2}, {3, 65534, 7, 65534}, {65535, 1, 65535, 3}, {65534, 65535, 65534, 65535}};
    AwakeFromLoadQueue loaded(kMemTempAlloc);
    std::vector<Terrain*> terrains;
    for (const auto& row : rows)
    {
        Terrain* t = NewTerrain("t", nullptr);
        LightmapIndices indices;
        indices.Set(row.staticIndex, row.dynamicIndex);
        t->SetLightmapIndices(indices);
        loaded.Add(*t);
        terrains.push_back(t);
    }
    // Objects of other classes in the load are left alone.
    loaded.Add(*NewGameObject("other"));
    manager.OffsetSceneTerrainLightmapIndices(loaded, 4, 2);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        EXPECT_EQ(terrains[i]->GetLightmapIndices().GetStatic(), rows[i].staticAfter) << i;
        EXPECT_EQ(terrains[i]->GetLightmapIndices().GetDynamic(), rows[i].dynamicAfter) << i;
    }
}
