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

namespace
{
void RegisterGISystemsClasses()
{
    gitest::RegisterGITestClasses();
    RegisterClass_LightmapSettings();
    RegisterClass_LightProbes();
}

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
        const std::string extension = name.substr(name.find('.') + 1);
        out.push_back({std::string(GetGIDataFileName(hash, extension.c_str()).c_str()), bytes});
    }
    return out;
}

// A system of the scene mapping: in an atlas (by index) at an offset.
struct MappedSystem
{
    Hash128 hash;
    int atlas = 0;
    int x = 0;
    int y = 0;
};

class GISystemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterGISystemsClasses);
        CreateRendererScene();
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        m_Owned.push_back(m_Settings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        m_Manager.reset();
        Enlighten::SetScriptedRuntime(nullptr);
        m_Log.reset();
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
    void Write(const gifixtures::Files& files) { ASSERT_TRUE(gifixtures::WriteFiles(Folder(), files)); }
    // The scene mapping: the systems, then one atlas of atlasSize per atlas
    // index used (its first system the first one naming it).
    void Map(const std::vector<MappedSystem>& systems, int atlasSize = 8)
    {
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
            while (s.atlas >= 0 && s.atlas < 4 && int(atlases.size()) <= s.atlas)
            {
                EnlightenSystemAtlasInformation atlas;
                atlas.atlasSize = atlasSize;
                atlas.atlasHash = Hash128(100 + uint32_t(atlases.size()), 1, 2, 3);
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
        m_Owned.push_back(probes);
        LightProbeData& data = probes->GetDataForWriting();
        for (const auto& [hash, count] : sets)
        {
            ProbeSetIndex index;
            index.m_Hash = hash;
            index.m_Offset = int(data.m_Positions.size());
            index.m_Size = count;
            data.m_ProbeSets.push_back(index);
            for (int i = 0; i < count; ++i)
                data.m_Positions.push_back(LightProbeVector3f{float(i), 0, 0});
        }
        m_Settings->SetLightProbes(probes);
        return probes;
    }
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
    Hash128 hash;
    hash.hashData.u64[0] = ~uint64_t(0);
    hash.hashData.u64[1] = low;
    return hash;
}

const Hash128 kA = gifixtures::SystemAHash();
const Hash128 kB = gifixtures::SystemBHash();
const Hash128 kP = gifixtures::ProbeSetHash();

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
    manager.GetDirtyMaterialSystems().clear_dealloc();
    runtime->SetAllSystemUpdateCounts(0);
    manager.LoadSceneData(Folder().c_str());
    EXPECT_EQ(runtime->GetSystem(Guid(kA)), systemA);
    EXPECT_TRUE(manager.GetDirtyMaterialSystems().empty());
    EXPECT_EQ(systemA->GetUpdateCount(), 0) << "no change resets the update counts";

    // B's scene unloads: B alone leaves, its data with it.
    Map({{kA, 0, 0, 0}});
    manager.LoadSceneData("");
    EXPECT_EQ(runtime->GetSystemCount(), 1);
    EXPECT_EQ(runtime->GetSystem(Guid(kA)), systemA);
    EXPECT_EQ(runtime->GetSystem(Guid(kB)), nullptr);
    EXPECT_EQ(manager.GetRadiosityData().GetSystemData(kB), nullptr);
    EXPECT_EQ(manager.FindDataHash(kB), nullptr);
    EXPECT_EQ(systemA->GetUpdateCount(), -1) << "a change lifts every limit";
    EXPECT_FALSE(manager.GetDirtyMaterialSystems().contains(kA));

    // The last scene with GI unloads, taking the probes along.
    Map({});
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
        EXPECT_EQ(CountContaining(errors, "Error adding"), 2u) << refresh;
        EXPECT_EQ(manager.GetAddedSystems().size(), 1u) << "the refused system is not recorded";
        EXPECT_EQ(manager.GetAddedProbeSets().size(), 1u);
    }
    ASSERT_NE(manager.GetAddedSystems().find(kA), nullptr);
    EXPECT_EQ(manager.GetAddedSystems().find(d), nullptr);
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
    for (int i = 0; i < 27; ++i)
        environment[i] = 0.01f * float(i + 1);
    manager.GetUpdateManager()->SetEnvironment(environment);
    manager.Update();
    manager.GetUpdateManager()->Flush();
    manager.Update();
    const RealtimeProbeArray& output = manager.GetProbeOutput();
    for (int probe = 0; probe < 4; ++probe)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(output[size_t(probe)].coefficients[c * 4 + k], probe < 2 ? 0.0f : environment[c * 9 + k])
                    << "probe " << probe << " channel " << c << " coefficient " << k;
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &output);

    manager.ResizeProbeOutput(3);
    ASSERT_EQ(manager.GetProbeOutput().size(), 3u);
    for (const RealtimeProbeValue& value : manager.GetProbeOutput())
        for (float f : value.coefficients)
            EXPECT_EQ(f, 0.0f);
}
} // namespace
