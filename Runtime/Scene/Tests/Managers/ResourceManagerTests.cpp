// The resource manager read from a fixture file (path queries, duplicate
// keys, records stored out of order, dependency orders, script-first
// preloading, a chain of a million records) and the built-in resource
// catalogue over a fixture built-in file.
#include "Runtime/Scene/Tests/Managers/SettingsTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr SInt64 kA = 10, kS = 11, kB = 12, kS2 = 13, kC = 14, kManager = 1;

class ResourceManagerTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SettingsFileFixture fixture(false, true);
        StoredResourceManager stored;
        stored.container = {{"assets/a", kA}, {"Assets/Upper", kB}, {"assets/a", kC}, {"assets/\xc3\xa9", kS}};
        // Records for C, A and B, whose instance IDs are made to run high,
        // low, middle below: stored out of order.
        stored.dependencies = {{kC, {kA}}, {kA, {kS, kB}}, {kB, {kS2}}};
        fixture.AddResourceManager(kManager, stored);
        fixture.AddDummyAsset(kA, 21, "A");
        fixture.AddDummyAsset(kS, 115, "S");
        fixture.AddDummyAsset(kB, 28, "B");
        fixture.AddDummyAsset(kS2, 115, "S2");
        fixture.AddDummyAsset(kC, 43, "C");
        m_Path = WriteSettingsFile(fixture);
        for (SInt64 localID : {kA, kS, kS2, kB, kC})
            ID(localID);
        m_Resources = LoadObject<ResourceManager>(m_Path, kManager);
        ASSERT_NE(m_Resources, nullptr);
        // The read brought the referenced assets in with it; unload them
        // (they stay loadable) so the preload below starts from nothing.
        for (SInt64 localID : {kA, kS, kS2, kB, kC})
            if (Object* asset = Object::IDToPointer(ID(localID)))
                DeleteObjectUnlocked(asset);
        DummyAssetsWoken().clear();
    }
    int ID(SInt64 localID) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Path.c_str(), localID); }
    std::vector<int> IDs(std::initializer_list<SInt64> localIDs)
    {
        std::vector<int> ids;
        for (SInt64 localID : localIDs)
            ids.push_back(ID(localID));
        return ids;
    }
    static std::vector<int> RangeIDs(ResourceManager::range range)
    {
        std::vector<int> ids;
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    std::string m_Path;
    ResourceManager* m_Resources = nullptr;
};

using ResourceWalkTest = SettingsTest;

class BuiltinResourceTest : public SettingsTest
{
protected:
    void Prepare(const std::vector<SInt64>& missing = {}, const std::vector<SInt64>& wrongClass = {})
    {
        SerializeByteArray bytes;
        WriteBuiltinResourceFile(bytes, missing, wrongClass);
        m_File = m_Folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(m_File.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", m_File.c_str());
    }
    int BuiltinID(SInt64 localID)
    {
        return GetPersistentManager().GetInstanceIDFromPathAndFileID(BuiltinResourceManager::kResourceFilePath, localID);
    }

    TemporaryFolder m_Folder{"velka-builtin"};
    std::string m_File;
};

std::string MissingText(const char* name) { return std::string("The resource ") + name + " could not be loaded from the resource file!"; }
} // namespace

TEST_F(ResourceManagerTest, PathQueriesLowerOnlyAsciiLettersAndKeepTheOrderRead)
{
    struct Case
    {
        const char* query;
        std::vector<SInt64> expected;
    };
    const Case cases[] = {
        {"ASSETS/A", {kA, kC}},  {"assets/a", {kA, kC}},    {"Assets/A", {kA, kC}},
        {"Assets/Upper", {}}, // stored with capitals: no lower-cased query can match it
        {"assets/upper", {}},    {"assets/\xc3\xa9", {kS}}, {"ASSETS/\xc3\xa9", {kS}},
        {"assets/\xc3\x89", {}}, // a non-ASCII capital stays as it is
        {"assets", {}},          {"assets/a/", {}},         {"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> expected;
        for (SInt64 localID : c.expected)
            expected.push_back(ID(localID));
        EXPECT_EQ(RangeIDs(m_Resources->GetPathRange(c.query)), expected) << c.query;
    }
    // Keys in byte order, equal keys as read.
    std::vector<std::string> keys;
    for (auto it = m_Resources->GetAll().first; it != m_Resources->GetAll().second; ++it)
        keys.push_back(it->first.c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"Assets/Upper", "assets/a", "assets/a", "assets/\xc3\xa9"}));
    EXPECT_EQ(RangeIDs(m_Resources->GetAll()), IDs({kB, kA, kC, kS}));
}

