/*
 * Keeps the installed script component bridge in one unowned pointer, null until the setter stores
 * one.
 */
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

namespace
{
IScriptComponentBridge* s_ScriptComponentBridge = nullptr;
}

IScriptComponentBridge* GetIScriptComponentBridge() { return s_ScriptComponentBridge; }
void SetIScriptComponentBridge(IScriptComponentBridge* bridge) { s_ScriptComponentBridge = bridge; }
