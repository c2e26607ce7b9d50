// The stored form of game objects and their load-time repairs: the
// component list checks, one transform per game object, and the pass over a
// whole load.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/LoadedObjectsRepair.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace Velka
{
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(GameObject, StreamedBinaryWrite<false>)

// Byte-swapped files are never written by the player: nothing is written.
void GameObject::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

namespace
{
constexpr int kDeprecatedComponentClassID = 17;
constexpr int kFailedComponentHideFlags = 61;

// What a read found in each game object's list, kept until its repair: an
// entry that did not resolve is null in the list and carries no class ID
// there (so no message handler is ever called on it), yet its instance ID
// tells duplicates apart and names what to forget, and its stored class ID
// names it in the messages. Only lists with such an entry are recorded.
struct StoredEntries
{
    std::vector<int> instanceIDs;
    std::vector<int> classIDs;
};
std::unordered_map<int, StoredEntries> s_StoredEntries;
// The preload thread records while the main thread repairs an earlier load.
std::mutex s_StoredEntriesMutex;

Transform* AsTransform(const ComponentPair& pair)
{
    if (!IsTransformClass(pair.classID) || pair.component == nullptr || !pair.component->IsDerivedFrom(CLASS_ID(Transform)))
        return nullptr;
    return static_cast<Transform*>(pair.component);
}

// The first index of each key, by open addressing in one block: the list
// checks stay linear however many entries a game object lists.
template<class Key>
class FirstIndexTable
{
public:
    explicit FirstIndexTable(size_t count)
    {
        // A quarter full: room to double before it has to be made again.
        size_t capacity = 16;
        while (capacity < 4 * count)
            capacity *= 2;
        m_Slots.assign(capacity, Slot{Key(), 0});
        m_Mask = capacity - 1;
    }
    // The first index stored with the key; index itself when it is the first.
    uint32_t FindOrAdd(Key key, uint32_t index)
    {
        for (size_t slot = Hash(key) & m_Mask;; slot = (slot + 1) & m_Mask)
        {
            Slot& entry = m_Slots[slot];
            if (entry.indexPlusOne == 0)
            {
                entry = Slot{key, index + 1};
                ++m_Count;
                return index;
            }
            if (entry.key == key)
                return entry.indexPlusOne - 1;
        }
    }
    // Half full at most, so that a probe ends soon.
    bool HasRoom() const { return 2 * (m_Count + 1) <= m_Slots.size(); }
    bool Contains(Key key) const
    {
        for (size_t slot = Hash(key) & m_Mask;; slot = (slot + 1) & m_Mask)
        {
            const Slot& entry = m_Slots[slot];
            if (entry.indexPlusOne == 0)
                return false;
            if (entry.key == key)
                return true;
        }
    }

private:
    struct Slot
    {
        Key key;
        uint32_t indexPlusOne;
    };
    static size_t Hash(Key key)
    {
        uint64_t bits;
        if constexpr (std::is_pointer_v<Key>)
            bits = uint64_t(reinterpret_cast<uintptr_t>(key)) >> 4;
        else
            bits = uint64_t(uint32_t(key));
        return size_t((bits * 0x9E3779B97F4A7C15ull) >> 32);
    }
    std::vector<Slot> m_Slots;
    size_t m_Mask = 0;
    size_t m_Count = 0;
};

// During the repairs of a load: which components each crowded list names,
// so that every component asking for its owner costs the same however long
// the list is. A list whose length changed since it was read in is read in
// again; the repair that adds a component adds it here too.
class ComponentListIndex
{
public:
    bool Lists(const GameObject& owner, const Component& component)
    {
        if (owner.GetComponentCount() <= kLinearSearch)
            return owner.GetComponentIndex(&component) >= 0;
        Entry& entry = m_Owners[&owner];
        if (entry.table == nullptr || entry.size != size_t(owner.GetComponentCount()))
        {
            entry.table = std::make_unique<FirstIndexTable<const Component*>>(size_t(owner.GetComponentCount()));
            entry.size = 0;
            for (const ComponentPair& pair : owner.GetComponentContainerInternal())
                entry.table->FindOrAdd(pair.component, uint32_t(entry.size++));
        }
        return entry.table->Contains(&component);
    }
    void Added(const GameObject& owner, const Component& component)
    {
        auto found = m_Owners.find(&owner);
        if (found == m_Owners.end() || found->second.table == nullptr)
            return;
        Entry& entry = found->second;
        // Read in again at the next question, larger, once the table is full.
        if (entry.size + 1 != size_t(owner.GetComponentCount()) || !entry.table->HasRoom())
        {
            entry.table.reset();
            return;
        }
        entry.table->FindOrAdd(&component, uint32_t(entry.size++));
    }

private:
    static constexpr int kLinearSearch = 16;
    struct Entry
    {
        std::unique_ptr<FirstIndexTable<const Component*>> table;
        size_t size = 0;
    };
    std::unordered_map<const GameObject*, Entry> m_Owners;
};
thread_local ComponentListIndex* t_ComponentListIndex = nullptr;
} // namespace

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (!(transfer.GetFlags() & kSerializeForInMemoryCopy))
    {
        using Entry = std::pair<SInt32, ImmediatePtr<Component>>;
        std::vector<Entry, stl_allocator<Entry, MemLabelIdentifier::kMemTempAlloc, 16>> entries;
        entries.reserve(m_Component.size());
        for (const ComponentPair& pair : m_Component)
            entries.emplace_back(pair.classID, ImmediatePtr<Component>(pair.component));
        transfer.Transfer(entries, "m_Component", kOwnedLinkMetaFlags);
        if (transfer.IsReadingPPtr())
        {
            StoredEntries stored;
            bool unresolved = false;
            m_Component.clear();
            NoteComponentListChanged();
            // A component's own class is known once it is produced, so a
            // resolved entry takes it: queries and message dispatch cast by
            // the class ID, which thus never names another class.
            for (const Entry& entry : entries)
            {
                Component* component = entry.second.Get();
                stored.instanceIDs.push_back(entry.second.GetStoredInstanceID());
                stored.classIDs.push_back(entry.first);
                if (component)
                    m_Component.push_back(ComponentPair::FromComponent(component));
                else
                {
                    unresolved = true;
                    ComponentPair empty{};
                    empty.classID = int32_t(kUndefinedClassID);
                    m_Component.push_back(empty);
                }
            }
            std::lock_guard<std::mutex> lock(s_StoredEntriesMutex);
            if (unresolved)
                s_StoredEntries[GetInstanceID()] = std::move(stored);
            else
                s_StoredEntries.erase(GetInstanceID());
        }
    }
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Layer, "m_Layer");
    VelkaStr name(m_Name.c_str());
    transfer.Transfer(name, "m_Name");
    if (transfer.IsReading())
        m_Name.Assign(name.c_str(), GetMemoryLabel());
    transfer.Transfer(m_Tag, "m_Tag");
    // Stored as a "bool" byte; any byte a file holds is read as a byte, and
    // every value but 0 means active.
    UInt8 active = m_IsActive ? 1 : 0;
    transfer.TransferWithTypeString(active, "m_IsActive", "bool");
    if (transfer.IsReading())
        m_IsActive = active != 0;
    // Assets stored before the own active flag existed were all active.
    if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
}

