#pragma once
// The "ParticleSystem" module: its registration function, which the player
// stores in the module manager's table, adds the registration of the
// module's classes, of its internal calls, the set-up that makes the
// manager and the clean-up that frees it. The shell writes the frame
// driver's two player-loop slots.
// Threading: main thread, during start-up and shutdown.
void RegisterModule_ParticleSystem();
void RegisterParticleSystemModuleClasses();
// The scripts' calls join with the managed ParticleSystem.
void RegisterParticleSystemInternalCalls();
void SetupParticleSystemModule();
void CleanupParticleSystemModule();

// The player-loop slots of the frame driver.
constexpr int kParticleSystemBeginUpdateLoopEntry = 20;
constexpr int kParticleSystemEndUpdateLoopEntry = 21;
