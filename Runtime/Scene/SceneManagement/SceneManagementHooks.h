#pragma once
// What the scene-management library asks of subsystems outside the player:
// the physics module's mesh cooking.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

class IPhysicsMeshCooking;

struct SceneManagementHooks
{
    // Cooks collision meshes. Null: no mesh is cooked.
    IPhysicsMeshCooking* physicsMeshCooking = nullptr;
};

inline constexpr HookEntry kSceneManagementHookEntries[] = {
    VELKA_HOOK(SceneManagementHooks, physicsMeshCooking),
};
static_assert(HookEntriesCoverTable(kSceneManagementHookEntries, sizeof(SceneManagementHooks)));

const SceneManagementHooks& GetSceneManagementHooks();
void SetSceneManagementHooks(const SceneManagementHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(SceneManagementHooks, GetSceneManagementHooks, SetSceneManagementHooks);

// The scene manager's answers to the libraries below: every mesh's
// collision data (MeshHooks::createCollisionData).
std::span<const HookRow> SceneManagementHookRows();
