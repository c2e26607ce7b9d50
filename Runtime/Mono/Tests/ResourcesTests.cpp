// Loads by path from scripts on real Mono: the test game's "ResourceLoads"
// driver calls VelkaEngine.Resources over a catalogue whose entries name
// text assets, a script asset and a game object in two fixture files read
// on demand through the persistent manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThunks.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The text file.
constexpr SInt64 kWall = 10, kWallDependency = 11, kShared = 12, kDeep = 13, kOther = 14, kUpper = 15, kDeepDependency = 16, kScript = 20,
                 kDeepScript = 21;
// SetUp writes no object under this number to either file, so Text(kNotInFile) is an instance ID
// that can't be loaded. Keep it different from each ID above and below.
constexpr SInt64 kNotInFile = 99;
// The prefab file.
constexpr SInt64 kCrate = 40, kCrateTransform = 41;

// Each test gets newly written asset files and a catalogue of its own, installed in the manager
// context in place of the previous one. SetUp hands out instance IDs but loads none of the objects
// behind them, so a test can ask Object::IDToPointer afterwards which objects a load brought in.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ScriptComponentTest::SetUp());
        ASSERT_TRUE(m_Folder.IsValid());
        // The counter outlives the fixture, so file names don't repeat within the process: the
        // first test writes texts0.assets, the next texts1.assets. Instance IDs are looked up by
        // path, and a repeated path could bring back the IDs of an earlier test.
        const int file = s_Files++;
        m_Texts = m_Folder.PathOf("texts" + std::to_string(file) + ".assets");
        m_Prefabs = m_Folder.PathOf("prefabs" + std::to_string(file) + ".assets");

        ScriptFileFixture texts(false, true);
        const std::pair<SInt64, const char*> named[] = {
            {kWall, "wall"},   {kWallDependency, "wallDependency"}, {kShared, "shared"}, {kDeep, "deep"}, {kOther, "other"},
            {kUpper, "upper"}, {kDeepDependency, "deepDependency"}};
        // The asset "other" needs the explicit length of 5, because its text has a zero byte in
        // the middle and a plain C string would end after "ab". The rest hold the four bytes of
        // "text".
        for (const auto& [localID, name] : named)
            texts.AddTextAsset(localID, StoredTextAsset{name, localID == kOther ? VelkaStr("ab\0cd", 5) : VelkaStr("text"), ""});
        StoredMonoScript script;
        script.name = "Preloaded";
        script.className = "Preloaded";
        script.nameSpace = "ResourceLoads";
        script.assemblyName = "Assembly-CSharp.dll";
        texts.AddMonoScript(kScript, script);
        // The namespace and assembly name set above carry over to the second script; only its name
        // and class differ.
        script.name = script.className = "DeepPreloaded";
        texts.AddMonoScript(kDeepScript, script);
        SerializeByteArray bytes;
        texts.Write(bytes);
        ASSERT_TRUE(WriteBytesToFile(m_Texts.c_str(), bytes));

        SceneFileFixture prefabs(false, true);
        StoredGameObject crate;
        crate.localID = kCrate;
        crate.name = "crate";
        crate.components = {{CLASS_ID(Transform), kCrateTransform}};
        prefabs.Add(crate);
        StoredTransform transform;
        transform.localID = kCrateTransform;
        transform.gameObject = kCrate;
        prefabs.Add(transform);
        // The buffer still holds the text file, so it is emptied before the prefab file is written
        // into it.
        bytes.clear();
        prefabs.Write(bytes);
        ASSERT_TRUE(WriteBytesToFile(m_Prefabs.c_str(), bytes));

        // The class registered under 147 in these tests is a stand-in, so
        // the manager is made directly.
        m_Resources = static_cast<ResourceManager*>(
            Object::AllocateAndAssignInstanceID(ObjectProducer<ResourceManager>::Produce(kMemBaseObject, kObjectCreationLocked)));
        m_Resources->AddResource("texts/wall", Text(kWall));
        // Four entries share one key, and their order is what the tests rely on: an object the
        // file lacks, a null ID, a game object, then a text asset. A query for a TextAsset has to
        // get past the first three, while one for any Object stops at the crate.
        m_Resources->AddResource("texts/shared", Text(kNotInFile));
        m_Resources->AddResource("texts/shared", 0);
        m_Resources->AddResource("texts/shared", Prefab(kCrate));
        m_Resources->AddResource("texts/shared", Text(kShared));
        m_Resources->AddResource("texts/gone", Text(kNotInFile));
        m_Resources->AddResource("texts/sub/deep", Text(kDeep));
        // This key starts with "texts" but has no separator after it, so a LoadAll of the folder
        // "texts" must leave it out.
        m_Resources->AddResource("textsextra/other", Text(kOther));
        m_Resources->AddResource("Texts/Upper", Text(kUpper));
        m_Resources->AddResource("prefabs/crate", Prefab(kCrate));
        // A script is listed beside a text asset, so the tests cover dependencies of a different
        // class from the asset that needs them.
        m_Resources->AddDependency(Text(kWall), {Text(kWallDependency), Text(kScript)});
        m_Resources->AddDependency(Text(kDeep), {Text(kDeepScript), Text(kDeepDependency)});
        m_Resources->SortDependencies();
        // The previous manager is read before its slot is overwritten. TearDown puts it back, and
        // the fixture doesn't own it.
        m_Saved = GetManagerPtrFromContext(ManagerContext::kResourceManager);
        SetManagerPtrInContext(ManagerContext::kResourceManager, m_Resources);
    }

    // gtest runs this even after a fatal assertion in SetUp, so m_Resources can still be null
    // here. The context is switched back before the catalogue is deleted, so that it never points
    // to a deleted manager.
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kResourceManager, m_Saved);
        if (m_Resources != nullptr)
            DeleteObjectUnlocked(m_Resources);
        std::vector<int> loaded;
        for (SInt64 localID : {kCrate, kCrateTransform})
            loaded.push_back(Prefab(localID));
        for (SInt64 localID : {kWall, kWallDependency, kShared, kDeep, kOther, kUpper, kDeepDependency, kScript, kDeepScript})
            loaded.push_back(Text(localID));
        // Each ID is looked up just before its object is destroyed. An object that was never
        // loaded, or that has already gone with an earlier one, gives null and is passed over.
        for (int id : loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
    }

    // Gives the instance ID for an object of the text file without loading the object. That is why
    // tests can call it before a load and still find IDToPointer null.
    int Text(SInt64 localID) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Texts.c_str(), localID); }
    int Prefab(SInt64 localID) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Prefabs.c_str(), localID); }

    // Driver.Run(what, path, type) and its answer.
    static std::string Run(const char* what, const char* path, const char* type)
    {
        MonoClass* driver = GetMonoManager().GetMonoClass("Driver", "ResourceLoads");
        EXPECT_NE(driver, nullptr);
        if (driver == nullptr)
            return "(no driver)";
        // The arguments added below must match the three strings of Run in number and order.
        const ScriptingMethodMono run = FindScriptingMethod(driver, "Run", 3, kScriptingStaticMethodsOnly);
        EXPECT_FALSE(run.IsNull());
        ScriptingInvocation invocation(run);
        invocation.AddString(what);
        invocation.AddString(path);
        invocation.AddString(type);
        // The driver catches what the Resources calls throw and returns it as text, for example
        // "ArgumentException: Input path is null.". An exception that gets as far as this variable
        // is therefore a failure of the test itself.
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << what << " " << path;
        // A null result becomes "(none)", which can't be confused with "null", the driver's text
        // for a load that found nothing.
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : "(none)";
    }

    static inline int s_Files = 0;
    TemporaryFolder m_Folder{"velka-resources"};
    std::string m_Texts;
    std::string m_Prefabs;
    ResourceManager* m_Resources = nullptr;
    Object* m_Saved = nullptr;
};

