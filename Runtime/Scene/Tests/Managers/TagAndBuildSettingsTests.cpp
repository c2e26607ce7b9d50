// The tag manager and the build settings: lookup tables over the defaults
// and over stored forms (tag manager versions 1 and 2, build settings with
// unsorted hashes) written by the fixture writer and loaded through the
// persistent manager, with the messages they log.
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

class TagManagerTest : public ManagerTest
{
protected:
    TagManager* Defaults()
    {
        auto* tags = static_cast<TagManager*>(Object::Produce(CLASS_ID(TagManager), 0, kMemBaseObject, kObjectCreationLocked));
        tags->Reset();
        return tags;
    }
    TagManager* Load(const StoredTagManager& stored, bool typeTrees, bool bigEndian = false)
    {
        ManagerFileFixture fixture(bigEndian, typeTrees);
        fixture.AddTagManager(1, stored);
        return LoadObject<TagManager>(WriteFile(fixture), 1);
    }
    static std::vector<VelkaStr> Layers(std::initializer_list<std::pair<int, const char*>> named)
    {
        std::vector<VelkaStr> layers(32);
        for (const auto& [layer, name] : named)
            layers[size_t(layer)] = name;
        return layers;
    }
};

class BuildSettingsTest : public ManagerTest
{
protected:
    BuildSettings* Load(const StoredBuildSettings& stored, bool typeTrees, bool bigEndian = false)
    {
        ManagerFileFixture fixture(bigEndian, typeTrees);
        fixture.AddBuildSettings(1, stored);
        return LoadObject<BuildSettings>(WriteFile(fixture), 1);
    }
};

std::vector<const char*> g_LoadedPlugins;
bool RecordPlugin(const char* name)
{
    g_LoadedPlugins.push_back(name);
    return true;
}
} // namespace

TEST_F(TagManagerTest, DefaultsNameTheBuiltInTagsLayersAndSortingLayer)
{
    TagManager& tags = *Defaults();
    struct TagCase
    {
        const char* name;
        int number;
    } tagCases[] = {{"Untagged", 0}, {"Respawn", 1},        {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5},
                    {"Player", 6},   {"GameController", 7}, {"Enemy", -1}, {"", -1}};
    for (const TagCase& c : tagCases)
    {
        EXPECT_EQ(tags.StringToTag(c.name), c.number) << c.name;
        if (c.number >= 0)
        {
            EXPECT_EQ(tags.TagToString(c.number), c.name);
        }
    }
    EXPECT_EQ(tags.TagToString(4), "");
    EXPECT_EQ(tags.TagToString(20000), "");

    const char* layerNames[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (unsigned layer = 0; layer < 8; ++layer)
        EXPECT_EQ(tags.LayerToString(layer), layerNames[layer]) << layer;
    EXPECT_EQ(tags.StringToLayer("Water"), 4);
    EXPECT_EQ(tags.StringToLayer("UI"), 5);
    EXPECT_EQ(tags.StringToLayer(""), -1); // nothing registers empty names before a load
    LogCapture log;
    EXPECT_EQ(tags.LayerToString(32), "");
    EXPECT_EQ(log.Messages(LogType_Error), Strings{"Layer index out of bounds"});

    EXPECT_EQ(tags.GetSortingLayerCount(), 1);
    EXPECT_EQ(tags.GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(tags.GetSortingLayerNameFromUniqueID(0), "Default");
    EXPECT_EQ(tags.GetSortingLayerNameFromUniqueID(5), "<unknown layer>");
    EXPECT_TRUE(tags.IsSortingLayerUniqueIDValid(0));
    EXPECT_FALSE(tags.IsSortingLayerUniqueIDValid(5));
}

TEST_F(TagManagerTest, StoredTagsAndLayersRegisterAfterTheBuiltInOnes)
{
    StoredTagManager stored;
    stored.tags = {"Enemy", "", "Boss", "Player"};
    stored.layers = Layers({{4, "NotWater"}, {8, "Ground"}, {10, "Ground"}, {11, "Sky"}});
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type tree" : "streamed");
        LogCapture log;
        TagManager* tags = Load(stored, typeTrees, !typeTrees);
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->StringToTag("Enemy"), 20000);
        EXPECT_EQ(tags->StringToTag("Boss"), 20001); // the empty name used no number
        EXPECT_EQ(tags->TagToString(20002), "Player");
        EXPECT_EQ(tags->StringToTag("Player"), 6);
        EXPECT_EQ(tags->LayerToString(4), "Water");
        EXPECT_EQ(tags->StringToLayer("NotWater"), -1);
        EXPECT_EQ(tags->StringToLayer("Ground"), 8);
        EXPECT_EQ(tags->LayerToString(10), "Ground");
        EXPECT_EQ(tags->StringToLayer("Sky"), 11);
        EXPECT_EQ(tags->StringToLayer(""), 9); // unnamed user layers register the empty name
        EXPECT_EQ(log.Messages(LogType_Log),
                  (Strings{"Default GameObject Tag: Player already registered", "Default GameObject BitMask: Ground already registered"}));
    }
}

