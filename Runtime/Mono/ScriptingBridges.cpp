/*
 * Connects the engine's lower layers to scripting without those layers knowing Mono. Three bridge
 * objects implement interfaces for GC handles and wrappers, for script component questions, and
 * for initialise-on-load calls; free functions cover the single-purpose hooks. kMonoHookRows pairs
 * each hook field with its function or object, and MonoHookRows hands that table out. Control then
 * comes in through the hooks and goes on to the script managers, the scripting_ functions or a
 * ScriptingInvocation. The shared state is small: the live handle counter and the replaceable
 * MonoHooks.
 */
#include "Runtime/Mono/ScriptingBridges.h"

#include <atomic>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/AudioClipBindings.h"
#include "Runtime/Mono/CameraScriptCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLoadingThread.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/UnusedAssetScripting.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

namespace
{
// Goes up for each handle the bridge creates and down for each it frees, so a handle freed by
// another route stays counted. Relaxed order is enough because the number guards no other data.
std::atomic<int> s_LiveGCHandles{0};
// Holds default values until SetMonoHooks replaces the whole set.
MonoHooks s_MonoHooks;

class MonoScriptingBridge final : public IScriptingBridge
{
public:
    uint32_t GCHandleNew(MonoObject* object) override
    {
        const uint32_t handle = scripting_gchandle_new(object);
        // Handle 0 means none was created. It is not counted here, and GCHandleFree ignores it
        // too, which keeps the counter balanced.
        if (handle != 0)
            s_LiveGCHandles.fetch_add(1, std::memory_order_relaxed);
        return handle;
    }
    // Weak handles share the counter with strong ones, since GCHandleFree releases both kinds and
    // cannot tell them apart.
    uint32_t GCHandleWeakNew(MonoObject* object) override
    {
        const uint32_t handle = scripting_gchandle_weak_new(object);
        if (handle != 0)
            s_LiveGCHandles.fetch_add(1, std::memory_order_relaxed);
        return handle;
    }
    MonoObject* GCHandleGetTarget(uint32_t handle) override { return scripting_gchandle_get_target(handle); }
    void GCHandleFree(uint32_t handle) override
    {
        // Callers may pass the handle of an object that never had one; counting that down would
        // make the total drift below the real number.
        if (handle == 0)
            return;
        scripting_gchandle_free(handle);
        s_LiveGCHandles.fetch_sub(1, std::memory_order_relaxed);
    }
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* pointer) override
    {
        Scripting::SetCachedPtrOnScriptingWrapper(wrapper, pointer);
    }
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) override
    {
        Scripting::SetInstanceIDOnScriptingWrapper(wrapper, instanceID);
    }
};

