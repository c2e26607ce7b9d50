#pragma once
// Collects the objects of one loaded, instantiated or activated batch into
// eleven buckets by class and wakes them bucket by bucket, so the order of
// AwakeFromLoad calls does not depend on file order: managers, assets,
// canvases and rect transforms, bodies, 2D colliders, components, root
// transforms, animators, terrain data, scripts.
// Threading: one thread at a time; RegisterObjectInstanceIDs takes the
// global object lock. Objects destroyed after being added are skipped when
// the queue is woken.
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

class AwakeFromLoadQueue
{
public:
    enum
    {
        kManagersQueue = 0,
        kAssetQueue = 1,
        kScriptsQueue = 10,
        kMaxQueues = 11
    };

    struct Item
    {
        Object* object;
        int instanceID;
        int classID;
    };
    using ItemArray = std::vector<Item, stl_allocator<Item, MemLabelIdentifier::kMemDynamicArray, 16>>;

    explicit AwakeFromLoadQueue(MemLabelId label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    void Add(Object& object);
    void Reserve(size_t count);
    void ClearQueue(int bucket);
    bool IsInQueue(Object& object) const;
    const ItemArray& GetItems(int bucket) const { return m_Items[bucket]; }
    size_t Size() const;

    void RegisterObjectInstanceIDs();
    // Each bucket sorted by instance ID, woken with mode 3.
    void PersistentManagerAwakeFromLoad();
    void PersistentManagerAwakeSingleQueue(int bucket, AwakeFromLoadMode mode);
    // Buckets in order as added; the scripts bucket by execution order first.
    void AwakeFromLoad(AwakeFromLoadMode mode);

    static int DetermineQueueIndex(Object& object);

private:
    static void SortByInstanceID(ItemArray& items);
    static void AwakeItems(const ItemArray& items, AwakeFromLoadMode mode);
    ItemArray m_Items[kMaxQueues];
    int m_LastClassID = -1; // the bucket of the last class added, unless it varies per object
    int m_LastBucket = 0;
};