TEST_F(TagManagerTest, VersionOneStoresOneFieldPerLayer)
{
    StoredTagManager stored;
    stored.version = 1;
    stored.tags = {"Enemy"};
    stored.layers = Layers({{2, "Renamed"}, {9, "Water2"}, {31, "Last"}});
    TagManager* tags = Load(stored, true);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->StringToTag("Enemy"), 20000);
    EXPECT_EQ(tags->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(tags->StringToLayer("Water2"), 9);
    EXPECT_EQ(tags->LayerToString(31), "Last");
    EXPECT_EQ(tags->StringToLayer(""), 8);
}

TEST_F(TagManagerTest, AShortLayerListLeavesTheRestUnnamed)
{
    StoredTagManager stored;
    stored.layers = {"a", "b", "c", "d", "e", "f", "g", "h", "Ground"};
    TagManager* tags = Load(stored, false);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->LayerToString(8), "Ground");
    EXPECT_EQ(tags->LayerToString(9), "");
    EXPECT_EQ(tags->StringToLayer(""), 9);
    EXPECT_EQ(tags->LayerToString(0), "Default");
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToTheDefaultLayer)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<VelkaStr, uint32_t>> stored;
        std::vector<uint32_t> ids; // in list order afterwards
        int defaultIndex;
    } cases[] = {
        {"without a default", {{"Back", 7}, {"Front", 9}}, {0, 7, 9}, 0},
        {"default third, renamed", {{"Far", 3}, {"Near", 4}, {"Middle", 0}, {"Top", 5}}, {3, 4, 0, 5}, 2},
        {"empty", {}, {0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredTagManager stored;
        stored.sortingLayers = c.stored;
        TagManager* tags = Load(stored, true);
        ASSERT_NE(tags, nullptr);
        std::vector<uint32_t> ids;
        for (int i = 0; i < tags->GetSortingLayerCount(); ++i)
            ids.push_back(tags->GetSortingLayerUniqueID(i));
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(tags->GetDefaultSortingLayerIndex(), c.defaultIndex);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const int value = ids[i] == 0 ? 0 : int(i) - c.defaultIndex;
            EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(ids[i]), value);
            const VelkaStr name = tags->GetSortingLayers()[i].name;
            EXPECT_EQ(tags->GetSortingLayerValueFromName(name), int(i) - c.defaultIndex) << name;
            EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName(name), ids[i]);
            EXPECT_TRUE(tags->IsSortingLayerUniqueIDValid(ids[i]));
        }
        EXPECT_EQ(tags->GetSortingLayerNameFromUniqueID(0), "Default");
        EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(999), 0);
        EXPECT_EQ(tags->GetSortingLayerValueFromName(""), 0);
        EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName("Nowhere"), 0u);
    }
    StoredTagManager third;
    third.sortingLayers = {{"Far", 3}, {"Near", 4}, {"Middle", 0}};
    EXPECT_EQ(Load(third, false)->GetSortingLayerValueFromUniqueID(3), -2);
}

TEST_F(TagManagerTest, WritingKeepsUserTagsUpTo30000AndTheLayers)
{
    TagManager& tags = *Defaults();
    tags.RegisterTag(20000, "Enemy");
    tags.RegisterTag(30000, "Edge");
    tags.RegisterTag(30001, "Beyond");
    tags.RegisterTag(500, "Odd");
    tags.RegisterLayer(12, "Water12");
    SerializeByteArray bytes;
    WriteObjectToBytes(tags, bytes, 0);
    auto& copy = *static_cast<TagManager*>(Object::Produce(CLASS_ID(TagManager), 0, kMemBaseObject, kObjectCreationLocked));
    ReadObjectFromBytes(copy, bytes, 0);
    EXPECT_EQ(copy.StringToTag("Enemy"), 20000);
    EXPECT_EQ(copy.StringToTag("Edge"), 20001); // renumbered in order
    EXPECT_EQ(copy.StringToTag("Beyond"), -1);
    EXPECT_EQ(copy.StringToTag("Odd"), -1);
    EXPECT_EQ(copy.StringToLayer("Water12"), 12);
}

TEST_F(TagManagerTest, TagLookupsForGameObjectsAskTheLoadedTagManager)
{
    EXPECT_EQ(TagIndexOfName("Player"), -1); // no tag manager yet
    StoredTagManager stored;
    stored.tags = {"Boss"};
    SetManagerPtrInContext(ManagerContext::kTagManager, Load(stored, true));
    EXPECT_EQ(TagIndexOfName("Player"), 6);
    EXPECT_EQ(TagIndexOfName("Boss"), 20000);
    EXPECT_EQ(TagIndexOfName("Nobody"), -1);
    EXPECT_EQ(TagIndexOfNameForScripts("Boss"), 20000);
}

