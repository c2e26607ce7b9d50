/*
 * Checks how AwakeFromLoadQueue sorts loaded objects into buckets and in which order it wakes
 * them. Most tests produce objects, add them to a queue, run a wake call and compare the instance
 * IDs collected in g_FileTestJournal. The bucket decides first; inside a bucket the order is by ID
 * or, for scripts, by execution order and then ID. Parentage and script order are supplied through
 * hooks, which the fixture puts back when a test ends.
 */
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

namespace
{
class AwakeFromLoadTest : public SerializedFileTestBase
{
protected:
    void TearDown() override
    {
        // The hooks go back first, so the base teardown no longer reaches the lambdas a test
        // installed.
        m_Hooks.Restore();
        SerializedFileTestBase::TearDown();
    }
    // With an instanceID of 0 the object gets its ID from Object::Produce, and tests read it back
    // with GetInstanceID.
    static Object* Make(int classID, int instanceID = 0)
    {
        return Object::Produce(classID, instanceID, kMemBaseObject, kObjectCreationLocked);
    }
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_Hooks;
};

// The hook lambda captures nothing, so the ID of the one transform that counts as having a parent
// reaches it through this global.
int g_ParentOf4 = 0;
} // namespace

TEST_F(AwakeFromLoadTest, BucketsFollowTheClassTests)
{
    m_Hooks.Edit([](SerializeHooks& hooks) {
        hooks.transformHasParent = [](Object& transform) { return transform.GetInstanceID() == g_ParentOf4; };
    });
    Object* child = Make(4);
    g_ParentOf4 = child->GetInstanceID();
    struct Case
    {
        Object* object;
        int bucket;
    };
    // Class 4 appears twice: the plain transform is a root and lands in 7, while child satisfies
    // the hook and shares 6 with classes 1 and 20.
    const Case cases[] = {
        {Make(114), 10}, {Make(156), 9}, {Make(95), 8}, {Make(54), 4}, {Make(50), 4}, {Make(61), 5}, {Make(223), 2}, {Make(224), 3},
        {Make(4), 7},    {child, 6},     {Make(1), 6},  {Make(20), 6}, {Make(11), 0}, {Make(5), 0},  {Make(43), 1},  {Make(115), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(*c.object), c.bucket) << c.object->GetClassName();
}

TEST_F(AwakeFromLoadTest, ManagersWakeBeforeAssetsComponentsAndRootTransforms)
{
    Object* camera = Make(20);
    Object* mesh = Make(43);
    Object* manager = Make(11);
    Object* transform = Make(4);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added in exactly the reverse of the expected order, so insertion order cannot produce the
    // result.
    queue.Add(*transform);
    queue.Add(*camera);
    queue.Add(*mesh);
    queue.Add(*manager);
    queue.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(g_FileTestJournal.awake,
              (std::vector<int>{manager->GetInstanceID(), mesh->GetInstanceID(), camera->GetInstanceID(), transform->GetInstanceID()}));
}

TEST_F(AwakeFromLoadTest, ScriptsWakeByExecutionOrderThenDescendingID)
{
    // The test behaviours carry their order in m_Value.
    m_Hooks.Edit([](SerializeHooks& hooks) {
        hooks.scriptExecutionOrder = [](Object& behaviour) { return static_cast<FileTestObject<114>&>(behaviour).m_Value; };
    });
    auto behaviour = [&](int order) {
        auto* object = static_cast<FileTestObject<114>*>(Make(114));
        object->m_Value = order;
        return object;
    };
    Object* late = behaviour(0);
    Object* early = behaviour(-100);
    Object* tieOlder = behaviour(5); // created first: the higher (less negative) ID
    Object* tieNewer = behaviour(5);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // tieNewer goes in before tieOlder: a stable sort by order alone would leave the two 5s the
    // wrong way round.
    for (Object* object : {tieNewer, late, tieOlder, early})
        queue.Add(*object);
    queue.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(g_FileTestJournal.awake,
              (std::vector<int>{early->GetInstanceID(), late->GetInstanceID(), tieOlder->GetInstanceID(), tieNewer->GetInstanceID()}));
}

TEST_F(AwakeFromLoadTest, PersistentManagerWakeSortsEachBucketByID)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (int id : {12, 4, 8})
        queue.Add(*Make(43, id));
    // The manager has the highest ID, 20, and still wakes first, because its bucket outranks the
    // ID.
    Object* manager = Make(11, 20);
    queue.Add(*manager);
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_EQ(g_FileTestJournal.awake, (std::vector<int>{20, 4, 8, 12}));
    EXPECT_EQ(g_FileTestJournal.awakeModes, (std::vector<int>{3, 3, 3, 3}));

    g_FileTestJournal.Clear();
    // The manager wakes a second time here, which shows that the full wake left its items in the
    // queue. ClearQueue then empties this one bucket and leaves the three meshes.
    queue.PersistentManagerAwakeSingleQueue(AwakeFromLoadQueue::kManagersQueue, AwakeFromLoadMode(3));
    queue.ClearQueue(AwakeFromLoadQueue::kManagersQueue);
    EXPECT_EQ(g_FileTestJournal.awake, std::vector<int>{20});
    EXPECT_TRUE(queue.GetItems(AwakeFromLoadQueue::kManagersQueue).empty());
    EXPECT_EQ(queue.Size(), 3u);
}

