#pragma once
// The shared, counted record of one script class: the class, the hash of its
// identifier that keys it in the scripting manager's registry, what kind of
// script the class is and, for usable classes, the table of callback methods
// (28 fixed callbacks, then one entry per engine message). Built once per
// class identifier; a badly declared callback is reported once, while the
// table is built, and its entry stays empty.
//
// Threading: built and looked up on the main thread or on a loading thread
// that resolves a script (the registry takes a lock); the count changes
// atomically from any thread.
// Ownership: a cache is created with count 1, which stands for its registry
// entry; users Retain and Release it, and the last Release frees it.
// Errors: a missing class gives a cache of type -7; bad declarations are
// logged (mode 0x804) against the script and the MonoManager.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingThunks.h"

class MonoScript;

enum ScriptType : int
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeValid = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNothingDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7,
};
inline bool IsValidScriptType(int type) { return type >= 0 && type <= 2; }
// The user-facing text for a type code ("Unknown" for an empty name); empty
// for the usable codes and for codes that are not listed.
VelkaStr FormatScriptTypeMessage(int type, const VelkaStr& className);

// The key the registry stores under: MurmurHash2 of the identifier, seed
// 0xd00dd00d.
uint32_t HashScriptingClassIdentifier(const VelkaStr& identifier);
inline constexpr uint32_t kScriptCacheHashSeed = 0xd00dd00du;

// The fixed callbacks' indices in the method table; engine message N is at
// kScriptMessageCount + N.
enum ScriptMessageIndex : int
{
    kUpdate = 0,
    kLateUpdate,
    kFixedUpdate,
    kAwake,
    kStart,
    kMain,
    kRenderObject,
    kAddToManager,
    kRemoveFromManager,
    kRemoveFromManagerInternal,
    kCoroutineStart,
    kCoroutineMain,
    kRenderImageFilter,
    kDrawGizmos,
    kGUI,
    kValidateProperties,
    kSerializeNetView,
    kNetworkInstantiate,
    kOnDestroy,
    kAudioFilterRead,
    kDidApplyAnimationProperties,
    kStateEnter,
    kStateExit,
    kStateUpdate,
    kStateMove,
    kStateIK,
    kStateMachineEnter,
    kStateMachineExit,
    kScriptMessageCount
};
static_assert(kScriptMessageCount == 28, "the method table starts with 28 fixed callbacks");
// The method name looked up for a fixed index.
const char* GetScriptMessageName(int index);

// The messages the mouse-event step sends to the objects under the mouse.
inline constexpr const char* kScriptMouseMessageNames[] = {"OnMouseEnter", "OnMouseOver",       "OnMouseExit", "OnMouseDown",
                                                           "OnMouseUp",    "OnMouseUpAsButton", "OnMouseDrag"};

struct MonoScriptCache
{
    std::atomic<int> refCount{1};
    MonoClass* klass = nullptr;
    dynamic_array<ScriptingMethodMono> methods{kMemDynamicArray};
    int scriptType = kScriptTypeNotInitialized;
    uint32_t classHash = 0;
    bool isStateMachineBehaviour = false;
    bool isSharedBetweenAnimators = false;
    // The class handles one of the mouse messages (OnMouseDown ...).
    bool receivesMouseEvents = false;
    // The field-serialization cache; built and owned by the field transfer.
    void* serializationCache = nullptr;
    // GetFrameThunk's answers, by index, and which of them are made.
    mutable ScriptingVoidThunk frameThunks[3] = {};
    mutable uint8_t frameThunksMade = 0;

    MonoScriptCache() = default;
    ~MonoScriptCache();
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;

    ScriptingMethodMono GetMethod(int index) const
    {
        return size_t(index) < methods.size() ? methods[size_t(index)] : ScriptingMethodMono();
    }

    // The direct entry point of a per-frame callback (kUpdate, kLateUpdate
    // or kFixedUpdate), made when first asked for; null when there is none.
    // Main thread only.
    ScriptingVoidThunk GetFrameThunk(int index) const
    {
        const unsigned bit = 1u << index;
        if ((frameThunksMade & bit) == 0)
        {
            frameThunks[index] = GetScriptingVoidThunk(GetMethod(index));
            frameThunksMade = uint8_t(frameThunksMade | bit);
        }
        return frameThunks[index];
    }

    // Atomic increment, then registration (the first cache of a hash stays).
    void Retain();
    // Atomic decrement: the last reference frees the cache, any other tells
    // the registry, which drops its entry once only it holds the cache.
    void Release();
};

// The identifier is GetScriptingClassIdentifier of the class ("ClassNotFound"
// for null); a registered cache of its hash is returned, else a new one
// (count 1). The caller retains the result. script is the context object of
// the messages that the method checks log; editor is not used (a player
// builds no editor callbacks).
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool editor, MonoScript* script);
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const VelkaStr& identifier, MonoScript* script);

// Told the name of every instance method carrying the "RPC" attribute when a
// script class's cache is built (the legacy networking installs it). Null:
// nothing is reported.
using RPCRegistrationCallback = void (*)(const char* methodName);
void SetRPCRegistrationCallback(RPCRegistrationCallback callback);

// Frees a field-serialization cache when its owner goes; set by the field
// transfer. Null: there is nothing to free.
using ScriptSerializationCacheDestroyer = void (*)(void* cache);
void SetScriptSerializationCacheDestroyer(ScriptSerializationCacheDestroyer destroyer);

// The parameter checks of the table, exposed for their texts.
bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass* const* expected, int count, MonoScript* script);
bool CheckEngineMessageParameters(ScriptingMethodMono method, int messageID, MonoScript* script);
