#pragma once
// The shared, counted record of one script class: the class, the hash of its
// identifier that keys it in the scripting manager's registry, and what kind
// of script the class is. Built once per class identifier; the callback
// table comes with the script components.
//
// Threading: built and looked up on the main thread or on a loading thread
// that resolves a script (the registry takes a lock); the count changes
// atomically from any thread.
// Ownership: a cache is created with count 1, which stands for its registry
// entry; users Retain and Release it, and the last Release frees it.
// Errors: none; a missing class gives a cache of type -7.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"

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

struct MonoScriptCache
{
    std::atomic<int> refCount{1};
    MonoClass* klass = nullptr;
    int scriptType = kScriptTypeNotInitialized;
    uint32_t classHash = 0;
    bool isStateMachineBehaviour = false;
    bool isSharedBetweenAnimators = false;

    // Atomic increment, then registration (the first cache of a hash stays).
    void Retain();
    // Atomic decrement: the last reference frees the cache, any other tells
    // the registry, which drops its entry once only it holds the cache.
    void Release();
};

// The identifier is GetScriptingClassIdentifier of the class ("ClassNotFound"
// for null); a registered cache of its hash is returned, else a new one
// (count 1). The caller retains the result. script and editor are not used
// until the callback table is built here.
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool editor, MonoScript* script);
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const VelkaStr& identifier, MonoScript* script);
