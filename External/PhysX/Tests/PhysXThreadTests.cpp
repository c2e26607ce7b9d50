// Steps whose tasks run on a job queue's worker threads while the main
// thread helps with queued tasks until the completion task has run.
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <condition_variable>
#include <thread>

namespace physxtest
{
namespace
{
using physx::PxBoxGeometry;
using physx::PxTransform;
using physx::PxVec3;

// Worker threads and the main thread take tasks from one queue.
class JobQueueDispatcher : public physx::PxCpuDispatcher
{
public:
    explicit JobQueueDispatcher(int workers)
    {
        for (int i = 0; i < workers; ++i)
            mThreads.emplace_back([this] { Work(); });
    }
    ~JobQueueDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }
    void submitTask(physx::PxBaseTask& task) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(&task);
        }
        mWake.notify_one();
    }
    physx::PxU32 getWorkerCount() const override { return static_cast<physx::PxU32>(mThreads.size()); }

    // The main thread's help: runs one queued task, if there is one.
    bool ExecuteOne()
    {
        physx::PxBaseTask* task = nullptr;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mQueue.empty())
                return false;
            task = mQueue.front();
            mQueue.pop_front();
        }
        // Counted before it runs: the last completion's run lets the test go
        // on and read the counts.
        ranOnMain.fetch_add(1);
        task->run();
        task->release();
        return true;
    }

    // Until no worker is inside a task: a completion's run lets the owner
    // go on while the worker that ran it is still in its release, so the
    // owner waits here before the task goes away.
    void WaitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mIdle.wait(lock, [this] { return mBusy == 0 && mQueue.empty(); });
    }

    std::atomic<int> ranOnMain{0};
    std::atomic<int> ranOnWorkers{0};

private:
    void Work()
    {
        for (;;)
        {
            physx::PxBaseTask* task = nullptr;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
                if (mQueue.empty())
                    return;
                task = mQueue.front();
                mQueue.pop_front();
                ++mBusy;
            }
            ranOnWorkers.fetch_add(1);
            task->run();
            task->release();
            {
                std::lock_guard<std::mutex> lock(mMutex);
                --mBusy;
            }
            mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    int mBusy = 0;
    std::deque<physx::PxBaseTask*> mQueue;
    std::vector<std::thread> mThreads;
    bool mStop = false;
};

using PhysXLayerThreads = LayerWorld;

// A stack of boxes on the ground, stepped through the given dispatcher;
// returns the poses after the steps and counts the reports.
std::vector<PxTransform> RunStack(LayerWorld& world, physx::PxPhysics& physics, physx::PxMaterial& material, physx::PxSceneDesc desc,
                                  JobQueueDispatcher* pool, int steps, size_t& reports)
{
    RecordingEvents events;
    desc.simulationEventCallback = &events;
    if (pool != nullptr)
        desc.cpuDispatcher = pool;
    physx::PxScene* scene = physics.createScene(desc);
    std::vector<physx::PxRigidActor*> actors;
    physx::PxRigidStatic* ground = physics.createRigidStatic(PxTransform(PxVec3(0.0f, -1.0f, 0.0f)));
    ground->createShape(PxBoxGeometry(20.0f, 1.0f, 20.0f), material)
        ->setSimulationFilterData(physx::PxFilterData(1 | (0x21Cu << 8), 0, 1, 0));
    scene->addActor(*ground);
    actors.push_back(ground);
    for (int i = 0; i < 8; ++i)
    {
        physx::PxRigidDynamic* box =
            physics.createRigidDynamic(PxTransform(PxVec3(0.1f * static_cast<float>(i % 2), 0.5f + 1.05f * static_cast<float>(i), 0.0f)));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), material)->setSimulationFilterData(physx::PxFilterData(2, 0, 2, 0));
        scene->addActor(*box);
        actors.push_back(box);
    }
    // One completion task for every step, as the engine keeps it: the thread
    // that ran it may still be in its release when the next step resets it.
    CompletionTask done;
    for (int s = 0; s < steps; ++s)
    {
        done.done.store(false);
        done.setContinuation(*scene->getTaskManager(), nullptr);
        EXPECT_TRUE(scene->simulate(0.02f, &done));
        done.removeReference();
        while (!done.done.load())
        {
            if (pool != nullptr)
            {
                if (!pool->ExecuteOne())
                    std::this_thread::yield();
            }
            else
                EXPECT_TRUE(static_cast<QueueDispatcher*>(desc.cpuDispatcher)->RunOne());
        }
        EXPECT_TRUE(scene->fetchResults(true));
    }
    if (pool != nullptr)
        pool->WaitUntilIdle();
    std::vector<PxTransform> poses;
    for (physx::PxRigidActor* a : actors)
        poses.push_back(a->getGlobalPose());
    reports = events.contacts.size();
    for (physx::PxRigidActor* a : actors)
        a->release();
    scene->release();
    (void)world;
    return poses;
}

TEST_F(PhysXLayerThreads, StepsOnWorkersWithTheMainThreadHelpingMatchStepsOnOneThread)
{
    physx::PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = MatrixShader;

    size_t alone = 0, threaded = 0;
    const std::vector<PxTransform> expected = RunStack(*this, *physics, *material, desc, nullptr, 60, alone);
    JobQueueDispatcher pool(2);
    const std::vector<PxTransform> got = RunStack(*this, *physics, *material, desc, &pool, 60, threaded);
    EXPECT_EQ(pool.ranOnMain.load() + pool.ranOnWorkers.load(), 120) << "a step task and a completion per step";
    EXPECT_GT(alone, 0u);
    EXPECT_EQ(threaded, alone);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].p, expected[i].p) << "actor " << i;
        EXPECT_TRUE(got[i].isValid());
    }
}
} // namespace
} // namespace physxtest
