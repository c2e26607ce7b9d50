#include "Runtime/Particles/ParticleSystemModule.h"

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RegisterParticleSystemModuleClasses() { RegisterClass_ParticleSystem(); }

void RegisterParticleSystemInternalCalls() {}

void SetupParticleSystemModule() { CreateParticleSystemManager(); }

void CleanupParticleSystemModule() { DestroyParticleSystemManager(); }

void RegisterModule_ParticleSystem()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterParticleSystemModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterParticleSystemInternalCalls);
    modules.AddSetupCallback(&SetupParticleSystemModule);
    modules.AddCleanupAllModulesCallback(&CleanupParticleSystemModule);
}
