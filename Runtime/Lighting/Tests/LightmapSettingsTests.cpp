/*
 * Exercises the lightmap settings object from stored bytes up to shader state: its serialized
 * layout and version upgrades, the baked and realtime texture tables, keyword and texture binding,
 * and the merging and splitting of lighting data as scenes load and unload. A base fixture starts
 * a scene on a recording graphics device and owns the objects the tests make. A derived fixture
 * writes scene files, reads them back through the persistent manager and fires the scene
 * callbacks. Much of the state is global (manager slot, default pass context, callbacks, hooks),
 * so setup and teardown must install and clear it in order, with the manager slot emptied before
 * the settings it points to are destroyed.
 */
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
void RegisterLightmapTestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_LightProbes();
    RegisterClass_LightmapSettings();
}

// Takes ints so that tables can hold plain literals such as 0xFFFE; the casts keep the low 16
// bits, so 0xFFFF arrives as 65535.
LightmapIndices Indices(int baked, int realtime)
{
    LightmapIndices i;
    i.Set(uint16_t(baked), uint16_t(realtime));
    return i;
}

class LightmapSettingsTest : public LightingTest
{
protected:
    // The default pass context is shared, so keywords enabled by an earlier test would still be on
    // without the reset. Classes are registered by the first call, which therefore has to precede
    // anything that produces objects.
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterLightmapTestClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
        RegisterLightmapSettingsCallbacks();
    }
    void TearDown() override
    {
        UnregisterLightmapSettingsCallbacks();
        // The slot is emptied before the owned objects go, because m_Current is one of them and
        // the slot would otherwise point at a destroyed object.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        for (Object* o : m_Owned)
            if (Object::IDToPointer(o->GetInstanceID()) == o)
                DestroySingleObject(o);
        m_Owned.clear();
        // Only what StartFiles created is torn down, in the reverse of its creation order; a file
        // system that existed before the test is left running.
        if (m_CreatedPersistentManager)
            DestroyPersistentManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        LightingTest::TearDown();
    }
    // Registers the object for destruction in TearDown and returns the same pointer, so a creation
    // expression can be wrapped in place.
    template<class T>
    T* Own(T* object)
    {
        m_Owned.push_back(object);
        return object;
    }
    // Makes settings that are not in the manager slot, so free functions such as GetGISettings do
    // not see them. Reset brings them to the defaults that tests rely on, lightmaps mode 1 and CPU
    // usage 25.
    LightmapSettings* Loose()
    {
        auto* s = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        s->Reset();
        return Own(s);
    }
    // The first call creates the settings and puts them in the manager slot; later calls return
    // the same object. Scene load tests fill the slot themselves with a loaded object, and
    // m_Current then stays null.
    LightmapSettings& Current()
    {
        if (m_Current == nullptr)
        {
            m_Current = Loose();
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Current);
        }
        return *m_Current;
    }
    // Within the fixtures this name hides the engine's Texture type, which is why a cast further
    // down has to spell it ::Texture.
    Texture2D* Texture() { return Own(NewTexture(4, 4)); }
    void StartFiles()
    {
        // Remembers whether a file system was missing, since TearDown may destroy it only in that
        // case. The persistent manager is created after it and has to be gone before it.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        m_CreatedPersistentManager = true;
    }

    // Not a second owner: the object comes from Loose and is already listed in m_Owned.
    LightmapSettings* m_Current = nullptr;
    std::vector<Object*> m_Owned;
    bool m_CreatedFileSystem = false;
    bool m_CreatedPersistentManager = false;
};

// Reads the texture ID that the recording device holds for a named built-in parameter. An unknown
// name fails the test but still returns 0, because a function that returns a value cannot use the
// aborting ASSERT macros; the setter below returns void and can.
TextureID BuiltinTextureID(const RecordingGfxDevice& device, const char* name)
{
    int slot = -1;
    EXPECT_TRUE(IsBuiltinTexParam(name, slot)) << name;
    return slot >= 0 ? TextureID(device.GetBuiltinParamValues().textures[slot].textureID) : TextureID(0);
}
void SetBuiltinTextureID(RecordingGfxDevice& device, const char* name, TextureID id)
{
    int slot = -1;
    ASSERT_TRUE(IsBuiltinTexParam(name, slot)) << name;
    device.GetBuiltinParamValues().textures[slot].textureID = id;
}

// The order here is the order in which EnabledLightmapKeywords joins names, so changing it would
// break the expected strings of the binding tests.
constexpr const char* kLightmapKeywords[] = {"LIGHTMAP_OFF",         "LIGHTMAP_ON",         "DIRLIGHTMAP_OFF",   "DIRLIGHTMAP_COMBINED",
                                             "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"};
// Entry t is compared with column t of the textures array in the binding table, so the two orders
// must stay the same.
constexpr const char* kLightmapTextures[] = {"velka_Lightmap", "velka_LightmapInd", "velka_DynamicLightmap", "velka_DynamicDirectionality",
                                             "velka_DynamicNormal"};

// Joins the enabled names with single spaces, giving for example "LIGHTMAP_ON DIRLIGHTMAP_OFF
// DYNAMICLIGHTMAP_OFF". Keywords outside the list are ignored, and a set with none of them gives
// an empty string.
std::string EnabledLightmapKeywords(const ShaderKeywordSet& set)
{
    std::string out;
    for (const char* name : kLightmapKeywords)
        if (set.IsEnabled(ShaderKeywordMap::GetOrCreateIndex(name)))
            out += out.empty() ? name : std::string(" ") + name;
    return out;
}
} // namespace

