// The scripts' terrain API on the real scripting runtime: scripts read and
// change heights, details, alpha maps, trees and a terrain's settings and the
// native stores follow; the manager's terrains reach scripts in list order;
// every refused call raises its exception with its text and leaves the
// native state as it was. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/Scripting/TerrainBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// 33 samples a side span 32 cells, so on the 32-unit maps built here the spacing is one unit and a
// sample's index is also its local coordinate. Sample (3, 8) is the normalised point (3/32, 8/32).
constexpr int kScriptedSide = 33;

// Brings up a scene, a recording device, a terrain manager and the scripting runtime, then lets
// each test call a static method of the managed TerrainProbe class and compare the text it returns
// with the native stores. Probe texts separate their groups of values with '|'. Terrain change
// notices pass through RecordChange into s_Changes.
class TerrainScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gtest runs SetUp ahead of the test body, so the macro that opens the body comes too late
        // to keep this from running elsewhere. The guard does that, and TearDown has the same one
        // so the two stay paired.
        if (!IsInNewTestProcess())
            return;
        // The caps are global. They are saved before the two overrides and put back at the end of
        // TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&m_Device);
        // Classes must be registered before the first Object::Produce or
        // AddComponentWithRequirements that names them by CLASS_ID. A test that needs another
        // native class has to add it to this list.
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData,
                    &RegisterClass_Terrain, &RegisterClass_Mesh, &RegisterClass_TimeManager, &RegisterClass_SpeedTreeWindAsset,
                    &RegisterClass_Tree});
        Velka::DerivationOrder::Build();
        Terrain::InitializeClass();
        // The setter returns the handler it replaces. Taking it after Terrain::InitializeClass
        // means RecordChange chains to the handler in place at that point, so terrains still react
        // as usual while being recorded.
        s_Previous = SetTerrainChangedHandler(&RecordChange);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetClocks(*m_Time, 0.0, 0.0, 0.0, 1);
        m_Device.BeginFrame();
        // The script calls reach m_Manager through this global pointer, which TearDown clears
        // because the manager lives only as long as the fixture.
        SetITerrainManager(&m_Manager);
        // Added ahead of the runtime's start, so the terrain calls are there for the first script
        // that runs.
        AddInternalCallRegistration(&RegisterTerrainBindings);
        // A failed start is fatal: gtest then skips the test body but still runs TearDown, which
        // copes with an empty m_Made.
        ASSERT_TRUE(MonoTestRuntime::Start());
        m_Data = NewData();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        SetITerrainManager(nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        // Instance IDs are looked up again instead of keeping pointers, since a test may have
        // destroyed one of its objects already. Such an ID finds nothing and is skipped.
        for (int id : m_Made)
            if (Object* data = Object::IDToPointer(id))
                DestroySingleObject(data);
        // The recorder comes out before the class cleanup that follows, so the handler that was
        // there first is back in place by then.
        SetTerrainChangedHandler(s_Previous);
        Terrain::CleanupClass();
        ResetScene();
        Texture::CleanupClass();
        // The device is a member of the fixture, so the global pointer must let go of it before
        // the fixture is destroyed.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // What the terrain's own handler does, then a note of the flags.
    static void RecordChange(Velka::Component& terrain, TerrainChangedFlags flags, int treeIndex)
    {
        // The earlier handler runs first, so an entry in s_Changes means the terrain has already
        // dealt with the change. Entries pile up from SetUp on; a test clears the list just before
        // the step it checks.
        if (s_Previous != nullptr)
            s_Previous(terrain, flags, treeIndex);
        s_Changes.push_back(int(flags));
    }

    // A 33 heightmap over 32 × 32 units, 64 high, sample (x, z) at
    // (x + 2z + 1) / 128 of the height.
    TerrainData* NewData()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(kScriptedSide);
        map.SetSize(Vector3f(32.0f, 64.0f, 32.0f));
        std::vector<float> samples(size_t(kScriptedSide) * kScriptedSide);
        // Weighting z twice tells the axes apart: sample (3, 5) is 14/128 and sample (5, 3) is
        // 12/128. Values run from 1/128 to 97/128, so none is clamped at either end. In units a
        // step in x adds 0.5 and a step in z adds 1.
        for (int z = 0; z < kScriptedSide; ++z)
            for (int x = 0; x < kScriptedSide; ++x)
                samples[size_t(z) * kScriptedSide + x] = float(x + 2 * z + 1) / 128.0f;
        map.SetHeights(0, 0, kScriptedSide, kScriptedSide, samples.data(), false);
        m_Made.push_back(data->GetInstanceID());
        return data;
    }
    // A terrain on an inactive game object at the position, in the
    // manager's list (an active one would build materials without shaders).
    Terrain* NewTerrain(const char* name, TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject(name, nullptr);
        // Deactivated before the components are added, so the Terrain is never on an active
        // object, not even for a moment.
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        auto* transform = static_cast<Transform*>(AddComponentWithRequirements(*go, CLASS_ID(Transform), nullptr, &error));
        auto* terrain = static_cast<Terrain*>(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error));
        EXPECT_NE(terrain, nullptr) << error.c_str();
        transform->SetPosition(position);
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        // The data's user, as an enabled terrain would be.
        data->AddUser(go);
        // Entered by hand, as the inactive terrain isn't relied on to do it. Calls to NewTerrain
        // therefore set the list order that the manager test checks.
        m_Manager.AddTerrain(*terrain);
        return terrain;
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    // The arguments must match the probe method's parameters in number and order; nothing here
    // checks them. The vector is taken by value so that data() yields the writable pointer array
    // the runtime call takes.
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString("TerrainProbe", method, arguments.data());
    }
    // The probe's text for a value.
    static std::string F(float v)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.4f", double(v));
        // A tiny negative such as -0.00001 prints as "-0.0000"; it is folded to "0.0000" so that
        // the sign of a rounded zero can't fail a text comparison.
        return std::string(text) == "-0.0000" ? "0.0000" : text;
    }
    // Inside the fixture this function hides the component class of the same name, which is why
    // the tests write ::Tree for the class.
    static TreeInstance Tree(float x, float z, int prototype)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.index = prototype;
        return tree;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TimeManager* m_Time = nullptr;
    TerrainManager m_Manager;
    TerrainData* m_Data = nullptr;
    // Instance IDs of the objects TearDown has to destroy. Whatever a test produces itself must be
    // added here, or be destroyed by the test.
    std::vector<int> m_Made;
    // Static because the handler is a plain function that receives no fixture pointer.
    static inline TerrainChangedHandler s_Previous = nullptr;
    static inline std::vector<int> s_Changes;
};
} // namespace