TEST_F(AwakeFromLoadTest, PersistentManagerWakeOrdersAnyIDSetByID)
{
    // Runs of even IDs with and without gaps, an odd offset, an object
    // queued twice, a range too sparse to place by value, negative IDs.
    const std::vector<std::vector<int>> cases = {
        {108, 102, 100, 106, 104}, {130, 122, 126, 120}, {141, 146, 140}, {150, 154, 150, 152}, {100000, 160, 162}, {-10, 6, -4, 2},
    };
    for (const std::vector<int>& ids : cases)
    {
        SCOPED_TRACE(testing::PrintToString(ids));
        g_FileTestJournal.Clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        std::vector<Object*> made;
        for (int id : ids)
        {
            // The second 150 finds the object already made, so it is queued twice but stored once
            // in made and destroyed once. It also wakes twice: the expected list is 150, 150, 152,
            // 154.
            Object* object = Object::IDToPointer(id);
            if (object == nullptr)
                made.push_back(object = Make(43, id));
            queue.Add(*object);
        }
        queue.PersistentManagerAwakeFromLoad();
        std::vector<int> expected = ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(g_FileTestJournal.awake, expected);
        // The queue keeps exactly its items, now in that order.
        std::vector<int> kept;
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
            for (const AwakeFromLoadQueue::Item& item : queue.GetItems(bucket))
                kept.push_back(item.instanceID);
        EXPECT_EQ(kept, expected);
        for (Object* object : made)
            DestroyObjectByInstanceID(object->GetInstanceID());
    }
}

TEST_F(AwakeFromLoadTest, ObjectsDestroyedBeforeWakingAreSkipped)
{
    FakePersistentManager nothingOnDisk;
    Object* kept = Make(43, 2);
    Object* gone = Make(43, 6);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*kept);
    queue.Add(*gone);
    DestroyObjectByInstanceID(6);
    // Capturing starts after the destruction, so the check covers messages from the wake alone.
    LogCapture log;
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_EQ(g_FileTestJournal.awake, std::vector<int>{2});
    EXPECT_TRUE(log.Messages().empty());
    // The wake asked for the missing 6 to be read, once, before skipping it; 2 was still loaded
    // and caused no read.
    EXPECT_EQ(nothingOnDisk.reads, std::vector<int>{6});
}

TEST_F(AwakeFromLoadTest, RegisteringEntersEveryQueuedObject)
{
    Object* a = Object::Produce(43, 40, kMemBaseObject, kObjectCreationDeferredRegistration);
    Object* b = Object::Produce(20, 42, kMemBaseObject, kObjectCreationDeferredRegistration);
    EXPECT_EQ(Object::IDToPointer(40), nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*a);
    queue.Add(*b);
    queue.RegisterObjectInstanceIDs();
    EXPECT_EQ(Object::IDToPointer(40), a);
    EXPECT_EQ(Object::IDToPointer(42), b);
    // Registering does not take the objects out of the queue.
    EXPECT_TRUE(queue.IsInQueue(*a));
}