// Walks the children of the type tree root in step with the rows, so a renamed, retyped, reordered
// or missing field fails at its own row. The null check after the loop catches a field added at
// the end.
TEST_F(LightmapSettingsTest, TheStoredLayoutNamesEachFieldWithItsType)
{
    LightmapSettings* s = Loose();
    SerializedFixture fixture;
    MakeFixture(*s, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 5);
    const struct
    {
        const char* name;
        const char* type;
        // Whether the field carries the flag that pads the stream after it. In this table only
        // m_LightmapsMode does; losing the flag would shift the fields that follow it in the raw
        // bytes.
        bool aligns;
    } rows[] = {
        {"m_EnlightenSceneMapping", "EnlightenSceneMapping", false},
        {"m_LightProbes", "PPtr<LightProbes>", false},
        {"m_Lightmaps", "vector", false},
        {"m_LightmapsMode", "int", true},
        {"m_GISettings", "GISettings", false},
        {"m_RuntimeCPUUsage", "int", false},
    };
    TypeTreeIterator field = fixture.tree.Root().Children();
    for (const auto& row : rows)
    {
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        EXPECT_EQ((field.GetNode().m_MetaFlag & kAlignAfterField) != 0, row.aligns) << row.name;
        if (std::string(row.name) == "m_GISettings")
        {
            // The nested GI settings carry a version of their own, 2, independent of version 5 on
            // the outer object; the upgrade test varies the two separately.
            EXPECT_EQ(field.GetNode().m_Version, 2);
            std::vector<std::string> names;
            for (TypeTreeIterator gi = field.Children(); !gi.IsNull(); gi = gi.Next())
                names.push_back(std::string(gi.Type()) + " " + gi.Name());
            EXPECT_EQ(names, (std::vector<std::string>{"float m_BounceScale", "float m_IndirectOutputScale", "float m_AlbedoBoost",
                                                       "float m_TemporalCoherenceThreshold", "unsigned int m_EnvironmentLightingMode",
                                                       "bool m_EnableBakedLightmaps", "bool m_EnableRealtimeLightmaps"}));
        }
        if (std::string(row.name) == "m_EnlightenSceneMapping")
        {
            std::vector<std::string> names;
            for (TypeTreeIterator m = field.Children(); !m.IsNull(); m = m.Next())
                names.push_back(m.Name());
            EXPECT_EQ(names, (std::vector<std::string>{"m_Renderers", "m_Systems", "m_SystemAtlases", "m_TerrainChunks"}));
        }
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
}

// Runs four combinations of byte order and reading path. With type trees the reader matches stored
// fields through the tree; without them the bytes are read straight in the current layout, and the
// swap flag has to be passed along.
TEST_F(LightmapSettingsTest, TransferRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            LightmapSettings* source = Loose();
            FillFixtureLightmapSettings(*source, 4, 3, 3, 2);
            source->SetLightProbesInstanceID(4321);
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            LightmapSettings* target = Loose();
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            // Writing the target out again and comparing bytes covers fields that have no check of
            // their own below. It uses the same byte order, as the two buffers could not match
            // otherwise.
            SerializedFixture again;
            MakeFixture(*target, again, swap);
            EXPECT_EQ(again.data, fixture.data);
            EXPECT_EQ(target->GetLightmapsMode(), 1);
            EXPECT_EQ(target->GetRuntimeCPUUsage(), 29);
            EXPECT_EQ(target->GetLightProbesInstanceID(), 4321);
            EXPECT_EQ(target->GetGISettings().m_IndirectOutputScale, 1.0f);
            EXPECT_FALSE(target->GetGISettings().m_EnableBakedLightmaps);
            ASSERT_EQ(target->GetLightmaps().size(), 3u);
            EXPECT_EQ(target->GetLightmaps()[2].m_Lightmap.GetInstanceID(), source->GetLightmaps()[2].m_Lightmap.GetInstanceID());
            // The read rebuilt the mapping's renderer lookup.
            const EnlightenSceneMapping& m = target->GetEnlightenSceneMapping();
            ASSERT_EQ(m.GetSystems().size(), 3u);
            // The lookup is keyed by the renderer's instance ID, which the round trip preserves,
            // so an ID taken from the source must find the entry in the target. Entry 1 belongs to
            // system 1.
            const int firstRenderer = source->GetEnlightenSceneMapping().GetRenderers()[1].renderer.GetInstanceID();
            ASSERT_NE(m.GetRenderer(firstRenderer), nullptr);
            EXPECT_EQ(m.GetRenderer(firstRenderer)->systemId, 1);
            EXPECT_EQ(m.GetSystemAtlases().size(), 2u);
        }
}

