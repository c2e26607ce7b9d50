#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
IPersistentManager* s_PersistentManagerStandIn = nullptr;
SerializeHooks s_Hooks;
}

const SerializeHooks& GetSerializeHooks() { return s_Hooks; }
// Replaces the whole set at once; references from GetSerializeHooks see the new values.
void SetSerializeHooks(const SerializeHooks& hooks) { s_Hooks = hooks; }

IPersistentManager* GetIPersistentManager()
{
    if (s_PersistentManagerStandIn != nullptr)
        return s_PersistentManagerStandIn;
    return GetPersistentManagerPtr();
}

IPersistentManager* SetIPersistentManagerStandIn(IPersistentManager* standIn)
{
    IPersistentManager* previous = s_PersistentManagerStandIn;
    s_PersistentManagerStandIn = standIn;
    return previous;
}

IScriptingBridge* GetIScriptingBridge() { return s_Hooks.scriptingBridge; }
IScriptComponentBridge* GetIScriptComponentBridge() { return s_Hooks.scriptComponentBridge; }
