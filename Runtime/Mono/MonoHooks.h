#pragma once
// What the scripting runtime asks of the player shell: quitting, the
// cursor image, the crash handler, the native plug-ins and the player
// loop's frame rate and background running, the primitive shapes.
// Threading: set on the main thread at start-up and shutdown; read on it
// (crashSignals once, when the root domain starts).
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

class Texture2D;
struct MonoObject;
namespace Velka
{
class GameObject;
}

struct MonoHooks
{
    // Application.Quit: asks the player to quit after the frame. Null: the
    // request is logged and dropped.
    void (*applicationQuit)() = nullptr;
    // Puts the crash handler back in front of the runtime's own signal
    // handlers and signal stack, once the root domain exists. Null: the
    // runtime's handlers stay in front.
    void (*crashSignals)() = nullptr;
    // Cursor.SetCursor: texture (null: the default cursor), hot spot, mode.
    // Null: the request is dropped.
    void (*setCursor)(Texture2D* texture, float hotspotX, float hotspotY, int mode) = nullptr;
    // A platform-invoke library name to a native plug-in's path, loaded as a
    // plug-in; null or empty when no plug-in has the name. Called on the
    // thread that resolves the native call. Null: names are looked for in
    // the runtime's library folder only.
    const char* (*nativePluginPath)(const char* name) = nullptr;
    // The managed Collision of a collision message's record (message data
    // type 100004), made by the 3D physics module. Null: scripts get null.
    MonoObject* (*collisionToManaged)(void* record) = nullptr;
    // The managed Collision2D of a 2D collision message's queued contact
    // (message data type 100007), made by the 2D physics module. Null:
    // scripts get null.
    MonoObject* (*collision2DToManaged)(void* queuedContact) = nullptr;
    // Cursor.visible and Cursor.lockState (0 none, 1 locked, 2 confined),
    // the screen manager's. Null: visible and not locked; sets are dropped.
    bool (*getCursorVisible)() = nullptr;
    void (*setCursorVisible)(bool visible) = nullptr;
    int (*getCursorLockState)() = nullptr;
    void (*setCursorLockState)(int mode) = nullptr;
    // Application.targetFrameRate (-1: none, stored as given) and
    // runInBackground, the player loop's. Null: -1 and false; sets are dropped.
    int (*getTargetFrameRate)() = nullptr;
    void (*setTargetFrameRate)(int rate) = nullptr;
    bool (*getRunInBackground)() = nullptr;
    void (*setRunInBackground)(bool run) = nullptr;
    // GameObject.CreatePrimitive: a new primitive game object of a kind (0
    // sphere … 5 quad), null for any other kind; the mesh renderers' shapes.
    // Null: scripts get null.
    Velka::GameObject* (*createPrimitive)(int kind) = nullptr;
};

inline constexpr HookEntry kMonoHookEntries[] = {
    VELKA_HOOK(MonoHooks, applicationQuit),    VELKA_HOOK(MonoHooks, crashSignals),       VELKA_HOOK(MonoHooks, setCursor),
    VELKA_HOOK(MonoHooks, nativePluginPath),   VELKA_HOOK(MonoHooks, collisionToManaged), VELKA_HOOK(MonoHooks, collision2DToManaged),
    VELKA_HOOK(MonoHooks, getCursorVisible),   VELKA_HOOK(MonoHooks, setCursorVisible),   VELKA_HOOK(MonoHooks, getCursorLockState),
    VELKA_HOOK(MonoHooks, setCursorLockState), VELKA_HOOK(MonoHooks, getTargetFrameRate), VELKA_HOOK(MonoHooks, setTargetFrameRate),
    VELKA_HOOK(MonoHooks, getRunInBackground), VELKA_HOOK(MonoHooks, setRunInBackground), VELKA_HOOK(MonoHooks, createPrimitive),
};
static_assert(HookEntriesCoverTable(kMonoHookEntries, sizeof(MonoHooks)));

const MonoHooks& GetMonoHooks();
void SetMonoHooks(const MonoHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(MonoHooks, GetMonoHooks, SetMonoHooks);

// The scripting runtime's answers to the libraries below:
// the object model's GC handles, wrapper fields and script components, the
// behaviour binding and script names of loaded files, the wake order of
// scripts, delayed destruction, the initialise-on-load calls, managed
// exceptions, the unused-asset walk and the loading thread's domain. Each
// entry answers as if no runtime existed until the root domain starts and
// after it stops.
std::span<const HookRow> MonoHookRows();
// The library's wiring that is no table entry: the liveness walk's sources
// of script images and live wrappers (its own setters).
void InstallMonoSteps();
void UninstallMonoSteps();
