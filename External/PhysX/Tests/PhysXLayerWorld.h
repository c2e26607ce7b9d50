/*
 * Builds a small physics world for a test and steps it on the test's own thread, keeping what the
 * simulation reports for later checks. SetUp creates the objects in dependency order, MakeScene
 * plugs in the dispatcher, filter shader and event recorder, and TearDown releases them in reverse
 * before checking the allocator's count. Step drives a frame: simulate queues tasks, RunOne
 * executes them one by one until the completion task has run, then fetchResults ends the step.
 * Filter words given to the Add methods reach MatrixShader, which decides from the shared matrix
 * whether a pair is dropped and which flags it gets.
 */
#pragma once
// A foundation, physics object, default material and scene for the layer's
// tests, with an allocator that counts its blocks, an error callback that
// keeps the messages, and a CPU dispatcher that queues tasks until the test
// runs them.
#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace physxtest
{
class CountingAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
        // becomes 35, then 32 once the low four bits are cleared.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override
    {
        --live;
        std::free(ptr);
    }
    // Counts blocks, not bytes; atomic because allocations may come from several threads.
    std::atomic<long> live{0};
};

class RecordingErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        // One lock covers both pushes, so codes[i] and messages[i] describe the same report.
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        messages.emplace_back(message);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
    std::string last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, or an empty string when nothing was reported.
        return messages.empty() ? std::string() : messages.back();
    }
    std::mutex mutex;
    std::vector<physx::PxErrorCode::Enum> codes;
    std::vector<std::string> messages;
};

// Queues every task; the test runs them, in order, with RunAll.
class QueueDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(&task);
        // Names are kept after their tasks have run, so a test can check the order of submission.
        names.emplace_back(task.getName());
    }
    physx::PxU32 getWorkerCount() const override { return 0; }
    bool RunOne()
    {
        physx::PxBaseTask* task = nullptr;
        {
            // The lock ends with this block, before the task runs. Running or releasing a task can
            // submit another, and submitTask takes this same non-recursive mutex, so holding it
            // would deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty())
                return false;
            task = queue.front();
            queue.pop_front();
        }
        task->run();
        // Release follows run because it drops the task's hold on its continuation, which may then
        // be queued.
        task->release();
        return true;
    }
    void RunAll()
    {
        // Also runs tasks that are queued by the ones it is running, and stops at the first empty
        // queue.
        while (RunOne())
        {
        }
    }
    size_t Pending()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }
    std::mutex mutex;
    std::deque<physx::PxBaseTask*> queue;
    std::vector<std::string> names;
};

// The engine's kind of completion task: a done flag set by run.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    const char* getName() const override { return "Completion Task"; }
    void run() override { done.store(true); }
    std::atomic<bool> done{false};
};

// Filter words as the engine writes them: word 0 low byte the layer, bits 8
// up the reports asked for. The test's matrix says which layers collide.
struct FilterMatrix
{
    // Bit b of rows[a] lets layer a meet layer b. MatrixShader looks up one direction only, so
    // keep the bits symmetric or the result depends on the order of the pair.
    physx::PxU32 rows[32];
};

inline physx::PxFilterFlags MatrixShader(physx::PxFilterObjectAttributes a0, physx::PxFilterData d0, physx::PxFilterObjectAttributes a1,
                                         physx::PxFilterData d1, physx::PxPairFlags& flags, const void* block, physx::PxU32 blockSize)
{
    using namespace physx;
    // The block holds a pointer to the matrix, not its rows, so edits to the rows show in later
    // filter calls. With no block or another size the matrix is skipped and no pair is suppressed.
    if (block != nullptr && blockSize == sizeof(const FilterMatrix*))
    {
        const FilterMatrix* matrix = *static_cast<const FilterMatrix* const*>(block);
        // The mask keeps the index within the 32 rows, so layer 33 is read as layer 1.
        const PxU32 l0 = d0.word0 & 31, l1 = d1.word0 & 31;
        if ((matrix->rows[l0] & (1u << l1)) == 0)
            return PxFilterFlag::eSUPPRESS;
    }
    // Either shape's request is enough. Words 0x1403 and 0x0002 are layers 3 and 2, and give flags
    // 0x14 before the next line adds its own.
    flags = (d0.word0 >> 8) | (d1.word0 >> 8);
    flags |= PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1) ? PxU32(0x14) : PxU32(0x401);
    return PxFilterFlag::eDEFAULT;
}

struct ContactEvent
{
    physx::PxShape* shapes[2];
    physx::PxPairFlags events;
    physx::PxU32 flags;
    std::vector<physx::PxContactPairPoint> points;
};

struct TriggerEvent
{
    physx::PxShape* trigger;
    physx::PxShape* other;
    physx::PxPairFlag::Enum status;
    physx::PxU32 flags;
};