// Each row writes an imitation of an old stored object and reads it through its type tree into the
// current class. The stored flags are baked false and realtime true, the reverse of what version 1
// must produce, so a reader that merely copied them would fail the version 1 rows.
TEST_F(LightmapSettingsTest, OlderVersionsAreUpgradedWhenReadThroughTheirTypeTrees)
{
    const struct
    {
        int version;
        int mode;
        int giVersion;
        bool storeDynamicEnv;
        bool dynamicEnv;
        int expectedMode;
        bool baked;
        bool realtime;
        // For version 1 the value comes from the old boolean: true gives 0 and false gives 1. The
        // second row stores dynamicEnv as false and so expects 1, while the first stores no flag
        // and expects 0. From version 2 on, the stored value 1 is kept.
        uint32_t environment;
    } rows[] = {
        // Version 1: baked on and realtime off whatever was stored; a
        // missing "m_DynamicEnv" counts as true.
        {1, 2, 1, false, false, 1, true, false, 0},
        {1, 0, 1, true, false, 1, true, false, 1},
        {1, 0, 1, true, true, 1, true, false, 0},
        // Versions 2 and 3: any stored mode reads as 1; flags as stored.
        {2, 2, 2, false, false, 1, false, true, 1},
        {3, 0, 2, false, false, 1, false, true, 1},
        {3, 2, 2, false, false, 1, false, true, 1},
        {4, 2, 2, false, false, 2, false, true, 1},
        {5, 0, 2, false, false, 0, false, true, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("version " + std::to_string(row.version) + " mode " + std::to_string(row.mode));
        OldStoredLightmapSettings stored;
        stored.version = row.version;
        stored.lightmapsMode = row.mode;
        stored.giVersion = row.giVersion;
        stored.storeDynamicEnv = row.storeDynamicEnv;
        stored.dynamicEnv = row.dynamicEnv;
        stored.gi.m_EnvironmentLightingMode = 1;
        stored.gi.m_EnableBakedLightmaps = false;
        stored.gi.m_EnableRealtimeLightmaps = true;
        stored.gi.m_BounceScale = 3.0f;
        stored.lightmaps.resize(2);
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        LightmapSettings* s = Loose();
        // 7 is not an expected result in any row, so a read that left the field alone could not
        // pass by chance.
        s->GetGISettings().m_EnvironmentLightingMode = 7;
        SafeReadFixture(*s, fixture);
        EXPECT_EQ(s->GetLightmapsMode(), row.expectedMode);
        EXPECT_EQ(s->GetGISettings().m_EnableBakedLightmaps, row.baked);
        EXPECT_EQ(s->GetGISettings().m_EnableRealtimeLightmaps, row.realtime);
        EXPECT_EQ(s->GetGISettings().m_EnvironmentLightingMode, row.environment);
        // 3 differs from the default of 1, which shows that ordinary GI fields are still read from
        // the old data while others are converted.
        EXPECT_EQ(s->GetGISettings().m_BounceScale, 3.0f);
        EXPECT_EQ(s->GetLightmaps().size(), 2u);
    }
}

// Reset restores the scalar settings and the GI settings but leaves content alone: two lightmaps,
// the probe reference 99 and two GI systems must survive it. Code that wants empty settings
// therefore cannot rely on Reset.
TEST_F(LightmapSettingsTest, ResetTouchesOnlyModeUsageAndGISettings)
{
    LightmapSettings* s = Loose();
    EXPECT_EQ(s->GetLightmapsMode(), 1);
    EXPECT_EQ(s->GetRuntimeCPUUsage(), 25);
    FillFixtureLightmapSettings(*s, 5, 2);
    s->SetLightProbesInstanceID(99);
    s->Reset();
    EXPECT_EQ(s->GetLightmapsMode(), 1);
    EXPECT_EQ(s->GetRuntimeCPUUsage(), 25);
    const GISettings& gi = s->GetGISettings();
    EXPECT_EQ(gi.m_BounceScale, 1.0f);
    EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(gi.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(gi.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(gi.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_EQ(s->GetLightmaps().size(), 2u);
    EXPECT_EQ(s->GetLightProbesInstanceID(), 99);
    EXPECT_EQ(s->GetEnlightenSceneMapping().GetSystems().size(), 2u);

    Current().GetGISettings().m_AlbedoBoost = 4.0f;
    // Compares addresses, not values: the free function has to hand out the current object's own
    // settings, so that a write through either path is seen by the other.
    EXPECT_EQ(&GetGISettings(), &Current().GetGISettings());
    EXPECT_EQ(GetGISettings().m_AlbedoBoost, 4.0f);
}

// The accepted modes are 0, 1 and 2. A refused value returns false and leaves the earlier mode in
// place, where the unchecked setter used in the binding test stores what it is given.
TEST_F(LightmapSettingsTest, OnlyTheThreeModesCanBeSetFromScripts)
{
    LightmapSettings& s = Current();
    for (int mode : {-1, 3, 100, -2147483647})
    {
        EXPECT_FALSE(s.SetLightmapsModeChecked(mode)) << mode;
        EXPECT_EQ(s.GetLightmapsMode(), 1) << mode;
    }
    // This order makes each step a real change, starting from mode 1: to 0, to 2, then back to 1.
    // A setter that returned true without storing would be caught at the first step.
    for (int mode : {0, 2, 1})
    {
        EXPECT_TRUE(s.SetLightmapsModeChecked(mode));
        EXPECT_EQ(s.GetLightmapsMode(), mode);
    }
    EXPECT_STREQ(kInvalidLightmapsModeMessage, "Invalid value for lightmaps mode");
}

// Each lightmap entry holds two references that resolve separately. An unset reference and one
// that names no object both become the black texture, and neither writes to the log.
TEST_F(LightmapSettingsTest, TheBakedTableResolvesEachReferenceOrTakesTheBlackTexture)
{
    LogCapture log;
    Texture2D* a = Texture();
    Texture2D* b = Texture();
    const TextureID black = BuiltinTextures::GetBlackTextureID();
    LightmapSettings& s = Current();
    LightmapSettings::LightmapArray lightmaps(3);
    lightmaps[0].m_Lightmap.SetInstanceID(a->GetInstanceID());
    lightmaps[1].m_Lightmap.SetInstanceID(987654); // names nothing
    lightmaps[1].m_IndirectLightmap.SetInstanceID(b->GetInstanceID());
    lightmaps[2].m_IndirectLightmap.SetInstanceID(a->GetInstanceID());
    s.SetLightmaps(lightmaps);
    ASSERT_EQ(s.GetLightmapTextures().size(), 3u);
    EXPECT_EQ(s.GetLightmapTextures()[0].lightmap, a->GetTextureID());
    EXPECT_EQ(s.GetLightmapTextures()[0].indirectLightmap, black);
    EXPECT_EQ(s.GetLightmapTextures()[1].lightmap, black);
    EXPECT_EQ(s.GetLightmapTextures()[1].indirectLightmap, b->GetTextureID());
    EXPECT_EQ(s.GetLightmapTextures()[2].lightmap, black);
    EXPECT_EQ(s.GetLightmapTextures()[2].indirectLightmap, a->GetTextureID());
    EXPECT_TRUE(s.HasLightmap(0));
    // Entry 1 has a working indirect texture, yet it does not count as a lightmap: only the main
    // reference decides. Index 3 is one past the end and -1 is negative, and both answer false
    // instead of reading outside the table.
    EXPECT_FALSE(s.HasLightmap(1));
    EXPECT_FALSE(s.HasLightmap(2));
    EXPECT_FALSE(s.HasLightmap(3));
    EXPECT_FALSE(s.HasLightmap(-1));
    // Index 0xFFFF and anything past the table give the zero fallback.
    EXPECT_EQ(s.GetLightmapTexturesFor(3).lightmap, 0u);
    // No realtime textures were set in this test, so even index 0 lies past that table. The
    // fallback is texture ID 0, unlike the black texture given to an entry that exists but does
    // not resolve.
    EXPECT_EQ(s.GetRealtimeLightmapTexturesFor(0).lightmap, 0u);
    EXPECT_TRUE(log.Messages().empty());

    // A texture loaded later is picked up by the next rebuild.
    EXPECT_EQ(s.GetLightmapTextures()[1].lightmap, black);
    lightmaps[1].m_Lightmap.SetInstanceID(b->GetInstanceID());
    s.SetLightmaps(lightmaps);
    EXPECT_EQ(s.GetLightmapTextures()[1].lightmap, b->GetTextureID());
}

// The static decode values come from the first lightmap's texture. With no list, or with a first
// entry that does not resolve, they fall back to (1, 0.01, 0, 0); the usage mode set on the
// texture below changes them to (5, 1, 0, 0).
TEST_F(LightmapSettingsTest, DecodeValuesFollowTheFirstLightmap)
{
    Vector4f staticDecode, dynamicDecode;
    // Calls the draw helper, then reads both vectors back from the default pass context's property
    // sheet. The offsets are looked up on each run, after the helper has written the properties.
    const auto decode = [&] {
        SetLightmapDecodeValues(GetDefaultPassContext());
        const Corvex::PropertySheet& sheet = GetDefaultPassContext().properties;
        staticDecode =
            *sheet.GetValueAt<Vector4f>(sheet.FindOffset(Corvex::kShaderPropVector, Corvex::FastPropertyName("velka_Lightmap_HDR").index));
        dynamicDecode = *sheet.GetValueAt<Vector4f>(
            sheet.FindOffset(Corvex::kShaderPropVector, Corvex::FastPropertyName("velka_DynamicLightmap_HDR").index));
    };
    LightmapSettings& s = Current();
    EXPECT_EQ(s.GetLightmapDecodeValues(), ColorRGBAf(1, 0.01f, 0, 0));
    Texture2D* rgbm = Texture();
    rgbm->SetUsageMode(TextureUsageMode(2));
    LightmapSettings::LightmapArray lightmaps(1);
    lightmaps[0].m_Lightmap.SetInstanceID(987654);
    s.SetLightmaps(lightmaps);
    EXPECT_EQ(s.GetLightmapDecodeValues(), ColorRGBAf(1, 0.01f, 0, 0));
    lightmaps[0].m_Lightmap.SetInstanceID(rgbm->GetInstanceID());
    s.SetLightmaps(lightmaps);
    EXPECT_EQ(s.GetLightmapDecodeValues(), ColorRGBAf(5, 1, 0, 0));
    // Without player settings the realtime decode is that of linear space.
    EXPECT_EQ(LightmapSettings::GetDynamicLightmapDecodeValues(), ColorRGBAf(5, 1, 0, 0));

    // The draw helpers push the settings' values through the hook.
    InstallHookRows(LightingHookRows());
    decode();
    // The rows are removed before the checks, which is possible because decode has already copied
    // the values into locals. Hooks left installed would reach into later tests.
    UninstallHookRows(LightingHookRows());
    EXPECT_EQ(staticDecode, Vector4f(5, 1, 0, 0));
    EXPECT_EQ(dynamicDecode, Vector4f(5, 1, 0, 0));
}

// Sets up three kinds of baked entry: 0 has both textures, 1 has only the main one, and 2 has a
// reference that resolves to nothing. One realtime atlas holds three texture IDs. The rows then
// combine indices and modes and check keywords and bound textures together.
TEST_F(LightmapSettingsTest, BindingSetsKeywordsAndTexturesByIndex)
{
    Texture2D* a = Texture();
    Texture2D* b = Texture();
    const TextureID black = BuiltinTextures::GetBlackTextureID();
    LightmapSettings& s = Current();
    LightmapSettings::LightmapArray lightmaps(3);
    lightmaps[0].m_Lightmap.SetInstanceID(a->GetInstanceID());
    lightmaps[0].m_IndirectLightmap.SetInstanceID(b->GetInstanceID());
    lightmaps[1].m_Lightmap.SetInstanceID(b->GetInstanceID());
    lightmaps[2].m_Lightmap.SetInstanceID(987654); // unresolvable
    s.SetLightmaps(lightmaps);
    const RealtimeLightmapTextures realtime[1] = {{901, 902, 903}};
    s.SetRealtimeLightmapTextures(realtime, 1);

    // A marker written to the five slots before each row. Finding it afterwards proves that the
    // slot was not written, which a check against 0 could not tell apart from the zero fallback.
    constexpr TextureID kUntouched = 77;
    const TextureID A = a->GetTextureID(), B = b->GetTextureID();
    const struct
    {
        const char* what;
        // 0xFFFF and 0xFFFE both mean that no baked lightmap is used. Another index turns
        // LIGHTMAP_ON even when it lies beyond the table, as with baked index 3 of 3 entries. The
        // directional keyword follows the mode, 1 for combined and 2 for separate, but only if a
        // baked or realtime lightmap is in use; the row with 0xFFFE, 0xFFFF and mode 2 expects it
        // off.
        int baked, realtime, mode;
        const char* keywords;
        // Baked binding writes the first two slots whatever the mode. Realtime binding writes the
        // third slot in every mode, the fourth in modes 1 and 2, and the fifth only in mode 2. So
        // realtime index 0 gives 901 alone in mode 0, 901 and 902 in mode 1, and all three IDs in
        // mode 2.
        TextureID textures[5];
    } rows[] = {
        {"none",
         0xFFFF,
         0xFFFF,
         1,
         "LIGHTMAP_OFF DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF",
         {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {"reserved baked, no realtime",
         0xFFFE,
         0xFFFF,
         2,
         "LIGHTMAP_OFF DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF",
         {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {"baked", 0, 0xFFFF, 1, "LIGHTMAP_ON DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_OFF", {A, B, kUntouched, kUntouched, kUntouched}},
        {"baked non-directional",
         1,
         0xFFFF,
         0,
         "LIGHTMAP_ON DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF",
         {B, black, kUntouched, kUntouched, kUntouched}},
        {"baked and realtime, separate", 1, 0, 2, "LIGHTMAP_ON DIRLIGHTMAP_SEPARATE DYNAMICLIGHTMAP_ON", {B, black, 901, 902, 903}},
        {"baked and realtime, combined", 0, 0, 1, "LIGHTMAP_ON DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_ON", {A, B, 901, 902, kUntouched}},
        {"reserved baked with realtime",
         0xFFFE,
         0,
         0,
         "LIGHTMAP_OFF DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_ON",
         {kUntouched, kUntouched, 901, kUntouched, kUntouched}},
        {"reserved baked with realtime, combined",
         0xFFFE,
         0,
         1,
         "LIGHTMAP_OFF DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_ON",
         {kUntouched, kUntouched, 901, 902, kUntouched}},
        {"beyond the tables", 3, 1, 2, "LIGHTMAP_ON DIRLIGHTMAP_SEPARATE DYNAMICLIGHTMAP_ON", {0, 0, 0, 0, 0}},
        {"unresolvable",
         2,
         0xFFFF,
         1,
         "LIGHTMAP_ON DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_OFF",
         {black, black, kUntouched, kUntouched, kUntouched}},
        {"mode out of range", 0, 0xFFFF, 7, "LIGHTMAP_ON DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF", {A, B, kUntouched, kUntouched, kUntouched}},
    };
    // Spans the whole table, so indices past the tables, unresolved references and an unknown mode
    // must all pass silently during drawing.
    LogCapture log;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The unchecked setter is needed here: the last row uses mode 7, which
        // SetLightmapsModeChecked would refuse. Binding treats it as non-directional.
        s.SetLightmapsMode(row.mode);
        Corvex::ShaderPassContext& context = GetDefaultPassContext();
        // Every keyword on before: each row must turn off what it does not want.
        for (const char* k : kLightmapKeywords)
            context.keywords.Enable(ShaderKeywordMap::GetOrCreateIndex(k));
        // Slots keep their values between rows, so they are marked again each time; otherwise a
        // texture bound by the previous row could pass for this one's.
        for (const char* t : kLightmapTextures)
            SetBuiltinTextureID(m_Device, t, kUntouched);
        SetupRendererLightmaps(uint16_t(row.baked), uint16_t(row.realtime), context);
        EXPECT_EQ(EnabledLightmapKeywords(context.keywords), row.keywords);
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(BuiltinTextureID(m_Device, kLightmapTextures[t]), row.textures[t]) << kLightmapTextures[t];
    }
    EXPECT_TRUE(log.Messages().empty());
}

// The limit of 65533 entries makes 65532 (0xFFFC) the highest index, which keeps lightmap indices
// clear of the two reserved values 0xFFFE and 0xFFFF.
TEST_F(LightmapSettingsTest, AppendingPastTheLimitLogsAnErrorAndKeepsTheList)
{
    LightmapSettings& s = Current();
    s.SetLightmaps(LightmapSettings::LightmapArray(65532));
    // Appending an empty list is not an error and records no range, so a scene without lightmaps
    // leaves no trace in the range list.
    s.AppendLightmaps(7, LightmapSettings::LightmapArray());
    EXPECT_TRUE(s.GetLightmapSceneRanges().empty());
    {
        LogCapture log;
        // 65532 + 2 = 65534 is one over the limit. The append is refused as a whole: the one
        // lightmap that would still fit is not added, and no range is recorded for scene 7.
        s.AppendLightmaps(7, LightmapSettings::LightmapArray(2));
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "});
        EXPECT_EQ(s.GetLightmaps().size(), 65532u);
        EXPECT_TRUE(s.GetLightmapSceneRanges().empty());
    }
    LogCapture log;
    // 65532 + 1 = 65533 meets the limit exactly and is accepted. The range reads as scene handle
    // 7, first index 65532, count 1.
    s.AppendLightmaps(7, LightmapSettings::LightmapArray(1));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(s.GetLightmaps().size(), 65533u);
    EXPECT_EQ(s.GetLightmapTextures().size(), 65533u);
    EXPECT_EQ(s.GetLightmapSceneRanges(), (SceneDataRanges{{7, 65532, 1}}));
}

namespace
{
// Scenes written by the fixture writer and read back through the persistent
// manager, then handed to the scene notifications the way the loader does.
class LightmapSceneLoadTest : public LightmapSettingsTest
{
protected:
    struct LoadedScene
    {
        int handle = 0;
        // Kept apart from the pointer because an additive load destroys the settings object it
        // merges. Teardown can then ask by ID whether the object still exists without touching it.
        int handleSettingsID = 0;
        LightmapSettings* settings = nullptr;
        std::vector<Renderer*> renderers;
    };

    void SetUp() override
    {
        LightmapSettingsTest::SetUp();
        StartFiles();
    }
    // The scene's renderers and settings are destroyed before the base teardown, which shuts down
    // the persistent manager they were read through and then the rest of the scene.
    void TearDown() override
    {
        for (LoadedScene& scene : m_Scenes)
            for (Renderer* r : scene.renderers)
            {
                if (Object::IDToPointer(r->GetInstanceID()) != r)
                    continue;
                // A renderer has to leave the renderer scene before it is destroyed, or the scene
                // would keep a node pointing at it. Those loaded as outside the scene have no node
                // and skip this.
                if (r->IsInScene())
                    GetRendererScene().RemoveRenderer(r->GetSceneHandle());
                DestroySingleObject(r);
            }
        for (LoadedScene& scene : m_Scenes)
            if (scene.settings != m_Current && Object::IDToPointer(scene.handleSettingsID) == scene.settings)
                DestroySingleObject(scene.settings);
        m_Scenes.clear();
        LightmapSettingsTest::TearDown();
    }

    // Writes and reads scene `index` of the scenes; its renderers join the
    // renderer scene except those listed.
    LoadedScene& Load(const FixtureLightmapScene& fixture, int handle, std::vector<size_t> outsideScene = {})
    {
        SerializedFileDescription d;
        // The handle also picks the file format, so the load tests cover several variants. Handle
        // 1 gives little-endian with type trees, 2 gives big-endian with type trees, and 3 gives
        // little-endian without them.
        d.bigEndian = handle % 2 == 0;
        d.typeTrees = handle % 3 != 0;
        AddFixtureLightmapScene(d, fixture, handle);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        const std::string path = m_Folder.PathOf("scene" + std::to_string(handle));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        PersistentManager& persistent = GetPersistentManager();
        LoadedScene scene;
        scene.handle = handle;
        // File ID 1 is the settings object, and the renderers follow from ID 100 in fixture order.
        // AddFixtureLightmapScene has to write them under the same IDs.
        Object* settings = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 1));
        EXPECT_NE(settings, nullptr);
        scene.settings = static_cast<LightmapSettings*>(settings);
        scene.handleSettingsID = settings != nullptr ? settings->GetInstanceID() : 0;
        for (size_t j = 0; j < fixture.renderers.size(); ++j)
        {
            const int id = persistent.GetInstanceIDFromPathAndFileID(path.c_str(), SInt64(100 + j));
            persistent.ReadObject(id);
            // The object the ID names: the one a load's queue reaches.
            Object* o = Object::IDToPointer(id);
            EXPECT_NE(o, nullptr);
            auto* r = static_cast<Renderer*>(o);
            scene.renderers.push_back(r);
            if (std::find(outsideScene.begin(), outsideScene.end(), j) == outsideScene.end())
            {
                // Adding a renderer returns its node, which the renderer must be told about;
                // teardown later uses that handle to remove it. Skipped renderers are still read
                // and queued, so they take part in loading but cannot be reached through the
                // renderer scene.
                const int node = GetRendererScene().AddRendererInternal(r, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
                r->NotifySceneHandleChange(node);
            }
        }
        m_Scenes.push_back(scene);
        return m_Scenes.back();
    }
    // Plays the loader's part: queues the settings and the scene's renderers, then fires the
    // callback that does the merging. After an additive notification scene.settings may point to a
    // destroyed object, so callers that need its ID must read it beforehand.
    static void Notify(LoadedScene& scene, SceneLoadingMode mode)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*scene.settings);
        for (Renderer* r : scene.renderers)
            queue.Add(*r);
        GlobalCallbacks::Get().afterSceneAwake.Invoke(scene.handle, queue, mode);
    }
    // Lists the baked indices in the order the fixture stores its renderers, widened to int so
    // they compare with plain literals.
    static std::vector<int> Baked(const LoadedScene& scene)
    {
        std::vector<int> out;
        for (const Renderer* r : scene.renderers)
            out.push_back(r->GetLightmapIndex(kStaticLightmap));
        return out;
    }
    static std::vector<int> Realtime(const LoadedScene& scene)
    {
        std::vector<int> out;
        for (const Renderer* r : scene.renderers)
            out.push_back(r->GetLightmapIndex(kDynamicLightmap));
        return out;
    }

    TemporaryFolder m_Folder{"velka-lightmap-scenes"};
    // A list rather than a vector, because Load returns references that tests go on using after
    // further loads; a growing vector would move the elements and invalidate them.
    std::list<LoadedScene> m_Scenes;
};
} // namespace

// Follows three scenes with 3, 2 and 1 lightmaps and 2, 2 and 1 GI systems through loading and
// then unloading. It checks that the range lists, the merged tables and the indices on the
// renderers stay in step.
TEST_F(LightmapSceneLoadTest, AdditiveLoadsAppendLightmapsAndUnloadsRenumberLaterScenes)
{
    const std::vector<FixtureLightmapScene> fixtures = FixtureAdditiveLightmapScenes();
    // The single load: its settings are current and it owns every lightmap.
    LoadedScene& s1 = Load(fixtures[0], 1);
    // The slot is filled before the notification, because the callback works on the settings that
    // are current at that moment. Later scenes are merged into this same object.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, s1.settings);
    Notify(s1, kSceneLoadSingle);
    LightmapSettings& current = *s1.settings;
    EXPECT_EQ(current.GetLightmapSceneRanges(), (SceneDataRanges{{1, 0, 3}}));
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetSceneRanges(), (SceneDataRanges{{1, 0, 2}}));
    EXPECT_EQ(Baked(s1), (std::vector<int>{0, 1, 2, 2, 0xFFFE, 0xFFFF}));

    LoadedScene& s2 = Load(fixtures[1], 2);
    const int s2Settings = s2.settings->GetInstanceID();
    Notify(s2, kSceneLoadAdditive);
    // The second renderer, position 1, is kept out of the renderer scene, to show below which path
    // loading and unloading use to reach renderers.
    LoadedScene& s3 = Load(fixtures[2], 3, {1});
    Notify(s3, kSceneLoadAdditive);
    // Each range starts where the previous one ends: 0 + 3 = 3, then 3 + 2 = 5. The GI systems
    // follow the same rule with their own counts, 0 + 2 = 2, then 2 + 2 = 4.
    EXPECT_EQ(current.GetLightmapSceneRanges(), (SceneDataRanges{{1, 0, 3}, {2, 3, 2}, {3, 5, 1}}));
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetSceneRanges(), (SceneDataRanges{{1, 0, 2}, {2, 2, 2}, {3, 4, 1}}));
    EXPECT_EQ(current.GetLightmaps().size(), 6u);
    EXPECT_EQ(current.GetLightmapTextures().size(), 6u);
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetAtlasCount(), 4);
    // The merged settings object is gone.
    EXPECT_EQ(Object::IDToPointer(s2Settings), nullptr);
    EXPECT_EQ(Baked(s1), (std::vector<int>{0, 1, 2, 2, 0xFFFE, 0xFFFF}));
    EXPECT_EQ(Baked(s2), (std::vector<int>{3, 4, 4, 0xFFFE, 0xFFFF}));
    // Scene 3's lightmap 0 becomes 5 on both renderers, including the one outside the renderer
    // scene, since loading reaches them through the queue. The reserved values are not shifted;
    // adding 5 to 0xFFFE would overflow 16 bits.
    EXPECT_EQ(Baked(s3), (std::vector<int>{5, 5, 0xFFFE, 0xFFFF}));
    // Realtime indices move past the atlases already there (1, then 3).
    EXPECT_EQ(Realtime(s2), (std::vector<int>{1, 2, 2, 1, 0xFFFF}));
    // The third renderer has the reserved baked index 0xFFFE but still moves to realtime index 3:
    // the two indices are shifted independently.
    EXPECT_EQ(Realtime(s3), (std::vector<int>{3, 3, 3, 0xFFFF}));
    // The appended lightmaps are the loaded scene's textures.
    EXPECT_EQ(current.GetLightmapTextures()[5].lightmap,
              static_cast<::Texture*>(Object::IDToPointer(current.GetLightmaps()[5].m_Lightmap.GetInstanceID()))->GetTextureID());

    // Unloading the middle scene: S3's lightmap moves from 5 to 3 and its
    // atlas from 3 to 1, except on the renderer outside the renderer scene.
    GlobalCallbacks::Get().beforeUnloadScene.Invoke(2);
    EXPECT_EQ(current.GetLightmapSceneRanges(), (SceneDataRanges{{1, 0, 3}, {3, 3, 1}}));
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetSceneRanges(), (SceneDataRanges{{1, 0, 2}, {3, 2, 1}}));
    EXPECT_EQ(current.GetLightmaps().size(), 4u);
    EXPECT_EQ(current.GetLightmapTextures().size(), 4u);
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetAtlasCount(), 2);
    EXPECT_EQ(Baked(s1), (std::vector<int>{0, 1, 2, 2, 0xFFFE, 0xFFFF}));
    // The second renderer keeps 5 because unloading finds renderers through the renderer scene,
    // not through a queue. The first drops by the two lightmaps removed, 5 - 2 = 3.
    EXPECT_EQ(Baked(s3), (std::vector<int>{3, 5, 0xFFFE, 0xFFFF}));
    EXPECT_EQ(Realtime(s3), (std::vector<int>{1, 3, 1, 0xFFFF}));

    // Unloading the last scene moves no renderer.
    GlobalCallbacks::Get().beforeUnloadScene.Invoke(3);
    EXPECT_EQ(current.GetLightmapSceneRanges(), (SceneDataRanges{{1, 0, 3}}));
    EXPECT_EQ(Baked(s1), (std::vector<int>{0, 1, 2, 2, 0xFFFE, 0xFFFF}));
    // Scene 3's renderers are not reset when their own scene goes; they keep index 3 although only
    // lightmaps 0 to 2 remain.
    EXPECT_EQ(Baked(s3), (std::vector<int>{3, 5, 0xFFFE, 0xFFFF}));
    EXPECT_EQ(current.GetLightmaps().size(), 3u);
}

