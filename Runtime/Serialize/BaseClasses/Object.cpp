/*
 * Keeps two process-wide tables: the class registry and the map from instance ID to live object.
 * Classes enter through callbacks stored by class ID; InitializeAllClasses runs them and then
 * flattens the base chains into a derivation bit matrix. Produce finds a class record, calls its
 * factory and gives the object an ID, entering it in the map under one mutex that also guards the
 * ID counter. Searches walk that map, while the dereference functions at the end try it and turn
 * to the persistent manager for objects that are not in it.
 */
#include "Runtime/Serialize/BaseClasses/Object.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"
#include "Runtime/Serialize/Transfer/CStringCompare.h"

uint32_t Object::ms_MaxClassID = 0;
uint32_t* Object::ms_IsDerivedFromBitMap = nullptr;
InstanceIdToObjectPtrHashMap* Object::ms_IDToPointer = nullptr;

// Unsigned arithmetic lets each step wrap without undefined behaviour. The low bits of the result
// choose the bucket, so the shifts have to carry differences between IDs down there; even IDs
// alone would leave half the buckets unused.
size_t InstanceIDHashFunctor::operator()(int key) const
{
    uint32_t h = static_cast<uint32_t>(key);
    h = (h + 0x7ED55D16u) + (h << 12);
    h = (h ^ 0xC761C23Cu) ^ (h >> 19);
    h = (h + 0x165667B1u) + (h << 5);
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    h = (h + 0xFD7046C5u) + (h << 3);
    h = (h ^ 0xB55A4F09u) ^ (h >> 16);
    return h;
}

namespace
{
template<class T>
using BaseObjectAllocator = stl_allocator<T, MemLabelIdentifier::kMemBaseObject, 16>;

// Any of the four may be null and is then skipped by its pass. An entry with all four null marks a
// class ID nobody has registered.
struct ClassCallbacks
{
    ClassCallback registerClass = nullptr;
    ClassCallback initClass = nullptr;
    ClassCallback postInitClass = nullptr;
    ClassCallback cleanupClass = nullptr;
};

using ClassCallbackTable = std::vector<ClassCallbacks, BaseObjectAllocator<ClassCallbacks>>;
using RTTIMap = std::map<int, Object::RTTI, std::less<int>, BaseObjectAllocator<std::pair<const int, Object::RTTI>>>;
using NameToClassIDMap = std::map<const char*, int, CStringLess, BaseObjectAllocator<std::pair<const char* const, int>>>;
using BitWords = std::vector<uint32_t, BaseObjectAllocator<uint32_t>>;

// Plain pointers start as null before any constructor runs, so registration may create its table
// on first use, whatever the order of static construction.
ClassCallbackTable* s_ClassCallbacks = nullptr;
RTTIMap* s_RTTIMap = nullptr;
NameToClassIDMap* s_NameToClassID = nullptr;
BitWords* s_RegisteredClasses = nullptr;
BitWords* s_IsDerivedFrom = nullptr;

// Constant-initialised values and a mutex without heap memory: safe to use
// from any static constructor.
Mutex s_ObjectCreationLock;
// Last ID handed out, guarded by s_ObjectCreationLock. The first allocation gives -12, so runtime
// IDs stay clear of the map's reserved keys -1 and -2.
int s_LowestInstanceID = -10;
bool s_DisableImmediateDestruction = false;

// The words must already cover the bit; nothing grows here. Bit 37, for instance, is bit 5 of word
// 1.
void SetBit(BitWords& words, uint32_t bit, bool value)
{
    if (value)
        words[bit >> 5] |= 1u << (bit & 31);
    else
        words[bit >> 5] &= ~(1u << (bit & 31));
}

void InitializeRegistryCallback(void*) { Object::StaticInitializeRegistry(); }
void CleanupRegistryCallback(void*) { Object::StaticCleanupRegistry(); }
InitAndCleanupRegistration s_RegistryRegistration(ProcessStatic::ObjectRegistry, InitializeRegistryCallback, CleanupRegistryCallback);

struct ObjectInstanceIDLess
{
    bool operator()(const Object* a, const Object* b) const { return a->GetInstanceID() < b->GetInstanceID(); }
};

// Copies the -1-terminated variable class-ID list into temporary memory.
using TempClassIDs = std::vector<int, stl_allocator<int, MemLabelIdentifier::kMemTempAlloc, 16>>;
void CollectClassIDs(TempClassIDs& ids, int first, va_list args)
{
    // The named parameter is the first ID, so passing just -1 gives an empty list. Callers must
    // end with -1, or va_arg reads past the arguments.
    for (int id = first; id != -1; id = va_arg(args, int))
        ids.push_back(id);
}

bool DerivesFromAny(const Object* object, const TempClassIDs& ids)
{
    for (int id : ids)
        if (object->IsDerivedFrom(id))
            return true;
    return false;
}
}