// Asks a managed helper a question about a class. Null comes back when the helper was not resolved
// or no class was given, so callers cannot tell that from a helper that answered null.
MonoObject* CallTypeHelper(ScriptingMethodMono method, MonoClass* klass)
{
    if (method.IsNull() || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    // Managed code cannot take a MonoClass*, so the class travels as its System.Type object. The
    // callers turn a returned type back with scripting_class_from_systemtype.
    invocation.AddObject(scripting_class_get_type_object(klass));
    return invocation.Invoke();
}

// Answers questions about scripts and their classes. It keeps no state: the managers and common
// classes are fetched on every call and may be null, in which case the methods that need them
// return null or add nothing.
class MonoScriptComponentBridge final : public IScriptComponentBridge
{
public:
    MonoScript* FindRuntimeScript(MonoClass* scriptClass) override
    {
        ScriptingManager* manager = GetScriptingManager();
        return manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(scriptClass) : nullptr;
    }
    MonoScript* FindRuntimeScriptByName(const char* className) override
    {
        ScriptingManager* manager = GetScriptingManager();
        if (manager == nullptr || className == nullptr)
            return nullptr;
        // Scripts already known win, so a game script with the same name as an engine class is
        // found first.
        if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(VelkaStr(className)))
            return script;
        // The engine's own behaviours (the authorization dialog) have no
        // script asset in the game's data: one is made on first need.
        MonoManager* mono = GetMonoManagerPtr();
        MonoImage* engine = mono != nullptr ? mono->GetEngineImage() : nullptr;
        // Only the VelkaEngine namespace of the engine image is searched; a class elsewhere gives
        // null.
        MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", className) : nullptr;
        MonoClass* behaviour = manager->GetCommonClasses().MonoBehaviour;
        // MonoBehaviour itself is refused along with unrelated classes: a script must be made for
        // a class derived from it.
        if (klass == nullptr || behaviour == nullptr || klass == behaviour || !scripting_class_is_subclass_of(klass, behaviour))
            return nullptr;
        return CreateMonoScriptForClass(klass);
    }
    MonoClass* GetScriptClass(MonoScript* script) override { return script != nullptr ? script->GetClass() : nullptr; }
    int GetScriptStatus(MonoScript* script) override
    {
        // A null script is treated like a missing one and ends up as -1.
        const int type = script != nullptr ? script->GetScriptType() : int(kScriptTypeScriptMissing);
        // Folds the script type into a status: 0 for a class that can be used as a behaviour, -1
        // for a script that is missing or not initialised. Other types are returned unchanged, so
        // the caller can still tell the reason for refusal.
        switch (type)
        {
        case kScriptTypeMonoBehaviourDerived: return 0;
        case kScriptTypeScriptMissing:
        case kScriptTypeNotInitialized: return -1;
        default: return type;
        }
    }
    bool IsEditorScript(MonoScript* script) override { return script != nullptr && script->IsEditorScript(); }
    // A null script gives an empty string, not null.
    const char* GetScriptName(MonoScript* script) override { return script != nullptr ? script->GetScriptClassName().c_str() : ""; }
    MonoClass* ClassIDToScriptingClass(int classID) override { return Scripting::ClassIDToScriptingClass(classID); }
    // A class counts as a subclass of itself here, and a null on either side gives false.
    bool IsSubclassOf(MonoClass* scriptClass, MonoClass* baseClass) override
    {
        return scriptClass != nullptr && baseClass != nullptr &&
               (scriptClass == baseClass || scripting_class_is_subclass_of(scriptClass, baseClass));
    }
    MonoClass* FindSingleInstanceBaseClass(MonoClass* scriptClass) override
    {
        const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
        if (common == nullptr)
            return nullptr;
        // The type comes from managed code, which decides which base class limits a component to
        // one instance. Null means either that it named none or that it could not be asked.
        MonoObject* type = CallTypeHelper(common->GetParentTypeDisallowingMultipleInclusion, scriptClass);
        return type != nullptr ? scripting_class_from_systemtype(type) : nullptr;
    }
    // Appends to types without clearing it, so entries the caller already collected stay in front.
    void GetRequiredComponentTypes(MonoClass* scriptClass, dynamic_array<MonoClass*>& types) override
    {
        const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
        if (common == nullptr)
            return;
        MonoArray* array = reinterpret_cast<MonoArray*>(CallTypeHelper(common->GetRequiredComponents, scriptClass));
        const int count = scripting_array_length_safe(array);
        for (int i = 0; i < count; ++i)
        {
            MonoObject* type = scripting_array_get_object(array, i);
            // A null element is kept as a null entry, so the caller must expect nulls: an array of
            // A, null, B adds three entries, the middle one null.
            types.push_back(type != nullptr ? scripting_class_from_systemtype(type) : nullptr);
        }
    }
    const char* GetClassNamespace(MonoClass* scriptClass) override { return scripting_class_get_namespace(scriptClass); }
    const char* GetClassName(MonoClass* scriptClass) override { return scripting_class_get_name(scriptClass); }
    MonoClass* GetComponentScriptClass(Object& behaviour) override
    {
        // ToMonoBehaviour gives null for an object that is not a script behaviour, and the answer
        // is then null as well.
        MonoBehaviour* script = ToMonoBehaviour(&behaviour);
        return script != nullptr ? script->GetClass() : nullptr;
    }
    void SetScript(Object& behaviour, MonoScript* script) override
    {
        // Assigning a script to any other kind of object does nothing and reports nothing.
        if (MonoBehaviour* target = ToMonoBehaviour(&behaviour))
            target->AssignScript(PPtr<MonoScript>(script), nullptr);
    }
    void SetClass(Object& behaviour, MonoClass* scriptClass) override
    {
        if (MonoBehaviour* target = ToMonoBehaviour(&behaviour))
            target->AssignScriptClass(scriptClass, nullptr);
    }
    // An object that is not a script behaviour counts as not being destroyed.
    bool IsScriptComponentBeingDestroyed(Object& behaviour) override
    {
        MonoBehaviour* target = ToMonoBehaviour(&behaviour);
        return target != nullptr && target->IsDestroying();
    }
};