TEST_F(ResourceManagerTest, RecordsReadOutOfOrderAreSortedAndFoundDepthFirst)
{
    const auto& records = m_Resources->GetDependencyRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].m_Object.GetInstanceID(), ID(kA));
    EXPECT_EQ(records[2].m_Object.GetInstanceID(), ID(kC));

    struct Case
    {
        SInt64 asset;
        std::vector<SInt64> expected;
    };
    for (const Case& c : {Case{kA, {kA, kS, kB, kS2}}, Case{kB, {kB, kS2}}, Case{kC, {kC, kA, kS, kB, kS2}}, Case{kS, {kS}}})
    {
        std::vector<int> list;
        m_Resources->GetDependencies(ID(c.asset), list);
        std::vector<int> expected;
        for (SInt64 localID : c.expected)
            expected.push_back(ID(localID));
        EXPECT_EQ(list, expected) << c.asset;
    }
    // Appending to a list that already holds an ID skips it and what only it leads to.
    std::vector<int> list = {ID(kB)};
    m_Resources->GetDependencies(ID(kA), list);
    EXPECT_EQ(list, IDs({kB, kA, kS}));
}

TEST_F(ResourceManagerTest, PreloadLoadsScriptsOfTheWholeSetFirstAndNeverTheAssetItself)
{
    m_Resources->PreloadDependencies(ID(kA));
    EXPECT_EQ(DummyAssetsWoken(), (std::vector<VelkaStr>{"S", "S2", "B"}));
    EXPECT_EQ(Object::IDToPointer(ID(kA)), nullptr);
    EXPECT_EQ(Object::IDToPointer(ID(kC)), nullptr);

    // An asset without a record has nothing to preload.
    DummyAssetsWoken().clear();
    m_Resources->PreloadDependencies(ID(kS2));
    m_Resources->PreloadDependencies(ID(kC) + 1000);
    EXPECT_TRUE(DummyAssetsWoken().empty());
}

TEST_F(ResourceWalkTest, CyclesDuplicatesAndMissingRecords)
{
    ResourceManager& resources = Install<ResourceManager>(ManagerContext::kResourceManager);
    resources.AddDependency(5, {6});
    resources.AddDependency(2, {1, 1});
    resources.AddDependency(1, {2});
    resources.AddDependency(5, {9}); // a second record for 5: the first read is found
    resources.SortDependencies();
    struct Case
    {
        int asset;
        std::vector<int> expected;
    };
    for (const Case& c : {Case{1, {1, 2}}, Case{2, {2, 1}}, Case{5, {5, 6}}, Case{77, {77}}})
    {
        std::vector<int> list;
        resources.GetDependencies(c.asset, list);
        EXPECT_EQ(list, c.expected) << c.asset;
    }
}

TEST_F(ResourceWalkTest, AMillionRecordChainIsWalkedWithoutRecursion)
{
    constexpr int kLength = 1000000;
    ResourceManager& resources = Install<ResourceManager>(ManagerContext::kResourceManager);
    // Stored back to front, as a file may list them.
    for (int id = kLength; id >= 1; --id)
        resources.AddDependency(id, {id + 1});
    resources.SortDependencies();
    std::vector<int> list;
    resources.GetDependencies(1, list);
    ASSERT_EQ(list.size(), size_t(kLength) + 1);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != int(i) + 1)
            FAIL() << "position " << i << " holds " << list[i];
    // Nothing is loadable here; the walk still visits the whole chain.
    resources.PreloadDependencies(1);
}

TEST(ResourcePathMatches, AFolderEndsAtASeparatorAndLettersIgnoreCase)
{
    struct Case
    {
        const char* stored;
        const char* requested;
        bool matches;
    };
    const Case cases[] = {
        {"ui/button", "ui", true},  {"ui/button", "UI", true},
        {"UI/Button", "ui/", true}, {"uiextra/button", "ui", false},
        {"ui", "ui", true},         {"ui", "ui/", false},
        {"u", "ui", false},         {"anything", "", true},
        {"ui/a/b", "ui/a", true},   {"\xc3\x89t\xc3\xa9/x", "\xc3\xa9t\xc3\xa9", false}, // only A-Z fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourcePathMatches(c.stored, c.requested), c.matches) << c.stored << " / " << c.requested;
}

TEST_F(BuiltinResourceTest, LookupsNeedTheExactNameAndClassThenTheDerivationTest)
{
    Prepare();
    InitializeBuiltinResources();
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    ASSERT_EQ(builtins.GetResources().size(), 74u);
    struct Case
    {
        int classID;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {28, "Arial.ttf", true},
        {128, "Arial.ttf", true},
        {21, "Arial.ttf", true},
        {48, "Arial.ttf", false},
        {28, "arial.ttf", false},
        {27, "Soft.psd", false}, // the base class is not the entry's class
        {28, "Soft.psd", true},
        {28, "GameSkin/slidert humb hover.png", true},
        {28, "GameSkin/slider thumb hover.png", false},
        {115, "GUISkin", true},
        {114, "GameSkin/GameSkin.guiskin", true},
        {43, "Quad.fbx", true},
        {48, "Internal-ErrorShader.shader", true},
        {48, "No-Such.shader", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.classID << " " << c.name);
        LogCapture log;
        Object* object = builtins.GetResource(c.classID, c.name);
        if (c.found)
        {
            ASSERT_NE(object, nullptr);
            EXPECT_STREQ(object->GetName(), c.name);
            EXPECT_EQ(int(object->GetClassID()), c.classID);
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{MissingText(c.name)}));
        }
    }
}