// ---------------------------------------------------------------------------
// Object itself

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0), m_Bits(label.identifier & kMemLabelMask), m_EventIndex(nullptr), m_MonoReference(0), m_CachedScriptingObject(nullptr)
{
}

Object::~Object() {}
void Object::MainThreadCleanup() {}
void Object::AwakeFromLoad(AwakeFromLoadMode) {}
void Object::AwakeFromLoadThreaded() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::SmartReset() {}
const char* Object::GetName() const { return ""; }
void Object::SetName(const char*) {}
bool Object::ShouldIgnoreInGarbageDependencyTracking() { return false; }
void Object::SetHideFlags(int flags) { SetHideFlagsObjectOnly(flags); }
int Object::GetRuntimeMemorySize() const { return 0; }
ClassIDType Object::GetClassIDVirtualInternal() const { return CLASS_ID(Object); }
bool Object::GetNeedsPerObjectTypeTree() const { return false; }
#define DEFINE_EMPTY_OBJECT_REDIRECT(unused, Kind) \
    void Object::VirtualRedirectTransfer(Kind&) {}
// Expands once per transfer kind, so a kind added to the list gets its empty Object version here
// without another edit.
VELKA_TRANSFER_KINDS(DEFINE_EMPTY_OBJECT_REDIRECT, )
#undef DEFINE_EMPTY_OBJECT_REDIRECT

void Object::SetHideFlagsObjectOnly(int flags) { SetBits(uint32_t(kHideFlagsMask) << kHideFlagsShift, uint32_t(flags) << kHideFlagsShift); }

// ---------------------------------------------------------------------------
// Class registry

void RegisterInitializeClassCallback(int classID, ClassCallback registerClass, ClassCallback initClass, ClassCallback postInitClass,
                                     ClassCallback cleanupClass)
{
    // The class ID becomes a vector index below, so kUndefinedClassID and other negative values
    // are turned away first.
    if (classID < 0)
        return;
    if (s_ClassCallbacks == nullptr)
        s_ClassCallbacks = VELKA_NEW(ClassCallbackTable, kMemBaseObject)();
    // The table is sparse: registering ID 320 first creates 321 entries, of which 320 stay empty
    // until their own class registers.
    if (s_ClassCallbacks->size() < size_t(classID) + 1)
        s_ClassCallbacks->resize(size_t(classID) + 1);
    ClassCallbacks& entry = (*s_ClassCallbacks)[classID];
    // A duplicate is reported but not rejected: the assignment below replaces the earlier
    // callbacks. RegisterClass does the opposite and keeps the first record.
    if (entry.registerClass || entry.initClass || entry.postInitClass || entry.cleanupClass)
    {
        char message[512];
        snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique", classID);
        ErrorString(message);
    }
    entry = ClassCallbacks{registerClass, initClass, postInitClass, cleanupClass};
}