// ---------------------------------------------------------------------------
// Repairs

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* owner = m_GameObject;
    if (owner == nullptr)
        return;
    ComponentListIndex* index = t_ComponentListIndex;
    if (index != nullptr ? index->Lists(*owner, *this) : owner->GetComponentIndex(this) >= 0)
        return;
    ErrorStringObject(FormatTempString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName()).c_str(),
                      owner->GetInstanceID());
    owner->AddComponentInternal(this);
    if (index != nullptr && t_ComponentListIndex == index)
        index->Added(*owner, *this);
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    CheckComponentEntries();
    CheckUniqueTransform();
}

void GameObject::CheckComponentEntries()
{
    NoteComponentListChanged();
    const int instanceID = GetInstanceID();

    // The entries' instance IDs and stored class IDs, also of those that did
    // not resolve.
    // The read's record covers the entries it made; entries added since (a
    // component that named this owner was attached) are resolved ones.
    std::vector<int> ids, classIDs;
    size_t recorded = 0;
    {
        std::lock_guard<std::mutex> lock(s_StoredEntriesMutex);
        auto stored = s_StoredEntries.find(instanceID);
        if (stored != s_StoredEntries.end() && stored->second.instanceIDs.size() <= m_Component.size())
        {
            ids = std::move(stored->second.instanceIDs);
            classIDs = std::move(stored->second.classIDs);
            recorded = ids.size();
        }
        if (stored != s_StoredEntries.end())
            s_StoredEntries.erase(stored);
    }
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        if (i >= recorded)
        {
            ids.push_back(pair.component ? pair.component->GetInstanceID() : 0);
            classIDs.push_back(pair.classID);
        }
        else if (pair.component)
            classIDs[i] = pair.classID;
    }
    // Each step marks what goes, says so in entry order, and then takes the
    // marked entries out in one pass: linear in the list's length.
    std::vector<uint8_t> goes;
    auto removeMarked = [&]() {
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (goes[i])
                continue;
            m_Component[kept] = m_Component[i];
            ids[kept] = ids[i];
            classIDs[kept] = classIDs[i];
            ++kept;
        }
        m_Component.resize_uninitialized(kept);
        ids.resize(kept);
        classIDs.resize(kept);
    };

    // 1. The same component listed twice: the first entry stays, and the
    // messages come by first entry, one per copy.
    {
        const size_t count = m_Component.size();
        goes.assign(count, 0);
        std::vector<uint32_t> copies(count, 0);
        FirstIndexTable<int> first(count);
        for (size_t j = 0; j < count; ++j)
        {
            const uint32_t i = first.FindOrAdd(ids[j], uint32_t(j));
            if (i != j)
            {
                ++copies[i];
                goes[j] = 1;
            }
        }
        for (size_t i = 0; i < count; ++i)
            for (uint32_t copy = 0; copy < copies[i]; ++copy)
                ErrorStringObject(FormatTempString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                                   GetClassName(), GetName(), Object::ClassIDToString(classIDs[i]))
                                      .c_str(),
                                  instanceID);
        removeMarked();
    }

    // 2. Entries whose component can neither be found nor loaded.
    goes.assign(m_Component.size(), 0);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component;
        if (component != nullptr && IsObjectLoadedOrLoadable(ids[i]))
            continue;
        goes[i] = 1;
        const int classID = classIDs[i];
        const int lost = ids[i];
        if (classID == kDeprecatedComponentClassID)
        {
            // Forgets the unloadable ID; a live object of another kind that a
            // damaged entry happens to name is not this entry's to destroy.
            if (lost != 0 && Object::IDToPointer(lost) == nullptr)
                DestroyObjectByInstanceID(lost);
            continue;
        }
        ErrorStringObject(
            FormatTempString("Component %s could not be loaded when loading game object. Cleaning up!", Object::ClassIDToString(classID))
                .c_str(),
            instanceID);
    }
    removeMarked();

    // 3. Class IDs follow the components.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        ComponentPair& pair = m_Component[i];
        if (pair.component && pair.classID != int32_t(pair.component->GetClassID()))
            pair = ComponentPair::FromComponent(pair.component);
        classIDs[i] = pair.classID;
    }

    // 4. Owners.
    goes.assign(m_Component.size(), 0);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr)
        {
            ErrorStringObject(FormatTempString("Failed to load component (%s)! Removing it!", Object::ClassIDToString(classIDs[i])).c_str(),
                              instanceID);
            goes[i] = 1;
            continue;
        }
        if (component->m_GameObject == this)
            continue;
        if (component->m_GameObject == nullptr)
        {
            ErrorStringObject(
                FormatTempString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()).c_str(),
                instanceID);
            component->m_GameObject = this;
            continue;
        }
        ErrorStringObject(FormatTempString("Failed to load component (%s)! Removing it!", component->GetClassName()).c_str(), instanceID);
        component->SetHideFlags(kFailedComponentHideFlags);
        goes[i] = 1;
    }
    removeMarked();
}

