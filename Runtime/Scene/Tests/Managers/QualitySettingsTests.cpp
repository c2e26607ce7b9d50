// Quality settings: the default levels, stored versions 2 to 5 and v1
// levels read through the persistent manager, the consistency mapping, the
// remembered level, and what applying a level reaches (texture limits, LOD,
// screen, VR) through recording hooks.
#include "Runtime/Scene/Tests/Managers/SettingsTestSupport.h"

namespace
{
// The vectors keep each call with its value, so a test can check how often something was applied
// as well as with what. lodManager and vrInstalled work the other way round: the test sets them
// and the hooks return them.
struct Applied
{
    std::vector<int> aniso, textureLimits, maximumLOD;
    std::vector<float> lodBias;
    int resolutionRequests = 0;
    int vrNotifications = 0;
    bool lodManager = true;
    bool vrInstalled = false;
    ScreenResolutionRequest lastRequest;
};
Applied s_Applied;

// Starts from an empty record, so neither counts nor answers leak in from an earlier test. The
// hooks capture nothing and therefore write to the namespace-scope s_Applied.
void FillQualityHooks(SceneHooks& table)
{
    s_Applied = Applied();
    QualitySettingsHooks& hooks = table.quality;
    hooks.setAnisoLimit = [](int mode) { s_Applied.aniso.push_back(mode); };
    // Checks inside the hook that each texture limit is applied with a reload, which holds for
    // every test that uses this table.
    hooks.setMasterTextureLimit = [](int limit, bool reload) {
        EXPECT_TRUE(reload);
        s_Applied.textureLimits.push_back(limit);
    };
    hooks.lodGroupManagerExists = [] { return s_Applied.lodManager; };
    hooks.setLODBias = [](float bias) { s_Applied.lodBias.push_back(bias); };
    hooks.setMaximumLODLevel = [](int level) { s_Applied.maximumLOD.push_back(level); };
    // A recognizable resolution. When the screen is re-applied, these numbers have to come back in
    // the request.
    hooks.pendingOrCurrentResolution = [] { return ScreenResolutionRequest{1600, 900, true, 75}; };
    hooks.requestResolution = [](const ScreenResolutionRequest& request) {
        ++s_Applied.resolutionRequests;
        s_Applied.lastRequest = request;
    };
    hooks.vrDeviceInstalled = [] { return s_Applied.vrInstalled; };
    hooks.vrScreenSettingsChanged = [] { ++s_Applied.vrNotifications; };
}

class QualitySettingsTest : public SettingsTest
{
protected:
    // The base class goes first, so the recording hooks are put into the table after its own setup
    // has run.
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_SceneHooks.Edit(FillQualityHooks);
    }
    // Installs a manager and resets it without waking it. Nothing is applied and the remembered
    // level is not looked up, so the record is still empty when the test begins.
    QualitySettings& Defaults()
    {
        QualitySettings& quality = Install<QualitySettings>(ManagerContext::kQualitySettings);
        quality.Reset();
        return quality;
    }
    // Goes through a real file and the persistent manager, so the object is woken as well: the
    // remembered level is taken up and the current level is applied once. Tests that count hook
    // calls have to allow for that first apply.
    QualitySettings* Load(const StoredQualitySettings& stored, bool trees = true)
    {
        SettingsFileFixture fixture(false, trees);
        fixture.AddQualitySettings(1, stored);
        return LoadObject<QualitySettings>(WriteSettingsFile(fixture), 1);
    }
    // Gives each level values that identify it: level 3 has 13 pixel lights and a vSync count of
    // 1. The vSync count alternates between 0 and 1 only, because a version 1 level stores it as a
    // bool and could not hold more.
    static std::vector<StoredQualityLevel> SixLevels(int version = 2)
    {
        std::vector<StoredQualityLevel> levels(6);
        for (int i = 0; i < 6; ++i)
        {
            levels[size_t(i)].version = version;
            levels[size_t(i)].name = FormatTempString("custom%d", i).c_str();
            levels[size_t(i)].pixelLightCount = 10 + i;
            levels[size_t(i)].vSyncCount = i % 2;
        }
        return levels;
    }
};
} // namespace

