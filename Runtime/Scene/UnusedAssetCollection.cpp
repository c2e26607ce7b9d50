/*
 * Deletes loaded objects that nothing in use refers to, by mark and sweep. CollectUnusedAssets
 * takes a snapshot of the loaded objects, drops the kinds that are not collected, marks the roots
 * and indexes the rest by instance ID. Marking then follows references, either through
 * class-specific functions or through a transfer whose functor reports each ID; both end in
 * MarkInstanceID, which queues newly marked entries on the thread state's stack. Entries still
 * unmarked at the end are deleted. The phases depend on their order, since roots, stack and index
 * all hold positions in the same entry array.
 */
#include "Runtime/Scene/UnusedAssetCollection.h"

#include <atomic>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"

namespace
{
// An entry packs its class ID into the low 29 bits and its three flags above them. A marked
// persistent object of class 28 reads 28 + 0x20000000 + 0x40000000 = 0x6000001C.
constexpr uint32_t kClassIDMask = (1u << 29) - 1;
constexpr uint32_t kMarkedBit = 1u << 29;
constexpr uint32_t kPersistentBit = 1u << 30;
constexpr uint32_t kKeepLoadedBit = 1u << 31;
// The hide flag of objects that asked to stay loaded.
constexpr int kHideFlagKeepLoaded = 32;
// The reference walk's instruction flags.
constexpr uint32_t kCollectorTransferFlags = 0x2002000;

// Classes that hold no references: marked, never traversed.
bool HasNoOutgoingReferences(uint32_t classID)
{
    // A class belongs here only if it can refer to nothing: whatever such an object did refer to
    // would stay unmarked through it and could be deleted.
    switch (classID)
    {
    case 27:
    case 28:
    case 43:
    case 78:
    case 84:
    case 89:
    case 115:
    case 117:
    case 142:
    case 147:
    case 149:
    case 150:
    case 158:
    case 171: return true;
    default: return false;
    }
}

// Indexed by class ID; the table's IDs stay below this.
MarkDependenciesFunction s_MarkFunctions[2048];

// Nanoseconds times 1e-6 gives milliseconds: 2,500,000 ns become 2.5.
double MillisecondsSince(uint64_t startTicks) { return double(TicksToNanoseconds(GetElapsedTicks(startTicks))) * 1e-6; }
}

// The data of one collection run. After FindRoots the entries are neither moved nor added to, only
// their marked bits change, so indices and references to them stay valid while marking.
struct GarbageCollectorSharedState
{
    struct Entry
    {
        Object* object;
        uint32_t bits; // class ID, marked, persistent, keep-loaded
    };

    explicit GarbageCollectorSharedState(bool walk) : walkManagedObjects(walk)
    {
        // The hash map needs its reserved keys before the first insert. They are the ones the
        // object map uses, so no ID taken from there should clash with them.
        indexByInstanceID.set_empty_key(InstanceIdToObjectPtrHashMap::kEmptyKey);
        indexByInstanceID.set_deleted_key(InstanceIdToObjectPtrHashMap::kDeletedKey);
    }

    // Marks an entry and queues it for traversal, unless its class refers to nothing. Callers make
    // sure it is not marked yet, or it would be queued twice.
    void MarkRoot(int index)
    {
        Entry& entry = entries[size_t(index)];
        entry.bits |= kMarkedBit;
        if (!HasNoOutgoingReferences(entry.bits & kClassIDMask))
            roots.push_back(index);
    }

    std::vector<Entry, stl_allocator<Entry, MemLabelIdentifier::kMemTempAlloc, 16>> entries;
    ObjectArray<int> roots;
    // Counts down from the number of roots; each atomic decrement hands out a different index.
    std::atomic<int> rootCursor{0};
    // Instance ID to position in entries, for objects not yet marked when it was built.
    dense_hash_map<int, int, InstanceIDHashFunctor, std::equal_to<int>, MemLabelIdentifier::kMemTempAlloc> indexByInstanceID;
    int loadedCount = 0;
    bool walkManagedObjects;
};

namespace
{
// The reference walk's callback: every reference it meets is marked and
// handed back unchanged.
class MarkingFunctor : public GenerateIDFunctor
{
public:
    GarbageCollectorThreadState* state = nullptr;
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        state->MarkInstanceID(instanceID);
        return instanceID;
    }
};