void GameObject::CheckUniqueTransform()
{
    const int instanceID = GetInstanceID();
    // 5. One transform.
    int transforms = 0;
    for (const ComponentPair& pair : m_Component)
        transforms += AsTransform(pair) != nullptr;
    EnsureUniqueTransform(false, false);
    if (transforms > 1)
    {
        if (IsPersistent())
            ErrorStringObject("Prefab has multiple Transform components! Removing them automatically would not be safe.", instanceID);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", instanceID);
    }
}

namespace
{
void ReplaceChild(Transform& father, Transform* old, Transform* replacement)
{
    dynamic_array<Transform*>& children = father.GetChildrenInternal();
    for (Transform*& child : children)
        if (child == old)
        {
            child = replacement;
            return;
        }
}

// Merges a into b; a is removed by the caller. Links that would put b under
// itself (two transforms of one game object inside one chain, which only
// damaged data holds) are dropped instead.
void MergeTransform(Transform& a, Transform& b, bool copyPlacement)
{
    Transform*& aFather = a.GetParentPtrInternal();
    Transform*& bFather = b.GetParentPtrInternal();
    if (bFather == &a)
    {
        a.ClearChild(&b);
        bFather = nullptr;
    }
    if (aFather == &b)
    {
        b.ClearChild(&a);
        aFather = nullptr;
    }

    b.SetSupportsTransformChangedInternal(a.GetSupportsTransformChanged());
    if (Transform* father = aFather)
    {
        aFather = nullptr;
        if (bFather == nullptr && !IsChildOrSameTransform(*father, b))
        {
            ReplaceChild(*father, &a, &b);
            bFather = father;
        }
        else
            father->ClearChild(&a);
    }

    dynamic_array<Transform*>& from = a.GetChildrenInternal();
    dynamic_array<Transform*>& to = b.GetChildrenInternal();
    for (Transform* child : from)
    {
        if (child == nullptr || std::find(to.begin(), to.end(), child) != to.end())
            continue;
        if (IsChildOrSameTransform(b, *child))
        {
            child->GetParentPtrInternal() = nullptr;
            continue;
        }
        to.push_back(child);
        child->GetParentPtrInternal() = &b;
    }
    from.clear();

    if (copyPlacement)
    {
        b.SetLocalPositionWithoutNotification(a.GetLocalPosition());
        if (b.GetClassID() == CLASS_ID(RectTransform))
            static_cast<RectTransform&>(b).SetAnchoredPosition(Vector2f(a.GetLocalPosition().x, a.GetLocalPosition().y));
        b.SetLocalRotationWithoutNotification(a.GetLocalRotation());
        b.SetLocalScaleWithoutNotification(a.GetLocalScale());
        b.RecalculateTransformType();
    }
}
} // namespace

