#pragma once
// Shared by the engine data tests: a data folder written once per process
// ("mainData" with the global managers, "level0", "sharedassets0.assets",
// "Resources/velka default resources"), test classes under the IDs of
// classes these tests do not link (renderer 23, asset bundle 142, the
// manager slots that no linked class fills), hooks that record every engine step, a device
// factory that can fail, and a fixture that starts the data side, runs the
// test and takes it down again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/TemporaryFolder.h"

// Engine steps in the order they ran.
inline std::vector<std::string> g_EngineJournal;

// Stands in for a slot's class or another subsystem's class: no fields of its own.
template<int kClassID, class Base>
class StandInClass : public Base
{
public:
    StandInClass(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(StandInClass), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) StandInClass(label, mode) : nullptr;
    }
    static void Register()
    {
        if (Object::ClassIDToRTTI(kClassID) != nullptr)
            return;
        const ClassTableEntry* entry = FindClassTableEntry(kClassID);
        Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(StandInClass)), &Produce, false, false);
    }
};

template<int kClassID, class Base>
void RegisterStandIn()
{
    RegisterInitializeClassCallback(kClassID, &StandInClass<kClassID, Base>::Register, nullptr, nullptr, nullptr);
}

inline void RegisterAbstractTableClass(int classID)
{
    if (Object::ClassIDToRTTI(classID) != nullptr)
        return;
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    Object::RegisterClass(ClassIDType(classID), entry->baseClassID, entry->name, int(sizeof(Object)), nullptr, true, false);
}

// A mesh renderer (23): a component with one material reference, which the
// generic reference walk finds after the owner. Its parent is the plain
// component: the real renderer's message handlers must not reach this
// stand-in, whose layout is not a renderer's.
class TestMeshRenderer : public Velka::Component
{
public:
    TestMeshRenderer(MemLabelId label, ObjectCreationMode mode) : Velka::Component(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(23); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(TestMeshRenderer), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TestMeshRenderer(label, mode) : nullptr;
    }
    static void Register()
    {
        Object::RegisterClass(ClassIDType(23), ClassIDType(2), "MeshRenderer", int(sizeof(TestMeshRenderer)), &Produce, false, true);
    }
    using Velka::Component::VirtualRedirectTransfer;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override
    {
        Velka::Component::VirtualRedirectTransfer(transfer);
        transfer.Transfer(material, "m_Material");
    }

    PPtr<Object> material;
};

// The classes of this tree, the stand-ins of the manager slots without a
// class (as the player registers them), the dummy assets of the fixtures
// (material, mesh, texture, shader, font, script) and the renderer and
// asset-bundle stand-ins.
inline void RegisterEngineTestClasses()
{
    g_EngineJournal.push_back("register classes");
    RegisterCoreEngineClasses();
    RegisterStandIn<11, GlobalGameManager>();  // AudioManager
    RegisterStandIn<94, GlobalGameManager>();  // ScriptMapper
    RegisterStandIn<116, GlobalGameManager>(); // MonoManager
    RegisterStandIn<30, GlobalGameManager>();  // GraphicsSettings
    RegisterStandIn<55, GlobalGameManager>();  // PhysicsManager
    RegisterStandIn<149, GlobalGameManager>(); // NetworkManager
    RegisterStandIn<155, GlobalGameManager>(); // MasterServerInterface
    RegisterStandIn<126, GlobalGameManager>(); // NavMeshAreas
    RegisterStandIn<19, GlobalGameManager>();  // Physics2DSettings
    RegisterStandIn<292, GlobalGameManager>(); // VelkaAdsSettings
    RegisterStandIn<301, GlobalGameManager>(); // CloudWebServicesManager
    RegisterStandIn<303, GlobalGameManager>(); // VelkaAnalyticsManager
    RegisterStandIn<29, LevelGameManager>();   // SceneSettings
    RegisterStandIn<104, LevelGameManager>();  // RenderSettings
    RegisterStandIn<157, LevelGameManager>();  // LightmapSettings
    RegisterStandIn<196, LevelGameManager>();  // NavMeshSettings
    RegisterStandIn<142, NamedObject>();       // AssetBundle
    RegisterInitializeClassCallback(23, &TestMeshRenderer::Register, nullptr, nullptr, nullptr);
    RegisterDummyAssetClasses();
}

// Records every hook of the engine steps.
inline EngineDataHooks RecordingEngineHooks()
{
    EngineDataHooks hooks;
    hooks.registerAllClasses = &RegisterEngineTestClasses;
#define VELKA_RECORD(field) hooks.field = [] { g_EngineJournal.push_back(#field); };
    VELKA_RECORD(createRenderTexturePool)
    VELKA_RECORD(createScreenManager)
    VELKA_RECORD(enumerateDisplayDevices)
    VELKA_RECORD(initializeShaderTables)
    VELKA_RECORD(loadErrorShader)
    VELKA_RECORD(clearSceneIntermediateRenderers)
    VELKA_RECORD(gfxDeviceShutdownNotification)
    VELKA_RECORD(deleteSharedVertexBuffers)
    VELKA_RECORD(destroyRenderTexturePool)
    VELKA_RECORD(releaseErrorShader)
    VELKA_RECORD(destroyCursors)
    VELKA_RECORD(destroyScreenManager)
    VELKA_RECORD(cleanupTextRendering)
    VELKA_RECORD(destroyPooledRenderTextures)
    VELKA_RECORD(forgetGrabPassTextures)
    VELKA_RECORD(clearMaterialProperties)
    VELKA_RECORD(waitForScreenshotWriter)
    VELKA_RECORD(audioSceneChange)
    VELKA_RECORD(collectFreeRenderTextures)
    VELKA_RECORD(clearLoggedOnceMessages)
    VELKA_RECORD(collectScriptingGarbage)
#undef VELKA_RECORD
    hooks.warmUpPreloadedShaders = [](Object&) { g_EngineJournal.push_back("warmUpPreloadedShaders"); };
    return hooks;
}