// Copies the object map into the entry array, with class and flags read once, so that marking can
// test them without touching the objects.
void CollectObjects(GarbageCollectorSharedState& shared)
{
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    if (map == nullptr)
        return;
    shared.entries.reserve(map->size());
    // The map's iteration already skips its empty and deleted buckets.
    for (const auto& pair : *map)
    {
        Object* object = pair.second;
        uint32_t bits = uint32_t(object->GetClassID()) & kClassIDMask;
        if (object->IsPersistent())
            bits |= kPersistentBit;
        if (object->TestHideFlag(kHideFlagKeepLoaded))
            bits |= kKeepLoadedBit;
        shared.entries.push_back({object, bits});
    }
}

// Decides what is alive without being referenced. Scene components are roots, but a script object
// without a game object is one only if it asked to stay loaded; otherwise something has to refer
// to it. Persistent objects are roots only with that same flag.
void FindRoots(GarbageCollectorSharedState& shared)
{
    auto& entries = shared.entries;
    for (size_t i = 0; i < entries.size();)
    {
        const uint32_t bits = entries[i].bits;
        const int classID = int(bits & kClassIDMask);
        const bool persistent = (bits & kPersistentBit) != 0;
        const bool keepLoaded = (bits & kKeepLoadedBit) != 0;
        // Scene game objects and transforms are never collected (references
        // to them are ignored), nor are asset bundles.
        const bool remove = persistent
                                ? classID == CLASS_ID(AssetBundle)
                                : (classID == CLASS_ID(GameObject) || classID == CLASS_ID(Transform) || (classID == CLASS_ID(AssetBundle)));
        if (remove)
        {
            // The last entry fills the gap and is examined next, so the index stays. Roots
            // recorded so far have smaller indices and are not disturbed.
            entries[i] = entries.back();
            entries.pop_back();
            continue;
        }
        if (!persistent && classID == CLASS_ID(MonoBehaviour))
        {
            const auto* behaviour = static_cast<const Velka::Component*>(entries[i].object);
            if (behaviour->GetGameObjectPtr() != nullptr || keepLoaded)
                shared.MarkRoot(int(i));
        }
        else if (!persistent && Object::IsDerivedFromClassID(classID, CLASS_ID(Component)))
            shared.MarkRoot(int(i));
        else if (keepLoaded)
            shared.MarkRoot(int(i));
        ++i;
    }
}

// Must follow FindRoots, whose removals move entries. Marked entries are left out: a failed lookup
// and an already marked entry both mean there is nothing to do.
void CreateObjectMapping(GarbageCollectorSharedState& shared)
{
    shared.indexByInstanceID.resize(shared.entries.size() * 2);
    for (size_t i = 0; i < shared.entries.size(); ++i)
        if ((shared.entries[i].bits & kMarkedBit) == 0)
            shared.indexByInstanceID.insert(std::make_pair(shared.entries[i].object->GetInstanceID(), int(i)));
}

void MarkManagers(GarbageCollectorSharedState& shared)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        // A manager missing from the index is a root already or was dropped from the entries.
        auto found = shared.indexByInstanceID.find(manager->GetInstanceID());
        if (found == shared.indexByInstanceID.end())
            continue;
        if ((shared.entries[size_t(found->second)].bits & kMarkedBit) == 0)
            shared.MarkRoot(found->second);
    }
}
}

// Registers the traversal for one class; an ID outside the table is ignored, and a null function
// returns the class to the general transfer.
void SetMarkDependenciesFunction(int classID, MarkDependenciesFunction function)
{
    if (classID >= 0 && size_t(classID) < std::size(s_MarkFunctions))
        s_MarkFunctions[classID] = function;
}


GarbageCollectorThreadState::GarbageCollectorThreadState(GarbageCollectorSharedState& shared, RemapPPtrTransfer& transfer)
    : m_Shared(&shared), m_Transfer(&transfer)
{
}