bool GameObject::EnsureUniqueTransform(bool preferLater, bool allowPersistent)
{
    NoteComponentListChanged();
    Transform* survivor = nullptr;
    size_t survivorIndex = 0;
    bool mergedKinds = false;
    int found = 0;
    for (size_t i = 0; i < m_Component.size();)
    {
        Transform* transform = AsTransform(m_Component[i]);
        if (transform == nullptr)
        {
            ++i;
            continue;
        }
        ++found;
        if (survivor == nullptr)
        {
            survivor = transform;
            survivorIndex = i++;
            continue;
        }
        if (IsPersistent() && !allowPersistent)
            return false;
        const bool survivorIsRect = survivor->GetClassID() == CLASS_ID(RectTransform);
        const bool newIsRect = transform->GetClassID() == CLASS_ID(RectTransform);
        Transform* removed;
        if (!mergedKinds && survivorIsRect != newIsRect)
        {
            mergedKinds = true;
            if (!preferLater && survivorIsRect)
            {
                MergeTransform(*transform, *survivor, true);
                removed = transform;
                RemoveComponentAtIndex(int(i));
            }
            else
            {
                MergeTransform(*survivor, *transform, true);
                removed = survivor;
                RemoveComponentAtIndex(int(survivorIndex));
                survivor = transform;
                survivorIndex = i - 1;
            }
        }
        else
        {
            MergeTransform(*transform, *survivor, false);
            removed = transform;
            RemoveComponentAtIndex(int(i));
        }
        DestroySingleObject(removed);
    }

    if (survivor == nullptr)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        // Adding puts the new transform at entry 0 itself. Answers true: there
        // is exactly one now, and false is kept for "there were several".
        AttachComponentDirectly(*this, CLASS_ID(Transform), nullptr, nullptr);
        return true;
    }
    if (survivorIndex != 0)
        std::swap(m_Component[0], m_Component[survivorIndex]);
    return found == 1;
}
void ClearStoredComponentIDsInternal()
{
    std::lock_guard<std::mutex> lock(s_StoredEntriesMutex);
    s_StoredEntries.clear();
}

void ForgetStoredComponentIDsInternal(const std::vector<AwakeFromLoadQueue::Item>& gameObjects)
{
    std::lock_guard<std::mutex> lock(s_StoredEntriesMutex);
    // Most loads record nothing.
    if (s_StoredEntries.empty())
        return;
    for (const AwakeFromLoadQueue::Item& item : gameObjects)
        s_StoredEntries.erase(item.instanceID);
}
} // namespace Velka

void ClearStoredComponentIDs() { Velka::ClearStoredComponentIDsInternal(); }

// ---------------------------------------------------------------------------
// The pass over a load

using Velka::GameObject;