// The strings are the arguments of Run, and the driver reads some of them specially. "null" passes
// a null reference, an empty type chooses the call without a type argument, and "<nul>" inside a
// path becomes a null character.
struct LoadCase
{
    const char* what;
    const char* path;
    const char* type;
    const char* expected;
};
} // namespace

TEST_F(ResourcesTest, LoadTakesTheFirstEntryOfThePathThatMatchesTheType)
{
    // The cases run in this order against one catalogue, and loaded objects stay loaded between
    // them. The "PREFABS/Crate" case depends on the crate cases before it, so moving it up would
    // change what it tests.
    const LoadCase cases[] = {
        {"Load", "Texts/Wall", "TextAsset", "TextAsset:wall"},
        {"Load", "texts/wall", "", "TextAsset:wall"}, // the path-only form asks for any object
        {"Load<TextAsset>", "TEXTS/WALL", "", "TextAsset:wall"},
        {"Load", "texts/wall", "Transform", "null"}, // a type the object is not
        {"Load", "texts/wall", "GameObject", "null"},
        // An object the file lacks and a null reference are skipped, then
        // a game object without a component of the type.
        {"Load", "texts/shared", "TextAsset", "TextAsset:shared"},
        {"Load", "texts/shared", "Object", "GameObject:crate"},
        // A game object answers with its component of the type.
        {"Load", "prefabs/crate", "Transform", "Transform:crate"},
        {"Load", "prefabs/crate", "Component", "Transform:crate"},
        {"Load", "prefabs/crate", "GameObject", "GameObject:crate"},
        {"Load", "prefabs/crate", "TextAsset", "null"},
        {"Load", "PREFABS/Crate", "", "GameObject:crate"}, // loaded by now: answered without a load
        {"Load", "Texts/Upper", "TextAsset", "null"},      // stored with capitals: no query reaches it
        {"Load", "Texts/Upper", "", "null"},
        {"Load", "texts/gone", "Object", "null"},
        {"Load", "texts/missing", "Object", "null"},
        {"Load", "texts", "TextAsset", "null"}, // a folder is no entry
        {"Load", "", "Object", "null"},
        {"Load", "texts/wall<nul>tail", "TextAsset", "TextAsset:wall"}, // the path ends at a null character
        {"Load", "texts/w\u00e4ll", "TextAsset", "null"},
        {"Load", "null", "TextAsset", "null"},
        {"Load", "texts/wall", "null", "NullReferenceException: (null)"},
        {"Load", "null", "null", "NullReferenceException: (null)"},
    };
    LogCapture log;
    for (const LoadCase& c : cases)
        EXPECT_EQ(Run(c.what, c.path, c.type), c.expected) << c.what << " \"" << c.path << "\" " << c.type;
}

