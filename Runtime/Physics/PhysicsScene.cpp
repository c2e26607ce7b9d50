/*
 * Owns two static scenes, the main one and the cloth one, and runs their steps through the
 * engine's job queue. A step arms a completion task, starts the simulation, whose tasks reach the
 * queue through the dispatcher, and has the calling thread take queued jobs until that task sets
 * its flag; then the results are fetched. The main scene is replaced by releasing it together with
 * the controller manager, the vehicle table and the cloth scene, which all go before it.
 */
#include "Runtime/Physics/PhysicsScene.h"

#include <atomic>
#include <thread>

#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxTask.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/VehicleTable.h"

namespace
{
class JobQueueDispatcher final : public physx::PxCpuDispatcher
{
public:
    // With no job queue the task runs at once on the submitting thread, so a step still makes
    // progress.
    void submitTask(physx::PxBaseTask& task) override
    {
        JobQueue* queue = GetJobQueue();
        if (queue == nullptr)
        {
            RunTask(&task);
            return;
        }
        // The fence is not kept: the completion task tells the main thread.
        queue->ScheduleJob(&RunTask, &task, JobGroupID(), JobQueue::kHighJobPriority);
    }
    physx::PxU32 getWorkerCount() const override
    {
        const JobQueue* queue = GetJobQueue();
        return queue != nullptr ? queue->GetThreadCount() : 0;
    }

private:
    static void RunTask(void* userData)
    {
        auto* task = static_cast<physx::PxBaseTask*>(userData);
        // Releasing a task lets its continuation go ahead, so it must come after the work; the
        // other way round, dependent tasks could start on unfinished data.
        task->run();
        task->release();
    }
};

class CompletionTask final : public physx::PxLightCpuTask
{
public:
    // Setting the continuation gives the task one reference, which StepPhysicsScene drops itself.
    // The flag is cleared while no step is using the task, so a relaxed store is enough.
    void Reset(physx::PxTaskManager& manager)
    {
        m_Done.store(false, std::memory_order_relaxed);
        setContinuation(manager, nullptr);
    }
    // The release store pairs with the acquire load in IsDone: once the waiting thread sees true,
    // it also sees what was written before the task ran.
    void run() override { m_Done.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_Done{false};
};

JobQueueDispatcher s_Dispatcher;
CompletionTask s_Completion;
CompletionTask s_ClothCompletion;
physx::PxScene* s_MainScene = nullptr;
physx::PxScene* s_ClothScene = nullptr;

constexpr physx::PxSceneFlags kEnableCCD = 0x4;
constexpr physx::PxSceneFlags kAdaptiveForce = 0x10;
} // namespace

physx::PxCpuDispatcher& GetPhysicsCpuDispatcher() { return s_Dispatcher; }

physx::PxScene* CreatePhysicsScene(bool adaptiveForce)
{
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    physx::PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &s_Dispatcher;
    desc.filterShader = &PhysicsSimulationFilterShader;
    desc.flags = kEnableCCD | (adaptiveForce ? kAdaptiveForce : 0);
    physx::PxScene* scene = physics->createScene(desc);
    if (scene != nullptr)
        scene->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
    return scene;
}

bool StepPhysicsScene(physx::PxScene& scene, float dt)
{
    physx::PxTaskManager* manager = scene.getTaskManager();
    if (manager == nullptr)
        return false;
    // Any scene but the cloth one shares s_Completion, so two such scenes must not be stepped at
    // the same time.
    CompletionTask& completion = &scene == s_ClothScene ? s_ClothCompletion : s_Completion;
    completion.Reset(*manager);
    const bool started = scene.simulate(dt, &completion, nullptr, 0, true);
    // Refused or not, the task runs once its last reference goes; waiting for
    // it keeps a worker from touching it after the next reset.
    completion.removeReference();
    // With nothing queued the thread yields instead of blocking, because a task still running
    // elsewhere may submit more jobs that this thread has to take.
    while (!completion.IsDone())
        if (!ExecuteOneJobIfQueueExists())
            std::this_thread::yield();
    scene.fetchResults(true);
    return started;
}

physx::PxScene* GetMainPhysicsScene() { return s_MainScene; }

void ReleaseMainPhysicsScene()
{
    ReleaseControllerManager();
    ReleaseVehicleTable();
    ReleaseClothPhysicsScene();
    if (s_MainScene != nullptr)
        s_MainScene->release();
    s_MainScene = nullptr;
}

void RecreateMainPhysicsScene(bool adaptiveForce)
{
    ReleaseMainPhysicsScene();
    // One callback object serves successive main scenes, so it is reset after the old scene is
    // gone and before the new one reports to it.
    GetPhysicsContactsAndTriggers().Reset();
    s_MainScene = CreatePhysicsScene(adaptiveForce);
    if (s_MainScene != nullptr)
        s_MainScene->setSimulationEventCallback(&GetPhysicsContactsAndTriggers(), 0);
    if (s_MainScene != nullptr)
        SetUpVehicleTable(*s_MainScene);
}

physx::PxScene* GetClothPhysicsScene() { return s_ClothScene; }

// The gravity counts only on the call that makes the scene; a later call returns the existing
// scene with its gravity unchanged.
physx::PxScene* GetOrCreateClothPhysicsScene(float gravityX, float gravityY, float gravityZ)
{
    if (s_ClothScene != nullptr)
        return s_ClothScene;
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    physx::PxSceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = &s_Dispatcher;
    desc.filterShader = &physx::PxDefaultSimulationFilterShader;
    s_ClothScene = physics->createScene(desc);
    if (s_ClothScene != nullptr)
        s_ClothScene->setGravity(physx::PxVec3(gravityX, gravityY, gravityZ));
    return s_ClothScene;
}

void ReleaseClothPhysicsScene()
{
    if (s_ClothScene == nullptr)
        return;
    s_ClothScene->fetchResults(false);
    s_ClothScene->release();
    s_ClothScene = nullptr;
}
