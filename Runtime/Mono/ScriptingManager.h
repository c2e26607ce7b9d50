#pragma once
// The scripting manager: the global game manager (slot 5, as its derived
// MonoManager) that maps engine class IDs to managed classes and back, keeps
// the registry of script caches and the set of script assets known at run
// time, and holds the common-class table that the engine reads by entry name
// (filled once per domain load from CommonScriptingClassList.h).
//
// Threading: main thread. The tables are written only while no script runs
// (assembly loading) and read-only in between. The script-cache registry is
// also used by loading threads that resolve scripts; it takes its own lock.
// Ownership: the manager belongs to the object model; the registry holds one
// reference on each cache it stores.
// Errors: unknown class IDs and classes answer null or -1; the common-class
// lookups log the misses marked in the list and leave the entry null.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class MonoScript;
struct MonoScriptCache;

#define VELKA_COMMON_FIELD_Class MonoClass*
#define VELKA_COMMON_FIELD_Builtin MonoClass*
#define VELKA_COMMON_FIELD_EnumClass MonoClass*
#define VELKA_COMMON_FIELD_SingleArray MonoClass*
#define VELKA_COMMON_FIELD_Method ScriptingMethodMono
#define VELKA_COMMON_FIELD_EngineImage MonoImage*

struct CommonScriptingClasses
{
#define VELKA_COMMON(kind, entry, assembly, nameSpace, name, logged) VELKA_COMMON_FIELD_##kind entry{};
#include "Runtime/Mono/CommonScriptingClassList.h"
#undef VELKA_COMMON
};

inline constexpr int kCommonScriptingEntryCount = 0
#define VELKA_COMMON(kind, entry, assembly, nameSpace, name, logged) +1
#include "Runtime/Mono/CommonScriptingClassList.h"
#undef VELKA_COMMON
    ;

// The whole record back to null.
void ClearCommonClasses(CommonScriptingClasses& table);
// Every entry in list order, through the class-by-assembly lookup.
void FillCommonClasses(CommonScriptingClasses& table);
// The silent lookups, logging a miss: "Unable to find type [%s]%s.%s" and
// "Unable to find method %s in [%s]%s.%s".
MonoClass* FindClassLogged(const char* name, const char* nameSpace, const char* assembly);
ScriptingMethodMono FindMethodLogged(const char* method, const char* assembly, const char* nameSpace, const char* className);

struct PPtrInstanceIDLess
{
    template<class T>
    bool operator()(const PPtr<T>& a, const PPtr<T>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

// The script assets known at run time, in instance-ID order.
class MonoScriptManager
{
public:
    using Scripts =
        std::set<PPtr<MonoScript>, PPtrInstanceIDLess, stl_allocator<PPtr<MonoScript>, MemLabelIdentifier::kMemScriptManager, 16>>;

    // The first script (instance-ID order) whose cache holds exactly the
    // class; null for a null class. References that name no loadable object
    // are dropped on the way.
    MonoScript* FindRuntimeScript(MonoClass* klass);
    // The same walk matching the class name exactly (namespace ignored).
    MonoScript* FindRuntimeScript(const VelkaStr& className);
    void RegisterRuntimeScript(MonoScript* script);

    Scripts& GetScripts() { return m_RuntimeScripts; }
    const Scripts& GetScripts() const { return m_RuntimeScripts; }

private:
    template<class Match>
    MonoScript* Find(Match match);

    Scripts m_RuntimeScripts;
};

class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // A new object of the class with no constructor run; null for null.
    MonoObject* CreateInstance(MonoClass* klass);

    MonoClass* ClassIDToScriptingClass(int classID) const
    {
        return uint32_t(classID) < m_ClassIDToClass.size() ? m_ClassIDToClass[uint32_t(classID)] : nullptr;
    }
    // The class ID whose own managed class this is, else -1.
    int ClassIDForScriptingClass(MonoClass* klass) const;

    // The first non-null cache of a hash stays registered.
    void RegisterScriptCache(MonoScriptCache* cache);
    MonoScriptCache* GetMonoScriptCache(uint32_t classHash);
    MonoScriptCache* GetMonoScriptCache(const VelkaStr& classIdentifier);
    // Drops the registered cache of the hash once only the registry holds it.
    void NotifyScriptCacheRelease(uint32_t classHash);
    // Appends every registered cache, in hash order.
    void GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches);

    // The class table from the class registry and the engine assembly: each
    // class ID maps to the managed class of its name in the engine
    // namespaces, else to its nearest ancestor's; only own names enter the
    // reverse map and get their class-ID tag.
    virtual void RebuildClassIDToScriptingClass();
    virtual bool IsTrustedToken(const VelkaStr&) { return false; }
    virtual void RebuildCommonMonoClasses() {}

    MonoScriptManager& GetMonoScriptManager() { return m_MonoScriptManager; }
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    size_t GetClassTableSize() const { return m_ClassIDToClass.size(); }
    const std::vector<std::pair<MonoClass*, int>>& GetReverseClassMap() const { return m_ScriptingClassToClassID; }

protected:
    MonoScriptManager m_MonoScriptManager;
    std::vector<MonoClass*> m_ClassIDToClass;
    std::mutex m_ScriptCacheMutex;
    std::map<uint32_t, MonoScriptCache*> m_ScriptCaches;
    // Sorted by the class's address, one entry per class.
    std::vector<std::pair<MonoClass*, int>> m_ScriptingClassToClassID;
    CommonScriptingClasses m_CommonClasses;
};

// The manager of slot 5 when it is a scripting manager, else null.
ScriptingManager* GetScriptingManager();
const CommonScriptingClasses* GetCommonScriptingClassesPtr();

namespace Scripting
{
MonoClass* ClassIDToScriptingClass(int classID);
// The engine class a managed class stands for: a script class (deriving from
// MonoBehaviour or ScriptableObject) gives 114 even when it is named like an
// engine class; -1 for classes outside VelkaEngine.Object.
int NativeClassIDForScriptingClass(MonoClass* klass);
}