// The values are spelled out again in the test, so a change to the defaults has to be made in both
// places. Other tests in this file rely on the table, above all on where anti-aliasing and vSync
// change from one level to the next.
TEST_F(QualitySettingsTest, ResetGivesTheSixDefaultLevelsWithFantasticCurrent)
{
    QualitySettings& quality = Defaults();
    struct Row
    {
        const char* name;
        int pixelLights, shadowCascades, blendWeights, textureQuality, antiAliasing, vSync;
        bool softVegetation;
        float lodBias;
        int budget;
    };
    const Row rows[] = {{"Fastest", 0, 1, 1, 1, 0, 0, false, 0.3f, 4},     {"Fast", 0, 1, 2, 0, 0, 0, false, 0.4f, 16},
                        {"Simple", 1, 1, 2, 0, 0, 0, false, 0.7f, 64},     {"Good", 2, 2, 2, 0, 0, 1, true, 1.0f, 256},
                        {"Beautiful", 3, 2, 4, 0, 2, 1, true, 1.5f, 1024}, {"Fantastic", 4, 4, 4, 0, 2, 1, true, 2.0f, 4096}};
    ASSERT_EQ(quality.GetLevelCount(), 6);
    EXPECT_EQ(quality.GetCurrentIndex(), 5);
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = quality.GetLevels()[size_t(i)];
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(level.name, row.name);
        EXPECT_EQ(level.pixelLightCount, row.pixelLights);
        EXPECT_EQ(level.shadowCascades, row.shadowCascades);
        EXPECT_EQ(level.blendWeights, row.blendWeights);
        EXPECT_EQ(level.textureQuality, row.textureQuality);
        EXPECT_EQ(level.antiAliasing, row.antiAliasing);
        EXPECT_EQ(level.vSyncCount, row.vSync);
        EXPECT_EQ(level.softVegetation, row.softVegetation);
        EXPECT_EQ(level.lodBias, row.lodBias);
        EXPECT_EQ(level.particleRaycastBudget, row.budget);
        // The projection and the two-cascade split are the same in all six levels, so they have no
        // column. The long literal is the float nearest to one third and compares exactly.
        EXPECT_EQ(level.shadowProjection, 1);
        EXPECT_EQ(level.shadowCascade2Split, 0.333333343f);
    }
    EXPECT_EQ(quality.GetQualitySettingsNames()[3], "Good");
}

// Level 2 is given unusual values and is also made current, so one look at GetCurrent checks both
// the index and the contents of the level. Level 3 supplies a vSync count of 1 to set against the
// 0 of level 2.
TEST_F(QualitySettingsTest, CurrentVersionReadsStreamedAndThroughTheTypeTree)
{
    for (bool trees : {false, true})
    {
        SCOPED_TRACE(trees);
        StoredQualitySettings stored;
        stored.levels = SixLevels();
        stored.levels[2].antiAliasing = 8;
        stored.levels[2].lodBias = 0.75f;
        stored.levels[2].shadowCascade4Split[1] = 0.45f;
        stored.levels[2].softVegetation = true;
        stored.currentQuality = 2;
        stored.strippedMaximumLODLevel = 3;
        QualitySettings* quality = Load(stored, trees);
        ASSERT_NE(quality, nullptr);
        ASSERT_EQ(quality->GetLevelCount(), 6);
        EXPECT_EQ(quality->GetCurrentIndex(), 2);
        EXPECT_EQ(quality->GetStrippedMaximumLODLevel(), 3);
        const QualitySetting& level = quality->GetCurrent();
        EXPECT_EQ(level.name, "custom2");
        EXPECT_EQ(level.pixelLightCount, 12);
        EXPECT_EQ(level.antiAliasing, 8);
        EXPECT_EQ(level.lodBias, 0.75f);
        // Element 1 of the stored array has to arrive in the y component.
        EXPECT_EQ(level.shadowCascade4Split.y, 0.45f);
        EXPECT_TRUE(level.softVegetation);
        EXPECT_EQ(level.vSyncCount, 0);
        EXPECT_EQ(quality->GetLevels()[3].vSyncCount, 1);
        EXPECT_EQ(level.particleRaycastBudget, 128);
        // Woken with the light apply only.
        EXPECT_EQ(s_Applied.textureLimits, (std::vector<int>{0}));
        EXPECT_EQ(s_Applied.resolutionRequests, 0);
        // The next pass loads again and would append to the same vectors, which are compared as a
        // whole.
        s_Applied = Applied();
    }
}