TEST_F(ResourcesTest, LoadAllTakesEveryMatchAtOrUnderTheFolderInKeyOrder)
{
    // Keys are sorted by their bytes, so the capital T of "Texts/Upper" comes before each
    // lower-case key. Then "texts/shared" precedes "texts/sub/deep", which precedes "texts/wall".
    // It is the key that counts, not the asset's name.
    const char* const kTextsFolder = "[TextAsset:upper TextAsset:shared TextAsset:deep TextAsset:wall]";
    // Entries with the same key keep the order in which they were added, so the crate comes before
    // the text asset "shared". With an empty folder, "other" is last because '/' sorts before the
    // 'e' of "textsextra". Entries that can't be loaded, such as "texts/gone", are left out
    // without an error.
    const LoadCase cases[] = {
        // Folder paths compare without case, so the capitalised key is found.
        {"LoadAll", "texts", "TextAsset", kTextsFolder},
        {"LoadAll", "TEXTS/", "TextAsset", kTextsFolder},
        {"LoadAll", "texts", "", "[TextAsset:upper GameObject:crate TextAsset:shared TextAsset:deep TextAsset:wall]"},
        {"LoadAll", "texts/sub", "", "[TextAsset:deep]"},
        {"LoadAll", "texts/wall", "TextAsset", "[TextAsset:wall]"},
        {"LoadAll", "text", "TextAsset", "[]"}, // the match must end at a separator
        {"LoadAll", "", "TextAsset", "[TextAsset:upper TextAsset:shared TextAsset:deep TextAsset:wall TextAsset:other]"},
        {"LoadAll", "prefabs", "Transform", "[Transform:crate]"},
        {"LoadAll<Transform>", "prefabs", "", "[Transform:crate] Transform[]"},
        {"LoadAll", "texts", "Transform", "[Transform:crate]"},
        {"LoadAll", "nothing", "Object", "[]"},
        {"LoadAll", "null", "TextAsset", "ArgumentException: Input path is null."},
        {"LoadAll", "null", "null", "ArgumentException: Input path is null."}, // the path is checked first
        {"LoadAll", "texts", "null", "NullReferenceException: (null)"},
    };
    LogCapture log;
    for (const LoadCase& c : cases)
        EXPECT_EQ(Run(c.what, c.path, c.type), c.expected) << c.what << " \"" << c.path << "\" " << c.type;
}