// Scene 2 is stored with mode 2 while the current settings use mode 1. The mismatch is only a
// warning: the current mode wins, and the lightmaps are still appended, 3 + 2 = 5.
TEST_F(LightmapSceneLoadTest, AModeMismatchWarnsAndKeepsTheCurrentMode)
{
    std::vector<FixtureLightmapScene> fixtures = FixtureAdditiveLightmapScenes();
    fixtures[1].lightmapsMode = 2;
    LoadedScene& s1 = Load(fixtures[0], 1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, s1.settings);
    Notify(s1, kSceneLoadSingle);
    LoadedScene& s2 = Load(fixtures[1], 2);
    // Capturing starts after both files are read, so the expected list holds just the warnings of
    // the additive notification.
    LogCapture log;
    Notify(s2, kSceneLoadAdditive);
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{
                  "The loaded level has a different lightmaps mode than the current one. Current: 1. Loaded: 2. Will use: 1."});
    EXPECT_EQ(s1.settings->GetLightmapsMode(), 1);
    EXPECT_EQ(s1.settings->GetLightmaps().size(), 5u);
}

// Covers two ways in which a scene ends up without a range: it brought no lighting data of its
// own, or a script replaced the list and the ownership records were dropped.
TEST_F(LightmapSceneLoadTest, AScriptAssignedListDropsTheRangesAndAnAdditiveSceneWithoutLightingOnlyBringsItsProbes)
{
    const std::vector<FixtureLightmapScene> fixtures = FixtureAdditiveLightmapScenes();
    LoadedScene& s1 = Load(fixtures[0], 1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, s1.settings);
    Notify(s1, kSceneLoadSingle);
    LoadedScene& s2 = Load(fixtures[1], 2);
    Notify(s2, kSceneLoadAdditive);

    // A scene with neither lightmaps nor GI systems: no index moves, its
    // probes replace the current ones.
    FixtureLightmapScene bare;
    // Index 0 would become 3 if the usual shift were applied, so finding 0 afterwards shows that a
    // scene without lightmaps is left alone.
    bare.renderers = {Indices(0, 0), Indices(0xFFFE, 0xFFFF)};
    LoadedScene& s3 = Load(bare, 3);
    LightProbes* probes = Own(static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked)));
    // The probes are attached after the load and before the notification, and the current
    // reference is cleared, so the ID found later can only have come from the merge.
    s3.settings->SetLightProbes(probes);
    s1.settings->SetLightProbes(nullptr);
    EXPECT_EQ(s1.settings->GetLightProbesInstanceID(), 0);
    Notify(s3, kSceneLoadAdditive);
    EXPECT_EQ(Baked(s3), (std::vector<int>{0, 0xFFFE}));
    EXPECT_EQ(Realtime(s3), (std::vector<int>{0, 0xFFFF}));
    EXPECT_EQ(s1.settings->GetLightProbesInstanceID(), probes->GetInstanceID());
    // Still two ranges, for scenes 1 and 2; the bare scene adds none.
    EXPECT_EQ(s1.settings->GetLightmapSceneRanges().size(), 2u);
    // No probes in the asset: nothing to sample.
    EXPECT_FALSE(s1.settings->HasLightProbes());
    EXPECT_FALSE(s1.settings->HasTetrahedralizedLightProbes());

    // Scripts assign the list: unloading a scene then removes no lightmap.
    s1.settings->SetLightmaps(s1.settings->GetLightmaps());
    EXPECT_TRUE(s1.settings->GetLightmapSceneRanges().empty());
    GlobalCallbacks::Get().beforeUnloadScene.Invoke(1);
    EXPECT_EQ(s1.settings->GetLightmaps().size(), 5u);
    EXPECT_EQ(Baked(s2), (std::vector<int>{3, 4, 4, 0xFFFE, 0xFFFF}));
}