class RecordingEvents : public physx::PxSimulationEventCallback
{
public:
    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader&, const physx::PxContactPair* pairs, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            ContactEvent e{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, {}};
            // Makes room for 16 points, then shrinks to the number extracted; a pair with more
            // keeps at most 16.
            e.points.resize(16);
            e.points.resize(pairs[i].extractContacts(e.points.data(), 16));
            contacts.push_back(std::move(e));
        }
    }
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
            triggers.push_back({pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, pairs[i].flags});
    }
    std::vector<ContactEvent> contacts;
    std::vector<TriggerEvent> triggers;
};

// Everything a test needs; all of it released at the end, and the solver's
// blocks all returned to the allocator.
class LayerWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace physx;
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        // A failed assertion here leaves SetUp early, but TearDown still runs, which is why it
        // tests the pointers for null.
        ASSERT_TRUE(PxInitExtensions(*physics));
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        // All bits set: every layer collides with every other until a test clears some.
        for (PxU32& row : matrix.rows)
            row = 0xffffffffu;
        scene = MakeScene();
        ASSERT_NE(scene, nullptr);
    }

    // A test may call this for a further scene, which shares the dispatcher, matrix and events.
    // The caller must release it, as TearDown releases only the scene member.
    physx::PxScene* MakeScene()
    {
        physx::PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = MatrixShader;
        matrixPointer = &matrix;
        desc.filterShaderData = &matrixPointer;
        // The size of a pointer, as MatrixShader expects; the matrix itself would be 128 bytes and
        // would not be used.
        desc.filterShaderDataSize = sizeof(matrixPointer);
        desc.simulationEventCallback = &events;
        return physics->createScene(desc);
    }

    void TearDown() override
    {
        // Actors listed here must still be alive: a test that releases one itself has to take it
        // out of the list first.
        for (physx::PxActor* a : actors)
            a->release();
        if (scene != nullptr)
            scene->release();
        if (material != nullptr)
            material->release();
        if (cooking != nullptr)
            cooking->release();
        physx::PxCloseExtensions();
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
        // Checked after the foundation has gone, since it and the objects above hold blocks until
        // released.
        EXPECT_EQ(allocator.live.load(), 0);
    }

    // One step of dt, its tasks run as the engine would.
    void Step(physx::PxReal dt = 0.02f)
    {
        CompletionTask done;
        // Gives the task one reference, held by this method. It is dropped only after simulate has
        // taken its own, so the task can't be queued before the step's work is done.
        done.setContinuation(*scene->getTaskManager(), nullptr);
        ASSERT_TRUE(scene->simulate(dt, &done));
        done.removeReference();
        // An empty queue before completion fails the test instead of looping forever. Waiting also
        // keeps the task, a local, alive until it has run.
        while (!done.done.load())
            ASSERT_TRUE(dispatcher.RunOne());
        // A failed assertion returns from Step only; the calling test carries on.
        ASSERT_TRUE(scene->fetchResults(true));
    }

    physx::PxRigidStatic* AddStaticBox(const physx::PxVec3& at, const physx::PxVec3& half, physx::PxU32 word0 = 0)
    {
        physx::PxRigidStatic* a = physics->createRigidStatic(physx::PxTransform(at));
        physx::PxShape* s = a->createShape(physx::PxBoxGeometry(half), *material);
        // Set before the actor joins the scene, so its first pairs are filtered with these words.
        // MatrixShader reads word 0 alone.
        s->setSimulationFilterData(physx::PxFilterData(word0, 0, 1, 0));
        scene->addActor(*a);
        actors.push_back(a);
        return a;
    }

    physx::PxRigidDynamic* AddDynamic(const physx::PxVec3& at, const physx::PxGeometry& g, physx::PxU32 word0 = 0)
    {
        physx::PxRigidDynamic* a = physics->createRigidDynamic(physx::PxTransform(at));
        physx::PxShape* s = a->createShape(g, *material);
        s->setSimulationFilterData(physx::PxFilterData(word0, 0, 2, 0));
        scene->addActor(*a);
        actors.push_back(a);
        return a;
    }

    static physx::PxShape* FirstShape(physx::PxRigidActor& a)
    {
        // Stays null if the actor has no shapes.
        physx::PxShape* s = nullptr;
        a.getShapes(&s, 1);
        return s;
    }

    CountingAllocator allocator;
    RecordingErrors errors;
    QueueDispatcher dispatcher;
    RecordingEvents events;
    FilterMatrix matrix{};
    const FilterMatrix* matrixPointer = nullptr;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxCooking* cooking = nullptr;
    physx::PxMaterial* material = nullptr;
    physx::PxScene* scene = nullptr;
    std::vector<physx::PxActor*> actors;
};
} // namespace physxtest