TEST_F(ResourcesTest, DependenciesAreLoadedBeforeTheAssetIsHandedOut)
{
    // Without this check the later expectations would prove nothing, since the objects might have
    // been in memory already.
    for (SInt64 localID : {kWall, kWallDependency, kScript})
        ASSERT_EQ(Object::IDToPointer(Text(localID)), nullptr) << localID;
    LogCapture log;
    EXPECT_EQ(Run("Load", "texts/wall", "TextAsset"), "TextAsset:wall");
    for (SInt64 localID : {kWall, kWallDependency, kScript})
        EXPECT_NE(Object::IDToPointer(Text(localID)), nullptr) << localID;
    // Only the asset asked for and its dependencies.
    EXPECT_EQ(Object::IDToPointer(Text(kShared)), nullptr);

    // The load of the wall must not have touched the second group either, so LoadAll starts here
    // with its dependencies still unloaded.
    for (SInt64 localID : {kDeep, kDeepDependency, kDeepScript})
        ASSERT_EQ(Object::IDToPointer(Text(localID)), nullptr) << localID;
    EXPECT_EQ(Run("LoadAll", "texts/sub", "TextAsset"), "[TextAsset:deep]");
    for (SInt64 localID : {kDeepDependency, kDeepScript})
        EXPECT_NE(Object::IDToPointer(Text(localID)), nullptr) << localID;
}

// Loaded and wrapped before, its dependencies not: the asset is still handed
// out only after them.
TEST_F(ResourcesTest, AnAssetLoadedWithoutItsDependenciesGetsThemOnItsNextLoad)
{
    // Loading by instance ID goes round the catalogue, so the dependencies listed there are not
    // brought in. The loop below confirms it before the scripted load runs.
    Object* wall = InstanceIDToObjectUnchecked(Text(kWall));
    ASSERT_NE(wall, nullptr);
    // With the managed wrapper in place, Load has everything it needs to answer at once, which is
    // the shortcut that could leave out the dependencies.
    ASSERT_NE(Scripting::ScriptingWrapperFor(wall), nullptr);
    for (SInt64 localID : {kWallDependency, kScript})
        ASSERT_EQ(Object::IDToPointer(Text(localID)), nullptr) << localID;
    EXPECT_EQ(Run("Load<TextAsset>", "texts/wall", ""), "TextAsset:wall");
    for (SInt64 localID : {kWallDependency, kScript})
        EXPECT_NE(Object::IDToPointer(Text(localID)), nullptr) << localID;
}

namespace
{
// Both counters are at namespace scope because the hook lambdas capture nothing and have to reach
// them.
int gPendingGenerations = 0;
int gGenerationUpdates = 0;
} // namespace