void Object::StaticInitializeRegistry()
{
    // The four tables are created and deleted together, so testing one pointer covers them all and
    // a repeated call creates nothing twice.
    if (s_RTTIMap == nullptr)
    {
        s_RTTIMap = VELKA_NEW(RTTIMap, kMemBaseObject)();
        s_NameToClassID = VELKA_NEW(NameToClassIDMap, kMemBaseObject)();
        s_RegisteredClasses = VELKA_NEW(BitWords, kMemBaseObject)();
        s_IsDerivedFrom = VELKA_NEW(BitWords, kMemBaseObject)();
    }
    StaticInitialize();
}

void Object::StaticCleanupRegistry()
{
    StaticDestroy();
    // This points into the storage of s_IsDerivedFrom, so it is cleared before that vector is
    // deleted.
    ms_IsDerivedFromBitMap = nullptr;
    ms_MaxClassID = 0;
    VELKA_DELETE(s_IsDerivedFrom, kMemBaseObject);
    VELKA_DELETE(s_RegisteredClasses, kMemBaseObject);
    VELKA_DELETE(s_NameToClassID, kMemBaseObject);
    VELKA_DELETE(s_RTTIMap, kMemBaseObject);
    // Null pointers make the lookups report "not found" again and let a later
    // StaticInitializeRegistry start afresh.
    s_IsDerivedFrom = nullptr;
    s_RegisteredClasses = nullptr;
    s_NameToClassID = nullptr;
    s_RTTIMap = nullptr;
}

// Object has no base, which ends each chain of base pointers that reaches it, and no factory, so
// Produce returns null for it.
void Object::RegisterClass() { RegisterClass(CLASS_ID(Object), kUndefinedClassID, "Object", int(sizeof(Object)), nullptr, true, false); }

void Object::RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* name, int size, FactoryFunction* factory,
                           bool isAbstract, bool isSealed)
{
    // Registration may come before the registry's own start-up, so the tables are created on
    // demand.
    if (s_RTTIMap == nullptr)
        StaticInitializeRegistry();
    // A repeated registration is ignored, which lets more than one path register the same class.
    if (s_RTTIMap->find(classID) != s_RTTIMap->end())
        return;
    RTTI record;
    // The base is looked up now and never again, so it must be registered before its derived
    // classes; otherwise the pointer stays null and the chain ends here. Stored pointers remain
    // valid as classes are added because std::map does not move its nodes.
    record.base = ClassIDToRTTI(baseClassID);
    record.factory = factory;
    record.classID = classID;
    // Only the pointer is kept, here and as the key of s_NameToClassID, so the text must outlive
    // the registry.
    record.className = name;
    record.size = size;
    record.isAbstract = isAbstract;
    record.isSealed = isSealed;
    record.isDeprecated = false;
    s_RTTIMap->emplace(classID, record);
    (*s_NameToClassID)[name] = classID;
}

void Object::InitializeAllClasses()
{
    // Without any callbacks the function leaves the derivation matrix unbuilt.
    if (s_ClassCallbacks == nullptr)
        return;
    // Callbacks run in ascending class ID, whatever the derivation. All of them finish before the
    // matrix is built, because it needs complete base chains.
    for (size_t i = 0; i < s_ClassCallbacks->size(); ++i)
        if ((*s_ClassCallbacks)[i].registerClass)
            (*s_ClassCallbacks)[i].registerClass();
    // Still null if no callback registered a class; the assignments below need the vectors.
    if (s_RTTIMap == nullptr)
        StaticInitializeRegistry();

    // Despite the name this is an exclusive bound: 321 for IDs 0 to 320.
    ms_MaxClassID = kClassIDCount;
    const uint32_t bits = kClassIDCount * kClassIDCount;
    // Rounds up to whole words: 321 * 321 = 103041 bits need 3221 words. Assigning zero also
    // clears the result of an earlier call.
    s_IsDerivedFrom->assign((bits + 31) / 32, 0);
    // Taken after assign, which may reallocate the storage.
    ms_IsDerivedFromBitMap = s_IsDerivedFrom->data();
    s_RegisteredClasses->assign((kClassIDCount + 31) / 32, 0);

    // Row i is the class and column j the possible base. Rows and columns of unregistered IDs stay
    // zero, and classes with IDs above 320 get no row.
    for (uint32_t i = 0; i < kClassIDCount; ++i)
    {
        RTTI* classRTTI = ClassIDToRTTI(int(i));
        SetBit(*s_RegisteredClasses, i, classRTTI != nullptr);
        if (classRTTI == nullptr)
            continue;
        for (uint32_t j = 0; j < kClassIDCount; ++j)
        {
            RTTI* baseRTTI = ClassIDToRTTI(int(j));
            if (baseRTTI == nullptr)
                continue;
            bool derived = false;
            // The walk starts at the class itself, so every registered class in range counts as
            // derived from itself. Comparing pointers is enough because each ID has one record.
            for (RTTI* walk = classRTTI; walk; walk = walk->base)
                if (walk == baseRTTI)
                {
                    derived = true;
                    break;
                }
            // Class 2 with base 1 gives bit 2 * 321 + 1 = 643, which is bit 3 of word 20. Readers
            // of the matrix must use the same row width.
            SetBit(*s_IsDerivedFrom, i * kClassIDCount + j, derived);
        }
    }
}