// Serves the initialise-on-load table, which holds classes and methods as void* and so needs no
// Mono types. The pointers must come from here: FindClass feeds FindMethod, whose result feeds
// InvokeStatic, and each casts back without a check.
class MonoRuntimeInitializeScripting final : public IRuntimeInitializeScripting
{
public:
    void* FindClass(const VelkaStr& assembly, const VelkaStr& nameSpace, const VelkaStr& className) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return nullptr;
        MonoClass* klass = manager->GetMonoClassWithAssemblyName(className.c_str(), nameSpace.c_str(), assembly.c_str());
        // The table may name an assembly without its extension: "Game" is tried as it stands, then
        // as "Game.dll". The joined temporary string lives until the call has returned.
        if (klass == nullptr)
            klass = manager->GetMonoClassWithAssemblyName(className.c_str(), nameSpace.c_str(), (assembly + ".dll").c_str());
        return klass;
    }
    void* FindMethod(void* klass, const VelkaStr& methodName) override
    {
        // Inherited methods are not considered, so a derived class does not run its base's method
        // a second time. Only the raw method pointer is kept; InvokeStatic rebuilds the rest from
        // it.
        return FindScriptingMethod(static_cast<MonoClass*>(klass), methodName.c_str(), -1, kScriptingDontSearchBaseClasses).method;
    }
    void InvokeStatic(void* method) override
    {
        ScriptingInvocation invocation(MakeScriptingMethod(static_cast<MonoMethod*>(method)));
        // No target and no arguments are set, so Check refuses an instance method or one that
        // takes parameters before the runtime sees it.
        if (invocation.Check())
            invocation.Invoke();
    }
};

// The hook table below stores the addresses of these three objects, so they need static storage
// and must be defined before it.
MonoScriptingBridge s_ScriptingBridge;
MonoScriptComponentBridge s_ComponentBridge;
MonoRuntimeInitializeScripting s_RuntimeInitialize;

void BindBehaviourScript(Object& behaviour, int scriptInstanceID, Object* script)
{
    // Called while the load produces the behaviour: the script may be queued
    // in the same load and not read yet, so it must not be dereferenced.
    MonoBehaviour* target = ToMonoBehaviour(&behaviour);
    // ID 0 means the behaviour has no script, and its current state is left alone. The cast only
    // changes the pointer's type and reads nothing from the script.
    if (target != nullptr && scriptInstanceID != 0)
        target->AssignScriptInLoad(scriptInstanceID, static_cast<MonoScript*>(script), true);
}

// Asked while the behaviour is being read: its script may be this load's
// and not integrated, so it is looked up, never read or integrated here.
bool ScriptNameOf(Object& behaviour, VelkaStr& className)
{
    MonoBehaviour* target = ToMonoBehaviour(&behaviour);
    if (target == nullptr)
        return false;
    // Only the ID is taken from the reference; turning the reference into a pointer could load the
    // script in the middle of this read.
    const int scriptID = target->GetScript().GetInstanceID();
    Object* script = nullptr;
    if (scriptID != 0)
    {
        // The ID lookup needs the object creation lock, because another thread may be registering
        // objects. The lock is released before the activation queue is asked.
        LockObjectCreation();
        script = Object::IDToPointer(scriptID);
        UnlockObjectCreation();
        // A script that was read but not yet integrated has no entry in the ID table, so it can
        // only be found in the queue.
        if (script == nullptr)
            if (PersistentManager* manager = GetPersistentManagerPtr())
                script = manager->FindInActivationQueue(scriptID);
    }
    // The ID might name an object of another type, so the type is tested before the cast. Without
    // a usable script the behaviour's class gives the name, and without either the name is
    // cleared, which makes the result false.
    if (script != nullptr && script->IsDerivedFrom(CLASS_ID(MonoScript)))
        className = static_cast<MonoScript*>(script)->GetScriptClassName();
    else if (MonoClass* klass = target->GetClass())
        className = scripting_class_get_name(klass);
    else
        className.clear();
    return !className.empty();
}

// Gives DestroyObjectHighLevel the one-argument form the delayed call needs.
void DestroyWhenDue(Object* object) { DestroyObjectHighLevel(object, false); }

// The scripting side keeps nothing per object that a destruction or a
// rename leaves stale: the object model itself zeroes a destroyed object's
// wrapper (PrepareObjectForDeletion), and scripts read a name from the
// native object each time. So it hears of every destruction and rename and
// does nothing; the seams stay open for a listener that keeps such state.
void IgnoreObjectDestroyed(int) {}
void IgnoreGameObjectDestroyed(Velka::GameObject*) {}
void IgnoreGameObjectRenamed(Velka::GameObject*) {}

int ScriptExecutionOrder(Object& behaviour)
{
    MonoBehaviour* target = ToMonoBehaviour(&behaviour);
    // Unlike ScriptNameOf, this turns the reference into the script object itself, so it is not
    // meant for a behaviour still being read. No script gives order 0.
    MonoScript* script = target != nullptr ? static_cast<MonoScript*>(target->GetScript()) : nullptr;
    return script != nullptr ? script->GetExecutionOrder() : 0;
}
}

