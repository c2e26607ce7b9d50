/*
 * Fills the manager table from a serialized file, from live objects or from code. Start-up first
 * preloads a few slots, where one failure ends the phase, then loads the global slots, producing
 * what the file lacks and checking the result against the live objects. A manager already in
 * memory is reused by instance ID, so the second phase takes over what the first one read. Later
 * loads rebind the table from live managers alone. Slots with class ID -1 are emptied along the
 * way, so InitializeManagerContext must have run first.
 */
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// The order here is the load order. Preload errors print both numbers: GraphicsSettings is slot 6
// at position 3.
constexpr int kPreloadSlots[] = {ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
                                 ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
                                 ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};

// The cast is well defined because the global table itself is not const.
ManagerContext& Context() { return const_cast<ManagerContext&>(GetManagerContext()); }

// Slots end at 24, so the shift stays within the 32 bits of the mask.
bool Selected(uint32_t mask, int slot) { return (mask >> slot) & 1u; }

// The first pair with exactly this class ID, or 0.
int FindInstanceOfClass(const ManagerInstanceList& list, int classID)
{
    // The binary search relies on the sort in CollectGlobalManagersInFile. With class IDs 5, 11,
    // 11 a search for 11 gives the first of the two; a search for 7 stops at 11, fails the
    // equality test and gives 0.
    auto it = std::lower_bound(list.begin(), list.end(), classID, [](const std::pair<int, int>& p, int id) { return p.first < id; });
    return it != list.end() && it->first == classID ? it->second : 0;
}

Object* LoadInstance(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A live object is returned as it is, so a manager preloaded earlier is not read a second
    // time.
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    IPersistentManager* persistent = GetIPersistentManager();
    return persistent != nullptr ? persistent->ReadObject(instanceID) : nullptr;
}

void LiveGameManagers(ObjectArray<Object*>& managers) { Object::FindObjectsOfType(CLASS_ID(GameManager), managers, true); }
}

ManagerInstanceList CollectGlobalManagersInFile(const char* path)
{
    ManagerInstanceList list;
    PersistentManager* persistent = GetPersistentManagerPtr();
    // Without a persistent manager the list is empty: the preload then fails at its first slot,
    // while the full load produces its managers from code.
    if (persistent == nullptr)
        return list;
    persistent->Lock();
    SerializedFile::LocalIDArray localIDs;
    std::vector<int> classIDs;
    persistent->GetAllFileIDsAndClassIDs(path, localIDs, classIDs);
    // The two arrays run in parallel; the double bound stops at the shorter one.
    for (size_t i = 0; i < localIDs.size() && i < classIDs.size(); ++i)
        if (Object::IsDerivedFromClassID(classIDs[i], CLASS_ID(GlobalGameManager)))
            list.emplace_back(classIDs[i], persistent->GetInstanceIDFromPathAndFileID(path, localIDs[i]));
    // Stable, so that several objects of one class keep their file order and the first in the file
    // is the one found.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    persistent->Unlock();
    return list;
}

VelkaStr PreloadGlobalManagers(const char* path)
{
    const ManagerInstanceList list = CollectGlobalManagersInFile(path);
    ManagerContext& context = Context();
    for (int position = 0; position < int(std::size(kPreloadSlots)); ++position)
    {
        const int slot = kPreloadSlots[position];
        const int classID = context.m_ManagerClassIDs[slot];
        Object* object = classID != -1 ? LoadInstance(FindInstanceOfClass(list, classID)) : nullptr;
        // Stored before the tests below. After an error return the earlier slots stay filled and
        // the later ones are untouched.
        SetManagerPtrInContext(slot, object);
        if (classID == -1)
            return FormatTempString("Could not preload global game manager #%i i=%i: no class is registered for it", slot, position)
                .c_str();
        if (object == nullptr || !object->IsDerivedFrom(classID))
            return FormatTempString("Could not preload global game manager #%i i=%i: '%s' holds no %s (class %i) that loads", slot,
                                    position, path, Object::ClassIDToString(classID), classID)
                .c_str();
    }
    return VelkaStr();
}

Object* ProduceManagerFromCode(int classID)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked);
    if (object == nullptr)
        return nullptr;
    // Nothing was read from a file, so Reset has to supply the default values before the object
    // wakes up.
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    object->SetName(Object::ClassIDToString(classID));
    return object;
}