// A separate pass from CallPostInitializeClass: when the caller runs them in that order, each
// initClass has finished before the first postInitClass starts.
void Object::CallInitializeClass()
{
    if (s_ClassCallbacks)
        for (size_t i = 0; i < s_ClassCallbacks->size(); ++i)
            if ((*s_ClassCallbacks)[i].initClass)
                (*s_ClassCallbacks)[i].initClass();
}

void Object::CallPostInitializeClass()
{
    if (s_ClassCallbacks)
        for (size_t i = 0; i < s_ClassCallbacks->size(); ++i)
            if ((*s_ClassCallbacks)[i].postInitClass)
                (*s_ClassCallbacks)[i].postInitClass();
}

// Works once: the callback table is deleted afterwards, so the other passes do nothing until
// classes register callbacks again. The class records themselves stay until StaticCleanupRegistry.
void Object::CleanupAllClasses()
{
    if (s_ClassCallbacks == nullptr)
        return;
    for (size_t i = 0; i < s_ClassCallbacks->size(); ++i)
        if ((*s_ClassCallbacks)[i].cleanupClass)
            (*s_ClassCallbacks)[i].cleanupClass();
    VELKA_DELETE(s_ClassCallbacks, kMemBaseObject);
    s_ClassCallbacks = nullptr;
}

// Unregistered IDs are ignored without a report, so the class has to be registered first.
void Object::MarkDeprecated(int classID)
{
    if (RTTI* rtti = ClassIDToRTTI(classID))
        rtti->isDeprecated = true;
}

// The pointer refers to the record inside the map and stays valid while further classes register,
// until StaticCleanupRegistry deletes the map.
Object::RTTI* Object::ClassIDToRTTI(int classID)
{
    if (s_RTTIMap == nullptr)
        return nullptr;
    RTTIMap::iterator it = s_RTTIMap->find(classID);
    return it == s_RTTIMap->end() ? nullptr : &it->second;
}

const char* Object::ClassIDToString(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti ? rtti->className : "";
}

int Object::StringToClassID(const char* name)
{
    if (s_NameToClassID == nullptr || name == nullptr)
        return -1;
    NameToClassIDMap::iterator it = s_NameToClassID->find(name);
    return it == s_NameToClassID->end() ? -1 : it->second;
}

int Object::StringToClassIDCaseInsensitive(const VelkaStr& name)
{
    if (s_NameToClassID == nullptr)
        return -1;
    // Folds ASCII letters only and independently of the locale: 'A' (65) plus 32 is 'a' (97).
    // Other bytes must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    TempString wanted(name.c_str(), name.size());
    for (char& c : wanted)
        c = lower(c);
    // The map is ordered by the exact text, so a lookup ignoring case has to scan it. Of names
    // that differ only in case, the first in map order wins.
    for (const auto& entry : *s_NameToClassID)
    {
        const size_t length = strlen(entry.first);
        // Equal lengths also keep wanted[i] within range in the loop below.
        if (length != wanted.size())
            continue;
        size_t i = 0;
        while (i < length && lower(entry.first[i]) == wanted[i])
            ++i;
        if (i == length)
            return entry.second;
    }
    return -1;
}

