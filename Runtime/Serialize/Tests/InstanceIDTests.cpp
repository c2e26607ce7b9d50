#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/ChildProcess.h"

namespace
{
class IDMapTest : public ObjectModelTest
{
};
}

TEST(InstanceIDSequence, RunTimeIDsInAFreshProcess)
{
    // The run-time ID counter as the process starts.
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("InstanceIDSequence.RunTimeIDsInAFreshProcess").exitStatus, kNewTestProcessPassed);
        return;
    }
    StartObjectModel({&RegisterWholeClassTable});
    auto make = [] { return Object::Produce(1, 0, kMemBaseObject, kObjectCreationLocked)->GetInstanceID(); };
    EXPECT_EQ(make(), -12);
    EXPECT_EQ(make(), -14);
    EXPECT_EQ(make(), -16);
    Object::DoneLoadingManagers();
    EXPECT_EQ(make(), -10002);
    Object::DoneLoadingManagers(); // below -10000 already: no change
    EXPECT_EQ(make(), -10004);
    int last = 0;
    while ((last = make()) > -20000)
    {
    }
    EXPECT_EQ(last, -20000);
    Object::DoneLoadingManagers();
    EXPECT_EQ(make(), -20002);
    ResetObjectModel();
    FinishNewTestProcess();
}

TEST_F(IDMapTest, CreatedWithTheStartingBucketCount)
{
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->bucket_count(), InstanceIdToObjectPtrHashMap::kInitialBuckets);
    EXPECT_EQ(map->empty_key(), -1);
    EXPECT_EQ(map->deleted_key(), -2);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
}

TEST_F(IDMapTest, InsertLookupAndEraseThroughTheObjectModel)
{
    Object* a = Make(1);
    Object* b = Make(4);
    Object* loaded = Object::Produce(43, 2, kMemBaseObject, kObjectCreationLocked);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 3);
    EXPECT_EQ(Object::IDToPointer(a->GetInstanceID()), a);
    EXPECT_EQ(Object::IDToPointerThreadSafe(b->GetInstanceID()), b);
    EXPECT_EQ(Object::IDToPointerNoThreadCheck(2), loaded);
    for (int absent : {0, 4, -10, -1, -2, 1})
        EXPECT_EQ(Object::IDToPointer(absent), nullptr) << absent;

    const int idA = a->GetInstanceID();
    DestroySingleObject(a);
    EXPECT_EQ(Object::IDToPointer(idA), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 2); // the deleted bucket does not count
    EXPECT_EQ(Object::IDToPointer(b->GetInstanceID()), b);
}

TEST_F(IDMapTest, FirstObjectRegisteredUnderAnIDStays)
{
    Object* first = Object::Produce(1, 500, kMemBaseObject, kObjectCreationLocked);
    Object* second = Object::Produce(4, 500, kMemBaseObject, kObjectCreationLocked);
    EXPECT_EQ(Object::IDToPointer(500), first);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 1);
    // Only the registered one goes through the map on destruction.
    DestroyAndFreeObject(second);
    EXPECT_EQ(Object::IDToPointer(500), first);
}

TEST_F(IDMapTest, LookupsWithoutAMapAreNull)
{
    Object* object = Make(1);
    const int id = object->GetInstanceID();
    DestroySingleObject(object);
    Object::StaticDestroy();
    EXPECT_EQ(Object::GetIDToPointerMapInternal(), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Object::IDToPointerThreadSafe(id), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
    EXPECT_FALSE(Object::FindAnyObjectOfType(0));
    Object::StaticInitialize();
}

TEST_F(IDMapTest, GrowsAndShrinksAcrossManyObjects)
{
    std::vector<Object*> objects;
    for (int i = 0; i < 100000; ++i)
        objects.push_back(Make(1));
    EXPECT_GT(Object::GetIDToPointerMapInternal()->bucket_count(), InstanceIdToObjectPtrHashMap::kInitialBuckets);
    for (size_t i = 0; i < objects.size(); i += 2)
        DestroySingleObject(objects[i]);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 50000);
    for (size_t i = 1; i < objects.size(); i += 2)
        ASSERT_EQ(Object::IDToPointer(objects[i]->GetInstanceID()), objects[i]);
}

