/*
 * Drives EnlightenRuntimeManager through whole scene loads: fixture blocks are written to a
 * temporary folder, a scene mapping and probe sets are put into LightmapSettings, and
 * LoadSceneData and Update are then called in turn while the tests compare the manager's tables
 * with the runtime's. The base fixture builds the settings, the log capture and a lazily made
 * manager; the derived fixtures add atlas texture, lit output and light helpers on top of it.
 * Results take two steps, since an Update starts work on the worker and a later Update brings the
 * finished values into probe output and textures. That is why many tests go Update, Flush, Update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "External/Enlighten/InputSamples.h"
#include "External/Enlighten/PrecomputedBlocks.h"
#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Handed to StartLightingTestScene as a callback. SetUp and Probes produce LightmapSettings and
// LightProbes by class ID, so both classes are registered here on top of the common GI test
// classes.
void RegisterGISystemsClasses()
{
    gitest::RegisterGITestClasses();
    RegisterClass_LightmapSettings();
    RegisterClass_LightProbes();
}

// Counts messages, not occurrences: a message that holds the text twice still counts once. Tests
// compare the result with an exact number, so a message logged too often fails as surely as a
// missing one.
size_t CountContaining(const std::vector<std::string>& messages, const std::string& text)
{
    return size_t(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

std::string Hex(const Hash128& hash) { return std::string(Hash128ToString(hash).c_str()); }

// The files of one system or probe set stored under another data hash
// (the content, and so the GUID, stays the original's).
gifixtures::Files StoredUnder(const gifixtures::Files& files, const Hash128& hash)
{
    gifixtures::Files out;
    for (const auto& [name, bytes] : files)
    {
        // The cut is at the first dot, so a compound extension survives whole: a name of the form
        // hash.iws.rest keeps "iws.rest", and only the hash part is replaced.
        const std::string extension = name.substr(name.find('.') + 1);
        out.push_back({std::string(GetGIDataFileName(hash, extension.c_str()).c_str()), bytes});
    }
    return out;
}

// A system of the scene mapping: in an atlas (by index) at an offset.
struct MappedSystem
{
    // Map uses this one hash as both the input system hash and the radiosity system hash of the
    // record. A test that needs the two to differ has to edit the records afterwards.
    Hash128 hash;
    int atlas = 0;
    int x = 0;
    int y = 0;
};

// Common fixture. Tests describe the scene with Write, Map and Probes, then get the manager from
// Manager(). Calling Map or Probes again only changes the settings; the tests follow it with
// LoadSceneData to have the manager compare the new scene with what it has added.
class GISystemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterGISystemsClasses);
        CreateRendererScene();
        // Remembers whether the file system was made here, so that TearDown destroys only its own
        // and leaves one that was already running.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        // A fatal failure here skips the test body, yet TearDown still runs. It then finds m_Owned
        // empty and m_Log and m_Manager null, which its loop and resets handle.
        ASSERT_TRUE(m_Folder.IsValid());
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        m_Owned.push_back(m_Settings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // A test's scripted runtime may be gone; the manager's last update runs without one.
        Enlighten::SetScriptedRuntime(nullptr);
        // The manager goes first, while the settings are still reachable through the context and
        // the objects in m_Owned still exist. Destroying the objects earlier would leave its last
        // update with dead settings.
        m_Manager.reset();
        m_Log.reset();
        // The context must stop pointing at m_Settings before the loop below destroys it as one of
        // the owned objects.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        if (m_OwnFileSystem)
            DestroyFileSystem();
        DestroyRendererScene();
        ResetScene();
        StopLightingTestScene();
    }

    std::string Folder() const { return m_Folder.PathOf("GI"); }
    // The assertion returns from this helper only: after a failed write the test is marked as
    // failed but its body goes on.
    void Write(const gifixtures::Files& files) { ASSERT_TRUE(gifixtures::WriteFiles(Folder(), files)); }
    // The scene mapping: the systems, then one atlas of atlasSize per atlas
    // index used (its first system the first one naming it).
    void Map(const std::vector<MappedSystem>& systems, int atlasSize = 8)
    {
        // Builds complete tables and replaces the old ones in one call, with no renderers and no
        // terrain groups. Mapping fewer systems than before is how the tests stand in for a scene
        // that unloads.
        EnlightenSceneMapping::Systems records;
        EnlightenSceneMapping::Atlases atlases;
        for (const MappedSystem& s : systems)
        {
            EnlightenSystemInformation record;
            record.inputSystemHash = s.hash;
            record.radiositySystemHash = s.hash;
            record.atlasIndex = s.atlas;
            record.atlasOffsetX = s.x;
            record.atlasOffsetY = s.y;
            // Adds atlases until the index exists, so a first system naming atlas 1 creates
            // atlases 0 and 1, both with that system as their first. The bounds leave indices
            // below 0 or above 3 without an atlas: a test maps a system to atlas 9 to get a record
            // that points past the table.
            while (s.atlas >= 0 && s.atlas < 4 && int(atlases.size()) <= s.atlas)
            {
                EnlightenSystemAtlasInformation atlas;
                atlas.atlasSize = atlasSize;
                // Derived from the atlas index, so atlases 0 and 1 get different hashes, while
                // mapping the same index again gives the same hash and thus the same atlas to the
                // manager.
                atlas.atlasHash = Hash128(100 + uint32_t(atlases.size()), 1, 2, 3);
                // The record is pushed after this loop, so the current size is the index it is
                // about to get.
                atlas.firstSystemId = int(records.size());
                atlases.push_back(atlas);
            }
            records.push_back(record);
        }
        m_Settings->GetEnlightenSceneMapping().SetData({}, records, atlases, {});
    }
    // Probes with one probe set per (hash, count), back to back.
    LightProbes* Probes(const std::vector<std::pair<Hash128, int>>& sets)
    {
        auto* probes = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
        probes->Reset();
        // TearDown destroys the object. Swapping in other probes, or setting none, therefore
        // leaves the earlier LightProbes alive until the test ends.
        m_Owned.push_back(probes);
        LightProbeData& data = probes->GetDataForWriting();
        for (const auto& [hash, count] : sets)
        {
            ProbeSetIndex index;
            index.m_Hash = hash;
            // The positions gathered so far give the start of the set: two sets of 2 probes get
            // the offsets 0 and 2. This has to be read before the set's own positions are
            // appended.
            index.m_Offset = int(data.m_Positions.size());
            index.m_Size = count;
            data.m_ProbeSets.push_back(index);
            for (int i = 0; i < count; ++i)
                data.m_Positions.push_back(LightProbeVector3f{float(i), 0, 0});
        }
        m_Settings->SetLightProbes(probes);
        return probes;
    }
    // Built at the first call, so a test can change the settings before the manager exists, as the
    // CPU usage test does. Tests that need a fresh state make local managers instead of using this
    // one.
    EnlightenRuntimeManager& Manager()
    {
        if (m_Manager == nullptr)
            m_Manager = std::make_unique<EnlightenRuntimeManager>(2);
        return *m_Manager;
    }
    std::vector<std::string> Errors() const { return m_Log->Messages(LogType_Error); }
    std::vector<std::string> Warnings() const { return m_Log->Messages(LogType_Warning); }
    static Geo::GeoGuid Guid(const Hash128& hash) { return ToGeoGuid(hash); }

    RecordingGfxDevice m_Device;
    TemporaryFolder m_Folder{"velka-gi-systems"};
    bool m_OwnFileSystem = false;
    LightmapSettings* m_Settings = nullptr;
    std::vector<Object*> m_Owned;
    std::unique_ptr<LogCapture> m_Log;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};

// A hash after every fixture hash in key order.
Hash128 Last(uint64_t low)
{
    // With the first word at its maximum, the low word alone orders these hashes among themselves:
    // Last(1), Last(2), Last(3).
    Hash128 hash;
    hash.hashData.u64[0] = ~uint64_t(0);
    hash.hashData.u64[1] = low;
    return hash;
}

const Hash128 kA = gifixtures::SystemAHash();
const Hash128 kB = gifixtures::SystemBHash();
const Hash128 kP = gifixtures::ProbeSetHash();

// One manager goes through four loads: everything, the same again, without B, and empty. The
// runtime pointer is taken once and compared at the end, so the update manager itself has to
// survive all of them.
TEST_F(GISystemsTest, RefreshesSendOnlyWhatChangedAndTheLastUnloadRemovesEverything)
{
    Write(gifixtures::SceneFiles());
    Write(gifixtures::ProbeSetFiles(kP, 3));
    Map({{kA, 0, 0, 0}, {kB, 0, 4, 0}});
    LightProbes* probes = Probes({{kP, 3}});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Enlighten::IUpdateManager* runtime = manager.GetUpdateManager();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->GetSystemCount(), 2);
    EXPECT_NE(runtime->GetProbeSet(Guid(kP)), nullptr);
    EXPECT_EQ(manager.GetAddedSystems().size(), 2u);
    EXPECT_EQ(manager.GetAddedProbeSets().size(), 1u);
    ASSERT_NE(manager.FindDataHash(kA), nullptr);
    EXPECT_EQ(*manager.FindDataHash(kA), kA);
    EXPECT_TRUE(manager.GetDirtyMaterialSystems().contains(kA) && manager.GetDirtyMaterialSystems().contains(kB))
        << "new systems get their albedo rendered";
    EXPECT_EQ(manager.GetProbeOutput().size(), 3u);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &manager.GetProbeOutput());

    // The same data again: nothing reaches the runtime.
    Enlighten::CpuSystem* systemA = runtime->GetSystem(Guid(kA));
    // The dirty set is emptied and the update counts are set to 0 as markers. If the next load
    // added a system again or saw a change, the set would fill or the counts would leave 0.
    manager.GetDirtyMaterialSystems().clear_dealloc();
    runtime->SetAllSystemUpdateCounts(0);
    manager.LoadSceneData(Folder().c_str());
    EXPECT_EQ(runtime->GetSystem(Guid(kA)), systemA);
    EXPECT_TRUE(manager.GetDirtyMaterialSystems().empty());
    EXPECT_EQ(systemA->GetUpdateCount(), 0) << "no change resets the update counts";

    // B's scene unloads: B alone leaves, its data with it.
    Map({{kA, 0, 0, 0}});
    // The empty path is enough, as A's data is still held from the first load and no new system
    // has to be read.
    manager.LoadSceneData("");
    EXPECT_EQ(runtime->GetSystemCount(), 1);
    EXPECT_EQ(runtime->GetSystem(Guid(kA)), systemA);
    EXPECT_EQ(runtime->GetSystem(Guid(kB)), nullptr);
    EXPECT_EQ(manager.GetRadiosityData().GetSystemData(kB), nullptr);
    EXPECT_EQ(manager.FindDataHash(kB), nullptr);
    EXPECT_EQ(systemA->GetUpdateCount(), -1) << "a change lifts every limit";
    // The set was cleared before the second load and A was not added again, so B's leaving must
    // not queue A's albedo for another rendering.
    EXPECT_FALSE(manager.GetDirtyMaterialSystems().contains(kA));

    // The last scene with GI unloads, taking the probes along.
    Map({});
    // This only detaches the probes from the settings; the object itself stays in m_Owned.
    m_Settings->SetLightProbes(nullptr);
    manager.LoadSceneData("");
    EXPECT_EQ(runtime->GetSystemCount(), 0);
    EXPECT_EQ(runtime->GetProbeSet(Guid(kP)), nullptr);
    EXPECT_TRUE(manager.GetAddedSystems().empty());
    EXPECT_TRUE(manager.GetAddedProbeSets().empty());
    EXPECT_EQ(manager.GetProbeOutput().size(), 0u) << "resized to no probes";
    EXPECT_EQ(manager.GetRadiosityData().GetSystemCount(), 0u);
    EXPECT_EQ(manager.GetRadiosityData().GetProbeSetCount(), 0u);
    EXPECT_EQ(manager.GetUpdateManager(), runtime);
}

// LoadSceneData runs only once here. The change of CPU usage is picked up by Update, which has to
// add the systems and probe sets to the new runtime from the data the manager already holds.
TEST_F(GISystemsTest, ANewUpdateManagerGetsEverySystemAndProbeSetAgain)
{
    Write(gifixtures::SceneFiles());
    Write(gifixtures::ProbeSetFiles(kP, 3));
    Map({{kA, 0, 0, 0}, {kB, 0, 4, 0}});
    Probes({{kP, 3}});
    m_Settings->SetRuntimeCPUUsage(25);
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    Texture2D* irradiance = manager.GetSystemTexture(kA, 0);
    ASSERT_NE(irradiance, nullptr);
    // Pins the starting point: a usage of 25 gives one worker and 100 gives two, so the Update
    // below has a real change of thread count to react to.
    ASSERT_EQ(manager.GetWorkerThreadCount(), 1);

    m_Settings->SetRuntimeCPUUsage(100);
    manager.Update();
    ASSERT_EQ(manager.GetWorkerThreadCount(), 2);
    // Fetched only now, because a pointer taken before the change of thread count could belong to
    // the replaced runtime.
    Enlighten::IUpdateManager* runtime = manager.GetUpdateManager();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->GetSystemCount(), 2);
    EXPECT_NE(runtime->GetProbeSet(Guid(kP)), nullptr);
    EXPECT_EQ(manager.GetAddedSystems().size(), 2u);
    EXPECT_EQ(manager.GetAddedProbeSets().size(), 1u);
    EXPECT_EQ(manager.GetSystemTexture(kA, 0), irradiance) << "the atlas outlives the old systems";
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextures().size(), 1u);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextures()[0].lightmap, irradiance->GetTextureID());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Refused objects are not recorded as added, so the next refresh tries them again and reports them
// again. The loop clears the log first and expects the same counts both times.
TEST_F(GISystemsTest, RefusedAndMissingDataAreReportedAtEveryRefresh)
{
    // C has no files; D and Q hold A's and P's data (and GUIDs) under their
    // own hashes, so the runtime already has an object of that GUID.
    // D and Q sort after A and P, so the originals are the ones added.
    const Hash128 c = Last(1), d = Last(2), q = Last(3);
    const gifixtures::Files filesA = gifixtures::SystemFiles({kA});
    Write(filesA);
    Write(StoredUnder(filesA, d));
    const gifixtures::Files filesP = gifixtures::ProbeSetFiles(kP, 2);
    Write(filesP);
    Write(StoredUnder(filesP, q));
    Map({{kA, 0, 0, 0}, {c, 0, 4, 0}, {d, 0, 0, 4}});
    Probes({{kP, 2}, {q, 2}});
    EnlightenRuntimeManager& manager = Manager();
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        m_Log->Clear();
        manager.LoadSceneData(Folder().c_str());
        const std::vector<std::string> errors = Errors();
        EXPECT_EQ(CountContaining(errors, "Failed loading system data for hash: 0x" + Hex(c)), 1u) << refresh;
        EXPECT_EQ(CountContaining(errors, EnlightenRuntimeManager::kAddSystemError), 1u) << refresh;
        EXPECT_EQ(CountContaining(errors, EnlightenRuntimeManager::kAddProbeSetError), 1u) << refresh;
        // The wider text matches the system error and the probe set error, so two in total rules
        // out further refusals, for instance of A or P on the second refresh.
        EXPECT_EQ(CountContaining(errors, "Error adding"), 2u) << refresh;
        EXPECT_EQ(manager.GetAddedSystems().size(), 1u) << "the refused system is not recorded";
        EXPECT_EQ(manager.GetAddedProbeSets().size(), 1u);
    }
    ASSERT_NE(manager.GetAddedSystems().find(kA), nullptr);
    EXPECT_EQ(manager.GetAddedSystems().find(d), nullptr);
    // The output is sized by the probes of the scene, 2 of P and 2 of Q, even though Q's set was
    // refused.
    EXPECT_EQ(manager.GetProbeOutput().size(), 4u);
}

TEST_F(GISystemsTest, ProbeValuesOfAFinishedUpdateAndResizing)
{
    Write(gifixtures::ProbeSetFiles(kP, 2));
    // P's probes follow two probes of another set.
    LightProbes* probes = Probes({{Hash128(9, 9, 9, 9), 2}, {kP, 2}});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    ASSERT_EQ(manager.GetProbeOutput().size(), 4u);
    Enlighten::ScriptedRuntime script;
    Enlighten::SetScriptedRuntime(&script);
    float environment[27] = {};
    // The 27 values are all different, 0.01 to 0.27, so a swapped channel or coefficient shows up
    // as a wrong number.
    for (int i = 0; i < 27; ++i)
        environment[i] = 0.01f * float(i + 1);
    // The manager's own environment input settles first (none here), so
    // the test's environment stays.
    manager.UpdateEnvironmentInput();
    manager.GetUpdateManager()->SetEnvironment(environment);
    // This Update starts the work, Flush waits for the worker, and the next Update copies the
    // finished values into the output.
    manager.Update();
    manager.GetUpdateManager()->Flush();
    manager.Update();
    // A value is (constant, x, y, z) a channel; the harmonics hold the
    // constant, then y, z, x.
    const RealtimeProbeArray& output = manager.GetProbeOutput();
    // Maps a coefficient to its harmonic, nine harmonics a channel. For channel 1 and k = 1 (x),
    // coefficients[5] is compared with environment[9 + 3], which is 0.13.
    const int fromHarmonic[4] = {0, 3, 1, 2};
    for (int probe = 0; probe < 4; ++probe)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(output[size_t(probe)].coefficients[c * 4 + k], probe < 2 ? 0.0f : environment[c * 9 + fromHarmonic[k]])
                    << "probe " << probe << " channel " << c << " coefficient " << k;
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &output);

    // New probes hold P first: P stays added and its values move along.
    LightProbes* moved = Probes({{kP, 2}});
    manager.LoadSceneData(Folder().c_str());
    EXPECT_EQ(manager.GetAddedProbeSets().size(), 1u);
    ASSERT_EQ(manager.GetProbeOutput().size(), 2u);
    EXPECT_EQ(moved->GetRealtimeCoefficients(), &manager.GetProbeOutput());
    // The load sends the environment again: the manager's input settles,
    // then the test's environment is back.
    manager.UpdateEnvironmentInput();
    manager.GetUpdateManager()->SetEnvironment(environment);
    // An update started before the load may still be running. Waiting for it lets the next Update
    // start one that uses the environment just set, whose result is then taken after the second
    // Flush.
    manager.GetUpdateManager()->Flush();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    manager.Update();
    for (int probe = 0; probe < 2; ++probe)
        EXPECT_FLOAT_EQ(manager.GetProbeOutput()[size_t(probe)].coefficients[1], environment[3]) << "probe " << probe;

    // Growing from 2 to 3 clears the old entries as well: the loop below wants zeros in all three,
    // so values of an earlier layout are not left at the wrong probes.
    manager.ResizeProbeOutput(3);
    ASSERT_EQ(manager.GetProbeOutput().size(), 3u);
    for (const RealtimeProbeValue& value : manager.GetProbeOutput())
        for (float f : value.coefficients)
            EXPECT_EQ(f, 0.0f);
}
// Atlas textures

class GIAtlasTextures : public GISystemsTest
{
protected:
    // Looks a texture up by ID, so a test can ask whether it still exists after its destruction
    // without touching a dangling pointer. The cast turns a null object into a null texture.
    static Texture2D* TextureOf(int instanceID) { return dynamic_cast<Texture2D*>(Object::IDToPointer(instanceID)); }
};

// Follows one atlas from shared to unused. The use count goes 4, 2, 0, and the textures may go
// only in an Update after it reaches 0, not in the load that brings it there.
TEST_F(GIAtlasTextures, SystemsOfOneAtlasShareItsTexturesUntilTheFrameAfterTheLastLeaves)
{
    Write(gifixtures::SceneFiles());
    Map({{kA, 0, 0, 0}, {kB, 0, 4, 0}});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    ASSERT_EQ(manager.GetAtlasTexturesCount(), 1u);
    const Hash128 atlasHash = m_Settings->GetEnlightenSceneMapping().GetSystemAtlases()[0].atlasHash;
    AtlasTextures* atlas = manager.FindAtlasTextures(atlasHash);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->useCount.load(), 4) << "outputs 0 and 1 of two systems";
    struct Slot
    {
        const char* name;
        int usageMode;
    } slots[AtlasTextures::kSlotCount] = {
        {"Velka GI SystemTex RGBM", 2}, {"Velka GI SystemTex RGBM", 2}, {"Velka GI SystemTex Directionality", 0}};
    int ids[AtlasTextures::kSlotCount] = {};
    for (int slot = 0; slot < AtlasTextures::kSlotCount; ++slot)
    {
        Texture2D* texture = atlas->GetTexture(slot);
        ASSERT_NE(texture, nullptr) << slot;
        // IDs are kept instead of pointers because the end of the test checks that these textures
        // are destroyed.
        ids[slot] = texture->GetInstanceID();
        EXPECT_STREQ(texture->GetName(), slots[slot].name) << slot;
        EXPECT_EQ(int(texture->GetUsageMode()), slots[slot].usageMode) << slot;
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32) << slot;
        EXPECT_EQ(texture->GetDataWidth(), 8) << slot;
        EXPECT_EQ(texture->GetDataHeight(), 8) << slot;
        // Both systems resolve to the very same texture in each slot, including slot 2, although
        // the use count is kept per output and not per slot.
        EXPECT_EQ(manager.GetSystemTexture(kA, slot), texture) << slot;
        EXPECT_EQ(manager.GetSystemTexture(kB, slot), texture) << slot;
    }
    // The renderers' table: one triple per atlas.
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextures().size(), 1u);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextures()[0].lightmap, atlas->GetTexture(0)->GetTextureID());
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextures()[0].normal, atlas->GetTexture(2)->GetTextureID());

    // With uses left, Release has to refuse: it returns false, logs one error and leaves the
    // textures in place.
    EXPECT_FALSE(atlas->Release());
    EXPECT_EQ(CountContaining(Errors(), kAtlasTextureInUseMessage), 1u);
    EXPECT_EQ(TextureOf(ids[0]), atlas->GetTexture(0)) << "an atlas in use keeps its textures";

    // B leaves: A still uses the atlas, through any number of frames.
    Map({{kA, 0, 0, 0}});
    manager.LoadSceneData("");
    manager.Update();
    manager.Update();
    ASSERT_EQ(manager.FindAtlasTextures(atlasHash), atlas);
    EXPECT_EQ(atlas->useCount.load(), 2);

    // A leaves too: the atlas goes in the next frame, with its textures.
    Map({});
    // The load drops A's two uses but leaves the atlas findable, with its textures alive; the
    // Update below removes both and empties the renderers' table.
    manager.LoadSceneData("");
    ASSERT_EQ(manager.FindAtlasTextures(atlasHash), atlas);
    EXPECT_EQ(atlas->useCount.load(), 0);
    EXPECT_NE(TextureOf(ids[0]), nullptr);
    manager.Update();
    EXPECT_EQ(manager.FindAtlasTextures(atlasHash), nullptr);
    for (int id : ids)
        EXPECT_EQ(TextureOf(id), nullptr);
    EXPECT_TRUE(m_Settings->GetRealtimeLightmapTextures().empty());
}

// Asks for output pointers directly, with no data loaded. Output 0 brings slot 0 into being,
// output 1 brings slots 1 and 2, and the other indices tried give no pointer, no pitch and no
// atlas.
TEST_F(GIAtlasTextures, EachOutputIndexGetsItsOwnSlotOrNothing)
{
    // Straight from the mapping: the systems need not be added.
    Map({{kA, 0, 4, 2}});
    struct Case
    {
        int output;
        bool pointer;
        bool slots[AtlasTextures::kSlotCount];
    } cases[] = {
        {0, true, {true, false, false}},   {1, true, {false, true, true}},     {2, false, {false, false, false}},
        {4, false, {false, false, false}}, {-1, false, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        // A manager for each case, so the slots made for one output cannot be mistaken for those
        // of the next.
        EnlightenRuntimeManager manager(1);
        AtlasTextures* atlas = nullptr;
        uint8_t* pointer = manager.GetSystemOutputPointer(kA, c.output, atlas);
        EXPECT_EQ(pointer != nullptr, c.pointer) << c.output;
        // The pitch belongs to the whole atlas, not to the system: 8 texels of 4 bytes make 32.
        EXPECT_EQ(manager.GetSystemOutputPitch(kA, c.output), c.pointer ? 32 : 0) << c.output;
        if (atlas == nullptr)
            continue;
        for (int slot = 0; slot < AtlasTextures::kSlotCount; ++slot)
            EXPECT_EQ(atlas->textures[slot] != 0, c.slots[slot]) << c.output << " slot " << slot;
        Texture2D* texture = atlas->GetTexture(c.output);
        ASSERT_NE(texture, nullptr);
        // The system sits at x = 4, y = 2, so its first texel is 2 rows of 32 bytes plus 4 texels
        // of 4 bytes in, at byte 80.
        EXPECT_EQ(pointer, texture->GetImageData(0) + 2 * 32 + 4 * 4) << "the system's first texel";
        EXPECT_EQ(atlas->useCount.load(), 1);
        // Getting the pointer took a use. No system was added that would give it back, so the test
        // does so by hand; otherwise the atlas would count as in use and stay.
        atlas->RemoveUse();
        manager.ReleaseUnusedAtlasTextures();
        EXPECT_EQ(manager.GetAtlasTexturesCount(), 0u);
    }
    EnlightenRuntimeManager manager(1);
    AtlasTextures* atlas = nullptr;
    EXPECT_EQ(manager.GetSystemOutputPointer(kB, 0, atlas), nullptr) << "not in the mapping";
    EXPECT_EQ(atlas, nullptr);
    EXPECT_EQ(manager.GetSystemOutputPitch(kB, 0), 0);
    // A system placed outside its atlas gets nowhere to write and holds no
    // use, so the atlas still goes.
    Map({{kA, 0, 9, 0}});
    EXPECT_EQ(manager.GetSystemOutputPointer(kA, 0, atlas), nullptr);
    EXPECT_EQ(atlas, nullptr);
    manager.ReleaseUnusedAtlasTextures();
    EXPECT_EQ(manager.GetAtlasTexturesCount(), 0u);
}

TEST_F(GIAtlasTextures, AMissingOutputWarnsAndRecordsPastTheTablesAreSkippedWithOneError)
{
    // C's data is missing; D points past the atlas table, E past the
    // renderer table.
    const Hash128 c = Last(1), d = Last(2), e = Last(3);
    Write(gifixtures::SystemFiles({kA}));
    Write(StoredUnder(gifixtures::SystemFiles({kB}), d));
    Write(StoredUnder(gifixtures::SystemFiles({gifixtures::SystemLayout{Hash128(5, 5, 5, 5)}}), e));
    Map({{c, 0, 0, 0}, {kA, 1, 0, 0}, {d, 9, 0, 0}, {e, 1, 4, 0}});
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    // Edits a copy of the records and sets the tables again. There are no renderers, so renderer
    // index 2 with size 1 lies past that table, while E's atlas index 1 is valid.
    EnlightenSceneMapping::Systems systems = mapping.GetSystems();
    systems[3].rendererIndex = 2;
    systems[3].rendererSize = 1;
    // D's and E's GUIDs are B's and 5555: give them their records.
    systems[2].inputSystemHash = kB;
    systems[3].inputSystemHash = Hash128(5, 5, 5, 5);
    mapping.SetData({}, systems, mapping.GetSystemAtlases(), {});
    EnlightenRuntimeManager& manager = Manager();
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        m_Log->Clear();
        manager.LoadSceneData(Folder().c_str());
        // Both bad records are met when the systems are added: one error.
        EXPECT_EQ(CountContaining(Errors(), "points past the atlas or renderer tables"), refresh == 0 ? 1u : 0u) << refresh;
        EXPECT_EQ(CountContaining(Warnings(), "GI output for inputsystem: " + Hex(c) + " (" + Hex(c) + ") is missing."), 1u);
    }
    // Atlas 0 is named by C alone and gets no output, yet it keeps its entry, filled with the
    // black texture. That way A's atlas stays at index 1.
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextures().size(), 2u);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextures()[0].lightmap, GetTextureIDOrBlack(nullptr));
    EXPECT_NE(manager.GetSystemTexture(kA, 0), nullptr);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextures()[1].lightmap, manager.GetSystemTexture(kA, 0)->GetTextureID());
    auto* runtimeD = dynamic_cast<AtlasedSystem*>(manager.GetUpdateManager()->GetSystem(Guid(kB)));
    auto* runtimeE = dynamic_cast<AtlasedSystem*>(manager.GetUpdateManager()->GetSystem(Guid(Hash128(5, 5, 5, 5))));
    ASSERT_TRUE(runtimeD != nullptr && runtimeE != nullptr) << "added, with nowhere to write";
    EXPECT_EQ(runtimeD->GetOutputPointer(0), nullptr);
    EXPECT_EQ(runtimeE->GetOutputPointer(0), nullptr);
    // The two uses are A's outputs 0 and 1. E names the same atlas, but without an output pointer
    // it must not hold a use.
    EXPECT_EQ(manager.FindAtlasTextures(mapping.GetSystemAtlases()[1].atlasHash)->useCount.load(), 2) << "A alone";
}

TEST_F(GIAtlasTextures, DebugTexturesBySizeAndType)
{
    gifixtures::Files files = gifixtures::SystemFiles({kA});
    // Ten input samples.
    enlightenfixtures::BlockLayout workspace;
    workspace.kind = Enlighten::kBlockInputWorkspace;
    workspace.guid = Guid(kA);
    workspace.values[Enlighten::kValueInputSampleCount] = 10;
    workspace.sections.push_back({0, "samples"});
    // Replaces only the input workspace; the other files of the system stay as the fixture made
    // them.
    for (auto& [name, bytes] : files)
        if (name.find(".iws.") != std::string::npos)
            bytes = enlightenfixtures::WriteBlock(workspace);
    Write(files);
    Map({{kA, 0, 0, 0}});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    ASSERT_EQ(manager.GetAddedSystems().size(), 1u);
    RadiositySystemData* data = manager.GetRadiosityData().GetSystemData(kA);
    ASSERT_NE(data, nullptr);
    int w = 0, h = 0;
    EXPECT_FALSE(manager.GetDebugTextureSize(kA, kGIDebugAlbedo, w, h)) << "no albedo buffer yet";
    // This call creates the buffer when there is none: the size query fails before it and works
    // after it.
    ASSERT_NE(RadiosityData::GetAlbedoTextureData(*data), nullptr);
    struct Case
    {
        int type;
        int width;
        int height;
        // Ten input samples take 3 x 4 texels, as 3 x 3 would hold only nine. Albedo and emissive
        // are 4 x 2, the outputs 4 x 4.
        int usageMode;
    } cases[] = {{kGIDebugAlbedo, 4, 2, 0},
                 {kGIDebugEmissive, 4, 2, 2},
                 {kGIDebugIrradiance, 4, 4, 2},
                 {kGIDebugDirectionality, 4, 4, 0},
                 {kGIDebugInputLighting, 3, 4, 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(manager.GetDebugTextureSize(kA, c.type, w, h)) << c.type;
        EXPECT_EQ(w, c.width) << c.type;
        EXPECT_EQ(h, c.height) << c.type;
        Texture2D* texture = manager.CreateDebugTexture(kA, c.type);
        ASSERT_NE(texture, nullptr) << c.type;
        EXPECT_STREQ(
            texture->GetName(),
            ("Velka GI textype:" + std::to_string(c.type) + " (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")").c_str());
        EXPECT_EQ(int(texture->GetUsageMode()), c.usageMode) << c.type;
        // The created texture belongs to the caller, who has to destroy it.
        DestroySingleObject(texture);
    }
    EXPECT_TRUE(manager.GetDebugTextureSize(kA, kGIDebugNone, w, h));
    EXPECT_EQ(manager.CreateDebugTexture(kA, kGIDebugNone), nullptr) << "a size, no texture";
    EXPECT_EQ(manager.CreateDebugTexture(kA, 5), nullptr);
    // The version follows the upload and output counters by type.
    const Hash128 irradiance = manager.GetDebugTextureVersionHash(kA, kGIDebugIrradiance);
    const Hash128 albedo = manager.GetDebugTextureVersionHash(kA, kGIDebugAlbedo);
    EXPECT_NE(irradiance, albedo);
    manager.Update();
    EXPECT_EQ(manager.GetOutputVersionCounter(), 1) << "the new textures were applied";
    EXPECT_NE(manager.GetDebugTextureVersionHash(kA, kGIDebugIrradiance), irradiance);
    EXPECT_EQ(manager.GetDebugTextureVersionHash(kA, kGIDebugAlbedo), albedo);
}

TEST_F(GIAtlasTextures, ATerrainsDebugTextureShowsEveryChunkInItsPlace)
{
    // A terrain of 2 × 2 chunk systems, each with its own data; in the
    // atlas neighbouring chunks share their edge texels.
    std::vector<Hash128> chunks;
    EnlightenSceneMapping::Systems systems;
    for (int j = 0; j < 4; ++j)
    {
        chunks.push_back(Hash128(0x40 + uint32_t(j), 1, 1, 1));
        Write(gifixtures::SystemFiles({chunks.back()}));
        EnlightenSystemInformation record;
        record.inputSystemHash = record.radiositySystemHash = chunks.back();
        record.rendererSize = 1;
        // The step is 3 while a chunk's output is 4 texels wide, so neighbours share one column or
        // row. Chunk 3 starts at (3, 3) and the whole terrain spans 3 + 4 = 7 texels each way.
        record.atlasOffsetX = (j % 2) * 3;
        record.atlasOffsetY = (j / 2) * 3;
        systems.push_back(record);
    }
    EnlightenRendererInformation terrain;
    terrain.renderer.SetInstanceID(4242);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(8, 8, 8, 8);
    EnlightenTerrainChunksInformation group;
    group.numChunksInX = 2;
    group.numChunksInY = 2;
    m_Settings->GetEnlightenSceneMapping().SetData({terrain}, systems, {atlas}, {group});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneData(Folder().c_str());
    ASSERT_EQ(manager.GetAddedSystems().size(), 4u);
    for (int j = 0; j < 4; ++j)
    {
        uint8_t* albedo = RadiosityData::GetAlbedoTextureData(*manager.GetRadiosityData().GetSystemData(chunks[size_t(j)]));
        ASSERT_NE(albedo, nullptr);
        // Fills a chunk's 4 x 2 texels with one value of its own, 40, 80, 120 or 160, so a chunk
        // drawn in the wrong place is recognised by its colour.
        std::fill(albedo, albedo + 4 * 2 * 4, uint8_t(40 * (j + 1)));
    }

    Texture2D* albedo = manager.CreateDebugTexture(chunks[0], kGIDebugAlbedo);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Velka GI textype:1 (8x4)");
    // Albedo tiles do not overlap, so 2 x 2 tiles of 4 x 2 give 8 x 4. Checking the first and last
    // texel of a chunk covers its corners: for chunk 3 they are (4, 2) and (7, 3).
    for (int j = 0; j < 4; ++j)
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {3, 1}})
        {
            ColorRGBA32 texel;
            ASSERT_TRUE(albedo->GetPixels((j % 2) * 4 + x, (j / 2) * 2 + y, 1, 1, 0, &texel));
            EXPECT_EQ(int(texel.r), 40 * (j + 1)) << "chunk " << j << " at " << x << "," << y;
        }
    DestroySingleObject(albedo);
    Texture2D* irradiance = manager.CreateDebugTexture(chunks[0], kGIDebugIrradiance);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_STREQ(irradiance->GetName(), "Velka GI textype:3 (7x7)");
    DestroySingleObject(irradiance);
    // A chunk without its buffers fails the whole texture.
    manager.GetRadiosityData().ReleaseAlbedoEmissiveBuffers();
    // Asking for the data makes new buffers for chunks 0 to 2 and leaves chunk 3 without one, so
    // the failure comes from that single chunk and not from the one the texture is requested for.
    for (int j = 0; j < 3; ++j)
        ASSERT_NE(RadiosityData::GetAlbedoTextureData(*manager.GetRadiosityData().GetSystemData(chunks[size_t(j)])), nullptr);
    EXPECT_EQ(manager.CreateDebugTexture(chunks[0], kGIDebugAlbedo), nullptr);
}

// The scripted runtime's irradiance (albedo × the environment's DC colour)
// through system A's output into its atlas texture.
class GIAtlasOutput : public GIAtlasTextures
{
protected:
    // Three different factors, so that exchanged colour channels fail the comparison.
    static constexpr float kDC[3] = {0.5f, 1.0f, 0.25f};

    // Loads A at offset (2, 1), then replaces albedo and environment by known values and attaches
    // the script. The assertions return from this helper only, so the tests check Irradiance()
    // themselves before they read pixels.
    void StartLitSystem()
    {
        Write(gifixtures::SystemFiles({kA}));
        Map({{kA, 0, 2, 1}});
        EnlightenRuntimeManager& manager = Manager();
        manager.LoadSceneData(Folder().c_str());
        // The added system's own albedo rendering and the manager's
        // environment input settle first, so the test's albedo and
        // environment stay.
        manager.RenderDirtyMaterials();
        manager.UpdateEnvironmentInput();
        RadiositySystemData* data = manager.GetRadiosityData().GetSystemData(kA);
        ASSERT_NE(data, nullptr);
        uint8_t* albedo = RadiosityData::GetAlbedoTextureData(*data);
        ASSERT_NE(albedo, nullptr);
        for (int i = 0; i < 4 * 2 * 4; ++i)
            albedo[i] = uint8_t(40 + i * 6);
        // A copy of its own, so ExpectLit does not depend on what later happens to the system's
        // buffer.
        m_Albedo.assign(albedo, albedo + 4 * 2 * 4);
        manager.QueueAlbedoUpload(kA);
        float environment[27] = {};
        // Entries 0, 9 and 18 are the constant terms of the three channels. With the other terms
        // zero, the light has no direction and the expected value is a plain product.
        environment[0] = kDC[0];
        environment[9] = kDC[1];
        environment[18] = kDC[2];
        manager.GetUpdateManager()->SetEnvironment(environment);
        Enlighten::SetScriptedRuntime(&m_Script);
    }
    Texture2D* Irradiance() { return Manager().GetSystemTexture(kA, 0); }
    // The decoded texel (x, y) of A's rectangle against albedo × DC.
    void ExpectLit(int x, int y)
    {
        // Example for x = 1, y = 2: the texel is at atlas position (3, 3), byte (3 * 8 + 3) * 4 =
        // 108. The output has 4 rows and the albedo 2, so row 2 reads albedo row 2 * 2 / 4 = 1,
        // byte 20, whose value is 160. Red should then be 160 / 255 * 0.5, about 0.314.
        const uint8_t* texel = Irradiance()->GetImageData(0) + (size_t(y + 1) * 8 + size_t(x + 2)) * 4;
        const uint8_t* albedo = m_Albedo.data() + (size_t(y * 2 / 4) * 4 + size_t(x)) * 4;
        // Alpha holds the shared multiplier of the RGBM encoding, so each colour byte is scaled by
        // alpha times the range. The tolerance below absorbs the rounding of these 8-bit values.
        const float scale = float(texel[3]) / 255.0f * Enlighten::kRGBMRange;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(float(texel[c]) / 255.0f * scale, float(albedo[c]) / 255.0f * kDC[c], 0.02f) << x << "," << y << " channel " << c;
    }
    bool RectangleIsBlack()
    {
        const uint8_t* pixels = Irradiance()->GetImageData(0);
        // The rectangle is the 4 x 4 output at offset (2, 1), hence columns 2 to 5 and rows 1 to
        // 4. Alpha is checked too, so one written texel is enough to fail.
        for (int y = 1; y < 5; ++y)
            for (int x = 2; x < 6; ++x)
                for (int c = 0; c < 4; ++c)
                    if (pixels[(size_t(y) * 8 + size_t(x)) * 4 + size_t(c)] != 0)
                        return false;
        return true;
    }

    Enlighten::ScriptedRuntime m_Script;
    std::vector<uint8_t> m_Albedo;
};

// Separates the end of the worker's update from its arrival in the texture: the pixels have to
// stay black in between and change only in the next Update on the main thread.
TEST_F(GIAtlasOutput, OnlyAFinishedUpdateReachesTheTextures)
{
    StartLitSystem();
    EnlightenRuntimeManager& manager = Manager();
    ASSERT_NE(Irradiance(), nullptr);
    manager.Update();
    // The worker finishes the update; nothing has taken its result yet.
    Enlighten::IUpdateManager* runtime = manager.GetUpdateManager();
    // Only asks whether the worker is busy and leaves the finished result untouched. The loop may
    // also end at its limit, which is why the state is asserted afterwards.
    for (int i = 0; i < 10000 && runtime->IsBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(runtime->IsBusy());
    ASSERT_EQ(m_Script.GetCompletedUpdates(), 1);
    EXPECT_TRUE(RectangleIsBlack()) << "the worker wrote into the texture";
    // Read before the second Update, so the check below can demand exactly one applied output.
    const int applied = manager.GetOutputVersionCounter();

    // The next frame takes the finished result and applies it.
    manager.Update();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectLit(x, y);
    EXPECT_EQ(manager.GetOutputVersionCounter(), applied + 1);
    AtlasTextures* atlas = manager.FindAtlasTextures(m_Settings->GetEnlightenSceneMapping().GetSystemAtlases()[0].atlasHash);
    ASSERT_NE(atlas, nullptr);
    EXPECT_FALSE(atlas->dirty[0]) << "applied";
    const uint8_t* outside = Irradiance()->GetImageData(0);
    EXPECT_EQ(outside[3], 0) << "texels outside the system stay untouched";
}

// The worker writes results while the main thread applies and reads the
// textures (the thread sanitizer suite).
class GIAtlasOutputThreads : public GIAtlasOutput
{
};

TEST_F(GIAtlasOutputThreads, TheWorkerWritesWhileTheMainThreadAppliesTextures)
{
    StartLitSystem();
    EnlightenRuntimeManager& manager = Manager();
    ASSERT_NE(Irradiance(), nullptr);
    unsigned sum = 0;
    // Frames until results have arrived a few times: by time, not by a count
    // of frames, which a busy core can run before the worker gets its turn.
    EXPECT_TRUE(WaitUntil(
        [&] {
            manager.Update();
            const uint8_t* pixels = Irradiance()->GetImageData(0);
            // Reads the full 8 x 8 texture in each frame, so the main thread touches the pixels
            // while the worker is producing results. The sum is unsigned, so wrapping is well
            // defined.
            for (int i = 0; i < 8 * 8 * 4; ++i)
                sum += pixels[i];
            return manager.GetUpdateCounter() >= 8;
        },
        60));
    // Brings the last result in: wait for the running update, take it, then wait for the one that
    // Update has just started.
    manager.GetUpdateManager()->Flush();
    manager.Update();
    // That frame issued another update: the count is read once it is done.
    manager.GetUpdateManager()->Flush();
    EXPECT_GE(m_Script.GetCompletedUpdates(), 1);
    EXPECT_GT(sum, 0u) << "results arrived while the worker ran";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectLit(x, y);
}


// GI lights

class GILightsTest : public GISystemsTest
{
protected:
    // Makes a point light on a game object of its own. Position and mode are set before the
    // manager's next frame, so the first hash it sees is already the final one.
    static Light* NewLight(int mode, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject("light", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
        EXPECT_NE(light, nullptr) << error.c_str();
        light->SetType(kLightPoint);
        light->SetLightmapping(mode);
        return light;
    }
    // One GI frame with the worker idle before and after.
    static void Frame(EnlightenRuntimeManager& manager)
    {
        manager.GetUpdateManager()->Flush();
        manager.Update();
        manager.GetUpdateManager()->Flush();
    }
};

TEST_F(GILightsTest, AChangedLightIsOneRemovalAndOneAdditionInTheNextFrame)
{
    Light* light = NewLight(kLightmappingRealtimeOnly);
    EnlightenRuntimeManager& manager = Manager();
    // A scene with no GI data still leaves the manager with an update manager, which is all that
    // lights need.
    manager.LoadSceneData("");
    Enlighten::IUpdateManager* runtime = manager.GetUpdateManager();
    ASSERT_NE(runtime, nullptr);
    Frame(manager);
    EXPECT_EQ(manager.GetLastLightAdditions(), 1u);
    EXPECT_EQ(runtime->GetLightCount(), 1);
    Frame(manager);
    // Both counters are unsigned, so their sum is 0 only when neither an addition nor a removal
    // took place.
    EXPECT_EQ(manager.GetLastLightAdditions() + manager.GetLastLightRemovals(), 0u) << "an unchanged light sends nothing";

    light->GetGameObjectPtr()->QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    Frame(manager);
    // Lights are keyed by a hash that covers the position. After the move the old key is gone and
    // a new one has appeared, which makes one removal and one addition while the total stays at
    // one.
    EXPECT_EQ(manager.GetLastLightRemovals(), 1u);
    EXPECT_EQ(manager.GetLastLightAdditions(), 1u);
    EXPECT_EQ(runtime->GetLightCount(), 1);
    ASSERT_EQ(manager.GetGILights().size(), 1u);
    EXPECT_EQ(manager.GetGILights().sorted()[0].key, GetLightHash(*light));

    // A second light with bounce intensity 0 joins the set, never the runtime.
    Light* dark = NewLight(kLightmappingRealtimeOnly, Vector3f(5, 0, 0));
    dark->SetBounceIntensity(0.0f);
    Frame(manager);
    // The counter covers additions to the manager's set, so the dark light counts as one even
    // though the runtime's light count stays at 1.
    EXPECT_EQ(manager.GetLastLightAdditions(), 1u);
    EXPECT_EQ(manager.GetGILights().size(), 2u);
    EXPECT_EQ(runtime->GetLightCount(), 1);
    Frame(manager);
    EXPECT_EQ(manager.GetLastLightAdditions(), 0u) << "not tried again while its hash stays";
    EXPECT_EQ(runtime->GetLightCount(), 1);
}

TEST_F(GILightsTest, TheLightmappingModesSentFollowTheGISettings)
{
    struct Case
    {
        bool baked;
        bool realtime;
        int mode;
        // With baked lightmaps on, a light is sent only in the row that has realtime on and the
        // realtime-only mode. The rows with baked lightmaps off send the light whatever its mode,
        // even with realtime off.
        bool sent;
    } cases[] = {
        {true, true, kLightmappingMixed, false},         {true, true, kLightmappingBakedOnly, false},
        {true, true, kLightmappingRealtimeOnly, true},   {true, false, kLightmappingRealtimeOnly, false},
        {false, true, kLightmappingMixed, true},         {false, false, kLightmappingBakedOnly, true},
        {false, false, kLightmappingRealtimeOnly, true},
    };
    Light* light = NewLight(kLightmappingMixed);
    for (const Case& c : cases)
    {
        light->SetLightmapping(c.mode);
        m_Settings->GetGISettings().m_EnableBakedLightmaps = c.baked;
        m_Settings->GetGISettings().m_EnableRealtimeLightmaps = c.realtime;
        // The same light is used for all cases, so each starts with a manager whose light set is
        // empty; the sizes below then speak for that case alone.
        EnlightenRuntimeManager manager(1);
        manager.LoadSceneData("");
        Frame(manager);
        const std::string what = std::string(c.baked ? "baked" : "no baked") + (c.realtime ? ", realtime" : ", no realtime") + ", mode " +
                                 std::to_string(c.mode);
        EXPECT_EQ(manager.GetGILights().size(), c.sent ? 1u : 0u) << what;
        EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), c.sent ? 1 : 0) << what;
    }
}
} // namespace