// Blocks of a 513 map large enough for pages of their own in the managed
// heap, at page-unaligned starts, and a small one: each element as the
// native read gives it.
TEST_F(TerrainScriptingTest, LargeHeightBlocksMatchTheNativeRead)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.LargeHeightBlocksMatchTheNativeRead");
    constexpr int kMapSide = 513;
    auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    m_Made.push_back(data->GetInstanceID());
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(kMapSide);
    map.SetSize(Vector3f(512.0f, 100.0f, 512.0f));
    std::vector<float> samples(size_t(kMapSide) * kMapSide);
    // Neighbours in a row differ by 7/509 and in a column by 13/509, modulo one, so a block read
    // one column or row off shows up. The largest value is 508/509, which stays inside the height
    // range.
    for (int z = 0; z < kMapSide; ++z)
        for (int x = 0; x < kMapSide; ++x)
            samples[size_t(z) * kMapSide + x] = float((x * 7 + z * 13) % 509) / 509.0f;
    map.SetHeights(0, 0, kMapSide, kMapSide, samples.data(), false);
    MonoObject* wrapped = Wrap(*data, "TerrainData");
    struct Block
    {
        int x, z, width, height;
    };
    // The whole map is 263,169 floats, just over 1 MiB, and the last block only 60 bytes. The
    // third block touches both far edges: 500 + 13 and 1 + 512 are both 513.
    for (const Block b : {Block{0, 0, kMapSide, kMapSide}, Block{3, 11, 301, 257}, Block{500, 1, 13, 512}, Block{7, 9, 5, 3}})
    {
        SCOPED_TRACE(testing::Message() << b.x << " " << b.z << " " << b.width << " " << b.height);
        int x = b.x, z = b.z, width = b.width, height = b.height;
        // Mono's invoke convention: an object argument is passed as the object pointer itself, a
        // value type as the address of its value. The ints are copied to locals first because b is
        // const.
        void* arguments[] = {wrapped, &x, &z, &width, &height};
        MonoObject* thrown = nullptr;
        auto* array = reinterpret_cast<MonoArray*>(MonoTestRuntime::CallStatic("TerrainProbe", "HeightsBlock", arguments, &thrown));
        ASSERT_EQ(thrown, nullptr);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(scripting_array_length(array), b.width * b.height);
        // Heights are never negative, so -1 marks an element the native read failed to fill.
        std::vector<float> expected(size_t(b.width) * b.height, -1.0f);
        map.GetHeights(b.x, b.z, b.width, b.height, expected.data());
        const auto* got = reinterpret_cast<const float*>(scripting_array_element_ptr(array, 0, 4));
        // Mismatches are counted so that a broken copy gives one failure instead of up to 263,169.
        // The comparison is exact because both reads start from the same stored samples.
        size_t wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += got[i] == expected[i] ? 0 : 1;
        // Equality alone would also hold if both reads were off in the same way, so the block's
        // last element is held against the source samples too. For the block at (7, 9), 5 wide and
        // 3 high, index 14 is sample (11, 11).
        EXPECT_EQ(wrong, 0u);
        // Row z, column x of the block is sample (b.x + x, b.z + z).
        EXPECT_NEAR(got[size_t(b.height - 1) * b.width + size_t(b.width - 1)],
                    samples[size_t(b.z + b.height - 1) * kMapSide + size_t(b.x + b.width - 1)], 1.0f / Heightmap::kMaxHeight);
    }
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, ScriptsReadWriteAndSampleHeights)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.ScriptsReadWriteAndSampleHeights");
    const Heightmap& map = m_Data->GetHeightmap();
    // A new data object starts at the smallest resolution.
    std::string expected = "33 33 33|33 33 " + F(map.GetHeight(3, 5) / 64.0f) + " " + F(map.GetHeight(32, 0) / 64.0f) + "|";
    // The script overwrites some of the samples it reports, so the first values went into the
    // expected text before this call. Sample (32, 0) is 33/128 of the height until then and full
    // height afterwards.
    const std::string text = Call("Heights", {Wrap(*m_Data, "TerrainData")});
    // Sample (3, 5) lies outside the written block, which covers x 2 to 5 and z 7 to 9, so it
    // still has its first value, 14/128.
    EXPECT_NEAR(map.GetHeight(3, 5) / 64.0f, (3 + 10 + 1) / 128.0f, 1e-4f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The values the script wrote, row by row in steps of 1/16: 0.25 for the first and
            // 0.25 + 11/16 = 0.9375 for the last, or 16 to 60 units.
            const float written = 0.25f + 0.125f * float(y * 4 + x) / 2.0f;
            EXPECT_NEAR(map.GetHeight(2 + x, 7 + y), written * 64.0f, 64.0f / Heightmap::kMaxHeight) << x << " " << y;
            expected += F(map.GetHeight(2 + x, 7 + y) / 64.0f) + " ";
        }
    // (3/32, 8/32) falls exactly on sample (3, 8), so the interpolated height must equal the plain
    // one. That is the sixth written value, 0.5625, or about 36 units.
    expected += "|" + F(map.GetHeight(3, 8)) + " " + F(map.GetInterpolatedHeight(3.0f / 32, 8.0f / 32)) + " 32.0000 64.0000 32.0000";
    expected += "|64.0000 64.0000";
    EXPECT_EQ(text, expected);
    // The column past the grid's edge was dropped, the one inside written.
    EXPECT_FLOAT_EQ(map.GetHeight(32, 0), 64.0f);
    // The edge sample one row up keeps its first value, 35/128 of 64 = 17.5 units, so the write
    // stayed in row 0.
    EXPECT_NEAR(map.GetHeight(32, 1), float(32 + 2 + 1) / 128.0f * 64.0f, 64.0f / Heightmap::kMaxHeight);
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, ScriptsSetDetailLayersAndAlphamaps)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.ScriptsSetDetailLayersAndAlphamaps");
    MonoObject* data = Wrap(*m_Data, "TerrainData");
    EXPECT_EQ(Call("Details", {data}), "2 0.5000 3.0000 0.3000 GrassBillboard 0.7500 VertexLit True|32 32 3 5 1 25 13|1|0 0|0.2500 0.5000");
    const DetailDatabase& details = m_Data->GetDetailDatabase();
    ASSERT_EQ(details.GetDetailPrototypes().size(), 2u);
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[0].minWidth, 0.5f);
    EXPECT_EQ(details.GetDetailPrototypes()[0].renderMode, int(kDetailBillboard));
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[1].bendFactor, 0.75f);
    // The managed record has no lightmap factor: the native default stays.
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[1].lightmapFactor, 1.0f);
    // Each count is 10 × row + column + 1, so the middle of the 3 × 5 block is 13 and swapped axes
    // would show. The -1 filler exposes any cell GetLayer leaves out.
    std::vector<int> counts(15, -1);
    details.GetLayer(6, 4, 5, 3, 1, counts.data());
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25}));
    EXPECT_FLOAT_EQ(details.GetWavingGrassStrength(), 0.25f);

    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    m_Made.push_back(texture->GetInstanceID());
    // Weights come back in 8-bit steps.
    EXPECT_EQ(Call("Alphamaps", {data, Wrap(*texture, "Texture2D")}),
              "2 16 16 2 3 2 0.5020 0.5020 0.2510|2 True True 8.0000 0.5000 0.2500");
    const SplatDatabase& splats = m_Data->GetSplatDatabase();
    // Asserted, not just expected, because the next step takes alpha texture 0.
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    // Wrapping the native texture gives the runtime a managed object to hand back, since it can't
    // make one by itself here. The script then compares that object with what the property
    // returns.
    EXPECT_EQ(Call("AlphamapTextures", {data, Wrap(*splats.GetAlphaTexture(0), "Texture2D")}), "1 True");
    ASSERT_EQ(splats.GetSplatPrototypes().size(), 2u);
    EXPECT_EQ(splats.GetSplatPrototypes()[0].texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_FLOAT_EQ(splats.GetSplatPrototypes()[0].specularMetallic.w, 0.5f);
    // 2 rows × 3 columns × 2 layers. Row 1, column 2, layer 1 is at (1 × 3 + 2) × 2 + 1 = 11, the
    // last element.
    std::vector<float> weights(12, -1.0f);
    ASSERT_TRUE(splats.GetAlphamaps(5, 9, 3, 2, weights.data(), weights.size()));
    // [row][column][layer], each weight stored in 8 bits.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The tolerance is one 8-bit step: 0.25 is stored as 64/255 = 0.2510 and 0.5 as
            // 128/255 = 0.5020.
            EXPECT_NEAR(weights[size_t(y * 3 + x) * 2], 0.25f * x, 1.0f / 255);
            EXPECT_NEAR(weights[size_t(y * 3 + x) * 2 + 1], 1.0f - 0.25f * x, 1.0f / 255);
        }
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, ScriptsSetTreesThroughTheTerrainAndTheData)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.ScriptsSetTreesThroughTheTerrainAndTheData");
    Terrain* terrain = NewTerrain("terrain", m_Data);
    Velka::GameObject* prefab = CreateGameObject("oak", "Transform", nullptr);
    MonoObject* data = Wrap(*m_Data, "TerrainData");
    const std::string text = Call("Trees", {Wrap(*terrain, "Terrain"), Wrap(*prefab, "GameObject")});
    const TreeDatabase& trees = m_Data->GetTreeDatabase();
    // The expected text below reads instance 1, so the size has to be settled first. The tree's y
    // is taken from the native store there instead of being spelled out.
    ASSERT_EQ(trees.GetInstances().size(), 2u);
    EXPECT_EQ(text, "2 True 0.5000 True|2 0.7500 1 " + F(trees.GetInstances()[1].position.y) + "|2 2.5000 1.0000 0.2500|0.1250");
    ASSERT_EQ(trees.GetTreePrototypes().size(), 2u);
    EXPECT_EQ(trees.GetTreePrototypes()[0].prefab.GetInstanceID(), prefab->GetInstanceID());
    // The second prototype was given no prefab; an empty reference has instance ID 0.
    EXPECT_EQ(trees.GetTreePrototypes()[1].prefab.GetInstanceID(), 0);
    EXPECT_FLOAT_EQ(trees.GetInstances()[1].widthScale, 2.5f);
    EXPECT_FLOAT_EQ(trees.GetInstances()[0].position.z, 0.125f);

    // An empty array empties the list and tells the users.
    s_Changes.clear();
    EXPECT_EQ(Call("EmptyTrees", {data}), "0 0");
    EXPECT_TRUE(trees.GetInstances().empty());
    // Exactly one entry with the tree flag alone. This relies on the data having a single user,
    // the game object that NewTerrain added.
    EXPECT_EQ(s_Changes, (std::vector<int>{kTerrainChangedTrees}));
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, ScriptsChangeTheTerrainsSettings)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.ScriptsChangeTheTerrainsSettings");
    Terrain* terrain = NewTerrain("terrain", m_Data, Vector3f(4, 2, 6));
    // Asked natively before the script changes anything, then placed in the expected text: the
    // script must get the same height to four decimals.
    const float sampled = terrain->SampleHeight(Vector3f(16, 0, 16));
    EXPECT_EQ(Call("Settings", {Wrap(*terrain, "Terrain")}),
              "-1 -1|123.0000 45.0000 6.0000 7 89.0000 1.0000 2.0000 1 500.0000 False False False False Off trees|3 -1 0.1250 0.5020 "
              "1.0000 0.0000 0.5000 BuiltInLegacySpecular|" +
                  F(sampled) + " 4.0000 2.0000 6.0000|0");
    EXPECT_FLOAT_EQ(terrain->GetTreeDistance(), 123.0f);
    EXPECT_FLOAT_EQ(terrain->GetDetailObjectDensity(), 1.0f);
    EXPECT_EQ(terrain->GetLightmapIndices().GetStatic(), 3);
    // Scripts see this value as -1. The same pair of forms applies to both indices at the start,
    // hence the "-1 -1" that opens the text.
    EXPECT_EQ(terrain->GetLightmapIndices().GetDynamic(), 0xFFFF);
    EXPECT_EQ(terrain->GetRenderFlags(), int(kTerrainRenderTrees));
    // Colour channels are stored in 8 bits: 0.5 × 255 = 127.5 is kept as 128, which the script
    // reads back as 128/255 = 0.5020. Full and zero channels survive exactly.
    const ColorRGBA32 specular = terrain->GetLegacySpecular();
    EXPECT_EQ(int(specular.r), 128);
    EXPECT_EQ(int(specular.g), 255);
    EXPECT_EQ(int(specular.b), 0);
    EXPECT_EQ(terrain->GetMaterialType(), 2);
    EXPECT_FALSE(terrain->GetCollectDetailPatches());
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, ScriptsSeeTheManagersTerrainsAndMakeNewOnes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.ScriptsSeeTheManagersTerrainsAndMakeNewOnes");
    Terrain* first = NewTerrain("first", m_Data);
    // Placed at z = 32, exactly where the first terrain's 32 units end, so it is the first one's
    // neighbour on the top side and leaves the left side empty.
    Terrain* second = NewTerrain("second", NewData(), Vector3f(0, 0, 32));
    TerrainData* made = NewData();
    // The runtime here has no class table: only wrapped objects come back.
    const std::string text = Call("Manager", {Wrap(*first, "Terrain"), Wrap(*second, "Terrain"), Wrap(*made, "TerrainData")});
    // The text's last word, after the final space, is left out of the comparison. The terrain the
    // script made is checked natively below instead.
    EXPECT_EQ(text.substr(0, text.rfind(' ')), "2 True True True|3");
    EXPECT_EQ(first->GetTopNeighborID(), second->GetInstanceID());
    EXPECT_EQ(first->GetLeftNeighborID(), 0);
    // The new terrain game object uses the data.
    ASSERT_EQ(m_Manager.GetActiveTerrains().size(), 3u);
    // A new terrain goes to the end of the list, after the two added by hand.
    Terrain* created = m_Manager.GetActiveTerrains()[2];
    EXPECT_EQ(created->GetTerrainData().GetInstanceID(), made->GetInstanceID());
    EXPECT_STREQ(created->GetGameObject().GetName(), "Terrain");

    // Only the global pointer is cleared. m_Manager itself lives on, so its count can show that
    // the script's calls without a manager added nothing to it.
    SetITerrainManager(nullptr);
    EXPECT_EQ(Call("NoManager", {Wrap(*made, "TerrainData")}), "True True 0");
    EXPECT_EQ(m_Manager.GetActiveTerrains().size(), 3u);
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, TheTreeComponentKeepsNoDataAndTellsWhetherItsWindAssetIsThere)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.TheTreeComponentKeepsNoDataAndTellsWhetherItsWindAssetIsThere");
    auto* asset = static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
    asset->Reset();
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The last case destroys the asset, so the cases carry its ID: the pointer would dangle, while
    // the ID simply stops finding an object.
    const int assetID = asset->GetInstanceID();
    // With no asset, with one, and with one that has gone since.
    const struct
    {
        int assetID;
        bool destroyFirst;
        const char* expected;
    } cases[] = {
        {0, false, "True False"},
        {assetID, false, "True True"},
        {assetID, true, "True False"},
    };
    // The order of the cases matters. The one that destroys the asset must come last, as the case
    // before it needs the asset alive.
    for (const auto& c : cases)
    {
        Velka::GameObject* go = CreateGameObject("tree", "Transform", nullptr);
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        auto* tree = static_cast<::Tree*>(AddComponentWithRequirements(*go, CLASS_ID(Tree), nullptr, &error));
        ASSERT_NE(tree, nullptr) << error.c_str();
        tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(c.assetID));
        // Destroyed only after the tree has been given the reference, so the tree still holds an
        // ID whose object is gone. The script must see that as no asset.
        if (c.destroyFirst && Object::IDToPointer(assetID) != nullptr)
            DestroySingleObject(Object::IDToPointer(assetID));
        // The two exceptions at the end are the same in all the cases: they don't depend on the
        // wind asset.
        EXPECT_EQ(Call("TreeData", {Wrap(*tree, "Tree"), Wrap(*m_Data, "TerrainData")}),
                  std::string(c.expected) + "|NullReferenceException: |NullReferenceException: ");
    }
    FinishNewTestProcess();
}

