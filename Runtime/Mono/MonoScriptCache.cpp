/*
 * Builds and shares the per-class record that tells native code whether a managed class can be
 * used as a script and which of its methods answer which message. A lookup hashes the class
 * identifier and asks the scripting manager first; only a miss classifies the class, fills the
 * method table and reports its RPC methods. A method with an unsuitable signature is logged
 * against the script that triggered the build and left out of the table. Caches are reference
 * counted, with Retain registering them at the manager and the last Release freeing them. The RPC
 * callback has to be set before caches are built, since methods are reported only at that moment.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingAssemblyAPI.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

VelkaStr FormatScriptTypeMessage(int type, const VelkaStr& className)
{
    // Stands in for an empty name so the messages stay readable. Types without a case, the usable
    // ones among them, produce an empty message.
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (type)
    {
    case kScriptTypeNotInitialized: return Format("The class named '%s' is not yet initialized!", name);
    case kScriptTypeNothingDerived: return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeClassNotFound: return Format("The class named '%s' does not exist!", name);
    case kScriptTypeClassIsAbstract: return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassIsInterface: return Format("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeClassIsGeneric: return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeScriptMissing: return "The referenced script on this Behaviour is missing!";
    default: return VelkaStr();
    }
}

// Both the stored classHash and the lookup key come from here; hashing an identifier in any other
// way would make the manager miss existing caches.
uint32_t HashScriptingClassIdentifier(const VelkaStr& identifier)
{
    return MurmurHash2(identifier.data(), identifier.size(), kScriptCacheHashSeed);
}

void MonoScriptCache::Retain()
{
    // Relaxed is enough for counting up, as nothing is read on the strength of the new value. The
    // ordering that matters is in Release.
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterScriptCache(this);
}

namespace
{
ScriptSerializationCacheDestroyer s_SerializationCacheDestroyer = nullptr;

// Indexed by the script message constants, so names and constants must change together. "Start"
// and "Main" appear twice on purpose: the later pair are the coroutine slots, which
// BuildScriptMethodTable fills by different rules.
const char* const kScriptMessageNames[kScriptMessageCount] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnSerializeNetworkView",
    "OnNetworkInstantiate",
    "OnDestroy",
    "OnAudioFilterRead",
    "OnDidApplyAnimationProperties",
    "OnStateEnter",
    "OnStateExit",
    "OnStateUpdate",
    "OnStateMove",
    "OnStateIK",
    "OnStateMachineEnter",
    "OnStateMachineExit",
};
}

// The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails it just
// as an index that is too large does.
const char* GetScriptMessageName(int index) { return uint32_t(index) < uint32_t(kScriptMessageCount) ? kScriptMessageNames[index] : ""; }

void SetScriptSerializationCacheDestroyer(ScriptSerializationCacheDestroyer destroyer) { s_SerializationCacheDestroyer = destroyer; }

namespace
{
// Called with the name of each RPC method while a cache is being created. Classes whose caches
// already exist are not reported again when it is set later.
RPCRegistrationCallback s_RPCRegistration = nullptr;
}

void SetRPCRegistrationCallback(RPCRegistrationCallback callback) { s_RPCRegistration = callback; }

MonoScriptCache::~MonoScriptCache()
{
    // The serialization data is freed through the registered function, so that must still be set
    // when the last reference goes.
    if (serializationCache != nullptr && s_SerializationCacheDestroyer != nullptr)
        s_SerializationCacheDestroyer(serializationCache);
    serializationCache = nullptr;
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release ordering makes what other holders wrote before their own Release
    // visible to the destructor.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The object was built by placement new in memory from CreateMonoScriptCache, so it is
        // destroyed by hand and freed under the same memory label; a plain delete would not match
        // that allocation.
        this->~MonoScriptCache();
        VELKA_FREE(kMemScriptManager, this);
        return;
    }
    if (ScriptingManager* manager = GetScriptingManager())
        manager->NotifyScriptCacheRelease(classHash);
}

namespace
{
constexpr int kScriptCacheMessageMode = 0x804;

// Falls back to an empty set while the common classes are not loaded. Callers can read a field
// without testing the set, but must still expect each class to be null.
const CommonScriptingClasses& Common()
{
    static const CommonScriptingClasses s_Empty{};
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    return common != nullptr ? *common : s_Empty;
}

int ManagerInstanceID()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

void LogScriptCacheMessage(const VelkaStr& message, MonoScript* script)
{
    DebugStringToFile(message.c_str(), 0, "Runtime/Mono/MonoScriptCache", 0, kScriptCacheMessageMode,
                      script != nullptr ? script->GetInstanceID() : 0, ManagerInstanceID());
}

// Accepts null so that an error message can be put together even when an expected class was not
// found.
const char* NameOf(MonoClass* klass) { return klass != nullptr ? scripting_class_get_name(klass) : ""; }

MonoClass* ParameterClass(ScriptingMethodMono method, int index)
{
    return scripting_class_from_type(scripting_method_get_nth_param_type(method, index));
}

// Only a return type of exactly IEnumerator counts; a method returning some class that implements
// it is treated as an ordinary method. While IEnumerator is unknown, no method counts as a
// coroutine.
bool IsCoroutine(ScriptingMethodMono method)
{
    MonoClass* enumerator = Common().IEnumerator;
    MonoType* returnType = scripting_method_get_return_type(method);
    return enumerator != nullptr && returnType != nullptr && scripting_class_from_type(returnType) == enumerator;
}

// The comparison by name still recognises the engine's Object when the common class is not
// available, which keeps the walk from going on to the bases above it. The class must not be null.
bool IsEngineObjectClass(MonoClass* klass)
{
    return klass == Common().Object || (std::strcmp(scripting_class_get_name(klass), "Object") == 0 &&
                                        std::strcmp(scripting_class_get_namespace(klass), "VelkaEngine") == 0);
}

// The class and its bases up to and including VelkaEngine.Object.
template<class Visit>
void WalkToEngineObject(MonoClass* klass, Visit visit)
{
    for (; klass != nullptr; klass = scripting_class_get_parent(klass))
    {
        // Visited before the test, so the methods of Object itself are included. A class that does
        // not derive from it is walked until it has no parent.
        visit(klass);
        if (IsEngineObjectClass(klass))
            break;
    }
}

void BuildScriptMethodTable(MonoScriptCache& cache, MonoScript* script)
{
    MessageHandler* handler = Velka::GameObject::s_MessageHandler;
    const int messageCount = handler != nullptr ? handler->GetMessageCount() : 0;
    // Every slot starts as a null method, meaning the class does not handle that message. The
    // fixed script messages come first and engine messages follow: engine message 5 sits at
    // kScriptMessageCount + 5.
    cache.methods.resize_initialized(size_t(kScriptMessageCount + messageCount), ScriptingMethodMono());

    std::vector<ScriptingMethodMono> all;
    WalkToEngineObject(cache.klass, [&](MonoClass* klass) { scripting_class_get_methods(klass, all); });
    // Reverse insertion: derived classes hide their bases, and within one
    // class the first declaration of a name wins.
    std::map<std::string, ScriptingMethodMono> byName;
    // The key is the bare name, so of several overloads one is kept and its signature is judged
    // later. Static methods are not entered, and a static method in a derived class does not hide
    // an instance method of that name in a base.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->isInstance)
            byName[scripting_method_get_name(*it)] = *it;

    const CommonScriptingClasses& common = Common();
    const char* className = NameOf(cache.klass);
    for (int index = 0; index < kScriptMessageCount; ++index)
    {
        const char* name = kScriptMessageNames[index];
        auto found = byName.find(name);
        if (found == byName.end())
            continue;
        ScriptingMethodMono method = found->second;
        const int parameters = scripting_method_get_param_count(method);
        // Relies on the state machine messages being the tail of the name table, with the two
        // machine messages last. The method found by name shows only that the name exists; the one
        // stored is looked up again with StateMachineBehaviour as the limit, and a null result
        // leaves the slot empty.
        if (index >= kStateEnter)
        {
            method = FindScriptingMethodBelow(name, cache.klass, common.StateMachineBehaviour);
            if (method.IsNull())
                continue;
            const int count = scripting_method_get_param_count(method);
            const bool machine = index >= kStateMachineEnter;
            MonoClass* state[4] = {common.Animator, common.AnimatorStateInfo, common.Int32, common.AnimatorControllerPlayable};
            MonoClass* stateMachine[3] = {common.Animator, common.Int32, common.AnimatorControllerPlayable};
            // Each callback has a short form and one with a trailing AnimatorControllerPlayable.
            // OnStateEnter is compared with Animator, AnimatorStateInfo and Int32 for three
            // parameters and also with the playable for four; OnStateMachineEnter has two or
            // three.
            const int shortForm = machine ? 2 : 3;
            bool accepted = true;
            if (count == shortForm || count == shortForm + 1)
                accepted = CheckMethodParameters(method, cache.klass, machine ? stateMachine : state, count, script);
            if (accepted)
                cache.methods[size_t(index)] = method;
            continue;
        }
        // These messages carry arguments, so they are handled before the rule below that refuses
        // parameters. OnSerializeNetworkView may leave out the second one: with one parameter only
        // BitStream is compared, while any other count is held to two, so a method with none is
        // reported as needing exactly two.
        if (index == kRenderImageFilter || index == kSerializeNetView || index == kNetworkInstantiate || index == kAudioFilterRead)
        {
            MonoClass* renderImage[2] = {common.RenderTexture, common.RenderTexture};
            MonoClass* network[2] = {common.BitStream, common.NetworkMessageInfo};
            MonoClass* instantiate[1] = {common.NetworkMessageInfo};
            MonoClass* audio[2] = {common.SingleArray, common.Int32};
            bool accepted = false;
            if (index == kRenderImageFilter)
                accepted = CheckMethodParameters(method, cache.klass, renderImage, 2, script);
            else if (index == kSerializeNetView)
                accepted = CheckMethodParameters(method, cache.klass, network, parameters == 1 ? 1 : 2, script);
            else if (index == kNetworkInstantiate)
                accepted = CheckMethodParameters(method, cache.klass, instantiate, 1, script);
            else
                accepted = CheckMethodParameters(method, cache.klass, audio, 2, script);
            if (accepted)
                cache.methods[size_t(index)] = method;
            continue;
        }
        if (parameters != 0)
        {
            LogScriptCacheMessage(VelkaStr("Script error (") + className + "): " + name + "() can not take parameters.", script);
            continue;
        }
        if (IsCoroutine(method))
        {
            // A coroutine Start goes only into the kCoroutineStart slot. The kStart pass skips it
            // silently, because the method is valid and merely belongs to the other slot; under
            // any other name, such as Update, it is logged and dropped. An ordinary Start reaches
            // the assignment below in both passes.
            if (index == kCoroutineStart || index == kCoroutineMain)
                cache.methods[size_t(index)] = method;
            else if (index != kStart && index != kMain)
                LogScriptCacheMessage(VelkaStr("Script error (") + className + "): " + name + "() can not be a coroutine.", script);
            continue;
        }
        cache.methods[size_t(index)] = method;
    }

    cache.receivesMouseEvents = false;
    // Only the presence of a name counts here; the signature is not looked at and nothing goes
    // into the table for it.
    for (const char* name : kScriptMouseMessageNames)
        cache.receivesMouseEvents = cache.receivesMouseEvents || byName.count(name) != 0;

    for (int message = 0; message < messageCount; ++message)
    {
        const MessageIdentifier identifier = handler->MessageIDToMessageIdentifier(message);
        // Messages not meant for scripts keep an empty slot, so the offset from message number to
        // slot holds for all of them.
        if ((identifier.m_Flags & MessageIdentifier::kMessageToScripts) == 0)
            continue;
        auto found = byName.find(identifier.m_Text);
        if (found != byName.end() && CheckEngineMessageParameters(found->second, message, script))
            cache.methods[size_t(kScriptMessageCount + message)] = found->second;
    }
}

// The class first, then its bases up to the engine's Object, each in
// declaration order: every instance method with the RPC attribute.
void RegisterRPCMethods(MonoClass* klass)
{
    MonoClass* rpc = Common().RPC;
    if (s_RPCRegistration == nullptr || rpc == nullptr)
        return;
    // A method that carries the attribute in both a derived class and its base is reported once
    // for each, so the callback can receive the same name twice.
    WalkToEngineObject(klass, [&](MonoClass* level) {
        std::vector<ScriptingMethodMono> methods;
        scripting_class_get_methods(level, methods);
        for (const ScriptingMethodMono& method : methods)
            if (method.isInstance && scripting_method_has_attribute(method, rpc))
                s_RPCRegistration(scripting_method_get_name(method));
    });
}

// The first matching reason wins. Null is tested first because the other tests need a class, and
// the refusals come before the base class tests: an abstract class derived from MonoBehaviour is
// reported as abstract, not as usable.
int DecideScriptType(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptTypeScriptMissing;
    if (scripting_class_is_abstract(klass))
        return kScriptTypeClassIsAbstract;
    // Covers both the open definition, such as Foo<T>, and a constructed one, such as Foo<int>.
    if (scripting_class_is_inflated(klass) || scripting_class_is_generic(klass))
        return kScriptTypeClassIsGeneric;
    const CommonScriptingClasses& common = Common();
    if (common.MonoBehaviour != nullptr && scripting_class_is_subclass_of(klass, common.MonoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (common.ScriptableObject != nullptr && scripting_class_is_subclass_of(klass, common.ScriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeNothingDerived;
}
}

// expected must hold at least count entries. klass is used only to name the class in messages. The
// first mismatch logs once and ends the check.
bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass* const* expected, int count, MonoScript* script)
{
    const char* className = NameOf(klass);
    const char* methodName = scripting_method_get_name(method);
    if (scripting_method_get_param_count(method) != count)
    {
        const VelkaStr header = Format("Script error (%s): %s.\n", className, methodName);
        LogScriptCacheMessage(
            Format("%sThe function must have exactly %i parameters.\n%s", header.c_str(), count, "The function will be ignored."), script);
        return false;
    }
    MonoClass* systemObject = Common().SystemObject;
    for (int i = 0; i < count; ++i)
    {
        MonoClass* parameter = ParameterClass(method, i);
        // A parameter declared as System.Object takes any argument. The null test keeps an
        // unresolved parameter from matching while SystemObject itself is null.
        if (parameter != nullptr && parameter == systemObject)
            continue;
        // The test runs from the argument to the parameter: a method may declare a base class of
        // what it is given, but not a class derived from it.
        if (expected[i] != nullptr && parameter != nullptr && scripting_class_is_subclass_of(expected[i], parameter))
            continue;
        VelkaStr message = Format("Script error(%s): %s.\n", className, methodName);
        message += "The function parameters have to be of type: ";
        // Lists the whole expected signature, not just the parameter that failed, for example
        // "RenderTexture and RenderTexture".
        for (int j = 0; j < count; ++j)
        {
            if (j != 0)
                message += " and ";
            message += NameOf(expected[j]);
        }
        message += ".\nThe function will be ignored.";
        LogScriptCacheMessage(message, script);
        return false;
    }
    return true;
}

// Decides whether a method can receive an engine message. No parameters is always fine, as a
// script may ignore the data; one parameter must fit the message's data type; more are refused.
// Without a message handler the data type is 0, so any parameter is refused.
bool CheckEngineMessageParameters(ScriptingMethodMono method, int messageID, MonoScript* script)
{
    MessageHandler* handler = Velka::GameObject::s_MessageHandler;
    const MessageIdentifier message =
        handler != nullptr ? handler->MessageIDToMessageIdentifier(messageID) : MessageIdentifier("", 0, nullptr, 0);
    const VelkaStr header = VelkaStr("Script error: ") + message.m_Text + "\n";
    const int parameters = scripting_method_get_param_count(method);
    if (parameters >= 2)
    {
        LogScriptCacheMessage(header + "The message must have 0 or 1 parameters.\nThe message will be ignored.", script);
        return false;
    }
    if (parameters == 0)
        return true;
    if (message.m_DataType == 0)
    {
        LogScriptCacheMessage(header + "The message may not have any parameters.\nThe message will be ignored.", script);
        return false;
    }
    const CommonScriptingClasses& common = Common();
    MonoClass* parameter = ParameterClass(method, 0);
    const int kind = message.m_DataType;
    bool accepted = parameter != nullptr && parameter == common.SystemObject;
    // A message may name its argument's managed type. That type is looked up in the engine image
    // and must be the very same class; a failed lookup falls through to the tests by data type.
    if (!accepted && parameter != nullptr && message.m_ScriptArgumentType != nullptr)
    {
        MonoImage* engine = GetScriptingEngineImage();
        accepted = engine != nullptr && parameter == scripting_class_from_name(engine, "VelkaEngine", message.m_ScriptArgumentType);
    }
    if (!accepted && parameter != nullptr)
    {
        switch (kind)
        {
        case kMessageDataCollision: accepted = parameter == common.Collision; break;
        case kMessageDataCollision2D: accepted = parameter == common.Collision2D; break;
        case kMessageDataScriptObject: accepted = true; break;
        case kMessageDataBool: accepted = parameter == common.Boolean; break;
        case kMessageDataInt: accepted = parameter == common.Int32; break;
        case kMessageDataFloat: accepted = parameter == common.Single; break;
        default:
            // Values between 0 and kMessageDataInt without a case of their own are native class
            // IDs. The parameter's managed class is mapped to its native ID, with a negative
            // result meaning there is none, and is accepted when the message's class derives from
            // it, so a script may ask for a base component type.
            if (kind > 0 && kind < kMessageDataInt)
            {
                const int parameterClassID = Scripting::NativeClassIDForScriptingClass(parameter);
                accepted = parameterClassID >= 0 && Object::IsDerivedFromClassID(kind, parameterClassID);
            }
            break;
        }
    }
    if (accepted)
        return true;
    // From here on only the text of the message is chosen. For a native class ID the name comes
    // from the class registry, for other kinds from the message's own type name, and it stays
    // blank if there is none.
    const char* typeName = "";
    if (kind == kMessageDataCollision)
        typeName = "Collision";
    else if (kind == kMessageDataCollision2D)
        typeName = "Collision2D";
    else if (kind > 0 && kind < kMessageDataInt)
        typeName = Object::ClassIDToString(kind);
    else if (message.m_ScriptArgumentType != nullptr)
        typeName = message.m_ScriptArgumentType;
    LogScriptCacheMessage(
        header + "This message parameter has to be of type: " + (typeName ? typeName : "") + "\nThe message will be ignored.", script);
    return false;
}

// Always builds a new cache, without looking for an existing one. The script is used only as the
// context of logged messages, and the caller takes its reference with Retain.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const VelkaStr& identifier, MonoScript* script)
{
    void* memory = VELKA_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoScriptCache), alignof(MonoScriptCache));
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->klass = klass;
    cache->classHash = HashScriptingClassIdentifier(identifier);
    cache->scriptType = DecideScriptType(klass);
    // An unusable class gets a cache with only the class, hash and type set. Its method table was
    // never sized, so code must check scriptType before indexing methods.
    if (!IsValidScriptType(cache->scriptType))
        return cache;
    BuildScriptMethodTable(*cache, script);
    RegisterRPCMethods(klass);
    const CommonScriptingClasses& common = Common();
    // Each attribute or base class is tested for null first, so a flag is false when the class it
    // depends on is not available.
    cache->isStateMachineBehaviour =
        common.StateMachineBehaviour != nullptr && scripting_class_is_subclass_of(klass, common.StateMachineBehaviour);
    cache->isSharedBetweenAnimators =
        common.SharedBetweenAnimatorsAttribute != nullptr && scripting_class_has_attribute(klass, common.SharedBetweenAnimatorsAttribute);
    return cache;
}

MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool, MonoScript* script)
{
    // All scripts whose class is missing use the one identifier "ClassNotFound" and can therefore
    // share a single cache.
    const VelkaStr identifier = klass != nullptr ? GetScriptingClassIdentifier(klass) : VelkaStr("ClassNotFound");
    // Without a manager there is nowhere to look, and each call returns a separate cache. On a hit
    // the methods are not checked again, so signature errors are logged for the script that caused
    // the build and not for later ones of the same class.
    if (ScriptingManager* manager = GetScriptingManager())
        if (MonoScriptCache* cache = manager->GetMonoScriptCache(HashScriptingClassIdentifier(identifier)))
            return cache;
    return CreateMonoScriptCache(klass, identifier, script);
}