// The single entry point for references found during traversal. IDs without an index entry are
// ignored, such as those of scene game objects. The bit is set before the push, so two objects
// that refer to each other are each queued once and the walk ends.
void GarbageCollectorThreadState::MarkInstanceID(int instanceID)
{
    if (instanceID == 0)
        return;
    auto found = m_Shared->indexByInstanceID.find(instanceID);
    if (found == m_Shared->indexByInstanceID.end() || found->second < 0)
        return;
    GarbageCollectorSharedState::Entry& entry = m_Shared->entries[size_t(found->second)];
    if ((entry.bits & kMarkedBit) != 0)
        return;
    entry.bits |= kMarkedBit;
    if (!HasNoOutgoingReferences(entry.bits & kClassIDMask))
        m_Stack.push_back(found->second);
}

void GarbageCollectorThreadState::MarkObjectPointer(const Object* object)
{
    if (object != nullptr)
        MarkInstanceID(object->GetInstanceID());
}

// The transfer visits the object's references and its functor passes each one back to
// MarkInstanceID.
void GarbageCollectorThreadState::MarkReferencesByTransfer(Object& object) { object.VirtualRedirectTransfer(*m_Transfer); }

// Counts marked and unmarked entries alike: everything left after FindRoots.
int GarbageCollectorThreadState::GetCollectableCount() const { return int(m_Shared->entries.size()); }

// Takes one root at a time and follows everything reachable from it before taking the next. With 3
// roots the indices are 2, 1, 0, and then -1 ends the loop.
void GarbageCollectorThreadState::MarkObjects()
{
    const uint64_t start = GetHighResolutionTicks();
    for (;;)
    {
        const int taken = m_Shared->rootCursor.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (taken >= 0)
        {
            MarkObjectDependencies(m_Shared->roots[size_t(taken)]);
            ++m_ProcessedRoots;
        }
        // Drained even when no root was left. Entries queued before the call, by the managed
        // hooks, are handled here, and a second call with the roots used up does only this.
        while (!m_Stack.empty())
        {
            const int index = m_Stack.back();
            m_Stack.pop_back();
            MarkObjectDependencies(index);
        }
        if (taken < 0)
            break;
    }
    // Kept in seconds and summed over calls.
    m_Elapsed += float(MillisecondsSince(start) * 1e-3);
}

// Chooses how to follow one object's references: fixed handling for game objects and transforms,
// the script hook, a registered class function, and the general transfer for the rest. Each branch
// returns, so an object is traversed in one way only.
void GarbageCollectorThreadState::MarkObjectDependencies(int entryIndex)
{
    const GarbageCollectorSharedState::Entry& entry = m_Shared->entries[size_t(entryIndex)];
    Object& object = *entry.object;
    const int classID = int(entry.bits & kClassIDMask);
    const bool persistent = (entry.bits & kPersistentBit) != 0;
    if (classID == CLASS_ID(GameObject))
    {
        // A persistent game object keeps all of its components.
        if (persistent)
            static_cast<Velka::GameObject&>(object).MarkGameObjectAndComponentDependencies(*this);
        return;
    }
    if (classID == CLASS_ID(Transform))
    {
        Transform& transform = static_cast<Transform&>(object);
        // The game object and its other components are kept along with the transform. As children
        // and father are marked too, a mark on one transform spreads up and down its tree.
        if (persistent)
            transform.MarkGameObjectAndComponentDependencies(*this);
        transform.MarkDependencies(*this);
        return;
    }
    // Without the managed walk or without the hook, script objects fall through to the function
    // table and then to the transfer.
    if (classID == CLASS_ID(MonoBehaviour) && m_Shared->walkManagedObjects && GetSceneHooks().unusedAssets.markScriptObject != nullptr)
    {
        if (persistent)
            static_cast<Velka::Component&>(object).MarkGameObjectAndComponentDependencies(*this);
        GetSceneHooks().unusedAssets.markScriptObject(object, *this);
        return;
    }
    if (size_t(classID) < std::size(s_MarkFunctions) && s_MarkFunctions[classID] != nullptr)
    {
        s_MarkFunctions[classID](object, *this);
        return;
    }
    object.VirtualRedirectTransfer(*m_Transfer);
}

void Velka::GameObject::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    for (const ComponentPair& pair : m_Component)
        state.MarkObjectPointer(pair.component);
}

