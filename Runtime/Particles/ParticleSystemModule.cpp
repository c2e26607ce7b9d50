/*
 * Connects the particle systems to the engine through module callbacks for classes, internal
 * calls, set-up and clean-up. Set-up creates the manager and the interface object through which
 * other code waits for the update jobs, and clean-up undoes both. The camera hook uses that
 * interface to finish the jobs before renderers are updated.
 */
#include "Runtime/Particles/ParticleSystemModule.h"

#include <new>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Particles/IParticleSystem.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
class ParticleSystemInterface : public IParticleSystem
{
public:
    void SyncJobs() override { ParticleSystem::SyncJobs(); }
};

// A scene load runs the particle update once.
void UpdateAfterSceneUnload()
{
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

void SyncBeforeRenderers()
{
    // The interface is null outside set-up and clean-up, and the hook then does nothing.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
}

constexpr HookRow kParticlesHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, preUpdateAllRenderers, &SyncBeforeRenderers),
};
}

std::span<const HookRow> ParticlesHookRows() { return HookRows(kParticlesHookRows); }

void RegisterParticleSystemModuleClasses()
{
    RegisterClass_ParticleSystem();
    RegisterClass_ParticleSystemRenderer();
}

void SetupParticleSystemModule()
{
    CreateParticleSystemManager();
    if (GetIParticleSystem() == nullptr)
    {
        // Raw memory with placement new is why clean-up calls the destructor and VELKA_FREE
        // separately instead of delete.
        void* memory = VELKA_MALLOC(kMemParticles, sizeof(ParticleSystemInterface));
        SetIParticleSystem(memory != nullptr ? new (memory) ParticleSystemInterface() : nullptr);
    }
    GlobalCallbacks::Get().didUnloadScene.Register(&UpdateAfterSceneUnload);
}

void CleanupParticleSystemModule()
{
    GlobalCallbacks::Get().didUnloadScene.Unregister(&UpdateAfterSceneUnload);
    if (IParticleSystem* particles = GetIParticleSystem())
    {
        // The global pointer is cleared before the object is destroyed, so no lookup can return a
        // dead interface. The manager goes last.
        SetIParticleSystem(nullptr);
        particles->~IParticleSystem();
        VELKA_FREE(kMemParticles, particles);
    }
    DestroyParticleSystemManager();
}

void RegisterModule_ParticleSystem()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterParticleSystemModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterParticleSystemInternalCalls);
    modules.AddSetupCallback(&SetupParticleSystemModule);
    modules.AddCleanupAllModulesCallback(&CleanupParticleSystemModule);
}