// Returns 0 both for an unregistered class and for one without a base, so the result alone does
// not tell them apart.
int Object::GetSuperClassID(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->base ? rtti->base->classID : 0;
}

bool Object::IsClassIDSealed(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isSealed;
}

bool Object::IsClassIDDeprecated(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isDeprecated;
}

void Object::FindAllDerivedClasses(int baseClassID, ObjectArray<ClassIDType>& output, bool onlyNonAbstract)
{
    if (s_RTTIMap == nullptr)
        return;
    // Results are appended in ascending class ID, the order of the map; earlier contents of output
    // are kept.
    for (const auto& entry : *s_RTTIMap)
    {
        const RTTI& rtti = entry.second;
        if (!IsDerivedFromClassID(rtti.classID, baseClassID))
            continue;
        if (onlyNonAbstract && rtti.isAbstract)
            continue;
        output.push_back(rtti.classID);
    }
}

// ---------------------------------------------------------------------------
// Creation and instance IDs

Object* Object::CalculateCachedClassID(Object* object)
{
    // Must run after construction: inside Object's constructor the virtual call would reach
    // Object's own version and cache the wrong class.
    object->SetCachedClassID(object->GetClassIDVirtualInternal());
    return object;
}

Object* Object::Produce(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    // Covers unknown IDs as well as classes registered without a factory.
    if (rtti == nullptr || rtti->factory == nullptr)
        return nullptr;
    Object* object = rtti->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        // The ID is set before registration because InsertObjectInMap uses it as the key.
        object->m_InstanceID = instanceID;
        // RegisterInstanceID does not compute the class ID, and in modes other than the two below
        // the object is not registered here at all; it then stays out of the map until someone
        // inserts it.
        CalculateCachedClassID(object);
        if (mode == kObjectCreationLocked)
            RegisterInstanceID(object);
        else if (mode == kObjectCreationCallerHoldsLock)
            RegisterInstanceIDNoLock(object);
    }
    else if (mode == kObjectCreationCallerHoldsLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);
    return object;
}

// Gives other code the mutex that guards the map and the ID counter. Each lock needs its unlock,
// and between them the NoLock functions are the ones to call.
void LockObjectCreation() { s_ObjectCreationLock.Lock(); }
void UnlockObjectCreation() { s_ObjectCreationLock.Unlock(); }

void Object::InsertObjectInMap(Object* object)
{
    // Without a map the object keeps its ID but cannot be found by it.
    if (ms_IDToPointer)
        ms_IDToPointer->insert(std::make_pair(object->m_InstanceID, object));
}

// The caller must hold the object lock, since both the counter and the map change.
Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    // Steps of 2 keep IDs even and falling: -12, -14 and so on. Being negative, they are never
    // passed to ReadObject by ReadObjectFromPersistentManager.
    s_LowestInstanceID -= 2;
    object->m_InstanceID = s_LowestInstanceID;
    CalculateCachedClassID(object);
    InsertObjectInMap(object);
    return object;
}

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    Mutex::AutoLock lock(s_ObjectCreationLock);
    return AllocateAndAssignInstanceIDNoLock(object);
}

// The instance ID and cached class ID must be set already; unlike the NoLock variant, this one
// only inserts.
void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(s_ObjectCreationLock);
    InsertObjectInMap(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    CalculateCachedClassID(object);
    InsertObjectInMap(object);
}

void Object::DoneLoadingManagers()
{
    Mutex::AutoLock lock(s_ObjectCreationLock);
    // Moves the counter down so that the next object gets -10002, leaving a gap below the IDs
    // given out so far. A counter already lower is left alone, as raising it would hand out used
    // IDs again.
    if (s_LowestInstanceID > -10000)
        s_LowestInstanceID = -10000;
}

