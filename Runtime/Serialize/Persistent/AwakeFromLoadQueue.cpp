/*
 * Sorts a batch of objects into buckets by class and wakes them from the lowest bucket to the
 * highest. Add fills the buckets; RegisterObjectInstanceIDs then enters the batch in the global ID
 * map, which the wake-up methods use to find each object again by its ID. One wake-up path orders
 * every bucket by ID, the other keeps the order of adding and sorts just the scripts. Waking does
 * not empty a bucket, so a second wake-up without ClearQueue wakes the same items again.
 */
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
// Goes through the ID rather than a stored pointer, so an object that is gone, like a missing hook
// or another class, gets the neutral order 0.
int ExecutionOrderOf(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    auto order = GetSerializeHooks().scriptExecutionOrder;
    if (object == nullptr || order == nullptr || !object->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        return 0;
    return order(*object);
}
} // namespace

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId) {}

// The order of the tests matters: RectTransform must be caught before the general Transform test,
// and a transform with a parent falls through that test to the components' bucket 6. Whatever
// matches nothing is treated as an asset, bucket 1.
int AwakeFromLoadQueue::DetermineQueueIndex(Object& object)
{
    const int classID = object.GetClassID();
    if (classID == CLASS_ID(MonoBehaviour))
        return 10;
    if (classID == CLASS_ID(TerrainData))
        return 9;
    if (classID == CLASS_ID(Animator))
        return 8;
    if (classID == CLASS_ID(Rigidbody) || classID == CLASS_ID(Rigidbody2D))
        return 4;
    if (Object::IsDerivedFromClassID(classID, CLASS_ID(Collider2D)))
        return 5;
    if (classID == CLASS_ID(Canvas))
        return 2;
    if (classID == CLASS_ID(RectTransform))
        return 3;
    // Without the hook every plain transform counts as a root.
    if (Object::IsDerivedFromClassID(classID, CLASS_ID(Transform)) &&
        (GetSerializeHooks().transformHasParent == nullptr || !GetSerializeHooks().transformHasParent(object)))
        return 7;
    if (classID == CLASS_ID(GameObject) || Object::IsDerivedFromClassID(classID, CLASS_ID(Component)))
        return 6;
    if (Object::IsDerivedFromClassID(classID, CLASS_ID(GameManager)))
        return 0;
    return 1;
}

void AwakeFromLoadQueue::Add(Object& object)
{
    // Batches are mostly runs of one class; only a transform's bucket
    // depends on the object itself.
    const int classID = object.GetClassID();
    int bucket;
    if (classID == m_LastClassID)
        bucket = m_LastBucket;
    else
    {
        bucket = DetermineQueueIndex(object);
        const bool perObject = classID != CLASS_ID(RectTransform) && Object::IsDerivedFromClassID(classID, CLASS_ID(Transform));
        // Storing -1 makes the next transform miss the cache and be classified by its own parent.
        m_LastClassID = perObject ? -1 : classID;
        m_LastBucket = bucket;
    }
    m_Items[bucket].push_back({&object, object.GetInstanceID(), classID});
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Any of these buckets could receive the whole batch, so each gets the full count; the
    // managers bucket 0 is left to grow on demand.
    for (int i = 1; i < kMaxQueues; ++i)
        m_Items[i].reserve(count);
}

// Swapping with an empty temporary also releases the storage, which clear() would keep.
void AwakeFromLoadQueue::ClearQueue(int bucket) { ItemArray().swap(m_Items[bucket]); }

bool AwakeFromLoadQueue::IsInQueue(Object& object) const
{
    const ItemArray& items = m_Items[DetermineQueueIndex(object)];
    return std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.object == &object; });
}