// Reads two bad files, one with GI records that point outside their tables and one cut short. Both
// must log an error, and whatever object results has to survive a merge and an unload without
// disturbing scene 1.
TEST_F(LightmapSceneLoadTest, DamagedLightingDataIsReportedAndTheSceneStillLoads)
{
    const std::vector<FixtureLightmapScene> fixtures = FixtureAdditiveLightmapScenes();
    LoadedScene& s1 = Load(fixtures[0], 1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, s1.settings);
    Notify(s1, kSceneLoadSingle);

    for (bool truncated : {false, true})
    {
        SCOPED_TRACE(truncated ? "truncated" : "indices outside the tables");
        SerializedFileDescription d;
        d.typeTrees = false;
        AddTexture2DFixture(d, 10, "Lightmap", 8, 8, kTexFormatRGBA32, false);
        // This object serves only as a source of bytes: it is filled, written into the file
        // description and deleted. The object under test is the one read back from the file.
        auto* stored = static_cast<LightmapSettings*>(
            Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(stored);
        FillFixtureLightmapSettings(*stored, 2, 1, 2, 1);
        EnlightenSceneMapping damaged = stored->GetEnlightenSceneMapping();
        EnlightenSceneMapping::Renderers renderers = damaged.GetRenderers();
        EnlightenSceneMapping::Systems systems = damaged.GetSystems();
        // Each line breaks a different link: a renderer naming system 40, a system naming renderer
        // 1000, and a system with a negative atlas index. The arrays are changed as copies and put
        // back through SetData.
        renderers[0].systemId = 40;
        systems[1].rendererIndex = 1000;
        systems[0].atlasIndex = -3;
        damaged.SetData(renderers, systems, damaged.GetSystemAtlases(), {EnlightenTerrainChunksInformation{7, 5, 5}});
        stored->GetEnlightenSceneMapping() = damaged;
        AddObjectToDescription(d, *stored, 1);
        DeleteObjectUnlocked(stored);
        // The settings were the last object added, so back() is their data; the texture in the
        // same file stays intact.
        if (truncated)
            d.objects.back().data.resize(20);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        const std::string path = m_Folder.PathOf(truncated ? "truncated" : "damaged");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        PersistentManager& persistent = GetPersistentManager();
        LogCapture log;
        Object* object = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 1));
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
        // A read that fails altogether gives no object, and then there is nothing to merge. The
        // logged error above is required either way.
        if (object == nullptr)
            continue;
        ASSERT_TRUE(object->IsDerivedFrom(CLASS_ID(LightmapSettings)));
        auto* loaded = static_cast<LightmapSettings*>(object);
        if (!truncated)
        {
            EXPECT_EQ(log.Messages(LogType_Error),
                      std::vector<std::string>{
                          "LightmapSettings: the GI scene mapping names records outside its tables; the realtime GI mapping is dropped."});
            // The GI mapping is dropped whole instead of being repaired record by record, while
            // the lightmap list from the same object is kept.
            EXPECT_EQ(loaded->GetEnlightenSceneMapping().GetSystemCount(), 0);
            EXPECT_EQ(loaded->GetLightmaps().size(), 1u);
        }
        // Merged like any additive scene: its lightmaps join, nothing breaks.
        LoadedScene scene;
        // Handles 8 and 9 differ from scene 1's, so the unload below removes only what this scene
        // added. In the damaged round the list grows from 3 to 4 and returns to 3.
        scene.handle = truncated ? 9 : 8;
        scene.settings = loaded;
        scene.handleSettingsID = loaded->GetInstanceID();
        Notify(scene, kSceneLoadAdditive);
        GlobalCallbacks::Get().beforeUnloadScene.Invoke(scene.handle);
        EXPECT_EQ(s1.settings->GetLightmaps().size(), 3u);
        EXPECT_EQ(s1.settings->GetEnlightenSceneMapping().GetSystemCount(), 2);
    }
}

