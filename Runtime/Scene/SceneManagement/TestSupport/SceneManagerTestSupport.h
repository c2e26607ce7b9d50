#pragma once
// Shared by the scene-manager tests: the engine's classes through
// RegisterAllClasses, stand-ins for the manager and asset classes whose
// subsystems this player does not include, a persistent manager over the fixture data
// folder (the file system's current directory, as in the player), the
// global managers loaded from "mainData" as the player loads them, a fresh
// preload manager and scene manager per test, and a counter of the unloads
// of unused assets.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/Fixtures/SceneManagerFixtures.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerStarter.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

// The material of the shared-asset files: its name, and its wake-ups counted.
class SharedMaterialStandIn : public FixtureClass<SharedMaterialStandIn>
{
public:
    SharedMaterialStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<SharedMaterialStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(CLASS_ID(Material)); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Object::AwakeFromLoad(mode);
        ++woken;
    }
    static void Register()
    {
        const ClassTableEntry* entry = FindClassTableEntry(CLASS_ID(Material));
        Object::RegisterClass(CLASS_ID(Material), entry->baseClassID, entry->name, int(sizeof(SharedMaterialStandIn)), &Produce, false,
                              false);
    }
    static inline int woken = 0;
    VelkaStr m_Name;
};

class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unusedAssetUnloads = 0;
        SharedMaterialStandIn::woken = 0;
        StartSceneManagement(
            {[] { RegisterInitializeClassCallback(CLASS_ID(Material), &SharedMaterialStandIn::Register, nullptr, nullptr, nullptr); }});

        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Folder = std::make_unique<TemporaryFolder>("velka-scenes");
        ASSERT_TRUE(m_Folder->IsValid());
        std::string error;
        ASSERT_TRUE(WriteSceneDataFolder(m_Folder->Path().string(), DataFolderOptions(), &error)) << error;
        m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory();
        GetFileSystem()->SetCurrentDirectory(m_Folder->Path().c_str());
        m_Manager = new PathTablePersistentManager(2);

        LoadingHooks hooks;
        hooks.collectUnusedAssets = [](bool) { ++unusedAssetUnloads; };
        SetLoadingHooks(hooks);

        // As the player: the global managers from "mainData" in two phases.
        const std::string mainData = m_Folder->PathOf("mainData");
        ASSERT_EQ(std::string(PreloadGlobalManagers(mainData.c_str()).c_str()), "");
        ASSERT_EQ(std::string(PlayerLoadGlobalManagers(mainData.c_str(), kAllManagerSlots).c_str()), "");
        DestroySceneManager();
    }

    void TearDown() override
    {
        ReleasePreloadManager();
        DestroySceneManager();
        SetAssetBundleScenePathLookupForTests(nullptr);
        SetLoadingHooks(LoadingHooks());
        DeleteAllObjects();
        delete m_Manager;
        m_Manager = nullptr;
        ResetSceneManagement();
        AsyncReadCloseAllCachedFiles();
        if (GetFileSystem() != nullptr)
            GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
        m_Folder.reset();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    virtual SceneDataFolderOptions DataFolderOptions() const { return {}; }

    // The names of the live game objects, without the engine's hidden ones
    // (hide flags 61: the renderers' identity transform).
    static std::multiset<std::string> GameObjectNames()
    {
        ObjectArray<Object*> objects;
        Object::FindObjectsOfType(CLASS_ID(GameObject), objects);
        std::multiset<std::string> names;
        for (Object* object : objects)
            if (object->GetHideFlags() != 61)
                names.insert(object->GetName());
        return names;
    }
    static size_t CountNamesWithPrefix(const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& name : GameObjectNames())
            count += name.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
    static Velka::GameObject* FindGameObject(const std::string& name)
    {
        ObjectArray<Object*> objects;
        Object::FindObjectsOfType(CLASS_ID(GameObject), objects);
        for (Object* object : objects)
            if (name == object->GetName())
                return static_cast<Velka::GameObject*>(object);
        return nullptr;
    }
    static int CountLive(int classID)
    {
        ObjectArray<Object*> objects;
        Object::FindObjectsOfType(classID, objects);
        return int(objects.size());
    }

    // The player's first scene.
    VelkaScene* LoadFirstScene()
    {
        GetSceneManager().ResetLoadedScene(0);
        return GetSceneManager().LoadScene("mainData", "sharedassets0.assets", 0, kSceneLoadFirstScene);
    }
    // Runs frames until the operation is done (bounded).
    static bool RunFrames(AsyncOperation& operation)
    {
        return WaitUntil([&] {
            GetPreloadManager().UpdatePreloading();
            return operation.IsDone();
        });
    }

    static inline std::atomic<int> unusedAssetUnloads{0};
    PersistentManager* m_Manager = nullptr;
    std::unique_ptr<TemporaryFolder> m_Folder;
    VelkaStr m_PreviousDirectory;
    bool m_CreatedFileSystem = false;
};