// In these versions the current level comes from the stored standalone quality, which gives index
// 2, and if that is not written the index is 3. Only version 2 gives a shadow projection of 0;
// versions 3 and 4 give 1.
TEST_F(QualitySettingsTest, OlderVersionsReadTheStandaloneDefaultAndTheNamedLevels)
{
    struct Case
    {
        int version;
        bool writeStandalone;
        int levelVersion;
        int expectedCurrent;
        int expectedProjection;
    };
    const Case cases[] = {{4, true, 2, 2, 1}, {4, false, 2, 3, 1}, {3, true, 2, 2, 1}, {2, true, 2, 2, 0}, {2, true, 1, 2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " standalone " << c.writeStandalone << " level v" << c.levelVersion);
        StoredQualitySettings stored;
        stored.version = c.version;
        stored.writeStandaloneQuality = c.writeStandalone;
        stored.levels = SixLevels(c.levelVersion);
        QualitySettings* quality = Load(stored);
        ASSERT_NE(quality, nullptr);
        ASSERT_EQ(quality->GetLevelCount(), 6);
        EXPECT_EQ(quality->GetCurrentIndex(), c.expectedCurrent);
        // The stored names "custom0" to "custom5" do not survive: each level gets the fixed name
        // of its place. The other values still come from the file, as the pixel light counts of 10
        // to 15 show.
        const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; ++i)
        {
            const QualitySetting& level = quality->GetLevels()[size_t(i)];
            EXPECT_EQ(level.name, names[i]);
            EXPECT_EQ(level.pixelLightCount, 10 + i);
            EXPECT_EQ(level.vSyncCount, i % 2) << "syncToVBL of a v1 level maps to 0 or 1";
            EXPECT_EQ(level.shadowProjection, c.expectedProjection);
        }
    }
}

// Only the levels are marked version 1 here, while the settings around them keep the current
// version. The level's own version therefore decides how its vSync field is read.
TEST_F(QualitySettingsTest, VersionOneLevelsMapSyncToVBLToAVSyncCount)
{
    StoredQualitySettings stored;
    stored.levels = {StoredQualityLevel(), StoredQualityLevel()};
    stored.levels[0].version = stored.levels[1].version = 1;
    stored.levels[0].vSyncCount = 1; // stored as syncToVBL true
    stored.levels[1].vSyncCount = 0;
    QualitySettings* quality = Load(stored);
    ASSERT_NE(quality, nullptr);
    ASSERT_EQ(quality->GetLevelCount(), 2);
    EXPECT_EQ(quality->GetLevels()[0].vSyncCount, 1);
    EXPECT_EQ(quality->GetLevels()[1].vSyncCount, 0);
}