// Takes no lock, and a search must not overlap an insert that may rehash the table. Code on other
// threads takes the lock around it, as ResolveImmediateReference does, or calls
// IDToPointerThreadSafe.
Object* Object::IDToPointer(int instanceID)
{
    InstanceIdToObjectPtrHashMap* map = ms_IDToPointer;
    if (map == nullptr)
        return nullptr;
    InstanceIdToObjectPtrHashMap::const_iterator it = map->find(instanceID);
    return it == map->end() ? nullptr : it->second;
}

// The lock covers the search only; it does not keep the object alive after the return.
Object* Object::IDToPointerThreadSafe(int instanceID)
{
    Mutex::AutoLock lock(s_ObjectCreationLock);
    return IDToPointer(instanceID);
}

void Object::StaticInitialize()
{
    // The argument is an expected item count, not a bucket count: 131072 / 2 - 1 = 65535, just
    // under half load for the intended table.
    if (ms_IDToPointer == nullptr)
        ms_IDToPointer = VELKA_NEW(InstanceIdToObjectPtrHashMap, kMemBaseObject)(InstanceIdToObjectPtrHashMap::kInitialBuckets / 2 - 1);
}

void Object::StaticDestroy()
{
    // Frees the table only; objects still listed in it are not deleted.
    VELKA_DELETE(ms_IDToPointer, kMemBaseObject);
    ms_IDToPointer = nullptr;
}

// ---------------------------------------------------------------------------
// Searches

void Object::FindObjectsOfType(int classID, ObjectArray<Object*>& output, bool sortByInstanceID)
{
    if (ms_IDToPointer == nullptr)
        return;
    // Visits the whole map in bucket order, which says nothing about age or ID; callers that need
    // a repeatable order ask for the sort.
    for (const auto& entry : *ms_IDToPointer)
        if (entry.second && entry.second->IsDerivedFrom(classID))
            output.push_back(entry.second);
    // Sorts all of output, including anything the caller had put there before.
    if (sortByInstanceID)
        std::sort(output.begin(), output.end(), ObjectInstanceIDLess());
}

void Object::FindInstanceIDsOfType(int classID, ObjectArray<int>& output, bool sortByInstanceID)
{
    if (ms_IDToPointer == nullptr)
        return;
    // Collects the keys, so the plain integer sort below gives the same order as sorting the
    // objects by ID.
    for (const auto& entry : *ms_IDToPointer)
        if (entry.second && entry.second->IsDerivedFrom(classID))
            output.push_back(entry.first);
    if (sortByInstanceID)
        std::sort(output.begin(), output.end());
}

void Object::FindObjectsOfTypes(ObjectArray<Object*>& output, int classID, ...)
{
    TempClassIDs ids;
    va_list args;
    va_start(args, classID);
    CollectClassIDs(ids, classID, args);
    // Closed before the early return below, so that every va_start is matched.
    va_end(args);
    if (ms_IDToPointer == nullptr)
        return;
    // DerivesFromAny stops at the first match, so an object that fits several of the classes is
    // added once. The result is unsorted.
    for (const auto& entry : *ms_IDToPointer)
        if (entry.second && DerivesFromAny(entry.second, ids))
            output.push_back(entry.second);
}

void Object::FindInstanceIDsOfTypes(ObjectArray<int>& output, int classID, ...)
{
    TempClassIDs ids;
    va_list args;
    va_start(args, classID);
    CollectClassIDs(ids, classID, args);
    va_end(args);
    if (ms_IDToPointer == nullptr)
        return;
    // As in FindObjectsOfTypes, one entry per object in bucket order, here by key.
    for (const auto& entry : *ms_IDToPointer)
        if (entry.second && DerivesFromAny(entry.second, ids))
            output.push_back(entry.first);
}

