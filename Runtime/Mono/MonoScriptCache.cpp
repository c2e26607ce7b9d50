#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingAssemblyAPI.h"

VelkaStr FormatScriptTypeMessage(int type, const VelkaStr& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (type)
    {
        case kScriptTypeNotInitialized: return Format("The class named '%s' is not yet initialized!", name);
        case kScriptTypeNothingDerived:
            return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptTypeClassNotFound: return Format("The class named '%s' does not exist!", name);
        case kScriptTypeClassIsAbstract:
            return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeClassIsInterface:
            return Format("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptTypeClassIsGeneric:
            return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptTypeScriptMissing: return "The referenced script on this Behaviour is missing!";
        default: return VelkaStr();
    }
}

uint32_t HashScriptingClassIdentifier(const VelkaStr& identifier)
{
    return MurmurHash2(identifier.data(), identifier.size(), kScriptCacheHashSeed);
}

void MonoScriptCache::Retain()
{
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~MonoScriptCache();
        VELKA_FREE(kMemScriptManager, this);
        return;
    }
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->NotifyScriptCacheRelease(classHash);
}

namespace
{
int DecideScriptType(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptTypeScriptMissing;
    if (scripting_class_is_abstract(klass))
        return kScriptTypeClassIsAbstract;
    if (scripting_class_is_inflated(klass) || scripting_class_is_generic(klass))
        return kScriptTypeClassIsGeneric;
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->MonoBehaviour != nullptr && scripting_class_is_subclass_of(klass, common->MonoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (common != nullptr && common->ScriptableObject != nullptr &&
        scripting_class_is_subclass_of(klass, common->ScriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeNothingDerived;
}
}

MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const VelkaStr& identifier, MonoScript*)
{
    void* memory = VELKA_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoScriptCache), alignof(MonoScriptCache));
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->klass = klass;
    cache->classHash = HashScriptingClassIdentifier(identifier);
    cache->scriptType = DecideScriptType(klass);
    return cache;
}

MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool, MonoScript* script)
{
    const VelkaStr identifier = klass != nullptr ? GetScriptingClassIdentifier(klass) : VelkaStr("ClassNotFound");
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        if (MonoScriptCache* cache = manager->GetMonoScriptCache(HashScriptingClassIdentifier(identifier)))
            return cache;
    return CreateMonoScriptCache(klass, identifier, script);
}