// Whatever the file holds, GetCurrent must be able to return a level. An empty list gets one level
// named "Good", and the index is clamped to the list: 9 with three levels gives 2, and -4 gives 0.
TEST_F(QualitySettingsTest, StoredValuesAlwaysGiveAConsistentLevelListAndIndex)
{
    struct Case
    {
        size_t levels;
        int current;
        int expectedCount, expectedCurrent;
    };
    for (const Case& c : {Case{0, 0, 1, 0}, Case{0, 7, 1, 0}, Case{3, 9, 3, 2}, Case{3, -4, 3, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, current " << c.current);
        StoredQualitySettings stored;
        stored.levels.resize(c.levels);
        stored.currentQuality = c.current;
        QualitySettings* quality = Load(stored);
        ASSERT_NE(quality, nullptr);
        ASSERT_EQ(quality->GetLevelCount(), c.expectedCount);
        EXPECT_EQ(quality->GetCurrentIndex(), c.expectedCurrent);
        if (c.levels == 0)
        {
            EXPECT_EQ(quality->GetCurrent().name, "Good");
        }
    }
    // Out-of-range level values are clamped as the consistency pass says.
    StoredQualitySettings stored;
    stored.levels.resize(1);
    // Values with fixed steps go down to the next step: anti-aliasing 6 becomes 4, and cascades
    // and blend weights of 3 become 2. The rest are cut at a limit: texture quality 11 to 10,
    // vSync 5 to 2, maximum LOD 9 to 7, and the negative LOD bias and shadow distance to 0.
    StoredQualityLevel& level = stored.levels[0];
    level.antiAliasing = 6;
    level.shadowCascades = 3;
    level.blendWeights = 3;
    level.lodBias = -1.0f;
    level.textureQuality = 11;
    level.vSyncCount = 5;
    level.shadowDistance = -2.0f;
    level.maximumLODLevel = 9;
    QualitySettings* quality = Load(stored);
    ASSERT_NE(quality, nullptr);
    const QualitySetting& read = quality->GetCurrent();
    EXPECT_EQ(read.antiAliasing, 4);
    EXPECT_EQ(read.shadowCascades, 2);
    EXPECT_EQ(read.blendWeights, 2);
    EXPECT_EQ(read.lodBias, 0.0f);
    EXPECT_EQ(read.textureQuality, 10);
    EXPECT_EQ(read.vSyncCount, 2);
    EXPECT_EQ(read.shadowDistance, 0.0f);
    EXPECT_EQ(read.maximumLODLevel, 7);
}

// The table pairs each setter with the field it writes, through member pointers. The rows run one
// after another on the same current level, so each value stays until a later row replaces it.
TEST_F(QualitySettingsTest, SettersMapTheirValuesAndApplyOnlyOnChange)
{
    QualitySettings& quality = Defaults();
    struct Case
    {
        void (QualitySettings::*set)(int);
        int value;
        int QualitySetting::*field;
        int expected;
    };
    // Anti-aliasing has the steps 0, 2, 4 and 8, so 1 falls to 0 and 16 to 8. Cascades have the
    // steps 1, 2 and 4, so 0 rises to 1. The pixel light count is stored as given, even when
    // negative.
    const Case cases[] = {
        {&QualitySettings::SetAntiAliasing, 3, &QualitySetting::antiAliasing, 2},
        {&QualitySettings::SetAntiAliasing, 6, &QualitySetting::antiAliasing, 4},
        {&QualitySettings::SetAntiAliasing, 16, &QualitySetting::antiAliasing, 8},
        {&QualitySettings::SetAntiAliasing, 1, &QualitySetting::antiAliasing, 0},
        {&QualitySettings::SetShadowCascades, 3, &QualitySetting::shadowCascades, 2},
        {&QualitySettings::SetShadowCascades, 0, &QualitySetting::shadowCascades, 1},
        {&QualitySettings::SetShadowCascades, 9, &QualitySetting::shadowCascades, 4},
        {&QualitySettings::SetBlendWeights, 3, &QualitySetting::blendWeights, 2},
        {&QualitySettings::SetShadowProjection, -5, &QualitySetting::shadowProjection, 0},
        {&QualitySettings::SetPixelLightCount, -5, &QualitySetting::pixelLightCount, -5},
        {&QualitySettings::SetMaximumLODLevel, 12, &QualitySetting::maximumLODLevel, 7},
        {&QualitySettings::SetVSyncCount, 4, &QualitySetting::vSyncCount, 2},
    };
    for (const Case& c : cases)
    {
        (quality.*c.set)(c.value);
        EXPECT_EQ(quality.GetCurrent().*c.field, c.expected) << c.value;
    }
    quality.SetLODBias(-1.0f);
    EXPECT_EQ(quality.GetCurrent().lodBias, 0.0f);

    // Unchanged values do nothing; a changed AA re-applies the screen, a
    // changed texture limit only the light part.
    s_Applied = Applied();
    // Passing the value the level already has must not reach any hook.
    quality.SetAntiAliasing(quality.GetCurrent().antiAliasing);
    quality.SetMasterTextureLimit(quality.GetCurrent().textureQuality);
    EXPECT_EQ(s_Applied.resolutionRequests, 0);
    EXPECT_TRUE(s_Applied.textureLimits.empty());
    // This is a change only because the last anti-aliasing row left the value at 0. The default of
    // the Fantastic level is also 2, so without the rows above nothing would be applied.
    quality.SetAntiAliasing(2);
    EXPECT_EQ(s_Applied.resolutionRequests, 1);
    quality.SetMasterTextureLimit(3);
    EXPECT_EQ(s_Applied.textureLimits, (std::vector<int>{3}));
    EXPECT_EQ(s_Applied.resolutionRequests, 1);
}

// The index is clamped before it is saved, so 99 is remembered as 5 and -3 as 0.
TEST_F(QualitySettingsTest, SetQualityLevelClampsAndRemembersTheLevel)
{
    QualitySettings& quality = Defaults();
    quality.SetQualityLevel(99, false);
    EXPECT_EQ(quality.GetCurrentIndex(), 5);
    EXPECT_EQ(m_Preferences.GetInt(QualitySettings::kPreferenceKey, -1), 5);
    quality.SetQualityLevel(-3, false);
    EXPECT_EQ(quality.GetCurrentIndex(), 0);
    // The key is written out here to pin its text. If the constant were changed, levels saved
    // under the old key would no longer be found.
    EXPECT_EQ(m_Preferences.GetInt("VelkaGraphicsQuality", -1), 0);
    // One apply per call. The first call counts although level 5 was already current, so
    // SetQualityLevel has no shortcut for an unchanged index.
    EXPECT_EQ(s_Applied.aniso, (std::vector<int>{2, 0}));
}

TEST_F(QualitySettingsTest, TheScreenIsReappliedOnlyWithTheFlagAndWhenAAOrVSyncDiffer)
{
    QualitySettings& quality = Defaults();
    // Levels 4 and 5 differ in more than pixel lights; make 0 and 1 differ in
    // pixel lights only.
    struct Case
    {
        int from, to;
        bool flag;
        int requests;
    };
    // By the default table, vSync goes from 0 to 1 between levels 2 and 3, and anti-aliasing from
    // 0 to 2 between 3 and 4. The other neighbouring levels agree in both, so they need no request
    // even with the flag. The two rows without the flag cross the same borders and still expect
    // none.
    const Case cases[] = {{0, 1, true, 0},  {1, 2, true, 0},  {2, 3, true, 1}, {3, 4, true, 1},
                          {4, 3, false, 0}, {3, 2, false, 0}, {4, 5, true, 0}};
    for (const Case& c : cases)
    {
        // Moves to the starting level without touching the screen. The counter is then cleared, so
        // only the second call is measured.
        quality.SetQualityLevel(c.from, false);
        s_Applied.resolutionRequests = 0;
        quality.SetQualityLevel(c.to, c.flag);
        EXPECT_EQ(s_Applied.resolutionRequests, c.requests) << c.from << " -> " << c.to << " flag " << c.flag;
    }
    // The request repeats the resolution reported by the hook: re-applying keeps the screen size.
    EXPECT_EQ(s_Applied.lastRequest.width, 1600);
    EXPECT_TRUE(s_Applied.lastRequest.fullScreen);

    // The VR device hears of it only when the player settings allow VR.
    s_Applied.vrInstalled = true;
    // Freshly installed settings do not allow VR. The step from 2 to 3 changes vSync and so
    // re-applies the screen, yet the device is not told. Once VR is allowed, the step back to 2
    // notifies it once.
    PlayerSettings& player = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    quality.SetQualityLevel(2, false);
    quality.SetQualityLevel(3, true);
    EXPECT_EQ(s_Applied.vrNotifications, 0);
    player.virtualRealitySupported = true;
    quality.SetQualityLevel(2, true);
    EXPECT_EQ(s_Applied.vrNotifications, 1);
}

// The level that reaches the LOD hook is the larger of the current level's maximum and the
// stripped one. Level 0 asks for 0, but 2 is stripped, so 2 is applied; level 1 asks for 5, which
// is already above 2 and passes unchanged.
TEST_F(QualitySettingsTest, LODSettingsRespectTheStrippedMaximumWhileTheWorldPlays)
{
    StoredQualitySettings stored;
    stored.levels.resize(2);
    stored.levels[0].maximumLODLevel = 0;
    stored.levels[1].maximumLODLevel = 5;
    stored.levels[0].lodBias = 0.5f;
    stored.strippedMaximumLODLevel = 2;
    QualitySettings* quality = Load(stored);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(s_Applied.maximumLOD, (std::vector<int>{2}));
    EXPECT_EQ(s_Applied.lodBias, (std::vector<float>{0.5f}));
    quality->SetQualityLevel(1, false);
    EXPECT_EQ(s_Applied.maximumLOD.back(), 5);

    s_Applied.lodManager = false;
    s_Applied.maximumLOD.clear();
    quality->SetQualityLevel(0, false);
    EXPECT_TRUE(s_Applied.maximumLOD.empty()) << "no LOD group manager";
    // The load and both level changes each applied the anisotropic limit, which makes three. A
    // missing LOD group manager skips only the LOD part of the apply.
    EXPECT_EQ(s_Applied.aniso.size(), 3u);
}

// A remembered level decides over the index stored in the file, but it may come from a longer or
// shorter list of levels and is clamped to this one: 12 gives 5, -2 gives 0, and 3 stays.
TEST_F(QualitySettingsTest, TheRememberedLevelIsClampedWhenTheManagerWakes)
{
    for (const int remembered : {12, -2, 3})
    {
        // Must be set before Load, since the preference is read while the manager wakes.
        m_Preferences.SetInt(QualitySettings::kPreferenceKey, remembered);
        StoredQualitySettings stored;
        stored.levels = SixLevels();
        QualitySettings* quality = Load(stored);
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(quality->GetCurrentIndex(), std::clamp(remembered, 0, 5)) << remembered;
    }
}

TEST_F(QualitySettingsTest, TheAfterLoadApplyIsLightAndNeedsLoadedSettings)
{
    // With no settings loaded this has to return without calling a hook.
    ApplyQualitySettingsAfterLoad();
    EXPECT_TRUE(s_Applied.aniso.empty());
    Defaults();
    ApplyQualitySettingsAfterLoad();
    // Exactly one entry, so Defaults itself applied nothing. The 2 belongs to the Fantastic level,
    // which Reset makes current.
    EXPECT_EQ(s_Applied.aniso, (std::vector<int>{2}));
    EXPECT_EQ(s_Applied.resolutionRequests, 0);
    EXPECT_EQ(GetShadowDistance(), 150.0f);
}

// A streamed read relies on the order of the fields alone, so moving one in the transfer would
// break existing files. This test fixes the order and flags at both levels of the tree.
TEST_F(QualitySettingsTest, TheTypeTreeCarriesTheStoredOrderAndMetaFlags)
{
    QualitySettings& quality = Defaults();
    SerializedFileDescription description;
    AddObjectToDescription(description, quality, 1);
    ASSERT_EQ(description.types.size(), 1u);
    const TypeTree& tree = description.types[0].tree;
    std::vector<std::string> top;
    // Walks only the direct children of the root. The mask keeps the low twelve bits of the flags,
    // so higher bits do not affect the comparison.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        top.push_back(std::string(child.Name()) + " " + std::to_string(child.GetNode().m_MetaFlag & 0xFFF));
    EXPECT_EQ(top, (std::vector<std::string>{"m_CurrentQuality 2048", "m_QualitySettings 2048", "m_StrippedMaximumLODLevel 0"}));

    // The level's fields, with vSyncCount after the four bools.
    std::vector<std::string> fields;
    // Goes through all nodes but keeps those whose direct parent is a QualitySetting, which leaves
    // out the parts of nested values such as the components of a split. The root has no parent, so
    // that is checked before the parent's type is read.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (!node.Parent().IsNull() && std::string(node.Parent().Type()) == "QualitySetting")
            fields.push_back(std::string(node.Name()) + " " + std::to_string(node.GetNode().m_MetaFlag & 0xFFF));
    }
    // The tree describes the element type once, so the six default levels still give 22 fields and
    // not six times as many.
    ASSERT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields[15], "softVegetation 2049");
    EXPECT_EQ(fields[17], "billboardsFaceCameraPosition 2048");
    EXPECT_EQ(fields[18], "vSyncCount 2048");
    EXPECT_EQ(fields[21], "particleRaycastBudget 2048");
}

