#pragma once
// What the object model and the serialized files ask of the libraries above
// them: the scripting runtime's bridges, the scene library's repairs and
// the Direct3D back ends' plug-in interfaces.
// Threading: set on the main thread at start-up and shutdown; read on the
// main and the loading threads while they run.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"

class AwakeFromLoadQueue;
class IScriptComponentBridge;
class IScriptingBridge;
class Object;
struct IVelkaGraphicsD3D9;
struct IVelkaGraphicsD3D11;
struct IVelkaGraphicsD3D12;

struct SerializeHooks
{
    // The scripting runtime's object services (wrappers, handles). Null:
    // objects have no script side.
    IScriptingBridge* scriptingBridge = nullptr;
    // Script classes and script components. Null: no script class is known.
    IScriptComponentBridge* scriptComponentBridge = nullptr;
    // Names the script of a behaviour for the layout-mismatch message; false
    // when the script is unknown. Null: the message names no script.
    bool (*scriptName)(Object& behaviour, VelkaStr& className) = nullptr;
    // Binds a produced behaviour to its script object (null when the script
    // is not available). Null: behaviours stay unbound.
    void (*bindBehaviourScript)(Object& behaviour, int scriptInstanceID, Object* script) = nullptr;
    // Runs once per integrated load, after its objects are read and
    // registered and before any is woken: the scene library repairs what the
    // load left inconsistent. Null: nothing is checked.
    void (*checkLoadedObjects)(AwakeFromLoadQueue& loaded) = nullptr;
    // The wake order of loaded objects: whether a transform has a parent,
    // and a script's execution order. Null: every transform is a root and
    // every script has order 0.
    bool (*transformHasParent)(Object& transform) = nullptr;
    int (*scriptExecutionOrder)(Object& behaviour) = nullptr;
    // Told the instance ID of every object destroyed. Null: nobody is told.
    void (*objectDestroyed)(int instanceID) = nullptr;
    // A Direct3D back end's answers to the native plug-ins' queries of its
    // interface while its device exists (not owned). Null: every query
    // answers null, 0 or false.
    const IVelkaGraphicsD3D9* direct3D9 = nullptr;
    const IVelkaGraphicsD3D11* direct3D11 = nullptr;
    const IVelkaGraphicsD3D12* direct3D12 = nullptr;
};

inline constexpr HookEntry kSerializeHookEntries[] = {
    VELKA_HOOK(SerializeHooks, scriptingBridge),
    VELKA_HOOK(SerializeHooks, scriptComponentBridge),
    VELKA_HOOK(SerializeHooks, scriptName),
    VELKA_HOOK(SerializeHooks, bindBehaviourScript),
    VELKA_HOOK(SerializeHooks, checkLoadedObjects),
    VELKA_HOOK(SerializeHooks, transformHasParent),
    VELKA_HOOK(SerializeHooks, scriptExecutionOrder),
    VELKA_HOOK(SerializeHooks, objectDestroyed),
    VELKA_HOOK(SerializeHooks, direct3D9),
    VELKA_HOOK(SerializeHooks, direct3D11),
    VELKA_HOOK(SerializeHooks, direct3D12),
};
static_assert(HookEntriesCoverTable(kSerializeHookEntries, sizeof(SerializeHooks)));

const SerializeHooks& GetSerializeHooks();
void SetSerializeHooks(const SerializeHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(SerializeHooks, GetSerializeHooks, SetSerializeHooks);