size_t AwakeFromLoadQueue::Size() const
{
    size_t size = 0;
    for (const ItemArray& items : m_Items)
        size += items.size();
    return size;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    // One lock covers the whole batch, because the registration call in the loop takes none
    // itself.
    LockObjectCreation();
    // The object and its map bucket are fetched ahead.
    constexpr size_t kAhead = 16;
    const InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    for (const ItemArray& items : m_Items)
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (i + kAhead < items.size())
            {
                __builtin_prefetch(items[i + kAhead].object);
                if (map != nullptr)
                    PrefetchHashBucket(*map, items[i + kAhead].instanceID);
            }
            Object::RegisterInstanceIDNoLock(items[i].object);
        }
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::SortByInstanceID(ItemArray& items)
{
    auto less = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    if (items.size() < 2 || std::is_sorted(items.begin(), items.end(), less))
        return;
    // A load's IDs mostly fill a narrow range of even values, so they are
    // placed by value in one pass; anything else (odd offsets, repeats, a
    // sparse range) is sorted. Either way the result is the sorted order.
    auto [low, high] = std::minmax_element(items.begin(), items.end(), less);
    const int base = low->instanceID;
    // Counts the even-spaced slots from lowest to highest ID: 100, 104 and 106 give (6 >> 1) + 1 =
    // 4. The subtraction is done in 64 bits because the distance between two ints can overflow an
    // int.
    const uint64_t span = (uint64_t(int64_t(high->instanceID) - base) >> 1) + 1;
    // Caps the scratch arrays at four slots per item; the three IDs above need 4 slots and may use
    // up to 12.
    if (span <= 4 * uint64_t(items.size()))
    {
        // The items themselves go to their places: one pass of scattered
        // writes, and the items are read in the order they are stored.
        ItemArray placed(static_cast<size_t>(span));
        std::vector<uint8_t> filled(static_cast<size_t>(span), 0);
        bool placeable = true;
        for (const Item& item : items)
        {
            const uint64_t offset = uint64_t(int64_t(item.instanceID) - base);
            const size_t slot = size_t(offset >> 1);
            // An odd offset would share a slot with its even neighbour, and a repeated ID would
            // overwrite the first item. Leaving here costs nothing but time, since items itself is
            // still untouched and goes to the sort below.
            if ((offset & 1) != 0 || filled[slot] != 0)
            {
                placeable = false;
                break;
            }
            filled[slot] = 1;
            placed[slot] = item;
        }
        if (placeable)
        {
            // Without gaps every slot is taken.
            if (placed.size() != items.size())
            {
                size_t kept = 0;
                // Closes the gaps in place; kept never passes slot, so no unread item is
                // overwritten. With 100, 104 and 106, slots 0, 2 and 3 move to 0, 1 and 2.
                for (size_t slot = 0; slot < placed.size(); ++slot)
                    if (filled[slot] != 0)
                        placed[kept++] = placed[slot];
                placed.resize(kept);
            }
            items.swap(placed);
            return;
        }
    }
    std::sort(items.begin(), items.end(), less);
}

// The stored object pointer is not used here, since an earlier wake-up in the same pass may have
// destroyed the object.
void AwakeFromLoadQueue::AwakeItems(const ItemArray& items, AwakeFromLoadMode mode)
{
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const Item& item = items[i];
        // The map may change under a wake-up; a fetch ahead is only a hint.
        if (i + kAhead < items.size())
            if (const InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
                PrefetchHashBucket(*map, items[i + kAhead].instanceID);
        // Found again by ID, so an object destroyed meanwhile is skipped.
        Object* object = Object::IDToPointer(item.instanceID);
        // An ID with no object in memory is first offered to the persistent manager; the item is
        // skipped when that yields null too.
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(item.instanceID);
        if (object != nullptr)
            object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad()
{
    for (ItemArray& items : m_Items)
    {
        SortByInstanceID(items);
        AwakeItems(items, AwakeFromLoadMode(3));
    }
}

// The bucket is used as an index unchecked and must lie in 0 to kMaxQueues - 1.
void AwakeFromLoadQueue::PersistentManagerAwakeSingleQueue(int bucket, AwakeFromLoadMode mode)
{
    SortByInstanceID(m_Items[bucket]);
    AwakeItems(m_Items[bucket], mode);
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode)
{
    for (int bucket = 0; bucket < kMaxQueues; ++bucket)
    {
        ItemArray& items = m_Items[bucket];
        // The scripts are sorted when their turn comes, so their orders are looked up after all
        // lower buckets have woken.
        if (bucket == kScriptsQueue)
        {
            // Ties by descending ID put run-time clones in creation order.
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                // Looked up anew for every comparison, so an object's order must not change while
                // the sort runs. Orders -5, 0, 0 with IDs 8, -12, -10 wake as 8, -10, -12.
                int orderA = ExecutionOrderOf(a.instanceID), orderB = ExecutionOrderOf(b.instanceID);
                if (orderA != orderB)
                    return orderA < orderB;
                return a.instanceID > b.instanceID;
            });
        }
        AwakeItems(items, mode);
    }
}
