#pragma once
// The "ParticlesLegacy" module: its registration function, which the player
// stores in the module manager's table, adds the registration of the legacy
// particle classes, their internal calls, their set-up (the emitter step also runs once after a
// scene load unloaded the previous one) and an empty clean-up. The shell
// writes the emitters' player-loop slot.
// Threading: main thread, during start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

void RegisterModule_ParticlesLegacy();
void RegisterParticlesLegacyModuleClasses();
void SetupParticlesLegacyModule();
void CleanupParticlesLegacyModule();
// The 75 internal calls of the scripts' ParticleEmitter, ParticleAnimator and
// ParticleRenderer; the module's internal-call callback.
void RegisterParticlesLegacyBindings();

// The rows for the mesh renderers' table: a mesh filter tells the mesh
// particle emitter on its object.
std::span<const HookRow> PlayerParticlesLegacyHookRows();
