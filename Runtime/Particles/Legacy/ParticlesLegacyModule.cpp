/*
 * Joins the legacy particle code to the engine's start-up. RegisterModule_ParticlesLegacy only
 * stores callbacks in the module manager, and the work happens when the manager runs them:
 * classes, internal calls, set-up and clean-up. The hook rows are separate and are handed out on
 * request.
 */
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"

#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Fills two slots of MeshRenderersHooks, so that the mesh renderers can read and set an emitter's
// mesh through the table. The array is static, so the returned span stays valid.
constexpr HookRow kPlayerParticlesLegacyHookRows[] = {
    VELKA_HOOK_ROW(MeshRenderersHooks, meshEmitter.getMesh, &GetMeshEmitterMesh),
    VELKA_HOOK_ROW(MeshRenderersHooks, meshEmitter.setMesh, &SetMeshEmitterMesh),
};
} // namespace

std::span<const HookRow> PlayerParticlesLegacyHookRows() { return HookRows(kPlayerParticlesLegacyHookRows); }

void RegisterParticlesLegacyModuleClasses()
{
    RegisterClass_ParticleAnimator();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_WorldParticleCollider();
    RegisterClass_MeshParticleEmitter();
    RegisterClass_ParticleEmitter();
    RegisterClass_ParticleRenderer();
}

void SetupParticlesLegacyModule() { GlobalCallbacks::Get().didUnloadScene.Register(&UpdateAllParticleEmitters); }

void CleanupParticlesLegacyModule() {}

void RegisterModule_ParticlesLegacy()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda only adapts the signature; the context is not used.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterParticlesLegacyModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterParticlesLegacyBindings);
    modules.AddSetupCallback(&SetupParticlesLegacyModule);
    modules.AddCleanupAllModulesCallback(&CleanupParticlesLegacyModule);
}
