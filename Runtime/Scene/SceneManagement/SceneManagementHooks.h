#pragma once
// What the scene-management library asks of subsystems outside the player:
// the physics module's mesh cooking, the 2D physics module's ray test of
// mouse events and the player shell's screen.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

class IPhysicsMeshCooking;
class IScriptScreen;
class Ray;
namespace Velka
{
class GameObject;
}

struct SceneManagementHooks
{
    // Cooks collision meshes. Null: no mesh is cooked.
    IPhysicsMeshCooking* physicsMeshCooking = nullptr;
    // The game object of the first 2D collider on the ray (direction of
    // length 1) within distance and layerMask. Null: mouse events hit no 2D
    // collider.
    Velka::GameObject* (*physics2DEventRaycast)(const Ray& ray, float distance, int layerMask) = nullptr;
    // The screen of VelkaEngine.Screen. Null: no modes, a zero size, and
    // requests are dropped.
    IScriptScreen* scriptScreen = nullptr;
};

inline constexpr HookEntry kSceneManagementHookEntries[] = {
    VELKA_HOOK(SceneManagementHooks, physicsMeshCooking),
    VELKA_HOOK(SceneManagementHooks, physics2DEventRaycast),
    VELKA_HOOK(SceneManagementHooks, scriptScreen),
};
static_assert(HookEntriesCoverTable(kSceneManagementHookEntries, sizeof(SceneManagementHooks)));

const SceneManagementHooks& GetSceneManagementHooks();
void SetSceneManagementHooks(const SceneManagementHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(SceneManagementHooks, GetSceneManagementHooks, SetSceneManagementHooks);

// The scene manager's answers to the libraries below: every mesh's
// collision data (MeshHooks::createCollisionData).
std::span<const HookRow> SceneManagementHookRows();