TEST_F(IDMapTest, ConcurrentCreationGivesDistinctRegisteredIDs)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<Object*> made[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(Object::Produce(1, 0, kMemBaseObject, kObjectCreationLocked));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> ids;
    for (const auto& list : made)
        for (Object* object : list)
        {
            ASSERT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
            ids.push_back(object->GetInstanceID());
        }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Object::GetLoadedObjectCount(), kThreads * kPerThread);
    EXPECT_EQ(ids.back() - ids.front(), 2 * (kThreads * kPerThread - 1));
}

TEST_F(IDMapTest, FindObjectsOfTypeSortsRunTimeObjectsBeforeLoadedOnes)
{
    Object* loadedTexture = Object::Produce(28, 20, kMemBaseObject, kObjectCreationLocked);
    Object* loadedMesh = Object::Produce(43, 6, kMemBaseObject, kObjectCreationLocked);
    Object* runtimeTexture = Make(28);
    Object* runtimeCubemap = Make(89);
    Object* transform = Make(4);

    ObjectArray<Object*> named;
    Object::FindObjectsOfType(130, named, true);
    EXPECT_EQ(std::vector<Object*>(named.begin(), named.end()),
              (std::vector<Object*>{runtimeCubemap, runtimeTexture, loadedMesh, loadedTexture}));

    ObjectArray<int> textureIDs;
    textureIDs.push_back(7); // results are appended, then the whole array is sorted
    Object::FindInstanceIDsOfType(27, textureIDs, true);
    EXPECT_EQ(std::vector<int>(textureIDs.begin(), textureIDs.end()),
              (std::vector<int>{runtimeCubemap->GetInstanceID(), runtimeTexture->GetInstanceID(), 7, 20}));

    ObjectArray<Object*> unsortedAll;
    Object::FindObjectsOfType(0, unsortedAll);
    EXPECT_EQ(unsortedAll.size(), 5u);
    EXPECT_EQ(std::count(unsortedAll.begin(), unsortedAll.end(), transform), 1);

    EXPECT_TRUE(Object::FindAnyObjectOfType(89));
    EXPECT_FALSE(Object::FindAnyObjectOfType(1));
    EXPECT_FALSE(Object::FindAnyObjectOfType(7));
}

TEST_F(IDMapTest, FindObjectsOfTypesListsEachObjectOnce)
{
    Object* texture = Make(28);
    Object* mesh = Make(43);
    Make(4);
    // Texture2D matches both Texture and NamedObject but appears once.
    ObjectArray<Object*> objects;
    Object::FindObjectsOfTypes(objects, 27, 130, -1);
    std::sort(objects.begin(), objects.end());
    std::vector<Object*> expected{texture, mesh};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<Object*>(objects.begin(), objects.end()), expected);

    ObjectArray<int> ids;
    Object::FindInstanceIDsOfTypes(ids, 43, 4, 28, -1);
    EXPECT_EQ(ids.size(), 3u);
    ObjectArray<int> none;
    Object::FindInstanceIDsOfTypes(none, 7, -1);
    EXPECT_TRUE(none.empty());
}

TEST_F(IDMapTest, CheckInstanceIDsLoadedClearsTheLoadedOnes)
{
    Object* a = Object::Produce(1, 8, kMemBaseObject, kObjectCreationLocked);
    Object* b = Make(1);
    int ids[] = {8, 10, b->GetInstanceID(), 0, 12, a->GetInstanceID()};
    Object::CheckInstanceIDsLoaded(ids, 6);
    EXPECT_EQ(std::vector<int>(ids, ids + 6), (std::vector<int>{0, 10, 0, 0, 12, 0}));
}
