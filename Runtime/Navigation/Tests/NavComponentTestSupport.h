/*
 * Builds a small running world that derived tests drive by hand, one frame at a time. SetUp starts
 * the object model, scene, managers and job queue before the navigation world, and TearDown begins
 * with the scene, so components leave while the world still exists. A test usually loads a floor,
 * makes objects with components on them and then runs frames until a condition holds. Derived
 * fixtures that need more classes must add them to m_ExtraClasses before they call this SetUp,
 * which hands the list on once.
 */
#pragma once
// The component tests' start: the scene classes, the three navigation
// components, a time manager with a fixed frame time, a job queue of two
// workers, a persistent manager that loads a floor NavMeshData written by
// the fixture writer into the world, and helpers that make game objects
// carrying the components.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/TemporaryFolder.h"

class NavComponentTest : public ::testing::Test
{
protected:
    // The frame time does not follow a clock, so distances can be computed: at 3.5 m/s an agent
    // covers at most 0.175 m in a frame.
    static constexpr float kFrame = 0.05f;

    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        FakeRealTime::Install();
        // Remembers whether the file system was made here, since TearDown may destroy only one
        // that this fixture created.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        ResetObjectModel();
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses,       &RegisterClass_TimeManager,     &RegisterClass_NavMeshData,
                                                  &RegisterClass_NavMeshAgent, &RegisterClass_NavMeshObstacle, &RegisterClass_OffMeshLink};
        classes.insert(classes.end(), m_ExtraClasses.begin(), m_ExtraClasses.end());
        StartScene(classes, m_Steps);
        InitializeManagerContext();
        CreatePersistentManager(2);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // Set after Reset, so that the chosen frame time is the value that stays.
        TimeManagerTestAccess::SetDeltaTime(*m_Time, kFrame);
        CreateJobQueue(2);
        CreateNavMeshWorld();
    }
    void TearDown() override
    {
        // Objects go first: their components unregister from the navigation world, which the next
        // line destroys.
        ResetScene();
        DestroyNavMeshWorld();
        DestroyJobQueue();
        // Cleared before the object model is reset, so the context keeps no pointer to the time
        // manager past that point.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroyPersistentManager();
        ResetObjectModel();
        ClearManagerTable();
        FakeRealTime::Uninstall();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    static NavMeshWorld& World() { return *GetNavMeshWorld(); }
    static Crowd* TheCrowd() { return World().GetCrowd(); }

    // A floor of tilesX x tilesZ tiles of size tileSize from (0, 0, 0).
    NavMeshData* LoadFloor(int tilesX = 4, int tilesZ = 4, float tileSize = 4.0f)
    {
        // With the defaults, 4 tiles of size 4 make a floor from 0 to 16 in x and z. Tests choose
        // their positions inside or outside these bounds.
        StoredNavMeshData stored = MakeStoredFloorNavMesh(tilesX, tilesZ, tileSize, 2);
        stored.params[0] = tileSize;
        SerializeByteArray bytes;
        WriteSerializedFile(MakeNavMeshDataFile(stored, false, true), bytes);
        // The counter is shared with LoadStored and gives each file its own path, so an instance
        // ID looked up by path cannot refer to an earlier file.
        const std::string path = m_Files.PathOf("floor" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        auto* data = dynamic_cast<NavMeshData*>(GetPersistentManager().ReadObject(id));
        EXPECT_NE(data, nullptr);
        // EXPECT_NE records a failure but does not stop, so null has to be kept from the
        // dereference below. The caller then receives the null.
        if (data != nullptr)
        {
            EXPECT_GT(World().LoadAdditionalData(*data), 0);
        }
        return data;
    }
    // A loaded object of the file written from description, at local ID 1.
    template<class T>
    T* LoadStored(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("stored" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        // Gives null when the object read is of another type, so callers check the result before
        // using it.
        return dynamic_cast<T*>(GetPersistentManager().ReadObject(id));
    }

    static Velka::GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        // The position is set before further components are added, because an agent is placed on
        // the mesh at its transform's position when it is added.
        go->QueryComponentTransform()->SetPosition(position);
        return *go;
    }
    template<class T>
    static T& Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
    NavMeshAgent& MakeAgent(const char* name, const Vector3f& position) { return Add<NavMeshAgent>(MakeObject(name, position)); }
    // Frames of slot 0 and slot 1 until done() or the deadline; the frames run.
    template<class Done>
    int RunFramesUntil(Done done, int deadline)
    {
        // The condition is tested after both hooks, so one that already holds still costs a frame
        // and returns 1. A condition that stays false runs exactly deadline frames and returns -1,
        // which tests use to let a set number of frames pass.
        for (int frame = 1; frame <= deadline; ++frame)
        {
            NavMeshUpdateHook();
            NavMeshObstacleHook();
            if (done())
                return frame;
        }
        return -1;
    }

    std::vector<ClassRegistration> m_ExtraClasses;
    SceneStartSteps m_Steps;
    TimeManager* m_Time = nullptr;
    TemporaryFolder m_Files{"velka-navcomponents"};
    int m_Count = 0;
    bool m_CreatedFileSystem = false;
};