TEST_F(BuildSettingsTest, ScenesBecomeLevelsAndNamesLookUpIgnoringCase)
{
    StoredBuildSettings stored;
    stored.scenes = {"Scenes/Main.scn", "Other/Level.scn", "Deep/Path/Boss.Fight.scn"};
    stored.version = "5.2.4f1";
    stored.flags[0] = 7; // a reserved byte is kept as stored
    stored.flags[BuildSettings::kHasShadows] = 0;
    stored.graphicsAPIs = {17, 2};
    stored.preloadedPlugins = {"alpha", "beta"};
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type tree" : "streamed");
        BuildSettings* build = Load(stored, typeTrees, typeTrees);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->m_Levels, (std::vector<VelkaStr>{"mainData", "level0", "level1"}));
        struct Case
        {
            int index;
            const char* level;
            const char* scene;
        } cases[] = {{0, "mainData", "Main"}, {1, "level0", "Level"}, {2, "level1", "Boss.Fight"}, {-1, "", ""}, {3, "", ""}};
        for (const Case& c : cases)
        {
            EXPECT_EQ(build->GetLevelPathName(c.index), c.level) << c.index;
            EXPECT_EQ(build->GetSceneName(c.index), c.scene) << c.index;
        }
        EXPECT_EQ(build->GetSceneIndex("level"), 1);
        EXPECT_EQ(build->GetSceneIndex("MAIN"), 0);
        EXPECT_EQ(build->GetSceneIndex("Boss.fight"), 2);
        EXPECT_EQ(build->GetSceneIndex("Boss"), -1);
        EXPECT_EQ(build->GetNumericVersion(), 0x05248001);
        EXPECT_EQ(build->m_Flags[0], 7);
        EXPECT_FALSE(build->GetFlag(BuildSettings::kHasShadows));
        EXPECT_TRUE(build->GetFlag(BuildSettings::kUsesOnMouseEvents));
        EXPECT_EQ(build->m_GraphicsAPIs, (std::vector<int32_t>{17, 2}));
    }

    // The plug-ins load through the hook when the after-preload callbacks run.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, Load(stored, true));
    g_LoadedPlugins.clear();
    {
        HookOverride<&GetSceneHooks, &SetSceneHooks> hooks([](SceneHooks& h) { h.loadNativePlugin = &RecordPlugin; });
        GlobalCallbacks::Get().afterPreloadGlobalManagers.Invoke();
    }
    ASSERT_EQ(g_LoadedPlugins.size(), 2u);
    EXPECT_STREQ(g_LoadedPlugins[0], "alpha");
    EXPECT_STREQ(g_LoadedPlugins[1], "beta");
    uint32_t registered = 0;
    for (uint32_t i = 0; i < GlobalCallbacks::Get().afterPreloadGlobalManagers.GetNumRegistered(); ++i)
        registered += GlobalCallbacks::Get().afterPreloadGlobalManagers.GetCallback(i) == &PreloadBuildSettingsPlugins;
    EXPECT_EQ(registered, 1u); // however many build settings were made
}

TEST_F(BuildSettingsTest, EmptyScenesGiveOneLevelAndDefaultsHold)
{
    BuildSettings* build = Load({}, true);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->m_Levels, std::vector<VelkaStr>{"mainData"});
    EXPECT_EQ(build->scenes, std::vector<VelkaStr>{""});
    EXPECT_EQ(build->GetSceneName(0), "");
    EXPECT_EQ(build->GetLevelPathName(1), "");
    EXPECT_EQ(build->m_Version, "1.6.0");
    EXPECT_EQ(build->GetNumericVersion(), GetNumericVersion("1.6.0"));

    auto& fresh = *static_cast<BuildSettings*>(Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_EQ(fresh.GetNumericVersion(), GetNumericVersion("1.6.0"));
    for (int flag = 0; flag < BuildSettings::kFlagCount; ++flag)
    {
        const bool on = flag == 7 || flag == 8 || flag == 9 || flag == 11 || flag == 12 || flag == 13;
        EXPECT_EQ(fresh.GetFlag(BuildSettings::Flag(flag)), on) << flag;
    }
}

TEST_F(BuildSettingsTest, HashesStoredOutOfOrderAreStillFound)
{
    StoredBuildSettings stored;
    stored.classHashes = {{141, Hash128(1, 0, 0, 0)}, {5, Hash128(2, 0, 0, 0)}, {78, Hash128(3, 0, 0, 0)}, {1, Hash128(4, 0, 0, 0)}};
    const Hash128 keyHigh(0, 0, 5, 0), keyLow(9, 0, 0, 0), keyMiddle(0, 0, 0, 1);
    stored.scriptHashes = {{keyHigh, Hash128(10, 0, 0, 0)}, {keyLow, Hash128(11, 0, 0, 0)}, {keyMiddle, Hash128(12, 0, 0, 0)}};
    for (bool typeTrees : {true, false})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << typeTrees << bigEndian);
            BuildSettings* build = Load(stored, typeTrees, bigEndian);
            ASSERT_NE(build, nullptr);
            for (const auto& [classID, hash] : stored.classHashes)
                EXPECT_EQ(build->GetClassHash(classID), hash) << classID;
            for (const auto& [key, value] : stored.scriptHashes)
                EXPECT_EQ(build->GetScriptHash(key), value);
            EXPECT_FALSE(build->GetClassHash(4).IsValid());
            EXPECT_FALSE(build->GetScriptHash(Hash128(9, 0, 0, 1)).IsValid());
        }
}