TEST_F(BuiltinResourceTest, TheCatalogueBindsNamesToTheirLocalIDsWithoutLoading)
{
    Prepare();
    const int before = Object::GetLoadedObjectCount();
    InitializeBuiltinResources();
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
    struct Row
    {
        int classID;
        const char* name;
        SInt64 localID;
    };
    const Row rows[] = {{48, "Internal-ErrorShader.shader", 17},
                        {28, "Soft.psd", 10001},
                        {28, "GameSkin/slidert humb hover.png", 11012},
                        {115, "GUISkin", 12001},
                        {21, "Arial.ttf", 10100},
                        {128, "Arial.ttf", 10102},
                        {43, "Sphere.fbx", 10200},
                        {48, "Internal-BlitScaleCopy.shader", 111},
                        {28, "GameSkin/textfield hover.png", 11026}};
    for (const Row& row : rows)
    {
        const int id = builtins.GetResourceInstanceID(row.classID, row.name);
        EXPECT_GT(id, 0) << row.name;
        EXPECT_EQ(id, BuiltinID(row.localID)) << row.name;
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << row.name;
    }
    EXPECT_EQ(builtins.GetResourceInstanceID(28, "Missing.psd"), 0);
    EXPECT_EQ(builtins.GetResourceInstanceID(27, "Soft.psd"), 0);
    // Sorted by name bytes, then class ID.
    const auto& table = builtins.GetResources();
    for (size_t i = 1; i < table.size(); ++i)
    {
        const int c = std::strcmp(table[i - 1].name, table[i].name);
        EXPECT_TRUE(c < 0 || (c == 0 && table[i - 1].classID < table[i].classID)) << table[i].name;
    }
}

TEST_F(BuiltinResourceTest, BeforeTheTableOnlySixNamesProceedAndAfterDestroyEverythingFails)
{
    Prepare();
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    {
        LogCapture log;
        EXPECT_EQ(builtins.GetResource(48, "Internal-ErrorShader.shader"), nullptr);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(builtins.GetResource(48, "Internal-Halo.shader"), nullptr);
        EXPECT_EQ(builtins.GetResource(28, "Soft.psd"), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{MissingText("Internal-Halo.shader"), MissingText("Soft.psd")}));
    }
    InitializeBuiltinResources();
    Object* font = builtins.GetResource(128, "Arial.ttf");
    ASSERT_NE(font, nullptr);
    const int fontID = font->GetInstanceID();
    EXPECT_EQ(builtins.GetResource(128, "Arial.ttf"), font) << "loaded once, then served from memory";

    builtins.DestroyAllResources();
    EXPECT_EQ(Object::IDToPointer(fontID), nullptr);
    LogCapture log;
    EXPECT_EQ(builtins.GetResource(128, "Arial.ttf"), nullptr);
    EXPECT_EQ(builtins.GetResource(48, "Internal-ErrorShader.shader"), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 2u);
    EXPECT_EQ(builtins.GetResourceInstanceID(28, "Soft.psd"), 0);
}

TEST_F(BuiltinResourceTest, AMissingOrMismatchedObjectFailsWithTheMessage)
{
    Prepare({10103}, {10001}); // no font texture; a mesh where Soft.psd should be
    InitializeBuiltinResources();
    LogCapture log;
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(28, "Arial.ttf"), nullptr);
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(28, "Soft.psd"), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{MissingText("Arial.ttf"), MissingText("Soft.psd")}));
    EXPECT_NE(GetBuiltinResourceManager().GetResource(128, "Arial.ttf"), nullptr);
}
