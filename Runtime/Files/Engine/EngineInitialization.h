#pragma once
// The data side of engine start-up and shutdown: InitializeEngineNoGraphics
// (classes, modules and the background services, before any window),
// InitializeEngineGraphics (the device and what needs it) and CleanupEngine
// (every object, then the services), with the resource-loading entry
// points that sit beside them.
//
// Steps owned by subsystems above this library or outside the player
// (render textures, the screen manager and displays, shaders and materials,
// cursors, text rendering, audio) are hooks; a null hook is a step that does
// nothing. The order of the steps is fixed here.
//
// Threading: main thread only. CleanupAllObjects holds the object lock
// from its fourth step to its end.
// Ownership: the engine owns what these functions create until
// CleanupEngine; the graphics device belongs to the device layer.
// Errors: InitializeEngineGraphics answers false, with nothing else done,
// when no device could be created; a later call tries again.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"

class Object;
struct MonoObject;

struct EngineDataHooks
{
    // InitializeEngineNoGraphics. registerAllClasses: every core and module
    // class (default: the classes of this tree).
    void (*registerAllClasses)() = nullptr;
    void (*createRenderTexturePool)() = nullptr;
    void (*createScreenManager)() = nullptr;
    void (*enumerateDisplayDevices)() = nullptr;

    // InitializeEngineGraphics (the device itself comes from
    // InitializeGfxDevice and its selection sources).
    void (*initializeShaderTables)() = nullptr;
    void (*loadErrorShader)() = nullptr;
    // Given the graphics settings of slot 6.
    void (*warmUpPreloadedShaders)(Object& graphicsSettings) = nullptr;
    void (*clearSceneIntermediateRenderers)() = nullptr;

    // CleanupEngine.
    void (*gfxDeviceShutdownNotification)() = nullptr;
    void (*deleteSharedVertexBuffers)() = nullptr;
    void (*destroyRenderTexturePool)() = nullptr;
    void (*releaseErrorShader)() = nullptr;
    void (*destroyCursors)() = nullptr;
    void (*destroyScreenManager)() = nullptr;

    // CleanupAllObjects, under the object lock.
    void (*cleanupTextRendering)() = nullptr;
    void (*destroyPooledRenderTextures)() = nullptr;
    void (*forgetGrabPassTextures)() = nullptr;
    void (*clearMaterialProperties)() = nullptr;
    void (*waitForScreenshotWriter)() = nullptr;

    // The replacement of the scenes on a single load: the audio module's
    // scene change (before the old objects go); the free temporary render
    // textures destroyed, the messages logged once forgotten, and a full
    // collection of the scripting runtime (after the new scene woke).
    void (*audioSceneChange)() = nullptr;
    void (*collectFreeRenderTextures)() = nullptr;
    void (*clearLoggedOnceMessages)() = nullptr;
    void (*collectScriptingGarbage)() = nullptr;
};

inline constexpr HookEntry kEngineDataHookEntries[] = {
    VELKA_HOOK(EngineDataHooks, registerAllClasses),
    VELKA_HOOK(EngineDataHooks, createRenderTexturePool),
    VELKA_HOOK(EngineDataHooks, createScreenManager),
    VELKA_HOOK(EngineDataHooks, enumerateDisplayDevices),
    VELKA_HOOK(EngineDataHooks, initializeShaderTables),
    VELKA_HOOK(EngineDataHooks, loadErrorShader),
    VELKA_HOOK(EngineDataHooks, warmUpPreloadedShaders),
    VELKA_HOOK(EngineDataHooks, clearSceneIntermediateRenderers),
    VELKA_HOOK(EngineDataHooks, gfxDeviceShutdownNotification),
    VELKA_HOOK(EngineDataHooks, deleteSharedVertexBuffers),
    VELKA_HOOK(EngineDataHooks, destroyRenderTexturePool),
    VELKA_HOOK(EngineDataHooks, releaseErrorShader),
    VELKA_HOOK(EngineDataHooks, destroyCursors),
    VELKA_HOOK(EngineDataHooks, destroyScreenManager),
    VELKA_HOOK(EngineDataHooks, cleanupTextRendering),
    VELKA_HOOK(EngineDataHooks, destroyPooledRenderTextures),
    VELKA_HOOK(EngineDataHooks, forgetGrabPassTextures),
    VELKA_HOOK(EngineDataHooks, clearMaterialProperties),
    VELKA_HOOK(EngineDataHooks, waitForScreenshotWriter),
    VELKA_HOOK(EngineDataHooks, audioSceneChange),
    VELKA_HOOK(EngineDataHooks, collectFreeRenderTextures),
    VELKA_HOOK(EngineDataHooks, clearLoggedOnceMessages),
    VELKA_HOOK(EngineDataHooks, collectScriptingGarbage),
};
static_assert(HookEntriesCoverTable(kEngineDataHookEntries, sizeof(EngineDataHooks)));

void SetEngineDataHooks(const EngineDataHooks& hooks);
const EngineDataHooks& GetEngineDataHooks();
VELKA_HOOK_TABLE_ACCESS(EngineDataHooks, GetEngineDataHooks, SetEngineDataHooks);

// The engine data side's answers to the libraries below: the scene
// replacement of single loads and the collection of unused assets.
std::span<const HookRow> FilesEngineHookRows();

// The classes of the engine's own libraries (the default of
// registerAllClasses; a replacement may call it and add its own).
void RegisterCoreEngineClasses();

// Always true. The global managers are loaded afterwards by the player.
bool InitializeEngineNoGraphics();
// True at once when already done; false when no device could be created.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
void CleanupEngine();
// Destroys every object, game objects first, the managers last; nothing
// is alive afterwards and every manager slot is empty.
void CleanupAllObjects();

// Deletes the loaded objects of a serialized file at once and forgets the
// file's other instance IDs (an asset bundle unloaded with its objects).
void UnloadAllObjectsOfFile(const VelkaStr& path);
