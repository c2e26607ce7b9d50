// The stored form of TerrainData: every section read back from both byte
// orders with and without type trees, the older detail versions' conversions,
// the padded stream sizes and the type tree's section flags; and the
// object's own writer producing the same bytes as the fixture writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Looks through the direct children only and compares names by their text, not by pointer. A name
// that isn't there gives a null iterator, so a caller must test IsNull before it reads the node.
TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::string(name) == child.Name())
            return child;
    return TypeTreeIterator();
}

// Starts the object model with just the texture classes and TerrainData, over a recording device.
// Each test builds a StoredTerrainData by hand, writes it with the fixture writer, reads it into a
// real TerrainData and checks the result through the getters.
class TerrainDataFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are a global, so they are copied before the next two lines change them;
        // TearDown puts the copy back for the tests that follow.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        // The device is in place before the texture classes are registered and initialized, and
        // TearDown takes it away only after they are cleaned up.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        m_Device.BeginFrame();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the object model first, then the texture class, then the device
        // and last the capabilities.
        ResetObjectModel();
        Texture::CleanupClass();
        // m_Device is a member of the fixture and ends with it, so the global pointer must not
        // keep its address past this test.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Gives an object in its Reset state. Most tests then read a fixture into it; the version test
    // also makes one just to lend its instance ID.
    static TerrainData* NewTerrainData()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        return data;
    }
    // Five layers, a patch of three detail layers, two detail prototypes,
    // trees when asked and a 33 heightmap of hills.
    static StoredTerrainData Sample(bool trees)
    {
        // Neighbouring fields and entries get different values where possible, so that a swapped,
        // skipped or shifted field shows up as a wrong number in the reading test.
        StoredTerrainData d;
        d.name = "Hills";
        for (int i = 0; i < 5; ++i)
        {
            SplatPrototype p;
            // The values depend on the index, so an entry read from the wrong place is noticed.
            // For i = 3 this gives tileSize (13, 20), tileOffset (0.5, 3), a specularMetallic.w of
            // 0.25 * 3 = 0.75 and a smoothness of 0.125 * 3 = 0.375, which are exact in a float
            // and can be compared with EXPECT_EQ.
            p.tileSize = {10.0f + i, 20.0f};
            p.tileOffset = {0.5f, float(i)};
            p.specularMetallic = {0.1f, 0.2f, 0.3f, 0.25f * i};
            p.smoothness = 0.125f * i;
            d.splats.push_back(p);
        }
        d.alphamapResolution = 64;
        d.baseMapResolution = 128;
        d.colorSpace = 1;
        // Set apart from the smoothness switch, which is left at its default and expected to read
        // as true; two switches read in the wrong order would fail.
        d.materialRequiresMetallic = false;
        DetailPatch patch;
        patch.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        // Three and five bytes: neither length is a multiple of four, so both arrays need padding,
        // and a reader that forgets it loses its place in everything after them.
        patch.layerIndices = {0, 1, 1};
        patch.numberOfObjects = {7, 8, 9, 10, 11};
        d.patches.push_back(patch);
        d.patchCount = 1;
        d.patchSamples = 12;
        DetailPrototype grass;
        grass.minWidth = 0.5f;
        grass.renderMode = 0;
        grass.usePrototypeMesh = 1;
        // The second prototype is left at its defaults, which lets the reading test check a
        // default colour that went through the stored form.
        d.detailPrototypes = {grass, DetailPrototype()};
        d.randomRotations = {StoredVector3{1, 2, 3}};
        d.wavingGrassTint = {0.1f, 0.2f, 0.3f, 0.4f};
        d.wavingGrassSpeed = 0.75f;
        // Without trees both lists stay empty, which tests that an empty array between filled
        // sections is read and written as well.
        if (trees)
        {
            TreePrototype tp;
            tp.bendFactor = 0.5f;
            d.treePrototypes = {tp, TreePrototype()};
            TreeInstance a;
            a.position = {0.25f, 0.0f, 0.75f};
            a.widthScale = 1.5f;
            a.color = ColorRGBA32(10, 20, 30, 40);
            a.lightmapColor = ColorRGBA32(50, 60, 70, 80);
            a.index = 1;
            d.treeInstances = {a, TreeInstance()};
        }
        // One level makes a map of 33 by 33 samples, as the reading test checks.
        FillHillsHeightmap(d, 1, Vector3f(2.0f, 600.0f, 3.0f));
        d.thickness = 2.5f;
        return d;
    }
    // withTree must match the way the fixture was made. With a type tree the read goes through the
    // safe reader; without one the bytes are read straight in the current layout, and the byte
    // order has to be passed along.
    static void Read(TerrainData& data, const SerializedFixture& fixture, bool withTree)
    {
        if (withTree)
            SafeReadFixture(data, fixture);
        else
            ReadFromBytes(data, fixture.data, fixture.swapped);
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

struct Form
{
    bool swap, tree;
};
// All four pairs of byte order and type tree, as {swap, tree}. The reading test runs each pair
// with and without trees, so eight cases in all.
constexpr Form kForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
} // namespace

