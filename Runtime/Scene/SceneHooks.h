#pragma once
// What the scene library asks of the libraries above it: the scripting
// runtime, the graphics device, the screen, the native plug-in loader, and
// the subsystems that are not part of the player (textures, VR,
// sprites, the user interface).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread (the unused-asset walk reads its entries on its own thread
// while the main thread waits for it).
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

class Behaviour;
class GarbageCollectorThreadState;
struct BehaviourDirectCall;
enum BehaviourPass : int;
class IQualityPreferences;
class IRuntimeInitializeScripting;
class Object;
class RectTransform;
struct RectTransformSpriteInfo;
struct ScreenResolutionRequest;
struct Vector2f;
namespace Velka
{
class GameObject;
}

enum ScriptingExceptionKind : int
{
    kScriptingNullReferenceException = 0,
    kScriptingEngineException = 1,
};

// What the player settings ask of the graphics device and the cursor.
struct PlayerSettingsHooks
{
    // Null: no device.
    bool (*graphicsDeviceExists)() = nullptr;
    // Texture instance ID 0 selects the system arrow cursor. Null: the
    // cursor is left alone.
    void (*setDefaultCursor)(int textureInstanceID, const Vector2f& hotspot) = nullptr;
};

// What applying a quality level reaches: texture limits, the LOD group
// manager, the screen and the VR device. Null entries do nothing; no LOD
// group manager and no VR device are assumed.
struct QualitySettingsHooks
{
    void (*setAnisoLimit)(int mode) = nullptr;
    void (*setMasterTextureLimit)(int limit, bool reload) = nullptr;
    bool (*lodGroupManagerExists)() = nullptr;
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int level) = nullptr;
    // The pending request, each part taken from the current screen when
    // nothing is pending. Null: an empty request.
    ScreenResolutionRequest (*pendingOrCurrentResolution)() = nullptr;
    void (*requestResolution)(const ScreenResolutionRequest& request) = nullptr;
    bool (*vrDeviceInstalled)() = nullptr;
    void (*vrScreenSettingsChanged)() = nullptr;
};

// What the scripting runtime adds to the collection of unused assets:
// markManagedRoots reports what static fields reach; markScriptObject walks
// a script object and what its managed instance reaches (it replaces the
// transfer walk of class 114); endManagedWalk ends the walk once marking is
// done; willUnloadScriptObject tells a script object that goes. Null: a run
// that asks to walk managed objects marks nothing managed and walks script
// objects by their transfer.
struct UnusedAssetScriptingHooks
{
    void (*markManagedRoots)(GarbageCollectorThreadState& state) = nullptr;
    void (*markScriptObject)(Object& behaviour, GarbageCollectorThreadState& state) = nullptr;
    void (*endManagedWalk)(GarbageCollectorThreadState& state) = nullptr;
    void (*willUnloadScriptObject)(Object& behaviour) = nullptr;
};

struct SceneHooks
{
    PlayerSettingsHooks playerSettings;
    QualitySettingsHooks quality;
    UnusedAssetScriptingHooks unusedAssets;
    // Where the chosen quality level is remembered. Null: in memory.
    IQualityPreferences* qualityPreferences = nullptr;
    // Raises a managed exception; does not return. Null: the message is
    // logged as an error and the caller goes on with its safe value.
    void (*raiseScriptingException)(ScriptingExceptionKind kind, const char* message) = nullptr;
    // Object.Destroy with a delay, when it is due. Null: nothing is destroyed.
    void (*delayedDestroy)(Object* object) = nullptr;
    // The scripting runtime's side of the initialise-on-load methods. Null:
    // none runs.
    IRuntimeInitializeScripting* runtimeInitializeScripting = nullptr;
    // Loads a native plug-in by name. Null: nothing is loaded.
    bool (*loadNativePlugin)(const char* name) = nullptr;
    // The engine-side reapply of a rect transform's driven properties.
    // Null: nothing is reapplied.
    void (*reapplyDrivenProperties)(RectTransform& rect) = nullptr;
    // The sprite that a sprite renderer on the game object shows, for
    // SmartReset; false when it has none. Null: no sprite renderers.
    bool (*spriteInfo)(Velka::GameObject& gameObject, RectTransformSpriteInfo& info) = nullptr;
    // Told of every game object destroyed and renamed. Null: nobody is told.
    void (*gameObjectDestroyed)(Velka::GameObject* gameObject) = nullptr;
    void (*gameObjectRenamed)(Velka::GameObject* gameObject) = nullptr;
    // Describes the direct call of a behaviour that has them
    // (Behaviour::HasDirectCalls) for a pass; false: the pass calls the
    // behaviour's method. Null: every pass calls the method.
    bool (*describeDirectCall)(Behaviour& behaviour, BehaviourPass pass, BehaviourDirectCall& call) = nullptr;
};

inline constexpr HookEntry kSceneHookEntries[] = {
    VELKA_HOOK(SceneHooks, playerSettings.graphicsDeviceExists),
    VELKA_HOOK(SceneHooks, playerSettings.setDefaultCursor),
    VELKA_HOOK(SceneHooks, quality.setAnisoLimit),
    VELKA_HOOK(SceneHooks, quality.setMasterTextureLimit),
    VELKA_HOOK(SceneHooks, quality.lodGroupManagerExists),
    VELKA_HOOK(SceneHooks, quality.setLODBias),
    VELKA_HOOK(SceneHooks, quality.setMaximumLODLevel),
    VELKA_HOOK(SceneHooks, quality.pendingOrCurrentResolution),
    VELKA_HOOK(SceneHooks, quality.requestResolution),
    VELKA_HOOK(SceneHooks, quality.vrDeviceInstalled),
    VELKA_HOOK(SceneHooks, quality.vrScreenSettingsChanged),
    VELKA_HOOK(SceneHooks, unusedAssets.markManagedRoots),
    VELKA_HOOK(SceneHooks, unusedAssets.markScriptObject),
    VELKA_HOOK(SceneHooks, unusedAssets.endManagedWalk),
    VELKA_HOOK(SceneHooks, unusedAssets.willUnloadScriptObject),
    VELKA_HOOK(SceneHooks, qualityPreferences),
    VELKA_HOOK(SceneHooks, raiseScriptingException),
    VELKA_HOOK(SceneHooks, delayedDestroy),
    VELKA_HOOK(SceneHooks, runtimeInitializeScripting),
    VELKA_HOOK(SceneHooks, loadNativePlugin),
    VELKA_HOOK(SceneHooks, reapplyDrivenProperties),
    VELKA_HOOK(SceneHooks, spriteInfo),
    VELKA_HOOK(SceneHooks, gameObjectDestroyed),
    VELKA_HOOK(SceneHooks, gameObjectRenamed),
    VELKA_HOOK(SceneHooks, describeDirectCall),
};
static_assert(HookEntriesCoverTable(kSceneHookEntries, sizeof(SceneHooks)));

const SceneHooks& GetSceneHooks();
void SetSceneHooks(const SceneHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(SceneHooks, GetSceneHooks, SetSceneHooks);

// The scene library's answers to the libraries below: the player settings'
// colour space, log choice, company and product; the wake order of
// transforms and the repair of loaded scenes.
std::span<const HookRow> SceneHookRows();