namespace
{
// The hooks are plain function pointers and cannot carry state, so the calls are recorded in a
// global. The test clears it first, since it would keep entries from an earlier run.
std::vector<std::string> g_RealtimeGICalls;
void NoteSceneDataForScene(int handle) { g_RealtimeGICalls.push_back("scene " + std::to_string(handle)); }
void NoteSceneData(const char* folder) { g_RealtimeGICalls.push_back(std::string("reload '") + folder + "'"); }
} // namespace

// Checks the order of calls to the realtime GI runtime. Each load is reported by scene handle,
// even for a scene without systems, while an unload is reported only if it takes systems away.
TEST_F(LightmapSceneLoadTest, TheRealtimeGIRuntimeHearsOfLoadsAndOfUnloadsThatRemoveSystems)
{
    // Registered once, however often the start-up step runs.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const uint32_t loadedBefore = callbacks.afterSceneAwake.GetNumRegistered();
    const uint32_t unloadedBefore = callbacks.beforeUnloadScene.GetNumRegistered();
    // The fixture's SetUp has already registered the callbacks. The second call must leave the
    // counts alone, as a double registration would merge each loaded scene twice.
    RegisterLightmapSettingsCallbacks();
    EXPECT_EQ(callbacks.afterSceneAwake.GetNumRegistered(), loadedBefore);
    EXPECT_EQ(callbacks.beforeUnloadScene.GetNumRegistered(), unloadedBefore);

    g_RealtimeGICalls.clear();
    RealtimeGISceneHooks hooks;
    hooks.loadSceneDataForScene = &NoteSceneDataForScene;
    hooks.loadSceneData = &NoteSceneData;
    SetRealtimeGISceneHooks(hooks);
    std::vector<FixtureLightmapScene> fixtures = FixtureAdditiveLightmapScenes();
    FixtureLightmapScene bare;
    LoadedScene& s1 = Load(fixtures[0], 1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, s1.settings);
    Notify(s1, kSceneLoadFirstScene);
    LoadedScene& s2 = Load(fixtures[1], 2);
    Notify(s2, kSceneLoadAdditive);
    LoadedScene& s3 = Load(bare, 3);
    Notify(s3, kSceneLoadAdditive);
    // Scene 3 is bare, so its unload makes no entry; removing scene 2 takes two systems away and
    // causes the single reload, with an empty folder name.
    callbacks.beforeUnloadScene.Invoke(3);
    callbacks.beforeUnloadScene.Invoke(2);
    // Default hooks are put back before the checks, so the recording functions are not called by
    // later tests.
    SetRealtimeGISceneHooks(RealtimeGISceneHooks());
    EXPECT_EQ(g_RealtimeGICalls, (std::vector<std::string>{"scene 1", "scene 2", "scene 3", "reload ''"}));
    EXPECT_EQ(s1.settings->GetEnlightenSceneMapping().GetSceneRanges(), (SceneDataRanges{{1, 0, 2}}));

    // TearDown unregisters again after this, so the function has to accept being called when
    // nothing is registered.
    UnregisterLightmapSettingsCallbacks();
    EXPECT_EQ(callbacks.afterSceneAwake.GetNumRegistered(), loadedBefore - 1);
    EXPECT_EQ(callbacks.beforeUnloadScene.GetNumRegistered(), unloadedBefore - 1);
}

