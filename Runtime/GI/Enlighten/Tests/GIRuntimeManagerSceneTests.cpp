/*
 * Drives the realtime GI runtime manager through scene loads, setting changes and albedo uploads,
 * using GI files written to a temporary folder. The fixture puts a stub scene manager and its own
 * lightmap settings in place of the global ones and captures the log. A typical test writes a
 * scene's files, names its systems in the settings, loads by scene handle, then checks the
 * radiosity store, the update manager and the messages. The settings must name the systems before
 * the load. Tests that go through the scene hooks first initialize the global manager; the others
 * build a local one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Handed to the scene set-up as a callback. LightmapSettings is added because the fixture produces
// that object by its class ID.
void RegisterSceneGIClasses()
{
    gitest::RegisterGITestClasses();
    RegisterClass_LightmapSettings();
}

// Scenes by handle, as the scene manager answers them.
class StubSceneManager : public SceneManager
{
public:
    void BeginIntegrateMainThread(VelkaScene&) override {}
    void EndIntegrateMainThread() override {}
    // An unknown handle gives null.
    VelkaScene* GetScene(int handle) const override
    {
        for (const std::unique_ptr<VelkaScene>& scene : scenes)
            if (scene->handle == handle)
                return scene.get();
        return nullptr;
    }
    // Owns the scenes. Each sits behind its own pointer, so addresses given out by GetScene stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<VelkaScene>> scenes;
};

// Counts messages that contain the text, not occurrences: a message holding it twice counts once.
size_t CountOf(const std::vector<std::string>& messages, const std::string& text)
{
    return size_t(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

class GIRuntimeManagerScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterSceneGIClasses);
        // Remembers whether the file system was created here, so that TearDown destroys only its
        // own and leaves an existing one alone.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Kept so TearDown can put the earlier scene manager back before the stub goes away with
        // the fixture.
        m_PreviousScenes = GetSceneManagerPtr();
        SetSceneManager(&m_Scenes);
        // Capture starts last, so messages from the set-up above do not enter the counts.
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The manager goes first, while the settings, scenes and file system it works with still
        // exist. This call also runs after tests that never initialized the global manager or have
        // already cleaned it up, so it must accept both.
        CleanupEnlightenRuntimeManager();
        m_Log.reset();
        SetSceneManager(m_PreviousScenes);
        // Cleared before the settings object is destroyed below; otherwise the context would keep
        // a dangling pointer.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        if (m_OwnFileSystem)
            DestroyFileSystem();
        ResetScene();
        StopLightingTestScene();
    }
    // The current lightmap settings, naming these realtime GI systems.
    LightmapSettings& Settings(const std::vector<Hash128>& systems)
    {
        // One settings object per test: later calls reuse it and replace only its mapping, so
        // references returned earlier stay valid and other values, such as the CPU usage, are
        // kept.
        if (m_Settings == nullptr)
        {
            m_Settings =
                static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
            m_Settings->Reset();
            // Handed to the fixture's list, which TearDown destroys.
            m_Owned.push_back(m_Settings);
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
        }
        // Side by side in one atlas.
        EnlightenSceneMapping::Systems records;
        for (const Hash128& hash : systems)
        {
            EnlightenSystemInformation record;
            record.inputSystemHash = hash;
            record.radiositySystemHash = hash;
            // Taken before the push, so the offsets run 0, 4, 8 and so on. Two systems sit at 0
            // and 4 in an atlas 8 wide.
            record.atlasOffsetX = int(records.size()) * 4;
            records.push_back(record);
        }
        EnlightenSceneMapping::Atlases atlases;
        // With no systems the mapping gets no atlas either, instead of one of size 0.
        if (!systems.empty())
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 4 * int(systems.size());
            atlas.atlasHash = Hash128(7, 7, 7, 7);
            atlases.push_back(atlas);
        }
        m_Settings->GetEnlightenSceneMapping().SetData({}, records, atlases, {});
        return *m_Settings;
    }
    // A scene file at Levels/<name>.level whose GI folder holds these files.
    int AddScene(const std::string& name, const gifixtures::Files& files)
    {
        auto scene = std::make_unique<VelkaScene>();
        // Handles follow the order of adding: 11 for the first scene, 12 for the second.
        scene->handle = int(m_Scenes.scenes.size()) + 11;
        scene->path = VelkaStr(m_Folder.PathOf("Levels/" + name + ".level").c_str());
        // Must be the folder that GetSceneGIFolder derives from the path above: Levels/Cave.level
        // leads to Levels/GI/Cave. Only the GI files are written, not the scene file itself.
        EXPECT_TRUE(gifixtures::WriteFiles(m_Folder.PathOf("Levels/GI/" + name), files));
        m_Scenes.scenes.push_back(std::move(scene));
        // Read through the vector, because the local pointer is empty after the move.
        return m_Scenes.scenes.back()->handle;
    }
    std::vector<std::string> Errors() const { return m_Log->Messages(LogType_Error); }
    std::vector<std::string> Logs() const { return m_Log->Messages(LogType_Log); }

    RecordingGfxDevice m_Device;
    TemporaryFolder m_Folder{"velka-gi-scene"};
    bool m_OwnFileSystem = false;
    StubSceneManager m_Scenes;
    SceneManager* m_PreviousScenes = nullptr;
    LightmapSettings* m_Settings = nullptr;
    std::vector<Object*> m_Owned;
    std::unique_ptr<LogCapture> m_Log;
};

// The GI folder goes in just before the last path part. Only the last extension of that part is
// dropped, so Cave.x.y becomes Cave.x, and the dot in the folder name a.b is left alone.
TEST(GISceneFolder, SceneFolderGIAndTheNameWithoutExtension)
{
    struct Case
    {
        const char* scene;
        const char* folder;
    } cases[] = {
        {"Levels/Cave.level", "Levels/GI/Cave"},
        {"Levels/Cave", "Levels/GI/Cave"},
        {"/data/a.b/Cave.x.y", "/data/a.b/GI/Cave.x"},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/GI/CAB-1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetSceneGIFolder(VelkaStr(c.scene)).c_str(), c.folder) << c.scene;
}

// Covers both ways a setting reaches the runtime: scales go to the existing update manager, while
// a new CPU usage replaces it.
TEST_F(GIRuntimeManagerScene, CPUUsageAndScalesComeFromTheLightmapSettings)
{
    // Without lightmap settings: 25 % and scales of 1.
    EXPECT_EQ(CalculateWorkerThreadCount(8), 2);
    LightmapSettings& settings = Settings({});
    struct Case
    {
        int percent;
        int processors;
        // The count stays between 1 and the number of processors: 0 % of 4 still gives 1, and 150
        // % of 4 gives 4, not 6.
        int threads;
    } cases[] = {{0, 4, 1}, {25, 8, 2}, {100, 4, 4}, {150, 4, 4}, {100, 1, 1}};
    for (const Case& c : cases)
    {
        settings.SetRuntimeCPUUsage(c.percent);
        EXPECT_EQ(CalculateWorkerThreadCount(c.processors), c.threads) << c.percent << "% of " << c.processors;
    }

    // The last table row left the usage at 100; 25 % of the 8 processors below gives the expected
    // 2 threads.
    settings.SetRuntimeCPUUsage(25);
    GISettings& gi = settings.GetGISettings();
    gi.m_BounceScale = 0.5f;
    gi.m_IndirectOutputScale = 2.0f;
    gi.m_TemporalCoherenceThreshold = 0.25f;
    EnlightenRuntimeManager manager(8);
    // An update manager is made even with an empty folder and no systems.
    manager.LoadSceneData("");
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    EXPECT_EQ(manager.GetWorkerThreadCount(), 2);
    const Enlighten::UpdateManagerProperties& sent = manager.GetUpdateManager()->GetProperties();
    EXPECT_EQ(sent.m_Mode, 2);
    EXPECT_FLOAT_EQ(sent.m_BounceScale, 0.5f);
    EXPECT_FLOAT_EQ(sent.m_IndirectOutputScale, 2.0f);
    EXPECT_FLOAT_EQ(sent.m_TemporalCoherenceThreshold, 0.25f);
    EXPECT_FLOAT_EQ(sent.m_Value3, 0.75f) << "kept as given";
    EXPECT_FLOAT_EQ(sent.m_Value5, 0.0625f);
    EXPECT_FLOAT_EQ(sent.m_Value6, 0.2f);
    EXPECT_FALSE(sent.m_Flags[0]);
    EXPECT_TRUE(sent.m_Flags[3]);
    EXPECT_TRUE(sent.m_LastFlags[0]);
    EXPECT_FALSE(sent.m_LastFlags[1]);

    // A changed scale reaches the runtime in the next frame.
    Enlighten::IUpdateManager* runtime = manager.GetUpdateManager();
    // One frame with unchanged settings first, so the scale set next is a change between two
    // frames and not part of the start-up values.
    manager.Update();
    runtime->Flush();
    gi.m_IndirectOutputScale = 3.0f;
    manager.Update();
    runtime->Flush();
    EXPECT_EQ(manager.GetUpdateManager(), runtime) << "settings alone keep the update manager";
    EXPECT_FLOAT_EQ(runtime->GetProperties().m_IndirectOutputScale, 3.0f);

    // A changed CPU usage makes a new update manager with the current settings.
    settings.SetRuntimeCPUUsage(100);
    // This update replaces the update manager, so the earlier runtime pointer must not be used
    // from here on; the checks below fetch it again.
    manager.Update();
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    EXPECT_EQ(manager.GetWorkerThreadCount(), 8);
    // The thread group is reached through the concrete class, not through the general interface.
    // It shows that the new threads exist, beyond the count the manager reports.
    auto* recreated = dynamic_cast<HLRTUpdateManager*>(manager.GetUpdateManager());
    ASSERT_NE(recreated, nullptr);
    EXPECT_EQ(recreated->GetThreadGroup()->GetNumThreads(), 8);
    EXPECT_FLOAT_EQ(recreated->GetProperties().m_IndirectOutputScale, 3.0f);
    EXPECT_FLOAT_EQ(recreated->GetProperties().m_BounceScale, 0.5f);
}

TEST_F(GIRuntimeManagerScene, SceneLoadsReachTheManagerAndLoadTheSceneGIFolder)
{
    const Hash128 a = gifixtures::SystemAHash(), b = gifixtures::SystemBHash();
    gifixtures::Files files = gifixtures::SystemFiles({a});
    const gifixtures::Files filesB = gifixtures::SystemFiles({b});
    // Both systems' files go into one scene folder, so a single load has to pick up the two of
    // them.
    files.insert(files.end(), filesB.begin(), filesB.end());
    const int scene = AddScene("Cave", files);
    Settings({a, b});

    EXPECT_EQ(GetRealtimeGISceneHooks().loadSceneDataForScene, nullptr) << "nothing is told before set-up";
    InitializeEnlightenRuntimeManager();
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(GetRealtimeGISceneHooks().loadSceneDataForScene, nullptr);
    // Called through the hook, by handle: the path comes from the stub scene manager and the GI
    // folder from that path.
    GetRealtimeGISceneHooks().loadSceneDataForScene(scene);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_NE(manager->GetUpdateManager(), nullptr);
    RadiosityData& store = manager->GetRadiosityData();
    EXPECT_EQ(store.GetLoadedSystems().size(), 2u);
    EXPECT_TRUE(store.GetLoadedSystems().contains(a));
    EXPECT_TRUE(store.GetLoadedSystems().contains(b));
    EXPECT_EQ(CountOf(Logs(), kRealtimeGIDataIgnoredMessage), 0u);

    // The scene's systems were cut out: the empty-folder reload drops B's data.
    Settings({a});
    // The reload compares the store with the current settings. System a is still named there, so
    // it stays loaded although no folder is given.
    GetRealtimeGISceneHooks().loadSceneData("");
    EXPECT_EQ(store.GetLoadedSystems().size(), 1u);
    EXPECT_TRUE(store.GetLoadedSystems().contains(a));
    EXPECT_EQ(store.GetSystemData(b), nullptr);

    // Called here and not left to TearDown, so the cleared hooks can be checked. It also ends the
    // use of the manager and store obtained above.
    CleanupEnlightenRuntimeManager();
    EXPECT_EQ(GetRealtimeGISceneHooks().loadSceneDataForScene, nullptr);
    EXPECT_EQ(GetRealtimeGISceneHooks().loadSceneData, nullptr);
}

TEST_F(GIRuntimeManagerScene, ForeignGIDataIsIgnoredWithOneLogLine)
{
    // A scene from another player: its lightmap settings name two systems
    // whose files exist under the right names but hold data of another format.
    const Hash128 a = gifixtures::SystemAHash(), b = gifixtures::SystemBHash();
    gifixtures::Files foreign;
    // Six files for each system, named from its hash as real ones are, so that the content and not
    // a missing file causes the rejection.
    for (const Hash128& hash : {a, b})
        for (const char* extension : {"iws.sse", "vis", "rsc.sse", "taw", "rnt", "ecm"})
            foreign.push_back({std::string(GetGIDataFileName(hash, extension).c_str()), std::string(96, '\x5a') + "foreign GI block"});
    const int first = AddScene("Foreign", foreign);
    // The same files under a second handle, for the repeated load at the end.
    const int second = AddScene("Other", foreign);
    Settings({a, b});
    InitializeEnlightenRuntimeManager();
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    ASSERT_NE(manager, nullptr);

    GetRealtimeGISceneHooks().loadSceneDataForScene(first);
    const std::vector<std::string> errors = Errors();
    // Each system reports its own failure once: a bad first system does not keep the second from
    // being tried.
    EXPECT_EQ(CountOf(errors, "Failed loading system data for hash: 0x" + std::string(Hash128ToString(a).c_str())), 1u);
    EXPECT_EQ(CountOf(errors, "Failed loading system data for hash: 0x" + std::string(Hash128ToString(b).c_str())), 1u);
    // A lower bound, since one system may have several of its files named.
    EXPECT_GE(CountOf(errors, "Failed reading from: '"), 2u) << "each rejected file is named";
    EXPECT_EQ(CountOf(Logs(), kRealtimeGIDataIgnoredMessage), 1u);
    RadiosityData& store = manager->GetRadiosityData();
    EXPECT_EQ(store.GetSystemCount(), 0u) << "nothing kept half-loaded";
    EXPECT_TRUE(store.GetLoadedSystems().empty());
    ASSERT_NE(manager->GetUpdateManager(), nullptr) << "the runtime still runs, with nothing to update";
    // A frame with no systems at all must still run through.
    manager->Update();
    manager->GetUpdateManager()->Flush();
    EXPECT_EQ(manager->GetUpdateManager()->GetSystemCount(), 0);

    // Another such scene in the same run: the errors again, the line not.
    m_Log->Clear();
    GetRealtimeGISceneHooks().loadSceneDataForScene(second);
    EXPECT_EQ(CountOf(Errors(), "Failed loading system data for hash: 0x"), 2u);
    EXPECT_EQ(CountOf(Logs(), kRealtimeGIDataIgnoredMessage), 0u);
}

TEST_F(GIRuntimeManagerScene, PendingAlbedoGoesToTheRuntimeOnceAndAnUnknownSystemIsReported)
{
    const Hash128 a = gifixtures::SystemAHash();
    const int scene = AddScene("Albedo", gifixtures::SystemFiles({a}));
    Settings({a});
    // A local manager, not the global one, so the test calls it directly and the scene hooks play
    // no part.
    EnlightenRuntimeManager manager(8);
    manager.LoadSceneDataForScene(scene);
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    RadiositySystemData* data = manager.GetRadiosityData().GetSystemData(a);
    ASSERT_TRUE(data != nullptr && data->systemCore != nullptr);
    Enlighten::IUpdateManager& runtime = *manager.GetUpdateManager();
    ASSERT_NE(runtime.GetSystem(data->systemCore->guid), nullptr) << "the load added the system";
    const Geo::GeoGuid guid = data->systemCore->guid;
    Hash128 systemGuid;
    // Uploads are queued by the GUID of the loaded system core, not by the input hash a. The two
    // 64-bit halves are copied in order, A then B, to form the key.
    systemGuid.hashData.u64[0] = guid.A;
    systemGuid.hashData.u64[1] = guid.B;

    m_Log->Clear();
    manager.Update();
    runtime.Flush();
    // Loading the system does not queue an upload by itself.
    EXPECT_EQ(manager.GetAlbedoUploadCounter(), 0) << "nothing pending";

    // Queued twice on purpose of the count: the duplicate must merge, leaving the counter at 1.
    // The made-up GUID after it matches no system and must not hold back the valid one.
    manager.QueueAlbedoUpload(systemGuid);
    manager.QueueAlbedoUpload(systemGuid);
    manager.QueueAlbedoUpload(Hash128(1, 2, 3, 4));
    manager.Update();
    runtime.Flush();
    EXPECT_EQ(CountOf(Errors(), "Failed to issue albedo update."), 1u) << "the unknown system only";
    EXPECT_EQ(manager.GetAlbedoUploadCounter(), 1);
    EXPECT_EQ(runtime.GetSystem(guid)->GetAlbedoInput(), RadiosityData::GetAlbedoTextureData(*data));

    // Nothing new is queued. The unknown GUID is not tried again either, so the error count stays
    // at 1.
    manager.Update();
    runtime.Flush();
    EXPECT_EQ(manager.GetAlbedoUploadCounter(), 1) << "the list was emptied";
    EXPECT_EQ(CountOf(Errors(), "Failed to issue albedo update."), 1u);
}
} // namespace