namespace
{
// A mark for each transform the walks reached, by open addressing in one
// block that doubles when half full.
class TransformMarks
{
public:
    explicit TransformMarks(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        m_Slots.assign(capacity, Slot{});
    }
    // Valid until the next call.
    uint8_t& operator[](Transform* transform)
    {
        if (2 * (m_Count + 1) > m_Slots.size())
            Grow();
        Slot& slot = Find(m_Slots, transform);
        if (slot.key == nullptr)
        {
            slot.key = transform;
            ++m_Count;
        }
        return slot.mark;
    }

private:
    struct Slot
    {
        Transform* key = nullptr;
        uint8_t mark = 0;
    };
    static Slot& Find(std::vector<Slot>& slots, Transform* key)
    {
        const size_t mask = slots.size() - 1;
        const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(key)) >> 4;
        for (size_t index = size_t((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;; index = (index + 1) & mask)
            if (slots[index].key == nullptr || slots[index].key == key)
                return slots[index];
    }
    void Grow()
    {
        std::vector<Slot> larger(2 * m_Slots.size());
        for (const Slot& slot : m_Slots)
            if (slot.key != nullptr)
                Find(larger, slot.key) = slot;
        m_Slots.swap(larger);
    }
    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
};

// Detaches, from each father cycle reached from a loaded transform, the
// transform whose father link closes it.
void BreakFatherCycles(const std::vector<Transform*>& transforms)
{
    enum : uint8_t
    {
        kOnPath = 1,
        kDone = 2
    };
    // Made at the first transform with a father: a flat load marks nothing.
    std::unique_ptr<TransformMarks> state;
    std::vector<Transform*> path;
    for (Transform* start : transforms)
    {
        // A walk from a root ends at once; one reaching it later ends there.
        if (start->GetParent() == nullptr)
            continue;
        if (state == nullptr)
            state = std::make_unique<TransformMarks>(transforms.size());
        path.clear();
        Transform* walk = start;
        while (walk != nullptr)
        {
            uint8_t& mark = (*state)[walk];
            if (mark == kDone)
                break;
            if (mark == kOnPath)
            {
                Transform* closing = path.back();
                ErrorStringObject("CheckConsistency: Transform is its own ancestor; removed the link to its parent",
                                  closing->GetInstanceID());
                walk->ClearChild(closing);
                closing->GetParentPtrInternal() = nullptr;
                break;
            }
            mark = kOnPath;
            path.push_back(walk);
            walk = walk->GetParent();
        }
        for (Transform* visited : path)
            (*state)[visited] = kDone;
    }
}

bool StillAlive(const AwakeFromLoadQueue::Item& item) { return Object::IDToPointer(item.instanceID) == item.object; }

// Runs the repair on every item still in the object map as it was loaded.
// The items go in ID order, which the map's hash scatters: each one's bucket
// is fetched a few items ahead.
template<class Repair>
void RepairLiveItems(const std::vector<AwakeFromLoadQueue::Item>& items, Repair repair)
{
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i + kAhead < items.size())
            if (const InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
                PrefetchHashBucket(*map, items[i + kAhead].instanceID);
        if (StillAlive(items[i]))
            repair(*items[i].object);
    }
}
} // namespace

void CheckLoadedSceneObjects(AwakeFromLoadQueue& loaded)
{
    std::vector<Transform*> transforms;
    std::vector<AwakeFromLoadQueue::Item> others, gameObjects;
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetItems(bucket))
        {
            if (item.object == nullptr)
                continue;
            if (item.object->IsDerivedFrom(CLASS_ID(GameObject)))
                gameObjects.push_back(item);
            else
                others.push_back(item);
            if (item.object->IsDerivedFrom(CLASS_ID(Transform)))
                transforms.push_back(static_cast<Transform*>(item.object));
        }

    // Instance-ID order: the messages come in the order the file lists the
    // objects, whatever order the load queued them in.
    auto byID = [](const AwakeFromLoadQueue::Item& a, const AwakeFromLoadQueue::Item& b) { return a.instanceID < b.instanceID; };
    std::sort(others.begin(), others.end(), byID);
    std::sort(gameObjects.begin(), gameObjects.end(), byID);
    std::sort(transforms.begin(), transforms.end(), [](Transform* a, Transform* b) { return a->GetInstanceID() < b->GetInstanceID(); });

    for (Transform* transform : transforms)
        transform->RepairLinks();
    BreakFatherCycles(transforms);

    {
        // Components find themselves in their owners' lists through one
        // index for the whole pass.
        Velka::ComponentListIndex index;
        Velka::ComponentListIndex* outer = Velka::t_ComponentListIndex;
        Velka::t_ComponentListIndex = &index;
        RepairLiveItems(others, [](Object& object) { object.CheckConsistency(); });
        Velka::t_ComponentListIndex = outer;
    }
    RepairLiveItems(gameObjects, [](Object& object) { static_cast<GameObject&>(object).CheckComponentEntries(); });
    RepairLiveItems(gameObjects, [](Object& object) { static_cast<GameObject&>(object).CheckUniqueTransform(); });
    // What game objects destroyed before their repair left behind; the
    // records of a load the preload thread has under way stay.
    Velka::ForgetStoredComponentIDsInternal(gameObjects);
}