// A component keeps its game object and, through it, its sibling components. One without a game
// object adds nothing.
void Velka::Component::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    if (m_GameObject == nullptr)
        return;
    state.MarkObjectPointer(m_GameObject);
    m_GameObject->MarkGameObjectAndComponentDependencies(state);
}

void Transform::MarkDependencies(GarbageCollectorThreadState& state) const
{
    for (Transform* child : m_Children)
        state.MarkObjectPointer(child);
    // Null for a root, which MarkObjectPointer ignores.
    state.MarkObjectPointer(m_Father);
}

// Runs the whole collection on the calling thread and prints its timings. When walkManagedObjects
// is false, the managed hooks that report references are skipped and script objects are followed
// like other classes.
void CollectUnusedAssets(bool walkManagedObjects)
{
    const uint64_t totalStart = GetHighResolutionTicks();
    GarbageCollectorSharedState shared(walkManagedObjects);
    // Other threads may create objects: they wait while the map is read,
    // marked against and swept, so the counts below are this run's alone.
    LockObjectCreation();
    shared.loadedCount = Object::GetLoadedObjectCount();

    uint64_t phaseStart = GetHighResolutionTicks();
    CollectObjects(shared);
    FindRoots(shared);
    const double findLiveMs = MillisecondsSince(phaseStart);

    phaseStart = GetHighResolutionTicks();
    CreateObjectMapping(shared);
    const double mappingMs = MillisecondsSince(phaseStart);

    phaseStart = GetHighResolutionTicks();
    MarkManagers(shared);
    RemapPPtrTransfer transfer(kCollectorTransferFlags, false);
    MarkingFunctor functor;
    transfer.SetGenerateIDFunctor(&functor);
    GarbageCollectorThreadState state(shared, transfer);
    // The state needs the transfer and the functor needs the state, so this pointer can be set
    // only now. It has to be in place before anything is traversed.
    functor.state = &state;
    if (walkManagedObjects && GetSceneHooks().unusedAssets.markManagedRoots != nullptr)
        GetSceneHooks().unusedAssets.markManagedRoots(state);
    // Set once the root list is complete; the cursor starts at the count because MarkObjects
    // subtracts before it reads.
    shared.rootCursor.store(int(shared.roots.size()), std::memory_order_relaxed);
    state.MarkObjects();
    if (walkManagedObjects && GetSceneHooks().unusedAssets.endManagedWalk != nullptr)
    {
        GetSceneHooks().unusedAssets.endManagedWalk(state);
        // What the walk still reported as it ended is traversed too.
        state.MarkObjects();
    }
    const double markMs = MillisecondsSince(phaseStart);

    // An object loaded while marking is in no entry, so it was neither followed nor considered for
    // deletion; the changed count reveals it.
    if (Object::GetLoadedObjectCount() != shared.loadedCount)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    phaseStart = GetHighResolutionTicks();
    // Holds IDs, not pointers: the hook loop looks each object up again and skips one that is
    // gone.
    ObjectArray<int> deleteList;
    for (const GarbageCollectorSharedState::Entry& entry : shared.entries)
        if ((entry.bits & kMarkedBit) == 0)
            deleteList.push_back(entry.object->GetInstanceID());
    // All script objects are announced before the first deletion starts.
    if (GetSceneHooks().unusedAssets.willUnloadScriptObject != nullptr)
        for (int instanceID : deleteList)
        {
            Object* object = Object::IDToPointer(instanceID);
            if (object != nullptr && object->GetClassID() == CLASS_ID(MonoBehaviour))
                GetSceneHooks().unusedAssets.willUnloadScriptObject(*object);
        }
    DeleteObjectsInBatches(deleteList.data(), int(deleteList.size()));
    const double deleteMs = MillisecondsSince(phaseStart);
    // Read before the lock is released, so the printed difference does not include objects other
    // threads create afterwards. The callbacks run outside the lock.
    const int loadedNow = Object::GetLoadedObjectCount();
    UnlockObjectCreation();
    GlobalCallbacks::Get().afterUnloadUnusedAssets.Invoke();

    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", shared.loadedCount - loadedNow,
                   loadedNow);
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   MillisecondsSince(totalStart), findLiveMs, mappingMs, markMs, deleteMs);
}