TEST_F(TerrainDataFormatTest, EverySectionReadsBackInEveryForm)
{
    for (const Form& form : kForms)
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(FixtureFormName(trees ? "trees" : "no-trees", form.swap, form.tree));
            StoredTerrainData stored = Sample(trees);
            SerializedFixture fixture;
            MakeFixtureInForm(stored, fixture, form.swap, form.tree);
            // A fresh object for each case, so a value left by an earlier read can't hide a field
            // that this one missed.
            TerrainData* data = NewTerrainData();
            Read(*data, fixture, form.tree);

            EXPECT_STREQ(data->GetName(), "Hills");
            const SplatDatabase& splat = data->GetSplatDatabase();
            // An ASSERT, not an EXPECT, because the lines below index entry 3; the other size
            // checks before an index do the same.
            ASSERT_EQ(splat.GetSplatPrototypes().size(), 5u);
            EXPECT_EQ(splat.GetSplatPrototypes()[3].tileSize, Vector2f(13.0f, 20.0f));
            EXPECT_EQ(splat.GetSplatPrototypes()[3].tileOffset, Vector2f(0.5f, 3.0f));
            EXPECT_EQ(splat.GetSplatPrototypes()[3].specularMetallic.w, 0.75f);
            EXPECT_EQ(splat.GetSplatPrototypes()[3].smoothness, 0.375f);
            EXPECT_EQ(splat.GetAlphamapResolution(), 64);
            EXPECT_EQ(splat.GetBaseMapResolution(), 128);
            EXPECT_EQ(splat.GetStoredColorSpace(), 1);
            EXPECT_FALSE(splat.GetMaterialRequiresMetallic());
            EXPECT_TRUE(splat.GetMaterialRequiresSmoothness());

            const DetailDatabase& detail = data->GetDetailDatabase();
            ASSERT_EQ(detail.GetPatches().size(), 1u);
            EXPECT_EQ(detail.GetPatches()[0].bounds, AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
            // Copied into a std::vector so that it can be compared with the expected list.
            EXPECT_EQ(std::vector<UInt8>(detail.GetPatches()[0].layerIndices.begin(), detail.GetPatches()[0].layerIndices.end()),
                      (std::vector<UInt8>{0, 1, 1}));
            EXPECT_EQ(detail.GetPatches()[0].numberOfObjects.size(), 5u);
            ASSERT_EQ(detail.GetDetailPrototypes().size(), 2u);
            EXPECT_EQ(detail.GetDetailPrototypes()[0].minWidth, 0.5f);
            EXPECT_EQ(detail.GetDetailPrototypes()[0].renderMode, 0);
            EXPECT_EQ(detail.GetDetailPrototypes()[0].usePrototypeMesh, 1);
            EXPECT_EQ(detail.GetDetailPrototypes()[1].healthyColor, ColorRGBAf(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f));
            EXPECT_EQ(detail.GetPatchSamples(), 12);
            ASSERT_EQ(detail.GetRandomRotations().size(), 1u);
            EXPECT_EQ(detail.GetRandomRotations()[0].z, 3.0f);
            EXPECT_EQ(detail.GetWavingGrassTint(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
            EXPECT_EQ(detail.GetWavingGrassSpeed(), 0.75f);
            // Sample stores the current detail version, so no conversion may be reported; the
            // version test covers the case where it is.
            EXPECT_FALSE(data->GetTreeDatabase().HasLegacyPrototypeScale());

            const TreeDatabase& treeStore = data->GetTreeDatabase();
            ASSERT_EQ(treeStore.GetInstances().size(), trees ? 2u : 0u);
            ASSERT_EQ(treeStore.GetTreePrototypes().size(), trees ? 2u : 0u);
            if (trees)
            {
                EXPECT_EQ(treeStore.GetInstances()[0].position, Vector3f(0.25f, 0.0f, 0.75f));
                EXPECT_EQ(treeStore.GetInstances()[0].widthScale, 1.5f);
                EXPECT_EQ(treeStore.GetInstances()[0].color, ColorRGBA32(10, 20, 30, 40));
                EXPECT_EQ(treeStore.GetInstances()[0].lightmapColor, ColorRGBA32(50, 60, 70, 80));
                EXPECT_EQ(treeStore.GetInstances()[0].index, 1);
                EXPECT_EQ(treeStore.GetTreePrototypes()[0].bendFactor, 0.5f);
                // The default prototype's factor, different from the 0.5 of the first, so the two
                // entries can't be mistaken for each other.
                EXPECT_EQ(treeStore.GetTreePrototypes()[1].bendFactor, 1.0f);
            }

            const Heightmap& heightmap = data->GetHeightmap();
            EXPECT_EQ(heightmap.GetWidth(), 33);
            EXPECT_EQ(heightmap.GetHeight(), 33);
            EXPECT_EQ(heightmap.GetLevels(), 1);
            EXPECT_EQ(heightmap.GetThickness(), 2.5f);
            EXPECT_EQ(heightmap.GetScale(), Vector3f(2.0f, 600.0f, 3.0f));
            EXPECT_EQ(std::vector<SInt16>(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end()), stored.heights);
            // At one level there are four patches and one root above them: 4 + 1 = 5 errors, and a
            // low and a high height for each gives 10 values.
            EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), 5u);
            EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), 10u);

            // The object's own writer gives the fixture writer's bytes.
            SerializeByteArray written;
            // Written in the byte order of the fixture, or the arrays couldn't be equal. Comparing
            // all bytes also finds what the getters above don't show, such as a changed order of
            // fields or different padding.
            WriteToBytes(*data, written, form.swap);
            EXPECT_EQ(written, fixture.data);
        }
}

