#pragma once
// The scripting side behind the interfaces that lower layers call through
// (rows of MonoHookRows, MonoHooks.h): the object model's GC
// handles and wrapper fields, the script component questions of adding and
// destroying components, the initialise-on-load table's class lookup and
// static calls.
// Threading: main thread.
class IScriptComponentBridge;

IScriptComponentBridge& GetScriptComponentBridge();
// GC handles taken for engine objects through the bridge and not yet freed.
int GetLiveScriptingHandleCount();