TEST_F(TerrainScriptingTest, RefusedCallsRaiseAndChangeNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainScriptingTest.RefusedCallsRaiseAndChangeNothing");
    Terrain* terrain = NewTerrain("terrain", m_Data);
    TreeDatabase& trees = m_Data->GetTreeDatabase();
    // Every store gets some content first, because a refused call that emptied or replaced a list
    // could not be noticed on empty ones.
    const TreePrototype prototypes[] = {{}, {}};
    trees.SetTreePrototypes(prototypes, 2);
    ASSERT_TRUE(trees.AddTree(Tree(0.25f, 0.25f, 0)));
    ASSERT_TRUE(trees.AddTree(Tree(0.5f, 0.5f, 1)));
    const SplatPrototype splats[2] = {};
    m_Data->GetSplatDatabase().SetSplatPrototypes(splats, 2);
    m_Data->GetDetailDatabase().SetDetailResolution(32, 8);
    const DetailPrototype details[1] = {};
    m_Data->GetDetailDatabase().SetDetailPrototypes(details, 1);
    // A copy, since GetInstances shows the live list and would follow any change the script made.
    const std::vector<TreeInstance> instancesBefore(trees.GetInstances().begin(), trees.GetInstances().end());
    std::vector<float> heightsBefore(size_t(kScriptedSide) * kScriptedSide);
    m_Data->GetHeightmap().GetHeights(0, 0, kScriptedSide, kScriptedSide, heightsBefore.data());

    TerrainData* destroyed = NewData();
    // Wrapped while the native object is alive and destroyed further down, which leaves the script
    // a managed object with nothing native behind it.
    MonoObject* destroyedWrapper = Wrap(*destroyed, "TerrainData");
    Terrain* gone = NewTerrain("gone", NewData());
    MonoObject* goneWrapper = Wrap(*gone, "Terrain");
    // NewTerrain put this terrain in the list by hand, so it is taken out by hand before its game
    // object goes. Otherwise the manager would keep a pointer to a destroyed terrain.
    m_Manager.RemoveTerrain(*gone);
    DestroyObjectHighLevel(&gone->GetGameObject());
    DestroySingleObject(destroyed);
    // Cleared after the setup and the destruction, so whatever is recorded from here on comes from
    // the refused calls.
    s_Changes.clear();

    const std::string heights = "ArgumentException: Trying to access out-of-bounds terrain height information.";
    const std::string alphamaps = "ArgumentException: Invalid argument for GetAlphaMaps";
    const std::string null = "NullReferenceException: ";
    // One entry for each refused call, in the order the probe makes them, so a call added or moved
    // there needs its row here. Some rows fix the order of checks as well: a bad rectangle is
    // reported even on a destroyed receiver.
    const std::string expected[] = {
        heights,                                                  // a bad rectangle before the receiver
        null,                                                     // a good one on a destroyed receiver
        heights,                                                  // one column more than the heightmap
        heights,                                                  // rows past the top
        heights,                                                  // a negative width
        alphamaps,                                                // a negative corner
        "IndexOutOfRangeException: index",                        // GetTreeInstance past the end
        "IndexOutOfRangeException: index",                        // and before the start
        "IndexOutOfRangeException: index",                        // SetTreeInstance past the end
        "ArgumentException: Cannot change the tree prototype.",   // prototype and position changed
        "ArgumentException: Cannot change the tree position.",    // y moved by 0.001
        "NullReferenceException: Element 1 is null",              // tree prototypes
        "NullReferenceException: Element 0 is null",              // detail prototypes
        "NullReferenceException: Element 2 is null",              // splat prototypes
        "NullReferenceException: (null)",                         // no tree instances array
        heights,                                                  // 3 × 3 heights from 8 values
        heights,                                                  // 5 × 1 heights from 4, level of detail delayed
        "ArgumentException: Invalid argument for GetDetailLayer", // 4 × 4 counts from 12
        alphamaps,                                                // 2 × 2 × 2 weights from 4
        "NullReferenceException: (null)",                         // no heights array
        null,                                                     // a destroyed data's property
        null,                                                     // a destroyed data's setter before its element check
        null,                                                     // a destroyed terrain's property
        null,                                                     // and its calls
        null,
    };
    std::string joined;
    for (const std::string& line : expected)
        joined += line + "\n";
    EXPECT_EQ(Call("Failures", {Wrap(*m_Data, "TerrainData"), Wrap(*terrain, "Terrain"), destroyedWrapper, goneWrapper}), joined);

    // Nothing changed natively.
    EXPECT_EQ(trees.GetTreePrototypes().size(), 2u);
    ASSERT_EQ(trees.GetInstances().size(), instancesBefore.size());
    for (size_t i = 0; i < instancesBefore.size(); ++i)
    {
        EXPECT_EQ(trees.GetInstances()[i].position, instancesBefore[i].position);
        EXPECT_EQ(trees.GetInstances()[i].index, instancesBefore[i].index);
    }
    EXPECT_EQ(m_Data->GetSplatDatabase().GetSplatPrototypes().size(), 2u);
    EXPECT_EQ(m_Data->GetDetailDatabase().GetDetailPrototypes().size(), 1u);
    std::vector<float> heightsAfter(size_t(kScriptedSide) * kScriptedSide);
    m_Data->GetHeightmap().GetHeights(0, 0, kScriptedSide, kScriptedSide, heightsAfter.data());
    // Compared exactly: both copies are native reads of the same stored samples, so rounding can't
    // make them differ.
    EXPECT_EQ(heightsAfter, heightsBefore);
    // A refused call must not announce a change either.
    EXPECT_TRUE(s_Changes.empty());
    FinishNewTestProcess();
}