TEST_F(TerrainDataFormatTest, OlderDetailVersionsAreConverted)
{
    // Any live object stands for an existing prototype.
    TerrainData* existing = NewTerrainData();
    // The two versions are varied separately because each drives its own conversion: the prototype
    // version decides usePrototypeMesh, the database version alone decides the legacy tree scale.
    for (int databaseVersion : {1, 2})
        for (int prototypeVersion : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << "database " << databaseVersion << " prototype " << prototypeVersion);
            StoredTerrainData stored = Sample(true);
            stored.detailDatabaseVersion = databaseVersion;
            stored.detailPrototypeVersion = prototypeVersion;
            // Stored switches opposite to what the conversion decides.
            stored.detailPrototypes[0].prototype = PPtr<Velka::GameObject>(existing->GetInstanceID());
            stored.detailPrototypes[0].usePrototypeMesh = 0;
            // An ID that no object is expected to have, so this prototype counts as missing.
            stored.detailPrototypes[1].prototype = PPtr<Velka::GameObject>(987654);
            stored.detailPrototypes[1].usePrototypeMesh = 1;
            SerializedFixture fixture;
            MakeFixture(stored, fixture);
            TerrainData* data = NewTerrainData();
            SafeReadFixture(*data, fixture);
            const auto& prototypes = data->GetDetailDatabase().GetDetailPrototypes();
            ASSERT_EQ(prototypes.size(), 2u);
            // At version 1 the switch is worked out from the reference: the live prototype gives 1
            // though 0 was stored, and the missing one gives 0 though 1 was stored. At version 2
            // the stored 0 and 1 are kept.
            EXPECT_EQ(prototypes[0].usePrototypeMesh, prototypeVersion == 1 ? 1 : 0);
            EXPECT_EQ(prototypes[1].usePrototypeMesh, prototypeVersion == 1 ? 0 : 1);
            // The trees are stored inside the detail section, which is why its version shows up in
            // the tree database.
            EXPECT_EQ(data->GetTreeDatabase().HasLegacyPrototypeScale(), databaseVersion == 1);

            // Stored again (current versions) and read back: no legacy scale.
            SerializedFixture again;
            MakeFixture(*data, again);
            TerrainData* reread = NewTerrainData();
            SafeReadFixture(*reread, again);
            EXPECT_FALSE(reread->GetTreeDatabase().HasLegacyPrototypeScale());
        }
}

