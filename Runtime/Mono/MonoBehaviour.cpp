/*
 * Ties a native behaviour to its script: it binds the class and the managed instance, registers
 * the behaviour with the managers its methods call for, and invokes those methods. Binding runs
 * through BindScript or AssignScriptClass into InstantiateScript, which sets the script cache that
 * GetMethod reads from. AddToManager links the list nodes and runs the awake and kAddToManager
 * methods; RemoveFromManager undoes the registration. The start methods run once, from the delayed
 * call or from the first frame or render callback, whichever comes first. Script code may destroy
 * the behaviour, so callers hold the managed instance in a local and test it with IsWrapperAlive
 * before going on.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/IMGUI/IDList.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBridges.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThunks.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TransferNameString.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MonoBehaviour, &MonoBehaviour::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
// A count and not a flag, because a constructor can cause another behaviour to be constructed on
// the same thread: it then goes 0, 1, 2, 1, 0, and the outer constructor still sees itself as
// running.
thread_local int t_MonoBehaviourInConstructor = 0;

// The start call is offered at all three points, so it runs at whichever the player loop reaches
// first.
constexpr int kStartDelayedCallMode = kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallFrameStart;
constexpr float kStartDelayedCallTime = -10.0f;
constexpr int kDidApplyAnimationPropertiesMode = 0x10;

#define VELKA_ASSERT_MAIN_THREAD() AssertMsg(Thread::CurrentThreadIsMainThread(), "script components are used on the main thread only")

// Looks only at the managed object, whose cached native pointer is cleared when the behaviour is
// destroyed. That makes it usable after a script call, when the native object may already be gone.
bool IsWrapperAlive(MonoObject* instance)
{
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

// A per-frame callback called straight from a manager's entry. Whatever
// else the full path checks changes only with the behaviour leaving the
// managers or its instance being rebound (which has the calls described
// again); the wrapper still pointing at this behaviour is checked here.
// Reads only the instance, which the call reads anyway.
// The wrapper layout as the direct calls were described with (both offsets
// known, or there are none).
ScriptingObjectLayout s_FrameCallLayout;

// The offset must not be negative; DescribeFrameCall refuses to set up a direct call unless both
// offsets are known. Copying bytes avoids reading managed memory through an unrelated type.
template<class T>
T ReadWrapperField(const MonoObject* instance, int offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(instance) + offset, sizeof(T));
    return value;
}

bool CallFrameThunk(BehaviourDirectCall::Function function, void* target, Behaviour& behaviour)
{
    MonoObject* instance = static_cast<MonoObject*>(target);
    // The wrapper stores its native side as an Object pointer, so the behaviour is converted to
    // that base before the two are compared. False tells the manager that no call was made.
    if (ReadWrapperField<const void*>(instance, s_FrameCallLayout.cachedPtrOffset) != static_cast<Object*>(&behaviour))
        return false;
    // Taken before the call, which may destroy the behaviour.
    const int instanceID = ReadWrapperField<int32_t>(instance, s_FrameCallLayout.instanceIDOffset);
    // The thunk does not throw into native code; it hands a managed exception back through this
    // pointer.
    MonoObject* exception = nullptr;
    reinterpret_cast<ScriptingVoidThunk>(function)(instance, &exception);
    // Only the saved ID is used here, as the behaviour may no longer exist. A script that threw
    // still counts as called, so the result stays true.
    if (exception != nullptr)
        Scripting::LogException(exception, instanceID, VelkaStr());
    return true;
}

// Compares the declared return type with IEnumerator exactly. A method declared to return some
// other type is not treated as a coroutine, even if the object it returns could be enumerated.
bool IsEnumerator(ScriptingMethodMono method)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoType* returnType = scripting_method_get_return_type(method);
    return common != nullptr && common->IEnumerator != nullptr && returnType != nullptr &&
           scripting_class_from_type(returnType) == common->IEnumerator;
}

// The camera that takes a script's image filter: a component of exactly
// the camera class on the same game object.
Camera* CameraOfGameObject(const Velka::Component& component)
{
    Velka::GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->QueryComponentExactTypeImplementation(CLASS_ID(Camera))) : nullptr;
}

}

int GetMonoBehaviourInConstructor() { return t_MonoBehaviourInConstructor; }

MonoBehaviour* ToMonoBehaviour(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(MonoBehaviour)) ? static_cast<MonoBehaviour*>(object) : nullptr;
}


// Each node is given its owner, so one behaviour can be in several managers' lists at once and be
// reached from each of them. The nodes are linked later, by AddToManager.
MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
    , m_OnRenderObjectNode(this)
{
    SetHasDirectCalls();
}

// Covers a behaviour that did not go through MainThreadCleanup. After that cleanup there is
// nothing left to release, and the call does nothing.
MonoBehaviour::~MonoBehaviour() { ClearScriptCache(); }

void MonoBehaviour::InitializeClass()
{
    // One pair of functions serves all engine messages. The callback answers whether this script
    // has a method for a given message, and the handler looks that method up by the message's
    // number.
    Velka::GameObject::RegisterAllMessagesHandler(CLASS_ID(MonoBehaviour), &MonoBehaviour::HandleEngineMessage,
                                                  &MonoBehaviour::CanHandleEngineMessageCallback);
    // Lets data stored under the first field name be read into the field with the second.
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}

// ---------------------------------------------------------------------------
// Binding

MonoClass* MonoBehaviour::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }

int MonoBehaviour::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : int(kScriptTypeNotInitialized); }

// Low indices are the fixed methods such as kUpdate; engine messages follow at kScriptMessageCount
// plus the message number. The result is a null method, and not an error, when nothing valid is
// bound or the class lacks the method.
ScriptingMethodMono MonoBehaviour::GetMethod(int index) const
{
    return m_Methods != nullptr && m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(index) : ScriptingMethodMono();
}

bool MonoBehaviour::IsInstanceAlive() const { return IsWrapperAlive(GetInstance()); }

// False in one case only: a state machine behaviour that is not shared between animators and is
// itself a persistent object. A copy of it that is not persistent does get callbacks, and so does
// a behaviour with no script cache.
bool MonoBehaviour::CanReceiveCallbacks() const
{
    return !(m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour && !m_ScriptCache->isSharedBetweenAnimators &&
             IsPersistent());
}

// Tells which scripts get their awake and kAddToManager calls from AwakeFromLoad without needing
// an active game object. For a state machine behaviour the answer is the same as that of
// CanReceiveCallbacks; otherwise the script type decides.
bool MonoBehaviour::IsAssetScript() const
{
    if (m_ScriptCache == nullptr)
        return false;
    if (m_ScriptCache->isStateMachineBehaviour)
        return m_ScriptCache->isSharedBetweenAnimators || !IsPersistent();
    return m_ScriptCache->scriptType == kScriptTypeScriptableObjectDerived || m_ScriptCache->scriptType == kScriptTypeValid;
}

namespace
{
// Bound behaviours: a loading thread binds scripts too.
std::atomic<int> s_MouseListenerCount{0};
} // namespace

// Relaxed order is enough, because the number is read on its own and no other data is published
// through it.
int MonoBehaviour::GetMouseListenerCount() { return s_MouseListenerCount.load(std::memory_order_relaxed); }

void MonoBehaviour::ClearScriptCache()
{
    // The flag makes the decrement match the increment in InstantiateScript exactly once, however
    // often this runs.
    if (m_CountedAsMouseListener)
    {
        m_CountedAsMouseListener = false;
        s_MouseListenerCount.fetch_sub(1, std::memory_order_relaxed);
    }
    // This pointer leads into the cache's own method array, so it is dropped before the reference
    // that keeps the cache alive is released.
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

// Prefers the script object, then the bound class, and ends with an empty name. Using m_Script
// here can load the script, which is why the binding code builds its names through FullClassName
// instead.
VelkaStr MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = m_Script)
        return script->GetScriptClassName();
    if (MonoClass* klass = GetClass())
        return scripting_class_get_name(klass);
    return VelkaStr();
}

namespace
{
// Works from the arguments alone, so a load can name the class without touching m_Script. Class
// Player in namespace Game gives "Game.Player"; without a namespace it gives "Player".
VelkaStr FullClassName(MonoScript* script, MonoClass* klass)
{
    if (script != nullptr)
        return script->GetScriptFullClassName();
    if (klass != nullptr)
    {
        const VelkaStr nameSpace = scripting_class_get_namespace(klass);
        return nameSpace.empty() ? VelkaStr(scripting_class_get_name(klass)) : nameSpace + "." + scripting_class_get_name(klass);
    }
    return VelkaStr();
}
} // namespace

VelkaStr MonoBehaviour::GetScriptFullClassName() const { return FullClassName(m_Script, GetClass()); }

// Also runs on a loading thread that reads the behaviour (attached to the
// runtime): hence the per-thread constructor count.
void MonoBehaviour::InstantiateScript(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    // The old instance is unbound before its cache goes, so no wrapper stays tied to this
    // behaviour while the new script is set up.
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ClearScriptCache();

    // Names come from the script given, never from m_Script: inside a load
    // dereferencing it would read the script recursively.
    MonoClass* cacheClass = script != nullptr ? script->GetClass() : klass;
    // A script that has no class yet, or none at all, still gets a cache, whose script type says
    // what is wrong. The result is used without a null check.
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(cacheClass, false, script);
    // This reference belongs to the behaviour and is given back by ClearScriptCache.
    cache->Retain();
    m_ScriptCache = cache;
    // For an invalid script the cache stays set, so GetScriptType can report the reason, but
    // m_Methods stays null and GetMethod finds nothing to call.
    if (!IsValidScriptType(cache->scriptType))
    {
        if (IsWorldPlaying())
            WarningStringObject(FormatScriptTypeMessage(cache->scriptType, FullClassName(script, cache->klass)).c_str(), GetInstanceID());
        return;
    }
    m_Methods = cache->methods.data();
    if (cache->receivesMouseEvents)
    {
        m_CountedAsMouseListener = true;
        s_MouseListenerCount.fetch_add(1, std::memory_order_relaxed);
    }

    // An instance passed in was created by managed code, which also runs its constructor, so it is
    // only connected here.
    if (instance != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    // This allocates the object without running a constructor; that is done explicitly below.
    MonoObject* created = scripting_object_new(cache->klass);
    if (created == nullptr)
    {
        if (IsWorldPlaying())
            WarningStringObject(
                Format("The script behaviour '%s' could not be instantiated!", FullClassName(script, cache->klass).c_str()).c_str(),
                GetInstanceID());
        return;
    }
    // Connected before the constructor runs, so that script code in the constructor already finds
    // its native object.
    MonoObject* bound = Scripting::ConnectScriptingWrapperToObject(created, this);
    // Only a constructor without parameters on this very class is wanted: a managed constructor
    // chains to its base by itself, so running an inherited one would skip the derived part.
    const ScriptingMethodMono constructor =
        FindScriptingMethod(cache->klass, ".ctor", 0, kScriptingInstanceMethodsOnly | kScriptingDontSearchBaseClasses);
    if (constructor.IsNull())
        return;
    if (scripting_thread_current() == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Thread is not attached to scripting runtime");
    }
    // Raised only around the invocation, so that GetMonoBehaviourInConstructor tells other code on
    // this thread that a script constructor is running.
    ++t_MonoBehaviourInConstructor;
    ScriptingInvocation invocation(constructor);
    invocation.object = bound;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.Invoke();
    --t_MonoBehaviourInConstructor;
}

void MonoBehaviour::AssignScript(PPtr<MonoScript> script, MonoObject* instance)
{
    // Assigning the same script again keeps the present instance and its field values. The cache
    // test matters for a new behaviour: with a script ID of 0 on both sides it would look
    // unchanged, yet it has not been bound and still needs its cache.
    if (script.GetInstanceID() == m_Script.GetInstanceID() && instance == nullptr && m_ScriptCache != nullptr)
    {
        if (GetClass() == nullptr && IsWorldPlaying())
            WarningStringObject("The referenced script on this Behaviour is missing!", GetInstanceID());
        return;
    }
    // Passing the reference as a plain pointer resolves it, which can read the script. The load
    // path uses AssignScriptInLoad to avoid that.
    BindScript(script, script, instance);
}

namespace
{
// Never reads: a read inside a load would be recursive. An object this load
// produced but has not read yet is returned as it is.
MonoScript* ScriptObjectInLoad(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The lock covers only the search for an existing object and is released before the persistent
    // manager is asked to produce one.
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (object == nullptr)
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->PreallocateObjectThreaded(instanceID);
    // The ID comes from stored data and may name an object of another class, so the type is
    // checked before the cast.
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(MonoScript)) ? static_cast<MonoScript*>(object) : nullptr;
}
} // namespace

void MonoBehaviour::AssignScriptInLoad(int scriptInstanceID, MonoScript* script, bool beforeRead)
{
    // The caller may pass a script it already holds; otherwise it is found without being read.
    if (script == nullptr)
        script = ScriptObjectInLoad(scriptInstanceID);
    if (beforeRead && (script == nullptr || script->GetClass() == nullptr))
    {
        // The script is not read yet (or missing): the behaviour's own read
        // binds it, or reports it missing, once.
        if (m_ScriptCache == nullptr)
            m_Script = PPtr<MonoScript>(scriptInstanceID);
        return;
    }
    // Bound earlier in this load to a script that was not read then: bind
    // again once it has its class.
    if (scriptInstanceID == m_Script.GetInstanceID() && m_ScriptCache != nullptr &&
        (GetClass() != nullptr || script == nullptr || script->GetClass() == nullptr))
        return;
    // The script may still be null or without a class here. The behaviour then has a cache but no
    // class, and a later call with the same ID gets past the test above once the script has its
    // class.
    BindScript(PPtr<MonoScript>(scriptInstanceID), script, nullptr);
}

// Taking the behaviour out of the managers must happen while the old class and instance are still
// bound, since RemoveFromManager calls the old script's methods. Adding it back afterwards links
// the nodes that the new class needs. A behaviour that was not registered stays unregistered.
void MonoBehaviour::BindScript(PPtr<MonoScript> script, MonoScript* resolved, MonoObject* instance)
{
    m_Script = script;
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    InstantiateScript(resolved != nullptr ? resolved->GetClass() : nullptr, instance, resolved);
    if (added)
        AddToManager();
}

void MonoBehaviour::AssignScriptClass(MonoClass* klass, MonoObject* instance)
{
    // A null class leaves an existing binding untouched. Only a behaviour that has no class either
    // reports the problem.
    if (klass == nullptr)
    {
        if (GetClass() == nullptr && IsWorldPlaying())
            WarningStringObject("The referenced script on this Behaviour is missing!", GetInstanceID());
        if (GetClass() == nullptr)
            ErrorString("Instance couldn't be created because type was null.");
        return;
    }
    MonoScript* script = nullptr;
    if (ScriptingManager* manager = GetScriptingManager())
        script = manager->GetMonoScriptManager().FindRuntimeScript(klass);
    // A known script object is preferred over the bare class, so that m_Script refers to it. Both
    // checks come before AssignScript, so a refused class leaves the old binding in place.
    if (script != nullptr)
    {
        if (!IsValidScriptType(script->GetScriptType()))
        {
            VELKA_ERROR_FORMAT_RETURN(,
                                      "Instance of %s couldn't be created. The the script class needs to derive from "
                                      "ScriptableObject.",
                                      scripting_class_get_name(klass));
        }
        if (script->GetClass() == nullptr)
        {
            VELKA_ERROR_FORMAT_RETURN(, "Instance of %s couldn't be created. All script needs to successfully compile first!",
                                      scripting_class_get_name(klass));
        }
        AssignScript(PPtr<MonoScript>(script), instance);
        return;
    }
    // No script object is known for the class, so it is bound directly, inside the same removal
    // and re-adding that BindScript uses.
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    InstantiateScript(klass, instance, m_Script);
    if (added)
        AddToManager();
}

void MonoBehaviour::SetCachedScriptingObject(MonoObject* object)
{
    Super::SetCachedScriptingObject(object);
    // The managers' direct calls hold the instance they were described with;
    // an instance unbound from a linked behaviour is no longer pinned.
    if (m_UpdateNode.IsInList() || m_FixedUpdateNode.IsInList() || m_LateUpdateNode.IsInList())
        BaseBehaviourManager::InvalidateDirectCalls();
}

// Gives this behaviour the same script with a new instance of its own; the source's field values
// are not copied here.
void MonoBehaviour::CopyScriptFrom(MonoBehaviour& source)
{
    if (MonoScript* script = source.m_Script)
        AssignScript(PPtr<MonoScript>(script), nullptr);
    else
        AssignScriptClass(source.GetClass(), nullptr);
}

// Keeps m_Script, so assigning the same script later binds it anew: with the cache gone,
// AssignScript no longer takes its early return.
void MonoBehaviour::ReleaseScriptInstance()
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ClearScriptCache();
}

// ---------------------------------------------------------------------------
// Calls

bool MonoBehaviour::CallMethod(ScriptingMethodMono method)
{
    // The per-frame callbacks take nothing and return nothing: their thunks
    // skip the runtime's per-call wrapper lookup.
    if (ScriptingVoidThunk thunk = GetScriptingVoidThunk(method); thunk != nullptr && GetInstance() != nullptr)
        return CallScriptingVoidThunk(thunk, GetInstance(), GetInstanceID());
    // The general path, for methods that have no such thunk. False means the script threw, which
    // InvokeAwakeOnce uses to disable the behaviour.
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

// A missing method or an inactive behaviour counts as success, so false always means that the
// script was called and threw.
bool MonoBehaviour::CallMethodIfActive(int index)
{
    const ScriptingMethodMono method = GetMethod(index);
    if (method.IsNull() || !IsActive())
        return true;
    return CallMethod(method);
}

ScriptingMethodMono MonoBehaviour::FindMethod(const char* name) const
{
    MonoClass* klass = GetClass();
    return klass != nullptr ? FindScriptingMethod(klass, name, -1, kScriptingInstanceMethodsOnly) : ScriptingMethodMono();
}

// The result says whether a method was found and called, not whether it ran without an exception.
// Methods with parameters are left out of the search, because CallMethod passes no arguments.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    MonoClass* klass = GetClass();
    if (klass == nullptr || GetInstance() == nullptr)
        return false;
    const ScriptingMethodMono method = FindScriptingMethod(klass, name, -1, kScriptingMethodsWithoutParameters);
    if (method.IsNull())
        return false;
    CallMethod(method);
    return true;
}

void MonoBehaviour::CallMethodOrStartCoroutine(int index)
{
    const ScriptingMethodMono method = GetMethod(index);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // Only a method declared as returning IEnumerator goes on as a coroutine; any other result is
    // dropped, as is that of a method that threw.
    if (result != nullptr && exception == nullptr && IsEnumerator(method))
        StartCoroutineFromEnumerator(*this, result, method);
}

void MonoBehaviour::RunStartOnce()
{
    if (m_DidStart)
        return;
    // Set before any script code runs. If that code leads back here, or throws, the start methods
    // are not called a second time.
    m_DidStart = true;
    MonoObject* instance = GetInstance();
    CallMethodOrStartCoroutine(kCoroutineMain);
    // The first method may have destroyed the behaviour, so its wrapper is checked before the
    // second one is looked up.
    if (IsWrapperAlive(instance))
        CallMethodOrStartCoroutine(kCoroutineStart);
}

void MonoBehaviour::DelayedStartCall(Object* target, void*)
{
    // The target is null if the behaviour was destroyed while the call was waiting. If a frame
    // callback has already run the start methods, RunStartOnce does nothing.
    if (MonoBehaviour* behaviour = ToMonoBehaviour(target))
        behaviour->RunStartOnce();
}

void MonoBehaviour::InvokeAwakeOnce()
{
    // Marked even when the script has no awake method, because RemoveFromManager and
    // WillDestroyComponent use this flag to decide whether the script gets its closing calls.
    m_DidAwake = true;
    const ScriptingMethodMono awake = GetMethod(kAwake);
    if (awake.IsNull())
        return;
    MonoObject* instance = GetInstance();
    // An exception in awake disables the behaviour, which AddToManager notices through GetEnabled.
    // The wrapper test guards against a script that destroyed the behaviour before it threw.
    if (!CallMethod(awake) && IsWrapperAlive(instance))
        SetEnabled(false);
}

// ---------------------------------------------------------------------------
// Managers and frames

void MonoBehaviour::UnlinkNodes()
{
    // Runs on nodes that may not be in a list, since AddToManager links only those whose method
    // the script has.
    BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_LateUpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_GUINode);
    m_OnRenderObjectNode.RemoveFromList();
}

namespace
{
// The script's audio filter effect, made on first use for a script with
// OnAudioFilterRead on an active game object; null without the audio
// module. Enabling and disabling the component switch its bypass at once,
// not only at the audio module's next frame.
FMOD::DSP* ScriptAudioFilterDSP(MonoBehaviour& behaviour)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || behaviour.GetMethod(kAudioFilterRead).IsNull() || !behaviour.IsActive())
        return nullptr;
    AudioCustomFilter* filter = audio->CreateScriptFilter(&behaviour);
    return filter != nullptr ? audio->GetOrCreateFilterDSP(filter) : nullptr;
}
} // namespace

void MonoBehaviour::AddToManager()
{
    VELKA_ASSERT_MAIN_THREAD();
    // Held in a local for the whole function, because the later checks must still work after
    // script code has destroyed this behaviour.
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !CanReceiveCallbacks())
        return;
    // Queued at each registration, even if the start methods have run before; RunStartOnce makes
    // the extra call harmless. RemoveFromManager cancels it.
    if (!GetMethod(kCoroutineStart).IsNull() || !GetMethod(kCoroutineMain).IsNull())
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CallDelayed(&MonoBehaviour::DelayedStartCall, PPtr<Object>(this), kStartDelayedCallTime, nullptr, 0.0f, nullptr,
                                 kStartDelayedCallMode);
    MonoScript* script = m_Script;
    // Without a script object the behaviour takes order 0 in each of the three frame managers.
    const int order = script != nullptr ? script->GetExecutionOrder() : 0;
    if (!GetMethod(kUpdate).IsNull())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (!GetMethod(kFixedUpdate).IsNull())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (!GetMethod(kLateUpdate).IsNull())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (!GetMethod(kGUI).IsNull())
        if (IIMGUI* gui = GetIIMGUI())
            gui->AddGUIBehaviour(m_GUINode);
    if (!GetMethod(kRenderObject).IsNull())
        if (RenderManager* renderManager = GetRenderManagerPtr())
        {
            // Taken out first, so that the node isn't linked a second time when it is already in
            // the list.
            m_OnRenderObjectNode.RemoveFromList();
            renderManager->AddOnRenderObject(m_OnRenderObjectNode);
        }

    if (!m_DidAwake)
    {
        // Awake may destroy or disable the behaviour. Either one ends the registration here,
        // before the kAddToManager method is called and before any filter is installed.
        InvokeAwakeOnce();
        if (!IsWrapperAlive(instance) || !GetEnabled())
            return;
    }
    if (!GetMethod(kAddToManager).IsNull())
    {
        // The same two outcomes are possible here, hence the same test afterwards.
        CallMethodIfActive(kAddToManager);
        if (!IsWrapperAlive(instance) || !GetEnabled())
            return;
    }
    const ScriptingMethodMono renderImage = GetMethod(kRenderImageFilter);
    if (!renderImage.IsNull())
        if (Camera* camera = CameraOfGameObject(*this))
        {
            // The two flags come from attributes on the image method itself. An attribute class
            // that the runtime does not offer leaves its flag false.
            const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
            ImageFilter filter = MakeImageFilter();
            filter.afterOpaque = common != nullptr && common->ImageEffectOpaque != nullptr &&
                                 scripting_method_has_attribute(renderImage, common->ImageEffectOpaque);
            filter.transformsToLDR = common != nullptr && common->ImageEffectTransformsToLDR != nullptr &&
                                     scripting_method_has_attribute(renderImage, common->ImageEffectTransformsToLDR);
            camera->AddImageFilter(filter);
        }
    // The counterpart of the bypass that RemoveFromManager switches on.
    if (FMOD::DSP* dsp = ScriptAudioFilterDSP(*this))
        GetIAudio()->SetDSPBypass(dsp, false);
}

// Used both to add and to remove the filter. The flags are set only when adding, so the user data
// and the callback are what the two filters have in common.
ImageFilter MonoBehaviour::MakeImageFilter()
{
    ImageFilter filter;
    filter.userData = this;
    filter.callback = &MonoBehaviour::RenderImageCallback;
    return filter;
}

void MonoBehaviour::RenderImageCallback(Velka::Component* userData, RenderTexture* source, RenderTexture* destination)
{
    // The cast holds because MakeImageFilter stored this behaviour as the user data.
    MonoBehaviour& self = *static_cast<MonoBehaviour*>(userData);
    MonoObject* instance = self.GetInstance();
    if (instance == nullptr || !self.CanReceiveCallbacks())
        return;
    // An image can be rendered before the first frame callback, so the start methods are run here
    // if they are still due.
    self.RunStartOnce();
    const ScriptingMethodMono method = self.GetMethod(kRenderImageFilter);
    if (!IsWrapperAlive(instance) || method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = self.GetInstanceID();
    // A missing texture is passed as managed null, so the script's two arguments keep their
    // positions.
    invocation.AddObject(source != nullptr ? Scripting::ScriptingWrapperFor(source) : nullptr);
    invocation.AddObject(destination != nullptr ? Scripting::ScriptingWrapperFor(destination) : nullptr);
    invocation.Invoke();
}

void MonoBehaviour::CallRenderObject()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Rendering may also come before the first update, so start is caught up with first; the
    // wrapper is then tested because start may have destroyed the behaviour.
    RunStartOnce();
    if (IsWrapperAlive(instance))
        CallMethodIfActive(kRenderObject);
}

// Made on first use, so scripts without GUI carry no list. Shared ownership lets DoGUI keep it
// beyond the behaviour's life.
IDList& MonoBehaviour::GetGUIIDList()
{
    if (!m_GUIIDList)
        m_GUIIDList = std::make_shared<IDList>();
    return *m_GUIIDList;
}

bool MonoBehaviour::DoGUI(int layoutMode, int skinMode)
{
    IIMGUI* gui = GetIIMGUI();
    const ScriptingMethodMono method = GetMethod(kGUI);
    // False means that the script was not called: there is no GUI module, no GUI method or no
    // instance, or callbacks are not allowed.
    if (gui == nullptr || method.IsNull() || GetInstance() == nullptr || !CanReceiveCallbacks())
        return false;
    // The script may destroy this behaviour; its control IDs stay until the pass ends.
    GetGUIIDList();
    const std::shared_ptr<IDList> ids = m_GUIIDList;
    // The instance ID is passed instead of a pointer, and the list is the local copy's, so nothing
    // here depends on the behaviour outliving the call.
    return gui->DoGUI(*ids, layoutMode, skinMode, method.method, GetInstanceID());
}

void MonoBehaviour::RemoveFromManager()
{
    VELKA_ASSERT_MAIN_THREAD();
    // Unlinked before any script code runs, so the managers no longer hold the behaviour while its
    // closing methods are called.
    UnlinkNodes();
    MonoObject* instance = GetInstance();
    // Done ahead of the callback check, so the camera gives up the filter even when the script may
    // not be called.
    if (instance != nullptr && !GetMethod(kRenderImageFilter).IsNull())
        if (Camera* camera = CameraOfGameObject(*this))
            camera->RemoveImageFilter(MakeImageFilter());
    if (instance == nullptr || !CanReceiveCallbacks())
        return;
    // A script whose awake has not run gets neither of the two closing calls. The wrapper is
    // tested before each, as the first may destroy the behaviour.
    if (IsWrapperAlive(instance) && m_DidAwake && !GetMethod(kRemoveFromManager).IsNull())
        CallMethod(GetMethod(kRemoveFromManager));
    if (IsWrapperAlive(instance) && m_DidAwake && !GetMethod(kRemoveFromManagerInternal).IsNull())
        CallMethod(GetMethod(kRemoveFromManagerInternal));
    // A behaviour disabled before its first frame must not start while it is off. If it is enabled
    // again, AddToManager queues the call anew.
    if (IsWrapperAlive(instance) && (!GetMethod(kCoroutineStart).IsNull() || !GetMethod(kCoroutineMain).IsNull()))
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    if (IsWrapperAlive(instance))
        if (FMOD::DSP* dsp = ScriptAudioFilterDSP(*this))
            GetIAudio()->SetDSPBypass(dsp, true);
}

// Offers the manager a shortcut that calls the script's thunk without going through Update and its
// relatives. The checks those make on each call are made once here, and false leaves the behaviour
// without a direct call.
bool MonoBehaviour::DescribeFrameCall(Behaviour& behaviour, BehaviourPass pass, BehaviourDirectCall& call)
{
    MonoBehaviour& self = static_cast<MonoBehaviour&>(behaviour);
    MonoObject* instance = self.GetInstance();
    // The start methods must have run already, because the direct call does not go through
    // RunStartOnce. The wrapper also has to point back at this very behaviour.
    if (instance == nullptr || self.m_ScriptCache == nullptr || !self.CanReceiveCallbacks() || !self.m_DidStart ||
        Scripting::GetCachedPtrFromScriptingWrapper(instance) != static_cast<Object*>(&self) || !self.IsActive())
        return false;
    // A pass other than the fixed or late one is taken as the normal update.
    const int index = pass == kBehaviourPassFixedUpdate ? kFixedUpdate : pass == kBehaviourPassLateUpdate ? kLateUpdate : kUpdate;
    if (self.GetMethod(index).IsNull())
        return false;
    const ScriptingVoidThunk thunk = self.m_ScriptCache->GetFrameThunk(index);
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    if (thunk == nullptr || layout.cachedPtrOffset < 0 || layout.instanceIDOffset < 0)
        return false;
    // One layout serves all direct calls, and it must be stored before CallFrameThunk can read
    // through its offsets.
    s_FrameCallLayout = layout;
    call.invoke = &CallFrameThunk;
    call.function = reinterpret_cast<BehaviourDirectCall::Function>(thunk);
    // A raw pointer to the managed object. SetCachedScriptingObject has the descriptions renewed
    // when the instance of a linked behaviour changes.
    call.target = instance;
    return true;
}

void MonoBehaviour::Update()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !CanReceiveCallbacks())
        return;
    // Puts the start methods ahead of the first update. Start may then destroy the behaviour,
    // which the next line tests, or deactivate it, which CallMethodIfActive tests.
    RunStartOnce();
    if (IsWrapperAlive(instance))
        CallMethodIfActive(kUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !CanReceiveCallbacks())
        return;
    // A fixed step can come before the first normal update, so this pass has to be able to trigger
    // the start methods too.
    RunStartOnce();
    if (IsWrapperAlive(instance))
        CallMethodIfActive(kFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !CanReceiveCallbacks())
        return;
    // For a script with only a late update, this may be the first callback that reaches the start
    // methods.
    RunStartOnce();
    if (IsWrapperAlive(instance))
        CallMethodIfActive(kLateUpdate);
}

// ---------------------------------------------------------------------------
// Lifecycle

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    VELKA_ASSERT_MAIN_THREAD();
    Velka::GameObject* gameObject = GetGameObjectPtr();
    // Done before the early return below, because a behaviour without an instance supports no
    // messages and the game object's mask has to reflect that as well.
    if (gameObject != nullptr)
        UpdateGameObjectMessages(*gameObject);
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool active = gameObject != nullptr && gameObject->IsActive();
    if ((int(mode) & kDidApplyAnimationPropertiesMode) != 0 && active && CanReceiveCallbacks())
        CallMethodIfActive(kDidApplyAnimationProperties);
    // An enabled behaviour on an active game object gets no awake call here; AddToManager makes it
    // when the behaviour is registered.
    if (CanReceiveCallbacks() && GetEnabled() && active)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    // Two cases remain. A disabled component on an active game object still gets awake. An asset
    // script gets awake as well as kAddToManager, even with no game object at all: active is then
    // false, so only the second condition holds.
    const bool awake = CanReceiveCallbacks() && !m_DidAwake && active;
    const bool enable = !m_DidAwake && IsAssetScript();
    if (awake || enable)
    {
        InvokeAwakeOnce();
        // The script may have destroyed the object, in which case not even the base class may be
        // called.
        if (!IsWrapperAlive(instance))
            return;
        if (enable && !GetMethod(kAddToManager).IsNull())
        {
            CallMethod(GetMethod(kAddToManager));
            if (!IsWrapperAlive(instance))
                return;
        }
    }
    Behaviour::AwakeFromLoad(mode);
}
#undef VELKA_ASSERT_MAIN_THREAD

void MonoBehaviour::SmartReset()
{
    Behaviour::SmartReset();
    // The script's Reset method is meant for editing, so it is skipped while the world is playing.
    if (GetInstance() == nullptr || IsWorldPlaying())
        return;
    CallMethodByName("Reset");
}

void MonoBehaviour::WillDestroyComponent()
{
    // Script code called below can try to destroy the same behaviour again. The second entry is
    // logged and stops here, so the closing methods are not repeated.
    if (m_IsDestroying)
    {
        VELKA_ERROR_OBJECT_RETURN("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                                  GetInstanceID(), );
    }
    m_IsDestroying = true;
    MonoObject* instance = GetInstance();
    // A script that was not awakened gets no closing calls either, OnDestroy included.
    if (instance == nullptr || !m_DidAwake)
        return;
    const int type = GetScriptType();
    // These are the types that IsAssetScript also accepts, whose kAddToManager call can come
    // straight from AwakeFromLoad. Their closing calls are therefore made here.
    if (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeValid)
    {
        if (!GetMethod(kRemoveFromManager).IsNull())
            CallMethod(GetMethod(kRemoveFromManager));
        if (IsWrapperAlive(instance) && !GetMethod(kRemoveFromManagerInternal).IsNull())
            CallMethod(GetMethod(kRemoveFromManagerInternal));
    }
    // Comes last, and only if the calls above have left the behaviour alive.
    if (IsWrapperAlive(instance) && !GetMethod(kOnDestroy).IsNull())
        CallMethod(GetMethod(kOnDestroy));
}

// Makes the two closing calls before an asset script is unloaded; OnDestroy is not among them.
// False means that the script destroyed the object during these calls. Where there is nothing to
// call, the answer is true.
bool MonoBehaviour::WillUnloadAsAssetScript()
{
    MonoObject* instance = GetInstance();
    MonoScript* script = m_Script;
    if (instance == nullptr || script == nullptr || !IsAssetScript())
        return true;
    if (!GetMethod(kRemoveFromManager).IsNull())
        CallMethod(GetMethod(kRemoveFromManager));
    if (IsWrapperAlive(instance) && !GetMethod(kRemoveFromManagerInternal).IsNull())
        CallMethod(GetMethod(kRemoveFromManagerInternal));
    return IsWrapperAlive(instance);
}

void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    // Stopped before the base class deactivates the behaviour, while its instance is still bound.
    StopAllCoroutines(*this);
    Behaviour::Deactivate(operation);
}

void MonoBehaviour::MainThreadCleanup()
{
    // A behaviour destroyed while inactive was never deactivated: no record
    // may keep pointing at it.
    if (m_Coroutines.first != nullptr)
        StopAllCoroutines(*this);
    UnlinkNodes();
    // Releasing the cache here leaves nothing for the destructor to do.
    ClearScriptCache();
    Behaviour::MainThreadCleanup();
}

// A component goes by the name its base class gives; only a script without a game object uses the
// name stored in the behaviour. SetName makes the same choice.
const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Behaviour::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        Behaviour::SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

void MonoBehaviour::UpdateGameObjectMessages(Velka::GameObject& gameObject)
{
    // Only growth of this behaviour's own messages can be ORed in; a lost
    // message, or a mask that no longer holds what it took of this
    // behaviour (cleared meanwhile), needs the whole recount.
    const uint32_t counted = m_CountedMessages;
    // This overwrites m_CountedMessages, hence the old value is saved first. If 0x10 was counted
    // and the game object's mask still holds it, a new value of 0x12 is simply added. A new value
    // of 0x02 has lost 0x10 and forces the recount.
    const uint32_t now = CalculateSupportedMessages();
    if ((now & counted) == counted && (gameObject.GetSupportedMessages() & counted) == counted)
        gameObject.AddSupportedMessages(*this, now);
    else
        gameObject.SetSupportedMessagesDirty();
}

// Remembers what was reported to the game object, so UpdateGameObjectMessages can later tell
// growth from loss.
uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    m_CountedMessages = CountSupportedMessages();
    return m_CountedMessages;
}

uint32_t MonoBehaviour::CountSupportedMessages()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    const auto has = [this](const MessageIdentifier& message) {
        // A message without a valid number is skipped; a negative one would land among the fixed
        // methods below kScriptMessageCount.
        return message.m_MessageNumber >= 0 && !GetMethod(kScriptMessageCount + message.m_MessageNumber).IsNull();
    };
    uint32_t mask = 0;
    // Enter and exit share one bit, while stay has its own: a script with enter and stay methods
    // gives 2 | 1 = 3. The three 2D collision messages all share 0x100.
    if (has(kEnterContact) || has(kExitContact))
        mask |= 2;
    if (has(kStayContact))
        mask |= 1;
    if (has(kStayTrigger))
        mask |= 0x200;
    if (has(kOnWillRenderObject))
        mask |= 0x10;
    if (has(kAnimatorMove))
        mask |= 0x40;
    if (has(kAnimatorIK))
        mask |= 0x80;
    if (has(kCollisionEnter2D) || has(kCollisionExit2D) || has(kCollisionStay2D))
        mask |= 0x100;
    return mask;
}

// ---------------------------------------------------------------------------
// Engine messages

bool MonoBehaviour::CanHandleEngineMessage(int messageID) const
{
    // Message 5, for example, is looked up at kScriptMessageCount + 5. Negative numbers are turned
    // away first, as they would name an unrelated method.
    return GetInstance() != nullptr && messageID >= 0 && !GetMethod(kScriptMessageCount + messageID).IsNull();
}

bool MonoBehaviour::CanHandleEngineMessageCallback(Object* receiver, int messageID, MessageData&)
{
    return static_cast<MonoBehaviour*>(receiver)->CanHandleEngineMessage(messageID);
}

void MonoBehaviour::HandleEngineMessage(Object* receiver, int messageID, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    if (!behaviour.CanReceiveCallbacks() || !behaviour.CanHandleEngineMessage(messageID))
        return;
    const MessageIdentifier message = Velka::GameObject::GetMessageHandler().MessageIDToMessageIdentifier(messageID);
    // A disabled behaviour still gets the messages that don't carry this flag.
    if (!behaviour.GetEnabled() && (message.m_Flags & MessageIdentifier::kMessageEnabledOnly) != 0)
        return;
    const ScriptingMethodMono method = behaviour.GetMethod(kScriptMessageCount + messageID);
    ScriptingInvocation invocation(method);
    invocation.object = behaviour.GetInstance();
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    // A script may leave the parameter out even when the message carries data; it is then called
    // without arguments.
    if (scripting_method_get_param_count(method) == 1)
    {
        switch (data.m_Type)
        {
        case kMessageDataNone: break;
        case kMessageDataInt: invocation.AddInt(data.GetInt()); break;
        case kMessageDataBool: invocation.AddBoolean(data.m_Data != 0); break;
        case kMessageDataFloat:
        {
            float value;
            // The float travels as its bit pattern in the low 32 bits, so it is copied and not
            // converted: 0x3F800000 becomes 1.0, where a numeric cast would give about 1.07
            // billion.
            const uint32_t bits = uint32_t(data.m_Data);
            std::memcpy(&value, &bits, sizeof(value));
            invocation.AddFloat(value);
            break;
        }
        case kMessageDataScriptObject:
        {
            MonoObject* argument = data.m_ScriptObject;
            MonoClass* expected = scripting_class_from_type(scripting_method_get_nth_param_type(method, 0));
            MonoClass* actual = argument != nullptr ? scripting_object_get_class(argument) : nullptr;
            const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
            // A parameter declared as the system object type takes any argument, so the class
            // comparison is skipped for it.
            const bool anyObject = common != nullptr && expected == common->SystemObject;
            // Passing an object of the wrong class would let the script treat it as something it
            // is not. A mismatch is logged and the method is not called; a null argument passes
            // the test.
            if (argument != nullptr && expected != nullptr && !anyObject && !scripting_class_is_subclass_of(actual, expected))
            {
                VELKA_ERROR_OBJECT_RETURN(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                                 scripting_method_get_name(method), scripting_class_get_name(expected),
                                                 scripting_class_get_name(actual))
                                              .c_str(),
                                          behaviour.GetInstanceID(), );
            }
            invocation.AddObject(argument);
            break;
        }
        case kMessageDataCollision:
        {
            // The physics module makes the managed collision; without it
            // the script gets null.
            const auto convert = GetMonoHooks().collisionToManaged;
            invocation.AddObject(convert != nullptr ? convert(data.GetPointer<void>()) : nullptr);
            break;
        }
        case kMessageDataCollision2D:
        {
            // The 2D physics module makes its managed collisions; without it
            // the script gets null.
            const auto convert = GetMonoHooks().collision2DToManaged;
            invocation.AddObject(convert != nullptr ? convert(data.GetPointer<void>()) : nullptr);
            break;
        }
        // All remaining kinds are taken to be pointers to engine objects, so a new kind that
        // carries something else needs its own case above.
        default: invocation.AddObject(Scripting::ScriptingWrapperFor(data.GetPointer<Object>())); break;
        }
    }
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    if (result != nullptr && exception == nullptr && IsEnumerator(method))
        StartCoroutineFromEnumerator(behaviour, result, method);
}

// ---------------------------------------------------------------------------
// Transfer

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read into a local, because AssignScript compares the new ID with m_Script. Reading straight
    // into the member would make both equal, and a behaviour that is already bound would not be
    // bound to its new script.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(1));
    // The name has a variable length, so the position is realigned before the script's fields
    // follow.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Remapping can change the reference; only then is the behaviour bound again, which
        // replaces its instance.
        if (script.GetInstanceID() != m_Script.GetInstanceID())
            AssignScript(script, nullptr);
    }
    else if (transfer.IsReading())
    {
        // This load mode must not resolve the script reference, so the ID alone is passed and the
        // script is found without being read.
        if ((transfer.GetFlags() & kLoadAndUnloadAssetsDuringBuild) != 0)
            AssignScriptInLoad(script.GetInstanceID(), nullptr, false);
        else
            AssignScript(script, nullptr);
    }
    // The fields live in the managed instance, so the script has to be bound before this point.
    // Without an instance, only the parts above are transferred.
    if (GetInstance() == nullptr)
        return;
    // Gives the reader the script's own class name for the root instead of that of the native
    // type.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        transfer.OverrideRootTypeName(scripting_class_get_name(GetClass()));
    // Trees made from a live script record where its fields lie, so that
    // animation can bind them.
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
        transfer.SetScriptingObject(GetInstance(), scripting_class_instance_size(GetClass()));
    // Comes last, since it relies on the instance and class that the binding above may just have
    // replaced.
    TransferScriptingFields(transfer, GetInstance(), GetClass(), m_ScriptCache);
}