// The reference is to the live set, so values put in later by SetMonoHooks show through it.
const MonoHooks& GetMonoHooks() { return s_MonoHooks; }
void SetMonoHooks(const MonoHooks& hooks) { s_MonoHooks = hooks; }

namespace
{
// Each row names a hook structure, a field in it and the value for that field. The table is
// constexpr, so a value must be the address of a function or of an object with static storage.
constexpr HookRow kMonoHookRows[] = {
    // Application.logMessageReceived and ...Threaded, and the managed stack
    // of script log entries.
    VELKA_HOOK_ROW(CoreHooks, managedLog, &ForwardMainThreadLogEntryToScripts),
    VELKA_HOOK_ROW(CoreHooks, managedLogFromAnyThread, &ForwardThreadedLogEntryToScripts),
    VELKA_HOOK_ROW(CoreHooks, stackTrace, &FillScriptStackTrace),
    VELKA_HOOK_ROW(SerializeHooks, scriptingBridge, &s_ScriptingBridge),
    VELKA_HOOK_ROW(SerializeHooks, scriptComponentBridge, &s_ComponentBridge),
    VELKA_HOOK_ROW(SerializeHooks, bindBehaviourScript, &BindBehaviourScript),
    VELKA_HOOK_ROW(SerializeHooks, scriptName, &ScriptNameOf),
    VELKA_HOOK_ROW(SerializeHooks, scriptExecutionOrder, &ScriptExecutionOrder),
    VELKA_HOOK_ROW(SerializeHooks, objectDestroyed, &IgnoreObjectDestroyed),
    VELKA_HOOK_ROW(SceneHooks, gameObjectDestroyed, &IgnoreGameObjectDestroyed),
    VELKA_HOOK_ROW(SceneHooks, gameObjectRenamed, &IgnoreGameObjectRenamed),
    VELKA_HOOK_ROW(SceneHooks, runtimeInitializeScripting, &s_RuntimeInitialize),
    // Object.Destroy schedules through the delayed calls.
    VELKA_HOOK_ROW(SceneHooks, delayedDestroy, &DestroyWhenDue),
    // TagIndexOfNameForScripts raises through this.
    VELKA_HOOK_ROW(SceneHooks, raiseScriptingException, &RaiseScriptingExceptionForScene),
    // The frame passes call script methods directly where they can.
    VELKA_HOOK_ROW(SceneHooks, describeDirectCall, &MonoBehaviour::DescribeFrameCall),
    VELKA_HOOK_ROW(SceneHooks, unusedAssets.markManagedRoots, &MarkManagedScriptingRoots),
    VELKA_HOOK_ROW(SceneHooks, unusedAssets.markScriptObject, &MarkScriptObjectReferences),
    VELKA_HOOK_ROW(SceneHooks, unusedAssets.endManagedWalk, &EndManagedScriptingWalk),
    VELKA_HOOK_ROW(SceneHooks, unusedAssets.willUnloadScriptObject, &WillUnloadScriptObject),
    VELKA_HOOK_ROW(LoadingHooks, currentScriptingDomain, &CurrentLoadingScriptingDomain),
    VELKA_HOOK_ROW(LoadingHooks, attachThreadToDomain, &AttachLoadingThreadToDomain),
    VELKA_HOOK_ROW(LoadingHooks, detachThreadFromDomain, &DetachLoadingThreadFromDomain),
    VELKA_HOOK_ROW(CameraHooks, culling.fireOnPreCull, &FireCameraOnPreCull),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.fireOnPreRender, &FireCameraOnPreRender),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.fireOnPostRender, &FireCameraOnPostRender),
    VELKA_HOOK_ROW(CameraHooks, invokeRenderObject, &InvokeBehaviourRenderObject),
};
} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const HookRow> MonoHookRows() { return HookRows(kMonoHookRows); }

// Holds the set-up that goes through calls of its own instead of table rows. Each call here has
// its counterpart in UninstallMonoSteps, so a new step must be added to both.
void InstallMonoSteps()
{
    PointLivenessAtScripts();
    InstallAudioClipScriptCallbacks();
}

void UninstallMonoSteps()
{
    ForgetLivenessScriptSources();
    UninstallAudioClipScriptCallbacks();
}

// The same object the scriptComponentBridge row points at, so direct callers and callers through
// the hook get the same answers.
IScriptComponentBridge& GetScriptComponentBridge() { return s_ComponentBridge; }

// A snapshot: other threads may take or free handles while it is read.
int GetLiveScriptingHandleCount() { return s_LiveGCHandles.load(std::memory_order_relaxed); }