// A procedural texture is handed out generated: both loads run the pending
// generations to their end first.
TEST_F(ResourcesTest, LoadsWaitForPendingProceduralGenerations)
{
    const LoadingHooks saved = GetLoadingHooks();
    // Starting from a copy of the current hooks keeps the others working while two are replaced.
    LoadingHooks hooks = saved;
    hooks.proceduralHasPendingWork = [] { return gPendingGenerations > 0; };
    // Each update finishes one pending generation, so the number of updates a load makes equals
    // the number that were pending.
    hooks.proceduralMainThreadUpdate = [](bool) {
        ++gGenerationUpdates;
        --gPendingGenerations;
    };
    SetLoadingHooks(hooks);
    gGenerationUpdates = 0;
    gPendingGenerations = 2;
    EXPECT_EQ(Run("Load", "texts/wall", "TextAsset"), "TextAsset:wall");
    EXPECT_EQ(gPendingGenerations, 0);
    EXPECT_EQ(gGenerationUpdates, 2);
    gPendingGenerations = 3;
    EXPECT_EQ(Run("LoadAll", "texts/sub", ""), "[TextAsset:deep]");
    EXPECT_EQ(gPendingGenerations, 0);
    // The update counter isn't reset between the loads: 2 from Load and 3 from LoadAll make 5.
    EXPECT_EQ(gGenerationUpdates, 5);
    // A failed EXPECT doesn't leave the test, so the hooks are restored on that path too. An
    // ASSERT above this line could skip the restore and leave the counters in use by later tests.
    SetLoadingHooks(saved);
}

TEST_F(ResourcesTest, WithoutACatalogueNothingIsFound)
{
    // Only the context slot is emptied. The fixture still holds its catalogue in m_Resources, and
    // TearDown deletes it from there.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    EXPECT_EQ(Run("Load", "texts/wall", "TextAsset"), "null");
    EXPECT_EQ(Run("LoadAll", "", "Object"), "[]");
    // The null path is reported even with no catalogue, so the argument check can't depend on the
    // manager.
    EXPECT_EQ(Run("LoadAll", "null", "Object"), "ArgumentException: Input path is null.");
}

TEST_F(ResourcesTest, TextAssetTextEndsAtItsFirstZeroByteAndItsBytesKeepEverything)
{
    // The answer holds the text, the number of bytes and the last byte. For "other" the text stops
    // at the zero byte, but all 5 bytes are there and the last is 100, the code of 'd'. For "wall"
    // the last of 4 bytes is 116, the code of 't'.
    LogCapture log;
    EXPECT_EQ(Run("Text", "textsextra/other", ""), "ab|5|100"); // 'd'
    EXPECT_EQ(Run("Text", "texts/wall", ""), "text|4|116");
}

TEST_F(ResourcesTest, LoadAsyncAnswersARequestWhoseAssetIsTheLoadOfItsPathAndType)
{
    LogCapture log;
    // The driver keeps the request between calls, which is how RequestAsset below can answer
    // without a path or a type.
    EXPECT_EQ(Run("LoadAsync", "Texts/Wall", "TextAsset"), "ResourceRequest");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(Run("RequestAsset", "", ""), "TextAsset:wall True");
    // Nothing under the path: complete at once, no asset.
    EXPECT_EQ(Run("LoadAsync", "texts/missing", ""), "ResourceRequest");
    // No wait comes before this call, unlike the other two requests, because a path without
    // entries must give a finished request straight away.
    EXPECT_EQ(Run("RequestAsset", "", ""), "null True");
    EXPECT_EQ(Run("LoadAsync", "prefabs/crate", "Transform"), "ResourceRequest");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(Run("RequestAsset", "", ""), "Transform:crate True");

    EXPECT_EQ(Run("UnloadUnusedAssets", "", ""), "AsyncOperation");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The loading thread leaves the scripting runtime, which waits for it at shutdown.
    StopPreloadManager();
}

TEST_F(ResourcesTest, GetBuiltinResourceChecksTheTypeFirst)
{
    LogCapture log;
    // Path and type are both unusable here, and the answer is the error for the type. With a valid
    // type the empty path is the error, while an unknown name just gives null.
    EXPECT_EQ(Run("GetBuiltinResource", "", "null"), "NullReferenceException: (null)");
    EXPECT_EQ(Run("GetBuiltinResource", "", "TextAsset"), "ArgumentException: Invalid path");
    EXPECT_EQ(Run("GetBuiltinResource", "nothing.txt", "TextAsset"), "null");
}