// Reads only the static binding tables, so it needs neither the fixture nor a process of its own.
TEST(TerrainBindingTables, SeventyDataCallsAndSixtyTwoTerrainAndTreeCallsEachNamedOnce)
{
    // Shared by both counts below, so a name that appears once in each table is caught too.
    std::set<std::string> names;
    auto count = [&names](const InternalCallTable& table, std::initializer_list<const char*> classes) {
        int n = 0;
        // The name list ends with a null entry, and functions runs parallel to it: entry n of one
        // belongs to entry n of the other.
        for (const char* const* name = table.names; *name != nullptr; ++name, ++n)
        {
            EXPECT_TRUE(names.insert(*name).second) << *name;
            EXPECT_NE(table.functions[n], nullptr) << *name;
            const std::string text = *name;
            // The "::" is part of the prefix so that Terrain does not also accept the TerrainData
            // calls.
            bool known = false;
            for (const char* klass : classes)
                known = known || text.rfind(std::string("VelkaEngine.") + klass + "::", 0) == 0;
            EXPECT_TRUE(known) << text;
        }
        return n;
    };
    EXPECT_EQ(count(kTerrainBindings, {"Terrain", "Tree"}), 62);
    EXPECT_EQ(count(kTerrainDataBindings, {"TerrainData"}), 70);
}
