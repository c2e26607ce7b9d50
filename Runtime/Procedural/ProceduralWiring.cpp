/*
 * Binds procedural materials to the hook tables of the shader, loading and texture code by listing
 * one row per entry. The loading functions fetch the SubstanceSystem on each call, so the rows
 * stay valid while the system is created and destroyed.
 */
#include "Runtime/Procedural/ProceduralWiring.h"

#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
// The cast is unchecked, so the source must really be a ProceduralMaterial.
Velka::Material* CloneProceduralForRenderer(const Velka::Material& source)
{
    return static_cast<const ProceduralMaterial&>(source).CloneForInstance();
}

// The system exists once the material class is initialised; before that and
// after shutdown the loading entries answer as if it were absent.
void IncrementLoadCounter()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->IncrementLoadCounter();
}

// Without a system the answer is false, so a caller polling for completion does not wait on it.
bool HasPendingWork()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsBusy();
}

void MainThreadUpdate(bool shuttingDown)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(shuttingDown);
}

constexpr HookRow kProceduralRows[] = {
    VELKA_HOOK_ROW(ShadersHooks, cloneProceduralMaterial, &CloneProceduralForRenderer),
    VELKA_HOOK_ROW(LoadingHooks, proceduralIncrementLoadCounter, &IncrementLoadCounter),
    VELKA_HOOK_ROW(LoadingHooks, proceduralHasPendingWork, &HasPendingWork),
    VELKA_HOOK_ROW(LoadingHooks, proceduralMainThreadUpdate, &MainThreadUpdate),
    VELKA_HOOK_ROW(TexturesHooks, reloadProceduralMaterials, &ProceduralMaterial::ReloadAll),
};
} // namespace

std::span<const HookRow> ProceduralHookRows() { return HookRows(kProceduralRows); }
