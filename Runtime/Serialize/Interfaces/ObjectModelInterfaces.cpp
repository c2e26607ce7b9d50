#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"

namespace
{
IPersistentManager* s_PersistentManager = nullptr;
IScriptingBridge* s_ScriptingBridge = nullptr;
}

IPersistentManager* GetIPersistentManager() { return s_PersistentManager; }
void SetIPersistentManager(IPersistentManager* manager) { s_PersistentManager = manager; }
IScriptingBridge* GetIScriptingBridge() { return s_ScriptingBridge; }
void SetIScriptingBridge(IScriptingBridge* bridge) { s_ScriptingBridge = bridge; }
