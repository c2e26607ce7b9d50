/*
 * Checks the graphics settings object from class set-up to storage: the materials made from its
 * shader slots, its reset, the warm-up of its preloaded collections, and what it writes and reads
 * back. The fixture registers the classes and swaps one camera hook for a recorder, so a warm-up
 * shows as instance IDs in a shared list. Stored forms are tested on in-memory bytes and type
 * trees, then as files in a temporary folder. The file tests need a file system before the
 * persistent manager and take the two down in reverse order.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include <algorithm>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Fixtures/GraphicsSettingsFixtures.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace GraphicsSettingsTesting
{
using ShaderTest::PassText;

std::vector<int> g_Warmed;
template<class T>
std::vector<int> IDs(const std::vector<PPtr<T>>& refs)
{
    std::vector<int> ids;
    for (const PPtr<T>& r : refs)
        ids.push_back(r.GetInstanceID());
    return ids;
}
// Runs in place of the real warm-up, so a test can compare which objects were passed, in what
// order and how often.
void RecordWarmUp(Object& collection) { g_Warmed.push_back(collection.GetInstanceID()); }

class GraphicsSettingsTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // Class set-up itself is tested on its own, so only the registrations.
        AddObjectModelClasses({[] {
            RegisterInitializeClassCallback(CLASS_ID(GraphicsSettings), &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
            // The tests make their collections as objects of class 200, so that class has to be
            // registered as well.
            RegisterInitializeClassCallback(200, &RegisterTableClassThunk<200>, nullptr, nullptr, nullptr);
        }});
        g_Warmed.clear();
        // Kept so that TearDown can put the hooks back: they are global, and later tests would
        // otherwise run with the recorder still in place.
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.warmUpShaderVariantCollection = &RecordWarmUp;
        SetCameraHooks(hooks);
    }
    void TearDown() override
    {
        SetCameraHooks(m_SavedHooks);
        // The halo manager goes before the render manager, the reverse of how class set-up makes
        // them. Both calls also run after the class set-up test, which has already removed the
        // two, so they must accept finding nothing.
        CleanupHaloManager();
        ReleaseRenderManager();
        ShaderRuntimeTest::TearDown();
    }

    static GraphicsSettings* MakeSettings()
    {
        return static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationLocked));
    }
    Shader* ShaderWithPasses(const char* name, int passes)
    {
        std::string body;
        for (int i = 0; i < passes; ++i)
            body += PassText("");
        return MakeShader("Shader \"" + std::string(name) + "\" { SubShader { " + body + "} }");
    }

    // The error shader's own start-up message is not this test's.
    static std::vector<std::string> PassCountErrors(const LogCapture& log)
    {
        std::vector<std::string> out;
        for (const std::string& m : log.Messages(LogType_Error))
            if (m.find("custom render path") != std::string::npos)
                out.push_back(m);
        return out;
    }

    CameraHooks m_SavedHooks;
};

TEST_F(GraphicsSettingsTest, ClassSetUpMakesTheRenderManagerThenTheHaloAtQueue3000AndCleanUpUndoesBoth)
{
    // Makes sure no render manager is left from the fixture, so that the one found after
    // InitializeClass was made by it.
    ReleaseRenderManager();
    GraphicsSettings::InitializeClass();
    ASSERT_NE(GetRenderManagerPtr(), nullptr);
    ASSERT_NE(HaloManager::Get(), nullptr);
    const RenderManager::Renderables& renderables = GetRenderManager().GetRenderables();
    ASSERT_EQ(renderables.size(), 1u);
    EXPECT_EQ(renderables.begin()->first, 3000);
    EXPECT_EQ(renderables.begin()->second, HaloManager::Get());
    // The renderables reference belongs to the render manager that goes away here, so it must not
    // be used after this call.
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(HaloManager::Get(), nullptr);
    EXPECT_EQ(GetRenderManagerPtr(), nullptr);
}

TEST_F(GraphicsSettingsTest, MaterialsFollowTheShaderWhileItHasEnoughPasses)
{
    GraphicsSettings* settings = MakeSettings();
    Shader* onePass = ShaderWithPasses("OnePass", 1);
    Shader* twoPass = ShaderWithPasses("TwoPass", 2);
    LogCapture log;

    // Deferred reflections want 1 pass: accepted, made with hide flags 61.
    Velka::Material* reflections = nullptr;
    settings->GetDeferredReflections().m_Shader = onePass;
    settings->GetDeferredReflections().CreateMaterialIfNeeded(&reflections, 1);
    ASSERT_NE(reflections, nullptr);
    EXPECT_EQ(reflections->GetShader(), onePass);
    EXPECT_EQ(reflections->GetHideFlags(), 61);
    // The caller keeps the material and passes its address in. With the shader unchanged, the
    // second call must leave this same material in place.
    Velka::Material* const made = reflections;
    settings->GetDeferredReflections().CreateMaterialIfNeeded(&reflections, 1);
    EXPECT_EQ(reflections, made);

    // Deferred shading wants 2: refused and logged on every call.
    Velka::Material* lights = nullptr;
    settings->GetDeferred().m_Shader = onePass;
    for (int frame = 0; frame < 3; ++frame)
        settings->GetDeferred().CreateMaterialIfNeeded(&lights, 2);
    EXPECT_EQ(lights, nullptr);
    EXPECT_EQ(PassCountErrors(log), std::vector<std::string>(3, "This custom render path shader needs to have at least 2 passes."));

    // A shader switch re-points the material instead of making another.
    settings->GetDeferredReflections().m_Shader = twoPass;
    settings->GetDeferredReflections().CreateMaterialIfNeeded(&reflections, 1);
    EXPECT_EQ(reflections, made);
    EXPECT_EQ(reflections->GetShader(), twoPass);

    // A too-short shader keeps the earlier material; no shader leaves the slot alone.
    log.Clear();
    settings->GetDeferredReflections().m_Shader = onePass;
    settings->GetDeferredReflections().CreateMaterialIfNeeded(&reflections, 2);
    EXPECT_EQ(reflections, made);
    EXPECT_EQ(reflections->GetShader(), twoPass);
    settings->GetLegacyDeferred().CreateMaterialIfNeeded(&reflections, 2);
    EXPECT_EQ(reflections, made);
    // Only the first of the two calls logs. The legacy slot has no shader at all, which counts as
    // nothing to do and not as an error.
    EXPECT_EQ(PassCountErrors(log), std::vector<std::string>{"This custom render path shader needs to have at least 2 passes."});
}

TEST_F(GraphicsSettingsTest, SmartResetRestoresTheModesAndKeepsShadersAndLists)
{
    GraphicsSettings* settings = MakeSettings();
    FillFixtureGraphicsSettings(*settings, 5, {FixtureReference(1, 9)});
    // Guards the test itself: if the filled mode were already 1, the check after the reset would
    // prove nothing.
    ASSERT_NE(settings->GetDeferred().m_Mode, 1);
    const int shader = settings->GetDeferred().m_Shader.GetInstanceID();
    settings->SmartReset();
    for (BuiltinShaderSettings* b : {&settings->GetDeferred(), &settings->GetDeferredReflections(), &settings->GetLegacyDeferred()})
        EXPECT_EQ(b->m_Mode, 1);
    EXPECT_EQ(settings->GetDeferred().m_Shader.GetInstanceID(), shader);
    EXPECT_EQ(settings->GetPreloadedShaders().size(), 1u);
    EXPECT_EQ(settings->GetAlwaysIncludedShaders().size(), 1u);
}

TEST_F(GraphicsSettingsTest, WarmUpSkipsNullsAndUnloadablesAndWarmsACollectionOnce)
{
    Object* a = Object::Produce(200, 0, kMemBaseObject, kObjectCreationLocked);
    Object* b = Object::Produce(200, 0, kMemBaseObject, kObjectCreationLocked);
    Shader* notACollection = ShaderWithPasses("S", 1);
    // The second row lists a null and repeats a, and expects a and b once each in list order. The
    // third has an ID that belongs to no object and a shader, which is not a collection, and
    // expects only b.
    const struct
    {
        std::vector<int> preloaded;
        std::vector<int> warmed;
    } cases[] = {
        {{}, {}},
        {{a->GetInstanceID(), 0, b->GetInstanceID(), a->GetInstanceID()}, {a->GetInstanceID(), b->GetInstanceID()}},
        {{-12345, notACollection->GetInstanceID(), b->GetInstanceID()}, {b->GetInstanceID()}},
    };
    for (const auto& c : cases)
    {
        GraphicsSettings* settings = MakeSettings();
        settings->GetPreloadedShaders().assign(c.preloaded.begin(), c.preloaded.end());
        // The same b is expected in both later rows, so warming once holds within one warm-up and
        // not across settings objects. Clearing the record for each row keeps the rows apart.
        g_Warmed.clear();
        WarmUpPreloadedShadersOf(*settings);
        EXPECT_EQ(g_Warmed, c.warmed);
    }
}

TEST_F(GraphicsSettingsTest, StoredFormRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    // The third list repeats its first reference, because storage has to keep order and
    // duplicates; dropping repeats is left to the warm-up.
    const std::vector<int> lists[] = {
        {}, {FixtureReference(2, 7)}, {FixtureReference(2, 7), FixtureReference(2, 8), FixtureReference(2, 7)}};
    for (bool swap : {false, true})
        for (bool trees : {false, true})
            for (const std::vector<int>& preloaded : lists)
            {
                SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees) + " " + std::to_string(preloaded.size()));
                GraphicsSettings* source = MakeSettings();
                FillFixtureGraphicsSettings(*source, 3, preloaded);
                SerializedFixture fixture;
                MakeFixture(*source, fixture, swap);
                GraphicsSettings* target = MakeSettings();
                // The first way reads with the help of the stored type tree. The second has the
                // bytes alone, so it depends on the exact layout and has to be told about swapped
                // bytes by flag.
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                BuiltinShaderSettings* from[] = {&source->GetDeferred(), &source->GetDeferredReflections(), &source->GetLegacyDeferred()};
                BuiltinShaderSettings* to[] = {&target->GetDeferred(), &target->GetDeferredReflections(), &target->GetLegacyDeferred()};
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_EQ(to[i]->m_Mode, from[i]->m_Mode);
                    EXPECT_EQ(to[i]->m_Shader.GetInstanceID(), from[i]->m_Shader.GetInstanceID());
                }
                EXPECT_EQ(IDs(target->GetAlwaysIncludedShaders()), IDs(source->GetAlwaysIncludedShaders()));
                EXPECT_EQ(IDs(target->GetPreloadedShaders()), preloaded);
                SerializedFixture again;
                MakeFixture(*target, again, swap);
                // Writing the copy again must give the same bytes, which also catches a difference
                // in a stored field that the checks above do not look at.
                EXPECT_EQ(again.data, fixture.data);
            }
}

TEST_F(GraphicsSettingsTest, TheStoredLayoutPutsEachModeBeforeItsShader)
{
    GraphicsSettings* settings = MakeSettings();
    SerializedFixture fixture;
    MakeFixture(*settings, fixture);
    EXPECT_STREQ(fixture.tree.Root().Type(), "GraphicsSettings");
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 4);
    // The rows are in stored order and the loop moves to the next sibling with each row, so a
    // moved, missing or renamed field fails at its own row.
    const struct
    {
        const char* name;
        const char* type;
    } rows[] = {
        {"m_Deferred", "BuiltinShaderSettings"},
        {"m_DeferredReflections", "BuiltinShaderSettings"},
        {"m_LegacyDeferred", "BuiltinShaderSettings"},
        {"m_AlwaysIncludedShaders", "vector"},
        {"m_PreloadedShaders", "vector"},
    };
    TypeTreeIterator field = fixture.tree.Root().Children();
    for (const auto& row : rows)
    {
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        if (std::string(row.type) == "BuiltinShaderSettings")
        {
            TypeTreeIterator mode = field.Children();
            EXPECT_STREQ(mode.Name(), "m_Mode");
            EXPECT_STREQ(mode.Type(), "int");
            EXPECT_STREQ(mode.Next().Name(), "m_Shader");
            EXPECT_STREQ(mode.Next().Type(), "PPtr<Shader>");
        }
        else
        {
            TypeTreeIterator array = field.Children();
            EXPECT_STREQ(array.Name(), "Array");
            // Children() gives the first child of Array, so Next() is the second, the one that
            // describes the elements.
            EXPECT_STREQ(array.Children().Next().Name(), "data");
        }
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    // Streamed: three (mode, file, path) records, then two counts.
    EXPECT_EQ(fixture.data.size(), size_t(3 * (4 + 4 + 8) + 4 + 4));
}
// Settings read from serialized files through the persistent manager: one
// with a collection listed twice, one without collections.
TEST_F(GraphicsSettingsTest, StoredSettingsLoadInBothByteOrdersAndWarmEachCollectionOnce)
{
    // A file system may already exist; the test creates one, and later destroys it, only if it
    // found none.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    TemporaryFolder folder("velka-graphics-settings");
    ASSERT_TRUE(folder.IsValid());
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::to_string(bigEndian) + " " + std::to_string(typeTrees));
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            d.typeTrees = typeTrees;
            // Object 1 lists object 5 of its own file twice with a null between, and object 2
            // lists nothing. The 5 in FixtureReference(0, 5) has to match the ID under which the
            // collection is added below.
            AddFixtureGraphicsSettings(d, 1, 4, {FixtureReference(0, 5), 0, FixtureReference(0, 5)});
            AddFixtureGraphicsSettings(d, 2, 0, {});
            // This collection lives only long enough to be described. It is deleted before the
            // file is written, so the one warmed later has to come from the file.
            Object* collection = Object::Produce(200, 0, kMemBaseObject, kObjectCreationDeferredRegistration);
            Object::CalculateCachedClassID(collection);
            AddObjectToDescription(d, *collection, 5);
            DeleteObjectUnlocked(collection);
            SerializeByteArray bytes;
            WriteSerializedFile(d, bytes);
            // Each round needs a new name, because the persistent manager outlives the loop and
            // finds objects by path and local ID; the same path would lead back to the round
            // before.
            const std::string path = folder.PathOf("settings" + std::to_string(file++));
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

            PersistentManager& persistent = GetPersistentManager();
            // Gives null both when nothing was read and when the object is of another class, so
            // the cast is reached only for graphics settings.
            auto load = [&](SInt64 localID) {
                Object* object = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), localID));
                return object != nullptr && object->IsDerivedFrom(CLASS_ID(GraphicsSettings)) ? static_cast<GraphicsSettings*>(object)
                                                                                              : nullptr;
            };
            GraphicsSettings* listed = load(1);
            GraphicsSettings* empty = load(2);
            ASSERT_NE(listed, nullptr);
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(listed->GetDeferred().m_Mode, 1);
            EXPECT_EQ(listed->GetDeferredReflections().m_Mode, 2);
            EXPECT_EQ(listed->GetPreloadedShaders().size(), 3u);
            EXPECT_EQ(listed->GetAlwaysIncludedShaders().size(), 0u);
            const int collectionID = persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 5);
            g_Warmed.clear();
            // The empty settings go first, while the record is clear, so an entry found after this
            // call could only have come from them.
            empty->WarmUpPreloadedShaders();
            EXPECT_TRUE(g_Warmed.empty());
            listed->WarmUpPreloadedShaders();
            EXPECT_EQ(g_Warmed, std::vector<int>{collectionID});
        }
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}
// Settings of a data folder name the built-in file's lighting shaders for
// deferred shading and the light pre-pass.
TEST_F(GraphicsSettingsTest, BuiltinShaderSettingsNameTheLightingShadersOfTheBuiltinFile)
{
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    TemporaryFolder folder("velka-graphics-settings");
    ASSERT_TRUE(folder.IsValid());
    SerializeByteArray resources;
    WriteBuiltinShaderResourceFile(resources, false, true);
    const std::string resourcesPath = folder.PathOf("velka default resources");
    ASSERT_TRUE(WriteBytesToFile(resourcesPath.c_str(), resources));
    // The settings refer to the built-in shaders by this library path, and the remap leads it to
    // the copy in the temporary folder. It must be in place before the shaders are looked up, and
    // its first argument must match the external's pathName below.
    GetPersistentManager().SetPathRemap("library/velka default resources", resourcesPath.c_str());

    SerializedFileDescription d;
    d.typeTrees = true;
    // The shaders lie in another file, so the settings file has to list that file among its
    // externals for the references to reach it.
    d.externals.emplace_back();
    d.externals.back().pathName = "library/velka default resources";
    AddBuiltinShaderGraphicsSettings(d, 1, 1, kDeferredShadingShaderLocalID, kPrePassLightingShaderLocalID);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    const std::string path = folder.PathOf("globalgamemanagers");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    PersistentManager& persistent = GetPersistentManager();
    Object* object = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 1));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(CLASS_ID(GraphicsSettings)));
    auto* settings = static_cast<GraphicsSettings*>(object);
    const struct
    {
        BuiltinShaderSettings& slot;
        const char* name;
    } rows[] = {{settings->GetDeferred(), "Hidden/Internal-DeferredShading"},
                {settings->GetLegacyDeferred(), "Hidden/Internal-PrePassLighting"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.slot.m_Mode, 1) << row.name;
        // Turning the reference into a pointer depends on both the external and the remap, so a
        // break in either shows here and not when the settings are read.
        Shader* shader = row.slot.m_Shader;
        ASSERT_NE(shader, nullptr) << row.name;
        EXPECT_STREQ(shader->GetName(), row.name);
    }
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}
} // namespace GraphicsSettingsTesting
