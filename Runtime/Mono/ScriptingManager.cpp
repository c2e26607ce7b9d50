/*
 * Maps engine class IDs to managed classes and back, fills the common-class table and keeps script
 * caches by hash. RebuildClassIDToScriptingClass has to run first: until then both class tables
 * are empty and answer null or -1. The free functions go through GetMonoManagerPtr on each call
 * and give the same null or -1 when there is no manager. The cache map is used under its mutex,
 * while the class tables and the script set are used without one.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAssemblyAPI.h"
#include "Runtime/Scene/Managers/ManagerContext.h"

namespace
{
constexpr const char* kEngineAssembly = "VelkaEngine.dll";
constexpr const char* kEngineNamespaces[] = {"VelkaEngine", "VelkaEngine.Audio", "VelkaEngine.Experimental.Director"};

MonoClass* FindEngineClassNamed(const char* name)
{
    for (const char* nameSpace : kEngineNamespaces)
        if (MonoClass* klass = scripting_class_from_assembly_name(kEngineAssembly, nameSpace, name))
            return klass;
    return nullptr;
}

// Null on either side answers false, so the result of a failed lookup can be passed straight in.
bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && scripting_class_is_subclass_of(klass, base);
}

// The two lookups take their strings in opposite order. All three are plain const char*, so a
// swapped pair would still compile.
MonoClass* FindCommonClass(const char* assembly, const char* nameSpace, const char* name, bool logged)
{
    return logged ? FindClassLogged(name, nameSpace, assembly) : scripting_class_from_assembly_name(assembly, nameSpace, name);
}

ScriptingMethodMono FindCommonMethod(const char* method, const char* assembly, const char* nameSpace, const char* className, bool logged)
{
    return logged ? FindMethodLogged(method, assembly, nameSpace, className)
                  : scripting_method_from_name(assembly, nameSpace, className, method);
}

MonoClass* FindBuiltinClass(const char* name, const char* nameSpace)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr)
        return manager->GetBuiltinMonoClass(name, nameSpace, false);
    VELKA_ERROR_FORMAT_RETURN(nullptr, "Mono Class %s couldn't be found! This might lead to random crashes later on!", name);
}
}

// ---------------------------------------------------------------- common classes

void ClearCommonClasses(CommonScriptingClasses& table) { table = CommonScriptingClasses(); }

MonoClass* FindClassLogged(const char* name, const char* nameSpace, const char* assembly)
{
    MonoClass* klass = scripting_class_from_assembly_name(assembly, nameSpace, name);
    if (klass == nullptr)
        ErrorString(Format("Unable to find type [%s]%s.%s", assembly, nameSpace, name).c_str());
    return klass;
}

ScriptingMethodMono FindMethodLogged(const char* method, const char* assembly, const char* nameSpace, const char* className)
{
    ScriptingMethodMono found = scripting_method_from_name(assembly, nameSpace, className, method);
    if (found.IsNull())
        ErrorString(Format("Unable to find method %s in [%s]%s.%s", method, assembly, nameSpace, className).c_str());
    return found;
}

// A row of the list expands to one assignment: its kind is pasted onto VELKA_COMMON_FILL_ to pick
// the macro below. A new kind therefore needs a macro here and a VELKA_COMMON_FIELD_ type in the
// header.
void FillCommonClasses(CommonScriptingClasses& table)
{
#define VELKA_COMMON_FILL_Class(entry, assembly, nameSpace, name, logged) table.entry = FindCommonClass(assembly, nameSpace, name, logged);
// The entry's own name is the method name looked up and the name column is its class, so renaming
// an entry changes which method is searched for.
#define VELKA_COMMON_FILL_Method(entry, assembly, nameSpace, name, logged) \
    table.entry = FindCommonMethod(#entry, assembly, nameSpace, name, logged);
#define VELKA_COMMON_FILL_Builtin(entry, assembly, nameSpace, name, logged) table.entry = FindBuiltinClass(name, nameSpace);
// Rows run in list order and this one reads table.Object, so the Object row must come before it.
// SingleArray depends on the Single row in the same way.
#define VELKA_COMMON_FILL_EngineImage(entry, assembly, nameSpace, name, logged) \
    table.entry = table.Object != nullptr ? scripting_class_get_image(table.Object) : nullptr;
#define VELKA_COMMON_FILL_EnumClass(entry, assembly, nameSpace, name, logged) table.entry = scripting_get_enum_class();
#define VELKA_COMMON_FILL_SingleArray(entry, assembly, nameSpace, name, logged) \
    table.entry = table.Single != nullptr ? scripting_array_class_get(table.Single, 1) : nullptr;
#define VELKA_COMMON(kind, entry, assembly, nameSpace, name, logged) VELKA_COMMON_FILL_##kind(entry, assembly, nameSpace, name, logged != 0)
#include "Runtime/Mono/CommonScriptingClassList.h"
#undef VELKA_COMMON
#undef VELKA_COMMON_FILL_SingleArray
#undef VELKA_COMMON_FILL_EnumClass
#undef VELKA_COMMON_FILL_EngineImage
#undef VELKA_COMMON_FILL_Builtin
#undef VELKA_COMMON_FILL_Method
#undef VELKA_COMMON_FILL_Class
}

// ---------------------------------------------------------------- runtime scripts

template<class Match>
MonoScript* MonoScriptManager::Find(Match match)
{
    // There is no step in the loop header because erase already gives the next iterator. An ID
    // that now names nothing, or an object that is no MonoScript, is dropped; the walk stops at a
    // match, so stale entries behind it stay until a later walk.
    for (auto it = m_RuntimeScripts.begin(); it != m_RuntimeScripts.end();)
    {
        Object* object = InstanceIDToObjectUnchecked(it->GetInstanceID());
        MonoScript* script = object != nullptr && object->IsDerivedFrom(CLASS_ID(MonoScript)) ? static_cast<MonoScript*>(object) : nullptr;
        if (script == nullptr)
        {
            it = m_RuntimeScripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}

// Without the early null answer, a script whose cache holds a null class would match.
MonoScript* MonoScriptManager::FindRuntimeScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return Find([klass](MonoScript& script) { return script.GetScriptCache() != nullptr && script.GetScriptCache()->klass == klass; });
}

MonoScript* MonoScriptManager::FindRuntimeScript(const VelkaStr& className)
{
    return Find([&className](MonoScript& script) { return script.GetScriptClassName() == className; });
}

void MonoScriptManager::RegisterRuntimeScript(MonoScript* script)
{
    if (script != nullptr)
        m_RuntimeScripts.insert(PPtr<MonoScript>(script));
}

// ---------------------------------------------------------------- manager

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// The map is swapped out under the lock and the references are dropped after it. fetch_sub returns
// the count before the drop, so 1 means the registry was the last holder and the cache is
// destroyed here, while 2 leaves it to its other user.
ScriptingManager::~ScriptingManager()
{
    // The registry's own references; users still holding a cache keep it.
    std::map<uint32_t, MonoScriptCache*> caches;
    {
        std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
        caches.swap(m_ScriptCaches);
    }
    for (auto& entry : caches)
        if (entry.second != nullptr && entry.second->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            entry.second->~MonoScriptCache();
            VELKA_FREE(kMemScriptManager, entry.second);
        }
    // Cleared only while the slot still names this manager, so one installed in the meantime
    // stays.
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) == this)
        SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
}

MonoObject* ScriptingManager::CreateInstance(MonoClass* klass) { return klass != nullptr ? scripting_object_new(klass) : nullptr; }

// lower_bound gives the first entry not below klass, which may be another class or the end. With
// entries at 0x10 and 0x30, a search for 0x20 lands on 0x30, and the equality test turns that into
// -1.
int ScriptingManager::ClassIDForScriptingClass(MonoClass* klass) const
{
    auto it = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass,
                               [](const std::pair<MonoClass*, int>& entry, MonoClass* key) { return entry.first < key; });
    return it != m_ScriptingClassToClassID.end() && it->first == klass ? it->second : -1;
}

// The count is not raised here, so the reference that the registry later drops must be one already
// counted for it. When the hash is taken, the new cache is not stored and the caller keeps that
// reference.
void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    MonoScriptCache*& slot = m_ScriptCaches[cache->classHash];
    if (slot == nullptr)
        slot = cache;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(uint32_t classHash)
{
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    auto it = m_ScriptCaches.find(classHash);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(const VelkaStr& classIdentifier)
{
    return GetMonoScriptCache(HashScriptingClassIdentifier(classIdentifier));
}

// A user drops its own reference before calling this: at a count of 2 the entry stays, at 1 it is
// erased. Release runs after the lock is gone, since the mutex is not recursive and a call back
// into the registry would deadlock.
void ScriptingManager::NotifyScriptCacheRelease(uint32_t classHash)
{
    MonoScriptCache* cache = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
        auto it = m_ScriptCaches.find(classHash);
        if (it == m_ScriptCaches.end() || it->second == nullptr || it->second->refCount.load(std::memory_order_acquire) > 1)
            return;
        cache = it->second;
        m_ScriptCaches.erase(it);
    }
    cache->Release();
}

void ScriptingManager::GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches)
{
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    caches.reserve(caches.size() + m_ScriptCaches.size());
    for (auto& entry : m_ScriptCaches)
        caches.push_back(entry.second);
}

// The table is indexed by class ID and sized by the largest one: IDs 1, 4 and 114 give 115 slots,
// with null in the gaps. An empty registry leaves largest at -1 and the table empty.
void ScriptingManager::RebuildClassIDToScriptingClass()
{
    ObjectArray<ClassIDType> classIDs;
    Object::FindAllDerivedClasses(CLASS_ID(Object), classIDs, false);
    int largest = -1;
    for (ClassIDType id : classIDs)
        largest = std::max(largest, int(id));
    m_ClassIDToClass.assign(size_t(largest + 1), nullptr);
    m_ScriptingClassToClassID.clear();

    MonoClass* engineObject = scripting_class_from_assembly_name(kEngineAssembly, "VelkaEngine", "Object");
    // A managed class that only shares an engine class's name is refused unless it descends from
    // the engine's Object. If that class itself is not found, found stays null for each ID and the
    // reverse map stays empty.
    auto usable = [engineObject](MonoClass* klass) { return klass == engineObject || DerivesFrom(klass, engineObject); };
    for (ClassIDType classID : classIDs)
    {
        const int id = int(classID);
        MonoClass* own = FindEngineClassNamed(Object::ClassIDToString(id));
        MonoClass* found = usable(own) ? own : nullptr;
        // Class IDs come from a registry whose bases end at Object; the walk
        // is bounded by the table size all the same.
        for (int ancestor = id, steps = 0; found == nullptr && ancestor > 0 && steps <= largest; ++steps)
        {
            // The step up comes before the lookup because id's own name was tried above. ID 0 is
            // still looked up once and then ends the loop.
            ancestor = Object::GetSuperClassID(ancestor);
            if (ancestor < 0)
                break;
            MonoClass* candidate = FindEngineClassNamed(Object::ClassIDToString(ancestor));
            if (usable(candidate))
                found = candidate;
        }
        m_ClassIDToClass[size_t(id)] = found;
        // A class borrowed from an ancestor stays out of the reverse map. If ID 5 borrows the
        // class of its parent 2, that class must still answer 2.
        if (found != nullptr && found == own)
        {
            m_ScriptingClassToClassID.emplace_back(own, id);
            scripting_class_set_class_id_tag(own, id, Object::IsClassIDSealed(id));
        }
    }
    // ClassIDForScriptingClass searches by halves and needs this order. The sort is stable, so
    // when two IDs share one class, unique keeps the ID that came first in classIDs.
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                     [](const std::pair<MonoClass*, int>& a, const std::pair<MonoClass*, int>& b) { return a.first < b.first; });
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                    [](const std::pair<MonoClass*, int>& a, const std::pair<MonoClass*, int>& b) { return a.first == b.first; }),
        m_ScriptingClassToClassID.end());
}

ScriptingManager* GetScriptingManager() { return GetMonoManagerPtr(); }

const CommonScriptingClasses* GetCommonScriptingClassesPtr()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

MonoClass* Scripting::ClassIDToScriptingClass(int classID)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->ClassIDToScriptingClass(classID) : nullptr;
}

// Climbs from klass to the first ancestor whose name is an engine class of the same sort, script
// or not. Take a MonoBehaviour script called Light, where Light is also an engine class: the name
// gives an ID, but isScript is true and isScriptID false, so the walk moves on to the parent.
int Scripting::NativeClassIDForScriptingClass(MonoClass* klass)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr || common->Object == nullptr)
        return -1;
    // Parents are finite in the runtime, but a bound keeps a broken class
    // chain from spinning.
    for (int depth = 0; klass != nullptr && depth < 256; ++depth, klass = scripting_class_get_parent(klass))
    {
        if (klass != common->Object && !DerivesFrom(klass, common->Object))
            return -1;
        const char* name = scripting_class_get_name(klass);
        const char* nameSpace = scripting_class_get_namespace(klass);
        // A ScriptableObject is a MonoBehaviour on the native side, so its name is swapped before
        // the ID lookup. The namespace test keeps a user class of the same name out of this.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(nameSpace, "VelkaEngine") == 0)
            name = "MonoBehaviour";
        const int id = Object::StringToClassID(name);
        if (id >= 0 && uint32_t(id) < Object::ms_MaxClassID)
        {
            const bool isScript = DerivesFrom(klass, common->MonoBehaviour) || DerivesFrom(klass, common->ScriptableObject);
            const bool isScriptID = Object::IsDerivedFromClassID(id, CLASS_ID(MonoBehaviour));
            if (isScript == isScriptID)
                return id;
        }
    }
    return -1;
}