// The graphics device: the null device, or nothing while failing is set.
inline bool g_FailGfxDevice = false;
inline int g_GfxDeviceAttempts = 0;
inline void InstallTestGfxDeviceSources()
{
    GfxDeviceSelectionSources sources;
    sources.hasOption = [](std::string_view) { return false; };
    sources.processorCount = [] { return 1; };
    sources.graphicsAPIs = [](std::vector<int32_t>& out) {
        out = {kGfxRendererNull};
        return true;
    };
    sources.createDevice = [](int type, uint32_t) -> GfxDevice* {
        ++g_GfxDeviceAttempts;
        if (g_FailGfxDevice || type != kGfxRendererNull)
            return nullptr;
        return CreateGfxDevice(type, false);
    };
    SetGfxDeviceSelectionSourcesForTests(sources);
}

// The data folder, written once: the writers register the classes they
// name, so the registry is emptied again before any engine start-up.
inline const std::string& EngineTestDataFolder()
{
    static std::unique_ptr<TemporaryFolder> s_Folder;
    static std::string s_Path;
    if (s_Folder)
        return s_Path;
    s_Folder = std::make_unique<TemporaryFolder>("velka-engine");
    DataFolderOptions options;
    options.scriptingRuntime = false;
    std::string error;
    EXPECT_TRUE(WriteDataFolder(s_Folder->Path().string(), "Test_Data", options, &error)) << error;
    s_Path = s_Folder->PathOf("Test_Data");

    SceneFileFixture level(false, true);
    AddTransformChain(level, 1, 4, false);
    SerializeByteArray bytes;
    level.Write(bytes);
    EXPECT_TRUE(WriteBytesToFile((s_Path + "/level0").c_str(), bytes));

    AddObjectModelClasses({&RegisterDummyAssetClasses});
    bytes.clear();
    WriteBuiltinResourceFile(bytes);
    std::filesystem::create_directories(s_Path + "/Resources");
    EXPECT_TRUE(WriteBytesToFile((s_Path + "/Resources/velka default resources").c_str(), bytes));

    Object::CleanupAllClasses();
    Object::StaticCleanupRegistry();
    return s_Path;
}

// The names of the classes of everything alive, for failure messages.
inline std::string LiveObjectSummary()
{
    std::string summary;
    if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
        for (const auto& entry : *map)
            summary += std::string(entry.second->GetClassName()) + " ";
    return summary;
}

// How often part occurs in text, overlapping occurrences included.
inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

inline bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

class EngineDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_DataFolder = EngineTestDataFolder();
        // Module callbacks stay for the process: added once.
        static bool s_ModulesRecorded = false;
        if (!s_ModulesRecorded)
        {
            ModuleManager::Get().AddSetupCallback([] { g_EngineJournal.push_back("module setup"); });
            ModuleManager::Get().AddCleanupAllModulesCallback([] { g_EngineJournal.push_back("module cleanup"); });
            s_ModulesRecorded = true;
        }
        g_EngineJournal.clear();
        g_FailGfxDevice = false;
        g_GfxDeviceAttempts = 0;
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        InstallTestGfxDeviceSources();
        SetEngineDataHooks(RecordingEngineHooks());
        // The player's wiring of the libraries up to this one.
        InstallHookRows(SceneHookRows());
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(FilesEngineHookRows());
        StartPersistentManager();
    }

    void StartPersistentManager()
    {
        CreatePersistentManager();
        GetFileSystem()->SetCurrentDirectory(m_DataFolder.c_str());
        GetPersistentManager().InstallBuiltinResourceRemaps(m_DataFolder.c_str());
    }

    void TearDown() override
    {
        if (m_Started)
            ShutDown();
        DestroyPersistentManager();
        UninstallHookRows(FilesEngineHookRows());
        UninstallHookRows(GfxDeviceHookRows());
        UninstallHookRows(SceneHookRows());
        SetEngineDataHooks(EngineDataHooks());
        SetGfxDeviceSelectionSourcesForTests(GfxDeviceSelectionSources());
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    std::string MainData() const { return m_DataFolder + "/mainData"; }

    // The player's start-up, without the first scene.
    bool StartUp()
    {
        m_Started = true;
        EXPECT_TRUE(InitializeEngineNoGraphics());
        EXPECT_EQ(PreloadGlobalManagers(MainData().c_str()), VelkaStr(""));
        if (!InitializeEngineGraphics())
            return false;
        EXPECT_EQ(PlayerLoadGlobalManagers(MainData().c_str(), kAllManagerSlots), VelkaStr(""));
        return true;
    }

    void ShutDown()
    {
        ReleasePreloadManager();
        CleanupEngine();
        DestroyGfxDevice();
        m_Started = false;
    }

    std::string m_DataFolder;
    bool m_CreatedFileSystem = false;
    bool m_Started = false;
};