bool Object::FindAnyObjectOfType(int classID)
{
    if (ms_IDToPointer == nullptr)
        return false;
    // Stops at the first match; the whole map is walked only when there is none.
    for (const auto& entry : *ms_IDToPointer)
        if (entry.second && entry.second->IsDerivedFrom(classID))
            return true;
    return false;
}

int Object::GetLoadedObjectCount()
{
    // The library's size() already leaves deleted buckets out.
    return ms_IDToPointer ? int(ms_IDToPointer->size()) : 0;
}

// Edits the array in place: IDs found in the map become 0, so what remains non-zero is not loaded.
// With only 12 loaded, {12, 14} becomes {0, 14}.
void Object::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    if (ms_IDToPointer == nullptr)
        return;
    constexpr int kAhead = 16;
    for (int i = 0; i < count; ++i)
    {
        // Starts the fetch 16 keys early so it can overlap the searches between. The bound keeps
        // the read inside the array: with 20 IDs, only the first 4 rounds prefetch.
        if (i + kAhead < count)
            PrefetchHashBucket(*ms_IDToPointer, instanceIDs[i + kAhead]);
        if (ms_IDToPointer->find(instanceIDs[i]) != ms_IDToPointer->end())
            instanceIDs[i] = 0;
    }
}

// ---------------------------------------------------------------------------
// Dereference and the persistent manager

Object* ReadObjectFromPersistentManager(int instanceID)
{
    // Negative IDs belong to objects created at run time, which have no file to be read from, and
    // 0 is the null reference.
    if (instanceID <= 0)
        return nullptr;
    IPersistentManager* manager = GetIPersistentManager();
    return manager ? manager->ReadObject(instanceID) : nullptr;
}

Object* InstanceIDToObjectUnchecked(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The map comes first so that an object already loaded is returned without a read.
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}

Object* CheckedObjectOfClass(Object* object, int classID) { return object && object->IsDerivedFrom(classID) ? object : nullptr; }

Object* InstanceIDToObject(int instanceID, bool threaded)
{
    if (!threaded)
        return InstanceIDToObjectUnchecked(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The threaded path leaves the whole lookup to the manager, without trying the map first; the
    // locked map search serves only when there is no manager.
    IPersistentManager* manager = GetIPersistentManager();
    if (manager)
        return manager->ReadObjectThreaded(instanceID);
    return Object::IDToPointerThreadSafe(instanceID);
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded)
{
    if (!threaded)
        return InstanceIDToObjectUnchecked(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The threaded path never calls a read function: it tries the map, then asks for a completed
    // object still in the manager's queue, and otherwise returns null. The unthreaded path above
    // may read.
    if (Object* object = Object::IDToPointerThreadSafe(instanceID))
        return object;
    IPersistentManager* manager = GetIPersistentManager();
    return manager ? manager->FindCompletedQueuedObject(instanceID) : nullptr;
}

bool IsObjectLoadedOrLoadable(int instanceID)
{
    // Takes no lock, so the rules of IDToPointer apply to callers.
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    IPersistentManager* manager = GetIPersistentManager();
    return instanceID != 0 && manager && manager->IsObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    // Reset first, so ID 0 or an absent manager yields file index 0 and local ID 0 rather than the
    // caller's old values.
    identifier = LocalSerializedObjectIdentifier();
    IPersistentManager* manager = GetIPersistentManager();
    if (instanceID != 0 && manager)
        manager->InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID)
{
    instanceID = 0;
    IPersistentManager* manager = GetIPersistentManager();
    // A local ID of 0 is the null reference whatever the file index, and gives instance ID 0.
    if (identifier.localIdentifierInFile != 0 && manager)
        instanceID = manager->LocalSerializedObjectIdentifierToInstanceID(identifier);
}

// ---------------------------------------------------------------------------
// Process-wide destruction state

void SetDisableImmediateDestruction(bool disable) { s_DisableImmediateDestruction = disable; }
// A plain flag without locking: set it on the thread that reads it, or synchronise outside.
bool GetDisableImmediateDestruction() { return s_DisableImmediateDestruction; }
