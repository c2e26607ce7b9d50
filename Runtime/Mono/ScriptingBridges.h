#pragma once
// Installs the scripting side behind the interfaces that lower layers call
// through: the object model's GC handles and wrapper fields, the script
// component questions of adding and destroying components, the
// initialise-on-load table's class lookup and static calls, the persistent
// manager's behaviour binding, the serialized file's script names and the
// awake queue's script execution order. Installed by the script
// component's class initialisation, removed by its cleanup.
// Threading: main thread, during start-up and shutdown.
class IScriptComponentBridge;

void InstallScriptingBridges();
void UninstallScriptingBridges();
IScriptComponentBridge& GetScriptComponentBridge();
// GC handles taken for engine objects through the bridge and not yet freed.
int GetLiveScriptingHandleCount();