TEST_F(TerrainDataFormatTest, ArraysArePaddedAndSectionsCarryTheirFlag)
{
    DetailPatch patch;
    patch.layerIndices = {1, 2, 3};
    patch.numberOfObjects = {4, 5, 6};
    SerializeByteArray bytes;
    WriteToBytes(patch, bytes);
    // 24 bytes of bounds, then for each array a count of 4, three bytes and one of padding: 24 + 8
    // + 8 = 40. Without padding it would be 38.
    EXPECT_EQ(bytes.size(), 40u);

    StoredTerrainData stored;
    stored.heights = {1, 2, 3};
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    TerrainData* data = NewTerrainData();
    SafeReadFixture(*data, fixture);
    SerializeByteArray heightmap;
    WriteToBytes(data->GetHeightmap(), heightmap);
    // Count, three samples, two zero bytes, then the error table's count.
    ASSERT_GE(heightmap.size(), 16u);
    // The count takes bytes 0 to 3 and three samples of two bytes take 4 to 9, so the padding up
    // to the next multiple of four is at 10 and 11.
    EXPECT_EQ(heightmap[10], 0);
    EXPECT_EQ(heightmap[11], 0);
    // 12 bytes of padded samples, six values of four bytes starting with the error table's count,
    // and a last 12 bytes: 48 in all. The tables are empty, so only their counts are stored.
    EXPECT_EQ(heightmap.size(), 4u + 6u + 2u + 4u + 4u + 4u + 4u + 4u + 4u + 12u);

    TypeTree tree;
    GenerateTypeTree(*data, tree);
    for (const char* section : {"m_SplatDatabase", "m_DetailDatabase", "m_Heightmap"})
    {
        TypeTreeIterator node = Child(tree.Root(), section);
        ASSERT_FALSE(node.IsNull()) << section;
        // Only the lowest bit is compared, so other flags on the section don't matter here.
        EXPECT_EQ(node.GetNode().m_MetaFlag & 1u, 1u) << section;
    }
    TypeTreeIterator detail = Child(tree.Root(), "m_DetailDatabase");
    // The version that new data is stored with; the version test relies on it when it stores
    // converted data again and expects no legacy scale.
    EXPECT_EQ(detail.GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator child = detail.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order counts as much as the names, because a read without a type tree goes by order
    // alone. The tree lists belong to this section although TreeDatabase hands them out.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Patches", "m_DetailPrototypes", "m_PatchCount", "m_PatchSamples", "m_RandomRotations",
                                               "WavingGrassTint", "m_WavingGrassStrength", "m_WavingGrassAmount", "m_WavingGrassSpeed",
                                               "m_TreeInstances", "m_TreePrototypes", "m_PreloadTextureAtlasData"}));
    // An array is stored as a field with a child "Array", whose child "data" stands for one
    // element, so the element's type name is found three steps down.
    EXPECT_STREQ(Child(Child(Child(detail, "m_TreeInstances"), "Array"), "data").Type(), "TreeInstance");
}

TEST_F(TerrainDataFormatTest, RemappingVisitsTheReferencesInStoredOrderAndWritesThemBack)
{
    // The references are numbered 1 to 9 in the order in which they are stored, so the recorded
    // list must simply count up.
    StoredTerrainData stored;
    SplatPrototype a, b;
    a.texture = PPtr<Texture2D>(1);
    a.normalMap = PPtr<Texture2D>(2);
    b.texture = PPtr<Texture2D>(3);
    b.normalMap = PPtr<Texture2D>(4);
    stored.splats = {a, b};
    stored.alphaTextures = {5};
    DetailPrototype grass;
    grass.prototype = PPtr<Velka::GameObject>(6);
    grass.prototypeTexture = PPtr<Texture2D>(7);
    stored.detailPrototypes = {grass};
    TreePrototype tree;
    tree.prefab = PPtr<Velka::GameObject>(8);
    stored.treePrototypes = {tree};
    stored.preloadTextureAtlasData = {9};
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    TerrainData* data = NewTerrainData();
    SafeReadFixture(*data, fixture);

    // Notes each reference as it is visited and answers with the ID plus 100, so a reference that
    // was written back can be told from one left alone.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int> ids;
        std::vector<bool> sectionFlag;
        int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
        {
            ids.push_back(instanceID);
            // The flag is set on the sections, not on the single references, so finding it here
            // shows that it is passed down to the fields inside.
            sectionFlag.push_back((metaFlags & kHideInEditorMask) != 0);
            return instanceID + 100;
        }
    } recorder;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&recorder);
    // Runs the object's own transfer with the remapper in place of a reader or writer, so the
    // visiting order is that of the stored fields.
    data->VirtualRedirectTransfer(remap);

    EXPECT_EQ(recorder.ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Nine entries, one for each reference, all with the flag set.
    EXPECT_EQ(recorder.sectionFlag, std::vector<bool>(9, true));
    const SplatDatabase& splat = data->GetSplatDatabase();
    // One reference from each kind of list is checked: the second splat's normal map was 4 and
    // must now be 104, and the others follow in the same way up to 109.
    EXPECT_EQ(splat.GetSplatPrototypes()[1].normalMap.GetInstanceID(), 104);
    EXPECT_EQ(splat.GetAlphaTextures()[0].GetInstanceID(), 105);
    EXPECT_EQ(data->GetDetailDatabase().GetDetailPrototypes()[0].prototypeTexture.GetInstanceID(), 107);
    EXPECT_EQ(data->GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), 108);
    EXPECT_EQ(data->GetDetailDatabase().GetPreloadTextureAtlasData()[0].GetInstanceID(), 109);
}