// The shadow levels of the fixture read back in both byte orders, streamed
// and through the type tree, with every shadow field as written.
TEST_F(QualitySettingsTest, ShadowLevelsReadInBothByteOrdersWithAndWithoutTypeTrees)
{
    // The values have to be ones the consistency pass leaves alone, or they would not read back as
    // written: a level with 3 cascades, for example, would return with 2.
    const std::vector<StoredQualityLevel> levels = MakeShadowQualityLevels();
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big endian " << bigEndian << " trees " << trees);
            StoredQualitySettings stored;
            stored.levels = levels;
            // Needs at least four levels in the list, and level 3 has to be the one with 4
            // cascades for the last check.
            stored.currentQuality = 3;
            SettingsFileFixture fixture(bigEndian, trees);
            fixture.AddQualitySettings(1, stored);
            QualitySettings* quality = LoadObject<QualitySettings>(WriteSettingsFile(fixture), 1);
            ASSERT_NE(quality, nullptr);
            ASSERT_EQ(quality->GetLevelCount(), int(levels.size()));
            for (size_t i = 0; i < levels.size(); ++i)
            {
                const QualitySetting& level = quality->GetLevels()[i];
                EXPECT_EQ(level.name, levels[i].name) << i;
                EXPECT_EQ(level.shadows, levels[i].shadows) << i;
                EXPECT_EQ(level.shadowProjection, levels[i].shadowProjection) << i;
                EXPECT_EQ(level.shadowCascades, levels[i].shadowCascades) << i;
                EXPECT_EQ(level.shadowDistance, levels[i].shadowDistance) << i;
            }
            EXPECT_EQ(quality->GetCurrent().shadowCascades, 4);
        }
}