VelkaStr PlayerLoadGlobalManagers(const char* path, uint32_t slotMask)
{
    const ManagerInstanceList list = CollectGlobalManagersInFile(path);
    ManagerContext& context = Context();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (!Selected(slotMask, slot))
            continue;
        const int classID = context.m_ManagerClassIDs[slot];
        // An unregistered class is not an error; its slot just stays empty.
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        Object* object = LoadInstance(FindInstanceOfClass(list, classID));
        if (object == nullptr)
        {
            printf_console("Loading manager failed, creating from code %d\n", classID);
            object = ProduceManagerFromCode(classID);
        }
        SetManagerPtrInContext(slot, object);
    }

    // Binding alone cannot notice a second live instance, so the selected slots are counted again
    // and rebound. Each problem adds its own piece, for example " Missing TimeManager".
    const VelkaStr error = CheckGlobalManagersLoaded(slotMask);
    if (!error.empty())
        return FormatTempString("PlayerLoadGlobalManagers: %s\n", error.c_str()).c_str();
    // Reached only when the check found no error.
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->DoneLoadingManagers();
    return VelkaStr();
}

VelkaStr CheckGlobalManagersLoaded(uint32_t slotMask)
{
    ObjectArray<Object*> managers;
    LiveGameManagers(managers);
    ManagerContext& context = Context();
    VelkaStr error;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (!Selected(slotMask, slot))
            continue;
        const int classID = context.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        Object* found = nullptr;
        int count = 0;
        // Derived classes count too, unlike the exact class match in
        // UpdateManagerContextFromLoadedObjects.
        for (Object* manager : managers)
            if (manager->IsDerivedFrom(classID))
            {
                found = manager;
                ++count;
            }
        // With two candidates the slot becomes null rather than holding either of them.
        SetManagerPtrInContext(slot, count == 1 ? found : nullptr);
        // Level slots (21 to 24) may be empty or ambiguous without an error, since scenes bring
        // those managers.
        if (count == 1 || slot >= ManagerContext::kGlobalManagerCount)
            continue;
        error += count > 1 ? " Too many instances of " : " Missing ";
        error += ManagerContext::kSlots[slot].className;
    }
    return error;
}

void UpdateManagerContextFromLoadedObjects(AwakeFromLoadQueue& queue)
{
    // The queue is woken before the live managers are gathered, so the list below reflects the
    // state after their wake-up.
    queue.PersistentManagerAwakeSingleQueue(AwakeFromLoadQueue::kManagersQueue, AwakeFromLoadMode(3));
    queue.ClearQueue(AwakeFromLoadQueue::kManagersQueue);

    ObjectArray<Object*> managers;
    LiveGameManagers(managers);
    std::map<int, std::vector<Object*>> byClass;
    for (Object* manager : managers)
        byClass[manager->GetClassID()].push_back(manager);

    ManagerContext& context = Context();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int classID = context.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        auto it = byClass.find(classID);
        if (it == byClass.end())
        {
            // The slot ends up null if the class cannot be produced.
            SetManagerPtrInContext(slot, ProduceManagerFromCode(classID));
            continue;
        }
        if (it->second.size() > 1)
            DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Multiple managers are loaded of type: %s",
                                       ManagerContext::kSlots[slot].className);
        // Any one will do; the first by instance ID keeps it repeatable.
        SetManagerPtrInContext(slot, it->second.front());
    }
}

void CollectLevelGameManagers(std::vector<int>& instanceIDs, bool onlyForBuild)
{
    // IDs are appended; whatever the caller's vector already holds is kept.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* object = GetManagerPtrFromContext(slot);
        if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(LevelGameManager)))
            continue;
        if (onlyForBuild && !static_cast<GameManager*>(object)->ShouldWriteForBuild())
            continue;
        instanceIDs.push_back(object->GetInstanceID());
    }
}

void DestroyLevelGameManagers()
{
    // IDs are gathered before anything is destroyed, because a dying manager clears its own slots
    // and would change the table during the walk. Each ID is turned back into a pointer only when
    // its turn comes.
    std::vector<int> instanceIDs;
    CollectLevelGameManagers(instanceIDs, false);
    for (int instanceID : instanceIDs)
        DestroyObjectHighLevel(Object::IDToPointer(instanceID));
}