namespace
{
// Registers the placeholder for class ID 157 instead of the real settings class; the two lists are
// alternatives, since both would claim the same ID.
void RegisterStandInLightmapClasses()
{
    RegisterLightingTestClasses();
    PlaceholderManager<157, LevelGameManager>::Register();
}
// Repeats the setup of the main fixture instead of deriving from it, because the class list is
// handed over during scene start-up and has to differ from the first step.
class LightmapStandInTest : public LightingTest
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterStandInLightmapClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
        RegisterLightmapSettingsCallbacks();
    }
    void TearDown() override
    {
        UnregisterLightmapSettingsCallbacks();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        LightingTest::TearDown();
    }
};
} // namespace

TEST_F(LightmapStandInTest, AStandInUnderTheClassIDIsNoLightmapSettings)
{
    // Players and tests without this library register a field-less stand-in
    // under 157: it sits in slot 23 and loads, and is never taken for the
    // lightmap settings.
    Object* standIn = Object::Produce(157, 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(standIn, nullptr);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, standIn);
    // The slot holds an object, yet the getter answers null, so it must check the type and not
    // just cast. Callers therefore have to handle null even when the slot is filled.
    EXPECT_EQ(GetLightmapSettingsPtr(), nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*standIn);
    EXPECT_EQ(FindLoadedLightmapSettings(queue), nullptr);
    GlobalCallbacks::Get().afterSceneAwake.Invoke(4, queue, kSceneLoadSingle);
    GlobalCallbacks::Get().afterSceneAwake.Invoke(5, queue, kSceneLoadAdditive);
    GlobalCallbacks::Get().beforeUnloadScene.Invoke(4);
    EXPECT_EQ(Object::IDToPointer(standIn->GetInstanceID()), standIn);
    // Without settings, index 0 behaves like one beyond the tables: the keywords are switched on
    // and the texture ID is 0. The directional keyword is that of mode 1, the same as the default
    // mode.
    SetupRendererLightmaps(0, 0, GetDefaultPassContext());
    EXPECT_EQ(EnabledLightmapKeywords(GetDefaultPassContext().keywords), "LIGHTMAP_ON DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_ON");
    EXPECT_EQ(BuiltinTextureID(m_Device, "velka_Lightmap"), 0u);
    // The slot is cleared before the object is destroyed, so it does not point at freed memory
    // when TearDown runs.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
    DestroySingleObject(standIn);
}
